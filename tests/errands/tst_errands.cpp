// The errand screens: what a card and the task page show (tables), the task lists' paging and
// reloads, the task page's flows against the in-process fake service (busy from the tap on, a
// lost answer, the verification gate, received programs), the forms and the reward terms.
#include "core/api/api_exception.h"
#include "core/format/format.h"
#include "core/format/money.h"
#include "data/errand_repository.h"
#include "errand_rig.h"
#include "pages/errand/errand_rules.h"
#include "pages/errand/reward_terms_page_state.h"
#include "pages/errand/task_detail_page_state.h"
#include "pages/errand/task_forms_state.h"
#include "pages/errand/task_list_state.h"
#include "support/test_support.h"
#include "ui/errand_views.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <qcoro/qcorotimer.h>

using namespace velmora;
using namespace std::chrono_literals;
using velmora::test::ErrandRig;
using velmora::test::runTask;

namespace {

// Tests errand code at three depths: functions that turn a task into display values, a task list
// fed by scripted loaders, and page states working against ErrandRig's in-process service. The
// first kind needs only tasks and boot data made from JSON by the helpers here. The others build a
// rig of their own in each test, so call counts and changed tasks do not carry over. Actions
// finish later, so a test starts one, answers through the rig's prompts or navigator, waits for
// the state to settle, and then compares toasts, call counts and request bodies.
ErrandTask taskOf(Json json)
{
    Json base = {{"id", 1},           {"category_id", 1}, {"kind", "offline"}, {"title", "T"},
                 {"currency", "CNY"}, {"reward", "8.00"}, {"state", "open"},   {"publisher_id", 7}};
    // Replaces whole values key by key, so a test names only the fields it is about. Nested
    // objects are not merged. Fields left alone keep the base: an open offline task of category 1
    // with a reward of 8.00, and no role or runner.
    for (auto it = json.begin(); it != json.end(); ++it)
        base[it.key()] = it.value();
    return ErrandTask::fromJson(base);
}

ErrandBoot bootOf()
{
    // The categories differ where the rules branch: 1 has a fee and takes goods, 2 asks for
    // verification, 11 is online with an empty fee. The page states built on a rig do not use this
    // data; they load their own from the service.
    return ErrandBoot::fromJson(parseJson(std::string(R"({"categories": [
        {"id": 1, "title": "跑腿代办", "kind": "offline", "icon": "package", "fee_percent": "5", "allow_goods": true},
        {"id": 2, "title": "宠物照看", "kind": "offline", "icon": "pets", "requires_verified": true},
        {"id": 11, "title": "设计制图", "kind": "online", "icon": "design", "fee_percent": ""}],
        "currencies": [{"code": "CNY", "title": "人民币", "symbol": "¥"}], "default_currency": "CNY"})")));
}

QStringList labels(const QList<DetailRowValue> &rows)
{
    // Keeps only the labels, so the tables compare which rows appear and in what order, not the
    // formatted values.
    QStringList out;
    for (const DetailRowValue &r : rows)
        out << r.label;
    return out;
}

// A task with its private fields filled in. Whether they show hangs on "role", so a test turns the
// same task into a stranger's by blanking that one field. It names a runner's phone but no
// runner_id.
const Json kParty = {{"role", "publisher"},
                     {"address", "3 号楼"},
                     {"contact_phone", "138"},
                     {"runner_phone", "139"},
                     {"delivery_note", "放门口"},
                     {"hold", "8.00"},
                     {"dispute", {{"state", "open"}}},
                     {"reviews", {{{"role", "runner"}, {"rating", 4}}}}};

} // namespace

