/*
 * Exercises the group pages, their rules and the group provider against a fake chat service and a
 * real local store, all held by one signed-in fixture. snapshot() builds the model, and reset()
 * publishes it to the fake and writes it into the cache rows that the page states watch. A change
 * goes from a page task to the fake, and reaches the page once deliverLatest() copies the fake's
 * model into the store. The service, its request log, the store and the router live for the whole
 * run, so tests that change the model end with reset().
 */
#include "core/api/api_exception.h"
#include "core/format/share_links.h"
#include "data/group_codes.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "fake_people.h"
#include "handlers_repository.h"
#include "l10n/app_locale.h"
#include "pages/group_card_page/group_card_page_state.h"
#include "pages/group_card_page/group_card_rules.h"
#include "pages/group_card_page/group_join_page_state.h"
#include "pages/group_manage_page/group_invites_page_state.h"
#include "pages/group_manage_page/group_manage_page_state.h"
#include "pages/group_manage_page/group_manage_rules.h"
#include "pages/group_manage_page/group_members_page_state.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/directory.h"
#include "state/group_details.h"
#include "state/mine.h"
#include "data/mine.h"
#include "state/session.h"
#include "support/fake_sign_in.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/page_navigator.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;
using velmora::test::ScriptedNavigator;
using velmora::test::ScriptedPrompts;

namespace {

// The user's id in the member lists below, and the account under which reset() publishes the
// snapshot to the fake.
constexpr qint64 kMe = 10001;
constexpr qint64 kOwned = 9200;   // the user owns it: three admins among the others
constexpr qint64 kAdmin = 9300;   // the user is an admin
constexpr qint64 kMember = 9400;  // the user is an ordinary member
constexpr qint64 kAlone = 9500;   // nobody else
constexpr qint64 kOutside = 9600; // the user is not in it; approval off
constexpr qint64 kApproval = 9700; // the user is not in it; approval on

Json memberJson(qint64 id, const char *role, const char *name, bool silenced = false)
{
    return Json{{"id", id}, {"name", name}, {"nickname", ""}, {"avatar", ""}, {"role", role}, {"silenced", silenced}};
}

// The faces include 77777, which has no entry in the snapshot's people, so a room refers to
// someone whose name is not known.
Json roomJson(qint64 id, const char *title, qint64 members)
{
    return Json{{"id", id},
                {"kind", "group"},
                {"title", title},
                {"peer_id", nullptr},
                {"member_count", members},
                {"faces", Json::array({10002, 30001, 77777})},
                {"interaction_epoch", 1},
                {"business", Json::object()}};
}

// The members are taken by value and moved into the result. snapshot() passes the same list for
// two groups, and the copy made for the parameter keeps the first call from emptying it.
Json groupJson(qint64 id, const char *title, const char *role, Json members, bool approval = false)
{
    return Json{{"id", id},          {"title", title},        {"announcement", ""},
                {"role", role},      {"nickname", ""},        {"invite_approval", approval},
                {"mute_all", false}, {"members", std::move(members)}};
}

// Builds the parsed form directly, for rule tests that need neither service nor store. The name
// goes through UTF-8 because it may be Chinese, while roles are plain Latin-1 words.
GroupMember member(qint64 id, const char *role, bool silenced = false, const char *name = "成员")
{
    GroupMember m;
    m.id = id;
    m.name = QString::fromUtf8(name);
    m.role = QString::fromLatin1(role);
    m.silenced = silenced;
    return m;
}

// Changes a process-wide setting and does not put it back. Tests that switch to English rely on
// init() to restore Chinese before the next one.
void inLanguage(const char *tag)
{
    AppLocale::instance().setSystemLanguages({QString::fromLatin1(tag)});
}

} // namespace

