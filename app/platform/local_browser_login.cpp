/*
 * Runs a small HTTP endpoint on the loopback address through which a page of one HTTPS origin
 * hands the app a login code. Each accepted socket is wrapped in a connection and served by its
 * own coroutine: the head is read, decideRequest makes its checks and may run the code handler,
 * then one answer is written and the connection closed. The coroutines share one State by
 * shared_ptr, so it can outlive the LocalBrowserLogin object while a request is suspended. Closing
 * is final: start() fails afterwards.
 */
#include "platform/local_browser_login.h"

#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/async/shared_result.h"
#include "core/json/json.h"
#include "core/time/clock.h"
#include "platform/browser_login_reader.h"
#include "platform/platform_logging.h"

#include <QPointer>
#include <QSet>
#include <QStringDecoder>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <stdexcept>

namespace velmora {

const Provider<quint16> localBrowserLoginPortProvider{"localBrowserLoginPortProvider",
                                                     [](Ref &) { return LocalBrowserLogin::kPort; }};

struct LocalBrowserLogin::State {
    QString origin;
    QByteArray originBytes;
    IsSignedIn isSignedIn;
    OnCode onCode;
    VerifyPeer verifyPeer;
    quint16 port = kPort;
    Clock *clock = nullptr;
    std::unique_ptr<QTcpServer> server;
    bool closed = false;
    // True while a code is with onCode; another code arriving meanwhile gets 409.
    bool busy = false;
    // Arrival times of the posts of the last minute that passed the peer check, oldest first.
    std::deque<qint64> recentRequests;
    // Accepted sockets not yet destroyed, so one that has disconnected still counts until its
    // deletion.
    int connections = 0;

    // With a configured port of 0 the system picks one, so the server is asked for the real
    // number. Without a server the configured port stands in, which lets serve() work before
    // start().
    quint16 listeningPort() const { return server ? server->serverPort() : port; }
};

namespace {

using namespace std::chrono_literals;
using EndpointState = LocalBrowserLogin::State;

constexpr std::chrono::milliseconds kHeadIdle = 5s;
// Bounds a single wait for bytes, while kBodyWindowMs bounds the whole body and is checked as
// chunks come in.
constexpr std::chrono::milliseconds kBodyStall = 3s;
constexpr qint64 kBodyWindowMs = 3000;
constexpr qint64 kMaxBodyBytes = 65'536;
// A body of 2,000 bytes that declares no length is read to its end and then refused; one growing
// past kMaxBodyBytes is refused at the chunk that crosses it.
constexpr qint64 kMaxKeptBodyBytes = 1024;
constexpr int kRateLimit = 20;
constexpr qint64 kRateWindowMs = 60'000;

// The body stopped arriving for the stall time.
struct BodyStalled {};

// Filled by position in refusal() and decideRequest(), so the field order must not change without
// them.
struct EndpointAnswer {
    int status = 200;
    QByteArray error; // empty on success
    bool cors = false;
    bool preflight = false;
    bool silent = false; // the endpoint closed meanwhile: nothing is written
};

// Pass cors as false until the Origin has matched: without the CORS header the browser keeps the
// answer from the page's script.
EndpointAnswer refusal(int status, const char *error, bool cors = true)
{
    return {status, error, cors, false, false};
}

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 429: return "Too Many Requests";
    case 502: return "Bad Gateway";
    // Of the statuses used here, only 503 ends up in this branch.
    default: return "Service Unavailable";
    }
}

QByteArray answerBytes(const EndpointAnswer &answer, const QByteArray &origin)
{
    QByteArray body;
    // HTTP allows neither a body nor a Content-Length in a 204, so both are left out. The error
    // text enters the JSON unescaped and must therefore be a plain code without quotes or
    // backslashes.
    if (answer.status != 204)
        body = answer.error.isEmpty() ? QByteArray(R"({"protocol":2,"ok":true})")
                                      : R"({"protocol":2,"error":")" + answer.error + "\"}";
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    out += "Content-Type: application/json; charset=utf-8\r\n"
           "Cache-Control: no-store\r\n"
           "X-Content-Type-Options: nosniff\r\n"
           "Connection: close\r\n";
    if (answer.cors)
        out += "Access-Control-Allow-Origin: " + origin + "\r\nVary: Origin\r\n";
    if (answer.preflight)
        out += "Access-Control-Allow-Methods: POST\r\n"
               "Access-Control-Allow-Headers: Content-Type, X-Mirel-Browser-Login\r\n"
               "Access-Control-Max-Age: 300\r\n";
    if (answer.status != 204)
        out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    return out + "\r\n" + body;
}

