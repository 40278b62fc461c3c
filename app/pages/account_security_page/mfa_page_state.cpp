/*
 * Runs two-step verification from both of its pages. On the settings page act() has the identity
 * verified, then actFlow() either pushes a setup page that takes over the proof or runs the
 * operation through change(). The setup page fetches its key on construction, and confirmCode()
 * sends the typed code with that same proof. After a success both invalidate the account summary,
 * which the settings page watches, and linking or regenerating ends in the recovery codes dialog.
 */
#include "pages/account_security_page/mfa_page_state.h"

#include "l10n/localized_pick.h"
#include "data/repository.h"
#include "pages/account_security_page/account_security_page_state.h"
#include "pages/account_security_page/account_security_rules.h"
#include "state/account_security.h"
#include "state/session.h"
#include "ui/prompts.h"
#include "ui/reauthenticate.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

QCoro::Task<> showRecoveryCodes(ViewContext context, Json answer)
{
    Prompts *prompts = context.prompts();
    if (!prompts)
        co_return;
    DialogRequest request;
    request.title = localizedPick("保存恢复码", "Save recovery codes");
    request.message = localizedPick("恢复码只展示这一次，请保存在安全的地方；每个码仅可使用一次。",
                                    "Codes are shown once. Save them securely; each can be used once.");
    request.selectableText = account_security::recoveryCodesText(answer);
    request.actions = {DialogChoice{localizedPick("完成", "Done"), QVariant(true), DialogTone::Primary}};
    // A stray click outside must not close the dialog, as the codes are not shown a second time.
    request.dismissible = false;
    (void)co_await prompts->dialog(std::move(request));
}

MfaSettingsPageState::MfaSettingsPageState(QObject *parent) : PageState(parent)
{
    start();
}

MfaSettingsPageState::MfaSettingsPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void MfaSettingsPageState::start()
{
    // Until the first answer m_summary is an empty object; later a state without a value leaves
    // the last summary in place.
    watch(accountSecurityProvider, [this](const AsyncValue<Json> &value) {
        m_face = asyncFace(value);
        if (const Json *summary = value.valueOrNull())
            m_summary = *summary;
        Q_EMIT changed();
    });
}

bool MfaSettingsPageState::bound() const
{
    return securityFlag(m_summary, "mfa_bound");
}

QString MfaSettingsPageState::statusText() const
{
    return account_security::mfaStatusText(m_summary);
}

QString MfaSettingsPageState::setupLabel() const
{
    // Only the label differs: act() knows the single purpose "mfa_setup" for linking and
    // replacing.
    return bound() ? localizedPick(QStringLiteral("更换认证器"), QStringLiteral("Replace authenticator"))
                   : localizedPick(QStringLiteral("绑定认证器"), QStringLiteral("Link authenticator"));
}

QString MfaSettingsPageState::recoveryText() const
{
    return account_security::recoveryRemainingText(m_summary);
}

void MfaSettingsPageState::retry()
{
    invalidate(accountSecurityProvider);
}

void MfaSettingsPageState::act(const QString &purpose)
{
    // m_verifying blocks a second press during the identity check, before busy() applies. Unknown
    // purposes are dropped because change() sends the purpose on as the operation's name.
    if (busy() || m_verifying ||
        (purpose != QLatin1String("mfa_setup") && purpose != QLatin1String("mfa_recovery") &&
         purpose != QLatin1String("mfa_disable")))
        return;
    (void)actFlow(purpose);
}

