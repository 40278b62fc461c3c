/*
 * Feeds the wallet home and the single-currency page from the one overview that walletProvider
 * holds. Each page's start() subscribes to it, turns new values into fields for display and emits
 * changed() so that QML reads them again. Taps push named pages. Verification and pull-to-refresh
 * ask the provider for a new overview, which comes back through the same subscription. A coroutine
 * that uses its page after a wait holds it by QPointer and checks that first.
 */
#include "pages/wallet_page/wallet_home_page_state.h"

#include "core/format/format.h"
#include "l10n/localized_pick.h"
#include "pages/wallet_page/money_rules.h"
#include "state/errand.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"

namespace velmora {

namespace {

// Completes normally even when the refresh fails, so both refreshThenSignal() coroutines reach
// their signal and a pull-to-refresh can end.
QCoro::Task<> refreshOverview(ProviderContainer &container)
{
    auto refreshing = container.notifier(walletProvider)->refresh();
    try {
        co_await std::move(refreshing);
    } catch (...) {
        // The failure stays with the wallet's state.
    }
}

} // namespace

WalletPageState::WalletPageState(QObject *parent) : PageState(parent)
{
    start();
}

WalletPageState::WalletPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void WalletPageState::start()
{
    watch(walletProvider, [this](const AsyncValue<WalletOverview> &value) {
        m_face = asyncFace(value);
        // Cleared for every value, so one without an overview leaves no rows, while m_verifyText
        // keeps its last text.
        m_rows.clear();
        if (const WalletOverview *overview = value.valueOrNull()) {
            for (const WalletCurrency &c : overview->currencies)
                m_rows.append({c.code, c.title, formatAmount(c.balance, c.code), wallet::currencyGlyph(c.code)});
            m_verifyText = wallet::verifyStateText(overview->verify.state);
        }
        emit changed();
    });
}

void WalletPageState::openBalance(const QString &code)
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("wallet-balance"),
                        {{QStringLiteral("currencyCode"), code}});
}

void WalletPageState::openRecords(bool withdrawals)
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("wallet-records"),
                        {{QStringLiteral("withdrawals"), withdrawals}});
}

void WalletPageState::openVerify()
{
    (void)verifyThenRefresh();
}

QCoro::Task<> WalletPageState::verifyThenRefresh()
{
    // The page may be destroyed while the verification page is open, so the guard is taken before
    // the wait.
    QPointer<WalletPageState> self(this);
    auto opening = openVerifyPage(ViewContext::of(*this));
    co_await std::move(opening);
    // The opened page hands back no result here, so the overview is fetched again whether or not a
    // request was sent.
    if (self)
        refreshWallet(self->container());
}

void WalletPageState::openPaySettings()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("pay-settings"));
}

void WalletPageState::refresh()
{
    (void)refreshThenSignal();
}

QCoro::Task<> WalletPageState::refreshThenSignal()
{
    QPointer<WalletPageState> self(this);
    auto refreshing = refreshOverview(container());
    co_await std::move(refreshing);
    // Also reached after a failed refresh, because refreshOverview() keeps the exception to
    // itself.
    if (self)
        emit self->refreshed();
}

BalancePageState::BalancePageState(QObject *parent) : PageState(parent)
{
    start();
}

BalancePageState::BalancePageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    start();
}

void BalancePageState::start()
{
    watch(walletProvider, [this](const AsyncValue<WalletOverview> &value) {
        // Kept whole so that update() can run again when only the currency code changes.
        m_value = value;
        update();
    });
}

void BalancePageState::setCurrencyCode(const QString &code)
{
    if (code == m_code)
        return;
    m_code = code;
    update();
}

// Works from m_value and m_code alone, so the code and the overview may arrive in either order.
void BalancePageState::update()
{
    const WalletOverview *overview = m_value.valueOrNull();
    // Copies are stored because the pointers lead into m_value, which the next value replaces.
    m_overview = overview ? std::optional<WalletOverview>(*overview) : std::nullopt;
    const WalletCurrency *currency = overview ? overview->currency(m_code) : nullptr;
    m_currency = currency ? std::optional<WalletCurrency>(*currency) : std::nullopt;
    // Without the currency: the provider's error, else loading (also when the overview is
    // there but lacks the currency).
    if (m_currency)
        m_face = {AsyncFace::Data, {}};
    else if (m_value.hasError())
        m_face = {AsyncFace::Error, Failure(m_value.error())};
    else
        m_face = {AsyncFace::Loading, {}};
    emit changed();
}

