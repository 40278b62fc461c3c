// What a click on a desktop notification opens, against a recorded window, notification client
// and navigator, frames drawn by hand and a scripted session, directory and link.
#include "support/test_paths.h"
#include "core/state/follow.h"
#include "core/state/value_holder.h"
#include "desktop/desktop.h"
#include "desktop/desktop_fakes.h"
#include "platform/alerts.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "notification_navigation.h"
#include "router/router.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "state/session.h"
#include "support/test_support.h"
#include "ui/page_navigator.h"

#include <QTest>
#include <coroutine>

using namespace velmora;
using namespace velmora::test;

namespace {

// Where a held session's load waits; the test lets it go in its clean-up, so the load ends
// with the test instead of staying suspended past it.
struct LoadGate {
    // The one suspended load, if there is one. A second waiter would overwrite the first, so a
    // gate serves a single load.
    std::coroutine_handle<> waiting;
    bool open = false;
    void release()
    {
        // Opened before resuming, so a later wait passes straight through. The handle is cleared
        // before it is resumed, so a second release() cannot resume the same coroutine twice.
        open = true;
        if (const std::coroutine_handle<> h = std::exchange(waiting, {}))
            h.resume();
    }
    struct Awaiter {
        // A plain reference: whoever waits has to keep the gate alive meanwhile, as
        // ScriptedSession::build does with its own shared_ptr.
        LoadGate &gate;
        bool await_ready() const { return gate.open; }
        void await_suspend(std::coroutine_handle<> h) { gate.waiting = h; }
        void await_resume() const {}
    };
    Awaiter wait() { return Awaiter{*this}; }
};

// Known at once, or (held) still loading until the test sets it.
class ScriptedSession : public SessionController {
public:
    explicit ScriptedSession(std::shared_ptr<LoadGate> held) : m_held(std::move(held)) {}
    QCoro::Task<SessionState> build(Ref) override
    {
        // The copy lives in the coroutine's frame, so the gate outlasts the wait even if the
        // session object goes first. Without a gate the load ends at once, signed out.
        if (const std::shared_ptr<LoadGate> held = m_held)
            co_await held->wait();
        co_return std::nullopt;
    }

private:
    std::shared_ptr<LoadGate> m_held;
};

// Two of these differ only in the user id, which is what switching accounts comes down to here.
Session sessionOf(qint64 user)
{
    return Session{AppUser{user, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false};
}

// The directory as the test lists it; every fetch is counted.
struct Listing {
    // Shared with the directory, so a test can change the rooms at any time and the next fetch
    // returns the new list.
    QList<qint64> rooms;
    // Counts fetchDirectory() only. The first load through build() is left out, so 0 means that
    // nobody asked for a refresh.
    int fetches = 0;
};

class ScriptedDirectory : public DirectoryController {
public:
    explicit ScriptedDirectory(std::shared_ptr<Listing> listing) : m_listing(std::move(listing)) {}
    QCoro::Task<RoomDirectory> build(Ref ref) override
    {
        resetRefresh(ref);
        co_return directory();
    }
    QCoro::Task<RoomDirectory> fetchDirectory() override
    {
        ++m_listing->fetches;
        co_return directory();
    }

private:
    RoomDirectory directory() const
    {
        RoomDirectory d;
        for (qint64 id : m_listing->rooms) {
            Room room;
            room.id = id;
            d.rooms << room;
        }
        return d;
    }
    std::shared_ptr<Listing> m_listing;
};

class RecordingNavigator final : public Navigator {
public:
    // How often the pages were cleared away. The tests expect one for each navigation and none for
    // a dropped target.
    int closed = 0;
    QCoro::Task<std::optional<QVariant>> pushPage(PageRequest) override { co_return std::nullopt; }
    void popToRoot() override { ++closed; }
};

// Frames are drawn when the test says so.
class ManualFrames final : public FrameScheduler {
public:
    std::vector<std::function<void()>> waiting;
    void afterNextFrame(std::function<void()> callback) override { waiting.push_back(std::move(callback)); }
    int draw()
    {
        // The list is taken out before it runs, so a callback that asks for another frame waits
        // for the next draw() and does not change the vector being walked.
        const std::vector<std::function<void()>> now = std::exchange(waiting, {});
        for (const auto &callback : now)
            callback();
        // The number of callbacks run, which lets a test tell whether anyone was waiting for a
        // frame.
        return int(now.size());
    }
};

} // namespace

class TestNotificationNavigation : public QObject {
    Q_OBJECT

