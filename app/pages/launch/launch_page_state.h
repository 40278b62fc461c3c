#pragma once

#include "core/state/async_value.h"
#include "state/session.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <memory>

namespace velmora {

class Clock;
class ClockTimer;

// The page shown while the session is being determined: the mark and the name, a spinner once
// the load takes longer than 600 ms, and when the load failed why, with "Retry" and "Sign out".
class LaunchPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY changed)

public:
    static constexpr int spinnerDelayMs = 600;

    explicit LaunchPageState(QObject *parent = nullptr);
    LaunchPageState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    ~LaunchPageState() override;

    // The load failed without a session value, and no retry or sign-out is running.
    bool failed() const;
    QString errorText() const;
    bool showsSpinner() const { return !failed() && (m_spinnerDue || busy()); }
    bool spinnerDue() const { return m_spinnerDue; }

    // Each runs once at a time; a press while one runs does nothing. A failure is shown as a toast.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void signOut();

Q_SIGNALS:
    void changed();

private:
    void start(Clock &clock);

    AsyncValue<SessionState> m_session;
    std::unique_ptr<ClockTimer> m_spinnerTimer;
    bool m_spinnerDue = false;
};

} // namespace velmora
