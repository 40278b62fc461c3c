/*
 * Turns message JSON into entries and writes them in two stages: preparation, which may decrypt,
 * happens before the transaction, and the write inside it. A sealed message that cannot be opened
 * is stored as a placeholder, with its original JSON kept under a pending key. Within the
 * transaction the read-now decision is settled against the room's read marker. Its result is then
 * carried to a follow-up step, which deletes a released file, announces the message and marks the
 * room read, and which has to run after the commit.
 */
#include "realtime/sync_message_store.h"

#include "core/api/format_exception.h"
#include "data/attachments.h"
#include "data/e2ee/chat_encryption.h"
#include "data/local/chat_database.h"
#include "realtime/chat_sync_support.h"
#include "realtime/read_receipts.h"
#include "realtime/sync_context.h"

namespace velmora {

using namespace chatsync;

SyncMessageStore::SyncMessageStore(SyncContext &context, ReadReceipts &receipts)
    : m_ctx(context), m_receipts(receipts)
{
}

// A recalled message passes even when its kind is sealed, as it is stored without being opened.
bool SyncMessageStore::needsNoDecrypting(const Json &message)
{
    return jsonText(jsonField(message, "message_kind")) != QLatin1String("sealed") ||
        !jsonField(message, "recalled_at").is_null();
}

std::optional<SyncMessageStore::Prepared> SyncMessageStore::preparePlain(const Json &message)
{
    const bool recalled = !jsonField(message, "recalled_at").is_null();
    if (!needsNoDecrypting(message))
        return std::nullopt;
    Prepared prepared;
    prepared.entry = ChatEntry::fromJson(message);
    // The empty value overwrites sealed JSON that an earlier failed opening may have left under
    // this message's pending key.
    if (recalled && integer(jsonField(message, "message_id")))
        prepared.pendingValue = QString();
    return prepared;
}

QCoro::Task<SyncMessageStore::Prepared> SyncMessageStore::prepareMessage(Json message)
{
    const auto hold = m_ctx.hold();
    if (std::optional<Prepared> plain = preparePlain(message))
        co_return std::move(*plain);
    Prepared prepared;
    // The placeholder form is built before decryption is tried, because it serves two cases: the
    // message cannot be opened, or it opens but storing the opened form fails.
    Json fallback = message;
    fallback["message"] = kSealedPlaceholder;
    fallback["attachment"] = nullptr;
    prepared.fallback = ChatEntry::fromJson(fallback);
    prepared.fallbackPending = compactJsonText(message);
    try {
        // Thrown inside the try, so a lack of encryption takes the same path as a failed
        // decryption.
        if (!m_ctx.encryption)
            throw FormatException(QStringLiteral("Encryption unavailable"));
        const Json plain = co_await m_ctx.encryption->decryptMessage(message);
        prepared.entry = ChatEntry::fromJson(plain);
        prepared.replaceSealed = true;
        prepared.pendingValue = QString();
    } catch (...) {
        // The placeholder becomes the main entry and the sealed JSON its pending value. The
        // fallback is cleared, since writePrepared would otherwise retry the same content after a
        // failure.
        prepared.entry = *prepared.fallback;
        prepared.pendingValue = prepared.fallbackPending;
        prepared.fallback.reset();
    }
    co_return prepared;
}

// Gives a first answer from the state in memory; storeStep confirms it against the store. A sealed
// placeholder does not qualify, as its text has not been shown.
bool SyncMessageStore::maybeReadNow(const ChatEntry &entry, bool historical) const
{
    return !historical && m_ctx.foreground && m_ctx.activeRoom == std::optional<std::int64_t>(entry.roomId) &&
        entry.kind != QLatin1String("sealed");
}

// No savepoint of its own: each caller's transaction or savepoint undoes all of it.
SyncStored SyncMessageStore::storeStep(ChatTransaction &t, const ChatEntry &entry, bool historical,
                                       bool readCandidate) const
{
    SyncStored stored;
    // The marker only matters for a message that may be read at once (never a history one).
    if (readCandidate) {
        // Read before the entry is stored, so afterStore can compare the new message id with the
        // marker as it was. A sealed message beyond the marker prevents reading at once.
        stored.marker = t.readMarker(entry.roomId);
        stored.readNow = !t.hasSealedAfter(entry.roomId, stored.marker);
    }
    const std::int64_t me = m_ctx.user.id;
    const bool own = entry.userId == me;
    stored.own = own;
    stored.mentioned = entry.mentionsUser(me);
    stored.result = t.putEntry(entry, own, stored.readNow, me, stored.mentioned);
    // Needs the service's message id, so an entry that has none yet is skipped.
    if (entry.recalledAt && entry.messageId)
        writeRecalledInteraction(t, entry.roomId, *entry.messageId);
    stored.historical = historical;
    return stored;
}

// With a savepoint, a failed write of the opened message is undone and the placeholder is stored
// in a second savepoint. Without one, the fallback is not used and the exception reaches the
// caller, whose transaction must undo the partial work.
SyncStored SyncMessageStore::writePrepared(ChatTransaction &t, const Prepared &prepared, bool historical,
                                           bool readCandidate, bool savepoint) const
{
    // The 0 for a missing id does not reach the store, because writeIn tests the id before it
    // writes this key.
    const QString pendingKey =
        QLatin1String(kPendingKeyPrefix) + QString::number(prepared.entry.messageId.value_or(0));
    const auto writeIn = [&](ChatTransaction &n, const ChatEntry &entry, bool replace,
                             const std::optional<QString> &pending) {
        if (replace)
            n.replaceSealed(entry);
        SyncStored stored = storeStep(n, entry, historical, readCandidate);
        if (pending && entry.messageId)
            n.putValue(pendingKey, *pending);
        return stored;
    };
    if (!savepoint)
        return writeIn(t, prepared.entry, prepared.replaceSealed, prepared.pendingValue);
    const auto write = [&](const ChatEntry &entry, bool replace, const std::optional<QString> &pending) {
        return t.nested([&](ChatTransaction &n) { return writeIn(n, entry, replace, pending); });
    };
    if (!prepared.fallback)
        return write(prepared.entry, prepared.replaceSealed, prepared.pendingValue);
    try {
        return write(prepared.entry, prepared.replaceSealed, prepared.pendingValue);
    } catch (...) {
        // Passes false for replacing, since this form is itself still sealed.
        return write(*prepared.fallback, false, prepared.fallbackPending);
    }
}

QCoro::Task<> SyncMessageStore::afterStore(const SyncStored &stored, bool historical)
{
    const auto hold = m_ctx.hold();
    const PutResult &result = stored.result;
    if (result.releasedPath && m_ctx.attachments)
        co_await m_ctx.attachments->deleteFile(result.releasedPath);
    // The engine may have closed while the file was being deleted.
    if (m_ctx.closed)
        co_return;
    const ChatEntry &entry = result.entry;
    std::optional<Room> room;
    for (const Room &r : m_ctx.rooms)
        if (r.id == entry.roomId)
            room = r;
    // Lets a message that is read on arrival still be announced, provided it is new to the reader:
    // with the marker at 40, id 41 counts and id 40 does not.
    const bool afterMarker = stored.readNow && !stored.own && entry.messageId && *entry.messageId > stored.marker;
    // A mention overrides both filters: system messages and muted rooms are announced only when
    // the user is mentioned. History, recalled and already stored messages stay silent.
    if (!historical && result.inserted && !result.ignored && (result.unread || afterMarker) && !entry.recalledAt &&
        room && (entry.kind != QLatin1String("system") || stored.mentioned) && (!room->muted || stored.mentioned))
        m_ctx.incoming.add(IncomingMessage{entry, stored.mentioned, *room});
    if (stored.readNow && entry.messageId)
        co_await m_receipts.markRoomRead(entry.roomId);
}

QCoro::Task<PutResult> SyncMessageStore::storeEntry(ChatEntry entry, bool historical)
{
    const auto hold = m_ctx.hold();
    const bool candidate = maybeReadNow(entry, historical);
    // Capturing locals by reference works here because the transaction is awaited in the same
    // frame. If it throws, afterStore is not reached.
    const SyncStored stored = co_await m_ctx.database->transaction(
        [&](ChatTransaction &t) { return storeStep(t, entry, historical, candidate); });
    co_await afterStore(stored, historical);
    co_return stored.result;
}

QCoro::Task<> SyncMessageStore::applyMessage(Json message, bool historical, bool behind)
{
    const auto hold = m_ctx.hold();
    const Prepared prepared = co_await prepareMessage(std::move(message));
    if (m_ctx.closed)
        co_return;
    // Decided after preparation: an opened message no longer has the sealed kind, and the active
    // room may have changed during decryption.
    const bool candidate = maybeReadNow(prepared.entry, historical);
    const auto write = [&](ChatTransaction &t) { return writePrepared(t, prepared, historical, candidate); };
    // Not one conditional expression: g++ 12 mishandles the temporaries of a co_await in one.
    SyncStored stored;
    if (behind)
        stored = co_await m_ctx.database->transactionBehind(write);
    else
        stored = co_await m_ctx.database->transaction(write);
    co_await afterStore(stored, historical);
}

} // namespace velmora
