/*
 * Answers HTTP requests on the loopback address and can make chosen ones fail. Bytes go from
 * onConnection to onReadable, which cuts complete requests out of a per-socket buffer; handle
 * picks a raw handler, the bootstrap or signedRequest and returns an Answer, which send turns into
 * bytes. A socket in m_held is paused: its further requests stay buffered until a timer or a
 * release call takes it out. The bootstrap stores the credentials that signedRequest looks up, so
 * a client calls it first. start or startTls must succeed before port and baseUrl are of use.
 */
#include "fake_service.h"

#include "core/api/api_crypto.h"
#include "core/api/http_date.h"
#include "core/time/clock.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QSslServer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QUuid>
#include <utility>

namespace velmora::fake {

namespace {

// Limit on the declared Content-Length, 33554432 bytes; the header block has a limit of its own in
// onReadable.
constexpr qsizetype kMaxRequestBytes = 32 * 1024 * 1024;

QByteArray envelopeOk(const Json &data)
{
    Json j = Json::object();
    j["code"] = 1;
    j["message"] = "ok";
    j["data"] = data;
    return QByteArray::fromStdString(compactJson(j));
}

// Without data the "data" key is left out altogether rather than sent as null.
QByteArray envelopeError(const QString &code, const QString &message, const std::optional<Json> &data = {})
{
    Json j = Json::object();
    j["code"] = 0;
    j["error_code"] = code.toStdString();
    j["message"] = message.toStdString();
    if (data)
        j["data"] = *data;
    return QByteArray::fromStdString(compactJson(j));
}

// Only the wording of the status line depends on this table: a code outside it, such as the 405 of
// signedRequest, still goes out with its own number and the text "Status".
QString reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return QStringLiteral("OK");
    case 201:
        return QStringLiteral("Created");
    case 400:
        return QStringLiteral("Bad Request");
    case 401:
        return QStringLiteral("Unauthorized");
    case 404:
        return QStringLiteral("Not Found");
    case 410:
        return QStringLiteral("Gone");
    case 500:
        return QStringLiteral("Internal Server Error");
    case 502:
        return QStringLiteral("Bad Gateway");
    default:
        return QStringLiteral("Status");
    }
}

// The service's own rendering of the canonical query encoding.
QByteArray percentEncode(const QByteArray &utf8)
{
    // Letters, digits and - . _ ~ stay as they are and every other byte becomes %XX in upper-case
    // hex, so a space turns into %20 and a slash into %2F.
    return utf8.toPercentEncoding();
}

} // namespace

// ---------------------------------------------------------------- accounts

FakeAccounts::User &FakeAccounts::addUser(const QString &id, const QString &name, const QString &account)
{
    // Creates the user or updates the existing one; an empty argument does not overwrite a value
    // already set. addUser("7") gives the account user7, and a later addUser("7", "Ann") changes
    // only the name. The returned reference stays valid while the entry exists, since std::map
    // does not move its nodes.
    User &u = m_users[id];
    u.id = id;
    if (!name.isEmpty() || u.name.isEmpty())
        u.name = name.isEmpty() ? QStringLiteral("用户") + id : name;
    if (!account.isEmpty() || u.account.isEmpty())
        u.account = account.isEmpty() ? QStringLiteral("user") + id : account;
    return u;
}

FakeAccounts::User *FakeAccounts::user(const QString &id)
{
    auto it = m_users.find(id);
    return it == m_users.end() ? nullptr : &it->second;
}

// Earlier tokens of the same user stay valid, so one user can hold several sessions. A token is
// "tok_" followed by 32 hex digits, from 16 random bytes.
QString FakeAccounts::signIn(const QString &userId)
{
    if (!user(userId))
        addUser(userId);
    const QString token = QStringLiteral("tok_") + QString::fromLatin1(ApiCrypto::randomBytes(16).toHex());
    m_tokens[token] = userId;
    return token;
}

void FakeAccounts::revoke(const QString &token)
{
    m_tokens.erase(token);
}

// erase returns the next iterator, which lets the walk go on after a removal. An empty keep spares
// nothing, because issued tokens all start with "tok_".
void FakeAccounts::revokeUser(const QString &userId, const QString &keep)
{
    for (auto it = m_tokens.begin(); it != m_tokens.end();)
        it = it->second == userId && it->first != keep ? m_tokens.erase(it) : std::next(it);
}

QString FakeAccounts::userForToken(const QString &token) const
{
    auto it = m_tokens.find(token);
    return it == m_tokens.end() ? QString() : it->second;
}

