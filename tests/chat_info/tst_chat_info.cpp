/*
 * Checks the chat details, report, chat record and transfer features at two levels: rule functions
 * called on hand-built values, and page state objects run against an in-process fake service and a
 * local database. Scripted prompts and a scripted navigator take the user's place, so a case sets
 * up the answers and then reads back the toasts, pushed pages and requests. Both the fake's model
 * and the local cache are filled from one JSON snapshot, since pages show the cache while requests
 * act on the fake. Account, database, fake and request log live for the whole run, so cases that
 * change the group publish a fresh snapshot at their end.
 */
#include "core/api/format_exception.h"
#include "data/bubble_texts.h"
#include "data/chat_transfer.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_providers.h"
#include "data/repository.h"
#include "handlers_repository.h"
#include "l10n/app_locale.h"
#include "l10n/app_localizations.h"
#include "pages/chat_info_page/chat_info_page_state.h"
#include "pages/chat_info_page/chat_info_rules.h"
#include "pages/chat_record_page/chat_record_rules.h"
#include "pages/chat_report_page/chat_report_page_state.h"
#include "pages/chat_report_page/chat_report_rules.h"
#include "pages/chat_transfer_page/chat_transfer_page_state.h"
#include "pages/chat_transfer_page/chat_transfer_rules.h"
#include "realtime/chat_sync.h"
#include "realtime/realtime_socket.h"
#include "router/app_routes.h"
#include "router/router.h"
#include "state/chat_providers.h"
#include "state/session.h"
#include "support/fake_sign_in.h"
#include "support/scripted_ui.h"
#include "support/test_support.h"
#include "ui/page_navigator.h"
#include "ui/person_opener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QSignalSpy>
// QCOMPARE over JSON values weighs every qCompare overload, qfloat16 among them.
#include <QFloat16>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;
using velmora::test::ScriptedNavigator;
using velmora::test::ScriptedPrompts;

namespace {

// The viewer's id in the rule cases and the account under which snapshots are published to the
// fake, so both levels agree on who "me" is.
constexpr qint64 kMe = 10001;
constexpr qint64 kGroup = 9100;
constexpr qint64 kFriendRoom = 8001;

// The name is built from the id, as in 成员20001, so members stay distinct without the caller naming
// them.
GroupMember member(qint64 id, const char *role = "member", bool silenced = false)
{
    GroupMember m;
    m.id = id;
    m.name = QStringLiteral("成员%1").arg(id);
    m.role = QString::fromLatin1(role);
    m.silenced = silenced;
    return m;
}

// Me, then `others` plain members; the viewer's role and the roles of the first members given.
GroupDetails group(const char *viewerRole, int others, QList<const char *> roles = {})
{
    // The viewer is at index 0 and the others follow with ids from 20001, so index i above 0 has
    // id 20000 + i. Roles past the end of the list become "member": group("member", 3, {"owner",
    // "admin"}) gives me, 20001 as owner, 20002 as admin and 20003 as a plain member. Cases that
    // pick a member or tile by index depend on this order.
    GroupDetails g;
    g.id = kGroup;
    g.title = QStringLiteral("业主群");
    g.role = QString::fromLatin1(viewerRole);
    g.members.push_back(member(kMe, viewerRole));
    for (int i = 0; i < others; ++i)
        g.members.push_back(member(20001 + i, i < roles.size() ? roles.at(i) : "member"));
    return g;
}

// The name goes through fromUtf8 because callers pass Chinese literals. Leaving out the remark
// keeps it unset, which is a different value from an empty remark.
Contact contact(qint64 id, qint64 peer, const char *name, std::optional<QString> remark = std::nullopt,
                std::optional<qint64> room = std::nullopt)
{
    Contact c;
    c.id = id;
    c.peerId = peer;
    c.name = QString::fromUtf8(name);
    c.remark = std::move(remark);
    c.roomId = room;
    c.status = 1;
    return c;
}

// Flattens the sections into one list in display order, so cases can ask whether a row exists
// without tying themselves to the section it sits in.
QStringList keysOf(const QList<InfoSectionValue> &sections)
{
    QStringList keys;
    for (const InfoSectionValue &s : sections)
        for (const InfoRowValue &r : s.rows)
            keys << r.key;
    return keys;
}

// A missing key yields a default row, not a failure. An expected empty text therefore also matches
// a row that is absent, so presence has to be checked through keysOf().
InfoRowValue rowOf(const QList<InfoSectionValue> &sections, const QString &key)
{
    for (const InfoSectionValue &s : sections)
        for (const InfoRowValue &r : s.rows)
            if (r.key == key)
                return r;
    return {};
}

// The sort id equals the message id and an empty body becomes 第 N 条, so both the order and the
// text of a stored message can be predicted from its id alone.
ChatEntry message(qint64 room, qint64 id, qint64 timestamp, QString body = {})
{
    ChatEntry e;
    e.entryKey = QStringLiteral("message:%1").arg(id);
    e.messageId = id;
    e.roomId = room;
    e.userId = 10002;
    e.senderName = QStringLiteral("周一鸣");
    e.kind = QStringLiteral("text");
    e.body = body.isEmpty() ? QStringLiteral("第 %1 条").arg(id) : body;
    e.timestamp = timestamp;
    e.sortId = id;
    return e;
}

// The nickname starts empty; snapshot() fills in the viewer's own afterwards.
Json memberJson(qint64 id, const char *role, const char *name)
{
    return Json{{"id", id}, {"name", name}, {"nickname", ""}, {"avatar", ""}, {"role", role}, {"silenced", false}};
}

} // namespace

