/*
 * Turns the privacy settings into switch rows and a note, and a block-list entry into its match,
 * title and date. The functions keep no state: settings, busy flag and language come from the
 * caller. wayRows and waysNote walk the same friendWays() list and build the same "allow_" keys,
 * so both follow a change to that list. Filtering takes two steps, normalizedFilter on the typed
 * text and then blockMatches on an entry.
 */
#include "pages/friend_privacy_page/friend_privacy_rules.h"

#include "data/friend_privacy.h"
#include "l10n/localized_pick.h"

#include <QDateTime>
#include <string_view>

namespace velmora::friend_privacy {

QList<FriendWayValue> wayRows(const Json &settings, bool busy, bool zh)
{
    QList<FriendWayValue> rows;
    const bool mobileAvailable = privacyFlag(settings, "mobile_available");
    for (const FriendWay &way : friendWays()) {
        FriendWayValue row;
        const std::string key = std::string("allow_") + way.key;
        row.key = QString::fromStdString(key);
        row.title = localizedPick(zh, way.titleZh, way.titleEn);
        row.subtitle = localizedPick(zh, way.subtitleZh, way.subtitleEn);
        row.checked = privacyFlag(settings, key.c_str());
        row.enabled = !busy;
        if (std::string_view(way.key) == "mobile") {
            // With mobile_available false and allow_mobile true the row stays enabled, so it can
            // be switched off; once off, it is disabled.
            row.enabled = !busy && (mobileAvailable || row.checked);
            // The reason replaces the usual subtitle even while the switch is still on. The
            // Chinese text comes from the settings, the English one is chosen here.
            if (!mobileAvailable)
                row.subtitle = zh ? jsonText(jsonField(settings, "mobile_reason"))
                                  : privacyFlag(settings, "mobile_bind_supported")
                                        ? QStringLiteral("Verify and link a phone number to enable this")
                                        : QStringLiteral("Phone verification is not available on this server");
        }
        rows << row;
    }
    return rows;
}

QString waysNote(const Json &settings, bool zh)
{
    bool anyOpen = false;
    for (const FriendWay &way : friendWays())
        anyOpen = anyOpen || privacyFlag(settings, (std::string("allow_") + way.key).c_str());
    return anyOpen ? localizedPick(zh, "关闭某个方式不会删除已有好友，也不会移除共同群成员。",
                                   "Turning off a method keeps existing friends and group memberships.")
                   : localizedPick(zh, "已关闭所有被添加方式，你仍可以主动添加别人。",
                                   "All incoming methods are off. You can still add others.");
}

QString normalizedFilter(const QString &text)
{
    return text.trimmed().toLower();
}

bool blockMatches(const Json &entry, const QString &filter)
{
    // The space keeps the two fields apart: "ann" and "bob" give "ann bob", which "nb" does not
    // match. An empty filter matches every entry.
    const QString haystack =
        (jsonText(jsonField(entry, "name")) + QLatin1Char(' ') + jsonText(jsonField(entry, "remark"))).toLower();
    return haystack.contains(filter);
}

QString blockTitle(const Json &entry)
{
    const Json &remark = jsonField(entry, "remark");
    // The type is tested first because get_ref throws on a remark that is not a string, such as
    // null.
    if (remark.is_string() && !remark.get_ref<const std::string &>().empty())
        return jsonText(remark);
    return jsonText(jsonField(entry, "name"));
}

QString blockDate(const Json &entry)
{
    return QDateTime::fromSecsSinceEpoch(jsonInt(jsonField(entry, "created_at"))).toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace velmora::friend_privacy
