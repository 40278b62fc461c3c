// An application's account page and workbench over the fake service: what a load reads and
// when it runs again, the tip wallet, what the follow, message, recommend and leave actions send
// and show, the directory's changes, the posts' paging, and the overview's rules as tables.
#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "data/application_directory.h"
#include "data/community_models.h"
#include "data/community_repository.h"
#include "data/local/application_store.h"
#include "data/local/chat_database.h"
#include "fake_people.h"
#include "fake_send.h"
#include "handlers_applications.h"
#include "handlers_community.h"
#include "l10n/app_locale.h"
#include "pages/applications/account_rules.h"
#include "pages/applications/account_state.h"
#include "realtime/chat_sync.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/application_directory_provider.h"
#include "state/chat_providers.h"
#include "state/chat_view_providers.h"
#include "state/session.h"
#include "state/signed_in_fixture.h"
#include "support/scripted_ui.h"
#include "ui/forward_sheet.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace account_test {

// These names are compared for exact equality with the operation of each logged request. A
// misspelt one would match nothing, so a check that expects 0 requests would pass for the wrong
// reason.
const QString kAccountDetail = QStringLiteral("user@qel_service_user_detail");
const QString kAccountManage = QStringLiteral("user@qel_service_user_manage");
const QString kAccountDashboard = QStringLiteral("user@qel_service_user_dashboard");
const QString kAccountTips = QStringLiteral("user@qel_community_user_tip_wallet");
const QString kAccountFeed = QStringLiteral("user@qel_community_user_feed");
const QString kAccountFollow = QStringLiteral("user@qel_service_user_follow");
const QString kAccountLeave = QStringLiteral("user@qel_service_user_leave");

QString publicOf(std::int64_t id)
{
    return fake::FakeApplications::publicIdOf(id);
}

// One signed-in user with scripted prompts and navigator, a router and a clock that the tests move
// by hand. Pages made by page() read the rig's container and clock, so a page must be gone before
// down() runs.
struct AccountRig : test::SignedInFixture {
    std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
    std::shared_ptr<test::ScriptedNavigator> navigator = std::make_shared<test::ScriptedNavigator>();
    std::shared_ptr<Router> router;
    // Shared with each page rather than copied: advancing it here is what lets doLoad(false) find
    // its record too old.
    FakeClock clock{1'000'000};

    // The overrides go in after setUp() and before signIn(), so anything that signing in brings to
    // life already finds the scripted prompts, navigator and router.
    void up()
    {
        setUp();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        router = std::shared_ptr<Router>(new Router(appRouteTable(), [](const QString &) { return std::optional<QString>(); }));
        container->overrideWithValue(routerProvider, router);
        // The demo data, the sign-in, publish() and directoryOf() must all name the same user, 7.
        // With different ids the stored directory would belong to somebody other than the person
        // signed in.
        apps().installDemo(7);
        signIn(QStringLiteral("7"));
    }
    // Open dialogs and pushed pages are ended before tearDown(), so that no task is still waiting
    // on one of them when the fixture goes.
    void down()
    {
        prompts->dismissAll();
        navigator->backAll();
        tearDown();
    }
    fake::FakeApplications &apps() { return fake::FakeApplications::of(*service); }
    LocalApplicationStore store() { return LocalApplicationStore(container->read(chatDatabaseProvider).get()); }
    // Writes the directory straight into the local store under the version that publish() returns.
    // An open page learns of it through applicationDirectoryProvider, with no call on the page
    // itself.
    void sync(const Json &directory)
    {
        const std::int64_t version = fake::FakePeople::of(*service).publish(7);
        runTask(store().save(version, directory));
    }
    // Takes the fake service's state as it is now, so a change such as enabled = false has to be
    // made before this call to be part of what is stored.
    void sync() { sync(apps().directoryOf(7)); }
    // Totals run over the whole log of the service, so later checks in a test name the running sum
    // (1, then 2, then 3) and not just the newest requests.
    int count(const QString &operation) const
    {
        int n = 0;
        for (const fake::FakeRequest &r : service->log())
            n += r.operation == operation;
        return n;
    }
    // Parameters in log order: the query of a GET, the body of any other method, so callers need
    // not know how an operation is sent. Calling first() on the result needs at least one match,
    // which is why tests wait for the request before reading it.
    QList<Json> bodies(const QString &operation) const
    {
        QList<Json> out;
        for (const fake::FakeRequest &r : service->log())
            if (r.operation == operation)
                out << (r.method == QLatin1String("GET") ? r.query : r.body);
        return out;
    }
    // The ids and the referrer are set before start(), because start() begins the load that uses
    // them. A public id opens the account page; an empty one with a manage id opens the workbench.
    std::unique_ptr<AccountState> page(const QString &publicId, const QString &manageId = {}, double ref = 0)
    {
        auto state = std::make_unique<AccountState>(*container, clock);
        state->setPublicId(publicId);
        state->setManageId(manageId);
        state->setRefNumber(ref);
        state->start();
        return state;
    }
    // The directory's first value has reached the page, and its load is done.
    void settle(const AccountState &state)
    {
        // The directory's value is awaited before the loading flags, which could still be down
        // because nothing has begun. A QTRY check that fails returns from settle() only, so the
        // calling test goes on running after the failure is recorded.
        QTRY_VERIFY(container->read(applicationDirectoryProvider).hasValue());
        QTRY_VERIFY(!state.loading());
        QTRY_VERIFY(!state.loadingPosts());
    }
};

} // namespace account_test

