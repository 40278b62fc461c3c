// Alerts for arriving messages and notices, the badge and the tray, against recorded
// notifications, window, tray, player and window channel, with a fake clock.
#include "core/time/clock.h"
#include "desktop/alert_controller.h"
#include "desktop/desktop.h"
#include "desktop/mobile_bridges.h"
#include "desktop/sounds.h"
#include "desktop_fakes.h"
#include "realtime/chat_sync.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QTest>

using namespace velmora;
using namespace velmora::test;

namespace {

ChatEntry textEntry(std::int64_t room, std::int64_t messageId, const QString &body, std::int64_t sender = 9)
{
    ChatEntry entry;
    entry.entryKey = QString::number(room) + QLatin1Char(':') + QString::number(messageId);
    entry.roomId = room;
    entry.messageId = messageId;
    entry.userId = sender;
    entry.senderName = QStringLiteral("王建国");
    entry.kind = QStringLiteral("text");
    entry.body = body;
    return entry;
}

Room room(std::int64_t id, const QString &kind = QStringLiteral("single"), bool muted = false)
{
    Room r;
    r.id = id;
    r.kind = kind;
    r.title = QStringLiteral("房间") + QString::number(id);
    r.muted = muted;
    return r;
}

ConversationSummary summary(std::int64_t roomId, std::int64_t unread, bool manual = false, bool hidden = false,
                            std::int64_t latestId = 0)
{
    ConversationSummary s;
    s.roomId = roomId;
    s.unread = unread;
    s.manualUnread = manual;
    s.hidden = hidden;
    if (latestId)
        s.latest = textEntry(roomId, latestId, QStringLiteral("x"));
    return s;
}

struct Fixture {
    FakeClock clock;
    std::shared_ptr<NotificationLog> notifications = std::make_shared<NotificationLog>();
    std::shared_ptr<WindowLog> window = std::make_shared<WindowLog>();
    std::shared_ptr<TrayLog> tray = std::make_shared<TrayLog>();
    std::shared_ptr<PlayerLog> player = std::make_shared<PlayerLog>();
    WindowRecorder runner;
    std::shared_ptr<Alerts> alerts = std::make_shared<Alerts>(std::make_unique<FakeNotifications>(notifications));
    std::shared_ptr<Desktop> desktop;
    std::shared_ptr<Sounds> sounds;
    StreamController<IncomingMessage> incoming;
    StreamController<Json> events;
    StreamController<std::int64_t> roomsRead;

    AppSettings settings;
    bool foreground = false;
    bool inCall = false;
    std::optional<QList<Room>> rooms = QList<Room>{};
    std::optional<QMap<qint64, ConversationSummary>> summaries = QMap<qint64, ConversationSummary>{};
    NoticeSummary notices;
    QList<Contact> contacts;
    std::shared_ptr<AlertController> controller;

    Fixture()
    {
        settings.locale = QStringLiteral("en");
        for (const QString &method : {QStringLiteral("flash"), QStringLiteral("badge")})
            runner.answers.insert(method, [](const QVariant &) { return QVariant(); });
        Desktop::Parts parts;
        parts.window = [this] { return std::make_unique<FakeWindow>(window); };
        parts.tray = [this] { return std::make_unique<FakeTray>(tray); };
        parts.messenger = &runner.messenger;
        parts.assetRoot = velmora::test::sourcePath();
        desktop = std::make_shared<Desktop>(std::move(parts));
        desktop->prepare();
        sounds = std::make_shared<Sounds>(
            &clock, [log = player]() -> QCoro::Task<std::shared_ptr<AudioPlayer>> {
                co_return std::make_shared<FakePlayer>(log);
            },
            velmora::test::sourcePath());
        runTask(alerts->init(QStringLiteral("Qimu Linli")));

        AlertSources sources{incoming.stream(), events.stream(), roomsRead.stream(), [this] { return foreground; }, 7};
        AlertReads reads;
        reads.settings = [this] { return settings; };
        reads.rooms = [this] { return rooms; };
        reads.summaries = [this] { return summaries; };
        reads.notices = [this] { return notices; };
        reads.contacts = [this] { return contacts; };
        reads.inCall = [this] { return inCall; };
        controller = std::make_shared<AlertController>(alerts, desktop, sounds, std::make_shared<AndroidBackground>(),
                                                       std::move(sources), std::move(reads));
        controller->start();
    }
    ~Fixture() { controller->dispose(); }

