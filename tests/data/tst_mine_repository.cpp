/*
 * Drives the repository for favourites, addresses and profile data against a fake service, and
 * checks FavoriteFiles separately without any service. A service test builds its own Rig, runs one
 * or more repository coroutines to their end with runTask, and then reads what the fake recorded:
 * its request log, or the uploads and cancels kept by FakeFavorites. Since the fake belongs to the
 * Rig, ids, logs and version counters start anew in each such test. The FavoriteFiles tests pass a
 * null second argument and look only at paths and at how running downloads are shared.
 */
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/storage/secure_store.h"
#include "core/tst_api_fixture.h"
#include "data/local/chat_database_providers.h"
#include "data/mine.h"
#include "fake_favorites.h"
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

// The base class is built before the members and destroyed after them, so the repository is
// created with a ready api and goes away before the fake service does.
struct Rig : test::SignedInApi {
    std::shared_ptr<MineRepository> mine;

    Rig() : SignedInApi(QStringLiteral("7")) { mine = std::make_shared<MineRepository>(api); }
};

// Builds an equal value on every call, which lets the save test send one copy and compare the
// request with a second. No id is set here.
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
    // Whole chunks acknowledged: three requests, one upload id and request key, the body in
    // its order, and the finished favourite in the list.
    void favoriteUploadSendsChunksInOrder()
    {
        Rig rig;
        // The size gives two full chunks and a short last one: 600,000 = 2 * 262,144 + 75,712.
        QByteArray bytes(600'000, '\0');
        // Converting to char keeps the low eight bits, so the content varies from byte to byte
        // instead of being one repeated value.
        for (int i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 7);
        const Favorite favorite =
            runTask(rig.mine->uploadFavorite(bytes, 12, std::nullopt, QStringLiteral("voice"),
                                             QStringLiteral("voice.m4a"), QStringLiteral("周一鸣"), std::nullopt));
        const auto &uploads = fake::FakeFavorites::of(rig.service).uploads;
        QCOMPARE(uploads.size(), 3);
        QList<std::int64_t> offsets;
        QList<std::int64_t> lengths;
        // The fake keeps the number of bytes received under "content", not the bytes, which is why
        // the field is read as an integer. The ids are compared with those of the first request,
        // so a new id or key for a later chunk fails.
        for (const Json &u : uploads) {
            offsets << jsonInt(jsonField(u, "offset"));
            lengths << jsonInt(jsonField(u, "content"));
            QCOMPARE(jsonText(jsonField(u, "upload_id")), jsonText(jsonField(uploads.front(), "upload_id")));
            QCOMPARE(jsonText(jsonField(u, "request_key")), jsonText(jsonField(uploads.front(), "request_key")));
        }
        // Each offset is the sum of the lengths before it: 262,144 after one chunk, 524,288 after
        // two, and 524,288 + 75,712 ends exactly at 600,000.
        QCOMPARE(offsets, (QList<std::int64_t>{0, 262'144, 524'288}));
        QCOMPARE(lengths, (QList<std::int64_t>{262'144, 262'144, 75'712}));
        QVERIFY(jsonText(jsonField(uploads.front(), "upload_id")).startsWith(QLatin1Char('f')));
        QStringList keys;
        // The names are gathered in the object's own order. The expected order is not
        // alphabetical, so the check also relies on Json keeping insertion order; a missing or
        // additional field fails it too.
        for (const auto &item : uploads.front().items())
            keys << QString::fromStdString(item.key());
        QCOMPARE(keys, (QStringList{"upload_id", "request_key", "name", "kind", "size", "sha256", "offset", "source",
                                    "duration", "content"}));
        QCOMPARE(favorite.kind, QStringLiteral("voice"));
        QCOMPARE(favorite.size, std::int64_t(600'000));
        QCOMPARE(favorite.source, QStringLiteral("周一鸣"));
        // Reading the list back through the service shows that the returned id is the stored one
        // and not something made up on the client.
        const Json list = runTask(rig.mine->get(QStringLiteral("favorites")));
        QCOMPARE(jsonInt(jsonField(jsonField(list, "list")[0], "id")), favorite.id);
    }

    // An offset that does not move forward inside the file ends the upload, and the upload is
    // cancelled under the same id.
    void favoriteUploadRefusesABadOffset_data()
    {
        // One answer per chunk, given by the fake in place of the real next offset. With a file of
        // 600,000 bytes, 0 repeats the start, 100 lies before the 262,144 already reached, and
        // 700,000 lies beyond the end.
        QTest::addColumn<QList<std::int64_t>>("answered");
        QTest::newRow("stalled") << QList<std::int64_t>{0};
        QTest::newRow("backwards") << QList<std::int64_t>{262'144, 100};
        QTest::newRow("past the end") << QList<std::int64_t>{700'000};
    }
    void favoriteUploadRefusesABadOffset()
    {
        QFETCH(QList<std::int64_t>, answered);
        Rig rig;
        auto &favorites = fake::FakeFavorites::of(rig.service);
        // The answers have to be in place before the upload starts, since the first one is used up
        // by the first chunk.
        favorites.offsets = answered;
        try {
            runTask(rig.mine->uploadFavorite(QByteArray(600'000, 'x'), std::nullopt, std::nullopt,
                                             QStringLiteral("file"), QStringLiteral("a.bin"), QString(), std::nullopt));
            // QFAIL records the failure and returns from the function, so the catch block below
            // does not swallow it.
            QFAIL("the upload did not fail");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("API_RESPONSE_INVALID"));
            QCOMPARE(e.message(), QStringLiteral("Upload did not advance"));
        }
        // No chunk follows the bad answer: one request for "stalled" and "past the end", two for
        // "backwards".
        QCOMPARE(favorites.uploads.size(), answered.size());
        // The cancel request may still be on its way when the exception reaches the caller, so
        // this keeps the event loop running until it arrives or the wait times out.
        QTRY_COMPARE(favorites.cancels.size(), 1);
        QCOMPARE(favorites.cancels.front(), jsonText(jsonField(favorites.uploads.front(), "upload_id")));
    }

    void emptyFavoriteFailsBeforeAnyRequest()
    {
        Rig rig;
        // Clearing the log first means that whatever is found in it afterwards was sent by the
        // upload itself. It has to stay empty, so the size is checked before anything goes out.
        rig.service.clearLog();
        try {
            runTask(rig.mine->uploadFavorite(QByteArray(), std::nullopt, std::nullopt, QStringLiteral("file"),
                                             QStringLiteral("a"), QString(), std::nullopt));
            QFAIL("an empty upload did not fail");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("API_UPLOAD_EMPTY"));
        }
        QVERIFY(rig.service.log().isEmpty());
    }

    void textFavoriteCarriesAFreshRequestKey()
    {
        Rig rig;
        const Favorite saved = runTask(rig.mine->addTextFavorite(QStringLiteral("明早八点"), QStringLiteral("林晓")));
        // The last log entry is the save just made. A text favourite sends an empty title, and its
        // request key has 32 characters.
        const Json &body = rig.service.log().back().body;
        QCOMPARE(jsonText(jsonField(body, "kind")), QStringLiteral("text"));
        QCOMPARE(jsonText(jsonField(body, "title")), QString());
        QCOMPARE(jsonText(jsonField(body, "request_key")).size(), 32);
        QCOMPARE(saved.content, QStringLiteral("明早八点"));
    }

    // Both names come from static functions, so neither a repository nor a service is needed. The
    // short name "favorites" only gains the group and prefix.
    void operationsUseTheMineGroup()
    {
        QCOMPARE(MineRepository::operation("favorites"), QStringLiteral("mine@qel_voip_mine_favorites"));
        QCOMPARE(MineRepository::favoriteUploadOperation(),
                 QStringLiteral("mine@qel_voip_mine_favorite_upload"));
    }

    void addressSaveSendsTheBodyAndAnswersTheBook()
    {
        Rig rig;
        // The answer has two roles: its top level reads as the saved address, and the same object
        // carries the address book as "sync_version" and "list".
        const Json saved = runTask(rig.mine->post("address_save", homeAddress().toJson()));
        const auto &request = rig.service.log().back();
        QCOMPARE(request.operation, QStringLiteral("mine@qel_voip_mine_address_save"));
        QCOMPARE(request.method, QStringLiteral("POST"));
        // Comparing compact text makes the order of the keys count as well as their values.
        QCOMPARE(compactJson(request.body), compactJson(homeAddress().toJson()));
        const Address back = Address::fromJson(saved);
        // homeAddress() sets no id, so a positive one here was assigned by the service.
        QVERIFY(back.id > 0);
        QCOMPARE(back.name, QStringLiteral("张三"));
        QCOMPARE(jsonInt(saved["sync_version"]), 1);
        QCOMPARE(saved["list"].size(), std::size_t(1));

        // The delete needs only the id. Each write raises the book's version by one, so saving
        // gives 1 and deleting gives 2, with an empty list left.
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
        // The number is an address id, not an HTTP status. The book of a new Rig is empty, so the
        // id cannot exist.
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
        // The post has to come before the query is built, because the query takes the user id from
        // the last logged request.
        runTask(rig.mine->post("signature", body));
        Json query = Json::object();
        // Whoever the fake saw as the caller owns the signature.
        query["user_id"] = rig.service.log().back().userId.toStdString();
        const Json profile = runTask(rig.mine->get("profile", query));
        // After the profile call the last log entry is the read itself, so this checks that get()
        // really sends a GET.
        QCOMPARE(rig.service.log().back().method, QStringLiteral("GET"));
        QCOMPARE(jsonText(profile["signature"]), QStringLiteral("今天也要开心"));
    }

    void favoriteFileNames_data()
    {
        QTest::addColumn<qint64>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("file");
        // The file name is the id, an underscore and the favourite's name; an empty name is
        // replaced by "file", so id 3 gives "3_file".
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
        // Nothing has created this nested folder yet, so fileFor() has to make the missing parents
        // along with "favorites".
        const QString account = dir.filePath("accounts/host_7");
        FavoriteFiles files(AccountFolder(account), nullptr);
        Favorite favorite;
        favorite.id = id;
        favorite.name = name;
        const QString path = runTask(files.fileFor(favorite));
        QCOMPARE(path, QDir(account).filePath("favorites/" + file));
        QVERIFY(QDir(account + "/favorites").exists());
        // fileFor() prepares the folder and answers where the file belongs, but leaves the file
        // itself to the download.
        QVERIFY(!QFile::exists(path));
    }
    void favoriteFileNamesStayInsideTheFolder()
    {
        QTemporaryDir dir;
        FavoriteFiles files(AccountFolder(dir.path()), nullptr);
        Favorite favorite;
        favorite.id = 5;
        // Joined unchanged, the separators would put the path outside "favorites". The folder part
        // must stay exactly that folder, with whatever remains of the name behind the id prefix.
        favorite.name = QStringLiteral("../../etc/passwd");
        const QString path = runTask(files.fileFor(favorite));
        QCOMPARE(QFileInfo(path).absolutePath(), QDir(dir.path()).filePath("favorites"));
        QVERIFY(QFileInfo(path).fileName().startsWith("5_"));
    }

    // Follows one download through track(): two callers share it, both see its failure, and its
    // entry is gone once it ends.
    void downloadsAreSharedAndForgotten()
    {
        FavoriteFiles files(AccountFolder(QString()), nullptr);
        int starts = 0;
        test::Gate<QString> first;
        // The coroutine reaches its captures through the lambda object while suspended, so the
        // lambda is a named local that outlives both tasks. A temporary lambda here would leave
        // the references dangling.
        auto download = [&]() -> QCoro::Task<QString> {
            ++starts;
            // The gate holds the download open, so the second track() call finds it still running.
            // An empty path stands for a failed download.
            const QString path = co_await first.wait();
            if (path.isEmpty())
                throw ApiException(QStringLiteral("API_DOWNLOAD_FAILED"), QString());
            co_return path;
        };
        // A QCoro task starts running when it is called, so the counter is already 1 before either
        // task is awaited.
        auto a = files.track(1, download);
        auto b = files.track(1, download);
        QCOMPARE(starts, 1); // the second caller joins without starting anything
        QVERIFY(files.isDownloading(1));
        first.open(QString());
        // Both waiting callers must receive the exception, not only the one whose call started the
        // download.
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(std::move(a)));
        QVERIFY_THROWS_EXCEPTION(ApiException, runTask(std::move(b)));
        QCOMPARE(files.downloadCount(), 0);

        // The failure was not kept: the next request downloads again.
        auto retry = [&]() -> QCoro::Task<QString> {
            ++starts;
            co_return QStringLiteral("/x/1_a");
        };
        QCOMPARE(runTask(files.track(1, retry)), QStringLiteral("/x/1_a"));
        // One start from the shared attempt and one from the retry. The finished entry is dropped
        // after success just as after failure.
        QCOMPARE(starts, 2);
        QCOMPARE(files.downloadCount(), 0);
    }
};

// The guiless main supplies the event loop that the coroutines and the network need, without a
// display. The moc include must follow because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TstMineRepository)
#include "tst_mine_repository.moc"
