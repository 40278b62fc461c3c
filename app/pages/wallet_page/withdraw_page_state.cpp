/*
 * Runs the withdrawal form from the currency to the sent request. The wallet overview and the
 * currency code may arrive in either order, and whichever completes the pair starts the one
 * automatic load of the methods; face() is derived from its outcome. A withdrawal checks the
 * input, lets payWithProof() obtain the proof and sends through sendWithdrawal(), which also notes
 * a failure for the page. What is sent is copied beforehand, so neither later edits nor the
 * closing of the page affect it.
 */
#include "pages/wallet_page/withdraw_page_state.h"

#include "core/api/random.h"
#include "core/format/format.h"
#include "data/errand_repository.h"
#include "l10n/localized_pick.h"
#include "pages/wallet_page/manual_deposit_page_state.h"
#include "pages/wallet_page/money_rules.h"
#include "state/errand.h"
#include "state/session.h"
#include "ui/common.h"
#include "ui/prompts.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"

namespace velmora {

namespace {

// Holds one request by value, so the coroutine that sends it owns all its texts.
struct WithdrawalBody {
    QString requestKey;
    QString currency;
    std::int64_t bankId = 0;
    QString amount;
    QString accountName;
    QString accountNo;
    QString branch;
};

// Keeps the failure for the page (every parameter by value: it outlives the caller's frame).
QCoro::Task<> sendWithdrawal(std::shared_ptr<ErrandRepository> repository, std::shared_ptr<std::exception_ptr> failure,
                             WithdrawalBody body, Json proof)
{
    try {
        auto sending = repository->withdraw(body.requestKey, body.currency, body.bankId, body.amount, body.accountName,
                                            body.accountNo, body.branch, std::move(proof));
        co_await std::move(sending);
    } catch (...) {
        *failure = std::current_exception();
        // Thrown on after being stored, so that the code awaiting the send learns of the failure
        // too.
        throw;
    }
}

} // namespace

WithdrawPageState::WithdrawPageState(QObject *parent) : PageState(parent)
{
    init();
}

WithdrawPageState::WithdrawPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    init();
}

WithdrawPageState::~WithdrawPageState()
{
    // The payee's details and the pay password go with the page.
    m_payee.fill(QChar(0));
    m_payeeAccount.fill(QChar(0));
}

void WithdrawPageState::init()
{
    // Made once for the life of the page and not per attempt; the handling of failed sends in
    // runWithdrawal() relies on that.
    m_requestKey = newRequestKey();
    // The page's readings share the changed() signal, so a change of the busy state has to raise
    // it as well.
    connect(this, &PageState::busyChanged, this, &WithdrawPageState::changed);
    watch(walletProvider, [this](const AsyncValue<WalletOverview> &value) {
        // The payee starts as the verified name, once.
        if (const WalletOverview *overview = value.valueOrNull(); overview && !m_payeeFilled) {
            // Set even if the user has already typed a payee, so a later refresh neither
            // overwrites the field nor refills it after it was cleared.
            m_payeeFilled = true;
            if (m_payee.isEmpty())
                m_payee = overview->verify.realName;
        }
        // Covers the code arriving before the overview; setCurrencyCode() covers the opposite
        // order.
        if (!m_code.isEmpty() && !m_banksStarted && value.valueOrNull()) {
            // Set before the call, because loadBanks() emits changed() before it first waits.
            m_banksStarted = true;
            (void)loadBanks();
        }
        emit changed();
    });
}

void WithdrawPageState::setCurrencyCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    if (!m_banksStarted && read(walletProvider).valueOrNull()) {
        m_banksStarted = true;
        (void)loadBanks();
    }
    emit changed();
}

std::optional<WalletCurrency> WithdrawPageState::currency() const
{
    // Held in a local because the overview and currency pointers lead into it; the caller gets a
    // copy.
    const AsyncValue<WalletOverview> wallet = read(walletProvider);
    if (const WalletOverview *overview = wallet.valueOrNull())
        if (const WalletCurrency *c = overview->currency(m_code))
            return *c;
    return std::nullopt;
}

QString WithdrawPageState::title() const
{
    const std::optional<WalletCurrency> c = currency();
    // Shows the bare code until the overview supplies a title.
    return localizedPick("提现", "Withdraw ") + (c ? c->title : m_code);
}