bool preflightPasses(const BrowserLoginHead &head)
{
    if (head.single("access-control-request-method") != QByteArray("POST"))
        return false;
    // "Content-Type, X-Mirel-Browser-Login" becomes two lower-case names and passes. A missing
    // header fails the contains() test, and a trailing comma yields an empty name that all_of
    // refuses.
    QSet<QByteArray> names;
    for (const QByteArray &piece : head.single("access-control-request-headers").value_or(QByteArray()).toLower().split(','))
        names.insert(piece.trimmed());
    if (!names.contains("x-mirel-browser-login"))
        return false;
    return std::all_of(names.cbegin(), names.cend(), [](const QByteArray &name) {
        return name == "content-type" || name == "x-mirel-browser-login";
    });
}

bool isJsonMediaType(const std::optional<QByteArray> &contentType)
{
    if (!contentType)
        return false;
    // Parameters are cut off first, so "application/json; charset=utf-8" passes.
    const qsizetype semicolon = contentType->indexOf(';');
    return (semicolon < 0 ? *contentType : contentType->left(semicolon)).trimmed().toLower() == "application/json";
}

// Sorts API failures for the page: these codes are answered with 401 SIGNED_OUT, the rest with 502
// LOGIN_FAILED.
bool endsTheSession(const QString &code)
{
    return isAuthFailureCode(code) || code == QLatin1String("API_SESSION_CHANGED") ||
           code == QLatin1String("QR_LOGIN_SOURCE_INVALID");
}

std::optional<QrLoginCode> codeOf(const Json &body)
{
    const Json &id = jsonField(body, "id");
    const Json &secret = jsonField(body, "secret");
    // Exactly two members are accepted, so an additional key refuses the body even when id and
    // secret are well formed.
    if (body.size() != 2 || !id.is_string() || !secret.is_string())
        return std::nullopt;
    QrLoginCode code{toQString(id.get<std::string>()), toQString(secret.get<std::string>())};
    if (!QrLoginCode::isId(code.id) || !QrLoginCode::isSecret(code.secret))
        return std::nullopt;
    return code;
}

// The body as a JSON object: at most 1024 bytes kept of at most 65,536 read within 3 seconds,
// strict UTF-8. A stall of 3 seconds throws BodyStalled, anything else malformed FormatException.
QCoro::Task<Json> readJsonBody(std::shared_ptr<EndpointState> s, std::shared_ptr<BrowserLoginConnection> c,
                               std::shared_ptr<BrowserLoginReader> reader)
{
    const qint64 started = s->clock->nowMs();
    qint64 total = 0;
    QByteArray kept;
    for (;;) {
        // Drained before waiting, because bytes fed along with the head may already hold the whole
        // body; then no read is needed.
        const QByteArray chunk = reader->takeBody();
        if (!chunk.isEmpty()) {
            total += chunk.size();
            if (total > kMaxBodyBytes || s->clock->nowMs() - started > kBodyWindowMs)
                throw FormatException(QStringLiteral("body too large or slow"));
            // Past the limit only the count goes on. The check after the loop then refuses the
            // body, so a truncated text never reaches the parser.
            if (total <= kMaxKeptBodyBytes)
                kept += chunk;
        }
        if (reader->state() == BrowserLoginReader::State::Invalid)
            throw FormatException(QStringLiteral("malformed body"));
        if (reader->state() == BrowserLoginReader::State::Done)
            break;
        const std::optional<QByteArray> bytes = co_await c->read(kBodyStall);
        // No value means the wait timed out (408), while empty bytes mean the peer has gone (400).
        if (!bytes)
            throw BodyStalled{};
        if (bytes->isEmpty())
            throw FormatException(QStringLiteral("body cut short"));
        reader->feed(*bytes);
    }
    if (total > kMaxKeptBodyBytes)
        throw FormatException(QStringLiteral("body too large"));
    // Stateless makes a sequence cut off at the end an error instead of keeping it for a next
    // call. decode() is lazy: the assignment to QString runs it, so hasError() has to come after.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(kept);
    if (utf8.hasError())
        throw FormatException(QStringLiteral("malformed UTF-8"));
    const Json value = parseJson(text);
    if (value.is_discarded() || !value.is_object())
        throw FormatException(QStringLiteral("object required"));
    co_return value;
}

