#include "pages/wallet_page/deposit_page_state.h"

#include "core/api/api_client.h"
#include "core/api/random.h"
#include "core/format/format.h"
#include "core/format/money.h"
#include "core/format/time_labels.h"
#include "core/time/clock.h"
#include "data/errand_repository.h"
#include "l10n/app_locale.h"
#include "l10n/localized_pick.h"
#include "pages/wallet_page/manual_deposit_page_state.h"
#include "pages/wallet_page/money_rules.h"
#include "router/app_routes.h"
#include "state/errand.h"
#include "state/session.h"
#include "ui/capture_png.h"
#include "ui/common.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/save_as.h"
#include "ui/share_image.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <algorithm>

namespace velmora {

namespace {

const QString kExportKey = QStringLiteral("export");

} // namespace

PersonalDepositPageState::PersonalDepositPageState(QObject *parent) : PageState(parent), m_clock(Clock::system())
{
    init();
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        m_appActive = app->applicationState() == Qt::ApplicationActive;
        connect(app, &QGuiApplication::applicationStateChanged, this,
                [this](Qt::ApplicationState state) { setApplicationActive(state == Qt::ApplicationActive); });
    }
}

PersonalDepositPageState::PersonalDepositPageState(ProviderContainer &container, Clock &clock, QObject *parent)
    : PageState(container, parent), m_clock(clock)
{
    init();
}

PersonalDepositPageState::~PersonalDepositPageState()
{
    stopTicker();
}

void PersonalDepositPageState::init()
{
    m_requestKey = newRequestKey();
    m_capture = [](QQuickItem *card) { return capturePng(QPointer<QQuickItem>(card)); };
    connect(this, &PageState::busyChanged, this, &PersonalDepositPageState::changed);
    watch(walletProvider, [this](const AsyncValue<WalletOverview> &) { emit changed(); });
}

std::shared_ptr<ErrandRepository> PersonalDepositPageState::repository() const
{
    return read(errandRepositoryProvider);
}

std::int64_t PersonalDepositPageState::now() const
{
    // The service's time: a machine clock that is off never shows an expired order's QR.
    const std::shared_ptr<ErrandRepository> repo = repository();
    const std::int64_t local = m_clock.nowSeconds();
    return repo ? local + repo->client().clockOffset() : local;
}

void PersonalDepositPageState::setCurrency(const QString &currency)
{
    if (currency == m_currency)
        return;
    m_currency = currency;
    emit changed();
}

void PersonalDepositPageState::setOrderIdValue(double id)
{
    const std::optional<std::int64_t> value = id >= 1 ? std::optional<std::int64_t>(std::int64_t(id)) : std::nullopt;
    if (value == m_orderId)
        return;
    m_orderId = value;
    emit changed();
}

void PersonalDepositPageState::setQuantity(const QString &text)
{
    if (text == m_quantity)
        return;
    m_quantity = text;
    emit changed();
}

QString PersonalDepositPageState::currencyTitle() const
{
    const QString code = m_order && m_order->currency && !m_order->currency->isEmpty() ? *m_order->currency : m_currency;
    const AsyncValue<WalletOverview> wallet = read(walletProvider);
    if (const WalletOverview *overview = wallet.valueOrNull())
        if (const WalletCurrency *c = overview->currency(code))
            return c->title;
    return code;
}

QString PersonalDepositPageState::title() const
{
    return m_order ? localizedPick("扫码付款", "Pay by QR code") : localizedPick("充值", "Top up ") + currencyTitle();
}

bool PersonalDepositPageState::unavailable() const
{
    return !m_order && std::none_of(m_accounts.begin(), m_accounts.end(), wallet::isCollecting);
}

QString PersonalDepositPageState::unavailableText() const
{
    return wallet::unavailableText(wallet::unavailableReason(m_accounts));
}

bool PersonalDepositPageState::hasManual() const
{
    return !wallet::manualAccounts(m_accounts).empty();
}

std::optional<DepositAccount> PersonalDepositPageState::selectedAccount() const
{
    return wallet::selectedDepositAccount(m_accounts, m_selectedId, m_order.has_value(), m_quantity);
}

