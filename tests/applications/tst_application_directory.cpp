// The command runner and the directory's states over the fake service: what a failure keeps and
// drops, what a closed page leaves alone, how the followed list pages and searches its local
// copy, when it reloads by itself, and the workbench's requests and invitations.
#include "core/api/api_exception.h"
#include "data/local/application_store.h"
#include "data/local/chat_database.h"
#include "fake_people.h"
#include "handlers_applications.h"
#include "l10n/app_locale.h"
#include "pages/applications/applications_page_state.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/application_directory_provider.h"
#include "state/signed_in_fixture.h"
#include "support/scripted_ui.h"

#include <QAbstractItemModelTester>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

const QString kFollow = QStringLiteral("user@qel_service_user_follow");
const QString kRespond = QStringLiteral("user@qel_service_user_respond");

// DirectoryState takes no clock, so tests that show something does not happen wait in real time
// instead.
struct ApplicationsRig : test::SignedInFixture {
    std::shared_ptr<test::ScriptedPrompts> prompts = std::make_shared<test::ScriptedPrompts>();
    std::shared_ptr<test::ScriptedNavigator> navigator = std::make_shared<test::ScriptedNavigator>();

    // The scripted parts replace the real ones before signIn(), and the demo data is installed for
    // the very user who signs in.
    void up()
    {
        setUp();
        container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        container->overrideWithValue(routerProvider, std::shared_ptr<Router>(new Router(appRouteTable(), [](const QString &) {
                                         return std::optional<QString>();
                                     })));
        apps().installDemo(7);
        signIn(QStringLiteral("7"));
    }
    void down()
    {
        prompts->dismissAll();
        navigator->backAll();
        tearDown();
    }
    fake::FakeApplications &apps() { return fake::FakeApplications::of(*service); }
    LocalApplicationStore store() { return LocalApplicationStore(container->read(chatDatabaseProvider).get()); }
    // The user's directory as the next snapshot would carry it, stored as sync does.
    void sync(const Json &directory)
    {
        const std::int64_t version = fake::FakePeople::of(*service).publish(7);
        runTask(store().save(version, directory));
    }
    void sync() { sync(apps().directoryOf(7)); }
    // Reads the stored copy and not the page, so a test can tell what was saved from what is
    // shown. Dereferencing the result needs a sync() first.
    std::optional<ApplicationDirectory> cached() { return runTask(store().load()); }
    // Requests in the order they were sent, so first() is the oldest and last() the newest. A GET
    // gives its query in place of a body.
    QList<Json> bodies(const QString &operation) const
    {
        QList<Json> out;
        for (const fake::FakeRequest &r : service->log())
            if (r.operation == operation)
                out << (r.method == QLatin1String("GET") ? r.query : r.body);
        return out;
    }
    // The directory's first value has reached the page's listener, and its load is done.
    void settle(const DirectoryState &state)
    {
        // The provider's value is itself optional: the outer check says that it has answered, the
        // inner one that a directory has been stored.
        QTRY_VERIFY(container->read(applicationDirectoryProvider).valueOrNull() &&
                    *container->read(applicationDirectoryProvider).valueOrNull());
        // The value can be there before the page's listener has run, with loading() still down.
        // The short wait lets the listener start its load, which is then awaited.
        QTest::qWait(50);
        QTRY_VERIFY(!state.loading());
    }
    // The mode is chosen before start(), which begins the first load. With neither flag it is the
    // followed list, read from the local copy.
    std::unique_ptr<DirectoryState> directory(bool workbench = false, bool search = false)
    {
        auto state = std::make_unique<DirectoryState>(*container);
        state->setWorkbench(workbench);
        state->setSearch(search);
        state->start();
        return state;
    }
};

Json app(std::int64_t id, const char *name)
{
    return Json{{"id", id},
                {"public_id", fake::FakeApplications::publicIdOf(id).toStdString()},
                {"name", name},
                {"menu", Json::array()},
                {"following", true}};
}

// Ids run from 101 to 100 + count, so a directory of 21 ends at 121 and the expected rows can be
// worked out from the count.
Json directoryOf(int count, bool enabled = true)
{
    Json list = Json::array();
    for (int i = 1; i <= count; ++i)
        list.push_back(app(100 + i, "App"));
    return Json{{"enabled", enabled}, {"verified", true}, {"following", list}};
}

