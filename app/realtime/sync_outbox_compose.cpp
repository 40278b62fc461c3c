// What a user sends: text, link cards, files, voice, video and composed batches; forwards,
// recall, discard and local deletion.
#include "core/api/api_exception.h"
#include "core/async/thread_pool.h"
#include "core/format/format.h"
#include "data/attachments.h"
#include "data/image_prepare.h"
#include "data/link_card.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "realtime/chat_sync_support.h"
#include "realtime/composed_part.h"
#include "realtime/sync_context.h"
#include "realtime/sync_message_store.h"
#include "realtime/sync_outbox.h"

#include <QFile>

namespace velmora {

using namespace chatsync;

namespace {

// Only builds the exception; callers write the throw themselves. Both forwardAttachment and
// forwardRecord raise it before they create an entry or make a request, so a refused forward
// changes nothing.
ApiException forwardInvalid()
{
    return ApiException(QStringLiteral("CHAT_FORWARD_INVALID"), QStringLiteral("这条消息不能转发"));
}

// Used by mergeForward, forwardRecord and scheduleText, which call the repository directly. They
// never go through addPending, where a blocked room is otherwise refused, so each has to test the
// room itself.
ApiException contactUnavailable()
{
    return ApiException(QStringLiteral("CHAT_CONTACT_UNAVAILABLE"), QStringLiteral("当前无法添加或联系"));
}

// Drops only the quote, never the message around it: a quote with messageId 0 comes back as
// nullopt and the text goes out as an ordinary message, while messageId 1 or higher is kept.
std::optional<Quote> keptQuote(const std::optional<Quote> &quote)
{
    // A quote of a message the service has not numbered yet cannot be referred to.
    if (quote && quote->messageId >= 1)
        return quote;
    return std::nullopt;
}

// The limit of 70 code points applies to the title alone; the prefix, five characters with its
// space, comes on top of it. The full card travels as JSON beside this text.
OutgoingContent linkCardContent(const LinkCard &card)
{
    OutgoingContent content;
    content.body = QStringLiteral("[链接] ") + firstCodePoints(card.title(), 70);
    content.card = card.toJson();
    return content;
}

// The recorded file's bytes; a file that cannot be read is refused as unreadable.
QCoro::Task<QByteArray> readRecording(QString path)
{
    // This runs on a pool thread, so it captures the path by value and reports failure as nullopt;
    // the exception is raised in the coroutine after the await.
    std::function<std::optional<QByteArray>()> read = [path]() -> std::optional<QByteArray> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray bytes = file.readAll();
        // readAll cannot report an error itself and may return only what it had read so far.
        // Without this check a recording cut short by a read error would be sent as if it were
        // complete.
        if (file.error() != QFileDevice::NoError)
            return std::nullopt;
        return bytes;
    };
    const std::optional<QByteArray> bytes = co_await runOnThreadPool(std::move(read));
    if (!bytes)
        throw AttachmentRejected(QStringLiteral("unreadable"));
    co_return *bytes;
}

// ".m4a" unless the file name itself has an extension.
QString voiceFileExtension(const QString &path)
{
    // The dot counts only when it comes after the last separator of either style. In "C:\a.b\rec"
    // the dot is at 4 and the last separator at 6, so the result is ".m4a"; "/tmp/REC.AAC" gives
    // ".aac". With no separator the comparison is against -1, so a bare file name works too.
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    const qsizetype separator = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
    if (dot >= 0 && dot > separator)
        return path.mid(dot).toLower();
    return QStringLiteral(".m4a");
}

// Both ends are allowed: 1 and 60 pass, 0 and 61 are refused. The reason becomes the code of the
// AttachmentRejected. Voice and video call this before saveSent, so a refused length leaves no
// copy behind.
void checkSeconds(int seconds, const char *reason)
{
    if (seconds < 1 || seconds > 60)
        throw AttachmentRejected(QString::fromLatin1(reason));
}

// Takes its arguments by value because discardUnsent detaches it: the coroutine frame then owns
// the repository pointer and the id, and may outlive the call that started it.
QCoro::Task<> cancelQuietly(std::shared_ptr<Repository> repository, QString clientMessageId)
{
    co_await repository->cancelUpload(clientMessageId);
}

} // namespace

