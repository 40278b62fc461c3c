#pragma once

// The small call views' states: `CallClock` (how long the call has run, redrawn every second)
// and the quality options that the share bar and the viewing-quality sheet list.

#include "state/settings/app_settings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <memory>

namespace velmora {

class Clock;
class ClockTimer;

// Whole seconds from the start to now, never below 0, as "05:09" or "1:02:05".
QString callClockText(double startedAtMs, double nowMs);

class CallClockState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // Milliseconds since the Unix epoch; 0 while the call has not connected.
    Q_PROPERTY(double startedAt READ startedAt WRITE setStartedAt NOTIFY startedAtChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
public:
    explicit CallClockState(QObject *parent = nullptr);
    CallClockState(Clock &clock, QObject *parent = nullptr);
    ~CallClockState() override;

    double startedAt() const { return m_startedAt; }
    void setStartedAt(double ms);
    QString text() const;

signals:
    void startedAtChanged();
    void textChanged();

private:
    Clock &m_clock;
    double m_startedAt = 0;
    std::unique_ptr<ClockTimer> m_timer;
};

// One row of a quality list: the value (a ShareQuality or WatchQuality as int), its label and
// description, and whether it is the current one.
class QualityOption {
    Q_GADGET
    QML_VALUE_TYPE(qualityOption)
    Q_PROPERTY(int value MEMBER value CONSTANT)
    Q_PROPERTY(QString label MEMBER label CONSTANT)
    Q_PROPERTY(QString description MEMBER description CONSTANT)
    Q_PROPERTY(bool current MEMBER current CONSTANT)
public:
    int value = 0;
    QString label;
    QString description;
    bool current = false;
    bool operator==(const QualityOption &) const = default;
};

// The four share qualities in the order auto, high, smooth, saver.
QList<QualityOption> shareQualityOptions(ShareQuality current, bool chinese);
// "自动"/"Auto" and "省流量"/"Data saver" with their viewing descriptions.
QList<QualityOption> watchQualityOptions(WatchQuality current, bool chinese);
QString watchQualityLabel(WatchQuality quality, bool chinese);

} // namespace velmora
