/*
 * Supplies the filter choices and display texts for searching one chat. Texts that depend on
 * language take it as a flag, and the choices use neutral values, an empty kind and sender id 0,
 * for no filter. Dates and times are worked out in the local time zone.
 */
#include "pages/chat_search_page/chat_search_rules.h"

#include "data/app_user.h"
#include "l10n/localized_pick.h"

#include <QDateTime>

namespace velmora::chat_search {

std::vector<KindPill> kindPills(bool chinese)
{
    const auto pick = [chinese](const char *zh, const char *en) { return localizedPick(chinese, zh, en); };
    return {{QString(), pick("全部", "All")},        {QStringLiteral("text"), pick("文字", "Text")},
            {QStringLiteral("image"), pick("相册", "Photos")}, {QStringLiteral("video"), pick("视频", "Videos")},
            {QStringLiteral("file"), pick("文件", "File")},    {QStringLiteral("voice"), pick("语音", "Voice")}};
}

std::vector<SenderChoice> senderChoices(bool chinese, bool group, const GroupDetails *details,
                                        const std::optional<AppUser> &me, const std::optional<Room> &room)
{
    // The everybody entry stays at index 0, the position senderIndex falls back to. A group whose
    // details have not arrived gets the same short list as a direct chat until they do.
    std::vector<SenderChoice> out{{0, localizedPick(chinese, "全部", "All")}};
    if (group && details) {
        for (const GroupMember &m : details->members)
            out.push_back({m.id, m.name});
        return out;
    }
    if (me)
        out.push_back({me->id, me->name});
    if (room && room->peerId)
        out.push_back({*room->peerId, room->title});
    return out;
}

std::pair<std::int64_t, std::int64_t> dayBounds(const QDate &day)
{
    // Asking for the next date's start, instead of adding 86400 seconds, keeps the end right when
    // clocks change: on a 23-hour day the two values are 82800 seconds apart.
    return {day.startOfDay().toSecsSinceEpoch(), day.addDays(1).startOfDay().toSecsSinceEpoch()};
}

QString dayLabel(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QString resultTime(std::int64_t unixSeconds)
{
    // The input is whole seconds, so the milliseconds read 000.
    return QDateTime::fromSecsSinceEpoch(unixSeconds).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString kindIcon(const QString &kind)
{
    if (kind == QLatin1String("image"))
        return QStringLiteral("🖼");
    if (kind == QLatin1String("file"))
        return QStringLiteral("📎");
    if (kind == QLatin1String("video"))
        return QStringLiteral("🎥");
    if (kind == QLatin1String("voice"))
        return QStringLiteral("🎤");
    return QStringLiteral("💬");
}

} // namespace velmora::chat_search