// A failed fetch does not fail the send. An exception from either fetch path is swallowed, card
// stays empty, and a card made from the address alone is returned instead.
QCoro::Task<LinkCard> SyncOutbox::linkCard(QString address)
{
    auto self = ref();
    const std::optional<QUrl> url = parseWebLink(address);
    std::optional<LinkCard> card;
    try {
        // A fetcher handed to the constructor takes precedence; LinkMetadata is used when that
        // function is empty.
        if (m_fetchLinkCard) {
            card = co_await m_fetchLinkCard(address);
        } else {
            const LinkMetadata metadata;
            card = co_await metadata.fetch(address);
        }
    } catch (...) {
        // The bare card still goes out.
    }
    // Reached with no card only after a failed fetch. The parsed link is preferred; if
    // parseWebLink did not accept the address, the raw text is turned into a QUrl.
    if (!card)
        card = LinkCard(url.value_or(QUrl(address)));
    co_return *card;
}

// ---- text and cards

QCoro::Task<> SyncOutbox::sendText(std::int64_t roomId, QString text, QList<std::int64_t> mentions,
                                 std::optional<Quote> quote, std::function<void()> onQueued)
{
    // Holds the engine alive across every suspension below. The action captures this Ref as well,
    // because it runs inside runTracked and not directly in this frame.
    auto self = ref();
    std::function<QCoro::Task<>()> action = [self, roomId, text, mentions, quote, onQueued]() -> QCoro::Task<> {
        // The outer lambda is not a coroutine; it calls a lambda without captures and passes
        // everything as parameters. Parameters are copied into the coroutine frame, whereas
        // captures stay in the closure object and would dangle if that were destroyed while the
        // coroutine is suspended. The other tracked sends have the same shape, so keep new
        // captures out of the inner lambda.
        return [](Ref engine, std::int64_t room, QString body, QList<std::int64_t> ids,
                  std::optional<Quote> reply, std::function<void()> queuedHook) -> QCoro::Task<> {
            const QString trimmed = body.trimmed();
            if (trimmed.isEmpty())
                co_return;
            // The room is read before the first await and only the bool is kept, so no pointer
            // into the room list is used after a suspension. A room that is not found counts as
            // not business.
            const Room *known = engine->m_ctx.findRoom(room);
            const bool business = known && known->kind == QLatin1String("business");
            // A text that is nothing but a link becomes a card, except in a business room or when
            // it carries a quote or mentions, since the card content built here has no place for
            // either. The test uses the quote as passed in, so even one that keptQuote would drop
            // keeps the link as text.
            if (!business && !reply && ids.isEmpty() && parseWebLink(trimmed)) {
                const LinkCard card = co_await engine->linkCard(trimmed);
                ChatEntry entry = engine->newOutgoingEntry(room, QStringLiteral("card"), linkCardContent(card));
                const Marks marks = co_await engine->addPending(entry);
                // Runs only once the entry is stored. If addPending refuses, its exception leaves
                // the coroutine first and the hook is never called.
                if (queuedHook)
                    queuedHook();
                co_await engine->sendEntry(entry, marks);
                co_return;
            }
            // Measured on the trimmed text and only after the link branch, so surrounding blanks
            // do not count and a link sent as a card is not held to this limit. It throws before
            // an entry exists.
            if (runeCount(trimmed) > kMaxTextRunes)
                throw AttachmentRejected(QStringLiteral("tooLong"));
            OutgoingContent content;
            content.body = trimmed;
            content.mentions = ids;
            content.reply = keptQuote(reply);
            ChatEntry entry = engine->newOutgoingEntry(room, QStringLiteral("text"), std::move(content));
            const Marks marks = co_await engine->addPending(entry);
            if (queuedHook)
                queuedHook();
            // Called directly and not through queued(), so a text does not wait behind the files
            // and composed batches queued earlier.
            co_await engine->sendEntry(entry, marks);
        }(self, roomId, text, mentions, quote, onQueued);
    };
    co_await runTracked(std::move(action));
}

