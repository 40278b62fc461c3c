// One post's page: the threads and merges of its replies and the typed tip amounts as tables,
// and the page's state against the fake service: loads voided by a like or by the window
// leaving, failures that keep or drop the post, replies sent once per key, and tips and pins
// paid once per key, also after a refused pay password or a lost answer.
#include "community_rig.h"
#include "core/api/api_exception.h"
#include "data/community_labels.h"
#include "handlers_conversation.h"
#include "pages/community/community_detail_rules.h"
#include "pages/community/community_detail_state.h"
#include "state/chat_providers.h"
#include "support/test_support.h"
#include "ui/wallet/pay_authorization.h"

#include <QAbstractItemModelTester>

// QTest keeps table cells as meta-type values, so a whole list of replies can be a column of
// replyThreads_data and mergeReplies_data once its type is declared.
Q_DECLARE_METATYPE(std::vector<velmora::Json>)

using namespace velmora;
using namespace velmora::community;
using velmora::test::CommunityRig;
using velmora::test::runTask;

namespace {

// The user the rig signs in as in most of these tests. findPost skips this user's posts and
// ownPost looks for them, so both helpers are tied to this id.
constexpr qint64 kLinxiao = 10001;
// The pay password the fake service accepts for this user. The tip and pin tests queue it as the
// answer to the pay sheet.
const QString kPinPassword = QStringLiteral("135790");

// A `to` of 0 makes a top reply; any other value is the id of the reply being answered.
Json reply(std::int64_t id, std::int64_t to = 0, const char *author = "a")
{
    return Json{{"id", id}, {"reply_to", to}, {"author", author}, {"body", "b"}, {"state", "published"}};
}

// Keeps the order of the pairs. The tables rely on that, because several rows list replies out of
// order on purpose.
std::vector<Json> replies(std::initializer_list<std::pair<std::int64_t, std::int64_t>> pairs)
{
    std::vector<Json> out;
    for (const auto &[id, to] : pairs)
        out.push_back(reply(id, to));
    return out;
}

// Writes threads as text: a space between threads, '>' between a root and its answers. The '>'
// gives the order in the flattened thread, not who answers whom: 20 and 30 both answering 10 print
// as "10>20>30".
QString threadsText(const std::vector<ReplyThread> &threads)
{
    QStringList parts;
    for (const ReplyThread &t : threads) {
        QString s = QString::number(jsonInt(t.root["id"]));
        for (const Json &r : t.replies)
            s += QLatin1Char('>') + QString::number(jsonInt(jsonField(r, "id")));
        parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

QString idsText(const std::vector<Json> &list)
{
    QStringList parts;
    for (const Json &r : list)
        parts << QString::number(jsonInt(jsonField(r, "id")));
    return parts.join(QLatin1Char(' '));
}

// The first published post of another person that takes tips (an application's when asked).
std::int64_t findPost(CommunityRig &rig, bool application = false, bool tips = true)
{
    for (const Json &p : rig.community().posts) {
        const bool app = !jsonField(p, "service_id").is_null();
        // With `tips` false the tip setting is ignored, not required to be off. The floor of 25
        // replies leaves something to load after a first page of 20.
        if (jsonText(jsonField(p, "state")) == QLatin1String("published") && jsonInt(jsonField(p, "user_id")) != kLinxiao &&
            app == application && (!tips || jsonField(jsonField(p, "tip"), "enabled") == Json(true)) &&
            jsonField(p, "city_id") == Json(310100) && fake::FakeCommunity::demoReplyCount(jsonInt(jsonField(p, "id"))) >= 25)
            return jsonInt(jsonField(p, "id"));
    }
    // 0 stands for "no such post"; callers that check for id > 0 fail there instead of on a page
    // that cannot load.
    return 0;
}

// The kind must be "info", so the user's posts of other kinds are passed over. Returns 0 if none
// is in the given state.
std::int64_t ownPost(CommunityRig &rig, const char *state)
{
    for (const Json &p : rig.community().posts)
        if (jsonInt(jsonField(p, "user_id")) == kLinxiao && jsonText(jsonField(p, "state")) == QLatin1String(state) &&
            jsonField(p, "kind") == Json("info"))
            return jsonInt(jsonField(p, "id"));
    return 0;
}

// The model tester is attached before start(), so it checks the very first row changes too, and it
// is parented to the page so that both end together. The page comes back still loading: call
// settled() before reading it.
std::unique_ptr<CommunityDetailState> openDetail(CommunityRig &rig, std::int64_t id)
{
    auto page = std::make_unique<CommunityDetailState>(rig.container);
    new QAbstractItemModelTester(page->replies(), QAbstractItemModelTester::FailureReportingMode::QtTest, page.get());
    page->setPostIdNumber(double(id));
    page->start();
    return page;
}

// Both conditions are needed. A voided first load leaves loading() false while the view is still
// Loading, and a reload has loading() true while the view stays Shown. Gives false after ten
// seconds.
bool settled(CommunityDetailState &page)
{
    return QTest::qWaitFor([&] { return !page.loading() && page.view() != CommunityDetailState::Loading; }, 10000);
}

// Answers every tip or pin sheet with `value`; counts them.
struct SheetAnswers {
    // Counts sheets of both kinds, so a test can prove that a retry did not ask for the amount
    // again.
    int asked = 0;
    QVariant value;
    // When true, the sheet stays open: its result is parked in `held` and the page waits until the
    // test finishes it.
    bool hold = false;
    QPointer<QelOverlayResult> held;
    // The connections carry a bare pointer to this struct and last as long as the page, so no
    // sheet may be requested once the struct is gone.
    void attach(CommunityDetailState &page)
    {
        // One handler serves both sheets, so `value` must suit the sheet expected: the tip tests
        // give the amount as text, the pin test a number.
        auto answer = [this](QelOverlayResult *result) {
            ++asked;
            if (hold)
                held = result;
            else
                result->finish(value);
        };
        QObject::connect(&page, &CommunityDetailState::tipSheetRequested, answer);
        QObject::connect(&page, &CommunityDetailState::pinSheetRequested, answer);
    }
};

// Reads the service's own post rather than the page, so a rise of one proves one payment, whatever
// the page shows. The post must exist.
int tipCount(CommunityRig &rig, std::int64_t id)
{
    return int(jsonInt(jsonField(jsonField(*rig.community().post(id), "tip"), "count")));
}

// Gives the keys in the order sent, with repeats, so the size of the list is also the number of
// requests. Requests whose answer was cut or refused are in the log as well.
QStringList keysOf(CommunityRig &rig, const char *action)
{
    QStringList keys;
    for (const fake::FakeRequest &r : rig.service.log())
        if (r.operation == QStringLiteral("user@qel_community_user_") + QLatin1String(action))
            keys << jsonText(jsonField(r.body, "request_key"));
    return keys;
}

} // namespace

class TstCommunityDetail : public QObject {
    Q_OBJECT

private slots:
    // ---- pure rules -------------------------------------------------------------------------

    void replyThreads_data()
    {
        QTest::addColumn<std::vector<Json>>("list");
        QTest::addColumn<QString>("threads");
        // 3 answers 2, which answers 1, so the three share root 1. The roots run the other way
        // from the answers: the newer root 4 comes before 1.
        QTest::newRow("chain and a top reply") << replies({{1, 0}, {2, 1}, {3, 2}, {4, 0}}) << "4 1>2>3";
        // Parent 99 is not in the list, so 6 must not be lost with it; it becomes a root and,
        // being newer, precedes 5.
        QTest::newRow("missing parent is its own root") << replies({{5, 0}, {6, 99}}) << "6 5";
        // Neither reply leads to a top reply. Following parents without remembering the ids
        // visited would not end here.
        QTest::newRow("a cycle is one thread") << replies({{7, 8}, {8, 7}}) << "7>8";
        // 9 is listed first but hangs on 7, so the root is expected inside the cycle and 9 goes to
        // the end.
        QTest::newRow("a tail into a cycle") << replies({{9, 7}, {7, 8}, {8, 7}}) << "7>8>9";
        QTest::newRow("an id twice counts once") << replies({{7, 0}, {9, 7}, {7, 0}}) << "7>9";
        // 20 is listed after 30 yet comes first: inside a thread the order is by id, not by place
        // in the list.
        QTest::newRow("answers oldest first") << replies({{30, 10}, {20, 10}, {10, 0}}) << "10>20>30";
    }
    void replyThreads()
    {
        QFETCH(std::vector<Json>, list);
        QFETCH(QString, threads);
        // The full name is needed, because inside the class the plain name finds the test slot and
        // not the rule under test.
        QCOMPARE(threadsText(velmora::community::replyThreads(list)), threads);
    }

    void mergeReplies_data()
    {
        QTest::addColumn<std::vector<Json>>("shown");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("ids");
        // The body of reply 5 after the merge shows which copy of it won; empty means 5 is no
        // longer there.
        QTest::addColumn<QString>("bodyOf5");
        const std::vector<Json> shown = replies({{5, 0}, {4, 0}, {3, 0}});
        // 4 is removed, 5 keeps its place with the new body, 3 stays as it was and the new 9 goes
        // to the front: "9 5 3".
        QTest::newRow("refresh: removed, updated in place, new added")
            << shown << QByteArray(R"({"list":[{"id":9}],"updated":[{"id":5,"body":"new"}],"removed_ids":[4]})")
            << int(ReplyLoad::Refresh) << "9 5 3" << "new";
        // Reply 5 comes in both parts of the answer. The copy in "list" wins, and 5 still appears
        // once. With no "removed_ids", nothing is dropped.
        QTest::newRow("refresh: list over updated")
            << shown << QByteArray(R"({"list":[{"id":5,"body":"list"}],"updated":[{"id":5,"body":"upd"}]})")
            << int(ReplyLoad::Refresh) << "5 4 3" << "list";
        // 3 is already shown, so it is skipped, and 2 and 1 go after the end. Reply 5 keeps its
        // old body "b".
        QTest::newRow("more never repeats") << shown << QByteArray(R"({"list":[{"id":3},{"id":2},{"id":1}]})")
                                            << int(ReplyLoad::More) << "5 4 3 2 1" << "b";
        // A first page replaces what was shown, so 5, 4 and 3 are gone and the body column is
        // empty. The repeated 7 keeps its first place.
        QTest::newRow("first page, reply 7 twice") << shown << QByteArray(R"({"list":[{"id":7},{"id":6},{"id":7}]})")
                                                   << int(ReplyLoad::First) << "7 6" << "";
    }
    void mergeReplies()
    {
        QFETCH(std::vector<Json>, shown);
        QFETCH(QByteArray, answer);
        QFETCH(int, mode);
        QFETCH(QString, ids);
        QFETCH(QString, bodyOf5);
        // The table carries the load mode as an int, and it is turned back into the enum here.
        const std::vector<Json> merged = velmora::community::mergeReplies(shown, parseJson(answer), ReplyLoad(mode));
        QCOMPARE(idsText(merged), ids);
        QString body;
        for (const Json &r : merged)
            if (jsonInt(jsonField(r, "id")) == 5)
                body = jsonText(jsonField(r, "body"));
        QCOMPARE(body, bodyOf5);
    }

    void tipAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("taken");
        // The rows mark the edges: at least 1, no leading zero, up to nine digits before the dot,
        // up to two after it, no dot without digits behind it, and no full-width digits.
        const std::pair<const char *, bool> cases[] = {
            {"0.99", false}, {"01", false},        {"1.234", false},       {"1234567890", false},
            {"1.", false},   {"１２", false},       {"", false},            {" 5 ", true},
            {"1", true},     {"1.5", true},        {"999999999.99", true}, {"12.00", true}};
        // The row name is the typed text itself; the empty text gets a name of its own so that a
        // failure can be told apart.
        for (const auto &[typed, taken] : cases)
            QTest::newRow(typed[0] ? typed : "empty") << QString::fromUtf8(typed) << taken;
    }
    void tipAmounts()
    {
        QFETCH(QString, typed);
        QFETCH(bool, taken);
        // The blanks are taken off here, before the rule is asked, which is why " 5 " counts as
        // accepted.
        QCOMPARE(tipAmountAccepted(typed.trimmed()), taken);
    }

    void shareTitle()
    {
        // Dereferences the result of read() unchecked, so the fields given here must remain enough
        // for a post to be readable.
        const auto titled = [](const char *title, const char *body) {
            return *CommunityPost::read(Json{{"id", 1}, {"revision", 1}, {"category_id", 1}, {"title", title}, {"body", body},
                                             {"state", "published"}, {"visibility", "city"}, {"created_at", 1}});
        };
        // With neither title nor body the share title falls back to a fixed text in the chosen
        // language. The next check shows that blanks count as empty too.
        QCOMPARE(postShareTitle(true, titled("", "")), QStringLiteral("同城信息"));
        QCOMPARE(postShareTitle(false, titled("  ", " ")), QStringLiteral("Local post"));
        // The fixed text belongs to the share title alone: the excerpt of the same post stays
        // empty.
        QCOMPARE(titled("", "").excerpt(), QString());
        QCOMPARE(postShareTitle(true, titled(" 标题 ", "正文")), QStringLiteral("标题"));
        // Without a title the body is used and cut: 100 characters give 80.
        QCOMPARE(postShareTitle(true, titled("", QString(100, QLatin1Char('x')).toUtf8().constData())).size(), 80);
    }

    // ---- the page against the fake service ------------------------------------------------

    void loadsThePostThenItsReplies()
    {
        CommunityRig rig(kLinxiao);
        const std::int64_t id = findPost(rig);
        QVERIFY(id > 0);
        auto page = openDetail(rig, id);
        QVERIFY(settled(*page));
        QCOMPARE(page->view(), CommunityDetailState::Shown);
        // One page is 20 replies, and findPost promised at least 25, so "more" must be on offer.
        QCOMPARE(page->shownReplies().size(), size_t(20));
        QVERIFY(page->showMoreReplies());
        // These three hold for another person's post. thePinKeyFollowsDaysAndPrice checks the
        // opposite on the user's own.
        QVERIFY(page->showMenu());
        QVERIFY(page->post().showContact);
        QVERIFY(!page->information().shown);
        // More never repeats; a refresh keeps what is shown.
        runTask(page->doLoadReplies(ReplyLoad::More));
        const size_t more = page->shownReplies().size();
        QVERIFY(more > 20);
        QSet<qint64> seen;
        for (const Json &r : page->shownReplies())
            seen.insert(jsonInt(jsonField(r, "id")));
        // A set holds an id once, so equal sizes mean that no reply was shown twice.
        QCOMPARE(size_t(seen.size()), more);
        runTask(page->doLoadReplies(ReplyLoad::Refresh));
        QCOMPARE(page->shownReplies().size(), more);
        // The model has one row per reply: grouping into threads neither hides a reply nor adds a
        // heading row.
        QCOMPARE(page->replies()->rowCount(), int(more));
    }

    void failuresKeepOrDropThePost()
    {
        CommunityRig rig(kLinxiao);
        // The service has no post with this id. That is a final answer, so the page goes to Failed
        // instead of waiting.
        auto missing = openDetail(rig, 42);
        QVERIFY(settled(*missing));
        QCOMPARE(missing->view(), CommunityDetailState::Failed);
        QVERIFY(!missing->showMenu());
        QCOMPARE(missing->failureText(), QStringLiteral("信息不存在或已删除"));

        auto page = openDetail(rig, findPost(rig));
        QVERIFY(settled(*page));
        // Fails one request and then lets the service recover. With a post already on the page,
        // the failure must leave it there and show the retry bar over it.
        rig.service.faults().httpErrorsWithoutCode = 1;
        runTask(page->doLoad());
        QCOMPARE(page->view(), CommunityDetailState::Shown);
        QVERIFY(page->showRetryBar());
        // The single fault is used up, so this load succeeds and takes the bar away.
        runTask(page->doLoad());
        QVERIFY(!page->showRetryBar());
    }

    void aLikeVoidsALoadInFlight()
    {
        CommunityRig rig(kLinxiao);
        const std::int64_t id = findPost(rig);
        auto page = openDetail(rig, id);
        QVERIFY(settled(*page));
        QVERIFY(!page->shown()->liked());
        rig.service.faults().holdAnswerOf = QStringLiteral("user@qel_community_user_detail");
        rig.service.faults().holdAnswers = 1;
        // load() and not runTask(doLoad()), because that task could not finish while its answer is
        // held.
        page->load();
        // Waits until the service really holds the answer; otherwise the like might run before the
        // load and nothing would overlap.
        QTRY_COMPARE(rig.service.heldAnswers(), 1);
        const std::optional<Json> liked = runTask(page->doLike());
        QVERIFY(liked.has_value());
        QVERIFY(page->shown()->liked());
        rig.service.releaseHeldAnswers();
        // That something does not happen cannot be waited for by a condition, so the released
        // answer gets a fixed time to arrive. Were it applied, it could undo the like on the page.
        QTest::qWait(200);
        QVERIFY(page->shown()->liked());
        // Voiding a load must also end its loading state, or the page would look busy for good.
        QVERIFY(!page->loading());
    }

    void aVoidedFirstLoadLoadsOnResumption()
    {
        CommunityRig rig(kLinxiao);
        // The hold is set before the page opens, since start() sends the detail request at once.
        rig.service.faults().holdAnswerOf = QStringLiteral("user@qel_community_user_detail");
        rig.service.faults().holdAnswers = 1;
        auto page = openDetail(rig, findPost(rig));
        QTRY_COMPARE(rig.service.heldAnswers(), 1);
        rig.container.notifier(appForegroundProvider)->set(false);
        QVERIFY(!page->loading());
        rig.service.releaseHeldAnswers();
        QTest::qWait(200);
        // The late answer was dropped, so the page still has no post; it must not turn to Failed
        // either, as nothing failed.
        QCOMPARE(page->view(), CommunityDetailState::Loading);
        QCOMPARE(rig.calls("detail"), 1);
        rig.container.notifier(appForegroundProvider)->set(true);
        QVERIFY(settled(*page));
        QCOMPARE(page->view(), CommunityDetailState::Shown);
        // One voided request and one sent on return. Without the second the page would stay on
        // Loading.
        QCOMPARE(rig.calls("detail"), 2);
    }

    void repliesAreSentOncePerKey()
    {
        CommunityRig rig(kLinxiao);
        const std::int64_t id = findPost(rig);
        auto page = openDetail(rig, id);
        QVERIFY(settled(*page));
        const std::int64_t count = page->shown()->commentCount();

        // Two presses, one request; the answer goes first and the count rises.
        page->setReplyText(QStringLiteral("  我也想要  "));
        page->sendReply();
        page->sendReply();
        QTRY_VERIFY(!page->busy());
        QCOMPARE(rig.calls("comment"), 1);
        // The blanks around the typed text are gone in the reply that was sent.
        QCOMPARE(jsonText(jsonField(page->shownReplies().front(), "body")), QStringLiteral("我也想要"));
        QCOMPARE(page->shown()->commentCount(), count + 1);
        QVERIFY(page->replyText().isEmpty());
        QVERIFY(!page->pendingReply());

        // The answer lost after the reply was made: the retry sends the same key, one reply.
        rig.service.faults().cutAnswerOf = QStringLiteral("user@qel_community_user_comment");
        rig.service.faults().cutAnswers = 1;
        page->setReplyText(QStringLiteral("第二条"));
        runTask(page->doSendReply());
        // After a lost answer the page cannot know whether the reply exists. It keeps the pending
        // reply with its key and locks the replies until a retry settles it.
        QVERIFY(page->pendingReply());
        QVERIFY(page->repliesLocked());
        runTask(page->doSendReply());
        QVERIFY(!page->pendingReply());
        const QStringList keys = keysOf(rig, "comment");
        // The first reply sent one key, and the second was sent twice.
        QCOMPARE(keys.size(), 3);
        QCOMPARE(keys[1], keys[2]);
        QCOMPARE(page->shown()->commentCount(), count + 2);
        // Counts the copies of the second reply on the page. The answer to the retry names the
        // reply already made, so it must give one row, not two.
        int second = 0;
        for (const Json &r : page->shownReplies())
            second += jsonText(jsonField(r, "body")) == QStringLiteral("第二条");
        QCOMPARE(second, 1);

        // Held for review: shown at once, with the toast.
        page->setReplyText(QStringLiteral("加我微信"));
        runTask(page->doSendReply());
        QCOMPARE(jsonText(jsonField(page->shownReplies().front(), "state")), QStringLiteral("pending"));
        QVERIFY(rig.prompts->toasts.contains(QStringLiteral("回复已提交，审核后展示")));

        // Deleting the reply answered clears the target; the count follows.
        const std::int64_t mine = jsonInt(jsonField(page->shownReplies().front(), "id"));
        page->replyTo(double(mine));
        QVERIFY(page->replyTarget().has_value());
        // Started and not awaited: the task stops at the confirm dialog, which the test has to
        // answer before it can finish.
        auto removing = velmora::test::start(page->doRemoveReply(mine));
        QTRY_VERIFY(!rig.prompts->dialogs.empty());
        rig.prompts->confirm();
        QTRY_VERIFY(removing->done);
        QVERIFY(!page->replyTarget().has_value());
        // Three replies were made and one was deleted, which leaves the starting count plus two.
        QCOMPARE(page->shown()->commentCount(), count + 2);
    }

    void aRefusedReplyFreesTheField()
    {
        CommunityRig rig(10004); // not verified
        auto page = openDetail(rig, findPost(rig));
        QVERIFY(settled(*page));
        page->setReplyText(QStringLiteral("你好"));
        runTask(page->doSendReply());
        QVERIFY(page->showVerify());
        // A refusal is a definite answer: nothing was made, so nothing stays pending and the text
        // is still there to send again.
        QVERIFY(!page->pendingReply());
        QCOMPARE(page->replyText(), QStringLiteral("你好"));
        runTask(page->doSendReply());
        const QStringList keys = keysOf(rig, "comment");
        QCOMPARE(keys.size(), 2);
        // The refused attempt gave up its key and the next press takes a new one. A lost answer is
        // the opposite case and keeps the key.
        QVERIFY(keys[0] != keys[1]);
    }

    void aWrongPayPasswordRetriesWithTheSameKey()
    {
        CommunityRig rig(kLinxiao);
        const std::int64_t id = findPost(rig);
        auto page = openDetail(rig, id);
        QVERIFY(settled(*page));
        const int tips = tipCount(rig, id);
        SheetAnswers sheets;
        sheets.value = QStringLiteral("5");
        sheets.attach(*page);
        // Answers are queued in order: this one is refused by the service, and the next one serves
        // the retry.
        rig.prompts->answerPaySheet(QStringLiteral("000000"));
        rig.prompts->answerPaySheet(kPinPassword);
        auto tipping = velmora::test::start(page->doTip());
        QTRY_VERIFY(!rig.prompts->dialogs.empty());
        rig.prompts->press(QStringLiteral("重试"));
        QTRY_VERIFY(tipping->done);
        // The retry asks for the password again but not for the amount, so it is the same payment
        // and may use the same key.
        QCOMPARE(sheets.asked, 1);
        QCOMPARE(tipCount(rig, id), tips + 1);
        const QStringList keys = keysOf(rig, "tip");
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[0], keys[1]);
        QVERIFY(rig.prompts->toasts.contains(QStringLiteral("已打赏")));
        // Once paid, the key is dropped; kept, it would make the next tip look like a repeat of
        // this one.
        QVERIFY(!page->tipKey().has_value());
        QCOMPARE(page->post().tipLine, QStringLiteral("已有 %1 人打赏 %2 雀雀豆").arg(tips + 1).arg(
                                           jsonText(jsonField(jsonField(*rig.community().post(id), "tip"), "total"))));
        // The proof went in the body only.
        for (const fake::FakeRequest &r : rig.service.log())
            QVERIFY(!r.query.contains("pay_password"));
    }

