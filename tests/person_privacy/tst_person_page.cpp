// The person page: what it shows by relation (a table), how it gets a proof, the remark, the
// removal of a friend and what leaving during a request leaves undone.
#include "data/friend_privacy.h"
#include "l10n/app_locale.h"
#include "pages/person_page/person_page_state.h"
#include "pages/person_page/person_rules.h"
#include "people_rig.h"
#include "router/app_routes.h"
#include "router/router.h"

#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// The contact's id is the peer's plus 500, so the two cannot be mistaken for each other: peer 9
// becomes contact 509, the pair the server data below uses too. Status 1 makes an accepted friend;
// a request is made from the same contact by setting the status to 0.
Contact contactOf(qint64 peer, const char *name, std::optional<QString> remark = std::nullopt)
{
    Contact c;
    c.id = 500 + peer;
    c.peerId = peer;
    c.name = QString::fromUtf8(name);
    c.remark = std::move(remark);
    c.status = 1;
    return c;
}

// Keeps the menu's order, so the comparisons check the sequence of the entries as well as their
// presence.
QStringList menuValues(const person::View &v)
{
    QStringList out;
    for (const ChoiceValue &c : v.menu)
        out << c.value.toString();
    return out;
}

} // namespace

// The table and header tests work on person::derive and person::resolveBody alone, with no rig.
// The tests of the page state call up() first and put their contacts into the fake server or
// straight into the container.
class TestPersonPage : public QObject {
    Q_OBJECT
    std::unique_ptr<test::PeopleRig> held;
    test::PeopleRig &rig() { return *held; }
    void up()
    {
        held = std::make_unique<test::PeopleRig>();
        rig().up();
    }

private Q_SLOTS:
    void init() { AppLocale::instance().setUserChoice(QStringLiteral("zh")); }
    // Also reached when a check fails halfway, and by tests without a rig, hence the null check.
    void cleanup()
    {
        if (held)
            rig().down();
        held.reset();
    }

    // The label is compared in every row, even where the add section is not shown, so those rows
    // carry the plain label as well. Only a pending request changes it.
    void showsOneSectionByRelation_data()
    {
        QTest::addColumn<QString>("relation");
        QTest::addColumn<int>("section");
        QTest::addColumn<bool>("addEnabled");
        QTest::addColumn<QString>("addLabel");
        QTest::addColumn<QStringList>("menu");
        const QString add = QStringLiteral("添加到通讯录");
        QTest::newRow("self") << "self" << int(person::Section::None) << false << add << QStringList{"share"};
        QTest::newRow("friend") << "friend" << int(person::Section::Friend) << false << add
                                << QStringList{"report", "block", "share", "remark", "delete"};
        // Blocking outranks friendship: the contact exists, yet the section is Blocked and the
        // entries to share, set a remark and delete are gone.
        QTest::newRow("blocked friend") << "blocked friend" << int(person::Section::Blocked) << false << add
                                        << QStringList{"report", "block"};
        QTest::newRow("blocked stranger") << "blocked stranger" << int(person::Section::Blocked) << false << add
                                          << QStringList{"report", "block"};
        QTest::newRow("stranger with proof") << "proof" << int(person::Section::Add) << true << add
                                             << QStringList{"report", "block"};
        // Without a proof or a card there is nothing to base a request on, so the add section is
        // shown but its button is off.
        QTest::newRow("stranger from a chat") << "none" << int(person::Section::Add) << false << add
                                              << QStringList{"report", "block"};
        // A card message serves in place of a proof, and it also brings the share entry, which a
        // stranger with a bare proof does not get.
        QTest::newRow("stranger from a card") << "card" << int(person::Section::Add) << true << add
                                              << QStringList{"report", "block", "share"};
        QTest::newRow("request pending") << "pending" << int(person::Section::Add) << false
                                         << QStringLiteral("已发送好友申请") << QStringList{"report", "block"};
        // An expired request no longer holds the button: it can be used again and has its usual
        // label.
        QTest::newRow("request expired") << "expired" << int(person::Section::Add) << true << add
                                         << QStringList{"report", "block"};
    }
    void showsOneSectionByRelation()
    {
        QFETCH(QString, relation);
        QFETCH(int, section);
        QFETCH(bool, addEnabled);
        QFETCH(QString, addLabel);
        QFETCH(QStringList, menu);
        // The inputs are built from the words in the relation's name, so one row can set several
        // of them: "blocked friend" gives both a contact and the block flag.
        person::Inputs in;
        in.userId = 9;
        in.name = QStringLiteral("陈婉清");
        in.me = relation == QLatin1String("self") ? 9 : 7;
        // Set to an empty state rather than left unset, so the list counts as loaded and strangers
        // are people who are missing from it.
        in.contacts = ContactsState{};
        if (relation.contains(QLatin1String("friend")) && !relation.contains(QLatin1String("stranger")))
            in.contacts->contacts << contactOf(9, "陈婉清");
        in.blockedByPrivacy = relation.startsWith(QLatin1String("blocked"));
        // The pending and expired rows hold a proof too. The button being off for "pending" is
        // therefore the work of the request and not of a missing proof.
        if (relation == QLatin1String("proof") || relation == QLatin1String("pending") ||
            relation == QLatin1String("expired"))
            in.addProof = QStringLiteral("p");
        if (relation == QLatin1String("card"))
            in.cardMessageId = 42;
        // A request sits in its own list with status 0, apart from the contacts, so a person who
        // has been asked is not yet shown as a friend.
        if (relation == QLatin1String("pending") || relation == QLatin1String("expired")) {
            Contact request = contactOf(9, "陈婉清");
            request.status = 0;
            request.expired = relation == QLatin1String("expired");
            in.contacts->requests << request;
        }
        const person::View v = person::derive(in, true);
        QCOMPARE(int(v.section), section);
        // The button needs both parts: adding must be possible and no request may be open.
        QCOMPARE(v.addPossible && !v.requestPending, addEnabled);
        QCOMPARE(v.addLabel, addLabel);
        QCOMPARE(menuValues(v), menu);
    }