QCoro::Task<> SyncOutbox::sendLinkCard(std::int64_t roomId, LinkCard card)
{
    auto self = ref();
    std::function<QCoro::Task<>()> action = [self, roomId, card]() -> QCoro::Task<> {
        return [](Ref engine, std::int64_t room, LinkCard linked) -> QCoro::Task<> {
            ChatEntry entry = engine->newOutgoingEntry(room, QStringLiteral("card"), linkCardContent(linked));
            const Marks marks = co_await engine->addPending(entry);
            // Nothing is awaited between addPending and this call, which is the condition for
            // handing the marks on. An await added in between would mean passing no marks.
            co_await engine->sendEntry(entry, marks);
        }(self, roomId, card);
    };
    co_await runTracked(std::move(action));
}

// ---- files

QCoro::Task<PreparedFile> SyncOutbox::prepareFile(QString name, QByteArray bytes, QString kind, bool original)
{
    PreparedFile file;
    file.kind = kind;
    // Only a picture not sent as original is re-encoded, and that may change its name as well as
    // its bytes. This is also the one branch that fills in width and height; other files leave
    // them unset.
    if (kind == QLatin1String("image") && !original) {
        const PreparedImage image = co_await prepareImage(std::move(bytes), name);
        file.bytes = image.bytes;
        file.name = image.name;
        file.width = image.width;
        file.height = image.height;
    } else {
        file.bytes = std::move(bytes);
        file.name = std::move(name);
    }
    // Checked last, on what will really be sent: a re-encoded picture is judged by its new name
    // and size, not by those of the file the user picked.
    validateAttachment(file.name, file.bytes.size(), file.kind);
    co_return file;
}

QCoro::Task<ChatEntry> SyncOutbox::newFileEntry(std::int64_t roomId, PreparedFile file)
{
    auto self = ref();
    // Tested before the entry is created, as the store is needed to save the copy.
    if (!m_ctx.attachments)
        throw SyncStateException(QStringLiteral("No attachment store"));
    OutgoingContent content;
    // Only the kind "file" shows its name as the message body; pictures and other kinds keep an
    // empty body and have the name in the attachment.
    if (file.kind == QLatin1String("file"))
        content.body = file.name;
    ChatEntry entry = newOutgoingEntry(roomId, file.kind, std::move(content));
    // The entry has to be created first because its clientMessageId is what the copy is saved
    // under. From here on a file exists that no stored entry refers to, so callers must continue
    // with addPendingWithCopy, which removes it if the entry is refused.
    const QString path = co_await m_ctx.attachments->saveSent(entry.clientMessageId, file.name, file.bytes);
    Attachment attachment;
    attachment.name = file.name;
    attachment.size = file.bytes.size();
    attachment.mime = mimeTypeFor(file.name);
    if (file.width)
        attachment.width = *file.width;
    if (file.height)
        attachment.height = *file.height;
    entry.attachment = std::move(attachment);
    entry.localPath = path;
    co_return entry;
}

QCoro::Task<SyncOutbox::Marks> SyncOutbox::addPendingWithCopy(ChatEntry entry)
{
    auto self = ref();
    std::exception_ptr failure;
    try {
        co_return co_await addPending(entry);
    } catch (...) {
        // C++ does not allow co_await inside a catch handler, so the exception is kept and the
        // file is deleted after the block. Success has already returned from inside the try, so
        // everything below runs only after a refusal.
        failure = std::current_exception();
    }
    if (entry.localPath && m_ctx.attachments) {
        try {
            co_await m_ctx.attachments->deleteFile(*entry.localPath);
        } catch (...) {
            // The refusal is what the caller must see.
        }
    }
    std::rethrow_exception(failure);
}

