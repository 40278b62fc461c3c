/*
 * Runs the local stores for applications, addresses, notices and chat interactions against a real
 * database file, checking both what they return and the raw key/value rows they leave behind. The
 * stores are built on a pointer to one shared database, which init opens and cleanup closes around
 * each test. Calls go through runTask one at a time, so a line can check what the line before it
 * wrote. Much of the checking concerns versions: which late, equal or malformed input may replace
 * stored data. The last test runs three writers inside one transaction.
 */
#include "core/api/format_exception.h"
#include "data/chat_interactions.h"
#include "data/local/address_store.h"
#include "data/local/application_store.h"
#include "data/local/chat_database.h"
#include "data/local/notice_store.h"
#include "support/test_support.h"

#include <QTemporaryDir>
#include <QTest>
#include <memory>

using namespace velmora;
using velmora::test::runTask;

namespace {

// The public_id is built from the id, so app(5) carries "p5", which the pending-follow check looks
// for.
Json app(int id, const char *name = "App")
{
    return Json{{"id", id},
                {"public_id", "p" + std::to_string(id)},
                {"name", name},
                {"menu", Json::array()},
                {"following", true}};
}

Json directory(std::vector<Json> following, bool enabled = true)
{
    Json list = Json::array();
    for (Json &item : following)
        list.push_back(std::move(item));
    return Json{{"enabled", enabled}, {"verified", false}, {"following", list}};
}

// The id is a Json value rather than an int, so the decoder tests can pass text such as "12" as
// well as 0 or -3.
Json address(Json id, bool isDefault = false)
{
    return Json{{"id", id},    {"name", "N"},    {"phone", "1"},
                {"city", "C"}, {"address", "A"}, {"is_default", isDefault}};
}

// The shared default createdAt makes notices tie on time unless a test sets it.
Json notice(int id, std::int64_t createdAt = 100, bool read = false)
{
    return Json{
        {"id", id}, {"title", "T" + std::to_string(id)}, {"is_read", read}, {"created_at", createdAt}};
}

} // namespace

class TestLocalStores : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    // Declared after m_dir, so it is destroyed first and the directory is removed once the
    // database object is gone.
    std::unique_ptr<ChatDatabase> m_db;

    // Reads a row directly, bypassing the stores. An empty optional means the key has no row, so
    // dereference it just where a row must exist.
    std::optional<QString> value(const char *name)
    {
        return runTask(m_db->readValue(QString::fromLatin1(name)));
    }
    // Loads through a new store object, so the ids don't depend on anything held by the test's own
    // store. The order is the one load returned. A cache must already exist, because the result is
    // dereferenced unchecked.
    std::vector<std::int64_t> followingIds()
    {
        std::vector<std::int64_t> ids;
        const auto loaded = runTask(LocalApplicationStore(m_db.get()).load());
        for (const Json &item : loaded->following())
            ids.push_back(jsonInt(item["id"]));
        return ids;
    }