// ---------------------------------------------------------------- service

FakeService::FakeService(Clock *clock, QObject *parent)
    : QObject(parent), m_clock(clock ? clock : &Clock::system()), m_server(std::make_unique<QTcpServer>())
{
    connect(m_server.get(), &QTcpServer::newConnection, this, &FakeService::onConnection);
}

FakeService::~FakeService()
{
    // abort emits disconnected at once and its handler erases from m_buffers and m_held, so this
    // has to run while those members still exist.
    releaseHeld();
}

bool FakeService::start(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

bool FakeService::startTls(const QSslConfiguration &tls, quint16 port)
{
    auto server = std::make_unique<QSslServer>();
    server->setSslConfiguration(tls);
    // A connection is handed out once its handshake is done.
    connect(server.get(), &QTcpServer::pendingConnectionAvailable, this, &FakeService::onConnection);
    // Destroys the previous server, which closes a port opened earlier by start. Connections
    // already accepted outlive it, since onConnection made them children of the service.
    m_server = std::move(server);
    m_tls = true;
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeService::port() const
{
    return m_server->serverPort();
}

QUrl FakeService::baseUrl() const
{
    return QUrl((m_tls ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1")).arg(port()));
}

// A second registration of the same operation replaces both the handler and its requireUser flag.
void FakeService::on(const QString &operation, Handler handler, bool requireUser)
{
    m_handlers[operation] = {std::move(handler), requireUser};
}

// Returns a copy, so a wrapper can keep the old handler and register itself under the same name.
// The requireUser flag is not part of the result: the wrapper has to pass it to on again, or it
// falls back to false.
Handler FakeService::handlerOf(const QString &operation) const
{
    const auto it = m_handlers.find(operation);
    return it == m_handlers.end() ? Handler() : it->second.first;
}

// The path is matched whole, without the query. handle looks here before m_rawDelivery, so a path
// registered in both is answered from this map.
void FakeService::onRaw(const QString &path, RawHandler handler)
{
    m_raw[path] = std::move(handler);
}

void FakeService::onRawDelivery(const QString &path, RawDeliveryHandler handler)
{
    m_rawDelivery[path] = std::move(handler);
}

// Sorted by uuid, not by time of issue, and expired credentials are included because expiry does
// not remove them.
QStringList FakeService::issuedUuids() const
{
    QStringList out;
    for (const auto &[uuid, c] : m_credentials)
        out << uuid;
    return out;
}

qint64 FakeService::nowMs() const
{
    return m_clock->nowMs();
}

// Works on a copy because abort runs the disconnected handler, which erases from m_held during the
// loop. Delayed and held answers of these sockets are then skipped, as their senders check m_held
// first.
void FakeService::releaseHeld()
{
    const auto held = m_held;
    m_held.clear();
    for (QTcpSocket *s : held)
        s->abort();
}

void FakeService::releaseHeldAnswers()
{
    // The list is emptied first: onReadable below may hold new answers, and these go into the
    // fresh list and wait for the next release.
    const auto held = std::exchange(m_heldAnswers, {});
    for (const auto &[socket, answer] : held) {
        if (!socket || !m_held.count(socket.data()))
            continue;
        // The socket must leave m_held before onReadable is called, whose loop does nothing for a
        // held socket. That call is needed for requests already buffered, for which no further
        // readyRead may come.
        m_held.erase(socket.data());
        send(socket, answer);
        if (socket)
            onReadable(socket);
    }
}

// One signal can stand for several waiting connections, so the queue is drained.
void FakeService::onConnection()
{
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadable(socket); });
        // Forgets the socket's state as soon as it disconnects. Deletion is deferred because the
        // socket is still emitting this signal.
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.erase(socket);
            m_held.erase(socket);
            socket->deleteLater();
        });
    }
}

