// The room tools and the favourites, offscreen against the in-process fake service over real
// HTTP and WebSocket: sign in, set a swatch behind a conversation, jump from a search result,
// schedule a text and open a picture from the favourites. Writes a picture of each step to
// screenshots/chat-tools/ in the build folder.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_favorites.h"
#include "fake_realtime.h"
#include "fake_send.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_chat_list.h"
#include "handlers_conversation.h"
#include "handlers_repository.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/realtime_link.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/directory.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/settle.h"
#include "ui/page_navigator.h"
#include "ui/view_context.h"

#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

class ChatToolsRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int shots = 0;
    std::int64_t me = 0;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::tapSettled(window.get(), name); }
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QVERIFY(test::waitForSettled(window.get()));
        QTest::qWait(400);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("chat-tools"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    QString appBarTitle(const QString &page)
    {
        QQuickItem *item = find(page);
        QObject *header = item ? item->property("header").value<QObject *>() : nullptr;
        return header ? header->property("title").toString() : QString();
    }

    void openDetails()
    {
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("conversationDetails")), "clicked"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatInfoPage")), 10000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        QVERIFY(fake::FakeRealtime::of(*f.service).listen(fake::testTls().server));
        fake::FakeSend::of(*f.service);
        fake::FakeFavorites::of(*f.service).demo = true;
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        me = f.userIdOf(QStringLiteral("linxiao")).toLongLong();
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        Json friends = Json::array({Json{{"id", 501}, {"peer_id", 10002}, {"name", "周一鸣"},
                                         {"remark", "一鸣（楼下花店）"}, {"status", 1}, {"room_id", fake::kNeighbourRoom}}});
        fake::FakeDirectory::of(*f.service)
            .publish(me, Json{{"type", "chat_directory_snapshot"},
                              {"version", now},
                              {"directory", {{"rooms", fake::conversationRooms(me, now)}, {"people", fake::conversationPeople()}}},
                              {"contacts", Json::array({friends, Json::array()})},
                              {"groups", Json::object()}});
        fake::FakeSync &sync = fake::FakeSync::of(*f.service);
        for (const Json &m : fake::conversationHistory(fake::kNeighbourRoom, me, 12, now - 600))
            sync.queue(m);
        sync.streaming = true;
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void road()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(read(directoryProvider).hasValue() && read(directoryProvider).value().rooms.size() >= 2,
                                 20000);
        read(routerProvider)->go(QStringLiteral("/chats/%1").arg(fake::kNeighbourRoom));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("conversationDetails")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(read(chatDatabaseProvider) != nullptr, 10000);

        // A swatch, seen behind the messages.
        openDetails();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("info-background")), 10000);
        // The row, tapped as the user would (it may sit below the window's edge).
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("info-background")), "tapped"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("swatch-1")), 5000);
        click(QStringLiteral("swatch-1"));
        const auto stored = [this] {
            return test::runTask(read(chatDatabaseProvider)->readValue(QStringLiteral("background.%1").arg(fake::kNeighbourRoom)));
        };
        QTRY_COMPARE_WITH_TIMEOUT(stored(), std::optional<QString>(QStringLiteral("#ffdce7dd")), 5000);
        shoot(QStringLiteral("background-page"));
        read(navigatorProvider)->popToRoot();
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("chatBackgroundPage")), 5000);
        QQuickItem *background = find(QStringLiteral("conversationBackground"));
        QVERIFY(background);
        QTRY_COMPARE(background->property("backgroundColor").value<QColor>(), QColor::fromRgba(0xffdce7dd));
        shoot(QStringLiteral("conversation-background"));

        // A search result returns to the conversation.
        openDetails();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("info-search")), 5000);
        // The row, tapped as the user would (it may sit below the window's edge).
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("info-search")), "tapped"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatSearchResult-0")), 10000);
        shoot(QStringLiteral("search"));
        click(QStringLiteral("chatSearchResult-0"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("chatSearchPage")), 5000);
        QVERIFY(!shown(QStringLiteral("chatInfoPage")));
        shoot(QStringLiteral("search-jump"));

        // A scheduled text, listed as pending.
        openDetails();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("info-scheduled")), 5000);
        // The row, tapped as the user would (it may sit below the window's edge).
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("info-scheduled")), "tapped"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("scheduleText")), 5000);
        find(QStringLiteral("scheduleText"))->setProperty("text", QStringLiteral("明早八点南门集合"));
        QVERIFY(QMetaObject::invokeMethod(find(QStringLiteral("scheduleSubmit")), "pressed"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("scheduleState-0")), 10000);
        QTRY_VERIFY(find(QStringLiteral("scheduleState-0"))->property("text").toString().contains(QStringLiteral("等待发送")));
        shoot(QStringLiteral("scheduled"));
        read(navigatorProvider)->popToRoot();

        // A picture from the favourites, opened from the me page.
        read(routerProvider)->go(QStringLiteral("/me"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("me-favorites")), 10000);
        click(QStringLiteral("me-favorites"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("favoritesList")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("favorite-4")), 10000);
        QTest::qWait(500);
        shoot(QStringLiteral("favorites"));
        click(QStringLiteral("favorite-4"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("favoriteDetailPage")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("favoriteMedia")), 10000);
        shoot(QStringLiteral("favorite-picture"));
    }

    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(ChatToolsRoad)
#include "e2e_chat_tools.moc"
