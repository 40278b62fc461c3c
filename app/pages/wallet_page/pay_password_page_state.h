#pragma once

// The pay password page: sets a first pay password (with the sign-in password), changes it
// (with the current one) or resets a forgotten one (with the sign-in password and, for a
// verified user, the identity number). The digits stay in its PinController and here, only
// until they are sent or the page closes.

#include "pages/wallet_page/wallet_rules.h"
#include "ui/page_state.h"
#include "ui/wallet/pin_entry.h"

#include <QString>
#include <QtQml/qqmlregistration.h>
#include <algorithm>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;
class ClockTimer;

class PayPasswordPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int mode READ modeValue WRITE setModeValue NOTIFY changed)
    Q_PROPERTY(bool verified READ verified WRITE setVerified NOTIFY changed)
    // 0 identity, 1 old, 2 fresh, 3 again
    Q_PROPERTY(int step READ stepValue NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString prompt READ prompt NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The note under the boxes on the fresh step, while there is no error.
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool asksIdentityNumber READ asksIdentityNumber NOTIFY changed)
    Q_PROPERTY(bool passwordShown READ passwordShown WRITE setPasswordShown NOTIFY changed)
    Q_PROPERTY(QString loginPassword READ loginPassword WRITE setLoginPassword NOTIFY changed)
    Q_PROPERTY(QString idNumber READ idNumber WRITE setIdNumber NOTIFY changed)
    Q_PROPERTY(velmora::PinController *pin READ pin CONSTANT)
public:
    using Step = wallet::PayStep;
    static constexpr int kSettleMs = 120;

    explicit PayPasswordPageState(QObject *parent = nullptr);
    explicit PayPasswordPageState(ProviderContainer &container, QObject *parent = nullptr);
    ~PayPasswordPageState() override;

    PayPasswordMode mode() const { return m_mode; }
    void setMode(PayPasswordMode mode);
    int modeValue() const { return int(m_mode); }
    void setModeValue(int mode) { setMode(PayPasswordMode(std::clamp(mode, 0, 2))); }
    bool verified() const { return m_verified; }
    void setVerified(bool verified);
    Step step() const { return m_step; }
    int stepValue() const { return int(m_step); }
    QString title() const;
    QString prompt() const;
    QString error() const { return m_error; }
    QString note() const;
    bool asksIdentityNumber() const;
    bool passwordShown() const { return m_passwordShown; }
    void setPasswordShown(bool shown);
    QString loginPassword() const { return m_loginPassword; }
    void setLoginPassword(const QString &text);
    QString idNumber() const { return m_idNumber; }
    // Only the characters of [0-9Xx], at most 18.
    void setIdNumber(const QString &text);
    PinController *pin() const { return m_pin; }
    // Tests move time by hand.
    void setClock(Clock *clock);

    // "下一步" and the last field's submit.
    Q_INVOKABLE void identityNext();

signals:
    void changed();
    // The page closes with true after a success.
    void closeRequested(bool result);
    // The keyboard focus leaves the text fields.
    void focusReleased();

private:
    void start();
    void typed();
    void handle(QString pin);
    void go(Step step, QString error = {});
    QCoro::Task<> verifyOld(QString pin);
    QCoro::Task<> submit();
    void submitFailed(std::exception_ptr error);

    PayPasswordMode m_mode = PayPasswordMode::Set;
    bool m_verified = false;
    Step m_step = Step::Identity;
    QString m_error;
    bool m_passwordShown = false;
    QString m_loginPassword;
    QString m_idNumber;
    QString m_currentPin;
    QString m_newPin;
    PinController *m_pin;
    Clock *m_clock;
    std::unique_ptr<ClockTimer> m_settle;
};

} // namespace velmora
