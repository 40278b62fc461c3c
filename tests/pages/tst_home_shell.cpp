/*
 * Tests the home shell's state without any QML: how tabs map to router branches, how badges are
 * computed and reach the tabs, how taps move the router, and how checks for incoming shares are
 * merged. Each case gets a fresh provider container with an in-memory secure store, no realtime
 * socket or chat sync, and a session that starts signed out. A case adds its own overrides first,
 * signs in where it needs a user, and then watches the state object react to provider changes,
 * database writes or taps.
 */
#include "core/json/json.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "kestrio_ui/icon.h"
#include "l10n/localized_pick.h"
#include "pages/home/home_shell_state.h"
#include "pages/home/incoming_share_layer_state.h"
#include "platform/incoming_shares.h"
#include "router/app_routes.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "support/test_support.h"

#include <qcoro/qcorotimer.h>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

// A session the test sets by hand.
class ScriptedSession : public SessionController {
public:
    // Finishes at once with no session, so a case is signed out until signIn() replaces the state.
    QCoro::Task<SessionState> build(Ref) override { co_return std::nullopt; }
};

SessionState someone()
{
    return Session{AppUser{7, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
}

ConversationSummary summary(qint64 room, int unread, bool manualUnread = false, bool hidden = false)
{
    ConversationSummary s;
    s.roomId = room;
    s.unread = unread;
    s.manualUnread = manualUnread;
    s.hidden = hidden;
    return s;
}

// Counts the checks that reach the hub; a check can be held open.
class CountingShares : public IncomingShares {
public:
    int takes = 0;
    // While true, a check stays unfinished, so a test can send changes in the middle of it.
    bool hold = false;
    QCoro::Task<std::optional<QVariantMap>> take() override
    {
        // Counted before the wait, so a check that is being held already shows in the number.
        ++takes;
        // Sleeping through the event loop keeps the test's own waits running; a released check
        // ends at its next wake-up, about 5 ms later.
        while (hold)
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        co_return std::nullopt;
    }
};

} // namespace

class TestHomeShell : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderContainer> container;
    // Not reset between cases, so only the time between two taps matters, never the absolute time.
    FakeClock clock;

    void signIn()
    {
        container->notifier(sessionProvider)->setData(someone());
    }

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row, so no override or session
    // leaks into the next.
    void init()
    {
        container = std::make_unique<ProviderContainer>();
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        // The shell keeps the chat engine alive; here there is none to reach a service.
        container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        // Read once so that the session has been built, signed out, before a case sets it by hand.
        container->read(sessionProvider);
    }
    void cleanup()
    {
        // The database case has already disposed its container by this point, so a second
        // dispose() must do no harm.
        container->dispose();
        container.reset();
    }

    void tabsAndBranches()
    {
        // Indexed by tab: community, messages, contacts, me. The branches are in another order,
        // and checking both directions shows that the two functions undo each other.
        const int branches[] = {2, 0, 1, 3};
        for (int tab = 0; tab < 4; ++tab) {
            QCOMPARE(tabToBranch(tab), branches[tab]);
            QCOMPARE(branchToTab(branches[tab]), tab);
        }
        QVERIFY(showsTabBar(QStringLiteral("/chats")));
        // The query is cut off before the path is judged; otherwise the slash in "1/2" would make
        // this look like a deeper page and hide the bar.
        QVERIFY(showsTabBar(QStringLiteral("/me?x=1/2")));
        QVERIFY(!showsTabBar(QStringLiteral("/chats/5")));
        QVERIFY(!showsTabBar(QStringLiteral("/me/checkin")));
    }

    void messagesBadgeCounts_data()
    {
        QTest::addColumn<int>("caseIndex");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("dot");
        // 3 unread, 1 for the room marked by hand although it has no unread messages, and 2
        // notices make 6.
        QTest::newRow("3 and a hand-marked room plus 2 notices") << 0 << 6 << false;
        // Five unread messages in a muted room add nothing to the count and leave only the dot.
        QTest::newRow("only a muted room") << 1 << 0 << true;
        QTest::newRow("a hidden conversation") << 2 << 0 << false;
        // Only the 4 from the unmuted room count, and a count above zero suppresses the dot the
        // muted room would give.
        QTest::newRow("muted and unmuted") << 3 << 4 << false;
        // Room 1 has no summary and adds nothing; the 1 comes from room 2, which is marked by
        // hand.
        QTest::newRow("a room without summary") << 4 << 1 << false;
    }
    void messagesBadgeCounts()
    {
        QFETCH(int, caseIndex);
        QFETCH(int, count);
        QFETCH(bool, dot);
        std::vector<BadgeRoom> rooms;
        QMap<qint64, ConversationSummary> summaries;
        int notices = 0;
        switch (caseIndex) {
        case 0:
            // The second value of a room says whether it is muted.
            rooms = {{1, false}, {2, false}};
            summaries = {{1, summary(1, 3)}, {2, summary(2, 0, true)}};
            notices = 2;
            break;
        case 1:
            rooms = {{1, true}};
            summaries = {{1, summary(1, 5)}};
            break;
        case 2:
            rooms = {{1, false}};
            summaries = {{1, summary(1, 9, false, true)}};
            break;
        case 3:
            rooms = {{1, true}, {2, false}};
            summaries = {{1, summary(1, 5)}, {2, summary(2, 4)}};
            break;
        case 4:
            rooms = {{1, false}, {2, false}};
            summaries = {{2, summary(2, 0, true)}};
            break;
        }
        QCOMPARE(messagesBadge(rooms, summaries, notices), (MessagesBadge{count, dot}));
    }

    void tabBadgesReachTheDestinations()
    {
        HomeTabs tabs;
        // Held by pointer because a QSignalSpy is a QObject and can be neither copied nor moved
        // into the vector.
        std::vector<std::unique_ptr<QSignalSpy>> changed;
        for (int tab = 0; tab < 4; ++tab)
            changed.push_back(std::make_unique<QSignalSpy>(tabs.at(tab), &QelDestination::changed));
        // The arguments follow the tab order: a dot for community, count and dot for messages, a
        // count for contacts, a dot for me.
        tabs.setBadges(true, {150, false}, 2, true);
        for (const auto &spy : changed)
            QVERIFY(!spy->isEmpty());
        QCOMPARE(tabs.at(1)->count(), 150); // the badge shows "99+"
        QCOMPARE(tabs.at(2)->count(), 2);
        QVERIFY(tabs.at(0)->dot());
        QVERIFY(tabs.at(3)->dot());
        // Emptied so that the next call shows which tabs signal when a single value differs from
        // the last one set.
        for (const auto &spy : changed)
            spy->clear();
        tabs.setBadges(true, {150, false}, 2, false);
        QCOMPARE(changed[3]->size(), 1); // only the me tab
        QVERIFY(changed[0]->isEmpty() && changed[1]->isEmpty() && changed[2]->isEmpty());
        QVERIFY(!tabs.at(3)->dot());
        // A dot on messages only while no count shows.
        tabs.setBadges(false, {3, true}, 0, false);
        QVERIFY(!tabs.at(1)->dot());
        tabs.setBadges(false, {0, true}, 0, false);
        QVERIFY(tabs.at(1)->dot());
        QCOMPARE(tabs.at(1)->objectName(), QStringLiteral("homeTab-chat"));
        // Compared through localizedPick() because no language is pinned here, so the check holds
        // in either one.
        QCOMPARE(tabs.at(1)->label(), localizedPick("消息", "Messages"));
        QCOMPARE(tabs.at(1)->glyph(), int(QelIcon::Chat));
        QCOMPARE(tabs.at(1)->selectedGlyph(), int(QelIcon::ChatFilled));
    }

    void badgesFollowTheAccountsStore()
    {
        QTemporaryDir dir;
        // The folder is declared before the database and therefore removed after this pointer is
        // gone.
        auto db = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("chat.sqlite")));
        test::runTask(db->ready());
        // Has to be in place before the shell is built, which takes its rooms, requests and
        // messages from this database.
        container->overrideWithValue(chatDatabaseProvider, db);
        const auto room = [](qint64 id, bool muted) { return Json{{"id", id}, {"kind", ""}, {"title", "房间"}, {"muted", muted}}; };
        test::runTask(db->putValue(QStringLiteral("cache.directory"),
                                   compactJsonText(Json{{"rooms", Json::array({room(1, false), room(2, true)})},
                                                        {"people", Json::object()}})));
        const auto request = [](qint64 id, bool incoming, int status) {
            return Json{{"id", id}, {"peer_id", id + 100}, {"name", "邻居"}, {"incoming", incoming}, {"status", status}};
        };
        // The first inner list is empty and the second holds the requests. Request 2 is outgoing
        // and request 3 has status 1, so only request 1 counts for the contacts tab.
        test::runTask(db->putValue(QStringLiteral("cache.contacts"),
                                   compactJsonText(Json::array({Json::array(), Json::array({request(1, true, 0), request(2, false, 0),
                                                                                           request(3, true, 1)})}))));
        const auto message = [](qint64 roomId, qint64 id) {
            ChatEntry e;
            e.entryKey = QStringLiteral("message:%1").arg(id);
            e.messageId = id;
            e.sortId = id;
            e.roomId = roomId;
            // Differs from the signed-in user's id 7, so these are messages from somebody else.
            e.userId = 10002;
            e.kind = QStringLiteral("text");
            e.body = QStringLiteral("你好");
            e.timestamp = 1000 + id;
            return e;
        };
        // Two messages go to room 1 and one to the muted room 2, so the messages tab should show 2
        // and not 3.
        test::runTask(db->transaction([&](ChatTransaction &t) {
            t.putEntry(message(1, 1), false, false);
            t.putEntry(message(1, 2), false, false);
            t.putEntry(message(2, 3), false, false);
        }));
        signIn();
        HomeShellState shell(*container, clock);
        HomeTabs &tabs = *shell.tabs();
        const auto count = [&](int tab) { return tabs.at(tab)->count(); };
        const auto dot = [&](int tab) { return tabs.at(tab)->dot(); };
        // The badges arrive asynchronously, so the check is repeated while the event loop runs
        // until it holds or times out.
        QTRY_COMPARE(count(1), 2); // the muted room's message does not count
        QVERIFY(!dot(1));
        QTRY_COMPARE(count(2), 1); // only the incoming request still open
        QVERIFY(!dot(0));
        QVERIFY(!dot(3));
        // Reading the unmuted room leaves the muted room's dot.
        test::runTask(db->markRoomRead(1));
        QTRY_COMPARE(count(1), 0);
        QTRY_VERIFY(dot(1));
        // The container lets go first, then the test waits for the database to be closed, before
        // the folder with its file is deleted at the end of the scope.
        container->dispose();
        test::runTask(db->closed());
    }

    void aTabTapSwitchesOrResetsItsBranch()
    {
        signIn();
        HomeShellState shell(*container, clock);
        auto router = container->read(routerProvider);
        QCOMPARE(router->location(), QStringLiteral("/community"));
        QCOMPARE(shell.selectedTab(), 0);
        QVERIFY(shell.showBar());
        shell.select(3);
        QCOMPARE(shell.selectedTab(), 3);
        router->push(QStringLiteral("/me/checkin"));
        QVERIFY(!shell.showBar());
        // Leaving the tab and coming back must keep the page pushed on its branch; only a tap on
        // the tab already shown goes back to the root.
        shell.select(0);
        shell.select(3);
        QCOMPARE(router->location(), QStringLiteral("/me/checkin")); // back where it was
        shell.select(3); // the tab already shown: its root page
        QCOMPARE(router->location(), QStringLiteral("/me"));
        QVERIFY(shell.hasUser());
        QCOMPARE(shell.userName(), QStringLiteral("林晓"));
        QCOMPARE(shell.userId(), 7);
    }

    void doubleTapOnMessagesAsksForTheNextUnreadChat()
    {
        signIn();
        HomeShellState shell(*container, clock);
        auto router = container->read(routerProvider);
        QSignalSpy jumps(&shell, &HomeShellState::unreadJumpRequested);
        // Starts on a chat so that the first tap both returns to the list and opens the double-tap
        // window.
        router->go(QStringLiteral("/chats/5"));
        shell.select(1);
        // A second tap after 250 ms still counts as a double tap, while 300 ms, tried further
        // down, does not.
        clock.advance(std::chrono::milliseconds(250));
        shell.select(1);
        QCOMPARE(jumps.size(), 1);
        QCOMPARE(router->location(), QStringLiteral("/chats"));
        // A third tap 200 ms later starts a new window without jumping.
        clock.advance(std::chrono::milliseconds(200));
        shell.select(1);
        QCOMPARE(jumps.size(), 1);
        // Messages, contacts, messages: the contacts tap ended the window.
        clock.advance(std::chrono::milliseconds(400));
        shell.select(1);
        // The clock stands still during these three taps, so only the contacts tap can be what
        // prevents a jump.
        shell.select(2);
        shell.select(1);
        QCOMPARE(jumps.size(), 1);
        // Too slow.
        clock.advance(std::chrono::milliseconds(400));
        shell.select(1);
        clock.advance(std::chrono::milliseconds(300));
        shell.select(1);
        QCOMPARE(jumps.size(), 1);
        QVERIFY(!shell.systemBack()); // nothing above the chats root
        router->push(QStringLiteral("/chats/8"));
        // Returns true because a page was popped; at the root it returned false and left the
        // location alone.
        QVERIFY(shell.systemBack());
        QCOMPARE(router->location(), QStringLiteral("/chats"));
    }

    void incomingShareChecksAreCoalesced()
    {
        auto hub = std::make_shared<CountingShares>();
        container->overrideWithValue(incomingSharesProvider, std::shared_ptr<IncomingShares>(hub));
        bool engine = false;
        // The engine is asked for through a function, so flipping the flag sends no signal; a
        // later change or schedule() makes the layer look again.
        IncomingShareLayerState layer(*container, [&engine] { return engine; });
        // Proving that nothing happens needs a wait: a queued check gets these 20 ms to show up.
        QTest::qWait(20);
        QCOMPARE(hub->takes, 0); // signed out: no check reaches the hub

        // Signing in, the engine appearing and a change, all at once: one check.
        engine = true;
        signIn();
        Q_EMIT hub->changed();
        // All the triggers come before control returns to the event loop, so they must merge into
        // a single check.
        layer.schedule();
        QTRY_COMPARE(hub->takes, 1);
        QTest::qWait(20);
        QCOMPARE(hub->takes, 1);

        // Changes during a check: exactly one more after it.
        hub->hold = true;
        Q_EMIT hub->changed();
        QTRY_COMPARE(hub->takes, 2);
        Q_EMIT hub->changed();
        Q_EMIT hub->changed();
        QTest::qWait(20);
        QCOMPARE(hub->takes, 2);
        hub->hold = false;
        QTRY_COMPARE(hub->takes, 3);
        // Leaves time for a wrong fourth check to appear before the number is compared again.
        QTest::qWait(30);
        QCOMPARE(hub->takes, 3);

        // Without the engine the check stops before the hub.
        engine = false;
        Q_EMIT hub->changed();
        QTest::qWait(20);
        QCOMPARE(hub->takes, 3);
    }
};

QTEST_MAIN(TestHomeShell)
#include "tst_home_shell.moc"
