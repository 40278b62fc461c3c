/*
 * Sends the application's HTTP requests. A call renews the session, then goes through envelopeStep
 * to requestStep, which obtains an API credential, encrypts and signs the request, sends it
 * through Impl::exchange and repeats it after recoverable refusals; the envelope is unwrapped on
 * the way back. Credentials come from the secure store or a shared bootstrap request, and every
 * request uses the clock offset learned from earlier answers. The session generation is captured
 * before the first wait and compared after later ones, so an answer never reaches a caller whose
 * account has changed. Downloads use the same exchange without signature or token.
 */
#include "core/api/api_client.h"

#include "core/api/session_renewal.h"
#include "core/config/app_config.h"

#include "core/api/api_crypto.h"
#include "core/api/api_exception.h"
#include "core/api/capped_read.h"
#include "core/api/http_date.h"
#include "core/api/random.h"
#include "core/async/single_flight.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QRegularExpression>
#include <set>
#include <stdexcept>

#include "core/api/reply_finished.h"

namespace velmora {

namespace {

// Part of the key under which device proofs are stored; changing it makes existing proofs
// unreachable, and new ones would be generated.
constexpr const char *kDeviceProofPrefix = "login_device_proof_";

// One error for three situations: the session generation moved on, the client was destroyed during
// a wait, or call() was used after dispose(). Callers cannot tell them apart by code.
ApiException sessionChanged()
{
    return ApiException(QStringLiteral("API_SESSION_CHANGED"), QStringLiteral("Account changed"));
}

using Alive = std::weak_ptr<const bool>;

// Every coroutine of the client calls this after each wait before it touches the client
// again: the client may have been destroyed meanwhile.
void ensureAlive(const Alive &alive)
{
    if (alive.expired())
        throw sessionChanged();
}

// Codes that make call() renew the token and repeat the request. Any other code goes straight to
// the caller.
bool isTokenRejection(const QString &code)
{
    return code == QLatin1String("AUTH_TOKEN_INVALID") || code == QLatin1String("AUTH_TOKEN_MISSING") ||
           code == QLatin1String("AUTH_LOGIN_REQUIRED") || code == QLatin1String("40300");
}

// Accepts the number 1 and the string "1"; true, "01" or a missing code count as failure.
// runBootstrap does not use this and insists on a number.
bool isSuccessCode(const Json &code)
{
    if (code.is_number())
        return code == 1;
    return code.is_string() && code.get<std::string>() == "1";
}

} // namespace

// What exchange() hands back for any HTTP status. The two times come from the same clock and
// bracket the exchange, as updateClockOffset needs them to place the server's Date between them.
struct ApiClient::HttpAnswer {
    int status = 0;
    QByteArray body;
    QByteArray date;
    qint64 sendMs = 0;
    qint64 receiveMs = 0;
};

// State that lives as long as the client. Coroutines may touch it after a wait only once
// ensureAlive has passed, since it is destroyed together with the client.
struct ApiClient::Impl {
    // Null after dispose(); exchange() takes that as the sign that the client is closed.
    std::unique_ptr<QNetworkAccessManager> nam = std::make_unique<QNetworkAccessManager>();
    ApiCrypto crypto;
    // Requests that find no usable credential at the same time share one bootstrap instead of each
    // asking for its own.
    SingleFlight<std::monostate, ApiCredential> bootstrap;
    SingleFlight<std::monostate, QString> deviceProofLoad;
    std::optional<QString> deviceProof;
    // Replies still awaited, so that dispose() can abort them. Each exchange removes its own entry
    // when it resumes on a living client.
    std::set<QNetworkReply *> inFlight;

