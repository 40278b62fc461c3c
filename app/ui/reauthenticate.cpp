/*
 * Runs the identity check in front of a protected account change. requireSecurityProof pushes the
 * page and waits, while the page state validates the input, has a SecurityProof verified and puts
 * it in a slot both sides share. The slot is filled before verified() is emitted, so the waiting
 * flow finds the proof once the page has closed. Failures go to the field they concern or to a
 * toast, and the page stays open for another try.
 */
#include "ui/reauthenticate.h"

#include "core/api/api_exception.h"
#include "l10n/localized_pick.h"
#include "state/account_security.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/page_navigator.h"
#include "ui/ui_bridge.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

ReauthenticatePageState::ReauthenticatePageState(ProviderContainer &container, QString purpose, QString target,
                                                 Result result, QObject *parent)
    : PageState(container, parent), m_purpose(std::move(purpose)), m_target(std::move(target)),
      m_result(std::move(result))
{
    watch(accountSecurityProvider, [this](const AsyncValue<Json> &value) {
        m_face = asyncFace(value);
        // While there is no value, as during a first load or after an error, m_mfaBound keeps what
        // it last held.
        if (const Json *summary = value.valueOrNull())
            m_mfaBound = securityFlag(*summary, "mfa_bound");
        Q_EMIT changed();
    });
    // Passes busy changes on as changed(), so a listener needs only that one signal.
    connect(this, &PageState::busyChanged, this, &ReauthenticatePageState::changed);
}

ReauthenticatePageState::~ReauthenticatePageState() = default;

// m_mfaShown is never set back, so once the service has asked for a code the field stays, whatever
// a later summary says.
bool ReauthenticatePageState::showsCode() const
{
    return m_mfaBound || m_mfaShown;
}

QString ReauthenticatePageState::intro() const
{
    return showsCode() ? localizedPick("你已绑定认证器，请使用登录密码和认证器验证码或恢复码验证本次操作。",
                                       "Verify this action with your login password and linked authenticator or "
                                       "recovery code.")
                       : localizedPick("请输入当前登录密码验证本次操作，通过后将继续修改账号信息。",
                                       "Enter your current login password to verify this action, then continue "
                                       "updating your account.");
}

void ReauthenticatePageState::setPassword(const QString &text)
{
    if (text == m_password)
        return;
    m_password = text;
    Q_EMIT changed();
}

void ReauthenticatePageState::setCode(const QString &text)
{
    if (text == m_code)
        return;
    m_code = text;
    Q_EMIT changed();
}

void ReauthenticatePageState::retry()
{
    invalidate(accountSecurityProvider);
}

void ReauthenticatePageState::submit()
{
    // Taken once, so the check below and the request agree on the code even if the summary changes
    // in between.
    const bool withCode = showsCode();
    // The password is sent as typed: only an empty one is refused here.
    m_passwordError = m_password.isEmpty()
                          ? localizedPick("请输入当前登录密码", "Enter your current login password")
                          : QString();
    m_codeError = withCode && m_code.trimmed().isEmpty()
                      ? localizedPick("请输入认证器验证码或恢复码", "Enter an authenticator or recovery code")
                      : QString();
    // Emitted for a valid form too, so that messages from the previous attempt disappear.
    Q_EMIT changed();
    if (!m_passwordError.isEmpty() || !m_codeError.isEmpty())
        return;
    BusyAction action = [this, withCode]() { return verifyProof(withCode); };
    BusyErrorHandler onError = [this](std::exception_ptr error) { handleFailure(std::move(error)); };
    (void)runBusy(std::move(action), QVariant(), std::move(onError));
}

// Sends the password and code for the current proof and publishes that proof on success. If verify
// throws, the coroutine ends there, the shared slot stays untouched and m_proof is kept for the
// next attempt.
QCoro::Task<> ReauthenticatePageState::verifyProof(bool withCode)
{
    QPointer<ReauthenticatePageState> self(this);
    // A proof is reused across attempts until it reports itself stale; then a new one is made for
    // the same purpose and target.
    if (!m_proof || m_proof->isStale())
        m_proof = std::make_shared<SecurityProof>(m_purpose, m_target);
    // This copy keeps the proof alive across the await, even if the page state and its m_proof are
    // gone by then.
    std::shared_ptr<SecurityProof> proof = m_proof;
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    // A plain local: GCC 12 miscompiles a conditional temporary inside a co_await expression.
    const QString code = withCode ? m_code.trimmed() : QString();
    co_await proof->verify(*repository, m_password, code);
    // The page may have been left while the request ran, and self is null once the object is
    // deleted, so members must not be touched before this check.
    if (!self || !mounted())
        co_return;
    *m_result = proof;
    Q_EMIT verified();
}

void ReauthenticatePageState::handleFailure(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        // Either code means a second factor is needed, even if the summary did not say so. The
        // code field is revealed with the service's message, and the summary is invalidated to
        // bring it up to date.
        if (e.code() == QLatin1String("AUTH_MFA_CODE_INVALID") || e.code() == QLatin1String("AUTH_MFA_CODE_REQUIRED")) {
            m_mfaShown = true;
            m_codeError = e.message();
            Q_EMIT changed();
            invalidate(accountSecurityProvider);
            return;
        }
        // A refused proof is shown at the password field, and the code field is left as it is.
        if (e.code() == QLatin1String("SECURITY_PROOF_INVALID")) {
            m_passwordError = e.message();
            Q_EMIT changed();
            return;
        }
        showErrorToast(ViewContext::of(*this), error);
    } catch (...) {
        showErrorToast(ViewContext::of(*this), error);
    }
}

QCoro::Task<std::shared_ptr<SecurityProof>> requireSecurityProof(ViewContext context, ProviderContainer &container,
                                                                 QString purpose, QString target)
{
    Navigator *navigator = context.navigator();
    if (!navigator)
        co_return std::shared_ptr<SecurityProof>();
    // The outer pointer is a slot shared with the page state, so it can still be read after the
    // page has been destroyed. It holds null until a verification succeeds.
    auto result = std::make_shared<std::shared_ptr<SecurityProof>>();
    auto *state = new ReauthenticatePageState(container, std::move(purpose), std::move(target), result);
    PageRequest page{uiPageUrl(QStringLiteral("ReauthenticatePage.qml")),
                     {{QStringLiteral("flow"), QVariant::fromValue(static_cast<QObject *>(state))}},
                     state};
    // The page closes with true once verified; back closes it with nothing.
    const std::optional<QVariant> answer = co_await navigator->pushPage(std::move(page));
    // No answer means the user went back; an unmounted context means the caller's view is gone, so
    // even a verified proof is withheld.
    if (!answer || !context.mounted())
        co_return std::shared_ptr<SecurityProof>();
    co_return *result;
}

} // namespace velmora
