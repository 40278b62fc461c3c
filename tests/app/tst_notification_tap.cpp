// A message that arrives while the window is in the tray, with important alerts on, raises a
// notification; clicking it brings the window forward and opens that conversation, in the
// whole client's root over the real window's frames.
#include "support/test_paths.h"
#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "desktop/alert_controller.h"
#include "desktop/desktop.h"
#include "desktop/desktop_fakes.h"
#include "desktop/mobile_bridges.h"
#include "desktop/sounds.h"
#include "platform/alerts.h"
#include "realtime/chat_sync.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/session.h"
#include "support/app_window.h"
#include "support/quick_items.h"
#include "support/test_support.h"

#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

// build finishes with no session, so reading sessionProvider leaves the container signed out.
// initTestCase then puts user 7 in by hand with setData, and no sign-in is played.
class ScriptedSession : public SessionController {
public:
    QCoro::Task<SessionState> build(Ref) override { co_return std::nullopt; }
};

constexpr std::int64_t kRoom = 5;

// The room id is kRoom, which ties the entry to the payload "5" and the route /chats/5 checked
// later. The sender, 10002, is not the signed-in user 7, so this reads as a message from somebody
// else.
ChatEntry textEntry(const QString &body)
{
    ChatEntry entry;
    entry.entryKey = QStringLiteral("5:100");
    entry.roomId = kRoom;
    entry.messageId = 100;
    entry.userId = 10002;
    entry.senderName = QStringLiteral("周一鸣");
    entry.kind = QStringLiteral("text");
    entry.body = body;
    return entry;
}

} // namespace

class TestNotificationTap : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Sounds holds a plain pointer to this clock. Members are destroyed in reverse order, so
    // declaring it ahead of the controller keeps it alive for as long as the controller's sounds.
    FakeClock clock;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Shared with the FakeWindow that the Desktop builds for itself. The test never holds that
    // window and reads its visibility and calls from here.
    std::shared_ptr<WindowLog> windowLog = std::make_shared<WindowLog>();
    std::shared_ptr<NotificationLog> notifications = std::make_shared<NotificationLog>();
    std::shared_ptr<PlayerLog> player = std::make_shared<PlayerLog>();
    std::shared_ptr<Alerts> alerts;
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<AlertController> controller;
    // The sources the controller listens to; the test plays an arriving message by adding to this
    // one. These streams are declared after the controller and so destroyed before it, which is
    // why cleanupTestCase disposes the controller first.
    StreamController<IncomingMessage> incoming;
    StreamController<Json> events;
    StreamController<std::int64_t> roomsRead;
    ChannelMessenger silent;

    // Goes through the container, so it is valid only once initTestCase has created it.
    Router &router() { return *container->read(routerProvider); }
    bool shown(const char *name) const { return findShownItem(window.get(), QString::fromLatin1(name)) != nullptr; }

private Q_SLOTS:
    void initTestCase()
    {
        registerAppQml();
        container = std::make_unique<ProviderContainer>();
        ProviderContainer::setCurrent(container.get());
        container->overrideWithValue(preferencesProvider,
                                     std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        container->overrideWithValue(secureStoreProvider, std::make_shared<MemorySecureStore>());
        container->overrideWith(sessionProvider, [] { return std::make_shared<ScriptedSession>(); });
        // The provider is read first so that its build, which gives no session, comes before the
        // user set below and cannot be what the app starts from.
        container->read(sessionProvider);
        container->notifier(sessionProvider)
            ->setData(Session{AppUser{7, QStringLiteral("林晓"), QStringLiteral("linxiao"), QString()}, false});

        Desktop::Parts parts;
        // The factory captures its own shared_ptr to the log, so the window it makes and the
        // windowLog field look at the same record.
        parts.window = [log = windowLog] { return std::make_unique<FakeWindow>(log); };
        parts.tray = [log = std::make_shared<TrayLog>()] { return std::make_unique<FakeTray>(log); };
        parts.messenger = &silent;
        parts.assetRoot = velmora::test::sourcePath();
        desktop = std::make_shared<Desktop>(std::move(parts));
        desktop->prepare();
        alerts = std::make_shared<Alerts>(std::make_unique<FakeNotifications>(notifications));
        runTask(alerts->init(QStringLiteral("栖木邻里")));
        // The app gets the same Desktop and Alerts objects as the controller below, so a click
        // handled by one acts on the window the other knows.
        container->overrideWithValue(desktopProvider, desktop);
        container->overrideWithValue(alertsProvider, alerts);

        // The alerts as the signed-in app runs them, in the background with important alerts on.
        AlertSources sources{incoming.stream(), events.stream(), roomsRead.stream(), [] { return false; }, 7};
        AlertReads reads;
        reads.settings = [] {
            AppSettings settings;
            settings.importantAlerts = true;
            return settings;
        };
        // An optional that holds an empty list says the rooms are loaded and there are none, which
        // differs from nullopt. The message therefore has to bring its own Room.
        reads.rooms = [] { return std::optional<QList<Room>>(QList<Room>{}); };
        reads.summaries = [] { return std::optional<QMap<qint64, ConversationSummary>>(QMap<qint64, ConversationSummary>{}); };
        reads.notices = [] { return NoticeSummary{}; };
        reads.contacts = [] { return QList<Contact>{}; };
        reads.inCall = [] { return false; };
        auto sounds = std::make_shared<Sounds>(
            &clock, [log = player]() -> QCoro::Task<std::shared_ptr<AudioPlayer>> {
                co_return std::make_shared<FakePlayer>(log);
            },
            velmora::test::sourcePath());
        controller = std::make_shared<AlertController>(alerts, desktop, sounds, std::make_shared<AndroidBackground>(),
                                                       std::move(sources), std::move(reads));
        controller->start();

        QVERIFY(openAppWindow(engine, window));
        QTRY_VERIFY(shown("homeShell"));
    }
    // The controller stops while its streams still exist, then the window goes before the engine
    // that made its items, and the container the QML reads from goes last.
    void cleanupTestCase()
    {
        controller->dispose();
        window.reset();
        engine.reset();
        container->dispose();
    }

    void clickingAMessageNotificationOpensItsConversation()
    {
        // The starting route is pinned here, so that /chats/5 at the end can only come from the
        // click.
        QCOMPARE(router().location(), QStringLiteral("/community"));
        // Closed to the tray.
        desktop->onWindowClose();
        QVERIFY(!windowLog->visible);

        Room room;
        room.id = kRoom;
        room.title = QStringLiteral("周一鸣");
        incoming.add({textEntry(QStringLiteral("在吗")), false, room});
        QTRY_COMPARE(notifications->shown.size(), 1);
        // A copy, because a reference into the log could dangle if the click changed the list.
        const NotificationClient::Shown shownNotification = notifications->shown.front();
        QCOMPARE(shownNotification.payload, QStringLiteral("5"));

        notifications->click(shownNotification.payload);
        // Visibility and focus are checked at once, as the click brings the window forward before
        // it returns. The route and the page are waited for, since they follow on later turns of
        // the event loop.
        QVERIFY(windowLog->visible);
        QVERIFY(windowLog->calls.contains(QStringLiteral("focus")));
        QTRY_COMPARE(router().location(), QStringLiteral("/chats/5"));
        QTRY_VERIFY(shown("conversationPage"));
    }
};

QTEST_MAIN(TestNotificationTap)
#include "tst_notification_tap.moc"
