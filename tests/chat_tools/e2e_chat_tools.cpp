// The room tools and the favourites, offscreen against the in-process fake service over real
// HTTP and WebSocket: sign in, set a swatch behind a conversation, jump from a search result,
// schedule a text and open a picture from the favourites. Writes a picture of each step to
// screenshots/chat-tools/ in the build folder.

#include "fake_favorites.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/road.h"

using namespace velmora;

class ChatToolsRoad : public QObject, public test::Road {
    Q_OBJECT

    std::int64_t me = 0;

    void openDetails()
    {
        invoke(QStringLiteral("conversationDetails"), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatInfoPage")), 10000);
    }

public:
    ChatToolsRoad() : test::Road(QStringLiteral("chat-tools")) {}

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(start());
        fake::FakeFavorites::of(*f.service).demo = true;
        me = idOf(QStringLiteral("linxiao"));
        publishDirectory(me);
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        fake::FakeSync &sync = fake::FakeSync::of(*f.service);
        for (const Json &m : fake::conversationHistory(fake::kNeighbourRoom, me, 12, now - 600))
            sync.queue(m);
        sync.streaming = true;
        QVERIFY(signInAndOpen(QStringLiteral("linxiao")));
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

    void cleanupTestCase() { close(); }
};

QTEST_MAIN(ChatToolsRoad)
#include "e2e_chat_tools.moc"
