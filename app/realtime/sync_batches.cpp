/*
 * Applies three kinds of sync event to the local account: delivery batches, archive pages and
 * directory snapshots. A batch goes item by item through m_dispatch and is acknowledged by
 * delivery number; a page is prepared, written in one transaction and acknowledged by its token; a
 * snapshot is checked, saved and then shown through m_refreshDirectory and m_setRooms.
 * Acknowledgements go out only after storing, so that work cut short is not reported as done. All
 * three share m_ctx, whose closed flag can change during an await and is therefore tested again
 * along the way.
 */
#include "realtime/sync_batches.h"

#include "core/api/format_exception.h"
#include "data/address.h"
#include "data/application_directory.h"
#include "data/chat_interactions.h"
#include "data/local/address_store.h"
#include "data/local/application_store.h"
#include "data/local/chat_database.h"
#include "realtime/chat_sync_support.h"
#include "realtime/read_receipts.h"
#include "realtime/realtime_socket.h"
#include "realtime/sync_connection.h"
#include "realtime/sync_context.h"
#include "realtime/sync_message_store.h"

#include <QRegularExpression>
#include <algorithm>
#include <cstdint>
#include <vector>

namespace velmora {

using namespace chatsync;

// The callbacks are the way out of this class: m_dispatch applies a single event,
// m_refreshDirectory returns the rooms and m_setRooms takes them over.
SyncBatches::SyncBatches(SyncContext &context, SyncConnection &connection, SyncMessageStore &messages,
                         ReadReceipts &receipts, Dispatch dispatch, RefreshDirectory refreshDirectory,
                         SetRooms setRooms)
    : m_ctx(context), m_connection(connection), m_messages(messages), m_receipts(receipts),
      m_dispatch(std::move(dispatch)), m_refreshDirectory(std::move(refreshDirectory)), m_setRooms(std::move(setRooms))
{
}

// One bad item does not stop the others: each has its own handler, and only the numbers gathered
// in acked are confirmed at the end. Without a subscription the batch is left unacknowledged.
QCoro::Task<> SyncBatches::handleBatch(Json event)
{
    const auto hold = m_ctx.hold();
    if (!(co_await m_connection.waitSubscribed()))
        co_return;
    // Refers into event, which is taken by value and so lives in this frame across the awaits.
    const Json &list = jsonField(event, "list");
    // An oversized list is refused whole, before any item is applied or acknowledged.
    if (!list.is_array() || list.size() > static_cast<std::size_t>(kMaxBatch)) {
        m_ctx.log(QStringLiteral("batch rejected: invalid list"));
        throw FormatException(QStringLiteral("Invalid delivery batch"));
    }
    // A list and not a map, so the log names the types in the order they first appeared.
    QList<QPair<QString, int>> types;
    QList<std::int64_t> messages;
    Json acked = Json::array();
    QStringList failures;
    // Holds what escapes the handling of single items, so that the items already applied are still
    // acknowledged before it is thrown on.
    std::exception_ptr unexpected;
    try {
        for (const Json &item : list) {
            if (m_ctx.closed)
                break;
            // Declared outside the try, so the handler can tell whether there is a number to
            // acknowledge.
            std::optional<std::int64_t> delivery;
            try {
                delivery = integer(jsonField(item, "delivery_id"));
                if (!item.is_object() || !delivery || *delivery <= 0) {
                    // A number such as 0 or -3 must not be acknowledged. An item with a valid
                    // number but no event object keeps it and may still be dropped by the handler.
                    delivery.reset();
                    throw FormatException(QStringLiteral("Invalid delivery item"));
                }
                const Json &inner = jsonField(item, "event");
                if (!inner.is_object())
                    throw FormatException(QStringLiteral("Invalid delivery item"));
                const QString type = valueText(jsonField(inner, "type"));
                // Counted before the dispatch, so the totals include items that fail.
                auto counted = std::find_if(types.begin(), types.end(), [&](const auto &p) { return p.first == type; });
                if (counted == types.end())
                    types.append({type, 1});
                else
                    ++counted->second;
                if (type == QLatin1String("chat_message"))
                    if (const auto id = integer(jsonField(inner, "message_id")))
                        messages.append(*id);
                // Awaited one by one, which keeps the order of the list.
                co_await m_dispatch(inner, true);
                // If the account closed during the dispatch, the item stays unacknowledged even
                // though the call returned.
                if (!m_ctx.closed)
                    acked.push_back(*delivery);
            } catch (...) {
                // An item that can never be read would come back with every sync start and
                // hold up everything queued behind it, so it is acknowledged and dropped; a
                // failure to store it stays unacknowledged and is delivered again.
                const std::exception_ptr failure = std::current_exception();
                if (delivery && !m_ctx.closed && isUnreadable(failure))
                    acked.push_back(*delivery);
                // The first three texts are enough for the log and keep a batch full of failures
                // from flooding it.
                if (failures.size() < 3)
                    failures << shortErrorText(errorText(failure));
            }
        }
    } catch (...) {
        unexpected = std::current_exception();
    }
    // Three chat_read items, one of which could not be stored, give "batch n=3 chat_read:3 ack=2
    // failed: " and the error text.
    QString line = QStringLiteral("batch n=%1").arg(list.size());
    for (const auto &[type, count] : types)
        line += QLatin1Char(' ') + type + QLatin1Char(':') + QString::number(count);
    if (!messages.isEmpty())
        line += QStringLiteral(" messages=") + idRanges(messages);
    line += QStringLiteral(" ack=") + QString::number(acked.size());
    if (!failures.isEmpty())
        line += QStringLiteral(" failed: ") + failures.join(QStringLiteral(" | "));
    m_ctx.log(line);
    // Offline or closed, nothing is sent and the items remain unacknowledged.
    if (!m_ctx.closed && !acked.empty() && m_ctx.online())
        co_await m_ctx.link().request(QStringLiteral("app_sync_ack"), keyed("delivery_ids", acked));
    if (unexpected)
        std::rethrow_exception(unexpected);
}

// A page has one token for all its messages, so it is confirmed or left as a whole; messages that
// were skipped are named in the log and do not hold the token back.
QCoro::Task<> SyncBatches::handleHistory(Json event)
{
    const auto hold = m_ctx.hold();
    if (!(co_await m_connection.waitSubscribed()))
        co_return;
    // Static, so the pattern is built once and reused for later pages.
    static const QRegularExpression tokenPattern(QStringLiteral("^[a-f0-9]{64}$"));
    const Json &tokenValue = jsonField(event, "token");
    // Zero is allowed but fits only an empty page, as ids must be above 0 and no higher than this
    // bound.
    const auto through = integer(jsonField(event, "through"));
    const Json &list = jsonField(event, "list");
    const QString token = tokenValue.is_string() ? jsonText(tokenValue) : QString();
    if (!tokenValue.is_string() || !tokenPattern.match(token).hasMatch() || !through || *through < 0 ||
        !list.is_array() || list.size() > static_cast<std::size_t>(kMaxBatch)) {
        m_ctx.log(QStringLiteral("history page rejected: invalid batch"));
        throw FormatException(QStringLiteral("Invalid archive batch"));
    }
    const QString shortToken = token.left(8);
    QList<std::int64_t> ids;
    std::int64_t last = 0;
    for (const Json &item : list) {
        // Ids must rise strictly. With through at 20, the ids 5, 9, 9 fail at the second 9, and 5,
        // 21 fail at 21.
        const auto id = integer(jsonField(item, "message_id"));
        if (!item.is_object() || jsonField(item, "type") != Json("chat_message") || !id || *id <= last ||
            *id > *through) {
            m_ctx.log(QStringLiteral("history page %1 rejected: out-of-order or out-of-range message after %2 (through %3)")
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
    std::vector<SyncMessageStore::Prepared> prepared;
    // Runs in step with prepared, not with ids. If 6 of the ids 5, 6, 7 is unreadable, prepared[1]
    // is message 7 and only preparedIds[1] says so.
    QList<std::int64_t> preparedIds;
    QList<std::int64_t> unreadable;
    QString firstUnreadable;
    prepared.reserve(list.size());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        // The same index fits both lists, because the check above added one id per item.
        const Json &item = list[static_cast<std::size_t>(i)];
        try {
            // Messages that preparePlain() can handle take no await; the rest go through
            // prepareMessage().
            if (std::optional<SyncMessageStore::Prepared> plain = SyncMessageStore::preparePlain(item))
                prepared.push_back(std::move(*plain));
            else
                prepared.push_back(co_await m_messages.prepareMessage(item));
            preparedIds.append(ids[i]);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            // Any other failure abandons the page before a row is written and without an
            // acknowledgement.
            if (!isUnreadable(failure))
                throw;
            unreadable.append(ids[i]);
            if (firstUnreadable.isEmpty())
                firstUnreadable = shortErrorText(errorText(failure));
        }
        // Tested after each message, as the account may close while one is being prepared.
        if (m_ctx.closed)
            throw SyncStateException(QStringLiteral("Account closed during archive sync"));
    }
    struct Outcome {
        std::vector<SyncStored> stored;
        QList<std::int64_t> skipped;
        QString firstSkipped;
    };
    // Needed for an empty page, where the loop above never reaches its own test.
    if (m_ctx.closed)
        throw SyncStateException(QStringLiteral("Account closed during archive sync"));
    Outcome outcome = co_await m_ctx.database->transaction([&](ChatTransaction &t) {
        Outcome out;
        out.stored.reserve(prepared.size());
        // A page whose messages all store takes one savepoint instead of one per message;
        // otherwise that savepoint is undone and the page written again message by message,
        // which writes exactly what it would have written at first.
        try {
            t.nested([&](ChatTransaction &whole) {
                for (const SyncMessageStore::Prepared &message : prepared)
                    out.stored.push_back(m_messages.writePrepared(whole, message, true, false, false));
            });
            return out;
        } catch (...) {
            // These entries describe rows that were just undone; kept, they would reach
            // afterStore() a second time.
            out.stored.clear();
        }
        for (std::size_t i = 0; i < prepared.size(); ++i) {
            try {
                out.stored.push_back(m_messages.writePrepared(t, prepared[i], true, false));
            } catch (...) {
                // Only the failing message is recorded, and the loop goes on with the next one.
                out.skipped.append(preparedIds[static_cast<qsizetype>(i)]);
                if (out.firstSkipped.isEmpty())
                    out.firstSkipped = shortErrorText(errorText(std::current_exception()));
            }
        }
        // Two failures out of three let the page pass, three out of three throw and so prevent the
        // acknowledgement. A page with nothing prepared is no failure.
        if (!prepared.empty() && out.skipped.size() == static_cast<qsizetype>(prepared.size()))
            throw SyncStateException(QStringLiteral("Archive page failed: ") + out.firstSkipped);
        return out;
    });
    if (!unreadable.isEmpty()) {
        // A write failure takes precedence in the log; the text of an unreadable message is used
        // only when there was none.
        if (outcome.firstSkipped.isEmpty())
            outcome.firstSkipped = firstUnreadable;
        outcome.skipped += unreadable;
    }
    // Runs once the transaction is over, in page order and only for messages that were stored.
    for (const SyncStored &stored : outcome.stored)
        co_await m_messages.afterStore(stored, true);

    QString line = QStringLiteral("history page %1 n=%2 ids=%3 through=%4 complete=%5")
                       .arg(shortToken)
                       .arg(list.size())
                       .arg(idRanges(ids))
                       .arg(*through)
                       .arg(valueText(jsonField(event, "complete")));
    // Both values go in with one arg() call, so a percent sign and digit inside an inserted text
    // is not taken for a placeholder.
    if (!outcome.skipped.isEmpty())
        line += QStringLiteral(" skipped=%1 (%2)").arg(idRanges(outcome.skipped), outcome.firstSkipped);
    m_ctx.log(line);
    if (!m_ctx.closed && m_ctx.online())
        co_await m_ctx.link().request(QStringLiteral("app_sync_history_ack"), keyed("token", toJson(token)));
    // The page may have added messages to the open room; without the foreground test they would be
    // marked read while nobody is looking.
    if (!m_ctx.closed && m_ctx.activeRoom && m_ctx.foreground)
        co_await m_receipts.markRoomRead(*m_ctx.activeRoom);
}

// ---- directory snapshot

QCoro::Task<> SyncBatches::applySnapshot(Json event)
{
    // Checks nearly everything before the transaction opens, then saves, refreshes the rooms and
    // replays their read positions. Unlike the other two handlers it neither waits for the
    // subscription nor sends an acknowledgement.
    const auto hold = m_ctx.hold();
    const auto version = integer(jsonField(event, "version"));
    const Json &directory = jsonField(event, "directory");
    const Json &contacts = jsonField(event, "contacts");
    // Versions start at 1, because a missing stored version counts as 0 below and the first
    // snapshot has to be newer.
    if (!version || *version <= 0 || !directory.is_object() || !contacts.is_array())
        throw FormatException(QStringLiteral("Invalid directory snapshot"));
    const Json &rooms = jsonField(directory, "rooms");
    const Json &people = jsonField(directory, "people");
    // contacts must hold exactly two lists, though either may be empty.
    bool complete = rooms.is_array() && people.is_object() && contacts.size() == 2;
    if (complete) {
        for (const Json &side : contacts) {
            if (!side.is_array()) {
                complete = false;
                break;
            }
            // The object test stands before fromJson(), so a contact of another type is never
            // decoded.
            for (const Json &contact : side)
                complete = complete && contact.is_object() && Contact::fromJson(contact).id > 0;
        }
        for (const Json &room : rooms)
            complete = complete && room.is_object() && Room::fromJson(room).id > 0;
    }
    if (!complete)
        throw FormatException(QStringLiteral("Incomplete directory snapshot"));
    for (auto it = people.begin(); it != people.end(); ++it)
        if (!textInt(QString::fromStdString(it.key())) || !it.value().is_object())
            throw FormatException(QStringLiteral("Invalid people snapshot"));
    // Missing groups are treated as an empty set, so a newer snapshot without them removes all
    // cached groups.
    const Json groups = event.contains("groups") ? event["groups"] : Json::object();
    if (!groups.is_object())
        throw FormatException(QStringLiteral("Invalid group snapshot"));
    const bool hasApplications = event.contains("applications");
    const bool hasAddresses = event.contains("addresses");
    // Decoded only so that a document the decoder refuses throws here, before anything is written;
    // the result is dropped.
    if (hasApplications)
        (void)ApplicationDirectory::fromJson(event["applications"]);
    if (hasAddresses)
        (void)decodeAddresses(event["addresses"]);
    // The key must be the plain decimal form of the id: "7" fits group 7, "07" does not.
    for (auto it = groups.begin(); it != groups.end(); ++it)
        if (!it.value().is_object() ||
            QString::number(GroupDetails::fromJson(it.value()).id) != QString::fromStdString(it.key()))
            throw FormatException(QStringLiteral("Invalid group snapshot"));

    co_await m_ctx.database->transaction([&](ChatTransaction &t) {
        // Applications and addresses are handed over before the directory's version test, each
        // with the version, so an old directory does not hold them back.
        if (hasApplications)
            LocalApplicationStore::save(t, *version, event["applications"]);
        if (hasAddresses)
            LocalAddressStore::save(t, *version, event["addresses"]);
        // With version 5 stored, a snapshot numbered 5 or 4 ends here and keeps what was saved
        // above; 6 goes on.
        if (textInt(t.readValue(kDirectoryVersionKey)).value_or(0) >= *version)
            return;
        t.putValue(kDirectoryCacheKey, compactJsonText(directory));
        t.putValue(kContactsCacheKey, compactJsonText(contacts));
        // The key read is the key deleted: a cached value naming another group (or none) must
        // neither delete that group's entry nor stay behind itself.
        const QStringList cachedGroups = t.valuesWithPrefix(kGroupCachePrefix).keys();
        const qsizetype prefixLength = static_cast<qsizetype>(qstrlen(kGroupCachePrefix));
        // Walks a list of keys taken beforehand, so deleting does not disturb the loop. The rest
        // of the key after the prefix is what the snapshot uses as group key.
        for (const QString &key : cachedGroups)
            if (!groups.contains(key.mid(prefixLength).toStdString()))
                t.deleteValue(key);
        for (auto it = groups.begin(); it != groups.end(); ++it)
            t.putValue(QLatin1String(kGroupCachePrefix) + QString::fromStdString(it.key()),
                       compactJsonText(it.value()));
        // Pins may be missing. They are checked only here, and a bad one throws out of the
        // transaction, so the writes above are not kept either.
        const Json pins = event.contains("pins") ? event["pins"] : Json::array();
        if (!pins.is_array())
            throw FormatException(QStringLiteral("Invalid directory snapshot"));
        for (const Json &pin : pins) {
            if (!pin.is_object())
                throw FormatException(QStringLiteral("Invalid directory snapshot"));
            saveInteraction(t, pin);
        }
        // Stored in the same transaction as the data, so the number never stands for a directory
        // that was not saved.
        t.putValue(kDirectoryVersionKey, QString::number(*version));
    });
    if (m_ctx.closed)
        co_return;
    // Runs for an outdated snapshot too, since the early return above only ends the transaction's
    // function.
    QList<Room> refreshed = co_await m_refreshDirectory();
    if (m_ctx.closed)
        co_return;
    m_setRooms(std::move(refreshed));
    // A copy, because m_dispatch may change m_ctx.rooms while the loop is waiting.
    const QList<Room> replay = m_ctx.rooms;
    for (const Room &room : replay) {
        if (m_ctx.closed)
            co_return;
        // Each room's read position goes through the normal event path, with false where
        // handleBatch() passes true.
        Json read = keyed("type", "chat_read");
        read["room_id"] = room.id;
        read["message_id"] = room.readMessageId;
        co_await m_dispatch(std::move(read), false);
    }
}

} // namespace velmora
