#pragma once

// What this user sends: pending entries with their outbox epochs, the send path with its
// failure codes, the one send queue for files and composed batches, resend and expiry,
// attachment upload, forwards, recall and discard. Part of the sync engine; UI thread only.

#include "core/json/json.h"
#include "core/state/stream.h"
#include "data/chat_models.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

class ChatTransaction;
class LinkCard;
class SyncConnection;
class SyncEventQueue;
class SyncMessageStore;
struct ComposedPart;
struct SyncContext;
struct UploadAnswer;
template <typename T> class SharedResult;

// What an outgoing entry carries besides its room and kind.
struct OutgoingContent {
    QString body;
    std::optional<Json> card;
    QList<std::int64_t> mentions;
    std::optional<Quote> reply;
};

// A file made ready for sending: pictures re-encoded, every file checked.
struct PreparedFile {
    QByteArray bytes;
    std::optional<int> height;
    QString kind;
    QString name;
    std::optional<int> width;
};

class SyncOutbox {
public:
    using FetchLinkCard = std::function<QCoro::Task<LinkCard>(QString address)>;

    // What the send path checks in the store before a frame goes out.
    struct Marks {
        std::int64_t epoch = 0;
        bool encrypted = false;
        bool exists = false;
    };

    SyncOutbox(SyncContext &context, SyncConnection &connection, SyncMessageStore &messages, SyncEventQueue &events,
               FetchLinkCard fetchLinkCard);
    ~SyncOutbox();
    SyncOutbox(const SyncOutbox &) = delete;
    SyncOutbox &operator=(const SyncOutbox &) = delete;

    // At start: a message still "sending" was cut off with the run that sent it; answers the
    // rooms of the store's conversations.
    QCoro::Task<QList<std::int64_t>> failInterrupted();

    QCoro::Task<> sendText(std::int64_t roomId, QString text, QList<std::int64_t> mentions, std::optional<Quote> quote,
                           std::function<void()> onQueued);
    QCoro::Task<> sendLinkCard(std::int64_t roomId, LinkCard card);
    QCoro::Task<> sendAttachment(std::int64_t roomId, QByteArray bytes, QString kind, QString name, bool original);
    QCoro::Task<> sendVoice(std::int64_t roomId, QString path, int seconds);
    QCoro::Task<> sendVideo(std::int64_t roomId, QString path, int seconds, std::optional<int> width,
                            std::optional<int> height);
    QCoro::Task<> sendComposed(std::int64_t roomId, std::vector<ComposedPart> parts, std::optional<Quote> quote,
                               std::function<void()> onQueued);
    QCoro::Task<> forwardAttachment(ChatEntry entry, std::int64_t roomId);
    QCoro::Task<> mergeForward(std::int64_t sourceRoomId, QList<std::int64_t> messageIds, std::int64_t roomId);
    QCoro::Task<> forwardRecord(ChatEntry entry, std::int64_t roomId);
    QCoro::Task<> recall(ChatEntry entry);
    QCoro::Task<> discardUnsent(ChatEntry entry);
    QCoro::Task<> deleteLocal(ChatEntry entry);
    QCoro::Task<> clearHistory(std::int64_t roomId);
    QCoro::Task<> resend(ChatEntry entry);
    QCoro::Task<> scheduleText(std::int64_t roomId, QString text, std::int64_t dueAt);

    ChatEntry newOutgoingEntry(std::int64_t roomId, QString kind, OutgoingContent content = {});
    // Stores the entry with its outbox epoch; refuses a room the user blocked. Answers the
    // marks as they stand when that transaction commits.
    QCoro::Task<Marks> addPending(ChatEntry entry);
    // addPending for an entry whose bytes were already copied to "sent": when the entry is
    // refused, the copy goes too.
    QCoro::Task<Marks> addPendingWithCopy(ChatEntry entry);
    // `known`: the marks addPending just answered, when nothing ran in between.
    QCoro::Task<> sendEntry(ChatEntry entry, std::optional<Marks> known = std::nullopt);
    QCoro::Task<PreparedFile> prepareFile(QString name, QByteArray bytes, QString kind, bool original = false);
    QCoro::Task<ChatEntry> newFileEntry(std::int64_t roomId, PreparedFile file);
    QCoro::Task<std::int64_t> uploadAttachment(ChatEntry entry);
    QCoro::Task<UploadAnswer> uploadChunk(Json body);
    QCoro::Task<Json> requestWhenOnline(ChatEntry entry, Json payload);
    // Counts the action as running while it runs (the app keeps the link meanwhile).
    QCoro::Task<> runTracked(std::function<QCoro::Task<>()> action);
    // Fails the unsent entries of a direct room whose epoch or block changed.
    void expireStaleOutbox(std::int64_t roomId);

    bool hasRoom(std::int64_t roomId) const;
    int activeOperations() const { return m_activeOperations; }
    const QMap<QString, double> &uploadProgress() const { return m_uploadProgress; }
    Stream<QMap<QString, double>> uploadProgressChanges() const { return m_uploadProgressChanges.stream(); }
    void close();

private:
    // The outbox with the engine held alive, for work that outlasts the call that started it.
    struct Ref {
        std::shared_ptr<const void> hold;
        SyncOutbox *outbox;
        SyncOutbox *operator->() const { return outbox; }
    };
    Ref ref();

    QCoro::Task<> expireOutbox(std::int64_t roomId);
    QCoro::Task<> deliver(const ChatEntry &entry, std::optional<Marks> known);
    // Stores the send's failure on the entry while it is still there.
    QCoro::Task<> storeFailure(const ChatEntry &entry, std::exception_ptr failure);
    // The service's answer to a frame without attachment, stored without the send waiting for
    // it; a failure to store it is stored on the entry as a send's failure would be.
    QCoro::Task<> storeAnswerBehind(ChatEntry entry, Json message);
    static Marks readOutboxMarks(ChatTransaction &t, const ChatEntry &entry);
    static Marks readEncryptionMarks(ChatTransaction &t, const ChatEntry &entry);
    // Runs the step after every send queued before it (a failure does not stop the queue).
    QCoro::Task<> queued(std::function<QCoro::Task<>()> step);
    QCoro::Task<> storeAnswered(Json answer, const char *missingMessage);
    void setUploadProgress(const QString &entryKey, std::optional<double> fraction);
    QCoro::Task<LinkCard> linkCard(QString address);

    SyncContext &m_ctx;
    SyncConnection &m_connection;
    SyncMessageStore &m_messages;
    SyncEventQueue &m_events;
    FetchLinkCard m_fetchLinkCard;
    std::shared_ptr<SharedResult<std::monostate>> m_sendQueue; // the tail; none when idle
    int m_activeOperations = 0;
    std::int64_t m_sortCounter = 0;
    QMap<QString, double> m_uploadProgress;
    StreamController<QMap<QString, double>> m_uploadProgressChanges;
};

} // namespace velmora
