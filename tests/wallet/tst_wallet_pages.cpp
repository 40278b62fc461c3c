// The wallet's money pages: their rules as tables (limits, the top-up methods and the Next
// rule, the order's state line, the record rows, the balance texts, the withdrawal gate), the
// month-grouped list model, and the states against the in-process fake service: paging, the
// withdrawal's order of prompts and its one guarded run, lost answers and their resends, and
// the top-up order on service time with its ticker.
#include "core/api/api_client.h"
#include "core/format/format.h"
#include "core/time/clock.h"
#include "kestrio_ui/overlays.h"
#include "pages/wallet_page/bills_page_state.h"
#include "pages/wallet_page/deposit_page_state.h"
#include "pages/wallet_page/manual_deposit_page_state.h"
#include "pages/wallet_page/money_rules.h"
#include "pages/wallet_page/wallet_home_page_state.h"
#include "pages/wallet_page/withdraw_page_state.h"
#include "support/test_paths.h"
#include "support/test_support.h"
#include "ui/wallet/pay_authorization.h"
#include "wallet_rig.h"

#include <QAbstractItemModelTester>
#include <QBuffer>
#include <QImage>
#include <QTest>
#include <QtEndian>
#include <chrono>

using namespace velmora;
using namespace velmora::wallet;
using namespace std::chrono_literals;
using velmora::test::start;
using velmora::test::walletOp;

namespace {

// Limits are decimal texts, as the service sends them, and an empty one means no limit. An empty
// provider stands for a plain transfer account in these tests.
DepositAccount moneyAccount(std::int64_t id, const char *provider, const char *min, const char *max, bool enabled = true,
                            bool automatic = true)
{
    DepositAccount a;
    a.id = id;
    a.title = QStringLiteral("账户%1").arg(id);
    a.receiptProvider = QString::fromLatin1(provider);
    a.min = QString::fromLatin1(min);
    a.max = QString::fromLatin1(max);
    a.receiptEnabled = enabled;
    a.autoReceipt = automatic;
    return a;
}

// The amounts fit together: 10.00 withdrawable and 2.50 frozen make the 12.50 balance. Any code
// other than CNY gets the bean title.
WalletCurrency walletCurrencyOf(const char *code, bool canWithdraw)
{
    WalletCurrency c;
    c.code = QString::fromLatin1(code);
    c.title = c.code == QLatin1String("CNY") ? QStringLiteral("人民币") : QStringLiteral("雀雀豆");
    c.balance = QStringLiteral("12.50");
    c.withdrawable = QStringLiteral("10.00");
    c.frozen = QStringLiteral("2.50");
    c.canWithdraw = canWithdraw;
    c.canDeposit = true;
    return c;
}

// A PNG whose header claims the size; its pixels never follow.
QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    // Starts from a real one-pixel PNG, so everything but the two size fields is well formed.
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    // The IHDR's width and height follow the 8-byte signature, the length and the type; its
    // CRC-32 (over type and data) follows them.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    quint32 crc = 0xffffffffU;
    // The checksum covers bytes 12 to 28, the 4 type bytes and 13 data bytes. It must match the
    // new size, or a reader could refuse the file for its damaged header and the size rule would
    // go untested.
    for (int i = 12; i < 29; ++i) {
        crc ^= quint8(bytes[i]);
        // Eight steps of the bitwise CRC-32 that PNG uses. When the low bit is 1 the subtraction
        // gives a mask of all ones and the polynomial is applied; when it is 0 the mask is empty.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1U)));
    }
    // The CRC ends with an inversion and is stored big-endian right after the data, at byte 29.
    qToBigEndian(crc ^ 0xffffffffU, bytes.data() + 29);
    return bytes;
}

} // namespace

// Every test gets a new rig, so wallet data, faults, queued prompt answers and call counts start
// afresh.
class TstWalletPages : public QObject {
    Q_OBJECT

    std::unique_ptr<test::WalletRig> rig;
    // Used only by the test whose service client runs on a shifted clock. The rig holds its
    // address, so the clock must outlive the rig. Members are destroyed in reverse order, which is
    // why cleanup drops the rig first by hand.
    std::unique_ptr<FakeClock> apiClock;

    // chenwanqing as the rig has her, with the demo accounts and history, or with money, a
    // verification and a pay password.
    void loadDemo(bool ready)
    {
        // A QVERIFY in a helper returns only from the helper, so after a failed load the calling
        // test still runs on, already marked as failed.
        QVERIFY(fake::loadErrandData(rig->service, test::sourcePath(u"tools/fake_service/demo_data.json")));
        fake::FakeErrands::Wallet &w = rig->wallet();
        // Clears the whole withdrawal gate at once: a pay password, an approved name and money.
        // Balances are kept in hundredths, so 50000 is the 500.00 that the withdrawal form shows.
        if (ready) {
            w.payPassword = QStringLiteral("135790");
            w.verify = {{"state", "approved"}, {"real_name", "陈婉清"}, {"note", ""}};
            w.balances[QStringLiteral("CNY")] = 50000;
        }
    }
    // The first read starts the load and its value is dropped; the wait then runs the event loop
    // until an overview is there. Tests whose page depends on the wallet call it before they build
    // the page.
    void overviewLoaded()
    {
        (void)rig->container.read(walletProvider);
        QTRY_VERIFY(rig->container.read(walletProvider).valueOrNull() != nullptr);
    }

private Q_SLOTS:
    void init() { rig = std::make_unique<test::WalletRig>(); }
    void cleanup()
    {
        // A test that stops at a failed check can leave a prompt or a pushed page open. Closing
        // both first ends what waits on them while the rig is still alive.
        rig->prompts->dismissAll();
        rig->navigator->backAll();
        rig.reset();
        apiClock.reset();
    }