QList<DepositMethodRow> PersonalDepositPageState::methods() const
{
    QList<DepositMethodRow> rows;
    const std::optional<DepositAccount> selected = selectedAccount();
    for (const DepositAccount &a : wallet::depositMethods(m_accounts, m_quantity)) {
        DepositMethodRow row;
        row.id = double(a.id);
        row.title = wallet::methodTitle(a);
        row.subtitle = wallet::methodSubtitle(a);
        row.wechat = a.receiptProvider == QLatin1String("wechat");
        row.selected = selected && selected->id == a.id;
        row.enabled = !busy() && a.receiptEnabled;
        rows.append(row);
    }
    return rows;
}

int PersonalDepositPageState::selectedPill() const
{
    return wallet::selectedPill(m_quantity);
}

bool PersonalDepositPageState::canProceed() const
{
    return wallet::canProceed(m_quantity, selectedAccount());
}

bool PersonalDepositPageState::active() const
{
    return wallet::isOrderActive(m_order, now());
}

QString PersonalDepositPageState::stateLine() const
{
    return m_order ? wallet::orderStateLine(*m_order, active()).text : QString();
}

int PersonalDepositPageState::stateTone() const
{
    return m_order ? int(wallet::orderStateLine(*m_order, active()).tone) : 0;
}

QStringList PersonalDepositPageState::successLines() const
{
    if (!m_order || m_order->state != QLatin1String("success"))
        return {};
    QStringList lines{localizedPick("到账 ", "Received ") + m_order->creditAmount + QLatin1Char(' ') + currencyTitle(),
                      localizedPick("实付 ¥", "Paid ¥") + m_order->amount};
    if (topUpCents(m_order->discountAmount).value_or(0) > 0)
        lines << localizedPick("平台补贴 ¥", "Platform subsidy ¥") + m_order->discountAmount;
    return lines;
}

QString PersonalDepositPageState::countdown() const
{
    return localizedPick("请在 ", "Pay within ") + formatClock(wallet::secondsLeft(m_order, now())) +
           localizedPick(" 内付款", "");
}

bool PersonalDepositPageState::canStartNew() const
{
    return m_order && wallet::isOrderFinal(*m_order);
}

QString PersonalDepositPageState::orderLine() const
{
    return m_order ? localizedPick("订单 #", "Order #") + QString::number(m_order->id) : QString();
}

QString PersonalDepositPageState::cardTitle() const
{
    const std::optional<DepositAccount> account = selectedAccount();
    return account ? account->title : QString();
}

QString PersonalDepositPageState::cardAmount() const
{
    return m_order ? QStringLiteral("¥") + m_order->amount : QString();
}

QString PersonalDepositPageState::cardCredit() const
{
    return m_order ? localizedPick("到账 ", "Receive ") + m_order->creditAmount + QLatin1Char(' ') + currencyTitle()
                   : QString();
}

QString PersonalDepositPageState::cardSubsidy() const
{
    if (!m_order || topUpCents(m_order->discountAmount).value_or(0) <= 0)
        return {};
    return localizedPick("平台补贴 ¥", "Platform subsidy ¥") + m_order->discountAmount;
}

QString PersonalDepositPageState::cardFooter() const
{
    if (!m_order)
        return {};
    const QString deadline = formatErrandTime(AppLocale::instance().language(), m_order->expiresAt);
    return localizedPick("订单 #", "Order #") + QString::number(m_order->id) +
           localizedPick(" · ", " · Pay before ") + deadline + localizedPick(" 前付款", "");
}

void PersonalDepositPageState::setQrCard(QQuickItem *item)
{
    if (item == m_qrCard)
        return;
    m_qrCard = item;
    emit changed();
}

void PersonalDepositPageState::setPageItem(QQuickItem *item)
{
    if (item == m_pageItem)
        return;
    m_pageItem = item;
    emit changed();
}

bool PersonalDepositPageState::tickerRunning() const
{
    return m_ticker && m_ticker->isActive();
}

