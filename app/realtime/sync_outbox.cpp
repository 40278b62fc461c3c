// The outgoing half of the sync engine: pending entries and their outbox epochs, the send
// path with its failure codes, the send queue, resend and expiry, and attachment upload.
#include "core/api/api_exception.h"
#include "core/async/shared_result.h"
#include "core/async/thread_pool.h"
#include "core/time/clock.h"
#include "data/attachments.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "realtime/chat_sync_support.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_socket.h"
#include "realtime/sync_connection.h"
#include "realtime/sync_context.h"
#include "realtime/sync_event_queue.h"
#include "realtime/sync_message_store.h"
#include "realtime/sync_outbox.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>

namespace velmora {

using namespace chatsync;
using namespace std::chrono_literals;

namespace chatsync {

// Turns a send failure into the text stored with the failed entry: a short code, or the message
// that came with the exception. Rethrowing lets the catch clauses sort the failure by type.
QString storedSendError(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const SendFailure &e) {
        return e.code();
    } catch (const RealtimeException &e) {
        // The request may have reached the service, so this is recorded as a missing confirmation
        // and not as being offline.
        if (e.code() == QLatin1String("TIMEOUT"))
            return QStringLiteral("CONFIRMATION_TIMEOUT");
        if (e.code() == QLatin1String("OFFLINE") || e.code() == QLatin1String("CLOSED"))
            return QStringLiteral("OFFLINE");
        return e.message().isEmpty() ? QStringLiteral("GENERIC") : e.message();
    } catch (const ApiException &e) {
        if (e.code() == QLatin1String("API_NETWORK_FAILED"))
            return QStringLiteral("OFFLINE");
        // Codes that start with API_ are reduced to GENERIC, while others keep their own text.
        // CHAT_SEND_EXPIRED from deliver is thus stored with the same expiry text that
        // expireOutbox writes.
        if (!e.code().startsWith(QLatin1String("API_")) && !e.message().isEmpty())
            return e.message();
        return QStringLiteral("GENERIC");
    } catch (...) {
        return QStringLiteral("GENERIC");
    }
}

// Steps two units over a surrogate pair and one over anything else, a lone surrogate included. For
// "a", a pair and "b" with a count of 2, end goes from 1 to 3 and the pair stays whole. A count of
// 0 gives an empty text.
QString firstCodePoints(const QString &text, qsizetype count)
{
    qsizetype end = 0;
    for (qsizetype seen = 0; end < text.size() && seen < count; ++seen)
        end += (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate()) ? 2 : 1;
    return text.left(end);
}

} // namespace chatsync

namespace {

// These are the codes after which requestWhenOnline tries a second time.
bool transientRealtime(const QString &code)
{
    return code == QLatin1String("OFFLINE") || code == QLatin1String("TIMEOUT") || code == QLatin1String("CLOSED");
}

// Holds the whole file, so that the hash, the proof and the chunks come from the same bytes even
// if the file changes on disk during the upload.
struct FileDigest {
    QByteArray bytes;
    QString sha256;
    // Stays false when the file cannot be opened or reading stops with an error.
    bool read = false;
};

} // namespace

SyncOutbox::SyncOutbox(SyncContext &context, SyncConnection &connection, SyncMessageStore &messages,
                       SyncEventQueue &events, FetchLinkCard fetchLinkCard)
    : m_ctx(context), m_connection(connection), m_messages(messages), m_events(events),
      m_fetchLinkCard(std::move(fetchLinkCard))
{
}

SyncOutbox::~SyncOutbox() = default;

// Coroutines here keep the result as a local, so the hold on the context lasts across their
// awaits.
SyncOutbox::Ref SyncOutbox::ref()
{
    return Ref{m_ctx.hold(), this};
}

void SyncOutbox::close()
{
    m_uploadProgressChanges.close();
}

