// Red packets: the answers' readers and the send body, the remembered looks (call order, no
// write for an unchanged look, the 500 cap, bad stored values), the texts of the dialog and
// the detail page, the send page's totals and checks (integer minor units) and its one
// guarded run with retries under one key, and the opening from a message against the fake.
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/packets.h"
#include "handlers_packets.h"
#include "pages/wallet_page/money_rules.h"
#include "pages/wallet_page/send_packet_page_state.h"
#include "core/state/stream.h"
#include "state/group_details.h"
#include "state/packets.h"
#include "support/test_support.h"
#include "ui/wallet/red_packets.h"
#include "wallet_rig.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::test::start;

namespace {

// Builds a packet through the real reader, so fields left out of the text get the reader's
// defaults. Tests name only the fields they care about.
PacketDetail packetOf(const char *json)
{
    return PacketDetail::fromJson(parseJson(QByteArray(json)));
}

// Completes a short suffix such as "send", "detail" or "options" to the operation name under which
// the rig counts requests and the fake cuts answers.
QString packetOp(const char *suffix)
{
    return QStringLiteral("packet@qel_redpacket_packet_") + QString::fromLatin1(suffix);
}

} // namespace

// Tests that touch the service call ready() first, then open a page with sendPage() or place a
// packet with linxiaoSends(). The rig is new for each test, the temporary directory and the
// application's language are shared, and cleanup() sets the language back.
class TstRedPackets : public QObject {
    Q_OBJECT

    std::unique_ptr<test::WalletRig> rig;
    // Holds the SQLite file of the looks test and is deleted together with this object, after the
    // last test.
    QTemporaryDir dir;

    // chenwanqing with money, a verification and a pay password, in group 9001 (with linxiao
    // and zhouyiming) and in one-to-one room 8001 with linxiao.
    void ready()
    {
        fake::FakeErrands::Wallet &w = rig->wallet();
        w.payPassword = QStringLiteral("135790");
        w.verify = {{"state", "approved"}, {"real_name", "陈婉清"}, {"note", ""}};
        // The fake keeps balances in hundredths: 50000 is ¥500.00. That holds for the beans too,
        // although they have no decimals: 30000 shows as 300 in the currency sheet.
        w.balances[QStringLiteral("CNY")] = 50000;
        w.balances[QStringLiteral("QQD")] = 30000;
        rig->service.accounts().addUser(QStringLiteral("10001"), QStringLiteral("林晓"));
        rig->service.accounts().addUser(QStringLiteral("10002"), QStringLiteral("周一鸣"));
        rig->service.accounts().addUser(QStringLiteral("10003"), QStringLiteral("陈婉清"));
        auto &packets = fake::FakePackets::of(rig->service);
        // The flag separates a group from a one-to-one room. Both contain 10003, the signed-in
        // user, and 10001, who sends the packets that are opened in the tests.
        packets.addRoom(9001, true, {QStringLiteral("10001"), QStringLiteral("10002"), QStringLiteral("10003")});
        packets.addRoom(8001, false, {QStringLiteral("10001"), QStringLiteral("10003")});
    }
    std::unique_ptr<SendPacketPageState> sendPage(bool group, std::int64_t members)
    {
        auto state = std::make_unique<SendPacketPageState>(rig->container);
        state->setGroup(group);
        // These ids and the flag have to match the rooms that ready() adds, so ready() must run
        // first.
        state->setRoomIdValue(group ? 9001 : 8001);
        state->setMemberCountValue(double(members));
        // On failure QTRY_COMPARE returns without a value, which a function with a result does not
        // allow. The lambda takes that return; the page is then handed out even if it did not
        // load, and the test is already marked as failed.
        [&] { QTRY_COMPARE(state->face().kind, AsyncFace::Data); }();
        return state;
    }
    // A packet of linxiao's in the fake, as it stands after sending.
    std::int64_t linxiaoSends(const char *kind, std::int64_t room, std::int64_t cents, std::int64_t count)
    {
        auto &packets = fake::FakePackets::of(rig->service);
        fake::FakePackets::Packet p;
        // Taking the id from the fake's own counter keeps it apart from packets that are sent
        // through the service.
        p.id = packets.nextId++;
        p.roomId = room;
        p.kind = QString::fromLatin1(kind);
        p.greeting = QStringLiteral("恭喜发财");
        p.currency = QStringLiteral("CNY");
        p.cents = cents;
        p.count = count;
        p.senderId = QStringLiteral("10001");
        // The creation time is now, so the packet is well within the 24 hours after which a packet
        // expires.
        p.createdAt = QDateTime::currentSecsSinceEpoch();
        // Equal shares by integer division: 800 in one share gives 800. A remainder would be lost,
        // so the amount should divide evenly by the count, and a count of 0 is not allowed.
        p.shares.assign(std::size_t(count), cents / count);
        packets.packets[p.id] = p;
        return p.id;
    }
    // Two overloads, because runSend(), database writes and openings don't all return the same
    // task type. Both wait up to ten seconds and drop a result. A timeout returns from run() only,
    // so the calling test goes on.
    void run(QCoro::Task<> task)
    {
        const auto r = start(std::move(task));
        QTRY_VERIFY_WITH_TIMEOUT(r->done, 10000);
    }
    void run(QCoro::Task<bool> task)
    {
        const auto r = start(std::move(task));
        QTRY_VERIFY_WITH_TIMEOUT(r->done, 10000);
    }

private Q_SLOTS:
    void init() { rig = std::make_unique<test::WalletRig>(); }
    void cleanup()
    {
        // Open prompts and pages are ended first, so that tasks still waiting for them can finish
        // while the rig they use exists. Only then is it destroyed.
        rig->prompts->dismissAll();
        rig->navigator->backAll();
        rig.reset();
        // The language belongs to the whole process. The English row of viewTexts would otherwise
        // change the texts that later tests compare.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
    }

