#pragma once

// Stores what the service sends of messages: a sealed message is opened first (or kept with a
// placeholder for a later try), each entry is stored with its unread and read-now decision,
// and a received one that should raise a notification is announced on the engine's stream.

#include "core/json/json.h"
#include "data/chat_models.h"

#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class ChatTransaction;
class ReadReceipts;
struct PutResult;
struct SyncContext;
struct SyncStored;

class SyncMessageStore {
public:
    // A message made ready for the store outside any transaction (a sealed one decrypted).
    struct Prepared {
        ChatEntry entry;
        bool replaceSealed = false;
        std::optional<ChatEntry> fallback;      // stored when storing `entry` fails
        std::optional<QString> pendingValue;    // "e2ee.pending." + id, with `entry`
        std::optional<QString> fallbackPending; // the same, with `fallback`
    };

    SyncMessageStore(SyncContext &context, ReadReceipts &receipts);

    // `behind`: the caller goes on without waiting for the store (ChatDatabase::transactionBehind).
    QCoro::Task<> applyMessage(Json message, bool historical = false, bool behind = false);
    QCoro::Task<PutResult> storeEntry(ChatEntry entry, bool historical = false);

    // Ready at once, without a copy or a coroutine, unless the message needs decrypting.
    static std::optional<Prepared> preparePlain(const Json &message);
    // Whether preparePlain takes it: not a sealed message that is still to be opened.
    static bool needsNoDecrypting(const Json &message);
    QCoro::Task<Prepared> prepareMessage(Json message);
    // In a savepoint of its own, falling back to the sealed form when the message fails; or,
    // without `savepoint`, only the message itself with nothing undone when it fails.
    SyncStored writePrepared(ChatTransaction &t, const Prepared &prepared, bool historical, bool readCandidate,
                             bool savepoint = true) const;
    // The work after a store step commits: released files, the notification, the read mark.
    QCoro::Task<> afterStore(const SyncStored &stored, bool historical);

private:
    bool maybeReadNow(const ChatEntry &entry, bool historical) const;
    SyncStored storeStep(ChatTransaction &t, const ChatEntry &entry, bool historical, bool readCandidate) const;

    SyncContext &m_ctx;
    ReadReceipts &m_receipts;
};

} // namespace velmora
