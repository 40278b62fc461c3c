/*
 * Runs an ApiClient with the renewal factory against one or two FakeService instances and checks
 * which requests leave and what stays stored. Results are read from two sides: the service's
 * request log, and the JSON record under "session_token" in the TestStore. The store outlives the
 * clients built on it, so a second client over the same store plays a restart. A service needs its
 * handlers registered and must be started before its base URL goes to a client.
 */
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/session_renewal.h"
#include "core/time/clock.h"
#include "fake_service.h"
#include "support/test_support.h"
#include "tst_api_fixture.h"

#include <QTest>

using namespace velmora;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

// The answer to this operation names the user, so one call shows that the request was
// authenticated and as whom.
const QString kEcho = QStringLiteral("fake@qel_fake_echo_read");

// Parses the stored text afresh on each call, so a copy taken before a renewal can be compared
// with the record after it.
Json record(const test::TestStore &store)
{
    return parseJson(store.values.value(QStringLiteral("session_token")));
}

// Keeps the order of the log, so a comparison covers the sequence of requests as well as their
// number.
QStringList operations(const FakeService &service)
{
    QStringList out;
    for (const auto &r : service.log())
        out << r.operation;
    return out;
}

} // namespace

// The renewal against the fake service over real HTTP, through the service client.
class TestSessionRenewalService : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Follows one session from bare token through registration and two forced renewals, comparing
    // the stored record of each step with the one before.
    void registersThenRotatesTheRefreshSecret()
    {
        test::TestStore store;
        FakeService service;
        fake::registerDefaultHandlers(service);
        QVERIFY(service.start());
        const QString signedIn = service.accounts().signIn(QStringLiteral("7"));
        ApiClient api(store, service.baseUrl(), nullptr, sessionRenewalFactory(Clock::system()));
        runTask(api.setAccessToken(signedIn));

        // The first authenticated call registers the bare token for renewal.
        const Json echo = runTask(api.call(kEcho));
        QCOMPARE(QString::fromStdString(echo["user_id"].get<std::string>()), QStringLiteral("7"));
        QCOMPARE(operations(service), (QStringList{"session@qel_passport_session_renewal", kEcho}));
        const Json registered = record(store);
        // Registration does not keep the signed-in token: the record gets a session id and a
        // different access token.
        QVERIFY(registered["session_id"].is_number_integer());
        QVERIFY(registered["access_token"] != signedIn.toStdString());
        QCOMPARE(QString::fromStdString(registered["platform_reported"].get<std::string>()),
                 QStringLiteral("windows"));

        // Forced renewals rotate the secret; the service accepts only the current one.
        service.clearLog();
        runTask(api.sessions().renew(true));
        const Json first = record(store);
        QCOMPARE(operations(service), (QStringList{"session@qel_passport_session_renew"}));
        // The request carries the stored secret together with its successor as next_secret, and
        // that successor is what the record holds afterwards.
        QCOMPARE(compactJson(service.log()[0].body["refresh_token"]),
                 compactJson(registered["refresh_token"]));
        QCOMPARE(compactJson(first["refresh_token"]), compactJson(service.log()[0].body["next_secret"]));
        QVERIFY(!first.contains("pending"));
        QVERIFY(first["access_token"] != registered["access_token"]);

        // A second renewal succeeds only if the client now sends the secret that the first one put
        // in place.
        runTask(api.sessions().renew(true));
        QVERIFY(record(store)["access_token"] != first["access_token"]);
        QCOMPARE(runTask(api.accessToken()), std::optional<QString>(QString::fromStdString(
                                                 record(store)["access_token"].get<std::string>())));
    }

    // A stored session names the service that issued it; a client started against another
    // service sends that token nowhere and starts signed out.
    void aStoredSessionStaysWithItsService()
    {
        test::TestStore store;
        FakeService first;
        FakeService second;
        // The list holds pointers so that the loop starts these two objects and not copies of
        // them.
        for (FakeService *service : {&first, &second}) {
            fake::registerDefaultHandlers(*service);
            QVERIFY(service->start());
        }
        {
            // The inner scope ends this client before the next one opens the store, so only the
            // stored record carries over.
            ApiClient api(store, first.baseUrl(), nullptr, sessionRenewalFactory(Clock::system()));
            runTask(api.setAccessToken(first.accounts().signIn(QStringLiteral("7"))));
            runTask(api.call(kEcho));
        }
        QCOMPARE(QString::fromStdString(record(store)["origin"].get<std::string>()), serviceOrigin(first.baseUrl()));
        QCOMPARE(serviceOrigin(first.baseUrl()), QStringLiteral("http://127.0.0.1:%1").arg(first.port()));

        ApiClient other(store, second.baseUrl(), nullptr, sessionRenewalFactory(Clock::system()));
        QCOMPARE(runTask(other.accessToken()), std::nullopt);
        // The outcome of these calls does not matter, so exceptions are swallowed; repeating them
        // also covers what the client sends after a first failure.
        for (int i = 0; i < 3; ++i) {
            try {
                runTask(other.call(kEcho));
            } catch (const ApiException &) {
            }
        }
        // Without this check an empty log would let the loop below pass with nothing examined.
        QVERIFY(second.requestCount() > 0);
        for (const auto &r : second.log())
            QVERIFY2(r.accessToken.isEmpty(), qPrintable(r.operation));
        // The first service's session is still there for a client of that service.
        QVERIFY(store.values.contains(QStringLiteral("session_token")));
        ApiClient again(store, first.baseUrl(), nullptr, sessionRenewalFactory(Clock::system()));
        QVERIFY(runTask(again.accessToken()));

        // A record from before records named their service belongs to the built-in one.
        store.values.insert(QStringLiteral("session_token"), QStringLiteral("abc"));
        ApiClient legacy(store, second.baseUrl(), nullptr, sessionRenewalFactory(Clock::system()));
        QCOMPARE(runTask(legacy.accessToken()), std::nullopt);
    }

    void staleRefreshSecretEndsTheSession()
    {
        test::TestStore store;
        FakeService service;
        fake::registerDefaultHandlers(service);
        QVERIFY(service.start());
        {
            ApiClient api(store, service.baseUrl(), nullptr, sessionRenewalFactory(Clock::system()));
            runTask(api.setAccessToken(service.accounts().signIn(QStringLiteral("8"))));
            runTask(api.call(kEcho));
        }
        // Only the secret changes. Session id and origin stay as written, so the new client still
        // takes the record for its own and gets as far as asking for a renewal.
        Json tampered = record(store);
        tampered["refresh_token"] = std::string(64, 'f');
        store.values.insert(QStringLiteral("session_token"), compactJsonText(tampered));

        // A restarted client continues the stored session and is refused on renewal.
        ApiClient api(store, service.baseUrl(), nullptr, sessionRenewalFactory(Clock::system()));
        try {
            runTask(api.sessions().renew(true));
            QFAIL("renewal with a stale secret succeeded");
        } catch (const ApiException &e) {
            // Comparing the code keeps some other ApiException from passing as the expected
            // refusal.
            QCOMPARE(e.code(), QStringLiteral("AUTH_RENEWAL_INVALID"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSessionRenewalService)
#include "tst_session_renewal_service.moc"