// The role is read as a double, which holds whole numbers exactly up to 2^53, far above the ids
// used here.
qint64 idAt(const DirectoryItemsModel &model, int row)
{
    return qint64(model.data(model.index(row), DirectoryItemsModel::ItemIdRole).toDouble());
}

// An application that is not listed gives an empty object, and a command made from that would name
// nothing. Tests therefore wait for the row first.
Json itemOf(const DirectoryState &state, qint64 id)
{
    const std::optional<Json> item = state.items()->item(id);
    return item ? *item : Json::object();
}

// Walks the rows through the model's role, as a view would, instead of asking the model for the
// id.
bool lists(const DirectoryState &state, qint64 id)
{
    for (int i = 0; i < state.items()->rowCount(); ++i)
        if (idAt(*state.items(), i) == id)
            return true;
    return false;
}

} // namespace

// The rig is brought up and taken down for each row of a table as well, so a fault set in one row
// does not rely on being reset there.
class TestApplicationDirectory : public QObject {
    Q_OBJECT
    ApplicationsRig rig;

private Q_SLOTS:
    void init()
    {
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        rig.up();
    }
    void cleanup() { rig.down(); }

    // The runner: what each failure of an unfollow leaves pending, and what a resend sends.
    void commandFailures_data()
    {
        // "kept" tells whether the command stays pending for a resend. A lost answer leaves it
        // open whether the service acted, so it is kept; a refusal with the service's own code is
        // final and drops it. An API_ code is kept even with status 400.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("text");
        QTest::newRow("answer lost after applying") << "cut" << true << "网络连接失败，请检查网络后重试";
        QTest::newRow("service code, 403") << "403" << false << "没有权限进行此操作";
        QTest::newRow("API_ code, 400") << "api400" << true << "操作未完成，请稍后再试";
    }
    void commandFailures()
    {
        QFETCH(QString, fault);
        QFETCH(bool, kept);
        QFETCH(QString, text);
        rig.sync();
        auto state = rig.directory();
        QAbstractItemModelTester tester(state->items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_VERIFY(lists(*state, fake::kCornerCafeApplication));
        // Each branch sets up a single fault, so the resend further down gets through.
        if (fault == QLatin1String("cut")) {
            rig.service->faults().cutAnswerOf = kFollow;
            rig.service->faults().cutAnswers = 1;
        } else if (fault == QLatin1String("403")) {
            rig.apps().forbidNext = 1;
        } else {
            rig.apps().refuse << fake::FakeError(QStringLiteral("API_X"), QString(), 400, Json::object());
        }
        runTask(state->doUnfollow(itemOf(*state, fake::kCornerCafeApplication)));
        QCOMPARE(state->errorText(), text);
        QCOMPARE(state->commandPending(), kept);
        QCOMPARE(state->retryVisible(), kept);
        QVERIFY(!state->busy());
        if (!kept)
            return;
        // Every list action waits; a resend sends the same body, "request_key" included.
        QVERIFY(state->running());
        // The retry on offer is for the command. The one for loading the list stays hidden while
        // the command waits.
        QVERIFY(!state->showRetryLoad());
        runTask(state->resend());
        const QList<Json> sent = rig.bodies(kFollow);
        QCOMPARE(sent.size(), 2);
        // In the row "cut" the service has already applied the first request, so the resend has to
        // be the same request again and not a new command.
        QVERIFY(sent[0] == sent[1]);
        QCOMPARE(jsonInt(sent[0]["following"]), 0);
        QVERIFY(!state->commandPending());
        QVERIFY(state->errorText().isEmpty());
        QTRY_VERIFY(!lists(*state, fake::kCornerCafeApplication));
        // The stored directory must agree with the list, or the application would come back with
        // the next local load.
        QVERIFY(!rig.cached()->followed(fake::FakeApplications::publicIdOf(fake::kCornerCafeApplication)));
    }

    // "following" without the application: the store refuses it, and the command stays pending.
    void followAnswerTheStoreRefusesStaysPending()
    {
        rig.sync();
        auto state = rig.directory();
        QTRY_VERIFY(lists(*state, fake::kCornerCafeApplication));
        // The service agrees to the follow but leaves out the record that the store needs in order
        // to list it.
        rig.apps().omitApplication = true;
        Json body{{"id", fake::kRepairApplication}, {"following", 1}};
        runTask(state->submit(QStringLiteral("follow"), body));
        QVERIFY(state->commandPending());
        QCOMPARE(state->errorText(), QStringLiteral("操作未完成，请稍后再试"));
    }

    // A page closed before the answer writes nothing to the store.
    void closedPageDropsTheAnswer()
    {
        rig.sync();
        auto state = rig.directory();
        QTRY_VERIFY(lists(*state, fake::kCornerCafeApplication));
        // The delay keeps the answer back until the page is gone.
        rig.service->faults().delayMs = 300;
        // The task is held in a local to the end of the test, so it is not dropped together with
        // the page.
        auto sending = state->doUnfollow(itemOf(*state, fake::kCornerCafeApplication));
        state.reset();
        QTRY_COMPARE(rig.bodies(kFollow).size(), 1);
        // Twice the delay of 300 ms, so the answer has had time to arrive before the store is
        // read.
        QTest::qWait(600);
        rig.service->faults().delayMs = 0;
        // The request did go out, yet the local copy still lists the application: with the page
        // gone, nobody saves the answer.
        QVERIFY(rig.cached()->followed(fake::FakeApplications::publicIdOf(fake::kCornerCafeApplication)));
        const std::optional<QString> pending =
            runTask(rig.container->read(chatDatabaseProvider)->readValue(QStringLiteral("sync.applications.pending")));
        // A key that is absent and an empty object mean the same here: no change is waiting.
        QCOMPARE(pending.value_or(QStringLiteral("{}")), QStringLiteral("{}"));
    }

    void searchIdleAndMatches()
    {
        rig.sync();
        auto state = rig.directory(false, true);
        // The directory's first value has reached the page's listener.
        QTRY_VERIFY(rig.container->read(applicationDirectoryProvider).valueOrNull() &&
                    *rig.container->read(applicationDirectoryProvider).valueOrNull());
        QTest::qWait(50);
        // A search page with no query has nothing to load, unlike the followed list, which loads
        // as soon as it starts.
        QVERIFY(!state->loading());
        QCOMPARE(state->emptyText(), QStringLiteral("输入名称或编号，搜索已关注的应用号"));
        state->searchChanged(QStringLiteral("  "));
        QVERIFY(!state->loading());
        state->searchSubmit(QStringLiteral("  "));
        QVERIFY(!state->loading());
        QVERIFY(state->showEmpty());
        // An upper-case query finds a lower-case public id.
        state->searchChanged(QStringLiteral("A0123"));
        // A real query raises the loading state as soon as it is typed, before the search has run.
        QVERIFY(state->loading());
        state->searchSubmit(QStringLiteral("A0123"));
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->items()->rowCount(), 1);
        QCOMPARE(idAt(*state->items(), 0), fake::kFlowerShopApplication);
        // Typing while a load runs drops that load's answer.
        state->searchSubmit(QStringLiteral("咖啡"));
        // The submitted search is under way when the text changes, so its matches no longer belong
        // to what the field says.
        state->searchChanged(QStringLiteral("咖"));
        // Long enough for the dropped answer to arrive, yet short enough that the search for the
        // newly typed text has not finished: the list is empty and the page still loading.
        QTest::qWait(200);
        QCOMPARE(state->items()->rowCount(), 0);
        QVERIFY(state->loading());
        state->searchSubmit(QStringLiteral("咖啡"));
        QTRY_COMPARE(state->items()->rowCount(), 2);
        // The matches are coloured in an escaped copy of the name.
        const QString styled = state->items()->data(state->items()->index(0), DirectoryItemsModel::StyledNameRole).toString();
        QVERIFY2(styled.contains(QStringLiteral("咖啡</font>")), qPrintable(styled));
        // No followed application on the service was read: the search is local.
        QVERIFY(rig.bodies(QStringLiteral("user@qel_service_user_list")).isEmpty());
    }

