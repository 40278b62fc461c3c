/*
 * Turns status codes, theme modes and caught exceptions into short Chinese or English interface
 * text. The overloads taking a bool hold the tables and choices, and their AppLocalizations twins
 * only pass on isChinese(). Errors arrive either as a reference or as an exception_ptr; the
 * pointer form rethrows to recover a std::exception and hands it to the reference form, so the
 * wording is decided in one place. Unmatched input still yields text: an unknown status comes back
 * as its raw code, and an unknown call error gets the generic sentence plus its type name.
 */
#include "core/format/labels.h"

#include "core/api/api_error_text.h"
#include "core/api/api_exception.h"
#include "core/api/call_unavailable.h"
#include "core/api/format_exception.h"
#include "l10n/app_localizations.h"

#include <QRegularExpression>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#if __has_include(<cxxabi.h>)
#include <cxxabi.h>
// Set where the compiler ships the Itanium C++ ABI header, as GCC and Clang toolchains usually do;
// errorTypeName then has to demangle typeid names. Without it, the names are taken as already
// readable.
#define VELMORA_HAS_CXXABI 1
#endif

namespace velmora {

namespace {

// The texts are UTF-8 literals, hence fromUtf8 at each look-up. A table may leave `en` null only
// if its function never reads that column.
struct Row {
    const char *code;
    const char *zh;
    const char *en;
};

QString generic(bool chinese)
{
    return chinese ? QStringLiteral("操作未完成，请稍后再试")
                   : QStringLiteral("Something went wrong. Please try again.");
}

// The error's own text form: the exception types of this code base print as
// "Name(code, message)", everything else as what().
QString textForm(const std::exception &error)
{
    // The cast looks at the dynamic type, so an ApiException caught as std::exception is still
    // recognised. toString() carries the "Name(code, message)" shape that what() need not have.
    if (const auto *api = dynamic_cast<const ApiException *>(&error))
        return api->toString();
    if (const auto *format = dynamic_cast<const FormatException *>(&error))
        return format->toString();
    return QString::fromUtf8(error.what());
}

} // namespace

QString reviewStatusLabel(bool chinese, const QString &status)
{
    static const Row rows[] = {
        {"draft", "草稿", nullptr},       {"pending", "审核中", nullptr}, {"approved", "已通过", nullptr},
        {"rejected", "已驳回", nullptr},  {"active", "已上线", nullptr},  {"published", "已发布", nullptr},
        {"withdrawn", "已撤回", nullptr}, {"removed", "已下架", nullptr}, {"suspended", "已暂停", nullptr},
        {"closed", "已关闭", nullptr},
    };
    // Must come before the loop: this table has no English column, so English shows the service's
    // code as it is ("pending" stays "pending").
    if (!chinese)
        return status;
    for (const Row &row : rows) {
        if (status == QLatin1StringView(row.code))
            return QString::fromUtf8(row.zh);
    }
    // A status missing from the table stays visible as its code instead of turning into an empty
    // label.
    return status;
}

QString orderStatusLabel(bool chinese, const QString &status)
{
    static const Row rows[] = {
        {"paid", "已支付", "Paid"},
        {"all", "全部", "All"},
        {"pending", "待支付", "Pending"},
        {"to_deliver", "待发货", "To deliver"},
        {"delivering", "配送中", "Delivering"},
        {"to_redeem", "待核销", "To redeem"},
        {"refund", "售后", "After-sale"},
        {"completed", "已完成", "Completed"},
        {"canceled", "已取消", "Canceled"},
        {"refunded", "已退款", "Refunded"},
    };
    // Every row here has both texts, so either language can be read from it without a null check;
    // a new row must keep that.
    for (const Row &row : rows) {
        if (status == QLatin1StringView(row.code))
            return QString::fromUtf8(chinese ? row.zh : row.en);
    }
    return status;
}

QString themeModeLabel(bool chinese, ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return chinese ? QStringLiteral("浅色") : QStringLiteral("Light");
    case ThemeMode::dark:
        return chinese ? QStringLiteral("深色") : QStringLiteral("Dark");
    // Leaves the switch for the shared return below, which also covers a value outside the
    // enumerators.
    case ThemeMode::system:
        break;
    }
    return chinese ? QStringLiteral("跟随系统") : QStringLiteral("System");
}

QString errorTypeName(const std::exception &error)
{
    // typeid on a reference to a polymorphic class names the object's actual class, not
    // std::exception.
    const char *mangled = typeid(error).name();
#ifdef VELMORA_HAS_CXXABI
    int status = 0;
    // With a null buffer __cxa_demangle allocates the result with malloc, so it has to be released
    // with std::free and not delete.
    std::unique_ptr<char, void (*)(void *)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
    // A failed demangling leaves a non-zero status; the raw mangled name is then used, so the
    // result is still usable.
    QString name = QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
#else
    // MSVC names the type readably already: "class velmora::FormatException".
    QString name = QString::fromUtf8(mangled);
    for (const QLatin1String prefix : {QLatin1String("class "), QLatin1String("struct ")})
        if (name.startsWith(prefix))
            name = name.mid(prefix.size());
#endif
    // Keep the class name only: "velmora::RealtimeException" -> "RealtimeException".
    const qsizetype template_ = name.indexOf(QLatin1Char('<'));
    // The search for "::" runs backwards from the first "<", so scopes inside template arguments
    // don't count: "a::Box<b::Item>" gives "Box<b::Item>", not "Item>". Without a "<", -1 starts
    // the search at the end of the name.
    const qsizetype scope = name.lastIndexOf(QStringLiteral("::"), template_ < 0 ? -1 : template_);
    if (scope >= 0)
        name = name.mid(scope + 2);
    return name;
}

