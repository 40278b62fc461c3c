#pragma once

// A local stand-in for the platform service, speaking the client's request protocol over
// real HTTP on 127.0.0.1: the bootstrap, verification of every signed request (known
// credential, timestamp window, unreplayed nonce, signature), decryption of payload and
// body, and dispatch of the operation named by "p" to registered handlers.
//
//   velmora::fake::FakeService service;          // optionally FakeService(&fakeClock)
//   service.start();                             // ephemeral port
//   service.on("user@qel_chat_user_read", [](const FakeRequest &r) { return Json{{"id", 7}}; });
//   QString token = service.accounts().signIn("7");
//   ApiClient api(store, service.baseUrl(), ...);
//   ... service.log() lists what arrived, decrypted, in received key order.
//   service.faults().dropAnswers = 1;            // inject faults (see Faults)
//
// A handler throws FakeError to answer with a rejection envelope (with an empty code and a
// status: that bare HTTP status, as a gateway answers). Feature handlers live in
// handlers_<feature>.cpp, each with a register<Feature>Handlers(FakeService &) listed in
// registerDefaultHandlers (handlers.cpp).

#include "core/json/json.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QSslConfiguration;
class QTcpServer;
class QTcpSocket;

namespace velmora {
class Clock;
}

namespace velmora::fake {

// HKDF "info" labels of the request keys (HKDF-SHA256, empty salt, 32-byte outputs over the
// 32 bytes of the client key). An independently written client must use these.
inline constexpr const char *kSignLabel = "qel-api-sign-v3";   // 15 characters
inline constexpr const char *kEncryptLabel = "qel-api-enc-v3"; // 14 characters

struct FakeRequest {
    QString operation;
    QString method;
    Json query = Json::object();          // payload entries without "p", in received order
    Json body = Json::object();           // decrypted POST body (empty object for GET)
    QString userId;                       // the signed-in caller, or empty
    QString accessToken;                  // the Bearer token sent, or empty
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray payloadText;               // the decrypted payload as sent
    QByteArray rawBody;                   // the HTTP body as sent
};

// A rejection answer: {"code":0,"error_code":code,"message":message,"data":data}.
struct FakeError : std::exception {
    FakeError(QString code, QString message = {}, std::optional<int> status = std::nullopt,
              std::optional<Json> data = std::nullopt)
        : code(std::move(code)), message(std::move(message)), status(status), data(std::move(data))
    {
    }
    const char *what() const noexcept override { return "FakeError"; }
    QString code;
    QString message;
    std::optional<int> status;
    std::optional<Json> data;
};

using Handler = std::function<Json(const FakeRequest &)>;

// An answer outside the protocol (attachment downloads and the like).
struct RawAnswer {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    // Send the body in chunks, without Content-Length. The connection stays open: a server
    // that closes at once races Qt's resend of a request it still counts as being written.
    bool chunked = false;
};
using RawHandler = std::function<RawAnswer(const QByteArray &method, const QUrl &url)>;

// A raw answer with transport faults, for downloads.
struct RawDelivery {
    RawAnswer answer;
    // Declare this Content-Length whatever the body holds; a shorter body is followed by the
    // end of the connection (a body cut short).
    std::optional<qint64> declaredLength = std::nullopt;
    // Send the head and the first half of the body, then nothing more (held until released).
    bool stall = false;
};
using RawDeliveryHandler = std::function<RawDelivery(const QByteArray &method, const QUrl &url)>;

// Users and their access tokens, so handlers know who calls. Feature handlers extend it.
class FakeAccounts {
public:
    struct User {
        QString id;
        QString name;
        QString account;
        Json extra = Json::object();
    };
    User &addUser(const QString &id, const QString &name = {}, const QString &account = {});
    User *user(const QString &id);
    // Issues a new access token for the user (adding the user when unknown).
    QString signIn(const QString &userId);
    void revoke(const QString &token);
    // Ends every access token of the user but `keep`.
    void revokeUser(const QString &userId, const QString &keep = {});
    QString userForToken(const QString &token) const; // empty when unknown
    std::map<QString, User> &users() { return m_users; }

private:
    std::map<QString, User> m_users;
    std::map<QString, QString> m_tokens;
};

// Faults applied to the next requests; counters count down as they fire.
struct Faults {
    qint64 dateSkewMs = 0;            // added to the Date header of every answer
    bool omitDate = false;            // answers carry no Date header
    int refuseCredential = 0;         // signed requests answered API_CREDENTIAL_REQUIRED
    int refuseCredentialStatus = 401; // 404 makes it look like a missing endpoint
    int signMismatch = 0;             // signed requests answered SIGN_MISMATCH
    int tsOutOfWindow = 0;            // signed requests answered TS_OUT_OF_WINDOW
    int rejectToken = 0;              // requests answered AUTH_TOKEN_INVALID
    int dropAnswers = 0;              // requests never answered (connection held open)
    int delayMs = 0;                  // every answer held this long (real time)
    QString delayOf;                  // when set, delayMs holds only this operation's answers
    int nonJsonAnswers = 0;           // answered with nonJsonBody and nonJsonStatus
    QByteArray nonJsonBody = "<html><body>502 Bad Gateway</body></html>";
    int nonJsonStatus = 502;
    int httpErrorsWithoutCode = 0; // answered {"error":"..."} with httpErrorStatus
    int httpErrorStatus = 500;
    int nextStatus = 0; // the next protocol answer carries this HTTP status
    // The named operation is carried out, then its answer is cut short (a network failure
    // after the change), this many times.
    QString cutAnswerOf;
    int cutAnswers = 0;
    // The named operation is answered at once, but the answer is held until
    // releaseHeldAnswers() (an answer that arrives late), this many times.
    QString holdAnswerOf;
    int holdAnswers = 0;
    // Bootstrap: replace the next answer(s) with this status and envelope.
    int bootstrapOverrides = 0;
    int bootstrapStatus = 201;
    Json bootstrapAnswer;
    qint64 credentialLifetime = 30LL * 24 * 3600; // seconds
};

class FakeService : public QObject {
    Q_OBJECT
public:
    explicit FakeService(Clock *clock = nullptr, QObject *parent = nullptr);
    ~FakeService() override;