    // A minimum of 0.00 and an empty maximum both mean no limit, and with neither limit the whole
    // text is empty, prefix included.
    void limitTexts_data()
    {
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<QString>("zh");
        QTest::addColumn<QString>("en");
        QTest::newRow("none") << "0.00" << "" << "" << "";
        QTest::newRow("empty") << "" << "" << "" << "";
        QTest::newRow("both") << "10.00" << "5000.00" << "单笔 最低 ¥10.00 · 最高 ¥5000.00"
                              << "Per transfer Min ¥10.00 · Max ¥5000.00";
        QTest::newRow("max only") << "0.00" << "200.00" << "单笔 最高 ¥200.00" << "Per transfer Max ¥200.00";
    }
    void limitTexts()
    {
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(QString, zh);
        QFETCH(QString, en);
        QCOMPARE(limitText(min, max, QStringLiteral("CNY")), zh);
        // The locale is shared by the whole process, so it is set back to Chinese for the later
        // tests, which compare Chinese texts.
        AppLocale::instance().setUserChoice(QStringLiteral("en"));
        QCOMPARE(limitText(min, max, QStringLiteral("CNY")), en);
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
    }

    // Each row is an amount against one account. Limits are inclusive: 0.01 passes a minimum of
    // 0.01, while 99.99 fails a minimum of 100.
    void nextNeedsAnAmountTheAccountTakes_data()
    {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("min");
        QTest::addColumn<QString>("max");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("next");
        QTest::newRow("0") << "0" << "0.01" << "" << true << false;
        QTest::newRow("0.00") << "0.00" << "0.01" << "" << true << false;
        QTest::newRow("empty") << "" << "0.01" << "" << true << false;
        QTest::newRow("0.01") << "0.01" << "0.01" << "" << true << true;
        QTest::newRow("2000") << "2000" << "0.01" << "" << true << true;
        // The account has no maximum, yet 2000 passes and 2000.01 does not: a ceiling of 2000
        // applies to every account, whatever its own limits.
        QTest::newRow("2000.01") << "2000.01" << "0.01" << "" << true << false;
        QTest::newRow("eight digits") << "12345678" << "" << "" << true << false;
        QTest::newRow("three decimals") << "1.234" << "" << "" << true << false;
        // A maximum of 0 reads as no limit. Taken literally it would refuse every amount.
        QTest::newRow("max 0 is no limit") << "1999" << "0.01" << "0" << true << true;
        QTest::newRow("min 100 refuses 99.99") << "99.99" << "100" << "" << true << false;
        QTest::newRow("over max") << "300" << "0.01" << "200.00" << true << false;
        // The amount is fine here; the account's switched-off receipts alone keep Next off.
        QTest::newRow("receipts off") << "50" << "0.01" << "" << false << false;
    }
    void nextNeedsAnAmountTheAccountTakes()
    {
        QFETCH(QString, quantity);
        QFETCH(QString, min);
        QFETCH(QString, max);
        QFETCH(bool, enabled);
        QFETCH(bool, next);
        // The qPrintable pointers live only until the end of this statement. That is enough, as
        // moneyAccount copies them into QStrings.
        const DepositAccount a = moneyAccount(1, "wechat", qPrintable(min), qPrintable(max), enabled);
        QCOMPARE(canProceed(quantity, a), next);
    }

    void methodsKeepTheBestAccountOfEachProvider()
    {
        // Two WeChat accounts with overlapping ranges, 0.01 to 200 and 100 to 2000, one Alipay
        // account, and one transfer account with receipts off. An amount of 500 fits only the
        // second WeChat account, 150 fits both.
        const std::vector<DepositAccount> accounts{moneyAccount(1, "wechat", "0.01", "200.00"),
                                                   moneyAccount(2, "alipay", "1.00", ""),
                                                   moneyAccount(3, "wechat", "100.00", "2000.00"),
                                                   moneyAccount(4, "", "", "", false, false)};
        // Only the second WeChat account takes 500: it is listed, in the first one's place.
        std::vector<DepositAccount> methods = depositMethods(accounts, QStringLiteral("500"));
        QCOMPARE(methods.size(), size_t(3));
        // Account 3 stands where account 1 was, so the list keeps its order while the amount
        // changes which account represents the provider.
        QCOMPARE(methods[0].id, 3);
        QCOMPARE(methods[1].id, 2);
        QCOMPARE(methods[2].id, 4);
        // With false the chosen id stands for its provider, so 500 moves the choice from account 1
        // to 3. With true account 1 itself is kept, even though it cannot take 500.
        QCOMPARE(selectedDepositAccount(accounts, 1, false, QStringLiteral("500"))->id, 3);
        QCOMPARE(selectedDepositAccount(accounts, 1, true, QStringLiteral("500"))->id, 1);
        // Both take 150: equal ranks keep the first.
        methods = depositMethods(accounts, QStringLiteral("150"));
        QCOMPARE(methods[0].id, 1);
        // Without an amount, the default is the first account with receipts on. In the next check
        // account 4 is passed over for 5, and an empty list gives no default.
        QCOMPARE(pickDefaultAccount(accounts), std::optional<std::int64_t>(1));
        QCOMPARE(pickDefaultAccount({moneyAccount(4, "", "", "", false, false), moneyAccount(5, "x", "", "", true, false)}),
                 std::optional<std::int64_t>(5));
        QCOMPARE(pickDefaultAccount({}), std::nullopt);
        // A row that cannot take receipts is shown but Next stays off while it is chosen.
        QVERIFY(!canProceed(QStringLiteral("50"), selectedDepositAccount(accounts, 4, false, QStringLiteral("50"))));
        // A pill lights up only when the trimmed text is exactly its number: " 200 " matches 200,
        // while 50.00 matches none and gives 0.
        QCOMPARE(selectedPill(QStringLiteral("50")), 50);
        QCOMPARE(selectedPill(QStringLiteral("50.00")), 0);
        QCOMPARE(selectedPill(QStringLiteral(" 200 ")), 200);
    }

