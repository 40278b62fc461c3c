/*
 * Drives the sign-in and sign-up form together with the verification step that can follow a
 * sign-in. Input setters store the fields, submitting validates them and runs the request, and a
 * failure either shows an error or moves the flow on, by storing a device challenge or by asking
 * for a multi-factor code. The verification object holds no link back to these fields: it is told
 * of changes through syncVerification and calls back through the three actions set in start.
 * Requests are coroutines, so they check that the page still exists before touching it after a
 * wait.
 */
#include "pages/sign_in/auth_page_state.h"

#include "core/api/api_client.h"
#include "core/api/api_error_text.h"
#include "core/api/api_exception.h"
#include "core/format/labels.h"
#include "core/time/clock.h"
#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "pages/sign_in/captcha_images.h"
#include "pages/sign_in/login_verification_state.h"
#include "pages/sign_in/sign_in_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/account_security.h"
#include "state/session.h"
#include "state/sign_in_access.h"
#include "ui/common.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

#include <QPointer>
#include <QQmlEngine>

namespace velmora {

namespace {

// Rethrowing is the way to look inside an exception_ptr. Returns a copy of an ApiException, and
// nothing for an exception of another type.
std::optional<ApiException> apiError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        return e;
    } catch (...) {
    }
    return std::nullopt;
}

// Gives a name to show for an exception that carries no API code; one not derived from
// std::exception becomes "Error".
QString errorKindName(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return errorTypeName(e);
    } catch (...) {
    }
    return QStringLiteral("Error");
}

} // namespace

AuthPageState::AuthPageState(QObject *parent)
    : PageState(parent), m_clock(Clock::system()), m_countdown(m_clock, [this] { Q_EMIT changed(); })
{
    // The time function adds the API client's clock offset to the local clock. It reads the offset
    // on each call, so a later change of the offset takes effect without rebuilding this object.
    m_verification = new LoginVerificationState(
        m_clock, [this] { return m_clock.nowSeconds() + read(apiClientProvider)->clockOffset(); }, this);
    connect(this, &PageState::busyChanged, this, &AuthPageState::setBusyFlagChanged);
}

AuthPageState::AuthPageState(ProviderContainer &container, Clock &clock, QObject *parent)
    : PageState(container, parent), m_clock(clock), m_countdown(m_clock, [this] { Q_EMIT changed(); })
{
    m_verification = new LoginVerificationState(
        m_clock, [this] { return m_clock.nowSeconds() + read(apiClientProvider)->clockOffset(); }, this);
    connect(this, &PageState::busyChanged, this, &AuthPageState::setBusyFlagChanged);
}

AuthPageState::~AuthPageState() = default;

// Starting waits until QML has set the initial properties, so the register mode is already in
// place when the first picture code is requested for "login" or "register".
void AuthPageState::componentComplete()
{
    CaptchaImages::install(qmlEngine(this));
    start();
}

void AuthPageState::start()
{
    if (m_started)
        return;
    // Set before anything else runs, so a second call cannot subscribe twice. It also tells
    // setRegisterMode that a mode change must now clear and reload.
    m_started = true;
    m_verification->setActions([this](QString code) { return verifyCode(std::move(code)); },
                               [this](QString method) { return selectMethod(std::move(method)); },
                               [this] { restartFlow(); });
    watch(loginAccessProvider, [this](const AsyncValue<Json> &value) {
        m_loginIndex = value;
        Q_EMIT changed();
    });
    watch(registerAccessProvider, [this](const AsyncValue<Json> &value) {
        m_registerIndex = value;
        Q_EMIT changed();
    });
    watch(securityPolicyProvider, [this](const AsyncValue<Json> &value) {
        m_policy = value;
        Q_EMIT changed();
    });
    refreshCaptcha();
    syncVerification();
}

void AuthPageState::setBusyFlagChanged()
{
    syncVerification();
    Q_EMIT changed();
}

// Pushes the current flow state into the verification object. Call it after changing the
// challenge, the error, the attempts left or the picture, and before emitting changed, so both
// show the same state. The last argument is true only while a picture is held without a device
// challenge.
void AuthPageState::syncVerification()
{
    m_verification->update(m_challenge, busy(), m_error, m_attemptsLeft, m_captcha && !m_challenge);
}

