// The sync engine against the fake service over real HTTP and real WebSockets (TLS with a
// test authority), on a real chat store in a temporary folder; the fake clock drives the
// engine's and the link's timers.
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/e2ee/chat_encryption.h"
#include "data/local/chat_database.h"
#include "data/repository.h"
#include "e2ee/envelope_builder.h"
#include "handlers_e2ee.h"
#include "data/repository_fixture.h"
#include "fake_realtime.h"
#include "fake_service.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "engine_fixture.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <sqlite3.h>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::fake::FakeRealtime;
using velmora::fake::FakeService;
using velmora::fake::FakeSync;
using velmora::test::runTask;

namespace {

constexpr std::int64_t kMe = 7;
constexpr std::int64_t kPeer = 9;

Room room(std::int64_t id, bool muted = false, std::int64_t read = 0)
{
    Room r;
    r.id = id;
    r.kind = QStringLiteral("direct");
    r.muted = muted;
    r.readMessageId = read;
    return r;
}

} // namespace

class TestChatSync : public QObject, test::EngineFixture {
    Q_OBJECT

    FakeSync *fake = nullptr;
    std::shared_ptr<ChatEncryption> encryption;
    std::shared_ptr<ChatSync> sync;
    QList<Room> directoryRooms;
    QList<IncomingMessage> incoming;
    QList<std::int64_t> roomsRead;
    std::vector<Subscription> watches;

    void makeEngine()
    {
        makeSocket();
        ChatSync::Options engineOptions;
        engineOptions.clock = clock.get();
        sync = std::make_shared<ChatSync>(
            AppUser{kMe, QStringLiteral("Me"), {}, {}}, db, repo, socket.get(), nullptr, encryption,
            [this]() -> QCoro::Task<QList<Room>> {
                const QList<Room> rooms = directoryRooms;
                co_return rooms;
            },
            engineOptions);
        watches.push_back(sync->incoming().listen([this](const IncomingMessage &m) { incoming << m; }));
        watches.push_back(sync->roomsRead().listen([this](const std::int64_t &id) { roomsRead << id; }));
    }

    void startOnline()
    {
        makeEngine();
        runTask(sync->start());
        QTRY_COMPARE(socket->status(), LinkStatus::online);
        QTRY_VERIFY(hasLine(QStringLiteral("subscribed #%1").arg(socket->connections())));
    }

    void shutdown()
    {
        watches.clear();
        if (sync)
            runTask(sync->dispose());
        sync.reset();
        if (encryption)
            runTask(encryption->dispose());
        encryption.reset();
        disposeSocket();
    }

    bool hasLine(const QString &part) const
    {
        for (const QString &line : sync->log().lines())
            if (line.contains(part))
                return true;
        return false;
    }

    std::optional<QString> value(const char *key) { return runTask(db->readValue(QString::fromLatin1(key))); }

    void push(const Json &event) { QCOMPARE(realtime->push(event), 1); }

    // Lets the engine's queue run dry.
    void settle()
    {
        QTRY_VERIFY(sync->queuedEvents() == 0);
        QTest::qWait(100);
        QTRY_VERIFY(sync->queuedEvents() == 0);
    }

    std::int64_t unread(std::int64_t roomId) { return runTask(db->conversationRow(roomId)).unread; }