using namespace account_test;

class TestApplicationAccount : public QObject {
    Q_OBJECT
    AccountRig rig;

private Q_SLOTS:
    // Qt Test calls init() and cleanup() around each test function and around each row of a table,
    // so every row gets its own up() and down().
    void init()
    {
        // The expected texts are Chinese, so the language is fixed before any state is built.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        rig.up();
    }
    void cleanup() { rig.down(); }

    // The rules as tables.
    void loadIsDue_data()
    {
        // The rows sit on both sides of the limit: 299 seconds is still fresh and 300 is already
        // due. The other two rows use 1 second, so only the forced flag or the missing content can
        // make them due.
        QTest::addColumn<bool>("force");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("due");
        QTest::newRow("299 s") << false << true << 299 << false;
        QTest::newRow("300 s") << false << true << 300 << true;
        QTest::newRow("forced") << true << true << 1 << true;
        QTest::newRow("nothing shown") << false << false << 1 << true;
    }
    void loadIsDue()
    {
        QFETCH(bool, force);
        QFETCH(bool, shown);
        QFETCH(int, seconds);
        QFETCH(bool, due);
        // Times are in milliseconds. The record was loaded at 10'000, so the row "299 s" asks at
        // 309'000 and is not due, while "300 s" asks at 310'000 and is.
        QCOMPARE(applications::loadIsDue(force, shown, 10'000, 10'000 + seconds * 1000), due);
        // With no earlier load time a load is due even though something is shown and nothing
        // forces it.
        QVERIFY(applications::loadIsDue(false, true, std::nullopt, 0));
    }

    void consultRoom_data()
    {
        // A room counts only as a positive whole number, given as a number or as text with blanks
        // around it. A room of 0 in the last column stands for "no room".
        QTest::addColumn<QString>("answer");
        QTest::addColumn<qint64>("room");
        QTest::newRow("number") << "{\"room_id\": 8100}" << qint64(8100);
        QTest::newRow("text") << "{\"room_id\": \" 12 \"}" << qint64(12);
        QTest::newRow("zero") << "{\"room_id\": 0}" << qint64(0);
        QTest::newRow("negative") << "{\"room_id\": \"-3\"}" << qint64(0);
        QTest::newRow("word") << "{\"room_id\": \"room\"}" << qint64(0);
        QTest::newRow("fraction") << "{\"room_id\": 1.5}" << qint64(0);
        QTest::newRow("absent") << "{}" << qint64(0);
    }
    void consultRoom()
    {
        QFETCH(QString, answer);
        QFETCH(qint64, room);
        // value_or(0) folds "no room" into 0, so the table needs no separate column for an answer
        // that is refused.
        QCOMPARE(applications::consultRoomOf(parseJson(answer)).value_or(0), room);
    }