// Marks entries still in the sending state as failed. It looks only at the stored state and cannot
// tell a leftover from a live send, so it must run before new sends start. The returned list has
// all conversation rooms, also those where nothing changed.
QCoro::Task<QList<std::int64_t>> SyncOutbox::failInterrupted()
{
    auto self = ref();
    // Its client message id stays, so the service never stores it twice.
    co_return co_await m_ctx.database->transaction([](ChatTransaction &t) {
        const QList<std::int64_t> rooms = t.conversationRoomIds();
        for (const std::int64_t room : rooms)
            for (const ChatEntry &entry : t.unsentEntries(room))
                if (entry.delivery == Delivery::sending)
                    t.setDelivery(entry.entryKey, Delivery::failed,
                                  entry.kind == QLatin1String("text") || entry.kind == QLatin1String("card")
                                      ? QStringLiteral("CONFIRMATION_TIMEOUT")
                                      : QStringLiteral("UPLOAD_INTERRUPTED"));
        return rooms;
    });
}

// ---- pending entries

ChatEntry SyncOutbox::newOutgoingEntry(std::int64_t roomId, QString kind, OutgoingContent content)
{
    ChatEntry entry;
    entry.clientMessageId = randomHex(16, m_ctx.random);
    // Derived from the client message id, so the key is known before the service has given the
    // message an id of its own.
    entry.entryKey = QStringLiteral("pending:") + entry.clientMessageId;
    entry.roomId = roomId;
    entry.userId = m_ctx.user.id;
    entry.senderName = m_ctx.user.name;
    entry.kind = std::move(kind);
    entry.body = std::move(content.body);
    entry.timestamp = m_ctx.clock.nowMs() / 1000;
    // Read apart from the timestamp; the counter keeps entries of one instant in order.
    constexpr std::int64_t k40 = std::int64_t(1) << 40;
    constexpr std::int64_t k50 = std::int64_t(1) << 50;
    // Adding 2^40 before the second remainder keeps the result from being negative: a clock at -1
    // ms gives -1000, which becomes 2^40 - 1000. The value wraps about every 12.7 days.
    const std::int64_t micros = ((m_ctx.clock.nowMs() * 1000) % k40 + k40) % k40;
    // The sum starts at 2^50. Two entries made in the same millisecond with counters 7 and 8 get
    // sort ids that differ by one.
    entry.sortId = micros + k50 + m_sortCounter++;
    entry.reply = std::move(content.reply);
    entry.mentions = std::move(content.mentions);
    entry.card = std::move(content.card);
    entry.delivery = Delivery::sending;
    return entry;
}

bool SyncOutbox::hasRoom(std::int64_t roomId) const
{
    return m_ctx.findRoom(roomId) != nullptr;
}

// Stores the entry together with the room's interaction epoch in one transaction, so neither
// exists without the other. The returned marks can be handed to sendEntry, which then needs no
// read of its own before delivering.
QCoro::Task<SyncOutbox::Marks> SyncOutbox::addPending(ChatEntry entry)
{
    auto self = ref();
    const Room *room = m_ctx.findRoom(entry.roomId);
    // Refused before anything is written, so no pending entry is left behind.
    if (room && room->blockedByMe)
        throw ApiException(QStringLiteral("CHAT_CONTACT_UNAVAILABLE"), QStringLiteral("已加入黑名单，无法继续发送"));
    // An unknown room counts as epoch 0, the same default readOutboxMarks uses for a missing
    // value.
    const std::int64_t roomEpoch = room ? room->interactionEpoch : 0;
    const QString epoch = QString::number(roomEpoch);
    const QString key = QLatin1String(kOutboxEpochPrefix) + entry.clientMessageId;
    co_return co_await m_ctx.database->transaction([&](ChatTransaction &t) {
        t.putValue(key, epoch);
        t.addLocalEntry(entry);
        // The entry and its epoch were written just above in this transaction: only the
        // encryption marks need reading back.
        Marks m = readEncryptionMarks(t, entry);
        m.exists = true;
        m.epoch = roomEpoch;
        return m;
    });
}

// Fills in only the encryption mark; existence and epoch are left to the caller. Either trace is
// enough, an intent of "1" or a non-empty outbox value, and deliver refuses such an entry.
SyncOutbox::Marks SyncOutbox::readEncryptionMarks(ChatTransaction &t, const ChatEntry &entry)
{
    const QString &cmid = entry.clientMessageId;
    Marks m;
    const std::optional<QString> intent = t.readValue(QLatin1String(kE2eeIntentPrefix) + cmid);
    const std::optional<QString> outbox = t.readValue(QLatin1String(kE2eeOutboxPrefix) + cmid);
    m.encrypted = intent == std::optional<QString>(QStringLiteral("1")) || (outbox && !outbox->isEmpty());
    return m;
}