    void headerLinesFollowTheNames()
    {
        person::Inputs in;
        in.userId = 9;
        in.name = QStringLiteral("陈婉清");
        in.contacts = ContactsState{};
        // The remark is the same as the name, so the title already shows the name and a nickname
        // line would say it twice.
        in.contacts->contacts << contactOf(9, "陈婉清", QStringLiteral("陈婉清"));
        GroupDetails group;
        group.id = 77;
        GroupMember member;
        // The member must have the id of the person shown, because the group nickname and the role
        // badge are taken from that member.
        member.id = 9;
        member.name = QStringLiteral("陈婉清");
        member.nickname = QStringLiteral("婉清");
        member.role = QStringLiteral("admin");
        group.members << member;
        in.group = group;
        person::View v = person::derive(in, true);
        QCOMPARE(v.displayName, QStringLiteral("陈婉清"));
        QVERIFY(v.nicknameLine.isEmpty()); // the remark equals the name
        QCOMPARE(v.groupNicknameLine, QStringLiteral("群昵称：婉清"));
        QCOMPARE(v.roleBadge, QStringLiteral("群管理员"));
        // Once the remark differs, it becomes the title and the real name moves to the nickname
        // line. The view is a value worked out from its inputs, so it has to be derived again
        // after the change.
        in.contacts->contacts[0].remark = QStringLiteral("小陈");
        v = person::derive(in, true);
        QCOMPARE(v.displayName, QStringLiteral("小陈"));
        QCOMPARE(v.nicknameLine, QStringLiteral("昵称：陈婉清"));
    }

    void proofComesThroughTheCardBeforeTheGroup()
    {
        person::Inputs in;
        in.userId = 9;
        GroupDetails group;
        group.id = 77;
        in.group = group;
        QCOMPARE_JSON(person::resolveBody(in), (Json{{"channel", "group"}, {"room_id", 77}, {"peer_id", 9}}));
        // The group is still set, so this checks which one wins. The card's body names the message
        // alone; room and peer are dropped.
        in.cardMessageId = 42;
        QCOMPARE_JSON(person::resolveBody(in), (Json{{"channel", "card"}, {"message_id", 42}}));
    }

    void addResolvesAProofThenAsks()
    {
        up();
        // Tells the fake server that message 42 is a card of person 9, which is what the proof is
        // resolved from.
        rig().people().cards[42] = 9;
        // The test keeps hold of the arguments and deletes them itself at the end, after the last
        // step that uses the page.
        auto *args = new PersonPageArgs;
        args->userId = 9;
        args->name = QStringLiteral("邻居9");
        args->cardMessageId = 42;
        PersonPageState state(*rig().container);
        state.setArgs(args);
        // Scripted before doAdd() starts. An empty greeting is an answer and not a cancel, so the
        // request is still sent.
        rig().prompts->submitPrompt(QString());
        const auto done = test::start(state.doAdd());
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        // The page begins without a proof and gets one through the card first. Then exactly one
        // friend request goes out and one toast reports it.
        QCOMPARE_JSON(rig().bodies(QStringLiteral("privacy@qel_chat_privacy_resolve")).at(0),
                 (Json{{"channel", "card"}, {"message_id", 42}}));
        QCOMPARE(rig().bodies(QStringLiteral("user@qel_chat_user_request")).size(), 1);
        QCOMPARE(rig().prompts->toasts, QStringList{QStringLiteral("已发送好友申请")});
        delete args;
    }