sign_in::AuthInputs AuthPageState::inputs() const
{
    // Gathers a snapshot for the rules in sign_in. The pointers in it refer to the values held by
    // this page, so use it at once and do not store it.
    sign_in::AuthInputs in;
    in.signUp = m_register;
    in.index = m_register ? m_registerIndex.valueOrNull() : m_loginIndex.valueOrNull();
    in.policy = m_policy.valueOrNull();
    in.policyFailed = m_policy.hasError() && !m_policy.hasValue();
    in.picked = m_register ? m_registerType : m_loginType;
    in.useCode = m_useCode;
    in.challenge = m_challenge.has_value();
    in.mfaRequired = m_mfaRequired;
    in.captcha = m_captcha.has_value();
    in.countdown = m_countdown.seconds();
    in.busy = busy();
    in.agreed = m_agreed;
    return in;
}

void AuthPageState::setRegisterMode(bool value)
{
    if (value == m_register)
        return;
    m_register = value;
    // Before the start there is nothing to clear, and start itself requests the picture for the
    // mode set by then.
    if (m_started) {
        clearTransient();
        refreshCaptcha();
    }
    syncVerification();
    Q_EMIT changed();
}

// Drops what belongs to one attempt: errors, challenge, codes, picture, countdown and the consent.
// The identifiers, the passwords and the chosen kinds stay, so they survive a change of mode.
void AuthPageState::clearTransient()
{
    m_error.clear();
    m_challenge.reset();
    m_attemptsLeft.reset();
    m_mfaRequired = false;
    m_agreed = false;
    m_captcha.reset();
    m_captchaCode.clear();
    m_verificationCode.clear();
    m_useCode = false;
    m_countdown.stop();
    m_identifierError.clear();
    m_passwordError.clear();
    m_confirmError.clear();
    m_captchaError.clear();
    m_codeError.clear();
    m_verification->reset();
}

void AuthPageState::setIdentifier(const QString &text)
{
    // Each kind keeps its own text: an email typed under "email" is still there after a look at
    // "mobile".
    const QString k = kind();
    if (m_identifiers.value(k) == text)
        return;
    m_identifiers[k] = text;
    Q_EMIT changed();
}

void AuthPageState::setPassword(const QString &text)
{
    if (text == m_password)
        return;
    m_password = text;
    Q_EMIT changed();
}

void AuthPageState::setPasswordConfirm(const QString &text)
{
    if (text == m_passwordConfirm)
        return;
    m_passwordConfirm = text;
    Q_EMIT changed();
}

void AuthPageState::setCaptchaCode(const QString &text)
{
    if (text == m_captchaCode)
        return;
    m_captchaCode = text;
    Q_EMIT changed();
}

void AuthPageState::setVerificationCode(const QString &text)
{
    if (text == m_verificationCode)
        return;
    m_verificationCode = text;
    Q_EMIT changed();
}

void AuthPageState::setAgreed(bool value)
{
    // The consent cannot change while a request runs, because signUpRequest sends it as
    // agreeTerms.
    if (value == m_agreed || busy())
        return;
    m_agreed = value;
    Q_EMIT changed();
}

void AuthPageState::pickKind(const QString &value)
{
    if (busy())
        return;
    if (m_register) {
        m_registerType = value;
    } else {
        m_loginType = value;
        m_useCode = false;
    }
    // A code and its countdown belong to the kind they were requested for, so neither carries over
    // to the new one.
    m_verificationCode.clear();
    m_countdown.stop();
    m_error.clear();
    m_identifierError.clear();
    syncVerification();
    Q_EMIT changed();
}

void AuthPageState::toggleUseCode()
{
    if (busy())
        return;
    m_useCode = !m_useCode;
    m_verificationCode.clear();
    m_countdown.stop();
    m_error.clear();
    syncVerification();
    Q_EMIT changed();
}

