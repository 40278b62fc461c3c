/*
 * Keeps an account's call lease as one JSON record in the secure store and touches it one
 * operation at a time. Reading, writing and removing each pass a lambda to inJournalQueue, which
 * waits for the previous operation on the same store and record key before running it. The queues
 * are shared by the whole process and hold just the last operation of each key. Text read back
 * must pass decode to become a lease, while remove compares the record's fields itself.
 */
#include "calls/call_journal.h"

#include "core/api/format_exception.h"
#include "core/async/shared_result.h"
#include "core/storage/secure_store.h"

#include <QRegularExpression>
#include <map>

namespace velmora {

namespace {

// Operations on one record run one after another, also across journals sharing a store. An
// entry lives only while operations on it are queued, so a store that is gone leaves none.
using JournalTails = std::map<const SecureStore *, std::map<QString, SharedResult<>>>;

JournalTails &journalQueues()
{
    static JournalTails tails;
    return tails;
}

// Each call puts its own SharedResult in as the key's tail and waits for the one it replaced, so
// operations form a chain: with A, B and C queued on one key, B waits for A and C for B. A failure
// reaches only the operation's own caller, because release() resolves the result either way.
template <typename T, typename Op>
QCoro::Task<T> inJournalQueue(std::shared_ptr<SecureStore> store, QString key, Op op)
{
    auto &perKey = journalQueues()[store.get()];
    std::optional<SharedResult<>> previous;
    if (auto it = perKey.find(key); it != perKey.end())
        previous = it->second;
    SharedResult<> mine;
    perKey[key] = mine;
    // Looks the maps up afresh, since other operations may have changed or erased entries during
    // the wait. The entry goes only if it is still this operation's: once B has queued behind A, A
    // finds B's result there and leaves it.
    auto release = [store, key, mine]() mutable {
        mine.resolve();
        auto &all = journalQueues();
        auto s = all.find(store.get());
        if (s == all.end())
            return;
        if (auto k = s->second.find(key); k != s->second.end() && k->second == mine)
            s->second.erase(k);
        if (s->second.empty())
            all.erase(s);
    };
    if (previous) {
        try {
            co_await *previous;
        } catch (...) {
        }
    }
    try {
        if constexpr (std::is_void_v<T>) {
            co_await op();
            release();
        } else {
            T value = co_await op();
            release();
            co_return value;
        }
    } catch (...) {
        release();
        throw;
    }
}

const QRegularExpression &leaseKeyPattern()
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{32,128}$"));
    return pattern;
}

Json optionalText(const std::optional<QString> &text)
{
    return text ? toJson(*text) : Json(nullptr);
}

} // namespace

Json CallLease::toJson() const
{
    Json json = Json::object();
    // An id of 0 is written like any other, and decode accepts it.
    json["id"] = id;
    json["room"] = room;
    json["group"] = group;
    json["key"] = optionalText(key);
    json["reason"] = optionalText(reason);
    json["created"] = created;
    return json;
}

CallJournal::CallJournal(std::shared_ptr<SecureStore> store, QString accountKey)
    : m_store(std::move(store)), m_accountKey(std::move(accountKey))
{
}

QString CallJournal::recordKey() const
{
    return QStringLiteral("call_recovery_") + m_accountKey;
}