    // One order is changed step by step, so each check also depends on the fields set before it.
    void orderStateAndTime()
    {
        const std::int64_t now = 1'700'000'000;
        DepositPurchase order;
        order.id = 9;
        order.state = QStringLiteral("pending");
        // Twenty minutes are 1200 seconds, but secondsLeft stops at 300. After 16 minutes 1200 -
        // 960 = 240 are left, and the true value shows.
        order.expiresAt = now + 20 * 60;
        // Twenty minutes left show as 05:00 until less than five remain.
        QCOMPARE(secondsLeft(order, now), 300);
        QCOMPARE(formatClock(secondsLeft(order, now)), QStringLiteral("05:00"));
        QCOMPARE(secondsLeft(order, now + 16 * 60), 240);
        QVERIFY(isOrderActive(order, now));
        QCOMPARE(orderStateLine(order, true).text, QStringLiteral("等待到账，返回后会自动更新"));
        // The second argument says whether the order is active. For an active order the
        // reused-amount warning replaces the usual waiting text.
        order.manualConfirmation = true;
        QCOMPARE(orderStateLine(order, true).text,
                 QStringLiteral("此付款金额已复用，付款到账后需平台人工核对，请勿重复付款。"));
        // Still "pending" after its time: the expired text.
        QVERIFY(!isOrderActive(order, order.expiresAt));
        QCOMPARE(orderStateLine(order, false).text,
                 QStringLiteral("付款时间已过，请勿继续付款。已经付款请联系平台核对，勿重新支付。"));
        // A pending review ends the order's activity even with time left, and its text comes
        // before the expired one.
        order.needsReview = true;
        QVERIFY(!isOrderActive(order, now));
        QCOMPARE(orderStateLine(order, false).text, QStringLiteral("到账信息待平台核对，请勿重复付款。"));
        // Success wins over everything else: needsReview is still set here, and the line still
        // says the money has arrived.
        order.state = QStringLiteral("success");
        QCOMPARE(orderStateLine(order, false).text, QStringLiteral("已入账"));
        QVERIFY(isOrderFinal(order));
        order.state = QStringLiteral("pending");
        order.needsReview = false;
        // With the review flag cleared again, an inactive pending order that is not personal gets
        // the text about another top-up still waiting.
        order.personal = false;
        QCOMPARE(orderStateLine(order, false).text,
                 QStringLiteral("已有一笔充值待处理，请等待完成或关闭后再充值。"));
    }

    void recordsAndLedgerRows()
    {
        const QString tag = QStringLiteral("zh");
        // The current time is in milliseconds, while a record's createdAt is in seconds.
        const qint64 now = 1'700'000'000'000;
        MoneyRecord r;
        r.id = 1;
        r.currency = QStringLiteral("CNY");
        r.amount = QStringLiteral("100.00");
        r.status = QStringLiteral("pending");
        r.createdAt = 1'699'000'000;
        r.account = QStringLiteral("招商银行 尾号 6688");
        // A fee of 0.00 or none shows no fee row; a top-up never does.
        for (const char *fee : {"0.00", ""}) {
            r.fee = QString::fromLatin1(fee);
            QCOMPARE(recordInfo(r, true, tag, now).size(), size_t(3));
        }
        // A real fee adds a fourth row at the end. The same record read as a top-up, with false,
        // stays at three.
        r.fee = QStringLiteral("0.10");
        QCOMPARE(recordInfo(r, true, tag, now).size(), size_t(4));
        QCOMPARE(recordInfo(r, true, tag, now)[3], (InfoLine{QStringLiteral("手续费"), QStringLiteral("¥0.10")}));
        QCOMPARE(recordInfo(r, false, tag, now).size(), size_t(3));
        // The flag also changes the wording: one record is a withdrawal to its bank account or a
        // plain transfer top-up, and success reads as paid out or as credited.
        BillLine line = recordLine(r, true, tag, now);
        QCOMPARE(line.title, QStringLiteral("提现到 招商银行 尾号 6688"));
        QCOMPARE(line.status, QStringLiteral("审核中"));
        QCOMPARE(line.statusTone, MoneyTone::Warning);
        QCOMPARE(recordLine(r, false, tag, now).title, QStringLiteral("转账充值"));
        r.status = QStringLiteral("success");
        QCOMPARE(recordLine(r, true, tag, now).status, QStringLiteral("已打款"));
        QCOMPARE(recordLine(r, false, tag, now).status, QStringLiteral("已入账"));
        r.status = QStringLiteral("cancelled");
        QCOMPARE(recordLine(r, true, tag, now).statusTone, MoneyTone::Error);
        // Only the cancelled case is checked here; the test with the record sheet shows that a
        // pending withdrawal can be cancelled.
        QVERIFY(RecordsPageState::sheetOf(r, true).canCancel == false);

        LedgerEntry e;
        e.label = QStringLiteral("充值");
        e.note = QStringLiteral("充值");
        e.amount = QStringLiteral("50.00");
        e.balance = QStringLiteral("150.00");
        e.credit = false;
        line = ledgerLine(e, tag, now);
        // A debit carries the minus sign U+2212, not the ASCII hyphen, so it has to be built from
        // its code point to be visible in the code.
        QCOMPARE(line.amount, QString(QChar(0x2212)) + QStringLiteral("50.00"));
        QCOMPARE(line.note, QString()); // the same as the label: not repeated
        QCOMPARE(line.status, QStringLiteral("余额 150.00"));
        e.credit = true;
        e.note = QStringLiteral("微信");
        line = ledgerLine(e, tag, now);
        QCOMPARE(line.amount, QStringLiteral("+50.00"));
        QCOMPARE(line.amountTone, MoneyTone::Success);
        QCOMPARE(line.note, QStringLiteral("微信"));
    }