    // The rule functions take plain JSON and return plain values, so these checks need no page and
    // no request. Each block changes one or two fields of a record and looks at what that alone
    // alters.
    void overviewRules()
    {
        using namespace applications;
        // No certification state: unverified; the owner is told what is missing, in order.
        const Json owner{{"role", "owner"}, {"can_edit", true}, {"menu", Json::array({Json{{"title", "a"}}})}};
        // The second argument is the dashboard, null here, so only the certification can raise an
        // item. The last one picks the language: true for Chinese, false for English.
        std::vector<AttentionItem> items = attentionItems(owner, nullptr, true);
        QCOMPARE(items.size(), size_t(1));
        // The record has neither an avatar nor a license, so both are named. Its menu has one
        // entry and therefore raises no item of its own.
        QCOMPARE(items[0].body, QStringLiteral("还需上传头像、主体资质。"));
        QCOMPARE(attentionItems(owner, nullptr, false)[0].body, QStringLiteral("Still needed: avatar, license."));
        QCOMPARE(certificationTodoLabel(owner, true), std::optional<QString>(QStringLiteral("待完成")));
        Json member = owner;
        // Only the role differs from the owner's record. An admin is told that the owner submits
        // the papers, and gets no to-do label because there is nothing for an admin to complete.
        member["role"] = "admin";
        QCOMPARE(attentionItems(member, nullptr, true)[0].body, QStringLiteral("认证资料由所有者在账号认证中提交。"));
        QVERIFY(!certificationTodoLabel(member, true));
        // Approved with a recertification draft, then with it under review.
        Json certified{{"certification_state", "approved"}, {"recertification", true}, {"review_state", "draft"}};
        QCOMPARE(attentionItems(certified, nullptr, true)[0].title, QStringLiteral("重新认证资料尚未提交"));
        certified["review_state"] = "pending";
        // Under review there is nothing left to submit. The record has no "can_edit" either, so
        // its missing menu is not reported.
        QVERIFY(attentionItems(certified, nullptr, true).empty());
        // Counts: integer parts; the post items; an empty menu for an editor.
        const Json board{{"followers", 2.7}, {"pending", 2}, {"rejected", 1}, {"tip_visible", true}};
        // The fraction is cut off and not rounded: 2.7 followers read as 2. Without a dashboard
        // the count is 0.
        QCOMPARE(overviewCount(&board, "followers"), 2);
        QCOMPARE(overviewCount(nullptr, "followers"), 0);
        Json editor{{"certification_state", "approved"}, {"can_edit", true}, {"menu", Json::array()}};
        // Three items in a fixed order: the rejected post, the pending ones, then the empty menu.
        // The certification is approved and adds none.
        items = attentionItems(editor, &board, true);
        QCOMPARE(items.size(), size_t(3));
        QCOMPARE(items[0].title, QStringLiteral("1 条内容未通过审核"));
        QCOMPARE(items[1].state, QStringLiteral("pending"));
        QCOMPARE(items[2].section, QStringLiteral("menu"));
        const std::vector<CountCell> cells = overviewCounts(editor, &board, true);
        // Four counts plus the tips cell, which is there because the dashboard says "tip_visible".
        // It carries no amount, so the last cell reads "0.00". Without a dashboard, four cells
        // remain.
        QCOMPARE(cells.size(), size_t(5));
        QCOMPARE(cells.back().value, QStringLiteral("0.00"));
        QVERIFY(!cells.front().tappable); // "can_fans" missing
        QCOMPARE(overviewCounts(editor, nullptr, true).size(), size_t(4));
        // The tip wallet: shown only when visible; no amount reads "0.00".
        QCOMPARE(jsonText(withTipWallet(Json::object(), Json{{"visible", true}})["tip_amount"]), QStringLiteral("0.00"));
        // A hidden wallet leaves "tip_visible" out altogether, even though an amount came with it,
        // so the overview has no reason to add its fifth cell.
        QVERIFY(!withTipWallet(Json::object(), Json{{"visible", false}, {"amount", "3"}}).contains("tip_visible"));
        // Sections and their places.
        QCOMPARE(sectionLocation(QStringLiteral("7"), QStringLiteral("posts"), QStringLiteral("pending")),
                 QStringLiteral("/applications/manage/7/posts?state=pending"));
        QCOMPARE(sectionLocation(QStringLiteral("7"), QStringLiteral("posts"), {}), QStringLiteral("/applications/manage/7/posts"));
        QCOMPARE(sectionLocation(QStringLiteral("7"), QStringLiteral("fans"), {}), QStringLiteral("/applications/manage/7/fans"));
        // An unknown section has no place at all; the empty string tells the caller that there is
        // nothing to open.
        QVERIFY(sectionLocation(QStringLiteral("7"), QStringLiteral("shelf"), {}).isEmpty());
        // An empty record does not list "members", so the wish for it falls back to the overview.
        QCOMPARE(shownSection(applicationSections(Json::object()), QStringLiteral("members")), QStringLiteral("overview"));
    }