void PersonalDepositPageState::start()
{
    if (m_started)
        return;
    m_started = true;
    reload();
}

void PersonalDepositPageState::reload()
{
    if (busy())
        return;
    (void)load(false);
}

QCoro::Task<> PersonalDepositPageState::load(bool current)
{
    const std::uint64_t generation = ++m_generation;
    // A reload keeps what is shown until it completes.
    if (m_face.kind != AsyncFace::Data) {
        m_face = {AsyncFace::Loading, {}};
        emit changed();
    }
    QPointer<PersonalDepositPageState> self(this);
    const std::shared_ptr<ErrandRepository> repo = repository();
    std::optional<DepositPurchase> order;
    std::vector<DepositAccount> accounts;
    try {
        if (current || !m_orderId) {
            auto fetching = repo->currentDeposit();
            order = co_await std::move(fetching);
        } else {
            auto fetching = repo->depositStatus(*m_orderId);
            order = co_await std::move(fetching);
        }
        const QString code = order && order->currency && !order->currency->isEmpty() ? *order->currency : m_currency;
        auto listing = repo->depositAccounts(code);
        accounts = co_await std::move(listing);
    } catch (...) {
        if (self && self->mounted() && generation == self->m_generation) {
            self->m_face = {AsyncFace::Error, Failure(std::current_exception())};
            emit self->changed();
        }
        co_return;
    }
    if (!self || !self->mounted() || generation != self->m_generation)
        co_return;
    m_accounts = std::move(accounts);
    m_selectedId = order ? std::optional<std::int64_t>(order->accountId) : wallet::pickDefaultAccount(m_accounts);
    m_order = std::move(order);
    m_qr = Qr::None;
    m_qrBytes.clear();
    prepareQr();
    startTicker();
    m_face = {AsyncFace::Data, {}};
    emit changed();
}

void PersonalDepositPageState::choosePill(int value)
{
    if (busy())
        return;
    setQuantity(QString::number(value));
}

void PersonalDepositPageState::selectMethod(double id)
{
    if (busy())
        return;
    for (const DepositAccount &a : m_accounts)
        if (a.id == std::int64_t(id) && a.receiptEnabled) {
            m_selectedId = a.id;
            emit changed();
        }
}

void PersonalDepositPageState::next()
{
    if (!canProceed())
        return;
    emit focusReleased();
    ++m_generation;
    BusyAction action = [this]() { return createOrder(); };
    (void)runBusy(std::move(action));
}

QCoro::Task<> PersonalDepositPageState::createOrder()
{
    const std::optional<DepositAccount> account = selectedAccount();
    if (!account)
        co_return;
    QPointer<PersonalDepositPageState> self(this);
    const std::shared_ptr<ErrandRepository> repo = repository();
    // The key stays the page's through failures: a resend after a lost answer is one order.
    ProviderContainer &owner = container();
    std::optional<DepositPurchase> created;
    try {
        auto creating = repo->personalDeposit(m_requestKey, m_currency, account->id, m_quantity.trimmed());
        created = co_await std::move(creating);
    } catch (...) {
        // The service may have taken it: the balance shows what happened.
        if (!isClientError(std::current_exception()))
            refreshWallet(owner);
        throw;
    }
    DepositPurchase order = std::move(*created);
    if (!self || !self->mounted())
        co_return;
    const QString code = order.currency && !order.currency->isEmpty() ? *order.currency : m_currency;
    if (code != m_currency) {
        auto listing = repo->depositAccounts(code);
        std::vector<DepositAccount> accounts = co_await std::move(listing);
        if (!self || !self->mounted())
            co_return;
        m_accounts = std::move(accounts);
    }
    m_selectedId = order.accountId;
    m_order = std::move(order);
    m_qr = Qr::None;
    m_qrBytes.clear();
    prepareQr();
    emit changed();
    startTicker();
}

