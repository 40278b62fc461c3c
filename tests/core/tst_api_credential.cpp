/*
 * Tests how ApiClient obtains, stores, reuses and replaces its credential, and how it does the
 * same for the device proof. The credential tests start a FakeService, give its base URL and an
 * in-memory TestStore to a client, and drive the asynchronous calls to their end with runTask. The
 * outcome is then read from three places: the returned value or ApiException, the text left in the
 * store, and the service's count of bootstraps. The device proof tests need no service, since they
 * judge the client by the store and its write counter. Functions ending in _data supply the rows
 * for the test of the same name.
 */
#include "core/api/api_client.h"
#include "core/api/api_credential.h"
#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "support/test_support.h"
#include "tst_api_fixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QTest>

using namespace velmora;
using velmora::fake::FakeRequest;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

// The tests plant and inspect records directly under this store key, so they check the persisted
// text as well as what the client returns.
const QString kKey = QString::fromLatin1(ApiCredential::kStoreKey);
// Must stay lower case, because the accepted rows compare a lower-cased answer with it. The
// version digit is the 4 in "41d2"; the uuid-version rows change just that digit.
const QString kUuid = QStringLiteral("1b4e28ba-2fa1-41d2-883f-0016d3cca427");
// A well-formed key of 43 base64url characters. Rows that spoil another field rely on it being
// acceptable, so that the failure has a single cause.
const QString kClientKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8");

// Returns the ApiException by value so the caller can compare its code, message and status.
// Exceptions of another type pass through to the test. A bootstrap that succeeds aborts the
// process, since there is no exception to return and the check macros that use a plain return
// cannot serve in a non-void function.
ApiException bootstrapFailure(ApiClient &api)
{
    try {
        runTask(api.bootstrap());
    } catch (const ApiException &e) {
        return e;
    }
    qFatal("bootstrap did not fail");
}

// The code is a Json and not an int, so that a row can send the text "1" in place of the number 1.
Json bootstrapEnvelope(Json code, Json data)
{
    Json j = Json::object();
    j["code"] = std::move(code);
    j["data"] = std::move(data);
    return j;
}

// The expiry is a Json so that a row can send null. The default version 3 is the protocol version
// the client itself announces in its bootstrap request.
Json credentialData(const QString &uuid, const QString &key, Json expires, int version = 3)
{
    Json d = Json::object();
    d["protocol_version"] = version;
    d["qel_uuid"] = uuid.toStdString();
    d["client_key"] = key.toStdString();
    d["expires_at"] = std::move(expires);
    return d;
}

} // namespace

// Qt Test runs the private slots as tests, and runs a slot with a _data partner once per row.
// Tests build their own service, store and client, so nothing carries over from one to the next.
class TstApiCredential : public QObject {
    Q_OBJECT
private slots:
    void storedFormKeepsKeyOrder();
    void storedRecordUse_data();
    void storedRecordUse();
    void bootstrapWireForm();
    void bootstrapAnswers_data();
    void bootstrapAnswers();
    void failedBootstrapIsForgotten();
    void recoveryKeepsAnotherCredential();
    void recoveryDropsRefusedCredential();
    void deviceProofPerOrigin_data();
    void deviceProofPerOrigin();
    void deviceProofSharedAndKept();
    void storedDeviceProofUse_data();
    void storedDeviceProofUse();
    void deviceProofRetriedAfterFailure();
};

void TstApiCredential::storedFormKeepsKeyOrder()
{
    // The whole text is compared, not the parsed fields, so a change of key order or spacing fails
    // here even though the JSON would mean the same.
    const ApiCredential c{kUuid, kClientKey, 1900000000};
    QCOMPARE(c.toStoredText(),
             QStringLiteral("{\"uuid\":\"%1\",\"client_key\":\"%2\",\"expires_at\":1900000000}")
                 .arg(kUuid, kClientKey));
    // Text that is not JSON and JSON that is not an object both have to give an empty result. An
    // exception would fail the test too.
    QVERIFY(!ApiCredential::fromStoredText(QStringLiteral("not json")));
    QVERIFY(!ApiCredential::fromStoredText(QStringLiteral("[1]")));
}