QCoro::Task<> SyncOutbox::sendAttachment(std::int64_t roomId, QByteArray bytes, QString kind, QString name,
                                       bool original)
{
    auto self = ref();
    std::function<QCoro::Task<>()> action = [self, roomId, bytes, kind, name, original]() -> QCoro::Task<> {
        return [](Ref engine, std::int64_t room, QByteArray content, QString type,
                  QString fileName, bool keep) -> QCoro::Task<> {
            // The order matters: the file is checked before it is copied, copied before the entry
            // is stored, and stored before its send is queued. A failure at one stage thus keeps
            // the later ones from starting.
            PreparedFile file = co_await engine->prepareFile(fileName, content, type, keep);
            const ChatEntry entry = co_await engine->newFileEntry(room, std::move(file));
            co_await engine->addPendingWithCopy(entry);
            // No marks are passed, unlike in sendText: other sends may run before this step gets
            // its turn, and the room's epoch or block state may have changed by then. The plain
            // capturing lambda is enough here because it is no coroutine itself and sendEntry
            // takes the entry by value.
            std::function<QCoro::Task<>()> step = [engine, entry] { return engine->sendEntry(entry); };
            co_await engine->queued(std::move(step));
        }(self, roomId, bytes, kind, name, original);
    };
    co_await runTracked(std::move(action));
}

QCoro::Task<> SyncOutbox::sendVoice(std::int64_t roomId, QString path, int seconds)
{
    auto self = ref();
    std::function<QCoro::Task<>()> action = [self, roomId, path, seconds]() -> QCoro::Task<> {
        return [](Ref engine, std::int64_t room, QString recording,
                  int length) -> QCoro::Task<> {
            const QByteArray bytes = co_await readRecording(recording);
            // The recorder's file name is not passed on, only its extension: "/tmp/rec.WAV" is
            // sent as "voice.wav".
            const QString name = QStringLiteral("voice") + voiceFileExtension(recording);
            // Size and length are both checked before saveSent, so a refused recording leaves no
            // copy in "sent" and the original file stays in place.
            validateAttachment(name, bytes.size(), QStringLiteral("voice"));
            checkSeconds(length, "voice");
            if (!engine->m_ctx.attachments)
                throw SyncStateException(QStringLiteral("No attachment store"));
            ChatEntry entry = engine->newOutgoingEntry(room, QStringLiteral("voice"));
            const QString saved = co_await engine->m_ctx.attachments->saveSent(entry.clientMessageId, name, bytes);
            Attachment attachment;
            attachment.name = name;
            attachment.size = bytes.size();
            attachment.mime = mimeTypeFor(name);
            attachment.duration = length;
            entry.attachment = std::move(attachment);
            entry.localPath = saved;
            co_await engine->addPendingWithCopy(entry);
            // The pending entry now holds the copy in "sent"; the recorder's file is no longer
            // needed. Before that, a refused send would have lost the recording.
            std::function<void()> remove = [recording] { QFile::remove(recording); };
            // Detached, so the send does not wait for the file to be deleted. The lambda owns its
            // copy of the path.
            detach(runOnThreadPool(std::move(remove)));
            std::function<QCoro::Task<>()> step = [engine, entry] { return engine->sendEntry(entry); };
            co_await engine->queued(std::move(step));
        }(self, roomId, path, seconds);
    };
    co_await runTracked(std::move(action));
}

QCoro::Task<> SyncOutbox::sendVideo(std::int64_t roomId, QString path, int seconds, std::optional<int> width,
                                  std::optional<int> height)
{
    auto self = ref();
    std::function<QCoro::Task<>()> action = [self, roomId, path, seconds, width, height]() -> QCoro::Task<> {
        return [](Ref engine, std::int64_t room, QString file, int length,
                  std::optional<int> w, std::optional<int> h) -> QCoro::Task<> {
            const QByteArray bytes = co_await readRecording(file);
            // Name and MIME type are fixed for video; the extension of the given path is not
            // looked at, as it is for voice.
            const QString name = QStringLiteral("video.mp4");
            validateAttachment(name, bytes.size(), QStringLiteral("video"));
            checkSeconds(length, "video");
            if (!engine->m_ctx.attachments)
                throw SyncStateException(QStringLiteral("No attachment store"));
            ChatEntry entry = engine->newOutgoingEntry(room, QStringLiteral("video"));
            const QString saved = co_await engine->m_ctx.attachments->saveSent(entry.clientMessageId, name, bytes);
            Attachment attachment;
            attachment.name = name;
            attachment.size = bytes.size();
            attachment.mime = QStringLiteral("video/mp4");
            // Width and height are set only when the caller knows them; the length is always set,
            // having passed checkSeconds.
            if (w)
                attachment.width = *w;
            if (h)
                attachment.height = *h;
            attachment.duration = length;
            entry.attachment = std::move(attachment);
            entry.localPath = saved;
            // The source file at the given path is left where it is; only the copy in "sent"
            // belongs to the entry and is removed on a refusal.
            co_await engine->addPendingWithCopy(entry);
            std::function<QCoro::Task<>()> step = [engine, entry] { return engine->sendEntry(entry); };
            co_await engine->queued(std::move(step));
        }(self, roomId, path, seconds, width, height);
    };
    co_await runTracked(std::move(action));
}