// Handles as many complete requests as the buffer holds, in order, and stops when one is
// incomplete or the socket becomes held. While held, new bytes are still appended, so nothing sent
// meanwhile is lost.
void FakeService::onReadable(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    while (!m_held.count(socket)) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0) {
            // Applies only while the blank line that ends the headers has not arrived.
            if (buffer.size() > 64 * 1024)
                socket->abort();
            return;
        }
        // Splitting at the line feed leaves a carriage return on each line, which the trimming
        // below removes.
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
        if (start.size() != 3) {
            socket->abort();
            return;
        }
        HttpRequest request;
        request.method = start[0];
        request.target = start[1];
        for (int i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                request.headers[line.left(colon).trimmed().toLower()] = line.mid(colon + 1).trimmed();
        }
        bool ok = true;
        // A missing header counts as 0, a request without a body; text that is no number clears ok
        // and ends the connection.
        const qsizetype length = request.headers.value("content-length", "0").toLongLong(&ok);
        if (!ok || length < 0 || length > kMaxRequestBytes) {
            socket->abort();
            return;
        }
        // Nothing has been consumed yet, so the headers are simply parsed again when more bytes
        // arrive. With headerEnd 100 and length 20 the request needs 124 bytes.
        if (buffer.size() < headerEnd + 4 + length)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        // Removed before the answer is made, so the buffer starts with the next request however
        // this one ends.
        buffer.remove(0, headerEnd + 4 + length);
        ++m_requestCount;

        const Answer answer = handle(request);
        // No answer is stored, so only releaseHeld or the client closing ends this wait.
        if (answer.drop) {
            m_held.insert(socket);
            return;
        }
        if (answer.hold) {
            m_held.insert(socket);
            m_heldAnswers.emplace_back(socket, answer);
            return;
        }
        // An operation name is set only on answers that got as far as a handler. With delayOf set,
        // raw answers, the bootstrap and early rejections are therefore not delayed.
        if (m_faults.delayMs > 0 && (m_faults.delayOf.isEmpty() || answer.operation == m_faults.delayOf)) {
            // Later requests on this connection wait behind the delayed one.
            m_held.insert(socket);
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(m_faults.delayMs, this, [this, guard, answer] {
                // The socket may have closed or been released while the timer ran; the guard
                // covers deletion, and m_held covers the time between disconnecting and deletion.
                if (!guard || !m_held.count(guard.data()))
                    return;
                m_held.erase(guard.data());
                send(guard, answer);
                if (guard)
                    onReadable(guard);
            });
            return;
        }
        send(socket, answer);
        // send has put the socket into m_held; it stays silent until released.
        if (answer.stall)
            return;
    }
}

void FakeService::send(QTcpSocket *socket, const Answer &answer)
{
    if (answer.cut) {
        // No HTTP answer at all, the way a connection lost mid-answer looks to the client;
        // a line that is no status line is never taken for a lost request and sent again.
        socket->write("XTTP/1.1 ...\r\n\r\n");
        // Closes only after the bytes written above have gone out.
        socket->disconnectFromHost();
        return;
    }
    QByteArray out = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' +
                     reasonPhrase(answer.status).toLatin1() + "\r\n";
    bool hasType = false;
    for (const auto &[name, value] : answer.headers) {
        out += name + ": " + value + "\r\n";
        hasType = hasType || name.toLower() == "content-type";
    }
    if (!hasType)
        out += "Content-Type: application/json; charset=utf-8\r\n";
    // Taken when the answer is sent, so a delayed or held answer carries the later time.
    if (!m_faults.omitDate)
        out += "Date: " + formatHttpDate(nowMs() + m_faults.dateSkewMs) + "\r\n";
    // Decided before the lengths below, so declaredLength and stall have no effect on a chunked
    // answer.
    if (answer.chunked) {
        out += "Transfer-Encoding: chunked\r\nConnection: keep-alive\r\n\r\n";
        // Two chunks at least, so that the reader cannot take the first one for the whole body.
        const qsizetype half = (answer.body.size() + 1) / 2;
        // Five bytes go out as chunks of 3 and 2. An empty body skips the loop, where the step
        // would be 0, and sends only the closing chunk.
        for (qsizetype at = 0; at < answer.body.size(); at += half) {
            const QByteArray piece = answer.body.mid(at, half);
            // Chunk sizes are hexadecimal: 16 bytes are announced as 10.
            out += QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n";
        }
        socket->write(out + "0\r\n\r\n");
        return;
    }
    const qint64 declared = answer.declaredLength.value_or(answer.body.size());
    out += "Content-Length: " + QByteArray::number(declared) + "\r\n";
    out += "Connection: keep-alive\r\n\r\n";
    // The head declares the whole length but half the body follows, 5 of 10 bytes, so the client
    // keeps waiting for the rest.
    if (answer.stall) {
        m_held.insert(socket);
        socket->write(out + answer.body.left(answer.body.size() / 2));
        return;
    }
    socket->write(out + answer.body);
    // With 100 declared and 40 sent, the close is what tells the client that the body ended early.
    if (declared > answer.body.size())
        socket->disconnectFromHost();
}

