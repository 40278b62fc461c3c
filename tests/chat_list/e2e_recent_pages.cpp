// The recent pages, offscreen against the in-process fake service: the signed-in account's
// store holds three visited pages, one pinned; pulling the chat list down slides them in,
// pinned first; the sheet pins another; a tap closes the page and hands the link to the
// runner. Writes a picture of each step to screenshots/recent-pages/ in the build folder.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "fake_realtime.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_conversation.h"
#include "kestrio_ui/qel_theme.h"
#include "platform/method_channel.h"
#include "platform/window_channel.h"
#include "realtime/realtime_link.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "state/recent_pages.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"

#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

class RecentPagesRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    // Declared before the channel built on its address, so it is destroyed after it.
    ChannelMessenger messenger;
    std::unique_ptr<MethodChannel> runner;
    QStringList opened;
    int shots = 0;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::clickShown(window.get(), name); }
    void shoot(const QString &name)
    {
        // A theme fade would be caught half-way in the picture, so it has to end first; the fixed
        // wait then lets shorter animations settle. The counter goes in front of the name, so the
        // first picture is "1-chat-list".
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(400);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("recent-pages"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    // Gives an empty string while the row isn't shown, so callers can poll it until the row
    // appears.
    QString rowUrl(int row) const
    {
        QQuickItem *item = find(QStringLiteral("recentPage-%1").arg(row));
        return item ? item->property("url").toString() : QString();
    }
    // Also false when the row isn't shown. A check that a row is unpinned therefore needs a check
    // of its url beside it to prove that the row exists.
    bool rowPinned(int row) const
    {
        QQuickItem *item = find(QStringLiteral("recentPage-%1").arg(row));
        return item && item->property("pinned").toBool();
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        fake::FakeRealtime &realtime = fake::FakeRealtime::of(*f.service);
        QVERIFY(realtime.listen(fake::testTls().server));
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        // The connector captures this shared pointer by value, so the TLS configuration lives as
        // long as any copy of the connector.
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        f.signInTrusted(QStringLiteral("linxiao"));

        // What the account visited earlier, as its store keeps it.
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        const auto page = [](const char *url, const char *title, qint64 at) {
            RecentPage p;
            p.url = QUrl(QString::fromUtf8(url));
            p.title = QString::fromUtf8(title);
            p.at = at;
            return p;
        };
        RecentPage pinned = page("https://www.example.com/community/market-hours", "社区菜市场营业时间", now - 3 * 86'400);
        // Pin times are in milliseconds while visit times are in seconds, hence the factor of
        // 1000. This page was visited three days ago and pinned one day ago.
        pinned.pinnedAt = (now - 86'400) * 1000;
        // Visited 2 hours, 26 hours and 3 days ago. The pinned page is last here but expected in
        // row 0, so the order on screen can't simply be the order of this list.
        const RecentPageList pages{page("https://example.org/library", "City library opening hours", now - 7'200),
                                   page("https://例子.cn/", "", now - 26 * 3'600), pinned};
        const auto db = read(chatDatabaseProvider);
        QVERIFY(db);
        test::runTask(db->putValue(QString::fromLatin1(RecentPages::kKey), encodeRecentPages(pages)));

        // The runner's end of the window channel: every link it is handed counts as opened.
        ChannelMessenger::setMain(&messenger);
        runner = std::make_unique<MethodChannel>(WindowChannel::channelName(), &messenger, ChannelSide::Runner);
        // Answers only "openUrl", noting the link as a string; any other method fails as one
        // without an implementation.
        runner->setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            if (call.method == QLatin1String("openUrl")) {
                opened << call.arguments.toString();
                co_return true;
            }
            throw MissingPluginException(WindowChannel::channelName(), call.method);
        });
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void road()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        read(routerProvider)->go(QStringLiteral("/chats"));
        QTRY_VERIFY_WITH_TIMEOUT(read(linkStatusProvider) == LinkStatus::online, 15000);
        // The snapshot is pushed only after the service has recorded a sync start, because it is
        // delivered over the connection that sync runs on.
        QTRY_VERIFY_WITH_TIMEOUT(!fake::FakeSync::of(*f.service).starts.isEmpty(), 10000);
        const std::int64_t me = f.userIdOf(QStringLiteral("linxiao")).toLongLong();
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        Json snapshot{{"type", "chat_directory_snapshot"},
                      {"version", now},
                      {"directory", {{"rooms", fake::conversationRooms(me, now)}, {"people", fake::conversationPeople()}}},
                      {"contacts", Json::array({Json::array(), Json::array()})},
                      {"groups", Json::object()}};
        QCOMPARE(fake::FakeRealtime::of(*f.service).push(fake::FakeSync::batch({{1, snapshot}})), 1);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatListView")), 15000);
        shoot(QStringLiteral("chat-list"));

        // Pulled down past the threshold and released: the page slides in from above.
        QQuickItem *list = find(QStringLiteral("chatListView"));
        // Mouse events take window coordinates, so the point 40 below the list's top edge, at half
        // its width, is mapped out of the list's own coordinates.
        const QPoint top = list->mapToScene(QPointF(list->width() / 2, 40)).toPoint();
        QTest::mousePress(window.get(), Qt::LeftButton, {}, top);
        // 42 small moves with a delay of 8 ms each make this a drag rather than one jump.
        for (int dy = 10; dy <= 420; dy += 10)
            QTest::mouseMove(window.get(), top + QPoint(0, dy), 8);
        // The button is still down here: the strip and its release hint are checked and pictured
        // before the release.
        QTRY_VERIFY(find(QStringLiteral("pullStrip")) && find(QStringLiteral("pullStrip"))->height() >= 72);
        QCOMPARE(find(QStringLiteral("pullText"))->property("text").toString(), QStringLiteral("松开查看最近访问的网页"));
        shoot(QStringLiteral("pulled"));
        QTest::mouseRelease(window.get(), Qt::LeftButton, {}, top + QPoint(0, 420));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("recentPagesPage")), 5000);
        QTRY_COMPARE(rowUrl(0), QStringLiteral("https://www.example.com/community/market-hours"));
        QVERIFY(rowPinned(0));
        // The unpinned pages follow with the latest visit first: 2 hours ago before 26 hours ago.
        QCOMPARE(rowUrl(1), QStringLiteral("https://example.org/library"));
        QVERIFY(!rowPinned(1));
        QCOMPARE(rowUrl(2), QStringLiteral("https://例子.cn/"));
        shoot(QStringLiteral("recent-pages"));

        // The sheet of the library page pins it: pinned now, it comes second, after the older pin.
        QQuickItem *row = find(QStringLiteral("recentPage-1"));
        QTest::mouseClick(window.get(), Qt::RightButton, {}, row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
        QTRY_VERIFY(shown(QStringLiteral("sheetAction0")));
        shoot(QStringLiteral("sheet"));
        click(QStringLiteral("sheetAction0"));
        // The page was already in row 1, so only its pin changes; the url check shows that it kept
        // its place.
        QTRY_VERIFY(rowPinned(1));
        QCOMPARE(rowUrl(1), QStringLiteral("https://example.org/library"));
        // Read back from the store, which shows that the pin was saved and not just displayed.
        // Both pinned pages now come first there too, although the list was seeded with the pinned
        // one last.
        const RecentPageList stored =
            decodeRecentPages(test::runTask(read(chatDatabaseProvider)->readValue(QString::fromLatin1(RecentPages::kKey))));
        QCOMPARE(stored.size(), 3);
        QVERIFY(stored[0].pinned() && stored[1].pinned() && !stored[2].pinned());
        // The sheet must be gone before the next click, which is meant for a row beneath it.
        QTRY_VERIFY(!shown(QStringLiteral("qelActionSheet")));
        shoot(QStringLiteral("pinned"));

        // A tap closes the page and hands the link to the browser.
        click(QStringLiteral("recentPage-2"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("recentPagesPage")), 5000);
        // The row shows the host in Unicode, but the runner gets the fully encoded form, with the
        // host in ASCII. Comparing the whole list also proves that the tap opened exactly one
        // link.
        QTRY_COMPARE(opened, QStringList{QUrl(QStringLiteral("https://例子.cn/")).toString(QUrl::FullyEncoded)});
        shoot(QStringLiteral("closed"));
    }

    void cleanupTestCase()
    {
        // The window goes before the engine that its QML items depend on. The main messenger is
        // cleared because it points to a member of this object.
        window.reset();
        engine.reset();
        ChannelMessenger::setMain(nullptr);
    }
};

QTEST_MAIN(RecentPagesRoad)
#include "e2e_recent_pages.moc"