    void readersAreLenient()
    {
        // Zero, a negative number, text that is no number and null all fall back to 25 characters.
        // A number written as a string is accepted: "40" gives 40.
        for (const auto &[chars, expected] : std::vector<std::pair<const char *, int>>{
                 {"0", 25}, {"-3", 25}, {"\"abc\"", 25}, {"null", 25}, {"\"40\"", 40}})
            QCOMPARE(PacketOptions::fromJson(parseJson(QByteArray(R"({"greeting_chars":)") + chars + "}"))
                         .greetingChars,
                     expected);
        // Nearly each field has a wrong type here. Flags count only as real booleans, so "true"
        // and 1 read as false; a target that is no object is dropped.
        const PacketDetail d = packetOf(R"({"id":5,"kind":"lucky","state":"open","is_sender":"true","can_open":1,
            "target":"x","mine":null,"claims":[{"user":{"id":2,"name":"甲"},"amount":"1.00","best":true},7,
            {"user":3}]})");
        QVERIFY(!d.isSender);
        QVERIFY(!d.canOpen);
        QVERIFY(!d.target);
        QCOMPARE(d.sender, PacketPerson{});
        QVERIFY(!d.mine);
        // An open packet without a share of one's own has no look to remember.
        QCOMPARE(d.look(), std::nullopt);
        QVERIFY(d.isGroup());
        // The bare 7 is no claim and is left out. The entry whose user is a number stays, with an
        // empty person, so two of three remain.
        QCOMPARE(d.claims.size(), size_t(2));
        QVERIFY(d.claims[0].best);
        QCOMPARE(d.claims[1].user, PacketPerson{});
        // A share of one's own comes before the state: the packet has expired, but its look is
        // "claimed".
        QCOMPARE(packetOf(R"({"state":"expired","mine":"0.01"})").look(), std::optional<QString>(QStringLiteral("claimed")));
        QCOMPARE(packetOf(R"({"state":"finished"})").look(), std::optional<QString>(QStringLiteral("finished")));
        QCOMPARE(packetOf(R"({"state":"expired"})").look(), std::optional<QString>(QStringLiteral("expired")));
        const PacketCurrency c = PacketCurrency::fromJson(parseJson(QByteArray(R"({"code":"QQD","decimals":0})")));
        // A missing daily limit stays empty and does not turn into 0, which would read as nothing
        // left.
        QCOMPARE(c.dailyLeft, std::nullopt);