// The checks, in order; the first that fails answers.
QCoro::Task<EndpointAnswer> decideRequest(std::shared_ptr<EndpointState> s, std::shared_ptr<BrowserLoginConnection> c,
                           std::shared_ptr<BrowserLoginReader> reader)
{
    const std::optional<BrowserLoginConnection::Info> info = c->info();
    if (s->closed || !info || !info->peer.isLoopback())
        co_return refusal(403, "ORIGIN_DENIED", false);
    if (!reader->hasHead())
        co_return refusal(400, "REQUEST_INVALID", false);
    const BrowserLoginHead head = reader->head();
    const QByteArray host = "127.0.0.1:" + QByteArray::number(s->listeningPort());
    // Host must be the literal address with the real port; a page that reached the endpoint as
    // "localhost" is refused.
    if (head.single("host") != host || head.single("origin") != s->originBytes)
        co_return refusal(403, "ORIGIN_DENIED", false);

    // From here on every answer carries the CORS headers.
    const bool availability = head.target == "/v2/availability";
    if (!availability && head.target != "/v2/browser-login")
        co_return refusal(404, "NOT_FOUND");
    // Answered before the peer check and the rate limit, so a preflight uses up none of the
    // allowed posts.
    if (head.method == "OPTIONS") {
        if (!preflightPasses(head))
            co_return refusal(403, "PREFLIGHT_DENIED");
        co_return EndpointAnswer{204, {}, true, true, false};
    }
    if (head.method != "POST")
        co_return refusal(400, "REQUEST_INVALID");
    // The custom header and the JSON type oblige a browser to send a preflight for a cross-origin
    // post. A missing length counts as 0 here; readJsonBody then limits what really arrives.
    if (head.single("x-mirel-browser-login") != QByteArray("1") || !isJsonMediaType(head.single("content-type")) ||
        head.contentLength.value_or(0) > kMaxKeptBodyBytes)
        co_return refusal(400, "REQUEST_INVALID");

    // Fails closed: only the runner's true lets the request on.
    bool ours = false;
    try {
        ours = co_await s->verifyPeer(info->localPort, info->peerPort);
    } catch (...) {
        ours = false;
    }
    if (!ours)
        co_return refusal(403, "PEER_DENIED");

    // At 100,000 ms, times below 40,000 are dropped and one at exactly 40,000 still counts. With
    // 20 left the post gets 429 and is not recorded, so refused posts do not prolong the wait.
    const qint64 now = s->clock->nowMs();
    while (!s->recentRequests.empty() && s->recentRequests.front() < now - kRateWindowMs)
        s->recentRequests.pop_front();
    if (int(s->recentRequests.size()) >= kRateLimit)
        co_return refusal(429, "RATE_LIMITED");
    s->recentRequests.push_back(now);

    try {
        const Json body = co_await readJsonBody(s, c, reader);
        const bool signedIn = co_await s->isSignedIn();
        // closed is read again because the endpoint may have closed during the awaits above. This
        // comes before the checks of the body's fields, so a signed-out app answers 401 even to an
        // object of the wrong shape.
        if (!signedIn || s->closed)
            co_return refusal(401, "SIGNED_OUT");
        if (availability)
            co_return body.empty() ? EndpointAnswer{200, {}, true, false, false} : refusal(400, "REQUEST_INVALID");
        const std::optional<QrLoginCode> code = codeOf(body);
        if (!code)
            co_return refusal(400, "REQUEST_INVALID");
        // No suspension lies between this test and setting the flag, so two interleaved requests
        // cannot both pass.
        if (s->busy)
            co_return refusal(409, "BUSY");
        s->busy = true;
        // The handler may keep the callback for long; a weak pointer lets it do so without keeping
        // the state alive, and it reports false once the state is gone.
        const std::weak_ptr<EndpointState> weak = s;
        std::function<bool()> isActive = [weak] {
            const std::shared_ptr<EndpointState> state = weak.lock();
            return state && !state->closed;
        };
        try {
            co_await s->onCode(*code, std::move(isActive));
        } catch (...) {
            // Without this reset a failed handover would leave later codes answered with BUSY.
            s->busy = false;
            throw;
        }
        s->busy = false;
        // close() aborts only the server's own sockets; the silent flag also keeps a connection
        // given to serve() unanswered.
        if (s->closed)
            co_return EndpointAnswer{200, {}, true, false, true};
        co_return EndpointAnswer{200, {}, true, false, false};
    } catch (const ApiException &error) {
        co_return endsTheSession(error.code()) ? refusal(401, "SIGNED_OUT") : refusal(502, "LOGIN_FAILED");
    } catch (const FormatException &) {
        co_return refusal(400, "REQUEST_INVALID");
    } catch (const BodyStalled &) {
        co_return refusal(408, "REQUEST_TIMEOUT");
    } catch (...) {
        co_return refusal(503, "UNAVAILABLE");
    }
}