    std::unique_ptr<ProviderContainer> container;
    // The test and the fakes share these logs, so calls can still be read after the fakes have
    // been moved into Desktop and Alerts.
    std::shared_ptr<WindowLog> window;
    std::shared_ptr<NotificationLog> notifications;
    std::shared_ptr<Alerts> alerts;
    std::shared_ptr<RecordingNavigator> navigator;
    std::shared_ptr<ManualFrames> frames;
    std::shared_ptr<Listing> listing;
    std::shared_ptr<ValueHolder<LinkStatus>> link;
    std::shared_ptr<LoadGate> sessionLoad;
    ProviderSubscription navigation;
    // Desktop gets only its address, so it is a member and outlives the container of each test.
    ChannelMessenger silent;

    Router &router() { return *container->read(routerProvider); }
    std::shared_ptr<SessionController> session() { return container->notifier(sessionProvider); }
    std::optional<std::int64_t> pending() { return container->read(notificationTargetProvider); }
    void click(const QString &payload) { notifications->click(payload); }
    // The navigation as the app root keeps it.
    void startNavigation()
    {
        // Listening is what starts the navigation, so a click made before this call has nobody to
        // handle it yet.
        navigation = container->listen(notificationNavigationProvider, [](const auto &) {}, true);
        QTest::qWait(0); // the launch target is taken after the build
    }

private Q_SLOTS:
    void init()
    {
        container = std::make_unique<ProviderContainer>();
        window = std::make_shared<WindowLog>();
        window->visible = false; // in the tray
        notifications = std::make_shared<NotificationLog>();
        alerts = std::make_shared<Alerts>(std::make_unique<FakeNotifications>(notifications));
        runTask(alerts->init(QStringLiteral("栖木邻里")));
        navigator = std::make_shared<RecordingNavigator>();
        frames = std::make_shared<ManualFrames>();
        listing = std::make_shared<Listing>();
        // Starts offline, so the first change to online in a test is a reconnection.
        link = std::make_shared<ValueHolder<LinkStatus>>(LinkStatus::offline);

        Desktop::Parts parts;
        parts.window = [log = window] { return std::make_unique<FakeWindow>(log); };
        parts.messenger = &silent;
        parts.assetRoot = velmora::test::sourcePath();
        auto desktop = std::make_shared<Desktop>(std::move(parts));
        desktop->prepare();
        container->overrideWithValue(desktopProvider, desktop);
        container->overrideWithValue(alertsProvider, alerts);
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container->overrideWithValue(frameSchedulerProvider, std::shared_ptr<FrameScheduler>(frames));
        // init() runs before the test function and its data can be used, so the one test that
        // needs a session still loading is recognised by name. Both of its data rows match.
        const bool held = QByteArray(QTest::currentTestFunction()) == "theLaunchTargetWaitsForTheSession";
        sessionLoad = held ? std::make_shared<LoadGate>() : nullptr;
        container->overrideWith(sessionProvider, [gate = sessionLoad] { return std::make_shared<ScriptedSession>(gate); });
        container->overrideWith(directoryProvider, [l = listing] { return std::make_shared<ScriptedDirectory>(l); });
        // The override holds the link only weakly, so the link's lifetime stays with the test.
        // Once the link is gone there is nothing to observe.
        std::weak_ptr<ValueHolder<LinkStatus>> holder = link;
        container->overrideWith(linkStatusProvider, [holder] {
            return std::make_shared<Follow<LinkStatus>>(
                [holder](Ref &) -> std::optional<Observed<LinkStatus>> {
                    if (const auto h = holder.lock())
                        return Observed<LinkStatus>::of(h, *h);
                    return std::nullopt;
                },
                LinkStatus::offline);
        });
        container->read(sessionProvider);
        // The held test starts its own navigation and sets the session itself, so it must not be
        // signed in here.
        if (held)
            return;
        // The scripted load ends as signed out. Waiting for it first keeps that result from
        // arriving after setData and replacing user 7.
        QTRY_VERIFY(container->read(sessionProvider).hasValue());
        session()->setData(sessionOf(7));
        // A known starting page, so a test can show that nothing navigated by finding the location
        // unchanged.
        router().go(QStringLiteral("/community"));
    }
    void cleanup()
    {
        navigation.close();
        // Lets the held load run to its end while the container still exists, before it is
        // disposed of.
        if (sessionLoad)
            sessionLoad->release();
        container->dispose();
        container.reset();
    }

