/*
 * Mirrors the account deletion status for QML and runs the request for deletion. The status
 * arrives through the watch set up in start, and the text getters pass it to the account_deletion
 * rules. submit goes through identity proof, confirmation and request in that order, then
 * invalidates the provider so that the new status comes back through the same watch.
 */
#include "pages/account_deletion_page/account_deletion_page_state.h"

#include "data/repository.h"
#include "l10n/localized_pick.h"
#include "pages/account_deletion_page/account_deletion_rules.h"
#include "state/account_security.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/reauthenticate.h"
#include "ui/view_context.h"

#include <QPointer>

namespace velmora {

AccountDeletionPageState::AccountDeletionPageState(QObject *parent) : PageState(parent)
{
    start();
}

AccountDeletionPageState::AccountDeletionPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
    start();
}

AccountDeletionPageState::~AccountDeletionPageState() = default;

void AccountDeletionPageState::start()
{
    connect(this, &PageState::busyChanged, this, &AccountDeletionPageState::changed);
    watch(accountDeletionProvider, [this](const AsyncValue<Json> &value) {
        m_face = asyncFace(value);
        // Loading and failure without a value change only the face; the texts keep the last known
        // status, at first an empty object.
        if (const Json *status = value.valueOrNull())
            m_status = *status;
        Q_EMIT changed();
    });
}

QString AccountDeletionPageState::processingText() const
{
    return account_deletion::processingText(m_status);
}

bool AccountDeletionPageState::pending() const
{
    return account_deletion::isPending(m_status);
}

QString AccountDeletionPageState::referenceText() const
{
    return account_deletion::referenceText(m_status);
}

QString AccountDeletionPageState::deadlineText() const
{
    return account_deletion::deadlineText(m_status);
}

QString AccountDeletionPageState::reply() const
{
    return account_deletion::reply(m_status);
}

void AccountDeletionPageState::reload()
{
    invalidate(accountDeletionProvider);
}

void AccountDeletionPageState::submit()
{
    (void)runBusy([this]() { return submitFlow(); });
}

QCoro::Task<> AccountDeletionPageState::submitFlow()
{
    // The page can be destroyed during any co_await below, so members are touched only after this
    // pointer has been checked.
    QPointer<AccountDeletionPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    // A proof from an earlier attempt is used again until it goes stale, which spares the user a
    // second verification.
    if (!m_proof || m_proof->isStale()) {
        QString purpose = QStringLiteral("delete_account");
        std::shared_ptr<SecurityProof> proof =
            co_await requireSecurityProof(context, container(), std::move(purpose));
        if (!self)
            co_return;
        m_proof = std::move(proof);
    }
    // A null proof means that the verification gave none, so the flow ends before the confirmation
    // is shown.
    if (!m_proof || !mounted())
        co_return;
    QString label = localizedPick("确认申请注销", "Request account deletion");
    QString message = localizedPick("提交后将删除账号及相关个人数据。请确认已保存需要的资料，并处理余额和未完成的订单。",
                                    "This requests deletion of your account and associated personal data. Save "
                                    "anything you need and review your balance and open orders.");
    ConfirmOptions options{true, localizedPick("注销整个账号？", "Delete your entire account?")};
    const bool confirmed = co_await showConfirm(context, std::move(label), std::move(message), std::move(options));
    // Not confirmed: the proof stays for the next attempt.
    if (!self || !confirmed || !mounted())
        co_return;
    const std::shared_ptr<Repository> repository = read(repositoryProvider);
    // This copy keeps the proof alive until perform finishes, even if the page and its m_proof are
    // gone by then.
    const std::shared_ptr<SecurityProof> proof = m_proof;
    Json body = Json::object();
    body["confirm"] = "DELETE";
    QString action = QStringLiteral("delete_account");
    co_await proof->perform(*repository, std::move(action), std::move(body));
    if (!self || !mounted())
        co_return;
    invalidate(accountDeletionProvider);
}

} // namespace velmora