void PersonalDepositPageState::prepareQr()
{
    QString url;
    if (m_order && m_order->qr)
        url = *m_order->qr;
    if (url.isEmpty())
        if (const std::optional<DepositAccount> account = selectedAccount())
            url = account->qr;
    if (!active() || url.isEmpty() || m_qr != Qr::None)
        return;
    m_qr = Qr::Loading;
    (void)downloadQr(url, ++m_qrSerial);
}

QCoro::Task<> PersonalDepositPageState::downloadQr(QString url, std::uint64_t serial)
{
    QPointer<PersonalDepositPageState> self(this);
    const std::shared_ptr<ErrandRepository> repo = repository();
    QByteArray bytes;
    bool ok = false;
    try {
        auto fetching = repo->client().download(url, kQrBytes);
        bytes = co_await std::move(fetching);
        // The header first: a picture beyond the size limit is never decoded.
        ok = wallet::qrHeaderFits(bytes);
    } catch (...) {
        ok = false;
    }
    if (!self || !self->mounted() || serial != self->m_qrSerial)
        co_return;
    m_qrBytes = ok ? bytes : QByteArray();
    m_qr = ok ? Qr::Ready : Qr::Failed;
    emit changed();
}

void PersonalDepositPageState::retryQr()
{
    m_qr = Qr::None;
    m_qrBytes.clear();
    ++m_qrSerial;
    prepareQr();
    emit changed();
}

void PersonalDepositPageState::refreshStatus()
{
    (void)refresh(true);
}

QCoro::Task<> PersonalDepositPageState::refresh(bool report)
{
    if (m_refreshing || busy() || !m_order)
        co_return;
    const std::uint64_t generation = m_generation;
    const std::int64_t id = m_order->id;
    m_refreshing = true;
    QPointer<PersonalDepositPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    ProviderContainer &owner = container();
    const std::shared_ptr<ErrandRepository> repo = repository();
    try {
        auto fetching = repo->depositStatus(id);
        DepositPurchase answer = co_await std::move(fetching);
        if (self && self->mounted() && generation == self->m_generation && self->m_order && self->m_order->id == id) {
            const bool credited = self->m_order->state != QLatin1String("success") &&
                                  answer.state == QLatin1String("success");
            self->showOrder(std::move(answer));
            if (credited) {
                auto refreshing = owner.notifier(walletProvider)->refresh();
                co_await std::move(refreshing);
            }
        }
    } catch (...) {
        if (self && self->mounted() && report)
            showErrorToast(context, std::current_exception());
    }
    if (self)
        self->m_refreshing = false;
}

void PersonalDepositPageState::showOrder(DepositPurchase order)
{
    m_order = std::move(order);
    if (!active())
        stopTicker();
    prepareQr();
    emit changed();
}

QCoro::Task<> PersonalDepositPageState::reloadAccounts()
{
    if (m_reloadingAccounts || busy() || m_order)
        co_return;
    m_reloadingAccounts = true;
    const std::uint64_t generation = m_generation;
    QPointer<PersonalDepositPageState> self(this);
    const std::shared_ptr<ErrandRepository> repo = repository();
    try {
        auto listing = repo->depositAccounts(m_currency);
        std::vector<DepositAccount> accounts = co_await std::move(listing);
        if (self && self->mounted() && generation == self->m_generation && !self->m_order) {
            self->m_accounts = std::move(accounts);
            const auto &list = self->m_accounts;
            const bool kept = std::any_of(list.begin(), list.end(), [&self](const DepositAccount &a) {
                return self->m_selectedId && a.id == *self->m_selectedId && wallet::isCollecting(a);
            });
            if (!kept)
                self->m_selectedId = wallet::pickDefaultAccount(list);
            emit self->changed();
        }
    } catch (...) {
        // Silent: the next tick tries again.
    }
    if (self)
        self->m_reloadingAccounts = false;
}

void PersonalDepositPageState::startTicker()
{
    stopTicker();
    m_ticks = 0;
    if (m_order && !active())
        return;
    if (!m_appActive)
        return;
    m_ticker = m_clock.periodic(std::chrono::seconds(1), [this] { tick(); });
}

void PersonalDepositPageState::stopTicker()
{
    if (m_ticker)
        m_ticker->cancel();
    m_ticker.reset();
}

