#pragma once

// The change of an application's owner. The panel on the owner's members page starts, follows
// (every 2 seconds on the clock while the change is active), advances and cancels it and shows
// the codes to scan; the confirmation page, pushed by the scan page with a scanned code, shows
// what the service says the code means for this user and confirms that step.

#include "core/json/json.h"
#include "data/application_command.h"
#include "data/owner_transfer_code.h"
#include "ui/page_state.h"

#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <exception>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;
class ClockTimer;

class OwnerTransferPanelState : public velmora::PageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The management id, set before the panel completes.
    Q_PROPERTY(QString applicationId READ applicationId WRITE setApplicationId NOTIFY changed)
    // The new owner's account field.
    Q_PROPERTY(QString account READ account WRITE setAccount NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool showQr READ showQr NOTIFY changed)
    // The link of the code to scan, drawn as a QR code only.
    Q_PROPERTY(QString qrText READ qrText NOTIFY changed)
    Q_PROPERTY(bool showField READ showField NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ actionLabel NOTIFY changed)
    Q_PROPERTY(bool actionVisible READ actionVisible NOTIFY changed)
    Q_PROPERTY(bool actionOutlined READ actionOutlined NOTIFY changed)
    Q_PROPERTY(bool actionEnabled READ actionEnabled NOTIFY changed)
    Q_PROPERTY(bool showCancel READ showCancel NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool polling READ polling NOTIFY changed)
public:
    explicit OwnerTransferPanelState(QObject *parent = nullptr);
    OwnerTransferPanelState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    ~OwnerTransferPanelState() override;

    void classBegin() override {}
    void componentComplete() override { start(); }
    // Tests that make the state in C++: the first refresh, as the panel's completion runs it.
    void start();

    QString applicationId() const { return m_id; }
    void setApplicationId(const QString &id);
    QString account() const { return m_account; }
    void setAccount(const QString &text);
    QString hint() const;
    bool showQr() const;
    QString qrText() const;
    bool showField() const;
    QString actionLabel() const;
    bool actionVisible() const;
    bool actionOutlined() const;
    bool actionEnabled() const;
    bool showCancel() const;
    bool cancelEnabled() const { return !busy(); }
    QString errorText() const;
    bool polling() const { return m_poll != nullptr; }
    const std::optional<Json> &transfer() const { return m_transfer; }
    bool refreshing() const { return m_refreshing; }

    // The button of the state shown: apply, nominate the account, or confirm.
    Q_INVOKABLE void act();
    Q_INVOKABLE void cancelTransfer();
    Q_INVOKABLE void refresh();

    QCoro::Task<> doRefresh();
    QCoro::Task<> send(QString action, Json body);
    // Polls every 2 seconds in an active state (one timer), stops in any other.
    void schedulePolling(const QString &state);

Q_SIGNALS:
    void changed();

private:
    void stopPolling();

    Clock &m_clock;
    QString m_id;
    QString m_account;
    std::unique_ptr<ClockTimer> m_poll;
    std::optional<Json> m_transfer;
    std::exception_ptr m_error;
    bool m_refreshing = false;
    bool m_started = false;
    // Moves on when a command is sent and when it is answered: a refresh asked before the
    // latest answer is stale.
    quint64 m_commands = 0;
};

class OwnerTransferPageState : public velmora::PageState, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The one-time ticket the scan page's push left the code under.
    Q_PROPERTY(QString ticket READ ticket WRITE setTicket NOTIFY changed)
    Q_PROPERTY(QString message READ message NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    // Empty: no confirm button.
    Q_PROPERTY(QString buttonLabel READ buttonLabel NOTIFY changed)
    Q_PROPERTY(bool retryVisible READ retryVisible NOTIFY changed)
    Q_PROPERTY(bool confirmed READ confirmed NOTIFY changed)
public:
    explicit OwnerTransferPageState(QObject *parent = nullptr);
    explicit OwnerTransferPageState(ProviderContainer &container, QObject *parent = nullptr);

    void classBegin() override {}
    void componentComplete() override;
    // Tests that make the state in C++: the code and the first load.
    void start(OwnerTransferCode code);

    QString ticket() const { return m_ticket; }
    void setTicket(const QString &ticket) { m_ticket = ticket; }
    QString message() const;
    QString errorText() const;
    QString buttonLabel() const;
    bool retryVisible() const { return m_error && !m_inspection; }
    bool confirmed() const { return m_confirmed; }
    const std::optional<ApplicationCommand> &pendingCommand() const { return m_pending; }

    Q_INVOKABLE void load();
    Q_INVOKABLE void confirm();
    QCoro::Task<> doLoad();
    QCoro::Task<> doConfirm();

Q_SIGNALS:
    void changed();

private:
    void setError(std::exception_ptr error);

    QString m_ticket;
    std::optional<OwnerTransferCode> m_code;
    std::optional<Json> m_inspection;
    std::exception_ptr m_error;
    std::optional<ApplicationCommand> m_pending;
    bool m_confirmed = false;
};

} // namespace velmora