    // One HTTP exchange bounded by a timeout. Throws API_NETWORK_FAILED on timeout or
    // transport failure; any HTTP status is an answer. onData, when given, sees the body
    // as it arrives and may abort by returning false.
    QCoro::Task<HttpAnswer> exchange(Alive alive, Clock &clock, QNetworkRequest request, QByteArray verb,
                                     QByteArray body, std::chrono::milliseconds timeout, QString timeoutMessage,
                                     std::function<bool(QNetworkReply *)> onData = {})
    {
        if (!nam)
            throw ApiException(QStringLiteral("API_NETWORK_FAILED"), QStringLiteral("Client closed"));
        HttpAnswer answer;
        answer.sendMs = clock.nowMs();
        // Any verb but "GET" is sent as a POST; requestStep has already rejected the others.
        QNetworkReply *reply = verb == "GET" ? nam->get(request) : nam->post(request, body);
        inFlight.insert(reply);
        bool timedOut = false;
        QPointer<QNetworkReply> guard(reply);
        // The timer writes to a local of this coroutine, so it must be dropped as soon as the wait
        // ends. The guarded pointer covers a reply deleted before the timer fires.
        auto timer = clock.singleShot(timeout, [&timedOut, guard] {
            timedOut = true;
            if (guard)
                guard->abort();
        });
        // Shared rather than local, because the handler is connected to the reply, which is
        // deleted later than this coroutine may end.
        auto refused = std::make_shared<bool>(false);
        if (onData) {
            QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, onData, refused] {
                if (*refused)
                    return; // a readyRead already queued when the body was refused
                if (!onData(reply)) {
                    *refused = true;
                    reply->abort();
                }
            });
        }
        QNetworkReply *const finished = co_await replyFinished(reply);
        timer.reset();
        // A destroyed client's manager deletes its replies: touch neither.
        ensureAlive(alive);
        inFlight.erase(reply);
        if (!finished)
            throw ApiException(QStringLiteral("API_NETWORK_FAILED"), QStringLiteral("Client closed"));
        // Deletion is deferred because this code can be resumed from within the reply's own
        // signal, and because dispose() may still be walking over its copy of the pointers.
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> owned(
            reply, [](QNetworkReply *r) { r->deleteLater(); });
        answer.receiveMs = clock.nowMs();
        // Tested before the status: a reply aborted by the timer may already have received its
        // headers, and would otherwise pass as an answer with a truncated body.
        if (timedOut)
            throw ApiException(QStringLiteral("API_NETWORK_FAILED"), timeoutMessage);
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // A body refused by onData keeps its status; the aborted reply has nothing to read.
        if (*refused)
            throw ApiException(QStringLiteral("API_NETWORK_FAILED"), reply->errorString());
        if (!status.isValid()) {
            // No HTTP answer at all: a transport failure.
            throw ApiException(QStringLiteral("API_NETWORK_FAILED"), reply->errorString());
        }
        answer.status = status.toInt();
        answer.body = reply->readAll();
        answer.date = reply->rawHeader("Date");
        co_return answer;
    }
};

