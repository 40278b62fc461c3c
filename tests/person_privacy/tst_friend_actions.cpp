// Sending contact cards, friend requests and blocks against the fake service, with the
// dialogs scripted; and what a failing re-read after a change the service took does.
#include "core/api/api_exception.h"
#include "l10n/app_locale.h"
#include "people_rig.h"
#include "state/friend_privacy.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// Runs the client's friend actions as coroutine-like tasks and checks what they leave behind. A
// test first writes the cached rooms or friends, usually queues the answer the scripted dialog
// will give, and then starts the action, polling its handle until it is done. The handle carries
// the returned value or the exception, while the fake's request log, the recorded toasts and
// dialogs and the local database show the side effects. Each test and each data row gets its own
// rig, so logs and queued answers do not carry over.
QString codeOf(const std::exception_ptr &e)
{
    try {
        // The pointer must hold an exception, since rethrowing a null one is undefined.
        std::rethrow_exception(e);
    } catch (const ApiException &a) {
        return a.code();
    } catch (...) {
    }
    // Matches no expected code, so an exception of another type fails the comparison instead of
    // escaping the test.
    return QStringLiteral("?");
}

// Builds one entry of the cached friends list. Status 1 is the value that the request test below
// answers with for an accepted friend, and without a room the key stays present as null.
Json friendJson(qint64 id, qint64 peer, const char *name, std::optional<qint64> room = std::nullopt)
{
    return Json{{"id", id}, {"peer_id", peer}, {"name", name}, {"status", 1},
                {"room_id", room ? Json(*room) : Json(nullptr)}, {"channel", "account"}};
}

} // namespace

class TestFriendActions : public QObject {
    Q_OBJECT
    std::unique_ptr<test::PeopleRig> held;
    // Valid only between init and cleanup, which create and drop the rig.
    test::PeopleRig &rig() { return *held; }

private Q_SLOTS:
    void init()
    {
        // Toasts and titles are compared as Chinese text, so the language must be fixed before any
        // action runs.
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        held = std::make_unique<test::PeopleRig>();
        rig().up();
    }
    void cleanup()
    {
        // Must come before the reset: it ends open prompts and pages while the container they use
        // still exists.
        rig().down();
        held.reset();
    }

    void cardGoesToEachPickedChatInOrder_data()
    {
        // The 1-based position of the card the service refuses; 0 refuses none.
        QTest::addColumn<int>("failAt");
        QTest::newRow("all sent") << 0;
        QTest::newRow("second refused") << 2;
    }
    void cardGoesToEachPickedChatInOrder()
    {
        QFETCH(int, failAt);
        // Room 32 is the only blocked one. Room 34 has peer 0 and must still be offered.
        rig().rooms({{31, "甲", 9, false}, {32, "乙", 10, true}, {33, "丙", 11, false}, {34, "丁", 0, false}});
        rig().people().failShareCardAt = failAt;
        // The picks are in another order than the offered list 31, 33, 34, so the check below can
        // tell picking order from list order.
        rig().prompts->pickPeople(PeoplePickResult{{34, 31, 33}, QString()});
        const auto done = test::start(sendContactCard(rig().context(), *rig().container, 9));
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);

        // A blocked chat is not offered.
        QList<qint64> offered;
        for (const PeopleCandidate &c : rig().prompts->peoplePicks.at(0).candidates)
            offered << c.id;
        QCOMPARE(offered, (QList<qint64>{31, 33, 34}));
        QCOMPARE(rig().prompts->peoplePicks.at(0).title, QStringLiteral("发送名片到"));