// Reads everything deliver has to know in one transaction, so the marks belong to the same moment.
SyncOutbox::Marks SyncOutbox::readOutboxMarks(ChatTransaction &t, const ChatEntry &entry)
{
    Marks m = readEncryptionMarks(t, entry);
    m.exists = t.entryByKey(entry.entryKey).has_value();
    m.epoch = textInt(t.readValue(QLatin1String(kOutboxEpochPrefix) + entry.clientMessageId)).value_or(0);
    return m;
}

// Counts the action as active until it ends. The exception is held back so that the count also
// drops after a failure, and is then passed on to the caller.
QCoro::Task<> SyncOutbox::runTracked(std::function<QCoro::Task<>()> action)
{
    auto self = ref();
    ++m_activeOperations;
    std::exception_ptr failure;
    try {
        co_await action();
    } catch (...) {
        failure = std::current_exception();
    }
    --m_activeOperations;
    if (failure)
        std::rethrow_exception(failure);
}

// Runs steps one after another in the order of the calls. Each caller puts its own result at the
// tail and waits for the one it found there: with A running, B waits for A and C waits for B.
QCoro::Task<> SyncOutbox::queued(std::function<QCoro::Task<>()> step)
{
    auto self = ref();
    const auto previous = m_sendQueue;
    auto mine = std::make_shared<SharedResult<std::monostate>>();
    // Replaced before the first await; a second caller arriving during the wait would otherwise
    // queue behind the same predecessor and run beside this step.
    m_sendQueue = mine;
    if (previous) {
        // Settled only with a value: each step's failure stays with its own caller.
        SharedResult<std::monostate> before = *previous;
        co_await before;
    }
    std::exception_ptr failure;
    try {
        co_await step();
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared only while this step is still the tail. If another step has queued behind it, the
    // field belongs to that one.
    if (m_sendQueue == mine)
        m_sendQueue.reset();
    // Resolved after a failure too, or the steps behind would wait forever.
    mine->resolve();
    if (failure)
        std::rethrow_exception(failure);
}

// Publishes the whole map at each change. An empty fraction removes the entry, and removing one
// that is absent publishes nothing, so a plain text send causes no change.
void SyncOutbox::setUploadProgress(const QString &entryKey, std::optional<double> fraction)
{
    if (!fraction && !m_uploadProgress.contains(entryKey))
        return;
    QMap<QString, double> next = m_uploadProgress;
    if (fraction)
        next.insert(entryKey, *fraction);
    else
        next.remove(entryKey);
    m_uploadProgress = std::move(next);
    if (!m_ctx.closed)
        m_uploadProgressChanges.add(m_uploadProgress);
}

// ---- one send

QCoro::Task<> SyncOutbox::sendEntry(ChatEntry entry, std::optional<Marks> known)
{
    auto self = ref();
    // Kept outside the handler because C++ does not allow co_await inside a catch block, and
    // storing the failure needs one.
    std::exception_ptr failure;
    try {
        co_await deliver(entry, known);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        std::exception_ptr storing;
        try {
            co_await storeFailure(entry, failure);
        } catch (...) {
            storing = std::current_exception();
        }
        // Cleared before the rethrow, so no progress remains for an entry that is no longer being
        // sent.
        setUploadProgress(entry.entryKey, std::nullopt);
        if (storing)
            std::rethrow_exception(storing);
        co_return;
    }
    setUploadProgress(entry.entryKey, std::nullopt);
}

QCoro::Task<> SyncOutbox::storeFailure(const ChatEntry &entry, std::exception_ptr failure)
{
    auto self = ref();
    const QString error = storedSendError(failure);
    m_ctx.log(QStringLiteral("send ") + entry.clientMessageId.left(8) + QStringLiteral("… failed: ") +
        shortErrorText(error));
    const QString key = entry.entryKey;
    co_await m_ctx.database->transaction([&](ChatTransaction &t) {
        // The entry may have been discarded while the send was running; then there is nothing to
        // mark.
        if (t.entryByKey(key))
            t.setDelivery(key, Delivery::failed, error);
    });
}

// Runs detached from deliver, so it takes the entry and the message by value: the caller's frame
// may be gone before the store finishes. It also has no one to throw to, so a failure is put on
// the entry and, if even that fails, in the log.
QCoro::Task<> SyncOutbox::storeAnswerBehind(ChatEntry entry, Json message)
{
    auto self = ref();
    std::exception_ptr failure;
    try {
        co_await m_messages.applyMessage(std::move(message), false, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        try {
            co_await storeFailure(entry, failure);
        } catch (...) {
            m_ctx.log(QStringLiteral("send ") + entry.clientMessageId.left(8) +
                QStringLiteral("…: its failure could not be stored"));
        }
    }
}

// Checks what can be checked before uploading, sends by one of three routes and stores the answer.
// It reports problems by throwing; sendEntry turns them into a stored failure. A plain return
// means the message was handled or the entry was discarded.
QCoro::Task<> SyncOutbox::deliver(const ChatEntry &entry, std::optional<Marks> known)
{
    auto self = ref();
    // An empty room list says nothing about this room, so it does not fail the send.
    if (!m_ctx.rooms.isEmpty() && !hasRoom(entry.roomId))
        throw SendFailure(QStringLiteral("ROOM_GONE"));
    const QString cmid = entry.clientMessageId;
    const QString key = entry.entryKey;
    // One trip to the store at most: without an upload nothing happens between these reads
    // and the test that the entry is still there.
    Marks marks;
    if (known)
        marks = *known;
    else
        marks = co_await m_ctx.database->run([&](ChatTransaction &t) { return readOutboxMarks(t, entry); });
    // An entry written at epoch 3 is not sent once its room is at epoch 4. The lookup comes after
    // the await above, so it sees the room as it is now.
    if (const Room *room = m_ctx.findRoom(entry.roomId); room && (room->blockedByMe || room->interactionEpoch != marks.epoch))
        throw ApiException(QStringLiteral("CHAT_SEND_EXPIRED"), QString::fromUtf8(kSendExpiredText));
    if (!m_ctx.online())
        throw SendFailure(QStringLiteral("OFFLINE"));
    if (marks.encrypted)
        throw SendFailure(QStringLiteral("E2EE_WITHDRAWN"));

    // A forwarded attachment names its source message and skips the upload.
    const bool forwarded = entry.attachment && entry.attachment->forwardSourceMessageId;
    std::optional<std::int64_t> annexId;
    if (entry.attachment && !forwarded)
        annexId = co_await uploadAttachment(entry);
    bool exists = marks.exists;
    // An upload can take long enough for the entry to be discarded, so the earlier answer is out
    // of date and is read again.
    if (annexId) {
        const std::optional<ChatEntry> stored = co_await m_ctx.database->entryByKey(key);
        exists = stored.has_value();
    }
    if (m_ctx.closed || !exists)
        co_return; // discarded meanwhile: nothing to store

    Json payload = Json::object();
    payload["room_id"] = entry.roomId;
    // The epoch stored with the entry, already found equal to the room's when the room is known.
    payload["interaction_epoch"] = marks.epoch;
    payload["message"] = toJson(entry.body);
    payload["message_kind"] = toJson(entry.kind);
    // The same id goes out with each attempt, which lets the service recognise a repeat.
    payload["client_message_id"] = toJson(cmid);
    if (annexId)
        payload["annex_id"] = *annexId;
    if (entry.card)
        payload["card"] = *entry.card;
    if (entry.reply) {
        payload["reply_to"] = entry.reply->messageId;
        // The excerpt text goes along only when the reply is marked as one.
        if (entry.reply->excerpt)
            payload["reply_excerpt"] = toJson(entry.reply->text);
    }
    if (!entry.mentions.isEmpty()) {
        Json mentions = Json::array();
        for (const std::int64_t id : entry.mentions)
            mentions.push_back(id);
        payload["mentions"] = std::move(mentions);
    }

    Json answer;
    // Forwards go through the repository with a body of their own. Entries without an attachment
    // use the live connection and fail at once if it breaks. Uploaded ones go through
    // requestWhenOnline, which waits and retries so that a short break does not waste the upload.
    if (forwarded) {
        Json body = Json::object();
        body["room_id"] = entry.roomId;
        body["client_message_id"] = toJson(cmid);
        body["source_message_id"] = *entry.attachment->forwardSourceMessageId;
        body["interaction_epoch"] = marks.epoch;
        answer = co_await m_ctx.repository->forwardAttachment(std::move(body));
    } else if (!entry.attachment) {
        // The room is joined before the request goes out on the link.
        co_await m_connection.ensureJoined(entry.roomId);
        answer = co_await m_ctx.link().request(QStringLiteral("chat"), std::move(payload));
    } else {
        answer = co_await requestWhenOnline(entry, std::move(payload));
    }
    // Taken out of the answer, which is not read again.
    Json message = answer.is_object() && answer.contains("message") ? std::move(answer["message"]) : Json();
    // Storing in the background is kept to answers that need no decrypting and carry no
    // attachment. Others are awaited, so their errors still reach sendEntry.
    if (message.is_object() && !entry.attachment && SyncMessageStore::needsNoDecrypting(message))
        // The next store operation, this user's next send included, runs after it: nothing
        // needs to wait for it but its own bookkeeping.
        detach(storeAnswerBehind(entry, std::move(message)));
    else if (message.is_object())
        co_await m_messages.applyMessage(message);
    else
        co_await m_events.drained(); // the service's echo of the message arrives there
}

// Makes at most two attempts: the first, and one more after a transient error. Before each it
// waits for the connection and checks that the entry still exists.
QCoro::Task<Json> SyncOutbox::requestWhenOnline(ChatEntry entry, Json payload)
{
    auto self = ref();
    for (int retries = 0;; ++retries) {
        // 50 waits of 200 ms give the connection up to about 10 seconds. A stopped socket or a
        // closed engine ends the wait early.
        for (int waits = 0; !m_ctx.closed && !m_ctx.online() && !m_ctx.socket->isStopped() && waits < 50; ++waits)
            co_await m_ctx.clock.sleepFor(200ms);
        // The entry is looked up after the wait, during which it may have been discarded. Being
        // closed skips the lookup.
        const bool exists = !m_ctx.closed && (co_await m_ctx.database->entryByKey(entry.entryKey)).has_value();
        if (m_ctx.closed || !exists || !m_ctx.online())
            throw SendFailure(QStringLiteral("OFFLINE"));
        std::exception_ptr failure;
        try {
            co_await m_connection.ensureJoined(entry.roomId);
            // The payload is passed without being moved, because a second attempt needs it again.
            co_return co_await m_ctx.link().request(QStringLiteral("chat"), payload, 30s);
        } catch (const RealtimeException &e) {
            // On the second attempt retries is 1, so even a transient error is final.
            if (!transientRealtime(e.code()) || retries > 0 || m_ctx.closed)
                failure = std::current_exception();
        }
        if (failure)
            std::rethrow_exception(failure);
        // Stands outside the handler because it awaits.
        co_await m_ctx.link().probe();
    }
}

// ---- resend and expiry

QCoro::Task<> SyncOutbox::resend(ChatEntry entry)
{
    auto self = ref();
    std::function<QCoro::Task<>()> action = [self, entry]() -> QCoro::Task<> {
        // The inner lambda captures nothing and takes its values as parameters, which are copied
        // into the coroutine frame. Captures would live in the closure and could be gone when the
        // coroutine resumes.
        return [](Ref engine, ChatEntry given) -> QCoro::Task<> {
            // Leaves alone an entry that is already on its way or sent.
            if (given.delivery != Delivery::failed)
                co_return;
            co_await engine->m_ctx.database->setDelivery(given.entryKey, Delivery::sending);
            // Read again because the stored entry may be newer than the caller's copy. If it is
            // gone, the copy is used and deliver stops at its existence check.
            const std::optional<ChatEntry> stored = co_await engine->m_ctx.database->entryByKey(given.entryKey);
            const ChatEntry current = stored.value_or(given);
            // Text goes out at once; other kinds wait their turn in the queue, so a resend starts
            // no second delivery beside a queued one.
            if (current.kind == QLatin1String("text")) {
                co_await engine->sendEntry(current);
                co_return;
            }
            std::function<QCoro::Task<>()> step = [engine, current] { return engine->sendEntry(current); };
            co_await engine->queued(std::move(step));
        }(self, entry);
    };
    co_await runTracked(std::move(action));
}

void SyncOutbox::expireStaleOutbox(std::int64_t roomId)
{
    detach(expireOutbox(roomId));
}

// Fails the room's unsent entries whose epoch no longer matches. An entry stored at epoch 3 stays
// while the room is at 3 and expires at 4. If the room is unknown or blocked, all of them expire.
QCoro::Task<> SyncOutbox::expireOutbox(std::int64_t roomId)
{
    auto self = ref();
    if (m_ctx.closed)
        co_return;
    const QList<ChatEntry> unsent = co_await m_ctx.database->unsentEntries(roomId);
    if (unsent.isEmpty() || m_ctx.closed)
        co_return;
    // Looked up after the await, so the epoch compared is the current one.
    const Room *room = m_ctx.findRoom(roomId);
    const bool usable = room && !room->blockedByMe;
    const std::int64_t epoch = room ? room->interactionEpoch : 0;
    const QString expired = QString::fromUtf8(kSendExpiredText);
    co_await m_ctx.database->transaction([&](ChatTransaction &t) {
        for (const ChatEntry &entry : unsent) {
            const auto stored = textInt(t.readValue(QLatin1String(kOutboxEpochPrefix) + entry.clientMessageId));
            if (!usable || stored.value_or(0) != epoch)
                t.setDelivery(entry.entryKey, Delivery::failed, expired);
        }
    });
}

// ---- attachment upload

QCoro::Task<std::int64_t> SyncOutbox::uploadAttachment(ChatEntry entry)
{
    // First offers the service the content hash for files of kind "file", then uploads in chunks
    // if that gave no id. It returns a positive annex id or throws.
    auto self = ref();
    // Only files inside the account folder are ever uploaded.
    if (!entry.localPath || !m_ctx.attachments || !m_ctx.attachments->holds(*entry.localPath))
        throw SendFailure(QStringLiteral("GENERIC"));
    const QString path = *entry.localPath;
    // Reading and hashing a whole file would stall the calling thread, so both run on the pool.
    // The path is captured by value, which leaves the job independent of this frame.
    std::function<FileDigest()> readAndHash = [path] {
        FileDigest digest;
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return digest;
        digest.bytes = file.readAll();
        // Checked after reading, because readAll can return part of the file when an error occurs.
        digest.read = file.error() == QFileDevice::NoError;
        digest.sha256 = QString::fromLatin1(QCryptographicHash::hash(digest.bytes, QCryptographicHash::Sha256).toHex());
        return digest;
    };
    const FileDigest file = co_await runOnThreadPool(std::move(readAndHash));
    if (!file.read)
        throw SendFailure(QStringLiteral("GENERIC"));
    const qint64 size = file.bytes.size();
    const QString name = entry.attachment && !entry.attachment->name.isEmpty() ? entry.attachment->name
                                                                                 : QStringLiteral("file");

    if (entry.kind == QLatin1String("file")) {
        Json body = Json::object();
        body["room_id"] = entry.roomId;
        body["client_message_id"] = toJson(entry.clientMessageId);
        body["kind"] = "file";
        body["name"] = toJson(name);
        body["size"] = size;
        body["sha256"] = toJson(file.sha256);
        Json answer = co_await m_ctx.repository->reuseAttachment(body);
        const Json first = jsonField(answer, "annex_id");
        // Without an id the answer has to carry a nonce, and a second request then proves that the
        // content is really at hand.
        if (first.is_null()) {
            const Json nonce = jsonField(answer, "nonce");
            // Anything but 64 lowercase hex digits ends the send before a proof is computed.
            static const QRegularExpression hex(QStringLiteral("^[a-f0-9]{64}$"));
            const QString nonceText = nonce.is_string() ? QString::fromStdString(nonce.get<std::string>()) : QString();
            if (!nonce.is_string() || !hex.match(nonceText).hasMatch())
                throw SendFailure(QStringLiteral("GENERIC"));
            const QByteArray bytes = file.bytes;
            // The proof is an HMAC-SHA-256 over the file's bytes. Its key is the nonce's 64
            // characters as text, not the 32 bytes they would decode to.
            std::function<QString()> prove = [bytes, nonceText] {
                return QString::fromLatin1(
                    QMessageAuthenticationCode::hash(bytes, nonceText.toUtf8(), QCryptographicHash::Sha256).toHex());
            };
            const QString proof = co_await runOnThreadPool(std::move(prove));
            body["proof"] = toJson(proof);
            answer = co_await m_ctx.repository->reuseAttachment(body);
        }
        // A missing or non-positive id is no error here; the normal upload below takes over.
        if (const auto annex = integer(jsonField(answer, "annex_id")); annex && *annex > 0)
            co_return *annex;
    }

    const QString key = entry.entryKey;
    setUploadProgress(key, 0.0);
    std::optional<std::int64_t> annexId;
    // An empty file does not enter the loop, so it gets no id here and ends in the GENERIC failure
    // below.
    for (qint64 offset = 0; offset < size;) {
        // Tested before each chunk, so discarding the entry or closing the engine stops the upload
        // at the next chunk.
        if (m_ctx.closed || !(co_await m_ctx.database->entryByKey(key)))
            throw SendFailure(QStringLiteral("OFFLINE"));
        // The last chunk is cut to what is left: a file of two and a half chunks goes out in three
        // requests.
        const qint64 end = std::min(offset + kUploadChunk, size);
        Json body = Json::object();
        body["room_id"] = entry.roomId;
        body["client_message_id"] = toJson(entry.clientMessageId);
        body["name"] = toJson(name);
        body["kind"] = toJson(entry.kind);
        body["size"] = size;
        body["sha256"] = toJson(file.sha256);
        // Name, size and hash are repeated with each chunk; the offset says where its content
        // belongs.
        body["offset"] = offset;
        body["content"] = file.bytes.mid(offset, end - offset).toBase64().toStdString();
        const bool timed = entry.kind == QLatin1String("voice") || entry.kind == QLatin1String("video");
        if (timed) {
            const auto duration = entry.attachment ? entry.attachment->duration : std::nullopt;
            // An unknown duration is sent as null, while an unknown width or height is left out.
            body["duration"] = duration ? Json(*duration) : Json(nullptr);
        }
        if (entry.kind == QLatin1String("video") && entry.attachment) {
            if (entry.attachment->width)
                body["width"] = *entry.attachment->width;
            if (entry.attachment->height)
                body["height"] = *entry.attachment->height;
        }
        const UploadAnswer answer = co_await uploadChunk(std::move(body));
        // The service says where the next chunk starts; it must move forward.
        if (answer.offset <= offset || answer.offset > size)
            throw SendFailure(QStringLiteral("GENERIC"));
        // Overwritten by each answer, so the id that counts is the one in the last answer.
        annexId = answer.annexId;
        // Follows what the service confirms and not what was sent: 3 of 4 megabytes confirmed
        // gives 0.75.
        setUploadProgress(key, double(answer.offset) / double(size));
        offset = answer.offset;
    }
    if (annexId && *annexId > 0)
        co_return *annexId;
    throw SendFailure(QStringLiteral("GENERIC"));
}

// Tries a chunk up to three times, waiting 750 ms after the first transient failure and 1500 ms
// after the second. The third ends in UPLOAD_INTERRUPTED.
QCoro::Task<UploadAnswer> SyncOutbox::uploadChunk(Json body)
{
    auto self = ref();
    for (int retries = 0;; ++retries) {
        // Tested on each round, as the engine may close during the wait.
        if (m_ctx.closed)
            throw SendFailure(QStringLiteral("OFFLINE"));
        std::exception_ptr failure;
        bool transient = false;
        try {
            co_return co_await m_ctx.repository->upload(body);
        } catch (const ApiException &e) {
            // A failure without an HTTP status counts as 0, so only the network test can make it
            // transient.
            const int status = e.status().value_or(0);
            transient = e.isNetworkFailure() || status == 502 || status == 503 || status == 504;
            failure = std::current_exception();
        }
        // Other errors keep their type, so storedSendError can still use their code and text.
        if (!transient)
            std::rethrow_exception(failure);
        if (retries == 2)
            throw SendFailure(QStringLiteral("UPLOAD_INTERRUPTED"));
        co_await m_ctx.clock.sleepFor(std::chrono::milliseconds(750 * (retries + 1)));
    }
}

} // namespace velmora
