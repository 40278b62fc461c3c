#pragma once

#include "core/json/json.h"
#include "core/state/async_value.h"
#include "ui/page_state.h"

#include <QMap>
#include <QQmlParserStatus>
#include <QVariantList>
#include <exception>
#include <memory>
#include <optional>

namespace velmora {

class Clock;
class ClockTimer;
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
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY changed)
    Q_PROPERTY(bool showKindSelector READ showKindSelector NOTIFY changed)
    Q_PROPERTY(QString kind READ kind NOTIFY changed)
    Q_PROPERTY(QString kindLabel READ kindLabel NOTIFY changed)
    Q_PROPERTY(int kindMaxLength READ kindMaxLength NOTIFY changed)
    Q_PROPERTY(int kindInputHints READ kindInputHints NOTIFY changed)
    Q_PROPERTY(QString identifierHelp READ identifierHelp NOTIFY changed)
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
    Q_PROPERTY(bool showPassword READ showPassword NOTIFY changed)
    Q_PROPERTY(QString passwordHelp READ passwordHelp NOTIFY changed)
    Q_PROPERTY(bool passwordSubmits READ passwordSubmits NOTIFY changed)
    Q_PROPERTY(bool showConfirm READ showConfirm NOTIFY changed)
    Q_PROPERTY(bool showCodeRow READ showCodeRow NOTIFY changed)
    Q_PROPERTY(bool showUseCodeLink READ showUseCodeLink NOTIFY changed)
    Q_PROPERTY(QString useCodeLinkText READ useCodeLinkText NOTIFY changed)
    Q_PROPERTY(bool hasCaptcha READ hasCaptcha NOTIFY changed)
    Q_PROPERTY(QString captchaSource READ captchaSource NOTIFY changed)
    Q_PROPERTY(int countdown READ countdown NOTIFY changed)
    Q_PROPERTY(QString codeButtonText READ codeButtonText NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool agreed READ agreed WRITE setAgreed NOTIFY changed)
    Q_PROPERTY(bool policyFailed READ policyFailed NOTIFY changed)
    Q_PROPERTY(bool submitEnabled READ submitEnabled NOTIFY changed)
    Q_PROPERTY(bool registrationOpen READ registrationOpen NOTIFY changed)
    Q_PROPERTY(bool forgotPasswordOffered READ forgotPasswordOffered NOTIFY changed)
    Q_PROPERTY(velmora::LoginVerificationState *verification READ verification CONSTANT)

public:
    enum Step { Form, MultiFactor, NewDevice };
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
    Step step() const;
    QVariantList kinds() const;
    bool showKindSelector() const;
    QString kind() const;
    QString kindLabel() const;
    int kindMaxLength() const;
    int kindInputHints() const;
    QString identifierHelp() const;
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
    bool showPassword() const;
    QString passwordHelp() const;
    bool passwordSubmits() const;
    bool showConfirm() const;
    bool showCodeRow() const;
    bool showUseCodeLink() const;
    QString useCodeLinkText() const;
    bool hasCaptcha() const { return m_captcha.has_value(); }
    QString captchaSource() const;
    int countdown() const { return m_countdown; }
    QString codeButtonText() const;
    QString error() const { return m_error; }
    bool agreed() const { return m_agreed; }
    void setAgreed(bool value);
    bool policyLoaded() const { return m_policy.hasValue(); }
    bool policyFailed() const { return m_policy.hasError() && !m_policy.hasValue(); }
    bool submitEnabled() const;
    bool registrationOpen() const;
    // On sign-in, once the page that resets a forgotten password is routed.
    bool forgotPasswordOffered() const;
    LoginVerificationState *verification() const { return m_verification; }
    bool useCode() const { return m_useCode; }
    const std::optional<Json> &challenge() const { return m_challenge; }
    bool mfaRequired() const { return m_mfaRequired; }
    std::optional<qint64> attemptsLeft() const { return m_attemptsLeft; }
    QString captchaUuid() const { return m_captcha ? m_captcha->uuid : QString(); }
    bool captchaHasPicture() const { return m_captcha && m_captcha->pictureId > 0; }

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
    struct CaptchaShown {
        int pictureId = 0; // 0: no picture
        QString uuid;
    };

    void setBusyFlagChanged();
    void syncVerification();
    void clearTransient();
    void stopCountdown();
    void startCountdown(int seconds);
    bool validate();
    void handleError(std::exception_ptr error);
    QString trimmedIdentifier() const { return identifier().trimmed(); }
    const Json &index() const;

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
    std::optional<CaptchaShown> m_captcha;
    QString m_loginType;
    QString m_registerType;
    int m_countdown = 0;
    bool m_useCode = false;
    std::unique_ptr<ClockTimer> m_countdownTimer;
    LoginVerificationState *m_verification = nullptr;
};

} // namespace velmora