// Without a clock the system clock is used. The sessions factory is only kept here and runs at the
// first use of sessions().
ApiClient::ApiClient(SecureStore &store, QUrl baseUrl, Clock *clock, ApiSessionsFactory sessionsFactory)
    : m_store(store), m_baseUrl(std::move(baseUrl)), m_clock(clock ? clock : &Clock::system()),
      m_sessionsFactory(std::move(sessionsFactory)), d(std::make_unique<Impl>())
{
    // Applies to downloads, which may follow a redirect but not from https down to http. Signed
    // requests and the bootstrap override it with the manual policy.
    d->nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

ApiClient::~ApiClient()
{
    // First, so that calls resumed by the aborts below end without touching the client.
    m_alive.reset();
    // Does nothing if the owner has already disposed the client.
    dispose();
}

ApiCrypto &ApiClient::crypto()
{
    return d->crypto;
}

// Builds the sessions on first use. The functions handed to them capture this client, so the
// sessions must not use them after it is gone.
ApiSessions &ApiClient::sessions()
{
    if (!m_sessions) {
        ApiSendFunction send = [this](QString operation, Json body) -> QCoro::Task<Json> {
            // Goes to envelopeStep directly instead of call(), which would start by renewing the
            // session and so re-enter the sessions that are sending. The generation is read at the
            // moment of sending, not when the function is built.
            const qint64 generation = sessions().generation();
            co_return co_await envelopeStep(QStringLiteral("POST"), std::move(operation), Json::object(),
                                            std::move(body), generation, kDefaultTimeout);
        };
        ApiClockFunction clock = [this] { return serverNow(); };
        if (m_sessionsFactory)
            m_sessions = m_sessionsFactory(m_store, std::move(send), std::move(clock));
        // Covers both a client without a factory and a factory that returned nothing.
        if (!m_sessions)
            m_sessions = std::make_unique<MemorySessions>();
        // A stored session is sent only to the service that issued it.
        if (SessionRenewal *renewal = sessionRenewalOf(*m_sessions))
            renewal->setServiceOrigin(serviceOrigin(m_baseUrl), serviceOrigin(builtInServiceBaseUrl()));
        // Sessions first asked for after dispose() are created closed, so late callers get an
        // object in the same state as one that existed before.
        if (m_disposed)
            m_sessions->dispose();
    }
    return *m_sessions;
}

// Whole seconds of server time: a local 5900 ms with an offset of 3 gives 5 + 3 = 8. Used for
// request timestamps and credential expiry.
qint64 ApiClient::serverNow() const
{
    return m_clock->nowMs() / 1000 + m_clockOffset;
}

// Throws if the account changed since the generation was captured. Needed after a wait, before a
// token is attached or a result is returned.
void ApiClient::checkGeneration(qint64 generation)
{
    if (sessions().generation() != generation)
        throw sessionChanged();
}

QCoro::Task<std::optional<QString>> ApiClient::accessToken()
{
    co_return co_await sessions().accessToken();
}

QCoro::Task<> ApiClient::setAccessToken(std::optional<QString> token)
{
    co_await sessions().replace(std::move(token));
}

// Closes the client for good; repeated calls do nothing. The flag is set before anything is
// aborted, so a caller that resumes and tries again is refused by call().
void ApiClient::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_sessions)
        m_sessions->dispose();
    // Abort what is in flight so every awaiting call resumes with a failure.
    const auto replies = d->inFlight;
    // Walks a copy, because an exchange resumed by its abort erases its entry from the set.
    for (QNetworkReply *reply : replies)
        reply->abort();
    // Only after the aborts, since the manager owns its replies and deletes them with itself. From
    // here on exchange() throws before sending.
    d->nam.reset();
}

// ---------------------------------------------------------------- call

QCoro::Task<Json> ApiClient::call(QString path, QString method, Json query, Json body, bool authenticate,
                                  std::optional<std::chrono::milliseconds> requestTimeout)
{
    // Bounds each HTTP exchange, not the whole call: renewal, bootstrap and repeated requests each
    // have their own time.
    const std::chrono::milliseconds timeout = requestTimeout.value_or(kDefaultTimeout);
    if (m_disposed)
        throw sessionChanged();
    const Alive alive = m_alive;
    // Taken before the first wait, so a switch of account at any later point ends the call. If a
    // renewal itself moved the generation, the call would end the same way.
    const qint64 generation = sessions().generation();
    if (authenticate)
        co_await sessions().renew();
    ensureAlive(alive);
    checkGeneration(generation);
    // Remembered so that a later refusal can name the token that was refused. The request itself
    // reads the token again in envelopeStep.
    const std::optional<QString> token = co_await sessions().accessToken();
    ensureAlive(alive);
    checkGeneration(generation);

    std::optional<ApiException> rejected;
    try {
        // The arguments are copied here, not moved, because the repeat below may still need them.
        Json data = co_await envelopeStep(method, path, query, body, generation, timeout);
        ensureAlive(alive);
        checkGeneration(generation);
        co_return data;
    } catch (const ApiException &e) {
        // A repeat makes sense only if the caller asked for authentication and there was a token
        // to renew; otherwise the refusal goes to the caller.
        if (!(isTokenRejection(e.code()) && authenticate && token &&
              e.code() != QLatin1String("API_SESSION_CHANGED")))
            throw;
        rejected = e;
    }
    // The token was refused: renew it once (unless someone already did) and repeat.
    ensureAlive(alive);
    // The renewal stands outside the handler because C++ does not allow co_await inside a catch
    // block. A second refusal is not caught, so there is at most one renewal after a refusal.
    checkGeneration(generation);
    co_await sessions().renew(true, token);
    ensureAlive(alive);
    checkGeneration(generation);
    Json data = co_await envelopeStep(std::move(method), std::move(path), std::move(query), std::move(body),
                                      generation, timeout);
    ensureAlive(alive);
    checkGeneration(generation);
    co_return data;
}

