/*
 * Turns the JSON of owner changes, settings and service apps into texts and flags for the screens,
 * and form input back into JSON for the service. The functions share no changing state. For a
 * service app, serviceAppForm() fills the dialog's fields, serviceAppFormValid() checks them and
 * serviceAppResult() builds the result, with lists edited as one entry a line in between.
 * serviceAppResult() does not check anything itself, so the check has to come before it.
 */
#include "pages/applications/team_rules.h"

#include "core/api/api_error_text.h"
#include "core/api/api_exception.h"
#include "l10n/localized_pick.h"
#include "pages/applications/applications_rules.h"

#include <QRegularExpression>
#include <QStringList>

namespace velmora::applications {

namespace {

// Trims each line and drops the blank ones, so "a", an empty line and " b " give "a" and "b".
QStringList filledLines(const QString &text)
{
    QStringList out;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

Json textList(const QStringList &lines)
{
    // Starting from an explicit array makes an empty list go out as [] and not as null.
    Json list = Json::array();
    for (const QString &line : lines)
        list.push_back(line.toStdString());
    return list;
}

// The way back from textList(): one entry a line in the same order, and empty text when the value
// is not an array.
QString joinedTexts(const Json &value)
{
    QStringList lines;
    if (value.is_array())
        for (const Json &item : value)
            lines << jsonText(item);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

bool isActiveTransfer(const QString &state)
{
    // transferView() has a branch of its own for each of these four states, so a new active state
    // has to be added in both places.
    return state == QLatin1String("owner_scan") || state == QLatin1String("nominate") ||
           state == QLatin1String("successor_scan") || state == QLatin1String("ready");
}

// The view starts with everything off and each branch turns on what its state needs. An empty
// record has no state and ends in the last branch, which offers to start a change.
TransferView transferView(const Json &transfer, const QString &account, bool busy, bool chinese)
{
    const QString state = jsonText(jsonField(transfer, "state"));
    // Only the two scan states use this, so a code is never shown without a link to encode, nor in
    // another state that still carries one.
    const bool hasUrl = !jsonText(jsonField(transfer, "url")).isEmpty();
    TransferView view;
    view.showCancel = isActiveTransfer(state);
    if (state == QLatin1String("owner_scan")) {
        view.showQr = hasUrl;
        view.hint = localizedPick(chinese, "请用维墨 App 扫码，确认由你发起更换。", "Scan with the app to authorize this change.");
    } else if (state == QLatin1String("successor_scan")) {
        view.showQr = hasUrl;
        view.hint = localizedPick(chinese, "请让新所有者用维墨 App 扫码接收。", "The new owner scans this code in the app.");
    } else if (state == QLatin1String("nominate")) {
        view.hint = localizedPick(chinese, "已授权。填写新所有者的账号。", "Authorized. Enter the new owner’s account.");
        view.showField = true;
        view.action = TransferView::Action::Nominate;
        view.actionLabel = localizedPick(chinese, "生成二维码", "Create code");
        // An account of spaces alone keeps the button off.
        view.actionEnabled = !busy && !account.trimmed().isEmpty();
    } else if (state == QLatin1String("ready")) {
        const QString successor = jsonText(jsonField(transfer, "successor"));
        view.hint = chinese ? QStringLiteral("双方都已确认。确定后，所有权交给 ") + successor + QStringLiteral("。")
                            : QStringLiteral("Both sides confirmed. Ownership moves to ") + successor + QStringLiteral(".");
        view.action = TransferView::Action::Confirm;
        view.actionLabel = localizedPick(chinese, "确定更换所有者", "Confirm transfer");
        view.actionEnabled = !busy;
    } else {
        // Every state not named above ends here, finished and unknown ones included. Only the hint
        // tells "expired" from the rest, and the action is the same.
        view.hint = state == QLatin1String("expired")
                        ? localizedPick(chinese, "更换已过期，可以重新申请。", "The change expired. You can start again.")
                        : localizedPick(chinese, "申请后先扫码授权，再指定新所有者。",
                                        "Scan to authorize, then name the new owner.");
        view.action = TransferView::Action::Apply;
        view.actionLabel = localizedPick(chinese, "申请更换", "Start transfer");
        view.actionOutlined = true;
        view.actionEnabled = !busy;
    }
    return view;
}

bool isConfirmableStep(const Json &inspection)
{
    const QString step = jsonText(jsonField(inspection, "step"));
    return step == QLatin1String("owner") || step == QLatin1String("successor");
}

// The first match wins: a confirmation already given, then the service's statement, then the
// failure text. While busy without a statement the message is empty, so the failure text does not
// flash up before the inspection has arrived.
QString transferPageMessage(const Json &inspection, bool confirmed, bool busy, bool chinese)
{
    if (confirmed)
        return localizedPick(chinese, "已确认。请回到维墨 App 的成员管理继续。", "Confirmed. Continue in the app under Members.");
    const Json &statement = jsonField(inspection, "statement");
    // The type is tested before get<std::string>(), which throws on a value that is not a string.
    if (statement.is_string() && !statement.get<std::string>().empty())
        return jsonText(statement);
    if (!busy)
        return localizedPick(chinese, "无法读取这张更换码。", "This transfer code could not be read.");
    return {};
}

QString transferPageButton(const Json &inspection, bool confirmed, bool chinese)
{
    // After a confirmation the button goes away even if the held inspection still says
    // "can_confirm".
    if (confirmed || !isTrue(inspection, "can_confirm"))
        return {};
    // Every step other than "successor" takes the authorizing label. Whether the step may be
    // confirmed at all is decided by isConfirmableStep(), not here.
    return jsonText(jsonField(inspection, "step")) == QLatin1String("successor")
               ? localizedPick(chinese, "确认接收", "Accept ownership")
               : localizedPick(chinese, "确认授权", "Authorize transfer");
}

QString transferPageError(const std::exception_ptr &error, bool chinese)
{
    if (!error)
        return {};
    try {
        // An exception_ptr does not show its type, so the error is thrown again and sorted by the
        // catch clauses. Anything but an ApiException is swallowed there and gets the general text
        // below.
        std::rethrow_exception(error);
    } catch (const ApiException &) {
        // The service's message; the client's own failures (the network) in the user's words.
        return apiErrorText(error);
    } catch (...) {
    }
    return localizedPick(chinese, "暂时无法确认", "Confirmation is unavailable");
}

// A role other than these two has no description and gives empty text.
QString memberRoleDescription(const QString &role, bool chinese)
{
    if (role == QLatin1String("admin"))
        return localizedPick(chinese, "可编辑应用号资料，管理城市圈内容。", "Edit the application profile and manage city content.");
    if (role == QLatin1String("editor"))
        return localizedPick(chinese, "仅管理城市圈内容，不可修改账号资料。",
                             "Manage city content without editing the account profile.");
    return {};
}

// Builds the lines from top to bottom. The flags line appears only if a flag is on, and the
// Android line only if a package is set: "com.a.b" with two fingerprints ends the English text
// with "Android package com.a.b · 2 fingerprints".
QString appSummary(const Json &app, bool chinese)
{
    QString text = jsonText(jsonField(app, "client_id"));
    text += QLatin1Char('\n') + joinedTexts(jsonField(app, "redirect_uris"));
    QStringList flags;
    if (isTrue(app, "union_enabled"))
        flags << localizedPick(chinese, "跨应用识别", "Union");
    if (isTrue(app, "membership_enabled"))
        flags << localizedPick(chinese, "会员查询", "Membership");
    if (!flags.isEmpty())
        text += QLatin1Char('\n') + flags.join(QStringLiteral(" · "));
    const QString package = jsonText(jsonField(app, "android_package"));
    if (!package.isEmpty()) {
        const Json &prints = jsonField(app, "android_sha256");
        // Only the number of fingerprints is shown, and a value that is not an array counts as 0.
        const qsizetype count = prints.is_array() ? qsizetype(prints.size()) : 0;
        text += QLatin1Char('\n') + localizedPick(chinese, "Android 包名", "Android package") + QLatin1Char(' ') + package +
                QStringLiteral(" · ") + QString::number(count) + QLatin1Char(' ') +
                localizedPick(chinese, "个签名指纹", "fingerprints");
    }
    return text;
}

// Switches go out as 1 or 0, and the version is the one in the settings passed in. The two rotate
// parameters come in the opposite order to their keys: rotateApp fills "rotate_app_secret" and
// rotateSecret fills "rotate_secret".
Json integrationBody(const QString &id, const Json &integration, const QString &allowlist, const QString &callbackUrl,
                     bool callbackEnabled, bool rotateApp, bool rotateSecret)
{
    return Json{{"id", managementIdValue(id)},
                {"version", jsonInt(jsonField(integration, "version"))},
                {"ip_allowlist", allowlist.trimmed().toStdString()},
                {"callback_url", callbackUrl.trimmed().toStdString()},
                {"callback_enabled", callbackEnabled ? 1 : 0},
                {"rotate_secret", rotateSecret ? 1 : 0},
                {"rotate_app_secret", rotateApp ? 1 : 0}};
}

ServiceAppForm serviceAppForm(const Json &app)
{
    ServiceAppForm form;
    form.name = jsonText(jsonField(app, "name"));
    form.redirects = joinedTexts(jsonField(app, "redirect_uris"));
    form.unionEnabled = isTrue(app, "union_enabled");
    form.membershipEnabled = isTrue(app, "membership_enabled");
    form.androidPackage = jsonText(jsonField(app, "android_package"));
    form.prints = joinedTexts(jsonField(app, "android_sha256"));
    return form;
}

bool isAndroidPackage(const QString &text)
{
    // The pattern is compiled once and kept. "com.example.app" matches, "app" fails for want of a
    // dot, and "com.1a" fails because a segment starts with a digit.
    static const QRegularExpression packagePattern(QStringLiteral("^[A-Za-z][A-Za-z0-9_]*(\\.[A-Za-z][A-Za-z0-9_]*)+$"));
    return packagePattern.match(text).hasMatch();
}

bool serviceAppFormValid(const ServiceAppForm &form)
{
    // The length is taken after trimming and in UTF-16 units, so "a " fails and two Chinese
    // characters pass.
    if (form.name.trimmed().size() < 2)
        return false;
    if (filledLines(form.redirects).isEmpty())
        return false;
    const QString package = form.androidPackage.trimmed();
    const bool prints = !filledLines(form.prints).isEmpty();
    // Fingerprints left over without a package fail the form, just as a package without
    // fingerprints does below.
    if (package.isEmpty())
        return !prints;
    return isAndroidPackage(package) && prints;
}

Json serviceAppResult(const ServiceAppForm &form)
{
    // Trims and drops blank lines the same way the check does, so the values that go out are the
    // ones that were checked.
    return Json{{"name", form.name.trimmed().toStdString()},
                {"redirect_uris", textList(filledLines(form.redirects))},
                {"union_enabled", form.unionEnabled ? 1 : 0},
                {"membership_enabled", form.membershipEnabled ? 1 : 0},
                {"android_package", form.androidPackage.trimmed().toStdString()},
                {"android_sha256", textList(filledLines(form.prints))}};
}

} // namespace velmora::applications

namespace velmora::applications {

Json managementIdValue(const QString &id)
{
    // " 12 " becomes the number 12. "12a", empty text and a number too large for 64 bits fail to
    // parse and go out as the text given, untrimmed.
    bool ok = false;
    const qint64 number = id.trimmed().toLongLong(&ok);
    return ok ? Json(number) : Json(id.toStdString());
}

} // namespace velmora::applications
