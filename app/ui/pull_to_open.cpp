/*
 * Turns a drag's overscroll into a pull between 0 and kMaxPull and decides at release whether it
 * opens. Starting a drag arms the state, scroll deltas then move the pull through one clamping
 * setter, and the release disarms it and animates the pull back to zero. That release comes from
 * the tracked pointer, or from the end of scrolling when no pointer is tracked; whichever comes
 * second finds nothing armed.
 */
#include "ui/pull_to_open.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <algorithm>

namespace velmora {

PullToOpenState::PullToOpenState(QObject *parent) : QObject(parent), m_return(new QVariantAnimation(this))
{
    // The return is never shortened, not even with animations turned off.
    m_return->setDuration(kReturnMs);
    m_return->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_return, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_pull = std::max(0.0, v.toDouble());
        emit pullChanged();
    });
}

void PullToOpenState::setEnabled(bool on)
{
    if (on == m_enabled)
        return;
    m_enabled = on;
    if (!on) {
        m_armed = false;
        m_past = false;
        m_return->stop();
        m_pull = 0;
        emit pullChanged();
    }
    emit enabledChanged();
}

double PullToOpenState::progress() const
{
    return std::clamp(m_pull / kThreshold, 0.0, 1.0);
}

void PullToOpenState::pointerDown(int id)
{
    if (!m_pointer)
        m_pointer = id;
}

void PullToOpenState::pointerUp(int id)
{
    // An empty m_pointer equals no id, so an up without a tracked down is ignored.
    if (m_pointer != id)
        return;
    m_pointer.reset();
    release(false);
}

void PullToOpenState::pointerCancel(int id)
{
    if (m_pointer != id)
        return;
    m_pointer.reset();
    release(true);
}

void PullToOpenState::dragStarted()
{
    if (!m_enabled)
        return;
    m_armed = true;
    m_return->stop();
    emit pullChanged();
}

void PullToOpenState::overscrolled(double o, bool atTop)
{
    if (!m_enabled || !m_armed)
        return;
    // Here o is negative, so subtracting raises the pull: o = -100 adds 50, and reaching 72 takes
    // 144 of overscroll.
    if (o < 0 && atTop)
        setPull(m_pull - kResistance * o);
    else if (o > 0 && m_pull > 0)
        setPull(m_pull - o);
}

void PullToOpenState::scrolled(double delta)
{
    if (!m_enabled || !m_armed)
        return;
    if (m_pull > 0 && delta > 0)
        setPull(m_pull - delta);
}

void PullToOpenState::scrollEnded()
{
    if (!m_enabled)
        return;
    if (!m_pointer)
        release(false);
}

void PullToOpenState::setPull(double x)
{
    m_pull = std::clamp(x, 0.0, kMaxPull);
    const bool nowPast = m_pull >= kThreshold;
    // m_past still holds the previous state here, so staying beyond the threshold does not signal
    // again.
    if (nowPast && !m_past)
        emit thresholdCrossed();
    m_past = nowPast;
    emit pullChanged();
}

void PullToOpenState::release(bool cancelled)
{
    if (!m_armed)
        return;
    m_armed = false;
    // Decided before the animation starts, because its values overwrite m_pull.
    const bool open = !cancelled && m_enabled && m_pull >= kThreshold;
    m_past = false;
    m_return->stop();
    m_return->setStartValue(m_pull);
    m_return->setEndValue(0.0);
    m_return->start();
    emit pullChanged();
    if (open)
        emit opened();
}

} // namespace velmora
