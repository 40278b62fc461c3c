/*
 * Pure functions that turn contacts, requests and rooms into texts, sizes and positions. They keep
 * no state: language and text scale arrive with each call, so callers must ask again when either
 * changes.
 */
#include "pages/contacts_page/contacts_rules.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace velmora::contacts {

namespace {

QString pick(bool chinese, const char *zh, const char *en)
{
    return chinese ? QString::fromUtf8(zh) : QString::fromUtf8(en);
}

} // namespace

Extents extentsFor(double textScale)
{
    // The minimums hold until a scale of about 1.22 for rows and 1.23 for headers; at 1.5 the
    // result is 74 and 31.5.
    return {std::max(64.0, 2 * 18 * textScale + 20), std::max(28.0, 13 * textScale + 12)};
}

QString footerText(qsizetype friends, bool chinese)
{
    if (chinese)
        return QString::number(friends) + QStringLiteral(" 位好友");
    return friends == 1 ? QStringLiteral("1 friend") : QString::number(friends) + QStringLiteral(" friends");
}

QString headerText(const QString &letter, bool chinese)
{
    return letter == QStringLiteral("↑") ? pick(chinese, "置顶联系人", "Pinned contacts") : letter;
}

QString nicknameLine(const Contact &contact, bool chinese)
{
    if (contact.displayName() == contact.name)
        return {};
    return pick(chinese, "昵称：", "Nickname: ") + contact.name;
}

int letterIndexAt(double y, double height, int count)
{
    if (count <= 0)
        return -1;
    // A bar without height would divide by zero below, so it answers with the first letter.
    if (height <= 0)
        return 0;
    const double at = std::floor(y / (height / count));
    // Clamped as a double before the cast, so a far-off y cannot overflow the int. With 26 letters
    // on 260 pixels, y = 35 gives 3, -5 gives 0 and 400 gives 25.
    return int(std::clamp(at, 0.0, double(count - 1)));
}

QString requestStatus(const Contact &request, bool chinese)
{
    if (request.status == 1)
        return pick(chinese, "已添加", "Added");
    if (request.expired)
        return pick(chinese, "已过期", "Expired");
    if (request.status != 0 || request.blockedByMe)
        return pick(chinese, "已处理", "Processed");
    if (request.incoming)
        return pick(chinese, "请求添加你为好友", "Wants to be your friend");
    return pick(chinese, "等待对方确认", "Waiting for approval");
}

QStringList requestSubtitleParts(const Contact &request, bool chinese)
{
    QStringList parts{requestStatus(request, chinese), channelLabel(request.channel, chinese)};
    if (!request.verificationMessage.isEmpty())
        parts << request.verificationMessage;
    // The time is in seconds since the epoch; zero or less counts as unknown and adds no part.
    if (request.requestedAt > 0)
        parts << QDateTime::fromSecsSinceEpoch(request.requestedAt).toLocalTime().toString(
            QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    return parts;
}

QString requestSubtitle(const Contact &request, bool chinese)
{
    return requestSubtitleParts(request, chinese).join(QStringLiteral(" · "));
}

bool buttonsBeside(double width, double textScale)
{
    // Both limits are inclusive and both must hold: 520 pixels at scale 1.25 gives 17 × 1.25 =
    // 21.25 and passes, while 1.3 gives 22.1 and fails.
    return width >= 520 && 17 * textScale <= 21.25;
}

QList<Room> savedGroups(const QList<Room> &rooms)
{
    QList<Room> out;
    for (const Room &room : rooms)
        if (isGroup(room) && room.saved)
            out.append(room);
    // A stable sort keeps groups with equal titles in their incoming order, so they do not swap
    // places between calls.
    std::stable_sort(out.begin(), out.end(), [](const Room &a, const Room &b) { return a.title < b.title; });
    return out;
}

QString memberCountText(qint64 count, bool chinese)
{
    if (chinese)
        return QString::number(count) + QStringLiteral(" 人");
    return count == 1 ? QStringLiteral("1 member") : QString::number(count) + QStringLiteral(" members");
}

} // namespace velmora::contacts