AsyncFace WithdrawPageState::face() const
{
    // The order counts: an error wins over loading, and an empty list means "no method" only after
    // a load has finished.
    if (m_banksError)
        return {AsyncFace::Error, Failure(m_banksError)};
    if (!m_banksLoaded)
        return {AsyncFace::Loading, {}};
    const std::optional<WalletCurrency> c = currency();
    if (!c)
        return {AsyncFace::Loading, {}};
    // Also Empty when the currency forbids withdrawals; emptyText() then picks the words for the
    // case.
    if (m_banks.empty() || !c->canWithdraw)
        return {AsyncFace::Empty, {}};
    return {AsyncFace::Data, {}};
}

QString WithdrawPageState::emptyText() const
{
    const std::optional<WalletCurrency> c = currency();
    if (m_code == QLatin1String("QQD") && c && !c->canWithdraw)
        return localizedPick("雀雀豆可在平台内使用，普通账号不支持提现。",
                             "雀雀豆 are for spending on the platform. Ordinary accounts cannot withdraw them.");
    return localizedPick("平台还没有设置提现方式，请稍后再来。",
                         "The platform hasn't set up a withdrawal method. Please come back later.");
}

QCoro::Task<> WithdrawPageState::loadBanks()
{
    QPointer<WithdrawPageState> self(this);
    // Both are reset so that a retry shows loading again instead of the old error.
    m_banksError = nullptr;
    m_banksLoaded = false;
    emit changed();
    const std::optional<WalletCurrency> c = currency();
    std::vector<WithdrawBank> banks;
    // A currency known to forbid withdrawals sends no request and ends as loaded with an empty
    // list. If the currency is not in the overview, the service is still asked.
    if (!c || c->canWithdraw) {
        try {
            auto loading = read(errandRepositoryProvider)->withdrawBanks(m_code);
            banks = co_await std::move(loading);
        } catch (...) {
            // After the wait the page may be gone or unmounted, so self is tested before a member
            // is written.
            if (self && self->mounted()) {
                self->m_banksError = std::current_exception();
                emit self->changed();
            }
            co_return;
        }
    }
    if (!self || !self->mounted())
        co_return;
    m_banks = std::move(banks);
    m_banksLoaded = true;
    // A single method is chosen for the user; with several, m_method stays as it was.
    if (m_banks.size() == 1)
        m_method = m_banks.front().id;
    emit changed();
}

void WithdrawPageState::retry()
{
    (void)loadBanks();
}

QString WithdrawPageState::methodTitle() const
{
    for (const WithdrawBank &b : m_banks)
        if (m_method && b.id == *m_method)
            return b.title;
    // Empty when nothing is chosen or the chosen id is not in the list.
    return {};
}

void WithdrawPageState::setAmount(const QString &text)
{
    if (text == m_amount)
        return;
    m_amount = text;
    emit changed();
}

void WithdrawPageState::setPayee(const QString &text)
{
    // Cut before comparing, so a 101st character typed at the end of a full field changes nothing
    // and emits nothing.
    const QString limited = text.left(100);
    if (limited == m_payee)
        return;
    m_payee = limited;
    emit changed();
}

void WithdrawPageState::setPayeeAccount(const QString &text)
{
    const QString limited = text.left(255);
    if (limited == m_payeeAccount)
        return;
    m_payeeAccount = limited;
    emit changed();
}

void WithdrawPageState::setBranch(const QString &text)
{
    const QString limited = text.left(150);
    if (limited == m_branch)
        return;
    m_branch = limited;
    emit changed();
}

QString WithdrawPageState::withdrawableText() const
{
    const std::optional<WalletCurrency> c = currency();
    return c ? localizedPick("可提现 ", "Withdrawable ") + formatAmount(c->withdrawable, m_code) : QString();
}

QString WithdrawPageState::termsText() const
{
    const std::optional<WalletCurrency> c = currency();
    if (!c)
        return {};
    return localizedPick("单笔最低 ", "At least ") + formatAmount(c->withdrawMin, m_code) +
           localizedPick("；手续费 ", " each time; fee ") + c->withdrawFeePercent + QStringLiteral("% + ") +
           formatAmount(c->withdrawFeeFixed, m_code);
}

