// The chat information road, offscreen against the in-process fake service over real HTTP and
// WebSocket: sign in, open the owners' group, open its details (20 members), report a member
// from the menu of the member's person page, then open the forwarded chat record of the group.
// Writes a picture of each step to screenshots/chat-info/ in the build folder.

#include "router/app_routes.h"
#include "router/router.h"
#include "support/road.h"

using namespace velmora;

class ChatInfoRoad : public QObject, public test::Road {
    Q_OBJECT

    std::int64_t me = 0;

public:
    ChatInfoRoad() : test::Road(QStringLiteral("chat-info")) {}

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(start());
        me = idOf(QStringLiteral("linxiao"));
        // The owners' group of 20 with its directory and a forwarded record, delivered after the
        // client's sync start.
        const std::int64_t now = QDateTime::currentSecsSinceEpoch();
        Json groups = Json::object();
        groups[std::to_string(fake::kBigGroupRoom)] = fake::bigGroupDetails(me);
        publishDirectory(me, groups);
        fake::FakeSync &sync = fake::FakeSync::of(*f.service);
        for (const Json &m : fake::conversationHistory(fake::kBigGroupRoom, me, 20, now - 600))
            sync.queue(m);
        sync.queue(fake::recordCardMessage(me, now - 60));
        sync.streaming = true;
        QVERIFY(signInAndOpen(QStringLiteral("linxiao")));
    }

    void road()
    {
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("homeShell")), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(read(directoryProvider).hasValue() && read(directoryProvider).value().rooms.size() >= 4,
                                 20000);
        read(routerProvider)->go(QStringLiteral("/chats/%1").arg(fake::kBigGroupRoom));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("conversationDetails")), 15000);
        // The header's button, pressed as the user would (it may sit past a narrow window's edge).
        invoke(QStringLiteral("conversationDetails"), "clicked");
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatInfoPage")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatInfoMembers")), 10000);
        QTRY_COMPARE(appBarTitle(QStringLiteral("chatInfoPage")), QStringLiteral("群聊详情（20）"));
        QTRY_VERIFY(shown(QStringLiteral("chatInfoToggleMembers")));
        shoot(QStringLiteral("group-details"));

        // A plain member's person page: its menu holds report beside mute and remove.
        click(QStringLiteral("memberTile-3"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("personPage")), 5000);
        click(QStringLiteral("personMenuButton"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("personMenu-report")), 5000);
        shoot(QStringLiteral("member-menu"));
        click(QStringLiteral("personMenu-report"));
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatReportPage")), 5000);
        // The tap on the menu opened nothing under it.
        QTest::qWait(300);
        QVERIFY(!shown(QStringLiteral("qelDialogPopup")));
        QTRY_VERIFY(shown(QStringLiteral("reportPickEvidence")));
        // The reason field reports an edit as typing does.
        edit(QStringLiteral("reportReason"), QStringLiteral("在群里反复发广告"));
        shoot(QStringLiteral("report"));
        click(QStringLiteral("reportSubmit"));
        fake::FakeDirectory &fake = fake::FakeDirectory::of(*f.service);
        QTRY_COMPARE_WITH_TIMEOUT(fake.reports.size(), 1, 10000);
        QCOMPARE(jsonInt(fake.reports.first()["peer_id"]), 10004);
        QCOMPARE(jsonInt(fake.reports.first()["room_id"]), fake::kBigGroupRoom);
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("chatReportPage")), 5000);
        QTRY_VERIFY(shown(QStringLiteral("personPage")));
        back();
        QTRY_VERIFY(shown(QStringLiteral("chatInfoPage")));
        shoot(QStringLiteral("reported"));

        // Scrolled down, a page opened from a row and closed again leaves the list where it was.
        QQuickItem *list = find(QStringLiteral("chatInfoList"));
        QVERIFY(list);
        scrollTo(list, QStringLiteral("info-background"));
        const double at = list->property("contentY").toDouble();
        QVERIFY(at > 200);
        click(QStringLiteral("info-background"));
        QTRY_VERIFY_WITH_TIMEOUT(!shown(QStringLiteral("chatInfoList")), 5000);
        QTest::qWait(500);
        back();
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("chatInfoList")), 5000);
        QVERIFY(test::waitForSettled(window.get(), find(QStringLiteral("chatInfoList"))));
        QCOMPARE(find(QStringLiteral("chatInfoList"))->property("contentY").toDouble(), at);

        // The forwarded record of the group, and the transfer page of the settings.
        const Json card = fake::recordCardMessage(me, 1'765'000'000)["card"];
        push(QStringLiteral("chat-record"), {{QStringLiteral("card"), compactJsonText(card)}});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("recordRow-4")), 5000);
        QCOMPARE(appBarTitle(QStringLiteral("chatRecordPage")), QStringLiteral("义卖筹备的聊天记录"));
        shoot(QStringLiteral("record"));
        push(QStringLiteral("chat-transfer"), {});
        QTRY_VERIFY_WITH_TIMEOUT(shown(QStringLiteral("transferPassword")), 5000);
        QVERIFY(shown(QStringLiteral("transferExport")));
        shoot(QStringLiteral("transfer"));
    }

    void cleanupTestCase() { close(); }
};

QTEST_MAIN(ChatInfoRoad)
#include "e2e_chat_info.moc"
