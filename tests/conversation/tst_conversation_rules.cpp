/*
 * Checks the rules behind a conversation page without showing any UI: which entries are loaded,
 * how they become rows, and what names, cards, banners and inputs result. Most checks build plain
 * values in memory and pass them to static or free functions, then compare the return value. The
 * row checks feed ascending entry lists to a MessageListModel and read back its roles and signals,
 * with rows running newest first. Many cases come as tables, where a slot ending in _data supplies
 * the rows for the slot of the same name. Entries share one set of helpers, so ids, keys and
 * timestamps agree from test to test.
 */
#include "core/config/app_config.h"
#include "data/chat_models.h"
#include "data/entry_keys.h"
#include "pages/conversation_page/conversation_header.h"
#include "pages/conversation_page/conversation_people.h"
#include "pages/conversation_page/message_list_model.h"
#include "pages/conversation_page/message_window_model.h"
#include "realtime/realtime_socket.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;

namespace {

// Builds a text entry in room 8001 whose messageId, sortId and key all come from the same id, so
// entry(5, t) has the key "message:5" and the body "m5". The default user 2 matters to callers:
// flashAndRead takes user 2 as the reader's own id, and the application card row expects 2 as its
// id.
ChatEntry entry(qint64 id, qint64 timestamp, qint64 user = 2)
{
    ChatEntry e;
    e.entryKey = messageEntryKey(id);
    e.messageId = id;
    e.roomId = 8001;
    e.userId = user;
    e.kind = QStringLiteral("text");
    e.body = QStringLiteral("m%1").arg(id);
    e.timestamp = timestamp;
    e.sortId = id;
    return e;
}

// Returns entries in ascending order, oldest first. The timestamp depends on the id and not on the
// position in the list, so entry 5 has the time 1'700'000'050 in both run(1, 50) and run(2, 50).
// Overlapping runs therefore hold identical entries, which newEntryIsAnInsert needs to see only
// the ends change. The default step of 10 s stays far below the 300 s that brings a separator.
QList<ChatEntry> run(int from, int count, qint64 step = 10)
{
    QList<ChatEntry> list;
    for (int i = 0; i < count; ++i)
        list.append(entry(from + i, 1'700'000'000 + (from + i) * step));
    return list;
}

// Lists the keys in row order, so first() is the newest entry and last() the oldest.
QStringList keysOf(const MessageListModel &model)
{
    QStringList keys;
    for (int i = 0; i < model.rowCount(); ++i)
        keys.append(model.data(model.index(i), MessageListModel::EntryKeyRole).toString());
    return keys;
}

} // namespace

// Qt Test finds the tests through the meta-object, so each test must stay a private slot. A _data
// slot is not a test itself: it runs before its partner, which then runs once per row. The values
// of a row must follow the order and the exact types of its addColumn calls, which is why whole
// numbers appear as 4900.0 for double columns and as qint64(0) for qint64 ones.
class TestConversationRules : public QObject {
    Q_OBJECT
private slots:
    // The limit grows by 50 when two things hold: the offset is less than 600 from the oldest
    // edge, and the loaded entries have reached the current limit. At 4500 the distance is 5000 -
    // 4500 = 500, so 50 becomes 100; at 4400 it is exactly 600 and nothing happens.
    void windowGrowth_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("loaded");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("grown"); // 0: unchanged
        // Extents: newest edge 0, oldest edge 5000.
        QTest::newRow("40 entries never grow") << 4900.0 << 40 << 50 << 0;
        QTest::newRow("50 near the top grow to 100") << 4500.0 << 50 << 50 << 100;
        QTest::newRow("exactly 600 away waits") << 4400.0 << 50 << 50 << 0;
        QTest::newRow("far from the top waits") << 1000.0 << 50 << 50 << 0;
        // The wait stops repeated growth: once 100 were asked for, further scroll events with 50
        // still loaded must not raise the limit again before the larger list arrives.
        QTest::newRow("100 asked, 50 still shown: waits") << 4900.0 << 50 << 100 << 0;
        QTest::newRow("100 arrived: grows again") << 4900.0 << 100 << 100 << 150;
    }
    void windowGrowth()
    {
        QFETCH(double, offset);
        QFETCH(int, loaded);
        QFETCH(int, limit);
        QFETCH(int, grown);
        // The braces hold the offset, the lowest extent and the highest extent, in that order.
        const auto next = MessageWindowModel::grownLimit({offset, 0, 5000}, loaded, limit);
        // An empty result means no change and is mapped to 0, which is no valid limit and so can
        // stand for it in the table.
        QCOMPARE(next.value_or(0), grown);
    }

    // Each side of a window grows on its own, by 50, when its edge is near and its list is full.
    // Offset 2500 is 500 from the oldest edge at 3000, so older goes from 30 to 80; offset -1500
    // is 500 from the newest edge at -2000, so newer does.
    void windowSides_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("olderCount"); // -1: still loading
        QTest::addColumn<int>("newerCount");
        QTest::addColumn<int>("older");
        QTest::addColumn<int>("newer");
        // Window of 30/30; extents -2000 (newest) to 3000 (oldest).
        QTest::newRow("near the oldest edge, full") << 2500.0 << 30 << 30 << 80 << 30;
        QTest::newRow("near the newest edge, full") << -1500.0 << 30 << 30 << 30 << 80;
        // Only 4 of the 30 requested newer entries came back, so there are no more to load and a
        // larger request would gain nothing.
        QTest::newRow("near the newest edge, short") << -1500.0 << 30 << 4 << 30 << 30;
        // Offset 0 is 2000 from the newest edge and 3000 from the oldest, so neither side grows
        // here. Growth of both sides at once is checked with tighter extents at the end of
        // windowSides().
        QTest::newRow("both edges in one event") << 0.0 << 30 << 30 << 30 << 30;
        // The offset is near the oldest edge, but a list still loading counts as 0 entries, not as
        // full, so older stays at 30 until the data is there.
        QTest::newRow("missing list counts as empty") << 2500.0 << -1 << 30 << 30 << 30;
    }
    void windowSides()
    {
        QFETCH(double, offset);
        QFETCH(int, olderCount);
        QFETCH(int, newerCount);
        QFETCH(int, older);
        QFETCH(int, newer);
        const MessageWindow window{QStringLiteral("message:9"), {1, 0, 9}, 30, 30};
        // Turns the table's -1 into an empty optional, the form in which grownWindow receives a
        // list that has not loaded.
        const auto count = [](int n) { return n < 0 ? std::nullopt : std::optional<int>(n); };
        const auto grown =
            MessageWindowModel::grownWindow(window, {offset, -2000, 3000}, count(olderCount), count(newerCount));
        // No growth yields an empty optional; falling back to the original window lets one set of
        // comparisons serve changed and unchanged rows.
        const MessageWindow result = grown.value_or(window);
        QCOMPARE(result.older, older);
        QCOMPARE(result.newer, newer);
        // Growing must keep the window on the same anchor entry.
        QCOMPARE(result.key, window.key);
        // Both sides near at once (a short window inside a tall viewport).
        const auto both = MessageWindowModel::grownWindow(window, {0, -100, 100}, 30, 30);
        // With extents of -100 and 100, offset 0 is 100 from either edge, and both lists are full
        // at 30, so one call has to raise both sides to 80.
        QVERIFY(both && both->older == 80 && both->newer == 80);
    }

