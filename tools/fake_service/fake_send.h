#pragma once

// The sending side of the fake service: "chat" frames answered with the stored message,
// chunked uploads assembled into real files with server-driven offsets, reuse of a file
// the service already holds (nonce and HMAC proof), cancel, forwards and recall.
//
//   FakeSend &send = FakeSend::of(service);      // installs its handlers
//   send.uploadStatuses = {503, 503};            // the next two chunks answered HTTP 503
//   ... send.chats, send.uploads, send.fileBytes(annexId)

#include "core/json/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>

class QTemporaryDir;

namespace velmora::fake {

class FakeService;
class FakeRealtime;

class FakeSend : public QObject {
    Q_OBJECT
public:
    static FakeSend &of(FakeService &service);
    ~FakeSend() override;

    // Records, in arrival order ("content" of uploads replaced by its decoded length).
    QList<Json> chats;
    QList<Json> uploads;
    QList<Json> reuses;
    QList<Json> forwards;
    QStringList cancels;
    QList<std::int64_t> recalls;

    // Controls
    QList<int> uploadStatuses;          // HTTP statuses for the next chunks, one each (0: answered)
    bool stallOffset = false;           // chunks answered with the offset they came with
    bool echoOnly = false;              // "chat" answered {}, the message pushed as an event
    QList<std::pair<QString, QString>> chatErrors; // code and message refusing the next frames
    // Answers a "chat" frame in place of the stored message (throw FakeError to refuse).
    std::function<Json(const Json &frame)> chatReply;
    // Sees every "chat" frame before it is answered; throwing FakeError refuses it.
    std::function<void(const Json &frame)> chatCheck;
    // Rooms the caller can no longer reach: forwards and combined forwards into them, and
    // recalls of their messages, are refused with CHAT_CONTACT_UNAVAILABLE.
    std::set<std::int64_t> unavailableRooms;

    // The room of a message the service stored, if any.
    std::optional<std::int64_t> roomOf(std::int64_t messageId) const;

    // The file the service holds under an annex id (empty when none).
    QByteArray fileBytes(std::int64_t annexId) const;
    // Makes the service hold the bytes already, as if another user had sent them.
    std::int64_t hold(const QByteArray &bytes, const QString &name);
    // Bytes received so far of an upload in progress.
    qint64 partialSize(const QString &clientMessageId) const;
    // A message of the signed-in user as the service stores it.
    Json messageFor(const Json &frame, const QString &userId);
    // Message ids, one counter for sent and pushed messages: the next one, and a floor for them.
    std::int64_t nextMessageId() { return ++m_nextMessage; }
    void issueIdsAbove(std::int64_t id) { m_nextMessage = std::max(m_nextMessage, id); }
    // The first id of a run started at `nowSeconds`: above every id an earlier run issued as
    // long as it issued fewer than a thousand a second, and far below the client's pending
    // sort range.
    static std::int64_t runMessageIdFloor(std::int64_t nowSeconds) { return nowSeconds * 1000; }

private:
    explicit FakeSend(FakeService &service);
    Json upload(const Json &body);
    Json reuse(const Json &body);
    void refuseUnavailable(std::int64_t roomId) const;
    QString partialPath(const QString &clientMessageId) const;
    QString annexPath(std::int64_t annexId) const;

    FakeRealtime &m_realtime;
    std::unique_ptr<QTemporaryDir> m_files;
    std::map<QString, std::int64_t> m_bySha; // sha256 -> annex id
    std::map<std::int64_t, QString> m_names; // annex id -> name
    std::map<std::int64_t, Json> m_messages; // message id -> stored message
    std::map<std::pair<QString, QString>, std::int64_t> m_byClientId; // (user, client message id) -> message id
    std::map<QString, QString> m_nonces;     // client message id -> nonce asked for
    std::int64_t m_nextMessage = 5000;
    std::int64_t m_nextAnnex = 700;
    int m_nonceCount = 0;
};

} // namespace velmora::fake
