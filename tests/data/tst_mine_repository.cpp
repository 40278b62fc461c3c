#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "core/tst_api_fixture.h"
#include "data/local/chat_database_providers.h"
#include "data/mine.h"
#include "fake_service.h"
#include "core/tst_state_gate.h"
#include "support/signed_in_api.h"
#include "support/test_support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

struct Rig : test::SignedInApi {
    std::shared_ptr<MineRepository> mine;

    Rig() : SignedInApi(QStringLiteral("7")) { mine = std::make_shared<MineRepository>(api); }
};

Address homeAddress()
{
    Address a;
    a.name = QStringLiteral("张三");
    a.phone = QStringLiteral("13800000000");
    a.city = QStringLiteral("北京市");
    a.provinceCode = QStringLiteral("110000");
    a.cityCode = QStringLiteral("110100");
    a.districtCode = QStringLiteral("110105");
    a.district = QStringLiteral("朝阳区");
    a.address = QStringLiteral("建国路 1 号");
    a.isDefault = true;
    return a;
}

} // namespace

class TstMineRepository : public QObject {
    Q_OBJECT

private slots:
    void operationsUseTheMineGroup()
    {
        QCOMPARE(MineRepository::operation("favorites"), QStringLiteral("mine@qel_voip_mine_favorites"));
        QCOMPARE(MineRepository::favoriteUploadOperation(),
                 QStringLiteral("mine@qel_voip_mine_favorite_upload"));
    }

    void addressSaveSendsTheBodyAndAnswersTheBook()
    {
        Rig rig;
        const Json saved = runTask(rig.mine->post("address_save", homeAddress().toJson()));
        const auto &request = rig.service.log().back();
        QCOMPARE(request.operation, QStringLiteral("mine@qel_voip_mine_address_save"));
        QCOMPARE(request.method, QStringLiteral("POST"));
        QCOMPARE(compactJson(request.body), compactJson(homeAddress().toJson()));
        const Address back = Address::fromJson(saved);
        QVERIFY(back.id > 0);
        QCOMPARE(back.name, QStringLiteral("张三"));
        QCOMPARE(jsonInt(saved["sync_version"]), 1);
        QCOMPARE(saved["list"].size(), std::size_t(1));

        Json remove = Json::object();
        remove["id"] = back.id;
        const Json after = runTask(rig.mine->post("address_delete", remove));
        QCOMPARE(jsonInt(after["sync_version"]), 2);
        QVERIFY(after["list"].empty());
    }

    void serviceErrorsPropagate()
    {
        Rig rig;
        Json remove = Json::object();
        remove["id"] = 404;
        try {
            runTask(rig.mine->post("address_delete", remove));
            QFAIL("deleting an unknown address must fail");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("ADDRESS_NOT_FOUND"));
        }
    }

    void signatureRoundTrip()
    {
        Rig rig;
        Json body = Json::object();
        body["signature"] = "今天也要开心";
        runTask(rig.mine->post("signature", body));
        Json query = Json::object();
        // Whoever the fake saw as the caller owns the signature.
        query["user_id"] = rig.service.log().back().userId.toStdString();
        const Json profile = runTask(rig.mine->get("profile", query));
        QCOMPARE(rig.service.log().back().method, QStringLiteral("GET"));
        QCOMPARE(jsonText(profile["signature"]), QStringLiteral("今天也要开心"));
    }

    void favoriteFileNames_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        QTest::newRow("plain") << qint64(12) << "report.pdf"
                               << "12_report.pdf";
        QTest::newRow("empty name") << qint64(3) << ""
                                    << "3_file";
    }
    void favoriteFileNames()
    {
        QFETCH(qint64, id);
        QFETCH(QString, name);
        QFETCH(QString, file);
        QTemporaryDir dir;
        const QString account = dir.filePath("accounts/host_7");
        FavoriteFiles files(AccountFolder(account), nullptr);
        Favorite favorite;
        favorite.id = id;
        favorite.name = name;
        const QString path = runTask(files.fileFor(favorite));
        QCOMPARE(path, QDir(account).filePath("favorites/" + file));
        QVERIFY(QDir(account + "/favorites").exists());
        QVERIFY(!QFile::exists(path));
    }
    void favoriteFileNamesStayInsideTheFolder()
    {
        QTemporaryDir dir;
        FavoriteFiles files(AccountFolder(dir.path()), nullptr);
        Favorite favorite;
        favorite.id = 5;
        favorite.name = QStringLiteral("../../etc/passwd");
        const QString path = runTask(files.fileFor(favorite));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(dir.path()).filePath("favorites"));
        QVERIFY(QFileInfo(path).fileName().startsWith("5_"));
    }

    void downloadsAreSharedAndForgotten()
    {
        FavoriteFiles files(AccountFolder(QString()), nullptr);
        int starts = 0;
        test::Gate<QString> first;
        auto download = [&]() -> QCoro::Task<QString> {
            ++starts;
            const QString path = co_await first.wait();
            if (path.isEmpty())
                throw ApiException(QStringLiteral("API_DOWNLOAD_FAILED"), QString());
            co_return path;
        };
        auto a = files.track(1, download);
        auto b = files.track(1, download);
        QCOMPARE(starts, 1); // the second caller joins without starting anything
        QVERIFY(files.isDownloading(1));
        first.open(QString());
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(std::move(a)));
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(std::move(b)));
        QCOMPARE(files.downloadCount(), 0);

        // The failure was not kept: the next request downloads again.
        auto retry = [&]() -> QCoro::Task<QString> {
            ++starts;
            co_return QStringLiteral("/x/1_a");
        };
        QCOMPARE(runTask(files.track(1, retry)), QStringLiteral("/x/1_a"));
        QCOMPARE(starts, 2);
        QCOMPARE(files.downloadCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstMineRepository)
#include "tst_mine_repository.moc"
