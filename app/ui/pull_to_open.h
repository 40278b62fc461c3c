#pragma once

// Pulling a scroll view down past its top reveals a hint strip; releasing it far enough
// opens something else. The QML view feeds pointer and scroll events in; this decides.

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QVariantAnimation;

namespace velmora {

class PullToOpenState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool enabled READ isEnabled WRITE setEnabled NOTIFY enabledChanged)
    Q_PROPERTY(double pull READ pull NOTIFY pullChanged)
    Q_PROPERTY(double progress READ progress NOTIFY pullChanged)
    Q_PROPERTY(bool past READ past NOTIFY pullChanged)
    Q_PROPERTY(bool armed READ armed NOTIFY pullChanged)
public:
    static constexpr double kThreshold = 72;
    static constexpr double kMaxPull = 120;
    static constexpr double kResistance = 0.5;
    static constexpr int kReturnMs = 220;

    explicit PullToOpenState(QObject *parent = nullptr);

    bool isEnabled() const { return m_enabled; }
    // Turning it off resets at once: not armed, not past, no animation, no pull.
    void setEnabled(bool on);
    double pull() const { return m_pull; }
    double progress() const;
    bool past() const { return m_past; }
    bool armed() const { return m_armed; }

    // Raw pointer events: only the first pointer is tracked.
    Q_INVOKABLE void pointerDown(int id);
    Q_INVOKABLE void pointerUp(int id);
    Q_INVOKABLE void pointerCancel(int id);
    // Scroll events of the scroll view directly below, caused by a drag.
    Q_INVOKABLE void dragStarted();
    // o < 0 pulls beyond the top (only counted while the list is at its top); o > 0 gives back.
    Q_INVOKABLE void overscrolled(double o, bool atTop);
    // A scroll by δ > 0 (toward the end) first eats the pull.
    Q_INVOKABLE void scrolled(double delta);
    Q_INVOKABLE void scrollEnded();

    QVariantAnimation *returnAnimation() const { return m_return; }

signals:
    void enabledChanged();
    void pullChanged();
    // Crossing the threshold upward: the view plays the selection haptic.
    void thresholdCrossed();
    // Released past the threshold: the caller's onOpen.
    void opened();

private:
    void setPull(double x);
    void release(bool cancelled);

    bool m_enabled = true;
    double m_pull = 0;
    bool m_armed = false;
    bool m_past = false;
    std::optional<int> m_pointer;
    QVariantAnimation *m_return;
};

} // namespace velmora
