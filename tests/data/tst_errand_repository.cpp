/*
 * Runs the errand and wallet calls of the repository against a fake service and checks both the
 * models they return and the requests they send. A call passes through the signed-in api to the
 * service, which logs it and answers from its loaded data or from a handler a test has set. Tests
 * that need tasks and wallets must load the demo data first. Calls act for the user signed in
 * last, so the order of user switches and calls is part of each scenario. Amounts are compared as
 * whole cents to avoid rounding.
 */
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/format_exception.h"
#include "core/format/money.h"
#include "core/tst_api_fixture.h"
#include "data/errand_repository.h"
#include "fake_auth.h"
#include "fake_service.h"
#include "handlers_errand.h"
#include "support/signed_in_api.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QCryptographicHash>
#include <QTest>

using namespace velmora;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

// Starts signed in as user 10001 with nothing loaded by the rig itself. Each test builds its own,
// so orders, locks and handlers end with the test.
struct Rig : test::SignedInApi {
    std::shared_ptr<ErrandRepository> errands;

    Rig() : SignedInApi(QStringLiteral("10001")) { errands = std::make_shared<ErrandRepository>(api); }
    // The demo's errands, wallets and sign-in passwords.
    void loadDemo()
    {
        // Both loaders read the same file from the source tree. A failed QVERIFY marks the test as
        // failed but leaves only this method, so the calling test runs on without its data.
        const QString demo = velmora::test::sourcePath(u"tools/fake_service/demo_data.json");
        QVERIFY(fake::loadErrandData(service, demo));
        QVERIFY(fake::loadAuthData(service, demo));
    }
    // The calls that follow are made by another user.
    void as(const QString &userId) { sessions->token = service.accounts().signIn(userId); }
    // Asks the service afresh at each call, for the user signed in at that moment, and so adds a
    // request to the log. The currency must exist in that wallet, since the result of the lookup
    // is used unchecked.
    QString balance(const char *code = "CNY") const { return runTask(errands->walletOverview()).currency(code)->balance; }
    QString withdrawable() const { return runTask(errands->walletOverview()).currency("CNY")->withdrawable; }
    fake::FakeErrands &fake() { return fake::FakeErrands::of(service); }
    QList<fake::FakeRequest> requests(const QString &action) const
    {
        QList<fake::FakeRequest> out;
        for (const auto &r : service.log())
            if (r.operation == ErrandRepository::errandOperation(action))
                out << r;
        return out;
    }
};

// Lists the keys in the order they are stored. The tests compare whole lists, which works because
// Json keeps the order of insertion: sorted, "id", "note", "files" would come out as "files",
// "id", "note".
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << toQString(it.key());
    return keys;
}

// The service code a call fails with, or "" when it succeeds.
template <typename T> QString refusal(QCoro::Task<T> task)
{
    try {
        runTask(std::move(task));
        return QString();
    } catch (const ApiException &e) {
        // Only the code is returned here, so these tests do not depend on the wording of the
        // message.
        return e.code();
    }
}

// The letters a to z over and over. Neighbouring chunks of four bytes differ, so a swapped or
// repeated chunk shows when the stored file is compared.
QByteArray filled(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char('a' + i % 26);
    return bytes;
}

} // namespace