std::optional<CallLease> CallJournal::decode(const QString &text)
{
    const Json json = parseJson(text);
    if (!json.is_object())
        return std::nullopt;
    const auto field = [&json](const char *name) -> const Json * {
        auto it = json.find(name);
        return it == json.end() ? nullptr : &*it;
    };
    const Json *key = field("key");
    if (key && !key->is_string() && !key->is_null())
        return std::nullopt;
    const Json *id = field("id");
    // Accepts 0 to INT64_MAX. The JSON library keeps signed and unsigned integers apart, so both
    // forms are checked: -1 fails the first test, and 9223372036854775808 fails the second instead
    // of wrapping to a negative id.
    if (!id || !id->is_number_integer() || (!id->is_number_unsigned() && id->get<std::int64_t>() < 0) ||
        (id->is_number_unsigned() && id->get<std::uint64_t>() > std::uint64_t(INT64_MAX)))
        return std::nullopt;
    const Json *room = field("room");
    if (!room || !room->is_number_integer() || jsonInt(*room) <= 0)
        return std::nullopt;
    std::optional<QString> leaseKey;
    if (key && key->is_string()) {
        leaseKey = jsonText(*key);
        if (!leaseKeyPattern().match(*leaseKey).hasMatch())
            return std::nullopt;
    }
    const Json *group = field("group");
    if (!group || !group->is_boolean())
        return std::nullopt;
    std::optional<QString> reason;
    // An unknown reason is dropped rather than making the whole lease invalid.
    if (const Json *r = field("reason"); r && r->is_string()) {
        const QString value = jsonText(*r);
        if (value == QLatin1String("connection_failed") || value == QLatin1String("media_failed"))
            reason = value;
    }
    // A missing or null time becomes 0; any other value that is not an integer rejects the record.
    std::int64_t created = 0;
    if (const Json *c = field("created"); c && !c->is_null()) {
        if (!c->is_number_integer())
            return std::nullopt;
        created = jsonInt(*c);
    }
    return CallLease(group->get<bool>(), jsonInt(*id), jsonInt(*room), created, leaseKey, reason);
}

QCoro::Task<std::optional<CallLease>> CallJournal::read()
{
    // The operation holds its own store pointer and key, so it does not need the journal to
    // outlive the wait in the queue.
    std::shared_ptr<SecureStore> store = m_store;
    const QString key = recordKey();
    return inJournalQueue<std::optional<CallLease>>(
        store, key, [store, key]() -> QCoro::Task<std::optional<CallLease>> {
            const std::optional<QString> text = co_await store->read(key);
            if (!text)
                co_return std::nullopt;
            std::optional<CallLease> lease = decode(*text);
            // Deleting within the same turn keeps a queued write from landing between the check
            // and the removal, where it would be lost.
            if (!lease)
                co_await store->remove(key);
            co_return lease;
        });
}

QCoro::Task<> CallJournal::write(CallLease lease)
{
    std::shared_ptr<SecureStore> store = m_store;
    const QString key = recordKey();
    return inJournalQueue<void>(store, key, [store, key, lease]() -> QCoro::Task<> {
        co_await store->write(key, compactJsonText(lease.toJson()));
    });
}

QCoro::Task<> CallJournal::remove(CallLease lease)
{
    std::shared_ptr<SecureStore> store = m_store;
    const QString key = recordKey();
    return inJournalQueue<void>(store, key, [store, key, lease]() -> QCoro::Task<> {
        const std::optional<QString> text = co_await store->read(key);
        if (!text)
            co_return;
        const Json record = parseJson(*text);
        if (!record.is_object())
            throw FormatException(QStringLiteral("Call lease record is not an object"));
        const Json &recordKey = jsonField(record, "key");
        const std::optional<QString> storedKey =
            recordKey.is_string() ? std::optional<QString>(jsonText(recordKey)) : std::nullopt;
        const Json &group = jsonField(record, "group");
        const Json &room = jsonField(record, "room");
        // The id counts only for a lease without a key, since a keyed lease may have been noted
        // before its id was known: id 0 still matches a record with id 42 if key, room and group
        // agree. Without a key, 42 against 43 leaves the record alone. The reason and time are not
        // compared.
        const bool same = storedKey == lease.key && room.is_number_integer() && jsonInt(room) == lease.room &&
                          group.is_boolean() && group.get<bool>() == lease.group &&
                          (lease.key || jsonInt(jsonField(record, "id")) == lease.id);
        if (same)
            co_await store->remove(key);
    });
}

} // namespace velmora