// Reads the token anew on each use, which is how the repeat in call() picks up the renewed one. A
// token from a newly switched account is stopped by the generation check in requestStep before it
// is attached.
QCoro::Task<Json> ApiClient::envelopeStep(QString method, QString path, Json query, Json body,
                                          qint64 generation, std::chrono::milliseconds timeout)
{
    const Alive alive = m_alive;
    const std::optional<QString> token = co_await sessions().accessToken();
    ensureAlive(alive);
    const Json answer = co_await requestStep(method.toUpper(), std::move(path), std::move(query),
                                             std::move(body), token, generation, timeout, false, false);
    co_return readEnvelope(answer);
}

// Turns an envelope into its data or an exception. On success an object is returned as it is, null
// and [] become {}, and anything else, such as [1] or "x", is invalid.
Json ApiClient::readEnvelope(const Json &answer)
{
    const Json &data = jsonField(answer, "data");
    if (isSuccessCode(jsonField(answer, "code"))) {
        if (data.is_object())
            return data;
        if (data.is_null() || (data.is_array() && data.empty()))
            return Json::object();
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"),
                           QStringLiteral("Response data must be an object"));
    }
    // A failure without a code becomes API_REJECTED, so callers always have a code to compare.
    // Object data travels with the exception for callers that need details.
    const Json &code = jsonField(answer, "error_code");
    const Json &message = jsonField(answer, "message");
    QString codeText = code.is_null() ? QString() : jsonText(code);
    if (codeText.isEmpty())
        codeText = QStringLiteral("API_REJECTED");
    throw ApiException(codeText, message.is_null() ? QString() : jsonText(message), std::nullopt,
                       data.is_object() ? std::optional<Json>(data) : std::nullopt);
}