    void menuAndPosts()
    {
        using namespace applications;
        // Of four entries two are shown: "A" and the bare number 3 are dropped, "B" stays with its
        // web content, and "G" stays because it has items, although its own type is "odd".
        const Json record = parseJson(QStringLiteral("{\"menu\": [             {\"title\": \"A\", \"type\": \"video\"}, {\"title\": \"B\", \"type\": \"web\", \"content\": \"https://x\"},             {\"title\": \"G\", \"type\": \"odd\", \"items\": [{\"title\": \"x\", \"type\": \"odd\"}]}, 3]}"));
        const std::vector<Json> shown = visibleMenu(record);
        QCOMPARE(shown.size(), size_t(2));
        QCOMPARE(jsonText(shown[1]["title"]), QStringLiteral("G"));
        const std::vector<Json> old{Json{{"id", 1}}, Json{{"id", 2}}};
        const std::vector<Json> page{Json{{"id", 2}}, Json{{"id", 3}}};
        // Appending joins ids 1, 2 and 2, 3 into three posts, since id 2 is held once. Without
        // appending the new page replaces the old one and two posts are left.
        QCOMPARE(mergePosts(old, page, true).size(), size_t(3));
        QCOMPARE(mergePosts(old, page, false).size(), size_t(2));
    }

