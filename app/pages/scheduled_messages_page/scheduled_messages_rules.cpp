/*
 * Turns texts, states and times into what the page shows, and asks for a send time in two dialogs.
 * The first group are plain functions of their arguments; pickSendTime takes its bounds from
 * sendDays and waits for the day before it asks for the time.
 */
#include "pages/scheduled_messages_page/scheduled_messages_rules.h"

#include "core/format/format.h"
#include "core/time/clock.h"
#include "l10n/localized_pick.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora::scheduled_messages {

int textLength(const QString &text)
{
    return int(runeCount(text.trimmed()));
}

bool tooLong(const QString &text)
{
    // The limit itself still passes: 5000 is accepted, 5001 is too long.
    return textLength(text) > kMaxRunes;
}

QString stateText(bool chinese, const QString &state)
{
    if (state == QLatin1String("pending"))
        return localizedPick(chinese, "等待发送", "Pending");
    if (state == QLatin1String("sent"))
        return localizedPick(chinese, "已发送", "Sent");
    if (state == QLatin1String("cancelled"))
        return localizedPick(chinese, "已取消", "Cancelled");
    // Any other state ends here, an empty or unknown one included.
    return localizedPick(chinese, "未发送：会话或成员状态已变化，请重新创建",
                         "Not sent: the chat or its members changed. Create it again.");
}

QString timeLabel(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

QString timeLabel(std::int64_t unixSeconds)
{
    return timeLabel(QDateTime::fromSecsSinceEpoch(unixSeconds));
}

DayRange sendDays(const QDateTime &now)
{
    const QDateTime local = now.toLocalTime();
    // 2,592,000 seconds are 30 × 86,400, so 1 March 10:00 gives 31 March when no clock change lies
    // between.
    return {local.date(), local.addSecs(kAheadSeconds).date()};
}

} // namespace velmora::scheduled_messages

namespace velmora {

QCoro::Task<std::optional<QDateTime>> pickSendTime(ViewContext context, Clock &clock, std::optional<QDateTime> initial)
{
    Prompts *prompts = context.prompts();
    if (!prompts)
        co_return std::nullopt;
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(clock.nowMs());
    // Converted to local time before it is split into day and time. At 23:58 the default is 00:03,
    // so the date dialog opens on tomorrow.
    const QDateTime start = (initial ? *initial : now.addSecs(300)).toLocalTime();
    const scheduled_messages::DayRange days = scheduled_messages::sendDays(now);
    auto pickingDay = prompts->pickDate(DatePickRequest{start.date(), days.first, days.last});
    const std::optional<QDate> day = co_await std::move(pickingDay);
    // The view can go away while a dialog is open, so it is checked after each wait.
    if (!day || !context.mounted())
        co_return std::nullopt;
    auto pickingTime = prompts->pickTime(TimePickRequest{QTime(start.time().hour(), start.time().minute())});
    const std::optional<QTime> time = co_await std::move(pickingTime);
    if (!time || !context.mounted())
        co_return std::nullopt;
    co_return QDateTime(*day, QTime(time->hour(), time->minute(), 0));
}

} // namespace velmora