    void leavingDuringAddShowsNothing()
    {
        up();
        rig().people().cards[42] = 9;
        auto *args = new PersonPageArgs;
        args->userId = 9;
        args->cardMessageId = 42;
        // Held by pointer so that the page can be destroyed while its own doAdd() is still
        // suspended.
        auto state = std::make_unique<PersonPageState>(*rig().container);
        state->setArgs(args);
        const auto done = test::start(state->doAdd());
        // Waits until the greeting prompt is open, which puts the destruction below at the point
        // where the coroutine is waiting for an answer.
        QTRY_COMPARE(int(rig().prompts->prompts.size()), 1);
        state.reset();
        // The answer comes after the page is gone. The resumed coroutine has to notice this,
        // finish without touching the page, and send no request and show no toast.
        rig().prompts->submitPrompt(QStringLiteral("你好"));
        QTRY_VERIFY(done->done);
        QVERIFY(rig().bodies(QStringLiteral("user@qel_chat_user_request")).isEmpty());
        QVERIFY(rig().prompts->toasts.isEmpty());
        delete args;
    }

    void anEmptyRemarkIsSent_data()
    {
        QTest::addColumn<std::optional<QString>>("answer");
        // The optional keeps two outcomes apart: an empty QString inside it means the user
        // submitted a blank remark, and no value means the prompt was cancelled.
        QTest::newRow("empty") << std::optional<QString>(QString());
        QTest::newRow("cancelled") << std::optional<QString>();
    }
    void anEmptyRemarkIsSent()
    {
        QFETCH(std::optional<QString>, answer);
        up();
        rig().people().contacts[7].push_back(Json{{"id", 509}, {"peer_id", 9}, {"name", "邻居9"}, {"remark", "九"}, {"status", 1}});
        // Hands the container the same contact the fake server holds, so the page finds the friend
        // and the remark request finds its contact.
        rig().friends(rig().people().contactLists(7)[0]);
        auto *args = new PersonPageArgs;
        args->userId = 9;
        PersonPageState state(*rig().container);
        state.setArgs(args);
        QTRY_COMPARE(state.section(), int(person::Section::Friend));
        QCOMPARE(state.remark(), QStringLiteral("九"));
        rig().prompts->submitPrompt(answer);
        const auto done = test::start(state.doRemark());
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        // The prompt opens with the present remark, so submitting without edits would keep it, and
        // it limits the input to 30 characters.
        QCOMPARE(rig().prompts->prompts.at(0).initial, QStringLiteral("九"));
        QCOMPARE(rig().prompts->prompts.at(0).maxLength, 30);
        const QList<Json> sent = rig().bodies(QStringLiteral("user@qel_chat_user_remark"));
        // A cancel sends nothing, while a blank remark goes out as an empty text. It is addressed
        // by the contact's id 509 and not by the peer's id 9.
        QCOMPARE(sent.size(), answer ? 1 : 0);
        if (answer)
            QCOMPARE_JSON(sent[0], (Json{{"contact_id", 509}, {"remark", ""}}));
        delete args;
    }

    void removingAFriendLeavesTheirChat_data()
    {
        QTest::addColumn<bool>("embedded");
        QTest::addColumn<QString>("at");
        QTest::addColumn<QString>("after");
        // Only a page standing on the removed friend's own chat moves away, to the chat list. At
        // another chat, or embedded, the location stays as it was.
        QTest::newRow("at their chat") << false << "/chats/8001" << "/chats";
        QTest::newRow("elsewhere") << false << "/chats/8003" << "/chats/8003";
        QTest::newRow("embedded") << true << "/chats/8001" << "/chats/8001";
    }
    void removingAFriendLeavesTheirChat()
    {
        QFETCH(bool, embedded);
        QFETCH(QString, at);
        QFETCH(QString, after);
        up();
        // The router gets the app's real routes and a callback that returns no value, so no route
        // is redirected and the location is just what the test sets.
        auto router = std::shared_ptr<Router>(new Router(appRouteTable(), [](const QString &) {
            return std::optional<QString>();
        }));
        // Replaced before the page state is made, so that the page works with this router and not
        // with the container's own.
        rig().container->overrideWithValue(routerProvider, router);
        router->go(at);
        // The room id 8001 is what ties this friend to the path "/chats/8001" in the table.
        rig().people().contacts[7].push_back(
            Json{{"id", 509}, {"peer_id", 9}, {"name", "邻居9"}, {"status", 1}, {"room_id", 8001}});
        rig().friends(rig().people().contactLists(7)[0]);
        auto *args = new PersonPageArgs;
        args->userId = 9;
        args->embedded = embedded;
        // Captured by reference in the callback, so it is declared before the state and outlives
        // it.
        int closed = 0;
        args->onClosed = [&closed] { ++closed; };
        PersonPageState state(*rig().container);
        state.setArgs(args);
        QSignalSpy closing(&state, &PersonPageState::closeRequested);
        QTRY_COMPARE(state.section(), int(person::Section::Friend));
        rig().prompts->confirm();
        const auto done = test::start(state.doRemove());
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        QCOMPARE(rig().prompts->dialogs.at(0).title, QStringLiteral("删除好友"));
        QCOMPARE(rig().bodies(QStringLiteral("user@qel_chat_user_unfriend")).size(), 1);
        // An embedded page reports through the opener's callback, a page of its own through the
        // signal. Exactly one of the two fires, once, in each row.
        QCOMPARE(closed, embedded ? 1 : 0);
        QCOMPARE(closing.size(), embedded ? 0 : 1);
        QCOMPARE(router->location(), after);
        delete args;
    }