class Errands : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The toasts compared below are Chinese and come from page states that are given no language,
    // so it is fixed here for the whole run. The value functions get theirs as an argument.
    void initTestCase() { AppLocale::instance().setUserChoice(QStringLiteral("zh")); }

    // The card: the place, the goods line only with a budget, the person only when known.
    void cardLines_data()
    {
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<bool>("person");
        // Each entry is a prefix, not the full text: "截止 " matches the deadline line whatever date
        // text follows it.
        QTest::addColumn<QStringList>("meta");
        QTest::newRow("city without district") << QByteArray(R"({"city": "霁川市", "district": ""})") << false
                                               << QStringList{"霁川市", "截止 "};
        // A budget of "0.00" counts as none and adds no line, while "20.00" in the next row does.
        QTest::newRow("online, goods 0.00") << QByteArray(R"({"kind": "online", "goods_budget": "0.00"})") << false
                                            << QStringList{"线上完成", "截止 "};
        QTest::newRow("goods and person") << QByteArray(R"({"city": "霁川市", "district": "南湖区", "goods_budget": "20.00"})")
                                          << true << QStringList{"霁川市 · 南湖区", "截止 ", "商品预算 ¥20.00", "林晓"};
    }
    void cardLines()
    {
        QFETCH(QByteArray, task);
        QFETCH(bool, person);
        QFETCH(QStringList, meta);
        const ErrandBoot boot = bootOf();
        ErrandPerson who;
        who.name = QStringLiteral("林晓");
        // The person goes in as a pointer, and null stands for somebody not known, which leaves
        // the name line out.
        const TaskCardValue card = taskCardOf(taskOf(parseJson(task)), &boot, person ? &who : nullptr, true, "zh");
        // The counts are compared first, so the loop below stays within both lists.
        QCOMPARE(int(card.metaTexts.size()), int(meta.size()));
        for (int i = 0; i < meta.size(); ++i)
            QVERIFY2(card.metaTexts[i].startsWith(meta[i]), qPrintable(card.metaTexts[i]));
        QCOMPARE(card.reward, QStringLiteral("¥8.00"));
        QCOMPARE(card.icon, categoryIcon(QStringLiteral("package")));
        // Without boot data the category cannot be looked up, and the icon is the one for an empty
        // name.
        QCOMPARE(taskCardOf(taskOf({}), nullptr, nullptr, true, "zh").icon, categoryIcon(QString()));
        QCOMPARE(int(taskStateColor(QStringLiteral("disputed"))), int(TaskStateTone::Error));
        // A state the client does not know gets the secondary tone, not the error one.
        QCOMPARE(int(taskStateColor(QStringLiteral("weird"))), int(TaskStateTone::Secondary));
    }

    // The bar comes from "actions" alone, in the service's order.
    void actionBar()
    {
        // An empty action list leaves no buttons, although the task is open and the base describes
        // it in full.
        QVERIFY(errand::actionButtons(taskOf({{"actions", Json::array()}}), true).isEmpty());
        const auto two = errand::actionButtons(taskOf({{"actions", {"confirm", "dispute"}}, {"state", "delivered"}}), true);
        QCOMPARE(int(two.size()), 2);
        QCOMPARE(two[0].label, QStringLiteral("确认完成"));
        // Of the two only the first is filled, so the order the service sends also decides which
        // action stands out.
        QVERIFY(two[0].filled && !two[1].filled);
        QCOMPARE(two[1].label, QStringLiteral("申诉"));
        const auto disputed = errand::actionButtons(taskOf({{"actions", {"dispute", "remind"}}, {"state", "disputed"}}), true);
        // In a task already disputed the same "dispute" action is labelled as adding to the
        // statement. "remind", which has no label here, is still shown under its raw name, and not
        // filled.
        QCOMPARE(disputed[0].label, QStringLiteral("补充陈述"));
        QCOMPARE(disputed[1].label, QStringLiteral("remind"));
        QVERIFY(!disputed[1].filled);
    }

    // A viewer without a part sees no private block, whatever the service sent.
    void privateBlocksForPartiesOnly()
    {
        const ErrandBoot boot = bootOf();
        // A copy, because the task with the role is needed again further down.
        Json stranger = kParty;
        stranger["role"] = "";
        const TaskDetailValue outside = errand::taskDetailOf(taskOf(stranger), &boot, true, "zh");
        // The detailed address is the row missing here; compare the list for the party below. The
        // place, the deadline and the publishing time are there for both.
        QCOMPARE(labels(outside.infoRows), (QStringList{"地点", "截止时间", "发布时间"}));
        QVERIFY(!outside.showDelivery && !outside.showMoney && !outside.showDispute && outside.reviews.isEmpty());
        for (const PersonLineValue &p : outside.people)
            QVERIFY(!p.phoneRow);
        const TaskDetailValue party = errand::taskDetailOf(taskOf(kParty), &boot, true, "zh");
        QCOMPARE(labels(party.infoRows), (QStringList{"地点", "详细地址", "截止时间", "发布时间"}));
        QVERIFY(party.showDelivery && party.showMoney && party.showDispute);
        QCOMPARE(party.reviews.front().stars, QStringLiteral("★★★★"));
        QCOMPARE(int(party.people.size()), 2); // two phone rows, nobody known in "people"
        // Still waiting in spite of the runner's phone, since the task has no runner_id.
        QVERIFY(party.waiting);
    }

    void detailRows_data()
    {
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<QStringList>("info");
        QTest::addColumn<QStringList>("money");
        // The first two rows send the same auto_confirm_at and differ in the state: only the
        // delivered task gets the row. The hold row stands in all three money lists though none of
        // these tasks sends a "hold".
        QTest::newRow("auto-confirm only when delivered")
            << QByteArray(R"({"state": "accepted", "auto_confirm_at": 100, "role": "runner"})")
            << QStringList{"地点", "截止时间", "发布时间"} << QStringList{"冻结金额"};
        QTest::newRow("delivered with auto-confirm")
            << QByteArray(R"({"state": "delivered", "auto_confirm_at": 100, "role": "runner", "fee": "0.00"})")
            << QStringList{"地点", "截止时间", "发布时间", "自动确认"} << QStringList{"冻结金额"};
        // Zero is treated by field: the reward paid keeps its row at 0.00, while goods and
        // commission drop theirs. The fee follows the latter, shown at 0.40 here and left out at
        // 0.00 in the row above.
        QTest::newRow("paid 0.00 still shown, zero goods and commission not")
            << QByteArray(R"({"state": "completed", "role": "publisher", "fee": "0.40", "paid_reward": "0.00",
                              "paid_goods": "0.00", "commission": "0.00", "cancel_reason": "x"})")
            << QStringList{"地点", "截止时间", "发布时间", "取消原因"} << QStringList{"冻结金额", "发布服务费", "已付赏金"};
    }
    void detailRows()
    {
        QFETCH(QByteArray, task);
        QFETCH(QStringList, info);
        QFETCH(QStringList, money);
        const ErrandBoot boot = bootOf();
        const TaskDetailValue v = errand::taskDetailOf(taskOf(parseJson(task)), &boot, true, "zh");
        QCOMPARE(labels(v.infoRows), info);
        QCOMPARE(labels(v.moneyRows), money);
    }

    void peopleAndTexts()
    {
        ErrandPerson runner;
        runner.id = 9;
        // Without a rating the line ends at the number of tasks done, which is shown even when it
        // is 0.
        QCOMPARE(errand::personSubtitle(runner, QStringLiteral("接单人"), true), QStringLiteral("接单人 · 完成 0 单"));
        runner.rating = 4.75;
        runner.reviews = 2;
        // The rating is rounded to one decimal, so 4.75 reads 4.8.
        QCOMPARE(errand::personSubtitle(runner, QStringLiteral("Runner"), false), QStringLiteral("Runner · 0 done · 4.8 (2 reviews)"));
        // A runner id whose person is missing: no runner line, the waiting row.
        const TaskDetailValue v = errand::taskDetailOf(
            taskOf({{"runner_id", 9}, {"people", {{"7", {{"id", 7}, {"name", "林晓"}}}}}}), nullptr, true, "zh");
        // The one line is the publisher's, found in "people" under the key "7", which matches the
        // base task's publisher_id.
        QCOMPARE(int(v.people.size()), 1);
        QVERIFY(v.waiting);
        // The dash and the spaces are dropped, leaving a number that can be dialled.
        QCOMPARE(errand::dialNumber(QStringLiteral("139-0013 9002")), QStringLiteral("13900139002"));
        const std::vector<ErrandCurrency> none;
        // Goods of 0.00 are left out of the question; 12.00 is named beside the reward. The
        // currency list is empty in both calls, and the amount still carries its ¥.
        QVERIFY(!errand::confirmMessage(taskOf({{"goods_cost", "0.00"}}), none, true).contains(QStringLiteral("商品费")));
        QVERIFY(errand::confirmMessage(taskOf({{"goods_cost", "12.00"}}), none, true).contains(QStringLiteral(" 和商品费 ¥12.00")));
        Json zero = {{"role", "runner"}, {"reviews", {{{"role", "publisher"}, {"rating", 0}}, {{"rating", 99}}}}};
        const TaskDetailValue reviews = errand::taskDetailOf(taskOf(zero), nullptr, true, "zh");
        // Stars are kept within 0 to 5: a rating of 0 gives an empty text and 99 gives five stars.
        QCOMPARE(reviews.reviews[0].stars, QString());
        QCOMPARE(reviews.reviews[0].title, QStringLiteral("发布人的评价"));
        QCOMPARE(reviews.reviews[1].stars, QStringLiteral("★★★★★"));
    }

    void verificationNeed_data()
    {
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<bool>("needed");
        QTest::newRow("known category without it") << QByteArray(R"({"category_id": 1})") << false;
        QTest::newRow("from another module") << QByteArray(R"({"category_id": 1, "source_module": "community"})") << true;
        QTest::newRow("category asks for it") << QByteArray(R"({"category_id": 2})") << true;
        // A category missing from the boot data counts as asking for verification, so stale data
        // leads to a check and not past one.
        QTest::newRow("unknown category") << QByteArray(R"({"category_id": 99})") << true;
    }
    void verificationNeed()
    {
        QFETCH(QByteArray, task);
        QFETCH(bool, needed);
        const ErrandBoot boot = bootOf();
        QCOMPARE(errand::needsVerification(taskOf(parseJson(task)), &boot), needed);
        // Without boot data the answer is yes for every row, the first one included, which needs
        // none when its category is known.
        QVERIFY(errand::needsVerification(taskOf(parseJson(task)), nullptr));
    }

    // A reload asked for while a further page loads runs once after it; nothing overlaps.
    void pulseDuringLoadMoreReloadsOnceAfter()
    {
        ErrandRig rig;
        TaskListState list(rig.container);
        // Checks the model's row signals against its contents at each change, so an inconsistent
        // reload fails the test without a check of its own.
        QAbstractItemModelTester tester(list.model());
        QList<std::int64_t> asked;
        int running = 0;
        int overlapped = 0;
        list.setLoader([&](std::int64_t before) -> QCoro::Task<TaskPage> {
            asked << before;
            // The comparison adds 1 when a load starts while another has not finished, so a total
            // of 0 proves that they ran one after the other.
            overlapped += running > 0;
            ++running;
            // The further page takes 80 ms, long enough for the pulse and the reload below to
            // arrive while it is still loading.
            const auto pause = before == 0 ? 10ms : 80ms;
            co_await QCoro::sleepFor(pause);
            --running;
            // The first page is task 30 with 5 as the place to go on from; the page asked with 5
            // is task 20 and, with next_before 0, the last.
            co_return TaskPage::fromJson(
                Json{{"list", {{{"id", before == 0 ? 30 : 20}, {"publisher_id", 7}}}}, {"next_before", before == 0 ? 5 : 0}});
        });
        QTRY_COMPARE(list.tasks().size(), std::size_t(1));
        QTRY_VERIFY(!list.loading());
        list.scrolled(100);
        QVERIFY(list.loading());
        // Two requests for a reload, one by the pulse and one by the call, must come out as a
        // single load: 0 for the first page, 5 for the further one, then one 0.
        rig.container.notifier(errandPulseProvider)->bump();
        list.reload();
        QTRY_COMPARE(asked, (QList<std::int64_t>{0, 5, 0}));
        QTRY_VERIFY(!list.loading());
        // Leaves time for a surplus load to show up before the requests are counted.
        QTest::qWait(100);
        QCOMPARE(int(asked.size()), 3);
        QCOMPARE(overlapped, 0);
        // The reload replaced the list instead of adding to it: of tasks 30 and 20 only 30 is
        // left. Its next_before is 5 again, so the end is open once more.
        QCOMPARE(list.tasks().size(), std::size_t(1));
        QVERIFY(list.atEnd() == false);
    }

    // Against the demo: "That's all" after a last page; a failed further page is asked again.
    void listPagesAndFailures()
    {
        ErrandRig rig;
        TaskListState list(rig.container);
        // Nothing here asked for a load; the list starts its first one by itself.
        QTRY_VERIFY(list.face().kind == AsyncFace::Data);
        QVERIFY(list.atEnd());
        // Counted after the last page, so that scrolling at the end can be shown to send nothing
        // more.
        const int first = rig.calls("mine");
        list.scrolled(0);
        QTest::qWait(50);
        QCOMPARE(rig.calls("mine"), first);
        QCOMPARE(list.model()->rowCount(), int(list.tasks().size()));
        QVERIFY(list.model()->rowCount() >= 5);

        int failures = 1;
        QList<std::int64_t> asked;
        list.setLoader([&](std::int64_t before) -> QCoro::Task<TaskPage> {
            asked << before;
            co_await QCoro::sleepFor(1ms);
            // The counter goes down only for further pages, because the left side is tested first.
            // With one failure set, the first page passes, the first request with 9 throws and the
            // second succeeds.
            if (before > 0 && failures-- > 0)
                throw ApiException(QStringLiteral("API_NETWORK_FAILED"));
            co_return TaskPage::fromJson(Json{{"list", Json::array()}, {"next_before", before == 0 ? 9 : 0}});
        });
        list.reload();
        QTRY_VERIFY(!list.loading() && list.nextBefore() == 9);
        // An empty page still hands out 9 to go on from, so the face says empty while a further
        // page can be asked for.
        QVERIFY(list.face().kind == AsyncFace::Empty);
        list.scrolled(10);
        QTRY_VERIFY(!list.loading() && list.error());
        QVERIFY(list.face().kind == AsyncFace::Empty); // a later failure keeps the list
        list.scrolled(10);
        // The failed page did not move the place to go on from, so the next scroll asks with 9
        // again and not from the start.
        QTRY_COMPARE(asked, (QList<std::int64_t>{0, 9, 9}));
        QTRY_VERIFY(!list.loading());
    }

    // A double tap on 确认完成 opens one dialog and sends once.
    void doubleTapConfirmsOnce()
    {
        ErrandRig rig;
        TaskDetailPageState page(rig.container);
        page.setTaskId(5105);
        QTRY_VERIFY(page.task().has_value());
        QCOMPARE(page.task()->actions, (QStringList{"confirm", "dispute"}));
        // The first call makes the page busy before it returns. The two after it are dropped, and
        // that holds for another action as well as for the same one.
        page.runAction(QStringLiteral("confirm"));
        page.runAction(QStringLiteral("confirm"));
        page.runAction(QStringLiteral("dispute"));
        QTRY_COMPARE(rig.prompts->waitingDialogs(), 1);
        QCOMPARE(int(rig.prompts->dialogs.size()), 1);
        // Nothing was pushed, so the dispute asked for while busy did not open its page and was
        // not kept for later either.
        QVERIFY(rig.navigator->pushed.empty());
        rig.prompts->confirm();
        QTRY_COMPARE(page.task()->state, QStringLiteral("completed"));
        QCOMPARE(rig.calls("confirm"), 1);
        // Both sides are written out by the same function, so the bodies are compared as text and
        // an extra field would show.
        QCOMPARE(compactJson(rig.last("confirm")->body), compactJson(Json{{"id", 5105}}));
        QVERIFY(rig.prompts->toasts.contains(QStringLiteral("已确认，款项已付给接单人")));
        QVERIFY(!page.busy());
    }

    // The service paid but the answer was lost: the page shows the completed task unasked.
    void droppedConfirmShowsTheServicesTask()
    {
        ErrandRig rig;
        TaskDetailPageState page(rig.container);
        page.setTaskId(5105);
        QTRY_VERIFY(page.task().has_value());
        rig.service.faults().cutAnswerOf = QStringLiteral("user@qel_errand_user_confirm");
        // One answer is cut: the service carries out the confirmation and counts the call, but the
        // client sees a failed connection.
        rig.service.faults().cutAnswers = 1;
        page.runAction(QStringLiteral("confirm"));
        rig.prompts->confirm();
        QTRY_COMPARE_WITH_TIMEOUT(page.task()->state, QStringLiteral("completed"), 10000);
        // The confirmation is not sent a second time. The completed state reaches the page by
        // reading the task again, while the toast still reports the network failure.
        QCOMPARE(rig.calls("confirm"), 1);
        QVERIFY(rig.prompts->toasts.contains(QStringLiteral("网络连接失败，请检查网络后重试")));
        QTRY_VERIFY(!page.busy());
    }

    // Taking a task: no verification read for a plain category, a phone on site, the gate for
    // a task of another module.
    void acceptFlow()
    {
        {
            // Each half has a block of its own, so the first rig and its page are gone before the
            // second signs in as another user.
            ErrandRig rig(10002);
            TaskDetailPageState page(rig.container);
            page.setTaskId(5106);
            QTRY_VERIFY(page.task().has_value());
            // The answer is left ready before the action asks. Spaces alone count as no phone: a
            // toast appears, the page is free again and nothing is sent.
            rig.prompts->submitPrompt(QStringLiteral("   "));
            page.runAction(QStringLiteral("accept"));
            QTRY_VERIFY(rig.prompts->toasts.contains(QStringLiteral("请填写联系电话，发布人接单后可见")));
            QTRY_VERIFY(!page.busy());
            QCOMPARE(rig.calls("accept"), 0);
            rig.prompts->submitPrompt(QStringLiteral("13900139002"));
            page.runAction(QStringLiteral("accept"));
            QTRY_COMPARE(page.task()->state, QStringLiteral("accepted"));
            QCOMPARE(rig.prompts->prompts.back().maxLength, 20);
            QCOMPARE(compactJson(rig.last("accept")->body), compactJson(Json{{"id", 5106}, {"phone", "13900139002"}}));
            // Goes through the whole request log: this category asks for no verification, so its
            // state must not even have been read.
            for (const fake::FakeRequest &r : rig.service.log())
                QVERIFY(!r.operation.startsWith(QLatin1String("verification@")));
        }
        {
            ErrandRig rig(10003); // not verified
            TaskDetailPageState page(rig.container);
            page.setTaskId(5111);
            QTRY_VERIFY(page.task().has_value());
            // This task needs verification, so the gate comes before the phone prompt and opens a
            // dialog first.
            page.runAction(QStringLiteral("accept"));
            QTRY_COMPARE(rig.prompts->waitingDialogs(), 1);
            QCOMPARE(rig.prompts->dialogs.back().title, QStringLiteral("需要实名认证"));
            rig.prompts->confirm();
            QTRY_COMPARE(int(rig.navigator->pushed.size()), 1);
            QVERIFY(rig.navigator->pushed.front().page.toString().endsWith(QLatin1String("VerifyPage.qml")));
            QVERIFY(page.busy()); // until the verification page closes
            rig.navigator->back();
            QTRY_VERIFY(!page.busy());
            // Coming back from the verification page does not resume the action. No phone was
            // asked for and nothing was sent, so accepting takes another tap.
            QVERIFY(rig.prompts->prompts.empty());
            QCOMPARE(rig.calls("accept"), 0);
        }
    }

    // A received program is not handed to the shell; a file a byte short is not opened.
    void receivedFilesAreChecked()
    {
        ErrandRig rig;
        // The rig's container is made the current one for this test and taken back on the last
        // line, before the rig is destroyed.
        ProviderContainer::setCurrent(&rig.container);
        TaskDetailPageState page(rig.container);
        page.setTaskId(5105);
        QTRY_VERIFY(page.task().has_value());
        TaskFilesModel *delivered = page.deliveryFiles();
        QCOMPARE(delivered->rowCount(), 3);
        QCOMPARE(page.briefFiles()->rowCount(), 1);
        delivered->open(2); // run.desktop
        QTRY_COMPARE(rig.prompts->waitingDialogs(), 1);
        QCOMPARE(rig.prompts->dialogs.back().title, QStringLiteral("这是可执行文件"));
        QCOMPARE(int(rig.prompts->dialogs.back().actions.size()), 2);
        rig.prompts->cancel();
        // Cancelling ends the matter; the pause gives an opening that went on regardless the time
        // to be recorded.
        QTest::qWait(50);
        QVERIFY(rig.opened->isEmpty());
        delivered->open(1); // served a byte short
        // Exactly one toast also shows that cancelling the program above gave none. The short file
        // is reported and not passed on.
        QTRY_COMPARE(int(rig.prompts->toasts.size()), 1);
        QVERIFY(rig.opened->isEmpty());
        delivered->open(0);
        QTRY_COMPARE(int(rig.opened->size()), 1);
        // The file that was opened has the number 8803 put before its own name.
        QVERIFY2(rig.opened->front().endsWith(QStringLiteral("8803_海报初稿.png")), qPrintable(rig.opened->front()));
        ProviderContainer::setCurrent(nullptr);
    }

    // Delivery and dispute bodies, and what they refuse before sending.
    void forms()
    {
        ErrandRig rig(10002);
        const ErrandTask goods = runTask(rig.container.read(errandRepositoryProvider)->detail(5112));
        // Shared between the form and whoever opened it: the form puts the updated task here, and
        // the opener finds it after the page has closed. It stays empty while submitting is
        // refused.
        auto answer = std::make_shared<std::optional<ErrandTask>>();
        DeliverPageState deliver(rig.container, goods, answer);
        QSignalSpy closed(&deliver, &DeliverPageState::closeRequested);
        deliver.submit();
        // The checks run in order and stop at the first that fails: with no note and no file, the
        // missing goods cost is not mentioned yet.
        QCOMPARE(rig.prompts->toasts.back(), QStringLiteral("请填写完成说明或上传凭证"));
        deliver.setNote(QStringLiteral("  放门口了 "));
        deliver.submit();
        QCOMPARE(rig.prompts->toasts.back(), QStringLiteral("请填写实际商品费，没有花费就填 0"));
        deliver.setGoodsCost(QStringLiteral("12.345"));
        // Decimals past the second are cut off, not rounded: 12.345 becomes 12.34.
        QCOMPARE(deliver.goodsCost(), QStringLiteral("12.34"));
        // "0" is a full answer, unlike the empty field refused above, and it is sent as typed.
        deliver.setGoodsCost(QStringLiteral("0"));
        deliver.submit();
        QTRY_COMPARE(int(closed.size()), 1);
        // The note goes out without its outer spaces, and "files" is sent as an empty list instead
        // of being left out.
        QCOMPARE(compactJson(rig.last("deliver")->body), compactJson(Json{{"id", 5112}, {"note", "放门口了"}, {"goods_cost", "0"}, {"files", Json::array()}}));
        QVERIFY(answer->has_value() && (*answer)->state == QLatin1String("delivered"));

        DisputePageState dispute(rig.container, taskOf({{"id", 5107}, {"state", "disputed"}}), answer);
        // The state decides this: a task already disputed takes a further statement, not a first
        // one.
        QVERIFY(dispute.further());
        // The first text has four characters. The second has five, but they are spaces and do not
        // count. Both fall short of five, and neither reaches the service.
        for (const char *text : {"四个字符", "     "}) {
            dispute.setStatement(QString::fromUtf8(text));
            dispute.submit();
            QCOMPARE(rig.prompts->toasts.back(), QStringLiteral("请至少写 5 个字说明情况"));
        }
        QCOMPARE(rig.calls("dispute"), 0);
    }

    // The review dialog answers five stars and an empty comment when nothing was changed.
    void reviewDefaults()
    {
        ErrandRig rig(10003);
        TaskDetailPageState page(rig.container);
        page.setTaskId(5101);
        QTRY_VERIFY(page.task().has_value());
        QCOMPARE(page.task()->actions, QStringList{"review"});
        int shown = 0;
        connect(&page, &TaskDetailPageState::reviewRequested, this, [&](QelOverlayResult *result, ReviewDialogState *) {
            // Stands in for the dialog. The first time it answers with an invalid value, as a
            // dismissed dialog does, and the second time with true.
            const QVariant answer = ++shown == 1 ? QVariant() : QVariant(true);
            // Queued, so the result is finished after the signal has returned, as a person's
            // answer would be, and not from within it.
            QMetaObject::invokeMethod(result, [result, answer] { result->finish(answer); }, Qt::QueuedConnection);
        });
        page.runAction(QStringLiteral("review"));
        QTRY_VERIFY(!page.busy());
        // A dismissed dialog sends nothing and frees the page, so that the same action can be run
        // again.
        QCOMPARE(rig.calls("review"), 0);
        page.runAction(QStringLiteral("review"));
        QTRY_COMPARE(rig.calls("review"), 1);
        QCOMPARE(compactJson(rig.last("review")->body), compactJson(Json{{"id", 5101}, {"rating", 5}, {"content", ""}}));
        QTRY_COMPARE(page.task()->reviews.size(), std::size_t(2));
    }

    void fundsSummaryTable_data()
    {
        QTest::addColumn<QString>("fee");
        QTest::addColumn<QString>("reward");
        QTest::addColumn<qint64>("feeCents");
        QTest::addColumn<qint64>("total");
        // The fee is rounded up to a whole cent: 5 % of 1001 cents is 50.05, charged as 51, which
        // makes 1001 + 51 = 1052.
        QTest::newRow("5 % of 10.01") << "5" << "10.01" << qint64(51) << qint64(1052);
        QTest::newRow("no rate") << "0" << "10.00" << qint64(0) << qint64(1000);
        QTest::newRow("empty rate") << "" << "10.00" << qint64(0) << qint64(1000);
        // The rate is cut to two decimals before it is used: 2.55 % of 100.00 is 255 cents, where
        // 2.555 % rounded up would give 256.
        QTest::newRow("2.555 counts as 2.55") << "2.555" << "100" << qint64(255) << qint64(10255);
        // An amount still being typed counts as far as it goes: "12." is 1200 cents.
        QTest::newRow("typed 12.") << "0" << "12." << qint64(0) << qint64(1200);
    }
    void fundsSummaryTable()
    {
        QFETCH(QString, fee);
        QFETCH(QString, reward);
        QFETCH(qint64, feeCents);
        QFETCH(qint64, total);
        ErrandCategory category;
        category.feePercent = fee;
        // The currency is passed empty, so the default of the boot data applies. Goods of 20 are
        // typed as well, but this category does not allow them and they add nothing to the total.
        const errand::FundsSummary s = errand::fundsSummary(bootOf(), category, QString(), reward, QStringLiteral("20"));
        QCOMPARE(qint64(s.fee), feeCents);
        QCOMPARE(qint64(s.goods), qint64(0)); // no goods without allow_goods
        QCOMPARE(qint64(s.total), total);
        QCOMPARE(s.currency, QStringLiteral("CNY"));
    }

    // The publish checks in their order, and the terms map in its key order.
    void rewardTermsPublish()
    {
        ErrandRig rig;
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        RewardTermsPageState page(rig.container, CommunityBoot{}, std::nullopt);
        // The page takes its time from this function, so the test can move the clock without
        // waiting.
        page.setNow([now] { return now; });
        QTRY_VERIFY(page.bootFace().kind == AsyncFace::Data);
        QCOMPARE(int(page.offlineTiles().size()), 2);
        QCOMPARE(int(page.onlineTiles().size()), 2);
        page.chooseCategory(1);
        // Choosing a category also sets a deadline, here 10800 seconds or three hours ahead, so
        // the checks below never meet a missing one.
        QCOMPARE(page.quickDeadline(), std::optional<std::int64_t>(10800));
        QCOMPARE(int(page.quickDeadlineValues().size()), 3);
        QSignalSpy closed(&page, &RewardTermsPageState::closeRequested);
        const auto publishSays = [&](const char *text) {
            // publish() reports only the first check that fails. Each step below mends one field
            // and expects the message of the next, which fixes the order as well as the texts.
            page.publish();
            QCOMPARE(rig.prompts->toasts.back(), QString::fromUtf8(text));
        };
        publishSays("请选择城市并填写区域和详细地址");
        page.setAddress(QStringLiteral(" 南湖花园 3 号楼 "));
        publishSays("请填写联系电话，接单人接单后可见");
        page.setPhone(QStringLiteral("13800138001"));
        publishSays("请填写赏金");
        page.setReward(QStringLiteral("12."));
        page.setGoods(QStringLiteral("20"));
        page.chooseQuickDeadline(3600);
        // A quick choice is turned into a fixed time when it is made. One hour less the 31 minutes
        // that have passed leaves 29, just under the half hour required.
        page.setNow([now] { return now + 31 * 60 * 1000; });
        publishSays("截止时间至少在半小时以后");
        // Choosing the same value again counts from the moved clock, so a full hour is left and
        // the next check is reached.
        page.chooseQuickDeadline(3600);
        publishSays("请先阅读并同意任务规则");
        page.setAgreed(true);
        page.publish();
        QCOMPARE(int(closed.size()), 1);
        const Json terms = page.termsMap();
        QStringList keys;
        for (auto it = terms.begin(); it != terms.end(); ++it)
            keys << QString::fromStdString(it.key());
        // Compared as a list, so a change in the order of the keys fails too, not only a missing
        // or added one.
        QCOMPARE(keys, (QStringList{"category_id", "address", "contact_phone", "deadline_at", "reward", "currency",
                                    "expected_hold", "goods_budget"}));
        // The reward is returned as typed, while the hold below is worked out from its value of
        // 12.00. The fee in it is 5 % of the reward alone, without the goods.
        QCOMPARE(jsonText(terms["reward"]), QStringLiteral("12."));
        QCOMPARE(jsonText(terms["address"]), QStringLiteral("南湖花园 3 号楼"));
        QCOMPARE(jsonText(terms["expected_hold"]), QStringLiteral("32.60")); // 12.00 + 20.00 + 0.60
        QCOMPARE(page.totalText(), QStringLiteral("¥32.60"));
    }

    // Reopened with its own result: category, texts, currency and deadline, no quick choice,
    // unticked; an online category returns no address.
    void rewardTermsRestore()
    {
        ErrandRig rig;
        const Json earlier = {{"category_id", 11}, {"address", "x"}, {"contact_phone", ""},
                              {"deadline_at", QDateTime::currentSecsSinceEpoch() + 86400}, {"reward", "30"},
                              {"currency", "QQD"}, {"expected_hold", "31.50"}, {"goods_budget", "5"}};
        RewardTermsPageState page(rig.container, CommunityBoot{}, earlier);
        // The category is picked by its id from the boot data, so it is there only after that has
        // loaded.
        QTRY_VERIFY(page.hasCategory());
        QVERIFY(page.online());
        QCOMPARE(page.reward(), QStringLiteral("30"));
        // The currency of the earlier terms is kept, even though no fresh choice was made on this
        // page.
        QCOMPARE(page.summaryCurrency(), QStringLiteral("QQD"));
        QVERIFY(!page.quickDeadline() && !page.agreed());
        for (const QuickDeadlineValue &q : page.quickDeadlineValues())
            QVERIFY(!q.selected);
        // Agreement is not carried over from the earlier terms, so publishing needs it given
        // again.
        page.setAgreed(true);
        page.publish();
        const Json terms = page.termsMap();
        // The earlier address "x" is not returned, because an online task has no place to go to.
        QCOMPARE(jsonText(terms["address"]), QString());
        QVERIFY(!terms.contains("goods_budget")); // the design category takes no goods
        // With no quick choice made, the deadline passes through to the second and is not counted
        // anew from the present time.
        QCOMPARE(jsonInt(terms["deadline_at"]), jsonInt(earlier["deadline_at"]));
    }
};

QTEST_MAIN(Errands)
#include "tst_errands.moc"