// Qt Test runs the slots in declared order, and some request counts build on earlier slots. For
// example, immediateJoinRefreshesThenOpens expects two join requests, the first of them sent by
// approvalSendsARequestAndCloses, so run alone it would count one.
class TestGroups : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Declared after dir and so destroyed before it: the temporary folder outlasts the container
    // that was given a path inside it.
    test::SignInFixture f;
    std::shared_ptr<ChatDatabase> database;
    // The container holds this same object, so init() assigns a fresh value through the pointer.
    // Replacing the pointer would leave the pages talking to the old prompts.
    std::shared_ptr<ScriptedPrompts> prompts;
    std::shared_ptr<ScriptedNavigator> navigator;
    // The card's picture: capturePng needs a shown window.
    int captures = 0;
    // Read when a capture runs, not when the override is installed, so a test can switch to
    // failure after the container is set up.
    bool captureFails = false;

    // Counts over the whole log, which is not cleared between tests. The name must match in full,
    // so a request for a group code is not mixed up with one for "..._code_join".
    int requests(const char *operation) const
    {
        int n = 0;
        for (const fake::FakeRequest &r : f.service->log())
            n += r.operation == QLatin1String(operation) ? 1 : 0;
        return n;
    }
    // Writes the rows in one transaction, so a new directory is stored together with its groups.
    // It adds or replaces rows but removes none. The snapshot needs all three keys, because
    // reading a missing key of a const Json does not create it.
    void deliver(const Json &snapshot)
    {
        runTask(database->transaction([snapshot](ChatTransaction &t) {
            t.putValue(QStringLiteral("cache.directory"), compactJsonText(snapshot["directory"]));
            t.putValue(QStringLiteral("cache.contacts"), compactJsonText(snapshot["contacts"]));
            for (auto it = snapshot["groups"].begin(); it != snapshot["groups"].end(); ++it)
                t.putValue(QStringLiteral("cache.group.") + QString::fromStdString(it.key()), compactJsonText(it.value()));
        }));
    }
    // The fake's model after its last change, as the sync engine would store it.
    void deliverLatest() { deliver(fake::FakeDirectory::of(*f.service).snapshot); }
    Json snapshot()
    {
        // Three admins put this group at the limit, so 30003 cannot be promoted until one of them
        // steps down. 30004 starts out silenced.
        Json owned = Json::array({memberJson(kMe, "owner", "林晓"), memberJson(10002, "admin", "周一鸣"),
                                  memberJson(30001, "admin", "甲"), memberJson(30002, "admin", "乙"),
                                  memberJson(30003, "member", "丙"), memberJson(30004, "member", "丁", true)});
        // Leaving out the user, the others come in the order 10002, 30001, 30003. memberListRules
        // relies on this when it looks for 30003 in row 2.
        Json asAdmin = Json::array({memberJson(10002, "owner", "周一鸣"), memberJson(kMe, "admin", "林晓"),
                                    memberJson(30001, "admin", "甲"), memberJson(30003, "member", "丙")});
        Json asMember = Json::array({memberJson(10002, "owner", "周一鸣"), memberJson(kMe, "member", "林晓")});
        Json alone = Json::array({memberJson(kMe, "owner", "林晓")});
        Json outside = Json::array({memberJson(10002, "owner", "周一鸣"), memberJson(30001, "member", "甲")});
        Json groups = Json::object();
        groups[std::to_string(kOwned)] = groupJson(kOwned, "业主群", "owner", owned);
        groups[std::to_string(kAdmin)] = groupJson(kAdmin, "花店群", "admin", asAdmin);
        groups[std::to_string(kMember)] = groupJson(kMember, "跑团", "member", asMember);
        groups[std::to_string(kAlone)] = groupJson(kAlone, "我的群", "owner", alone);
        groups[std::to_string(kOutside)] = groupJson(kOutside, "羽毛球", "owner", outside);
        groups[std::to_string(kApproval)] = groupJson(kApproval, "宠物群", "owner", outside, true);
        // The counts are typed by hand and must agree with the member lists above: 6, 4, 2, 1, 2
        // and 2. Change both together.
        Json rooms = Json::array({roomJson(kOwned, "业主群", 6), roomJson(kAdmin, "花店群", 4),
                                  roomJson(kMember, "跑团", 2), roomJson(kAlone, "我的群", 1),
                                  roomJson(kOutside, "羽毛球", 2), roomJson(kApproval, "宠物群", 2)});
        Json people = Json{{"10002", {{"name", "周一鸣"}, {"avatar", ""}}}, {"30001", {{"name", "甲"}, {"avatar", ""}}}};
        // The remark differs from the name on purpose, so a test can tell which of the two a page
        // shows or searches.
        Json friends = Json::array({Json{{"id", 501}, {"peer_id", 10002}, {"name", "周一鸣"},
                                         {"remark", "一鸣（楼下花店）"}, {"status", 1}, {"room_id", 8001}}});
        return Json{{"type", "chat_directory_snapshot"},
                    {"version", 10},
                    {"directory", {{"rooms", rooms}, {"people", people}}},
                    {"contacts", Json::array({friends, Json::array()})},
                    {"groups", groups}};
    }
    // The whole model again, and the store to match.
    void reset()
    {
        // The order matters: deliverLatest() reads back what the fake holds, so the fresh model
        // has to be published first.
        fake::FakeDirectory::of(*f.service).publish(kMe, snapshot());
        deliverLatest();
    }
    // The caller owns the page and can destroy it while one of its tasks is still running, which
    // the tests about leaving a page depend on.
    template <typename State> std::unique_ptr<State> page()
    {
        return std::make_unique<State>(*f.container);
    }
    // Opens a member list for one job and returns it once it has left the loading state, so
    // callers can read rows or the empty text at once.
    std::unique_ptr<GroupMembersPageState> members(qint64 group, group_manage::MemberJob job)
    {
        auto p = page<GroupMembersPageState>();
        p->setJob(int(job));
        p->setGroupId(group);
        // On failure QTRY_VERIFY does a bare return, which would not compile in a function that
        // returns a pointer. The lambda gives it a void function to leave. After a timeout the
        // failure is recorded, but the page is still returned.
        [&] { QTRY_VERIFY(p->face().kind != AsyncFace::Loading); }();
        return p;
    }