    void aLostTipAnswerPaysOnce()
    {
        CommunityRig rig(kLinxiao);
        const std::int64_t id = findPost(rig);
        auto page = openDetail(rig, id);
        QVERIFY(settled(*page));
        const int tips = tipCount(rig, id);
        // Taken after the first load, so one more detail call must be the reload caused by the
        // lost answer.
        const int details = rig.calls("detail");
        SheetAnswers sheets;
        sheets.value = QStringLiteral("5");
        sheets.attach(*page);
        rig.service.faults().cutAnswerOf = QStringLiteral("user@qel_community_user_tip");
        rig.service.faults().cutAnswers = 1;
        rig.prompts->answerPaySheet(kPinPassword);
        runTask(page->doTip());
        // Paid, though the answer was lost: the reload shows it, the key stays.
        QTRY_COMPARE(rig.calls("detail"), details + 1);
        QTRY_VERIFY(page->post().tipLine.startsWith(QStringLiteral("已有 %1 人").arg(tips + 1)));
        QVERIFY(page->tipKey().has_value());
        // The user tries again with the same amount. The kept key lets the service recognise the
        // payment, so the count stays at one more than before.
        rig.prompts->answerPaySheet(kPinPassword);
        runTask(page->doTip());
        QCOMPARE(tipCount(rig, id), tips + 1);
        const QStringList keys = keysOf(rig, "tip");
        QCOMPARE(keys.size(), 2);
        QCOMPARE(keys[0], keys[1]);
        QVERIFY(!page->tipKey().has_value());
    }