// Qt Test runs the slots in the order they are declared, and some cases lean on that: the report
// case expects that no report has been made yet, and the messages stored by the picker case are
// still in the database when the transfer case counts entries.
class TestChatInfo : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    test::SignInFixture f;
    // The signed-in account's database, the same one the pages read through the container, so a
    // write made here reaches them.
    std::shared_ptr<ChatDatabase> database;
    // Shared with the container, which holds the same objects as the app's prompts and navigator.
    // Replacing these pointers instead of the objects' contents would cut the test off from what
    // the pages use.
    std::shared_ptr<ScriptedPrompts> prompts;
    std::shared_ptr<ScriptedNavigator> navigator;

    int requests(const char *operation) const
    {
        // Counts over the service's whole log, which the cases never clear. A case whose operation
        // may have run before takes the count first and compares the difference.
        int n = 0;
        for (const fake::FakeRequest &r : f.service->log())
            n += r.operation == QLatin1String(operation) ? 1 : 0;
        return n;
    }

    // What the sync engine writes for a snapshot, and the fake's model behind it.
    void deliver(const Json &snapshot)
    {
        // Puts the directory, the contacts and one entry per group, keyed by group id, in a single
        // transaction, so they land together. The snapshot is captured by value, so the write owns
        // its data.
        runTask(database->transaction([snapshot](ChatTransaction &t) {
            t.putValue(QStringLiteral("cache.directory"), compactJsonText(snapshot["directory"]));
            t.putValue(QStringLiteral("cache.contacts"), compactJsonText(snapshot["contacts"]));
            for (auto it = snapshot["groups"].begin(); it != snapshot["groups"].end(); ++it)
                t.putValue(QStringLiteral("cache.group.") + QString::fromStdString(it.key()), compactJsonText(it.value()));
        }));
    }
    void publish(const Json &snapshot)
    {
        // The fake comes first, then the cache. With deliver() alone the pages would show the new
        // group while a removal or a mute still acted on the fake's old one.
        fake::FakeDirectory::of(*f.service).publish(kMe, snapshot);
        deliver(snapshot);
    }
    // The demo account (admin) in group kGroup with the owner, A, B and C; the friend of room
    // kFriendRoom (remark set) and a non-friend room.
    Json snapshot(const char *myNickname = "")
    {
        // A room without a peer carries an explicit JSON null for peer_id instead of leaving the
        // field out.
        const auto room = [](qint64 id, const char *kind, const char *title, std::optional<qint64> peer) {
            return Json{{"id", id}, {"kind", kind}, {"title", title}, {"peer_id", peer ? Json(*peer) : Json(nullptr)},
                        {"member_count", 5}, {"interaction_epoch", 1}, {"business", Json::object()}};
        };
        Json rooms = Json::array({room(kGroup, "group", "业主群", std::nullopt), room(kFriendRoom, "", "周一鸣", 10002),
                                  room(8050, "", "路人", 10050), room(8000, "self", "文件传输助手", std::nullopt)});
        // The order counts: the member tiles follow it, so tile 0 is the viewer, 1 the owner and 2
        // to 4 the plain members 甲, 乙 and 丙.
        Json members = Json::array({memberJson(kMe, "admin", "林晓"), memberJson(10002, "owner", "周一鸣"),
                                    memberJson(30001, "member", "甲"), memberJson(30002, "member", "乙"),
                                    memberJson(30003, "member", "丙")});
        // The viewer's nickname stands in two places, the member entry and the group details, and
        // both have to carry the same text.
        members[0]["nickname"] = myNickname;
        Json details{{"id", kGroup}, {"title", "业主群"}, {"announcement", ""}, {"role", "admin"},
                     {"nickname", myNickname}, {"members", members}};
        // The only friend is 10002, who also owns the group. That leaves nobody to invite, which
        // the invite case needs. The contacts value is a pair of lists, of which the second stays
        // empty here.
        Json friends = Json::array({Json{{"id", 501}, {"peer_id", 10002}, {"name", "周一鸣"},
                                         {"remark", "一鸣（楼下花店）"}, {"status", 1}, {"room_id", kFriendRoom}}});
        return Json{{"type", "chat_directory_snapshot"},
                    {"version", 10},
                    {"directory", {{"rooms", rooms}, {"people", Json::object()}}},
                    {"contacts", Json::array({friends, Json::array()})},
                    {"groups", {{std::to_string(kGroup), details}}}};
    }
    std::unique_ptr<ChatInfoPageState> openInfo(qint64 room)
    {
        // Loading is asynchronous, so a page is handed out only after waiting for its data, and
        // for a group also for the group details; the tiles and group rows are read straight
        // afterwards.
        auto page = std::make_unique<ChatInfoPageState>(*f.container);
        page->setRoomId(room);
        const bool group = room == kGroup;
        // QTRY_VERIFY returns from the enclosing function without a value when it fails, which a
        // function returning a pointer cannot do. The lambda takes that return, so after a timeout
        // the failure is recorded and the page is still returned.
        [&] { QTRY_VERIFY(page->face().kind == AsyncFace::Data && (!group || page->hasGroup())); }();
        return page;
    }