QString callUnavailableText(bool chinese, const std::exception &error)
{
    static const Row rows[] = {
        {"busy", "请先结束当前通话", "End the current call first"},
        {"offline", "请等待网络连接后再呼叫", "Wait for the connection before calling"},
        {"conferenceDisabled", "群通话服务尚未配置，请联系管理员",
         "Group calls aren't set up on this server yet"},
        {"media:denied", "请允许栖木邻里使用麦克风和摄像头",
         "Allow Qimu Linli to use the microphone and camera"},
        {"media:missing", "未找到麦克风或摄像头", "No microphone or camera found"},
        {"media:busy", "麦克风或摄像头正被其他程序占用", "The microphone or camera is in use by another app"},
        {"shareBusy", "其他人正在共享屏幕，结束后才能共享",
         "Someone else is sharing. You can share when they stop"},
        {"shareDenied", "未允许共享屏幕", "Screen sharing wasn't allowed"},
        {"shareFailed", "无法开始共享屏幕", "Couldn't start sharing the screen"},
    };
    // A CallUnavailable is settled inside this block: a code without a row gets the plain generic
    // text, with no type name added.
    if (const auto *call = dynamic_cast<const CallUnavailable *>(&error)) {
        for (const Row &row : rows) {
            if (call->code() == QLatin1StringView(row.code))
                return QString::fromUtf8(chinese ? row.zh : row.en);
        }
        return generic(chinese);
    }
    // Realtime failures are recognised by their printed form, not by a cast. The greedy group runs
    // to the final ")", so "RealtimeException(timeout, No answer (30s))" yields "No answer (30s)".
    // That message is shown as it is, in whatever language it was written.
    static const QRegularExpression realtime(QStringLiteral("RealtimeException\\(\\w+, (.+)\\)$"));
    const auto match = realtime.match(textForm(error));
    if (match.hasMatch() && !match.captured(1).isEmpty())
        return match.captured(1);
    return generic(chinese) + QStringLiteral("（") + errorTypeName(error) + QStringLiteral("）");
}

QString callUnavailableText(bool chinese, const std::exception_ptr &error)
{
    try {
        // Rethrowing a null exception_ptr is undefined, so null skips the throw and reaches the
        // "unknown" text below, as does a thrown object that is not a std::exception.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return callUnavailableText(chinese, e);
    } catch (...) {
    }
    return generic(chinese) + QStringLiteral("（unknown）");
}

QString reviewStatusLabel(const AppLocalizations &l10n, const QString &status)
{
    return reviewStatusLabel(l10n.isChinese(), status);
}

QString orderStatusLabel(const AppLocalizations &l10n, const QString &status)
{
    return orderStatusLabel(l10n.isChinese(), status);
}

QString themeModeLabel(const AppLocalizations &l10n, ThemeMode mode)
{
    return themeModeLabel(l10n.isChinese(), mode);
}

QString callUnavailableText(const AppLocalizations &l10n, const std::exception &error)
{
    return callUnavailableText(l10n.isChinese(), error);
}

QString callUnavailableText(const AppLocalizations &l10n, const std::exception_ptr &error)
{
    return callUnavailableText(l10n.isChinese(), error);
}

QString moduleErrorText(const AppLocalizations &l10n, const std::exception &error)
{
    // Only these three codes mean that the module is not there; other ApiExceptions and all other
    // types fall through to apiErrorText.
    if (const auto *api = dynamic_cast<const ApiException *>(&error)) {
        const QString &code = api->code();
        if (code == QLatin1StringView("API_ENDPOINT_UNAVAILABLE") ||
            code == QLatin1StringView("ROUTE_MODULE_NOT_INSTALLED") ||
            code == QLatin1StringView("ROUTE_MODULE_UNINSTALLED"))
            return l10n.isChinese()
                       ? QStringLiteral("城市圈服务尚未就绪，请联系平台管理员完成模块安装或更新后重试。")
                       : QStringLiteral("The city community service is not ready. Ask the administrator to "
                                        "finish installing or updating the module, then retry.");
    }
    return apiErrorText(l10n, error);
}

QString moduleErrorText(const AppLocalizations &l10n, const std::exception_ptr &error)
{
    try {
        // Null and non-standard exceptions drop out of the try block, and apiErrorText receives
        // the pointer itself.
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return moduleErrorText(l10n, e);
    } catch (...) {
    }
    return apiErrorText(l10n, error);
}

} // namespace velmora
