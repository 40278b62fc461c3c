/*
 * Turns the deletion status JSON into the texts and the pending flag of the page. The functions
 * keep no state and read the status by field name, so each can be called alone and in any order;
 * missing or unusable values mostly lead to a general text, a dash or an empty string.
 */
#include "pages/account_deletion_page/account_deletion_rules.h"

#include "core/format/format.h"
#include "l10n/localized_pick.h"

namespace velmora::account_deletion {

std::optional<qint64> processingDays(const Json &status)
{
    const std::optional<std::int64_t> days = intOrNull(jsonField(status, "processing_days"));
    // Zero and negative counts are dropped here, so processingText can't promise completion within
    // 0 days.
    if (!days || *days < 1)
        return std::nullopt;
    return *days;
}

QString processingText(const Json &status)
{
    const std::optional<qint64> days = processingDays(status);
    // Without a usable count the text names no period. With 15 it says "within 15 calendar days".
    if (!days)
        return localizedPick("申请提交后我们会尽快处理完成并通知你；无需另外打电话、发邮件或联系客服确认。"
                             "余额及未完业务如需结清，我们会在这里告知处理进度。",
                             "Your request will be completed as soon as possible and you will be notified. No "
                             "separate call, email or support chat is required. Any balance or open-order matters "
                             "will be explained here.");
    const QString n = QString::number(*days);
    return localizedPick(QStringLiteral("申请在 ") + n +
                             QStringLiteral(" 个自然日内处理完成并通知你；无需另外打电话、发邮件或联系客服确认。"
                                            "余额及未完业务如需结清，我们会在这里告知处理进度。"),
                         QStringLiteral("Your request will be completed within ") + n +
                             QStringLiteral(" calendar days and you will be notified. No separate call, email or "
                                            "support chat is required. Any balance or open-order matters will be "
                                            "explained here."));
}

bool isPending(const Json &status)
{
    // Compared as JSON values, so a state that is a number or null is simply not pending and needs
    // no type check.
    return jsonField(status, "state") == Json("pending");
}

QString referenceText(const Json &status)
{
    return localizedPick("注销申请已提交，编号 ", "Deletion requested. Reference ") +
           jsonText(jsonField(status, "request_id"));
}

QString deadlineText(const Json &status)
{
    const std::int64_t seconds = jsonInt(jsonField(status, "complete_by"));
    const QString shown = formatLocalSeconds(seconds);
    // An empty formatted time becomes a dash, so the label never stands alone.
    return localizedPick("预计最晚完成时间：", "Completion deadline: ") + (shown.isEmpty() ? QStringLiteral("—") : shown);
}

QString reply(const Json &status)
{
    const Json &value = jsonField(status, "reply");
    // The type check comes first because get<std::string>() throws on any other type; such a value
    // gives an empty reply.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

} // namespace velmora::account_deletion