FakeService::Answer FakeService::handle(const HttpRequest &request)
{
    // Comes before any routing, so raw paths and the bootstrap use up this counter too.
    if (m_faults.dropAnswers > 0) {
        --m_faults.dropAnswers;
        return Answer{0, {}, {}, true, false, std::nullopt, false};
    }
    const QUrl url(QString::fromLatin1(request.target));
    const QString path = url.path();
    if (auto it = m_raw.find(path); it != m_raw.end()) {
        m_lastRawHeaders = request.headers;
        const RawAnswer raw = it->second(request.method, url);
        return Answer{raw.status, raw.body, raw.headers, false, raw.chunked, std::nullopt, false};
    }
    if (auto it = m_rawDelivery.find(path); it != m_rawDelivery.end()) {
        m_lastRawHeaders = request.headers;
        const RawDelivery d = it->second(request.method, url);
        const RawAnswer &raw = d.answer;
        return Answer{raw.status, raw.body, raw.headers, false, raw.chunked, d.declaredLength, d.stall};
    }
    if (path == QLatin1String("/api/bootstrap") && request.method == "POST")
        return bootstrap(request);
    if (path == QLatin1String("/api")) {
        Answer answer = signedRequest(request);
        // Replaces only the HTTP status and keeps the body, so a success envelope can arrive under
        // an error status. It applies once, and only to this path.
        if (m_faults.nextStatus != 0)
            answer.status = std::exchange(m_faults.nextStatus, 0);
        return answer;
    }
    return Answer{404,
                  envelopeError(QStringLiteral("API_NOT_FOUND"), QStringLiteral("No such path")),
                  {},
                  false,
                  false,
                  std::nullopt,
                  false};
}

FakeService::Answer FakeService::bootstrap(const HttpRequest &request)
{
    // Counts overridden attempts as well. An override returns before a credential is made, so it
    // leaves nothing that signedRequest would accept.
    ++m_bootstrapCount;
    if (m_faults.bootstrapOverrides > 0) {
        --m_faults.bootstrapOverrides;
        return Answer{m_faults.bootstrapStatus,
                      QByteArray::fromStdString(compactJson(m_faults.bootstrapAnswer)),
                      {},
                      false,
                      false,
                      std::nullopt,
                      false};
    }
    const Json body = parseJson(request.body);
    if (!body.is_object() || jsonInt(jsonField(body, "protocol_version")) != 3)
        return Answer{
            400,
            envelopeError(QStringLiteral("API_PROTOCOL_UNSUPPORTED"), QStringLiteral("protocol_version")),
            {},
            false,
            false,
            std::nullopt,
            false};
    const QString uuid = QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QByteArray key = ApiCrypto::randomBytes(32);
    Credential c;
    // 32 bytes become 43 characters of unpadded base64url.
    c.clientKey =
        QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    // Both keys are derived from the raw 32 bytes, not from the base64url text sent to the client.
    // The two labels make them differ.
    c.signKey = ApiCrypto::hkdfSha256(key, {}, QByteArray(kSignLabel), 32);
    c.encryptKey = ApiCrypto::hkdfSha256(key, {}, QByteArray(kEncryptLabel), 32);
    // Kept in seconds, while the clock gives milliseconds. signedRequest refuses a credential once
    // this second is reached, so a lifetime of 0 expires it immediately.
    c.expiresAt = nowMs() / 1000 + m_faults.credentialLifetime;
    m_credentials[uuid] = c;
    Json data = Json::object();
    data["protocol_version"] = 3;
    data["qel_uuid"] = uuid.toStdString();
    data["client_key"] = c.clientKey.toStdString();
    data["expires_at"] = c.expiresAt;
    Json j = Json::object();
    j["code"] = 1;
    j["message"] = "ok";
    j["data"] = data;
    return Answer{201, QByteArray::fromStdString(compactJson(j)), {}, false, false, std::nullopt, false};
}

