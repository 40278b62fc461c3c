/*
 * Drives ApiClient over HTTP against a fake service and checks both what the service received and
 * what the caller got back. Many tests arm a fault in the service, start a call, then compare
 * request counts, the service's log and the code of the resulting ApiException. Rig ties store,
 * service, session holder and client together; runTask() takes a call to its end, while Running
 * holds one open so that a test can move a clock, sign out or dispose in between. Where a fault
 * has to hit the operation itself, the credential is fetched first, because an uncredentialed
 * client would send its bootstrap as the next request.
 */
#include "core/api/api_client.h"
#include "core/api/api_credential.h"
#include "core/api/api_exception.h"
#include "core/api/reply_finished.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "support/test_support.h"
#include "tst_api_fixture.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>
#include <cstring>
#include <new>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::fake::FakeError;
using velmora::fake::FakeRequest;
using velmora::fake::FakeService;
using velmora::fake::RawAnswer;
using velmora::test::runTask;

namespace {

// The operation the tests call; the client sends it as the value of "p" in the payload.
const QString kOp = QStringLiteral("user@qel_chat_user_read");

// Members are destroyed in reverse order, so the client goes first, while the service and the
// store it was built with still exist.
struct Rig {
    test::TestStore store;
    FakeService service;
    // Not owned: the holder belongs to the unique_ptr handed to the client, so this pointer is
    // good for no longer than the client keeps that holder.
    test::TestSessions *sessions = nullptr;
    std::unique_ptr<ApiClient> api;