class TstErrandRepository : public QObject {
    Q_OBJECT

private slots:
    void wireForms()
    {
        Rig rig;
        // A handler for one operation replaces the service's own answer. An id and a state are
        // enough for the reader, as the test is about the request.
        rig.service.on(ErrandRepository::errandOperation("deliver"), [](const fake::FakeRequest &) {
            return Json{{"id", 5}, {"state", "delivered"}};
        });
        // Without a goods cost the key is left out altogether, not sent as null or "". The files
        // key is sent in both calls, even when the list is empty.
        runTask(rig.errands->deliver(5, "放门口了", std::nullopt, {7, 8}));
        runTask(rig.errands->deliver(5, "", QStringLiteral("12."), {}));
        const auto delivered = rig.requests("deliver");
        QCOMPARE(keysOf(delivered[0].body), (QStringList{"id", "note", "files"}));
        QCOMPARE(compactJson(delivered[0].body["files"]), std::string("[7,8]"));
        QCOMPARE(keysOf(delivered[1].body), (QStringList{"id", "note", "goods_cost", "files"}));
        // The cost goes out as typed, with its trailing dot: the repository does not tidy the
        // amount.
        QVERIFY(delivered[1].body["goods_cost"] == Json("12."));

        QVERIFY(fake::loadErrandData(rig.service, velmora::test::sourcePath(u"tools/fake_service/demo_data.json")));
        const TaskPage page = runTask(rig.errands->mine("publisher", "active", 0));
        // The start position 0 is sent as well, so the first page has the same three keys as a
        // later one.
        QCOMPARE(keysOf(rig.requests("mine").back().query), (QStringList{"role", "scope", "before"}));
        // linxiao's ongoing tasks, newest first: 5112 (taken by 10002), 5111 (open), …
        QCOMPARE(page.list.size(), size_t(5));
        QCOMPARE(page.list[0].runnerId, std::optional<std::int64_t>(10002));
        QCOMPARE(page.list[1].runnerId, std::nullopt);
        QVERIFY(page.people.count(10001) && page.people.count(10002));
        QCOMPARE(page.nextBefore, qint64(0));

        rig.service.on(ErrandRepository::walletOperation("withdraw"),
                       [](const fake::FakeRequest &) { return Json{{"id", 1}, {"status", "pending"}}; });
        // The pay password is passed as a separate object, and its keys are appended after the
        // fixed ones. The body is then read from the last log entry, so no other call may come in
        // between.
        const MoneyRecord record = runTask(rig.errands->withdraw("k", "CNY", 1, "10.00", "林晓", "6214", "南湖支行",
                                                                 Json{{"pay_password", "135790"}}));
        QVERIFY(record.isPending());
        QCOMPARE(keysOf(rig.service.log().back().body),
                 (QStringList{"request_key", "currency", "bank_id", "amount", "account_name", "account_no",
                              "bank_branch", "pay_password"}));
    }

    void strictAnswersFailTheCall()
    {
        Rig rig;
        const QString status = ErrandRepository::walletOperation("deposit_status");
        // The currency is a strict key, so the number 5 fails the whole call even though the
        // service answered normally.
        rig.service.on(status, [](const fake::FakeRequest &) { return Json{{"id", 3}, {"currency", 5}}; });
        QVERIFY_THROWS_EXCEPTION(FormatException, runTask(rig.errands->depositStatus(3)));

        const QString current = ErrandRepository::walletOperation("deposit_current");
        // Null, a missing key and a text all mean that no order is open. None of them is an error.
        for (const Json &answer : {Json{{"order", nullptr}}, Json::object(), Json{{"order", "7"}}}) {
            // The answer is captured by value because the service keeps the handler beyond this
            // line. Each round replaces the handler of the round before.
            rig.service.on(current, [answer](const fake::FakeRequest &) { return answer; });
            QCOMPARE(runTask(rig.errands->currentDeposit()), std::nullopt);
        }
        // No can_close is given, so the order may be closed because it is pending.
        rig.service.on(current, [](const fake::FakeRequest &) { return Json{{"order", {{"id", 9}, {"state", "pending"}}}}; });
        const auto order = runTask(rig.errands->currentDeposit());
        QVERIFY(order && order->id == 9 && order->canClose);
        QVERIFY(rig.service.log().back().query == (Json{{"shared_receipts", "1"}}));
    }