// Checks every shown field and sets all errors at once rather than stopping at the first. Fields
// the current face hides are not checked, so a hidden password cannot block a sign-in by code.
// Returns true only when all five error texts are empty.
bool AuthPageState::validate()
{
    const AuthFace shown = face();
    const QString k = shown.kind;
    m_identifierError.clear();
    m_passwordError.clear();
    m_confirmError.clear();
    m_captchaError.clear();
    m_codeError.clear();
    switch (sign_in::checkIdentifier(k, identifier(), m_register)) {
    case sign_in::Check::Passes:
        break;
    case sign_in::Check::Empty:
        m_identifierError = localizedPick("请填写账号", "Enter your account");
        break;
    case sign_in::Check::Invalid:
        m_identifierError =
            k == QLatin1String("mobile") ? localizedPick("手机号格式不正确", "The phone number is not valid")
            : k == QLatin1String("email") ? localizedPick("邮箱格式不正确", "Invalid email address")
                                          : localizedPick("账号需为 4–32 位字母、数字或下划线",
                                                          "Use 4–32 letters, digits or underscores");
        break;
    }
    // Signing in only needs a password that is not empty; the policy applies to new passwords
    // alone. Without a loaded policy a new password cannot be checked, so sign-up is held back
    // with the same message.
    if (shown.showPassword) {
        if (m_password.isEmpty())
            m_passwordError = localizedPick("请填写密码", "Enter your password");
        else if (m_register && !m_policy.valueOrNull())
            m_passwordError = localizedPick("密码需为 8–64 位，并同时包含字母和数字",
                                            "Use 8–64 characters with both letters and digits");
        else if (m_register && !sign_in::passwordMeetsPolicy(m_password, *m_policy.valueOrNull()))
            m_passwordError = localizedPick("密码需为 8–64 位，并同时包含字母和数字",
                                            "Use 8–64 characters with both letters and digits");
    }
    if (shown.showConfirm && m_passwordConfirm != m_password)
        m_confirmError = localizedPick("两次输入的密码不一致", "The passwords do not match");
    const QString enterCode = localizedPick("请填写验证码", "Enter the code");
    if (hasCaptcha() && m_captchaCode.trimmed().isEmpty())
        m_captchaError = enterCode;
    if (shown.showCodeRow && m_verificationCode.trimmed().isEmpty())
        m_codeError = enterCode;
    return m_identifierError.isEmpty() && m_passwordError.isEmpty() && m_confirmError.isEmpty() &&
           m_captchaError.isEmpty() && m_codeError.isEmpty();
}

QString AuthPageState::errorText(const std::exception_ptr &error)
{
    const QString text = apiErrorText(error);
    // When the lookup yields only the general sentence, the API code or the exception type is
    // added in brackets so the failure can be told apart. The comparison relies on this text being
    // the same as the general one in apiErrorText.
    if (text != localizedPick("操作未完成，请稍后再试", "Something went wrong. Please try again."))
        return text;
    const std::optional<ApiException> api = apiError(error);
    return text + QStringLiteral("（") + (api ? api->code() : errorKindName(error)) + QStringLiteral("）");
}

// Decides from the API code where the flow goes after a failed sign-in, sign-up or verification.
// The error text is set first, then cleared again for the codes that merely ask for a further
// step.
void AuthPageState::handleError(std::exception_ptr error)
{
    // Taken before the flags below change, to recognise the move from the form to the multi-factor
    // step.
    const Step before = step();
    m_error = errorText(error);
    m_attemptsLeft.reset();
    const std::optional<ApiException> api = apiError(error);
    const QString code = api ? api->code() : QString();
    const Json data = api && api->data() ? *api->data() : Json::object();
    if (code == QLatin1String("AUTH_DEVICE_CODE_INVALID"))
        m_attemptsLeft = sign_in::attemptsLeft(data);
    // The code alone is not enough: without a usable challenge in the data the error stays on
    // screen and the step does not change.
    if (code == QLatin1String("AUTH_DEVICE_CODE_REQUIRED") && sign_in::isChallenge(data)) {
        m_challenge = data;
        m_mfaRequired = false;
        m_attemptsLeft.reset();
        m_error.clear();
        m_verification->reset();
    } else if (code == QLatin1String("AUTH_MFA_CODE_REQUIRED") || code == QLatin1String("AUTH_MFA_CODE_INVALID")) {
        m_mfaRequired = true;
        // Resets only on entry from the form. A wrong code entered in the multi-factor step leaves
        // the verification object as it is.
        if (before == Form && step() == MultiFactor)
            m_verification->reset();
        // Being asked for a code is the next step and not a failure, while an invalid code keeps
        // its message.
        if (code == QLatin1String("AUTH_MFA_CODE_REQUIRED"))
            m_error.clear();
        // The multi-factor code is sent with a full sign-in request, which carries the picture's
        // id and answer again, so a fresh picture is loaded.
        if (m_captcha)
            loadCaptchaQuietly();
    } else if (code.contains(QLatin1String("CAPTCHA"))) {
        loadCaptchaQuietly();
    }
    syncVerification();
    Q_EMIT changed();
}