private Q_SLOTS:
    void init()
    {
        // m_dir is shared by the whole run, so the counter gives each init its own file:
        // chat1.sqlite, then chat2.sqlite. With a fixed name a test would start with the rows of
        // the one before. Qt Test also calls init for each data row.
        static int counter = 0;
        m_db = std::make_unique<ChatDatabase>(m_dir.filePath(QStringLiteral("chat%1.sqlite").arg(++counter)));
        runTask(m_db->ready());
    }
    void cleanup()
    {
        // Closing is waited for while the object still exists; reset then destroys it.
        runTask(m_db->closed());
        m_db.reset();
    }

    void applicationVersionsAndPendingFollows()
    {
        LocalApplicationStore store(m_db.get());
        QVERIFY(!runTask(store.hasCache()));
        runTask(store.save(7, directory({app(1)})));
        // Version 7 is already stored, so this copy is ignored although its list differs. A copy
        // has to be newer, as version 8 below is.
        runTask(store.save(7, directory({app(1), app(2)})));
        QCOMPARE(followingIds(), std::vector<std::int64_t>{1});
        runTask(store.save(8, directory({app(1)})));
        QCOMPARE(*value("sync.applications.version"), QStringLiteral("8"));

        // A follow answer applies at once and stays pending.
        runTask(store.applyResponse(
            Json{{"sync_version", 10}, {"id", 5}, {"following", true}, {"application", app(5)}}));
        QCOMPARE(followingIds(), (std::vector<std::int64_t>{1, 5}));
        // The stored version stays at 8 rather than moving to 10, because the answer covers one
        // application and not the whole list. Otherwise the full copies 9 and 10 below would count
        // as old.
        QCOMPARE(*value("sync.applications.version"), QStringLiteral("8"));
        const Json pending = parseJson(*value("sync.applications.pending"));
        // "through" keeps the answer's sync_version: full copies below 10 still get this follow
        // laid over them.
        QCOMPARE(pending["5"]["through"].get<int>(), 10);
        QCOMPARE(pending["5"]["application"]["public_id"].get<std::string>(), std::string("p5"));

        // An older answer for the same application is ignored.
        runTask(store.applyResponse(Json{{"sync_version", 9}, {"id", 5}, {"following", false}}));
        QCOMPARE(followingIds(), (std::vector<std::int64_t>{1, 5}));

        // A late full copy cannot undo the follow; a new enough one settles it.
        runTask(store.save(9, directory({app(1), app(3)})));
        // Copy 9 is newer than 8, so it becomes the base and brings in 3, while the pending follow
        // adds 5 back.
        QCOMPARE(followingIds(), (std::vector<std::int64_t>{1, 3, 5}));
        // Version 10 reaches "through", so this list is taken as it stands: 5 is dropped, and the
        // pending row becomes an empty object rather than disappearing.
        runTask(store.save(10, directory({app(3)})));
        QCOMPARE(followingIds(), std::vector<std::int64_t>{3});
        QCOMPARE(*value("sync.applications.pending"), QStringLiteral("{}"));
    }

    void applicationUnfollowAndDisabled()
    {
        LocalApplicationStore store(m_db.get());
        runTask(store.save(8, directory({app(1), app(2)})));
        // The id arrives as text here and still matches the numeric id 2. An unfollow needs no
        // application object.
        runTask(store.applyResponse(Json{{"sync_version", 10}, {"id", "2"}, {"following", false}}));
        QCOMPARE(followingIds(), std::vector<std::int64_t>{1});
        // Copy 9 lists 2 again, but the unfollow is pending through 10 and keeps it out.
        runTask(store.save(9, directory({app(1), app(2)})));
        QCOMPARE(followingIds(), std::vector<std::int64_t>{1});

        // A disabled directory loads with nothing followed even though its list holds 1. Version
        // 11 is also past the pending 10, so no pending entry remains.
        runTask(store.save(11, directory({app(1)}, false)));
        QVERIFY(runTask(store.load())->following().empty());
        QCOMPARE(*value("sync.applications.pending"), QStringLiteral("{}"));
    }

    // Rejected input must leave the cached row unchanged and no pending entry behind, so each bad
    // call is made on top of a good version 8.
    void applicationFailuresWriteNothing()
    {
        LocalApplicationStore store(m_db.get());
        runTask(store.save(8, directory({app(1)})));
        const QString before = *value("cache.applications");
        QVERIFY_THROWS_EXCEPTION(FormatException, runTask(store.save(9, Json{{"enabled", true}})));
        try {
            // A follow without the application object is refused, since there would be nothing to
            // add to the list.
            runTask(store.applyResponse(Json{{"sync_version", 10}, {"id", 4}, {"following", true}}));
            QFAIL("expected a format error");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), QStringLiteral("Followed application missing"));
        }
        Json bad = app(4);
        bad["public_id"] = "";
        try {
            runTask(store.applyResponse(
                Json{{"sync_version", 10}, {"id", 4}, {"following", true}, {"application", bad}}));
            QFAIL("expected a format error");
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), QStringLiteral("Invalid followed application"));
        }
        QCOMPARE(*value("cache.applications"), before);
        // A missing row and an empty object both mean that nothing is pending.
        QVERIFY(!value("sync.applications.pending") ||
                *value("sync.applications.pending") == QStringLiteral("{}"));

        // Written past the store to imitate a damaged row. hasCache reports no cache for it
        // instead of throwing, so the presence of a row is not enough.
        runTask(m_db->putValue(QStringLiteral("cache.applications"), QStringLiteral("{not json")));
        QVERIFY(!runTask(store.hasCache()));
    }

    // An empty error column means the list must decode without an exception.
    void decodeAddresses_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("error");
        Json twenty = Json::array();
        // Twenty entries are the largest accepted list; the 21st, valid in itself, makes the whole
        // list fail.
        for (int i = 1; i <= 20; ++i)
            twenty.push_back(address(i));
        Json twentyOne = twenty;
        twentyOne.push_back(address(21));
        QTest::newRow("20 addresses") << compactJsonText(twenty) << "";
        QTest::newRow("21 addresses") << compactJsonText(twentyOne) << "Invalid address directory";
        QTest::newRow("object") << "{}"
                                << "Invalid address directory";
        QTest::newRow("empty") << "[]"
                               << "";
        QTest::newRow("id 0") << compactJsonText(Json::array({address(0)})) << "Invalid saved address";
        QTest::newRow("negative id") << compactJsonText(Json::array({address(-3)}))
                                     << "Invalid saved address";
        QTest::newRow("id as text") << compactJsonText(Json::array({address("12")}))
                                    << "Invalid saved address";
        // Spelled out as text to keep the decimal point: 1.0 equals a whole number but parses as
        // floating point, and the decoder refuses it.
        QTest::newRow("id as 1.0") << "[{\"id\":1.0,\"name\":\"\",\"phone\":\"\",\"city\":\"\",\"address\":"
                                      "\"\",\"is_default\":false}]"
                                   << "Invalid saved address";
        QTest::newRow("repeated id") << compactJsonText(Json::array({address(2), address(2)}))
                                     << "Invalid saved address";
        Json noDefault = address(1);
        noDefault.erase("is_default");
        QTest::newRow("missing is_default")
            << compactJsonText(Json::array({noDefault})) << "Invalid saved address";
        // The ids differ, so the repeated-id check passes and the rule of at most one default is
        // what fails.
        QTest::newRow("two defaults") << compactJsonText(Json::array({address(1, true), address(2, true)}))
                                      << "Multiple default addresses";
    }
    // Covers both outcomes: if decoding succeeds, the empty string is compared with the expected
    // error, so a row that expects a failure cannot pass silently.
    void decodeAddresses()
    {
        QFETCH(QString, list);
        QFETCH(QString, error);
        try {
            velmora::decodeAddresses(parseJson(list));
            QCOMPARE(QString(), error);
        } catch (const FormatException &e) {
            QCOMPARE(e.message(), error);
        }
    }

    void addressStoreVersions()
    {
        LocalAddressStore store(m_db.get());
        // Before the first save load returns no value, which differs from the saved empty list
        // checked next.
        QVERIFY(!runTask(store.load()));
        runTask(store.save(3, Json::array()));
        QVERIFY(runTask(store.hasCache()));
        QVERIFY(runTask(store.load())->empty());
        // Equal version 3 with other content is ignored, so the list stays empty.
        runTask(store.save(3, Json::array({address(1)})));
        QVERIFY(runTask(store.load())->empty());
        // None of these carries a usable version: zero, absent, and text. The text "5" would beat
        // the stored 3 as a number, so its type is what rules it out. Address 9 is put in so that
        // a wrongly applied answer would show.
        for (const char *answer :
             {"{\"sync_version\":0,\"list\":[]}", "{\"list\":[]}", "{\"sync_version\":\"5\",\"list\":[]}"}) {
            Json changed = parseJson(std::string(answer));
            changed["list"] = Json::array({address(9)});
            runTask(store.applyResponse(changed));
            QVERIFY(runTask(store.load())->empty());
        }
        // Unlike an application answer, this one holds the full list, so it replaces the cache and
        // moves the stored version to 4.
        runTask(store.applyResponse(Json{{"sync_version", 4}, {"list", Json::array({address(9, true)})}}));
        const auto list = *runTask(store.load());
        QCOMPARE(list.size(), size_t(1));
        QCOMPARE(list[0].id, 9);
        QVERIFY(list[0].isDefault);
        QCOMPARE(*value("sync.addresses.version"), QStringLiteral("4"));
        // An object in place of the list throws, and version 5 must not be recorded.
        QVERIFY_THROWS_EXCEPTION(FormatException, runTask(store.save(5, Json::object())));
        QCOMPARE(*value("sync.addresses.version"), QStringLiteral("4"));
    }

    void noticeLifecycle()
    {
        LocalNoticeStore store(m_db.get());
        // The result tells whether the notice was newly stored; the same id again gives false.
        QVERIFY(runTask(store.putNotice(notice(5))));
        // Set by hand to show that a repeated notice leaves the flag alone, while a new one resets
        // it to 0, as noticeOrderAndClear checks.
        runTask(m_db->putValue(QStringLiteral("notice.hidden"), QStringLiteral("1")));
        QVERIFY(!runTask(store.putNotice(notice(5))));
        QCOMPARE(*value("notice.hidden"), QStringLiteral("1"));

        // The repeated 5 is harmless, and 77 is not stored, so it gets no pending row.
        runTask(store.markRead({5, 5, 77}));
        QCOMPARE(*value("notice.read_pending.5"), QStringLiteral("5"));
        QVERIFY(!value("notice.read_pending.77"));
        QVERIFY(!runTask(store.putNotice(notice(5)))); // arrives unread again
        QVERIFY(runTask(store.notices()).first().isRead);

        runTask(store.putNotice(notice(4)));
        runTask(store.markRead({4}));
        // Deleting also drops the pending read mark, yet the id is remembered: putting notice 4
        // again is refused.
        runTask(store.deleteNotice(4));
        QVERIFY(!value("notice.read_pending.4"));
        QVERIFY(!runTask(store.putNotice(notice(4))));

        QVERIFY_THROWS_EXCEPTION(FormatException, runTask(store.putNotice(Json{{"title", "x"}})));
    }

    // Newest comes first and equal times fall back to the higher id: 2 at 300, then 9 before 3 at
    // 100.
    void noticeOrderAndClear()
    {
        LocalNoticeStore store(m_db.get());
        runTask(store.putNotice(notice(3, 100)));
        runTask(store.putNotice(notice(9, 100)));
        runTask(store.putNotice(notice(2, 300)));
        QList<std::int64_t> ids;
        for (const ServiceNotice &n : runTask(store.notices()))
            ids.append(n.id);
        QCOMPARE(ids, (QList<std::int64_t>{2, 9, 3}));
        const ServiceNotice first = runTask(store.notices()).first();
        QCOMPARE(
            compactJsonText(first.toJson()),
            QStringLiteral(
                "{\"id\":2,\"title\":\"T2\",\"content\":\"\",\"is_read\":false,\"created_at\":300,"
                "\"link\":\"\",\"module\":\"\",\"code\":\"\",\"business_type\":\"\",\"business_id\":\"\"}"));

        // The mark is the highest id, 9, not the id of the newest notice, 2. From then on 8 is
        // refused although it was never stored, while 10 is accepted and unhides the list.
        runTask(store.clear());
        QCOMPARE(*value("notice.cleared_through"), QStringLiteral("9"));
        QCOMPARE(*value("notice.hidden"), QStringLiteral("1"));
        QVERIFY(runTask(store.notices()).isEmpty());
        QVERIFY(!runTask(store.putNotice(notice(8))));
        QVERIFY(runTask(store.putNotice(notice(10))));
        QCOMPARE(*value("notice.hidden"), QStringLiteral("0"));
        // With 10 deleted the list is empty, and clearing it keeps the mark at 9 instead of
        // resetting it.
        runTask(store.deleteNotice(10));
        runTask(store.clear());
        QCOMPARE(*value("notice.cleared_through"), QStringLiteral("9"));
    }

    void noticeSummaryJson()
    {
        QCOMPARE(compactJsonText(NoticeSummary{}.toJson()), QStringLiteral("{\"unread\":0,\"latest\":null}"));
        QCOMPARE(compactJsonText(NoticeSummary{2, 7, QStringLiteral("标题"), 99}.toJson()),
                 QStringLiteral("{\"unread\":2,\"latest\":{\"id\":7,\"title\":\"标题\",\"created_at\":99}}"));
    }

    void interactionRecords()
    {
        // The version is a Json value so that text can be passed in place of a number.
        auto record = [](Json version, bool recalled = false) {
            return Json{{"room_id", 1},
                        {"message_id", 2},
                        {"version", version},
                        {"recalled", recalled},
                        {"reactions", Json::object()}};
        };
        auto storedVersion = [this]() { return parseJson(*value("interaction.1.2"))["version"]; };
        runTask(saveInteraction(m_db.get(), record(0)));
        QVERIFY(storedVersion() == Json(0));
        runTask(saveInteraction(m_db.get(), record(5)));
        runTask(saveInteraction(m_db.get(), record(3)));
        QVERIFY(storedVersion() == Json(5));
        // Text is not accepted as a version, even though 9 would be newer than 5.
        runTask(saveInteraction(m_db.get(), record("9")));
        QVERIFY(storedVersion() == Json(5));
        runTask(saveInteraction(m_db.get(), record(6)));
        // Same version but different content: the first record of version 6 wins, so the pin is
        // not stored.
        Json again = record(6);
        again["pinned_at"] = 1;
        runTask(saveInteraction(m_db.get(), again));
        QVERIFY(!parseJson(*value("interaction.1.2")).contains("pinned_at"));
        // A recall is final: after it even version 100 is ignored.
        runTask(saveInteraction(m_db.get(), record(7, true)));
        runTask(saveInteraction(m_db.get(), record(100)));
        QVERIFY(storedVersion() == Json(7));
    }

    // The sync engine runs the three writers as steps of its own snapshot transaction:
    // a later failure takes all of them back, and a commit publishes them at once.
    void stepsJoinTheCallersTransaction()
    {
        const Json apps = directory({app(4)});
        const Json book = Json::array({address(1, true)});
        const Json pin = Json{{"room_id", 1}, {"message_id", 2}, {"version", 3}, {"pinned_at", 9}};
        // The inner lambda copies what it uses. laterStepFails is a parameter of this outer
        // lambda, which returns its task before runTask waits on it, so a reference could dangle.
        auto snapshot = [&](bool laterStepFails) {
            return m_db->transaction([apps, book, pin, laterStepFails](ChatTransaction &t) {
                LocalApplicationStore::save(t, 3, apps);
                LocalAddressStore::save(t, 4, book);
                saveInteraction(t, pin);
                if (laterStepFails)
                    throw std::runtime_error("a later step failed");
            });
        };
        int emissions = 0;
        // The empty prefix matches every key. emissions is declared before the subscription and so
        // outlives the callback that refers to it. Waiting for the initial emission keeps it from
        // being counted as the result of a transaction.
        StoreSubscription watching =
            m_db->watchValuesWithPrefix(QString()).listen([&](const QStringList &) { ++emissions; });
        QTRY_COMPARE(emissions, 1);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runTask(snapshot(true)));
        // The three writers ran before the throw, so an empty table shows that their rows were
        // rolled back.
        QVERIFY(runTask(m_db->valuesWithPrefix(QString())).isEmpty());

        runTask(snapshot(false));
        QCOMPARE(followingIds(), std::vector<std::int64_t>{4});
        QCOMPARE(value("sync.applications.version"), std::optional<QString>("3"));
        QCOMPARE(runTask(LocalAddressStore(m_db.get()).load())->size(), std::size_t(1));
        QCOMPARE(value("sync.addresses.version"), std::optional<QString>("4"));
        QVERIFY(parseJson(*value("interaction.1.2"))["pinned_at"] == Json(9));
        QTRY_COMPARE(emissions, 2);
        // QTRY_COMPARE stops as soon as the count reaches 2, so this pause gives a surplus
        // emission time to arrive. The total allows one for the commit and none for the rollback.
        QTest::qWait(20);
        QCOMPARE(emissions, 2);
    }
};

QTEST_GUILESS_MAIN(TestLocalStores)
#include "tst_local_stores.moc"
