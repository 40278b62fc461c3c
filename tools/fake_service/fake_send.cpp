/*
 * Chat frames and the upload, reuse, forward and recall operations are served from in-memory maps
 * and a temporary directory. The constructor registers all handlers; sent and forwarded messages
 * go through messageFor(), which stores them in m_messages, where recall later marks them. File
 * bytes grow chunk by chunk under "partial", then hold() gives them an annex id and indexes their
 * digest, which is what reuse() looks up. FakeRealtime is obtained first, because the chat handler
 * is installed on it.
 */
#include "fake_send.h"

#include "fake_realtime.h"
#include "fake_service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

namespace velmora::fake {

namespace {

// The id becomes a file name under "partial", so upload, cancel and partialSize() test it before
// building a path; the pattern leaves no room for path separators.
bool isClientMessageId(const QString &id)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(id).hasMatch();
}

QString text(const Json &body, const char *key)
{
    return jsonText(jsonField(body, key));
}

QString sha256Hex(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QByteArray readAll(const QString &path)
{
    // A file that cannot be opened reads as empty, which is how fileBytes() answers for an unknown
    // annex id.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

FakeSend &FakeSend::of(FakeService &service)
{
    return addOnOf<FakeSend>(service, [&] { return new FakeSend(service); });
}

FakeSend::~FakeSend() = default;

FakeSend::FakeSend(FakeService &service)
    : QObject(&service), m_realtime(FakeRealtime::of(service)), m_files(std::make_unique<QTemporaryDir>())
{
    // QFile does not create directories, so both must exist before the first chunk or held file is
    // written.
    QDir(m_files->path()).mkpath(QStringLiteral("partial"));
    QDir(m_files->path()).mkpath(QStringLiteral("annex"));

    m_realtime.on(QStringLiteral("chat"), [this](const RealtimeRequest &r) {
        Json frame = r.frame;
        // The envelope fields are dropped, so the records, chatCheck and chatReply see only the
        // message's own fields.
        frame.erase("type");
        frame.erase("id");
        chats << frame;
        // Order matters: a queued error is used up before chatCheck sees the frame, and chatReply
        // replaces storing altogether, so roomOf() knows nothing of a message answered that way.
        if (!chatErrors.isEmpty()) {
            const auto [code, message] = chatErrors.takeFirst();
            throw FakeError(code, message);
        }
        if (chatCheck)
            chatCheck(frame);
        if (chatReply)
            return chatReply(frame);
        Json message = messageFor(frame, r.userId);
        if (echoOnly) {
            // The zero timer delays the push to a later event loop turn, after the empty answer
            // has been dealt with. The message is already stored by then.
            QTimer::singleShot(0, this, [this, message] { m_realtime.push(message); });
            return Json::object();
        }
        Json reply = Json::object();
        reply["message"] = message;
        return reply;
    });
    service.on(
        QStringLiteral("user@qel_chat_user_upload"), [this](const FakeRequest &r) { return upload(r.body); }, true);
    service.on(
        QStringLiteral("user@qel_chat_user_reuse_attachment"), [this](const FakeRequest &r) { return reuse(r.body); },
        true);
    service.on(
        QStringLiteral("user@qel_chat_user_cancel_upload"),
        [this](const FakeRequest &r) {
            const QString id = text(r.body, "client_message_id");
            cancels << id;
            // A malformed id is still recorded and answered, but no path is built from it.
            // Cancelling an upload that never began succeeds as well.
            if (isClientMessageId(id))
                QFile::remove(partialPath(id));
            return Json{{"client_message_id", id.toStdString()}};
        },
        true);
    service.on(
        QStringLiteral("user@qel_chat_user_forward_attachment"),
        [this](const FakeRequest &r) {
            // Recorded before the room check, so refused forwards are listed too.
            forwards << r.body;
            refuseUnavailable(jsonInt(jsonField(r.body, "room_id")));
            Json frame = Json::object();
            frame["room_id"] = jsonField(r.body, "room_id");
            frame["message"] = "";
            frame["message_kind"] = "file";
            frame["client_message_id"] = jsonField(r.body, "client_message_id");
            Json reply = Json::object();
            reply["message"] = messageFor(frame, r.userId);
            return reply;
        },
        true);
    // Both combined forward operations share this handler and store a card message in the target
    // room.
    const auto record = [this](const FakeRequest &r) {
        refuseUnavailable(jsonInt(jsonField(r.body, "room_id")));
        Json frame = Json::object();
        frame["room_id"] = jsonField(r.body, "room_id");
        frame["message"] = "[聊天记录]";
        frame["message_kind"] = "card";
        frame["client_message_id"] = jsonField(r.body, "client_message_id");
        frame["card"] = Json{{"type", "record"}, {"title", "聊天记录"}};
        Json reply = Json::object();
        reply["message"] = messageFor(frame, r.userId);
        return reply;
    };
    service.on(QStringLiteral("user@qel_chat_user_merge_forward"), record, true);
    service.on(QStringLiteral("user@qel_chat_user_forward_record"), record, true);
    service.on(
        QStringLiteral("user@qel_chat_user_recall"),
        [this](const FakeRequest &r) {
            const std::int64_t id = jsonInt(jsonField(r.body, "message_id"));
            recalls << id;
            // An unknown id is refused, yet it already stands in recalls.
            auto it = m_messages.find(id);
            if (it == m_messages.end())
                throw FakeError(QStringLiteral("CHAT_MESSAGE_NOT_FOUND"), QStringLiteral("消息不存在"));
            // The room comes from the stored message, not from the request.
            refuseUnavailable(jsonInt(jsonField(it->second, "room_id")));
            // The stored copy itself is changed, so a later repeat of the same client message id
            // answers the recalled message.
            it->second["recalled_at"] = QDateTime::currentSecsSinceEpoch();
            return it->second;
        },
        true);
}

void FakeSend::refuseUnavailable(std::int64_t roomId) const
{
    if (unavailableRooms.count(roomId))
        throw FakeError(QStringLiteral("CHAT_CONTACT_UNAVAILABLE"), QStringLiteral("当前无法添加或联系"));
}

std::optional<std::int64_t> FakeSend::roomOf(std::int64_t messageId) const
{
    const auto it = m_messages.find(messageId);
    if (it == m_messages.end())
        return std::nullopt;
    return jsonInt(jsonField(it->second, "room_id"));
}

Json FakeSend::messageFor(const Json &frame, const QString &userId)
{
    // Like the service: a repeated client message id answers the message it already stored.
    const QString clientId = text(frame, "client_message_id");
    if (!clientId.isEmpty()) {
        const auto seen = m_byClientId.find({userId, clientId});
        if (seen != m_byClientId.end())
            return m_messages[seen->second];
    }
    const std::int64_t id = nextMessageId();
    // The key includes the user, so two users may send the same client id. Messages without one
    // are not matched, and each call stores a new message.
    if (!clientId.isEmpty())
        m_byClientId[{userId, clientId}] = id;
    Json m = Json::object();
    m["type"] = "chat_message";
    m["room_id"] = jsonField(frame, "room_id");
    m["message_id"] = id;
    m["client_message_id"] = jsonField(frame, "client_message_id");
    m["user_id"] = userId.toLongLong();
    m["sender_name"] = "Me";
    m["message_kind"] = jsonField(frame, "message_kind");
    m["message"] = jsonField(frame, "message");
    m["timestamp"] = QDateTime::currentSecsSinceEpoch();
    m["recalled_at"] = nullptr;
    const Json mentions = jsonField(frame, "mentions");
    m["mentions"] = mentions.is_array() ? mentions : Json::array();
    if (const Json card = jsonField(frame, "card"); card.is_object())
        m["card"] = card;
    // Only an integer annex_id yields an attachment. Its size is read from the held file, and
    // count() is asked first so that looking up an unknown name does not insert an empty one.
    if (const Json annex = jsonField(frame, "annex_id"); annex.is_number_integer()) {
        const std::int64_t annexId = annex.get<std::int64_t>();
        m["attachment"] = Json{{"name", m_names.count(annexId) ? m_names[annexId].toStdString() : std::string("file")},
                               {"size", fileBytes(annexId).size()},
                               {"mime", "application/octet-stream"}};
    }
    m_messages[id] = m;
    return m;
}

QString FakeSend::partialPath(const QString &clientMessageId) const
{
    return m_files->filePath(QStringLiteral("partial/") + clientMessageId);
}

QString FakeSend::annexPath(std::int64_t annexId) const
{
    return m_files->filePath(QStringLiteral("annex/") + QString::number(annexId));
}

QByteArray FakeSend::fileBytes(std::int64_t annexId) const
{
    return readAll(annexPath(annexId));
}

qint64 FakeSend::partialSize(const QString &clientMessageId) const
{
    // Both a malformed id and an upload with no partial file give 0.
    return isClientMessageId(clientMessageId) ? QFileInfo(partialPath(clientMessageId)).size() : 0;
}

std::int64_t FakeSend::hold(const QByteArray &bytes, const QString &name)
{
    // The counter is raised first, so the first file gets 701.
    const std::int64_t id = ++m_nextAnnex;
    QFile file(annexPath(id));
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    // Holding the same bytes again makes a second annex id, and the digest then points to the
    // newer one; the older id keeps its file.
    m_bySha[sha256Hex(bytes)] = id;
    m_names[id] = name;
    return id;
}

Json FakeSend::reuse(const Json &body)
{
    reuses << body;
    const QString id = text(body, "client_message_id");
    const auto held = m_bySha.find(text(body, "sha256"));
    // A file the service does not hold: nothing to prove, the client uploads it.
    if (held == m_bySha.end() || jsonInt(jsonField(body, "size")) != fileBytes(held->second).size())
        return Json{{"annex_id", 0}};
    const Json proof = jsonField(body, "proof");
    // Reuse takes two calls. Without a proof the answer is a null annex_id and a nonce, asking the
    // client to call again; an annex_id of 0 means it has to upload instead.
    if (proof.is_null()) {
        // The running count makes nonces differ even for the same id. A new one replaces the old,
        // so a proof made with the earlier nonce no longer matches.
        const QString nonce = QString::fromLatin1(
            QCryptographicHash::hash(QByteArray::number(++m_nonceCount) + id.toUtf8(), QCryptographicHash::Sha256)
                .toHex());
        m_nonces[id] = nonce;
        return Json{{"annex_id", nullptr}, {"nonce", nonce.toStdString()}};
    }
    // The proof shows the client has the whole file, not only its digest.
    const QString expected = QString::fromLatin1(
        QMessageAuthenticationCode::hash(fileBytes(held->second), m_nonces[id].toUtf8(), QCryptographicHash::Sha256)
            .toHex());
    // The expected value is an HMAC-SHA256 of the held bytes, keyed with the nonce's hex text as
    // sent, not with the bytes it encodes.
    if (jsonText(proof) != expected)
        return Json{{"annex_id", 0}};
    return Json{{"annex_id", held->second}};
}

Json FakeSend::upload(const Json &body)
{
    Json recorded = body;
    const QByteArray content = QByteArray::fromBase64(jsonText(jsonField(body, "content")).toLatin1());
    // The decoded length stands in for the content, and the record is made before any refusal, so
    // failed chunks are listed as well.
    recorded["content"] = content.size();
    uploads << recorded;
    if (!uploadStatuses.isEmpty()) {
        // A 0 is used up and lets its chunk through: with {503, 0, 503} the first and third chunks
        // fail and the second is processed normally.
        if (const int status = uploadStatuses.takeFirst())
            throw FakeError(QString(), QString(), status);
    }
    const QString id = text(body, "client_message_id");
    if (!isClientMessageId(id))
        throw FakeError(QStringLiteral("CHAT_UPLOAD_INVALID"), QStringLiteral("上传参数无效"));
    const qint64 size = jsonInt(jsonField(body, "size"));
    const qint64 offset = jsonInt(jsonField(body, "offset"));
    // Returns before the partial file is touched, so a stalled upload keeps the bytes it had.
    if (stallOffset)
        return Json{{"offset", offset}};
    QFile partial(partialPath(id));
    // The partial file's length is the only record of progress. For a file of 10 bytes sent in
    // chunks of 4, the answers are 4, 8 and 10; if the first chunk is sent again while 4 bytes are
    // held, the answer is 4 and nothing is written.
    const qint64 held = partial.exists() ? partial.size() : 0;
    // The service decides where the next chunk starts: what it already holds is skipped.
    if (offset != held)
        return Json{{"offset", held}};
    // An empty chunk is refused, and so is one that would pass the declared size; neither changes
    // what is held.
    if (content.isEmpty() || offset + content.size() > size)
        throw FakeError(QStringLiteral("CHAT_UPLOAD_INVALID"), QStringLiteral("上传参数无效"));
    if (!partial.open(QIODevice::Append))
        throw FakeError(QStringLiteral("CHAT_UPLOAD_FAILED"), QStringLiteral("上传失败"));
    partial.write(content);
    // Closing flushes the buffered bytes, which the separate QFile in readAll() would otherwise
    // miss.
    partial.close();
    const qint64 now = offset + content.size();
    if (now < size)
        return Json{{"offset", now}};
    const QByteArray whole = readAll(partial.fileName());
    // Removed before the digest is compared, so after a mismatch the next attempt starts again
    // from offset 0.
    QFile::remove(partial.fileName());
    if (sha256Hex(whole) != text(body, "sha256"))
        throw FakeError(QStringLiteral("CHAT_UPLOAD_CORRUPT"), QStringLiteral("文件校验失败"));
    // Name and digest are taken from the chunk that completes the file; those sent with earlier
    // chunks are not used.
    const std::int64_t annex = hold(whole, text(body, "name"));
    return Json{{"offset", now}, {"annex_id", annex}};
}

} // namespace velmora::fake