    // Service names are plain text: the search shows the name as it came and colours the
    // matches in an escaped copy, so no tag of a name (or of the query) is ever read.
    void searchResultsEscapeMarkupNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("styled");
        // The tag that opens each coloured match. The expected texts are put together from it and
        // the escaped pieces around it.
        const QString on = QStringLiteral(R"(<font color="#2f6fed">)");
        QTest::newRow("picture tag") << QStringLiteral("<img src=http://127.0.0.1:9/p.png>图片") << QStringLiteral("图片")
                                     << QStringLiteral("&lt;img src=http://127.0.0.1:9/p.png&gt;") + on +
                                            QStringLiteral("图片</font>");
        // The match is found in the name as it came, ignoring case, and escaped afterwards. So
        // "<B>" finds "<b>", and the colour encloses the whole escaped tag.
        QTest::newRow("tag in the query") << QStringLiteral("<b>咖啡</b>") << QStringLiteral("<B>")
                                          << on + QStringLiteral("&lt;b&gt;</font>咖啡&lt;/b&gt;");
        // The query "&" matches one character of the raw name, and the "amp;" after it is ordinary
        // text. Searching the escaped copy instead would match inside the entities and tear them
        // apart.
        QTest::newRow("entity") << QStringLiteral("A&amp;B 咖啡") << QStringLiteral("&")
                                << QStringLiteral("A") + on + QStringLiteral("&amp;</font>amp;B 咖啡");
    }
    void searchResultsEscapeMarkupNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, query);
        QFETCH(QString, styled);
        // The second application matches none of the queries, so a single row also shows that the
        // list was filtered.
        Json list = Json::array({app(501, name.toUtf8().constData()), app(502, "街角书店")});
        rig.sync(Json{{"enabled", true}, {"verified", true}, {"following", list}});
        auto state = rig.directory(false, true);
        rig.settle(*state);
        state->searchChanged(query);
        state->searchSubmit(query);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->items()->rowCount(), 1);
        const QModelIndex row = state->items()->index(0);
        // The plain role keeps the name untouched; only the styled one holds markup.
        QCOMPARE(state->items()->data(row, DirectoryItemsModel::NameRole).toString(), name);
        QCOMPARE(state->items()->data(row, DirectoryItemsModel::StyledNameRole).toString(), styled);
    }

    void followedPagesAndLoadMore_data()
    {
        // A page has 20 rows. With 21 applications one is left over; with exactly 20 the page is
        // full but nothing follows, so a full page alone must not offer more.
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("more");
        QTest::newRow("21") << 21 << true;
        QTest::newRow("20") << 20 << false;
    }
    void followedPagesAndLoadMore()
    {
        QFETCH(int, count);
        QFETCH(bool, more);
        rig.sync(directoryOf(count));
        auto state = rig.directory();
        QAbstractItemModelTester tester(state->items(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        rig.settle(*state);
        QCOMPARE(state->items()->rowCount(), 20);
        // The highest id comes first: with 21 applications the top row is 121.
        QCOMPARE(idAt(*state->items(), 0), 100 + count);
        QCOMPARE(state->showLoadMore(), more);
        if (!more)
            return;
        // Passing true adds the next page below the rows already there. The last row is then 101,
        // the lowest id.
        state->load(true);
        QTRY_COMPARE(state->items()->rowCount(), 21);
        QCOMPARE(idAt(*state->items(), 20), 101);
        QVERIFY(!state->showLoadMore());
    }

    void notSyncedUntilASnapshot()
    {
        auto state = rig.directory();
        QTRY_VERIFY(!state->loading());
        QVERIFY(!state->synced());
        QCOMPARE(state->emptyText(), QStringLiteral("应用号资料尚未同步，请连接服务器完成同步。"));
        // The test never calls load(): the page notices the first snapshot by itself and fills its
        // first 20 rows.
        rig.sync();
        QTRY_COMPARE(state->items()->rowCount(), 20);
        QVERIFY(state->synced());
        QVERIFY(state->showLoadMore());
    }

    void disabledDirectory()
    {
        // Three applications are stored along with the flag turned off. The flag wins over the
        // list: none of them is shown, and the page reports an error with a retry, not an empty
        // list.
        rig.sync(directoryOf(3, false));
        auto state = rig.directory();
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->errorText(), QStringLiteral("应用号暂未开放，请稍后再试。"));
        QVERIFY(state->showRetryLoad());
        QCOMPARE(state->items()->rowCount(), 0);
        QVERIFY(!state->showEmpty());
    }

    void noReloadWhileACommandIsPending()
    {
        rig.sync(directoryOf(3));
        auto state = rig.directory();
        QTRY_COMPARE(state->items()->rowCount(), 3);
        // The lost answer is the means of leaving a command pending, which is the state this test
        // is about.
        rig.service->faults().cutAnswerOf = kFollow;
        rig.service->faults().cutAnswers = 1;
        runTask(state->doUnfollow(itemOf(*state, 101)));
        QVERIFY(state->commandPending());
        rig.sync(directoryOf(5));
        // The stored directory now has five applications. Without the pending command this change
        // would reload the list, so the wait gives an unwanted reload time to show.
        QTest::qWait(300);
        QCOMPARE(state->items()->rowCount(), 3);
    }

    // The workbench asks the service every time, "bootstrap" first; invitations are answered
    // with their version, and the reload lists what was joined.
    void workbenchPagesAndInvitations()
    {
        auto state = rig.directory(true);
        QAbstractItemModelTester invitations(state->invitations(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QTRY_VERIFY(!state->loading());
        QCOMPARE(state->items()->rowCount(), 3);
        QCOMPARE(idAt(*state->items(), 0), fake::kLibraryApplication);
        QCOMPARE(state->items()->data(state->items()->index(0), DirectoryItemsModel::RoleLabelRole).toString(),
                 QStringLiteral("运营管理员"));
        QCOMPARE(state->invitations()->rowCount(), 1);
        QVERIFY(rig.bodies(QStringLiteral("user@qel_service_user_list")).first() ==
                (Json{{"mode", "manage"}, {"search", ""}, {"before", "0"}}));
        // One "bootstrap" for the first load. Counting it again after the invitation shows that
        // the reload asked for it anew.
        QCOMPARE(rig.bodies(QStringLiteral("user@qel_service_user_bootstrap")).size(), 1);
        const Json invitation = state->invitations()->invitation(fake::kRepairInvitation).value_or(Json::object());
        runTask(state->doRespond(invitation, true));
        const Json sent = rig.bodies(kRespond).first();
        QCOMPARE(jsonInt(sent["invitation_id"]), fake::kRepairInvitation);
        // The version is the one read with the invitation, sent back unchanged along with the
        // answer.
        QCOMPARE(jsonInt(sent["version"]), 3);
        QCOMPARE(jsonInt(sent["accept"]), 1);
        QTRY_COMPARE(state->items()->rowCount(), 4);
        QCOMPARE(state->invitations()->rowCount(), 0);
        QCOMPARE(rig.bodies(QStringLiteral("user@qel_service_user_bootstrap")).size(), 2);
        // The workbench's field searches on submit.
        state->setQuery(QStringLiteral(" 林晓 "));
        // The blanks around the query are cut before it is sent, as the logged request shows.
        state->load();
        QTRY_COMPARE(state->items()->rowCount(), 1);
        QCOMPARE(jsonText(rig.bodies(QStringLiteral("user@qel_service_user_list")).last()["search"]),
                 QStringLiteral("林晓"));
    }

    void workbenchSendsTheNextCursor()
    {
        // Adds 22 applications with user 7 as editor. With the three from the demo data that makes
        // 25, a page of 20 and a second one of 5. They have to exist before the page starts to
        // load.
        for (std::int64_t id = 600; id < 622; ++id) {
            auto &a = rig.apps().applications[id];
            a.id = id;
            a.publicId = fake::FakeApplications::publicIdOf(id);
            a.name = QStringLiteral("团队 %1").arg(id);
            a.members[7] = QStringLiteral("editor");
        }
        auto state = rig.directory(true);
        QTRY_COMPARE(state->items()->rowCount(), 20);
        QVERIFY(state->showLoadMore());
        // Copied before load(true), because that load moves the cursor on and the request has to
        // be compared with the value it started from.
        const QString cursor = state->cursor();
        state->load(true);
        QTRY_COMPARE(state->items()->rowCount(), 25);
        QCOMPARE(jsonText(rig.bodies(QStringLiteral("user@qel_service_user_list")).last()["before"]), cursor);
        // Loading more asks "bootstrap" again, just like the first load.
        QCOMPARE(rig.bodies(QStringLiteral("user@qel_service_user_bootstrap")).size(), 2);
        QVERIFY(!state->showLoadMore());
    }
};

QTEST_MAIN(TestApplicationDirectory)
#include "tst_application_directory.moc"
