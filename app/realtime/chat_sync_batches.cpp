// Delivery batches, history pages, directory snapshots and read receipts of the sync engine.
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/async/shared_result.h"
#include "core/time/clock.h"
#include "data/address.h"
#include "data/application_directory.h"
#include "data/chat_interactions.h"
#include "data/local/address_store.h"
#include "data/local/application_store.h"
#include "data/repository.h"
#include "realtime/chat_sync.h"
#include "realtime/chat_sync_support.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_socket.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdint>

namespace velmora {

using namespace chatsync;

namespace chatsync {

// Accepts only JSON integers that fit a signed 64-bit value. 9223372036854775808 is one above the
// limit and gives no value instead of wrapping to a negative id; 5.0 and the string "5" give none
// either.
std::optional<std::int64_t> integer(const Json &value)
{
    if (value.is_number_integer() && !(value.is_number_unsigned() && value.get<std::uint64_t>() > INT64_MAX))
        return value.get<std::int64_t>();
    return std::nullopt;
}

// Surrounding blanks are allowed, so " 42 " gives 42. Text such as "4x", or a number too large for
// 64 bits, gives no value rather than 0, so callers can tell a bad number from a real zero.
std::optional<std::int64_t> textInt(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    bool ok = false;
    const qlonglong v = text->trimmed().toLongLong(&ok);
    return ok ? std::optional<std::int64_t>(v) : std::nullopt;
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// A string comes out bare, without JSON quotes, so that type names can be compared directly; other
// values come out as compact JSON.
QString valueText(const Json &value)
{
    if (value.is_string())
        return jsonText(value);
    return compactJsonText(value);
}

// Separates content that will fail again from failures that may pass. Only format and JSON errors
// count as unreadable; whatever else was thrown, such as a storage or network error, does not.
// handleBatch() and handleHistory() use the answer to decide whether an item may be dropped.
bool isUnreadable(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FormatException &) {
        return true;
    } catch (const Json::exception &) {
        return true;
    } catch (...) {
        return false;
    }
}

// The specific types are caught before std::exception, since that clause placed first would take
// those derived from it and lose their own text. Something that is not a std::exception still gets
// a fixed text, so logging a failure does not raise another.
QString errorText(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const FormatException &e) {
        return e.toString();
    } catch (const ApiException &e) {
        return e.toString();
    } catch (const RealtimeException &e) {
        return e.toString();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// All or nothing: a missing cache, text that does not parse, or a single room that cannot be
// decoded gives an empty list, not a partial one.
QList<Room> cachedRooms(const std::optional<QString> &directory)
{
    QList<Room> rooms;
    if (!directory)
        return rooms;
    try {
        const Json rooted = parseJson(*directory);
        const Json &list = jsonField(rooted, "rooms");
        if (!list.is_array())
            return {};
        for (const Json &room : list)
            rooms.append(Room::fromJson(room));
    } catch (...) {
        return {};
    }
    return rooms;
}

// Replaces whatever is stored under the message's interaction key. It writes through the caller's
// transaction, so it takes effect together with the caller's other changes.
void writeRecalledInteraction(ChatTransaction &t, std::int64_t roomId, std::int64_t messageId)
{
    t.putValue(interactionKey(roomId, messageId), compactJsonText(recalledInteraction(roomId, messageId)));
}

Json keyed(const char *key, Json value)
{
    Json object = Json::object();
    object[key] = std::move(value);
    return object;
}

// Starts a task nobody waits for and swallows its failure. The task is a parameter and not a
// capture: parameters live in the coroutine frame, while captures would die with the temporary
// lambda at the first suspension.
void detach(QCoro::Task<> task)
{
    [](QCoro::Task<> t) -> QCoro::Task<> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

// Unlike detach(), the caller still waits for the task to end; only its failure is dropped.
QCoro::Task<> ignoreFailure(QCoro::Task<> task)
{
    try {
        co_await std::move(task);
    } catch (...) {
    }
}

} // namespace chatsync

// Shortens a list of ids for the log. 5, 3, 4, 9, 9 is sorted to 3, 4, 5, 9, 9 and gives "3-5,9";
// an empty list gives "-". The list is taken by value so that sorting leaves the caller's order
// alone.
QString idRanges(QList<std::int64_t> ids)
{
    if (ids.isEmpty())
        return QStringLiteral("-");
    std::sort(ids.begin(), ids.end());
    QStringList runs;
    qsizetype i = 0;
    while (i < ids.size()) {
        qsizetype j = i;
        // Equal neighbours stay in the run, so duplicates do not split it. The + 1 cannot
        // overflow: it is reached only when the next id differs, and in sorted order that id is
        // larger.
        while (j + 1 < ids.size() && (ids[j + 1] == ids[j] || ids[j + 1] == ids[j] + 1))
            ++j;
        // Compares the values and not the positions, so a run of 9, 9 prints as "9" and not "9-9".
        runs << (ids[i] == ids[j] ? QString::number(ids[i])
                                  : QString::number(ids[i]) + QLatin1Char('-') + QString::number(ids[j]));
        i = j + 1;
    }
    return runs.join(QLatin1Char(','));
}

// ---- batches and pages

QCoro::Task<bool> ChatSync::waitSubscribed()
{
    auto self = shared_from_this();
    if (m_subscribed) {
        // Copied because m_subscribed may be replaced while this waits; the wait then still ends
        // with the subscription it began with. A failed subscription answers false, and so does an
        // engine closed in the meantime.
        SharedResult<bool> outcome = *m_subscribed;
        if (!(co_await outcome))
            co_return false;
    }
    co_return !m_closed;
}

// Handles the deliveries one after another, gathers the ids that may be acknowledged and sends
// them in a single request. With deliveries 11, 12 and 13, where 12 cannot be read and 13 fails to
// store, 11 and 12 are acknowledged.
QCoro::Task<> ChatSync::handleBatch(Json event)
{
    auto self = shared_from_this();
    if (!(co_await waitSubscribed()))
        co_return;
    // Refers into the event, which the coroutine frame owns, so it stays valid across the awaits
    // as long as the event is neither moved nor changed.
    const Json &list = jsonField(event, "list");
    // A missing or oversized list fails as a whole, before an item is handled or acknowledged.
    if (!list.is_array() || list.size() > static_cast<std::size_t>(kMaxBatch)) {
        log(QStringLiteral("batch rejected: invalid list"));
        throw FormatException(QStringLiteral("Invalid delivery batch"));
    }
    QList<QPair<QString, int>> types;
    QList<std::int64_t> messages;
    Json acked = Json::array();
    QStringList failures;
    std::exception_ptr unexpected;
    try {
        for (const Json &item : list) {
            if (m_closed)
                break;
            // Declared outside the inner try so that the handler can still tell which delivery
            // failed.
            std::optional<std::int64_t> delivery;
            try {
                delivery = integer(jsonField(item, "delivery_id"));
                if (!item.is_object() || !delivery || *delivery <= 0) {
                    // Without the reset, an id of 0 or below would still be set when the handler
                    // runs and would be acknowledged as an unreadable item.
                    delivery.reset();
                    throw FormatException(QStringLiteral("Invalid delivery item"));
                }
                const Json &inner = jsonField(item, "event");
                if (!inner.is_object())
                    throw FormatException(QStringLiteral("Invalid delivery item"));
                const QString type = valueText(jsonField(inner, "type"));
                auto counted = std::find_if(types.begin(), types.end(), [&](const auto &p) { return p.first == type; });
                if (counted == types.end())
                    types.append({type, 1});
                else
                    ++counted->second;
                if (type == QLatin1String("chat_message"))
                    if (const auto id = integer(jsonField(inner, "message_id")))
                        messages.append(*id);
                co_await handleEvent(inner, true);
                // Added only after the event was handled to its end. If the engine closed during
                // the await, the handling may have been cut short, so the id is left out.
                if (!m_closed)
                    acked.push_back(*delivery);
            } catch (...) {
                // An item that can never be read would come back with every sync start and
                // hold up everything queued behind it, so it is acknowledged and dropped; a
                // failure to store it stays unacknowledged and is delivered again.
                const std::exception_ptr failure = std::current_exception();
                if (delivery && !m_closed && isUnreadable(failure))
                    acked.push_back(*delivery);
                // Three texts at most, which keeps the log line short when a full batch fails for
                // the same reason.
                if (failures.size() < 3)
                    failures << shortErrorText(errorText(failure));
            }
        }
    } catch (...) {
        // Held back until the log line and the acknowledgement are out, so that deliveries already
        // handled are still acknowledged; it is thrown again at the end.
        unexpected = std::current_exception();
    }
    QString line = QStringLiteral("batch n=%1").arg(list.size());
    for (const auto &[type, count] : types)
        line += QLatin1Char(' ') + type + QLatin1Char(':') + QString::number(count);
    if (!messages.isEmpty())
        line += QStringLiteral(" messages=") + idRanges(messages);
    line += QStringLiteral(" ack=") + QString::number(acked.size());
    if (!failures.isEmpty())
        line += QStringLiteral(" failed: ") + failures.join(QStringLiteral(" | "));
    log(line);
    if (!m_closed && !acked.empty() && online())
        co_await link().request(QStringLiteral("app_sync_ack"), keyed("delivery_ids", acked));
    if (unexpected)
        std::rethrow_exception(unexpected);
}

// Takes one history page through four stages: check the whole page, prepare its messages, write
// them in one transaction, then acknowledge the page by its token. An exception in an earlier
// stage prevents the acknowledgement.
QCoro::Task<> ChatSync::handleHistory(Json event)
{
    auto self = shared_from_this();
    if (!(co_await waitSubscribed()))
        co_return;
    static const QRegularExpression tokenPattern(QStringLiteral("^[a-f0-9]{64}$"));
    const Json &tokenValue = jsonField(event, "token");
    const auto through = integer(jsonField(event, "through"));
    const Json &list = jsonField(event, "list");
    const QString token = tokenValue.is_string() ? jsonText(tokenValue) : QString();
    // The token must be 64 lower-case hexadecimal characters and "through" must not be negative.
    // These checks come first because the lines below dereference through and index the list.
    if (!tokenValue.is_string() || !tokenPattern.match(token).hasMatch() || !through || *through < 0 ||
        !list.is_array() || list.size() > static_cast<std::size_t>(kMaxBatch)) {
        log(QStringLiteral("history page rejected: invalid batch"));
        throw FormatException(QStringLiteral("Invalid archive batch"));
    }
    const QString shortToken = token.left(8);
    QList<std::int64_t> ids;
    // Starting at 0 also refuses ids that are not positive. Ids must rise strictly and stay within
    // "through": with through 50, the ids 10, 20, 20 fail at the third, since 20 is not above 20.
    std::int64_t last = 0;
    for (const Json &item : list) {
        const auto id = integer(jsonField(item, "message_id"));
        if (!item.is_object() || jsonField(item, "type") != Json("chat_message") || !id || *id <= last ||
            *id > *through) {
            log(QStringLiteral("history page %1 rejected: out-of-order or out-of-range message after %2 (through %3)")
                    .arg(shortToken)
                    .arg(last)
                    .arg(*through));
            throw FormatException(QStringLiteral("Invalid archive message"));
        }
        last = *id;
        ids.append(*id);
    }

    // Decrypting may ask the service; it all happens before the page's transaction opens.
    // A message that cannot be read is skipped alone before anything is written: it would
    // never read better, and failing the page for it would bring the page back for ever.
    std::vector<Prepared> prepared;
    QList<std::int64_t> preparedIds;
    QList<std::int64_t> unreadable;
    QString firstUnreadable;
    prepared.reserve(list.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const Json &item = list[static_cast<std::size_t>(i)];
        try {
            // preparePlain() needs no await; only a message for which it returns nothing takes the
            // asynchronous way.
            if (std::optional<Prepared> plain = preparePlain(item))
                prepared.push_back(std::move(*plain));
            else
                prepared.push_back(co_await prepareMessage(item));
            // Added only once the message is in prepared, so both lists keep the same indexes. The
            // write stage relies on this to name a message it had to skip.
            preparedIds.append(ids[i]);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            // A failure that is not about the content, such as a lost connection while decrypting,
            // ends the page before anything is written and leaves it unacknowledged.
            if (!isUnreadable(failure))
                throw;
            unreadable.append(ids[i]);
            if (firstUnreadable.isEmpty())
                firstUnreadable = shortErrorText(errorText(failure));
        }
        if (m_closed)
            throw SyncStateException(QStringLiteral("Account closed during archive sync"));
    }
    struct Outcome {
        std::vector<Stored> stored;
        QList<std::int64_t> skipped;
        QString firstSkipped;
    };
    if (m_closed)
        throw SyncStateException(QStringLiteral("Account closed during archive sync"));
    // The lambda may capture by reference because this coroutine stays suspended, with its locals
    // intact, until the transaction is done.
    Outcome outcome = co_await m_database->transaction([&](ChatTransaction &t) {
        Outcome out;
        out.stored.reserve(prepared.size());
        // A page whose messages all store takes one savepoint instead of one per message;
        // otherwise that savepoint is undone and the page written again message by message,
        // which writes exactly what it would have written at first.
        try {
            t.nested([&](ChatTransaction &whole) {
                for (const Prepared &message : prepared)
                    out.stored.push_back(writePrepared(whole, message, true, false, false));
            });
            return out;
        } catch (...) {
            // These results belong to writes that were just undone. Left in place, they would be
            // reported a second time next to those of the loop below.
            out.stored.clear();
        }
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            try {
                out.stored.push_back(writePrepared(t, prepared[i], true, false));
            } catch (...) {
                out.skipped.append(preparedIds[static_cast<qsizetype>(i)]);
                if (out.firstSkipped.isEmpty())
                    out.firstSkipped = shortErrorText(errorText(std::current_exception()));
            }
        }
        // One bad message out of three is skipped and the page goes on, but if all three fail the
        // cause is probably not the messages, so the page fails and is not acknowledged. A page
        // with nothing prepared passes this test.
        if (!prepared.empty() && out.skipped.size() == static_cast<qsizetype>(prepared.size()))
            throw SyncStateException(QStringLiteral("Archive page failed: ") + out.firstSkipped);
        return out;
    });
    // Unreadable messages join the report only now, so they do not count towards the test for a
    // page that failed entirely. The text of a storage failure takes precedence over theirs.
    if (!unreadable.isEmpty()) {
        if (outcome.firstSkipped.isEmpty())
            outcome.firstSkipped = firstUnreadable;
        outcome.skipped += unreadable;
    }
    // Runs after the transaction, so follow-up work is done only for messages that are really
    // stored.
    for (const Stored &stored : outcome.stored)
        co_await afterStore(stored, true);

    QString line = QStringLiteral("history page %1 n=%2 ids=%3 through=%4 complete=%5")
                       .arg(shortToken)
                       .arg(list.size())
                       .arg(idRanges(ids))
                       .arg(*through)
                       .arg(valueText(jsonField(event, "complete")));
    if (!outcome.skipped.isEmpty())
        line += QStringLiteral(" skipped=%1 (%2)").arg(idRanges(outcome.skipped), outcome.firstSkipped);
    log(line);
    // The token stands for the whole page, so this also covers the skipped messages. It is sent
    // only after the transaction has succeeded.
    if (!m_closed && online())
        co_await link().request(QStringLiteral("app_sync_history_ack"), keyed("token", toJson(token)));
    // The page may have brought messages into the room on screen, so its read position is worked
    // out again.
    if (!m_closed && m_activeRoom && m_foreground)
        co_await markRoomRead(*m_activeRoom);
}

// ---- directory snapshot

QCoro::Task<> ChatSync::applySnapshot(Json event)
{
    auto self = shared_from_this();
    const auto version = integer(jsonField(event, "version"));
    const Json &directory = jsonField(event, "directory");
    const Json &contacts = jsonField(event, "contacts");
    if (!version || *version <= 0 || !directory.is_object() || !contacts.is_array())
        throw FormatException(QStringLiteral("Invalid directory snapshot"));
    const Json &rooms = jsonField(directory, "rooms");
    const Json &people = jsonField(directory, "people");
    bool complete = rooms.is_array() && people.is_object() && contacts.size() == 2;
    // The loops run only when the outer shapes are right. Once complete is false, the && stops
    // further decoding of contacts and rooms.
    if (complete) {
        for (const Json &side : contacts) {
            if (!side.is_array()) {
                complete = false;
                break;
            }
            for (const Json &contact : side)
                complete = complete && contact.is_object() && Contact::fromJson(contact).id > 0;
        }
        for (const Json &room : rooms)
            complete = complete && room.is_object() && Room::fromJson(room).id > 0;
    }
    if (!complete)
        throw FormatException(QStringLiteral("Incomplete directory snapshot"));
    // The keys of people are ids written as text, so "42" passes and "4x" is refused; each value
    // must be an object.
    for (auto it = people.begin(); it != people.end(); ++it)
        if (!textInt(QString::fromStdString(it.key())) || !it.value().is_object())
            throw FormatException(QStringLiteral("Invalid people snapshot"));
    // A snapshot without groups is treated as one with an empty set, and the transaction below
    // then removes the cached groups.
    const Json groups = event.contains("groups") ? event["groups"] : Json::object();
    if (!groups.is_object())
        throw FormatException(QStringLiteral("Invalid group snapshot"));
    const bool hasApplications = event.contains("applications");
    const bool hasAddresses = event.contains("addresses");
    // Decoded only for the exception it may throw; the result is dropped. Bad content thus stops
    // the snapshot before the transaction starts.
    if (hasApplications)
        (void)ApplicationDirectory::fromJson(event["applications"]);
    if (hasAddresses)
        (void)decodeAddresses(event["addresses"]);
    // Key and content must name the same group: an entry under "7" whose details carry id 8 is
    // refused, because it would be cached under the wrong key.
    for (auto it = groups.begin(); it != groups.end(); ++it)
        if (!it.value().is_object() ||
            QString::number(GroupDetails::fromJson(it.value()).id) != QString::fromStdString(it.key()))
            throw FormatException(QStringLiteral("Invalid group snapshot"));

    co_await m_database->transaction([&](ChatTransaction &t) {
        // Applications and addresses are handed to their stores with the version before the
        // directory's own version test, so they get there even when the directory part is skipped.
        if (hasApplications)
            LocalApplicationStore::save(t, *version, event["applications"]);
        if (hasAddresses)
            LocalAddressStore::save(t, *version, event["addresses"]);
        // A stored version of 12 stops snapshots 12 and 11 and lets 13 through. A missing or
        // unreadable stored version counts as 0, which any accepted snapshot exceeds.
        if (textInt(t.readValue(kDirectoryVersionKey)).value_or(0) >= *version)
            return;
        t.putValue(kDirectoryCacheKey, compactJsonText(directory));
        t.putValue(kContactsCacheKey, compactJsonText(contacts));
        // The key read is the key deleted: a cached value naming another group (or none) must
        // neither delete that group's entry nor stay behind itself.
        const QStringList cachedGroups = t.valuesWithPrefix(kGroupCachePrefix).keys();
        const qsizetype prefixLength = static_cast<qsizetype>(qstrlen(kGroupCachePrefix));
        for (const QString &key : cachedGroups)
            if (!groups.contains(key.mid(prefixLength).toStdString()))
                t.deleteValue(key);
        for (auto it = groups.begin(); it != groups.end(); ++it)
            t.putValue(QLatin1String(kGroupCachePrefix) + QString::fromStdString(it.key()),
                       compactJsonText(it.value()));
        // Pins are checked here and not up front. A bad one leaves the transaction with an
        // exception, so the new version below is not recorded.
        const Json pins = event.contains("pins") ? event["pins"] : Json::array();
        if (!pins.is_array())
            throw FormatException(QStringLiteral("Invalid directory snapshot"));
        for (const Json &pin : pins) {
            if (!pin.is_object())
                throw FormatException(QStringLiteral("Invalid directory snapshot"));
            saveInteraction(t, pin);
        }
        // Written in the same transaction as the content it describes, so the version cannot get
        // ahead of the cached directory.
        t.putValue(kDirectoryVersionKey, QString::number(*version));
    });
    if (m_closed)
        co_return;
    QList<Room> refreshed = co_await m_refreshDirectory();
    if (m_closed)
        co_return;
    setRooms(std::move(refreshed));
    // A copy, because handling an event may change m_rooms during the await and invalidate the
    // loop's iterators.
    const QList<Room> replay = m_rooms;
    for (const Room &room : replay) {
        if (m_closed)
            co_return;
        // Each room's read position takes the same way as a chat_read event from the server, so
        // both are applied by the same code.
        Json read = keyed("type", "chat_read");
        read["room_id"] = room.id;
        read["message_id"] = room.readMessageId;
        co_await handleEvent(std::move(read));
    }
}

// ---- read receipts

QCoro::Task<> ChatSync::markRoomRead(std::int64_t roomId)
{
    auto self = shared_from_this();
    auto mark = [roomId](ChatTransaction &t) {
        const std::int64_t position = t.readableThrough(roomId);
        const std::int64_t marker = t.readMarker(roomId);
        bool cleared = false;
        // With sealed messages after the marker the room is not marked read, and its notifications
        // are not withdrawn either. A receipt may still be queued below.
        if (!t.hasSealedAfter(roomId, marker)) {
            t.markRoomRead(roomId);
            cleared = true;
        }
        // With the marker at 40 and a readable position of 55, a receipt for 55 is queued; at
        // equal positions there is nothing to report. The key holds only the room id, so a newer
        // receipt replaces the older one.
        if (position > marker) {
            Json pending{{"room_id", roomId}, {"message_id", position}};
            t.putValue(QLatin1String(kReadPendingPrefix) + QString::number(roomId), compactJsonText(pending));
        }
        return cleared;
    };
    const bool marked = co_await m_database->transaction(std::move(mark));
    if (marked && !m_closed)
        m_roomsRead.add(roomId);
    co_await flushReadReceipts();
}

void ChatSync::scheduleReadRetry(std::chrono::milliseconds delay)
{
    std::weak_ptr<ChatSync> weak = weak_from_this();
    // The engine holds a single retry timer, so this assignment replaces the previous one. The
    // weak pointer keeps a waiting timer from prolonging the engine's life.
    m_readRetryTimer = m_clock.singleShot(delay, [weak] {
        if (auto engine = weak.lock())
            detach(engine->flushReadReceipts());
    });
}

// Sends the queued receipts, with one loop at work at a time. Each receipt goes to the service
// first, is then applied to the local database, and leaves the queue in that same transaction.
QCoro::Task<> ChatSync::flushReadReceipts()
{
    auto self = shared_from_this();
    // Set before the early return on purpose: a call that arrives during a running flush leaves
    // its request here, and the running loop makes another pass for it.
    m_flushRequested = true;
    if (m_closed || !online() || m_flushing)
        co_return;
    m_flushing = true;
    m_readRetryTimer.reset();
    // Receipts the service refused in this flush; later passes do not ask again.
    QSet<QString> refused;
    try {
        for (;;) {
            if (!m_flushRequested || m_closed || !online()) {
                m_readFailures = 0;
                break;
            }
            // Cleared before the receipts are read. Clearing it afterwards would lose a request
            // made during the read, and its receipt would wait for some later flush.
            m_flushRequested = false;
            const QMap<QString, QString> pending = co_await m_database->valuesWithPrefix(kReadPendingPrefix);
            for (auto it = pending.cbegin(); it != pending.cend(); ++it) {
                const QString &value = it.value();
                // Compared by the stored text, which includes the position: after a refusal at
                // message 40, a newer receipt for 41 in the same room is still tried in this
                // flush.
                if (refused.contains(value))
                    continue;
                const Json record = parseJson(value);
                const std::int64_t room = jsonInt(jsonField(record, "room_id"));
                const std::int64_t message = jsonInt(jsonField(record, "message_id"));
                const bool known = std::any_of(m_rooms.cbegin(), m_rooms.cend(),
                                               [room](const Room &r) { return r.id == room; });
                // Skipped, not deleted: a receipt for a room missing from the list stays stored
                // and can go out once the room is known.
                if (message < 1 || !known)
                    continue;
                // A position already applied needs no request and goes straight to the local
                // update, which also clears the queued receipt. A room without an entry counts as
                // 0.
                if (m_appliedReads.value(room) < message) {
                    // A refusal of one room's receipt leaves it queued for the next flush and
                    // goes on with the other rooms; only a rejected session stops the pass.
                    bool wasRefused = false;
                    try {
                        co_await m_repository->markChatRead(room, message);
                    } catch (const ApiException &e) {
                        // A network failure, a 5xx answer or a rejected session goes to the outer
                        // handler and ends the pass. Another refusal, a 404 for instance, concerns
                        // only this receipt.
                        if (e.isNetworkFailure() || (e.status() && *e.status() >= 500) || e.isAuthFailure())
                            throw;
                        wasRefused = true;
                    }
                    if (wasRefused) {
                        refused.insert(value);
                        continue;
                    }
                }
                if (m_closed) {
                    // This return bypasses the reset at the end of the method, so the flag has to
                    // be cleared here.
                    m_flushing = false;
                    co_return;
                }
                const std::int64_t me = m_user.id;
                auto apply = [room, message, me](ChatTransaction &t) {
                    t.applyReadThrough(room, message, me);
                    const QString key = QLatin1String(kReadPendingPrefix) + QString::number(room);
                    // Read again because a newer receipt may have been stored while the request
                    // was out. After sending 40, a stored 40 is deleted but a stored 45 stays for
                    // the next pass.
                    if (const auto stored = t.readValue(key))
                        if (jsonInt(jsonField(parseJson(*stored), "message_id")) <= message)
                            t.deleteValue(key);
                };
                co_await m_database->transaction(std::move(apply));
                raiseApplied(room, message);
            }
        }
    } catch (...) {
        if (!m_closed && online()) {
            bool retry = true;
            try {
                // Throws the current exception again just to find its type. Failures other than
                // ApiException, such as one from the database, keep retry at true; a rejected
                // session does not, since waiting would not mend it.
                throw;
            } catch (const ApiException &e) {
                retry = e.isNetworkFailure() || (e.status() && *e.status() >= 500);
            } catch (...) {
            }
            if (retry) {
                const int n = m_readFailures++;
                // The wait doubles with each failure in a row: 5, 10, 20, 40 and then 80 seconds,
                // where the min() holds it. The count returns to 0 when a flush leaves its loop
                // normally.
                scheduleReadRetry(std::chrono::seconds(5 << std::min(n, 4)));
            }
        }
    }
    m_flushing = false;
}

} // namespace velmora
