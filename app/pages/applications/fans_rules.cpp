/*
 * Translates between the service's JSON and what FansState works with: the answer becomes a
 * FansPage, and the current filters become a query. Absent values are handled here, so the page
 * code deals with optionals and defaults.
 */
#include "pages/applications/fans_rules.h"

#include "core/format/format.h"
#include "data/application_command.h"

namespace velmora::applications {

FansPage readFansAnswer(const Json &answer)
{
    FansPage page;
    page.list = castJsonMaps(jsonField(answer, "list"));
    page.tags = castJsonMaps(jsonField(answer, "tags"));
    const Json &next = jsonField(answer, "next");
    const QString cursor = next.is_null() ? QString() : jsonText(next);
    // Without this check, an empty or "null" cursor would offer a further page that does not
    // exist.
    if (!cursor.isEmpty() && cursor != QLatin1String("null"))
        page.next = cursor;
    const Json &total = jsonField(answer, "total");
    // Left unset when the total is not a number, and FansState then counts the rows it has loaded.
    if (total.is_number())
        page.total = intOrNull(total);
    return page;
}

Json fansQuery(const QString &id, const QString &name, const QString &tag, const std::optional<QString> &before)
{
    Json query = Json::object();
    query["id"] = id.toStdString();
    // Unused filters are left out and not sent as empty text, so a first load without filters
    // carries the id alone.
    if (!name.isEmpty())
        query["name"] = name.toStdString();
    if (!tag.isEmpty())
        query["tag"] = tag.toStdString();
    if (before)
        query["before"] = before->toStdString();
    return query;
}

std::int64_t fanTagVersion(const Json &tag)
{
    const Json &version = jsonField(tag, "version");
    return version.is_null() ? 1 : jsonInt(version);
}

QString followerLine(const Json &follower, bool chinese)
{
    // With a referrer "Ann" the English line reads "Followed ", the time, then " · Referred by
    // Ann"; without one it ends after the time.
    const QString time = formatUnixTime(jsonField(follower, "followed_at"));
    QString line = (chinese ? QStringLiteral("关注于 ") : QStringLiteral("Followed ")) + time;
    const QString referrer = jsonText(jsonField(follower, "referrer"));
    if (!referrer.isEmpty())
        line += (chinese ? QStringLiteral(" · 推荐人：") : QStringLiteral(" · Referred by ")) + referrer;
    return line;
}

} // namespace velmora::applications