void WithdrawPageState::withdrawAll()
{
    if (const std::optional<WalletCurrency> c = currency())
        setAmount(c->withdrawable);
}

void WithdrawPageState::chooseMethod()
{
    if (busy())
        return;
    (void)choose();
}

QCoro::Task<> WithdrawPageState::choose()
{
    QPointer<WithdrawPageState> self(this);
    std::vector<PickOption> options;
    for (const WithdrawBank &b : m_banks)
        options.push_back({wallet::limitText(b.min, b.max, m_code), b.id, b.title});
    auto picking = pickOption(ViewContext::of(*this), localizedPick("提现方式", "Method"), std::move(options), m_method);
    const std::optional<std::int64_t> chosen = co_await std::move(picking);
    // Closing the picker without a choice keeps the previous method.
    if (!chosen || !self || !self->mounted())
        co_return;
    self->m_method = chosen;
    emit self->changed();
}

void WithdrawPageState::withdraw()
{
    BusyAction action = [this]() { return runWithdrawal(); };
    (void)runBusy(std::move(action), QStringLiteral("withdrawal"));
}

QCoro::Task<> WithdrawPageState::runWithdrawal()
{
    const std::optional<WalletCurrency> c = currency();
    if (!c || !c->canWithdraw)
        co_return;
    const ViewContext context = ViewContext::of(*this);
    // The trimmed text is the one that is checked, shown and sent.
    const QString amount = m_amount.trimmed();
    // An id that is not among the loaded methods counts as no choice. This test also makes the
    // later *m_method valid.
    const bool listed = std::any_of(m_banks.begin(), m_banks.end(),
                                    [this](const WithdrawBank &b) { return m_method && b.id == *m_method; });
    // A zero amount ("0", ".", "0.00") is missing input: nothing is asked or sent.
    if (!listed || !wallet::isPositiveAmount(amount) || m_payee.trimmed().isEmpty() ||
        m_payeeAccount.trimmed().isEmpty()) {
        if (Prompts *prompts = context.prompts())
            prompts->toast(localizedPick("请选择提现方式并填写金额和收款信息",
                                         "Choose a method and enter the amount and the payee details"));
        co_return;
    }
    // Comes after the checks, so a refused form keeps its focus.
    emit focusReleased();
    QPointer<WithdrawPageState> self(this);
    // Taken before the wait: the wallet is refreshed afterwards even if the page no longer exists.
    ProviderContainer &owner = container();
    const std::shared_ptr<ErrandRepository> repository = read(errandRepositoryProvider);
    // The formatted amount is for showing; the send below gets the plain one.
    Payment payment{m_requestKey, formatAmount(amount, m_code),
                    localizedPick("提现到 ", "To ") + methodTitle()};
    // Shared between this coroutine and the send, so it stays valid for whichever ends last. It
    // remains null if no send failed.
    auto lastFailure = std::make_shared<std::exception_ptr>();
    // Captures values and the repository but not the page, so a request under way can finish after
    // the page is closed.
    PaySend send = [repository, lastFailure, code = m_code, bank = *m_method, amount, name = m_payee.trimmed(),
                    account = m_payeeAccount.trimmed(), branch = m_branch.trimmed()](QString key, Json proof) {
        return sendWithdrawal(repository, lastFailure, WithdrawalBody{key, code, bank, amount, name, account, branch},
                              std::move(proof));
    };
    auto paying = payWithProof(*this, std::move(payment), std::move(send));
    // False alone does not tell a cancelled payment from a failed one; lastFailure does that
    // below.
    const bool paid = co_await std::move(paying);
    if (paid) {
        refreshWallet(owner);
        // The toast and the closing need a living page, unlike the refresh above.
        if (self && self->mounted()) {
            if (Prompts *prompts = context.prompts())
                prompts->toast(localizedPick("已提交，平台审核后打款", "Sent. Paid out after the platform's review"));
            emit self->closeRequested();
        }
        co_return;
    }
    // A failure that may have reached the service: the balance shows what was taken; the
    // page's unchanged key keeps a resend to one record.
    if (*lastFailure && !isClientError(*lastFailure))
        refreshWallet(owner);
}

} // namespace velmora
