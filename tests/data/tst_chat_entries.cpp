#include "core/api/api_exception.h"
#include "data/local/chat_database.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <limits>

using namespace velmora;
using velmora::test::runTask;

namespace {

constexpr std::int64_t kMe = 1;
constexpr std::int64_t kRoom = 10;

ChatEntry message(std::int64_t id, std::int64_t ts, std::int64_t user = 2, const QString &kind = "text",
                  std::int64_t room = kRoom)
{
    ChatEntry e;
    e.entryKey = QStringLiteral("message:%1").arg(id);
    e.roomId = room;
    e.messageId = id;
    e.userId = user;
    e.kind = kind;
    e.body = QStringLiteral("body %1").arg(id);
    e.timestamp = ts;
    e.sortId = id;
    return e;
}

ChatEntry pending(const QString &cmid, std::int64_t ts)
{
    ChatEntry e;
    e.entryKey = QStringLiteral("pending:") + cmid;
    e.roomId = kRoom;
    e.clientMessageId = cmid;
    e.userId = kMe;
    e.kind = "text";
    e.body = "mine";
    e.timestamp = ts;
    e.sortId = (std::int64_t{1} << 50) + 1;
    e.delivery = Delivery::sending;
    return e;
}

ChatEntry recalled(ChatEntry e, std::int64_t at = 500)
{
    e.recalledAt = at;
    return e;
}

const QString kCmid = QStringLiteral("0123456789abcdef0123456789abcdef");

} // namespace

class TestChatEntries : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    int m_n = 0;
    std::unique_ptr<ChatDatabase> fresh()
    {
        return std::make_unique<ChatDatabase>(m_dir.filePath(QStringLiteral("s%1.sqlite").arg(++m_n)));
    }
    PutResult put(ChatDatabase &db, const ChatEntry &e, bool own = false, bool read = false,
                  bool mentioned = false)
    {
        return runTask(db.putEntry(e, own, read, kMe, mentioned));
    }
    ConversationRow conv(ChatDatabase &db, std::int64_t room = kRoom)
    {
        return runTask(db.conversationRow(room));
    }

