/*
 * Runs the fake service on the loopback address and checks that it accepts a correctly signed
 * request and rejects altered ones. The test first posts a bootstrap request to obtain a uuid and
 * a client key, then passes both to a helper that encrypts, signs and sends one GET. Each later
 * call changes one thing about the accepted request, and the error code in the answer shows which
 * check caught it. The order matters, because the replay check needs a nonce that was already
 * accepted.
 */
#include "core/api/api_crypto.h"
#include "core/json/json.h"
#include "fake_service.h"
#include "support/test_support.h"

#include <QDateTime>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using namespace velmora;
using velmora::fake::FakeService;

namespace {

struct Sent {
    int status = 0;
    Json answer;
    QByteArray date;
};

// Sends one hand-built signed GET, so each check of the service can be broken on purpose.
Sent sendSigned(FakeService &service, const QString &uuid, const QString &clientKey, qint64 ts,
                const QString &nonce, bool tamper = false)
{
    // One client key yields both keys used below: one encrypts the payload, the other signs the
    // request.
    const ApiKeys keys = ApiCrypto::deriveKeys(clientKey);
    const QString payload = ApiCrypto::encryptText(keys.encryptKey, "{\"p\":\"fake@qel_fake_echo_read\"}");
    // The signature covers the method, path, encrypted payload, timestamp, nonce and uuid. The
    // same values must go into the URL and headers below, or the service computes a different
    // signature.
    QString sig =
        ApiCrypto::sign(keys.signKey, ApiCrypto::signingString(QStringLiteral("GET"), QStringLiteral("/api"),
                                                               payload, QString(), ts, nonce, uuid));
    // Swapping the first character for 'A', or for 'B' if it already is 'A', guarantees a changed
    // signature of the same length.
    if (tamper)
        sig[0] = sig[0] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    QUrl url = service.baseUrl();
    url.setPath(QStringLiteral("/api"));
    url.setQuery(QStringLiteral("d=") + payload);
    QNetworkRequest request(url);
    request.setRawHeader("Qel-Uuid", uuid.toLatin1());
    request.setRawHeader("Qel-Ts", QByteArray::number(ts));
    request.setRawHeader("Qel-Nonce", nonce.toLatin1());
    request.setRawHeader("Qel-Sign", sig.toLatin1());
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(request);
    QElapsedTimer t;
    t.start();
    // The reply only progresses while events are processed. The 5000 ms limit keeps a silent
    // service from hanging the test; without a response the status attribute is unset and reads as
    // 0.
    while (!reply->isFinished() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Sent s;
    s.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    s.answer = parseJson(reply->readAll());
    s.date = reply->rawHeader("Date");
    delete reply;
    return s;
}

// Joins the error code and the optional reason, for example "API_SIGNATURE_INVALID/SIGN_MISMATCH".
// An answer without a reason gives the bare code, as for "API_NONCE_REPLAYED".
QString errorOf(const Sent &s)
{
    const QString code = jsonText(jsonField(s.answer, "error_code"));
    const QString reason = jsonText(jsonField(jsonField(s.answer, "data"), "reason_code"));
    return reason.isEmpty() ? code : code + QLatin1Char('/') + reason;
}

} // namespace

class TstApiFakeService : public QObject {
    Q_OBJECT
private slots:
    void verifiesSignedRequests();
};

void TstApiFakeService::verifiesSignedRequests()
{
    FakeService service;
    fake::registerDefaultHandlers(service);
    QVERIFY(service.start());
    QVERIFY(service.baseUrl().host() == QLatin1String("127.0.0.1"));

    // Bootstrap by hand.
    QNetworkAccessManager nam;
    QNetworkRequest boot(QUrl(service.baseUrl().toString() + QStringLiteral("/api/bootstrap")));
    boot.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply *reply = nam.post(boot, QByteArray("{\"protocol_version\":3}"));
    // Spins the event loop until the reply is finished; the status, headers and body are read only
    // after that.
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    QVERIFY(!reply->rawHeader("Date").isEmpty());
    const Json data = jsonField(parseJson(reply->readAll()), "data");
    delete reply;
    const QString uuid = jsonText(data["qel_uuid"]);
    const QString key = jsonText(data["client_key"]);
    // Taken once, so the requests below share one timestamp and differ only where a check wants
    // them to.
    const qint64 now = QDateTime::currentSecsSinceEpoch();

    const Sent ok = sendSigned(service, uuid, key, now, QStringLiteral("0123456789abcdef0123456789abcdef"));
    QCOMPARE(jsonInt(ok.answer["code"]), 1);
    QCOMPARE(jsonText(ok.answer["data"]["method"]), QStringLiteral("GET"));
    QVERIFY(!ok.date.isEmpty());

    // Identical to the accepted request, nonce included, so only the replay check can object.
    QCOMPARE(errorOf(sendSigned(service, uuid, key, now, QStringLiteral("0123456789abcdef0123456789abcdef"))),
             QStringLiteral("API_NONCE_REPLAYED"));
    // The timestamp lies 301 seconds back. A fresh nonce, here and in the calls below, keeps the
    // replay check from answering first.
    QCOMPARE(errorOf(sendSigned(service, uuid, key, now - 301,
                                QStringLiteral("1123456789abcdef0123456789abcdef"))),
             QStringLiteral("API_SIGNATURE_INVALID/TS_OUT_OF_WINDOW"));
    QCOMPARE(errorOf(sendSigned(service, uuid, key, now, QStringLiteral("2123456789abcdef0123456789abcdef"),
                                true)),
             QStringLiteral("API_SIGNATURE_INVALID/SIGN_MISMATCH"));
    // The key and signature are well formed, but this uuid was not handed out by the bootstrap, so
    // the service has no credential for it.
    QCOMPARE(errorOf(sendSigned(service, QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427"), key, now,
                                QStringLiteral("3123456789abcdef0123456789abcdef"))),
             QStringLiteral("API_CREDENTIAL_REQUIRED"));
    // Only the accepted request reached the handlers.
    QCOMPARE(service.log().size(), 1);
}

QTEST_GUILESS_MAIN(TstApiFakeService)
#include "tst_api_fake_service.moc"