// ---- composed batches

QCoro::Task<> SyncOutbox::sendComposed(std::int64_t roomId, std::vector<ComposedPart> parts,
                                     std::optional<Quote> quote, std::function<void()> onQueued)
{
    auto self = ref();
    // std::function needs a copyable target, so the action may be copied. Sharing the vector keeps
    // such a copy from duplicating every part.
    auto shared = std::make_shared<std::vector<ComposedPart>>(std::move(parts));
    std::function<QCoro::Task<>()> action = [self, roomId, shared, quote, onQueued]() -> QCoro::Task<> {
        return [](Ref engine, std::int64_t room,
                  std::shared_ptr<std::vector<ComposedPart>> items, std::optional<Quote> reply,
                  std::function<void()> queuedHook) -> QCoro::Task<> {
            // Everything is prepared first, so a refusal leaves nothing behind.
            struct Ready {
                // At most one of the three is set for an item; the loop that builds the entries
                // goes by which one it is.
                std::optional<ComposedText> text;
                std::optional<LinkCard> card;
                std::optional<PreparedFile> file;
            };
            std::vector<Ready> ready;
            // Counts the parts as given, before blank ones are dropped. A link beside a blank text
            // makes 2 parts, so the link is sent as text and not as a card.
            const bool single = items->size() == 1;
            for (ComposedPart &part : *items) {
                Ready next;
                if (auto *text = std::get_if<ComposedText>(&part.item)) {
                    const QString trimmed = text->text.trimmed();
                    if (trimmed.isEmpty())
                        continue;
                    if (!reply && single && text->mentions.isEmpty() && parseWebLink(trimmed)) {
                        next.card = co_await engine->linkCard(trimmed);
                    } else {
                        if (runeCount(trimmed) > kMaxTextRunes)
                            throw AttachmentRejected(QStringLiteral("tooLong"));
                        next.text = ComposedText{trimmed, text->mentions};
                    }
                } else if (auto *file = std::get_if<ComposedFile>(&part.item)) {
                    // prepareFile is called without its last argument, so pictures in a batch are
                    // re-encoded.
                    next.file = co_await engine->prepareFile(file->name, file->bytes, file->kind);
                } else if (auto *card = std::get_if<ComposedCard>(&part.item)) {
                    next.card = card->card;
                }
                ready.push_back(std::move(next));
            }
            // When every part was blank there is nothing to send, and onQueued is not called
            // either.
            if (ready.empty())
                co_return;
            std::optional<Quote> kept = keptQuote(reply);
            auto entries = std::make_shared<std::vector<ChatEntry>>();
            for (Ready &item : ready) {
                if (item.text) {
                    OutgoingContent content;
                    content.body = item.text->text;
                    content.mentions = item.text->mentions;
                    // The exchange empties kept, so just the first text entry carries the quote.
                    // In a batch of picture, text A and text B, A gets it and B is sent without.
                    content.reply = std::exchange(kept, std::nullopt);
                    entries->push_back(engine->newOutgoingEntry(room, QStringLiteral("text"), std::move(content)));
                } else if (item.card) {
                    entries->push_back(engine->newOutgoingEntry(room, QStringLiteral("card"), linkCardContent(*item.card)));
                } else if (item.file) {
                    // Awaited one at a time, which keeps the entries in the order of the parts.
                    // Each call leaves a copy on disk before any entry of the batch is stored,
                    // hence the cleanup in the next loop.
                    entries->push_back(co_await engine->newFileEntry(room, std::move(*item.file)));
                }
            }
            // When one entry is refused, the copies of those not stored go with it.
            for (std::size_t i = 0; i < entries->size(); ++i) {
                std::exception_ptr refused;
                try {
                    co_await engine->addPendingWithCopy((*entries)[i]);
                } catch (...) {
                    refused = std::current_exception();
                }
                if (refused) {
                    // Starts at i + 1 because addPendingWithCopy has already removed the copy of
                    // entry i, and the entries before it are stored and still need theirs. With
                    // three files and a refusal at index 1, this deletes only the copy of index 2.
                    // ignoreFailure keeps a failed deletion from replacing the refusal or stopping
                    // the loop.
                    for (std::size_t j = i + 1; j < entries->size(); ++j)
                        if ((*entries)[j].localPath)
                            co_await ignoreFailure(engine->m_ctx.attachments->deleteFile(*(*entries)[j].localPath));
                    std::rethrow_exception(refused);
                }
            }
            // Called once for the whole batch, after its last entry is stored.
            if (queuedHook)
                queuedHook();
            // The whole batch is a single step of the queue, so no other queued send gets in
            // between its entries, and they go out one after another in order. The shared vector
            // keeps the references in the loop valid while sendEntry is suspended.
            std::function<QCoro::Task<>()> step = [engine, entries]() -> QCoro::Task<> {
                return [](Ref sync, std::shared_ptr<std::vector<ChatEntry>> all) -> QCoro::Task<> {
                    for (const ChatEntry &entry : *all)
                        co_await sync->sendEntry(entry);
                }(engine, entries);
            };
            co_await engine->queued(std::move(step));
        }(self, roomId, shared, quote, onQueued);
    };
    co_await runTracked(std::move(action));
}