    void aSecondTapOpensNothing()
    {
        CommunityRig rig(kLinxiao);
        auto page = openDetail(rig, findPost(rig));
        QVERIFY(settled(*page));
        SheetAnswers sheets;
        // Keeps the first sheet open, so the page is busy during the taps that follow.
        sheets.hold = true;
        sheets.attach(*page);
        page->tip();
        QTRY_COMPARE(sheets.asked, 1);
        page->tip();
        // Tips and pins share the busy state: an open tip sheet blocks the pin as well.
        page->pin();
        QTest::qWait(100);
        QCOMPARE(sheets.asked, 1);
        QVERIFY(page->busy());
        // Finished without a value, as when the user closes the sheet: the page is free again and
        // no tip was sent.
        sheets.held->finish();
        QTRY_VERIFY(!page->busy());
        QCOMPARE(rig.calls("tip"), 0);
    }

    void aTipAnswerThatIsNoPostReloads()
    {
        CommunityRig rig(kLinxiao);
        const std::int64_t id = findPost(rig);
        auto page = openDetail(rig, id);
        QVERIFY(settled(*page));
        // The tip succeeds but its answer cannot be read as a post. The payment must still be
        // reported as made, and the page fetches the post itself.
        rig.service.on(
            QStringLiteral("user@qel_community_user_tip"), [](const fake::FakeRequest &) { return Json::object(); }, true);
        SheetAnswers sheets;
        sheets.value = QStringLiteral("1.00");
        sheets.attach(*page);
        const int details = rig.calls("detail");
        rig.prompts->answerPaySheet(kPinPassword);
        runTask(page->doTip());
        QVERIFY(rig.prompts->toasts.contains(QStringLiteral("已打赏")));
        QTRY_COMPARE(rig.calls("detail"), details + 1);
        QVERIFY(settled(*page));
        QCOMPARE(page->shown()->id(), id);
    }