private Q_SLOTS:
    // The overrides come before the sign-in, so whatever is built for the account picks up the
    // scripted objects. The database is read after the sign-in and must be ready before the first
    // snapshot is written into it.
    void initTestCase()
    {
        // Expected texts in the cases are Chinese, so the language is fixed here and does not
        // depend on the machine running the test.
        AppLocale::instance().setSystemLanguages({QStringLiteral("zh-CN")});
        QVERIFY(f.start());
        prompts = std::make_shared<ScriptedPrompts>();
        navigator = std::make_shared<ScriptedNavigator>();
        f.container->overrideWithValue(promptsProvider, std::shared_ptr<Prompts>(prompts));
        f.container->overrideWithValue(navigatorProvider, std::shared_ptr<Navigator>(navigator));
        f.container->overrideWithValue(accountSupportFolderProvider, dir.filePath(QStringLiteral("support")));
        // The socket and the sync engine are replaced by null pointers; deliver() does the cache
        // writes that the engine would otherwise do.
        f.container->overrideWithValue(realtimeSocketProvider, std::shared_ptr<RealtimeSocket>());
        f.container->overrideWithValue(chatSyncProvider, std::shared_ptr<ChatSync>());
        bindAccountToSession(*f.container);
        f.signInTrusted(QStringLiteral("linxiao"));
        database = f.container->read(chatDatabaseProvider);
        QVERIFY(database);
        runTask(database->ready());
        publish(snapshot());
    }
    void cleanupTestCase()
    {
        // Gives up the test's own share of the database while the fixture and the temporary folder
        // still exist.
        database.reset();
    }
    // Runs before each case and each data row. The prompts are reset by assignment into the same
    // object, because the container keeps its pointer to it; answers left unused by one case
    // cannot reach the next.
    void init()
    {
        *prompts = ScriptedPrompts();
        navigator->pushed.clear();
        navigator->poppedToRoot = 0;
    }

    // ---- the rows ---------------------------------------------------------------------------

    void infoRows_data()
    {
        // An empty kind is a chat with one other person, and friendRoom decides whether a contact
        // is passed along with the room. The subtitle is the one expected on the participant row,
        // so it has no bearing on the "self" row.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("friendRoom");
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("own room: the notice, no way out")
            << "self" << false << QString() << QStringList{"selfNotice"} << QStringList{"leave", "unfriend", "participant"}
            << QString();
        QTest::newRow("not a friend: no remark, no removal")
            << "" << false << QString() << QStringList{"participant", "pinned"} << QStringList{"remark", "unfriend"}
            << QString();
        QTest::newRow("remark equal to the name: no nickname line")
            << "" << true << QStringLiteral("周一鸣") << QStringList{"remark", "unfriend"} << QStringList{} << QString();
        // The nickname line appears only if the remark differs from the name: 周一鸣 remarked as 周一鸣
        // shows nothing extra, while the remark 一鸣 brings up 昵称：周一鸣.
        QTest::newRow("a remark: the name as nickname")
            << "" << true << QStringLiteral("一鸣") << QStringList{"remark", "unfriend"} << QStringList{}
            << QStringLiteral("昵称：周一鸣");
    }
    void infoRows()
    {
        QFETCH(QString, kind);
        QFETCH(bool, friendRoom);
        QFETCH(QString, remark);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(QString, subtitle);
        Room room;
        room.id = 7;
        room.kind = kind;
        room.title = QStringLiteral("周一鸣");
        std::optional<Contact> c;
        if (friendRoom)
            c = contact(1, 10002, "周一鸣", remark, 7);
        // The null pointer stands for the group details, which a room that is not a group does not
        // have.
        const QList<InfoSectionValue> sections = chat_info::infoSections({room, nullptr, c, QStringLiteral("林晓")});
        const QStringList keys = keysOf(sections);
        for (const QString &k : present)
            QVERIFY2(keys.contains(k), qPrintable(k));
        for (const QString &k : absent)
            QVERIFY2(!keys.contains(k), qPrintable(k));
        // The own room has no participant row to look at, so the subtitle is compared just for
        // chats with another person.
        if (kind.isEmpty())
            QCOMPARE(rowOf(sections, QStringLiteral("participant")).subtitle, subtitle);
    }

    void memberGrid_data()
    {
        // The viewer counts as a member too, so 17 others make 18. That is the most the folded
        // grid shows: with 19 members it still has 18 member tiles, and the toggle names the full
        // count.
        QTest::addColumn<int>("others");
        QTest::addColumn<bool>("showAll");
        QTest::addColumn<int>("memberTiles");
        QTest::addColumn<QString>("toggle");
        QTest::newRow("18 members: all, no toggle") << 17 << false << 18 << QString();
        QTest::newRow("19 members: 18 and the count") << 18 << false << 18 << QStringLiteral("查看全部群成员（19）");
        QTest::newRow("19 members, all shown") << 18 << true << 19 << QStringLiteral("收起");
    }
    void memberGrid()
    {
        QFETCH(int, others);
        QFETCH(bool, showAll);
        QFETCH(int, memberTiles);
        QFETCH(QString, toggle);
        const chat_info::GroupSection s = chat_info::groupSection(group("admin", others), kMe, {}, showAll);
        // Only member tiles are counted, as the grid also carries the invite and remove tiles.
        const auto members = std::count_if(s.tiles.cbegin(), s.tiles.cend(),
                                           [](const MemberTileValue &t) { return t.kind == MemberTileValue::Kind::Member; });
        QCOMPARE(int(members), memberTiles);
        // The invite tile stands directly behind the last member tile shown, folded or not, so its
        // index equals the number of member tiles.
        QCOMPARE(s.tiles.at(memberTiles).kind, MemberTileValue::Kind::Invite);
        QCOMPARE(s.toggleText, toggle);
    }

    void plainMember()
    {
        // Gives me, an owner, an admin and a plain member in that order, hence the owner's caption
        // at tile 1 and the admin's at tile 2.
        const chat_info::GroupSection s = chat_info::groupSection(group("member", 3, {"owner", "admin"}), kMe, {}, false);
        QCOMPARE(s.tiles.last().kind, MemberTileValue::Kind::Invite); // no remove tile
        QCOMPARE(s.tiles.at(1).caption, QStringLiteral("群主"));
        QCOMPARE(s.tiles.at(2).caption, QStringLiteral("群管理员"));
        const InfoRowValue name = rowOf(s.sections, QStringLiteral("groupName"));
        // A plain member sees the group name as a bare value that cannot be tapped; the
        // announcement row likewise stays visible but closed to taps, with 未设置 while it is empty.
        QCOMPARE(name.kind, InfoRowValue::Kind::PlainValue);
        QVERIFY(!name.tappable);
        const InfoRowValue announcement = rowOf(s.sections, QStringLiteral("announcement"));
        QCOMPARE(announcement.subtitle, QStringLiteral("未设置"));
        QVERIFY(!announcement.tappable);
        QVERIFY(!keysOf(s.sections).contains(QStringLiteral("groupManage")));
        QCOMPARE(chat_info::groupSection(group("admin", 1), kMe, {}, false).sections.size(), 2);
    }

    void joinRequests_data()
    {
        // The row shows if approval is on or if requests are still waiting, so turning approval
        // off does not hide the 3 already there. The badge is empty at zero and caps at 99+, as
        // with 120.
        QTest::addColumn<bool>("approval");
        QTest::addColumn<int>("pending");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("badge");
        QTest::newRow("approval on, none waiting: no badge") << true << 0 << true << QString();
        QTest::newRow("approval off, 3 waiting") << false << 3 << true << QStringLiteral("3");
        QTest::newRow("120 waiting") << false << 120 << true << QStringLiteral("99+");
        QTest::newRow("approval off, none") << false << 0 << false << QString();
    }
    void joinRequests()
    {
        QFETCH(bool, approval);
        QFETCH(int, pending);
        QFETCH(bool, shown);
        QFETCH(QString, badge);
        GroupDetails g = group("owner", 2);
        g.inviteApproval = approval;
        g.pendingInvites = pending;
        const chat_info::GroupSection s = chat_info::groupSection(g, kMe, {}, false);
        QCOMPARE(keysOf(s.sections).contains(QStringLiteral("groupInvites")), shown);
        // In the last data row the entry is absent, and rowOf() then returns a default row whose
        // empty badge matches the expected one.
        QCOMPARE(rowOf(s.sections, QStringLiteral("groupInvites")).badge, badge);
    }

    void memberActions_data()
    {
        using K = chat_info::MemberAction::Kind;
        // The kinds are kept as plain ints in a list that is compared as a whole, so the order of
        // the menu entries is checked along with their presence.
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<int>("target"); // index into the members
        QTest::addColumn<QList<int>>("kinds");
        // Members: me, an owner or admin, two admins, a plain member.
        QTest::newRow("admin on a member: mute and remove") << "admin" << 4 << QList<int>{int(K::Mute), int(K::Remove)};
        QTest::newRow("admin on an admin: nothing") << "admin" << 2 << QList<int>{};
        // An owner may demote an admin as well as mute, remove or hand the group over; an admin
        // facing another admin gets an empty menu.
        QTest::newRow("owner on an admin")
            << "owner" << 2 << QList<int>{int(K::RemoveAdmin), int(K::Mute), int(K::Transfer), int(K::Remove)};
        // The members at index 1 to 3 are admins already, so the plain member at index 4 is not
        // offered promotion.
        QTest::newRow("owner, 3 admins: no fourth")
            << "owner" << 4 << QList<int>{int(K::Mute), int(K::Transfer), int(K::Remove)};
        QTest::newRow("own tile: no actions") << "owner" << 0 << QList<int>{};
    }
    void memberActions()
    {
        QFETCH(QString, viewer);
        QFETCH(int, target);
        QFETCH(QList<int>, kinds);
        const bool owner = viewer == QLatin1String("owner");
        // Builds five members with three admins among them in either case: for an owner, the
        // members at 1 to 3; for an admin, the viewer plus those at 2 and 3, with the owner at 1.
        // Index 4 is a plain member both times.
        GroupDetails g = group(owner ? "owner" : "admin", 4, {owner ? "admin" : "owner", "admin", "admin", "member"});
        QList<int> got;
        for (const auto &a : chat_info::memberActions(kMe, g.members.at(target), g))
            got << int(a.kind);
        QCOMPARE(got, kinds);
    }

    // Friends 20001 and 20002 have the ids that group() gives its first two members, so nobody is
    // left to invite. Friend 40000 is outside the group and is listed under the remark 老丁, not the
    // name 丁.
    void candidates()
    {
        GroupDetails g = group("member", 2);
        g.inviteApproval = true;
        const QList<Contact> friends{contact(1, 20001, "甲"), contact(2, 20002, "乙", QStringLiteral("小乙"))};
        QVERIFY(chat_info::inviteCandidates(g, friends).empty());
        // With approval on, an invitation from a plain member comes with a note.
        QVERIFY(chat_info::inviteNote(g).has_value());
        const auto more = chat_info::inviteCandidates(g, {contact(3, 40000, "丁", QStringLiteral("老丁"))});
        QCOMPARE(more, (std::vector<PeopleCandidate>{{QString(), 40000, QStringLiteral("老丁")}}));
    }

    // ---- the page over the fake service -----------------------------------------------------

    void groupNickname()
    {
        // With no group nickname set, the row falls back to the account name 林晓, but the prompt
        // must open empty; prefilling the fallback would turn it into a real nickname on
        // confirming. Submitting the unchanged empty text sends no request.
        auto page = openInfo(kGroup);
        QCOMPARE(page->title(), QStringLiteral("群聊详情（5）"));
        QCOMPARE(rowOf(page->sections(), QStringLiteral("groupNickname")).value, QStringLiteral("林晓"));
        prompts->submitPrompt(QString());
        runTask(page->openRow(QStringLiteral("groupNickname")));
        QCOMPARE(prompts->prompts.back().initial, QString());
        QCOMPARE(requests("user@qel_chat_user_group_nickname"), 0);
    }

    // Unlike the group nickname, a remark is sent even when the submitted text equals the stored
    // one: the request count rises by one and no toast appears.
    void remarkSentUnchanged()
    {
        auto page = openInfo(kFriendRoom);
        QCOMPARE(rowOf(page->sections(), QStringLiteral("participant")).subtitle, QStringLiteral("昵称：周一鸣"));
        const int before = requests("user@qel_chat_user_remark");
        prompts->submitPrompt(QStringLiteral("一鸣（楼下花店）"));
        runTask(page->openRow(QStringLiteral("remark")));
        QCOMPARE(requests("user@qel_chat_user_remark"), before + 1);
        QVERIFY(prompts->toasts.isEmpty());
    }

    void inviteEveryoneIn()
    {
        auto page = openInfo(kGroup);
        // The viewer is an admin, so there are 5 member tiles, then invite, then remove: 7 in all,
        // with invite at index 5.
        const int invite = int(page->tiles().size()) - 2; // the invite tile, then remove
        QCOMPARE(page->tiles().at(invite).kind, MemberTileValue::Kind::Invite);
        // No value means the picker was cancelled. It is opened all the same, with an empty
        // candidate list and a text saying why.
        prompts->pickPeople(std::nullopt);
        runTask(page->openTile(invite));
        QVERIFY(prompts->peoplePicks.back().candidates.empty());
        QCOMPARE(*prompts->peoplePicks.back().emptyText, QStringLiteral("好友都已在群里"));
    }

    void removalsStopAtTheFirstFailure()
    {
        // The page is opened before 乙 is removed behind its back, so it still lists 乙 and lets the
        // picker's answer include that member.
        auto page = openInfo(kGroup);
        // B was removed elsewhere meanwhile: its removal fails, C is never tried.
        runTask(f.container->read(repositoryProvider)->removeMember(kGroup, 30002));
        // Counted after the direct removal, so the difference covers only the page's own requests:
        // 30001 succeeds, 30002 fails and 30003 is not sent, which makes 2.
        const int removals = requests("user@qel_chat_user_group_remove");
        prompts->pickPeople(PeoplePickResult{{30001, 30002, 30003}, {}});
        prompts->confirm();
        runTask(page->openTile(int(page->tiles().size()) - 1));
        QVERIFY(prompts->peoplePicks.back().danger);
        QCOMPARE(requests("user@qel_chat_user_group_remove"), removals + 2);
        QCOMPARE(prompts->toasts.size(), 1);
        const Json &members = fake::FakeDirectory::of(*f.service).snapshot["groups"][std::to_string(kGroup)]["members"];
        QStringList left;
        for (const Json &m : members)
            left << QString::number(jsonInt(m["id"]));
        // The direct removal and the one successful request took out 乙 and 甲; 丙 staying in shows
        // that the run stopped at the failure.
        QCOMPARE(left, (QStringList{"10001", "10002", "30003"}));
        // The refresh after the failure shows the service's state once it arrives.
        deliver(fake::FakeDirectory::of(*f.service).snapshot);
        QTRY_COMPARE(page->title(), QStringLiteral("群聊详情（3）"));
        publish(snapshot()); // the next cases start from the whole group again
    }

    void leavingEndsOnTheChatList()
    {
        auto page = openInfo(kGroup);
        prompts->confirm();
        runTask(page->openRow(QStringLiteral("leave")));
        // Leaving has to clear the pages stacked on top as well as move the route; otherwise the
        // details of a group already left would remain in view.
        QCOMPARE(navigator->poppedToRoot, 1);
        QCOMPARE(f.container->read(routerProvider)->location(), QStringLiteral("/chats"));
        publish(snapshot());
    }

    // A member's tile opens the member's person page (whose own menu holds "举报") with the
    // viewer's actions on that member, run on this page after the person page closed; the
    // viewer's own tile and the chat partner's row open it with none.
    void tilesOpenThePersonPage()
    {
        auto page = openInfo(kGroup);
        // Reads the arguments of the page pushed last, so it has to be called after the push it is
        // meant to inspect.
        const auto argsOf = [&]() -> PersonPageArgs * {
            return qobject_cast<PersonPageArgs *>(navigator->pushed.back().properties.value("args").value<QObject *>());
        };
        const size_t before = navigator->pushed.size();
        // Started without waiting for its end, because the task stays open until the person page
        // closes; running it to completion here would wait for a back() that comes later.
        auto opening = test::start(page->openTile(2)); // 甲, a plain member
        QCOMPARE(navigator->pushed.size(), before + 1);
        PersonPageArgs *args = argsOf();
        QVERIFY(args);
        QCOMPARE(args->userId, 30001);
        QVERIFY(args->group && args->group->id == kGroup);
        QStringList labels;
        for (const PersonAction &a : args->actions)
            labels << a.label;
        // The viewer is an admin and 甲 a plain member, so the menu holds mute and remove, as in
        // the rule case for that pairing.
        QCOMPARE(labels, (QStringList{"禁言", "移出"}));
        const int silences = requests("user@qel_chat_user_group_silence");
        // Copied out while the arguments are at hand, since it is called after the person page has
        // closed and once more after the details page is destroyed.
        const auto run = args->actions.front().run;
        navigator->back(); // the person page closes, then starts the action
        QTRY_VERIFY(opening->done);
        runTask(run());
        QCOMPARE(requests("user@qel_chat_user_group_silence"), silences + 1);
        // Once this page is gone, an action started late does nothing.
        page.reset();
        runTask(run());
        QCOMPARE(requests("user@qel_chat_user_group_silence"), silences + 1);

        page = openInfo(kGroup);
        // The viewer's tile is looked up by id; the kind is checked too, because the invite and
        // remove tiles are in the same list.
        int own = -1;
        for (int i = 0; i < page->tiles().size(); ++i)
            if (page->tiles().at(i).kind == MemberTileValue::Kind::Member && qint64(page->tiles().at(i).userId) == kMe)
                own = i;
        QVERIFY(own >= 0);
        opening = test::start(page->openTile(own));
        QCOMPARE(argsOf()->userId, kMe);
        QVERIFY(argsOf()->actions.empty());
        navigator->back();
        QTRY_VERIFY(opening->done);

        auto partner = openInfo(kFriendRoom);
        opening = test::start(partner->openRow(QStringLiteral("participant")));
        QCOMPARE(argsOf()->userId, 10002);
        // The name passed on is the person's own, although this friend has a remark.
        QCOMPARE(argsOf()->name, QStringLiteral("周一鸣"));
        QVERIFY(argsOf()->actions.empty() && !argsOf()->group);
        navigator->back();
        QTRY_VERIFY(opening->done);
        // The mute above changed the group in the fake, so the unmuted one is put back.
        publish(snapshot());
    }

    // ---- reports ----------------------------------------------------------------------------

    void reportBody()
    {
        // The whole text is compared, so field order counts too. The reason is trimmed, and
        // without evidence the ids are 0 and an empty list while the fields themselves stay in the
        // body.
        const Json none = chat_report::reportBody(42, 0, {}, QStringLiteral("  骚扰 "), QStringLiteral("k"));
        QCOMPARE(QString::fromStdString(none.dump()),
                 QStringLiteral(R"({"peer_id":42,"room_id":0,"message_id":0,"message_ids":[],"reason":"骚扰","evidence":"","request_key":"k"})"));
        const QString big(3000, QLatin1Char('x'));
        // Two previews of 3000 characters do not both fit: the evidence text holds the first one
        // whole and nothing of the second, yet both ids are still sent. The single message_id is
        // the first of them.
        const Json two = chat_report::reportBody(42, 7, {{5, big}, {6, big}}, QStringLiteral("r"), QStringLiteral("k"));
        QCOMPARE(jsonText(two["evidence"]), big);
        QCOMPARE(two["message_ids"], Json::array({5, 6}));
        QCOMPARE(jsonInt(two["message_id"]), 5);
    }

    void pickerTapsAndDone()
    {
        // The messages are one minute apart with rising ids, so 150 is the newest and the 100
        // offered are 51 to 150.
        runTask(database->transaction([](ChatTransaction &t) {
            for (int i = 1; i <= 150; ++i)
                t.putEntry(message(kFriendRoom, i, 1'765'000'000 + i * 60), false, true);
        }));
        EvidencePickerState picker(*f.container);
        // Message 1 is older than the 100 the store offers.
        runTask(picker.load(kFriendRoom, {1}));
        QCOMPARE(picker.candidates().size(), 100);
        // Message 1 is already selected and the limit is 20, so of the 21 taps from 150 down to
        // 130 only the first 19 count; 131 and 130 are refused.
        for (int i = 0; i < 21; ++i)
            picker.toggle(double(150 - i));
        QCOMPARE(picker.selected().size(), 20);
        const QList<chat_report::Evidence> result = picker.result();
        QCOMPARE(result.size(), 19); // 1 is gone: not among the candidates
        QCOMPARE(result.first().id, 150);
        QCOMPARE(result.first().preview, QStringLiteral("周一鸣: 第 150 条"));
    }

    void reportRetrySendsTheSameBody()
    {
        ChatReportPageState page(*f.container);
        page.setUp(10002, kFriendRoom, 0, QString());
        QSignalSpy closed(&page, &ChatReportPageState::closeRequested);
        // With no reason given, the page shows an error and sends nothing, which the count of 0
        // reports below confirms.
        runTask(page.submitReport());
        QCOMPARE(page.errorText(), QStringLiteral("请说明举报原因"));
        fake::FakeDirectory &fake = fake::FakeDirectory::of(*f.service);
        const int before = int(fake.reports.size());
        QCOMPARE(before, 0);

        page.setReason(QStringLiteral("发广告"));
        page.setEvidence({{7, QStringLiteral("周一鸣: 买吗")}});
        // Makes the first attempt fail. The fake still records its body, so two reports are on
        // record after the retry and can be compared.
        fake.failReports = 1;
        runTask(page.submitReport());
        QCOMPARE(prompts->toasts.size(), 1);
        // After a failed send the form is locked: the new reason and the removal of the evidence
        // are ignored. The retry thus repeats the first body, including its request_key, which
        // lets a service tell a repeat from a second report.
        QVERIFY(!page.editable());
        page.setReason(QStringLiteral("改了"));
        page.removeEvidence(7);
        QCOMPARE(page.evidence().size(), 1);
        runTask(page.submitReport());
        QCOMPARE(fake.reports.size(), 2);
        QCOMPARE(fake.reports.at(0).dump(), fake.reports.at(1).dump());
        QCOMPARE(jsonText(fake.reports.at(1)["reason"]), QStringLiteral("发广告"));
        // The failed attempt must leave the page open, so exactly one close request is expected
        // after both attempts.
        QCOMPARE(closed.count(), 1);
        QCOMPARE(prompts->toasts.last(), QStringLiteral("举报已提交，平台将核查处理"));
    }

    // ---- records ----------------------------------------------------------------------------

    void recordRows()
    {
        // One item each for a nested record, a file with no text, and text that looks like markup.
        // Item times are in seconds, while the current time passed to recordRows() is in
        // milliseconds.
        const Json card = parseJson(QByteArray(R"({"type":"record","title":"t","items":[
            {"name":"甲","kind":"record","text":"筹备组","time":1765000000},
            {"name":"乙","kind":"file","text":"","time":1765000060},
            {"name":"<b>丙</b>","kind":"text","text":"<img src=x>","time":1765000120}]})"));
        const std::optional<ChatRecord> record = ChatRecord::tryParse(card);
        QVERIFY(record);
        const auto rows = chat_record::recordRows(AppLocalizationsZh(), QStringLiteral("zh-CN"), *record,
                                                  1'765'000'200'000);
        QCOMPARE(rows.size(), 3);
        // A nested record gets its label in front of its text; a file without text shows the label
        // alone.
        QCOMPARE(rows.at(0).text, QStringLiteral("[聊天记录] 筹备组"));
        QCOMPARE(rows.at(1).text, QStringLiteral("[文件]"));
        QCOMPARE(rows.at(2).text, QStringLiteral("<img src=x>")); // shown as plain text
    }

    // ---- transfer ---------------------------------------------------------------------------

    void passwordLength_data()
    {
        // The limit is 12 characters, counted as the user sees them. The trailing space counts,
        // giving 12. Ten letters and an emoji are 11 characters, although QString stores the emoji
        // as two units and reports a length of 12, so the password is refused.
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("11 letters and a space") << QStringLiteral("abcdefghijk ") << true;
        QTest::newRow("10 letters and an emoji") << QStringLiteral("abcdefghij😀") << false;
        QTest::newRow("12 Chinese characters") << QStringLiteral("一二三四五六七八九十百千") << true;
    }
    void passwordLength()
    {
        QFETCH(QString, password);
        QFETCH(bool, accepted);
        QCOMPARE(chat_transfer::passwordLongEnough(password), accepted);
        ChatTransferPageState page(*f.container);
        page.setPassword(password);
        prompts->chooseFiles(QStringList()); // where to save the export: cancelled
        runTask(page.run(false), 60000);
        // The toast appears exactly when the password is refused, and the file chooser opens only
        // for an accepted one, so nobody picks a target for an export that cannot start.
        QCOMPARE(prompts->toasts.contains(QStringLiteral("迁移密码（至少12位）")), !accepted);
        if (accepted) // the export asks where to save; cancelled
            QCOMPARE(prompts->fileChoosers.size(), size_t(1));
        *prompts = ScriptedPrompts();
    }

    void transferImport()
    {
        const QString folder = f.container->read(accountFolderProvider)->path();
        // Lists the folder afresh on each call, so every check sees the files as they are at that
        // moment.
        const auto staging = [&] {
            return QDir(folder).entryList({QStringLiteral("transfer-input-*")}, QDir::Files);
        };
        // A staging copy that a crash left behind goes when the page opens.
        QFile leftover(QDir(folder).filePath(QStringLiteral("transfer-input-1.qxchat")));
        QVERIFY(leftover.open(QIODevice::WriteOnly));
        leftover.close();
        // Constructing the page is what clears old staging copies; no import has to be started for
        // that.
        ChatTransferPageState page(*f.container);
        QVERIFY(staging().isEmpty());

        page.setPassword(QStringLiteral("correct horse battery"));
        // An empty list cancels the choice of where to save. The export has been written by then
        // and stays at exportedPath(), which the imports below use as their input.
        prompts->chooseFiles(QStringList());
        runTask(page.run(false));
        const QString exported = page.exportedPath();
        QVERIFY(QFile::exists(exported));
        const qsizetype entries = runTask(database->searchEntries(kFriendRoom, {})).size();

        page.setPassword(QStringLiteral("wrong password here"));
        // run(true) imports and run(false) exports. This one is started without waiting, so the
        // state can be checked on both sides of the file choice: leaving is allowed while the
        // chooser is open and refused once a file is picked.
        auto running = test::start(page.run(true));
        QVERIFY(page.mayLeave());
        prompts->chooseFiles(QStringList{exported});
        QVERIFY(!page.mayLeave()); // busy: back is refused
        QTRY_VERIFY_WITH_TIMEOUT(running->done, 60000);
        QVERIFY(page.mayLeave());
        QCOMPARE(prompts->toasts.last(), QStringLiteral("密码不正确、文件损坏或账号不匹配"));
        QVERIFY(staging().isEmpty());
        // A wrong password must leave the stored messages as they were, so the count has to equal
        // the one taken before the attempt.
        QCOMPARE(runTask(database->searchEntries(kFriendRoom, {})).size(), entries);

        // Past the cap the copy stops and leaves nothing.
        page.setPassword(QStringLiteral("correct horse battery"));
        // The exported file is larger than 16 bytes, so staging has to give up partway. The user
        // sees the same text as for a wrong password, while stageCopy() called directly shows the
        // exception behind it.
        page.setStagingCap(16);
        prompts->chooseFiles(QStringList{exported});
        runTask(page.run(true));
        QCOMPARE(prompts->toasts.last(), QStringLiteral("密码不正确、文件损坏或账号不匹配"));
        QVERIFY(staging().isEmpty());
        QVERIFY_THROWS_EXCEPTION(FormatException, chat_transfer::stageCopy(exported, dir.filePath("copy"), 16));

        // The normal cap is put back, so the same file with the right password now goes through,
        // and its staging copy is gone afterwards too.
        page.setStagingCap(chat_transfer::kMaxTransferBytes);
        prompts->chooseFiles(QStringList{exported});
        runTask(page.run(true), 60000);
        QCOMPARE(prompts->toasts.last(), QStringLiteral("迁移完成，原有记录已保留"));
        QVERIFY(staging().isEmpty());
    }
};

// Supplies main() for the test program. The moc output is included after it because a class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestChatInfo)
#include "tst_chat_info.moc"
