/*
 * Exercises SessionRenewal, which keeps the stored session record and renews its token, and
 * applySessionGrant, which turns a service answer into the next record. A Fixture joins a
 * FakeClock, a MemorySecureStore and a ScriptedService; a test queues answers, calls renew or
 * advances the clock, then inspects the recorded calls, the stored JSON, the signals and the next
 * timer. Setting the service's gate before a call holds it in flight, so a sign-out or further
 * callers can arrive first; resolving the gate resumes the waiting coroutines at once, without an
 * event loop.
 */
#include "core/api/api_exception.h"
#include "core/api/session_renewal.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <deque>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::runTask;

// Compares the serialized text, so key order matters and a mismatch prints readable JSON. It is a
// macro so that a failing QCOMPARE returns from the test itself.
#define QCOMPARE_JSON(a, b)                                                                                  \
    QCOMPARE(QString::fromStdString(compactJson(a)), QString::fromStdString(compactJson(b)))

namespace {

constexpr qint64 startSeconds = 1'700'000'000;

struct Call {
    QString operation;
    Json body;
};

// A scripted envelope step: answers from a queue, or holds the call until released.
class ScriptedService {
public:
    std::vector<Call> calls;
    std::deque<std::function<Json(const Call &)>> answers;
    std::optional<SharedResult<>> gate;

    SessionRenewal::Send send()
    {
        // The closure holds a bare pointer to this service, and a call that resumes from the gate
        // reads it again, so both the service and the stored closure must outlive a held call.
        return [this](QString operation, Json body) -> QCoro::Task<Json> {
            calls.push_back({operation, body});
            // A copy, because another call may grow the vector while this one waits at the gate,
            // and a reference into it would then dangle.
            const Call call = calls.back();
            if (gate) {
                auto g = *gate;
                co_await g;
            }
            if (answers.empty())
                throw ApiException("TEST_NO_ANSWER", "no scripted answer");
            // Taken after the gate, so answers go out in release order. It is removed before it
            // runs, which means that a step that throws is used up too.
            auto answer = std::move(answers.front());
            answers.pop_front();
            co_return answer(call);
        };
    }
};

// The expiry time and the lifetime are independent here, so a test can pair a full 3600 s lifetime
// with an expiry that has already come. The renewal's own expiry lies 30 days after expireAt.
Json grant(const QString &token, qint64 sessionId, qint64 expireAt, qint64 expiresIn)
{
    return Json{{"token_type", "Bearer"},
                {"access_token", token.toStdString()},
                {"session", {{"expire_timestamp", expireAt}, {"expires_in", expiresIn}}},
                {"renewal", {{"session_id", sessionId}, {"expires_at", expireAt + 30 * 86400}}}};
}

std::function<Json(const Call &)> answer(Json data)
{
    return [data](const Call &) { return data; };
}

// The explicit return type is needed: a lambda that just throws would be deduced as void and would
// not convert to a function returning Json.
std::function<Json(const Call &)> failWith(const QString &code)
{
    return [code](const Call &) -> Json { throw ApiException(code, "refused"); };
}

QString hex64(char c)
{
    return QString(64, QLatin1Char(c));
}

// A registered record due for renewal at `renewAt`.
Json registeredRecord(qint64 renewAt, bool platformReported = true)
{
    // With renewAt = T the token expires at T + 720 s, the same lead that a one-hour token gets,
    // and the renewal at T + 86400 s.
    Json r{{"access_token", "tok1"},
           {"installation", hex64('1').toStdString()},
           {"refresh_token", hex64('2').toStdString()},
           {"session_id", 7},
           {"expires_at", renewAt + 720},
           {"renew_at", renewAt},
           {"renewal_expires_at", renewAt + 86400}};
    if (platformReported)
        r["platform_reported"] = "windows";
    return r;
}

Json storedRecord(const MemorySecureStore &store)
{
    auto text = store.value("session_token");
    return text ? parseJson(*text) : Json();
}

// An empty result means that nothing was thrown. Exceptions of other types pass through to the
// caller.
QString apiCode(const std::function<void()> &run)
{
    try {
        run();
    } catch (const ApiException &e) {
        return e.code();
    }
    return {};
}

// Members are destroyed in reverse order, so sessions goes first, while the clock, store and
// service it was built on still exist. Keep it declared last.
struct Fixture {
    FakeClock clock{startSeconds * 1000};
    MemorySecureStore store;
    ScriptedService service;
    std::unique_ptr<SessionRenewal> sessions;