// Sends one signed request and returns the decoded envelope, successful or not. It calls itself
// for two kinds of refusal, and the two flags are passed along so that each happens once: at most
// three sends, for example first attempt, corrected clock, new credential. Each attempt gets a
// fresh timestamp and nonce and reads the credential again.
QCoro::Task<Json> ApiClient::requestStep(QString method, QString path, Json query, Json body,
                                         std::optional<QString> token, qint64 generation,
                                         std::chrono::milliseconds timeout, bool credentialRecovered,
                                         bool clockRetried)
{
    if (method != QLatin1String("GET") && method != QLatin1String("POST"))
        throw std::logic_error("Only GET and POST are allowed");
    const Alive alive = m_alive;
    const ApiCredential credential = co_await ensureCredential();
    ensureAlive(alive);
    const ApiKeys keys = co_await d->crypto.keysFor(credential.clientKey);
    ensureAlive(alive);

    // Payload: the caller's query in order, then "p" (an existing "p" keeps its place).
    Json params = Json::object();
    if (query.is_object()) {
        for (auto it = query.begin(); it != query.end(); ++it)
            params[it.key()] = it.value();
    }
    // Set last, so a "p" in the caller's query cannot replace the real path.
    params["p"] = path.toStdString();
    // Serialised, encrypted and signed as UTF-8 bytes, as they go on the wire.
    const std::string paramsText = compactJson(params);
    std::string bodyJson;
    const bool isPost = method == QLatin1String("POST");
    // A POST without a body sends and signs "{}", whereas a GET signs no body at all.
    if (isPost)
        bodyJson = body.is_null() ? std::string("{}") : compactJson(body);
    // The timestamp and nonce are signed and also sent as headers; both uses must take the same
    // values or the signature will not match.
    const qint64 timestamp = serverNow();
    const QString nonce = randomHex(16);
    const ApiCrypto::SignedRequest prepared = ApiCrypto::signRequest(
        keys, method.toLatin1(), "/api", paramsText,
        isPost ? std::optional<QByteArrayView>(bodyJson) : std::nullopt, timestamp, nonce.toLatin1(),
        credential.uuid.toUtf8());

    // The path must equal the one given to signRequest above. The real target is inside the
    // encrypted payload, so all calls share this URL.
    QUrl url = m_baseUrl;
    url.setPath(QStringLiteral("/api"));
    // Strict mode takes the payload as already encoded and does not try to repair it.
    url.setQuery(QStringLiteral("d=") + QLatin1StringView(prepared.payload), QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Language", m_acceptLanguage.toLatin1());
    request.setRawHeader("Content-Type", "application/json;charset=UTF-8");
    request.setRawHeader("Qel-Uuid", credential.uuid.toUtf8());
    request.setRawHeader("Qel-Ts", QByteArray::number(timestamp));
    request.setRawHeader("Qel-Nonce", nonce.toLatin1());
    request.setRawHeader("Qel-Sign", prepared.signature);
    // A redirect is not followed but comes back as an ordinary answer, so the signature and token
    // headers are not sent on to another location.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    // No wait lies between this check and the sending, so the token still belongs to the session
    // the call began with.
    checkGeneration(generation);
    if (token)
        request.setRawHeader("Authorization", QByteArray("Bearer ") + token->toUtf8());

    const HttpAnswer answer = co_await d->exchange(alive, *m_clock, request, method.toLatin1(), prepared.body,
                                                   timeout, QStringLiteral("Request timed out"));
    ensureAlive(alive);
    // Kept to tell whether this answer moved the clock. If the offset stayed the same, a repeat
    // would carry practically the same timestamp and be refused again.
    const qint64 offsetBefore = m_clockOffset;
    updateClockOffset(answer);

    const Json decoded = parseJson(answer.body);
    if (decoded.is_discarded() || !decoded.is_object())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"),
                           QStringLiteral("HTTP %1: not a JSON object").arg(answer.status), answer.status);

    // These refusals are examined before the HTTP status, so they are recovered from whatever
    // status they arrive with.
    const QString errorCode = jsonText(jsonField(decoded, "error_code"));
    const QString reason = jsonText(jsonField(jsonField(decoded, "data"), "reason_code"));
    const bool signatureInvalid = errorCode == QLatin1String("API_SIGNATURE_INVALID");
    if (signatureInvalid && reason == QLatin1String("TS_OUT_OF_WINDOW") && !clockRetried &&
        m_clockOffset != offsetBefore) {
        co_return co_await requestStep(std::move(method), std::move(path), std::move(query), std::move(body),
                                       std::move(token), generation, timeout, credentialRecovered, true);
    }
    if (errorCode == QLatin1String("API_CREDENTIAL_REQUIRED") ||
        (signatureInvalid && reason == QLatin1String("SIGN_MISMATCH"))) {
        // Checked before recovery, so an unavailable endpoint does not cost a valid credential and
        // another bootstrap.
        if (answer.status == 404)
            throw ApiException(QStringLiteral("API_ENDPOINT_UNAVAILABLE"),
                               QStringLiteral("The requested service is unavailable"), 404);
        // A newly issued credential that is refused as well ends the request instead of looping
        // through bootstraps.
        if (credentialRecovered)
            throw ApiException(QStringLiteral("API_CREDENTIAL_RECOVERY_REJECTED"),
                               QStringLiteral("The re-issued API credential was rejected"));
        co_await recoverCredential(credential.uuid);
        ensureAlive(alive);
        co_return co_await requestStep(std::move(method), std::move(path), std::move(query), std::move(body),
                                       std::move(token), generation, timeout, true, clockRetried);
    }
    // An error status with a "code" is passed on, so that readEnvelope can report the service's
    // own error. Only a body without one is reduced to its HTTP status.
    if ((answer.status < 200 || answer.status > 299) && !decoded.contains("code"))
        throw ApiException(QStringLiteral("API_HTTP_STATUS_FAILED"),
                           QStringLiteral("HTTP %1").arg(answer.status), answer.status);
    co_return decoded;
}