private Q_SLOTS:
    void initTestCase()
    {
        inLanguage("zh-CN");
        QVERIFY(f.start());
        prompts = std::make_shared<ScriptedPrompts>();
        navigator = std::make_shared<ScriptedNavigator>();
        // The overrides go in before the account is bound and signed in, so whatever is built
        // during sign-in already gets the scripted prompts and navigator.
        f.container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        f.container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        // With a null socket and a null sync engine nothing is pushed into the store in the
        // background. Tests decide when a change arrives, and can look at the page before it does.
        f.container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        f.container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        // The counter goes up before the failure check, so failed captures count too. The throw
        // happens inside a coroutine, so the error is kept in the task and comes out where the
        // page awaits it.
        f.container->overrideWithValue(cardCaptureProvider, CardCapture([this](QPointer<QQuickItem>) -> QCoro::Task<QByteArray> {
                                           ++captures;
                                           if (captureFails)
                                               throw std::logic_error("Image is not ready");
                                           co_return QByteArray("png");
                                       }));
        bindAccountToSession(*f.container);
        f.signInTrusted(QStringLiteral("linxiao"));
        // The database is read after sign-in and waited for until ready, because reset() writes to
        // it straight away.
        database = f.container->read(chatDatabaseProvider);
        QVERIFY(database);
        runTask(database->ready());
        reset();
    }
    void cleanupTestCase()
    {
        // Closes dialogs that may still be waiting, then gives up the test's share of the database
        // while the fixture is still alive.
        prompts->dismissAll();
        database.reset();
    }
    void init()
    {
        // Runs before each test function and each data row. The router's location is not reset
        // here, so tests that depend on a starting place go there themselves.
        inLanguage("zh-CN");
        *prompts = ScriptedPrompts();
        navigator->pushed.clear();
        navigator->poppedToRoot = 0;
    }

    // ---- group state ------------------------------------------------------------------------

    void groupProviderFollowsItsOwnRow()
    {
        // Group 12's prefix also matches group 123.
        runTask(database->putValue(QStringLiteral("cache.group.123"), QStringLiteral(R"({"id":123,"title":"另一个群","role":"owner"})")));
        // Declared before the subscription, so it is destroyed after it and the callback cannot
        // write to a dead vector. Loading and error states carry no value and are skipped.
        std::vector<GroupDetails> seen;
        auto watch = f.container->listen(
            groupProvider(12), [&seen](const AsyncValue<GroupDetails> &v) {
                if (const GroupDetails *d = v.valueOrNull())
                    seen.push_back(*d);
            },
            true);
        QTRY_VERIFY(!seen.empty());
        // Without a row for 12 the provider still yields details: the requested id, the role
        // "member" and nothing else. Matching by prefix would show the owner role and title of 123
        // here.
        QCOMPARE(seen.back().id, 12);
        QCOMPARE(seen.back().role, QStringLiteral("member"));
        QVERIFY(seen.back().members.isEmpty() && seen.back().title.isEmpty());
        // A later row for 12 is delivered; 123 stays out of it.
        runTask(database->putValue(QStringLiteral("cache.group.12"),
                                   QStringLiteral(R"({"id":12,"title":"十二","role":"admin","members":[{"id":1,"name":"甲"}]})")));
        QTRY_COMPARE(seen.back().title, QStringLiteral("十二"));
        QCOMPARE(seen.back().id, 12);
        QCOMPARE(seen.back().role, QStringLiteral("admin"));
        QCOMPARE(seen.back().members.size(), 1);
    }

    void failedChangeReachesTheCaller()
    {
        // The co_return is not reached, but it makes the lambda a coroutine. Without it the
        // exception would leave at the call itself instead of through the awaited task, which is
        // the path under test.
        const auto fails = []() -> QCoro::Task<> {
            throw ApiException(QStringLiteral("CHAT_GROUP_FORBIDDEN"), QStringLiteral("不行"));
            co_return;
        };
        try {
            runTask(runGroupChange(*f.container, fails, kOwned));
            QFAIL("the change's error must reach the caller");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("CHAT_GROUP_FORBIDDEN"));
            QCOMPARE(e.message(), QStringLiteral("不行"));
        }
    }

    // ---- roles ------------------------------------------------------------------------------

    void silenceRules_data()
    {
        // An empty refusal means the change is allowed.
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("owner mutes an admin") << "owner" << "admin" << QString();
        QTest::newRow("owner mutes a member") << "owner" << "member" << QString();
        // The target's role is checked before the viewer's rights: an admin aiming at the owner
        // gets the text about the owner, not the one about admins.
        QTest::newRow("nobody mutes the owner") << "admin" << "owner" << QStringLiteral("不能禁言群主");
        QTest::newRow("owner, target owner") << "owner" << "owner" << QStringLiteral("不能禁言群主");
        QTest::newRow("admin mutes a member") << "admin" << "member" << QString();
        QTest::newRow("admin cannot mute an admin") << "admin" << "admin" << QStringLiteral("只有群主可以禁言群管理员");
        // A member aiming at another member gets the same text as an admin aiming at an admin,
        // although the target here is ordinary.
        QTest::newRow("member mutes nobody") << "member" << "member" << QStringLiteral("只有群主可以禁言群管理员");
    }
    void silenceRules()
    {
        QFETCH(QString, viewer);
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        // The temporary byte array lives until the end of the full expression, and member() copies
        // the text, so the pointer stays valid long enough.
        const auto why = group_manage::silenceRefusal(viewer, member(2, target.toLatin1().constData()));
        QCOMPARE(why.value_or(QString()), refusal);
    }

    void adminRules()
    {
        // Four entries: three admins and, at index 3, an ordinary member who stands for the
        // would-be fourth admin.
        const QList<GroupMember> three{member(2, "admin"), member(3, "admin"), member(4, "admin"), member(5, "member")};
        QCOMPARE(group_manage::adminCount(three), 3);
        QCOMPARE(group_manage::adminRefusal(three.at(3), 3).value_or(QString()), QStringLiteral("最多 3 位群管理员"));
        QVERIFY(!group_manage::adminRefusal(three.at(0), 3)); // removing an admin is always possible
        // The second argument is the number of admins now. With 2 the promotion makes three and is
        // allowed, with 3 it would make four and is refused.
        QVERIFY(!group_manage::adminRefusal(three.at(3), 2));
        inLanguage("en-US");
        // The same call answers in the new language, so the text is chosen when the rule runs.
        QCOMPARE(*group_manage::adminRefusal(three.at(3), 3), QStringLiteral("At most 3 admins"));
        QCOMPARE(group_manage::invitedBy(QString()), QStringLiteral("Invited by "));
        QCOMPARE(group_manage::roleLabel(member(2, "admin", true)), QStringLiteral("Admin · Muted"));
    }

    void namesAndSearch()
    {
        GroupDetails g;
        g.id = 1;
        GroupMember nick = member(2, "member", false, "王五");
        nick.nickname = QStringLiteral("小五");
        g.members = {member(kMe, "owner"), member(10002, "admin", false, "周一鸣"), nick, member(4, "member", false, "  ")};
        Contact friendOf;
        friendOf.peerId = 10002;
        friendOf.name = QStringLiteral("周一鸣");
        friendOf.remark = QStringLiteral("一鸣（楼下花店）");
        const QHash<qint64, Contact> friends = friendsByPeer({friendOf});
        // Four members go in and three come out, because the user's own entry is dropped.
        const QList<GroupMember> all = group_manage::candidates(g, kMe);
        QCOMPARE(all.size(), 3);
        // The three names show the order of choice: a friend's remark beats the name, a group
        // nickname beats the name, and a name of blanks falls back to the general word for a
        // member.
        QCOMPARE(group_manage::memberName(all.at(0), friends, g), QStringLiteral("一鸣（楼下花店）"));
        QCOMPARE(group_manage::memberName(all.at(1), friends, g), QStringLiteral("小五"));
        QCOMPARE(group_manage::memberName(all.at(2), friends, g), QStringLiteral("成员"));
        // The shown name is searched: the remark finds the friend, the plain name does not.
        QCOMPARE(group_manage::filterMembers(all, QStringLiteral("花店"), friends, g).size(), 1);
        QCOMPARE(group_manage::filterMembers(all, QStringLiteral("周一鸣"), friends, g).size(), 0);
        // The query is trimmed first. Blanks alone count as no filter and keep all three, and " 小五
        // " still finds its one member.
        QCOMPARE(group_manage::filterMembers(all, QStringLiteral("   "), friends, g).size(), 3);
        QCOMPARE(group_manage::filterMembers(all, QStringLiteral(" 小五 "), friends, g).size(), 1);
    }

    // ---- management page states -------------------------------------------------------------

    void memberSeesMuteEveryoneDisabled()
    {
        auto p = page<GroupManagePageState>();
        p->setGroupId(kMember);
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        QVERIFY(!p->canMuteAll());
        QVERIFY(!p->owner());
        // The task is called although the switch is disabled, to show that the page state itself
        // holds the request back and does not rely on the control.
        const int sent = requests("user@qel_chat_user_group_mute");
        runTask(p->changeMuteAll(true));
        QCOMPARE(requests("user@qel_chat_user_group_mute"), sent);
    }

    void muteEveryoneShowsTheStoredValue()
    {
        auto p = page<GroupManagePageState>();
        p->setGroupId(kOwned);
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        QVERIFY(p->owner() && p->canMuteAll());
        QCOMPARE(p->adminCountText(), QStringLiteral("3/3"));
        runTask(p->changeMuteAll(true));
        // An absolute count works here because the test before this one sends no mute request.
        QCOMPARE(requests("user@qel_chat_user_group_mute"), 1);
        // Taken by the service, not yet stored: the switch stays.
        QVERIFY(!p->muteAll());
        deliverLatest();
        QTRY_VERIFY(p->muteAll());
        runTask(p->changeInviteApproval(true));
        deliverLatest();
        QTRY_VERIFY(p->inviteApproval());
        reset();
    }

    void memberListRules()
    {
        // The admin list of a group with three admins: a fourth is refused, an admin can go.
        auto admins = members(kOwned, group_manage::MemberJob::Admin);
        // Checks the model's signals and indexes on each change while the test runs. Being
        // declared after the page, it is gone before the model is.
        QAbstractItemModelTester tester(admins->model());
        QCOMPARE(admins->model()->rowCount(), 5);
        // Retried because the remark comes from the contacts row, while members() waits only for
        // the page to stop loading.
        QTRY_COMPARE(admins->model()->index(0).data(GroupMembersModel::NameRole).toString(), QStringLiteral("一鸣（楼下花店）"));
        const int sent = requests("user@qel_chat_user_group_admin");
        // The refusal is decided on the page: a toast appears and the request count stays as it
        // was.
        runTask(admins->tapTask(30003));
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("最多 3 位群管理员")});
        QCOMPARE(requests("user@qel_chat_user_group_admin"), sent);
        // Taking the role away from an admin is sent even at the limit of three, since it lowers
        // the count.
        runTask(admins->tapTask(30002));
        QCOMPARE(requests("user@qel_chat_user_group_admin"), sent + 1);
        deliverLatest();
        QTRY_VERIFY(!admins->model()->index(3).data(GroupMembersModel::OnRole).toBool());
        QCOMPARE(admins->model()->index(3).data(GroupMembersModel::RoleLabelRole).toString(), QStringLiteral("普通成员"));
        reset();

        // An admin mutes ordinary members only.
        prompts->toasts.clear();
        auto silence = members(kAdmin, group_manage::MemberJob::Silence);
        runTask(silence->tapTask(10002));
        runTask(silence->tapTask(30001));
        // The extra parentheses keep the comma inside the braces from splitting the macro's
        // arguments. The toasts must come in the order of the two taps.
        QCOMPARE(prompts->toasts, (QStringList{QStringLiteral("不能禁言群主"), QStringLiteral("只有群主可以禁言群管理员")}));
        const int silenced = requests("user@qel_chat_user_group_silence");
        runTask(silence->tapTask(30003));
        QCOMPARE(requests("user@qel_chat_user_group_silence"), silenced + 1);
        deliverLatest();
        QTRY_COMPARE(silence->model()->index(2).data(GroupMembersModel::RoleLabelRole).toString(),
                     QStringLiteral("普通成员 · 已禁言"));
        reset();

        // Alone: nobody to list.
        auto alone = members(kAlone, group_manage::MemberJob::Transfer);
        QCOMPARE(alone->face().kind, AsyncFace::Empty);
        QCOMPARE(alone->emptyText(), QStringLiteral("群里还没有其他成员"));
        // A search without a match has its own text, different from that of a group with nobody
        // else in it.
        auto search = members(kOwned, group_manage::MemberJob::Silence);
        search->setQuery(QStringLiteral("没有这个人"));
        QCOMPARE(search->emptyText(), QStringLiteral("没有匹配的结果"));
    }

    void aRepublishedSnapshotKeepsItsPeople()
    {
        // A snapshot published without contacts, as the demo's chat list is: the first
        // republish adds them, which once cost the queued copy its people.
        Json bare = snapshot();
        bare.erase("contacts");
        fake::FakeDirectory::of(*f.service).publish(kMe, bare);
        Json queued;
        auto &parts = fake::FakePeople::of(*f.service).snapshotParts;
        // The hook copies the snapshot while republish() runs. It holds a reference to a local
        // variable, so it must be popped before the test returns.
        parts.push_back([&queued](std::int64_t, Json &s) { queued = s; });
        fake::FakeDirectory::of(*f.service).republish();
        parts.pop_back();
        // Reading a missing key of a non-const Json creates a null value, so lost people would
        // show up as a failed is_object() check and not as a crash.
        const Json &people = queued["directory"]["people"];
        QVERIFY(people.is_object());
        QCOMPARE(QString::fromStdString(people["10002"]["name"].get<std::string>()), QStringLiteral("周一鸣"));
        QCOMPARE(queued["contacts"].size(), std::size_t(2));
        reset();
    }

    void transferAsksAndCloses()
    {
        auto transfer = members(kOwned, group_manage::MemberJob::Transfer);
        QSignalSpy closed(transfer.get(), &GroupMembersPageState::closeRequested);
        // The answer is scripted before the task starts, so runTask() does not hang on an open
        // dialog.
        prompts->cancel();
        runTask(transfer->tapTask(30003));
        QCOMPARE(requests("user@qel_chat_user_group_transfer"), 0);
        QCOMPARE(prompts->dialogs.back().message, QStringLiteral("确定选择 丙 为新群主？你将自动放弃群主身份。"));
        prompts->confirm();
        runTask(transfer->tapTask(30003));
        QCOMPARE(requests("user@qel_chat_user_group_transfer"), 1);
        // The spy covers both taps, so a total of one also shows that the cancelled transfer did
        // not close the page.
        QCOMPARE(closed.size(), 1);
        reset();
    }

    void disbandConfirmedAfterLeavingSendsNothing()
    {
        auto p = page<GroupManagePageState>();
        p->setGroupId(kOwned);
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        // Started without waiting and without a scripted answer, so the task stops at the open
        // dialog and the page can be destroyed underneath it.
        auto started = test::start(p->disbandTask());
        QTRY_COMPARE(prompts->waitingDialogs(), 1);
        p.reset();
        prompts->confirm();
        // The task has to end even though its page is gone. Only then does a count of zero prove
        // that no request is still to come.
        QTRY_VERIFY(started->done);
        QCOMPARE(requests("user@qel_chat_user_group_dissolve"), 0);

        // Confirmed on the page: sent, and the chat pages are left.
        auto shown = page<GroupManagePageState>();
        shown->setGroupId(kAlone);
        QTRY_COMPARE(shown->face().kind, AsyncFace::Data);
        prompts->confirm();
        runTask(shown->disbandTask());
        QCOMPARE(requests("user@qel_chat_user_group_dissolve"), 1);
        QCOMPARE(navigator->poppedToRoot, 1);
        QCOMPARE(f.container->read(routerProvider)->location(), QStringLiteral("/chats"));
        reset();
    }

    void joinRequestsReloadAfterADecision()
    {
        // The demo's neighbours' group: two requests, one without an inviter.
        auto p = page<GroupInvitesPageState>();
        QAbstractItemModelTester tester(p->model());
        p->setGroupIdNumber(9001);
        p->start();
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        QCOMPARE(p->model()->rowCount(), 2);
        QCOMPARE(p->model()->index(0).data(GroupInvitesModel::InviteeNameRole).toString(), QStringLiteral("程浩"));
        QCOMPARE(p->model()->index(0).data(GroupInvitesModel::InviterLineRole).toString(), QStringLiteral("陈婉清 邀请"));
        // No delivery to the store follows a decision. The shorter list comes from the page asking
        // the service again.
        runTask(p->decideTask(701, true));
        QTRY_COMPARE(p->model()->rowCount(), 1);
        QCOMPARE(p->model()->index(0).data(GroupInvitesModel::InviteIdRole).toLongLong(), 702);
        runTask(p->decideTask(702, false));
        QTRY_COMPARE(p->face().kind, AsyncFace::Empty);
    }

    // ---- the card ---------------------------------------------------------------------------

    void cardTexts()
    {
        // Noon local time keeps the moment well inside the day, so turning the seconds back into a
        // date gives March 9.
        const qint64 end = QDateTime(QDate(2027, 3, 9), QTime(12, 0)).toSecsSinceEpoch();
        QCOMPARE(group_card::validityText(std::nullopt), QStringLiteral("该二维码长期有效"));
        QCOMPARE(group_card::validityText(end), QStringLiteral("该二维码 2027年3月9日 前有效"));
        QCOMPARE(group_card::cardTitle(QStringLiteral("业主群"), 6), QStringLiteral("业主群（6人）"));
        // A count of zero is left out of the title instead of being shown as zero people.
        QCOMPARE(group_card::cardTitle(QStringLiteral("业主群"), 0), QStringLiteral("业主群"));
        inLanguage("en-US");
        QCOMPARE(group_card::validityText(std::nullopt), QStringLiteral("This QR code does not expire"));
        QCOMPARE(group_card::validityText(end), QStringLiteral("Valid until Mar 9, 2027"));
        QCOMPARE(group_card::cardTitle(QStringLiteral("Owners"), 6), QStringLiteral("Owners (6)"));
    }

    void cardWithoutStoredDetails()
    {
        Room room;
        room.id = 77;
        room.title = QStringLiteral("新群");
        room.memberCount = 3;
        room.faces = {10002, 55555};
        RoomDirectory directory;
        directory.people.insert(10002, Person{QStringLiteral("周一鸣"), QStringLiteral("a.png")});
        GroupDetails fallback; // what groupProvider yields while nothing is stored
        fallback.id = 77;
        // The details have no title and no members, so the title, the count of 3 and the faces
        // come from the room. 55555 is not in the directory and keeps an empty name and picture.
        const group_card::CardFacts facts = group_card::cardFacts(room, &fallback, &directory);
        QCOMPARE(facts.title, QStringLiteral("新群"));
        QCOMPARE(facts.count, 3);
        QCOMPARE(facts.faces, (QList<MemberFace>{{10002, QStringLiteral("周一鸣"), QStringLiteral("a.png")}, {55555, {}, {}}}));
        GroupDetails stored = fallback;
        stored.title = QStringLiteral("存的");
        // Six stored members now outweigh the room's count of 3. The count becomes 6, while the
        // faces stop at 4.
        for (qint64 id = 1; id <= 6; ++id)
            stored.members.push_back(member(id, "member"));
        const group_card::CardFacts known = group_card::cardFacts(room, &stored, &directory);
        QCOMPARE(known.faces.size(), 4);
        QCOMPARE(known.count, 6);
        QCOMPARE(known.title, QStringLiteral("存的"));
    }

    void resetCodeReplacesTheCard()
    {
        auto p = page<GroupCardPageState>();
        p->setRoomId(kOwned);
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        QCOMPARE(p->title(), QStringLiteral("业主群（6人）"));
        QVERIFY(p->validity().startsWith(QStringLiteral("该二维码 ")));
        // Copied before the change, because the page's code is replaced by the new one and the old
        // token is needed for the lookup below.
        const QString old = p->code()->token;
        QCOMPARE(p->qrText(), groupShareUri(old).toString(QUrl::FullyEncoded));
        QCOMPARE(p->faces()->rowCount(), 4);
        // The value 0 picks the choice without an end date, as the validity text afterwards shows.
        prompts->chooseSheetValue(0);
        runTask(p->validityTask());
        QCOMPARE(prompts->sheets.back().title, QStringLiteral("重新设置后，之前的群二维码将失效"));
        QCOMPARE(p->validity(), QStringLiteral("该二维码长期有效"));
        QVERIFY(p->code()->token != old);
        QCOMPARE(requests("user@qel_chat_user_group_code"), 1); // no new request for the code
        // The old code no longer opens the group.
        try {
            runTask(f.container->read(mineRepositoryProvider)->lookupGroupCode(old));
            QFAIL("the old code must be refused");
        } catch (const ApiException &e) {
            QCOMPARE(e.code(), QStringLiteral("CHAT_GROUP_CODE_INVALID"));
        }
    }

    void shareAndSave()
    {
        auto p = page<GroupCardPageState>();
        p->setRoomId(kOwned);
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        const QString target = dir.filePath(QStringLiteral("saved.png"));
        // An empty choice plays the part of a cancelled file dialog.
        prompts->chooseFiles(QStringList());
        // The null item is fine here, because the capture override ignores its argument.
        runTask(p->saveTask(nullptr));
        QVERIFY(prompts->toasts.isEmpty()); // a cancelled dialog says nothing
        QCOMPARE(prompts->fileChoosers.back().suggestedName, QStringLiteral("group_qrcode.png"));
        prompts->chooseFiles({target});
        runTask(p->saveTask(nullptr));
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("已保存")});
        QFile saved(target);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), QByteArray("png"));
        // A failed capture: the share's own text.
        captureFails = true;
        auto again = page<GroupCardPageState>();
        again->setRoomId(kOwned);
        QTRY_COMPARE(again->face().kind, AsyncFace::Data);
        runTask(again->shareTask(nullptr, std::nullopt));
        QCOMPARE(prompts->toasts.back(), QStringLiteral("暂时无法分享图片，请稍后重试"));
        // Three tasks, three captures: the picture is taken even for the save that is then
        // cancelled, and the failed share is counted before it throws.
        QCOMPARE(captures, 3);
    }

    // ---- joining ----------------------------------------------------------------------------

    void joinedPreviewOpensTheChat()
    {
        auto p = page<GroupJoinPageState>();
        p->setCode(*fake::groupCodeOf(*f.service, kMember));
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        // The user is already in this group, so the button opens the chat. The task then goes
        // there without a join request.
        QCOMPARE(p->buttonLabel(), QStringLiteral("进入群聊"));
        QVERIFY(!p->approvalHint());
        runTask(p->actTask());
        QCOMPARE(requests("user@qel_chat_user_group_code_join"), 0);
        QCOMPARE(navigator->poppedToRoot, 1);
        QCOMPARE(f.container->read(routerProvider)->location(), QStringLiteral("/chats/%1").arg(kMember));
    }

    void approvalSendsARequestAndCloses()
    {
        auto p = page<GroupJoinPageState>();
        QSignalSpy closed(p.get(), &GroupJoinPageState::closeRequested);
        p->setCode(*fake::groupCodeOf(*f.service, kApproval));
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        QCOMPARE(p->buttonLabel(), QStringLiteral("申请加入群聊"));
        QVERIFY(p->approvalHint());
        QCOMPARE(p->sharerText(), QStringLiteral("来自 周一鸣 分享的群二维码"));
        QCOMPARE(p->title(), QStringLiteral("宠物群（2人）"));
        // Joining with approval on leaves the user outside, so the page reports the request and
        // closes without going to a chat.
        runTask(p->actTask());
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("已发送入群申请，等待群主或管理员确认")});
        QCOMPARE(closed.size(), 1);
        QCOMPARE(navigator->poppedToRoot, 0);
    }

    void immediateJoinRefreshesThenOpens()
    {
        // Starts away from the chats, so the location at the end can only come from the join.
        f.container->read(routerProvider)->go(QStringLiteral("/contacts"));
        auto p = page<GroupJoinPageState>();
        p->setCode(*fake::groupCodeOf(*f.service, kOutside));
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        QCOMPARE(p->buttonLabel(), QStringLiteral("加入群聊"));
        runTask(p->actTask());
        QCOMPARE(requests("user@qel_chat_user_group_code_join"), 2);
        QCOMPARE(f.container->read(routerProvider)->location(), QStringLiteral("/chats/%1").arg(kOutside));
        QVERIFY(prompts->toasts.isEmpty());
        // Takes the user out of the group again, because the next test joins the same one.
        reset();
    }

    void noNavigationWithoutARoomOrAPage()
    {
        f.container->read(routerProvider)->go(QStringLiteral("/contacts"));
        // Left while the join runs: nothing afterwards.
        auto p = page<GroupJoinPageState>();
        p->setCode(*fake::groupCodeOf(*f.service, kOutside));
        QTRY_COMPARE(p->face().kind, AsyncFace::Data);
        const int joins = requests("user@qel_chat_user_group_code_join");
        // The page is destroyed while the join is under way. The request still counts, but the
        // rest of the task must not touch the router or show a toast.
        auto started = test::start(p->actTask());
        p.reset();
        QTRY_VERIFY(started->done);
        QCOMPARE(requests("user@qel_chat_user_group_code_join"), joins + 1);
        QCOMPARE(f.container->read(routerProvider)->location(), QStringLiteral("/contacts"));
        QVERIFY(prompts->toasts.isEmpty());
        reset();

        // An answer without a room: the generic error, never "/chats/0".
        f.service->on(
            QStringLiteral("user@qel_chat_user_group_code_join"), [](const fake::FakeRequest &) { return Json{{"pending", false}}; },
            true);
        // The replaced handler answers without a room id. The page has to treat this as a failure,
        // since it has no chat to open.
        auto broken = page<GroupJoinPageState>();
        broken->setCode(*fake::groupCodeOf(*f.service, kOutside));
        QTRY_COMPARE(broken->face().kind, AsyncFace::Data);
        runTask(broken->actTask());
        QCOMPARE(prompts->toasts, QStringList{QStringLiteral("操作未完成，请稍后再试")});
        QCOMPARE(f.container->read(routerProvider)->location(), QStringLiteral("/contacts"));
        // The same rule called directly: a room id of 0 is an error, not a place to go.
        QVERIFY_THROWS_EXCEPTION(ApiException, group_card::chatRoomOf(0));
    }

    void failedLookupShowsItsText()
    {
        auto p = page<GroupJoinPageState>();
        // Setting the code starts the lookup without a further call, and a refused one ends in the
        // error state with its own text.
        p->setCode(QStringLiteral("0123456789abcdef0123456789abcdef"));
        QTRY_COMPARE(p->face().kind, AsyncFace::Error);
        QCOMPARE(p->failureText(), QStringLiteral("二维码已失效"));
    }
};

// Creates the application object and runs the slots. The moc output is included below because the
// Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestGroups)
#include "tst_groups.moc"