    explicit Fixture(std::optional<QString> stored = std::nullopt)
    {
        if (stored)
            store.setValue("session_token", *stored);
        sessions = std::make_unique<SessionRenewal>(store, service.send(), clock);
    }
    Fixture(const Json &record) : Fixture(compactJsonText(record)) {}
};

const QRegularExpression hex64Pattern("^[0-9a-f]{64}$");

} // namespace

class TestSessionRenewal : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grantSchedule_data()
    {
        QTest::addColumn<qint64>("expiresIn");
        QTest::addColumn<qint64>("lead");
        // The leads fit a fifth of the lifetime held between 1 s and one day: 3600 / 5 = 720;
        // 864000 / 5 = 172800 is cut to 86400; 432000 / 5 is exactly 86400; 3 / 5 rounds down to 0
        // and is raised to 1.
        QTest::newRow("one hour") << qint64(3600) << qint64(720);
        QTest::newRow("ten days") << qint64(864000) << qint64(86400);
        QTest::newRow("five days") << qint64(432000) << qint64(86400);
        QTest::newRow("three seconds") << qint64(3) << qint64(1);
        QTest::newRow("zero") << qint64(0) << qint64(1);
    }

    void grantSchedule()
    {
        QFETCH(qint64, expiresIn);
        QFETCH(qint64, lead);
        const qint64 t = startSeconds + 5000;
        // The old record carries an unrelated key and no session_id, so session 9 is accepted and
        // extra must survive.
        const Json next =
            applySessionGrant(Json{{"access_token", "old"}, {"extra", 1}}, grant("new", 9, t, expiresIn));
        QCOMPARE(next["renew_at"].get<qint64>(), t - lead);
        QCOMPARE(next["expires_at"].get<qint64>(), t);
        // The whole text is compared to pin the key order too: keys already present keep their
        // place and new ones are appended.
        QCOMPARE(
            QString::fromStdString(compactJson(next)),
            QStringLiteral(R"({"access_token":"new","extra":1,"session_id":9,"expires_at":%1,"renew_at":%2,)"
                           R"("renewal_expires_at":%3,"platform_reported":"windows"})")
                .arg(t)
                .arg(t - lead)
                .arg(t + 30 * 86400));
    }

    void invalidGrants_data()
    {
        QTest::addColumn<QByteArray>("grantPatch"); // JSON merge patch over a good grant
        QTest::addColumn<QString>("message");
        QTest::newRow("token type") << QByteArray(R"({"token_type":"bearer"})")
                                    << "Invalid Ruzivovu renewal grant";
        QTest::newRow("empty token") << QByteArray(R"({"access_token":""})")
                                     << "Invalid Ruzivovu renewal grant";
        // In a merge patch null removes the key, so this grant has no session object; nested
        // objects change just the fields they name.
        QTest::newRow("no session") << QByteArray(R"({"session":null})") << "Invalid Ruzivovu renewal grant";
        QTest::newRow("text expiry") << QByteArray(R"({"session":{"expires_in":"3600"}})")
                                     << "Invalid Ruzivovu renewal grant";
        // 7.0 equals the record's session id as a number, but it parses as a float and the field
        // must be an integer.
        QTest::newRow("float session id")
            << QByteArray(R"({"renewal":{"session_id":7.0}})") << "Invalid Ruzivovu renewal grant";
        // Well formed, but the record belongs to session 7, hence the separate message.
        QTest::newRow("other session")
            << QByteArray(R"({"renewal":{"session_id":8}})") << "Ruzivovu session changed";
    }

    void invalidGrants()
    {
        QFETCH(QByteArray, grantPatch);
        QFETCH(QString, message);
        Json g = grant("tok-secret", 7, startSeconds + 3600, 3600);
        g.merge_patch(parseJson(grantPatch));
        try {
            applySessionGrant(registeredRecord(startSeconds), g);
            QFAIL("grant accepted");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("API_GRANT_INVALID"));
            QCOMPARE(e.message(), message);
            QVERIFY(!e.toString().contains("tok-secret"));
        }
    }

    // A stored value that is plain token text, not a record, still counts as signed in. The first
    // renew registers it: the client makes up installation and refresh_token, sends them, and
    // stores them with the granted token.
    void bareTokenIsRegisteredOnFirstRenew()
    {
        Fixture f(QStringLiteral("abc"));
        QCOMPARE(runTask(f.sessions->accessToken()), std::optional<QString>("abc"));
        f.service.answers.push_back(answer(grant("tok1", 7, startSeconds + 3600, 3600)));
        runTask(f.sessions->renew());

        QCOMPARE(f.service.calls.size(), size_t(1)); // registered, and nothing due yet
        const Call &call = f.service.calls[0];
        QCOMPARE(call.operation, QStringLiteral("session@qel_passport_session_renewal"));
        QCOMPARE(call.body.size(), size_t(3));
        auto it = call.body.begin();
        QCOMPARE(it.key(), std::string("installation"));
        QCOMPARE((++it).key(), std::string("refresh_token"));
        QCOMPARE((++it).key(), std::string("platform"));
        QCOMPARE_JSON(call.body["platform"], Json("windows"));
        const QString installation = QString::fromStdString(call.body["installation"].get<std::string>());
        QVERIFY(hex64Pattern.match(installation).hasMatch());
        QVERIFY(hex64Pattern.match(QString::fromStdString(call.body["refresh_token"].get<std::string>()))
                    .hasMatch());

        const Json stored = storedRecord(f.store);
        QCOMPARE_JSON(stored["access_token"], Json("tok1"));
        QCOMPARE_JSON(stored["installation"], call.body["installation"]);
        QCOMPARE_JSON(stored["refresh_token"], call.body["refresh_token"]);
        QCOMPARE_JSON(stored["session_id"], Json(7));
        QCOMPARE(stored["renew_at"].get<qint64>(), startSeconds + 3600 - 720);
        QCOMPARE(runTask(f.sessions->accessToken()), std::optional<QString>("tok1"));
        QVERIFY(f.sessions->hasScheduledRenewal());
    }

    // A renewal presents the current refresh_token and proposes next_secret. Once the grant is in,
    // the proposal becomes the stored refresh_token and the pending entry is gone.
    void dueRenewalRotatesTheRefreshSecret()
    {
        Fixture f(registeredRecord(startSeconds - 1));
        QSignalSpy renewed(f.sessions.get(), &SessionRenewal::renewed);
        f.service.answers.push_back(answer(grant("tok2", 7, startSeconds + 3600, 3600)));
        runTask(f.sessions->renew());

        QCOMPARE(f.service.calls.size(), size_t(1));
        const Call &call = f.service.calls[0];
        QCOMPARE(call.operation, QStringLiteral("session@qel_passport_session_renew"));
        QStringList keys;
        for (auto it = call.body.begin(); it != call.body.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"session_id", "installation", "refresh_token", "platform", "next_secret",
                                    "request_id"}));
        QCOMPARE_JSON(call.body["refresh_token"], Json(hex64('2').toStdString()));

        const Json stored = storedRecord(f.store);
        QCOMPARE_JSON(stored["access_token"], Json("tok2"));
        QCOMPARE_JSON(stored["refresh_token"], call.body["next_secret"]);
        QVERIFY(!stored.contains("pending"));
        QCOMPARE(renewed.count(), 1);
        QCOMPARE(renewed.at(0).at(0).toLongLong(), f.sessions->generation());
    }

    void dueTestAndForce_data()
    {
        QTest::addColumn<qint64>("renewAtOffset");
        QTest::addColumn<bool>("platformReported");
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("sent");
        QTest::newRow("not due") << qint64(600) << true << false << false;
        QTest::newRow("due now") << qint64(0) << true << false << true;
        QTest::newRow("forced though not due") << qint64(600) << true << true << true;
        QTest::newRow("platform never reported") << qint64(600) << false << false << true;
    }

    void dueTestAndForce()
    {
        QFETCH(qint64, renewAtOffset);
        QFETCH(bool, platformReported);
        QFETCH(bool, force);
        QFETCH(bool, sent);
        Fixture f(registeredRecord(startSeconds + renewAtOffset, platformReported));
        // Queued in the rows that send nothing as well, so a wrongly sent request would succeed
        // and be caught by the count below.
        f.service.answers.push_back(answer(grant("tok2", 7, startSeconds + 3600, 3600)));
        runTask(f.sessions->renew(force));
        QCOMPARE(f.service.calls.size(), size_t(sent ? 1 : 0));
    }

    // A lost answer leaves it open whether the service has already acted on the request. It is
    // therefore kept in the record as pending and repeated with the same next_secret and
    // request_id, and the stored secret ends up as the one first proposed.
    void lostAnswerIsRepeatedWithTheSamePendingSecrets()
    {
        Fixture f(registeredRecord(startSeconds));
        f.service.answers.push_back(failWith("API_NETWORK_FAILED"));
        QCOMPARE(apiCode([&] { runTask(f.sessions->renew()); }), QStringLiteral("API_NETWORK_FAILED"));
        const Json pending = storedRecord(f.store)["pending"];
        QVERIFY(pending.is_object());
        QCOMPARE_JSON(storedRecord(f.store)["access_token"], Json("tok1"));

        // A restart in between: the pending request survives in the store.
        SessionRenewal again(f.store, f.service.send(), f.clock);
        f.service.answers.push_back(answer(grant("tok2", 7, startSeconds + 3600, 3600)));
        runTask(again.renew(true));
        QCOMPARE(f.service.calls.size(), size_t(2));
        QCOMPARE_JSON(f.service.calls[1].body["next_secret"], f.service.calls[0].body["next_secret"]);
        QCOMPARE_JSON(f.service.calls[1].body["request_id"], f.service.calls[0].body["request_id"]);
        QCOMPARE_JSON(f.service.calls[1].body["next_secret"], pending["next_secret"]);
        QCOMPARE_JSON(storedRecord(f.store)["refresh_token"], pending["next_secret"]);
    }

    void failuresBackOff()
    {
        Fixture f(registeredRecord(startSeconds));
        // The wait doubles from 30 s with each failure in a row and stops at 300 s: after 240 the
        // next step would be 480.
        const QList<qint64> expected{30, 60, 120, 240, 300, 300};
        for (qint64 wait : expected) {
            f.service.answers.push_back(failWith("API_NETWORK_FAILED"));
            const qint64 before = f.clock.nowSeconds();
            QCOMPARE(apiCode([&] { runTask(f.sessions->renew(true)); }),
                     QStringLiteral("API_NETWORK_FAILED"));
            QCOMPARE(f.sessions->backoffUntil() - before, wait);
            // During the wait an unforced renewal returns at once without sending.
            const size_t sent = f.service.calls.size();
            runTask(f.sessions->renew());
            QCOMPARE(f.service.calls.size(), sent);
            // Five seconds is shorter than the shortest wait, so the next round still starts
            // inside the backoff and has to be forced.
            f.clock.setNowMs(f.clock.nowMs() + 5000);
        }
        QCOMPARE(f.sessions->failures(), qint64(expected.size()));

        f.service.answers.push_back(answer(grant("tok2", 7, startSeconds + 3600, 3600)));
        runTask(f.sessions->renew(true));
        QCOMPARE(f.sessions->backoffUntil(), qint64(0));
        QCOMPARE(f.sessions->failures(), qint64(0));
    }

    // For these codes the session is reported as expired and no retry wait is set, unlike a
    // network failure; the caller still gets the original error.
    void authFailureExpiresWithoutBackoff_data()
    {
        QTest::addColumn<QString>("code");
        QTest::newRow("renewal invalid") << "AUTH_RENEWAL_INVALID";
        QTest::newRow("token invalid") << "AUTH_TOKEN_INVALID";
        QTest::newRow("40300") << "40300";
    }

    void authFailureExpiresWithoutBackoff()
    {
        QFETCH(QString, code);
        Fixture f(registeredRecord(startSeconds));
        QSignalSpy expired(f.sessions.get(), &SessionRenewal::expired);
        f.service.answers.push_back(failWith(code));
        QCOMPARE(apiCode([&] { runTask(f.sessions->renew()); }), code);
        QCOMPARE(expired.count(), 1);
        QCOMPARE(expired.at(0).at(0).toLongLong(), f.sessions->generation());
        QCOMPARE(f.sessions->backoffUntil(), qint64(0));
    }

    // An answer belongs to the generation that asked for it. Signing out while the call is held
    // starts a new one, so the late grant must neither bring the record back nor emit renewed, and
    // the waiting caller returns without an error.
    void answerAfterSignOutChangesNothing()
    {
        Fixture f(registeredRecord(startSeconds));
        QSignalSpy renewed(f.sessions.get(), &SessionRenewal::renewed);
        f.service.gate.emplace();
        f.service.answers.push_back(answer(grant("tok2", 7, startSeconds + 3600, 3600)));
        bool done = false;
        std::exception_ptr error;
        // A named closure: a coroutine lambda's captures live in the closure object.
        auto body = [&]() -> QCoro::Task<> {
            try {
                co_await f.sessions->renew();
            } catch (...) {
                error = std::current_exception();
            }
            done = true;
        };
        // Runs up to the gate before it returns, which is why the call is already recorded on the
        // next line.
        auto running = body();
        QCOMPARE(f.service.calls.size(), size_t(1));
        const qint64 before = f.sessions->generation();
        runTask(f.sessions->replace(std::nullopt));
        QCOMPARE(f.sessions->generation(), before + 1);
        f.service.gate->resolve();
        QVERIFY(done);
        QVERIFY(!error);
        QVERIFY(!f.store.contains("session_token"));
        QCOMPARE(runTask(f.sessions->accessToken()), std::optional<QString>());
        QCOMPARE(renewed.count(), 0);
    }

    // Callers that arrive during an attempt join it, a forced one included. There is one scripted
    // answer, so a second request would fail with TEST_NO_ANSWER and done would stop short of 3.
    void concurrentRenewalsShareOneAttempt()
    {
        Fixture f(registeredRecord(startSeconds));
        f.service.gate.emplace();
        f.service.answers.push_back(answer(grant("tok2", 7, startSeconds + 3600, 3600)));
        int done = 0;
        auto one = [&]() -> QCoro::Task<> {
            co_await f.sessions->renew();
            ++done;
        };
        auto a = one();
        auto b = one();
        auto forced = [&]() -> QCoro::Task<> {
            co_await f.sessions->renew(true);
            ++done;
        };
        auto c = forced();
        QCOMPARE(f.service.calls.size(), size_t(1));
        f.service.gate->resolve();
        QCOMPARE(done, 3);
        QCOMPARE(f.service.calls.size(), size_t(1));
    }

    void background_data()
    {
        QTest::addColumn<qint64>("expiresOffset");
        QTest::addColumn<bool>("force");
        QTest::addColumn<QString>("code");
        // An empty code means that renew returns normally: the token has not expired, so the
        // caller may go on with it although the renewal is overdue.
        QTest::newRow("unexpired proceeds") << qint64(100) << false << "";
        // Offset 0 counts as expired, so the comparison includes the exact second.
        QTest::newRow("expired is deferred") << qint64(0) << false << "API_RENEWAL_DEFERRED";
        QTest::newRow("forced is deferred") << qint64(100) << true << "API_RENEWAL_DEFERRED";
    }

    void background()
    {
        QFETCH(qint64, expiresOffset);
        QFETCH(bool, force);
        QFETCH(QString, code);
        Json record = registeredRecord(startSeconds - 800);
        record["expires_at"] = startSeconds + expiresOffset;
        Fixture f(record);
        f.sessions->setForeground(false);
        QCOMPARE(apiCode([&] { runTask(f.sessions->renew(force)); }), code);
        QVERIFY(f.service.calls.empty());
        QVERIFY(!f.sessions->hasScheduledRenewal());
    }

    void timerRenewsWhenDueAndStopsInTheBackground()
    {
        Fixture f(registeredRecord(startSeconds + 100));
        // Nothing is due yet; this call loads the record and arms the timer for renew_at, 100 s
        // ahead.
        runTask(f.sessions->renew());
        QVERIFY(f.service.calls.empty());
        QCOMPARE(f.clock.nextDueInMs(), 100'000);

        // Expiry at start + 3700 s less the 720 s lead puts renew_at at start + 2980 s, which is
        // 2880 s after the moment the timer fires.
        f.service.answers.push_back(answer(grant("tok2", 7, startSeconds + 100 + 3600, 3600)));
        f.clock.advance(99s);
        QVERIFY(f.service.calls.empty());
        f.clock.advance(1s);
        QCOMPARE(f.service.calls.size(), size_t(1));
        // Rescheduled for the new token: 3600 - 720 seconds from now.
        QCOMPARE(f.clock.nextDueInMs(), (3600 - 720) * 1000);

        f.sessions->setForeground(false);
        QVERIFY(!f.sessions->hasScheduledRenewal());
        f.clock.advance(4000s);
        QCOMPARE(f.service.calls.size(), size_t(1));

        // Back in the foreground the overdue renewal runs at once.
        f.service.answers.push_back(answer(grant("tok3", 7, startSeconds + 9000, 3600)));
        f.sessions->setForeground(true);
        QCOMPARE(f.service.calls.size(), size_t(2));
        QCOMPARE(runTask(f.sessions->accessToken()), std::optional<QString>("tok3"));
    }

    void timerWaitsForTheBackoffAndAtLeastOneSecond()
    {
        Fixture f(registeredRecord(startSeconds - 50));
        f.service.answers.push_back(failWith("API_NETWORK_FAILED"));
        QCOMPARE(apiCode([&] { runTask(f.sessions->renew()); }), QStringLiteral("API_NETWORK_FAILED"));
        QCOMPARE(f.clock.nextDueInMs(), 30'000);

        Fixture g(registeredRecord(startSeconds));
        // renew_at becomes start - 720 s. The one-second floor keeps such a grant from renewing in
        // a tight loop.
        g.service.answers.push_back(answer(grant("tok2", 7, startSeconds, 3600))); // renew_at in the past
        runTask(g.sessions->renew());
        QCOMPARE(g.clock.nextDueInMs(), 1000);
    }

    void malformedRecordIsDroppedAsSignedOut_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("not json") << "{oops";
        QTest::newRow("no token") << R"({"installation":"x"})";
        QTest::newRow("number token") << R"({"access_token":5})";
    }

    void malformedRecordIsDroppedAsSignedOut()
    {
        QFETCH(QString, stored);
        Fixture f(stored);
        QCOMPARE(runTask(f.sessions->accessToken()), std::optional<QString>());
        // The first read deletes the unusable record, so a later start does not meet it again.
        QVERIFY(!f.store.contains("session_token"));
        runTask(f.sessions->renew());
        QVERIFY(f.service.calls.empty());
        // Signing in still works.
        runTask(f.sessions->replace(QStringLiteral("fresh")));
        QCOMPARE(f.store.value("session_token"), std::optional<QString>(R"({"access_token":"fresh"})"));
    }

    void storeFailureAtLoadIsRetriedByTheNextUse()
    {
        Fixture f(QStringLiteral("abc"));
        int failuresLeft = 1;
        // Counts down on each operation: the first finds 1 and throws, later ones find 0 or less
        // and pass.
        f.store.beforeOperation = [&](MemorySecureStore::Operation, const QString &) {
            if (failuresLeft-- > 0)
                throw SecureStoreException(SecureStoreException::Kind::TimedOut, "timed out");
        };
        // The failed load must not be remembered as signed out, or a passing store problem would
        // lose the session.
        QVERIFY_THROWS_EXCEPTION(SecureStoreException, runTask(f.sessions->accessToken()));
        QCOMPARE(runTask(f.sessions->accessToken()), std::optional<QString>("abc"));
    }

    void replaceStartsANewGeneration()
    {
        Fixture f(registeredRecord(startSeconds));
        f.service.answers.push_back(failWith("API_NETWORK_FAILED"));
        QCOMPARE(apiCode([&] { runTask(f.sessions->renew()); }), QStringLiteral("API_NETWORK_FAILED"));
        // Confirms that there is a backoff to clear; otherwise the zero checks below would prove
        // nothing.
        QVERIFY(f.sessions->backoffUntil() > 0);
        const qint64 before = f.sessions->generation();

        runTask(f.sessions->replace(QStringLiteral("signed-in")));
        QCOMPARE(f.sessions->generation(), before + 1);
        QCOMPARE(f.sessions->backoffUntil(), qint64(0));
        QCOMPARE(f.sessions->failures(), qint64(0));
        QVERIFY(!f.sessions->hasScheduledRenewal());
        QCOMPARE(f.store.value("session_token"), std::optional<QString>(R"({"access_token":"signed-in"})"));

        runTask(f.sessions->replace(std::nullopt));
        QVERIFY(!f.store.contains("session_token"));
        QCOMPARE(runTask(f.sessions->accessToken()), std::optional<QString>());
    }

    void rejectedTokenOnlyRenewsTheCurrentOne()
    {
        Fixture f(registeredRecord(startSeconds + 600));
        // The rejected token is not the one in the record, so the caller merely used an outdated
        // token and even force sends nothing.
        runTask(f.sessions->renew(true, QStringLiteral("older-token")));
        QVERIFY(f.service.calls.empty());
        f.service.answers.push_back(answer(grant("tok2", 7, startSeconds + 3600, 3600)));
        // tok1 is the current token, so the same call now goes through although the record is not
        // due for another 600 s.
        runTask(f.sessions->renew(true, QStringLiteral("tok1")));
        QCOMPARE(f.service.calls.size(), size_t(1));
    }

    // Disposal starts a new generation just as replace does, and it stops the timer. A later renew
    // returns normally and sends nothing, even when forced.
    void disposeEndsEverything()
    {
        Fixture f(registeredRecord(startSeconds + 100));
        runTask(f.sessions->renew());
        QVERIFY(f.sessions->hasScheduledRenewal());
        const qint64 before = f.sessions->generation();
        f.sessions->dispose();
        QCOMPARE(f.sessions->generation(), before + 1);
        QVERIFY(!f.sessions->hasScheduledRenewal());
        runTask(f.sessions->renew(true));
        QVERIFY(f.service.calls.empty());
    }
};

QTEST_GUILESS_MAIN(TestSessionRenewal)
#include "tst_session_renewal.moc"
