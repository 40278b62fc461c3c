/*
 * Serves the red packet operations of the fake service: options, send, open and detail, plus a raw
 * endpoint that expires a packet by hand. A send checks the request, debits the sender's wallet in
 * FakeErrands, splits the total into shares and posts a card message through FakeSync. Opening
 * moves one share into a claim and credits the opener, while expiry pays the shares left back to
 * the sender. A packet's state goes from open to finished or expired and never back, and detailFor
 * turns it into the answer for one user. Amounts are held as cents, and packetMoney converts them
 * for the packet answers.
 */
#include "handlers_packets.h"

#include "core/format/money.h"
#include "fake_send.h"
#include "fake_service.h"
#include "fake_sync.h"
#include "handlers_errand.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QUrlQuery>
#include <algorithm>
#include <set>

namespace velmora::fake {

namespace {

// Read in two places that must agree: the expires_at that detailFor reports and the age test in
// packetOf.
constexpr std::int64_t kPacketSeconds = 24 * 3600;
constexpr std::int64_t kPacketMaxShareCents = 20000; // 200.00 a share
constexpr std::int64_t kPacketMaxCount = 100;

// The decimals drive the arithmetic: they set the smallest step a share can have, the share limit
// and the format of amounts in answers.
struct PacketCurrencyInfo {
    const char *code;
    const char *title;
    const char *symbol;
    int decimals;
};
constexpr PacketCurrencyInfo kPacketCurrencies[] = {{"CNY", "人民币", "¥", 2}, {"QQD", "雀雀豆", "豆", 0}};

// The pointer leads into the constant table, so it stays valid and nobody frees it. The match is
// exact, and an unknown code gives nullptr, which each caller has to handle.
const PacketCurrencyInfo *packetCurrency(const QString &code)
{
    for (const PacketCurrencyInfo &c : kPacketCurrencies)
        if (code == QLatin1String(c.code))
            return &c;
    return nullptr;
}

std::int64_t packetNow()
{
    return QDateTime::currentSecsSinceEpoch();
}

// The wallet keeps cents of every currency; a currency with fewer places moves in whole steps.
std::int64_t centsPerUnit(int decimals)
{
    // With 0 decimals one unit is 100 cents, so 5 QQD are held as 500; with 2 decimals a unit is a
    // single cent.
    return decimals >= 2 ? 1 : decimals == 1 ? 10 : 100;
}

// Divides by the step first, so 500 cents of QQD are formatted as 5 with no places, and 1234 cents
// of CNY as 1234 minor units with two. The division drops a remainder, which whole-step amounts
// don't have.
QString packetMoney(std::int64_t cents, int decimals)
{
    return formatMinorUnits(cents / centsPerUnit(decimals), std::min(decimals, 2));
}

// A value of another type counts as empty instead of throwing, so callers need to test only for an
// empty text.
QString packetBodyText(const Json &body, const char *key)
{
    const Json &v = jsonField(body, key);
    return v.is_string() ? toQString(v.get<std::string>()) : QString();
}

// Changes the balance and writes its ledger line together, so the two can't drift apart. The sign
// of cents picks the direction: -600 is a debit with the amount shown as 600 cents, and the line
// also keeps the balance after the change. New lines go to the front, so the ledger reads newest
// first.
void packetLedger(FakeErrands &errands, const QString &userId, const QString &currency, std::int64_t cents,
                  const char *label, const QString &note)
{
    FakeErrands::Wallet &w = errands.wallet(userId);
    std::int64_t &balance = w.balances[currency];
    balance += cents;
    w.ledger.insert(w.ledger.begin(), Json{{"id", errands.nextLedgerId++},
                                           {"currency", currency.toStdString()},
                                           {"label", label},
                                           {"direction", cents >= 0 ? "credit" : "debit"},
                                           {"amount", formatCents(cents < 0 ? -cents : cents).toStdString()},
                                           {"balance", formatCents(balance).toStdString()},
                                           {"note", note.toStdString()},
                                           {"created_at", packetNow()}});
}

// Random shares of at least one step each, in whole steps, summing to the total.
std::vector<std::int64_t> luckyShares(std::int64_t total, std::int64_t count, std::int64_t step)
{
    // Works like cutting a rope at distinct marks. A total of 1000 with step 100 has 10 steps; for
    // 3 shares the cuts might be 3 and 7, which gives 300, 400 and 300.
    const std::int64_t steps = total / step;
    // The set drops a repeated cut and keeps the rest sorted, so no share is zero or negative.
    std::set<std::int64_t> cuts;
    // The upper bound is exclusive, so cuts lie from 1 to steps - 1. There must be at least count
    // steps, or the loop would never find enough distinct cuts; sendPacket checks this beforehand.
    while (std::int64_t(cuts.size()) < count - 1)
        cuts.insert(QRandomGenerator::global()->bounded(qint64(1), qint64(steps)));
    std::vector<std::int64_t> shares;
    std::int64_t last = 0;
    for (std::int64_t cut : cuts) {
        shares.push_back((cut - last) * step);
        last = cut;
    }
    // The last share takes what lies behind the last cut, which makes the sum exact. With a count
    // of 1 there are no cuts and this is the whole total.
    shares.push_back(total - last * step);
    return shares;
}

// A user without an account still gets an object, with an empty name, so the answer keeps its
// shape.
Json packetPersonOf(FakeService &service, const QString &userId)
{
    const FakeAccounts::User *user = service.accounts().user(userId);
    return Json{{"id", userId.toLongLong()},
                {"name", user ? user->name.toStdString() : std::string()},
                {"avatar", ""}};
}

} // namespace

// The service becomes the QObject parent and so deletes this object along with itself.
FakePackets::FakePackets(FakeService &service) : QObject(&service), m_service(service) {}

FakePackets &FakePackets::of(FakeService &service)
{
    return addOnOf<FakePackets>(service, [&] { return new FakePackets(service); });
}

// Only reads the packet and doesn't look at its age, so a caller that needs a current state goes
// through packetOf first.
Json FakePackets::detailFor(const Packet &p, const QString &userId) const
{
    const PacketCurrencyInfo *currency = packetCurrency(p.currency);
    // A currency missing from the table is shown with two places, and with an empty title and
    // symbol further down.
    const int decimals = currency ? currency->decimals : 2;
    Json claims = Json::array();
    std::int64_t claimed = 0;
    std::optional<std::int64_t> mine;
    // The luckiest share is known once every share is out.
    std::int64_t best = -1;
    if (p.kind == QLatin1String("lucky") && p.state == QLatin1String("finished"))
        for (const Claim &c : p.claims)
            best = std::max(best, c.cents);
    // Only one claim gets the mark: with 300, 500 and 500 it is the first 500. Until a lucky
    // packet is finished best stays -1, which no claim equals, since shares are positive.
    bool bestMarked = false;
    for (const Claim &c : p.claims) {
        claimed += c.cents;
        if (c.userId == userId)
            mine = c.cents;
        const bool isBest = !bestMarked && c.cents == best;
        bestMarked = bestMarked || isBest;
        claims.push_back(Json{{"user", packetPersonOf(m_service, c.userId)},
                              {"amount", packetMoney(c.cents, decimals).toStdString()},
                              {"created_at", c.createdAt},
                              {"best", isBest}});
    }
    const bool open = p.state == QLatin1String("open");
    const Room *room = rooms.count(p.roomId) ? &rooms.at(p.roomId) : nullptr;
    const bool member = room && room->members.contains(userId);
    // The sender can't open their own packet, and a user with a claim can't open it again. An
    // unknown room makes member false, so nobody can open there.
    bool canOpen = open && !mine && userId != p.senderId && member;
    if (p.kind == QLatin1String("exclusive"))
        canOpen = canOpen && userId == p.targetId;
    Json d = Json::object();
    d["id"] = p.id;
    d["kind"] = p.kind.toStdString();
    d["state"] = p.state.toStdString();
    d["greeting"] = p.greeting.toStdString();
    d["currency"] = Json{{"code", p.currency.toStdString()},
                         {"title", currency ? currency->title : ""},
                         {"symbol", currency ? currency->symbol : ""}};
    d["amount"] = packetMoney(p.cents, decimals).toStdString();
    d["count"] = p.count;
    d["claimed_count"] = std::int64_t(p.claims.size());
    d["claimed_amount"] = packetMoney(claimed, decimals).toStdString();
    d["refunded_amount"] = packetMoney(p.refunded, decimals).toStdString();
    d["sender"] = packetPersonOf(m_service, p.senderId);
    d["target"] = p.targetId.isEmpty() ? Json(nullptr) : packetPersonOf(m_service, p.targetId);
    d["is_sender"] = userId == p.senderId;
    d["mine"] = mine ? Json(packetMoney(*mine, decimals).toStdString()) : Json(nullptr);
    d["can_open"] = canOpen;
    d["claims"] = claims;
    d["created_at"] = p.createdAt;
    d["expires_at"] = p.createdAt + kPacketSeconds;
    // Zero stands for not finished. Expiry doesn't set finishedAt, so an expired packet answers
    // null here too.
    d["finished_at"] = p.finishedAt ? Json(p.finishedAt) : Json(nullptr);
    return d;
}

// Doesn't check the age itself, which lets the control endpoint expire a fresh packet; packetOf
// tests the time before it calls. Only an open packet passes, so a second call returns false and
// the refund is paid once.
bool FakePackets::expire(std::int64_t id)
{
    const auto it = packets.find(id);
    if (it == packets.end() || it->second.state != QLatin1String("open"))
        return false;
    Packet &p = it->second;
    // Only unopened shares are summed. If shares of 300, 400 and 300 were made and the last one
    // was taken, 700 go back, so claims and refund together equal the packet's cents.
    std::int64_t rest = 0;
    for (std::int64_t share : p.shares)
        rest += share;
    p.shares.clear();
    p.state = QStringLiteral("expired");
    p.refunded = rest;
    if (rest > 0)
        packetLedger(FakeErrands::of(m_service), p.senderId, p.currency, rest, "红包退回",
                     QStringLiteral("红包 #%1 过期退回").arg(p.id));
    return true;
}

namespace {

Json packetOptions(FakeService &service, const QString &userId)
{
    FakeErrands::Wallet &w = FakeErrands::of(service).wallet(userId);
    Json currencies = Json::array();
    for (const PacketCurrencyInfo &c : kPacketCurrencies) {
        const QString code = QLatin1String(c.code);
        // Frozen money can't be spent, so it is taken off here just as in the balance check of
        // sendPacket. The answer shows 0 if more is frozen than there is.
        const std::int64_t balance = w.balances[code] - w.frozen[code];
        Json item{{"code", c.code},
                  {"title", c.title},
                  {"symbol", c.symbol},
                  {"decimals", c.decimals},
                  {"balance", packetMoney(std::max<std::int64_t>(balance, 0), c.decimals).toStdString()},
                  {"max_amount", packetMoney(c.decimals == 2 ? kPacketMaxShareCents : 100000, c.decimals).toStdString()},
                  {"max_count", kPacketMaxCount}};
        // Points have no daily limit.
        if (c.decimals == 2)
            item["daily_left"] = "5000.00";
        currencies.push_back(item);
    }
    return Json{{"currencies", currencies},
                {"verified", jsonText(jsonField(w.verify, "state")) == QLatin1String("approved")},
                {"has_pay_password", w.payPassword.has_value()},
                {"greeting", "恭喜发财，大吉大利"},
                {"greeting_chars", 25}};
}

// The checks that throw come before the packet gets its id and the wallet is debited, so a refused
// send leaves no packet, no ledger line and no used key. Keep new checks above that point.
Json sendPacket(FakeService &service, FakePackets &packets, const FakeRequest &r)
{
    const QString key = packetBodyText(r.body, "request_key");
    if (key.isEmpty())
        throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("缺少请求标识"), 400);
    // The password is taken out of a copy, so it isn't kept in sent and a repeat that differs only
    // in the password still counts as the same request.
    Json body = r.body;
    body.erase("pay_password");
    // The user is part of the slot, so two users may use the same key for different packets.
    const std::pair<QString, QString> slot{r.userId, key};
    if (const auto it = packets.sent.find(slot); it != packets.sent.end()) {
        // One key is one packet: the same request is answered again, another one is refused.
        if (it->second.second != body)
            throw FakeError(QStringLiteral("REQUEST_KEY_REUSED"), QStringLiteral("请求标识已用于另一笔红包"), 409);
        return packets.detailFor(packets.packets.at(it->second.first), r.userId);
    }
    FakeErrands &errands = FakeErrands::of(service);
    errands.requirePayPassword(r.userId, packetBodyText(r.body, "pay_password"));
    const std::int64_t roomId = jsonInt(jsonField(r.body, "room_id"));
    const auto room = packets.rooms.find(roomId);
    if (room == packets.rooms.end() || !room->second.members.contains(r.userId))
        throw FakeError(QStringLiteral("CHAT_ROOM_UNAVAILABLE"), QStringLiteral("无法在这个聊天里发红包"), 400);
    const QString kind = packetBodyText(r.body, "kind");
    const bool group = room->second.group;
    // A group takes the three group kinds and a one-to-one room only direct, so kind and room
    // can't contradict each other later.
    const bool kindFits = group ? (kind == QLatin1String("lucky") || kind == QLatin1String("normal") ||
                                   kind == QLatin1String("exclusive"))
                                : kind == QLatin1String("direct");
    if (!kindFits)
        throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("红包类型不正确"), 400);
    const PacketCurrencyInfo *currency = packetCurrency(packetBodyText(r.body, "currency"));
    if (!currency)
        throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("不支持的币种"), 400);
    const std::int64_t count = jsonInt(jsonField(r.body, "count"));
    const bool shared = kind == QLatin1String("lucky") || kind == QLatin1String("normal");
    // A shared packet in a room of 3 members can have 1 to 3 shares, and no room allows more than
    // 100. The kinds for one receiver must say exactly 1.
    if (shared ? (count < 1 || count > std::min<std::int64_t>(kPacketMaxCount, room->second.members.size())) : count != 1)
        throw FakeError(QStringLiteral("RED_PACKET_COUNT_INVALID"), QStringLiteral("红包个数不正确"), 400);
    QString target;
    if (kind == QLatin1String("exclusive")) {
        target = QString::number(jsonInt(jsonField(r.body, "target_id")));
        if (target == r.userId || !room->second.members.contains(target))
            throw FakeError(QStringLiteral("RED_PACKET_TARGET_INVALID"), QStringLiteral("领取人不在群里"), 400);
    } else if (!jsonField(r.body, "target_id").is_null()) {
        throw FakeError(QStringLiteral("PARAM_INVALID"), QStringLiteral("只有专属红包可以指定领取人"), 400);
    }
    // A direct packet has its receiver worked out from the room: the member who isn't the sender.
    if (kind == QLatin1String("direct"))
        for (const QString &member : room->second.members)
            if (member != r.userId)
                target = member;
    // The text is read in the currency's own smallest unit, so "5" in QQD is 5 units and becomes
    // 500 cents below.
    const std::optional<std::int64_t> units = minorUnits(packetBodyText(r.body, "amount"), currency->decimals);
    if (!units || *units < 1)
        throw FakeError(QStringLiteral("RED_PACKET_AMOUNT_INVALID"), QStringLiteral("请输入正确的金额"), 400);
    const std::int64_t step = centsPerUnit(currency->decimals);
    const std::int64_t each = *units * step;
    // The amount means one share for a normal packet and the whole packet otherwise: 2.00 with a
    // count of 3 costs 600 cents as normal but 200 as lucky.
    const std::int64_t total = kind == QLatin1String("normal") ? each * count : each;
    const std::int64_t maxShare = currency->decimals == 2 ? kPacketMaxShareCents : 100000;
    // For a lucky packet the limit applies to the average, so a single random share may exceed it.
    // The second test ensures one step for each share: 0.02 CNY for 3 shares has 2 steps and is
    // refused, which luckyShares relies on to end.
    if ((kind == QLatin1String("lucky") ? total / count : each) > maxShare || total / step < count)
        throw FakeError(QStringLiteral("RED_PACKET_AMOUNT_INVALID"), QStringLiteral("单个红包金额不在允许范围内"), 400);
    const QString code = QLatin1String(currency->code);
    FakeErrands::Wallet &w = errands.wallet(r.userId);
    if (total > w.balances[code] - w.frozen[code])
        throw FakeError(QStringLiteral("RED_PACKET_BALANCE_LOW"), QStringLiteral("余额不足"), 400);

    FakePackets::Packet p;
    p.id = packets.nextId++;
    p.roomId = roomId;
    p.kind = kind;
    // The cut matches the greeting_chars of 25 that packetOptions announces; a longer greeting is
    // shortened, not refused.
    p.greeting = packetBodyText(r.body, "greeting").left(25);
    p.currency = code;
    p.cents = total;
    p.count = count;
    p.senderId = r.userId;
    p.targetId = target;
    p.createdAt = packetNow();
    p.shares = kind == QLatin1String("lucky") ? luckyShares(total, count, step)
                                              : std::vector<std::int64_t>(std::size_t(count), each);
    packetLedger(errands, r.userId, code, -total, "发红包", QStringLiteral("红包 #%1").arg(p.id));
    // The map gets a copy. From here on the stored packet is the one to read, because the
    // messageId is set there and not in p.
    packets.packets[p.id] = p;
    // The key is taken only after success, so a request that was refused can be corrected and sent
    // again under the same key.
    packets.sent[slot] = {p.id, body};

    // The room hears of it as a card message from the sender.
    packets.packets[p.id].messageId = FakeSend::of(service).nextMessageId();
    Json message = packetCardMessage(service, packets.packets.at(p.id));
    FakeSync &sync = FakeSync::of(service);
    sync.queue(message);
    sync.pushNext();
    return packets.detailFor(packets.packets.at(p.id), r.userId);
}

