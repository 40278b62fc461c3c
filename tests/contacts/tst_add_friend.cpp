// The add-friend page over the fake service: what a search sends, what a mode switch clears,
// and the result card for a stranger, a friend and someone already asked.
#include "l10n/app_locale.h"
#include "pages/contacts_page/add_friend_page_state.h"
#include "person_privacy/people_rig.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {
// Runs account searches through AddFriendPageState and checks both the request bodies the rig
// recorded under this name and the state the page would show. init() gives each test, and each
// data row, a fresh rig with accounts 12 and 13, so request counts start at zero. For the result
// card, friends and pending requests are put in the rig before the page is built, because the card
// depends on them as well as on the account found.
const QString kResolve = QStringLiteral("privacy@qel_chat_privacy_resolve");
}

class TestAddFriend : public QObject {
    Q_OBJECT
    std::unique_ptr<test::PeopleRig> held;
    // Valid only between init() and cleanup(), while held is set.
    test::PeopleRig &rig() { return *held; }

    void search(AddFriendPageState &page, const QString &query)
    {
        page.setQuery(query);
        runTask(page.doFind());
    }

private Q_SLOTS:
    void init()
    {
        // The tests compare Chinese labels and messages, so the language is fixed first.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        held = std::make_unique<test::PeopleRig>();
        rig().up();
        rig().service->accounts().addUser(QStringLiteral("12"), QStringLiteral("何家乐"), QStringLiteral("hejiale"));
        rig().service->accounts().addUser(QStringLiteral("13"), QStringLiteral("唐小雨"), QStringLiteral("tangxiaoyu"));
    }
    void cleanup()
    {
        rig().down();
        held.reset();
    }

    void blankOrLongQueriesSendNothing()
    {
        AddFriendPageState page(*rig().container);
        search(page, QStringLiteral("   "));
        QCOMPARE(rig().bodies(kResolve).size(), 0);
        QVERIFY(!page.searched());
        search(page, QString(51, QLatin1Char('a')));
        QCOMPARE(rig().bodies(kResolve).size(), 0);
        // The blank query gave no toast: this exact list has just the one for the 51 characters,
        // which are over the 32 the message allows.
        QCOMPARE(rig().prompts->toasts, QStringList{QStringLiteral("账号需为 4–32 位字母、数字或下划线")});
        // Spaces around a query are not sent.
        search(page, QStringLiteral("  tangxiaoyu "));
        QCOMPARE_JSON(rig().bodies(kResolve).last(), (Json{{"channel", "account"}, {"account", "tangxiaoyu"}}));
        QCOMPARE(page.resultName(), QStringLiteral("唐小雨"));
    }

    void aModeSwitchClearsTheSearch()
    {
        AddFriendPageState page(*rig().container);
        search(page, QStringLiteral("nobody"));
        QVERIFY(page.notFound());
        page.setByPhone(true);
        QVERIFY(!page.notFound());
        QVERIFY(!page.searched());
        QCOMPARE(page.query(), QString());
        QCOMPARE(page.maxLength(), 11);
        search(page, QStringLiteral("13800000000"));
        QCOMPARE_JSON(rig().bodies(kResolve).last(), (Json{{"channel", "mobile"}, {"mobile", "13800000000"}}));
        // A query must be in the field here: with an empty one, a switch that reset everything
        // would look the same as one that did nothing.
        search(page, QStringLiteral("tangxiaoyu"));
        page.setByPhone(true); // the same mode: nothing changes
        QCOMPARE(page.query(), QStringLiteral("tangxiaoyu"));
        page.setByPhone(false);
        QVERIFY(!page.hasResult());
    }

    void theResultCardByRelation_data()
    {
        QTest::addColumn<QString>("relation");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("stranger") << "stranger" << "何家乐" << "添加到通讯录" << true;
        // A friend shows by the remark, 家乐（3 栋）, not by the account name. Without a room_id the
        // message label stays but the button is off.
        QTest::newRow("friend without a chat") << "friend" << "家乐（3 栋）" << "发消息" << false;
        QTest::newRow("friend with a chat") << "friend with chat" << "家乐（3 栋）" << "发消息" << true;
        QTest::newRow("asked already") << "asked" << "何家乐" << "已发送好友申请" << false;
        QTest::newRow("asked by them") << "asked by them" << "何家乐" << "添加到通讯录" << true;
    }
    void theResultCardByRelation()
    {
        QFETCH(QString, relation);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(bool, enabled);
        Json friends = Json::array();
        Json requests = Json::array();
        Json contact{{"id", 612}, {"peer_id", 12}, {"name", "何家乐"}, {"remark", "家乐（3 栋）"}, {"status", 1}};
        // Peer 12 is the account that "hejiale" finds, which ties this request, like the contact
        // above, to the search result.
        Json asked{{"id", 613}, {"peer_id", 12}, {"name", "何家乐"}, {"status", 0}, {"request_version", 1}};
        if (relation == QLatin1String("friend"))
            friends.push_back(contact);
        // room_id is set before push_back(), which copies the object; set afterwards it wouldn't
        // reach the array.
        if (relation == QLatin1String("friend with chat")) {
            contact["room_id"] = 8012;
            friends.push_back(contact);
        }
        if (relation == QLatin1String("asked"))
            requests.push_back(asked);
        // The incoming flag turns the same request round: they asked, so the add button stays
        // available.
        if (relation == QLatin1String("asked by them")) {
            asked["incoming"] = true;
            requests.push_back(asked);
        }
        rig().friends(friends, requests);
        AddFriendPageState page(*rig().container);
        search(page, QStringLiteral("hejiale"));
        QVERIFY(page.hasResult());
        QCOMPARE(page.resultName(), name);
        QCOMPARE(page.actionLabel(), label);
        QCOMPARE(page.actionEnabled(), enabled);
    }
};

QTEST_MAIN(TestAddFriend)
#include "tst_add_friend.moc"