// ---- picture codes ----------------------------------------------------------------------

QCoro::Task<> AuthPageState::refreshCaptcha()
{
    QPointer<AuthPageState> self(this);
    auto repository = read(repositoryProvider);
    // A failure here is swallowed: the form then simply shows no new picture. A later error whose
    // code contains "CAPTCHA" loads one anyway.
    try {
        const bool needed = co_await repository->requireCaptcha();
        if (!self || !needed)
            co_return;
        co_await loadCaptcha();
    } catch (...) {
    }
}

// Fetches a picture for the current mode and empties the typed answer, which belonged to the
// previous one. Failures go to the caller, which chooses between silence, a toast and a field
// error; the old picture stays in place then.
QCoro::Task<> AuthPageState::loadCaptcha()
{
    QPointer<AuthPageState> self(this);
    auto repository = read(repositoryProvider);
    const QString purpose = m_register ? QStringLiteral("register") : QStringLiteral("login");
    const Captcha answer = co_await repository->captcha(purpose);
    ShownCaptcha shown(answer.image, answer.uuid);
    if (!self)
        co_return;
    m_captcha = std::move(shown);
    m_captchaCode.clear();
    m_captchaError.clear();
    syncVerification();
    Q_EMIT changed();
}

QCoro::Task<> AuthPageState::loadCaptchaQuietly()
{
    try {
        co_await loadCaptcha();
    } catch (...) {
    }
}

void AuthPageState::reloadCaptcha()
{
    if (busy())
        return;
    reloadCaptchaOrToast();
}

QCoro::Task<> AuthPageState::reloadCaptchaOrToast()
{
    QPointer<AuthPageState> self(this);
    std::exception_ptr failure;
    try {
        co_await loadCaptcha();
    } catch (...) {
        // Kept for after the handler, where the toast is shown only if the page still exists.
        failure = std::current_exception();
    }
    if (failure && self)
        showErrorToast(ViewContext::of(*this), failure);
}

// ---- requests ---------------------------------------------------------------------------

void AuthPageState::submit()
{
    doSubmit();
}

QCoro::Task<> AuthPageState::doSubmit()
{
    if (busy())
        co_return;
    m_error.clear();
    const bool valid = validate();
    // The consent is checked only once the fields are valid, so its message does not compete with
    // field errors.
    if (valid && m_register && !m_agreed)
        m_error =
            localizedPick("请阅读并同意用户协议与隐私政策", "Read and accept the terms and privacy policy");
    syncVerification();
    Q_EMIT changed();
    if (!valid || !m_error.isEmpty())
        co_return;
    // Wrapped in a function so that runBusy starts the request itself; the fields are read at that
    // moment.
    BusyAction action = [this]() { return m_register ? signUpRequest() : signInRequest(QString()); };
    BusyErrorHandler onError = [this](std::exception_ptr error) { handleError(std::move(error)); };
    co_await runBusy(std::move(action), QVariant(), std::move(onError));
}