QCoro::Task<> serveConnection(std::shared_ptr<EndpointState> s, std::shared_ptr<BrowserLoginConnection> c)
{
    auto reader = std::make_shared<BrowserLoginReader>();
    // Ends once the head is complete or invalid; decideRequest tells the two apart with hasHead().
    while (reader->state() == BrowserLoginReader::State::Head) {
        const std::optional<QByteArray> bytes = co_await c->read(kHeadIdle);
        // Idle, or gone before a whole request line and header arrived: nobody to answer.
        if (!bytes || bytes->isEmpty()) {
            c->close();
            co_return;
        }
        reader->feed(*bytes);
    }
    EndpointAnswer answer;
    try {
        answer = co_await decideRequest(s, c, reader);
    } catch (...) {
        // Reached by failures outside decideRequest's own handlers, perhaps before the Origin was
        // checked, hence no CORS header.
        answer = refusal(503, "UNAVAILABLE", false);
    }
    if (!answer.silent)
        c->write(answerBytes(answer, s->originBytes));
    c->close();
}

// A connection of the listening server.
class SocketConnection final : public BrowserLoginConnection {
public:
    SocketConnection(QTcpSocket *socket, Clock &clock) : m_socket(socket), m_clock(clock)
    {
        // Copied now because a socket loses its peer address and ports on disconnecting. A null
        // address leaves no info, which decideRequest answers with 403.
        if (!socket->peerAddress().isNull())
            m_info = Info{socket->peerAddress(), socket->localPort(), socket->peerPort()};
    }

    std::optional<Info> info() const override { return m_info; }

    QCoro::Task<std::optional<QByteArray>> read(std::chrono::milliseconds idle) override
    {
        // Local copies keep the code after co_await from touching this; the QPointer turns null if
        // the socket is deleted during the wait.
        QPointer<QTcpSocket> socket = m_socket;
        Clock &clock = m_clock;
        // Buffered bytes are looked at before the connection state, so data that came just ahead
        // of a disconnect is still delivered. Only after that does the read return empty bytes.
        while (socket && socket->bytesAvailable() == 0 && socket->state() == QAbstractSocket::ConnectedState) {
            SharedResult<bool> woke;
            // Owns the three connections below: its destruction at the end of each round removes
            // them, so they do not pile up on the socket.
            auto context = std::make_unique<QObject>();
            auto wake = [woke]() mutable { woke.resolve(true); };
            QObject::connect(socket, &QTcpSocket::readyRead, context.get(), wake);
            QObject::connect(socket, &QTcpSocket::disconnected, context.get(), wake);
            QObject::connect(socket, &QObject::destroyed, context.get(), wake);
            const std::unique_ptr<ClockTimer> timer = clock.singleShot(idle, [woke]() mutable { woke.resolve(false); });
            const bool arrived = co_await woke;
            if (!arrived)
                co_return std::nullopt;
        }
        co_return socket ? socket->readAll() : QByteArray();
    }

    void write(const QByteArray &bytes) override
    {
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->write(bytes);
    }

    void close() override
    {
        // Lets queued bytes go out before disconnecting; abort() would discard the answer just
        // written.
        if (m_socket)
            m_socket->disconnectFromHost();
    }

private:
    QPointer<QTcpSocket> m_socket;
    Clock &m_clock;
    std::optional<Info> m_info;
};