private slots:
    void newEntriesAndUnread()
    {
        auto db = fresh();
        auto r = put(*db, message(1, 100));
        QVERIFY(r.inserted && r.unread && !r.ignored);
        put(*db, message(2, 101));
        QCOMPARE(conv(*db).unread, 2);
        QCOMPARE(conv(*db).latestKey, std::optional<QString>("message:2"));
        // An older entry does not become latest.
        put(*db, message(3, 50));
        QCOMPARE(conv(*db).latestKey, std::optional<QString>("message:2"));
        // A second, different copy: the stored one wins.
        ChatEntry copy = message(2, 101);
        copy.body = "edited";
        r = put(*db, copy);
        QVERIFY(!r.inserted && !r.unread);
        QCOMPARE(r.entry.body, QStringLiteral("body 2"));
        // System lines count only when they mention the user; own lines never.
        QVERIFY(!put(*db, message(4, 102, 2, "system")).unread);
        QVERIFY(put(*db, message(5, 103, 2, "system"), false, false, true).unread);
        QVERIFY(conv(*db).mentioned);
        QVERIFY(!put(*db, message(6, 104, kMe), true).unread);
        QCOMPARE(conv(*db).unread, 4);
        // Reading the room clears every flag and the count.
        r = put(*db, message(7, 105), false, true);
        QVERIFY(!r.unread);
        QCOMPARE(conv(*db).unread, 0);
        QVERIFY(!conv(*db).mentioned);
        QCOMPARE(runTask(db->recountUnread(kRoom, kMe)), true);
    }

    void clearedHistory_data()
    {
        QTest::addColumn<int>("timestamp");
        QTest::addColumn<bool>("ignored");
        QTest::newRow("equal to cleared_at") << 200 << true;
        QTest::newRow("one second later") << 201 << false;
    }
    void clearedHistory()
    {
        QFETCH(int, timestamp);
        QFETCH(bool, ignored);
        auto db = fresh();
        put(*db, message(1, 150, 2, "image"));
        runTask(db->setLocalPath("message:1", QStringLiteral("/tmp/x.png")));
        const auto cleared = runTask(db->clearRoom(kRoom, 200));
        QCOMPARE(cleared.attachments, QStringList{"/tmp/x.png"});
        QCOMPARE(cleared.messageIds, QList<std::int64_t>{1});
        QCOMPARE(conv(*db).clearedAt, 200);
        QVERIFY(conv(*db).hidden);
        const auto r = put(*db, message(2, timestamp));
        QCOMPARE(r.ignored, ignored);
        QCOMPARE(conv(*db).hidden, ignored);
        QCOMPARE(runTask(db->entryByKey("message:2")).has_value(), !ignored);
    }

    void clearRoomKeepsLaterCut()
    {
        auto db = fresh();
        runTask(db->saveDraft(kRoom, "d"));
        runTask(db->transaction([](ChatTransaction &t) {
            auto row = t.conversationRow(kRoom);
            row.clearedAt = 300;
            t.putConversation(row);
        }));
        runTask(db->clearRoom(kRoom));
        QCOMPARE(conv(*db).clearedAt, 300);
        QVERIFY(conv(*db).hidden);
        QCOMPARE(conv(*db).draft, QStringLiteral("d"));
    }

    void ownEcho()
    {
        auto db = fresh();
        put(*db, message(1, 100));
        ChatEntry mine = pending(kCmid, 200);
        mine.localPath = "/tmp/mine.png";
        runTask(db->addLocalEntry(mine));
        QCOMPARE(conv(*db).latestKey, std::optional<QString>(mine.entryKey));
        QCOMPARE(conv(*db).unread, 1);
        // The echo's server time is earlier than message 1, yet it takes the latest place.
        ChatEntry echo = message(9, 90, kMe);
        echo.clientMessageId = kCmid;
        const auto r = put(*db, echo, true);
        QVERIFY(r.inserted && !r.unread);
        QCOMPARE(r.entry.localPath, std::optional<QString>("/tmp/mine.png"));
        QVERIFY(!runTask(db->entryByKey(mine.entryKey)));
        QCOMPARE(conv(*db).latestKey, std::optional<QString>("message:9"));
    }

    void echoAfterHistory()
    {
        auto db = fresh();
        ChatEntry echo = message(9, 300, kMe);
        echo.clientMessageId = kCmid;
        put(*db, echo, false); // from history, before the echo
        put(*db, message(1, 100));
        ChatEntry mine = pending(kCmid, 400);
        mine.localPath = "/tmp/mine.png";
        runTask(db->addLocalEntry(mine));
        const auto r = put(*db, echo, true);
        QVERIFY(!r.inserted);
        QCOMPARE(r.entry.localPath, std::optional<QString>("/tmp/mine.png"));
        QVERIFY(!runTask(db->entryByKey(mine.entryKey)));
        QCOMPARE(conv(*db).latestKey, std::optional<QString>("message:9"));
    }

    void recalls()
    {
        auto db = fresh();
        put(*db, message(1, 100));
        ChatEntry second = message(2, 101, 2, "image");
        second.mentions = {kMe};
        put(*db, second, false, false, true);
        runTask(db->setLocalPath("message:2", QStringLiteral("/tmp/two.png")));
        QCOMPARE(conv(*db).unread, 2);
        QCOMPARE(conv(*db).latestKey, std::optional<QString>("message:2"));

        auto r = put(*db, recalled(second));
        QVERIFY(!r.inserted && !r.unread);
        QCOMPARE(r.releasedPath, std::optional<QString>("/tmp/two.png"));
        const auto stored = *runTask(db->entryByKey("message:2"));
        QVERIFY(stored.body.isEmpty() && !stored.localPath && !stored.attachment &&
                stored.mentions.isEmpty());
        QCOMPARE(stored.recalledAt, std::optional<std::int64_t>(500));
        QCOMPARE(stored.timestamp, 101);
        QCOMPARE(conv(*db).unread, 1);
        QVERIFY(!conv(*db).mentioned);
        QCOMPARE(conv(*db).latestKey, std::optional<QString>("message:1"));
        // Later copies leave the recalled form alone.
        r = put(*db, second);
        QVERIFY(r.entry.recalledAt.has_value());

        // A recall of a message never stored.
        r = put(*db, recalled(message(3, 102)));
        QVERIFY(r.inserted && !r.unread);
        QCOMPARE(conv(*db).latestKey, std::optional<QString>("message:1"));
    }

    void voiceAndDelivery()
    {
        auto db = fresh();
        put(*db, message(1, 100, 2, "voice"));
        QCOMPARE(runTask(db->entryByKey("message:1"))->played, std::optional<bool>(false));
        QVERIFY(runTask(db->markPlayed("message:1")));
        QVERIFY(!runTask(db->markPlayed("message:1")));
        QVERIFY(!runTask(db->markPlayed("missing")));
        put(*db, message(2, 101));
        QVERIFY(!runTask(db->markPlayed("message:2")));

        runTask(db->addLocalEntry(pending(kCmid, 200)));
        runTask(db->setDelivery("pending:" + kCmid, Delivery::failed, QStringLiteral("CHAT_SEND_EXPIRED")));
        auto e = *runTask(db->entryByKey("pending:" + kCmid));
        QCOMPARE(e.delivery, Delivery::failed);
        QCOMPARE(e.error, std::optional<QString>("CHAT_SEND_EXPIRED"));
        QCOMPARE(runTask(db->unsentEntries(kRoom)).size(), 1);
        runTask(db->setDelivery("pending:" + kCmid, Delivery::delivered));
        e = *runTask(db->entryByKey("pending:" + kCmid));
        QCOMPARE(e.delivery, Delivery::delivered);
        QCOMPARE(e.error, std::nullopt);
    }

    void deleteAndSealed()
    {
        auto db = fresh();
        QCOMPARE(runTask(db->deleteEntry("nothing", kMe)), std::nullopt);
        put(*db, message(1, 100));
        put(*db, message(2, 101));
        runTask(db->setLocalPath("message:2", QStringLiteral("/tmp/2")));
        QCOMPARE(runTask(db->deleteEntry("message:2", kMe)), std::optional<QString>("/tmp/2"));
        QCOMPARE(conv(*db).unread, 1);
        QCOMPARE(conv(*db).latestKey, std::optional<QString>("message:1"));

        put(*db, message(3, 102, 2, "sealed"));
        ChatEntry opened = message(3, 102);
        opened.body = "opened";
        runTask(db->replaceSealed(opened));
        QCOMPARE(runTask(db->entryByKey("message:3"))->body, QStringLiteral("opened"));
        QCOMPARE(runTask(db->entryRow("message:3"))->unread, std::optional<bool>(true));
        opened.body = "again";
        runTask(db->replaceSealed(opened)); // no longer sealed: nothing happens
        QCOMPARE(runTask(db->entryByKey("message:3"))->body, QStringLiteral("opened"));
    }

    void badJsonColumnReadsAsNone()
    {
        auto db = fresh();
        put(*db, message(1, 100));
        EntryRow bad = *runTask(db->entryRow("message:1"));
        bad.reply = QStringLiteral("{not json");
        bad.mentions = QStringLiteral("3,x,0");
        runTask(db->upsertEntryRow(bad));
        const auto window = runTask(db->run([](ChatTransaction &t) { return t.latestEntries(kRoom, 50); }));
        QCOMPARE(window.size(), 1);
        QVERIFY(!window[0].reply);
        QCOMPARE(window[0].mentions, (QList<std::int64_t>{3, -1, 0}));
    }

    void readMarkers()
    {
        auto db = fresh();
        for (int i = 1; i <= 5; ++i)
            put(*db, message(i, 100 + i));
        QVERIFY(!runTask(db->applyReadThrough(kRoom, 3, kMe)));
        QCOMPARE(conv(*db).unread, 2);
        QCOMPARE(runTask(db->readValue("read.applied.10")),
                 std::optional<QString>("{\"room_id\":10,\"message_id\":3}"));
        runTask(db->applyReadThrough(kRoom, 2, kMe)); // lower: the stored id stays
        QCOMPARE(runTask(db->readMarker(kRoom)), 3);
        runTask(db->putValue("read.pending.10", "{\"room_id\":10,\"message_id\":4}"));
        QVERIFY(!runTask(db->applyReadThrough(kRoom, 0, kMe)));
        QCOMPARE(conv(*db).unread, 1);
        // Entries at or below the marker arrive read.
        QVERIFY(!put(*db, message(4, 200)).unread);
        runTask(db->markRoomRead(kRoom));
        QCOMPARE(conv(*db).unread, 0);
        runTask(db->markRoomRead(99));
        QCOMPARE(runTask(db->run([](ChatTransaction &t) { return t.conversationRoomIds(); })),
                 QList<std::int64_t>{kRoom});
    }

    void readableThrough()
    {
        auto db = fresh();
        put(*db, message(1, 100));
        put(*db, message(2, 101));
        put(*db, message(3, 102, 2, "sealed"));
        put(*db, message(4, 103));
        runTask(db->putValue("read.applied.10", "{\"room_id\":10,\"message_id\":2}"));
        QCOMPARE(runTask(db->readableThrough(kRoom)), 2);
        QVERIFY(runTask(db->hasSealedAfter(kRoom, 2)));
        QVERIFY(!runTask(db->hasSealedAfter(kRoom, 3)));
        runTask(db->replaceSealed(message(3, 102)));
        QCOMPARE(runTask(db->readableThrough(kRoom)), 4);
        QCOMPARE(runTask(db->readableThrough(77)), 0);
    }

    void classifyOldRows_data()
    {
        QTest::addColumn<int>("storedCount");
        QTest::addColumn<QStringList>("unreadKeys");
        QTest::newRow("two of three") << 2 << QStringList{"message:2", "message:3"};
        QTest::newRow("count below flagged") << 0 << QStringList{};
    }
    void classifyOldRows()
    {
        QFETCH(int, storedCount);
        QFETCH(QStringList, unreadKeys);
        auto db = fresh();
        runTask(db->transaction([&](ChatTransaction &t) {
            for (int i = 1; i <= 3; ++i) {
                EntryRow r;
                r.entryKey = QStringLiteral("message:%1").arg(i);
                r.roomId = kRoom;
                r.messageId = i;
                r.userId = 2;
                r.kind = "text";
                r.timestamp = 100 + i;
                r.sortId = i;
                t.upsertEntryRow(r); // unread stays NULL, as in files from before the column
            }
            EntryRow own;
            own.entryKey = "message:9";
            own.roomId = kRoom;
            own.messageId = 9;
            own.userId = kMe;
            own.kind = "text";
            own.timestamp = 200;
            own.sortId = 9;
            t.upsertEntryRow(own);
            ConversationRow c;
            c.roomId = kRoom;
            c.unread = storedCount;
            t.putConversation(c);
        }));
        runTask(db->classifyUnread(kRoom, kMe));
        QStringList flagged;
        QStringList nulls;
        for (const char *key : {"message:1", "message:2", "message:3", "message:9"}) {
            const auto row = *runTask(db->entryRow(key));
            if (row.unread == true)
                flagged << key;
            if (!row.unread)
                nulls << key;
        }
        QCOMPARE(flagged, unreadKeys);
        QVERIFY(nulls.isEmpty());
    }

    void recountWithoutUser()
    {
        auto db = fresh();
        ChatEntry e = message(1, 100);
        e.mentions = {0};
        put(*db, e, false, false, true);
        QVERIFY(conv(*db).mentioned);
        QVERIFY(!runTask(db->recountUnread(kRoom, std::nullopt)));
        QVERIFY(conv(*db).mentioned);
        runTask(db->applyReadThrough(kRoom, 1, kMe));
        QVERIFY(!conv(*db).mentioned);
    }

    void conversationState()
    {
        auto db = fresh();
        runTask(db->saveDraft(kRoom, ""));
        QCOMPARE(runTask(db->run([](ChatTransaction &t) { return t.conversationRoomIds(); })).size(), 0);
        runTask(db->saveDraft(kRoom, "hello"));
        QCOMPARE(conv(*db).draft, QStringLiteral("hello"));
        runTask(db->hideConversation(kRoom));
        QVERIFY(conv(*db).hidden);
        runTask(db->markUnread(kRoom));
        QVERIFY(conv(*db).manualUnread && !conv(*db).hidden);
        put(*db, message(1, 100), false, true);
        QVERIFY(!conv(*db).manualUnread);
        runTask(db->reconcileUnread(kMe));
        QVERIFY(runTask(db->readValue("read.applied.10")).has_value());
    }

    // Each conversation write of the chat list, on a room with and without a stored row:
    // only its own columns change, the entries stay as they are.
    void conversationWrites_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<bool>("storedHidden");
        QTest::addColumn<bool>("rowExists");
        QTest::addColumn<bool>("hidden");
        QTest::addColumn<bool>("manualUnread");
        QTest::addColumn<QString>("draft");
        // op            stored storedHidden  exists hidden manual draft
        QTest::newRow("hide stored") << "hide" << true << false << true << true << false << "kept";
        QTest::newRow("hide new") << "hide" << false << false << true << true << false << "";
        QTest::newRow("unread hidden") << "unread" << true << true << true << false << true << "kept";
        QTest::newRow("unread new") << "unread" << false << false << true << false << true << "";
        QTest::newRow("draft changed") << "draft" << true << true << true << true << false << "new text";
        QTest::newRow("draft new") << "draft" << false << false << true << false << false << "new text";
        QTest::newRow("draft same") << "same draft" << true << false << true << false << false << "kept";
        QTest::newRow("empty draft new") << "empty draft" << false << false << false << false << false << "";
    }

    void conversationWrites()
    {
        QFETCH(QString, op);
        QFETCH(bool, stored);
        QFETCH(bool, storedHidden);
        QFETCH(bool, rowExists);
        QFETCH(bool, hidden);
        QFETCH(bool, manualUnread);
        QFETCH(QString, draft);
        auto db = fresh();
        ConversationRow before;
        before.roomId = kRoom;
        if (stored) {
            put(*db, message(1, 100)); // one unread entry, the latest
            before = conv(*db);
            before.hidden = storedHidden;
            before.clearedAt = 50;
            before.draft = "kept";
            runTask(db->putConversation(before));
            QCOMPARE(conv(*db), before);
        }
        if (op == "hide")
            runTask(db->hideConversation(kRoom));
        else if (op == "unread")
            runTask(db->markUnread(kRoom));
        else if (op == "draft")
            runTask(db->saveDraft(kRoom, "new text"));
        else if (op == "same draft")
            runTask(db->saveDraft(kRoom, "kept"));
        else
            runTask(db->saveDraft(kRoom, ""));
        const auto rooms = runTask(db->run([](ChatTransaction &t) { return t.conversationRoomIds(); }));
        QCOMPARE(rooms.contains(kRoom), rowExists);
        ConversationRow expected = before;
        expected.hidden = hidden;
        expected.manualUnread = manualUnread;
        expected.draft = draft;
        QCOMPARE(conv(*db), expected);
        if (stored) { // the entry keeps its unread flag
            QCOMPARE(runTask(db->recountUnread(kRoom, kMe)), false);
            QCOMPARE(conv(*db).unread, 1);
        }
    }

    // putConversation replaces the whole row: a null latest key clears the stored one.
    void putConversationWritesWholeRow()
    {
        auto db = fresh();
        ConversationRow row;
        row.roomId = kRoom;
        row.unread = 4;
        row.manualUnread = true;
        row.mentioned = true;
        row.latestKey = QStringLiteral("message:9");
        row.hidden = true;
        row.clearedAt = 77;
        row.draft = QStringLiteral("draft");
        runTask(db->putConversation(row));
        QCOMPARE(conv(*db), row);
        ConversationRow cleared;
        cleared.roomId = kRoom;
        runTask(db->putConversation(cleared));
        QCOMPARE(conv(*db), cleared);
        QVERIFY(!conv(*db).latestKey.has_value());
        // A summary of the row names no latest entry.
        const auto list = runTask(db->run([](ChatTransaction &t) { return t.summaries(); }));
        QCOMPARE(list.size(), 1);
        QVERIFY(!list.first().latest.has_value());
    }

    void windowsAndOrder()
    {
        auto db = fresh();
        ChatEntry a = message(1, 100), b = message(2, 100), c = message(3, 100), d = message(4, 101);
        b.rank = 1;
        c.rank = 1;
        for (const auto &e : {d, c, b, a})
            put(*db, e);
        auto keys = [](const QList<ChatEntry> &list) {
            QStringList out;
            for (const auto &e : list)
                out << e.entryKey;
            return out;
        };
        auto run = [&](auto fn) { return keys(runTask(db->run(fn))); };
        QCOMPARE(run([](ChatTransaction &t) { return t.latestEntries(kRoom, 3); }),
                 (QStringList{"message:2", "message:3", "message:4"}));
        const EntryAnchor at{100, 1, 2};
        QCOMPARE(run([&](ChatTransaction &t) { return t.entriesUpTo(kRoom, at, 10); }),
                 (QStringList{"message:2", "message:1"}));
        QCOMPARE(run([&](ChatTransaction &t) { return t.entriesAfter(kRoom, at, 10); }),
                 (QStringList{"message:3", "message:4"}));
    }

    void searches_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("percent at end") << "50%" << QStringList{"message:1"};
        QTest::newRow("underscore") << "a_b" << QStringList{"message:3"};
        QTest::newRow("backslash") << "c\\d" << QStringList{"message:4"};
        QTest::newRow("ascii case") << "HELLO" << QStringList{"message:5"};
    }
    void searches()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, found);
        auto db = fresh();
        const QStringList bodies = {"50% off", "500 off", "a_b", "c\\d", "hello"};
        for (int i = 0; i < bodies.size(); ++i) {
            ChatEntry e = message(i + 1, 100 + i);
            e.body = bodies[i];
            put(*db, e);
        }
        ChatEntry acb = message(20, 99);
        acb.body = "aXb";
        put(*db, acb);
        QStringList keys;
        EntrySearch search;
        search.text = text;
        for (const auto &e : runTask(db->searchEntries(kRoom, search)))
            keys << e.entryKey;
        QCOMPARE(keys, found);
        keys.clear();
        for (const auto &e : runTask(db->searchAllText(text)))
            keys << e.entryKey;
        QCOMPARE(keys, found);
    }

    void searchLimitsAndTimes()
    {
        auto db = fresh();
        runTask(db->transaction([](ChatTransaction &t) {
            for (int i = 1; i <= 120; ++i)
                t.putEntry(message(i, 1000 + i, 2, i % 2 ? "image" : "text"), false, false);
        }));
        EntrySearch s;
        s.limit = 0;
        QCOMPARE(runTask(db->searchEntries(kRoom, s)).size(), 1);
        s.limit = 500;
        QCOMPARE(runTask(db->searchEntries(kRoom, s)).size(), 100);
        s.limit = 50;
        s.from = 1010;
        s.until = 1020;
        const auto window = runTask(db->searchEntries(kRoom, s));
        QCOMPARE(window.size(), 10);
        QCOMPARE(window.first().timestamp, 1019);
        QCOMPARE(window.last().timestamp, 1010);
        const auto media = runTask(db->recentMedia(kRoom));
        QCOMPARE(media.size(), 60);
        QVERIFY(media.first().timestamp < media.last().timestamp);
    }

    void watchesFollowTheirRoom()
    {
        auto db = fresh();
        put(*db, message(1, 100));
        QList<QList<ChatEntry>> emitted;
        QList<QList<ConversationSummary>> summaries;
        auto sub = db->watchLatestEntries(kRoom, 50).listen([&](const QList<ChatEntry> &v) { emitted << v; });
        auto sum = db->watchSummaries().stream().listen(
            [&](const QList<ConversationSummary> &v) { summaries << v; });
        QTRY_COMPARE(emitted.size(), 1);
        QTRY_COMPARE(summaries.size(), 1);
        put(*db, message(2, 101, 2, "text", 11)); // another room
        QTRY_COMPARE(summaries.size(), 2);
        QCOMPARE(emitted.size(), 1);
        put(*db, message(3, 102));
        QTRY_COMPARE(emitted.size(), 2);
        QCOMPARE(emitted[1].size(), 2);
        // A dangling latest key gives no latest entry.
        runTask(db->transaction([](ChatTransaction &t) {
            auto q = t.conversationRow(kRoom);
            q.latestKey = QStringLiteral("message:404");
            t.putConversation(q);
        }));
        QTRY_COMPARE(summaries.size(), 4);
        QCOMPARE(summaries.last().size(), 2);
        QVERIFY(!summaries.last()[0].latest);
        QCOMPARE(summaries.last()[1].latest->entryKey, QStringLiteral("message:2"));
    }

    // A message and its forward in another room share "received/<source>_<name>"; the
    // file is handed out for deletion only by the last row that shows it.
    void sharedFileGoesWithItsLastRow_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("delete") << "delete";
        QTest::newRow("recall") << "recall";
        QTest::newRow("clear") << "clear";
    }
    void sharedFileGoesWithItsLastRow()
    {
        QFETCH(QString, how);
        auto db = fresh();
        const QString shared = QStringLiteral("/account/received/1_photo.png");
        const ChatEntry original = message(1, 100, 2, "image");
        const ChatEntry forward = message(2, 101, 3, "image", kRoom + 1);
        const ChatEntry again = message(3, 102, 3, "image", kRoom + 1); // same room, same file
        for (const ChatEntry &e : {original, forward, again}) {
            put(*db, e);
            runTask(db->setLocalPath(e.entryKey, shared));
        }
        auto release = [&](const ChatEntry &e) -> QStringList {
            if (how == "delete") {
                const auto path = runTask(db->deleteEntry(e.entryKey, kMe));
                return path ? QStringList{*path} : QStringList{};
            }
            if (how == "recall") {
                const auto path = put(*db, recalled(e)).releasedPath;
                return path ? QStringList{*path} : QStringList{};
            }
            return runTask(db->clearRoom(e.roomId)).attachments;
        };
        QCOMPARE(release(original), QStringList{});
        if (how != "clear")
            QCOMPARE(release(forward), QStringList{});
        // Clearing a room names a file its rows share once.
        QCOMPARE(release(again), QStringList{shared});
    }

    // A message whose time cannot be shown is kept, but never shows as the room's latest over
    // one whose time can, whichever arrives first; alone it is still the latest.
    void unshowableTimeNeverTakesTheLatestPlace()
    {
        auto db = fresh();
        constexpr std::int64_t kFar = std::numeric_limits<std::int64_t>::max();
        put(*db, message(1, kFar));
        QCOMPARE(conv(*db).latestKey, std::optional<QString>(QStringLiteral("message:1")));
        put(*db, message(2, 1'700'000'000));
        QCOMPARE(conv(*db).latestKey, std::optional<QString>(QStringLiteral("message:2")));
        put(*db, message(3, -5));
        put(*db, message(4, kFar - 1));
        QCOMPARE(conv(*db).latestKey, std::optional<QString>(QStringLiteral("message:2")));
        QVERIFY(runTask(db->entryByKey(QStringLiteral("message:4"))));
        QCOMPARE(conv(*db).unread, 4);

        // When the latest one is recalled, the next is picked the same way.
        put(*db, message(5, 1'600'000'000));
        put(*db, recalled(message(2, 1'700'000'000)));
        QCOMPARE(conv(*db).latestKey, std::optional<QString>(QStringLiteral("message:5")));
        put(*db, recalled(message(5, 1'600'000'000)));
        QCOMPARE(conv(*db).latestKey, std::optional<QString>(QStringLiteral("message:1")));
        put(*db, message(7, 1'400'000'000));
        QCOMPARE(conv(*db).latestKey, std::optional<QString>(QStringLiteral("message:7")));
    }

    void entryAtTheReadMarkerIsRead()
    {
        auto db = fresh();
        runTask(db->applyReadThrough(kRoom, 5, kMe));
        QVERIFY(!put(*db, message(5, 100)).unread);
        QVERIFY(put(*db, message(6, 101)).unread);
        QCOMPARE(conv(*db).unread, 1);
    }

    void releasedFilesStayInsideAccountFolder()
    {
        QTemporaryDir account;
        QTemporaryDir outside;
        const QString inside = account.filePath("received/a.png");
        QDir(account.path()).mkpath("received");
        for (const QString &p : {inside, outside.filePath("b.png")}) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        QVERIFY(!deleteReleasedFile(account.path(), outside.filePath("b.png")));
        QVERIFY(!deleteReleasedFile(account.path(), account.filePath("received/../../") +
                                                        QFileInfo(outside.path()).fileName() + "/b.png"));
        QVERIFY(QFile::exists(outside.filePath("b.png")));
        QVERIFY(deleteReleasedFile(account.path(), inside));
        QVERIFY(!QFile::exists(inside));
    }
};

QTEST_GUILESS_MAIN(TestChatEntries)
#include "tst_chat_entries.moc"