    void withoutAPayPasswordTheSetPageOpens()
    {
        CommunityRig rig(10003);
        auto page = openDetail(rig, findPost(rig));
        QVERIFY(settled(*page));
        SheetAnswers sheets;
        sheets.attach(*page);
        // This user has no pay password yet, so the task stops at the pushed page and has to be
        // started without waiting.
        auto tipping = velmora::test::start(page->doTip());
        QTRY_COMPARE(rig.navigator->pushed.size(), size_t(1));
        QVERIFY(rig.navigator->pushed[0].page.toString().endsWith(QStringLiteral("PayPasswordPage.qml")));
        QCOMPARE(rig.navigator->pushed[0].properties.value(QStringLiteral("mode")).toInt(), int(PayPasswordMode::Set));
        // Leaves that page without setting a password. The tip ends there; the amount sheet was
        // not reached, because the password check comes before it.
        rig.navigator->back();
        QTRY_VERIFY(tipping->done);
        QCOMPARE(sheets.asked, 0);
        QCOMPARE(rig.calls("tip"), 0);
    }

    void thePinKeyFollowsDaysAndPrice()
    {
        CommunityRig rig(kLinxiao);
        const std::int64_t id = ownPost(rig, "published");
        QVERIFY(id > 0);
        auto page = openDetail(rig, id);
        QVERIFY(settled(*page));
        QVERIFY(!page->showMenu());
        QVERIFY(!page->post().showContact);
        QVERIFY(page->information().shown);
        QVERIFY(page->information().canWithdraw);
        SheetAnswers sheets;
        sheets.value = 0;
        sheets.attach(*page);
        // The proof step closed: nothing sent, the key kept.
        rig.prompts->answerPaySheet(std::nullopt);
        runTask(page->doPin());
        QCOMPARE(rig.calls("pin"), 0);
        // The key is made before the proof step and outlives closing it, so the same choice tried
        // again is still the same payment.
        const std::optional<QString> first = page->pinKey();
        QVERIFY(first.has_value());
        rig.prompts->answerPaySheet(std::nullopt);
        runTask(page->doPin());
        QCOMPARE(page->pinKey(), first);
        // Same days, another price: another payment.
        (*rig.community().post(id))["pin"]["packages"][0]["minor"] = 600;
        // The page learns the new price from this load. The key is bound to days and price, so the
        // old one no longer fits.
        runTask(page->doLoad());
        rig.prompts->answerPaySheet(kPinPassword);
        runTask(page->doPin());
        QCOMPARE(rig.calls("pin"), 1);
        // Both earlier attempts stopped before sending, so the first logged key belongs to the
        // payment at the new price.
        QVERIFY(keysOf(rig, "pin").front() != *first);
        QVERIFY(page->shown()->pinned());
        QVERIFY(!page->pinKey().has_value());
        QVERIFY(rig.prompts->toasts.contains(QStringLiteral("已置顶")));
    }

