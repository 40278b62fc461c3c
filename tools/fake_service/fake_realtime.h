#pragma once

// The realtime side of the fake service: a WebSocket server on 127.0.0.1 that speaks the
// client's frame envelope. A connection must come with the expected Origin and
// authenticate first with {"type":"auth","id",...,"token"} carrying a ticket issued by the
// ticket operation (one use each). Requests are answered by handlers per type; tests push
// events, drop links, stall answers and refuse tickets.
//
//   FakeRealtime &rt = FakeRealtime::of(service);      // plain "ws://" by default
//   rt.listen(testTls().server);                        // or "wss://" with the test identity
//   rt.on("join_room", [](const RealtimeRequest &r) { return Json::object(); });
//   rt.push({{"type", "app_sync_batch"}, {"list", Json::array()}});
//   rt.dropLinks();

#include "core/json/json.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSslConfiguration>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QWebSocket;
class QWebSocketServer;

namespace velmora::fake {

class FakeService;

struct RealtimeRequest {
    QString type;
    QString id;     // empty when the frame had none
    Json frame;     // as received
    QString userId; // the authenticated caller, empty before auth
    int link = 0;   // the connection it came on (a serial number, from 1)
};

// Answers with the reply's data; throw FakeError for an error reply with its code and message.
using RealtimeHandler = std::function<Json(const RealtimeRequest &)>;

class FakeRealtime : public QObject {
    Q_OBJECT
public:
    // The service's realtime side, made (listening in plain mode) on first use and owned by it.
    static FakeRealtime &of(FakeService &service);

    // (Re)starts listening on 127.0.0.1: over TLS with `tls`, else plain. Drops every link.
    bool listen(const std::optional<QSslConfiguration> &tls = std::nullopt);
    // "wss://127.0.0.1:<port>/realtime" or "ws://…".
    QUrl url() const;

    // A one-use ticket for the user.
    QString issueTicket(const QString &userId);

    void on(const QString &type, RealtimeHandler handler);
    // Sends the event to every authenticated link; answers how many got it.
    int push(const Json &event);
    // Sends text as it stands (not JSON, or oversized) to every authenticated link.
    int pushRaw(const QByteArray &text);
    // Sends the event to every authenticated link of the user; answers how many got it.
    int pushTo(const QString &userId, const Json &event);
    // Sends the event to one link when it is still open and authenticated.
    bool pushToLink(int link, const Json &event);
    // Cuts every link at once, without a close handshake.
    void dropLinks();

    int linkCount() const { return static_cast<int>(m_peers.size()); } // links open now, authenticated or not
    int authCount() const { return m_authCount; }                      // successful authentications so far
    int handshakeCount() const { return m_handshakes; }
    // Every frame received, in order (pongs included).
    const QList<RealtimeRequest> &received() const { return m_received; }
    QList<RealtimeRequest> receivedOfType(const QString &type) const;
    void clearReceived() { m_received.clear(); }
    // Origin headers of the handshakes, in order.
    const QStringList &origins() const { return m_origins; }

    // Controls, applied as frames and tickets arrive.
    QString expectedOrigin = QStringLiteral("app://velmora");
    int refuseTickets = 0; // ticket operations answered with refuseTicketCode
    QString refuseTicketCode = QStringLiteral("AUTH_TOKEN_INVALID");
    int refuseAuth = 0;         // auth frames answered AUTH_TICKET_INVALID whatever the ticket
    bool stallAnswers = false;  // no request is answered
    QSet<QString> stalledTypes; // requests of these types are not answered
    // Requests of these types are handled at once (their pushes go out) but answered only
    // by releaseReplies(), in arrival order.
    QSet<QString> heldReplyTypes;
    void releaseReplies();
    int heldReplies() const { return static_cast<int>(m_heldReplies.size()); }

    // Answers the ticket operation for a caller (tickets are refused while refuseTickets > 0).
    Json ticketFor(const QString &userId);

    ~FakeRealtime() override;

private:
    explicit FakeRealtime(QObject *parent);
    struct Peer {
        QString userId;
        bool authenticated = false;
        int serial = 0;
    };

    void onConnection();
    void onText(QWebSocket *socket, const QString &text);
    void reply(QWebSocket *socket, const QString &id, const Json &data);
    void replyError(QWebSocket *socket, const QString &id, const QString &code, const QString &message);

    std::unique_ptr<QWebSocketServer> m_server;
    bool m_secure = false;
    std::map<QWebSocket *, Peer> m_peers;
    std::map<QString, QString> m_tickets; // ticket -> user
    QList<std::pair<QWebSocket *, QString>> m_heldReplies; // socket, reply text
    std::map<QString, RealtimeHandler> m_handlers;
    QList<RealtimeRequest> m_received;
    QStringList m_origins;
    int m_authCount = 0;
    int m_handshakes = 0;
    int m_nextSerial = 1;
};

// The ticket operation "user@qel_passport_user_websocket_ticket" (signed-in callers only).
void registerRealtimeHandlers(FakeService &service);

} // namespace velmora::fake