    // A window gives way to the plain latest list when the offset is within 1 px of the newest
    // edge (-400) and the newer side is short, meaning it already reaches the newest entry. The
    // limit is the number of entries shown, but at least 50: 30 + 4 = 34 becomes 50, while 80 + 25
    // = 105 stays 105, so no shown entry drops out.
    void backToLatest_data()
    {
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("olderCount");
        QTest::addColumn<int>("newerCount");
        QTest::addColumn<int>("limit"); // 0: stays in the window
        QTest::newRow("5th-newest: at the newest edge") << -400.0 << 30 << 4 << 50;
        QTest::newRow("within 1 px of the edge") << -399.0 << 30 << 4 << 50;
        QTest::newRow("above the edge") << -390.0 << 30 << 4 << 0;
        // A full newer side may have further entries behind it, so the bottom of this window need
        // not be the latest entry and the switch has to wait.
        QTest::newRow("newer side is full") << -400.0 << 30 << 30 << 0;
        QTest::newRow("grown window keeps what was shown") << -400.0 << 80 << 25 << 105;
    }
    void backToLatest()
    {
        QFETCH(double, offset);
        QFETCH(int, olderCount);
        QFETCH(int, newerCount);
        QFETCH(int, limit);
        // The window's older limit must fit the row: 80 for the row with 80 older entries, 30 for
        // the others.
        MessageWindow window{QStringLiteral("message:9"), {1, 0, 9}, olderCount >= 80 ? 80 : 30, 30};
        const auto at = MessageWindowModel::limitAtNewestEdge(window, {offset, -400, 2000}, olderCount, newerCount);
        QCOMPARE(at.value_or(0), limit);
        // While the older list is still loading there is no count to base a limit on, so even an
        // offset exactly at the edge gives no result.
        QVERIFY(!MessageWindowModel::limitAtNewestEdge(window, {-400, -400, 2000}, std::nullopt, newerCount));
    }

