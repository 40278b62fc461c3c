#pragma once

// The base of the applications screens' states: one application command at a time, kept
// until the service has settled it (a network or server failure keeps it for a resend with
// the same "request_key"; a client error drops it), the last failure, and the status strip.

#include "core/json/json.h"
#include "data/application_command.h"
#include "ui/page_state.h"

#include <QtQml/qqmlregistration.h>
#include <exception>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class ApplicationState : public velmora::PageState {
    Q_OBJECT
    QML_ANONYMOUS
    // A command is sent or waits for a resend.
    Q_PROPERTY(bool commandPending READ commandPending NOTIFY commandChanged)
    // Busy or a command pending: every control that sends a command is disabled.
    Q_PROPERTY(bool running READ running NOTIFY commandChanged)
    // The strip's rows: the failure's text, and the resend button while not busy.
    Q_PROPERTY(QString errorText READ errorText NOTIFY commandChanged)
    Q_PROPERTY(bool retryVisible READ retryVisible NOTIFY commandChanged)
public:
    using Completion = std::function<QCoro::Task<>(Json answer)>;
    using Then = std::function<QCoro::Task<>()>;

    explicit ApplicationState(QObject *parent = nullptr);
    explicit ApplicationState(ProviderContainer &container, QObject *parent = nullptr);

    bool commandPending() const { return m_pending.has_value(); }
    bool running() const { return busy() || m_pending.has_value(); }
    QString errorText() const;
    bool retryVisible() const { return m_pending.has_value() && !busy(); }
    const std::optional<ApplicationCommand> &pendingCommand() const { return m_pending; }
    std::exception_ptr error() const { return m_error; }

    // Makes the command (with a fresh "request_key") and sends it, unless busy or a command is
    // pending. On success: a "follow" answer goes to the local application store, the command
    // is cleared, the bootstrap is invalidated, then the completion runs with the answer.
    QCoro::Task<> submit(QString action, Json body, Completion completion = {});
    // Sends the pending command again, unchanged; nothing while busy or without one.
    QCoro::Task<> resend();
    Q_INVOKABLE void retry();
    // Pushes the location on the router, waits until that page is closed, then (still shown)
    // awaits `then`.
    QCoro::Task<> openRoute(QString location, Then then, QVariant extra = {});

Q_SIGNALS:
    void commandChanged();

protected:
    // Records a failure of loading (none clears it).
    void setError(std::exception_ptr error);

private:
    void connectBusy();

    std::optional<ApplicationCommand> m_pending;
    Completion m_completion;
    std::exception_ptr m_error;
};

} // namespace velmora