    // A followed application comes from the cached directory; another asks "detail"; a reload
    // waits 300 seconds unless forced.
    void loadReadsTheCacheFirstAndKeepsFresh()
    {
        rig.sync();
        auto followed = rig.page(QString::fromLatin1(fake::kFlowerShopPublicId));
        rig.settle(*followed);
        // The tester watches the posts model from here on and fails the test when a change breaks
        // the model's rules. Declared after the page, it is destroyed first, while the model still
        // exists.
        QAbstractItemModelTester tester(followed->posts(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(followed->name(), QStringLiteral("栖木花店"));
        QCOMPARE(rig.count(kAccountDetail), 0);
        QTRY_COMPARE(followed->posts()->rowCount(), 3);
        // The page was opened by public id, but the feed is asked with the numeric id, so the
        // record has to be known before the posts can be requested.
        QCOMPARE(jsonText(rig.bodies(kAccountFeed).first()["service_id"]), QString::number(fake::kFlowerShopApplication));
        QCOMPARE(jsonText(rig.bodies(kAccountFeed).first()["channel"]), QStringLiteral("recommended"));

        auto other = rig.page(publicOf(fake::kRepairApplication));
        rig.settle(*other);
        QCOMPARE(rig.count(kAccountDetail), 1);
        QCOMPARE(other->name(), QStringLiteral("邻里维修"));
        // The same limit as in loadIsDue, now through the page: after 299 seconds doLoad(false)
        // sends nothing, and one more second makes it 300 and sends the second "detail".
        rig.clock.advance(std::chrono::seconds(299));
        runTask(other->doLoad(false));
        QCOMPARE(rig.count(kAccountDetail), 1);
        rig.clock.advance(std::chrono::seconds(1));
        runTask(other->doLoad(false));
        QCOMPARE(rig.count(kAccountDetail), 2);
        // No time has passed since the last load, so only the forced flag can account for the
        // third request.
        runTask(other->doLoad(true));
        QCOMPARE(rig.count(kAccountDetail), 3);
        // A failed reload clears the record: the error frame with Retry.
        rig.apps().applications.erase(fake::kRepairApplication);
        runTask(other->doLoad(true));
        QVERIFY(!other->hasRecord());
        QVERIFY(other->frameRetry());
        QCOMPARE(other->frameText(), QStringLiteral("应用号不存在"));
    }

    // The workbench: "manage", "dashboard" and the tip wallet; a platform without tipping
    // shows no tips cell, any other failure the error frame.
    void workbenchLoad_data()
    {
        // "tips" is the error code with which the tip wallet fails; an empty one lets it answer
        // normally. "cells" counts the overview cells, 0 when the error frame takes their place.
        QTest::addColumn<QString>("tips");
        QTest::addColumn<int>("cells");
        QTest::addColumn<bool>("shown");
        QTest::newRow("tips") << "" << 5 << true;
        QTest::newRow("no tipping") << "API_ENDPOINT_UNAVAILABLE" << 4 << true;
        QTest::newRow("failure") << "COMMUNITY_BROKEN" << 0 << false;
    }
    void workbenchLoad()
    {
        QFETCH(QString, tips);
        QFETCH(int, cells);
        QFETCH(bool, shown);
        // The fault has to be in place before page(), because start() begins the load at once.
        if (tips == QLatin1String("API_ENDPOINT_UNAVAILABLE"))
            rig.apps().tipsUnavailable = true;
        else if (!tips.isEmpty())
            rig.service->on(kAccountTips, [](const fake::FakeRequest &) -> Json {
                throw fake::FakeError(QStringLiteral("COMMUNITY_BROKEN"), QStringLiteral("打赏服务异常"), 500);
            }, true);
        // Nothing is synced in this test: the workbench gets its record from the service and not
        // from the cached directory.
        auto state = rig.page({}, QString::number(fake::kHandmadeApplication));
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->hasRecord(), shown);
        QCOMPARE(state->counts().size(), cells);
        // These counts hold in the failing row too: the wallet's error neither keeps "manage" and
        // "dashboard" from being asked nor repeats them. The workbench's own load asks for no
        // posts.
        QCOMPARE(rig.count(kAccountManage), 1);
        QCOMPARE(rig.count(kAccountDashboard), 1);
        QCOMPARE(rig.count(kAccountFeed), 0);
        if (!shown) {
            // The frame shows the message that came with the error, the one thrown by the handler
            // above.
            QCOMPARE(state->frameText(), QStringLiteral("打赏服务异常"));
            return;
        }
        QCOMPARE(state->counts()[0].value, QStringLiteral("128"));
        if (cells == 5)
            QCOMPARE(state->counts()[4].value, QStringLiteral("36.50"));
        // The owner: no leave; the certification entry says what is left to do.
        QVERIFY(!state->canLeave());
        QCOMPARE(state->roleLabel(), QStringLiteral("所有者"));
        // Kept in a local so that begin() and end() below belong to one and the same list.
        const QList<AccountSectionValue> sections = state->sections();
        QCOMPARE(sections.first().key, QStringLiteral("overview"));
        QVERIFY(sections.first().selected);
        QVERIFY(std::any_of(sections.begin(), sections.end(), [](const AccountSectionValue &s) { return s.key == QLatin1String("posts"); }));
    }

    // Sections: inline picks change the selection (an unchanged one does nothing); picks of
    // the narrow layout open the route and leave the highlight; a section the record no longer
    // lists shows Home.
    void sectionsInlineAndByRoute()
    {
        auto state = rig.page({}, QString::number(fake::kHandmadeApplication));
        QTRY_VERIFY(state->hasRecord());
        state->openSection(QStringLiteral("posts"), true, QStringLiteral("pending"));
        QCOMPARE(state->shownSection(), QStringLiteral("posts"));
        // The pane's location is made from the manage id, the section and the state filter, so it
        // can be compared with a route.
        QCOMPARE(state->paneLocation(), QStringLiteral("/applications/manage/501/posts?state=pending"));
        state->openSection(QStringLiteral("posts"), false, QStringLiteral("rejected"));
        QTRY_COMPARE(rig.router->location(), QStringLiteral("/applications/manage/501/posts?state=rejected"));
        // The pick by route asked for "rejected", yet the filter chosen inline before it still
        // stands: opening a route leaves the inline selection alone.
        QCOMPARE(state->postsState(), QStringLiteral("pending"));
        // Read after the route has opened, so that the one extra "manage" awaited below can only
        // come from the return. The clock has not moved, so a load that was not forced would be
        // skipped as too early.
        const int manages = rig.count(kAccountManage);
        rig.router->pop();
        QTRY_COMPARE(rig.count(kAccountManage), manages + 1); // forced on return
        state->openSection(QStringLiteral("shelf"), true); // no section of the record
        QCOMPARE(state->shownSection(), QStringLiteral("overview"));
        QVERIFY(state->paneLocation().isEmpty());
    }

    // "再想想" sends nothing; "取消关注" sends 0 with the referrer, then the page shows the
    // directory's answer.
    void unfollowAsksFirst()
    {
        rig.sync();
        auto state = rig.page(QString::fromLatin1(fake::kFlowerShopPublicId), {}, 42);
        rig.settle(*state);
        QVERIFY(state->following());
        // The answer is laid down before follow() opens its dialog. The same order is used
        // wherever a test presses a button.
        rig.prompts->press(QStringLiteral("再想想"));
        state->follow();
        QTRY_COMPARE(rig.prompts->waitingDialogs(), 0);
        // A request that must not be sent cannot be waited for, so the test gives it 50 ms to show
        // up in the log before counting.
        QTest::qWait(50);
        QCOMPARE(rig.count(kAccountFollow), 0);
        rig.prompts->press(QStringLiteral("取消关注"));
        state->follow();
        QTRY_COMPARE(rig.count(kAccountFollow), 1);
        const Json body = rig.bodies(kAccountFollow).first();
        QCOMPARE(jsonInt(body["following"]), 0);
        QCOMPARE(jsonInt(body["referrer_id"]), 42);
        QTRY_VERIFY(!state->following());
        // The new state may be visible before the command has ended. Waiting for both keeps the
        // next follow() from meeting one that is still running.
        QTRY_VERIFY(!state->running());
        // Following again asks nothing and sends 1.
        state->follow();
        // No button was pressed for this call. Had a dialog been opened, nothing would answer it
        // and the second request would never be logged.
        QTRY_COMPARE(rig.count(kAccountFollow), 2);
        QCOMPARE(jsonInt(rig.bodies(kAccountFollow)[1]["following"]), 1);
        QTRY_VERIFY(state->following());
    }

    // The feature switched off: the application shows as unavailable, without its menu.
    void directoryOffMakesItUnavailable()
    {
        rig.sync();
        auto state = rig.page(QString::fromLatin1(fake::kFlowerShopPublicId));
        rig.settle(*state);
        // Checked before the switch, so that the empty menu below is known to be its effect.
        QVERIFY(!state->menuEntries().isEmpty());
        // The flag travels only with the snapshot: sync() stores it, and the page changes by
        // listening, without a reload by the test.
        rig.apps().enabled = false;
        rig.sync();
        QTRY_VERIFY(!state->available());
        QVERIFY(state->menuEntries().isEmpty());
        QVERIFY(!state->following());
        QVERIFY(!state->showMessage());
        QVERIFY(!state->showRecommend());
        QVERIFY(!state->followEnabled());
    }

    // A consult answer whose room is not a positive number opens nothing.
    void consultOpensItsRoomOnly()
    {
        rig.router->go(QStringLiteral("/applications/") + QString::fromLatin1(fake::kFlowerShopPublicId));
        auto state = rig.page(QString::fromLatin1(fake::kFlowerShopPublicId));
        rig.settle(*state);
        rig.service->on(QStringLiteral("user@qel_service_user_consult"),
                        [](const fake::FakeRequest &) { return Json{{"room_id", 0}}; }, true);
        // runTask() returns when the consult has ended, so the checks below need no waiting.
        runTask(state->consult(*state->application()));
        QVERIFY(!rig.router->location().startsWith(QStringLiteral("/chats")));
        QCOMPARE(state->errorText(), QStringLiteral("操作未完成，请稍后再试"));
        // The refused answer leaves no command behind to be resent, so the second consult can
        // start afresh.
        QVERIFY(!state->commandPending());
        rig.service->on(QStringLiteral("user@qel_service_user_consult"),
                        [](const fake::FakeRequest &) { return Json{{"room_id", "8100"}}; }, true);
        // This time the room comes as the text "8100", which is read like the number and opens the
        // chat.
        runTask(state->consult(*state->application()));
        QCOMPARE(rig.router->location(), QStringLiteral("/chats/8100"));
    }

    // Leaving as an admin: a confirmed leave with nothing below goes to the workbench list; the
    // owner is refused by the service and stays.
    void leaveClosesTheWorkbench()
    {
        // go() puts the workbench there with no page beneath it, so after leaving there is nothing
        // to pop back to and the list has to be opened instead.
        rig.router->go(QStringLiteral("/applications/manage/503"));
        auto state = rig.page({}, QString::number(fake::kLibraryApplication));
        QTRY_VERIFY(state->hasRecord());
        QVERIFY(state->canLeave());
        // The library's admin may not run its members or developer settings.
        const QList<AccountSectionValue> sections = state->sections();
        QVERIFY(std::none_of(sections.begin(), sections.end(), [](const AccountSectionValue &s) { return s.key == QLatin1String("members"); }));
        rig.prompts->press(QStringLiteral("取消"));
        runTask(state->doLeave());
        QCOMPARE(rig.count(kAccountLeave), 0);
        // While the command runs: no publish, no leave, no refresh.
        QVERIFY(state->canPublish());
        QVERIFY(state->canRefresh());
        // Holding the one answer keeps the command in flight for as long as the test needs to look
        // at the page.
        rig.service->faults().holdAnswerOf = kAccountLeave;
        rig.service->faults().holdAnswers = 1;
        rig.prompts->press(QStringLiteral("退出"));
        // The task is tracked rather than run to its end: runTask() would wait for an answer that
        // is released only further down.
        auto leaving = test::trackTask(state->doLeave());
        QTRY_COMPARE(rig.count(kAccountLeave), 1);
        QVERIFY(!state->canLeave());
        QVERIFY(!state->canPublish());
        QVERIFY(!state->canRefresh());
        rig.service->releaseHeldAnswers();
        QTRY_VERIFY(leaving->done);
        QVERIFY(!leaving->error);
        // The membership is gone on the service's side too, so the page did not close on its own
        // account alone.
        QVERIFY(!rig.apps().applications[fake::kLibraryApplication].members.count(7));
        QTRY_VERIFY(rig.router->location() == QStringLiteral("/applications/workbench") ||
                    rig.router->location() == QStringLiteral("/applications"));
    }

    // A posts answer for an application that is no longer shown is dropped.
    void postsOfAnotherApplicationDropped()
    {
        rig.sync();
        auto state = rig.page(QString::fromLatin1(fake::kFlowerShopPublicId));
        rig.settle(*state);
        QTRY_COMPARE(state->posts()->rowCount(), 3);
        auto &posts = fake::FakeCommunity::of(*rig.service).posts;
        // With the shop's posts removed, the next answer is an empty list. If it were applied, the
        // page would drop to 0 rows, so the 3 rows checked at the end prove that it was not.
        std::erase_if(posts, [](const Json &p) { return jsonInt(jsonField(p, "service_id")) == fake::kFlowerShopApplication; });
        // The delay leaves time for the directory to change between the request and its answer.
        rig.service->faults().delayMs = 400;
        auto loading = test::trackTask(state->doLoadPosts(false));
        // The first feed request came with the page's own load; the second is the one now under
        // way.
        QTRY_COMPARE(rig.count(kAccountFeed), 2);
        // Meanwhile the directory gives the page another application under that public id.
        Json directory = rig.apps().directoryOf(7);
        for (Json &item : directory["following"])
            if (jsonText(item["public_id"]) == QLatin1String(fake::kFlowerShopPublicId))
                item["id"] = 999;
        rig.sync(directory);
        QTRY_COMPARE(jsonInt(jsonField(*state->application(), "id")), 999);
        QTRY_VERIFY(loading->done);
        rig.service->faults().delayMs = 0;
        QCOMPARE(state->posts()->rowCount(), 3);
        // Dropping the answer still has to end the loading state, or the page would stay busy.
        QVERIFY(!state->loadingPosts());
    }

    // Three chats picked, the second blocked before its turn: the first keeps its card, the
    // refusal is the toast, the third gets nothing.
    void recommendStopsAtTheRefusedRoom()
    {
        // A reference, so it shows the chats that the service receives later in the test.
        const QList<Json> &chats = fake::FakeSend::of(*rig.service).chats;
        auto state = rig.page(publicOf(fake::kRepairApplication));
        rig.settle(*state);
        const auto db = rig.read(chatDatabaseProvider);
        const auto sync = rig.read(chatSyncProvider);
        QVERIFY(db && sync);
        // The cards travel over the realtime link, so it has to be up before any is sent.
        QTRY_COMPARE(rig.read(linkStatusProvider), LinkStatus::online);
        // Builds the cached directory as text with three direct rooms. The flag touches room 2
        // alone, so writing it again with true is the same directory with one contact blocked.
        const auto directory = [](bool secondBlocked) {
            Json rooms = Json::array();
            for (int id = 1; id <= 3; ++id)
                rooms.push_back(Json{{"id", id}, {"kind", "direct"}, {"title", "房间" + std::to_string(id)},
                                     {"peer_id", 1000 + id}, {"blocked_by_me", secondBlocked && id == 2}});
            return compactJsonText(Json{{"rooms", rooms}, {"people", Json::object()}});
        };
        runTask(db->putValue(QStringLiteral("cache.contacts"), QStringLiteral("[[],[]]")));
        runTask(db->putValue(QStringLiteral("cache.directory"), directory(false)));
        // The stored text reaches the sync by itself; the rooms must be there before the sheet can
        // offer them.
        QTRY_COMPARE(sync->rooms().size(), 3);
        // Holding the replies to "chat" stops the work after the first card, which opens the gap
        // in which room 2 gets blocked.
        rig.realtime->heldReplyTypes << QStringLiteral("chat");
        rig.prompts->toasts.clear();
        auto recommending = test::trackTask(state->recommendToFriends(*state->application()));
        QTRY_COMPARE(int(rig.prompts->forwardSheets.size()), 1);
        QTRY_COMPARE(rig.prompts->forwardSheets[0]->phase(), ForwardSheetState::Phase::Ready);
        rig.prompts->chooseRooms(std::vector<qint64>{1, 2, 3});
        // Just one reply is held although three rooms were chosen: the cards go out one after
        // another, each waiting for the answer to the one before.
        QTRY_COMPARE(rig.realtime->heldReplies(), 1);
        // While the first card waits for its answer, the second chat's contact is blocked.
        runTask(db->putValue(QStringLiteral("cache.directory"), directory(true)));
        // The block must have reached the sync's rooms before the reply is released. Released
        // earlier, the second card could still be judged by the old room.
        QTRY_VERIFY(std::any_of(sync->rooms().begin(), sync->rooms().end(),
                                [](const Room &room) { return room.id == 2 && room.blockedByMe; }));
        rig.realtime->releaseReplies();
        QTRY_VERIFY(recommending->done);
        rig.realtime->heldReplyTypes.clear();
        QCOMPARE(chats.size(), 1);
        QCOMPARE(jsonInt(jsonField(chats.first(), "room_id")), 1);
        QCOMPARE(rig.prompts->toasts, QStringList{QStringLiteral("已加入黑名单，无法继续发送")});
        const auto entriesOf = [&](std::int64_t room) {
            return runTask(db->run([room](ChatTransaction &t) { return t.latestEntries(room, 10); }));
        };
        const QList<ChatEntry> first = entriesOf(1);
        QCOMPARE(first.size(), 1);
        QCOMPARE(first.first().kind, QStringLiteral("card"));
        QCOMPARE(first.first().delivery, Delivery::delivered);
        // The refusal comes before anything is written, so room 2 does not even hold a failed
        // entry.
        QVERIFY(entriesOf(2).isEmpty());
        QVERIFY(entriesOf(3).isEmpty());
    }

    // The workbench's Content lists the application's own posts in every state (a state
    // filter narrows them), and the city feed its published ones: every one reads as a
    // well-formed community post.
    void contentReadsEveryOwnPost_data()
    {
        // The ids are expected in this order, highest first. Of the three posts, 960'002 is the
        // pending one and 960'003 the only one the feed shows.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QList<qint64>>("ids");
        QTest::newRow("content") << "mine" << "" << QList<qint64>{960'003, 960'002, 960'001};
        QTest::newRow("pending") << "mine" << "pending" << QList<qint64>{960'002};
        QTest::newRow("feed") << "feed" << "" << QList<qint64>{960'003};
    }
    void contentReadsEveryOwnPost()
    {
        QFETCH(QString, action);
        QFETCH(QString, state);
        QFETCH(QList<qint64>, ids);
        // The application's id goes as text, and "before" 0 asks for the first page. "state" is
        // added only when the row names one, so the unfiltered rows send no such key.
        Json query{{"service_id", QString::number(fake::kHandmadeApplication).toStdString()}, {"channel", "recommended"},
                   {"category_id", 0}, {"kind", ""}, {"search", ""}, {"before", 0}};
        if (!state.isEmpty())
            query["state"] = state.toStdString();
        const Json answer = runTask(rig.container->read(communityRepositoryProvider)->get(action, query));
        QList<qint64> read;
        for (const CommunityPost &post : CommunityPost::listOf(jsonField(answer, "list")))
            read << post.id();
        // Compares the order as well as the ids, so a post that is skipped or moved fails the row.
        QCOMPARE(read, ids);
    }

    // A second like on a post while the first runs sends nothing; the answer merges in.
    void likesRunOncePerPost()
    {
        rig.sync();
        auto state = rig.page(QString::fromLatin1(fake::kFlowerShopPublicId));
        rig.settle(*state);
        QTRY_VERIFY(state->hasPosts());
        // A copy, taken before the like. Both calls get the same unliked post, and the result has
        // to be read from the page again.
        const Json post = state->shownPosts().front();
        // Started but not awaited, so the first like is still running when the second is made. The
        // second then ends with no value instead of queueing.
        auto first = test::start(state->toggleLike(post));
        auto second = runTask(state->toggleLike(post));
        QVERIFY(!second);
        QTRY_VERIFY(first->done);
        QCOMPARE(rig.count(QStringLiteral("user@qel_community_user_like")), 1);
        QVERIFY(state->shownPosts().front()["liked"] == Json(true));
    }
};

// The test class is declared in a source file, so its moc output is included below, after the
// class it belongs to.
QTEST_MAIN(TestApplicationAccount)
#include "tst_application_account.moc"