void TstApiCredential::storedRecordUse_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("used");
    // Seconds, while the clock in storedRecordUse counts milliseconds: 1'800'000'000'000 / 1000 is
    // this value. Change both together.
    const qint64 now = 1'800'000'000;
    const QString form = QStringLiteral("{\"uuid\":\"%1\",\"client_key\":\"%2\",\"expires_at\":%3}");
    // This row and the next fix the edge: a record expiring at now + 1 is still used, one expiring
    // exactly at now is already too old.
    QTest::newRow("valid") << form.arg(kUuid, kClientKey).arg(now + 1) << true;
    QTest::newRow("expires-now") << form.arg(kUuid, kClientKey).arg(now) << false;
    QTest::newRow("no-expiry")
        << QStringLiteral("{\"uuid\":\"%1\",\"client_key\":\"%2\"}").arg(kUuid, kClientKey) << false;
    // The digits name a time 100 seconds ahead, but they arrive as a JSON string. The record is
    // refused for its type, not for its time.
    QTest::newRow("expiry-text") << QStringLiteral(
                                        "{\"uuid\":\"%1\",\"client_key\":\"%2\",\"expires_at\":\"%3\"}")
                                        .arg(kUuid, kClientKey)
                                        .arg(now + 100)
                                 << false;
    QTest::newRow("not-json") << QStringLiteral("garbage") << false;
    // From here on the expiry is now + 100, so the malformed uuid or key is the one reason to
    // refuse the record.
    QTest::newRow("bad-uuid") << form.arg(QStringLiteral("not-a-uuid"), kClientKey).arg(now + 100) << false;
    QTest::newRow("bad-key") << form.arg(kUuid, QStringLiteral("short")).arg(now + 100) << false;
    // "\n" in the JSON text: the decoded value ends in a newline.
    QTest::newRow("uuid-newline") << form.arg(kUuid + QStringLiteral("\\n"), kClientKey).arg(now + 100) << false;
    // The doubled backslash leaves \n as a JSON escape in the stored text, so the line feed
    // appears after parsing and the key check has to catch it.
    QTest::newRow("key-newline") << form.arg(kUuid, kClientKey + QStringLiteral("\\n")).arg(now + 100) << false;
}

// Plants a record, asks for a credential and uses the bootstrap count as evidence: 0 means the
// record was taken from the store, 1 means it was discarded and a new credential fetched.
void TstApiCredential::storedRecordUse()
{
    QFETCH(QString, stored);
    QFETCH(bool, used);
    // Service and client share this fixed clock. With the real time, the one-second difference
    // between the valid and expires-now rows could not be held.
    FakeClock clock(1'800'000'000'000);
    FakeService service(&clock);
    QVERIFY(service.start());
    test::TestStore store;
    store.values.insert(kKey, stored);
    ApiClient api(store, service.baseUrl(), &clock);
    const ApiCredential c = runTask(api.ensureCredential());
    QCOMPARE(service.bootstrapCount(), used ? 0 : 1);
    if (used) {
        QCOMPARE(c.uuid, kUuid);
        // A record that is used must stay in the store exactly as it was.
        QCOMPARE(store.values.value(kKey), stored);
    } else {
        QVERIFY(c.uuid != kUuid);
        // The replacement has to overwrite the refused text under the same key, or the next start
        // would meet the bad record again.
        QCOMPARE(store.values.value(kKey), c.toStoredText());
    }
}

