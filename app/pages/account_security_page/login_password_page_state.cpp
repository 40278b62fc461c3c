/*
 * Changes the login password of a signed-in user or resets a forgotten one, with m_forgot choosing
 * the path. save() compares the two entries, saveFlow() obtains a SecurityProof, perform() sends
 * the password through it, and finish() wipes the fields and leaves. In forgot mode send()
 * requests the code that perform() later passes on. When an attempt fails before finish(), m_proof
 * stays, and the next save() uses it again unless it has gone stale. The coroutines keep a
 * QPointer to the page, because it can be destroyed while they wait.
 */
#include "pages/account_security_page/login_password_page_state.h"

#include "l10n/localized_pick.h"
#include "data/repository.h"
#include "pages/account_security_page/account_security_rules.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/account_security.h"
#include "state/session.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/reauthenticate.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

LoginPasswordPageState::LoginPasswordPageState(QObject *parent) : PageState(parent)
{
    start();
}

LoginPasswordPageState::LoginPasswordPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

LoginPasswordPageState::~LoginPasswordPageState() = default;

void LoginPasswordPageState::start()
{
    // m_face follows the provider's state, but m_policy is replaced only when a value is there.
    // While a reload runs or fails without one, the rules text still shows the last policy
    // received.
    watch(securityPolicyProvider, [this](const AsyncValue<Json> &value) {
        m_face = asyncFace(value);
        if (const Json *policy = value.valueOrNull())
            m_policy = *policy;
        Q_EMIT changed();
    });
    // The properties notify through changed alone, so busy changes are forwarded to it.
    connect(this, &PageState::busyChanged, this, &LoginPasswordPageState::changed);
}

void LoginPasswordPageState::setForgot(bool forgot)
{
    if (forgot == m_forgot)
        return;
    m_forgot = forgot;
    Q_EMIT changed();
}

QString LoginPasswordPageState::title() const
{
    return m_forgot ? localizedPick(QStringLiteral("找回登录密码"), QStringLiteral("Reset login password"))
                    : localizedPick(QStringLiteral("修改登录密码"), QStringLiteral("Change login password"));
}

QString LoginPasswordPageState::rulesText() const
{
    return account_security::passwordRulesText(m_policy);
}

void LoginPasswordPageState::setMethod(const QString &method)
{
    // The method is also used as a JSON key in sendCode() and perform(), so nothing but the two
    // known words may get in. Refusing while busy keeps the labels in step with the request under
    // way.
    if (busy() || method == m_method ||
        (method != QLatin1String("email") && method != QLatin1String("mobile")))
        return;
    m_method = method;
    Q_EMIT changed();
}

QString LoginPasswordPageState::contactLabel() const
{
    return m_method == QLatin1String("mobile") ? localizedPick(QStringLiteral("手机号"), QStringLiteral("Phone number"))
                                               : localizedPick(QStringLiteral("邮箱"), QStringLiteral("Email"));
}

QString LoginPasswordPageState::codeLabel() const
{
    // A phone's code comes by text message.
    return m_method == QLatin1String("mobile") ? localizedPick(QStringLiteral("短信验证码"), QStringLiteral("SMS code"))
                                               : localizedPick(QStringLiteral("邮箱验证码"), QStringLiteral("Email code"));
}

// Generates the four text setters. They signal only on a real change, so a field bound both ways
// does not keep triggering itself.
#define VELMORA_TEXT_SETTER(setter, member)                                                                       \
    void LoginPasswordPageState::setter(const QString &text)                                                      \
    {                                                                                                             \
        if (text == member)                                                                                       \
            return;                                                                                               \
        member = text;                                                                                            \
        Q_EMIT changed();                                                                                         \
    }
VELMORA_TEXT_SETTER(setContact, m_contact)
VELMORA_TEXT_SETTER(setCode, m_code)
VELMORA_TEXT_SETTER(setNewPassword, m_newPassword)
VELMORA_TEXT_SETTER(setConfirmation, m_confirmation)
#undef VELMORA_TEXT_SETTER

void LoginPasswordPageState::retry()
{
    // The new state arrives through the watch set in start().
    invalidate(securityPolicyProvider);
}

void LoginPasswordPageState::send()
{
    // Method and contact are copied at the press, so later typing cannot alter the request. " 123
    // " is sent as "123".
    BusyAction action = [this, method = m_method, contact = m_contact.trimmed()]() {
        return sendCode(method, contact);
    };
    (void)runBusy(std::move(action));
}