// ---- forwards

QCoro::Task<> SyncOutbox::forwardAttachment(ChatEntry entry, std::int64_t roomId)
{
    auto self = ref();
    std::function<QCoro::Task<>()> action = [self, entry, roomId]() -> QCoro::Task<> {
        return [](Ref engine, ChatEntry source, std::int64_t room) -> QCoro::Task<> {
            // The forward refers to its source by the number the service gave it, so a message
            // without one cannot be forwarded; neither can one that is encrypted, recalled or
            // without attachment.
            if (source.encrypted || source.recalledAt || !source.attachment || !source.messageId)
                throw forwardInvalid();
            OutgoingContent content;
            content.body = source.body;
            ChatEntry entry = engine->newOutgoingEntry(room, source.kind, std::move(content));
            Attachment attachment = *source.attachment;
            attachment.encryption.reset();
            // The new attachment points to the source message instead of to a file: no copy is
            // made in "sent", which is why plain addPending is enough below. The encryption data
            // of the source is not carried over.
            attachment.forwardSourceMessageId = source.messageId;
            entry.attachment = std::move(attachment);
            // The forwarded entry keeps the source's expiry time; forwarding does not start a new
            // period.
            entry.attachmentExpiresAt = source.attachmentExpiresAt;
            co_await engine->addPending(entry);
            std::function<QCoro::Task<>()> step = [engine, entry] { return engine->sendEntry(entry); };
            co_await engine->queued(std::move(step));
        }(self, entry, roomId);
    };
    co_await runTracked(std::move(action));
}

// Last step of mergeForward and forwardRecord, which store no pending entry: their message is
// first stored here, from the service's answer. missingMessage is kept as a bare pointer across
// suspensions, so pass a string literal; it is read as UTF-8.
QCoro::Task<> SyncOutbox::storeAnswered(Json answer, const char *missingMessage)
{
    auto self = ref();
    const Json message = jsonField(answer, "message");
    // Tested before fromJson, so an answer without a message becomes an error and not an entry.
    if (!message.is_object())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QString::fromUtf8(missingMessage));
    co_await m_messages.storeEntry(ChatEntry::fromJson(message));
}

