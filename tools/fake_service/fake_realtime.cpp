/*
 * Tickets, links and requests meet here through two maps. A ticket from ticketFor() or
 * issueTicket() waits in m_tickets until an auth frame spends it, and every accepted socket sits
 * in m_peers, unauthenticated at first, until its disconnected signal removes it. onText() carries
 * each frame through recording, authentication, the handler for its type and the answer, which is
 * sent, left out or parked in m_heldReplies. Pushes and released replies consult m_peers, so only
 * links still listed there get anything.
 */
#include "fake_realtime.h"

#include "core/api/api_crypto.h"
#include "fake_service.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QWebSocket>
#include <QWebSocketCorsAuthenticator>
#include <QWebSocketServer>

namespace velmora::fake {

FakeRealtime::FakeRealtime(QObject *parent) : QObject(parent)
{
    // Built-in requests succeed with an empty data object; a later on() for the same type replaces
    // the entry.
    auto empty = [](const RealtimeRequest &) { return Json::object(); };
    m_handlers[QStringLiteral("ping")] = empty;
    m_handlers[QStringLiteral("join_room")] = empty;
    m_handlers[QStringLiteral("leave_room")] = empty;
}

FakeRealtime::~FakeRealtime()
{
    // The disconnected handlers erase from m_peers, so the links are cut while that map still
    // exists; the sockets are children, which QObject deletes only after the members are gone.
    dropLinks();
}

FakeRealtime &FakeRealtime::of(FakeService &service)
{
    return addOnOf<FakeRealtime>(service, [&] {
        auto *realtime = new FakeRealtime(&service);
        // Listening starts inside the factory, so the first caller can already ask url() for the
        // bound port.
        realtime->listen();
        return realtime;
    });
}

bool FakeRealtime::listen(const std::optional<QSslConfiguration> &tls)
{
    // Sockets are reparented to this object and would survive the old server, so they are cut
    // before it is replaced. Tickets, handlers and records carry over to the new server.
    dropLinks();
    m_secure = tls.has_value();
    m_server = std::make_unique<QWebSocketServer>(QStringLiteral("velmora-fake-service"),
                                                  m_secure ? QWebSocketServer::SecureMode
                                                           : QWebSocketServer::NonSecureMode);
    if (tls)
        m_server->setSslConfiguration(*tls);
    connect(m_server.get(), &QWebSocketServer::originAuthenticationRequired, this,
            [this](QWebSocketCorsAuthenticator *authenticator) {
                // The origin is noted before the verdict, so refused handshakes appear in
                // origins() too, though they never reach onConnection().
                m_origins.append(authenticator->origin());
                authenticator->setAllowed(authenticator->origin() == expectedOrigin);
            });
    connect(m_server.get(), &QWebSocketServer::newConnection, this, &FakeRealtime::onConnection);
    // Port 0 lets the system choose a free port, so url() has to be read again after each restart.
    return m_server->listen(QHostAddress::LocalHost, 0);
}

QUrl FakeRealtime::url() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/realtime")
                    .arg(m_secure ? QStringLiteral("wss") : QStringLiteral("ws"))
                    .arg(m_server ? m_server->serverPort() : 0));
}

QString FakeRealtime::issueTicket(const QString &userId)
{
    const QString ticket = QString::fromLatin1(ApiCrypto::randomBytes(16).toHex());
    m_tickets[ticket] = userId;
    return ticket;
}

Json FakeRealtime::ticketFor(const QString &userId)
{
    // Each refusal uses up one count: with refuseTickets at 2, two calls throw and the third gets
    // a ticket.
    if (refuseTickets > 0) {
        --refuseTickets;
        throw FakeError(refuseTicketCode, QStringLiteral("Ticket refused"));
    }
    Json data = Json::object();
    data["token"] = issueTicket(userId).toStdString();
    data["url"] = url().toString().toStdString();
    return data;
}

void FakeRealtime::on(const QString &type, RealtimeHandler handler)
{
    m_handlers[type] = std::move(handler);
}

int FakeRealtime::push(const Json &event)
{
    return pushRaw(QByteArray::fromStdString(compactJson(event)));
}

int FakeRealtime::pushRaw(const QByteArray &text)
{
    int sent = 0;
    for (const auto &[socket, peer] : m_peers) {
        if (peer.authenticated) {
            socket->sendTextMessage(QString::fromUtf8(text));
            ++sent;
        }
    }
    return sent;
}

int FakeRealtime::pushTo(const QString &userId, const Json &event)
{
    const QString text = compactJsonText(event);
    int sent = 0;
    for (const auto &[socket, peer] : m_peers) {
        if (peer.authenticated && peer.userId == userId) {
            socket->sendTextMessage(text);
            ++sent;
        }
    }
    return sent;
}

bool FakeRealtime::pushToLink(int link, const Json &event)
{
    // Serials are not reset by listen(), so the number of a dropped link cannot match a newer one.
    for (const auto &[socket, peer] : m_peers) {
        if (peer.authenticated && peer.serial == link) {
            socket->sendTextMessage(compactJsonText(event));
            return true;
        }
    }
    return false;
}

void FakeRealtime::dropLinks()
{
    // abort() can emit disconnected at once, and that handler erases from m_peers; looping over a
    // copy keeps the iteration valid.
    QList<QWebSocket *> sockets;
    for (const auto &[socket, peer] : m_peers)
        sockets.append(socket);
    for (QWebSocket *socket : sockets)
        socket->abort();
}

