// The main road through the client, offscreen against the in-process fake service over real
// HTTP and WebSocket: sign in on the sign-in page, see the chat list fill from the directory
// snapshot, open a room, type and send a text, see it delivered and receive a reply. Writes a
// picture of each step to screenshots/main-road/ in the build folder.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "design/design_qml.h"
#include "fake_realtime.h"
#include "fake_send.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_chat_list.h"
#include "handlers_conversation.h"
#include "kestrio_ui/kit_qml.h"
#include "kestrio_ui/qel_theme.h"
#include "l10n/app_locale.h"
#include "pages/pages_qml.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_link.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/directory.h"
#include "support/fake_sign_in.h"
#include "support/app_window.h"
#include "support/quick_items.h"
#include "support/screenshots.h"

#include <QDateTime>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {

constexpr std::int64_t kRoom = fake::kNeighbourRoom;

} // namespace

class MainRoad : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    std::unique_ptr<QQmlEngine> engine;
    std::unique_ptr<QQuickWindow> window;
    int shots = 0;
    std::int64_t me = 0;

    QQuickItem *find(const QString &name) const { return test::findShownItem(window.get(), name); }
    bool shown(const QString &name) const { return find(name) != nullptr; }
    void click(const QString &name) { test::clickShown(window.get(), name); }
    void type(const QString &field, const QString &text) { test::typeInto(window.get(), field, text); }
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(350);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("main-road"),
                             QString::number(++shots) + QLatin1Char('-') + name);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    bool composerFocused() const
    {
        QQuickItem *field = find(QStringLiteral("chat-composer-field"));
        return field && field->hasActiveFocus();
    }
    qint64 conversationRoom() const
    {
        QQuickItem *page = find(QStringLiteral("conversationPage"));
        return page ? page->property("roomId").toLongLong() : -1;
    }
    fake::FakeRealtime &realtime() { return fake::FakeRealtime::of(*f.service); }

    // The snapshot of the rooms (pinned ones, groups, a busy and a muted room), their latest
    // messages and the notices, as the service delivers them after the sync start.
    void deliverDirectory()
    {
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        Json rooms = fake::conversationRooms(me, now);
        for (Json &room : rooms)
            if (room["id"] == Json(kRoom) || room["id"] == Json(fake::kBigGroupRoom))
                room["pinned_at"] = now - 86'400 + room["id"].get<std::int64_t>() % 10;
        for (const Json &room : fake::chatListRooms(24, now))
            rooms.push_back(room);
        Json friends = Json::array({Json{{"id", 501}, {"peer_id", 10002}, {"name", "周一鸣"},
                                         {"remark", "一鸣（楼下花店）"}, {"status", 1}, {"room_id", kRoom}}});
        QList<std::pair<std::int64_t, Json>> items;
        std::int64_t delivery = 1;
        items.push_back({delivery++, Json{{"type", "chat_directory_snapshot"},
                                          {"version", now},
                                          {"directory", {{"rooms", rooms}, {"people", fake::conversationPeople()}}},
                                          {"contacts", Json::array({friends, Json::array()})},
                                          {"groups", Json::object()}}});
        for (const Json &m : fake::conversationHistory(kRoom, me, 30, now - 3'600))
            items.push_back({delivery++, m});
        for (const Json &m : fake::chatListMessages(24, me, now))
            items.push_back({delivery++, m});
        for (const Json &n : fake::chatListNotices(now))
            items.push_back({delivery++, n});
        // At most 100 deliveries a batch, as the service sends them.
        for (qsizetype at = 0; at < items.size(); at += 100)
            QCOMPARE(realtime().push(fake::FakeSync::batch(items.mid(at, 100))), 1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        QVERIFY(realtime().listen(fake::testTls().server));
        fake::FakeSend::of(*f.service); // answers "chat" frames with the stored message
        ProviderContainer::setCurrent(f.container.get());
        f.container->overrideWithValue(preferencesProvider,
                                       std::make_shared<Preferences>(dir.filePath(QStringLiteral("prefs.json"))));
        RealtimeSocketOptions options;
        auto ssl = std::make_shared<const QSslConfiguration>(fake::testTls().client());
        options.connector = [ssl](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{nullptr, ssl});
        };
        f.container->overrideWithValue(realtimeSocketOptionsProvider, options);
        // A fresh account folder each run: nothing of an earlier run is in the store.
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        bindAccountToSession(*f.container);
        // This installation is known to the account, so the password alone signs in.
        const QString proof = test::runTask(read(apiClientProvider)->deviceProof());
        f.auth().byAccount(f.userIdOf(QStringLiteral("linxiao")))->knownDevices.insert(proof);
        me = f.userIdOf(QStringLiteral("linxiao")).toLongLong();

        QVERIFY(test::openAppWindow(engine, window));
    }

    void road()
    {
        // Sign in on the sign-in page.
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("identifier_field_user_name")), 15000);
        type(QStringLiteral("identifier_field_user_name"), QStringLiteral("linxiao"));
        type(QStringLiteral("passwordField"), f.auth().byAccount(f.userIdOf(QStringLiteral("linxiao")))->password);
        shoot(QStringLiteral("sign-in"));
        click(QStringLiteral("authSubmit"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);

        // The chat list opens, the engine comes online, and the list fills from the directory
        // snapshot the service delivers after the sync start.
        read(routerProvider)->go(QStringLiteral("/chats"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatList")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(read(linkStatusProvider) == LinkStatus::online, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(!fake::FakeSync::of(*f.service).starts.isEmpty(), 10000);
        deliverDirectory();
        QTRY_VERIFY_WITH_TIMEOUT(read(directoryProvider).hasValue() && read(directoryProvider).value().rooms.size() > 20, 15000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chat-row-%1").arg(kRoom)), 15000);
        QTRY_VERIFY(shown(QStringLiteral("chat-row-0")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatsPlaceholder")), 5000);
        shoot(QStringLiteral("chat-list"));

        // Open the room beside the list.
        QPointer<QQuickItem> list = find(QStringLiteral("chatList"));
        click(QStringLiteral("chat-row-%1").arg(kRoom));
        QTRY_COMPARE(read(routerProvider)->location(), QStringLiteral("/chats/%1").arg(kRoom));
        // Typed at once, without a click and before the room's first page has loaded, the
        // text goes to the composer; Enter sends it.
        const QString text = QStringLiteral("晚上一起吃饭吗？");
        QTRY_VERIFY_WITH_TIMEOUT(composerFocused(), 10000);
        test::typeText(window.get(), text);
        QCOMPARE(find(QStringLiteral("chat-composer-field"))->property("text").toString(), text);
        QTest::keyClick(window.get(), Qt::Key_Return);
        const auto db = read(chatDatabaseProvider);
        const auto latest = [&] {
            const auto entries = test::runTask(db->transaction([](ChatTransaction &t) { return t.latestEntries(kRoom, 5); }));
            for (const ChatEntry &e : entries)
                if (e.userId == me && e.body == QStringLiteral("晚上一起吃饭吗？"))
                    return std::optional<ChatEntry>(e);
            return std::optional<ChatEntry>();
        };
        const auto sent = [&] {
            const auto l = latest();
            return l ? QStringLiteral("%1 delivery %2 error %3").arg(l->body).arg(int(l->delivery)).arg(l->error.value_or(QString()))
                     : QStringLiteral("none");
        };
        QTRY_VERIFY2_WITH_TIMEOUT(latest() && latest()->body == text && latest()->delivery == Delivery::delivered &&
                                     latest()->messageId,
                                  qPrintable(sent()), 15000);
        QTRY_VERIFY(shown(QStringLiteral("chatList")));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("messageList")), 10000);
        QTRY_VERIFY(shown(QStringLiteral("row:") + latest()->entryKey));
        shoot(QStringLiteral("delivered"));

        // A reply pushed by the service.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        Json reply = fake::FakeSync::message(kRoom, 990'001, 10002, QStringLiteral("好呀，七点楼下见"), now);
        reply["sender_name"] = "周一鸣";
        QCOMPARE(realtime().push(fake::FakeSync::batch({{90'001, reply}})), 1);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("row:message:990001")), 15000);
        shoot(QStringLiteral("reply"));

        // Another room beside the same list (its scroll position kept): a fresh conversation
        // that has the focus, and the first room gets nothing of what is typed there.
        QPointer<QQuickItem> rows = find(QStringLiteral("chatListView"));
        QVERIFY(rows);
        rows->setProperty("contentY", rows->property("originY").toReal() + 120);
        const qreal scrolled = rows->property("contentY").toReal();
        QPointer<QQuickItem> first = find(QStringLiteral("conversationPage"));
        click(QStringLiteral("chat-row-%1").arg(fake::kBigGroupRoom));
        QTRY_COMPARE(read(routerProvider)->location(), QStringLiteral("/chats/%1").arg(fake::kBigGroupRoom));
        QTRY_VERIFY(!first);
        QTRY_VERIFY(shown(QStringLiteral("conversationPage")));
        QCOMPARE(find(QStringLiteral("chatList")), list.data());
        QCOMPARE(rows->property("contentY").toReal(), scrolled);
        QCOMPARE(conversationRoom(), fake::kBigGroupRoom);
        QTRY_VERIFY(composerFocused());
        test::typeText(window.get(), QStringLiteral("好的"));
        QCOMPARE(find(QStringLiteral("chat-composer-field"))->property("text").toString(), QStringLiteral("好的"));
        shoot(QStringLiteral("second-room"));

        rows->setProperty("contentY", rows->property("originY"));
        click(QStringLiteral("chat-row-%1").arg(kRoom));
        QTRY_COMPARE(conversationRoom(), kRoom);
        QCOMPARE(find(QStringLiteral("chatList")), list.data());
        QTRY_VERIFY(composerFocused());
        QCOMPARE(find(QStringLiteral("chat-composer-field"))->property("text").toString(), QString());
    }

    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(MainRoad)
#include "e2e_main_road.moc"
