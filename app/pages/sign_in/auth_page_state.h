#pragma once

#include "core/json/json.h"
#include "core/state/async_value.h"
#include "core/time/countdown.h"
#include "pages/sign_in/captcha_images.h"
#include "pages/sign_in/sign_in_rules.h"
#include "ui/page_state.h"

#include <QMap>
#include <QQmlParserStatus>
#include <exception>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class LoginVerificationState;

// Everything the sign-in and sign-up card decides: the kind in force, the fields and their
// checks, the picture code, the one-time code countdown, the requests, and the step
// (form, multi-factor code, new device) that their failures lead to.
class AuthPageState : public velmora::PageState, public QQmlParserStatus {
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_MOC_INCLUDE("pages/sign_in/login_verification_state.h")
    Q_PROPERTY(bool registerMode READ registerMode WRITE setRegisterMode NOTIFY changed)
    Q_PROPERTY(Step step READ step NOTIFY changed)
    Q_PROPERTY(velmora::AuthFace face READ face NOTIFY changed)
    Q_PROPERTY(QString identifier READ identifier WRITE setIdentifier NOTIFY changed)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY changed)
    Q_PROPERTY(QString passwordConfirm READ passwordConfirm WRITE setPasswordConfirm NOTIFY changed)
    Q_PROPERTY(QString captchaCode READ captchaCode WRITE setCaptchaCode NOTIFY changed)
    Q_PROPERTY(QString verificationCode READ verificationCode WRITE setVerificationCode NOTIFY changed)
    Q_PROPERTY(QString identifierError READ identifierError NOTIFY changed)
    Q_PROPERTY(QString passwordError READ passwordError NOTIFY changed)
    Q_PROPERTY(QString confirmError READ confirmError NOTIFY changed)
    Q_PROPERTY(QString captchaError READ captchaError NOTIFY changed)
    Q_PROPERTY(QString codeError READ codeError NOTIFY changed)
    Q_PROPERTY(bool hasCaptcha READ hasCaptcha NOTIFY changed)
    Q_PROPERTY(QString captchaSource READ captchaSource NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY changed)
    Q_PROPERTY(bool forgotPasswordOffered READ forgotPasswordOffered NOTIFY changed)
    Q_PROPERTY(velmora::LoginVerificationState *verification READ verification CONSTANT)

public:
    enum Step {
        Form = int(sign_in::Step::Form),
        MultiFactor = int(sign_in::Step::MultiFactor),
        NewDevice = int(sign_in::Step::NewDevice)
    };
    Q_ENUM(Step)

    // QML: the process's container and the system clock; starts when the component is complete.
    explicit AuthPageState(QObject *parent = nullptr);
    AuthPageState(ProviderContainer &container, Clock &clock, QObject *parent = nullptr);
    ~AuthPageState() override;

    void classBegin() override {}
    void componentComplete() override;
    // Loads a picture code when the service asks for one. Once, when the page is first shown.
    void start();

    bool registerMode() const { return m_register; }
    void setRegisterMode(bool value);
    Step step() const { return Step(int(face().step)); }
    // Everything the card shows that follows from the state, made afresh on each read.
    AuthFace face() const { return sign_in::authFace(inputs()); }
    QString kind() const { return sign_in::kindInForce(inputs()); }
    QString identifier() const { return m_identifiers.value(kind()); }
    void setIdentifier(const QString &text);
    QString password() const { return m_password; }
    void setPassword(const QString &text);
    QString passwordConfirm() const { return m_passwordConfirm; }
    void setPasswordConfirm(const QString &text);
    QString captchaCode() const { return m_captchaCode; }
    void setCaptchaCode(const QString &text);
    QString verificationCode() const { return m_verificationCode; }
    void setVerificationCode(const QString &text);
    QString identifierError() const { return m_identifierError; }
    QString passwordError() const { return m_passwordError; }
    QString confirmError() const { return m_confirmError; }
    QString captchaError() const { return m_captchaError; }
    QString codeError() const { return m_codeError; }
    bool hasCaptcha() const { return m_captcha.has_value(); }
    QString captchaSource() const { return m_captcha ? m_captcha->source() : QString(); }
    const std::optional<ShownCaptcha> &captcha() const { return m_captcha; }
    int countdown() const { return m_countdown.seconds(); }
    QString error() const { return m_error; }
    bool agreed() const { return m_agreed; }
    void setAgreed(bool value);
    bool policyLoaded() const { return m_policy.hasValue(); }
    // On sign-in, once the page that resets a forgotten password is routed.
    bool forgotPasswordOffered() const;
    LoginVerificationState *verification() const { return m_verification; }
    bool useCode() const { return m_useCode; }
    const std::optional<Json> &challenge() const { return m_challenge; }
    bool mfaRequired() const { return m_mfaRequired; }
    std::optional<qint64> attemptsLeft() const { return m_attemptsLeft; }

    Q_INVOKABLE void pickKind(const QString &kind);
    Q_INVOKABLE void toggleUseCode();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void sendVerificationCode();
    // The captcha tile: a failure is an error toast.
    Q_INVOKABLE void reloadCaptcha();
    Q_INVOKABLE void retryPolicy();
    Q_INVOKABLE void openLegal();
    Q_INVOKABLE void openForgotPassword();
    Q_INVOKABLE void switchMode();

    // The error line's text for a failure: the shown text, with the code in full-width
    // parentheses when only the generic text would be shown.
    static QString errorText(const std::exception_ptr &error);

Q_SIGNALS:
    void changed();

private:
    void setBusyFlagChanged();
    void syncVerification();
    void clearTransient();
    sign_in::AuthInputs inputs() const;
    QString captchaUuid() const { return m_captcha ? m_captcha->uuid() : QString(); }
    bool validate();
    void handleError(std::exception_ptr error);
    QString trimmedIdentifier() const { return identifier().trimmed(); }

    QCoro::Task<> refreshCaptcha();
    // Loads a captcha; a failure reaches the caller.
    QCoro::Task<> loadCaptcha();
    QCoro::Task<> loadCaptchaQuietly();
    QCoro::Task<> reloadCaptchaOrToast();
    QCoro::Task<> doSubmit();
    QCoro::Task<> doSend();
    QCoro::Task<> signInRequest(QString mfaCode);
    QCoro::Task<> signUpRequest();
    QCoro::Task<> sendRequest(QString kind, QString identifier);
    QCoro::Task<> finishDevice(Json challenge, QString code);
    QCoro::Task<> verifyCode(QString code);
    QCoro::Task<bool> selectMethod(QString method);
    QCoro::Task<> deviceSend(QString method);
    void restartFlow();

    Clock &m_clock;
    bool m_started = false;
    bool m_register = false;
    AsyncValue<Json> m_loginIndex;
    AsyncValue<Json> m_registerIndex;
    AsyncValue<Json> m_policy;
    QMap<QString, QString> m_identifiers;
    QString m_password;
    QString m_passwordConfirm;
    QString m_captchaCode;
    QString m_verificationCode;
    QString m_identifierError;
    QString m_passwordError;
    QString m_confirmError;
    QString m_captchaError;
    QString m_codeError;
    std::optional<Json> m_challenge;
    bool m_mfaRequired = false;
    bool m_agreed = false;
    std::optional<qint64> m_attemptsLeft;
    QString m_error;
    std::optional<ShownCaptcha> m_captcha;
    QString m_loginType;
    QString m_registerType;
    // "Send code" waits for it.
    Countdown m_countdown;
    bool m_useCode = false;
    LoginVerificationState *m_verification = nullptr;
};

} // namespace velmora
