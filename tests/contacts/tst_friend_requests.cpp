// Answering friend requests against the fake service: what is sent, what reaches the page as
// an error, the answer's place in the lists and the cache, and the requests page's one answer
// per request at a time.
#include "core/api/api_exception.h"
#include "handlers_contacts.h"
#include "l10n/app_locale.h"
#include "pages/contacts_page/requests_page_state.h"
#include "person_privacy/people_rig.h"

#include <QTest>

using namespace velmora;
using velmora::test::runTask;

namespace {

// The one command these tests follow: its recorded bodies show what was sent, and one test
// replaces its handler.
const QString kRespond = QStringLiteral("user@qel_chat_user_respond");

// An incoming request as the service would send it. Status 0 is open, 1 accepted, 2 declined.
// Without a version the key is absent rather than null, which is the case that leaves
// hasRequestVersion false.
Json request(qint64 id, qint64 peer, std::optional<qint64> version, int status = 0, bool expired = false)
{
    Json r{{"id", id},           {"peer_id", peer}, {"name", "邻居" + std::to_string(peer)}, {"incoming", true},
           {"status", status},   {"room_id", nullptr}, {"channel", "account"},            {"expired", expired},
           {"requested_at", 1'765'880'000}};
    if (version)
        r["request_version"] = *version;
    return r;
}

Json friendJson(qint64 id, qint64 peer, const char *name)
{
    return Json{{"id", id}, {"peer_id", peer}, {"name", name}, {"status", 1}};
}

// The code of the failure, "" when it succeeded.
QString failureOf(QCoro::Task<> task)
{
    // Only ApiException becomes text, as code, space, message; any other exception leaves this
    // function and fails the test.
    try {
        runTask(std::move(task));
    } catch (const ApiException &e) {
        return e.code() + QLatin1Char(' ') + e.message();
    }
    return {};
}

} // namespace

class TestFriendRequests : public QObject {
    Q_OBJECT
    std::unique_ptr<test::PeopleRig> held;
    // Valid between init() and cleanup() only, as the rig is made anew for each test and data row.
    test::PeopleRig &rig() { return *held; }
    ContactsController &contacts() { return *rig().container->notifier(contactsProvider); }
    // Both dereferences need contacts that are already loaded, so call this after rig().friends().
    // It returns a copy, which lets a test keep a "before" state to compare with.
    ContactsState state() { return *rig().container->read(contactsProvider).valueOrNull(); }
    // Looks up by contact id, 601 in these tests, and needs the request to be present.
    Contact shown(qint64 id) { return *latestRequestCopy(state(), id); }

private Q_SLOTS:
    void init()
    {
        AppLocale::instance().setUserChoice(QStringLiteral("zh"));
        held = std::make_unique<test::PeopleRig>();
        rig().up();
    }
    void cleanup()
    {
        // The rig is taken down while it still exists; releasing it comes second.
        rig().down();
        held.reset();
    }

    // Accepting has to update three places from one answer: the friends, the requests and the
    // cached copy of both.
    void acceptingMakesTheLastFriend()
    {
        // The service's own records and what the app shows are set separately. Both need the
        // request, since the app answers from its copy and the service checks against its own.
        rig().people().contacts[7] = {friendJson(510, 10, "Zed"), request(601, 9, 1)};
        rig().friends(Json::array({friendJson(510, 10, "Zed")}), Json::array({request(601, 9, 1)}));
        runTask(contacts().respond(shown(601), true));
        QCOMPARE(rig().bodies(kRespond).size(), 1);
        QCOMPARE_JSON(rig().bodies(kRespond).first(), (Json{{"contact_id", 601}, {"accept", true}, {"request_version", 1}}));
        // At once, before any snapshot: the friend at the end (not sorted in), the request replaced.
        const ContactsState now = state();
        QCOMPARE(now.contacts.size(), 2);
        QCOMPARE(now.contacts.last().id, 601);
        QCOMPARE(now.contacts.last().status, 1);
        // The request came with a null room, so this room can only come from the answer.
        QVERIFY(now.contacts.last().roomId.has_value());
        QCOMPARE(now.requests.size(), 1);
        QCOMPARE(now.requests.first().status, 1);
        // The request was sent as version 1; answering it raised the version to 2.
        QCOMPARE(now.requests.first().requestVersion, 2);
        // The cache is a pair of lists, friends first and requests second. An undecodable cache
        // gives null, so that is tested before the lists are read.
        const auto cached = decodeContacts(parseJson(*runTask(rig().db()->readValue(QStringLiteral("cache.contacts")))));
        QVERIFY(cached && cached->at(0).last().id == 601 && cached->at(1).first().status == 1);
    }

    // What the latest copy says before anything is sent, and after a refusal.
    void answersByTheLatestCopy_data()
    {
        // "sent" counts the answers that reached the service. An empty failure with 0 sent means
        // the matter was settled from the local copy alone.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("sent");
        QTest::addColumn<QString>("failure");
        // Succeeds in silence although the test declines and the latest copy is accepted: a
        // request that is already answered is not answered twice.
        QTest::newRow("accepted elsewhere") << "accepted elsewhere" << 0 << "";
        QTest::newRow("no version from the service")
            << "latest without version" << 0
            << "CHAT_REQUEST_PROTOCOL_OUTDATED 好友申请服务未返回完整信息，请联系管理员更新服务端后刷新";
        QTest::newRow("the page holds an older version")
            << "held version differs" << 0 << "CHAT_REQUEST_UPDATED 申请已更新，已显示最新内容，请核对后重新选择接受或拒绝";
        QTest::newRow("the page holds no version")
            << "held without version" << 0 << "CHAT_REQUEST_UPDATED 申请已更新，已显示最新内容，请核对后重新选择接受或拒绝";
        // The service reports the request missing, but the copy cached meanwhile has status 2, so
        // the wish is fulfilled and no error is shown.
        QTest::newRow("not found, answered meanwhile") << "not found, answered" << 1 << "";
        // Nothing changed in the cache, so the service's own code and message reach the caller. In
        // the next row the cached version rose from 1 to 2, and the same refusal is reported as an
        // update.
        QTest::newRow("refused, still pending, same version") << "refused, same" << 1 << "CHAT_CONTACT_RESPONSE_FORBIDDEN 不能处理";
        QTest::newRow("refused, asked again meanwhile")
            << "refused, resent" << 1 << "CHAT_REQUEST_UPDATED 申请已更新，已显示最新内容，请核对后重新选择接受或拒绝";
        QTest::newRow("another refusal passes") << "other refusal" << 1 << "CHAT_RATE_LIMITED 太频繁";
    }
    void answersByTheLatestCopy()
    {
        QFETCH(QString, setup);
        QFETCH(int, sent);
        QFETCH(QString, failure);
        rig().people().contacts[7] = {request(601, 9, 1)};
        rig().friends(Json::array(), Json::array({request(601, 9, 1)}));
        // The page's copy, taken before the setups below change the latest one. It hides the
        // member of the same name in this function; rig() still uses the member.
        Contact held = shown(601);
        // Replaces the service's handler with one that fails. The texts are captured as plain
        // pointers, which holds because the callers pass string literals.
        const auto refuse = [&](const char *code, const char *message, std::optional<Json> cacheAfter) {
            rig().service->on(
                kRespond,
                [this, code, message, cacheAfter](const fake::FakeRequest &) -> Json {
                    // What another device changed meanwhile reaches this store before the answer.
                    if (cacheAfter)
                        (void)rig().db()->putValue(QStringLiteral("cache.contacts"), compactJsonText(*cacheAfter));
                    // Thrown after the cache was written, so whoever reads the latest copy on this
                    // failure can find the change.
                    throw fake::FakeError(QString::fromLatin1(code), QString::fromUtf8(message), 403);
                },
                true);
        };
        if (setup == QLatin1String("accepted elsewhere"))
            rig().friends(Json::array(), Json::array({request(601, 9, 2, 1)}));
        else if (setup == QLatin1String("latest without version"))
            rig().friends(Json::array(), Json::array({request(601, 9, std::nullopt)}));
        else if (setup == QLatin1String("held version differs"))
            rig().friends(Json::array(), Json::array({request(601, 9, 2)}));
        else if (setup == QLatin1String("held without version"))
            held.hasRequestVersion = false;
        else if (setup == QLatin1String("not found, answered"))
            refuse("CHAT_CONTACT_NOT_FOUND", "不存在", Json::array({Json::array(), Json::array({request(601, 9, 2, 2)})}));
        else if (setup == QLatin1String("refused, same"))
            refuse("CHAT_CONTACT_RESPONSE_FORBIDDEN", "不能处理", std::nullopt);
        else if (setup == QLatin1String("refused, resent"))
            refuse("CHAT_CONTACT_RESPONSE_FORBIDDEN", "不能处理", Json::array({Json::array(), Json::array({request(601, 9, 2)})}));
        else if (setup == QLatin1String("other refusal"))
            refuse("CHAT_RATE_LIMITED", "太频繁", std::nullopt);
        // Declines in all rows, so the rows differ only in what the copies and the service say.
        QCOMPARE(failureOf(contacts().respond(held, false)), failure);
        QCOMPARE(rig().bodies(kRespond).size(), sent);
    }

    // The answer is at version 2 while the list already shows version 3, so applying it would turn
    // an open request back into an old result.
    void anOlderAnswerChangesNothing()
    {
        rig().friends(Json::array(), Json::array({request(601, 9, 3)}));
        const ContactsState before = state();
        Contact older = Contact::fromJson(request(601, 9, 2, 1));
        runTask(contacts().applyResponse(older));
        // The whole state is compared, which also proves that the accepted status in the old
        // answer added no friend.
        QCOMPARE(state(), before);
        // An answer without a version is never the older one.
        Contact unversioned = Contact::fromJson(request(601, 9, std::nullopt, 2));
        // Applied even though the list is at version 3: with no number to compare, the answer is
        // taken as it is.
        runTask(contacts().applyResponse(unversioned));
        QCOMPARE(state().requests.first().status, 2);
    }

    void theServiceAnswersWithoutAVersion()
    {
        fake::FakeContacts &fake = fake::FakeContacts::of(*rig().service);
        fake.answerWithoutVersion = true;
        rig().people().contacts[7] = {request(601, 9, 1)};
        rig().friends(Json::array(), Json::array({request(601, 9, 1)}));
        runTask(contacts().respond(shown(601), false));
        // The decline takes effect although the answer carries no version, and the stored copy
        // then has none either.
        QCOMPARE(state().requests.first().status, 2);
        QVERIFY(!state().requests.first().hasRequestVersion);
        // The other side asks again: a newer version, pending once more.
        fake.resend(7, 601);
        // The service still counts for itself: 1 at first, 2 after the answer, 3 after the new
        // request.
        QCOMPARE(jsonInt(rig().people().contactById(7, 601)->at("request_version")), 3);
        QCOMPARE(jsonInt(rig().people().contactById(7, 601)->at("status")), 0);
        // Someone with no earlier record asks, and the returned id must lead to a stored request.
        const qint64 asked = fake.ask(7, 10, QStringLiteral("我是 10 号"));
        QVERIFY(rig().people().contactById(7, asked));
    }

    void aDoubleAcceptSendsOneAnswer()
    {
        rig().people().contacts[7] = {request(601, 9, 1)};
        rig().friends(Json::array(), Json::array({request(601, 9, 1)}));
        RequestsPageState page(*rig().container);
        // The page fills its model later, so a row has to exist before it can be answered.
        QTRY_COMPARE(page.model()->rowCount(), 1);
        QVERIFY(page.model()->data(page.model()->index(0), RequestsModel::PendingRole).toBool());
        page.respond(601, true);
        // The second tap comes before the event loop runs again, while the first answer is still
        // on its way, and is dropped.
        page.respond(601, true);
        QVERIFY(page.model()->data(page.model()->index(0), RequestsModel::BusyRole).toBool());
        // Waiting for the busy mark to go means the answer is complete, so the count below cannot
        // miss a second send that was merely late.
        QTRY_VERIFY(!page.model()->data(page.model()->index(0), RequestsModel::BusyRole).toBool());
        QCOMPARE(rig().bodies(kRespond).size(), 1);
        // Waited for on its own, because the updated list may reach the model after the busy mark
        // is gone.
        QTRY_VERIFY(!page.model()->data(page.model()->index(0), RequestsModel::PendingRole).toBool());
        QCOMPARE(page.model()->data(page.model()->index(0), RequestsModel::ErrorRole).toString(), QString());
    }

    void aFailedAnswerStaysUnderItsRequest()
    {
        rig().people().contacts[7] = {request(601, 9, 1)};
        // Deliberately newer than the service's copy: the app shows version 2 and its own check
        // passes, so the refusal has to come from the service.
        rig().friends(Json::array(), Json::array({request(601, 9, 2)}));
        RequestsPageState page(*rig().container);
        QTRY_COMPARE(page.model()->rowCount(), 1);
        // The page answers the copy it shows, which the service has at version 1.
        page.respond(601, true);
        QTRY_COMPARE(page.model()->data(page.model()->index(0), RequestsModel::ErrorRole).toString(),
                     QStringLiteral("申请已更新，请刷新"));
        // A failure also ends the busy state, so the request can be answered again.
        QTRY_VERIFY(!page.model()->data(page.model()->index(0), RequestsModel::BusyRole).toBool());
    }
};

QTEST_MAIN(TestFriendRequests)
#include "tst_friend_requests.moc"