QString BalancePageState::title() const
{
    return m_currency ? localizedPick("我的", "My ") + m_currency->title : QString();
}

QString BalancePageState::balance() const
{
    return m_currency ? formatAmount(m_currency->balance, m_code) : QString();
}

QString BalancePageState::line() const
{
    return m_currency ? wallet::balanceLine(*m_currency) : QString();
}

QString BalancePageState::note() const
{
    return m_currency ? wallet::balanceNote(m_code, *m_currency) : QString();
}

// Depends on the code alone, so the icon is there while the overview is still loading.
QString BalancePageState::icon() const
{
    return wallet::currencyGlyph(m_code);
}

void BalancePageState::openLedger()
{
    // The ledger page is handed the currency's title, which exists only once the currency was
    // found.
    if (!m_currency)
        return;
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("wallet-ledger"),
                        {{QStringLiteral("currencyCode"), m_code}, {QStringLiteral("currencyTitle"), m_currency->title}});
}

void BalancePageState::deposit()
{
    if (!canDeposit())
        return;
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("deposit"), {{QStringLiteral("currencyCode"), m_code}});
}

void BalancePageState::withdraw()
{
    // The key must stay the one that withdrawing() passes to isBusy(), or the page would not show
    // the run.
    BusyAction action = [this]() { return runWithdraw(); };
    (void)runBusy(std::move(action), QStringLiteral("withdraw"));
}

QCoro::Task<> BalancePageState::runWithdraw()
{
    if (!m_overview)
        co_return;
    QPointer<BalancePageState> self(this);
    // The context and the container are fetched before the first wait, so the later steps need not
    // reach them through a page that may be gone.
    const ViewContext context = ViewContext::of(*this);
    ProviderContainer &owner = container();
    // One run deals with one gate. After the verification or the password page it ends, and the
    // user taps again to have the gate judged anew; only Open goes on to the form.
    switch (wallet::withdrawGate(*m_overview, m_code)) {
    case wallet::WithdrawGate::Nothing:
        co_return;
    case wallet::WithdrawGate::Verify: {
        ConfirmOptions options{false, localizedPick("需要实名认证", "Identity verification needed")};
        auto asking = showConfirm(context, localizedPick("去认证", "Verify"),
                                  localizedPick("提现前需要完成实名认证。", "Verify your identity before withdrawing."),
                                  options);
        // The answer is awaited first and self is tested after it, so a page closed during the
        // question opens nothing.
        if (!co_await std::move(asking) || !self)
            co_return;
        auto opening = openVerifyPage(context);
        co_await std::move(opening);
        if (self)
            refreshWallet(owner);
        co_return;
    }
    case wallet::WithdrawGate::SetPayPassword: {
        ConfirmOptions options{false, {}};
        auto asking = showConfirm(context, localizedPick("设置支付密码", "Set pay password"),
                                  localizedPick("提现需要支付密码，请先设置。", "Withdrawals need a pay password. Set one first."),
                                  options);
        if (!co_await std::move(asking) || !self)
            co_return;
        auto opening = openPayPasswordPage(context, owner, PayPasswordMode::Set);
        co_await std::move(opening);
        co_return;
    }
    case wallet::WithdrawGate::Open:
        break;
    }
    // Only Open gets here, and it has not waited for anything yet, so m_code can still be read
    // without testing self.
    auto pushing = pushNamedPage(context, QStringLiteral("withdraw"), {{QStringLiteral("currencyCode"), m_code}});
    co_await std::move(pushing);
}

void BalancePageState::refresh()
{
    (void)refreshThenSignal();
}

QCoro::Task<> BalancePageState::refreshThenSignal()
{
    QPointer<BalancePageState> self(this);
    auto refreshing = refreshOverview(container());
    co_await std::move(refreshing);
    if (self)
        emit self->refreshed();
}

} // namespace velmora