    // Covers an anchor near the start of the room, with too little above it to fill the viewport.
    // Kind 0 does nothing, 1 moves to the offset in "to", and 2 changes to the latest entries with
    // "limit". The highest extent of -500 is the older part minus the viewport, 100 - 600.
    void fill_data()
    {
        QTest::addColumn<int>("olderCount");
        QTest::addColumn<int>("newerCount");
        QTest::addColumn<double>("maxExtent");
        QTest::addColumn<double>("minExtent");
        QTest::addColumn<double>("offset");
        QTest::addColumn<int>("kind");
        QTest::addColumn<double>("to");
        QTest::addColumn<int>("limit");
        // Viewport 600 px, older part 100 px (the first entry of the room), extent -500.
        QTest::newRow("older side full: nothing") << 30 << 30 << -500.0 << -2000.0 << 0.0 << 0 << 0.0 << 0;
        // A highest extent above 0 means older content already reaches past the top of the
        // viewport, so there is no gap to close.
        QTest::newRow("content above the viewport") << 1 << 30 << 10.0 << -2000.0 << 0.0 << 0 << 0.0 << 0;
        QTest::newRow("first entry to the top") << 1 << 30 << -500.0 << -2000.0 << 0.0 << 1 << -500.0 << 0;
        // The offset already equals the target of -500. Reporting a move again would repeat the
        // same correction on every pass.
        QTest::newRow("already at the top") << 1 << 30 << -500.0 << -2000.0 << -500.0 << 0 << 0.0 << 0;
        // The lowest extent, -300, lies above the highest, -500, so no offset can fill the
        // viewport. The newer side is short with 12 of 30, so the window already reaches the
        // newest entry and the latest list can replace it, with the minimum limit of 50.
        QTest::newRow("cannot fill, nothing newer missing") << 1 << 12 << -500.0 << -300.0 << 0.0 << 2 << 0.0 << 50;
        // The same extents with a full newer side: more entries may follow, so the latest list
        // might not connect to the window and nothing is done.
        QTest::newRow("cannot fill, newer side full") << 1 << 30 << -500.0 << -300.0 << 0.0 << 0 << 0.0 << 0;
    }
    void fill()
    {
        QFETCH(int, olderCount);
        QFETCH(int, newerCount);
        QFETCH(double, maxExtent);
        QFETCH(double, minExtent);
        QFETCH(double, offset);
        QFETCH(int, kind);
        QFETCH(double, to);
        QFETCH(int, limit);
        const MessageWindow window{QStringLiteral("message:1"), {1, 0, 1}, 30, 30};
        // The last two arguments are the height of the older part, 100, and of the viewport, 600.
        const WindowFill fill =
            MessageWindowModel::fill(window, {offset, minExtent, maxExtent}, olderCount, newerCount, 100, 600);
        // The kind is compared by its number, so reordering the enum's values breaks the table
        // above.
        QCOMPARE(static_cast<int>(fill.kind), kind);
        QCOMPARE(fill.offset, to);
        QCOMPARE(fill.limit, limit);
    }