    void balanceTextsAndTheWithdrawGate()
    {
        // The same currency gets a different note depending on canWithdraw, since an ordinary
        // account cannot take beans out.
        QCOMPARE(balanceNote(QStringLiteral("QQD"), walletCurrencyOf("QQD", false)),
                 QStringLiteral("雀雀豆可在平台内使用，普通账号不支持提现。"));
        QVERIFY(balanceNote(QStringLiteral("QQD"), walletCurrencyOf("QQD", true)).startsWith(QStringLiteral("充值金额")));
        // The withdrawable part appears only when canWithdraw is set. The bean unit follows the
        // number and the yuan sign goes before it.
        QCOMPARE(balanceLine(walletCurrencyOf("QQD", true)), QStringLiteral("可提现 10.00 豆  ·  冻结中 2.50 豆"));
        QCOMPARE(balanceLine(walletCurrencyOf("CNY", false)), QStringLiteral("冻结中 ¥2.50"));

        // The gate is opened one condition at a time, which fixes its order: a currency that can
        // be withdrawn, then verification, then a pay password. A currency missing from the
        // overview, such as USD, gives Nothing, as does one that cannot be withdrawn.
        WalletOverview o;
        o.currencies = {walletCurrencyOf("CNY", true), walletCurrencyOf("QQD", false)};
        QCOMPARE(withdrawGate(o, QStringLiteral("QQD")), WithdrawGate::Nothing);
        QCOMPARE(withdrawGate(o, QStringLiteral("USD")), WithdrawGate::Nothing);
        QCOMPARE(withdrawGate(o, QStringLiteral("CNY")), WithdrawGate::Verify);
        o.verify.state = QStringLiteral("approved");
        QCOMPARE(withdrawGate(o, QStringLiteral("CNY")), WithdrawGate::SetPayPassword);
        o.hasPayPassword = true;
        QCOMPARE(withdrawGate(o, QStringLiteral("CNY")), WithdrawGate::Open);

        // The list holds zero in three spellings, an empty text, a negative amount and one decimal
        // too many. The text is passed as the message, so a failure names its input.
        for (const char *text : {"0", ".", "0.00", "", "-1", "1.234"})
            QVERIFY2(!isPositiveAmount(QString::fromLatin1(text)), text);
        QVERIFY(isPositiveAmount(QStringLiteral("0.01")));
        // A trailing point is accepted, because it is what the field holds halfway through typing
        // 12.50.
        QVERIFY(isPositiveAmount(QStringLiteral("12.")));
    }

    void qrPicturesPassTheHeaderFirst()
    {
        // 10000 by 4001 is 40,010,000 pixels and is refused; 8000 by 5000 is exactly 40,000,000
        // and passes. The header alone has to decide, before memory is taken for the pixels.
        QVERIFY(!qrHeaderFits(pngHeaderOnly(10000, 4001)));
        QVERIFY(!decodeQrImage(pngHeaderOnly(10000, 4001)));
        QVERIFY(qrHeaderFits(pngHeaderOnly(8000, 5000)));
        QVERIFY(!qrHeaderFits(QByteArray("not a picture")));
        QVERIFY(!decodeQrImage(QByteArray()));
        // Writing 1 by 1 leaves the small PNG's size as it was, so it decodes. This also shows
        // that the rewritten checksum is right and that the refusals above come from the size.
        QVERIFY(decodeQrImage(pngHeaderOnly(1, 1)).has_value());
    }