// The checks run in a fixed order: credential, signature, timestamp, nonce, payload, body, token,
// operation. Each injected fault sits at the step it imitates, so the earlier steps must pass
// before it fires and its counter goes down.
FakeService::Answer FakeService::signedRequest(const HttpRequest &request)
{
    auto reject = [](int status, const QString &code, const QString &message, std::optional<Json> data = {}) {
        return Answer{status, envelopeError(code, message, data), {}, false, false, std::nullopt, false};
    };
    // Signature and timestamp failures share one error code; the client can tell them apart only
    // by reason_code.
    auto signatureInvalid = [&](const char *reason) {
        Json data = Json::object();
        data["reason_code"] = reason;
        return reject(401, QStringLiteral("API_SIGNATURE_INVALID"), QStringLiteral("Signature invalid"),
                      data);
    };
    if (m_faults.nonJsonAnswers > 0) {
        --m_faults.nonJsonAnswers;
        return Answer{
            m_faults.nonJsonStatus, m_faults.nonJsonBody, {{"Content-Type", "text/html"}}, false, false, std::nullopt, false};
    }
    if (m_faults.httpErrorsWithoutCode > 0) {
        --m_faults.httpErrorsWithoutCode;
        return Answer{m_faults.httpErrorStatus, "{\"error\":\"internal\"}", {}, false, false, std::nullopt, false};
    }
    if (request.method != "GET" && request.method != "POST")
        return reject(405, QStringLiteral("API_METHOD_INVALID"), QStringLiteral("Method not allowed"));

    const QString uuid = QString::fromUtf8(request.headers.value("qel-uuid"));
    // The stored credential is untouched, so the same uuid works again when the counter reaches 0.
    if (m_faults.refuseCredential > 0) {
        --m_faults.refuseCredential;
        return reject(m_faults.refuseCredentialStatus, QStringLiteral("API_CREDENTIAL_REQUIRED"),
                      QStringLiteral("Credential required"));
    }
    auto cred = m_credentials.find(uuid);
    if (cred == m_credentials.end() || cred->second.expiresAt <= nowMs() / 1000)
        return reject(401, QStringLiteral("API_CREDENTIAL_REQUIRED"), QStringLiteral("Credential required"));
    if (m_faults.signMismatch > 0) {
        --m_faults.signMismatch;
        return signatureInvalid("SIGN_MISMATCH");
    }

    // The signed query is the one pair d=payload, taken from the raw target.
    const QByteArray target = request.target;
    const qsizetype q = target.indexOf('?');
    const QByteArray rawQuery = q >= 0 ? target.mid(q + 1) : QByteArray();
    // A second pair would not be covered by the signature, so it is refused instead of ignored.
    if (!rawQuery.startsWith("d=") || rawQuery.contains('&'))
        return signatureInvalid("SIGN_MISMATCH");
    const QByteArray payload = QByteArray::fromPercentEncoding(rawQuery.mid(2));

    const QByteArray ts = request.headers.value("qel-ts");
    const QByteArray nonce = request.headers.value("qel-nonce");
    bool tsOk = false;
    const qint64 timestamp = ts.toLongLong(&tsOk);
    // Seven fields joined by line feeds. The payload is decoded and encoded again, so %2D and - in
    // the target give the same signature, while body, timestamp and nonce enter exactly as
    // received.
    const QByteArray signingString = request.method + '\n' + "/api" + '\n' + "d=" + percentEncode(payload) +
                                     '\n' + request.body + '\n' + ts + '\n' + nonce + '\n' + uuid.toUtf8();
    const QByteArray expected = ApiCrypto::hmacSha256(cred->second.signKey, signingString)
                                    .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    // A timestamp that is no number is reported as a mismatch, before its value could be compared
    // with the clock.
    if (!tsOk || request.headers.value("qel-sign") != expected)
        return signatureInvalid("SIGN_MISMATCH");
    if (m_faults.tsOutOfWindow > 0) {
        --m_faults.tsOutOfWindow;
        return signatureInvalid("TS_OUT_OF_WINDOW");
    }
    // With the default of 300, a difference of 300 seconds is accepted and 301 is refused, in
    // either direction.
    if (std::llabs(timestamp - nowMs() / 1000) > timestampWindow)
        return signatureInvalid("TS_OUT_OF_WINDOW");
    static const QRegularExpression noncePattern(QStringLiteral("^[A-Za-z0-9_-]{16,128}$"));
    const QString nonceText = QString::fromLatin1(nonce);
    // The transport sends a request whose answer was cut again; it stays cut.
    if (m_cutNonces.count(uuid + QLatin1Char(' ') + nonceText)) {
        // Has to precede the replay check: the nonce of a cut request is already in m_nonces, and
        // the repeat would be answered API_NONCE_REPLAYED. The handler does not run a second time.
        Answer cut;
        cut.cut = true;
        return cut;
    }
    // A malformed nonce gets the same code as a repeated one. Nonces are kept per uuid; the
    // pattern allows no space, so the joined key is unambiguous.
    if (!noncePattern.match(nonceText).hasMatch() || m_nonces.count(uuid + QLatin1Char(' ') + nonceText))
        return reject(401, QStringLiteral("API_NONCE_REPLAYED"), QStringLiteral("Nonce already used"));
    // Recorded once signature and time are accepted but before decryption. A request refused
    // further down has used up its nonce, while one refused above has not.
    m_nonces.insert(uuid + QLatin1Char(' ') + nonceText);

    const QByteArray params = ApiCrypto::decryptText(cred->second.encryptKey, QString::fromLatin1(payload));
    const Json paramsJson = parseJson(params);
    if (params.isNull() || !paramsJson.is_object())
        return reject(400, QStringLiteral("API_PAYLOAD_INVALID"),
                      QStringLiteral("Payload cannot be decrypted"));

    FakeRequest fr;
    fr.method = QString::fromLatin1(request.method);
    fr.headers = request.headers;
    fr.payloadText = params;
    fr.rawBody = request.body;
    for (auto it = paramsJson.begin(); it != paramsJson.end(); ++it) {
        if (it.key() == "p")
            fr.operation = jsonText(it.value());
        else
            fr.query[it.key()] = it.value();
    }
    if (request.method == "POST") {
        const Json wrapped = parseJson(request.body);
        const QByteArray plain =
            ApiCrypto::decryptText(cred->second.encryptKey, jsonText(jsonField(wrapped, "xd")));
        const Json body = parseJson(plain);
        // Unlike the payload, the decrypted body may be any valid JSON value, not just an object.
        if (!wrapped.is_object() || plain.isNull() || body.is_discarded())
            return reject(400, QStringLiteral("API_BODY_INVALID"),
                          QStringLiteral("Body cannot be decrypted"));
        fr.body = body;
    }
    const QByteArray auth = request.headers.value("authorization");
    // An unknown token leaves accessToken set and userId empty, which is how the check below tells
    // an invalid token from a missing one.
    if (auth.startsWith("Bearer ")) {
        fr.accessToken = QString::fromUtf8(auth.mid(7));
        fr.userId = m_accounts.userForToken(fr.accessToken);
    }
    // Logged once decrypted, so requests refused below for their token or operation appear, and
    // those that failed verification do not.
    m_log.append(fr);

    if (m_faults.rejectToken > 0) {
        --m_faults.rejectToken;
        return reject(401, QStringLiteral("AUTH_TOKEN_INVALID"), QStringLiteral("登录已失效"));
    }
    auto handler = m_handlers.find(fr.operation);
    if (handler == m_handlers.end())
        return reject(404, QStringLiteral("API_OPERATION_UNKNOWN"), QStringLiteral("Unknown operation"));
    if (handler->second.second && fr.userId.isEmpty()) {
        return fr.accessToken.isEmpty()
                   ? reject(401, QStringLiteral("AUTH_TOKEN_MISSING"), QStringLiteral("请先登录"))
                   : reject(401, QStringLiteral("AUTH_TOKEN_INVALID"), QStringLiteral("登录已失效"));
    }
    Answer answer;
    try {
        // A FakeError without a status goes out as HTTP 200, with the failure shown only by code 0
        // in the envelope.
        answer = Answer{200, envelopeOk(handler->second.first(fr)), {}, false, false, std::nullopt, false};
    } catch (const FakeError &e) {
        // No code: a gateway's failure, a bare status without the service's envelope.
        if (e.code.isEmpty() && e.status)
            answer = Answer{*e.status, "{\"error\":\"unavailable\"}", {}, false, false, std::nullopt, false};
        else
            answer = reject(e.status.value_or(200), e.code, e.message, e.data);
    }
    // The handler has already run, so its changes stand although the client sees no answer. The
    // nonce is remembered so that a repeat of the same request is cut as well.
    if (m_faults.cutAnswers > 0 && fr.operation == m_faults.cutAnswerOf) {
        --m_faults.cutAnswers;
        answer.cut = true;
        m_cutNonces.insert(uuid + QLatin1Char(' ') + nonceText);
    }
    if (m_faults.holdAnswers > 0 && fr.operation == m_faults.holdAnswerOf) {
        --m_faults.holdAnswers;
        answer.hold = true;
    }
    // Read by onReadable to match delayOf.
    answer.operation = fr.operation;
    return answer;
}

} // namespace velmora::fake