QList<RealtimeRequest> FakeRealtime::receivedOfType(const QString &type) const
{
    QList<RealtimeRequest> out;
    for (const RealtimeRequest &r : m_received) {
        if (r.type == type)
            out.append(r);
    }
    return out;
}

void FakeRealtime::onConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        ++m_handshakes;
        socket->setParent(this);
        // A wrong path is closed before it enters m_peers, so it adds to handshakeCount() but not
        // to linkCount().
        if (socket->requestUrl().path() != QLatin1StringView("/realtime")) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        m_peers[socket] = Peer{{}, false, m_nextSerial++};
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString &text) { onText(socket, text); });
        // The entry goes first, which is how releaseReplies() knows the pointer is no longer
        // usable. Deletion is deferred because the socket is still emitting this signal.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_peers.erase(socket);
            socket->deleteLater();
        });
    }
}

void FakeRealtime::onText(QWebSocket *socket, const QString &text)
{
    auto peer = m_peers.find(socket);
    if (peer == m_peers.end())
        return;
    const Json frame = parseJson(text);
    if (!frame.is_object())
        return;
    RealtimeRequest request;
    request.frame = frame;
    // Only string values count: a frame with a numeric id is treated as having none.
    request.type = jsonField(frame, "type").is_string() ? jsonText(jsonField(frame, "type")) : QString();
    request.id = jsonField(frame, "id").is_string() ? jsonText(jsonField(frame, "id")) : QString();
    request.userId = peer->second.userId;
    request.link = peer->second.serial;
    // Recording comes before every check, so stalled, refused and unknown requests show up in
    // received(). An auth frame is recorded with an empty userId, since the user is set further
    // down.
    m_received.append(request);

    // Stalling covers auth as well, leaving the ticket unspent. Other requests on an
    // unauthenticated link still get AUTH_REQUIRED.
    const bool stalled = stallAnswers || stalledTypes.contains(request.type);
    if (!peer->second.authenticated) {
        if (request.type != QLatin1StringView("auth")) {
            replyError(socket, request.id, QStringLiteral("AUTH_REQUIRED"),
                       QStringLiteral("Authenticate first"));
            return;
        }
        if (stalled)
            return;
        auto ticket = m_tickets.find(jsonText(jsonField(frame, "token")));
        // A forced refusal does not spend the ticket: with refuseAuth at 1, a valid ticket fails
        // once and then works on a new connection. The max() keeps the count at 0 when the ticket
        // itself was the reason.
        if (refuseAuth > 0 || ticket == m_tickets.end()) {
            refuseAuth = std::max(0, refuseAuth - 1);
            replyError(socket, request.id, QStringLiteral("AUTH_TICKET_INVALID"),
                       QStringLiteral("Realtime ticket is invalid"));
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            return;
        }
        // The user is copied out before the ticket is erased, because erasing ends the iterator's
        // life.
        peer->second.userId = ticket->second;
        peer->second.authenticated = true;
        m_tickets.erase(ticket);
        ++m_authCount;
        reply(socket, request.id, Json{{"user_id", jsonInt(toJson(peer->second.userId))}});
        return;
    }
    // Here the handler does not run at all, unlike heldReplyTypes, where it runs and only the
    // answer waits.
    if (request.id.isEmpty() || stalled)
        return;
    auto handler = m_handlers.find(request.type);
    if (handler == m_handlers.end()) {
        replyError(socket, request.id, QStringLiteral("REQUEST_UNKNOWN"),
                   QStringLiteral("Unknown request type"));
        return;
    }
    // The handler may push or drop links; the socket itself lives until its next event loop turn.
    const RealtimeHandler run = handler->second;
    Json answer = Json::object();
    answer["id"] = request.id.toStdString();
    try {
        const Json data = run(request);
        answer["success"] = true;
        answer["data"] = data;
    } catch (const FakeError &e) {
        answer["success"] = false;
        answer["code"] = e.code.toStdString();
        answer["error"] = e.message.toStdString();
    }
    // Error answers are held in the same way as successful ones.
    if (heldReplyTypes.contains(request.type)) {
        m_heldReplies.append({socket, compactJsonText(answer)});
        return;
    }
    // The handler may have called dropLinks(), so the state is checked again before sending.
    if (socket->state() == QAbstractSocket::ConnectedState)
        socket->sendTextMessage(compactJsonText(answer));
}

void FakeRealtime::releaseReplies()
{
    // The list is emptied before sending. The m_peers test must come before socket->state(), since
    // a socket that has disconnected may already be deleted.
    const auto held = std::exchange(m_heldReplies, {});
    for (const auto &[socket, text] : held)
        if (m_peers.count(socket) && socket->state() == QAbstractSocket::ConnectedState)
            socket->sendTextMessage(text);
}

void FakeRealtime::reply(QWebSocket *socket, const QString &id, const Json &data)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    Json frame = Json::object();
    frame["id"] = id.toStdString();
    frame["success"] = true;
    frame["data"] = data;
    socket->sendTextMessage(compactJsonText(frame));
}

void FakeRealtime::replyError(QWebSocket *socket, const QString &id, const QString &code,
                              const QString &message)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
        return;
    Json frame = Json::object();
    frame["id"] = id.toStdString();
    frame["success"] = false;
    frame["code"] = code.toStdString();
    frame["error"] = message.toStdString();
    socket->sendTextMessage(compactJsonText(frame));
}

} // namespace velmora::fake