// Learns the server's time from the Date header; an absent or unreadable header keeps the old
// offset. Differences of up to 2 seconds are ignored, as the header has only whole seconds: with
// an offset of 10, a measured 8 changes nothing while 7 is stored.
void ApiClient::updateClockOffset(const HttpAnswer &answer)
{
    const std::optional<qint64> server = parseHttpDate(answer.date);
    if (!server)
        return;
    const qint64 offset = clockOffsetFrom(*server, answer.sendMs, answer.receiveMs);
    if (std::llabs(offset - m_clockOffset) > 2)
        m_clockOffset = offset;
}

// ---------------------------------------------------------------- credential

QCoro::Task<std::optional<ApiCredential>> ApiClient::readStoredCredential()
{
    const Alive alive = m_alive;
    const QString key = QString::fromLatin1(ApiCredential::kStoreKey);
    const std::optional<QString> text = co_await m_store.read(key);
    ensureAlive(alive);
    if (!text)
        co_return std::nullopt;
    std::optional<ApiCredential> credential = ApiCredential::fromStoredText(*text);
    if (credential && !credential->isWellFormed()) {
        // A damaged record would fail every request until it expired: drop it.
        co_await m_store.remove(key);
        co_return std::nullopt;
    }
    co_return credential;
}

// Uses the stored credential while it lasts. Expiry is judged by server time and the limit is
// exclusive: one that expires at 1000 is used at 999 and replaced at 1000.
QCoro::Task<ApiCredential> ApiClient::ensureCredential()
{
    const Alive alive = m_alive;
    const std::optional<ApiCredential> stored = co_await readStoredCredential();
    ensureAlive(alive);
    if (stored && serverNow() < stored->expiresAt)
        co_return *stored;
    co_return co_await bootstrap();
}

QCoro::Task<ApiCredential> ApiClient::bootstrap()
{
    // One in flight, forgotten as soon as it settles, so a failure is not kept for the next request.
    auto start = [this] { return runBootstrap(); };
    co_return co_await d->bootstrap.run({}, std::move(start));
}