    // The store refuses to insert the entries the condition picks, as a full disk would.
    void refuseInserts(const char *condition)
    {
        sqlite3 *raw = nullptr;
        QCOMPARE(sqlite3_open(dir->filePath(QStringLiteral("chat.sqlite")).toUtf8().constData(), &raw), SQLITE_OK);
        const QByteArray sql = QByteArray("CREATE TRIGGER refuse BEFORE INSERT ON entries WHEN ") + condition +
                               " BEGIN SELECT RAISE(ABORT, 'refused'); END";
        QCOMPARE(sqlite3_exec(raw, sql.constData(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(openFixture());
        fake = &FakeSync::of(*service);
        directoryRooms.clear();
        incoming.clear();
        roomsRead.clear();
    }
    void cleanup()
    {
        shutdown();
        closeFixture();
    }

    void firstStartRegistersAndAsksForEverything()
    {
        startOnline();
        const QString key = *value("device_key");
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch());
        QCOMPARE(fake->deviceKeys, QStringList{key});
        QCOMPARE(*value("device_registered"), key);
        QCOMPARE(fake->starts.size(), 1);
        const Json &start = fake->starts[0];
        QCOMPARE(QString::fromStdString(start["device_key"].get<std::string>()), key);
        for (const char *flag : {"initialize", "initialize_applications", "initialize_addresses", "history_recent"})
            QVERIFY2(start[flag] == Json(true), flag);
        QVERIFY(start["history_protocol"] == Json(1));
        QTRY_COMPARE(value("sync.push.initialized"), std::optional<QString>(QStringLiteral("1")));
        QCOMPARE(*value("sync.history_recent_v1"), QStringLiteral("1"));
        QVERIFY(hasLine(QStringLiteral("sync start user=7 device=") + key.left(8) + QStringLiteral("… foreground=true")));

        // Caches are still incomplete, so the next connection asks again; the device is
        // registered once and the recent history only once.
        runTask(db->putValue(QStringLiteral("cache.contacts"), QStringLiteral("[[]]")));
        realtime->dropLinks();
        QTRY_VERIFY(socket->status() != LinkStatus::online);
        clock->advance(31s); // the link's reconnect back-off
        QTRY_COMPARE(fake->starts.size(), 2);
        QVERIFY(fake->starts[1]["initialize"] == Json(true));
        QVERIFY(fake->starts[1]["history_recent"] == Json(false));
        QCOMPARE(fake->deviceKeys.size(), 1);
    }

    void refusedOrBadSyncStartRetriesAfterTenSeconds()
    {
        runTask(db->putValue(QStringLiteral("sync.notice_snapshot_through"), QStringLiteral("40")));
        fake->startReply = Json{{"subscribed", false}};
        startOnline();
        QTRY_VERIFY(hasLine(QStringLiteral("subscribe #1 failed: FormatException: Server push sync is unavailable")));
        fake->startReply = Json{{"subscribed", true}, {"notice_snapshot_through", -1}};
        clock->advance(9'999ms);
        QCOMPARE(fake->starts.size(), 1);
        clock->advance(1ms);
        QTRY_COMPARE(fake->starts.size(), 2);
        QTRY_VERIFY(hasLine(QStringLiteral("failed: FormatException: Invalid inbox snapshot boundary")));
        QVERIFY(!value("sync.push.initialized"));
        // A smaller boundary never lowers the stored one.
        fake->startReply = Json{{"subscribed", true}, {"notice_snapshot_through", 12}};
        clock->advance(10s);
        QTRY_COMPARE(*value("sync.push.initialized"), QStringLiteral("1"));
        QCOMPARE(*value("sync.notice_snapshot_through"), QStringLiteral("40"));
    }

    void reconnectDuringSyncStartLeavesStaleRunSilent()
    {
        realtime->stalledTypes.insert(QStringLiteral("app_sync_start"));
        makeEngine();
        runTask(sync->start());
        QTRY_COMPARE(realtime->receivedOfType(QStringLiteral("app_sync_start")).size(), 1);
        // A batch that arrives meanwhile waits for the outcome of this connection's sync start.
        push(FakeSync::batch({{1, FakeSync::message(3, 10, kPeer, "early")}}));
        realtime->stalledTypes.clear();
        realtime->dropLinks();
        QTRY_VERIFY(socket->status() != LinkStatus::online);
        clock->advance(31s); // the link's reconnect back-off
        QTRY_VERIFY(hasLine(QStringLiteral("subscribed #2")));
        settle();
        QVERIFY(!hasLine(QStringLiteral("subscribed #1")));
        QVERIFY(fake->acks.isEmpty());
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:10"))));
        QCOMPARE(fake->starts.size(), 1); // only the second run was answered
    }

    // Sign-out disposes of the engine and then frees the link, while the engine's start may be
    // waiting at any step. Nothing that resumes afterwards may touch the freed link; the
    // sanitizers report a use. Each round lets the start run a little longer first.
    void disposalAtAnyStepOfTheStartLeavesTheLinkAlone()
    {
        bool startedInFull = false;
        int rounds = 0;
        // Steps of 5 µs for 2 ms, then of 5 %, so that a slow machine needs few more rounds.
        for (qint64 budgetUs = 0; !startedInFull && rounds < 2000;
             budgetUs += budgetUs < 2000 ? 5 : budgetUs / 20, ++rounds) {
            makeEngine();
            QCoro::Task<> starting = sync->start();
            QElapsedTimer running;
            running.start();
            while (!starting.isReady() && running.nsecsElapsed() < budgetUs * 1000)
                QCoreApplication::processEvents();
            startedInFull = starting.isReady();
            QCoro::Task<> disposing = sync->dispose();
            // Every other round keeps the link alive to see that nothing touched it: a start
            // cut short by the disposal never starts the link.
            std::unique_ptr<RealtimeSocket> parked;
            if (rounds % 2)
                parked = std::move(socket);
            socket.reset();
            runTask(std::move(disposing));
            runTask(std::move(starting));
            if (parked && !startedInFull) {
                QVERIFY2(parked->isStopped(), qPrintable(QStringLiteral("round %1").arg(rounds)));
                QCOMPARE(parked->status(), LinkStatus::offline);
                QCOMPARE(parked->connections(), 0);
            }
            if (parked)
                runTask(parked->dispose());
            watches.clear();
            sync.reset();
        }
        QVERIFY2(startedInFull, qPrintable(QStringLiteral("%1 rounds").arg(rounds)));
    }

    void batchesAcknowledgeWhatWasStored()
    {
        directoryRooms = {room(3)};
        startOnline();
        sync->setRooms(directoryRooms);

        Json tooLong = Json::array();
        for (int i = 1; i <= 101; ++i)
            tooLong.push_back(Json{{"delivery_id", i}, {"event", FakeSync::message(3, i, kPeer, "x")}});
        push(Json{{"type", "app_sync_batch"}, {"list", tooLong}});
        settle();
        QVERIFY(hasLine(QStringLiteral("batch rejected: invalid list")));
        QVERIFY(hasLine(QStringLiteral("event app_sync_batch failed: FormatException: Invalid delivery batch")));
        QVERIFY(fake->acks.isEmpty());
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:1"))));

        // Items that can never be read (an unknown type, a message whose attachment does not
        // decode) are acknowledged and dropped alone; one without a delivery id cannot be. An
        // errand change is passed on like a live one.
        QList<Json> events;
        watches.push_back(sync->events().listen([&events](const Json &e) { events << e; }));
        Json unreadable = FakeSync::message(3, 24, kPeer, "secret words");
        unreadable["attachment"] = Json{{"name", "a"}, {"encryption", "x"}};
        Json mixed = FakeSync::batch({{11, FakeSync::message(3, 21, kPeer, "one")},
                                      {12, FakeSync::message(3, 22, kPeer, "two")},
                                      {13, Json{{"type", "errand_changed"}, {"task_id", 4}}},
                                      {14, FakeSync::message(3, 23, kPeer, "three")},
                                      {15, unreadable},
                                      {16, Json{{"type", "mystery"}}}});
        mixed["list"][1].erase("delivery_id");
        push(mixed);
        QTRY_COMPARE(fake->acks.size(), 1);
        QCOMPARE(fake->acks[0], (QList<std::int64_t>{11, 13, 14, 15, 16}));
        QVERIFY(hasLine(QStringLiteral("batch n=6 chat_message:3 errand_changed:1 mystery:1 messages=21,23-24 ack=5 "
                                       "failed: FormatException: Invalid delivery item | FormatException: Invalid "
                                       "attachment encryption | FormatException: Unsupported queued event")));
        QCOMPARE(events.size(), 1);
        QCOMPARE(jsonText(events[0]["type"]), QStringLiteral("errand_changed"));
        QCOMPARE(jsonInt(events[0]["task_id"]), 4);
        for (const QString &line : sync->log().lines())
            QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:21"))));
        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:23"))));
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:22"))));
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:24"))));
        QCOMPARE(unread(3), 2);

        // A batch with nothing readable in it is still acknowledged.
        push(FakeSync::batch({{17, Json{{"type", "mystery"}}}, {18, Json("x")}}));
        QTRY_COMPARE(fake->acks.size(), 2);
        QCOMPARE(fake->acks[1], (QList<std::int64_t>{17, 18}));
    }

    // A message that cannot be read is skipped alone; the rest of the page is stored and the
    // page acknowledged, also when nothing on it could be read.
    void historyMessageThatCannotBeReadIsSkipped()
    {
        directoryRooms = {room(3)};
        startOnline();
        sync->setRooms(directoryRooms);
        Json unreadable = FakeSync::message(3, 7, kPeer, "secret words");
        unreadable["attachment"] = Json{{"name", "a"}, {"encryption", "x"}};
        push(fake->historyPage({FakeSync::message(3, 6, kPeer, "a"), unreadable, FakeSync::message(3, 8, kPeer, "c")},
                               9));
        QTRY_COMPARE(fake->historyAcks.size(), 1);
        QVERIFY(hasLine(QStringLiteral(" n=3 ids=6-8 through=9 complete=true skipped=7 (FormatException: Invalid "
                                       "attachment encryption)")));
        for (const QString &line : sync->log().lines())
            QVERIFY2(!line.contains(QStringLiteral("secret")), qPrintable(line));
        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:6"))));
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:7"))));
        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:8"))));

        unreadable["message_id"] = 12;
        push(fake->historyPage({unreadable}, 12));
        QTRY_COMPARE(fake->historyAcks.size(), 2);
        QVERIFY(hasLine(QStringLiteral(" n=1 ids=12 through=12 complete=true skipped=12 (")));
    }

    void historyPagesAreCheckedStoredWholeAndAcknowledged()
    {
        directoryRooms = {room(3)};
        startOnline();
        sync->setRooms(directoryRooms);

        const Json outOfOrder =
            fake->historyPage({FakeSync::message(3, 5, kPeer, "a"), FakeSync::message(3, 4, kPeer, "b")}, 9);
        push(outOfOrder);
        settle();
        const QString token = QString::fromStdString(outOfOrder["token"].get<std::string>());
        QVERIFY(hasLine(QStringLiteral("history page %1 rejected: out-of-order or out-of-range message after 5 "
                                       "(through 9)")
                            .arg(token.left(8))));
        QVERIFY(hasLine(QStringLiteral("event app_sync_history failed: FormatException: Invalid archive message")));
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:5"))));

        push(fake->historyPage({FakeSync::message(3, 6, kPeer, "c"), FakeSync::message(3, 8, kPeer, "d")}, 9));
        push(fake->historyPage({FakeSync::message(3, 9, kPeer, "e")}, 8)); // above "through"
        const Json empty = fake->historyPage({}, 9);
        push(empty);
        QTRY_COMPARE(fake->historyAcks.size(), 2);
        QVERIFY(hasLine(QStringLiteral(" n=2 ids=6,8 through=9 complete=true")));
        QVERIFY(hasLine(QStringLiteral(" n=0 ids=- through=9 complete=true")));
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:9"))));
        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:8"))));
        QVERIFY(incoming.isEmpty()); // history never notifies
    }

    // A message the store refuses is skipped, and the page's other messages are written
    // exactly once; a page of which every message is refused writes and acknowledges nothing.
    void historyMessagesTheStoreRefusesAreSkipped()
    {
        directoryRooms = {room(3)};
        startOnline();
        sync->setRooms(directoryRooms);
        refuseInserts("NEW.message_id IN (7, 20, 21)");

        push(fake->historyPage(
            {FakeSync::message(3, 6, kPeer, "a"), FakeSync::message(3, 7, kPeer, "b"), FakeSync::message(3, 8, kPeer, "c")},
            9));
        QTRY_COMPARE(fake->historyAcks.size(), 1);
        QVERIFY(hasLine(QStringLiteral(" n=3 ids=6-8 through=9 complete=true skipped=7 (")));
        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:6"))));
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:7"))));
        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:8"))));
        QCOMPARE(unread(3), 2);
        QCOMPARE(runTask(db->conversationRow(3)).latestKey, std::optional<QString>(QStringLiteral("message:8")));

        push(fake->historyPage({FakeSync::message(3, 20, kPeer, "d"), FakeSync::message(3, 21, kPeer, "e")}, 21));
        QTRY_VERIFY(hasLine(QStringLiteral("event app_sync_history failed: Bad state: Archive page failed: "
                                           "ApiException(STORE_INVALID_DATA, refused)")));
        QCOMPARE(fake->historyAcks.size(), 1);
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:20"))));
        QCOMPARE(unread(3), 2);
    }

    void snapshotReplayWritesNoCachesButReappliesReads()
    {
        directoryRooms = {room(3, false, 31)};
        startOnline();
        push(FakeSync::batch({{1, FakeSync::message(3, 30, kPeer, "a")}, {2, FakeSync::message(3, 31, kPeer, "b")}}));
        QTRY_COMPARE(fake->acks.size(), 1);
        QCOMPARE(unread(3), 2);

        Json snapshot{{"type", "chat_directory_snapshot"},
                      {"version", 3},
                      {"directory", {{"rooms", Json::array({room(3, false, 31).toJson()})}, {"people", Json::object()}}},
                      {"contacts", Json::array({Json::array({Json{{"id", 5}, {"name", "Li"}}}), Json::array()})},
                      {"groups", Json::object()}};
        // Each stale group entry goes by its own key, whatever its value names: the entry for
        // 6 holds group 8's details and must not take group 8's entry with it.
        snapshot["groups"] = Json{{"8", Json{{"id", 8}}}};
        runTask(db->putValue(QStringLiteral("cache.group.5"), QStringLiteral(R"({"id":5})")));
        runTask(db->putValue(QStringLiteral("cache.group.6"), QStringLiteral(R"({"id":8})")));
        runTask(db->putValue(QStringLiteral("cache.group.7"), QStringLiteral("not json")));
        push(FakeSync::batch({{3, snapshot}}));
        QTRY_COMPARE(fake->acks.size(), 2);
        QCOMPARE(*value("sync.directory.version"), QStringLiteral("3"));
        QVERIFY(value("cache.directory")->contains(QStringLiteral("\"rooms\"")));
        QVERIFY(!value("cache.group.5"));
        QVERIFY(!value("cache.group.6"));
        QVERIFY(!value("cache.group.7"));
        QCOMPARE(*value("cache.group.8"), QStringLiteral(R"({"id":8})"));
        QCOMPARE(unread(3), 0);

        // The same version again: caches stay, the directory's read positions apply again.
        runTask(db->putValue(QStringLiteral("cache.directory"), QStringLiteral("{}")));
        push(FakeSync::batch({{4, FakeSync::message(3, 32, kPeer, "c")}}));
        QTRY_COMPARE(fake->acks.size(), 3);
        directoryRooms = {room(3, false, 32)};
        push(FakeSync::batch({{5, snapshot}}));
        QTRY_COMPARE(fake->acks.size(), 4);
        QCOMPARE(*value("cache.directory"), QStringLiteral("{}"));
        QCOMPARE(unread(3), 0);

        Json bad = snapshot;
        bad["version"] = 0;
        push(FakeSync::batch({{6, bad}}));
        settle();
        QTRY_VERIFY(hasLine(QStringLiteral("ack=1 failed: FormatException: Invalid directory snapshot")));
    }

    void readReceiptsRetryServerFailuresOnly()
    {
        directoryRooms = {room(3)};
        startOnline();
        sync->setRooms(directoryRooms);
        push(FakeSync::batch({{1, FakeSync::message(3, 40, kPeer, "a")}}));
        QTRY_COMPARE(fake->acks.size(), 1);

        // Server failures answer "HTTP 503" without an envelope, as a gateway does.
        constexpr int kFailures = 7;
        service->faults().httpErrorStatus = 503;
        service->faults().httpErrorsWithoutCode = kFailures;
        const auto failed = [this] { return kFailures - service->faults().httpErrorsWithoutCode; };
        runTask(sync->markRoomRead(3));
        QCOMPARE(unread(3), 0);
        QCOMPARE(failed(), 1);
        int attempts = 1;
        for (const int seconds : {5, 10, 20, 40, 80, 80}) {
            // The retry is the next timer once the failure is in (the link's own come later).
            QTRY_COMPARE(clock->nextDueInMs(), static_cast<qint64>(seconds) * 1000);
            clock->advance(std::chrono::milliseconds(seconds * 1000 - 1));
            QTest::qWait(30);
            QCOMPARE(failed(), attempts);
            clock->advance(1ms);
            ++attempts;
            QTRY_COMPARE(failed(), attempts);
        }
        QVERIFY(fake->reads.isEmpty());
        QVERIFY(value("read.pending.3"));

        // Once the service answers, the receipt goes and nothing is sent twice.
        QTRY_COMPARE(clock->nextDueInMs(), static_cast<qint64>(80'000));
        clock->advance(80s);
        QTRY_COMPARE(fake->reads, (QList<std::pair<std::int64_t, std::int64_t>>{{3, 40}}));
        QTRY_VERIFY(!value("read.pending.3"));
        QVERIFY(value("read.applied.3")->contains(QStringLiteral("40")));
        runTask(sync->markRoomRead(3));
        QCOMPARE(fake->reads.size(), 1);

        // A refusal (401) stays queued without a retry timer.
        const auto readRequests = [this] {
            int n = 0;
            for (const auto &r : service->log())
                n += r.operation == QLatin1String("user@qel_chat_user_read");
            return n;
        };
        push(FakeSync::batch({{2, FakeSync::message(3, 41, kPeer, "b")}}));
        QTRY_COMPARE(fake->acks.size(), 2);
        service->faults().rejectToken = 100;
        const int before = readRequests();
        runTask(sync->markRoomRead(3));
        QVERIFY(readRequests() > before);
        QTest::qWait(100);
        const int refused = readRequests();
        clock->advance(600s);
        QTest::qWait(100);
        QCOMPARE(readRequests(), refused);
        QCOMPARE(fake->reads.size(), 1);
        QVERIFY(value("read.pending.3")->contains(QStringLiteral("41")));
        service->faults().rejectToken = 0;
    }

    // One failed report: a server error (500 included) is tried again after 5 s, a refusal of
    // the request that is no authentication failure stays queued without a timer.
    void readReceiptRetryFollowsTheStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("retried");
        QTest::newRow("500") << 500 << true;
        QTest::newRow("409") << 409 << false;
    }
    void readReceiptRetryFollowsTheStatus()
    {
        QFETCH(int, status);
        QFETCH(bool, retried);
        directoryRooms = {room(3)};
        startOnline();
        sync->setRooms(directoryRooms);
        push(FakeSync::batch({{1, FakeSync::message(3, 40, kPeer, "a")}}));
        QTRY_COMPARE(fake->acks.size(), 1);
        // The start's own receipt pass (after its joins) must be over: a pass that begins
        // after the refusal below asks again, as a new pass should.
        QTest::qWait(200);

        service->faults().httpErrorStatus = status;
        service->faults().httpErrorsWithoutCode = 1;
        runTask(sync->markRoomRead(3));
        QCOMPARE(service->faults().httpErrorsWithoutCode, 0);
        const QList<std::pair<std::int64_t, std::int64_t>> sent{{3, 40}};
        if (retried) {
            QTRY_COMPARE(clock->nextDueInMs(), static_cast<qint64>(5'000));
            clock->advance(5s);
            QTRY_COMPARE(fake->reads, sent);
        } else {
            clock->advance(100s); // well past a retry, short of the link's keep-alive probe
            QTest::qWait(100);
            QVERIFY(fake->reads.isEmpty());
            QVERIFY(value("read.pending.3"));
        }
    }

    // The service refusing one room's receipt leaves it queued and the pass goes on with the
    // other rooms ("read.pending.12" sorts before "read.pending.3"); a room marked while a
    // receipt is in flight is reported in a second pass, which does not ask again for the
    // refused one.
    void refusedReadReceiptDoesNotHoldUpOtherRooms_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("service code") << 0;
        QTest::newRow("409") << 409;
    }
    void refusedReadReceiptDoesNotHoldUpOtherRooms()
    {
        QFETCH(int, status);
        if (status)
            fake->refusedReadStatus = status;
        fake->refusedReadRooms = {12};
        directoryRooms = {room(3), room(12)};
        startOnline();
        sync->setRooms(directoryRooms);
        push(FakeSync::batch({{1, FakeSync::message(3, 40, kPeer, "a")}, {2, FakeSync::message(12, 41, kPeer, "b")}}));
        QTRY_COMPARE(fake->acks.size(), 1);
        const auto readRequests = [this] {
            QList<std::int64_t> rooms;
            for (const auto &r : service->log())
                if (r.operation == QLatin1String("user@qel_chat_user_read"))
                    rooms << jsonInt(r.body["room_id"]);
            return rooms;
        };
        runTask(db->putValue(QStringLiteral("read.pending.12"), QStringLiteral(R"({"room_id":12,"message_id":41})")));
        runTask(sync->markRoomRead(3));
        // The start's own receipt pass may still run (on a busy machine): then its next round
        // takes these receipts, and the mark returns before they are sent.
        QTRY_COMPARE(readRequests(), (QList<std::int64_t>{12, 3}));
        QTRY_COMPARE(fake->reads, (QList<std::pair<std::int64_t, std::int64_t>>{{3, 40}}));
        QTRY_VERIFY(!value("read.pending.3"));
        QVERIFY(value("read.pending.12"));

        // Refused again while room 3 is marked during the request: one more pass for room 3.
        push(FakeSync::batch({{3, FakeSync::message(3, 42, kPeer, "c")}}));
        QTRY_COMPARE(fake->acks.size(), 2);
        service->faults().delayMs = 200;
        QCoro::Task<> first = sync->markRoomRead(12);
        QTRY_COMPARE(readRequests().size(), 3);
        runTask(sync->markRoomRead(3));
        runTask(std::move(first));
        QTRY_COMPARE(fake->reads.size(), 2);
        service->faults().delayMs = 0;
        QCOMPARE(fake->reads[1], (std::pair<std::int64_t, std::int64_t>{3, 42}));
        QCOMPARE(readRequests(), (QList<std::int64_t>{12, 3, 12, 3}));
        QVERIFY(value("read.pending.12"));
        QVERIFY(!value("read.pending.3"));
        QCOMPARE(unread(12), 0);
        clock->advance(100s); // well past a retry, short of the link's keep-alive probe
        QTest::qWait(100);
        QCOMPARE(readRequests().size(), 4);
    }

    // Call ends are stored as call entries and passed on, even when the record cannot be
    // stored; a queued service notice is stored and passed on once, a live one does nothing.
    void callEndsAndNoticesPassThroughTheEngine()
    {
        directoryRooms = {room(3)};
        startOnline();
        sync->setRooms(directoryRooms);
        QList<Json> events;
        watches.push_back(sync->events().listen([&events](const Json &e) { events << e; }));
        const Json call{{"id", 5},          {"room_id", 3},    {"caller_id", kPeer}, {"callee_id", kMe},
                        {"mode", "voice"},  {"reason", "end"}, {"created_at", 100},  {"ended_at", 160}};
        push(FakeSync::batch({{1, Json{{"type", "voip_ended"}, {"call", call}}}}));
        QTRY_COMPARE(fake->acks.size(), 1);
        const auto stored = runTask(db->entryByKey(QStringLiteral("call:5")));
        QVERIFY(stored);
        QCOMPARE(stored->kind, QStringLiteral("call"));
        QCOMPARE(stored->timestamp, 160);
        QCOMPARE(events.size(), 1);
        QCOMPARE(jsonText(events[0]["type"]), QStringLiteral("voip_ended"));

        const Json notice{{"type", "service_notice"}, {"id", 50},       {"title", "Paid"},
                          {"content", "c"},           {"is_read", false}, {"created_at", 100}};
        push(notice);
        push(FakeSync::batch({{2, notice}, {3, notice}}));
        QTRY_COMPARE(fake->acks.size(), 2);
        QVERIFY(value("notice.item.50"));
        QCOMPARE(events.size(), 2);
        QCOMPARE(jsonInt(events[1]["id"]), 50);

        refuseInserts("NEW.kind = 'call'");
        Json conference = call;
        conference["id"] = 6;
        push(Json{{"type", "conference_ended"}, {"call", conference}});
        QTRY_COMPARE(events.size(), 3);
        QCOMPARE(jsonText(events[2]["type"]), QStringLiteral("conference_ended"));
        QTRY_VERIFY(hasLine(QStringLiteral("event conference_ended failed: ")));
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("conference:6"))));
    }

    // Sealed messages through the engine: one addressed to this device is opened and stored
    // as the plain message; one it cannot open is stored with the fixed text and kept as
    // received for a later try; a recalled one is stored without a try.
    void sealedMessagesAreOpenedOrKeptForLater()
    {
        const test::TestDevice me = test::makeDevice(kMe);
        const test::TestDevice peer = test::makeDevice(kPeer);
        const test::TestDevice stranger = test::makeDevice(kMe);
        fake::registerEncryptionHandlers(*service);
        fake::fakeEncryptionDirectory(*service).setDevices(3, {peer.record()});
        auto secrets = std::make_shared<MemorySecureStore>();
        secrets->setValue(QStringLiteral("chat.identity.acct_7"), me.identityText());
        encryption = std::make_shared<ChatEncryption>(kMe, QStringLiteral("acct_7"), secrets, db, repo);
        directoryRooms = {room(3)};
        startOnline();
        sync->setRooms(directoryRooms);

        const auto sealed = [&](std::int64_t id, const test::TestDevice &to, const QString &text) {
            test::EnvelopeParts parts;
            parts.roomId = 3;
            parts.plain = test::plainText(text);
            parts.recipients = {&to};
            parts.clientId = QStringLiteral("%1").arg(id, 32, 10, QLatin1Char('0'));
            Json message = test::sealedMessage(test::buildEnvelope(peer, parts), id, peer, 3, parts.clientId);
            message["type"] = "chat_message";
            return message;
        };
        Json recalled = sealed(82, me, QStringLiteral("收回"));
        recalled["recalled_at"] = 1'700'000'100;
        push(FakeSync::batch({{1, sealed(80, me, QStringLiteral("你好"))},
                              {2, sealed(81, stranger, QStringLiteral("看不到"))},
                              {3, recalled}}));
        QTRY_COMPARE(fake->acks.size(), 1);
        QCOMPARE(fake->acks[0], (QList<std::int64_t>{1, 2, 3}));

        const auto opened = runTask(db->entryByKey(QStringLiteral("message:80")));
        QVERIFY(opened);
        QCOMPARE(opened->kind, QStringLiteral("text"));
        QCOMPARE(opened->body, QStringLiteral("你好"));
        QVERIFY(opened->encrypted);
        QCOMPARE(value("e2ee.pending.80"), std::optional<QString>(QString()));

        const auto kept = runTask(db->entryByKey(QStringLiteral("message:81")));
        QVERIFY(kept);
        QCOMPARE(kept->kind, QStringLiteral("sealed"));
        QCOMPARE(kept->body, QStringLiteral("加密消息：此设备暂无法解密显示"));
        QVERIFY(!kept->attachment);
        QVERIFY(value("e2ee.pending.81")->contains(QStringLiteral("\"message_kind\":\"sealed\"")));

        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:82")))->recalledAt);
        QCOMPARE(value("e2ee.pending.82"), std::optional<QString>(QString()));
        QCOMPARE(unread(3), 2);
    }

    // Every new connection joins the directory's rooms again.
    void roomsAreJoinedAgainAfterAReconnect()
    {
        directoryRooms = {room(3)};
        startOnline();
        sync->setRooms(directoryRooms);
        const auto joins = [this] {
            QList<std::int64_t> ids;
            for (const auto &request : realtime->receivedOfType(QStringLiteral("join_room")))
                ids << jsonInt(request.frame["room_id"]);
            return ids;
        };
        QTRY_COMPARE(joins(), QList<std::int64_t>{3});
        realtime->dropLinks();
        QTRY_VERIFY(socket->status() != LinkStatus::online);
        clock->advance(31s); // the link's reconnect back-off
        QTRY_VERIFY(hasLine(QStringLiteral("subscribed #2")));
        QTRY_COMPARE(joins(), (QList<std::int64_t>{3, 3}));
        settle();
        QCOMPARE(joins(), (QList<std::int64_t>{3, 3}));
    }

    void foregroundRoomIsReadBackgroundNotifiesUnlessMuted()
    {
        directoryRooms = {room(3), room(4, true)};
        startOnline();
        sync->setRooms(directoryRooms);
        sync->setActiveRoom(3);
        push(FakeSync::message(3, 50, kPeer, "seen"));
        QTRY_COMPARE(fake->reads.size(), 1);
        QCOMPARE(fake->reads[0], (std::pair<std::int64_t, std::int64_t>{3, 50}));
        QCOMPARE(unread(3), 0);
        // Stored read, and still announced: the alerts decide what a message on screen gets.
        QCOMPARE(incoming.size(), 1);
        QVERIFY(roomsRead.contains(3));
        incoming.clear();

        sync->setForeground(false);
        push(FakeSync::message(3, 51, kPeer, "away"));
        Json quiet = FakeSync::message(4, 60, kPeer, "muted");
        Json mention = FakeSync::message(4, 61, kPeer, "@me");
        mention["mentions"] = Json::array({kMe});
        push(quiet);
        push(mention);
        QTRY_COMPARE(incoming.size(), 2);
        settle();
        QCOMPARE(incoming.size(), 2);
        QCOMPARE(incoming[0].entry.messageId, std::optional<std::int64_t>(51));
        QVERIFY(!incoming[0].mentioned);
        QCOMPARE(incoming[1].entry.messageId, std::optional<std::int64_t>(61));
        QVERIFY(incoming[1].mentioned);
        QCOMPARE(unread(3), 1);
        QCOMPARE(fake->reads.size(), 1);
    }

    void roomEventsReadsPeersAndPurges()
    {
        directoryRooms = {room(3)};
        startOnline();
        sync->setRooms(directoryRooms);
        push(FakeSync::batch({{1, FakeSync::message(3, 70, kPeer, "a")}, {2, FakeSync::message(3, 71, kPeer, "b")}}));
        QTRY_COMPARE(fake->acks.size(), 1);
        push(Json{{"type", "chat_read"}, {"room_id", 0}, {"message_id", 71}});
        push(Json{{"type", "chat_read"}, {"room_id", 3}, {"message_id", 70}});
        push(Json{{"type", "chat_peer_read"}, {"room_id", 3}, {"message_id", 71}});
        push(Json{{"type", "chat_peer_read"}, {"room_id", 3}, {"message_id", 60}});
        settle();
        QCOMPARE(unread(3), 1);
        QCOMPARE(sync->peerReads().value(3), 71);
        QCOMPARE(*value("read.peers"), QStringLiteral(R"({"3":71})"));
        runTask(db->putValue(QStringLiteral("interaction.3.70"), QStringLiteral("{}")));
        push(Json{{"type", "chat_room_purged"}, {"room_id", 3}, {"through", 0}});
        settle();
        QVERIFY(!runTask(db->entryByKey(QStringLiteral("message:71"))));
        QVERIFY(!value("interaction.3.70"));
        QVERIFY(!value("read.applied.3"));
        QCOMPARE(*value("read.peers"), QStringLiteral("{}"));
        QVERIFY(roomsRead.contains(3));
    }
};

QTEST_GUILESS_MAIN(TestChatSync)
#include "tst_chat_sync.moc"