// Serves both the form and the multi-factor step, told apart by an empty mfaCode. Without one,
// either the password or the verification code is sent and the other stays empty, depending on
// m_useCode. With one, for example "123456", the password goes along and the verification code is
// left empty.
QCoro::Task<> AuthPageState::signInRequest(QString mfaCode)
{
    const bool mfaStep = !mfaCode.isEmpty();
    SignInRequest request;
    request.identifier = trimmedIdentifier();
    request.uuid = captchaUuid();
    request.code = m_captchaCode.trimmed();
    request.loginType = kind();
    request.mfaCode = mfaCode;
    request.password = mfaStep || !m_useCode ? m_password : QString();
    request.verificationCode = !mfaStep && m_useCode ? m_verificationCode.trimmed() : QString();
    auto session = notifier(sessionProvider);
    co_await session->signIn(std::move(request));
}

QCoro::Task<> AuthPageState::signUpRequest()
{
    const Json *signUpIndex = m_registerIndex.valueOrNull();
    QString termsVersion;
    // Static so that the reference below stays valid when no register index is loaded.
    static const Json missing;
    const Json &given = signUpIndex ? jsonField(*signUpIndex, "terms_version") : missing;
    // The version named by the register index wins; the policy's legal version is used only when
    // the index is not loaded or names none.
    if (!given.is_null())
        termsVersion = jsonText(given);
    else if (const Json *policy = m_policy.valueOrNull())
        termsVersion = jsonText(jsonField(jsonField(*policy, "legal"), "version"));
    SignUpRequest request;
    request.identifier = trimmedIdentifier();
    request.agreeTerms = m_agreed;
    request.uuid = captchaUuid();
    request.code = m_captchaCode.trimmed();
    request.passwordConfirmation = m_passwordConfirm;
    request.password = m_password;
    request.registrationType = kind();
    request.termsVersion = termsVersion;
    request.verificationCode = m_verificationCode.trimmed();
    auto session = notifier(sessionProvider);
    co_await session->signUp(std::move(request));
}

void AuthPageState::sendVerificationCode()
{
    doSend();
}

QCoro::Task<> AuthPageState::doSend()
{
    const QString k = kind();
    // An account name has no address to send a code to, and a running countdown blocks another
    // send until it reaches zero.
    if (k == sign_in::kAccountKind || busy() || m_countdown.seconds() > 0)
        co_return;
    if (m_captcha && m_captchaCode.trimmed().isEmpty()) {
        m_error = localizedPick("请填写验证码", "Enter the code");
        syncVerification();
        Q_EMIT changed();
        co_return;
    }
    m_error.clear();
    syncVerification();
    Q_EMIT changed();
    // Kind and identifier are fixed here and passed by value, so typing during the request does
    // not change where the code goes.
    const QString identifierText = trimmedIdentifier();
    BusyAction action = [this, k, identifierText]() { return sendRequest(k, identifierText); };
    // Narrower than handleError: a failed send reports its error and may reload the picture, but
    // never changes the step.
    BusyErrorHandler onError = [this](std::exception_ptr error) {
        m_error = errorText(error);
        const std::optional<ApiException> api = apiError(error);
        if (api && api->code().contains(QLatin1String("CAPTCHA")))
            loadCaptchaQuietly();
        syncVerification();
        Q_EMIT changed();
    };
    co_await runBusy(std::move(action), QVariant(), std::move(onError));
}

QCoro::Task<> AuthPageState::sendRequest(QString kind, QString identifier)
{
    QPointer<AuthPageState> self(this);
    auto repository = read(repositoryProvider);
    const QString uuid = captchaUuid();
    const QString code = m_captchaCode.trimmed();
    int seconds = 0;
    if (m_register)
        seconds = co_await repository->sendRegisterCode(kind, identifier, uuid, code);
    else
        seconds = co_await repository->sendLoginCode(kind, identifier, uuid, code);
    if (!self)
        co_return;
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(localizedPick("验证码已发送", "Verification code sent"));
    // An answer below one second falls back to a minute: 0 starts at 60, while 45 starts at 45.
    m_countdown.start(seconds < 1 ? 60 : seconds);
    Q_EMIT changed();
    // The code went out: a picture that fails to reload is the picture's trouble, shown there.
    if (m_captcha) {
        try {
            co_await loadCaptcha();
        } catch (...) {
            if (self) {
                m_captchaError = errorText(std::current_exception());
                Q_EMIT changed();
            }
        }
    }
}