// Obtains and stores a new credential. The request is unsigned, as there is no client key yet to
// sign with. Run it through bootstrap(), which keeps it to one at a time.
QCoro::Task<ApiCredential> ApiClient::runBootstrap()
{
    QUrl url = m_baseUrl;
    url.setPath(QStringLiteral("/api/bootstrap"));
    url.setQuery(QString());
    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    request.setRawHeader("Accept-Language", m_acceptLanguage.toLatin1());
    request.setRawHeader("Content-Type", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const Alive alive = m_alive;
    const HttpAnswer answer =
        co_await d->exchange(alive, *m_clock, request, "POST", QByteArrayLiteral("{\"protocol_version\":3}"),
                             kDefaultTimeout, QStringLiteral("Bootstrap timed out"));
    ensureAlive(alive);
    // Done before the answer is judged, so even a rejected bootstrap corrects the clock for later
    // requests.
    updateClockOffset(answer);
    const Json decoded = parseJson(answer.body);
    if (decoded.is_discarded() || !decoded.is_object())
        throw ApiException(QStringLiteral("API_RESPONSE_INVALID"),
                           QStringLiteral("HTTP %1: not a JSON object").arg(answer.status), answer.status);
    const Json &code = jsonField(decoded, "code");
    // Stricter than an ordinary envelope: only status 201 with a numeric 1 counts.
    if (answer.status != 201 || !code.is_number() || code != 1) {
        QString errorCode = jsonText(jsonField(decoded, "error_code"));
        QString message = jsonText(jsonField(decoded, "message"));
        if (errorCode.isEmpty())
            errorCode = QStringLiteral("API_BOOTSTRAP_REJECTED");
        if (message.isEmpty())
            message = QStringLiteral("Bootstrap rejected");
        throw ApiException(errorCode, message, answer.status);
    }
    const Json &data = jsonField(decoded, "data");
    const Json &version = jsonField(data, "protocol_version");
    if (!data.is_object() || !version.is_number() || version != 3)
        throw ApiException(QStringLiteral("API_BOOTSTRAP_DATA_INVALID"),
                           QStringLiteral("Bootstrap data invalid"));
    ApiCredential credential;
    credential.uuid = jsonText(jsonField(data, "qel_uuid"));
    credential.clientKey = jsonText(jsonField(data, "client_key"));
    const Json &expires = jsonField(data, "expires_at");
    // A missing or non-integer expiry becomes 0 and is refused by the check below, so no
    // credential without a usable expiry is stored.
    credential.expiresAt = expires.is_number_integer() ? expires.get<qint64>() : 0;
    if (!credential.isWellFormed() || credential.expiresAt <= 0)
        throw ApiException(QStringLiteral("API_BOOTSTRAP_DATA_INVALID"),
                           QStringLiteral("Bootstrap credential invalid"));
    // Must finish before returning: after a recovery, requestStep finds the new credential by
    // reading the store.
    co_await m_store.write(QString::fromLatin1(ApiCredential::kStoreKey), credential.toStoredText());
    co_return credential;
}

// Replaces a credential the server refused. If two requests fail with credential A and the first
// has already stored B, the second finds a different, unexpired uuid and keeps B. Nothing is
// returned; the repeated request reads the store.
QCoro::Task<> ApiClient::recoverCredential(QString refusedUuid)
{
    const Alive alive = m_alive;
    const std::optional<ApiCredential> stored = co_await readStoredCredential();
    ensureAlive(alive);
    if (stored && stored->uuid != refusedUuid && serverNow() < stored->expiresAt)
        co_return; // another request has replaced it already
    co_await m_store.remove(QString::fromLatin1(ApiCredential::kStoreKey));
    ensureAlive(alive);
    co_await bootstrap();
}

// ---------------------------------------------------------------- device proof

QString ApiClient::deviceProofKey(const QUrl &baseUrl)
{
    // Reduces the base URL to its origin, so path, letter case and an explicit default port make
    // no difference: https with port 443 or with none gives one key, while port 8443 is appended
    // and gives another.
    const QString scheme = baseUrl.scheme().toLower();
    QString origin = scheme + QStringLiteral("://") + baseUrl.host(QUrl::FullyEncoded).toLower();
    const int port = baseUrl.port();
    const int defaultPort = scheme == QLatin1String("https")  ? 443
                            : scheme == QLatin1String("http") ? 80
                                                              : -1;
    if (port != -1 && port != defaultPort)
        origin += QLatin1Char(':') + QString::number(port);
    return QString::fromLatin1(kDeviceProofPrefix) +
           QString::fromLatin1(QCryptographicHash::hash(origin.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Returns the proof kept in memory, or loads it once for all who ask meanwhile.
QCoro::Task<QString> ApiClient::deviceProof()
{
    if (d->deviceProof) {
        const QString kept = *d->deviceProof; // GCC 12 moves from an lvalue given to co_return
        co_return kept;
    }
    // One load at a time; a failed one is forgotten so that the next use tries again.
    auto load = [this]() -> QCoro::Task<QString> {
        const Alive alive = m_alive;
        QString proof = co_await loadDeviceProof();
        ensureAlive(alive);
        d->deviceProof = proof;
        co_return proof;
    };
    co_return co_await d->deviceProofLoad.run({}, std::move(load));
}

// Exactly 64 lowercase hex digits. It must keep accepting what loadDeviceProof generates,
// otherwise each load would discard the stored proof and create another.
bool ApiClient::isDeviceProof(const QString &text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("^[a-f0-9]{64}$")));
    return pattern.match(text).hasMatch();
}

// Reads the proof for this service's origin; a missing or malformed one is replaced. The new proof
// is written before it is returned, so a failed write leaves no proof in use that would be lost at
// the next start.
QCoro::Task<QString> ApiClient::loadDeviceProof()
{
    const Alive alive = m_alive;
    const QString key = deviceProofKey(m_baseUrl);
    const std::optional<QString> stored = co_await m_store.read(key);
    ensureAlive(alive);
    if (stored && isDeviceProof(*stored))
        co_return *stored;
    const QString proof = randomHex(32);
    co_await m_store.write(key, proof);
    co_return proof;
}

// ---------------------------------------------------------------- download

QCoro::Task<QByteArray> ApiClient::download(QString link, std::optional<qint64> maxBytes)
{
    QUrl url;
    // A link starting with "/" is appended to the base URL, including any path the base has. This
    // also covers "//host/x", which therefore stays on the base host.
    if (link.startsWith(QLatin1Char('/')))
        url = QUrl(m_baseUrl.toString(QUrl::StripTrailingSlash) + link);
    else
        url = QUrl(link);
    const QString scheme = url.scheme().toLower();
    const bool baseIsPlain = m_baseUrl.scheme().toLower() == QLatin1String("http");
    // Plain http is accepted only when the service itself is configured with http.
    if (!url.isValid() || url.host().isEmpty() ||
        !(scheme == QLatin1String("https") || (scheme == QLatin1String("http") && baseIsPlain)))
        throw ApiException(QStringLiteral("API_DOWNLOAD_INVALID"),
                           QStringLiteral("Attachment link is not secure"));

    // A negative limit counts as none given and falls back to the default. Zero is a real limit
    // that lets only an empty file through.
    const qint64 cap = maxBytes && *maxBytes >= 0 ? *maxBytes : kDefaultDownloadCap;
    // Both are shared with the handler, which is attached to the reply and can outlive this
    // coroutine.
    auto tooLarge = std::make_shared<bool>(false);
    auto received = std::make_shared<QByteArray>();
    QNetworkRequest request(url);
    auto onData = [cap, tooLarge, received](QNetworkReply *reply) {
        if (readCapped(*reply, cap, *received))
            return true;
        *tooLarge = true;
        return false;
    };
    HttpAnswer answer;
    try {
        answer = co_await d->exchange(m_alive, *m_clock, request, "GET", {}, kDownloadTimeout,
                                      QStringLiteral("Request timed out"), onData);
    } catch (const ApiException &) {
        // A refused body reaches this point as a network failure; it is swallowed only when the
        // cap was the cause, so that the clearer error below is thrown.
        if (!*tooLarge)
            throw;
    }
    if (*tooLarge)
        throw ApiException(QStringLiteral("API_DOWNLOAD_TOO_LARGE"),
                           QStringLiteral("Attachment is larger than expected"));
    if (answer.status == 200) {
        // The handler has taken what arrived during the transfer; the answer holds what was still
        // unread at the end. The sum is checked again: with a cap of 10, 8 bytes received and 3
        // left over make 11 and are refused.
        received->append(answer.body);
        if (received->size() > cap)
            throw ApiException(QStringLiteral("API_DOWNLOAD_TOO_LARGE"),
                               QStringLiteral("Attachment is larger than expected"));
        co_return *received;
    }
    // Gets its own code, so callers can tell an expired attachment from a failed download.
    if (answer.status == 410)
        throw ApiException(QStringLiteral("CHAT_ATTACHMENT_EXPIRED"), QString());
    throw ApiException(QStringLiteral("API_DOWNLOAD_FAILED"), QStringLiteral("HTTP %1").arg(answer.status),
                       answer.status);
}

} // namespace velmora