void acceptConnections(const std::shared_ptr<EndpointState> &s)
{
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket *socket = s->server->nextPendingConnection()) {
        // Sockets over the limit are dropped without an HTTP answer and before the count goes up,
        // so they need no matching decrement.
        if (s->connections >= LocalBrowserLogin::kMaxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++s->connections;
        const std::weak_ptr<EndpointState> weak = s;
        QObject::connect(socket, &QObject::destroyed, [weak] {
            if (const std::shared_ptr<EndpointState> state = weak.lock())
                --state->connections;
        });
        // Deletion after the disconnect is what lowers the count; otherwise the socket would live
        // as long as the server. The task started next is not awaited: it runs on by itself,
        // holding the state and the connection.
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        (void)serveConnection(s, std::make_shared<SocketConnection>(socket, *s->clock));
    }
}

bool isCanonicalHttpsOrigin(const QString &origin)
{
    const QUrl url(origin, QUrl::StrictMode);
    // The Origin header is later compared byte for byte, so a string that webOrigin would spell
    // differently is refused here instead of never matching.
    return url.isValid() && url.scheme() == QLatin1String("https") && url.userInfo().isEmpty() &&
           !url.host().isEmpty() && webOrigin(url) == origin;
}

} // namespace

LocalBrowserLogin::LocalBrowserLogin(QString origin, IsSignedIn isSignedIn, OnCode onCode, VerifyPeer verifyPeer,
                                     quint16 port, Clock *clock)
    : d(std::make_shared<State>())
{
    if (!isCanonicalHttpsOrigin(origin))
        throw std::invalid_argument("A canonical HTTPS origin is required");
    // Taken before the move on the next line empties origin.
    d->originBytes = origin.toUtf8();
    d->origin = std::move(origin);
    d->isSignedIn = std::move(isSignedIn);
    d->onCode = std::move(onCode);
    d->verifyPeer = std::move(verifyPeer);
    d->port = port;
    d->clock = clock ? clock : &Clock::system();
}

LocalBrowserLogin::~LocalBrowserLogin()
{
    close();
}

// Calling it again while a server is held returns true and changes nothing. A failed listen stores
// no server, so a later call may try again.
bool LocalBrowserLogin::start()
{
    if (d->closed)
        return false;
    if (d->server)
        return true;
    auto server = std::make_unique<QTcpServer>();
    if (!server->listen(QHostAddress::LocalHost, d->port)) {
        qCInfo(lcPlatform).noquote() << QStringLiteral("Browser sign-in endpoint unavailable: ") + server->errorString();
        return false;
    }
    // A strong pointer in the lambda would form a cycle, since the state owns the server and the
    // server's connection owns the lambda.
    const std::weak_ptr<State> weak = d;
    QObject::connect(server.get(), &QTcpServer::newConnection, server.get(), [weak] {
        if (const std::shared_ptr<State> state = weak.lock(); state && state->server)
            acceptConnections(state);
    });
    d->server = std::move(server);
    return true;
}

void LocalBrowserLogin::close()
{
    // The flag is set and the server taken out of the state before any socket is cut, so code run
    // by the sockets' signals already finds the endpoint closed. The sockets are children of the
    // server and are deleted with it on return.
    d->closed = true;
    std::unique_ptr<QTcpServer> server = std::move(d->server);
    if (!server)
        return;
    server->close();
    // Open connections are cut: a request still being read or handed over answers nobody.
    for (QTcpSocket *socket : server->findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly))
        socket->abort();
}

bool LocalBrowserLogin::isClosed() const
{
    return d->closed;
}

bool LocalBrowserLogin::isListening() const
{
    return d->server && d->server->isListening();
}

quint16 LocalBrowserLogin::port() const
{
    return d->listeningPort();
}

const QString &LocalBrowserLogin::origin() const
{
    return d->origin;
}

// Takes the same path as an accepted socket, but the connection does not count towards
// kMaxConnections.
QCoro::Task<> LocalBrowserLogin::serve(std::shared_ptr<BrowserLoginConnection> connection)
{
    return serveConnection(d, std::move(connection));
}

} // namespace velmora
