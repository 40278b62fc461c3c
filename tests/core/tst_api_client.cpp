#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "fake_service.h"
#include "support/test_support.h"
#include "tst_api_fixture.h"

#include <QTest>

using namespace velmora;
using velmora::fake::FakeError;
using velmora::fake::FakeRequest;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

struct Rig {
    test::TestStore store;
    FakeService service;
    test::TestSessions *sessions = nullptr;
    std::unique_ptr<ApiClient> api;

    explicit Rig(Clock *clock = nullptr) : service(clock)
    {
        QVERIFY(service.start());
        api = std::make_unique<ApiClient>(store, service.baseUrl(), clock,
                                          [this](ApiStore &, ApiSendFunction send, ApiClockFunction) {
                                              auto s = std::make_unique<test::TestSessions>();
                                              s->send = std::move(send);
                                              sessions = s.get();
                                              return s;
                                          });
        api->sessions();
    }
};

[[maybe_unused]] ApiException callFails(ApiClient &api, QString op, QString method = QStringLiteral("GET"),
                                        Json query = Json::object(), bool authenticate = true)
{
    try {
        runTask(api.call(op, method, query, Json::object(), authenticate));
    } catch (const ApiException &e) {
        return e;
    }
    qFatal("call did not fail");
}

} // namespace

class TstApiClient : public QObject {
    Q_OBJECT
private slots:
    void roundTripKeepsKeyOrder();
};

void TstApiClient::roundTripKeepsKeyOrder()
{
    Rig rig;
    rig.service.on(QStringLiteral("user@qel_chat_user_read"), [](const FakeRequest &r) {
        Json data = Json::object();
        data["z"] = 1;
        data["a"] = jsonText(r.query["name"]).toStdString();
        return data;
    });
    Json query = Json::object();
    query["name"] = "小明";
    query["b"] = 2;
    const Json data =
        runTask(rig.api->call(QStringLiteral("user@qel_chat_user_read"), QStringLiteral("GET"), query));
    QCOMPARE(QString::fromStdString(compactJson(data)), QStringLiteral("{\"z\":1,\"a\":\"小明\"}"));
    QCOMPARE(rig.service.log().size(), 1);
    QCOMPARE(QString::fromStdString(compactJson(rig.service.log()[0].query)),
             QStringLiteral("{\"name\":\"小明\",\"b\":2}"));
    QCOMPARE(rig.service.bootstrapCount(), 1);
}

QTEST_GUILESS_MAIN(TstApiClient)
#include "tst_api_client.moc"
