/*
 * Checks how JSON answers about errands, wallets and top-ups become model objects, with no service
 * or network involved. Each test parses a literal text, hands it to a reader's fromJson and
 * compares the fields. Most keys are read leniently: a number may stand for a text, a missing key
 * gets a default, and an unusable list entry is dropped. A few keys are strict, and a wrong type
 * there throws and loses the whole answer. The tests share no state and can run in any order.
 */
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "data/errand_models.h"

#include <QTest>

using namespace velmora;

namespace {

Json json(const char *text)
{
    return parseJson(QByteArray(text));
}

} // namespace

class TstErrandModels : public QObject {
    Q_OBJECT

private slots:
    // The runner column uses "none" for an absent id, so one text column covers both cases. The
    // goods column tells whether the budget, once read as a number, is above zero.
    void task_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("runner");
        QTest::addColumn<bool>("goods");
        QTest::newRow("no runner") << R"({})" << "none" << false;
        QTest::newRow("runner as text") << R"({"runner_id":"42"})" << "42" << false;
        // Letters give no runner at all rather than runner 0, while digits in quotes are accepted
        // as a number.
        QTest::newRow("runner of letters") << R"({"runner_id":"abc"})" << "none" << false;
        QTest::newRow("budget 0.00") << R"({"goods_budget":"0.00"})" << "none" << false;
        QTest::newRow("budget empty") << R"({"goods_budget":""})" << "none" << false;
        QTest::newRow("budget letters") << R"({"goods_budget":"abc"})" << "none" << false;
        // Blanks around the number are ignored, so this counts as 0 and means no goods, just as "
        // 5 " below counts as 5.
        QTest::newRow("budget blank zero") << R"({"goods_budget":"  0 "})" << "none" << false;
        QTest::newRow("budget negative") << R"({"goods_budget":"-3"})" << "none" << false;
        QTest::newRow("budget 0.01") << R"({"goods_budget":"0.01"})" << "none" << true;
        QTest::newRow("budget number") << R"({"goods_budget":0.01})" << "none" << true;
        QTest::newRow("budget blank five") << R"({"goods_budget":" 5 "})" << "none" << true;
        // The exponent form is understood: 1e2 is 100, so there are goods.
        QTest::newRow("budget exponent") << R"({"goods_budget":"1e2"})" << "none" << true;
    }
    void task()
    {
        QFETCH(QString, answer);
        QFETCH(QString, runner);
        QFETCH(bool, goods);
        const ErrandTask t = ErrandTask::fromJson(parseJson(answer));
        QCOMPARE(t.runnerId ? QString::number(*t.runnerId) : QStringLiteral("none"), runner);
        QCOMPARE(t.hasGoods(), goods);
    }

    void taskFields()
    {
        // One answer that mixes good and bad values in every group, to show that a bad one affects
        // only its own entry or field.
        const ErrandTask t = ErrandTask::fromJson(json(R"({
            "id": 7, "kind": "online", "reward": 12.5, "actions": ["accept", 3, null],
            "people": {"7": {"name": "a", "rating": 4.5}, "x": {"id": 9, "rating": "4.5"}, "8": 5},
            "files": [{"id": 3, "name": "f"}, 4], "goods_cost": null, "fee": "0.50",
            "dispute": "open", "reviews": [{"rating": "5"}]})"));
        QVERIFY(t.isOnline());
        QCOMPARE(t.reward, QStringLiteral("12.5"));
        // Entries of a text list are converted, not dropped: 3 becomes "3" and null becomes "".
        // The list keeps its length, unlike the people and files below.
        QCOMPARE(t.actions, (QStringList{"accept", "3", ""}));
        // The entry under "7" has no id and takes it from its key. The one under "x" has no usable
        // key and takes 9 from its own id. The one under "8" is no map and is dropped, so two
        // remain.
        QCOMPARE(t.people.size(), size_t(2));
        QCOMPARE(t.people.at(7).rating, std::optional<double>(4.5));
        // A person's rating must be a real number, so the text "4.5" counts as no rating. A
        // review's rating is read more freely: the text "5" further down becomes 5.
        QCOMPARE(t.people.at(9).rating, std::nullopt);
        QCOMPARE(t.files.size(), size_t(1));
        QCOMPARE(t.goodsCost, std::nullopt);
        QCOMPARE(t.fee, std::optional<QString>("0.50"));
        // The text "open" is no map, so the task has no dispute instead of failing to load.
        QVERIFY(!t.dispute);
        QCOMPARE(t.reviews.at(0).rating, 5);
        QVERIFY(ErrandTask::fromJson(json(R"({"actions": "accept"})")).actions.isEmpty());
        // A later member under the same key replaces the earlier one.
        const ErrandPeople people = readPeople(json(R"({"5": {"name": "a"}, "y": {"id": 5, "name": "b"}})"));
        QCOMPARE(people.at(5).name, QStringLiteral("b"));
        // A list in place of the map gives no people, and it does not throw.
        QVERIFY(readPeople(json("[1]")).empty());
    }

    void boot()
    {
        // Zero, a negative number and a missing key all give 262144. A chunk size of zero or less
        // would keep an upload from moving forward.
        for (const char *answer : {R"({"chunk_bytes": 0})", R"({"chunk_bytes": -1})", "{}"})
            QCOMPARE(ErrandBoot::fromJson(json(answer)).chunkBytes, qint64(262144));
        const ErrandBoot b = ErrandBoot::fromJson(json(R"({"chunk_bytes": 65536,
            "categories": [{"id": 1, "title": "跑腿", "requires_verified": "true", "allow_goods": true}],
            "currencies": [{"code": "CNY", "title": "人民币"}, {"code": "QQD", "symbol": "豆"}],
            "rules": ["a", 1]})"));
        QCOMPARE(b.chunkBytes, qint64(65536));
        // A missing file limit stays 0; unlike the chunk size, it gets no default of its own.
        QCOMPARE(b.fileBytes, qint64(0));
        // The text "true" does not count as true, so verification is not required here, while the
        // real true for goods is taken. The lookup is tested first because an unknown id, such as
        // 2 below, gives nothing to read from.
        QVERIFY(b.category(1) && !b.category(1)->requiresVerified && b.category(1)->allowGoods);
        QVERIFY(!b.category(2));
        // The reader always sets a symbol, so formatAmount shows the service's own (even "").
        QCOMPARE(b.currency("CNY")->symbol, std::optional<QString>(""));
        QCOMPARE(b.currency("CNY")->name, QStringLiteral("人民币"));
        QCOMPARE(b.currency("QQD")->symbol, std::optional<QString>("豆"));
        QCOMPARE(b.rules, (QStringList{"a", "1"}));
    }

    void wallet()
    {
        // The flags are pieces of JSON, so the first one contains its quotes. Neither the text
        // "true" nor the number 1 counts as a pay password, and a missing "verify" gives the state
        // "none".
        for (const char *flag : {R"("true")", "1"}) {
            const QByteArray answer = QByteArray(R"({"has_pay_password": )") + flag + "}";
            const WalletOverview w = WalletOverview::fromJson(parseJson(answer));
            QVERIFY(!w.hasPayPassword);
            QCOMPARE(w.verify.state, QStringLiteral("none"));
            QVERIFY(!w.verify.isApproved());
        }
        const WalletOverview w = WalletOverview::fromJson(json(R"({"has_pay_password": true,
            "currencies": [{"code": "CNY", "balance": "10.00", "can_deposit": true}],
            "verify": {"state": "approved", "real_name": "林晓"}})"));
        QVERIFY(w.hasPayPassword && w.verify.isApproved());
        QCOMPARE(w.currency("CNY")->balance, QStringLiteral("10.00"));
        QVERIFY(!w.currency("QQD"));
        // A bare text is no verification record, even if it reads "approved": the state stays
        // "none", so nobody is taken for verified by a malformed answer.
        QCOMPARE(VerifyStatus::fromJson(Json("approved")).state, QStringLiteral("none"));
    }

    void purchase_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("canClose");
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<bool>("personal");
        // Shows the derived values: a pending order may be closed, the credit falls back to the
        // amount "5", and the discount to "0.00". A paid order may not be closed, and an explicit
        // can_close, as in "false wins", overrides the state.
        QTest::newRow("pending") << R"({"state":"pending","amount":"5"})" << true << "5" << "0.00" << true;
        QTest::newRow("expired") << R"({"state":"expired"})" << true << "" << "0.00" << true;
        QTest::newRow("paid") << R"({"state":"paid"})" << false << "" << "0.00" << true;
        QTest::newRow("false wins") << R"({"state":"pending","can_close":false})" << false << "" << "0.00" << true;
        // A given credit of 6 replaces the amount of 5. With no state the order cannot be closed,
        // and personal stays true because only an exact false turns it off; 0 does not.
        QTest::newRow("given") << R"({"amount":"5","credit_amount":"6","discount_amount":"1","personal":0})"
                               << false << "6" << "1" << true;
        QTest::newRow("not personal") << R"({"personal":false,"credit_amount":null})" << false << "" << "0.00"
                                      << false;
    }
    void purchase()
    {
        QFETCH(QString, answer);
        QFETCH(bool, canClose);
        const DepositPurchase p = DepositPurchase::fromJson(parseJson(answer));
        QCOMPARE(p.canClose, canClose);
        // QTEST fetches the expected column by its name, so these three need no QFETCH of their
        // own.
        QTEST(p.creditAmount, "credit");
        QTEST(p.discountAmount, "discount");
        QTEST(p.personal, "personal");
    }

    void strictKeys()
    {
        // Only these wrong types fail, and the whole answer with them.
        for (const char *answer : {R"({"currency": 1})", R"({"qr": true})", R"({"credit_amount": 5})",
                                   R"({"can_close": "true"})"})
            QVERIFY_THROWS_EXCEPTION(FormatException, DepositPurchase::fromJson(json(answer)));
        // Strict means a wrong type is an error and not just "off": 1 throws here, while the pay
        // password flag above reads it as false.
        QVERIFY_THROWS_EXCEPTION(FormatException, DepositAccount::fromJson(json(R"({"receipt_enabled": 1})")));
        QVERIFY_THROWS_EXCEPTION(FormatException, ErrandTask::fromJson(json("[]")));
        QVERIFY_THROWS_EXCEPTION(FormatException, WalletOverview::fromJson(Json()));
        // The limits of the strictness: null is allowed for the currency, the amount may be a
        // number although credit_amount may not, and the id may be text.
        const DepositPurchase lenient = DepositPurchase::fromJson(json(R"({"currency": null, "amount": 5, "id": "3"})"));
        QCOMPARE(lenient.currency, std::nullopt);
        QCOMPARE(lenient.amount, QStringLiteral("5"));
        QCOMPARE(lenient.id, qint64(3));
        QCOMPARE(DepositPurchase::fromJson(json(R"({"qr": "q"})")).qr, std::optional<QString>("q"));
    }

    void account()
    {
        // auto_receipt is used when receipt_enabled is missing or null. Once receipt_enabled is a
        // real boolean it decides alone, so false wins over an auto_receipt of true.
        QVERIFY(DepositAccount::fromJson(json(R"({"auto_receipt": true})")).receiptEnabled);
        QVERIFY(DepositAccount::fromJson(json(R"({"auto_receipt": true, "receipt_enabled": null})")).receiptEnabled);
        QVERIFY(!DepositAccount::fromJson(json(R"({"auto_receipt": true, "receipt_enabled": false})")).receiptEnabled);
        QVERIFY(DepositAccount::fromJson(json(R"({"receipt_enabled": true})")).receiptEnabled);
    }

    void ledgerAndRecords()
    {
        QVERIFY(LedgerEntry::fromJson(json(R"({"direction": "credit"})")).credit);
        // Only the exact lower-case "credit" adds money. Another spelling, a number or null is
        // shown as a debit.
        for (const char *direction : {R"("Credit")", R"("debit")", "1", "null"})
            QVERIFY(!LedgerEntry::fromJson(parseJson(QByteArray(R"({"direction": )") + direction + "}")).credit);
        QVERIFY(MoneyRecord::fromJson(json(R"({"status": "pending"})")).isPending());
        const WithdrawBank bank = WithdrawBank::fromJson(json(R"({"id": "12", "min": 100, "max": null})"));
        QCOMPARE(bank.id, qint64(12));
        QCOMPARE(bank.min, QStringLiteral("100"));
        // A null limit becomes an empty text, while the numeric minimum becomes "100".
        QCOMPARE(bank.max, QString());
        QCOMPARE(ErrandDisputeInfo::fromJson(json(R"({"runner_reward": 3})"))->runnerReward,
                 std::optional<QString>("3"));
    }

    void fileAccess()
    {
        // Only the name may be missing. The address, the size and the hash are all needed, and
        // this size must be a whole number: "3" and 3.5 are refused, although text is accepted for
        // ids elsewhere.
        const ErrandFileAccess a = ErrandFileAccess::fromJson(json(R"({"url": "/f", "size": 3, "sha256": "ab"})"));
        QCOMPARE(a.size, qint64(3));
        QCOMPARE(a.name, QString());
        for (const char *answer : {R"({"url": "/f", "size": "3", "sha256": "ab"})", R"({"size": 3, "sha256": "ab"})",
                                   R"({"url": "/f", "size": 3.5, "sha256": "ab"})"}) {
            // Written as try and catch because the code and the message are both checked. It is an
            // ApiException here, not the FormatException of the strict keys above.
            try {
                ErrandFileAccess::fromJson(json(answer));
                QFAIL("accepted");
            } catch (const ApiException &e) {
                QCOMPARE(e.code(), QStringLiteral("API_RESPONSE_INVALID"));
                QCOMPARE(e.message(), QStringLiteral("File access is incomplete"));
            }
        }
    }
};

QTEST_GUILESS_MAIN(TstErrandModels)
#include "tst_errand_models.moc"
