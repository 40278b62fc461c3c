/*
 * Backs the privacy center: it opens the policy documents and carries out the withdrawal of
 * consent. Everything about the consent goes through consent(), which prefers the one set on the
 * page. A withdrawal asks first, then runs its steps as one busy action, using either the steps
 * put in from outside or defaults built from the call controller, the session and the consent.
 */
#include "pages/privacy_center_page/privacy_center_page_state.h"

#include "calls/call_controller.h"
#include "calls/call_providers.h"
#include "privacy/privacy_consent.h"
#include "privacy/welcome_state.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"

namespace velmora {

PrivacyCenterPageState::PrivacyCenterPageState(QObject *parent) : PageState(parent) {}

PrivacyCenterPageState::PrivacyCenterPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

PrivacyConsent *PrivacyCenterPageState::consent() const
{
    // The held pointer turns null when its object is destroyed, and the shared consent is then
    // used again.
    return m_consent ? m_consent.data() : PrivacyConsent::of();
}

void PrivacyCenterPageState::setConsent(PrivacyConsent *consent)
{
    m_consent = consent;
    Q_EMIT changed();
}

QString PrivacyCenterPageState::version() const
{
    const PrivacyConsent *c = consent();
    return c ? c->version() : QString();
}

QString PrivacyCenterPageState::contactEmail() const
{
    return WelcomeState::contactEmail();
}

void PrivacyCenterPageState::openDocument(const QString &key)
{
    std::optional<PageContent> page = namedPage(QStringLiteral("policy-document"));
    PrivacyConsent *c = consent();
    if (!page || !c)
        return;
    // Passed as a plain QObject pointer, the form in which a QVariant hands any object to QML.
    page->properties.insert(QStringLiteral("consent"), QVariant::fromValue(static_cast<QObject *>(c)));
    page->properties.insert(QStringLiteral("documentKey"), key);
    (void)pushPage(ViewContext::of(*this), PageRequest{page->page, page->properties});
}

privacy_center::WithdrawSteps PrivacyCenterPageState::defaultSteps()
{
    privacy_center::WithdrawSteps steps;
    // The captured shared pointer keeps the controller alive until the call has ended. Without a
    // controller the step stays empty and is skipped.
    if (const std::shared_ptr<CallController> calls = read(callControllerProvider))
        steps.endCall = [calls]() { return calls->end(); };
    // Signing out needs the container alone, so the step does not hold the page.
    ProviderContainer *c = &container();
    steps.signOut = [c]() { return c->notifier(sessionProvider)->signOut(); };
    QPointer<PrivacyConsent> consent = this->consent();
    steps.decline = [consent]() -> QCoro::Task<> {
        // Throwing makes a vanished consent count as a failed withdrawal; returning quietly would
        // look like success.
        if (!consent)
            throw std::runtime_error("no consent to withdraw");
        co_await consent->decline();
    };
    return steps;
}

void PrivacyCenterPageState::withdraw()
{
    (void)doWithdraw();
}

QCoro::Task<> PrivacyCenterPageState::doWithdraw()
{
    // Stops a second withdrawal from opening its dialog while an action is running.
    if (busy())
        co_return;
    QPointer<PrivacyCenterPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    std::vector<DialogChoice> actions{DialogChoice{QStringLiteral("取消"), false},
                                      DialogChoice{QStringLiteral("撤回并退出"), true, DialogTone::Danger}};
    QString title = QStringLiteral("撤回隐私同意？");
    QString message = QStringLiteral("将结束当前通话、退出本机登录并停止消息及后台接收，返回离线阅读。不会注销账号；"
                                     "再次使用通信服务时需重新同意并登录。");
    const std::optional<QVariant> answer =
        co_await showAppDialog(context, std::move(actions), std::move(title), std::move(message));
    // No answer and the false of the cancel choice both end here. The page is tested too, as it
    // may have closed while the dialog was open.
    if (!answer || !answer->toBool() || !self || !self->mounted())
        co_return;
    privacy_center::WithdrawSteps steps = m_steps ? *m_steps : defaultSteps();
    BusyAction run = [steps]() { return privacy_center::withdraw(steps); };
    // Captures the context and not the page, and shows one fixed message whatever the error was.
    BusyErrorHandler failed = [context](std::exception_ptr) {
        if (Prompts *prompts = context.prompts())
            prompts->toast(QStringLiteral("撤回未完成，请重试。"));
    };
    co_await runBusy(std::move(run), QVariant(), std::move(failed));
}

void PrivacyCenterPageState::back()
{
    // A pushed page asks its host to close it. A routed one pops the router, and goes to "/me"
    // when there is nothing to pop.
    if (m_pushed) {
        Q_EMIT closeRequested();
        return;
    }
    const std::shared_ptr<Router> router = read(routerProvider);
    if (router && !router->pop())
        router->go(QStringLiteral("/me"));
}

} // namespace velmora
