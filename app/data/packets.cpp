/*
 * Reads the service's packet answers into plain models and sends the four packet calls. Each
 * repository method awaits its call and hands the answer to a fromJson. At the top level an answer
 * that is no object throws a format error, while nested people, claims and currencies fall back to
 * an empty object, so one bad part does not lose the whole packet. Flags and optional texts go
 * through small helpers that fix what a missing or null value means.
 */
#include "data/packets.h"

#include "core/api/api_client.h"
#include "data/format_failure.h"
#include "data/json_fields.h"

#include <algorithm>
#include <limits>

namespace velmora {

namespace {

// Only the boolean true counts: "true", 1 or a missing key are false.
bool packetFlag(const Json &map, const char *key)
{
    const Json &v = jsonField(map, key);
    return v.is_boolean() && v.get<bool>();
}

// Null gives none and any other value a present text, even an empty one. The difference matters
// because look() tests only whether "mine" is present.
std::optional<QString> packetTextOrNone(const Json &map, const char *key)
{
    const Json &v = jsonField(map, key);
    if (v.is_null())
        return std::nullopt;
    return jsonText(v);
}

// Returns the argument itself, not a copy, so the answer must outlive the reading of its fields.
const Json &packetAnswer(const Json &value)
{
    if (!value.is_object())
        throwFormatError("Expected a JSON object");
    return value;
}

} // namespace

PacketPerson PacketPerson::fromJson(const Json &value)
{
    const Json &map = jsonObjectOrEmpty(value);
    // The values fill the struct by position, so they must follow the field order in the header;
    // swapping the two texts would still compile.
    return {jsonInt(jsonField(map, "id")), textAt(map, "name"), textAt(map, "avatar")};
}

PacketClaim PacketClaim::fromJson(const Json &value)
{
    const Json &map = jsonObjectOrEmpty(value);
    return {PacketPerson::fromJson(jsonField(map, "user")), textAt(map, "amount"),
            jsonInt(jsonField(map, "created_at")), packetFlag(map, "best")};
}

PacketDetail PacketDetail::fromJson(const Json &value)
{
    const Json &map = packetAnswer(value);
    PacketDetail d;
    d.id = jsonInt(jsonField(map, "id"));
    d.kind = textAt(map, "kind");
    d.state = textAt(map, "state");
    d.greeting = textAt(map, "greeting");
    d.currency = ErrandCurrency::fromJson(jsonObjectOrEmpty(jsonField(map, "currency")));
    d.amount = textAt(map, "amount");
    d.count = jsonInt(jsonField(map, "count"));
    d.claimedCount = jsonInt(jsonField(map, "claimed_count"));
    d.claimedAmount = textAt(map, "claimed_amount");
    d.refundedAmount = textAt(map, "refunded_amount");
    d.sender = PacketPerson::fromJson(jsonField(map, "sender"));
    // Set only for an object: PacketPerson::fromJson would make an empty person of a null, and the
    // optional could no longer say that there is no target.
    if (const Json &target = jsonField(map, "target"); target.is_object())
        d.target = PacketPerson::fromJson(target);
    d.isSender = packetFlag(map, "is_sender");
    d.mine = packetTextOrNone(map, "mine");
    d.canOpen = packetFlag(map, "can_open");
    for (const Json &claim : jsonMaps(jsonField(map, "claims")))
        d.claims.push_back(PacketClaim::fromJson(claim));
    return d;
}

bool PacketDetail::isGroup() const
{
    return kind == QLatin1String("lucky") || kind == QLatin1String("normal");
}

// The user's own share outranks the state: a finished packet with "mine" set gives "claimed", not
// "finished". A state other than the two tested gives none, just as "open" does.
std::optional<QString> PacketDetail::look() const
{
    if (mine)
        return QStringLiteral("claimed");
    if (state == QLatin1String("finished") || state == QLatin1String("expired"))
        return state;
    return std::nullopt;
}

PacketCurrency PacketCurrency::fromJson(const Json &value)
{
    const Json &map = jsonObjectOrEmpty(value);
    PacketCurrency c;
    c.code = textAt(map, "code");
    c.title = textAt(map, "title");
    c.symbol = textAt(map, "symbol");
    // 0 or less counts as whole units; beyond 18 places no minor unit fits in 64 bits.
    c.decimals = int(std::clamp<std::int64_t>(jsonInt(jsonField(map, "decimals")), 0, 18));
    c.balance = textAt(map, "balance");
    c.maxAmount = textAt(map, "max_amount");
    c.dailyLeft = packetTextOrNone(map, "daily_left");
    return c;
}

PacketOptions PacketOptions::fromJson(const Json &value)
{
    const Json &map = packetAnswer(value);
    PacketOptions o;
    for (const Json &c : jsonMaps(jsonField(map, "currencies")))
        o.currencies.push_back(PacketCurrency::fromJson(c));
    o.verified = packetFlag(map, "verified");
    o.hasPayPassword = packetFlag(map, "has_pay_password");
    o.greeting = textAt(map, "greeting");
    const std::int64_t chars = jsonInt(jsonField(map, "greeting_chars"));
    // Zero or a negative number falls back to 25, the same as the field's default. A large one is
    // capped before the cast, so 3000000000 becomes the largest int instead of wrapping.
    o.greetingChars = chars > 0 ? int(std::min<std::int64_t>(chars, std::numeric_limits<int>::max())) : 25;
    return o;
}

Json PacketSendRequest::body(const Json &proof) const
{
    Json b = Json::object();
    b["request_key"] = toJson(requestKey);
    b["room_id"] = roomId;
    b["kind"] = toJson(kind);
    b["currency"] = toJson(currency);
    b["amount"] = toJson(amount);
    b["count"] = count;
    if (targetId)
        b["target_id"] = *targetId;
    b["greeting"] = toJson(greeting);
    // Merged last, so a proof member with the name of a request member replaces it. A null proof,
    // or another that is no object, adds nothing.
    if (proof.is_object())
        for (auto it = proof.begin(); it != proof.end(); ++it)
            b[it.key()] = it.value();
    return b;
}

QCoro::Task<PacketOptions> PacketRepository::options() const
{
    auto calling = m_client->call(QStringLiteral("packet@qel_redpacket_packet_options"));
    co_return PacketOptions::fromJson(co_await std::move(calling));
}

QCoro::Task<PacketDetail> PacketRepository::detail(std::int64_t id) const
{
    Json query = Json::object();
    query["id"] = id;
    auto calling = m_client->call(QStringLiteral("packet@qel_redpacket_packet_detail"), QStringLiteral("GET"),
                                  std::move(query));
    co_return PacketDetail::fromJson(co_await std::move(calling));
}

// Sends the id in the body with an empty query, unlike detail(). The answer is read as a full
// packet, so the state after opening needs no second call.
QCoro::Task<PacketDetail> PacketRepository::open(std::int64_t id) const
{
    Json body = Json::object();
    body["id"] = id;
    auto calling = m_client->call(QStringLiteral("packet@qel_redpacket_packet_open"), QStringLiteral("POST"),
                                  Json::object(), std::move(body));
    co_return PacketDetail::fromJson(co_await std::move(calling));
}

QCoro::Task<PacketDetail> PacketRepository::send(PacketSendRequest request, Json proof) const
{
    auto calling = m_client->call(QStringLiteral("packet@qel_redpacket_packet_send"), QStringLiteral("POST"),
                                  Json::object(), request.body(proof));
    // The model has to hold copies of what it needs, since the awaited answer is a temporary that
    // ends with this statement.
    co_return PacketDetail::fromJson(co_await std::move(calling));
}

} // namespace velmora
