/*
 * Supplies the small texts and option lists around a call: the running clock and the choices of
 * share and viewing quality. CallClockState stores just the start time; its one-second timer emits
 * textChanged(), and text() then works out the elapsed time from the injected clock. The option
 * lists are built anew on each call in the requested language, with the current value marked.
 */
#include "pages/calls/call_views.h"

#include "core/format/format.h"
#include "core/time/clock.h"
#include "l10n/localized_pick.h"

#include <chrono>
#include <cmath>

namespace velmora {

QString callClockText(double startedAtMs, double nowMs)
{
    // A start at 1000 and a now of 6900 give floor(5.9) = 5 seconds. If the clock is behind the
    // start, the result is negative and is raised to 0 below.
    const double seconds = std::floor((nowMs - startedAtMs) / 1000.0);
    return formatClock(std::max<std::int64_t>(0, static_cast<std::int64_t>(seconds)));
}

CallClockState::CallClockState(QObject *parent) : CallClockState(Clock::system(), parent) {}

CallClockState::CallClockState(Clock &clock, QObject *parent) : QObject(parent), m_clock(clock)
{
    // The tick only redraws.
    m_timer = m_clock.periodic(std::chrono::seconds(1), [this] { emit textChanged(); });
}

CallClockState::~CallClockState() = default;

void CallClockState::setStartedAt(double ms)
{
    if (m_startedAt == ms)
        return;
    m_startedAt = ms;
    emit startedAtChanged();
    // The text depends on the start time too, so it is refreshed at once instead of at the next
    // tick.
    emit textChanged();
}

QString CallClockState::text() const
{
    return callClockText(m_startedAt, double(m_clock.nowMs()));
}

QList<QualityOption> shareQualityOptions(ShareQuality current, bool chinese)
{
    QList<QualityOption> out;
    for (ShareQuality q : {ShareQuality::Auto, ShareQuality::High, ShareQuality::Smooth, ShareQuality::Saver})
        out.append(QualityOption{int(q), shareQualityLabel(q, chinese), shareQualityDescription(q, chinese), q == current});
    return out;
}

QString watchQualityLabel(WatchQuality quality, bool chinese)
{
    return quality == WatchQuality::Saver ? localizedPick(chinese, "省流量", "Data saver")
                                          : localizedPick(chinese, "自动", "Auto");
}

QList<QualityOption> watchQualityOptions(WatchQuality current, bool chinese)
{
    return {
        QualityOption{int(WatchQuality::Auto), watchQualityLabel(WatchQuality::Auto, chinese),
                      localizedPick(chinese, "推荐。按窗口大小和网络选择清晰度",
                                    "Recommended. Sharpness follows the window size and the network"),
                      current == WatchQuality::Auto},
        QualityOption{int(WatchQuality::Saver), watchQualityLabel(WatchQuality::Saver, chinese),
                      localizedPick(chinese, "画面稍模糊，更省流量、更少卡顿", "A softer picture with less data and stutter"),
                      current == WatchQuality::Saver},
    };
}

} // namespace velmora