void PersonalDepositPageState::tick()
{
    if (!mounted())
        return;
    if (!m_order) {
        if (++m_ticks % 5 == 0)
            (void)reloadAccounts();
        return;
    }
    emit changed();
    if (wallet::secondsLeft(m_order, now()) > 0) {
        if (++m_ticks % 3 == 0)
            (void)refresh(false);
        return;
    }
    stopTicker();
    (void)refresh(false);
}

void PersonalDepositPageState::setApplicationActive(bool isActive)
{
    m_appActive = isActive;
    stopTicker();
    if (!isActive || !m_started)
        return;
    if (m_order)
        (void)refresh(false);
    else
        (void)reloadAccounts();
    startTicker();
}

void PersonalDepositPageState::close()
{
    if (busy() || !m_order || !m_order->canClose)
        return;
    BusyAction action = [this]() { return closeOrder(); };
    (void)runBusy(std::move(action));
}

QCoro::Task<> PersonalDepositPageState::closeOrder()
{
    const std::int64_t id = m_order->id;
    QPointer<PersonalDepositPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    std::vector<DialogChoice> actions{{localizedPick("继续等待", "Keep waiting"), false, DialogTone::Normal},
                                      {localizedPick("确认关闭", "Close top-up"), true, DialogTone::Danger}};
    auto asking = showAppDialog(context, std::move(actions), localizedPick("关闭这笔充值？", "Close this top-up?"),
                                localizedPick("仅在尚未付款时关闭。关闭后请勿使用已保存或分享的收款码付款；已经付款请等待入账或联系平台核对。",
                                              "Close only if you have not paid. Do not pay using saved or shared QR "
                                              "images after closing. If already paid, wait or contact support."));
    const std::optional<QVariant> answer = co_await std::move(asking);
    if (!self || !self->mounted() || !answer || !answer->toBool() || !m_order || m_order->id != id)
        co_return;
    ++m_generation;
    ProviderContainer &owner = container();
    auto closing = repository()->closeDeposit(id);
    DepositPurchase closed = co_await std::move(closing);
    if (!self || !self->mounted())
        co_return;
    const bool success = closed.state == QLatin1String("success");
    m_order = std::move(closed);
    prepareQr();
    emit changed();
    startTicker();
    if (success) {
        auto refreshing = owner.notifier(walletProvider)->refresh();
        co_await std::move(refreshing);
    }
}

void PersonalDepositPageState::startNew()
{
    if (busy())
        return;
    m_requestKey = newRequestKey();
    (void)load(true);
}

void PersonalDepositPageState::exportQr(bool share)
{
    if (!active())
        return;
    BusyAction action = [this, share]() { return exportCard(share); };
    (void)runBusy(std::move(action), kExportKey);
}

QCoro::Task<> PersonalDepositPageState::exportCard(bool share)
{
    QPointer<PersonalDepositPageState> self(this);
    const ViewContext context = ViewContext::of(*this);
    auto capturing = m_capture(m_qrCard);
    QByteArray png = co_await std::move(capturing);
    if (!self || !self->mounted() || !self->active() || !self->m_order)
        co_return;
    const QString name = QStringLiteral("topup_") + QString::number(m_order->id) + QStringLiteral(".png");
    if (share) {
        const std::optional<QRectF> origin = globalRectOf(m_pageItem);
        auto sharing = shareImage(context, std::move(png), name, origin, localizedPick("充值收款码", "Top-up QR code"));
        co_await std::move(sharing);
        co_return;
    }
    auto saving = saveBytesAs(context, std::move(png), name);
    const bool saved = co_await std::move(saving);
    if (saved && self && self->mounted())
        if (Prompts *prompts = context.prompts())
            prompts->toast(localizedPick("已保存", "Saved"));
}

void PersonalDepositPageState::openManual()
{
    const std::vector<DepositAccount> manual = wallet::manualAccounts(m_accounts);
    if (manual.empty())
        return;
    (void)openManualDepositPage(ViewContext::of(*this), container(), m_currency, manual);
}

} // namespace velmora