QCoro::Task<> SyncOutbox::mergeForward(std::int64_t sourceRoomId, QList<std::int64_t> messageIds, std::int64_t roomId)
{
    auto self = ref();
    const Room *room = m_ctx.findRoom(roomId);
    if (!room || room->blockedByMe)
        throw contactUnavailable();
    // Copied before the await, so the room pointer is not used once the coroutine has been
    // suspended.
    const std::int64_t epoch = room->interactionEpoch;
    const std::vector<qint64> ids(messageIds.begin(), messageIds.end());
    // The random value is drawn anew on each call, so calling again makes a separate request.
    // scheduleText differs: it stores its id in order to repeat it.
    const Json answer = co_await m_ctx.repository->mergeForward(randomHex(16, m_ctx.random), epoch, ids, roomId, sourceRoomId);
    co_await storeAnswered(answer, "合并转发没有返回消息");
}

QCoro::Task<> SyncOutbox::forwardRecord(ChatEntry entry, std::int64_t roomId)
{
    auto self = ref();
    // Comparing optionals also covers an entry without a card type: an empty optional is unequal
    // to "record", so it is refused.
    if (!entry.messageId || entry.recalledAt || entry.cardType() != std::optional<QString>(QStringLiteral("record")))
        throw forwardInvalid();
    const Room *room = m_ctx.findRoom(roomId);
    if (!room || room->blockedByMe)
        throw contactUnavailable();
    const std::int64_t epoch = room->interactionEpoch;
    const Json answer = co_await m_ctx.repository->forwardRecord(randomHex(16, m_ctx.random), epoch, roomId, *entry.messageId);
    co_await storeAnswered(answer, "转发没有返回消息");
}

QCoro::Task<> SyncOutbox::scheduleText(std::int64_t roomId, QString text, std::int64_t dueAt)
{
    auto self = ref();
    const Room *room = m_ctx.findRoom(roomId);
    if (!room || room->blockedByMe)
        throw contactUnavailable();
    const std::int64_t epoch = room->interactionEpoch;
    const QString body = text.trimmed();
    if (body.isEmpty() || runeCount(body) > kMaxTextRunes)
        throw AttachmentRejected(QStringLiteral("tooLong"));
    // One request is remembered per room, under the room's id. Scheduling another text in the same
    // room overwrites it.
    const QString requestKey = QStringLiteral("schedule.request.") + QString::number(roomId);
    const std::optional<QString> stored = co_await m_ctx.database->readValue(requestKey);
    Json request = stored && !stored->isEmpty() ? parseJson(*stored) : Json();
    // A stored request with the same body and due time is used again, client id included, so a
    // retry after a lost answer repeats the first request. Change the text, or move the due time
    // from 9:00 to 10:00, and a new id is made. An empty or missing record counts as different.
    if (!request.is_object() || jsonText(jsonField(request, "body")) != body ||
        integer(jsonField(request, "due")) != std::optional<std::int64_t>(dueAt)) {
        OutgoingContent content;
        content.body = body;
        const ChatEntry entry = newOutgoingEntry(roomId, QStringLiteral("text"), std::move(content));
        request = Json::object();
        request["body"] = toJson(body);
        request["due"] = dueAt;
        request["client"] = toJson(entry.clientMessageId);
        // The epoch is stored with the request, so a retry sends the one from the first attempt
        // and not the room's current one.
        request["interaction_epoch"] = epoch;
        const QString requestText = compactJsonText(request);
        const QString draftKey = QStringLiteral("schedule.draft.") + entry.clientMessageId;
        // Request and draft are written in one transaction and before the network call, so the id
        // is on disk by the time the service can see it. Capturing by reference is fine because
        // the transaction is awaited right here.
        co_await m_ctx.database->transaction([&](ChatTransaction &t) {
            t.putValue(requestKey, requestText);
            t.putValue(draftKey, body);
        });
    }
    std::exception_ptr failure;
    bool forget = false;
    try {
        co_await m_ctx.repository->scheduleMessage(roomId, jsonText(jsonField(request, "client")),
                                               jsonText(jsonField(request, "body")), dueAt,
                                               integer(jsonField(request, "interaction_epoch")).value_or(0));
        // The record is dropped on success, so scheduling the same text for the same time later is
        // a new request.
        forget = true;
    } catch (const ApiException &e) {
        failure = std::current_exception();
        // After these two codes a retry would only repeat the refused id and epoch, so the record
        // is dropped. With other API errors it stays for a retry; exceptions of other types leave
        // the method at once and keep it too.
        forget = e.code() == QLatin1String("CHAT_SEND_EXPIRED") || e.code() == QLatin1String("CHAT_CONTACT_UNAVAILABLE");
    }
    // Done after the try block because co_await is not allowed in the handler. Forgetting means
    // writing an empty value, which the read above treats as no record.
    if (forget)
        co_await m_ctx.database->putValue(requestKey, QString());
    if (failure)
        std::rethrow_exception(failure);
}