    int flashes() const { return int(runner.methods().count(QStringLiteral("flash"))); }
    QList<WindowRecorder::Call> badges() const
    {
        QList<WindowRecorder::Call> found;
        for (const auto &call : runner.calls)
            if (call.method == QLatin1StringView("badge"))
                found << call;
        return found;
    }
    void settle() { QCoreApplication::processEvents(); QCoreApplication::processEvents(); }
};

} // namespace

class TestDesktopAlerts : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void presentReminder_data()
    {
        QTest::addColumn<bool>("notify");
        QTest::addColumn<bool>("sound");
        QTest::addColumn<bool>("important");
        QTest::addColumn<bool>("foreground");
        QTest::addColumn<bool>("inCall");
        QTest::addColumn<bool>("plays");
        QTest::addColumn<bool>("flashes");
        QTest::addColumn<bool>("shows");
        QTest::newRow("notify off") << false << true << true << false << false << false << false << false;
        QTest::newRow("foreground") << true << true << true << true << false << true << false << false;
        QTest::newRow("background, important off") << true << true << false << false << false << true << true << false;
        QTest::newRow("background, important on") << true << true << true << false << false << false << true << true;
        QTest::newRow("sound off") << true << false << false << false << false << false << true << false;
        QTest::newRow("in a call") << true << true << false << false << true << false << true << false;
        QTest::newRow("in a call, important on") << true << true << true << false << true << false << true << true;
    }
    void presentReminder()
    {
        QFETCH(bool, notify);
        QFETCH(bool, sound);
        QFETCH(bool, important);
        QFETCH(bool, foreground);
        QFETCH(bool, inCall);
        Fixture f;
        f.settings.notify = notify;
        f.settings.sound = sound;
        f.settings.importantAlerts = important;
        f.foreground = foreground;
        f.inCall = inCall;
        const bool shows = runTask(f.controller->presentReminder(QStringLiteral("message"), 11));
        f.settle();
        QTEST(!f.player->played.isEmpty(), "plays");
        QTEST(f.flashes() == 1, "flashes");
        QTEST(shows, "shows");
    }

    void messagesOfOneRoomShareOneNotificationUntilTheRoomIsRead()
    {
        Fixture f;
        f.settings.importantAlerts = true;
        f.incoming.add({textEntry(5, 100, QStringLiteral("first")), false, room(5)});
        f.incoming.add({textEntry(5, 101, QStringLiteral("second")), false, room(5)});
        f.incoming.add({textEntry(6, 102, QStringLiteral("other")), false, room(6)});
        QTRY_COMPARE(f.notifications->shown.size(), 3);
        const auto &second = f.notifications->shown.at(1);
        QCOMPARE(second.id, 10'005);
        QCOMPARE(f.notifications->shown.at(0).id, second.id);
        QCOMPARE(second.payload, QStringLiteral("5"));
        QCOMPARE(second.title, QStringLiteral("房间5"));
        QVERIFY(second.body.contains(QStringLiteral("second")));
        QVERIFY(second.sound);
        QCOMPARE(f.notifications->shown.at(2).id, 10'006);
        f.roomsRead.add(5);
        QTRY_COMPARE(f.notifications->cancelled, QList<int>{10'005});
        // An entry without a message id raises nothing.
        ChatEntry pending = textEntry(5, 1, QStringLiteral("p"));
        pending.messageId.reset();
        f.incoming.add({pending, false, room(5)});
        f.settle();
        QCOMPARE(f.notifications->shown.size(), 3);
    }

    void notificationTexts_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("preview");
        QTest::addColumn<bool>("mentioned");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("bodyStart");
        QTest::newRow("preview off") << "en" << false << false << "Qimu Linli" << "You have a new message";
        QTest::newRow("preview off, mentioned") << "zh" << false << true << "栖木邻里" << "有人在群聊中@了你";
        QTest::newRow("mentioned") << "en" << true << true << "房间8" << "[You were mentioned] 老王";
        QTest::newRow("group sender by remark") << "zh" << true << false << "房间8" << "老王";
    }
    void notificationTexts()
    {
        QFETCH(QString, locale);
        QFETCH(bool, preview);
        QFETCH(bool, mentioned);
        Fixture f;
        f.settings.locale = locale;
        f.settings.preview = preview;
        f.settings.importantAlerts = true;
        f.settings.sound = false;
        Contact friendOf;
        friendOf.peerId = 9;
        friendOf.name = QStringLiteral("王建国");
        friendOf.remark = QStringLiteral("老王");
        f.contacts = {friendOf};
        f.incoming.add({textEntry(8, 300, QStringLiteral("在吗")), mentioned, room(8, QStringLiteral("group"))});
        QTRY_COMPARE(f.notifications->shown.size(), 1);
        const auto &shown = f.notifications->shown.first();
        QTEST(shown.title, "title");
        QFETCH(QString, bodyStart);
        QVERIFY2(shown.body.startsWith(bodyStart), qPrintable(shown.body));
        QVERIFY(!shown.sound);
    }

    void serviceNotices()
    {
        Fixture f;
        f.settings.importantAlerts = true;
        f.events.add(Json{{"type", "service_notice"}, {"id", 0}, {"title", "t"}});
        f.events.add(Json{{"type", "service_notice"}, {"id", "5"}, {"title", "t"}});
        f.events.add(Json{{"type", "call_invite"}, {"id", 5}});
        f.events.add(Json{{"type", "service_notice"}, {"id", 7}, {"content", "Your errand was accepted"}});
        QTRY_COMPARE(f.notifications->shown.size(), 1);
        const auto &shown = f.notifications->shown.first();
        QCOMPARE(shown.id, 1'900'000'007);
        QCOMPARE(shown.payload, QStringLiteral("notice:7"));
        QCOMPARE(shown.title, QStringLiteral("Service notices"));
        QCOMPARE(shown.body, QStringLiteral("Your errand was accepted"));
    }

    void badgeCounts_data()
    {
        QTest::addColumn<QList<Room>>("rooms");
        QTest::addColumn<QList<ConversationSummary>>("summaries");
        QTest::addColumn<int>("noticeUnread");
        QTest::addColumn<int>("count");
        QTest::addColumn<qint64>("newest");
        QTest::newRow("150 unread") << QList<Room>{room(1)} << QList<ConversationSummary>{summary(1, 150, false, false, 90)}
                                    << 0 << 150 << qint64(90);
        QTest::newRow("muted and hidden rooms do not count")
            << QList<Room>{room(1), room(2, QStringLiteral("group"), true), room(3)}
            << QList<ConversationSummary>{summary(1, 2), summary(2, 5, false, false, 400), summary(3, 9, false, true)} << 0
            << 2 << qint64(400);
        QTest::newRow("marked unread by hand counts 1")
            << QList<Room>{room(1), room(4)} << QList<ConversationSummary>{summary(1, 0, true), summary(4, 3, true)} << 0
            << 4 << qint64(0);
        QTest::newRow("notices add") << QList<Room>{room(1)} << QList<ConversationSummary>{summary(1, 1)} << 3 << 4
                                     << qint64(0);
        QTest::newRow("a summary without its room") << QList<Room>{} << QList<ConversationSummary>{summary(1, 6)} << 0 << 0
                                                    << qint64(0);
    }
    void badgeCounts()
    {
        QFETCH(QList<Room>, rooms);
        QFETCH(QList<ConversationSummary>, summaries);
        QFETCH(int, noticeUnread);
        QMap<qint64, ConversationSummary> map;
        for (const auto &s : summaries)
            map.insert(s.roomId, s);
        NoticeSummary notices;
        notices.unread = noticeUnread;
        notices.latestId = 12;
        const BadgeTriple triple = badgeTriple(rooms, map, notices);
        QTEST(std::get<0>(triple), "count");
        QTEST(qint64(std::get<1>(triple)), "newest");
        QCOMPARE(std::get<2>(triple), 12);
        QCOMPARE(trayShowsUnread(rooms, map, notices), std::get<0>(triple) > 0);
    }

    void badgeAndTrayFollowTheStateAndSendOnlyChanges()
    {
        Fixture f;
        f.settle();
        QCOMPARE(f.badges().size(), 0); // 0 unread: nothing new to send
        QCOMPARE(f.tray->menus, 1);
        QCOMPARE(f.tray->toolTip, QStringLiteral("Qimu Linli"));

        f.rooms = QList<Room>{room(1)};
        f.summaries = QMap<qint64, ConversationSummary>{{1, summary(1, 150, false, false, 90)}};
        f.controller->badge();
        f.controller->badge();
        f.controller->tray();
        f.settle();
        QCOMPARE(f.badges().size(), 1);
        QCOMPARE(f.badges().first().arguments.toMap().value(QStringLiteral("text")).toString(), QStringLiteral("150"));
        QCOMPARE(f.tray->menus, 1);
        QCOMPARE(f.tray->icons.last(), QStringLiteral("tray_unread.ico"));

        // A newer message with the same count changes the triple but not the taskbar.
        f.summaries = QMap<qint64, ConversationSummary>{{1, summary(1, 150, false, false, 91)}};
        f.controller->badge();
        f.settle();
        QCOMPARE(f.badges().size(), 1);

        f.settings.locale = QStringLiteral("zh");
        f.controller->tray();
        QCOMPARE(f.tray->menus, 2);
        QCOMPARE(f.tray->open, QStringLiteral("打开栖木邻里"));

        // Values still loading change nothing.
        f.summaries.reset();
        f.controller->badge();
        f.settle();
        QCOMPARE(f.badges().size(), 1);
    }

    void aMessageWhileMinimisedSoundsAndTurnsTheTrayUnread()
    {
        Fixture f;
        f.window->clickClose(); // closing hides to the tray
        QVERIFY(!f.window->visible);
        f.foreground = false;
        f.rooms = QList<Room>{room(5)};
        f.incoming.add({textEntry(5, 100, QStringLiteral("hello")), false, room(5)});
        // The engine stores the message, which the summaries then show.
        f.summaries = QMap<qint64, ConversationSummary>{{5, summary(5, 1, false, false, 100)}};
        f.controller->tray();
        f.controller->badge();
        QTRY_COMPARE(f.player->played, QStringList{QStringLiteral("received.wav")});
        QTRY_COMPARE(f.flashes(), 1);
        QVERIFY(f.notifications->shown.isEmpty()); // important reminders are off by default
        QCOMPARE(f.tray->icons.last(), QStringLiteral("tray_unread.ico"));
        QVERIFY(f.desktop->trayUnread());
    }

    void signingOutClearsEverything()
    {
        Fixture f;
        f.rooms = QList<Room>{room(1)};
        f.summaries = QMap<qint64, ConversationSummary>{{1, summary(1, 2)}};
        f.controller->tray();
        f.controller->badge();
        f.settle();
        AndroidBackground background;
        AlertController::clear(*f.alerts, *f.desktop, background);
        f.settle();
        QCOMPARE(f.notifications->cancelledAll, 1);
        QCOMPARE(f.tray->icons.last(), QStringLiteral("tray.ico"));
        QCOMPARE(f.badges().size(), 2);
        QVERIFY(!f.badges().last().arguments.isValid());
    }

    void parseTarget_data()
    {
        QTest::addColumn<QVariant>("payload");
        QTest::addColumn<QVariant>("target");
        QTest::newRow("notice") << QVariant(QStringLiteral("notice:5")) << QVariant(qint64(-1));
        QTest::newRow("room") << QVariant(QStringLiteral("42")) << QVariant(qint64(42));
        QTest::newRow("zero") << QVariant(QStringLiteral("0")) << QVariant(qint64(0));
        QTest::newRow("not a number") << QVariant(QStringLiteral("x1")) << QVariant();
        QTest::newRow("empty") << QVariant(QString()) << QVariant();
        QTest::newRow("none") << QVariant() << QVariant();
    }
    void parseTarget()
    {
        QFETCH(QVariant, payload);
        QFETCH(QVariant, target);
        const std::optional<QString> text = payload.isValid() ? std::optional<QString>(payload.toString()) : std::nullopt;
        const std::optional<std::int64_t> parsed = Alerts::parseTarget(text);
        QCOMPARE(parsed ? QVariant(qint64(*parsed)) : QVariant(), target);
    }

    void clicksBecomeTargets()
    {
        Fixture f;
        f.notifications->click(QStringLiteral("0")); // not a target
        QVERIFY(!f.alerts->takeLaunchTarget());
        f.notifications->click(QStringLiteral("12"));
        f.notifications->click(QStringLiteral("notice:3")); // a later one replaces it
        QCOMPARE(f.alerts->takeLaunchTarget(), std::optional<std::int64_t>(-1));
        QVERIFY(!f.alerts->takeLaunchTarget());
        QList<std::int64_t> taps;
        Subscription listening = f.alerts->taps().listen([&taps](const std::int64_t &t) { taps << t; });
        f.notifications->click(QStringLiteral("77"));
        QCOMPARE(taps, QList<std::int64_t>{77});
        QVERIFY(!f.alerts->takeLaunchTarget());
    }

    void alertsThatNeverBecameReadyDoNothing()
    {
        auto log = std::make_shared<NotificationLog>();
        log->accept = false;
        Alerts alerts(std::make_unique<FakeNotifications>(log));
        runTask(alerts.init(QStringLiteral("Qimu Linli")));
        QVERIFY(!runTask(alerts.isReady()));
        runTask(alerts.message(5, QStringLiteral("t"), QStringLiteral("b"), true));
        runTask(alerts.cancelAll());
        QVERIFY(log->shown.isEmpty());
        QCOMPARE(log->cancelledAll, 0);
    }
};

QTEST_MAIN(TestDesktopAlerts)
#include "tst_desktop_alerts.moc"