QCoro::Task<> LoginPasswordPageState::sendCode(QString method, QString contact)
{
    QPointer<LoginPasswordPageState> self(this);
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    Json body = Json::object();
    body["method"] = toJson(method);
    // The contact goes under a key named after its method: "mobile" gives a body with "method":
    // "mobile" and "mobile": the number.
    body[method.toStdString()] = toJson(contact);
    co_await repository->security(QStringLiteral("forgot_code"), std::move(body));
    // self is tested first, since mounted() is itself a call on the page.
    if (!self || !mounted())
        co_return;
    // Says nothing about whether the contact belongs to an account.
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(localizedPick(QStringLiteral("如果该联系方式可用于恢复，你将收到验证码。"),
                            QStringLiteral("If this contact is eligible for recovery, a code will arrive.")));
}

void LoginPasswordPageState::save()
{
    // busy() covers the request; m_saving covers the identity check before it, when runBusy() has
    // not started yet.
    if (busy() || m_saving)
        return;
    // Compared exactly as typed, so "abc" and "abc " do not match. Done before any proof is asked
    // for, so a typing slip costs no verification.
    if (m_newPassword != m_confirmation) {
        if (Prompts *prompts = ViewContext::of(*this).prompts())
            prompts->toast(localizedPick(QStringLiteral("两次输入的密码不一致"), QStringLiteral("The passwords do not match")));
        return;
    }
    (void)saveFlow();
}

QCoro::Task<> LoginPasswordPageState::saveFlow()
{
    QPointer<LoginPasswordPageState> self(this);
    // A proof that is still fresh is kept, so a retry after a failed request does not ask for the
    // identity again.
    if (m_proof && m_proof->isStale())
        m_proof.reset();
    if (!m_proof) {
        if (m_forgot) {
            // Only the operation's key: the code sent to the contact authorises the reset.
            m_proof = std::make_shared<SecurityProof>(QStringLiteral("password_reset"));
        } else {
            // One verification at a time, also when OK is pressed again meanwhile.
            m_saving = true;
            // Named, not temporaries of the awaited call: GCC 12 destroys those twice.
            ViewContext context = ViewContext::of(*this);
            QString purpose = QStringLiteral("password");
            std::shared_ptr<SecurityProof> proof =
                co_await requireSecurityProof(std::move(context), container(), std::move(purpose));
            if (!self)
                co_return;
            // Cleared before the proof is looked at, so OK works again after a verification that
            // gave none.
            m_saving = false;
            m_proof = std::move(proof);
        }
    }
    if (!m_proof || !mounted())
        co_return;
    // The copy in the lambda keeps the proof alive for the request, even after finish() resets
    // m_proof.
    BusyAction action = [this, proof = m_proof]() { return perform(proof); };
    co_await runBusy(std::move(action));
}

QCoro::Task<> LoginPasswordPageState::perform(std::shared_ptr<SecurityProof> proof)
{
    QPointer<LoginPasswordPageState> self(this);
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    // All fields are read before the first wait, so the body is one consistent snapshot. Contact
    // and code are trimmed, while both passwords go exactly as typed.
    Json body = Json::object();
    body["new_password"] = toJson(m_newPassword);
    body["confirmation"] = toJson(m_confirmation);
    if (m_forgot) {
        body["method"] = toJson(m_method);
        body[m_method.toStdString()] = toJson(m_contact.trimmed());
        body["verification_code"] = toJson(m_code.trimmed());
    }
    const QString action = m_forgot ? QStringLiteral("forgot_reset") : QStringLiteral("password");
    // If this throws, finish() is not reached: the typed text and m_proof stay for another try.
    co_await proof->perform(*repository, action, std::move(body));
    if (!self || !mounted())
        co_return;
    finish();
}

void LoginPasswordPageState::finish()
{
    const ViewContext context = ViewContext::of(*this);
    if (Prompts *prompts = context.prompts())
        prompts->toast(localizedPick(QStringLiteral("密码已更新，请在各设备重新登录。"),
                            QStringLiteral("Password updated. Sign in again on your devices.")));
    // Nothing typed outlives the change.
    m_newPassword.clear();
    m_confirmation.clear();
    m_code.clear();
    m_proof.reset();
    Q_EMIT changed();
    // A reset only leaves the page. A change first closes the pages above the root and then
    // expires the session, which is why the toast asks for a new sign-in.
    if (m_forgot) {
        back();
        return;
    }
    if (Navigator *navigator = context.navigator())
        navigator->popToRoot();
    (void)container().notifier(sessionProvider)->expire();
}

void LoginPasswordPageState::back()
{
    // In change mode the page only asks to be closed, whereas the forgot page leaves through the
    // router. When pop() reports false, the sign-in route is opened instead, so the user is not
    // left on this page.
    if (!m_forgot) {
        Q_EMIT closeRequested();
        return;
    }
    const std::shared_ptr<Router> router = read(routerProvider);
    if (router && !router->pop())
        router->go(QStringLiteral("/sign-in"));
}

} // namespace velmora