    // With chunks of 4 bytes, 4 bytes need one request, 5 need two and 13 need four (4 + 4 + 4 +
    // 1). The last two rows would need three for their 9 bytes but stop after the first bad
    // answer.
    void upload_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("stalls");
        QTest::addColumn<int>("overshoots");
        QTest::addColumn<int>("requests");
        QTest::addColumn<bool>("done");
        QTest::newRow("one chunk exactly") << 4 << 0 << 0 << 1 << true;
        QTest::newRow("a byte more") << 5 << 0 << 0 << 2 << true;
        QTest::newRow("several chunks") << 13 << 0 << 0 << 4 << true;
        QTest::newRow("repeated offset") << 9 << 1 << 0 << 1 << false;
        QTest::newRow("offset beyond the size") << 9 << 0 << 1 << 1 << false;
    }
    void upload()
    {
        QFETCH(int, size);
        QFETCH(int, requests);
        QFETCH(bool, done);
        Rig rig;
        QFETCH(int, stalls);
        QFETCH(int, overshoots);
        // Has to be set before the upload starts, as the fake applies it to the next chunks it
        // receives.
        rig.fake().stallNextChunks = stalls;
        rig.fake().overshootNextChunks = overshoots;
        const QByteArray bytes = filled(size);
        QList<double> progress;
        auto report = [&progress](double share) { progress << share; };
        try {
            const std::int64_t annex =
                runTask(rig.errands->upload(bytes, 4, "file", "a.pdf", report, "task"));
            QVERIFY(done);
            QCOMPARE(rig.fake().annexes.at(annex).bytes, bytes);
            QCOMPARE(progress.back(), 1.0);
            // Progress is reported once for each accepted chunk, and the last report is exactly
            // 1.0.
            QCOMPARE(progress.size(), requests);
            QVERIFY(rig.fake().cancelledUploads.isEmpty());
        } catch (const ApiException &e) {
            QVERIFY(!done);
            QCOMPARE(e.code(), QStringLiteral("API_RESPONSE_INVALID"));
            QCOMPARE(e.message(), QStringLiteral("Upload did not advance"));
            // The failing answer is the first one, so no progress was reported before the error.
            QVERIFY(progress.isEmpty());
            QTRY_COMPARE(rig.requests("cancel_upload").size(), 1);
        }
        const auto sent = rig.requests("upload");
        QCOMPARE(sent.size(), requests);
        // A reference into the local list, which therefore has to live until the end of the test.
        const Json &first = sent.front().body;
        QCOMPARE(keysOf(first), (QStringList{"upload_id", "name", "kind", "purpose", "size", "sha256", "offset",
                                             "content"}));
        const QString id = jsonText(first["upload_id"]);
        // The letter e followed by 32 characters. The same id is expected again in the cancel
        // request.
        QCOMPARE(id.size(), 33);
        QVERIFY(id.startsWith('e'));
        QCOMPARE(jsonText(first["sha256"]),
                 QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex()));
        // The content is the base64 form of the raw slice: the first four bytes, or fewer if the
        // file is shorter.
        QCOMPARE(jsonText(first["content"]), QString::fromLatin1(bytes.left(4).toBase64()));
        for (const auto &r : rig.requests("cancel_upload"))
            QCOMPARE(jsonText(r.body["upload_id"]), id);
        // Leaves time for a late request, so that a cancel after a success or a second one after a
        // failure would still be counted.
        QTest::qWait(50);
        QVERIFY(rig.requests("cancel_upload").size() == (done ? 0 : 1));
    }

    // The shared chunk loop: a service that has every byte yet names no annex ends the upload
    // with "did not finish" and its cancel; no empty slice goes out.
    void uploadWholeWithoutResult()
    {
        Rig rig;
        rig.service.on(
            ErrandRepository::errandOperation("upload"),
            [](const fake::FakeRequest &r) { return Json{{"offset", jsonInt(r.body["size"])}}; }, true);
        try {
            runTask(rig.errands->upload(filled(3), 4, "file", "a.pdf", {}, "task"));
            QFAIL("uploaded");
        } catch (const ApiException &e) {
            // The message differs from the one for a bad offset: here every byte arrived and only
            // the result is missing.
            QCOMPARE(e.code() + QLatin1Char(' ') + e.message(), QStringLiteral("API_RESPONSE_INVALID Upload did not finish"));
        }
        QCOMPARE(rig.requests("upload").size(), 1);
        QTRY_COMPARE(rig.requests("cancel_upload").size(), 1);
    }

    void emptyUploadSendsNothing()
    {
        Rig rig;
        // An empty file is refused before anything is sent. As no upload was begun, there is none
        // to cancel either.
        try {
            runTask(rig.errands->upload({}, 4, "file", "a.pdf", {}, "task"));
            QFAIL("uploaded");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("API_UPLOAD_EMPTY"));
        }
        QVERIFY(rig.requests("upload").isEmpty());
        QVERIFY(rig.requests("cancel_upload").isEmpty());
    }

    // The seven task actions through the service: each answers the task after it, and one the
    // task's actions do not offer is refused.
    void taskActionsFollowTheTask()
    {
        Rig rig;
        rig.loadDemo();
        rig.as(QStringLiteral("10002"));
        // Accepting makes the caller the runner and leaves two actions. Giving the task back sets
        // it to "open" again, and cancelling is then refused for 10002, who did not publish it.
        ErrandTask task = runTask(rig.errands->accept(5106, QStringLiteral("13800138002")));
        QCOMPARE(task.state, QStringLiteral("accepted"));
        QCOMPARE(task.runnerId, std::optional<std::int64_t>(10002));
        QCOMPARE(task.actions, (QStringList{"deliver", "abandon"}));
        QCOMPARE(runTask(rig.errands->abandon(5106)).state, QStringLiteral("open"));
        QCOMPARE(refusal(rig.errands->cancel(5106, QString())), QStringLiteral("ERRAND_ACTION_INVALID"));

        rig.as(QStringLiteral("10001"));
        // Has to be read before the cancel, which frees the reward. The frozen sum drops by 800
        // cents, that is 8.00.
        const QString frozen = runTask(rig.errands->walletOverview()).currency("CNY")->frozen;
        task = runTask(rig.errands->cancel(5106, QStringLiteral("不需要了")));
        QCOMPARE(task.state, QStringLiteral("cancelled"));
        QCOMPARE(task.cancelReason, QStringLiteral("不需要了"));
        QVERIFY(task.actions.isEmpty());
        QCOMPARE(runTask(rig.errands->walletOverview()).currency("CNY")->frozen, formatCents(parseCents(frozen) - 800));

        // Confirmed: the reward goes to the runner, and each side reviews once.
        rig.as(QStringLiteral("10002"));
        // The runner's balance is taken before the publisher confirms, because the confirmation is
        // what pays out. The test then switches back to the publisher, who alone is offered that
        // step.
        const std::int64_t runnerBefore = parseCents(rig.balance());
        rig.as(QStringLiteral("10001"));
        task = runTask(rig.errands->confirm(5105));
        QCOMPARE(task.state, QStringLiteral("completed"));
        QCOMPARE(task.actions, QStringList{"review"});
        QVERIFY(task.paidReward.has_value());
        task = runTask(rig.errands->review(5105, 5, QStringLiteral("很快")));
        QCOMPARE(task.reviews.size(), std::size_t(1));
        QCOMPARE(task.reviews[0].role, QStringLiteral("publisher"));
        QCOMPARE(refusal(rig.errands->review(5105, 4, QString())), QStringLiteral("ERRAND_ACTION_INVALID"));
        rig.as(QStringLiteral("10002"));
        // The runner's gain is exactly the paid reward plus the paid goods, compared in cents.
        QCOMPARE(parseCents(rig.balance()) - runnerBefore, parseCents(*task.paidReward) + parseCents(*task.paidGoods));

        // Delivered with an uploaded file, then disputed by the publisher; the runner may state
        // its side once.
        rig.as(QStringLiteral("10001"));
        // In this task the parts are reversed: 10001 is the runner and 10004 the publisher. The
        // file must be uploaded first, since the delivery refers to it by the id the upload
        // returns.
        const std::int64_t annex = runTask(rig.errands->upload(filled(10), 64, "image", "门口.jpg", {}, "task"));
        task = runTask(rig.errands->deliver(5104, QStringLiteral("放门口了"), std::nullopt, {annex}));
        QCOMPARE(task.state, QStringLiteral("delivered"));
        QCOMPARE(task.files.back().id, annex);
        // The file was uploaded for a task in general. It is the delivery that attaches it to this
        // one and gives it the stage "delivery".
        QCOMPARE(task.files.back().stage, QStringLiteral("delivery"));
        QVERIFY(task.autoConfirmAt.has_value());
        rig.as(QStringLiteral("10004"));
        // A statement of two characters is refused as a bad parameter, and the refusal leaves the
        // task as it was, so the longer statement right after it is accepted.
        QCOMPARE(refusal(rig.errands->dispute(5104, QStringLiteral("没到"), {})), QStringLiteral("PARAM_INVALID"));
        task = runTask(rig.errands->dispute(5104, QStringLiteral("包裹没有放在门口"), {}));
        QCOMPARE(task.state, QStringLiteral("disputed"));
        QVERIFY(task.dispute && task.dispute->publisherStatement == QStringLiteral("包裹没有放在门口"));
        QVERIFY(task.actions.isEmpty());
        rig.as(QStringLiteral("10001"));
        // The publisher has no action left, but the runner is still offered "dispute". The same
        // call then fills the runner's statement, because the service goes by who is signed in.
        QCOMPARE(runTask(rig.errands->detail(5104)).actions, QStringList{"dispute"});
        task = runTask(rig.errands->dispute(5104, QStringLiteral("已放在 3 号楼门口，有照片"), {}));
        QCOMPARE(task.dispute->runnerStatement, QStringLiteral("已放在 3 号楼门口，有照片"));
        QVERIFY(task.actions.isEmpty());
    }

    // Top-up orders, transfers with a screenshot and withdrawals: a request key moves money
    // once, whatever is sent again; a refused order may be retried under the same key.
    void walletOrdersMoveMoneyOnce()
    {
        Rig rig;
        rig.loadDemo();
        const std::int64_t start = parseCents(rig.balance());

        // The first argument is the request key. Sending k1 again returns the same order and not a
        // second one, while a new key is refused as long as this order is open.
        DepositPurchase order = runTask(rig.errands->personalDeposit("k1", "CNY", 31, "50.00"));
        QCOMPARE(order.state, QStringLiteral("pending"));
        QVERIFY(order.personal && order.canClose && order.expiresAt > 0);
        QCOMPARE(runTask(rig.errands->personalDeposit("k1", "CNY", 31, "50.00")).id, order.id);
        QCOMPARE(refusal(rig.errands->personalDeposit("k2", "CNY", 31, "20.00")), QStringLiteral("DEPOSIT_IN_PROGRESS"));
        QCOMPARE(runTask(rig.errands->currentDeposit())->id, order.id);
        // Plays the part of the payment arriving. The second call returns false, so the 50.00 is
        // added once: the balance grows by 5000 cents.
        QVERIFY(fake::payDepositOrder(rig.service, order.id));
        QVERIFY(!fake::payDepositOrder(rig.service, order.id));
        QCOMPARE(runTask(rig.errands->depositStatus(order.id)).state, QStringLiteral("success"));
        QCOMPARE(parseCents(rig.balance()), start + 5000);
        // Closing an order that is already paid does not undo it: the answer is the order with its
        // state "success".
        QCOMPARE(runTask(rig.errands->closeDeposit(order.id)).state, QStringLiteral("success"));
        QCOMPARE(runTask(rig.errands->currentDeposit()), std::nullopt);

        // The key k2 was refused above while k1 was open. A refusal does not use up the key, so it
        // now creates an order.
        order = runTask(rig.errands->personalDeposit("k2", "CNY", 31, "20.00"));
        QCOMPARE(runTask(rig.errands->closeDeposit(order.id)).state, QStringLiteral("cancelled"));
        QCOMPARE(runTask(rig.errands->currentDeposit()), std::nullopt);

        // A bank transfer needs its screenshot and the account's minimum.
        const std::int64_t proof = runTask(rig.errands->upload(filled(10), 64, "image", "转账.png", {}, "deposit"));
        // A file uploaded for the purpose "task" cannot prove a transfer, even if it is an image;
        // only the one uploaded for "deposit" is accepted.
        const std::int64_t taskFile = runTask(rig.errands->upload(filled(10), 64, "image", "a.png", {}, "task"));
        QCOMPARE(refusal(rig.errands->deposit("k3", "CNY", 32, "100.00", taskFile, "")), QStringLiteral("DEPOSIT_PROOF_INVALID"));
        // 50.00 is below the minimum of this account. Key k3 has failed twice by then and still
        // works for the valid order that follows.
        QCOMPARE(refusal(rig.errands->deposit("k3", "CNY", 32, "50.00", proof, "")), QStringLiteral("DEPOSIT_AMOUNT_OUT_OF_RANGE"));
        const MoneyRecord transfer = runTask(rig.errands->deposit("k3", "CNY", 32, "100.00", proof, "林晓"));
        QVERIFY(transfer.isPending());
        QCOMPARE(runTask(rig.errands->deposits(0)).list.front().id, transfer.id);

        const Json wrong{{"pay_password", "000000"}};
        const Json right{{"pay_password", "135790"}};
        // The pay password is checked before anything is held, and k4 can be used again
        // afterwards.
        QCOMPARE(refusal(rig.errands->withdraw("k4", "CNY", 1, "100.00", "林晓", "6214830012345678", "", wrong)),
                 QStringLiteral("PAY_PASSWORD_INVALID"));
        // A withdrawal holds the amount and its fee until the payout.
        const std::int64_t before = parseCents(rig.withdrawable());
        const std::int64_t balanceBefore = parseCents(rig.balance());
        const MoneyRecord out = runTask(rig.errands->withdraw("k4", "CNY", 1, "100.00", "林晓", "6214830012345678", "", right));
        QCOMPARE(out.fee, QStringLiteral("0.10"));
        QCOMPARE(runTask(rig.errands->withdraw("k4", "CNY", 1, "100.00", "林晓", "6214830012345678", "", right)).id, out.id);
        // 100.00 and the fee of 0.10 make 10010 cents. They leave the withdrawable sum but not the
        // balance, and sending k4 twice held them only once.
        QCOMPARE(parseCents(rig.withdrawable()), before - 10010);
        QCOMPARE(parseCents(rig.balance()), balanceBefore);
        QCOMPARE(runTask(rig.errands->withdrawals(0)).list.front().id, out.id);
        // Both amounts are more than the wallet can pay. 99999.00 is refused for its range first,
        // while 5000.00 is within the range and fails on the balance.
        QCOMPARE(refusal(rig.errands->withdraw("k5", "CNY", 1, "99999.00", "林晓", "6214830012345678", "", right)),
                 QStringLiteral("WITHDRAW_AMOUNT_OUT_OF_RANGE"));
        QCOMPARE(refusal(rig.errands->withdraw("k5", "CNY", 1, "5000.00", "林晓", "6214830012345678", "", right)),
                 QStringLiteral("WALLET_BALANCE_NOT_ENOUGH"));
        runTask(rig.errands->cancelWithdrawal(out.id));
        QCOMPARE(runTask(rig.errands->withdrawals(0)).list.front().status, QStringLiteral("cancelled"));
        // Cancelling gives back the fee together with the amount, so the sum is what it was
        // before. A second cancel is refused and cannot return the money twice.
        QCOMPARE(parseCents(rig.withdrawable()), before);
        QCOMPARE(refusal(rig.errands->cancelWithdrawal(out.id)), QStringLiteral("WITHDRAW_NOT_PENDING"));
    }

    // Set, change, lock and reset: the service's checks with the codes the pay screens read.
    void payPasswordLifecycle()
    {
        Rig rig;
        rig.loadDemo();
        rig.as(QStringLiteral("10003")); // chenwanqing: no pay password, not verified
        QCOMPARE(refusal(rig.errands->verifyPayPassword("123457")), QStringLiteral("PAY_PASSWORD_NOT_SET"));
        // The login password is needed to set a pay password. With the right one the next check is
        // the form, where five digits are too few.
        QCOMPARE(refusal(rig.errands->setPayPassword("wrong", "123457")), QStringLiteral("PAY_LOGIN_PASSWORD_INVALID"));
        QCOMPARE(refusal(rig.errands->setPayPassword("wanqing2026", "12345")), QStringLiteral("PAY_PASSWORD_FORMAT"));
        runTask(rig.errands->setPayPassword("wanqing2026", "123457"));
        QVERIFY(runTask(rig.errands->walletOverview()).hasPayPassword);
        // Setting works only while there is no pay password. From then on it is changed with the
        // old one or reset.
        QCOMPARE(refusal(rig.errands->setPayPassword("wanqing2026", "123457")), QStringLiteral("PAY_PASSWORD_EXISTS"));
        QCOMPARE(refusal(rig.errands->changePayPassword("000000", "246813")), QStringLiteral("PAY_PASSWORD_INVALID"));
        runTask(rig.errands->changePayPassword("123457", "246813"));
        runTask(rig.errands->verifyPayPassword("246813"));

        // Uses up all the tries: every wrong try but the last is answered as invalid, and the last
        // one locks. The exact count also shows that the wrong change above is not added to them.
        QStringList codes;
        for (int i = 0; i < fake::FakeErrands::kPayPasswordTries; ++i)
            codes << refusal(rig.errands->verifyPayPassword("000000"));
        QCOMPARE(codes.last(), QStringLiteral("PAY_PASSWORD_LOCKED"));
        QCOMPARE(codes.count(QStringLiteral("PAY_PASSWORD_INVALID")), fake::FakeErrands::kPayPasswordTries - 1);
        // While locked, even the right password is refused.
        QCOMPARE(refusal(rig.errands->verifyPayPassword("246813")), QStringLiteral("PAY_PASSWORD_LOCKED"));
        // The reset lifts the lock and needs the login password, not the old pay password. The
        // identity number may be empty because this user is not verified.
        runTask(rig.errands->resetPayPassword("wanqing2026", "", "975318"));
        runTask(rig.errands->verifyPayPassword("975318"));

        rig.as(QStringLiteral("10001")); // verified: the identity number is asked for too
        QCOMPARE(refusal(rig.errands->resetPayPassword("linxiao2026", "", "975318")), QStringLiteral("PAY_ID_NUMBER_INVALID"));
    }

    void fileAccessOfAnUpload()
    {
        Rig rig;
        const QByteArray bytes = filled(10);
        // The name has non-ASCII letters and must come back unchanged. Ten bytes fit into one
        // chunk of 64.
        const std::int64_t annex = runTask(rig.errands->upload(bytes, 64, "file", "报告.pdf", {}, "task"));
        const ErrandFileAccess access = runTask(rig.errands->fileAccess(annex));
        QCOMPARE(access.size, qint64(10));
        QCOMPARE(access.name, QStringLiteral("报告.pdf"));
        // Completes the round trip: the address and the size from the access answer are enough to
        // fetch the same bytes that were uploaded.
        QCOMPARE(runTask(rig.api->download(access.url, access.size)), bytes);
    }
};

// Runs with a core application only, as no windows are needed; its event loop still serves the
// tasks and the polling waits.
QTEST_GUILESS_MAIN(TstErrandRepository)
#include "tst_errand_repository.moc"
