// Red packets on the whole client, offscreen against the in-process fake service: linxiao in
// the neighbours' group 9001 puts ¥10.00 in 3 lucky packets, types a wrong pay password, 重试,
// and the card arrives in the room through sync; zhouyiming opens one at the service (his own
// client is not part of this road); linxiao's tap on the bubble reads 已领取 1/3 个; ¥8.00 in
// room 8001 opens straight to "等待对方领取" for her. Pictures in screenshots/wallet/.

#include "core/storage/preferences.h"
#include "core/storage/preferences_provider.h"
#include "data/local/chat_database_providers.h"
#include "fake_realtime.h"
#include "fake_send.h"
#include "fake_sync.h"
#include "fake_tls.h"
#include "handlers_conversation.h"
#include "handlers_errand.h"
#include "handlers_packets.h"
#include "handlers_repository.h"
#include "kestrio_ui/qel_theme.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/directory.h"
#include "support/app_window.h"
#include "support/fake_sign_in.h"
#include "support/quick_items.h"
#include "support/screenshots.h"
#include "support/test_paths.h"
#include "ui/page_navigator.h"
#include "ui/ui_bridge.h"
#include "ui/view_context.h"
#include "ui/wallet/pin_entry.h"

#include <QDateTime>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {
constexpr qint64 kGroup = 9001;
}

class RedPacketRoad : public QObject {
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
    void press(const QString &name) { QVERIFY(QMetaObject::invokeMethod(find(name), "pressed")); }
    void shoot(const QString &name)
    {
        QTRY_VERIFY(!QelTheme::instance()->fading());
        QTest::qWait(400);
        test::saveScreenshot(window->grabWindow(), QStringLiteral("wallet"), QStringLiteral("rp%1-").arg(++shots) + name);
    }
    // A text field changed as typing changes it.
    void type(const QString &name, const QString &text)
    {
        QQuickItem *field = find(name);
        QVERIFY2(field, qPrintable(name));
        field->setProperty("text", text);
        QVERIFY(QMetaObject::invokeMethod(field, "textEdited"));
    }
    void tapPin(const QString &digits)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("numberPad")), 5000);
        QTest::qWait(300);
        auto *pin = find(QStringLiteral("numberPad"))->property("controller").value<PinController *>();
        QVERIFY(pin);
        for (const QChar c : digits)
            QVERIFY(QMetaObject::invokeMethod(pin, "add", Q_ARG(QString, QString(c))));
        QTest::qWait(250);
    }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    void back()
    {
        QVERIFY(QMetaObject::invokeMethod(UiBridge::instance(), "popPage"));
        QTest::qWait(900);
    }
    template <typename P> auto read(const P &provider) { return f.container->read(provider); }
    bool hasRoom(qint64 id)
    {
        const AsyncValue<RoomDirectory> d = read(directoryProvider);
        if (!d.hasValue())
            return false;
        for (const Room &r : d.value().rooms)
            if (r.id == id)
                return true;
        return false;
    }
    // The room's page, then the send page as the composer's red-packet item pushes it.
    void sendPageOf(qint64 room, bool group, int members)
    {
        QTRY_VERIFY_WITH_TIMEOUT(hasRoom(room), 20000);
        read(routerProvider)->go(QStringLiteral("/chats/%1").arg(room));
        QTest::qWait(900);
        (void)pushNamedPage(ViewContext::of(*f.container, nullptr), QStringLiteral("send-red-packet"),
                            {{QStringLiteral("roomId"), double(room)},
                             {QStringLiteral("group"), group},
                             {QStringLiteral("memberCount"), double(members)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("sendPacketForm")), 10000);
        QTest::qWait(600);
    }
    fake::FakePackets &packets() { return fake::FakePackets::of(*f.service); }
    // The newest bubble of the room shown, tapped until its page opens.
    void tapBubble(const QString &opens)
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("redPacketBubble")), 15000);
        QTest::qWait(600);
        for (int tries = 0; tries < 3 && !shown(opens); ++tries) {
            click(QStringLiteral("redPacketBubble"));
            for (int waited = 0; waited < 3000 && !shown(opens); waited += 50)
                QTest::qWait(50);
        }
        QTRY_VERIFY_WITH_TIMEOUT(shown(opens), 5000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        test::registerAppQml();
        QVERIFY(f.start());
        QVERIFY(fake::loadErrandData(*f.service, velmora::test::sourcePath(u"tools/fake_service/demo_data.json")));
        QVERIFY(fake::FakeRealtime::of(*f.service).listen(fake::testTls().server));
        fake::FakeSend::of(*f.service);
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
        fake::addGroupRoom(*f.service, kGroup);
        packets().addRoom(kGroup, true, {QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("10003"),
                                         QStringLiteral("10004")});
        packets().addRoom(fake::kNeighbourRoom, false, {QStringLiteral("10001"), QStringLiteral("10002")});
        fake::FakeSync::of(*f.service).streaming = true;
        f.signInTrusted(QStringLiteral("linxiao"));
        QVERIFY(test::openAppWindow(engine, window, true));
    }

    void aLuckyPacketInTheGroup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        sendPageOf(kGroup, true, 4);
        type(QStringLiteral("sendPacketCount"), QStringLiteral("3"));
        type(QStringLiteral("sendPacketAmount"), QStringLiteral("10.00"));
        QTRY_COMPARE(textOf(QStringLiteral("sendPacketTotal")), QStringLiteral("¥10.00"));
        shoot(QStringLiteral("send-lucky"));

        press(QStringLiteral("sendPacketSubmit"));
        tapPin(QStringLiteral("000000"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        shoot(QStringLiteral("wrong-pay-password"));
        QTest::qWait(300);
        click(QStringLiteral("dialogAction1"));
        tapPin(QStringLiteral("135790"));
        QTRY_COMPARE_WITH_TIMEOUT(packets().packets.size(), size_t(1), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("sendPacketPage")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("redPacketBubble")), 15000);
        shoot(QStringLiteral("group-bubble"));

        // zhouyiming opens one share.
        const std::int64_t id = packets().packets.begin()->first;
        const Json opened = packets().openAs(id, QStringLiteral("10002"));
        QVERIFY(jsonField(opened, "mine").is_string());
        tapBubble(QStringLiteral("packetDetailPage"));
        QTRY_VERIFY(textOf(QStringLiteral("packetSummary")).startsWith(QStringLiteral("已领取 1/3 个")));
        shoot(QStringLiteral("sender-detail"));
        back();
    }

    void aDirectPacketWaits()
    {
        sendPageOf(fake::kNeighbourRoom, false, 2);
        QVERIFY(!shown(QStringLiteral("sendPacketCount")));
        type(QStringLiteral("sendPacketAmount"), QStringLiteral("8.00"));
        QTRY_COMPARE(textOf(QStringLiteral("sendPacketTotal")), QStringLiteral("¥8.00"));
        shoot(QStringLiteral("send-direct"));
        press(QStringLiteral("sendPacketSubmit"));
        tapPin(QStringLiteral("135790"));
        QTRY_COMPARE_WITH_TIMEOUT(packets().packets.size(), size_t(2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("sendPacketPage")), 5000);
        tapBubble(QStringLiteral("packetDetailPage"));
        QTRY_COMPARE(textOf(QStringLiteral("packetSummary")), QStringLiteral("红包金额 ¥8.00，等待对方领取"));
        shoot(QStringLiteral("direct-waiting"));
        back();
    }

    void cleanupTestCase()
    {
        window.reset();
        engine.reset();
    }
};

QTEST_MAIN(RedPacketRoad)
#include "e2e_red_packet.moc"