// ---- recall, discard, delete

QCoro::Task<> SyncOutbox::recall(ChatEntry entry)
{
    auto self = ref();
    // A message the service has not numbered, or one already recalled, is skipped without an
    // error.
    if (!entry.messageId || entry.recalledAt)
        co_return;
    // The answer here is the message itself, not an object with a "message" field, so
    // storeAnswered cannot be used.
    const Json answer = co_await m_ctx.repository->recall(*entry.messageId);
    // Anything but a message would be stored as a blank entry.
    if (!answer.is_object() || !integer(jsonField(answer, "message_id")))
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"), QStringLiteral("Recall answer missing"));
    co_await m_messages.storeEntry(ChatEntry::fromJson(answer));
}

QCoro::Task<> SyncOutbox::discardUnsent(ChatEntry entry)
{
    auto self = ref();
    if (entry.delivery == Delivery::delivered)
        co_return;
    // The entry goes before its file, so no stored entry is left pointing at a deleted file. The
    // path that deleteEntry answers is kept for the last step.
    const std::optional<QString> path = co_await m_ctx.database->deleteEntry(entry.entryKey, m_ctx.user.id);
    const QString cmid = entry.clientMessageId;
    co_await m_ctx.database->transaction([&](ChatTransaction &t) {
        // These values are stored under the client id and not in the entry, so deleting the entry
        // does not remove them.
        t.deleteValue(QLatin1String(kE2eeIntentPrefix) + cmid);
        t.deleteValue(QLatin1String(kE2eeOutboxPrefix) + cmid);
    });
    if (!entry.attachment)
        co_return;
    // Detached so that discarding does not wait for the network; the local file is deleted whether
    // or not the service has answered.
    detach(cancelQuietly(m_ctx.repository, cmid));
    if (m_ctx.attachments)
        co_await m_ctx.attachments->deleteFile(path);
}

QCoro::Task<> SyncOutbox::deleteLocal(ChatEntry entry)
{
    auto self = ref();
    // An unsent entry needs more than its row removed: discardUnsent also drops its outbox values
    // and cancels the upload.
    if (entry.delivery != Delivery::delivered) {
        co_await discardUnsent(std::move(entry));
        co_return;
    }
    if (entry.messageId)
        co_await m_ctx.database->putValue(QStringLiteral("e2ee.pending.") + QString::number(*entry.messageId), QString());
    // For a delivered message only local data is removed; no request is made to the service. As in
    // discardUnsent, the entry goes first and its file after.
    const std::optional<QString> path = co_await m_ctx.database->deleteEntry(entry.entryKey, m_ctx.user.id);
    if (m_ctx.attachments)
        co_await m_ctx.attachments->deleteFile(path);
}

QCoro::Task<> SyncOutbox::clearHistory(std::int64_t roomId)
{
    auto self = ref();
    // The rows are cleared first, and the paths of their files come back in the result. It is held
    // in a local, so the references in the loop below stay valid across each await.
    const ClearedRoom cleared = co_await m_ctx.database->clearRoom(roomId);
    if (!m_ctx.attachments)
        co_return;
    for (const QString &path : cleared.attachments)
        co_await m_ctx.attachments->deleteFile(path);
}

} // namespace velmora
