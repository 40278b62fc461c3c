/*
 * Takes a tap on a red packet from the fetch to the closed views, and words what those views show.
 * openRedPacket pushes either the dialog or the detail page; the dialog hands back the detail it
 * closed with through a shared optional, and that leads on to the page. Both views draw their
 * texts from one PacketDetail, which a fresh answer replaces as a whole. Opening and reloading run
 * through runBusy, and what resumes after their requests touches the view's state only when a
 * QPointer shows it is still there.
 */
#include "ui/wallet/red_packets.h"

#include "core/format/format.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "state/errand.h"
#include "state/packets.h"
#include "ui/common.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"

#include <QDateTime>
#include <QPointer>

namespace velmora {

namespace {

QString packetMoneyText(const PacketDetail &d, const QString &amount)
{
    return formatAmount(amount, d.currency.code, {d.currency});
}

// These two kinds have a single receiver, so the summary speaks of one amount instead of counting
// shares.
bool packetIsOneToOne(const PacketDetail &d)
{
    return d.kind == QLatin1String("direct") || d.kind == QLatin1String("exclusive");
}

void rememberPacketLook(ProviderContainer &container, const PacketDetail &detail)
{
    (void)container.notifier(packetLooksProvider)->remember(detail);
}

// Pushes the page by name with its state, which goes with the page.
QCoro::Task<std::optional<QVariant>> pushPacketPage(ViewContext context, QString name, QObject *state)
{
    std::optional<PageContent> page = namedPage(name);
    // With no page of that name nothing takes the state over, so it is deleted here. Either way
    // the caller must not use its pointer once the push has completed.
    if (!page) {
        delete state;
        co_return std::nullopt;
    }
    page->properties.insert(QStringLiteral("pageState"), QVariant::fromValue(state));
    PageRequest request{page->page, std::move(page->properties), state,
                        name == QLatin1String("red-packet-open") ? PageTransition::Fade : PageTransition::Standard};
    auto pushing = pushPage(std::move(context), std::move(request));
    co_return co_await std::move(pushing);
}

QCoro::Task<> showPacketDetailPage(ViewContext context, ProviderContainer &container, PacketDetail detail)
{
    auto *state = new PacketDetailPageState(container, std::move(detail));
    auto pushing = pushPacketPage(std::move(context), QStringLiteral("red-packet-detail"), state);
    co_await std::move(pushing);
}

} // namespace

QString packetUnit(const QString &currencyCode, const QString &currencyTitle)
{
    return currencyCode == QLatin1String("CNY") ? localizedPick("元", "yuan") : currencyTitle;
}

QString packetTitleLine(const PacketDetail &d)
{
    if (d.kind == QLatin1String("exclusive") && d.target)
        return localizedPick(QStringLiteral("给") + d.target->name + QStringLiteral("的专属红包"),
                             QStringLiteral("Red packet for ") + d.target->name);
    return localizedPick(d.sender.name + QStringLiteral("发出的红包"), QStringLiteral("Red packet from ") + d.sender.name);
}

// The order of the tests matters. A packet that can be opened shows its greeting whatever its
// state, and expiry is told before the named receiver. An exclusive packet names its receiver only
// while it is "open"; in a later state other than "expired" it gets the last text.
QString packetDialogMessage(const PacketDetail &d)
{
    if (d.canOpen)
        return d.greeting;
    if (d.state == QLatin1String("expired"))
        return localizedPick("该红包已超过 24 小时，未领取的已退回",
                             "This red packet is over 24 hours old. What was left has gone back.");
    if (d.kind == QLatin1String("exclusive") && d.target && d.state == QLatin1String("open"))
        return localizedPick(QStringLiteral("这是发给") + d.target->name + QStringLiteral("的专属红包"),
                             QStringLiteral("This red packet is for ") + d.target->name);
    return localizedPick("手慢了，红包派完了", "Too late, they are all taken");
}

bool packetDialogShowsLink(const PacketDetail &d)
{
    return !d.canOpen || d.isGroup();
}

QString packetSummaryLine(const PacketDetail &d)
{
    if (packetIsOneToOne(d)) {
        const QString amount = packetMoneyText(d, d.amount);
        // Claims are tested before the state, so a packet that was opened reads as opened even if
        // its state says "expired".
        if (!d.claims.empty())
            return localizedPick(QStringLiteral("红包金额 ") + amount + QStringLiteral("，已被领取"),
                                 amount + QStringLiteral(", opened"));
        if (d.state == QLatin1String("expired")) {
            const QString refunded = packetMoneyText(d, d.refundedAmount);
            return localizedPick(QStringLiteral("已过期，已退回 ") + refunded,
                                 QStringLiteral("Expired, ") + refunded + QStringLiteral(" returned"));
        }
        return localizedPick(QStringLiteral("红包金额 ") + amount + QStringLiteral("，等待对方领取"),
                             amount + QStringLiteral(", waiting to be opened"));
    }
    const QString claimed = QString::number(d.claimedCount);
    const QString count = QString::number(d.count);
    const QString unit = packetUnit(d.currency.code, d.currency.name);
    // With 3 of 10 shares opened, worth 12.50 of 50.00 CNY, the sender reads "3 of 10 opened,
    // 12.50 of 50.00 yuan" and everybody else "3 of 10 opened". Passing the values to one arg call
    // fills the places together, so a "%1" inside a value is not replaced again.
    QString line;
    if (d.isSender)
        line = localizedPick(QStringLiteral("已领取 %1/%2 个，共 %3/%4%5")
                                 .arg(claimed, count, d.claimedAmount, d.amount, unit),
                             QStringLiteral("%1 of %2 opened, %3 of %4 %5")
                                 .arg(claimed, count, d.claimedAmount, d.amount, unit));
    else
        line = localizedPick(QStringLiteral("已领取 %1/%2 个").arg(claimed, count),
                             QStringLiteral("%1 of %2 opened").arg(claimed, count));
    if (d.isSender && d.state == QLatin1String("expired")) {
        const QString refunded = packetMoneyText(d, d.refundedAmount);
        line += QStringLiteral("，") + localizedPick(QStringLiteral("已过期，已退回 ") + refunded,
                                                    QStringLiteral("Expired, ") + refunded + QStringLiteral(" returned"));
    }
    return line;
}

// A sender who may take a share of the own packet still gets the dialog. A sender who may not, or
// a user who already has a share and cannot open again, goes straight to the detail page.
bool packetOpensDialog(const PacketDetail &d)
{
    return d.canOpen || (!d.isSender && !d.mine);
}

QCoro::Task<> openRedPacket(ViewContext context, ProviderContainer &container, std::int64_t packetId)
{
    PacketDetail detail;
    try {
        auto fetching = container.read(packetRepositoryProvider)->detail(packetId);
        detail = co_await std::move(fetching);
    } catch (...) {
        // The page that was tapped may have gone during the fetch, and then the failure is
        // dropped.
        if (context.mounted())
            showErrorToast(context, std::current_exception());
        co_return;
    }
    // Recorded before the mounted check, so the bubble gets its new look even when there is no
    // page left to show the packet on.
    rememberPacketLook(container, detail);
    if (!context.mounted())
        co_return;
    if (!packetOpensDialog(detail)) {
        auto showing = showPacketDetailPage(context, container, std::move(detail));
        co_await std::move(showing);
        co_return;
    }
    // Shared because the dialog's state goes with its page, while this coroutine reads the result
    // after that page has closed.
    auto result = std::make_shared<std::optional<PacketDetail>>();
    auto *dialog = new PacketOpenState(container, std::move(detail), result);
    auto showing = pushPacketPage(context, QStringLiteral("red-packet-open"), dialog);
    co_await std::move(showing);
    // Still empty when the dialog was closed without a detail, and then nothing follows.
    if (*result && context.mounted()) {
        auto detailing = showPacketDetailPage(context, container, std::move(**result));
        co_await std::move(detailing);
    }
}

// ---- the views' states -------------------------------------------------------------------

PacketViewState::PacketViewState(ProviderContainer &container, PacketDetail detail, QObject *parent)
    : PageState(container, parent), m_detail(std::move(detail))
{
    // opening and reloading are computed from isBusy but notify through changed, so QML would miss
    // the start and end of a run without this connection.
    connect(this, &PageState::busyChanged, this, &PacketViewState::changed);
}

void PacketViewState::show(PacketDetail detail)
{
    // Must come before the move below, which empties detail.
    rememberPacketLook(container(), detail);
    m_detail = std::move(detail);
    emit changed();
}

PacketOpenState::PacketOpenState(ProviderContainer &container, PacketDetail detail,
                                 std::shared_ptr<std::optional<PacketDetail>> result, QObject *parent)
    : PacketViewState(container, std::move(detail), parent), m_result(std::move(result))
{
}

void PacketOpenState::open()
{
    (void)runOpen();
}

QCoro::Task<bool> PacketOpenState::runOpen()
{
    // The key "open" has to stay the one that opening() asks for, or the dialog would not show the
    // run.
    BusyAction action = [this]() { return doOpen(); };
    auto running = runBusy(std::move(action), QStringLiteral("open"));
    co_return co_await std::move(running);
}

QCoro::Task<> PacketOpenState::doOpen()
{
    // Both locals are taken before the await: afterwards this object may be gone, and container()
    // could no longer be called on it.
    QPointer<PacketOpenState> self(this);
    ProviderContainer &owner = container();
    auto opening = read(packetRepositoryProvider)->open(m_detail.id);
    PacketDetail answer = co_await std::move(opening);
    // The look and the wallet are brought up to date before the check for a living dialog, because
    // a share was received even if the user closed the dialog while the answer was on its way.
    rememberPacketLook(owner, answer);
    if (answer.mine)
        refreshWallet(owner);
    if (!self || !self->mounted())
        co_return;
    if (!answer.mine) {
        // Nothing got: the dialog follows the packet's new state.
        m_detail = std::move(answer);
        emit changed();
        co_return;
    }
    close(std::move(answer));
}

void PacketOpenState::close(PacketDetail detail)
{
    // The first detail is kept; a second call changes nothing.
    if (m_closing)
        return;
    *m_result = std::move(detail);
    // Set after the result, so a view that sees closing finds the detail in place.
    m_closing = true;
    emit changed();
}

void PacketOpenState::seeAll()
{
    // While an opening runs its answer decides how the dialog goes on, so the link does nothing
    // until then.
    if (opening())
        return;
    close(m_detail);
}

PacketDetailPageState::PacketDetailPageState(ProviderContainer &container, PacketDetail detail, QObject *parent)
    : PacketViewState(container, std::move(detail), parent)
{
}

QList<PacketClaimRow> PacketDetailPageState::claims() const
{
    // The rows are built anew on each read. A user id becomes a double because that is QML's
    // number type; it is exact up to 2^53. createdAt counts seconds since the epoch.
    QList<PacketClaimRow> rows;
    for (const PacketClaim &c : m_detail.claims)
        rows.append({c.user.name, c.user.avatar, double(c.user.id),
                     QDateTime::fromSecsSinceEpoch(c.createdAt).toLocalTime().toString(QStringLiteral("MM-dd HH:mm")),
                     formatAmount(c.amount, m_detail.currency.code, {m_detail.currency}), c.best});
    return rows;
}

void PacketDetailPageState::reload()
{
    (void)runReload();
}

QCoro::Task<> PacketDetailPageState::runReload()
{
    // The same key is tested by reloading().
    BusyAction action = [this]() { return doReload(); };
    auto running = runBusy(std::move(action), QStringLiteral("reload"));
    co_await std::move(running);
}

QCoro::Task<> PacketDetailPageState::doReload()
{
    QPointer<PacketDetailPageState> self(this);
    ProviderContainer &owner = container();
    auto fetching = read(packetRepositoryProvider)->detail(m_detail.id);
    PacketDetail answer = co_await std::move(fetching);
    // With the page gone show() cannot be called, but the fetched detail still updates the look
    // through the container taken before the await.
    if (self && self->mounted())
        self->show(std::move(answer));
    else
        rememberPacketLook(owner, answer);
}

void PacketDetailPageState::openWallet()
{
    (void)pushNamedPage(ViewContext::of(*this), QStringLiteral("wallet"));
}

} // namespace velmora