// Expiry happens on access: a packet past its time changes state when someone next opens it or
// asks for its detail. The comparison is strict, so at exactly 86400 seconds it is still open and
// one second later it expires. The returned reference stays valid, since expire changes the map
// entry in place and erases nothing.
FakePackets::Packet &packetOf(FakePackets &packets, const Json &source)
{
    const std::int64_t id = jsonInt(jsonField(source, "id"));
    const auto it = packets.packets.find(id);
    if (id < 1 || it == packets.packets.end())
        throw FakeError(QStringLiteral("PACKET_NOT_FOUND"), QStringLiteral("红包不存在"), 404);
    // Past its time the rest goes back before anyone sees it.
    if (it->second.state == QLatin1String("open") && it->second.createdAt + kPacketSeconds < packetNow())
        packets.expire(id);
    return it->second;
}

} // namespace

Json packetCardMessage(FakeService &service, const FakePackets::Packet &p)
{
    Json message = FakeSync::message(p.roomId, p.messageId, p.senderId.toLongLong(), QStringLiteral("[红包]"), p.createdAt);
    const FakeAccounts::User *sender = service.accounts().user(p.senderId);
    message["sender_name"] = sender ? sender->name.toStdString() : std::string();
    message["message_kind"] = "card";
    // The card carries the id but no amount; the rest comes from the detail. An empty greeting is
    // replaced by the default here only, while detailFor returns it empty.
    message["card"] = Json{{"type", "red_packet"},
                           {"id", p.id},
                           {"greeting", p.greeting.isEmpty() ? std::string("恭喜发财，大吉大利") : p.greeting.toStdString()},
                           {"kind", p.kind.toStdString()}};
    return message;
}

