#pragma once

#include "core/api/api_credential.h"
#include "core/api/api_sessions.h"
#include "core/json/json.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class ApiCrypto;
class SecureStore;
class Clock;

// The one channel to the platform service: bootstraps the client credential, signs and
// encrypts every operation, corrects its clock from answers, resends once on the protocol
// failures that allow it and turns the answer envelope into the answer's "data" or an
// ApiException. All on the UI thread.
//
//   ApiClient api(store);
//   Json data = co_await api.call("user@qel_chat_user_read", "GET", {{"user_id", 7}});
class ApiClient {
public:
    static constexpr std::chrono::milliseconds kDefaultTimeout{20'000};
    static constexpr std::chrono::milliseconds kDownloadTimeout{120'000};
    // Largest download accepted when the caller declares no size.
    static constexpr qint64 kDefaultDownloadCap = 256LL * 1024 * 1024;

    // baseUrl: the service origin (the built-in one in production). sessionsFactory makes
    // the session holder on first use; without one the token is only kept in memory.
    explicit ApiClient(SecureStore &store, QUrl baseUrl, Clock *clock = nullptr,
                       ApiSessionsFactory sessionsFactory = {});
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    // Runs one service operation and returns the answer's "data" object, or throws
    // ApiException. method is "GET" or "POST"; body is sent only with POST;
    // authenticate decides renewal before the call and renew-and-repeat on a rejected
    // token (the token is sent whenever one exists).
    QCoro::Task<Json> call(QString path, QString method = QStringLiteral("GET"), Json query = Json::object(),
                           Json body = Json::object(), bool authenticate = true,
                           std::optional<std::chrono::milliseconds> requestTimeout = std::nullopt);

    // Local Unix seconds (truncated) plus the clock offset.
    qint64 serverNow() const;
    qint64 clockOffset() const { return m_clockOffset; }

    // The bytes behind an attachment link. maxBytes is the size the caller expects; the
    // body is refused as soon as it grows beyond it (or beyond kDefaultDownloadCap).
    QCoro::Task<QByteArray> download(QString link, std::optional<qint64> maxBytes = std::nullopt);

    QCoro::Task<std::optional<QString>> accessToken();
    QCoro::Task<> setAccessToken(std::optional<QString> token);

    // The installation's proof for this service origin, made once and kept in the store.
    QCoro::Task<QString> deviceProof();

    // Client credential: the stored one while valid, else a new bootstrap.
    QCoro::Task<ApiCredential> ensureCredential();
    // The bootstrap in flight, or a new one.
    QCoro::Task<ApiCredential> bootstrap();
    // Makes sure a credential other than the refused one is stored.
    QCoro::Task<> recoverCredential(QString refusedUuid);

    ApiSessions &sessions();
    ApiCrypto &crypto();
    // The Accept-Language of every later request ("zh-CN" until the app root sets its language).
    const QString &acceptLanguage() const { return m_acceptLanguage; }
    void setAcceptLanguage(QString value) { m_acceptLanguage = std::move(value); }
    const QUrl &baseUrl() const { return m_baseUrl; }
    // Secure-store key of the device proof for an origin.
    static QString deviceProofKey(const QUrl &baseUrl);
    // Whether a stored value is a device proof: 64 lower-case hex characters.
    static bool isDeviceProof(const QString &text);

    // Ends the session holder and closes the HTTP client; later calls fail.
    void dispose();

    // An answer envelope's "data" object on success, otherwise the envelope's ApiException.
    static Json readEnvelope(const Json &answer);

private:
    struct Impl;
    struct HttpAnswer;

    QCoro::Task<Json> envelopeStep(QString method, QString path, Json query, Json body, qint64 generation,
                                   std::chrono::milliseconds timeout);
    QCoro::Task<Json> requestStep(QString method, QString path, Json query, Json body,
                                  std::optional<QString> token, qint64 generation,
                                  std::chrono::milliseconds timeout, bool credentialRecovered,
                                  bool clockRetried);
    QCoro::Task<ApiCredential> runBootstrap();
    QCoro::Task<QString> loadDeviceProof();
    QCoro::Task<std::optional<ApiCredential>> readStoredCredential();
    void updateClockOffset(const HttpAnswer &answer);
    void checkGeneration(qint64 generation);

    SecureStore &m_store;
    QUrl m_baseUrl;
    Clock *m_clock;
    ApiSessionsFactory m_sessionsFactory;
    std::unique_ptr<Impl> d;
    std::unique_ptr<ApiSessions> m_sessions;
    qint64 m_clockOffset = 0;
    QString m_acceptLanguage = QStringLiteral("zh-CN");
    bool m_disposed = false;
    // Coroutines hold it weakly and stop once it is gone: the client may be destroyed
    // while they wait.
    std::shared_ptr<const bool> m_alive = std::make_shared<const bool>(true);
};

} // namespace velmora