void TstApiCredential::bootstrapWireForm()
{
    FakeService service;
    QVERIFY(service.start());
    QByteArray seenBody;
    QMap<QByteArray, QByteArray> seenHeaders;
    // The handler runs while bootstrap() is awaited below and copies the headers at that moment.
    // It captures locals by reference, so they must outlive the request.
    service.onRaw(QStringLiteral("/api/bootstrap"), [&](const QByteArray &, const QUrl &) {
        seenHeaders = service.lastRawHeaders();
        return fake::RawAnswer{201,
                               QByteArray::fromStdString(compactJson(
                                   bootstrapEnvelope(1, credentialData(kUuid, kClientKey, 4'000'000'000LL)))),
                               {},
                               false};
    });
    // This client gets no fake clock, which is why the answer above carries an expiry as distant
    // as 4'000'000'000.
    test::TestStore store;
    ApiClient api(store, service.baseUrl());
    // The token is set before the bootstrap on purpose: without it, the missing authorization
    // header checked below would prove nothing.
    runTask(api.setAccessToken(QStringLiteral("tok")));
    const ApiCredential c = runTask(api.bootstrap());
    QCOMPARE(c.uuid, kUuid);
    QCOMPARE(c.expiresAt, 4'000'000'000LL);
    // The captured header names are looked up in lower case.
    QCOMPARE(seenHeaders.value("content-type"), QByteArray("application/json"));
    QCOMPARE(seenHeaders.value("accept"), QByteArray("application/json"));
    QCOMPARE(seenHeaders.value("accept-language"), QByteArray("zh-CN"));
    // The length pins the compact form of the body: a single space after the colon would make it
    // 23.
    QCOMPARE(seenHeaders.value("content-length"), QByteArray("22")); // {"protocol_version":3}
    QVERIFY(!seenHeaders.contains("authorization"));
    QVERIFY(!seenHeaders.contains("qel-sign"));
    Q_UNUSED(seenBody);
}

// Starts from an answer that is accepted and varies one aspect at a time. Rows with an empty code
// expect success; the others name the exact code and message of the exception.
void TstApiCredential::bootstrapAnswers_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("code"); // empty: accepted
    QTest::addColumn<QString>("message");
    const QString ok = kClientKey;
    auto env = [](Json code, Json data) {
        return QByteArray::fromStdString(compactJson(bootstrapEnvelope(code, data)));
    };
    QTest::newRow("201-ok") << 201 << env(1, credentialData(kUuid, ok, Json(4000000000LL))) << QString()
                            << QString();
    // A uuid in upper case is accepted, so its check must ignore case.
    QTest::newRow("upper-uuid") << 201 << env(1, credentialData(kUuid.toUpper(), ok, Json(4000000000LL)))
                                << QString() << QString();
    // The envelope is the same as in 201-ok. The status alone causes the refusal, so 200 does not
    // count as a successful bootstrap.
    QTest::newRow("200-code-1") << 200 << env(1, credentialData(kUuid, ok, Json(4000000000LL)))
                                << QStringLiteral("API_BOOTSTRAP_REJECTED")
                                << QStringLiteral("Bootstrap rejected");
    // The literal becomes a JSON string, so the client has to compare the code by type as well as
    // by value.
    QTest::newRow("code-text-1") << 201 << env("1", credentialData(kUuid, ok, Json(4000000000LL)))
                                 << QStringLiteral("API_BOOTSTRAP_REJECTED")
                                 << QStringLiteral("Bootstrap rejected");
    // When the service names its own error_code and message, these reach the caller in place of
    // the general rejection.
    QTest::newRow("server-code")
        << 429 << QByteArray("{\"code\":0,\"error_code\":\"API_RATE_LIMITED\",\"message\":\"slow\"}")
        << QStringLiteral("API_RATE_LIMITED") << QStringLiteral("slow");
    // The last argument replaces protocol version 3 with 2. The message speaks of the data,
    // whereas a bad uuid, key or expiry is reported as an invalid credential.
    QTest::newRow("version-2") << 201 << env(1, credentialData(kUuid, ok, Json(4000000000LL), 2))
                               << QStringLiteral("API_BOOTSTRAP_DATA_INVALID")
                               << QStringLiteral("Bootstrap data invalid");
    QTest::newRow("data-missing") << 201 << QByteArray("{\"code\":1}")
                                  << QStringLiteral("API_BOOTSTRAP_DATA_INVALID")
                                  << QStringLiteral("Bootstrap data invalid");
    // The version digit is the first of the third group: "01d2" makes it 0, and "91d2" in the next
    // row makes it 9.
    QTest::newRow("uuid-version-0") << 201
                                    << env(1, credentialData(
                                                  QStringLiteral("1b4e28ba-2fa1-01d2-883f-0016d3cca427"), ok,
                                                  Json(4000000000LL)))
                                    << QStringLiteral("API_BOOTSTRAP_DATA_INVALID")
                                    << QStringLiteral("Bootstrap credential invalid");
    QTest::newRow("uuid-version-9") << 201
                                    << env(1, credentialData(
                                                  QStringLiteral("1b4e28ba-2fa1-91d2-883f-0016d3cca427"), ok,
                                                  Json(4000000000LL)))
                                    << QStringLiteral("API_BOOTSTRAP_DATA_INVALID")
                                    << QStringLiteral("Bootstrap credential invalid");
    // "$" alone would take these: it also matches before a final line feed.
    QTest::newRow("uuid-line-feed") << 201 << env(1, credentialData(kUuid + "\n", ok, Json(4000000000LL)))
                                    << QStringLiteral("API_BOOTSTRAP_DATA_INVALID")
                                    << QStringLiteral("Bootstrap credential invalid");
    QTest::newRow("key-line-feed") << 201 << env(1, credentialData(kUuid, ok + "\n", Json(4000000000LL)))
                                   << QStringLiteral("API_BOOTSTRAP_DATA_INVALID")
                                   << QStringLiteral("Bootstrap credential invalid");
    // Replaces the sixth character of a copy, so the length stays 43 and the character outside the
    // base64url alphabet is the sole fault. The next row does the same with a slash.
    QTest::newRow("key-plus") << 201
                              << env(1, credentialData(kUuid, QString(ok).replace(5, 1, QLatin1Char('+')),
                                                       Json(4000000000LL)))
                              << QStringLiteral("API_BOOTSTRAP_DATA_INVALID")
                              << QStringLiteral("Bootstrap credential invalid");
    QTest::newRow("key-slash") << 201
                               << env(1, credentialData(kUuid, QString(ok).replace(5, 1, QLatin1Char('/')),
                                                        Json(4000000000LL)))
                               << QStringLiteral("API_BOOTSTRAP_DATA_INVALID")
                               << QStringLiteral("Bootstrap credential invalid");
    // A default Json is null, so expires_at is present in the answer but holds no number.
    QTest::newRow("no-expiry") << 201 << env(1, credentialData(kUuid, ok, Json()))
                               << QStringLiteral("API_BOOTSTRAP_DATA_INVALID")
                               << QStringLiteral("Bootstrap credential invalid");
    // A body that cannot be parsed has no code to report, so the message is built from the HTTP
    // status.
    QTest::newRow("html") << 502 << QByteArray("<html></html>") << QStringLiteral("API_RESPONSE_INVALID")
                          << QStringLiteral("HTTP 502: not a JSON object");
}

void TstApiCredential::bootstrapAnswers()
{
    QFETCH(int, status);
    QFETCH(QByteArray, answer);
    QFETCH(QString, code);
    QFETCH(QString, message);
    FakeService service;
    QVERIFY(service.start());
    service.onRaw(QStringLiteral("/api/bootstrap"), [&](const QByteArray &, const QUrl &) {
        return fake::RawAnswer{status, answer, {}, false};
    });
    test::TestStore store;
    ApiClient api(store, service.baseUrl());
    if (code.isEmpty()) {
        const ApiCredential c = runTask(api.bootstrap());
        // Lower-casing the result lets the upper-uuid row share this check, and leaves open which
        // case the client keeps.
        QCOMPARE(c.uuid.toLower(), kUuid);
        QVERIFY(store.values.contains(kKey));
        return;
    }
    const ApiException e = bootstrapFailure(api);
    QCOMPARE(e.code(), code);
    QCOMPARE(e.message(), message);
    // The status is compared for codes outside the API_BOOTSTRAP_DATA group. value_or(0) turns a
    // missing status into an ordinary mismatch.
    if (!code.startsWith(QLatin1String("API_BOOTSTRAP_DATA")))
        QCOMPARE(e.status().value_or(0), status);
    // A refused answer must leave no trace in the store, or a later client could pick it up as a
    // stored credential.
    QVERIFY(store.values.isEmpty());
}

// The first call fails because its bootstrap does; the second must start a new one. A client that
// held on to the failed attempt would repeat the same error.
void TstApiCredential::failedBootstrapIsForgotten()
{
    FakeService service;
    QVERIFY(service.start());
    // One override: the first bootstrap is answered with the 503 below, and the second one gets
    // the normal answer.
    service.faults().bootstrapOverrides = 1;
    service.faults().bootstrapStatus = 503;
    service.faults().bootstrapAnswer =
        Json{{"code", 0}, {"error_code", "API_MAINTENANCE"}, {"message", "维护中"}};
    service.on(QStringLiteral("a@qel_b_c_d"), [](const FakeRequest &) { return Json::object(); });
    test::TestStore store;
    ApiClient api(store, service.baseUrl());
    try {
        runTask(api.call(QStringLiteral("a@qel_b_c_d")));
        QFAIL("expected failure");
    } catch (const ApiException &e) {
        QCOMPARE(e.code(), QStringLiteral("API_MAINTENANCE"));
        QCOMPARE(e.status().value_or(0), 503);
    }
    runTask(api.call(QStringLiteral("a@qel_b_c_d")));
    // One failed and one successful bootstrap. A count of 1 would mean that the failure had been
    // kept.
    QCOMPARE(service.bootstrapCount(), 2);
}

// recoverCredential takes the uuid that was refused. If it is not the current one, the credential
// in use has to survive, as when a refusal of an older credential arrives late.
void TstApiCredential::recoveryKeepsAnotherCredential()
{
    FakeService service;
    QVERIFY(service.start());
    test::TestStore store;
    ApiClient api(store, service.baseUrl());
    const ApiCredential current = runTask(api.ensureCredential());
    runTask(api.recoverCredential(QStringLiteral("00000000-0000-4000-8000-000000000000")));
    QCOMPARE(service.bootstrapCount(), 1);
    QCOMPARE(store.values.value(kKey), current.toStoredText());
}

void TstApiCredential::recoveryDropsRefusedCredential()
{
    FakeService service;
    QVERIFY(service.start());
    test::TestStore store;
    ApiClient api(store, service.baseUrl());
    const ApiCredential refused = runTask(api.ensureCredential());
    // Rules out expiry as the reason for the replacement, so that the refusal alone explains the
    // second bootstrap.
    QVERIFY(refused.expiresAt > api.serverNow());
    runTask(api.recoverCredential(refused.uuid));
    // The count is already 2 before ensureCredential is asked again, so the recovery itself
    // fetches the new credential.
    QCOMPARE(service.bootstrapCount(), 2);
    QVERIFY(runTask(api.ensureCredential()).uuid != refused.uuid);
}

// The origin column is the normal form of the base: host in lower case, default port left out (443
// for https, 80 for http), other ports kept. The first two rows therefore share one proof.
void TstApiCredential::deviceProofPerOrigin_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("origin");
    QTest::newRow("https-default-port")
        << QStringLiteral("https://API.example.cn:443") << QStringLiteral("https://api.example.cn");
    QTest::newRow("https-no-port") << QStringLiteral("https://api.example.cn")
                                   << QStringLiteral("https://api.example.cn");
    QTest::newRow("http-port") << QStringLiteral("http://127.0.0.1:8080")
                               << QStringLiteral("http://127.0.0.1:8080");
    QTest::newRow("http-default") << QStringLiteral("http://127.0.0.1:80")
                                  << QStringLiteral("http://127.0.0.1");
}

void TstApiCredential::deviceProofPerOrigin()
{
    QFETCH(QString, base);
    QFETCH(QString, origin);
    // The store key is a fixed prefix plus the SHA-256 of the origin in hex, worked out here
    // independently. Changing this form would orphan the proofs already stored.
    QCOMPARE(ApiClient::deviceProofKey(QUrl(base)),
             QStringLiteral("login_device_proof_") +
                 QString::fromLatin1(
                     QCryptographicHash::hash(origin.toUtf8(), QCryptographicHash::Sha256).toHex()));
}

void TstApiCredential::deviceProofSharedAndKept()
{
    test::TestStore store;
    const QUrl base(QStringLiteral("https://api.example.cn"));
    const QString key = ApiClient::deviceProofKey(base);
    store.values.insert(key, QStringLiteral("ABCDEF")); // malformed: replaced
    ApiClient api(store, base);
    // Both are requested before either is awaited. Overlapping requests must agree on one proof
    // and cause one write, not replace each other's value.
    auto a = api.deviceProof();
    auto b = api.deviceProof();
    const QString first = runTask(std::move(a));
    QCOMPARE(runTask(std::move(b)), first);
    QVERIFY(QRegularExpression(QStringLiteral("^[a-f0-9]{64}$")).match(first).hasMatch());
    QCOMPARE(store.writes, 1);
    QCOMPARE(store.values.value(key), first);
    QVERIFY(ApiClient::isDeviceProof(first));
    // A pattern ending in "$" would let this through, as it also matches before a final line feed.
    QVERIFY(!ApiClient::isDeviceProof(first + QLatin1Char('\n')));

    // A new client finds the stored proof.
    ApiClient again(store, base);
    QCOMPARE(runTask(again.deviceProof()), first);
    // Still 1: finding a valid proof must not write it back.
    QCOMPARE(store.writes, 1);
}

void TstApiCredential::storedDeviceProofUse_data()
{
    // The letter a is a lower-case hex digit, so 64 of them form a valid proof. The other rows
    // each break one rule: case, ending or length.
    const QString proof(64, QLatin1Char('a'));
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("used");
    QTest::newRow("well-formed") << proof << true;
    QTest::newRow("upper-case") << proof.toUpper() << false;
    QTest::newRow("trailing newline") << proof + QLatin1Char('\n') << false;
    QTest::newRow("short") << proof.left(63) << false;
}

void TstApiCredential::storedDeviceProofUse()
{
    QFETCH(QString, stored);
    QFETCH(bool, used);
    test::TestStore store;
    const QUrl base(QStringLiteral("https://api.example.cn"));
    store.values.insert(ApiClient::deviceProofKey(base), stored);
    ApiClient api(store, base);
    const QString proof = runTask(api.deviceProof());
    QCOMPARE(proof == stored, used);
    // A refused proof costs exactly one write, that of its replacement.
    QCOMPARE(store.writes, used ? 0 : 1);
}

void TstApiCredential::deviceProofRetriedAfterFailure()
{
    test::TestStore store;
    // Makes the first read of the store throw. The error must reach the caller, and the second
    // request must read again instead of returning the remembered failure.
    store.failReads = 1;
    ApiClient api(store, QUrl(QStringLiteral("https://api.example.cn")));
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(api.deviceProof()));
    const QString proof = runTask(api.deviceProof());
    QCOMPARE(proof.size(), 64);
}

// Supplies a main with an event loop but no GUI. The moc include that follows is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TstApiCredential)
#include "tst_api_credential.moc"
