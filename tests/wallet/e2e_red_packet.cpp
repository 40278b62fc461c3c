// Red packets on the whole client, offscreen against the in-process fake service: linxiao in
// the neighbours' group 9001 puts ¥10.00 in 3 lucky packets, types a wrong pay password, 重试,
// and the card arrives in the room through sync; signed in as zhouyiming (his directory and the
// room's history derived by the fake from linxiao's) the client shows the bubble, 開 opens a
// share, "已存入钱包" leads to the wallet and the bubble reads 已领取; signed in again as
// linxiao, her tap on the bubble reads 已领取 1/3 个; ¥8.00 in room 8001 opens straight to
// "等待对方领取" for her. Pictures in screenshots/wallet/.

#include "handlers_errand.h"
#include "handlers_packets.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "support/road.h"
#include "ui/wallet/pin_entry.h"

using namespace velmora;

namespace {
constexpr qint64 kGroup = 9001;
}

class RedPacketRoad : public QObject, public test::Road {
    Q_OBJECT

    std::int64_t me = 0;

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
        QVERIFY(test::waitForSettled(window.get(), find(QStringLiteral("numberPad"))));
        auto *pin = find(QStringLiteral("numberPad"))->property("controller").value<PinController *>();
        QVERIFY(pin);
        for (const QChar c : digits)
            QVERIFY(QMetaObject::invokeMethod(pin, "add", Q_ARG(QString, QString(c))));
    }
    // The room's page, then the send page as the composer's red-packet item pushes it.
    void sendPageOf(qint64 room, bool group, int members)
    {
        QTRY_VERIFY_WITH_TIMEOUT(hasRoom(room), 20000);
        read(routerProvider)->go(QStringLiteral("/chats/%1").arg(room));
        QVERIFY(test::waitForSettled(window.get()));
        push(QStringLiteral("send-red-packet"), {{QStringLiteral("roomId"), double(room)},
                                                 {QStringLiteral("group"), group},
                                                 {QStringLiteral("memberCount"), double(members)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("sendPacketForm")), 10000);
        QVERIFY(test::waitForSettled(window.get(), find(QStringLiteral("sendPacketForm"))));
    }
    fake::FakePackets &packets() { return fake::FakePackets::of(*f.service); }
    // The room's bubble, once shown, tapped; `opens` is shown then.
    void tapBubble(qint64 room, const QString &opens)
    {
        read(routerProvider)->go(QStringLiteral("/chats/%1").arg(room));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("redPacketBubble")), 15000);
        click(QStringLiteral("redPacketBubble"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(opens), 10000);
    }
    // Signs out and in as the account. With a snapshot the account owns the directory again,
    // and the packets' cards wait for its sync start; else the fake derives the account's
    // directory and room history from the owner's at its sync start.
    void switchTo(const QString &account, const std::optional<Json> &snapshot = std::nullopt)
    {
        test::runTask(f.session().signOut());
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("homeShell")), 15000);
        if (snapshot) {
            fake::FakeDirectory::of(*f.service).publish(idOf(account), *snapshot);
            fake::addGroupRoom(*f.service, kGroup);
            for (const auto &[id, packet] : packets().packets)
                fake::FakeSync::of(*f.service).queue(fake::packetCardMessage(*f.service, packet));
        }
        signIn(account);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
    }

public:
    RedPacketRoad() : test::Road(QStringLiteral("wallet"), QStringLiteral("rp")) {}

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(start());
        QVERIFY(fake::loadErrandData(*f.service, velmora::test::sourcePath(u"tools/fake_service/demo_data.json")));
        me = idOf(QStringLiteral("linxiao"));
        fake::FakeDirectory::of(*f.service).shareWithMembers();
        publishDirectory(me);
        fake::addGroupRoom(*f.service, kGroup);
        packets().addRoom(kGroup, true, {QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("10003"),
                                         QStringLiteral("10004")});
        packets().addRoom(fake::kNeighbourRoom, false, {QStringLiteral("10001"), QStringLiteral("10002")});
        fake::FakeSync::of(*f.service).streaming = true;
        QVERIFY(signInAndOpen(QStringLiteral("linxiao")));
    }

    void aLuckyPacketInTheGroup()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        sendPageOf(kGroup, true, 4);
        // The three kinds side by side, each as wide as its label.
        QVERIFY(find(QStringLiteral("sendPacketKinds"))->width() > 200);
        type(QStringLiteral("sendPacketCount"), QStringLiteral("3"));
        type(QStringLiteral("sendPacketAmount"), QStringLiteral("10.00"));
        QTRY_COMPARE(textOf(QStringLiteral("sendPacketTotal")), QStringLiteral("¥10.00"));
        shoot(QStringLiteral("send-lucky"));

        invoke(QStringLiteral("sendPacketSubmit"), "pressed");
        tapPin(QStringLiteral("000000"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("dialogAction1")), 5000);
        shoot(QStringLiteral("wrong-pay-password"));
        click(QStringLiteral("dialogAction1"));
        tapPin(QStringLiteral("135790"));
        QTRY_COMPARE_WITH_TIMEOUT(packets().packets.size(), size_t(1), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("sendPacketPage")), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("redPacketBubble")), 15000);
        shoot(QStringLiteral("group-bubble"));
    }

    void theSecondClientOpensOne()
    {
        switchTo(QStringLiteral("zhouyiming"));
        QTRY_VERIFY_WITH_TIMEOUT(hasRoom(kGroup), 20000);
        tapBubble(kGroup, QStringLiteral("packetOpenButton"));
        shoot(QStringLiteral("open-dialog"));
        click(QStringLiteral("packetOpenButton"));
        QTRY_COMPARE_WITH_TIMEOUT(packets().packets.begin()->second.claims.size(), size_t(1), 10000);
        // The dialog closes with the share and the detail page follows it: "已存入钱包".
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("packetOpenDialog")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("packetToWallet")), 10000);
        QVERIFY(!textOf(QStringLiteral("packetMine")).isEmpty());
        QVERIFY(test::waitForSettled(window.get(), find(QStringLiteral("packetDetailPage"))));
        shoot(QStringLiteral("opened"));
        click(QStringLiteral("packetToWallet"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("walletPage")), 10000);
        shoot(QStringLiteral("wallet"));
        read(navigatorProvider)->popToRoot();
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("walletPage")), 10000);
        // Back in the room, its bubble reads 已领取.
        QTRY_COMPARE_WITH_TIMEOUT(textOf(QStringLiteral("packetStatus")), QStringLiteral("已领取"), 10000);
        shoot(QStringLiteral("second-client-bubble"));
    }

    void theSenderSeesTheClaim()
    {
        switchTo(QStringLiteral("linxiao"), directorySnapshot(me));
        QTRY_VERIFY_WITH_TIMEOUT(hasRoom(kGroup), 20000);
        tapBubble(kGroup, QStringLiteral("packetDetailPage"));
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
        invoke(QStringLiteral("sendPacketSubmit"), "pressed");
        tapPin(QStringLiteral("135790"));
        QTRY_COMPARE_WITH_TIMEOUT(packets().packets.size(), size_t(2), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("sendPacketPage")), 5000);
        tapBubble(fake::kNeighbourRoom, QStringLiteral("packetDetailPage"));
        QTRY_COMPARE(textOf(QStringLiteral("packetSummary")), QStringLiteral("红包金额 ¥8.00，等待对方领取"));
        shoot(QStringLiteral("direct-waiting"));
        back();
    }

    void cleanupTestCase() { close(); }
};

QTEST_MAIN(RedPacketRoad)
#include "e2e_red_packet.moc"