    // A single clock serves both sides unless serviceClock is given, which lets a test set the
    // service's time apart from the client's.
    explicit Rig(Clock *clock = nullptr, Clock *serviceClock = nullptr)
        : service(serviceClock ? serviceClock : clock)
    {
        if (!service.start())
            qFatal("fake service did not start");
        // Echoes the user the service derived from the request, so a test can see that a token was
        // understood and not merely sent.
        service.on(kOp, [](const FakeRequest &r) {
            Json data = Json::object();
            data["user"] = r.userId.toStdString();
            return data;
        });
        // The factory captures this and writes to `sessions`, so a Rig has to stay at the address
        // where it was built.
        api = std::make_unique<ApiClient>(store, service.baseUrl(), clock,
                                          [this](SecureStore &, ApiSendFunction send, ApiClockFunction) {
                                              auto s = std::make_unique<test::TestSessions>();
                                              s->send = std::move(send);
                                              sessions = s.get();
                                              return s;
                                          });
        // Tests write through `sessions` right after construction, so the holder is requested
        // here; the factory has filled the pointer once this returns.
        api->sessions();
    }
};

// Runs the call to its end and returns a copy of its ApiException. A call that succeeds aborts the
// whole test program through qFatal, and an exception of another type passes through to the
// caller.
ApiException failure(QCoro::Task<Json> task)
{
    try {
        runTask(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    qFatal("call did not fail");
}

// The same contract as failure(), for tasks that yield a body instead of JSON.
ApiException downloadFailure(QCoro::Task<QByteArray> task)
{
    try {
        runTask(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    qFatal("download did not fail");
}

// A task that runs while the test drives the event loop and the clock.
template <typename T> struct Running {
    // At most one of value and error is set, and both are empty until the task has ended.
    std::optional<T> value;
    std::optional<ApiException> error;
    bool done = false;
    QCoro::Task<> task;

    // The coroutine writes its outcome through self, so this object must stay alive and at the
    // same address until the inner task has ended. The inner task may even finish during
    // construction, which works because the other members are initialised before the body runs.
    explicit Running(QCoro::Task<T> t)
    {
        // self and inner are parameters, not captures: parameters are kept in the coroutine's
        // frame, whereas this temporary closure is gone after the statement and captures would
        // dangle at the first resumption.
        task = [](Running *self, QCoro::Task<T> inner) -> QCoro::Task<> {
            try {
                self->value.emplace(co_await std::move(inner));
            } catch (const ApiException &e) {
                // An exception of another type is not recorded and skips the line that sets done,
                // so finish() then runs into its time limit and returns false.
                self->error.emplace(e);
            }
            self->done = true;
        }(this, std::move(t));
    }
    // Turns the event loop until the condition holds or ms milliseconds of real time have passed.
    // A FakeClock has no influence on this limit.
    bool waitUntil(const std::function<bool()> &condition, int ms = 5000)
    {
        QElapsedTimer timer;
        timer.start();
        while (!condition() && timer.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        // Asked once more instead of returning false, so a condition that became true in the last
        // round still counts.
        return condition();
    }
    // True means that the task ended, not that it succeeded; callers look at error for that. False
    // means it was still open after 5 s.
    bool finish()
    {
        return waitUntil([this] { return done; });
    }
};

// A reply the test finishes by hand, as often as it likes.
class HandReply final : public QNetworkReply {
public:
    HandReply() { open(QIODevice::ReadOnly); }
    // The finished flag is set before the signal, so slots that ask isFinished() see true.
    // Directly connected slots run inside this call, which is what the reply wait test relies on
    // to look for a resumption during the emission.
    void finish()
    {
        setFinished(true);
        emit finished();
    }
    // Does nothing, so the reply finishes when the test says so and at no other time.
    void abort() override {}

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// Parses the credential from the store's raw values. The result is empty when no credential can be
// read, so a comparison of two results says something only if at least one is known to be filled.
QString storedUuid(const test::TestStore &store)
{
    const auto c =
        ApiCredential::fromStoredText(store.values.value(QString::fromLatin1(ApiCredential::kStoreKey)));
    return c ? c->uuid : QString();
}

} // namespace

// Qt Test runs a slot once per row of the slot with the same name plus _data. Fixtures are local
// to the test functions, so no state passes from one test to the next.
class TstApiClient : public QObject {
    Q_OBJECT
private slots:
    void getCarriesOnlyOperationAndSignedHeaders();
    void tokenSetOnTheDefaultHolderReachesTheService();
    void postBodyIsEncryptedInOrder();
    void queryKeyPReplacedInPlace();
    void answerEnvelopes_data();
    void answerEnvelopes();
    void nonSuccessStatuses_data();
    void nonSuccessStatuses();
    void clockRetryOnlyWhenOffsetMoved();
    void bootstrapDateCorrectsClock();
    void credentialRefusalRecoversOnce();
    void credentialRefusalTwiceStops();
    void credentialRefusalWith404NeverRecovers();
    void signMismatchRecovers();
    void tokenSentWithoutAuthentication();
    void rejectedTokenRenewedAndRepeatedOnce();
    void sessionChangeDuringCallFails();
    void timeoutAndTransportFailure();
    void concurrentCallsShareBootstrap();
    void disposeFailsLaterCalls();
    void replyWaitResumesOnceFromTheLoop_data();
    void replyWaitResumesOnceFromTheLoop();
    void destroyedClientEndsItsCallsUntouched_data();
    void destroyedClientEndsItsCallsUntouched();
    void downloads();
    void downloadCapsTheBody_data();
    void downloadCapsTheBody();
};

void TstApiClient::getCarriesOnlyOperationAndSignedHeaders()
{
    Rig rig;
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    runTask(rig.api->call(kOp));
    const qint64 after = QDateTime::currentSecsSinceEpoch();
    // The client had no credential, so a bootstrap came first; it shows up in requestCount() and
    // bootstrapCount() but not in log().
    QCOMPARE(rig.service.log().size(), 1);
    const FakeRequest &r = rig.service.log()[0];
    QCOMPARE(r.operation, kOp);
    // Without a query the payload consists of the operation alone, and a GET leaves the body
    // empty.
    QCOMPARE(r.payloadText, QByteArray("{\"p\":\"user@qel_chat_user_read\"}"));
    QVERIFY(r.rawBody.isEmpty());
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json;charset=UTF-8"));
    QCOMPARE(r.headers.value("accept"), QByteArray("application/json"));
    QCOMPARE(r.headers.value("accept-language"), QByteArray("zh-CN"));
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                .match(QString::fromLatin1(r.headers.value("qel-nonce")))
                .hasMatch());
    QCOMPARE(r.headers.value("qel-sign").size(), 43);
    QCOMPARE(r.headers.value("qel-uuid"), storedUuid(rig.store).toLatin1());
    // The call may straddle a second.
    const qint64 ts = r.headers.value("qel-ts").toLongLong() - rig.api->clockOffset();
    // The header carries the client's corrected time. With the offset taken off it must lie
    // between the two local readings, both ends included.
    QVERIFY2(ts >= before && ts <= after, r.headers.value("qel-ts").constData());
    QVERIFY(!r.headers.contains("authorization"));
}

void TstApiClient::postBodyIsEncryptedInOrder()
{
    Rig rig;
    Json body = Json::object();
    // "z" goes in before "a" and has to come out before it, so a JSON type that sorts its keys
    // would fail here. The non-ASCII value checks that the text survives encryption as UTF-8.
    body["z"] = "末";
    body["a"] = Json::array({1, 2});
    // The method is given in lower case and has to arrive as POST.
    runTask(rig.api->call(kOp, QStringLiteral("post"), Json::object(), body));
    const FakeRequest &r = rig.service.log().at(0);
    QCOMPARE(r.method, QStringLiteral("POST"));
    QCOMPARE(QString::fromStdString(compactJson(r.body)), QStringLiteral("{\"z\":\"末\",\"a\":[1,2]}"));
    // rawBody is what travelled, an object that starts with "xd"; r.body, compared above, is the
    // same content after the service decrypted it.
    QVERIFY(r.rawBody.startsWith("{\"xd\":\""));
    QCOMPARE(r.headers.value("content-type"), QByteArray("application/json;charset=UTF-8"));
    // An unsupported method is a mistake of the caller and throws std::logic_error, not an
    // ApiException, so code that handles service failures does not swallow it.
    QVERIFY_THROWS_EXCEPTION(std::logic_error, runTask(rig.api->call(kOp, QStringLiteral("PUT"))));
}

void TstApiClient::queryKeyPReplacedInPlace()
{
    Rig rig;
    Json query = Json::object();
    query["a"] = 1;
    // The caller's own "p" loses to the operation but keeps its place between "a" and "b".
    // Appending the operation, or moving it to the front, would change the payload text.
    query["p"] = "other@qel_x_y_z";
    query["b"] = "名";
    runTask(rig.api->call(kOp, QStringLiteral("GET"), query));
    QCOMPARE(rig.service.log().at(0).payloadText,
             QByteArray("{\"a\":1,\"p\":\"user@qel_chat_user_read\",\"b\":\"名\"}"));
}

void TstApiClient::answerEnvelopes_data()
{
    QTest::addColumn<QByteArray>("data"); // what the handler answers as "data"
    QTest::addColumn<QString>("result");  // compact data, or the error code
    QTest::newRow("object") << QByteArray("{\"k\":1}") << QStringLiteral("{\"k\":1}");
    // null and an empty array both count as "no data" and become an empty object; an array with
    // elements is refused like any other value that is not an object.
    QTest::newRow("null") << QByteArray("null") << QStringLiteral("{}");
    QTest::newRow("empty-array") << QByteArray("[]") << QStringLiteral("{}");
    QTest::newRow("array") << QByteArray("[1]") << QStringLiteral("API_RESPONSE_INVALID");
    QTest::newRow("text") << QByteArray("\"x\"") << QStringLiteral("API_RESPONSE_INVALID");
}

void TstApiClient::answerEnvelopes()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, result);
    Rig rig;
    const Json answer = parseJson(data);
    rig.service.on(kOp, [answer](const FakeRequest &) { return answer; });
    // Result rows for success hold compact JSON and start with a brace; anything else is the
    // expected error code.
    if (result.startsWith(QLatin1Char('{'))) {
        QCOMPARE(QString::fromStdString(compactJson(runTask(rig.api->call(kOp)))), result);
    } else {
        const ApiException e = failure(rig.api->call(kOp));
        QCOMPARE(e.code(), result);
        QCOMPARE(e.message(), QStringLiteral("Response data must be an object"));
    }
}

void TstApiClient::nonSuccessStatuses_data()
{
    QTest::addColumn<int>("kind"); // 0 envelope rejection, 1 envelope success, 2 JSON without code, 3 HTML
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("500-rejection") << 0 << 500 << QStringLiteral("CHAT_ROOM_GONE")
                                   << QStringLiteral("群聊已解散");
    // An empty code marks the row as a success: a valid success envelope counts even when it
    // arrives with status 500.
    QTest::newRow("500-success") << 1 << 500 << QString() << QString();
    QTest::newRow("500-no-code") << 2 << 500 << QStringLiteral("API_HTTP_STATUS_FAILED")
                                 << QStringLiteral("HTTP 500");
    QTest::newRow("502-html") << 3 << 502 << QStringLiteral("API_RESPONSE_INVALID")
                              << QStringLiteral("HTTP 502: not a JSON object");
    QTest::newRow("200-html") << 3 << 200 << QStringLiteral("API_RESPONSE_INVALID")
                              << QStringLiteral("HTTP 200: not a JSON object");
}

void TstApiClient::nonSuccessStatuses()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(QString, code);
    QFETCH(QString, message);
    Rig rig;
    // With the credential already stored, the next request is the operation's own, so the fault
    // armed below lands on it and not on the bootstrap.
    runTask(rig.api->ensureCredential());
    if (kind == 0) {
        rig.service.on(kOp, [](const FakeRequest &) -> Json {
            throw FakeError(QStringLiteral("CHAT_ROOM_GONE"), QStringLiteral("群聊已解散"), 500,
                            Json{{"room_id", 9}});
        });
    } else if (kind == 1) {
        rig.service.faults().nextStatus = status;
    } else if (kind == 2) {
        rig.service.faults().httpErrorsWithoutCode = 1;
        rig.service.faults().httpErrorStatus = status;
    } else {
        rig.service.faults().nonJsonAnswers = 1;
        rig.service.faults().nonJsonStatus = status;
    }
    if (code.isEmpty()) {
        runTask(rig.api->call(kOp));
        return;
    }
    const ApiException e = failure(rig.api->call(kOp));
    QCOMPARE(e.code(), code);
    QCOMPARE(e.message(), message);
    if (kind == 0) {
        // A rejection with the service's own code carries no HTTP status, although it arrived as a
        // 500; its data is handed to the caller unchanged. The other failing kinds report the
        // status.
        QVERIFY(!e.status().has_value());
        QCOMPARE(jsonInt((*e.data())["room_id"]), 9);
    } else {
        QCOMPARE(e.status().value_or(0), status);
    }
}

void TstApiClient::clockRetryOnlyWhenOffsetMoved()
{
    Rig rig;
    runTask(rig.api->ensureCredential());
    // Baseline after the bootstrap; the counts below are relative to it.
    const int before = rig.service.requestCount();
    // The service's Date agrees with our clock: the refusal is not repeated.
    rig.service.faults().tsOutOfWindow = 1;
    const ApiException e = failure(rig.api->call(kOp));
    QCOMPARE(e.code(), QStringLiteral("API_SIGNATURE_INVALID"));
    QCOMPARE(e.message(), QStringLiteral("Signature invalid"));
    QCOMPARE(jsonText((*e.data())["reason_code"]), QStringLiteral("TS_OUT_OF_WINDOW"));
    QCOMPARE(rig.service.requestCount(), before + 1);

    // A Date 60 s ahead moves the offset, so the request is signed again once with the new time.
    rig.service.faults().dateSkewMs = 60'000;
    rig.service.faults().tsOutOfWindow = 2;
    // Two refusals are armed and both are used: the first answer's Date moves the offset, the
    // request signed again is refused too, and then the call gives up. That makes 1 + 2 = 3
    // requests since the baseline.
    const ApiException again = failure(rig.api->call(kOp));
    QCOMPARE(again.code(), QStringLiteral("API_SIGNATURE_INVALID"));
    QCOMPARE(rig.service.requestCount(), before + 3);
    // One second of tolerance, because the comparison is in whole seconds and a call can cross a
    // second boundary.
    QVERIFY(std::llabs(rig.api->clockOffset() - 60) <= 1);

    // Within 2 s of the current offset nothing changes.
    rig.service.faults().dateSkewMs = 61'500;
    runTask(rig.api->call(kOp));
    QVERIFY(std::llabs(rig.api->clockOffset() - 60) <= 1);
}

void TstApiClient::bootstrapDateCorrectsClock()
{
    // The service runs ten minutes ahead: outside its timestamp window unless the client
    // corrects its clock from the bootstrap's Date.
    FakeClock serviceClock(QDateTime::currentMSecsSinceEpoch() + 600'000);
    // The client gets no clock of the test's while the service runs on serviceClock, which is
    // declared before the Rig and so outlives it.
    Rig rig(nullptr, &serviceClock);
    runTask(rig.api->call(kOp));
    // 600'000 ms ahead is an offset of 600, as the offset counts seconds.
    QVERIFY(std::llabs(rig.api->clockOffset() - 600) <= 1);
    // One logged request: the offset was right before the first signed request, so no retry was
    // needed.
    QCOMPARE(rig.service.log().size(), 1);
}

void TstApiClient::credentialRefusalRecoversOnce()
{
    Rig rig;
    runTask(rig.api->ensureCredential());
    const QString first = storedUuid(rig.store);
    rig.service.faults().refuseCredential = 1;
    runTask(rig.api->call(kOp));
    // One bootstrap from ensureCredential() and one from the recovery.
    QCOMPARE(rig.service.bootstrapCount(), 2);
    QVERIFY(storedUuid(rig.store) != first);
    // The refused request is not in the log, so entry 0 is the repeat, and it must already carry
    // the newly stored uuid.
    QCOMPARE(rig.service.log().at(0).headers.value("qel-uuid"), storedUuid(rig.store).toLatin1());
}

void TstApiClient::credentialRefusalTwiceStops()
{
    Rig rig;
    runTask(rig.api->ensureCredential());
    const int before = rig.service.requestCount();
    // More refusals than the client may use up, so it is the client's own limit that ends the call
    // and not the end of the fault.
    rig.service.faults().refuseCredential = 5;
    const ApiException e = failure(rig.api->call(kOp));
    QCOMPARE(e.code(), QStringLiteral("API_CREDENTIAL_RECOVERY_REJECTED"));
    QCOMPARE(e.message(), QStringLiteral("The re-issued API credential was rejected"));
    // request, bootstrap, request: no third signed request.
    QCOMPARE(rig.service.requestCount(), before + 3);
    QCOMPARE(rig.service.bootstrapCount(), 2);
}

void TstApiClient::credentialRefusalWith404NeverRecovers()
{
    Rig rig;
    runTask(rig.api->ensureCredential());
    rig.service.faults().refuseCredential = 1;
    // The same refusal under status 404 is taken as a missing endpoint: the credential is kept,
    // and the count below stays at the one bootstrap of ensureCredential().
    rig.service.faults().refuseCredentialStatus = 404;
    const ApiException e = failure(rig.api->call(kOp));
    QCOMPARE(e.code(), QStringLiteral("API_ENDPOINT_UNAVAILABLE"));
    QCOMPARE(e.message(), QStringLiteral("The requested service is unavailable"));
    QCOMPARE(e.status().value_or(0), 404);
    QCOMPARE(rig.service.bootstrapCount(), 1);
}

void TstApiClient::signMismatchRecovers()
{
    Rig rig;
    runTask(rig.api->ensureCredential());
    // The service forgot our credential's keys: the signature cannot match.
    rig.service.faults().signMismatch = 1;
    runTask(rig.api->call(kOp));
    // A signature mismatch is cured like a refused credential, by a second bootstrap and a repeat,
    // and the caller notices nothing.
    QCOMPARE(rig.service.bootstrapCount(), 2);
}

void TstApiClient::tokenSentWithoutAuthentication()
{
    Rig rig;
    const QString token = rig.service.accounts().signIn(QStringLiteral("7"));
    rig.sessions->token = token;
    // The trailing false makes the call one that does not need a session: a token that is there is
    // still sent, but it is neither renewed beforehand nor after a rejection.
    const Json data =
        runTask(rig.api->call(kOp, QStringLiteral("GET"), Json::object(), Json::object(), false));
    QCOMPARE(jsonText(data["user"]), QStringLiteral("7"));
    QCOMPARE(rig.service.log().at(0).headers.value("authorization"), QByteArray("Bearer ") + token.toUtf8());
    QCOMPARE(rig.sessions->renewCalls, 0);

    rig.service.faults().rejectToken = 1;
    const ApiException e =
        failure(rig.api->call(kOp, QStringLiteral("GET"), Json::object(), Json::object(), false));
    QCOMPARE(e.code(), QStringLiteral("AUTH_TOKEN_INVALID"));
    QCOMPARE(rig.sessions->renewCalls, 0);
    // One entry per call. A request whose token was rejected is logged, unlike one with a refused
    // credential, and here it was not repeated.
    QCOMPARE(rig.service.log().size(), 2);
}

void TstApiClient::rejectedTokenRenewedAndRepeatedOnce()
{
    Rig rig;
    const QString oldToken = rig.service.accounts().signIn(QStringLiteral("7"));
    // A second sign-in of the same account gives another valid token, so the log can tell the
    // repeat with the renewed token from the first attempt.
    const QString newToken = rig.service.accounts().signIn(QStringLiteral("7"));
    rig.sessions->token = oldToken;
    rig.sessions->tokenAfterForcedRenew = newToken;
    rig.service.faults().rejectToken = 1;
    runTask(rig.api->call(kOp));
    QCOMPARE(rig.sessions->forcedRenewCalls, 1);
    QCOMPARE(rig.service.log().size(), 2);
    // Entry 0 is the rejected request, entry 1 the repeat after the forced renewal.
    QCOMPARE(rig.service.log().at(1).accessToken, newToken);

    // Refused again after the renewal: the error is passed on, no third attempt.
    rig.service.faults().rejectToken = 2;
    const ApiException e = failure(rig.api->call(kOp));
    QCOMPARE(e.code(), QStringLiteral("AUTH_TOKEN_INVALID"));
    // Two entries from the first call plus the attempt and its single repeat from this one.
    QCOMPARE(rig.service.log().size(), 4);

    // Without a token there is nothing to renew.
    rig.sessions->token.reset();
    rig.service.faults().rejectToken = 1;
    QCOMPARE(failure(rig.api->call(kOp)).code(), QStringLiteral("AUTH_TOKEN_INVALID"));
    // The two renewals belong to the earlier calls; the call without a token added none.
    QCOMPARE(rig.sessions->forcedRenewCalls, 2);
}

void TstApiClient::sessionChangeDuringCallFails()
{
    Rig rig;
    runTask(rig.api->ensureCredential());
    // Holds the answer back long enough for the sign-out to fall between request and answer.
    rig.service.faults().delayMs = 100;
    Running<Json> call(rig.api->call(kOp));
    // The request has to be at the service before the sign-out, otherwise the test would cover a
    // change before sending. The call must then fail although its answer still arrives, because
    // that answer belongs to the previous account.
    QVERIFY(call.waitUntil([&] { return rig.service.log().size() == 1; }));
    runTask(rig.api->setAccessToken(std::nullopt)); // sign-out
    QVERIFY(call.finish());
    QVERIFY(call.error.has_value());
    QCOMPARE(call.error->code(), QStringLiteral("API_SESSION_CHANGED"));
    QCOMPARE(call.error->message(), QStringLiteral("Account changed"));
}

void TstApiClient::timeoutAndTransportFailure()
{
    FakeClock clock(QDateTime::currentMSecsSinceEpoch());
    // Client and service share the fake clock, so the 5 s limit passes when the test advances it
    // and the test itself does not wait that long.
    Rig rig(&clock);
    runTask(rig.api->ensureCredential());
    rig.service.faults().dropAnswers = 1;
    Running<Json> call(rig.api->call(kOp, QStringLiteral("GET"), Json::object(), Json::object(), true, 5s));
    // The bootstrap and the dropped call make two. Advancing the clock before the request is out
    // could miss the start of the time limit.
    QVERIFY(call.waitUntil([&] { return rig.service.requestCount() == 2; }));
    clock.advance(4999ms);
    // Gives a timeout that fires too early the chance to end the call before the check. The limit
    // is exact: 4999 ms leave the call open, and 1 ms more makes 5000.
    QCoreApplication::processEvents();
    QVERIFY(!call.done);
    clock.advance(1ms);
    QVERIFY(call.finish());
    QCOMPARE(call.error->code(), QStringLiteral("API_NETWORK_FAILED"));
    QCOMPARE(call.error->message(), QStringLiteral("Request timed out"));
    QVERIFY(call.error->isNetworkFailure());

    // Nothing listens on the port any more.
    QTcpServer probe;
    // Listening briefly lets the system pick a free port; after close() a connection to it is
    // refused.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
    probe.close();
    test::TestStore store;
    ApiClient offline(store, closed);
    const ApiException e = failure(offline.call(kOp));
    QCOMPARE(e.code(), QStringLiteral("API_NETWORK_FAILED"));
    QVERIFY(!e.message().isEmpty());
    // A bootstrap that failed must leave nothing behind in the store.
    QVERIFY(store.values.isEmpty());
}

void TstApiClient::concurrentCallsShareBootstrap()
{
    Rig rig;
    Running<Json> a(rig.api->call(kOp));
    // Starts while the first call is still without a credential, so it has to join the running
    // bootstrap instead of starting a second one.
    Running<Json> b(rig.api->call(kOp));
    QVERIFY(a.finish() && b.finish());
    QVERIFY(!a.error && !b.error);
    QCOMPARE(rig.service.bootstrapCount(), 1);
    QCOMPARE(rig.service.log().size(), 2);
    // A shared credential does not mean a shared nonce: each request draws its own.
    QVERIFY(rig.service.log().at(0).headers.value("qel-nonce") !=
            rig.service.log().at(1).headers.value("qel-nonce"));
}

void TstApiClient::disposeFailsLaterCalls()
{
    Rig rig;
    runTask(rig.api->ensureCredential());
    // Without an answer the pending call would stay open, so it is dispose() that ends it.
    rig.service.faults().dropAnswers = 1;
    Running<Json> pending(rig.api->call(kOp));
    QVERIFY(pending.waitUntil([&] { return rig.service.requestCount() == 2; }));
    rig.api->dispose();
    QVERIFY(pending.finish());
    QVERIFY(pending.error.has_value());
    // A disposed client stays unusable: a new call fails with the code for a changed session, even
    // though the credential is still stored.
    QCOMPARE(failure(rig.api->call(kOp)).code(), QStringLiteral("API_SESSION_CHANGED"));
}

void TstApiClient::replyWaitResumesOnceFromTheLoop_data()
{
    QTest::addColumn<QString>("script");
    // f: finished() emitted, d: the reply deleted, l: the event loop runs.
    QTest::newRow("finished twice (an aborted reply whose answer was queued)") << QStringLiteral("ffl");
    QTest::newRow("finished, then deleted before the loop") << QStringLiteral("fdl");
    QTest::newRow("deleted unfinished") << QStringLiteral("dl");
    QTest::newRow("finished, loop, finished again") << QStringLiteral("flfl");
}

// Plays the script one letter at a time and counts how often the waiting coroutine resumes. With
// "flfl" the count goes 0, 1, 1, 1: the emission only queues the resumption, the loop delivers it,
// and a second finished() adds nothing. With "fdl" it goes 0, 1, 1, as the deletion overtakes the
// queued resumption.
void TstApiClient::replyWaitResumesOnceFromTheLoop()
{
    QFETCH(QString, script);
    auto *reply = new HandReply;
    int resumes = 0;
    bool yielded = false;
    auto wait = [](QNetworkReply *r, int &count, bool &got) -> QCoro::Task<> {
        // The wait yields the reply, or null when the reply was deleted first, so the coroutine
        // does not touch a dead object.
        got = co_await replyFinished(r) != nullptr;
        ++count;
    };
    QCoro::Task<> task = wait(reply, resumes, yielded);
    bool deleted = false;
    bool looped = false; // the loop ran after the reply finished or went
    for (const QChar step : script) {
        if (step == u'f') {
            reply->finish();
            // Never from inside the emission: the reply's own code is still running.
            QCOMPARE(resumes, looped ? 1 : 0);
        } else if (step == u'd') {
            delete reply;
            deleted = true;
            // At once: at exit no event loop runs any more to end the wait.
            QCOMPARE(resumes, 1);
        } else {
            // Work posted during the first round gets its turn in the second, so a surplus
            // resumption would show up in the count.
            QCoreApplication::processEvents();
            QCoreApplication::processEvents();
            // Set by the effect and not by the step, so the check after an emission expects 1 only
            // once the wait has really ended.
            looped = resumes > 0;
        }
    }
    QCOMPARE(resumes, 1);
    QCOMPARE(yielded, !deleted);
    if (!deleted)
        delete reply;
}

void TstApiClient::destroyedClientEndsItsCallsUntouched_data()
{
    // The point at which the call is suspended when the client is destroyed.
    QTest::addColumn<int>("stage");
    QTest::newRow("reading the credential") << 0;
    QTest::newRow("reading the device proof") << 1;
    QTest::newRow("request in flight") << 2;
}

void TstApiClient::destroyedClientEndsItsCallsUntouched()
{
    QFETCH(int, stage);
    FakeService service;
    QVERIFY(service.start());
    service.on(kOp, [](const FakeRequest &) { return Json::object(); });
    MemorySecureStore store;
    // The client lives in storage that is scribbled over once it is destroyed, so any use
    // after that crashes instead of reading what happened to be left there.
    alignas(ApiClient) unsigned char storage[sizeof(ApiClient)];
    // Placement new gives control over the lifetime: the destructor is called by hand below, and
    // the buffer outlives the object so that it can be overwritten.
    auto *api = new (storage) ApiClient(store, service.baseUrl());
    if (stage == 2) {
        runTask(api->ensureCredential());
        service.faults().dropAnswers = 1;
    } else {
        // A stalled store suspends the call at its first store access, before anything is sent.
        store.setStalled(true);
    }
    std::optional<QString> code;
    bool done = false;
    // Generic because deviceProof() and call() yield different types. It captures by reference,
    // which holds across suspensions because the named closure and the locals it refers to live to
    // the end of the test.
    auto watch = [&](auto task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const ApiException &e) {
            code = e.code();
        }
        done = true;
    };
    QCoro::Task<> running = stage == 1 ? watch(api->deviceProof()) : watch(api->call(kOp));
    // The client may be destroyed only once the call is known to hang at the chosen stage:
    // bootstrap plus unanswered request, or one stalled store operation.
    if (stage == 2)
        QTRY_COMPARE(service.requestCount(), 2);
    else
        QTRY_COMPARE(store.stalledOperations(), 1);
    api->~ApiClient();
    // Comes before the event loop turns again, so whatever resumes later finds the pattern instead
    // of a client that still looks intact.
    std::memset(storage, 0xA5, sizeof storage);
    // Lets the stalled store operation complete after the client is gone; the coroutine waiting
    // for it must end with an error and not reach back into the client.
    store.setStalled(false);
    QTRY_VERIFY(done);
    QVERIFY(code.has_value());
    // For a request in flight the test asks for an ApiException but leaves its code open.
    if (stage != 2)
        QCOMPARE(*code, QStringLiteral("API_SESSION_CHANGED"));
}

void TstApiClient::downloads()
{
    Rig rig;
    rig.service.onRaw(QStringLiteral("/files/a.bin"), [](const QByteArray &, const QUrl &) {
        return RawAnswer{200, QByteArray("attachment-bytes"), {}, false};
    });
    rig.service.onRaw(QStringLiteral("/files/gone"), [](const QByteArray &, const QUrl &) {
        return RawAnswer{410, QByteArray(), {}, false};
    });
    rig.service.onRaw(QStringLiteral("/files/missing"), [](const QByteArray &, const QUrl &) {
        return RawAnswer{404, QByteArray("nope"), {}, false};
    });
    // A token is present, so the missing authorization header below shows that downloads leave it
    // out, rather than that there was none to send.
    rig.sessions->token = QStringLiteral("secret-token");
    QCOMPARE(runTask(rig.api->download(QStringLiteral("/files/a.bin"))), QByteArray("attachment-bytes"));
    QVERIFY(!rig.service.lastRawHeaders().contains("authorization"));
    QVERIFY(!rig.service.lastRawHeaders().contains("qel-sign"));
    // A full address is accepted as well as a path relative to the service.
    QCOMPARE(runTask(rig.api->download(rig.service.baseUrl().toString() + QStringLiteral("/files/a.bin"))),
             QByteArray("attachment-bytes"));

    // Status 410 has a code of its own for an expired attachment and an empty message; the 404
    // below gets the general code with the status in its text.
    const ApiException gone = downloadFailure(rig.api->download(QStringLiteral("/files/gone")));
    QCOMPARE(gone.code(), QStringLiteral("CHAT_ATTACHMENT_EXPIRED"));
    QVERIFY(gone.message().isEmpty());
    const ApiException missing = downloadFailure(rig.api->download(QStringLiteral("/files/missing")));
    QCOMPARE(missing.code(), QStringLiteral("API_DOWNLOAD_FAILED"));
    QCOMPARE(missing.message(), QStringLiteral("HTTP 404"));
    QCOMPARE(missing.status().value_or(0), 404);

    // Plain HTTP only while the service itself is plain HTTP.
    test::TestStore store;
    // This client's base address is https, so the fake service's plain http link is refused. A
    // scheme that is neither of the two is refused with the same code.
    ApiClient secure(store, QUrl(QStringLiteral("https://service.invalid")));
    const ApiException insecure =
        downloadFailure(secure.download(rig.service.baseUrl().toString() + "/files/a.bin"));
    QCOMPARE(insecure.code(), QStringLiteral("API_DOWNLOAD_INVALID"));
    QCOMPARE(insecure.message(), QStringLiteral("Attachment link is not secure"));
    QCOMPARE(downloadFailure(secure.download(QStringLiteral("ftp://x/y"))).code(),
             QStringLiteral("API_DOWNLOAD_INVALID"));
}

void TstApiClient::downloadCapsTheBody_data()
{
    QTest::addColumn<bool>("declaredLength");
    // The body is 256 * 1024 = 262144 bytes: below the cap of 1 << 20 = 1048576, above the cap of
    // 1000.
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<bool>("refused");
    QTest::newRow("length-within") << true << qint64(1 << 20) << false;
    QTest::newRow("length-over") << true << qint64(1000) << true;
    QTest::newRow("streamed-within") << false << qint64(1 << 20) << false;
    QTest::newRow("streamed-over") << false << qint64(1000) << true;
}

void TstApiClient::downloadCapsTheBody()
{
    QFETCH(bool, declaredLength);
    QFETCH(qint64, cap);
    QFETCH(bool, refused);
    Rig rig;
    const QByteArray big(256 * 1024, 'x');
    rig.service.onRaw(QStringLiteral("/big"), [&](const QByteArray &, const QUrl &) {
        // The last field decides whether the length is withheld. With a declared length the excess
        // is known from the headers; without one it shows as the bytes come in, and both ways must
        // end in the same error.
        return RawAnswer{200, big, {{"Content-Type", "application/octet-stream"}}, !declaredLength};
    });
    if (!refused) {
        QCOMPARE(runTask(rig.api->download(QStringLiteral("/big"), cap)).size(), big.size());
        return;
    }
    const ApiException e = downloadFailure(rig.api->download(QStringLiteral("/big"), cap));
    QCOMPARE(e.code(), QStringLiteral("API_DOWNLOAD_TOO_LARGE"));
}

// Creates a QCoreApplication without any GUI, which the event processing in these tests needs. The
// moc output follows the class because Q_OBJECT is used in a .cpp file.
QTEST_GUILESS_MAIN(TstApiClient)
#include "tst_api_client.moc"

void TstApiClient::tokenSetOnTheDefaultHolderReachesTheService()
{
    // Passes no factory, unlike Rig, so the client uses its default session holder and the path
    // from setAccessToken() to the header is covered without a test double.
    test::TestStore store;
    FakeService service;
    QVERIFY(service.start());
    service.on(kOp, [](const FakeRequest &r) {
        Json data = Json::object();
        data["user"] = r.userId.toStdString();
        return data;
    });
    ApiClient api(store, service.baseUrl());
    const QString token = service.accounts().signIn(QStringLiteral("7"));
    runTask(api.setAccessToken(token));
    // Reads the token back from the holder before any call, which separates a token that was not
    // kept from one that was not sent.
    QCOMPARE(runTask(api.accessToken()), std::optional<QString>(token));
    const Json data = runTask(api.call(kOp));
    QCOMPARE(service.log().last().accessToken, token);
    // The user comes from the service's own lookup of the token, so the header arrived in a form
    // it understands.
    QCOMPARE(jsonText(data["user"]), QStringLiteral("7"));
}