    void withdrawnPostsOfferNoWithdraw()
    {
        CommunityRig rig(kLinxiao);
        auto page = openDetail(rig, ownPost(rig, "published"));
        QVERIFY(settled(*page));
        auto withdrawing = velmora::test::start(page->doWithdraw());
        QTRY_VERIFY(!rig.prompts->dialogs.empty());
        rig.prompts->confirm();
        QTRY_VERIFY(withdrawing->done);
        QVERIFY(settled(*page));
        QCOMPARE(page->shown()->state(), QStringLiteral("withdrawn"));
        QVERIFY(!page->information().canWithdraw);
        QVERIFY(!page->showShare());
    }

    void aFailedConsultKeepsItsKey()
    {
        CommunityRig rig(kLinxiao);
        fake::FakeConsult &consult = fake::FakeConsult::of(rig.service);
        // Asks for an application's post and does not care about tips.
        auto page = openDetail(rig, findPost(rig, true, false));
        QVERIFY(settled(*page));
        // Drops one consult answer. The command is still recorded, which lets the test compare the
        // keys of both attempts.
        consult.dropNext = 1;
        runTask(page->doContact());
        QVERIFY(page->consultKey().has_value());
        runTask(page->doContact());
        QCOMPARE(consult.commands.size(), 2);
        QCOMPARE(jsonText(jsonField(consult.commands[0], "request_key")),
                 jsonText(jsonField(consult.commands[1], "request_key")));
        QVERIFY(!page->consultKey().has_value());
    }

    void aBlankReportIsNotSent()
    {
        CommunityRig rig(kLinxiao);
        auto page = openDetail(rig, findPost(rig));
        QVERIFY(settled(*page));
        // Queued before doReport() opens the prompt, so the task runs through without stopping.
        rig.prompts->submitPrompt(QStringLiteral("   "));
        runTask(page->doReport());
        QCOMPARE(rig.calls("report"), 0);
        rig.prompts->submitPrompt(QStringLiteral(" 虚假信息 "));
        runTask(page->doReport());
        QCOMPARE(rig.calls("report"), 1);
        // The reason is sent without the blanks around it; a reason of blanks alone was stopped
        // before any request.
        QCOMPARE(jsonText(jsonField(rig.last("report").body, "reason")), QStringLiteral("虚假信息"));
    }
};

// QTEST_MAIN makes the application and runs the slots. The .moc include after it is needed because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TstCommunityDetail)
#include "tst_community_detail.moc"
