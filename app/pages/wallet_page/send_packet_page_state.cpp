/*
 * Drives the page that puts money into a red packet for one room. Loading brings the currencies,
 * limits and account flags; setters filter what is typed, and the texts are computed from those
 * fields on each read, so one changed signal refreshes the whole page. Send runs as one coroutine:
 * identity and pay password first, then the form checks, then the pay sheet, which calls
 * sendPacketOnce with a key and a proof. Every wait can outlast the page, so code after a co_await
 * checks a QPointer and mounted() before it touches the page. The request key ties repeated sends
 * of an unchanged packet together.
 */
#include "pages/wallet_page/send_packet_page_state.h"

#include "pages/wallet_page/money_rules.h"
#include "core/api/random.h"
#include "core/format/format.h"
#include "core/format/money.h"
#include "l10n/localized_pick.h"
#include "router/app_routes.h"
#include "state/group_details.h"
#include "state/packets.h"
#include "state/session.h"
#include "ui/dialogs.h"
#include "ui/page_navigator.h"
#include "ui/prompts.h"
#include "ui/view_context.h"
#include "ui/wallet/pay_authorization.h"
#include "ui/wallet/red_packets.h"

#include <QPointer>

namespace velmora {


namespace {

// The picker rows and the chosen-member line both take the name from here, so a member reads the
// same in both places.
QString packetMemberName(const GroupMember &m)
{
    return m.nickname.isEmpty() ? m.name : m.nickname;
}

// Keeps the failure for the page (every parameter by value: it outlives the caller's frame).
QCoro::Task<> sendPacketOnce(std::shared_ptr<PacketRepository> repository, ProviderContainer *container,
                             std::shared_ptr<std::exception_ptr> failure, PacketSendRequest request, Json proof)
{
    // Declared outside the try so that the bookkeeping below stays out of it: an exception from
    // remembering the packet or refreshing the wallet is not recorded as a failed send.
    PacketDetail answer;
    try {
        auto sending = repository->send(std::move(request), std::move(proof));
        answer = co_await std::move(sending);
    } catch (...) {
        *failure = std::current_exception();
        // Rethrown so that the caller of the attempt sees the failure as well; the copy kept above
        // is for doSend, which gets only a bool back from the payment.
        throw;
    }
    (void)container->notifier(packetLooksProvider)->remember(answer);
    refreshWallet(*container);
}

} // namespace

SendPacketPageState::SendPacketPageState(QObject *parent) : PageState(parent)
{
    init();
}

SendPacketPageState::SendPacketPageState(ProviderContainer &container, QObject *parent) : PageState(container, parent)
{
    init();
}

SendPacketPageState::~SendPacketPageState()
{
    m_amount.fill(QChar(0));
    m_greeting.fill(QChar(0));
}

void SendPacketPageState::init()
{
    // The first packet uses this key; doSend replaces it only when the packet differs from the one
    // it was last used for.
    m_requestKey = newRequestKey();
    connect(this, &PageState::busyChanged, this, &SendPacketPageState::changed);
    (void)loadOptions();
}

// Ids cross from QML as doubles, which hold whole numbers exactly up to 2^53. The room and the
// group flag may be set in either order, because both setters call watchGroup and it waits until
// it has both.
void SendPacketPageState::setRoomIdValue(double id)
{
    if (std::int64_t(id) == m_roomId)
        return;
    m_roomId = std::int64_t(id);
    watchGroup();
    emit changed();
}

void SendPacketPageState::setGroup(bool group)
{
    if (group == m_group)
        return;
    m_group = group;
    // Changing the room type resets the kind, since the kinds of the two room types do not
    // overlap: setKind accepts nothing in a one-to-one room and does not accept direct in a group.
    m_kind = group ? QStringLiteral("lucky") : QStringLiteral("direct");
    watchGroup();
    emit changed();
}

void SendPacketPageState::setMemberCountValue(double count)
{
    if (std::int64_t(count) == m_memberCount)
        return;
    m_memberCount = std::int64_t(count);
    emit changed();
}

void SendPacketPageState::watchGroup()
{
    // The old subscription closes and its details go before the early return, so a page that turns
    // to another room, or to a one-to-one room, does not offer the former group's members.
    m_groupWatch.close();
    m_groupDetails.reset();
    if (!m_group || m_roomId <= 0)
        return;
    m_groupWatch = container().listen(
        groupProvider(m_roomId),
        [this](const AsyncValue<GroupDetails> &details) {
            // A new value replaces the details and an error drops them. A state with neither, such
            // as loading, leaves the last details in place, so the member picker stays usable
            // meanwhile.
            if (const GroupDetails *value = details.valueOrNull())
                m_groupDetails = *value;
            else if (details.hasError())
                m_groupDetails.reset();
            emit changed();
        },
        true);
}

QCoro::Task<> SendPacketPageState::loadOptions()
{
    QPointer<SendPacketPageState> self(this);
    // Numbers the loads so that only the newest one may write. If load 2 starts while load 1 is
    // waiting, the answer of load 1 finds m_optionsLoad at 2 and is dropped, whichever answer
    // comes first.
    const std::uint64_t load = ++m_optionsLoad;
    // A reload keeps the options shown (the balance line follows the answer).
    m_optionsError = nullptr;
    emit changed();
    try {
        auto loading = read(packetRepositoryProvider)->options();
        PacketOptions options = co_await std::move(loading);
        if (!self || !self->mounted() || load != self->m_optionsLoad)
            co_return;
        self->m_options = std::move(options);
    } catch (...) {
        // A failed reload is also dropped when options are already there: the page keeps working
        // with them instead of turning into an error page.
        if (!self || !self->mounted() || load != self->m_optionsLoad || self->m_options)
            co_return;
        self->m_optionsError = std::current_exception();
    }
    emit self->changed();
}

void SendPacketPageState::retry()
{
    (void)loadOptions();
}

// The error can be tested first without hiding data, because loadOptions records one only while
// there are no options. After a retry clears it, the page falls through to Loading.
AsyncFace SendPacketPageState::face() const
{
    if (m_optionsError)
        return {AsyncFace::Error, Failure(m_optionsError)};
    if (!m_options)
        return {AsyncFace::Loading, {}};
    if (m_options->currencies.empty())
        return {AsyncFace::Empty, {}};
    return {AsyncFace::Data, {}};
}

// Falls back to the first currency while none is chosen, and also when a reload no longer lists
// the chosen code. The result is a copy, so it stays usable across a wait during which m_options
// is replaced.
std::optional<PacketCurrency> SendPacketPageState::currency() const
{
    if (!m_options || m_options->currencies.empty())
        return std::nullopt;
    for (const PacketCurrency &c : m_options->currencies)
        if (c.code == m_currencyCode)
            return c;
    return m_options->currencies.front();
}

// Ignores unknown kinds and any change in a one-to-one room. The amount, count and chosen member
// survive a switch; doSend looks at the member only for an exclusive packet.
void SendPacketPageState::setKind(const QString &kind)
{
    static const QStringList groupKinds{QStringLiteral("lucky"), QStringLiteral("normal"), QStringLiteral("exclusive")};
    if (!m_group || !groupKinds.contains(kind) || kind == m_kind)
        return;
    m_kind = kind;
    emit changed();
}

// The ids here must match the list in setKind and the comparisons in kindNote, showsCount,
// showsMember and amountLabel; a new kind has to be added to all of them.
QList<ChoiceValue> SendPacketPageState::kindPills() const
{
    return {makeChoice(QStringLiteral("lucky"), localizedPick("拼手气红包", "Lucky draw")),
            makeChoice(QStringLiteral("normal"), localizedPick("普通红包", "Equal shares")),
            makeChoice(QStringLiteral("exclusive"), localizedPick("专属红包", "For one member"))};
}

QString SendPacketPageState::kindNote() const
{
    if (m_kind == QLatin1String("lucky"))
        return localizedPick("每人抽到的金额随机", "Everyone gets a random amount");
    if (m_kind == QLatin1String("normal"))
        return localizedPick("群里每人收到的金额相同", "Everyone in the group gets the same amount");
    if (m_kind == QLatin1String("exclusive"))
        return localizedPick("只有指定的人可以领取", "Only the chosen member can open it");
    return {};
}

bool SendPacketPageState::showsCount() const
{
    return m_kind == QLatin1String("lucky") || m_kind == QLatin1String("normal");
}

QString SendPacketPageState::memberText() const
{
    return m_member ? packetMemberName(*m_member) : localizedPick("请选择", "Choose");
}

QString SendPacketPageState::amountLabel() const
{
    if (m_kind == QLatin1String("lucky"))
        return localizedPick("总金额", "Total");
    if (m_kind == QLatin1String("normal"))
        return localizedPick("单个金额", "Each");
    return localizedPick("金额", "Amount");
}

QString SendPacketPageState::unit() const
{
    const std::optional<PacketCurrency> c = currency();
    return c ? packetUnit(c->code, c->title) : QString();
}

// A member count of zero or less means the number is not known: the note stays blank, and doSend
// skips its comparison with the group size.
QString SendPacketPageState::memberCountNote() const
{
    if (!m_group || m_memberCount <= 0)
        return {};
    return localizedPick(QStringLiteral("本群共 %1 人"), QStringLiteral("%1 people in this group")).arg(m_memberCount);
}

QString SendPacketPageState::currencyTitle() const
{
    const std::optional<PacketCurrency> c = currency();
    return c ? c->title : QString();
}

QString SendPacketPageState::totalText() const
{
    const std::optional<PacketCurrency> c = currency();
    if (!c)
        return {};
    // An amount that gives no total, such as an unfinished one, shows as zero here; doSend does
    // not use this fallback and refuses it. For equal shares the typed amount is for one packet,
    // so the kind and count go into the calculation too.
    const std::optional<std::int64_t> total =
        wallet::packetTotalUnits(m_kind, m_amount, wallet::packetCount(m_kind, m_count), c->decimals);
    return formatAmount(formatMinorUnits(total.value_or(0), c->decimals), c->code, {c->errandCurrency()});
}

QString SendPacketPageState::balanceNote() const
{
    const std::optional<PacketCurrency> c = currency();
    if (!c)
        return {};
    const std::vector<ErrandCurrency> only{c->errandCurrency()};
    QStringList parts{localizedPick("余额 ", "Balance ") + formatAmount(c->balance, c->code, only),
                      localizedPick(QStringLiteral("单个最多 %1"), QStringLiteral("Up to %1 each"))
                          .arg(formatAmount(c->maxAmount, c->code, only))};
    // The daily limit is optional, so the line has two or three parts. The limits are only
    // displayed here; doSend does not compare the amount with them.
    if (c->dailyLeft)
        parts.append(localizedPick(QStringLiteral("今天还可以发 %1"), QStringLiteral("%1 left for today"))
                         .arg(formatAmount(*c->dailyLeft, c->code, only)));
    return parts.join(QStringLiteral(" · "));
}

// Filters by the decimals of the current currency, or 2 before the options arrive. A later change
// of currency does not filter the text again, so doSend checks the decimals once more.
void SendPacketPageState::setAmount(const QString &text)
{
    const std::optional<PacketCurrency> c = currency();
    const QString kept = wallet::packetAmountInput(text, c ? c->decimals : 2);
    if (kept == m_amount) {
        emit changed(); // the field shows what was kept
        return;
    }
    m_amount = kept;
    emit changed();
}

void SendPacketPageState::setCount(const QString &text)
{
    QString digits;
    // Keeps ASCII digits only and at most nine of them, so 12a3 becomes 123 and the largest count
    // is 999999999, which fits 32 bits.
    for (const QChar ch : text)
        if (ch >= QLatin1Char('0') && ch <= QLatin1Char('9') && digits.size() < 9)
            digits.append(ch);
    if (digits == m_count) {
        emit changed();
        return;
    }
    m_count = digits;
    emit changed();
}

void SendPacketPageState::setGreeting(const QString &text)
{
    const int cap = greetingChars();
    QString kept = text;
    if (runeCount(kept) > cap) {
        // Whole code points only: a pair is never split.
        qsizetype at = 0;
        // Walks cap code points and counts their UTF-16 units. With a cap of 2, the text a, emoji,
        // b moves at from 0 to 1 and then, past the surrogate pair, to 3; truncating there keeps
        // the a and the whole emoji.
        for (int n = 0; n < cap && at < kept.size(); ++n)
            at += kept.at(at).isHighSurrogate() && at + 1 < kept.size() ? 2 : 1;
        kept.truncate(at);
    }
    if (kept == m_greeting) {
        emit changed();
        return;
    }
    m_greeting = kept;
    emit changed();
}

void SendPacketPageState::chooseMember()
{
    if (!m_groupDetails || sending())
        return;
    (void)pickMember();
}

// Needs m_groupDetails, which chooseMember has checked. The rows are copied out before the first
// wait, so a group reload while the picker is open does not affect them.
QCoro::Task<> SendPacketPageState::pickMember()
{
    QPointer<SendPacketPageState> self(this);
    const qint64 me = read(userIdProvider).value_or(0);
    QList<PacketMemberRow> rows;
    for (const GroupMember &m : m_groupDetails->members)
        if (m.id != me)
            rows.append({double(m.id), packetMemberName(m), m.avatar});
    std::optional<PageContent> page = namedPage(QStringLiteral("red-packet-members"));
    if (!page)
        co_return;
    auto *state = new PacketMemberPickState(container(), std::move(rows));
    page->properties.insert(QStringLiteral("pageState"), QVariant::fromValue(static_cast<QObject *>(state)));
    auto pushing = pushPage(ViewContext::of(*this), PageRequest{page->page, std::move(page->properties), state});
    const std::optional<QVariant> chosen = co_await std::move(pushing);
    if (!chosen || !chosen->isValid() || !self || !self->mounted())
        co_return;
    // The id goes back through chooseMemberId rather than straight into m_member, so it is looked
    // up in the group as it is now; someone who left while the picker was open is not chosen.
    self->chooseMemberId(std::int64_t(chosen->toDouble()));
}

void SendPacketPageState::chooseMemberId(std::int64_t userId)
{
    const qint64 me = read(userIdProvider).value_or(0);
    if (!m_groupDetails || userId == me)
        return;
    if (const auto member = m_groupDetails->memberOf(userId)) {
        m_member = *member;
        emit changed();
    }
}

void SendPacketPageState::chooseCurrency()
{
    if (!showsCurrency() || sending())
        return;
    (void)pickCurrency();
}

// Reads m_options without a check: showsCurrency in the caller is true only when options with more
// than one currency are there.
QCoro::Task<> SendPacketPageState::pickCurrency()
{
    QPointer<SendPacketPageState> self(this);
    const std::optional<PacketCurrency> current = currency();
    std::vector<SheetAction> actions;
    for (const PacketCurrency &c : m_options->currencies) {
        const QString balance = formatAmount(c.balance, c.code, {c.errandCurrency()});
        actions.push_back({c.code,
                           c.title + QStringLiteral("（") + localizedPick("余额 ", "Balance ") + balance +
                               QStringLiteral("）"),
                           false, current && current->code == c.code});
    }
    auto picking = showActionSheet(ViewContext::of(*this), std::move(actions));
    const std::optional<QVariant> chosen = co_await std::move(picking);
    if (!chosen || !self || !self->mounted())
        co_return;
    // Only the code is stored. currency() looks it up on each read, so a later reload brings the
    // new balance and limits of the same currency.
    self->m_currencyCode = chosen->toString();
    emit self->changed();
}

void SendPacketPageState::send()
{
    (void)runSend();
}

QCoro::Task<bool> SendPacketPageState::runSend()
{
    // The busy key must be the one that sending() asks for; chooseMember and chooseCurrency rely
    // on it to stay shut during a send.
    BusyAction action = [this]() { return doSend(); };
    auto running = runBusy(std::move(action), QStringLiteral("send"));
    co_return co_await std::move(running);
}

QCoro::Task<> SendPacketPageState::doSend()
{
    emit focusReleased();
    if (!m_options)
        co_return;
    QPointer<SendPacketPageState> self(this);
    // The context, container and self are taken while the page surely exists, because the steps
    // after a wait may run when it is gone. The container has to outlive the whole run.
    const ViewContext context = ViewContext::of(*this);
    ProviderContainer &owner = container();
    if (!m_options->verified) {
        ConfirmOptions options;
        options.danger = false;
        auto asking = showConfirm(context, localizedPick("去认证", "Verify"),
                                  localizedPick("发红包前请先完成实名认证", "Verify your identity before sending red packets"),
                                  options);
        if (co_await std::move(asking)) {
            auto verifying = openVerifyPage(context);
            co_await std::move(verifying);
        }
        // The options are reloaded whether or not the user finished, and the run ends here. The
        // next tap then decides from the fresh flags instead of carrying on with old ones; the pay
        // password step below does the same.
        if (self && self->mounted())
            (void)self->loadOptions();
        co_return;
    }
    if (!m_options->hasPayPassword) {
        auto setting = openPayPasswordPage(context, owner, PayPasswordMode::Set);
        co_await std::move(setting);
        if (self && self->mounted())
            (void)self->loadOptions();
        co_return;
    }
    const std::optional<PacketCurrency> c = currency();
    if (!c)
        co_return;
    const std::int64_t count = wallet::packetCount(m_kind, m_count);
    // Used for the check and for the text on the pay sheet. The request itself carries the typed
    // amount, the kind and the count, not this total.
    const std::optional<std::int64_t> total = wallet::packetTotalUnits(m_kind, m_amount, count, c->decimals);
    auto refuse = [&context](const QString &text) {
        if (Prompts *prompts = context.prompts())
            prompts->toast(text);
    };
    // From here each check ends the run at the first problem, so one tap shows at most one
    // message. Kinds without a count field skip the two count checks.
    if (showsCount() && count < 1) {
        refuse(localizedPick("请填写红包个数", "Enter the number of packets"));
        co_return;
    }
    if (showsCount() && m_memberCount > 0 && count > m_memberCount) {
        refuse(localizedPick("红包个数不能超过群人数", "More packets than people in the group"));
        co_return;
    }
    if (showsMember() && !m_member) {
        refuse(localizedPick("请选择领取人", "Choose who gets it"));
        co_return;
    }
    // Also an amount with more places than the currency has, or a total beyond 64 bits: what
    // the pay sheet shows is exactly what is sent.
    if (!total || *total < 1 || !minorUnits(m_amount.trimmed(), c->decimals) ||
        *minorUnits(m_amount.trimmed(), c->decimals) < 1) {
        refuse(localizedPick("请输入金额", "Enter an amount"));
        co_return;
    }
    PacketSendRequest request{QString(), m_roomId, m_kind, c->code, m_amount.trimmed(), count,
                              showsMember() ? std::optional(m_member->id) : std::nullopt, m_greeting.trimmed()};
    // One key is one packet: resending the same packet keeps it, a changed one gets a new key.
    if (m_keyRequest && *m_keyRequest != request)
        m_requestKey = newRequestKey();
    // Stored while its requestKey is still empty, like that of the next request built above, so
    // the comparison covers the packet's content alone. Stored after the key is filled in, it
    // would differ on every tap and a resend would get a new key.
    m_keyRequest = request;
    request.requestKey = m_requestKey;

    const std::shared_ptr<PacketRepository> repository = read(packetRepositoryProvider);
    // Shared with the send callback, which may run several times. It stays null when no attempt
    // failed, for example when the sheet is closed before anything is sent, and then the reload at
    // the end is skipped.
    auto lastFailure = std::make_shared<std::exception_ptr>();
    const QString totalText = formatAmount(formatMinorUnits(*total, c->decimals), c->code, {c->errandCurrency()});
    Payment payment{m_requestKey, totalText, localizedPick("红包", "Red packet")};
    ProviderContainer *containerOf = &owner;
    // Captures copies and the container, not the page, so an attempt can finish after the page
    // closes. Each attempt copies the request because the call moves its argument away.
    PaySend sendOnce = [repository, containerOf, lastFailure, request](QString key, Json proof) {
        PacketSendRequest attempt = request;
        attempt.requestKey = std::move(key);
        return sendPacketOnce(repository, containerOf, lastFailure, std::move(attempt), std::move(proof));
    };
    auto paying = payWithProof(*this, std::move(payment), std::move(sendOnce));
    const bool paid = co_await std::move(paying);
    if (paid) {
        if (self && self->mounted())
            emit self->sent();
        co_return;
    }
    // A failure that may have reached the service: the balance shows what was taken, and the
    // page's unchanged key keeps a resend to one packet.
    if (*lastFailure && !isClientError(*lastFailure)) {
        // The wallet belongs to the container and is refreshed even if the page has closed; only
        // the reload of the options needs the page.
        refreshWallet(owner);
        if (self && self->mounted())
            (void)self->loadOptions();
    }
}

} // namespace velmora