// A held device challenge decides what the code is for: with one it finishes the device login,
// without one it is a multi-factor code and the sign-in is sent again with it. The challenge is
// copied into the action, so clearing the member does not affect the request.
QCoro::Task<> AuthPageState::verifyCode(QString code)
{
    if (busy())
        co_return;
    m_error.clear();
    syncVerification();
    Q_EMIT changed();
    BusyAction action;
    if (m_challenge)
        action = [this, challenge = *m_challenge, code]() { return finishDevice(challenge, code); };
    else
        action = [this, code]() { return signInRequest(code); };
    BusyErrorHandler onError = [this](std::exception_ptr error) { handleError(std::move(error)); };
    co_await runBusy(std::move(action), QVariant(), std::move(onError));
}

QCoro::Task<> AuthPageState::finishDevice(Json challenge, QString code)
{
    auto session = notifier(sessionProvider);
    co_await session->finishDeviceLogin(std::move(challenge), std::move(code));
}

// Asks for a device code by another method and tells the verification object whether that worked.
// The result is false without a challenge, while busy, after an error, or when the page is gone.
QCoro::Task<bool> AuthPageState::selectMethod(QString method)
{
    if (!m_challenge || busy())
        co_return false;
    QPointer<AuthPageState> self(this);
    m_error.clear();
    syncVerification();
    Q_EMIT changed();
    BusyAction action = [this, method]() { return deviceSend(method); };
    bool failed = false;
    // Capturing failed by reference works because this coroutine's frame stays alive while it
    // awaits runBusy.
    BusyErrorHandler onError = [this, &failed](std::exception_ptr error) {
        failed = true;
        m_error = errorText(error);
        syncVerification();
        Q_EMIT changed();
    };
    const bool done = co_await runBusy(std::move(action), QVariant(), std::move(onError));
    co_return self && done && !failed;
}

// Needs a held challenge, which selectMethod has checked. The new challenge replaces the old one
// only after it has been verified, so a failed send can be retried with the one held.
QCoro::Task<> AuthPageState::deviceSend(QString method)
{
    QPointer<AuthPageState> self(this);
    auto repository = read(repositoryProvider);
    Json challenge = *m_challenge;
    Json next = co_await repository->deviceLoginSend(std::move(challenge), std::move(method));
    // An answer that names no challenge would leave nothing to finish: the one held stays.
    if (!sign_in::isChallenge(next))
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Device login answer has no challenge"));
    if (!self)
        co_return;
    m_challenge = std::move(next);
    syncVerification();
    Q_EMIT changed();
}

// Goes back to the form from either verification step. Unlike clearTransient it keeps the typed
// fields and the consent, so the user can submit again at once; whether a picture is needed is
// asked anew.
void AuthPageState::restartFlow()
{
    m_challenge.reset();
    m_mfaRequired = false;
    m_attemptsLeft.reset();
    m_error.clear();
    m_verification->reset();
    syncVerification();
    Q_EMIT changed();
    refreshCaptcha();
}

// ---- navigation -------------------------------------------------------------------------

void AuthPageState::retryPolicy()
{
    invalidate(securityPolicyProvider);
}

void AuthPageState::openLegal()
{
    read(routerProvider)->push(QStringLiteral("/legal"));
}

// Offered only when signing in and when the router knows the route, so no link leads nowhere.
bool AuthPageState::forgotPasswordOffered() const
{
    if (m_register)
        return false;
    const std::shared_ptr<Router> router = read(routerProvider);
    return router && router->hasRoute(QStringLiteral("/forgot-password"));
}

void AuthPageState::openForgotPassword()
{
    if (!busy() && forgotPasswordOffered())
        read(routerProvider)->push(QStringLiteral("/forgot-password"));
}

// Replaces the page instead of pushing, so switching back and forth does not pile up entries to go
// back through.
void AuthPageState::switchMode()
{
    if (!busy())
        read(routerProvider)->replace(m_register ? QStringLiteral("/sign-in") : QStringLiteral("/sign-up"));
}

} // namespace velmora