    // A click while the window is in the tray: the window comes forward, what covered the
    // pages closes, and once a frame is drawn the room (or the notices page) opens.
    void aClickShowsTheWindowAndOpensItsTarget()
    {
        startNavigation();
        runTask(alerts->message(5, QStringLiteral("周一鸣"), QStringLiteral("在吗"), true));
        QCOMPARE(notifications->shown.size(), 1);
        // Uses the payload that Alerts itself produced, so the test covers both writing and
        // reading it. The other tests write payloads by hand.
        click(notifications->shown.front().payload);
        QVERIFY(window->visible);
        QVERIFY(window->calls.contains(QStringLiteral("focus")));
        QCOMPARE(router().location(), QStringLiteral("/community")); // not before the frame
        // The click asked for one frame, and the navigation happens inside that callback.
        QCOMPARE(frames->draw(), 1);
        QCOMPARE(router().location(), QStringLiteral("/chats/5"));
        QCOMPARE(navigator->closed, 1);
        QVERIFY(!pending());

        runTask(alerts->notice(200'000'005, QStringLiteral("服务通知"), QStringLiteral("任务已送达"), true));
        // The notification's number is not the notice's own, nor the plain sum 1'900'000'000 +
        // 200'000'005 = 2'100'000'005: it keeps the final 5 and stays within a signed 32-bit
        // integer.
        QCOMPARE(notifications->shown.last().id, 1'900'000'005);
        click(notifications->shown.last().payload);
        QCOMPARE(frames->draw(), 1);
        // The page lists all notices, so the notice's number does not appear in the location.
        QCOMPARE(router().location(), QStringLiteral("/chats/notices"));
    }

    void twoClicksInOneFrameNavigateOnceToTheLater()
    {
        startNavigation();
        click(QStringLiteral("5"));
        click(QStringLiteral("notice:3"));
        click(QStringLiteral("9"));
        click(QStringLiteral("0")); // not a target: ignored
        // Only the first click asks for a frame. The later ones replace the pending target, 5,
        // then notice 3, then 9, and the callback takes whatever is pending when it runs.
        QCOMPARE(frames->waiting.size(), std::size_t(1));
        QCOMPARE(frames->draw(), 1);
        QCOMPARE(router().location(), QStringLiteral("/chats/9"));
        QCOMPARE(navigator->closed, 1);
        // Nothing is left over that could navigate a second time.
        QCOMPARE(frames->draw(), 0);
    }

    // A click that started the program waits while the session loads, then opens; when the
    // user turns out to be signed out it is dropped.
    void theLaunchTargetWaitsForTheSession_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in") << true;
        QTest::newRow("signed out") << false;
    }
    void theLaunchTargetWaitsForTheSession()
    {
        QFETCH(bool, signedIn);
        QVERIFY(container->read(sessionProvider).isLoading());
        click(QStringLiteral("12")); // nobody listens yet: kept for the launch
        startNavigation();
        QCOMPARE(pending(), std::optional<std::int64_t>(12));
        // How many callbacks run here is left open. What matters is that a frame drawn during
        // loading neither uses up nor drops the target.
        frames->draw();
        QCOMPARE(pending(), std::optional<std::int64_t>(12)); // kept while loading
        QCOMPARE(navigator->closed, 0);

        session()->setData(signedIn ? std::optional<Session>(sessionOf(7)) : std::nullopt);
        // The end of loading asks for a frame in both rows, and only the outcome differs: signed
        // in opens room 12, signed out just clears the target.
        QCOMPARE(frames->draw(), 1);
        QVERIFY(!pending());
        if (signedIn) {
            QCOMPARE(router().location(), QStringLiteral("/chats/12"));
        } else {
            // A dropped target must not close pages either, and the router shows the sign-in page.
            QCOMPARE(navigator->closed, 0);
            QCOMPARE(router().location(), QStringLiteral("/sign-in"));
        }
    }

