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

const QString kEcho = QStringLiteral("fake@qel_fake_echo_read");

Json record(const test::TestStore &store)
{
    return parseJson(store.values.value(QStringLiteral("session_token")));
}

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
        QVERIFY(registered["session_id"].is_number_integer());
        QVERIFY(registered["access_token"] != signedIn.toStdString());
        QCOMPARE(QString::fromStdString(registered["platform_reported"].get<std::string>()),
                 QStringLiteral("windows"));

        // Forced renewals rotate the secret; the service accepts only the current one.
        service.clearLog();
        runTask(api.sessions().renew(true));
        const Json first = record(store);
        QCOMPARE(operations(service), (QStringList{"session@qel_passport_session_renew"}));
        QCOMPARE(compactJson(service.log()[0].body["refresh_token"]),
                 compactJson(registered["refresh_token"]));
        QCOMPARE(compactJson(first["refresh_token"]), compactJson(service.log()[0].body["next_secret"]));
        QVERIFY(!first.contains("pending"));
        QVERIFY(first["access_token"] != registered["access_token"]);

        runTask(api.sessions().renew(true));
        QVERIFY(record(store)["access_token"] != first["access_token"]);
        QCOMPARE(runTask(api.accessToken()), std::optional<QString>(QString::fromStdString(
                                                 record(store)["access_token"].get<std::string>())));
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
        Json tampered = record(store);
        tampered["refresh_token"] = std::string(64, 'f');
        store.values.insert(QStringLiteral("session_token"), compactJsonText(tampered));

        // A restarted client continues the stored session and is refused on renewal.
        ApiClient api(store, service.baseUrl(), nullptr, sessionRenewalFactory(Clock::system()));
        try {
            runTask(api.sessions().renew(true));
            QFAIL("renewal with a stale secret succeeded");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("AUTH_RENEWAL_INVALID"));
        }
    }
};

QTEST_GUILESS_MAIN(TestSessionRenewalService)
#include "tst_session_renewal_service.moc"
