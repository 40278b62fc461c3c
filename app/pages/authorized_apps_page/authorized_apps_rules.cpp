/*
 * Turns each grant's JSON into the texts of one row, keeping the order of the grants. row() puts
 * together the title, the scopes and the two times, and clientId() serves both the row and the
 * page's revoke step.
 */
#include "pages/authorized_apps_page/authorized_apps_rules.h"

#include "core/format/format.h"
#include "l10n/localized_pick.h"

namespace velmora::authorized_apps {

QString scopeText(const Json &scope)
{
    static const std::vector<std::pair<const char *, const char *>> descriptions{
        {"openid", "确认你的账号身份"},
        {"profile", "你的昵称"},
        {"membership", "你的会员等级与有效期"},
        {"union", "在同一应用号的其他应用中识别为同一用户"},
    };
    const QString text = jsonText(scope);
    for (const auto &[id, description] : descriptions)
        if (text == QLatin1String(id))
            return QString::fromUtf8(description);
    // A scope without a description is shown by its own id, so a new one stays visible.
    return text;
}

QString scopesLine(const Json &scopes)
{
    // A plain string is shown as it stands, without looking up descriptions. An array such as
    // ["openid", "profile"] becomes "确认你的账号身份 · 你的昵称".
    if (scopes.is_string())
        return QString::fromStdString(scopes.get<std::string>());
    if (!scopes.is_array())
        return QString();
    QStringList parts;
    for (const Json &scope : scopes)
        parts << scopeText(scope);
    return parts.join(QStringLiteral(" · "));
}

QString timeText(const Json &value)
{
    const std::int64_t seconds = jsonInt(value);
    // Zero and negative seconds count as no time and show a dash, as does a time that formats to
    // nothing.
    const QString shown = seconds < 1 ? QString() : formatLocalSeconds(seconds);
    return shown.isEmpty() ? QStringLiteral("—") : shown;
}

QString clientId(const Json &grant)
{
    return jsonText(jsonField(grant, "client_id"));
}

GrantRowValue row(const Json &grant)
{
    GrantRowValue out;
    out.title = jsonText(jsonField(grant, "client_name"));
    out.scopes = scopesLine(jsonField(grant, "scopes"));
    out.times = localizedPick("授权于", "Granted") + QLatin1Char(' ') + timeText(jsonField(grant, "granted_at")) +
                QStringLiteral(" · ") + localizedPick("更新于", "Updated") + QLatin1Char(' ') +
                timeText(jsonField(grant, "updated_at"));
    // The same test as in the page's revoke(), so a row is marked revocable only if revoking it
    // would go ahead.
    out.revocable = !clientId(grant).isEmpty();
    return out;
}

QList<GrantRowValue> rows(const std::vector<Json> &grants)
{
    QList<GrantRowValue> out;
    for (const Json &grant : grants)
        out << row(grant);
    return out;
}

} // namespace velmora::authorized_apps