    // A jump centres a window of 30 older and 30 newer entries on the target. Its position is made
    // of timestamp, rank and id, and rank is set to 2 here so that a dropped or swapped part would
    // show up in the comparison.
    void jumpTargets()
    {
        ChatEntry e = entry(5, 1'700'000'050);
        e.rank = 2;
        const auto window = MessageWindowModel::jumpWindow(e, 8001);
        QVERIFY(window);
        QCOMPARE(*window, (MessageWindow{QStringLiteral("message:5"), {1'700'000'050, 2, 5}, 30, 30}));
        QVERIFY(!MessageWindowModel::jumpWindow(e, 8002));          // another room
        QVERIFY(!MessageWindowModel::jumpWindow(std::nullopt, 8001)); // not in the store
    }

    // A separator belongs to the first visible entry and to one that comes 300 s or more after the
    // visible entry before it; 299 s is still too close. Recalled entries get no row, so the
    // expected list can be shorter than the gaps: with 200 + 200 s around a recalled entry, two
    // rows remain, 400 s apart, and both have a separator.
    void visibleRows_data()
    {
        QTest::addColumn<QList<qint64>>("gaps");     // seconds after the previous entry
        QTest::addColumn<QList<bool>>("recalled");
        QTest::addColumn<QList<bool>>("separators"); // per visible entry, ascending
        QTest::newRow("299 s share one") << QList<qint64>{0, 299} << QList<bool>{false, false}
                                         << QList<bool>{true, false};
        QTest::newRow("300 s get two") << QList<qint64>{0, 300} << QList<bool>{false, false}
                                       << QList<bool>{true, true};
        // 200 + 200 s around a recalled entry: the gap is measured between visible neighbours.
        QTest::newRow("across a recalled entry") << QList<qint64>{0, 200, 200} << QList<bool>{false, true, false}
                                                 << QList<bool>{true, true};
        QTest::newRow("only recalled entries") << QList<qint64>{0, 10} << QList<bool>{true, true} << QList<bool>{};
    }
    void visibleRows()
    {
        QFETCH(QList<qint64>, gaps);
        QFETCH(QList<bool>, recalled);
        QFETCH(QList<bool>, separators);
        QList<ChatEntry> list;
        qint64 t = 1'700'000'000;
        for (int i = 0; i < gaps.size(); ++i) {
            t += gaps[i];
            ChatEntry e = entry(i + 1, t);
            // Setting recalledAt is what marks an entry as recalled; entry() leaves it unset.
            if (recalled[i])
                e.recalledAt = t + 1;
            list.append(e);
        }
        MessageListModel model;
        // The tester watches the model's signals and indexes while it changes and reports a broken
        // model contract as a test failure, so it has to be attached before the first setLatest.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLatest(list);
        QCOMPARE(model.rowCount(), separators.size());
        for (int i = 0; i < separators.size(); ++i) {
            // Rows run newest first.
            const QModelIndex at = model.index(static_cast<int>(separators.size()) - 1 - i);
            QCOMPARE(!model.data(at, MessageListModel::SeparatorRole).toString().isEmpty(), separators[i]);
        }
    }

    // A new list must reach the view as row changes and not as a reset, because a reset makes a
    // view drop its rows and its state. The spies are created after the first setLatest, so the
    // initial load is not counted.
    void newEntryIsAnInsert()
    {
        MessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setLatest(run(1, 50));
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removes(&model, &QAbstractItemModel::rowsRemoved);
        // The latest 50 move on by one: the newest row is inserted at the bottom (row 0), then
        // the oldest leaves at the top.
        model.setLatest(run(2, 50));
        QCOMPARE(resets.count(), 0);
        QCOMPARE(inserts.count(), 1);
        QCOMPARE(inserts.at(0).at(1).toInt(), 0);
        QCOMPARE(inserts.at(0).at(2).toInt(), 0);
        QCOMPARE(removes.count(), 1);
        // With the new row in place there are 51 rows, so the oldest one sits at row 50. Removing
        // before inserting would report row 49 instead.
        QCOMPARE(removes.at(0).at(1).toInt(), 50); // after the insert
        QCOMPARE(keysOf(model).first(), QStringLiteral("message:51"));
        // Growing older: appended at the top only.
        inserts.clear();
        // Entry 1 returns and entry 51 stays, so the 50 rows present keep their places and the
        // only insert is at row 50.
        model.setLatest(run(1, 51));
        QCOMPARE(inserts.count(), 1);
        QCOMPARE(inserts.at(0).at(1).toInt(), 50);
        QCOMPARE(resets.count(), 0);
    }

    // The two lists of a window run outwards from the anchor: older is newest first and includes
    // the anchor, newer is ascending. The model joins them into one newest-first order, so the 4
    // newer entries take rows 0 to 3 and the anchor lands on row 4.
    void windowRowsAndAnchor()
    {
        MessageListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QList<ChatEntry> older = run(1, 10);
        std::reverse(older.begin(), older.end()); // newest first, the anchor (10) first
        model.setWindow(QStringLiteral("message:10"), older, run(11, 4));
        QCOMPARE(model.rowCount(), 14);
        QCOMPARE(model.anchorRow(), 4);
        QVERIFY(model.data(model.index(4), MessageListModel::AnchorRole).toBool());
        QCOMPARE(keysOf(model).first(), QStringLiteral("message:14"));
        QCOMPARE(keysOf(model).last(), QStringLiteral("message:1"));
    }

    // Read state compares the message id with the peer's mark, inclusively: with peerRead at 3,
    // message 3 is read and message 4 is not. It applies here because the entries belong to user
    // 2, who is also "me".
    void flashAndRead()
    {
        MessageListModel model;
        model.setLatest(run(1, 5));
        ListPeople people;
        people.me = 2;
        people.peerRead = 3;
        model.setPeople(people);
        // Own entries with a message id up to the peer's mark read as read.
        QVERIFY(model.data(model.index(model.rowOfKey("message:3")), MessageListModel::ReadRole).toBool());
        QVERIFY(!model.data(model.index(model.rowOfKey("message:4")), MessageListModel::ReadRole).toBool());
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setFlashKey(QStringLiteral("message:2"));
        // No row was highlighted before, so only the newly highlighted one changes and a single
        // signal is enough.
        QCOMPARE(changed.count(), 1);
        // The same key again (a second jump within the highlight) changes nothing.
        model.setFlashKey(QStringLiteral("message:2"));
        QCOMPARE(changed.count(), 1);
        QVERIFY(model.data(model.index(model.rowOfKey("message:2")), MessageListModel::FlashRole).toBool());
    }

    // A name is looked up in the contacts first, then in the group, and then the passed fallback
    // is used. User 4 shows the contact's remark although the group has a name for him, user 3
    // shows the second of the member's two names, and user 5, found in neither, gets "x".
    void namesAndAvatars()
    {
        GroupDetails group;
        group.id = 9001;
        group.members = {GroupMember{3, QStringLiteral("陈婉清"), QStringLiteral("婉清"), QStringLiteral("https://a/3.png"),
                                     QStringLiteral("member"), false},
                         GroupMember{4, QStringLiteral("何家乐"), QString(), QString(), QStringLiteral("member"), false}};
        QHash<qint64, Contact> friends;
        Contact c;
        c.peerId = 4;
        c.remark = QStringLiteral("家乐");
        c.avatar = QStringLiteral("https://c/4.png");
        friends.insert(4, c);
        QCOMPARE(displayNameFor(4, friends, QStringLiteral("x"), &group), QStringLiteral("家乐"));
        QCOMPARE(displayNameFor(3, friends, QStringLiteral("x"), &group), QStringLiteral("婉清"));
        QCOMPARE(displayNameFor(5, friends, QStringLiteral("x"), &group), QStringLiteral("x"));

        MessageListModel model;
        ListPeople people;
        people.me = 1;
        people.roomKind = QStringLiteral("group");
        people.friends = friends;
        people.group = group;
        people.people.insert(5, Person{QStringLiteral("路人"), QStringLiteral("https://p/5.png")});
        // Set before the entries here and after them in flashAndRead, so the roles must come out
        // right in either order.
        model.setPeople(people);
        model.setLatest({entry(1, 100, 3), entry(2, 110, 4), entry(3, 120, 5), entry(4, 130, 1)});
        const auto at = [&](const char *key, int role) { return model.data(model.index(model.rowOfKey(key)), role); };
        // Each avatar comes from a different source: the group member for user 3, the contact for
        // user 4, whose group avatar is empty, and the separate people table for user 5, who is in
        // neither.
        QCOMPARE(at("message:1", MessageListModel::AvatarUrlRole).toString(), QStringLiteral("https://a/3.png"));
        QCOMPARE(at("message:2", MessageListModel::AvatarUrlRole).toString(), QStringLiteral("https://c/4.png"));
        QCOMPARE(at("message:3", MessageListModel::AvatarUrlRole).toString(), QStringLiteral("https://p/5.png"));
        QCOMPARE(at("message:1", MessageListModel::SenderNameRole).toString(), QStringLiteral("婉清"));
        // Own entries carry no sender name.
        QCOMPARE(at("message:4", MessageListModel::SenderNameRole).toString(), QString());
    }

    // After a voice entry, the following entries known to be unplayed are queued in ascending
    // order. Starting from index 0, message 2 is skipped as played and message 4 as unknown, which
    // leaves 3 and 5. Unknown therefore must not be treated like false.
    void voiceQueue()
    {
        QList<ChatEntry> list = run(1, 5);
        for (ChatEntry &e : list)
            e.kind = QStringLiteral("voice");
        list[1].played = true;
        list[2].played = false;
        list[3].played = std::nullopt; // unknown: left out
        list[4].played = false;
        const QList<ChatEntry> queue = voiceQueueAfter(list, 0);
        QCOMPARE(queue.size(), 2);
        QCOMPARE(queue[0].entryKey, QStringLiteral("message:3"));
        QCOMPARE(queue[1].entryKey, QStringLiteral("message:5"));
    }

    // The meaning of text and id depends on the kind: a title for a record, a URL for a web link,
    // a name and peer id for a person. Content that does not fit its type gives None with both
    // fields empty, as for a record with no items or one malformed item, or a red packet whose id
    // is a string.
    void cardActions_data()
    {
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("id");
        QTest::newRow("record") << QByteArray(R"({"type":"record","title":"记录","items":[{"name":"林晓","kind":"text","text":"好","time":1}]})")
                                << int(CardAction::Kind::ChatRecord) << "记录" << qint64(0);
        QTest::newRow("empty record") << QByteArray(R"({"type":"record","title":"记录","items":[]})")
                                      << int(CardAction::Kind::None) << "" << qint64(0);
        QTest::newRow("record with a broken item") << QByteArray(R"({"type":"record","title":"记录","items":[{"kind":1}]})")
                                                   << int(CardAction::Kind::None) << "" << qint64(0);
        QTest::newRow("post link") << QByteArray("{\"type\":\"link\",\"url\":\"https://api.qimulinli.cn/qel_voip?post=77\"}")
                                   << int(CardAction::Kind::Post) << "" << qint64(77);
        // The expected id 2 is not in the card: it matches the entry's sender, the default user of
        // entry(), and comes back as the ref value in the route.
        QTest::newRow("application link")
            << QByteArray("{\"type\":\"link\",\"url\":\"https://api.qimulinli.cn/qel_voip?application=a0123456789abcdef0123\"}")
            << int(CardAction::Kind::Application) << "a0123456789abcdef0123" << qint64(2);
        QTest::newRow("web link") << QByteArray("{\"type\":\"link\",\"url\":\"https://example.com/a\"}")
                                  << int(CardAction::Kind::Link) << "https://example.com/a" << qint64(0);
        QTest::newRow("red packet") << QByteArray(R"({"type":"red_packet","id":12})") << int(CardAction::Kind::RedPacket)
                                    << "" << qint64(12);
        QTest::newRow("red packet without integer id") << QByteArray(R"({"type":"red_packet","id":"12"})")
                                                       << int(CardAction::Kind::None) << "" << qint64(0);
        QTest::newRow("person, not a contact") << QByteArray(R"({"type":"person","name":"周","peer_id":10004})")
                                               << int(CardAction::Kind::Person) << "周" << qint64(10004);
        QTest::newRow("other") << QByteArray(R"({"type":"coupon"})") << int(CardAction::Kind::None) << "" << qint64(0);
    }
    void cardActions()
    {
        QFETCH(QByteArray, card);
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(qint64, id);
        // Has to be set before cardActionFor runs. The post and application rows use links on this
        // host, while the web link row uses another host and is expected as a plain link.
        setServiceBaseUrl(QUrl(QStringLiteral("https://api.qimulinli.cn")));
        ChatEntry e = entry(1, 100);
        e.kind = QStringLiteral("card");
        e.card = parseJson(card);
        const CardAction action = cardActionFor(e);
        QCOMPARE(static_cast<int>(action.kind), kind);
        QCOMPARE(action.text, text);
        QCOMPARE(action.id, id);

        // A post or application card opens its page by route, and takes a tap (the hand) only
        // while that page is part of the client; other cards do not depend on routes.
        const std::optional<QString> route = cardRouteFor(action);
        // Only these two kinds have a route; for the others cardRouteFor must return nothing.
        const bool routed = kind == int(CardAction::Kind::Post) || kind == int(CardAction::Kind::Application);
        QCOMPARE(route.has_value(), routed);
        if (kind == int(CardAction::Kind::Post))
            QCOMPARE(*route, QStringLiteral("/community/post/77"));
        if (kind == int(CardAction::Kind::Application))
            QCOMPARE(*route, QStringLiteral("/applications/a0123456789abcdef0123?ref=2"));
        MessageListModel model;
        model.setLatest({e});
        const auto opens = [&] { return model.data(model.index(0), MessageListModel::OpensCardRole).toBool(); };
        // Taken before any route check is installed, as the reference for cards without a route,
        // whose role must stay the same whatever the check answers.
        const bool before = opens();
        model.setRouteLands([](const QString &) { return false; });
        if (routed)
            QVERIFY(!opens());
        // Accepts exactly the route of this card, so the role turns true only if the model asks
        // about the same string that cardRouteFor returns.
        model.setRouteLands([route](const QString &location) { return route && location == *route; });
        if (routed)
            QVERIFY(opens());
        else
            QCOMPARE(opens(), before);
    }

    // Only a group title carries the member count, in full-width brackets for Chinese and in ASCII
    // ones after a space for English. A "self" room ignores its stored title and uses a fixed one
    // per language.
    void header_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("zh");
        QTest::addColumn<QString>("title");
        QTest::newRow("group zh") << "group" << true << "栖木花园（12）";
        QTest::newRow("group en") << "group" << false << "栖木花园 (12)";
        QTest::newRow("self") << "self" << true << "文件传输助手";
        QTest::newRow("self en") << "self" << false << "File Transfer Assistant";
        QTest::newRow("one-to-one") << "" << true << "栖木花园";
    }
    void header()
    {
        QFETCH(QString, kind);
        QFETCH(bool, zh);
        QFETCH(QString, title);
        Room room;
        room.kind = kind;
        room.title = QStringLiteral("栖木花园");
        room.memberCount = 12;
        QCOMPARE(headerTitle(&room, zh), title);
        // A missing room gives an empty title, so callers may pass null before the room is loaded.
        QCOMPARE(headerTitle(nullptr, zh), QString());
        // Being online gives an empty text in either language; only the other states have
        // something to show.
        QCOMPARE(linkStatusText(LinkStatus::online, zh), QString());
        QCOMPARE(linkStatusText(LinkStatus::connecting, true), QStringLiteral("连接中…"));
        QCOMPARE(linkStatusText(LinkStatus::offline, false), QStringLiteral("Not connected"));
    }

    // The member's own mute is read from the entry with the user's id, while the group-wide mute
    // depends on group.role, the role of the user at hand. Changing that role to admin lifts the
    // group-wide mute even though member 7 is still listed as "member".
    void mutedAndBanner()
    {
        GroupDetails group;
        group.role = QStringLiteral("member");
        group.members = {GroupMember{7, {}, {}, {}, QStringLiteral("member"), true}};
        QCOMPARE(composerMutedText(&group, 7, true), std::optional<QString>(QStringLiteral("你已被禁言")));
        group.members[0].silenced = false;
        QCOMPARE(composerMutedText(&group, 7, true), std::nullopt);
        group.muteAll = true;
        QCOMPARE(composerMutedText(&group, 7, false), std::optional<QString>("Only the owner and admins can speak"));
        group.role = QStringLiteral("admin");
        QCOMPARE(composerMutedText(&group, 7, true), std::nullopt);
        // Without group details there is nothing to mute by, so the composer stays open.
        QCOMPARE(composerMutedText(nullptr, 7, true), std::nullopt);

        QVERIFY(!conferenceBannerVisible(false, true, std::nullopt, 9));
        QVERIFY(conferenceBannerVisible(true, true, std::nullopt, 9));
        QVERIFY(!conferenceBannerVisible(true, false, 9, 9)); // already in this room's call
        QVERIFY(conferenceBannerVisible(true, false, 5, 9));  // busy elsewhere
    }

    // The picker opens only if the text grew and the character just before the cursor is the new
    // @. In "hi @there" with cursor 4 that is index 3. Equal or shorter text never counts, so
    // deleting back to an @ or moving the caret beside one does not open it.
    void mentionTrigger_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("opens");
        QTest::newRow("@ at the end") << "hi " << "hi @" << 4 << true;
        QTest::newRow("@ in the middle") << "hi there" << "hi @there" << 4 << true;
        QTest::newRow("@ first") << "" << "@" << 1 << true;
        QTest::newRow("deleting after an @") << "hi @a" << "hi @" << 4 << false;
        QTest::newRow("caret moved beside an @") << "hi @" << "hi @" << 4 << false;
        QTest::newRow("other character typed") << "hi @" << "hi @a" << 5 << false;
        // The character before cursor 3 is "b"; the @ further left does not count.
        QTest::newRow("pasted @ before the caret only") << "a" << "a@b" << 3 << false;
        // The cursor can disagree with the text for a moment, so a position beyond its end has to
        // give false and not read outside the string.
        QTest::newRow("cursor past the end") << "" << "@" << 2 << false;
    }
    void mentionTrigger()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(int, cursor);
        QFETCH(bool, opens);
        QCOMPARE(mentionTyped(before, after, cursor), opens);
    }

    // The user's own entry, id 1, is left out, and a label uses the member's second name if it is
    // set, or else the first. Entry 3 has no second name and shows the first. A plain member gets
    // no choice for everyone; the owner gets it as the first one, in the chosen language.
    void mentionPicker()
    {
        GroupDetails group;
        group.role = QStringLiteral("member");
        group.members = {GroupMember{1, QStringLiteral("我"), {}, {}, QStringLiteral("owner"), false},
                         GroupMember{2, QStringLiteral("周一鸣"), QStringLiteral("一鸣"), {}, QStringLiteral("admin"), false},
                         GroupMember{3, QStringLiteral("陈婉清"), {}, {}, QStringLiteral("member"), false}};
        const auto labels = [](const std::vector<MentionChoice> &choices) {
            QStringList out;
            for (const auto &c : choices)
                out.append(c.label);
            return out;
        };
        QCOMPARE(labels(mentionChoices(group, 1, true)), (QStringList{"一鸣", "陈婉清"}));
        group.role = QStringLiteral("owner");
        QCOMPARE(labels(mentionChoices(group, 1, true)), (QStringList{"所有人", "一鸣", "陈婉清"}));
        QCOMPARE(labels(mentionChoices(group, 1, false)).first(), QStringLiteral("All"));
        Room room;
        room.id = 9001;
        room.title = QStringLiteral("群");
        // A group made up from the room alone offers no choices, not even the one for everyone.
        QVERIFY(mentionChoices(substituteGroup(room), 1, true).empty());
    }

    // A customer can reply until the consultation is closed, while an operator needs a reply_until
    // later than now: 110 allows a reply at 100, but a deadline of 100 does not. The flag must be
    // the JSON value true, so "yes" counts as a customer, who needs no deadline.
    void consultStates_data()
    {
        QTest::addColumn<QByteArray>("business");
        QTest::addColumn<qint64>("now");
        QTest::addColumn<bool>("canReply");
        QTest::addColumn<QString>("waitText");
        QTest::newRow("customer, open") << QByteArray(R"({"operator":false})") << qint64(100) << true
                                        << "本次咨询已结束";
        QTest::newRow("operator in window") << QByteArray(R"({"operator":true,"reply_until":110})") << qint64(100)
                                            << true << "等待用户发送新的咨询后才能回复";
        QTest::newRow("operator past window") << QByteArray(R"({"operator":true,"reply_until":"100"})") << qint64(100)
                                              << false << "等待用户发送新的咨询后才能回复";
        QTest::newRow("closed, customer") << QByteArray(R"({"closed":true})") << qint64(100) << false
                                          << "本次咨询已结束";
        QTest::newRow("operator flag not true") << QByteArray(R"({"operator":"yes","closed":false})") << qint64(100)
                                                << true << "本次咨询已结束";
    }
    void consultStates()
    {
        QFETCH(QByteArray, business);
        QFETCH(qint64, now);
        QFETCH(bool, canReply);
        QFETCH(QString, waitText);
        const BusinessState state = BusinessState::of(parseJson(business));
        QCOMPARE(state.canReply(now), canReply);
        // The text depends on the role and not on canReply, so it is also defined for rows in
        // which a reply is possible.
        QCOMPARE(consultWaitText(state, true), waitText);
    }
};

// Generates main() with an application object and runs the slots. The .moc include after it is
// needed because a class with Q_OBJECT is declared in a .cpp file, and it must come after the
// class it refers to.
QTEST_MAIN(TestConversationRules)
#include "tst_conversation_rules.moc"