    // Listens on 127.0.0.1 (port 0 picks a free one). Loopback only.
    bool start(quint16 port = 0);
    // The same over TLS with the given server side (an https base URL).
    bool startTls(const QSslConfiguration &tls, quint16 port = 0);
    QUrl baseUrl() const;
    quint16 port() const;

    // requireUser: answer AUTH_TOKEN_MISSING / AUTH_TOKEN_INVALID unless a known token is sent.
    void on(const QString &operation, Handler handler, bool requireUser = false);
    // The handler registered for the operation, or an empty one: a feature extends another's
    // answer by wrapping it.
    Handler handlerOf(const QString &operation) const;
    // Answers GET/POST of a plain path (no protocol).
    void onRaw(const QString &path, RawHandler handler);
    void onRawDelivery(const QString &path, RawDeliveryHandler handler);

    FakeAccounts &accounts() { return m_accounts; }
    // The service's own time (answers' dates, credential expiry, call ring time-outs).
    Clock &clock() const { return *m_clock; }
    Faults &faults() { return m_faults; }

    const QList<FakeRequest> &log() const { return m_log; }
    void clearLog() { m_log.clear(); }
    int bootstrapCount() const { return m_bootstrapCount; }
    int requestCount() const { return m_requestCount; } // every HTTP request received
    // Headers of the last request answered by a raw handler (lower-case names).
    const QMap<QByteArray, QByteArray> &lastRawHeaders() const { return m_lastRawHeaders; }
    // Credentials issued by the bootstrap (uuid -> client key); tests may forget one.
    void forgetCredential(const QString &uuid) { m_credentials.erase(uuid); }
    QStringList issuedUuids() const;
    // Seconds either side of the service clock within which a timestamp is accepted.
    qint64 timestampWindow = 300;

    // Closes every held connection.
    void releaseHeld();
    // Answers held by Faults::holdAnswerOf: how many wait, and sends them now.
    int heldAnswers() const { return int(m_heldAnswers.size()); }
    void releaseHeldAnswers();

    // One answer for a full request (also used by tests to exercise the verifier).
    struct HttpRequest {
        QByteArray method;
        QByteArray target;
        QMap<QByteArray, QByteArray> headers;
        QByteArray body;
    };

private:
    struct Connection;
    struct Credential {
        QString clientKey;
        QByteArray signKey;
        QByteArray encryptKey;
        qint64 expiresAt = 0;
    };
    struct Answer {
        int status = 200;
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers;
        bool drop = false;
        bool chunked = false;
        std::optional<qint64> declaredLength;
        bool stall = false;
        bool cut = false; // carried out, then the connection ends without an answer
        bool hold = false; // sent on releaseHeldAnswers()
        QString operation = QString(); // of a protocol request; empty for the others
    };

    void onConnection();
    void onReadable(QTcpSocket *socket);
    Answer handle(const HttpRequest &request);
    Answer bootstrap(const HttpRequest &request);
    Answer signedRequest(const HttpRequest &request);
    void send(QTcpSocket *socket, const Answer &answer);
    qint64 nowMs() const;

    Clock *m_clock;
    std::unique_ptr<QTcpServer> m_server;
    std::map<QString, std::pair<Handler, bool>> m_handlers;
    std::map<QString, RawHandler> m_raw;
    std::map<QString, RawDeliveryHandler> m_rawDelivery;
    std::map<QString, Credential> m_credentials;
    std::set<QString> m_nonces;
    std::set<QString> m_cutNonces;
    std::map<QTcpSocket *, QByteArray> m_buffers;
    std::set<QTcpSocket *> m_held;
    std::vector<std::pair<QPointer<QTcpSocket>, Answer>> m_heldAnswers;
    FakeAccounts m_accounts;
    Faults m_faults;
    QList<FakeRequest> m_log;
    int m_bootstrapCount = 0;
    int m_requestCount = 0;
    bool m_tls = false;
    QMap<QByteArray, QByteArray> m_lastRawHeaders;
};

// Registers every feature's handlers (one line per feature).
void registerDefaultHandlers(FakeService &service);

// The one add-on of type T a service holds (a direct child), made by `make` on first use,
// so every handler file and test that asks for it shares the same instance.
template <typename T, typename Make> T &addOnOf(FakeService &service, Make make)
{
    if (auto *existing = service.findChild<T *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *make();
}

} // namespace velmora::fake