        PacketSendRequest r{QStringLiteral("k"), 9001, QStringLiteral("exclusive"), QStringLiteral("CNY"),
                            QStringLiteral("8.00"), 1, 10002, QString()};
        // Compared as text, so the order of the fields counts as well. An empty greeting is still
        // sent, and the proof's fields come after the packet's own.
        QCOMPARE(compactJson(r.body(Json{{"pay_password", "135790"}})),
                 std::string(R"({"request_key":"k","room_id":9001,"kind":"exclusive","currency":"CNY","amount":"8.00",)"
                             R"("count":1,"target_id":10002,"greeting":"","pay_password":"135790"})"));
        // Without a target the key is left out altogether, it is not sent as null.
        r.targetId.reset();
        QVERIFY(!r.body(Json::object()).contains("target_id"));
    }

    void looksAreWrittenInOrderAndCapped()
    {
        auto database = std::make_shared<ChatDatabase>(dir.filePath(QStringLiteral("looks.sqlite")));
        // Only the entry for 12 is usable: "x" is no packet id and the value of 13 is no text. The
        // bad ones are skipped without losing the good one.
        run(database->putValue(QStringLiteral("packet.looks"), QStringLiteral(R"({"12":"claimed","x":"expired","13":5})")));
        // The override has to come before the first read, since the provider loads the stored map
        // when it is first used.
        rig->container.overrideWithValue(chatDatabaseProvider, database);
        (void)rig->container.read(packetLooksProvider);
        QTRY_VERIFY(rig->container.read(packetLooksProvider).valueOrNull());
        QCOMPARE(*rig->container.read(packetLooksProvider).valueOrNull(), (PacketLooks{{12, QStringLiteral("claimed")}}));
        auto looks = rig->container.notifier(packetLooksProvider);

        // An open packet not opened records nothing; the same look again writes nothing.
        QVERIFY(looks->remember(packetOf(R"({"id":20,"state":"open"})")).isSettled());
        // The stored text is emptied behind the provider's back. Its memory still has 12 as
        // "claimed", so a needless write would put that entry back and the comparison below would
        // fail.
        run(database->putValue(QStringLiteral("packet.looks"), QStringLiteral("{}")));
        // Finished with an amount of one's own gives "claimed" again, the look already remembered.
        auto same = looks->remember(packetOf(R"({"id":12,"state":"finished","mine":"1.00"})"));
        QTRY_VERIFY(same.isSettled());
        QCOMPARE(test::runTask(database->readValue(QStringLiteral("packet.looks"))), std::optional<QString>(QStringLiteral("{}")));

        // In call order: the last look of a packet wins; past 500 the smallest ids go.
        (void)looks->remember(packetOf(R"({"id":30,"state":"finished"})"));
        SharedResult<> last;
        // The 500 ids from 1000 to 1499 join 12 and 30, which makes 502. The cap drops the two
        // smallest, 12 and 30. The calls are not awaited, so the order has to come from the
        // notifier.
        for (int id = 1000; id < 1500; ++id)
            last = looks->remember(packetOf(QStringLiteral(R"({"id":%1,"state":"expired"})").arg(id).toUtf8().constData()));
        // 1499 was just remembered as expired and now becomes claimed. Looks are written in call
        // order, so once this last one has settled the earlier ones are done too.
        auto changed = looks->remember(packetOf(R"({"id":1499,"state":"expired","mine":"0.10"})"));
        QTRY_VERIFY(changed.isSettled());
        const PacketLooks map = *rig->container.read(packetLooksProvider).valueOrNull();
        QCOMPARE(map.size(), 500);
        QVERIFY(!map.contains(12) && !map.contains(30));
        QCOMPARE(map.value(1499), QStringLiteral("claimed"));
        // The store held "{}" before, so equality shows that the whole map was written and reads
        // back unchanged.
        QCOMPARE(parsePacketLooks(*test::runTask(database->readValue(QStringLiteral("packet.looks")))), map);

        // Text that is not JSON: an empty map and one line.
        run(database->putValue(QStringLiteral("packet.looks"), QStringLiteral("{not json")));
        // Must be registered before the reload that logs the line. It also makes the test fail if
        // the warning does not come.
        QTest::ignoreMessage(QtWarningMsg, "Packet looks: the stored value is not JSON");
        rig->container.invalidate(packetLooksProvider);
        (void)rig->container.read(packetLooksProvider);
        // While it reloads the provider still shows the earlier map: wait for the new one.
        QTRY_VERIFY(rig->container.read(packetLooksProvider).valueOrNull() &&
                    rig->container.read(packetLooksProvider).valueOrNull()->isEmpty());
    }

    void looksWithoutAStoreStayInMemory()
    {
        (void)rig->container.read(packetLooksProvider);
        // No database is given to the container here. The provider still has to deliver a map, or
        // remember() would have nothing to add to.
        QTRY_VERIFY(rig->container.read(packetLooksProvider).valueOrNull());
        auto done = rig->container.notifier(packetLooksProvider)->remember(packetOf(R"({"id":7,"state":"expired"})"));
        QTRY_VERIFY(done.isSettled());
        QCOMPARE(*rig->container.read(packetLooksProvider).valueOrNull(), (PacketLooks{{7, QStringLiteral("expired")}}));
    }

    void viewTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("link");
        QTest::addColumn<bool>("dialog");
        // The rows share this currency. It is appended to their open JSON text, and the final "}"
        // closes the object; + binds tighter than <<, so each row receives one finished text.
        const QByteArray cny = R"("currency":{"code":"CNY","title":"人民币","symbol":"¥"})";
        // The summary joins the claimed count, the amounts, the state and the refund: 10.00 less
        // the claimed 3.00 gives 7.00 returned. The sender gets no dialog, the detail page opens
        // directly.
        QTest::newRow("sender of an expired lucky packet")
            << QStringLiteral("zh")
            << R"({"kind":"lucky","state":"expired","count":5,"claimed_count":2,"claimed_amount":"3.00","amount":"10.00",
                   "refunded_amount":"7.00","is_sender":true,)" + cny + "}"
            << QStringLiteral("已领取 2/5 个，共 3.00/10.00元，已过期，已退回 ¥7.00")
            << QStringLiteral("该红包已超过 24 小时，未领取的已退回") << true << false;
        QTest::newRow("the same in English")
            << QStringLiteral("en")
            << R"({"kind":"lucky","state":"expired","count":5,"claimed_count":2,"claimed_amount":"3.00","amount":"10.00",
                   "refunded_amount":"7.00","is_sender":true,)" + cny + "}"
            << QStringLiteral("2 of 5 opened, 3.00 of 10.00 yuan，Expired, ¥7.00 returned")
            << QStringLiteral("This red packet is over 24 hours old. What was left has gone back.") << true << false;
        QTest::newRow("direct, waiting, its sender")
            << QStringLiteral("zh") << R"({"kind":"direct","state":"open","amount":"8.00","is_sender":true,)" + cny + "}"
            << QStringLiteral("红包金额 ¥8.00，等待对方领取") << QStringLiteral("手慢了，红包派完了") << true << false;
        // The only row in which the packet can be opened: the dialog shows the greeting as its
        // message and hides the link to the details.
        QTest::newRow("direct, openable by its receiver")
            << QStringLiteral("zh") << R"({"kind":"direct","state":"open","amount":"8.00","can_open":true,"greeting":"新年好",)" + cny + "}"
            << QStringLiteral("红包金额 ¥8.00，等待对方领取") << QStringLiteral("新年好") << false << true;
        // A member who is not the target still gets the dialog, with the name of the one it is
        // meant for and the link instead of the opening.
        QTest::newRow("exclusive, another member")
            << QStringLiteral("zh")
            << R"({"kind":"exclusive","state":"open","amount":"5.00","target":{"id":2,"name":"一鸣"},)" + cny + "}"
            << QStringLiteral("红包金额 ¥5.00，等待对方领取") << QStringLiteral("这是发给一鸣的专属红包") << true << true;
        QTest::newRow("group member too late")
            << QStringLiteral("zh") << R"({"kind":"normal","state":"finished","count":3,"claimed_count":3,)" + cny + "}"
            << QStringLiteral("已领取 3/3 个") << QStringLiteral("手慢了，红包派完了") << true << true;
        // The reader has a share already, so there is nothing left to open and no dialog. The
        // claim changes the summary from waiting to claimed.
        QTest::newRow("direct, opened, claimant")
            << QStringLiteral("zh")
            << R"({"kind":"direct","state":"finished","amount":"8.00","mine":"8.00","claims":[{"amount":"8.00"}],)" + cny + "}"
            << QStringLiteral("红包金额 ¥8.00，已被领取") << QStringLiteral("手慢了，红包派完了") << true << false;
    }
    void viewTexts()
    {
        QFETCH(QString, language);
        QFETCH(QByteArray, json);
        // Chosen before the texts are made, since they follow the current language.
        AppLocale::instance().setUserChoice(language);
        const PacketDetail d = PacketDetail::fromJson(parseJson(json));
        // QTEST compares with the column of that name in the current row.
        QTEST(packetSummaryLine(d), "summary");
        QTEST(packetDialogMessage(d), "message");
        QTEST(packetDialogShowsLink(d), "link");
        QTEST(packetOpensDialog(d), "dialog");
    }

    void totalsInMinorUnits_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<qint64>("total"); // -1: refused
        // For a lucky packet the amount is the total, whatever the count. For a normal one it is
        // the amount of each share, so the next row multiplies: 1000 × 5 = 5000.
        QTest::newRow("lucky 10.00 in 5") << QStringLiteral("lucky") << QStringLiteral("10.00") << qint64(5) << 2 << qint64(1000);
        QTest::newRow("normal 10.00 × 5") << QStringLiteral("normal") << QStringLiteral("10.00") << qint64(5) << 2 << qint64(5000);
        QTest::newRow("exclusive") << QStringLiteral("exclusive") << QStringLiteral("10") << qint64(1) << 2 << qint64(1000);
        // 0.29 × 100 in binary floating point is slightly below 29 and would be cut to 28. Integer
        // units give exactly 29.
        QTest::newRow("0.29") << QStringLiteral("direct") << QStringLiteral("0.29") << qint64(1) << 2 << qint64(29);
        // With no decimal places 12.5 can't be expressed, so it is refused and not rounded to 12
        // or 13.
        QTest::newRow("12.5 at 0 places") << QStringLiteral("lucky") << QStringLiteral("12.5") << qint64(1) << 0 << qint64(-1);
        QTest::newRow("12 at 0 places") << QStringLiteral("lucky") << QStringLiteral("12") << qint64(1) << 0 << qint64(12);
        // 99,999,999,999 units times 999,999,999 is about 10^20, while a signed 64-bit number ends
        // near 9.2 × 10^18. The result is a refusal, not a wrapped number.
        QTest::newRow("overflow") << QStringLiteral("normal") << QStringLiteral("999999999.99") << qint64(999999999) << 2 << qint64(-1);
        QTest::newRow("empty") << QStringLiteral("lucky") << QStringLiteral("") << qint64(3) << 2 << qint64(-1);
    }
    void totalsInMinorUnits()
    {
        QFETCH(QString, kind);
        QFETCH(QString, amount);
        QFETCH(qint64, count);
        QFETCH(int, decimals);
        QFETCH(qint64, total);
        const auto units = wallet::packetTotalUnits(kind, amount, count, decimals);
        // An empty result stands for a refusal and is turned into -1 to fit the column.
        QCOMPARE(units ? *units : -1, total);
        // The input field cuts surplus decimals and does not round: 12.345 becomes 12.34, or 12
        // without decimals.
        QCOMPARE(wallet::packetAmountInput(QStringLiteral("12.345"), decimals),
                 decimals == 0 ? QStringLiteral("12") : QStringLiteral("12.34"));
    }

    void sendPageChecksInOrder()
    {
        ready();
        auto page = sendPage(true, 3);
        QCOMPARE(page->kind(), QStringLiteral("lucky"));
        page->setCount(QStringLiteral("5"));
        page->setAmount(QStringLiteral("10.00"));
        QCOMPARE(page->totalText(), QStringLiteral("¥10.00"));
        page->setKind(QStringLiteral("normal"));
        QCOMPARE(page->totalText(), QStringLiteral("¥50.00"));
        // An exclusive packet goes to one person, so the 5 still in the count field is ignored and
        // the total is ¥10.00 again.
        page->setKind(QStringLiteral("exclusive"));
        QCOMPARE(page->totalText(), QStringLiteral("¥10.00"));
        page->setKind(QStringLiteral("lucky"));
        // The rows fix the order of the checks. Count 0 with an empty amount complains about the
        // count, so the count comes first; 4 is too many for 3 members; the exclusive row passes
        // over that 4 and asks for the receiver; the amount comes last.
        const std::vector<std::tuple<const char *, const char *, const char *, const char *>> cases{
            {"lucky", "", "10.00", "请填写红包个数"},       {"lucky", "0", "", "请填写红包个数"},
            {"lucky", "4", "10.00", "红包个数不能超过群人数"}, {"exclusive", "4", "10.00", "请选择领取人"},
            {"normal", "2", "0.00", "请输入金额"},           {"normal", "2", "", "请输入金额"}};
        for (const auto &[kind, count, amount, toast] : cases) {
            page->setKind(QString::fromLatin1(kind));
            page->setCount(QString::fromLatin1(count));
            page->setAmount(QString::fromLatin1(amount));
            run(page->runSend());
            QCOMPARE(rig->prompts->toasts.last(), QString::fromUtf8(toast));
        }
        // A room of member count 0 skips the count check; the total leaves 64 bits.
        page->setMemberCountValue(0);
        page->setKind(QStringLiteral("normal"));
        page->setCount(QStringLiteral("999999999"));
        // Each value is fine by itself, but their product does not fit. The page treats that like
        // a missing amount and sends nothing.
        page->setAmount(QStringLiteral("999999999.99"));
        run(page->runSend());
        QCOMPARE(rig->prompts->toasts.last(), QStringLiteral("请输入金额"));
        // A currency of whole units refuses "12.5" (typed while yuan was chosen) rather than
        // sending 12.5 under a sheet that shows 13.
        page->setKind(QStringLiteral("lucky"));
        page->setCount(QStringLiteral("1"));
        page->setAmount(QStringLiteral("12.5"));
        // The choice is queued first, because the sheet takes its answer from the queue as soon as
        // it opens. The currency changes a little later, so the title is waited for.
        rig->prompts->chooseSheetValue(QStringLiteral("QQD"));
        page->chooseCurrency();
        QTRY_COMPARE(page->currencyTitle(), QStringLiteral("雀雀豆"));
        QCOMPARE(rig->prompts->sheets.back().actions[1].label, QStringLiteral("雀雀豆（余额 300 豆）"));
        QVERIFY(!page->balanceNote().contains(QStringLiteral("今天")));
        run(page->runSend());
        QCOMPARE(rig->prompts->toasts.last(), QStringLiteral("请输入金额"));
        // Holds for the whole test: not one of the refusals above got as far as asking for the pay
        // password or calling the service.
        QVERIFY(rig->prompts->paySheets.empty());
        QCOMPARE(rig->calls(packetOp("send")), 0);
    }

    void anUnverifiedUserOnlyGetsThePrompt()
    {
        ready();
        // Replaces the approved state from ready(). It has to happen before the page is made,
        // which loads its options right away.
        rig->wallet().verify = {{"state", "none"}, {"real_name", ""}, {"note", ""}};
        auto page = sendPage(false, 2);
        const int loads = rig->calls(packetOp("options"));
        rig->prompts->cancel();
        run(page->runSend());
        QCOMPARE(rig->prompts->dialogs.back().message, QStringLiteral("发红包前请先完成实名认证"));
        // Cancelling the prompt still reloads the options once, so a verification finished in the
        // meantime would be noticed.
        QTRY_COMPARE(rig->calls(packetOp("options")), loads + 1);
        QVERIFY(rig->prompts->paySheets.empty());
    }

    // A wrong pay password and Retry: the same key; a double tap opens one sheet; the packet
    // reaches the room as a card, the wallet reloads and the page pops.
    void sendRetriesUnderOneKey()
    {
        ready();
        auto page = sendPage(false, 2);
        // A direct packet has one receiver, so the count field is hidden and 1 is sent.
        QVERIFY(!page->showsCount());
        page->setAmount(QStringLiteral("8.00"));
        // The spaces around the greeting are trimmed before sending, as the body below shows.
        page->setGreeting(QStringLiteral("  新年快乐  "));
        QSignalSpy sent(page.get(), &SendPacketPageState::sent);
        rig->prompts->answerPaySheet(QStringLiteral("000000"));
        rig->prompts->press(QStringLiteral("重试"));
        rig->prompts->answerPaySheet(QStringLiteral("135790"));
        page->send();
        // The second call arrives while the first is still running and is ignored. The two pay
        // sheets counted later come from the wrong password and its retry, not from the two taps.
        page->send();
        QTRY_COMPARE(sent.size(), 1);
        const auto requests = rig->requests(packetOp("send"));
        QCOMPARE(requests.size(), size_t(2));
        QCOMPARE(jsonText(jsonField(requests[0].body, "request_key")), jsonText(jsonField(requests[1].body, "request_key")));
        // The body is compared in full: there is no "target_id" for a direct packet, and the
        // second password has replaced the first.
        QCOMPARE(compactJson(requests[1].body),
                 compactJson(Json{{"request_key", page->requestKey().toStdString()}, {"room_id", 8001},
                                  {"kind", "direct"}, {"currency", "CNY"}, {"amount", "8.00"}, {"count", 1},
                                  {"greeting", "新年快乐"}, {"pay_password", "135790"}}));
        QCOMPARE(rig->prompts->paySheets.size(), size_t(2));
        QCOMPARE(rig->prompts->paySheets[0].amount, std::optional<QString>(QStringLiteral("¥8.00")));
        // Charged once, in spite of two requests: 50000 - 800 = 49200.
        QCOMPARE(rig->wallet().balances[QStringLiteral("CNY")], 49200);
        QCOMPARE(jsonText(jsonField(rig->wallet().ledger.front(), "label")), QStringLiteral("发红包"));
    }

    // The answer is lost after the service took the packet: the balance and the options
    // reload, and the resend gets the same packet.
    void aLostSendAnswerIsResentUnderItsKey()
    {
        ready();
        auto page = sendPage(true, 3);
        page->setCount(QStringLiteral("3"));
        page->setAmount(QStringLiteral("10.00"));
        // The fake still handles the request but loses its answer, one time only, so the page
        // can't know whether the packet was made.
        rig->service.faults().cutAnswerOf = packetOp("send");
        rig->service.faults().cutAnswers = 1;
        const int overviews = rig->calls(test::walletOp("overview"));
        const int options = rig->calls(packetOp("options"));
        rig->prompts->answerPaySheet(QStringLiteral("135790"));
        run(page->runSend());
        // One packet exists although the first run ended without an answer. This is why a resend
        // under a new key would pay twice.
        QCOMPARE(fake::FakePackets::of(rig->service).packets.size(), size_t(1));
        QTRY_VERIFY(rig->calls(test::walletOp("overview")) > overviews);
        QTRY_COMPARE(rig->calls(packetOp("options")), options + 1);
        // Created after the failed run, so it counts only the resend.
        QSignalSpy sent(page.get(), &SendPacketPageState::sent);
        rig->prompts->answerPaySheet(QStringLiteral("135790"));
        run(page->runSend());
        QCOMPARE(sent.size(), 1);
        QCOMPARE(fake::FakePackets::of(rig->service).packets.size(), size_t(1));
        // Charged once: 50000 - 1000 = 49000, not 48000.
        QCOMPARE(rig->wallet().balances[QStringLiteral("CNY")], 49000);
        // A changed packet is another packet: a new key.
        const QString key = page->requestKey();
        page->setAmount(QStringLiteral("11.00"));
        // An empty answer is a closed pay sheet. The key has already changed by then, so no
        // request is needed to see it.
        rig->prompts->answerPaySheet(std::nullopt);
        run(page->runSend());
        QVERIFY(page->requestKey() != key);
    }

    void memberPickerLeavesOutTheSignedInUser()
    {
        ready();
        // The stream stays silent until add() is called, which lets the test hold the group
        // details back.
        auto details = std::make_shared<StreamController<GroupDetails>>();
        // Set before the page is made, so that the page can't read the real provider first.
        rig->container.overrideFamily(groupProvider, [details](Ref &, qint64) { return details->stream(); });
        auto page = sendPage(true, 3);
        GroupDetails g;
        g.id = 9001;
        for (const auto &[id, name] : std::vector<std::pair<qint64, const char *>>{{10001, "林晓"}, {10003, "陈婉清"}})
            g.members.append(GroupMember{id, QString::fromUtf8(name), QString(), QString(), QStringLiteral("member"), false});
        // Until the details are in, the row does nothing.
        page->setKind(QStringLiteral("exclusive"));
        page->chooseMember();
        QVERIFY(rig->navigator->pushed.empty());
        details->add(g);
        // The details arrive through the event loop, and a call made too early does nothing. So
        // each poll calls chooseMember() again until a page is pushed.
        QTRY_VERIFY_WITH_TIMEOUT((page->chooseMember(), !rig->navigator->pushed.empty()), 5000);
        // The picker's state travels as a QObject pointer in the pushed properties, so the test
        // can use it without loading any QML.
        auto *picker = qobject_cast<PacketMemberPickState *>(
            rig->navigator->pushed.back().properties.value(QStringLiteral("pageState")).value<QObject *>());
        QVERIFY(picker);
        // Of the two members 10003 is the signed-in user, which leaves 10001.
        QCOMPARE(picker->members().size(), 1);
        QCOMPARE(picker->members().front().name, QStringLiteral("林晓"));
        // The result comes back as a floating-point number and has to be turned into the integer
        // id again.
        rig->navigator->popWith(10001.0);
        QTRY_COMPARE(page->memberText(), QStringLiteral("林晓"));
        // The user's own id is ignored even when it is passed directly, and the earlier choice
        // stays.
        page->chooseMemberId(10003);
        QCOMPARE(page->chosenMember(), std::optional<std::int64_t>(10001));
    }

    // The receiver of a direct packet: the dialog with "開"; a double tap opens once; the
    // detail page follows with the amount, and "已存入钱包" opens the wallet.
    void openingFromAMessage()
    {
        ready();
        const std::int64_t id = linxiaoSends("direct", 8001, 800, 1);
        // The target is the signed-in user. That is what makes this packet openable in the dialog.
        fake::FakePackets::of(rig->service).packets[id].targetId = QStringLiteral("10003");
        const auto opening = start(openRedPacket(ViewContext::of(rig->container, this), rig->container, id));
        QTRY_COMPARE(rig->navigator->pushed.size(), size_t(1));
        auto *dialog = qobject_cast<PacketOpenState *>(
            rig->navigator->pushed.back().properties.value(QStringLiteral("pageState")).value<QObject *>());
        QVERIFY(dialog);
        QVERIFY(dialog->canOpen());
        QVERIFY(!dialog->showsLink());
        QCOMPARE(dialog->message(), QStringLiteral("恭喜发财"));
        dialog->open();
        dialog->open();
        // The dialog state only reports that it wants to close. The fake navigator shows nothing,
        // so the test itself ends the page with popWith(true), and that result leads on to the
        // detail page.
        QTRY_VERIFY(dialog->closing());
        QCOMPARE(fake::FakePackets::of(rig->service).openRequests, 1);
        rig->navigator->popWith(true);
        // The list of pushed pages keeps closed ones too, so the detail page is the second entry
        // although the dialog is gone.
        QTRY_COMPARE(rig->navigator->pushed.size(), size_t(2));
        auto *detail = qobject_cast<PacketDetailPageState *>(
            rig->navigator->pushed.back().properties.value(QStringLiteral("pageState")).value<QObject *>());
        QVERIFY(detail);
        QCOMPARE(detail->mine(), QStringLiteral("8.00"));
        QCOMPARE(detail->unit(), QStringLiteral("元"));
        QCOMPARE(detail->summary(), QStringLiteral("红包金额 ¥8.00，已被领取"));
        // The share went into the wallet: 50000 + 800 = 50800.
        QCOMPARE(rig->wallet().balances[QStringLiteral("CNY")], 50800);
        // The opening also updates the remembered looks, so the message can show the packet as
        // claimed.
        QTRY_COMPARE(rig->container.read(packetLooksProvider).valueOrNull()->value(id), QStringLiteral("claimed"));
        detail->openWallet();
        QTRY_COMPARE(rig->navigator->pushed.size(), size_t(3));
        rig->navigator->backAll();
        // The task lasts until the pages it opened are closed, so it can finish only after
        // backAll().
        QTRY_VERIFY(opening->done);
    }

    // Too late: the opening gets nothing, the dialog stays with the new state; a failed
    // reload of the detail page keeps what it shows and is one toast.
    void tooLateAndAFailedReload()
    {
        ready();
        const std::int64_t id = linxiaoSends("lucky", 9001, 1000, 1);
        const auto opening = start(openRedPacket(ViewContext::of(rig->container, this), rig->container, id));
        QTRY_COMPARE(rig->navigator->pushed.size(), size_t(1));
        auto *dialog = qobject_cast<PacketOpenState *>(
            rig->navigator->pushed.back().properties.value(QStringLiteral("pageState")).value<QObject *>());
        // The packet changes after the dialog has loaded it, as if another member had been faster.
        // The dialog still offers the opening and learns the new state only from the answer.
        fake::FakePackets::of(rig->service).packets[id].shares.clear();
        fake::FakePackets::of(rig->service).packets[id].state = QStringLiteral("finished");
        dialog->open();
        QTRY_VERIFY(!dialog->canOpen());
        // A failed opening must not close the dialog, or the reader would never see the reason.
        QVERIFY(!dialog->closing());
        QCOMPARE(dialog->message(), QStringLiteral("手慢了，红包派完了"));
        QVERIFY(dialog->showsLink());
        // The link ends the dialog with true as well, so the detail page follows even though
        // nothing was won.
        dialog->seeAll();
        rig->navigator->popWith(true);
        QTRY_COMPARE(rig->navigator->pushed.size(), size_t(2));
        auto *detail = qobject_cast<PacketDetailPageState *>(
            rig->navigator->pushed.back().properties.value(QStringLiteral("pageState")).value<QObject *>());
        const QString summary = detail->summary();
        const int toasts = int(rig->prompts->toasts.size());
        // Set after the detail page has loaded, so the one lost answer hits the reload and not the
        // first load.
        rig->service.faults().cutAnswerOf = packetOp("detail");
        rig->service.faults().cutAnswers = 1;
        run(detail->runReload());
        QCOMPARE(detail->summary(), summary);
        QCOMPARE(int(rig->prompts->toasts.size()), toasts + 1);
        rig->navigator->backAll();
        QTRY_VERIFY(opening->done);
    }

    // The sender of a packet the sender cannot open goes straight to the detail page.
    void theSenderGoesToTheDetail()
    {
        ready();
        auto page = sendPage(false, 2);
        page->setAmount(QStringLiteral("8.00"));
        rig->prompts->answerPaySheet(QStringLiteral("135790"));
        run(page->runSend());
        // The fake starts without packets, so the first entry is the one just sent.
        const std::int64_t id = fake::FakePackets::of(rig->service).packets.begin()->first;
        const auto opening = start(openRedPacket(ViewContext::of(rig->container, this), rig->container, id));
        QTRY_COMPARE(rig->navigator->pushed.size(), size_t(1));
        // The first page pushed is already the detail page: the sender of a direct packet can't
        // open it, so no dialog comes before it.
        QVERIFY(rig->navigator->pushed.back().page.toString().endsWith(QStringLiteral("PacketDetailPage.qml")));
        auto *detail = qobject_cast<PacketDetailPageState *>(
            rig->navigator->pushed.back().properties.value(QStringLiteral("pageState")).value<QObject *>());
        QCOMPARE(detail->summary(), QStringLiteral("红包金额 ¥8.00，等待对方领取"));
        QVERIFY(detail->senderNote());
        rig->navigator->backAll();
        QTRY_VERIFY(opening->done);
        // A packet the service does not know opens nothing.
        run(openRedPacket(ViewContext::of(rig->container, this), rig->container, 999999));
        // Still the one entry from before, since backAll() does not shorten the list. The unknown
        // id added no page and left only a toast.
        QCOMPARE(rig->navigator->pushed.size(), size_t(1));
        QCOMPARE(rig->prompts->toasts.last(), QStringLiteral("红包不存在"));
    }
};

// Makes main() and runs the private slots. The .moc include after it is needed for the Q_OBJECT
// class defined in this source file.
QTEST_MAIN(TstRedPackets)
#include "tst_red_packets.moc"
