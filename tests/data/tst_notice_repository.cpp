/*
 * Sends read marks through NoticeRepository and a real ApiClient to a fake service, then checks
 * the request as it arrived, how a service error comes back and what happens without a token.
 * init() builds the chain from the service up to the repository for every test and data row, and
 * cleanup() takes it down from the other end. The session state is shared with the client, so a
 * test can sign the user out after the client exists.
 */
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "data/notices.h"
#include "fake_service.h"
#include "handlers_attachments.h"
#include "repository_fixture.h"
#include "support/test_support.h"

#include <QMap>
#include <QTest>

using namespace velmora;
using velmora::fake::FakeError;
using velmora::fake::FakeRequest;
using velmora::fake::FakeService;
using velmora::test::runTask;
using IdList = QList<std::int64_t>;

namespace {

// Used both to check the logged request and to install the failing handler, so a wrong name would
// make either test fail.
const QString kReadOp = QStringLiteral("inbox@qel_message_inbox_read");

} // namespace

class TestNoticeRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // This store lives as long as the test object, so init() clears it to keep one test's entries
    // from reaching the next.
    MemorySecureStore secure;
    std::shared_ptr<test::TokenSessions::Shared> sessions;
    std::shared_ptr<ApiClient> client;
    std::unique_ptr<NoticeRepository> notices;

private Q_SLOTS:
    void init()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        fake::registerAttachmentHandlers(*service);
        sessions = std::make_shared<test::TokenSessions::Shared>();
        // Signing in directly on the fake's accounts writes nothing to the request log, which lets
        // sendsReadMarks() expect exactly one entry.
        sessions->token = service->accounts().signIn(QStringLiteral("7"));
        secure.clear();
        client = std::make_shared<ApiClient>(secure, service->baseUrl(), nullptr,
                                             test::TokenSessions::factory(sessions));
        notices = std::make_unique<NoticeRepository>(client);
    }
    void cleanup()
    {
        // Users go before what they use: the repository, then the client, then the service.
        notices.reset();
        client.reset();
        service.reset();
    }

    void sendsReadMarks_data()
    {
        QTest::addColumn<IdList>("ids");
        QTest::addColumn<QString>("body");
        // The ids are neither sorted nor grouped; 9, 3, 12 must arrive in that order.
        QTest::newRow("several, in order") << IdList{9, 3, 12} << "{\"ids\":[9,3,12]}";
        QTest::newRow("one") << IdList{5} << "{\"ids\":[5]}";
        // 4,294,967,301 is 2^32 + 5, so an id cut to 32 bits would arrive as 5.
        QTest::newRow("beyond 32 bits") << IdList{4'294'967'301} << "{\"ids\":[4294967301]}";
    }
    void sendsReadMarks()
    {
        QFETCH(IdList, ids);
        QFETCH(QString, body);
        runTask(notices->markRead(ids));
        QCOMPARE(service->log().size(), 1);
        const FakeRequest &request = service->log().first();
        QCOMPARE(request.operation, kReadOp);
        QCOMPARE(request.method, QStringLiteral("POST"));
        QCOMPARE(compactJsonText(request.query), QStringLiteral("{}"));
        QCOMPARE(compactJsonText(request.body), body);
        QCOMPARE(request.userId, QStringLiteral("7"));
    }

    void failuresPassUnchanged()
    {
        // Replaces the normal answer with a service error. Its code and text must reach the caller
        // as they are, without a general message in their place.
        service->on(kReadOp, [](const FakeRequest &) -> Json {
            throw FakeError(QStringLiteral("INBOX_BUSY"), QStringLiteral("稍后再试"), 503);
        });
        try {
            runTask(notices->markRead({1}));
            QFAIL("expected a failure");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("INBOX_BUSY"));
            QCOMPARE(e.message(), QStringLiteral("稍后再试"));
        }
    }

    void signedOutCallIsRefused()
    {
        // The client was built with a valid token, so it must look at the session again when the
        // call is made.
        sessions->token.reset();
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(notices->markRead({1})));
    }
};

QTEST_GUILESS_MAIN(TestNoticeRepository)
#include "tst_notice_repository.moc"
