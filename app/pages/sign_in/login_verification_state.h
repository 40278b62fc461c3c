#pragma once

#include "core/json/json.h"
#include "core/time/countdown.h"
#include "kestrio_ui/choice_value.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <functional>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;

// The second step of a sign-in inside the sign-in card: a multi-factor code (no challenge)
// or a new-device challenge with its methods, expiry and resend countdowns. The page feeds
// it and answers its actions.
class LoginVerificationState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Owned by the sign-in page")
    Q_PROPERTY(QString method READ method NOTIFY changed)
    Q_PROPERTY(QString methodIcon READ methodIcon NOTIFY changed)
    Q_PROPERTY(QString hint READ hint NOTIFY changed)
    Q_PROPERTY(bool showBadge READ showBadge NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(bool badgeUrgent READ badgeUrgent NOTIFY changed)
    Q_PROPERTY(bool showMethods READ showMethods NOTIFY changed)
    Q_PROPERTY(QList<velmora::ChoiceValue> methods READ methods NOTIFY changed)
    Q_PROPERTY(bool methodChosen READ methodChosen NOTIFY changed)
    Q_PROPERTY(bool expired READ expired NOTIFY changed)
    Q_PROPERTY(bool recoveryMode READ recoveryMode NOTIFY changed)
    Q_PROPERTY(bool showRecoveryToggle READ showRecoveryToggle NOTIFY changed)
    Q_PROPERTY(QString code READ code WRITE setCode NOTIFY changed)
    Q_PROPERTY(QString recovery READ recovery WRITE setRecovery NOTIFY changed)
    Q_PROPERTY(QString errorLine READ errorLine NOTIFY changed)
    Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(bool captchaShown READ captchaShown NOTIFY changed)
    Q_PROPERTY(int resendIn READ resendIn NOTIFY changed)
    Q_PROPERTY(QString sentMethod READ sentMethod NOTIFY changed)
    Q_PROPERTY(bool resendOffered READ resendOffered NOTIFY changed)

public:
    static constexpr int maxExpirySeconds = 180;
    static constexpr int resendSeconds = 60;

    using Verify = std::function<QCoro::Task<>(QString)>;
    using SelectMethod = std::function<QCoro::Task<bool>(QString)>;

    // serverNow: the service's Unix seconds (local clock plus the service's offset).
    LoginVerificationState(Clock &clock, std::function<qint64()> serverNow, QObject *parent = nullptr);
    ~LoginVerificationState() override;

    // What the page hands down on every change. A challenge that differs restarts the expiry;
    // a new error clears the entry and asks for focus.
    void update(std::optional<Json> challenge, bool busy, QString error, std::optional<qint64> attemptsLeft,
                bool captchaShown);
    void setActions(Verify onVerify, SelectMethod onSelectMethod, std::function<void()> onRestart);
    // A fresh step: code mode, nothing typed, no own error, no resend countdown. The page calls
    // it when it returns to its form and when a new step begins, so nothing of an earlier
    // sign-in shows in the next one.
    void reset();

    QString method() const;
    QString methodIcon() const;
    QString hint() const;
    bool showBadge() const { return m_challenge && m_expiry.seconds() >= 0; }
    QString badgeText() const;
    bool badgeUrgent() const { return m_expiry.seconds() <= 29; }
    bool showMethods() const;
    // One per method in the challenge's order: value the method, label its title, detail where
    // the code went, selected the current one.
    QList<ChoiceValue> methods() const;
    bool methodChosen() const { return !method().isEmpty(); }
    bool expired() const;
    bool recoveryMode() const { return m_useRecovery; }
    bool showRecoveryToggle() const;
    QString code() const { return m_code; }
    void setCode(const QString &code);
    QString recovery() const { return m_recovery; }
    void setRecovery(const QString &recovery);
    QString errorLine() const;
    bool submitEnabled() const;
    bool busy() const { return m_busy; }
    bool captchaShown() const { return m_captchaShown; }
    int resendIn() const { return m_resend.seconds(); }
    QString sentMethod() const { return m_sentMethod; }
    // The current method's row offers to send its code again (or counts down to that).
    bool resendOffered() const { return !m_sentMethod.isEmpty() && method() == m_sentMethod; }
    int expiresIn() const { return m_expiry.seconds(); }

    Q_INVOKABLE void submit();
    Q_INVOKABLE void select(const QString &method);
    Q_INVOKABLE void toggleRecovery();
    Q_INVOKABLE void restart();

Q_SIGNALS:
    void changed();
    // The code input should take the keyboard focus.
    void focusCode();

private:
    void startExpiry();
    QCoro::Task<> doSelect(QString method);

    std::function<qint64()> m_serverNow;
    Verify m_onVerify;
    SelectMethod m_onSelectMethod;
    std::function<void()> m_onRestart;
    std::optional<Json> m_challenge;
    bool m_busy = false;
    QString m_error;
    std::optional<qint64> m_attemptsLeft;
    bool m_captchaShown = false;
    QString m_code;
    QString m_recovery;
    // Seconds until the challenge ends; -1: no countdown.
    Countdown m_expiry;
    // Seconds until a code may be sent again to the same place.
    Countdown m_resend;
    QString m_sentMethod;
    bool m_useRecovery = false;
    QString m_localError;
};

} // namespace velmora