    void chatNotReadyIsSaid()
    {
        up();
        // This friend has no "room_id", so there is no chat to open or to call in.
        rig().friends(Json::array({Json{{"id", 509}, {"peer_id", 9}, {"name", "邻居9"}, {"status", 1}}}));
        auto *args = new PersonPageArgs;
        args->userId = 9;
        PersonPageState state(*rig().container);
        state.setArgs(args);
        QTRY_COMPARE(state.section(), int(person::Section::Friend));
        state.message();
        runTask(state.doCall(false));
        // One toast from message() and one from doCall(), with the same text: both check for the
        // chat before doing anything else visible.
        QCOMPARE(rig().prompts->toasts, QStringList(2, QStringLiteral("会话尚未就绪，请刷新后重试")));
        delete args;
    }

    // "举报" opens the report page about this person in their chat, no message picked.
    void reportOpensTheReportPage()
    {
        up();
        rig().friends(Json::array({Json{{"id", 509}, {"peer_id", 9}, {"name", "邻居9"}, {"status", 1}, {"room_id", 8001}}}));
        auto *args = new PersonPageArgs;
        args->userId = 9;
        PersonPageState state(*rig().container);
        state.setArgs(args);
        QTRY_COMPARE(state.section(), int(person::Section::Friend));
        QVERIFY(menuValues(state.view()).contains(QLatin1String(person::kReport)));
        rig().navigator->back();
        state.choose(QString::fromLatin1(person::kReport));
        QTRY_COMPARE(rig().navigator->pushed.size(), size_t(1));
        // A reference into the navigator's own list, good as long as nothing more is pushed while
        // it is read.
        const PageRequest &pushed = rig().navigator->pushed.back();
        QVERIFY(pushed.page.toString().endsWith(QLatin1String("ChatReportPage.qml")));
        QCOMPARE(pushed.properties.value("userId").toLongLong(), 9);
        QCOMPARE(pushed.properties.value("roomId").toLongLong(), 8001);
        // A zero id and an empty excerpt stand for "no message picked"; a property that was not
        // set reads the same way.
        QCOMPARE(pushed.properties.value("messageId").toLongLong(), 0);
        QCOMPARE(pushed.properties.value("excerpt").toString(), QString());
        delete args;
    }

    void anOpenersActionClosesThePageFirst()
    {
        up();
        auto *args = new PersonPageArgs;
        args->userId = 9;
        // Declared before the state because both the signal handler and the action write to it by
        // reference.
        QStringList order;
        PersonPageState state(*rig().container);
        QObject::connect(&state, &PersonPageState::closeRequested, [&order] { order << "closed"; });
        // The action's first field marks it as destructive, as checked below. The lambda is a
        // coroutine that reads its capture through the closure, so the closure has to stay alive
        // until it has run.
        args->actions.push_back(PersonAction{true, QStringLiteral("移出群聊"), [&order]() -> QCoro::Task<> {
                                                 order << "run";
                                                 co_return;
                                             }});
        state.setArgs(args);
        // The opener's entry comes after the page's own ones.
        QCOMPARE(state.menu().last().label, QStringLiteral("移出群聊"));
        QVERIFY(state.menu().last().destructive);
        state.choose(state.menu().last().value.toString());
        // Compared straight after choose() without waiting, so closing and running must both have
        // happened inside that call, in this order.
        QCOMPARE(order, (QStringList{"closed", "run"}));
        delete args;
    }
};

QTEST_MAIN(TestPersonPage)
#include "tst_person_page.moc"
