#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/tst_api_fixture.h"
#include "data/errand_repository.h"
#include "fake_service.h"
#include "handlers_errand.h"
#include "support/signed_in_api.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QTest>

using namespace velmora;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

struct Rig : test::SignedInApi {
    std::shared_ptr<ErrandRepository> errands;

    Rig() : SignedInApi(QStringLiteral("10001")) { errands = std::make_shared<ErrandRepository>(api); }
    fake::FakeErrands &fake() { return fake::FakeErrands::of(service); }
    QList<fake::FakeRequest> requests(const QString &action) const
    {
        QList<fake::FakeRequest> out;
        for (const auto &r : service.log())
            if (r.operation == ErrandRepository::errandOperation(action))
                out << r;
        return out;
    }
};

QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << toQString(it.key());
    return keys;
}

QByteArray filled(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

class TstErrandRepository : public QObject {
    Q_OBJECT

private slots:
    void wireForms()
    {
        Rig rig;
        rig.service.on(ErrandRepository::errandOperation("deliver"), [](const fake::FakeRequest &) {
            return Json{{"id", 5}, {"state", "delivered"}};
        });
        runTask(rig.errands->deliver(5, "放门口了", std::nullopt, {7, 8}));
        runTask(rig.errands->deliver(5, "", QStringLiteral("12."), {}));
        const auto delivered = rig.requests("deliver");
        QCOMPARE(keysOf(delivered[0].body), (QStringList{"id", "note", "files"}));
        QCOMPARE(compactJson(delivered[0].body["files"]), std::string("[7,8]"));
        QCOMPARE(keysOf(delivered[1].body), (QStringList{"id", "note", "goods_cost", "files"}));
        QVERIFY(delivered[1].body["goods_cost"] == Json("12."));

        QVERIFY(fake::loadErrandData(rig.service, velmora::test::sourcePath(u"tools/fake_service/demo_data.json")));
        const TaskPage page = runTask(rig.errands->mine("publisher", "active", 0));
        QCOMPARE(keysOf(rig.requests("mine").back().query), (QStringList{"role", "scope", "before"}));
        QCOMPARE(page.list.size(), size_t(2));
        QCOMPARE(page.list[1].runnerId, std::optional<std::int64_t>(10002));
        QVERIFY(page.people.count(10001) && page.people.count(10002));
        QCOMPARE(page.nextBefore, qint64(0));

        rig.service.on(ErrandRepository::walletOperation("withdraw"),
                       [](const fake::FakeRequest &) { return Json{{"id", 1}, {"status", "pending"}}; });
        const MoneyRecord record = runTask(rig.errands->withdraw("k", "CNY", 1, "10.00", "林晓", "6214", "南湖支行",
                                                                 Json{{"pay_password", "135790"}}));
        QVERIFY(record.isPending());
        QCOMPARE(keysOf(rig.service.log().back().body),
                 (QStringList{"request_key", "currency", "bank_id", "amount", "account_name", "account_no",
                              "bank_branch", "pay_password"}));
    }

    void strictAnswersFailTheCall()
    {
        Rig rig;
        const QString status = ErrandRepository::walletOperation("deposit_status");
        rig.service.on(status, [](const fake::FakeRequest &) { return Json{{"id", 3}, {"currency", 5}}; });
        QVERIFY_THROWS_EXCEPTION(FormatException, runTask(rig.errands->depositStatus(3)));

        const QString current = ErrandRepository::walletOperation("deposit_current");
        for (const Json &answer : {Json{{"order", nullptr}}, Json::object(), Json{{"order", "7"}}}) {
            rig.service.on(current, [answer](const fake::FakeRequest &) { return answer; });
            QCOMPARE(runTask(rig.errands->currentDeposit()), std::nullopt);
        }
        rig.service.on(current, [](const fake::FakeRequest &) { return Json{{"order", {{"id", 9}, {"state", "pending"}}}}; });
        const auto order = runTask(rig.errands->currentDeposit());
        QVERIFY(order && order->id == 9 && order->canClose);
        QVERIFY(rig.service.log().back().query == (Json{{"shared_receipts", "1"}}));
    }

    void upload_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("stalls");
        QTest::addColumn<int>("overshoots");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("done");
        QTest::newRow("one chunk exactly") << 4 << 0 << 0 << 1 << true;
        QTest::newRow("a byte more") << 5 << 0 << 0 << 2 << true;
        QTest::newRow("several chunks") << 13 << 0 << 0 << 4 << true;
        QTest::newRow("repeated offset") << 9 << 1 << 0 << 1 << false;
        QTest::newRow("offset beyond the size") << 9 << 0 << 1 << 1 << false;
    }
    void upload()
    {
        QFETCH(int, size);
        QFETCH(int, requests);
        QFETCH(bool, done);
        Rig rig;
        QFETCH(int, stalls);
        QFETCH(int, overshoots);
        rig.fake().stallNextChunks = stalls;
        rig.fake().overshootNextChunks = overshoots;
        const QByteArray bytes = filled(size);
        QList<double> progress;
        auto report = [&progress](double share) { progress << share; };
        try {
            const std::int64_t annex =
                runTask(rig.errands->upload(bytes, 4, "file", "a.pdf", report, "task"));
            QVERIFY(done);
            QCOMPARE(rig.fake().annexes.at(annex).bytes, bytes);
            QCOMPARE(progress.back(), 1.0);
            QCOMPARE(progress.size(), requests);
            QVERIFY(rig.fake().cancelledUploads.isEmpty());
        } catch (const ApiException &e) {
            QVERIFY(!done);
            QCOMPARE(e.code(), QStringLiteral("API_RESPONSE_INVALID"));
            QCOMPARE(e.message(), QStringLiteral("Upload did not advance"));
            QVERIFY(progress.isEmpty());
            QTRY_COMPARE(rig.requests("cancel_upload").size(), 1);
        }
        const auto sent = rig.requests("upload");
        QCOMPARE(sent.size(), requests);
        const Json &first = sent.front().body;
        QCOMPARE(keysOf(first), (QStringList{"upload_id", "name", "kind", "purpose", "size", "sha256", "offset",
                                             "content"}));
        const QString id = jsonText(first["upload_id"]);
        QCOMPARE(id.size(), 33);
        QVERIFY(id.startsWith('e'));
        QCOMPARE(jsonText(first["sha256"]),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        QCOMPARE(jsonText(first["content"]), QString::fromLatin1(bytes.left(4).toBase64()));
        for (const auto &r : rig.requests("cancel_upload"))
            QCOMPARE(jsonText(r.body["upload_id"]), id);
        QTest::qWait(50);
        QVERIFY(rig.requests("cancel_upload").size() == (done ? 0 : 1));
    }

    void emptyUploadSendsNothing()
    {
        Rig rig;
        try {
            runTask(rig.errands->upload({}, 4, "file", "a.pdf", {}, "task"));
            QFAIL("uploaded");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("API_UPLOAD_EMPTY"));
        }
        QVERIFY(rig.requests("upload").isEmpty());
        QVERIFY(rig.requests("cancel_upload").isEmpty());
    }

    void fileAccessOfAnUpload()
    {
        Rig rig;
        const QByteArray bytes = filled(10);
        const std::int64_t annex = runTask(rig.errands->upload(bytes, 64, "file", "报告.pdf", {}, "task"));
        const ErrandFileAccess access = runTask(rig.errands->fileAccess(annex));
        QCOMPARE(access.size, qint64(10));
        QCOMPARE(access.name, QStringLiteral("报告.pdf"));
        QCOMPARE(runTask(rig.api->download(access.url, access.size)), bytes);
    }
};

QTEST_GUILESS_MAIN(TstErrandRepository)
#include "tst_errand_repository.moc"