        const QList<Json> sent = rig().people().shareCards;
        // The refused attempt is recorded too. With failAt 2, room 34 gets its card, room 31 is
        // refused and room 33 is never tried, which makes two entries.
        QCOMPARE(sent.size(), failAt ? 2 : 3);
        QStringList ids;
        const QList<qint64> order{34, 31, 33};
        for (int i = 0; i < sent.size(); ++i) {
            QCOMPARE(jsonInt(sent[i]["room_id"]), order[i]);
            QCOMPARE(jsonInt(sent[i]["peer_id"]), 9);
            QCOMPARE_JSON(sent[i]["forward_message_id"], Json(0));
            ids << jsonText(sent[i]["client_message_id"]);
            QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(ids.last()).hasMatch());
        }
        // A set drops duplicates, so equal sizes mean each card had its own client id.
        QCOMPARE(QSet<QString>(ids.begin(), ids.end()).size(), ids.size());
        if (failAt) {
            QCOMPARE(rig().prompts->toasts, QStringList{QStringLiteral("该会话暂时无法发送")});
        } else {
            QCOMPARE(rig().prompts->toasts, QStringList{QStringLiteral("名片已发送")});
            // Each answered card is stored as the user's own message, not counted unread.
            const auto latest = runTask(rig().db()->transaction([](ChatTransaction &t) { return t.latestEntries(33, 5); }));
            // Room 33 was picked last, so finding its card shows that storing went on to the end.
            // Up to five entries were asked for, so exactly one also rules out a double.
            QCOMPARE(latest.size(), 1);
            QCOMPARE(latest.front().kind, QStringLiteral("card"));
            QCOMPARE(latest.front().userId, 7);
        }
    }

    void cardPickerLeftSendsNothing()
    {
        rig().rooms({{31, "甲", 9, false}});
        // An empty optional stands for leaving the picker, as opposed to a result that holds
        // picked rooms.
        rig().prompts->pickPeople(std::nullopt);
        const auto done = test::start(sendContactCard(rig().context(), *rig().container, 9, 88));
        QTRY_VERIFY(done->done);
        QVERIFY(rig().people().shareCards.isEmpty());
        QVERIFY(rig().prompts->toasts.isEmpty());
    }

    // Each row is a raw service answer and the toast it must lead to. Status 1 alone means
    // friends; with status 0 the flags decide, and an expired request and a blocked one share the
    // same toast.
    void friendRequestNeedsAProofAndToastsByTheAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("toast");
        QTest::newRow("friends") << R"({"id":1,"peer_id":9,"status":1})" << "已添加为朋友";
        QTest::newRow("they asked first") << R"({"id":1,"peer_id":9,"status":0,"incoming":true})"
                                          << "对方已发来申请，请在新的朋友中处理";
        QTest::newRow("sent") << R"({"id":1,"peer_id":9,"status":0,"incoming":false})" << "已发送好友申请";
        QTest::newRow("expired") << R"({"id":1,"peer_id":9,"status":0,"expired":true})"
                                 << "该申请已处理，请刷新后重新添加";
        QTest::newRow("blocked") << R"({"id":1,"peer_id":9,"status":0,"blocked_by_me":true})"
                                 << "该申请已处理，请刷新后重新添加";
    }
    void friendRequestNeedsAProofAndToastsByTheAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(QString, toast);
        // No proof: refused before anything is asked.
        const auto refused = test::start(addFriend(rig().context(), *rig().container, FoundUser{9, "邻居9", {}, {}, {}}));
        QTRY_VERIFY(refused->done);
        QCOMPARE(codeOf(refused->error), QStringLiteral("CHAT_ADD_PROOF_REQUIRED"));
        // The missing proof is noticed before the introduction prompt opens, so the user types
        // nothing in vain.
        QVERIFY(rig().prompts->prompts.empty());

        rig().service->on(QStringLiteral("user@qel_chat_user_request"),
                        [answer](const fake::FakeRequest &) { return parseJson(answer); }, true);
        // A re-read that fails after the service took the request does not undo its outcome.
        rig().friends(Json::array());
        // Written straight to the database without a refresh, so the client still holds the good
        // list loaded above and meets this row only when it reads again. It has one element where
        // friends() writes the pair of friends and requests.
        runTask(rig().db()->putValue(QStringLiteral("cache.contacts"), QStringLiteral("[[]]")));
        // Ten characters over the prompt's limit of 120; the request body must carry exactly 120.
        const QString intro = QString(130, QLatin1Char('x'));
        rig().prompts->submitPrompt(intro);
        const auto sent = test::start(addFriend(rig().context(), *rig().container, FoundUser{9, "邻居9", {}, {}, "p"}));
        QTRY_VERIFY_WITH_TIMEOUT(sent->done, 10000);
        QVERIFY(!sent->error);
        const PromptRequest &prompt = rig().prompts->prompts.at(0);
        QCOMPARE(prompt.title, QStringLiteral("添加到通讯录"));
        QCOMPARE(prompt.maxLength, 120);
        const QList<Json> bodies = rig().bodies(QStringLiteral("user@qel_chat_user_request"));
        // One request in total across both calls, so the attempt without a proof never reached the
        // service.
        QCOMPARE(bodies.size(), 1);
        QCOMPARE(jsonText(bodies[0]["verification_message"]).size(), 120);
        QCOMPARE_JSON(bodies[0]["add_proof"], Json("p"));
        QCOMPARE(rig().prompts->toasts, QStringList{toast});
    }

    void leavingDuringTheIntroductionSendsNothing()
    {
        const auto sent = test::start(addFriend(rig().context(), *rig().container, FoundUser{9, "邻居9", {}, {}, "p"}));
        // No answer was queued, so the action is still waiting in its prompt when the owner of its
        // context goes away. The text submitted next must then be dropped without a request or
        // toast.
        rig().owner.reset();
        rig().prompts->submitPrompt(QStringLiteral("你好"));
        QTRY_VERIFY(sent->done);
        QVERIFY(rig().bodies(QStringLiteral("user@qel_chat_user_request")).isEmpty());
        QVERIFY(rig().prompts->toasts.isEmpty());
    }

    void blockAnswersWhetherTheServiceTookIt_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<bool>("brokenCache");
        // The result the action must return: true once the service took the block, even when
        // reading the contacts again fails afterwards.
        QTest::addColumn<bool>("answer");
        QTest::newRow("cancelled") << false << false << false;
        QTest::newRow("taken") << true << false << true;
        QTest::newRow("taken, re-read fails") << true << true << true;
    }
    void blockAnswersWhetherTheServiceTookIt()
    {
        QFETCH(bool, confirm);
        QFETCH(bool, brokenCache);
        QFETCH(bool, answer);
        rig().friends(Json::array({friendJson(1, 9, "邻居9")}));
        if (brokenCache)
            runTask(rig().db()->putValue(QStringLiteral("cache.contacts"), QStringLiteral("[[]]")));
        // Reading the state before the block puts false in place, so the true read at the end
        // shows that the old value was not reused.
        QCOMPARE(runTask(rig().container->future(personPrivacyProvider(9))), false);
        confirm ? rig().prompts->confirm() : rig().prompts->cancel();
        const auto done = test::start(setContactBlocked(rig().context(), *rig().container, 9, true, QStringLiteral("p")));
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        QCOMPARE(*done->value, answer);
        QCOMPARE(rig().prompts->dialogs.at(0).title, QStringLiteral("加入黑名单"));
        const QList<Json> sent = rig().bodies(QStringLiteral("privacy@qel_chat_privacy_block"));
        QCOMPARE(sent.size(), confirm ? 1 : 0);
        if (confirm) {
            // Comparing the whole text also fixes the order of the keys and rules out extra
            // fields.
            QCOMPARE(compactJsonText(sent[0]), QStringLiteral(R"({"peer_id":9,"enabled":true,"add_proof":"p"})"));
            QVERIFY(rig().prompts->toasts.isEmpty());
            // The person's state was dropped and reads the block now.
            QCOMPARE(runTask(rig().container->future(personPrivacyProvider(9))), true);
        }
    }

    void unblockSendsAnEmptyProof()
    {
        // Unblocking asks for confirmation as well, under its own title, so an answer has to be
        // queued here too.
        rig().prompts->confirm();
        const auto done = test::start(setContactBlocked(rig().context(), *rig().container, 9, false));
        QTRY_VERIFY_WITH_TIMEOUT(done->done, 10000);
        QCOMPARE(rig().prompts->dialogs.at(0).title, QStringLiteral("移出黑名单"));
        QCOMPARE_JSON(rig().bodies(QStringLiteral("privacy@qel_chat_privacy_block")).at(0)["add_proof"], Json(""));
    }
};

QTEST_MAIN(TestFriendActions)
#include "tst_friend_actions.moc"
