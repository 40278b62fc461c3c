/*
 * Translates the JSON of the security service into rows, texts and flags for the security pages.
 * The functions keep no state and take the answer they need as an argument. The row keys made here
 * are what AccountSecurityPageState::open and rowAvailable compare, so both sides must change
 * together. readEventsPage is the strict one, refusing a malformed answer as a whole, while the
 * text functions fall back to a general wording for several unset or unexpected values.
 */
#include "pages/account_security_page/account_security_rules.h"

#include "core/format/format.h"
#include "l10n/localized_pick.h"
#include "state/account_security.h"

#include <QDateTime>

namespace velmora::account_security {

namespace {

// The key stays in Latin-1 and untranslated because it identifies the row; the icon is read as
// UTF-8 since its symbols lie outside Latin-1. Without a value the row shows its label alone.
SecurityRowValue row(const char *key, const char *zh, const char *en, const char *icon, QString value = {})
{
    return {QString::fromLatin1(key), localizedPick(zh, en), QString::fromUtf8(icon), std::move(value)};
}

QString notSet()
{
    return localizedPick("未设置", "Not set");
}

} // namespace

QString accountName(const Json &summary)
{
    return jsonText(jsonField(summary, "account"));
}

QList<SecurityRowValue> signInRows(const Json &summary)
{
    // The flag decides, not the address: an email that is present but not flagged as bound still
    // shows as not set.
    const QString email = securityFlag(summary, "email_bound") ? jsonText(jsonField(summary, "email")) : notSet();
    const QString mfa = securityFlag(summary, "mfa_bound") ? localizedPick("已绑定", "Linked") : notSet();
    return {row("password", "登录密码", "Login password", "⚿"), row("email", "邮箱", "Email", "✉", email),
            row("mobile", "手机号", "Phone number", "☏"),
            row("mfa", "双重验证", "Two-step verification", "⛨", mfa)};
}

bool showsUnenforcedHint(const Json &summary)
{
    // True only for a linked authenticator that sign-in doesn't ask for; without one there is
    // nothing to hint at.
    return securityFlag(summary, "mfa_bound") && !securityFlag(summary, "mfa_required");
}

QList<SecurityRowValue> activityRows(const Json &summary)
{
    const Json &count = jsonField(summary, "session_count");
    // Only a JSON number counts: 3 shows "3", while the text "3" or a missing field shows "0".
    const qint64 sessions = count.is_number() ? jsonInt(count) : 0;
    return {row("devices", "登录设备", "Login devices", "▭", QString::number(sessions)),
            row("authorized-apps", "已授权应用", "Authorized apps", "▦"),
            row("events", "安全记录", "Security activity", "↺")};
}

QString passwordRulesText(const Json &policy)
{
    const Json &rules = jsonField(policy, "password_policy");
    // The limits sit in the nested "password_policy" object. With 8 and 64 the range reads "8–64",
    // counted in bytes, so a character outside ASCII uses up more than one in UTF-8.
    const QString range = jsonText(jsonField(rules, "min_bytes")) + QChar(0x2013) + jsonText(jsonField(rules, "max_bytes"));
    return localizedPick(QStringLiteral("密码长度 ") + range +
                             QStringLiteral(" 字节，须包含字母和数字。修改后所有设备需重新登录。"),
                         range + QStringLiteral(" bytes, with letters and digits. All devices must sign in again."));
}

QString contactStatusText(bool mobile, const Json &status)
{
    if (mobile)
        return securityFlag(status, "mobile_bound") ? jsonText(jsonField(status, "mobile"))
                                                    : localizedPick("尚未验证绑定手机号", "No verified phone number");
    if (securityFlag(status, "email_bound"))
        return localizedPick("邮箱", "Email") + QStringLiteral(": ") + jsonText(jsonField(status, "email"));
    return localizedPick("尚未绑定邮箱", "No email set yet");
}

// The old contact has to confirm a change only when it exists and no authenticator is linked. A
// bound email without an authenticator gives true; linking one, or having no email yet, gives
// false. The flag follows the contact being changed, so a bound email doesn't matter when `mobile`
// is set.
bool needsOldCode(bool mobile, const Json &status)
{
    return securityFlag(status, mobile ? "mobile_bound" : "email_bound") && !securityFlag(status, "mfa_bound");
}

bool smsUnavailable(bool mobile, const Json &status)
{
    // Email changes don't depend on SMS, so the flag is looked at only for a phone number.
    return mobile && !securityFlag(status, "sms_available");
}

QString mfaStatusText(const Json &summary)
{
    // Being linked is checked first, so "mfa_required" has no effect on the text while no
    // authenticator is linked.
    if (!securityFlag(summary, "mfa_bound"))
        return localizedPick("尚未绑定认证器", "No authenticator linked");
    return securityFlag(summary, "mfa_required")
               ? localizedPick("登录已要求双重验证", "Two-step verification required at sign-in")
               : localizedPick("已绑定；当前站点未要求登录双重验证", "Linked; not required at sign-in by this server");
}

QString recoveryRemainingText(const Json &summary)
{
    const QString remaining = jsonText(jsonField(summary, "recovery_remaining"));
    return localizedPick(QStringLiteral("剩余恢复码：") + remaining + QStringLiteral("。重新生成后，旧恢复码立即失效。"),
                         QStringLiteral("Recovery codes remaining: ") + remaining +
                             QStringLiteral(". Regenerating invalidates the previous codes."));
}

QString recoveryCodesText(const Json &answer)
{
    const Json &codes = jsonField(answer, "recovery_codes");
    // An answer without a code list is reported as a completed action whose codes are missing,
    // which sends the user to regenerate them. An empty list is still a list and gives an empty
    // text.
    if (!codes.is_array())
        return localizedPick("操作已完成，但未收到恢复码。请在安全设置中重新生成并保存。",
                             "The action completed but its codes were not received. Regenerate and save them in "
                             "security settings.");
    QStringList lines;
    for (const Json &code : codes)
        lines << jsonText(code);
    return lines.join(QLatin1Char('\n'));
}

QString eventTitle(const Json &kind)
{
    static const struct {
        const char *kind, *zh, *en;
    } titles[] = {
        {"login", "登录", "Sign-in"},
        {"logout", "退出会话", "Session revoked"},
        {"password", "修改登录密码", "Login password changed"},
        {"password_reset", "找回登录密码", "Login password recovered"},
        {"email", "更换账号邮箱", "Account email changed"},
        {"mobile", "更换账号手机号", "Account phone number changed"},
        {"mfa_setup", "绑定或更换认证器", "Authenticator linked or replaced"},
        {"mfa_disable", "关闭双重验证", "Authenticator removed"},
        {"mfa_recovery", "重新生成恢复码", "Recovery codes regenerated"},
        {"revoke_others", "退出其他设备", "Other devices signed out"},
    };
    const QString text = jsonText(kind);
    // The match is exact and case-sensitive. "mfa_setup" finds its own title, while a kind not in
    // the table gets the general one below, so new kinds from the service still show a row.
    for (const auto &t : titles)
        if (text == QLatin1String(t.kind))
            return localizedPick(t.zh, t.en);
    return localizedPick("账号安全设置变更", "Account security changed");
}

QString eventTime(qint64 unixSeconds)
{
    return formatLocalSeconds(unixSeconds);
}

std::optional<EventsPage> readEventsPage(const Json &answer)
{
    const Json &list = jsonField(answer, "list");
    const Json &next = jsonField(answer, "next_before");
    // The cursor must be null or an integer. A text or a fraction rejects the answer before any
    // row is read, since paging on from it would be impossible.
    if (!list.is_array() || !(next.is_null() || next.is_number_integer()))
        return std::nullopt;
    EventsPage page;
    for (const Json &event : list) {
        const Json &created = jsonField(event, "created_at");
        // One bad entry rejects the whole page, so a caller never gets a list with silent gaps.
        // The kind isn't checked, because eventTitle has a title for any value.
        if (!event.is_object() || !created.is_number_integer())
            return std::nullopt;
        page.rows.push_back({eventTitle(jsonField(event, "kind")), eventTime(created.get<qint64>())});
    }
    // A null cursor leaves nextBefore as EventsPage sets it up. Two valid events with
    // "next_before" 120 give two rows and nextBefore 120.
    if (next.is_number_integer())
        page.nextBefore = next.get<qint64>();
    return page;
}

} // namespace velmora::account_security