    // Two lines of one month and a third of the month before: two cards; a next page that
    // continues the last month makes its card grow.
    void billsGroupByMonth()
    {
        BillsModel model;
        // The tester listens to the model's signals and checks its consistency on every change, so
        // the two appends are tested beyond the values read below.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const auto line = [](const char *title, const char *month) {
            BillLine bill;
            bill.title = QString::fromUtf8(title);
            return std::pair<BillLine, QString>{bill, QString::fromUtf8(month)};
        };
        // Rows 0 and 1 share December, at positions 0 and 1 of a group of 2. Row 2 opens November,
        // back at position 0 with a count of 1.
        model.append({line("a", "2026年12月"), line("b", "2026年12月"), line("c", "2026年11月")});
        QCOMPARE(model.rowCount(), 3);
        const auto at = [&model](int row, int role) { return model.data(model.index(row), role).toInt(); };
        QCOMPARE(at(0, BillsModel::GroupIndexRole), 0);
        QCOMPARE(at(1, BillsModel::GroupIndexRole), 1);
        QCOMPARE(at(0, BillsModel::GroupCountRole), 2);
        QCOMPARE(at(2, BillsModel::GroupIndexRole), 0);
        QCOMPARE(at(2, BillsModel::GroupCountRole), 1);
        model.append({line("d", "2026年11月"), line("e", "2026年10月")});
        // Row 2 was there before the second append, and its count still has to go from 1 to 2.
        // append must therefore update the last group's older rows as well as the new ones.
        QCOMPARE(at(2, BillsModel::GroupCountRole), 2);
        QCOMPARE(at(3, BillsModel::GroupIndexRole), 1);
        QCOMPARE(at(4, BillsModel::GroupCountRole), 1);
        QCOMPARE(model.data(model.index(3), BillsModel::MonthRole).toString(), QStringLiteral("2026年11月"));
    }

    // Twenty a page: the next page from the cursor, none after a cursor of 0, one load at a
    // time, and a closed page drops its answer.
    void ledgerPages()
    {
        loadDemo(false);
        // The demo history is replaced by exactly 25 rows, newest first and three days apart, so
        // the pages must hold 20 and 5.
        rig->wallet().ledger.clear();
        for (int i = 0; i < 25; ++i)
            rig->wallet().ledger.push_back({{"id", 100 - i}, {"currency", "CNY"}, {"label", "充值"},
                                            {"direction", "credit"}, {"amount", "1.00"}, {"balance", "1.00"},
                                            {"note", ""}, {"created_at", 1'700'000'000 - i * 86400 * 3}});
        LedgerPageState state(rig->container);
        state.setCurrencyCode(QStringLiteral("CNY"));
        state.setCurrencyTitle(QStringLiteral("人民币"));
        QCOMPARE(state.title(), QStringLiteral("人民币明细"));
        QTRY_VERIFY(state.loaded());
        QCOMPARE(state.model()->rowCount(), 20);
        QVERIFY(state.hasMore());
        // The argument is the distance left to the end: 1000 loads nothing, 100 starts the next
        // page, and 50 arrives while that load runs. The count of two calls below covers all
        // three.
        state.scrolled(1000); // far from the end
        state.scrolled(100);
        state.scrolled(50); // dropped: a load runs
        QTRY_COMPARE(state.model()->rowCount(), 25);
        QCOMPARE(rig->calls(walletOp("ledger")), 2);
        // The cursor 0 means the end, so scrolling to the very bottom must not ask again.
        QCOMPARE(state.next(), 0);
        state.scrolled(0);
        // Nothing can be waited for when no request is expected, so a short pause gives a wrong
        // one time to show up in the count.
        QTest::qWait(50);
        QCOMPARE(rig->calls(walletOp("ledger")), 2);

        // A page closed while its records are on the way: the answer lands on nothing.
        rig->service.faults().holdAnswerOf = walletOp("withdrawals");
        rig->service.faults().holdAnswers = 1;
        auto closing = std::make_unique<RecordsPageState>(rig->container);
        closing->setWithdrawals(true);
        // Waits until the service has the request. If the page were closed earlier, there might be
        // no answer on its way to test.
        QTRY_COMPARE(rig->calls(walletOp("withdrawals")), 1);
        closing.reset();
        rig->service.releaseHeldAnswers();
        // Lets the released answer arrive while the page is gone; a late write into the page would
        // happen here.
        QTest::qWait(100);
    }

    void recordSheetCancelsAPendingWithdrawal()
    {
        loadDemo(true);
        // Goes to the front of the list, so that it is the row that open(0) shows.
        rig->wallet().withdrawals.insert(rig->wallet().withdrawals.begin(),
                                         Json{{"id", 990}, {"currency", "CNY"}, {"amount", "100.00"}, {"fee", "0.10"},
                                              {"status", "pending"}, {"account", "招商银行 尾号 1234"}, {"note", ""},
                                              {"created_at", 1'700'000'000}, {"purchase", false}});
        // The frozen sum in hundredths: 100.00 plus the 0.10 fee is 10010. Cancelling must bring
        // back both parts, hence the 0 at the end.
        rig->wallet().frozen[QStringLiteral("CNY")] = 10010;
        RecordsPageState state(rig->container);
        state.setWithdrawals(true);
        QTRY_VERIFY(state.loaded());
        // The test stands in for the sheet and answers that the user wants to cancel. The answer
        // is queued, so it comes after the signal handler has returned and the page can wait for
        // the result.
        connect(&state, &RecordsPageState::sheetRequested, this, [](QelOverlayResult *result) {
            QMetaObject::invokeMethod(result, [result] { result->finish(true); }, Qt::QueuedConnection);
        });
        // The answer to the confirmation dialog is set up in advance, since the dialog only opens
        // later, inside the page's own flow.
        rig->prompts->confirm();
        const int overviews = rig->calls(walletOp("overview"));
        state.open(0);
        QCOMPARE(state.sheet().canCancel, true);
        QCOMPARE(state.sheet().amount, QStringLiteral("¥100.00"));
        QTRY_COMPARE(rig->calls(walletOp("withdraw_cancel")), 1);
        QTRY_VERIFY(rig->calls(walletOp("overview")) > overviews);
        // One call is the first load and the second is the reload after the cancellation, from
        // which the new status comes.
        QTRY_COMPARE(rig->calls(walletOp("withdrawals")), 2);
        QTRY_COMPARE(state.model()->rows().front().line.status, QStringLiteral("未通过"));
        QCOMPARE(rig->wallet().frozen[QStringLiteral("CNY")], 0);
        QCOMPARE(rig->prompts->dialogs.back().message, QStringLiteral("撤回这笔提现申请？冻结的钱会退回钱包。"));
    }

    // Not verified: the verification prompt; no pay password: the set prompt; then the form.
    void withdrawAsksInOrder()
    {
        loadDemo(false);
        // Money is there from the start, so only verification and the pay password can stop the
        // withdrawal.
        rig->wallet().balances[QStringLiteral("CNY")] = 50000;
        overviewLoaded();
        BalancePageState state(rig->container);
        state.setCurrencyCode(QStringLiteral("CNY"));
        QVERIFY(state.canWithdraw());
        // Prompt answers are prepared before the run, because runWithdraw waits on the dialog and
        // would otherwise not finish.
        rig->prompts->cancel();
        runTaskOf(state.runWithdraw());
        QCOMPARE(rig->prompts->dialogs.back().title, QStringLiteral("需要实名认证"));
        QVERIFY(rig->navigator->pushed.empty());

        // Changing the fake's wallet is not seen by the application until refreshWallet loads it
        // again.
        rig->wallet().verify = {{"state", "approved"}, {"real_name", "陈婉清"}, {"note", ""}};
        refreshWallet(rig->container);
        // The pointer is used without a null check, so this wait counts on the earlier overview
        // staying readable while the new one loads.
        QTRY_VERIFY(rig->container.read(walletProvider).valueOrNull()->verify.isApproved());
        rig->prompts->cancel();
        runTaskOf(state.runWithdraw());
        QCOMPARE(rig->prompts->dialogs.back().message, QStringLiteral("提现需要支付密码，请先设置。"));
        QVERIFY(rig->navigator->pushed.empty());

        rig->wallet().payPassword = QStringLiteral("135790");
        refreshWallet(rig->container);
        QTRY_VERIFY(rig->container.read(walletProvider).valueOrNull()->hasPayPassword);
        // Started without waiting for its end: with the gate open it goes on until the form is
        // closed, so runTaskOf would time out here.
        state.withdraw();
        QTRY_COMPARE(rig->navigator->pushed.size(), size_t(1));
        QCOMPARE(rig->navigator->pushed.back().properties.value(QStringLiteral("currencyCode")).toString(),
                 QStringLiteral("CNY"));
        // A second tap while the form is open opens nothing more.
        state.withdraw();
        state.withdraw();
        QTest::qWait(50);
        QCOMPARE(rig->navigator->pushed.size(), size_t(1));
        // Closing the form ends the run and clears withdrawing, which is what lets a later tap
        // open the form again.
        rig->navigator->back();
        QTRY_VERIFY(!state.withdrawing());
    }

    void withdrawalForm()
    {
        loadDemo(true);
        overviewLoaded();
        WithdrawPageState state(rig->container);
        state.setCurrencyCode(QStringLiteral("CNY"));
        QTRY_COMPARE(state.face().kind, AsyncFace::Data);
        QVERIFY(!state.consent());
        // The payee is the verified real name from the wallet, not something the user types.
        QCOMPARE(state.payee(), QStringLiteral("陈婉清"));
        state.agree();
        // Two methods: none chosen until picked.
        QCOMPARE(state.selectedMethod(), std::nullopt);
        rig->prompts->chooseSheetValue(qint64(1));
        state.chooseMethod();
        QTRY_COMPARE(state.methodTitle(), QStringLiteral("招商银行"));
        // The sheet shows each method's limits beside its name, in the same words that limitText
        // produces.
        QVERIFY(rig->prompts->sheets.back().actions[0].label.contains(QStringLiteral("单笔 最低 ¥10.00 · 最高 ¥50000.00")));
        // Fills in the whole balance, the 50000 hundredths from loadDemo, as 500.00.
        state.withdrawAll();
        QCOMPARE(state.amount(), QStringLiteral("500.00"));
        state.setPayeeAccount(QStringLiteral("6214830012345678"));

        // Zero is missing input: a toast, no sheet, nothing sent.
        for (const char *zero : {"0", ".", "0.00"}) {
            state.setAmount(QString::fromLatin1(zero));
            // The run ends at the toast without opening a pay sheet, so no password has to be
            // prepared for it.
            runTaskOf(state.runWithdrawal());
            QCOMPARE(rig->prompts->toasts.last(), QStringLiteral("请选择提现方式并填写金额和收款信息"));
        }
        QVERIFY(rig->prompts->paySheets.empty());

        // A wrong pay password, Retry: the same key with the new password; one record.
        state.setAmount(QStringLiteral("100"));
        // Three answers in the order they are used: a wrong password, Retry on the failure dialog,
        // then the password that loadDemo set.
        rig->prompts->answerPaySheet(QStringLiteral("000000"));
        rig->prompts->press(QStringLiteral("重试"));
        rig->prompts->answerPaySheet(QStringLiteral("135790"));
        // A double tap opens one sheet.
        state.withdraw();
        state.withdraw();
        // Two calls are the wrong password and its retry. A second tap that got through would have
        // opened a sheet and sent a request of its own.
        QTRY_COMPARE(rig->calls(walletOp("withdraw")), 2);
        const auto sent = rig->requests(walletOp("withdraw"));
        // The key names the withdrawal and not the attempt, so it stays the same while the
        // password changes. That is how a retry cannot become a second withdrawal.
        QCOMPARE(jsonText(sent[0].body.value("request_key", Json())), state.requestKey());
        QCOMPARE(jsonText(sent[1].body.value("request_key", Json())), state.requestKey());
        QCOMPARE(jsonText(sent[1].body.value("pay_password", Json())), QStringLiteral("135790"));
        // The default is x, so this fails if the field is missing: an unset branch must be sent as
        // an empty text.
        QCOMPARE(jsonText(sent[1].body.value("bank_branch", Json("x"))), QString());
        QTRY_COMPARE(rig->prompts->toasts.last(), QStringLiteral("已提交，平台审核后打款"));
        QCOMPARE(rig->prompts->paySheets.size(), size_t(2));
        QCOMPARE(rig->wallet().withdrawals.front().value("status", Json()), Json("pending"));
    }

    // The answer is lost after the service took the withdrawal: the balance reloads, and
    // Withdraw again sends the same key and gets the same record.
    void aLostWithdrawalAnswerIsResentUnderItsKey()
    {
        loadDemo(true);
        overviewLoaded();
        WithdrawPageState state(rig->container);
        state.setCurrencyCode(QStringLiteral("CNY"));
        QTRY_COMPARE(state.face().kind, AsyncFace::Data);
        state.agree();
        rig->prompts->chooseSheetValue(qint64(2));
        state.chooseMethod();
        QTRY_VERIFY(state.selectedMethod().has_value());
        state.setAmount(QStringLiteral("100.00"));
        state.setPayeeAccount(QStringLiteral("6214830012345678"));
        // Counted before the first send, so the demo's own history doesn't matter and both checks
        // below expect exactly one more.
        const size_t records = rig->wallet().withdrawals.size();
        // The service still handles the request and stores the record; only its answer is lost on
        // the way back.
        rig->service.faults().cutAnswerOf = walletOp("withdraw");
        rig->service.faults().cutAnswers = 1;
        const int overviews = rig->calls(walletOp("overview"));
        rig->prompts->answerPaySheet(QStringLiteral("135790"));
        runTaskOf(state.runWithdrawal());
        // The record is there although the page saw a failure. The page cannot know which of the
        // two happened, so it reloads the wallet.
        QCOMPARE(rig->wallet().withdrawals.size(), records + 1);
        QTRY_VERIFY(rig->calls(walletOp("overview")) > overviews);
        // Each attempt asks for the pay password again, so a second answer is needed.
        rig->prompts->answerPaySheet(QStringLiteral("135790"));
        runTaskOf(state.runWithdrawal());
        // Still one more than at the start: the service recognised the key and answered with the
        // record it already had.
        QCOMPARE(rig->wallet().withdrawals.size(), records + 1);
        const auto sent = rig->requests(walletOp("withdraw"));
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(sent[0].body.value("request_key", Json()), sent[1].body.value("request_key", Json()));
        QCOMPARE(rig->prompts->toasts.last(), QStringLiteral("已提交，平台审核后打款"));
    }

    void manualTopUpChecksItsInput()
    {
        loadDemo(true);
        // The account has receipts off and no provider, and it is still offered: this page is for
        // transfers that the user reports with a screenshot.
        std::vector<DepositAccount> accounts{moneyAccount(32, "", "100.00", "", false, false)};
        ManualDepositPageState state(rig->container, QStringLiteral("CNY"), accounts);
        QCOMPARE(state.chosen(), std::optional<std::int64_t>(32)); // the only one
        // One thing is missing at a time. Here the upload is complete and the amount is zero; next
        // the amount is valid and the picture is missing.
        state.setAmount(QStringLiteral("0.00"));
        auto done = std::make_shared<PickedUpload>();
        done->name = QStringLiteral("转账.png");
        done->annexId = 1;
        state.setUploads({done});
        state.submit();
        QCOMPARE(rig->prompts->toasts.last(), QStringLiteral("请选择收款账户、填写金额并上传转账截图"));
        state.setAmount(QStringLiteral("100"));
        state.setUploads({});
        state.submit();
        // The text would be the same as before, so the count shows that the second submit really
        // raised its own toast.
        QCOMPARE(rig->prompts->toasts.size(), 2);
        // With neither an annex id nor an error the upload counts as still running. Submit is
        // refused with a different text, since the input is not missing but only not ready.
        auto uploading = std::make_shared<PickedUpload>();
        uploading->name = QStringLiteral("转账.png");
        state.setUploads({uploading});
        state.submit();
        QVERIFY(rig->prompts->toasts.last() != QStringLiteral("请选择收款账户、填写金额并上传转账截图"));
        QCOMPARE(rig->calls(walletOp("deposit")), 0);
    }

    // A machine clock ten minutes ahead still shows the order active: its time is the
    // service's. A lost creation answer: Next again sends the same key, one order. Polls
    // follow it to "success", which reloads the wallet once and stops the ticker.
    void topUpOrderOnServiceTime()
    {
        // The rig from init runs on the real clock. It has to go before the new clock is set, as
        // it must never outlive the clock it uses.
        rig.reset();
        // Ten minutes and 1.5 seconds ahead of the machine, which the fake service does not share.
        apiClock = std::make_unique<FakeClock>(QDateTime::currentMSecsSinceEpoch() + 10 * 60 * 1000 + 1500);
        FakeClock &clock = *apiClock;
        rig = std::make_unique<test::WalletRig>(&clock);
        loadDemo(true);
        overviewLoaded();
        PersonalDepositPageState state(rig->container, clock);
        state.setCurrency(QStringLiteral("CNY"));
        // Must be set for the ticker to run, and the ticker drives the polls further down.
        state.setApplicationActive(true);
        state.start();
        QTRY_COMPARE(state.face().kind, AsyncFace::Data);
        QVERIFY(!state.hasOrder());
        QVERIFY(!state.unavailable());
        QVERIFY(state.hasManual());
        QCOMPARE(state.methods().size(), 3); // two WeChat accounts are one method
        state.setQuantity(QStringLiteral("500"));
        // The amount alone changes the account behind the WeChat method: 33 takes 500, and 31
        // takes 50.
        QCOMPARE(state.selectedAccount()->id, 33);
        state.setQuantity(QStringLiteral("50"));
        QCOMPARE(state.selectedAccount()->id, 31);
        QVERIFY(state.canProceed());

        rig->service.faults().cutAnswerOf = walletOp("deposit");
        rig->service.faults().cutAnswers = 1;
        // Read before the first attempt, so that the comparison below shows the second one using
        // the very same key.
        const QString key = state.requestKey();
        state.next();
        QTRY_VERIFY(!state.busy());
        QVERIFY(!state.hasOrder());
        // The service holds the order even though the page has none to show, which is the
        // situation the second Next must resolve.
        QCOMPARE(fake::FakeErrands::of(rig->service).orders.size(), size_t(1));
        state.next();
        QTRY_VERIFY(state.hasOrder());
        QCOMPARE(fake::FakeErrands::of(rig->service).orders.size(), size_t(1));
        const auto sent = rig->requests(walletOp("deposit"));
        QCOMPARE(sent.size(), size_t(2));
        QCOMPARE(jsonText(sent[1].body.value("request_key", Json())), key);

        // The clock runs ten minutes ahead, yet the order is active.
        QVERIFY(clock.nowSeconds() >= state.order()->expiresAt);
        QVERIFY(state.active());
        QCOMPARE(state.countdown(), QStringLiteral("请在 05:00 内付款"));
        QTRY_COMPARE(state.qrState(), 2);
        QVERIFY(state.tickerRunning());

        // Paid: the next poll shows it, reloads the wallet once and stops.
        QVERIFY(fake::payDepositOrder(rig->service, state.order()->id));
        const int overviews = rig->calls(walletOp("overview"));
        // Fake time stands still until it is moved, so three seconds here bring on the next poll
        // at a known point, after the call count was taken.
        clock.advance(3s);
        QTRY_COMPARE(state.order()->state, QStringLiteral("success"));
        QVERIFY(!state.tickerRunning());
        QTRY_COMPARE(rig->calls(walletOp("overview")), overviews + 1);
        QCOMPARE(state.stateLine(), QStringLiteral("已入账"));
        QVERIFY(state.canStartNew());
        // Ten more seconds would cover several polls. The count must stay at one reload, as a
        // finished order is not followed any further.
        clock.advance(10s);
        QTest::qWait(50);
        QCOMPARE(rig->calls(walletOp("overview")), overviews + 1);
    }

    // The ticker runs only while the application is active; a resume refreshes at once.
    void tickerFollowsTheApplication()
    {
        loadDemo(true);
        // Declared before the state, which uses it by reference, so it is destroyed after it.
        FakeClock clock(QDateTime::currentMSecsSinceEpoch());
        PersonalDepositPageState state(rig->container, clock);
        state.setCurrency(QStringLiteral("CNY"));
        // Set before start: the page still loads its accounts once, but the ticker stays off.
        state.setApplicationActive(false);
        state.start();
        QTRY_COMPARE(state.face().kind, AsyncFace::Data);
        QVERIFY(!state.tickerRunning());
        clock.advance(10s);
        // Ten seconds of fake time bring no second call, so only the first load is counted.
        QCOMPARE(rig->calls(walletOp("accounts")), 1);
        state.setApplicationActive(true);
        QVERIFY(state.tickerRunning());
        // The clock has not moved since the resume, so this call comes from the resume itself and
        // not from a tick.
        QTRY_COMPARE(rig->calls(walletOp("accounts")), 2);
        // The count goes up when the request reaches the service. The pause lets the answer land,
        // so the next tick doesn't meet a load that is still running.
        QTest::qWait(100);
        clock.advance(5s);
        // Without an order the ticker still refreshes the accounts, here within five seconds.
        QTRY_COMPARE(rig->calls(walletOp("accounts")), 3);
        state.setApplicationActive(false);
        QVERIFY(!state.tickerRunning());
    }

private:
    // Runs a page's coroutine to its end while the event loop turns. Anything the task waits on,
    // such as a dialog or a pay sheet, needs its answer prepared before the call.
    void runTaskOf(QCoro::Task<> task)
    {
        const auto run = start(std::move(task));
        // Ten seconds instead of QTest's usual five. On a timeout only this helper returns, so the
        // calling test goes on to its next check, already marked as failed.
        QTRY_VERIFY_WITH_TIMEOUT(run->done, 10000);
    }
};

// The class above carries Q_OBJECT in a .cpp, so its moc output has to be included after the
// class.
QTEST_MAIN(TstWalletPages)
#include "tst_wallet_pages.moc"
