/*
 * Holds the form for a top-up paid outside the app and sends it as one deposit record. The
 * constructor fixes the currency, the accounts and the request key; the getters then derive what
 * they show from the chosen account at the moment they are read, and changed() makes bindings read
 * them again. submit() checks the form and runs send() as a busy action, which posts the record
 * and asks for the page to close. Coroutines here hold a QPointer to the state, because the page
 * can go away while they wait.
 */
#include "pages/wallet_page/manual_deposit_page_state.h"

#include "core/api/random.h"
#include "core/format/format.h"
#include "data/errand_repository.h"
#include "l10n/localized_pick.h"
#include "pages/wallet_page/money_rules.h"
#include "router/app_routes.h"
#include "state/errand.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStringList>

namespace velmora {

QCoro::Task<std::optional<std::int64_t>> pickOption(ViewContext context, QString title, std::vector<PickOption> options,
                                                    std::optional<std::int64_t> selected)
{
    // Sheet actions carry the option's id as their value, so the answer converts straight back to
    // an id and doesn't depend on the order of the rows.
    std::vector<SheetAction> actions;
    for (const PickOption &option : options) {
        SheetAction action;
        action.value = qint64(option.id);
        // The detail goes under the title.
        action.label = option.detail.isEmpty() ? option.title : option.title + QLatin1Char('\n') + option.detail;
        action.selected = selected && *selected == option.id;
        actions.push_back(std::move(action));
    }
    auto choosing = showActionSheet(std::move(context), std::move(actions), std::move(title));
    const std::optional<QVariant> chosen = co_await std::move(choosing);
    // No choice is passed on as nullopt, which lets the caller keep its current selection.
    if (!chosen)
        co_return std::nullopt;
    co_return chosen->toLongLong();
}

// The request key is made once per page state, so each send from this page, a retry included,
// carries the same key.
ManualDepositPageState::ManualDepositPageState(ProviderContainer &container, QString currencyCode,
                                               std::vector<DepositAccount> accounts, QObject *parent)
    : PageState(container, parent), m_code(std::move(currencyCode)), m_accounts(std::move(accounts)),
      m_requestKey(newRequestKey())
{
    // A single account needs no choice and is preselected; with none or several, m_account stays
    // empty and submit() refuses until one is picked.
    if (m_accounts.size() == 1)
        m_account = m_accounts.front().id;
    connect(this, &PageState::busyChanged, this, &ManualDepositPageState::changed);
    // title() reads the wallet, so bindings must be told when the overview arrives or changes.
    watch(walletProvider, [this](const AsyncValue<WalletOverview> &) { emit changed(); });
}

// Finds the chosen account by id, or gives null when nothing is chosen or no id matches. The
// pointer leads into m_accounts, so it must not outlive a change to that list.
const DepositAccount *ManualDepositPageState::account() const
{
    for (const DepositAccount &a : m_accounts)
        if (m_account && a.id == *m_account)
            return &a;
    return nullptr;
}

QString ManualDepositPageState::title() const
{
    // The bare currency code stands in until the wallet has loaded and lists this currency.
    QString name = m_code;
    const AsyncValue<WalletOverview> wallet = read(walletProvider);
    if (const WalletOverview *overview = wallet.valueOrNull())
        if (const WalletCurrency *c = overview->currency(m_code))
            name = c->title;
    return localizedPick("充值", "Top up ") + name;
}

QString ManualDepositPageState::accountTitle() const
{
    const DepositAccount *a = account();
    return a ? a->title : QString();
}

QString ManualDepositPageState::accountName() const
{
    const DepositAccount *a = account();
    return a ? a->accountName : QString();
}

QString ManualDepositPageState::accountNo() const
{
    const DepositAccount *a = account();
    return a ? a->accountNo : QString();
}

QString ManualDepositPageState::bank() const
{
    const DepositAccount *a = account();
    if (!a || a->bankName.isEmpty())
        return {};
    QStringList parts{a->bankName};
    if (!a->bankBranch.isEmpty())
        parts << a->bankBranch;
    return parts.join(QLatin1Char(' '));
}

QString ManualDepositPageState::remark() const
{
    const DepositAccount *a = account();
    return a ? a->remark : QString();
}

QString ManualDepositPageState::qr() const
{
    const DepositAccount *a = account();
    return a ? a->qr : QString();
}

QString ManualDepositPageState::limit() const
{
    const DepositAccount *a = account();
    return a ? wallet::limitText(a->min, a->max, m_code) : QString();
}

void ManualDepositPageState::setAmount(const QString &text)
{
    if (text == m_amount)
        return;
    m_amount = text;
    emit changed();
}

void ManualDepositPageState::setPayer(const QString &text)
{
    // Cut before the comparison and the store, so m_payer never exceeds 50 UTF-16 units: a pasted
    // text of 60 keeps its first 50.
    const QString limited = text.left(50);
    if (limited == m_payer)
        return;
    m_payer = limited;
    emit changed();
}

void ManualDepositPageState::chooseAccount()
{
    // The account stays as it is while a busy action such as send() runs.
    if (busy())
        return;
    (void)choose();
}

QCoro::Task<> ManualDepositPageState::choose()
{
    QPointer<ManualDepositPageState> self(this);
    std::vector<PickOption> options;
    for (const DepositAccount &a : m_accounts)
        options.push_back({wallet::limitText(a.min, a.max, m_code), a.id, a.title});
    auto picking = pickOption(ViewContext::of(*this), localizedPick("收款账户", "Pay to"), std::move(options), m_account);
    const std::optional<std::int64_t> chosen = co_await std::move(picking);
    // The sheet may close without a choice, or the page may be gone by then; self is tested before
    // anything is read through it.
    if (!chosen || !self || !self->mounted())
        co_return;
    self->m_account = chosen;
    emit self->changed();
}

void ManualDepositPageState::copy(const QString &text)
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        app->clipboard()->setText(text);
    if (Prompts *prompts = ViewContext::of(*this).prompts())
        prompts->toast(localizedPick("已复制", "Copied"));
}