QCoro::Task<> MfaSettingsPageState::actFlow(QString purpose)
{
    QPointer<MfaSettingsPageState> self(this);
    m_verifying = true;
    // Named, not temporaries of the awaited calls: GCC 12 destroys those twice.
    ViewContext context = ViewContext::of(*this);
    // The context is passed as a copy, since the setup branch below still needs it.
    std::shared_ptr<SecurityProof> proof = co_await requireSecurityProof(context, container(), purpose);
    if (!self)
        co_return;
    // Reset before the proof is tested, so a verification without a result leaves the page usable.
    m_verifying = false;
    if (!proof || !mounted())
        co_return;
    if (purpose == QLatin1String("mfa_setup")) {
        // The proof is empty after this move, so the branch has to return and not run on into
        // change().
        auto *setup = new MfaSetupPageState(container(), std::move(proof));
        // Stored as a plain QObject pointer, which QVariant and QML handle without further
        // registration.
        QVariantMap properties{{QStringLiteral("flow"), QVariant::fromValue(static_cast<QObject *>(setup))}};
        QString name = QStringLiteral("mfa-setup");
        co_await pushSecurityPage(std::move(context), std::move(name), std::move(properties), setup);
        co_return;
    }
    BusyAction action = [this, proof, purpose]() { return change(proof, purpose); };
    co_await runBusy(std::move(action));
}

QCoro::Task<> MfaSettingsPageState::change(std::shared_ptr<SecurityProof> proof, QString purpose)
{
    QPointer<MfaSettingsPageState> self(this);
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    Json answer = co_await proof->perform(*repository, purpose);
    if (!self || !mounted())
        co_return;
    // Reached only when the operation succeeded, and done before the dialog so the page behind it
    // can refresh while the codes are read.
    invalidate(accountSecurityProvider);
    // For "mfa_disable" the answer is not used; the refreshed summary shows the result.
    if (purpose == QLatin1String("mfa_recovery")) {
        ViewContext context = ViewContext::of(*this);
        co_await showRecoveryCodes(std::move(context), std::move(answer));
    }
}

MfaSetupPageState::MfaSetupPageState(ProviderContainer &container, std::shared_ptr<SecurityProof> proof,
                                     QObject *parent)
    : PageState(container, parent), m_proof(std::move(proof))
{
    // prepare() starts running at once and reads m_proof, which the initializer list has already
    // set.
    connect(this, &PageState::busyChanged, this, &MfaSetupPageState::changed);
    (void)prepare();
}

MfaSetupPageState::~MfaSetupPageState() = default;

void MfaSetupPageState::setCode(const QString &text)
{
    if (text == m_code)
        return;
    m_code = text;
    Q_EMIT changed();
}

QCoro::Task<> MfaSetupPageState::prepare()
{
    QPointer<MfaSetupPageState> self(this);
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    const Json credentials = m_proof->credentials();
    // This does not go through runBusy(), so a failure is caught here and shown by m_face;
    // otherwise it would be lost with the discarded task.
    try {
        // Straight to the service: preparing a key is no change to recover.
        Json answer = co_await repository->security(QStringLiteral("mfa_prepare"), credentials);
        if (!self)
            co_return;
        m_setup = std::move(answer);
        m_face = {AsyncFace::Data, {}};
    } catch (...) {
        // The page can also be gone when the request fails, so the check is needed on this path
        // too.
        if (!self)
            co_return;
        m_face = {AsyncFace::Error, Failure(std::current_exception())};
    }
    Q_EMIT changed();
}

void MfaSetupPageState::confirm()
{
    BusyAction action = [this, code = m_code.trimmed()]() { return confirmCode(code); };
    (void)runBusy(std::move(action));
}

QCoro::Task<> MfaSetupPageState::confirmCode(QString code)
{
    QPointer<MfaSetupPageState> self(this);
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    Json body = Json::object();
    body["mfa_code"] = toJson(code);
    // A local share of the proof: the page, and m_proof with it, may be destroyed during the wait.
    std::shared_ptr<SecurityProof> proof = m_proof;
    Json answer = co_await proof->perform(*repository, QStringLiteral("mfa_confirm"), std::move(body));
    if (!self)
        co_return;
    // Comes before the mounted() test because the authenticator is linked by now, so the summary
    // is out of date even if this page is no longer showing.
    invalidate(accountSecurityProvider);
    if (!mounted())
        co_return;
    ViewContext context = ViewContext::of(*this);
    co_await showRecoveryCodes(std::move(context), std::move(answer));
    if (!self || !mounted())
        co_return;
    // The key goes with the page.
    m_setup = Json::object();
    m_code.clear();
    // Emitted last, so nothing here touches the page once it may be closing.
    Q_EMIT closeRequested();
}

} // namespace velmora