// The request is counted before the lookup, so opening an unknown packet counts too. The right to
// open is read from can_open of detailFor, so the rule the client sees is the rule applied here.
Json FakePackets::openAs(std::int64_t id, const QString &userId)
{
    ++openRequests;
    Packet &p = packetOf(*this, Json{{"id", id}});
    const Json seen = detailFor(p, userId);
    // Once per user; who may not open it gets the packet as it stands.
    if (!jsonField(seen, "can_open").get<bool>() || p.shares.empty())
        return seen;
    const std::int64_t share = p.shares.back();
    p.shares.pop_back();
    p.claims.push_back({userId, share, packetNow()});
    // The last share closes the packet before the final detailFor, so the answer to that opener
    // already shows finished and the best mark.
    if (p.shares.empty()) {
        p.state = QStringLiteral("finished");
        p.finishedAt = packetNow();
    }
    packetLedger(FakeErrands::of(m_service), userId, p.currency, share, "领红包", QStringLiteral("红包 #%1").arg(p.id));
    return detailFor(p, userId);
}

// The handlers run after this function has returned, so they capture pointers to the service and
// the packets by value, not references to locals.
void registerPacketHandlers(FakeService &service)
{
    FakePackets *packets = &FakePackets::of(service);
    FakeService *svc = &service;
    const QString prefix = QStringLiteral("packet@qel_redpacket_packet_");
    service.on(prefix + "options", [svc](const FakeRequest &r) { return packetOptions(*svc, r.userId); }, true);
    service.on(
        prefix + "send", [svc, packets](const FakeRequest &r) { return sendPacket(*svc, *packets, r); }, true);
    service.on(
        prefix + "open", [packets](const FakeRequest &r) { return packets->openAs(jsonInt(jsonField(r.body, "id")), r.userId); },
        true);
    service.on(
        prefix + "detail",
        [packets](const FakeRequest &r) {
            // Counted ahead of packetOf, so a request that ends in PACKET_NOT_FOUND is included.
            ++packets->detailRequests;
            return packets->detailFor(packetOf(*packets, r.query), r.userId);
        },
        true);
    // Test and demo control (loopback): a packet past its 24 hours.
    service.onRaw(QStringLiteral("/_fake/packets/expire"), [packets](const QByteArray &, const QUrl &url) {
        // A missing or unreadable id becomes 0, which no packet has, and ends in 404, as does a
        // packet that is already finished or expired.
        const bool expired = packets->expire(QUrlQuery(url).queryItemValue(QStringLiteral("id")).toLongLong());
        return RawAnswer{expired ? 200 : 404, QByteArray::fromStdString(Json{{"expired", expired}}.dump()),
                         {{"Content-Type", "application/json"}}};
    });
}

} // namespace velmora::fake