    void signingInAsAnotherUserDropsAPendingTarget()
    {
        startNavigation();
        click(QStringLiteral("5"));
        // User 8 takes over between user 7's click and its frame. The target goes at once, so one
        // account's notification cannot open a room under another.
        session()->setData(sessionOf(8));
        QVERIFY(!pending());
        // Runs whatever the click had queued; with no target left it has to do nothing.
        frames->draw();
        QCOMPARE(router().location(), QStringLiteral("/community"));
        QCOMPARE(navigator->closed, 0);
    }

    // The room opens at once; the directory is refreshed then and after each reconnection
    // until it lists the room, and no more after that.
    void aRoomNotYetListedIsRefreshedUntilListed()
    {
        // Room 44 is missing from the list, so opening it brings the first fetch.
        listing->rooms = {1};
        startNavigation();
        click(QStringLiteral("44"));
        frames->draw();
        QCOMPARE(router().location(), QStringLiteral("/chats/44"));
        QTRY_COMPARE(listing->fetches, 1);

        link->setValue(LinkStatus::connecting);
        link->setValue(LinkStatus::online);
        // Going through connecting to online adds one fetch, not two. The list still lacks 44, so
        // the watch goes on.
        QTRY_COMPARE(listing->fetches, 2);
        link->setValue(LinkStatus::offline);
        // Changed while offline, so it is the fetch after the next reconnection that finds the
        // room and ends the watch.
        listing->rooms = {1, 44};
        link->setValue(LinkStatus::online);
        QTRY_COMPARE(listing->fetches, 3); // now lists it
        link->setValue(LinkStatus::offline);
        link->setValue(LinkStatus::online);
        // A fetch that should not happen cannot be waited for, so a stray one gets 20 ms to show
        // up.
        QTest::qWait(20);
        QCOMPARE(listing->fetches, 3);
    }

    void aListedRoomIsNotRefreshed()
    {
        listing->rooms = {44};
        startNavigation();
        click(QStringLiteral("44"));
        frames->draw();
        QCOMPARE(router().location(), QStringLiteral("/chats/44"));
        // Neither the click nor the link coming online may fetch when the room was listed from the
        // start.
        link->setValue(LinkStatus::online);
        QTest::qWait(20);
        QCOMPARE(listing->fetches, 0);
    }

    void aDisposedNavigationNavigatesNoMore()
    {
        startNavigation();
        click(QStringLiteral("5"));
        // The click's callback is still queued in frames, which outlives the navigation. Drawing
        // it after the navigation is gone must neither navigate nor touch freed state.
        navigation.close();
        container->invalidate(notificationNavigationProvider);
        // One turn of the event loop, so that work put off by the close and the invalidation is
        // done before the frame is drawn.
        QTest::qWait(0);
        frames->draw();
        QCOMPARE(router().location(), QStringLiteral("/community"));
    }
};

QTEST_MAIN(TestNotificationNavigation)
#include "tst_notification_navigation.moc"