void ManualDepositPageState::attachUploads(UploadFieldState *field)
{
    if (!field)
        return;
    m_field = field;
    // The callback is stored in the field, which may outlive this state, hence the guarded
    // pointer.
    QPointer<ManualDepositPageState> self(this);
    field->setOnChange([self](const PickedUploads &list) {
        if (self)
            self->m_uploads = list;
    });
    // The callback reports later changes only, so what the field already holds is taken over here.
    m_uploads = field->uploads();
}

void ManualDepositPageState::submit()
{
    const ViewContext context = ViewContext::of(*this);
    // Nullopt stops here without the form's own message, while an empty list goes on to the check
    // below and gets it.
    const std::optional<std::vector<std::int64_t>> ids = uploadedFileIds(context.prompts(), m_uploads);
    if (!ids)
        return;
    // A zero amount ("0", ".", "0.00") is missing input: nothing is sent.
    if (!m_account || !wallet::isPositiveAmount(m_amount.trimmed()) || ids->empty()) {
        if (Prompts *prompts = context.prompts())
            prompts->toast(localizedPick("请选择收款账户、填写金额并上传转账截图",
                                         "Choose an account, enter the amount and add the transfer screenshot"));
        return;
    }
    BusyAction action = [this]() { return send(); };
    (void)runBusy(std::move(action));
}

QCoro::Task<> ManualDepositPageState::send()
{
    QPointer<ManualDepositPageState> self(this);
    // send() is public and can run without submit(), so it tests the ids and the account again,
    // this time without prompts. The dereferences below, ids->front() among them, rely on this.
    const std::optional<std::vector<std::int64_t>> ids = uploadedFileIds(nullptr, m_uploads);
    if (!ids || ids->empty() || !m_account)
        co_return;
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    // Taken before the wait, since the catch block needs the container even if this state has been
    // destroyed meanwhile.
    ProviderContainer &owner = container();
    try {
        // One screenshot goes with the record: with ids 7 and 9, only 7 is sent. The amount is
        // trimmed here because m_amount keeps the text as typed.
        auto sending = repository->deposit(m_requestKey, m_code, *m_account, m_amount.trimmed(), ids->front(),
                                           m_payer.trimmed());
        co_await std::move(sending);
    } catch (...) {
        // An answer that may have been lost after the service took it: the balance shows
        // what happened; the page's key keeps a resend to one record.
        if (!isClientError(std::current_exception()))
            refreshWallet(owner);
        // Rethrown so that the failure still reaches whoever runs send(), and the page stays open
        // with its input.
        throw;
    }
    if (!self || !self->mounted())
        co_return;
    if (Prompts *prompts = ViewContext::of(*self).prompts())
        prompts->toast(localizedPick("已提交，平台核对到账后入账", "Sent. It's credited once the platform sees the money arrive"));
    emit self->closeRequested();
}

QCoro::Task<> openManualDepositPage(ViewContext context, ProviderContainer &container, QString currencyCode,
                                    std::vector<DepositAccount> accounts)
{
    std::optional<PageContent> page = namedPage(QStringLiteral("manual-deposit"));
    if (!page)
        co_return;
    // Created only once the page is known to exist, so the early return above leaves no state
    // behind.
    auto *state = new ManualDepositPageState(container, std::move(currencyCode), std::move(accounts));
    page->properties.insert(QStringLiteral("pageState"), QVariant::fromValue(static_cast<QObject *>(state)));
    PageRequest request{page->page, std::move(page->properties), state};
    auto pushing = pushPage(std::move(context), std::move(request));
    co_await std::move(pushing);
}

} // namespace velmora
