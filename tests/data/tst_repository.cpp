/*
 * Runs Repository's calls against an in-process FakeService and checks both directions: the
 * request each call sends and what it makes of the answer. The fixture is rebuilt for each test
 * and each data row, so accounts, tokens and handlers don't leak between cases. A test usually
 * installs a canned answer, drives the returned coroutine to its end with runTask, then compares
 * the result, the ApiException or the service's request log. The later tests rely on the stateful
 * handlers registered in init instead. The session state is shared between test and client, so a
 * test can swap the token or see it cleared.
 */
#include "core/storage/secure_store.h"
#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/api_sessions.h"
#include "data/chat_models.h"
#include "data/repository.h"
#include "fake_realtime.h"
#include "fake_people.h"
#include "fake_service.h"
#include "handlers_repository.h"
#include "repository_fixture.h"
#include "support/test_paths.h"
#include "support/test_support.h"

#include <QMap>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <functional>

using namespace velmora;
using velmora::fake::FakeError;
using velmora::fake::FakeRequest;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

using Operation = std::function<QCoro::Task<>(const Repository &)>;

// Repository methods return tasks of different result types, while a data column needs one type.
// The wrapper awaits the call and drops its result, so each method fits Operation. The lambda is
// itself a coroutine and reads its captured f after it starts, so the Operation object must
// outlive the running task; sendsExactRequest keeps it in a local until runTask returns.
template <typename F> Operation op(F f)
{
    return [f](const Repository &repo) -> QCoro::Task<> { co_await f(repo); };
}

// A port nobody listens on: requests fail at once as network failures.
quint16 closedPort()
{
    // Listening on port 0 lets the system pick a free port. The number is read before the local
    // server is destroyed, and that destruction closes the socket, leaving the returned port
    // without its listener.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace

// QTest stores column values as meta types, so addColumn<Operation> and QFETCH need this
// declaration before the class uses them. The macro specializes a Qt template and must stand at
// global scope, outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class TestRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // One test object serves the whole run, so this store outlives a single test and init has to
    // clear it. Being declared before client, it is also destroyed after it.
    MemorySecureStore store;
    // Held by the test as well as by the client's session factory. Writing token here changes what
    // the next request carries, and reading it shows what the client did to it.
    std::shared_ptr<test::TokenSessions::Shared> sessions;
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<Repository> repo;
    // The token of user 7, kept apart from sessions->token so that a request can be compared with
    // it even after the session state has changed.
    QString token;

    // Replaces the service's behaviour for one operation with a fixed answer, whatever the request
    // contains. The handler holds its own copy of data, so the caller's value may go away. Tests
    // with a local variable named answer must call this through this->, since the local hides the
    // method.
    void answer(const QString &operation, Json data)
    {
        service->on(operation, [data](const FakeRequest &) { return data; });
    }
    // Runs a task that is expected to fail and hands back its ApiException for inspection.
    // Exceptions of other types pass through to the caller.
    ApiException failureOf(QCoro::Task<> task)
    {
        try {
            runTask(std::move(task));
        } catch (const ApiException &e) {
            return e;
        }
        // A marker for a task that succeeded. QVERIFY and QCOMPARE end in a bare return and can't
        // be used in a function that returns a value, so the caller's comparison of the code fails
        // instead and shows NO_FAILURE.
        return ApiException(QStringLiteral("NO_FAILURE"));
    }

private Q_SLOTS:
    // QtTest calls this before each test function and, for data-driven ones, before each row. If
    // the QVERIFY fails, the test itself is not run.
    void init()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        // These handlers give the service its default behaviour. They go in before the test body
        // runs, so a later on() for the same operation, such as the one in answer, takes their
        // place.
        fake::registerRepositoryHandlers(*service);
        fake::registerPeopleHandlers(*service);
        fake::registerRealtimeHandlers(*service);
        token = service->accounts().signIn(QStringLiteral("7"));
        service->accounts().user(QStringLiteral("7"))->name = QStringLiteral("林晓");
        store.clear();
        sessions = std::make_shared<test::TokenSessions::Shared>();
        // The client starts signed in as user 7. Tests that check for a cleared token depend on it
        // being set here first.
        sessions->token = token;
        client = std::make_unique<ApiClient>(store, service->baseUrl(), nullptr,
                                             test::TokenSessions::factory(sessions));
        // Repository owns a shared client; the test keeps it alive for the fixture's lifetime.
        repo = std::make_unique<Repository>(std::shared_ptr<ApiClient>(client.get(), [](ApiClient *) {}));
    }
    void cleanup()
    {
        // The reverse order of construction. The repository's shared_ptr has a deleter that does
        // nothing, so it doesn't keep the client alive: resetting client first would leave repo
        // with a dangling pointer. The service goes last, after the client that talks to it.
        repo.reset();
        client.reset();
        service.reset();
    }

    // Each row pairs one Repository call with the operation id, HTTP method, query and body it
    // must produce. Query and body are compared as compact text, so key order and number
    // formatting count as well as the values.
    void sendsExactRequest_data()
    {
        QTest::addColumn<Operation>("operation");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("authenticated");
        // Stands for both an absent query and an absent body: the log shows either as an empty
        // object.
        const QString none = QStringLiteral("{}");

        QTest::newRow("bootstrapUser")
            << op([](const Repository &r) { return r.bootstrapUser(); }) << "user@qel_voip_user_bootstrap"
            << "GET" << none << none << true;
        QTest::newRow("loginIndex") << op([](const Repository &r) { return r.loginIndex(); })
                                    << "login@qel_passport_login_index"
                                    << "GET" << none << none << false;
        QTest::newRow("registerIndex") << op([](const Repository &r) { return r.registerIndex(); })
                                       << "register@qel_passport_register_index"
                                       << "GET" << none << none << false;
        QTest::newRow("captcha") << op([](const Repository &r) { return r.captcha("login"); })
                                 << "captcha@qel_passport_captcha_get"
                                 << "GET"
                                 << R"({"purpose":"login"})" << none << false;
        // Together with the next two rows this pins how security chooses its method. Without a
        // body it is a GET, also when a query is given; with a body it is a POST, even if that
        // body is an empty object. What decides is whether a body was passed, not whether it holds
        // anything.
        QTest::newRow("security without body") << op([](const Repository &r) { return r.security("policy"); })
                                               << "security@qel_passport_security_policy"
                                               << "GET" << none << none << true;
        QTest::newRow("security with query") << op([](const Repository &r) {
            return r.security("events", std::nullopt, Json{{"page", 2}, {"limit", 20}});
        }) << "security@qel_passport_security_events"
                                             << "GET"
                                             << R"({"page":2,"limit":20})" << none << true;
        QTest::newRow("security with empty body")
            << op([](const Repository &r) { return r.security("mfa_disable", Json::object()); })
            << "security@qel_passport_security_mfa_disable"
            << "POST" << none << none << true;
        QTest::newRow("setNickname") << op([](const Repository &r) { return r.setNickname("小林"); })
                                     << "account@qel_passport_account_nickname"
                                     << "POST" << none << R"({"nickname":"小林"})" << true;
        QTest::newRow("authorizedApps") << op([](const Repository &r) { return r.authorizedApps(); })
                                        << "oidc_grant@qel_passport_oidc_grant_list"
                                        << "GET" << none << none << true;
        QTest::newRow("devices") << op([](const Repository &r) { return r.devices(); })
                                 << "session@qel_passport_session_devices"
                                 << "GET" << none << none << true;
        // The same rule as for security: no body gives a GET, and the next row's body gives a
        // POST.
        QTest::newRow("privacy without body") << op([](const Repository &r) { return r.privacy("blocks"); })
                                              << "privacy@qel_chat_privacy_blocks"
                                              << "GET" << none << none << true;
        QTest::newRow("privacy with body") << op([](const Repository &r) {
            return r.privacy("block", Json{{"peer_id", 9}, {"blocked", true}});
        }) << "privacy@qel_chat_privacy_block"
                                           << "POST" << none << R"({"peer_id":9,"blocked":true})" << true;
        // Sent as a POST even with an empty object, so the request differs from a body-less
        // privacy call.
        QTest::newRow("resolvePrivacy")
            << op([](const Repository &r) { return r.resolvePrivacy(Json::object()); })
            << "privacy@qel_chat_privacy_resolve"
            << "POST" << none << none << true;
        QTest::newRow("requestFriend")
            << op([](const Repository &r) { return r.requestFriend(9, "p1", "你好"); })
            << "user@qel_chat_user_request"
            << "POST" << none << R"({"peer_id":9,"add_proof":"p1","verification_message":"你好"})" << true;
        QTest::newRow("setContactRemark")
            << op([](const Repository &r) { return r.setContactRemark(5, "老周"); })
            << "user@qel_chat_user_remark"
            << "POST" << none << R"({"contact_id":5,"remark":"老周"})" << true;
        QTest::newRow("unfriend") << op([](const Repository &r) { return r.unfriend(5); })
                                  << "user@qel_chat_user_unfriend"
                                  << "POST" << none << R"({"contact_id":5})" << true;
        QTest::newRow("cancelUpload") << op([](const Repository &r) { return r.cancelUpload("ab12"); })
                                      << "user@qel_chat_user_cancel_upload"
                                      << "POST" << none << R"({"client_message_id":"ab12"})" << true;
        QTest::newRow("recall") << op([](const Repository &r) { return r.recall(88); })
                                << "user@qel_chat_user_recall"
                                << "POST" << none << R"({"message_id":88})" << true;
        // The false flag must appear in the body. Leaving it out would make unpinning look like a
        // request with no state given. The setGroupAdmin row checks the same for admin.
        QTest::newRow("pinMessage") << op([](const Repository &r) { return r.pinMessage(88, false); })
                                    << "user@qel_chat_user_pin_message"
                                    << "POST" << none << R"({"message_id":88,"pinned":false})" << true;
        QTest::newRow("react") << op([](const Repository &r) { return r.react(88, "👍"); })
                               << "user@qel_chat_user_react"
                               << "POST" << none << R"({"message_id":88,"emoji":"👍"})" << true;
        // Argument order and JSON order differ here, and several arguments are plain integers that
        // could be swapped unnoticed. Distinct values tell them apart: 3 must land in
        // interaction_epoch, 40 in room_id (the target) and 41 in source_room_id.
        QTest::newRow("mergeForward")
            << op([](const Repository &r) {
                   return r.mergeForward("c1", 3, {11, 12}, 40, 41);
               })
            << "user@qel_chat_user_merge_forward"
            << "POST" << none
            << R"({"source_room_id":41,"message_ids":[11,12],"room_id":40,"client_message_id":"c1","interaction_epoch":3})"
            << true;
        // Again distinct numbers guard the argument order: 4 is the epoch, 40 the room and 99 the
        // source message, which comes last in the call but first in the body.
        QTest::newRow("forwardRecord")
            << op([](const Repository &r) { return r.forwardRecord("c2", 4, 40, 99); })
            << "user@qel_chat_user_forward_record"
            << "POST" << none
            << R"({"source_message_id":99,"room_id":40,"client_message_id":"c2","interaction_epoch":4})"
            << true;
        // due_at must reach the service as the same integer that was passed in, with no conversion
        // on the way.
        QTest::newRow("scheduleMessage")
            << op([](const Repository &r) { return r.scheduleMessage(40, "c3", "明早提醒", 1767225600, 5); })
            << "user@qel_chat_user_schedule"
            << "POST" << none
            << R"({"room_id":40,"client_message_id":"c3","message":"明早提醒","due_at":1767225600,"interaction_epoch":5})"
            << true;
        QTest::newRow("report") << op([](const Repository &r) {
            return r.report(Json{{"target", "user"}, {"target_id", 9}, {"reason", "spam"}});
        }) << "user@qel_chat_user_report"
                                << "POST" << none << R"({"target":"user","target_id":9,"reason":"spam"})"
                                << true;
        QTest::newRow("setGroupNickname")
            << op([](const Repository &r) { return r.setGroupNickname(40, "三楼"); })
            << "user@qel_chat_user_group_nickname"
            << "POST" << none << R"({"room_id":40,"nickname":"三楼"})" << true;
        QTest::newRow("announceGroup")
            << op([](const Repository &r) { return r.announceGroup(40, "周六义卖"); })
            << "user@qel_chat_user_group_announce"
            << "POST" << none << R"({"room_id":40,"announcement":"周六义卖"})" << true;
        QTest::newRow("renameGroup") << op([](const Repository &r) { return r.renameGroup(40, "邻居群"); })
                                     << "user@qel_chat_user_group_rename"
                                     << "POST" << none << R"({"room_id":40,"title":"邻居群"})" << true;
        QTest::newRow("removeMember") << op([](const Repository &r) { return r.removeMember(40, 9); })
                                      << "user@qel_chat_user_group_remove"
                                      << "POST" << none << R"({"room_id":40,"user_id":9})" << true;
        QTest::newRow("transferGroup") << op([](const Repository &r) { return r.transferGroup(40, 9); })
                                       << "user@qel_chat_user_group_transfer"
                                       << "POST" << none << R"({"room_id":40,"user_id":9})" << true;
        QTest::newRow("silenceMember")
            << op([](const Repository &r) { return r.silenceMember(40, 9, true); })
            << "user@qel_chat_user_group_silence"
            << "POST" << none << R"({"room_id":40,"user_id":9,"silenced":true})" << true;
        QTest::newRow("setGroupAdmin")
            << op([](const Repository &r) { return r.setGroupAdmin(40, 9, false); })
            << "user@qel_chat_user_group_admin"
            << "POST" << none << R"({"room_id":40,"user_id":9,"admin":false})" << true;
        QTest::newRow("leaveGroup") << op([](const Repository &r) { return r.leaveGroup(40); })
                                    << "user@qel_chat_user_group_leave"
                                    << "POST" << none << R"({"room_id":40})" << true;
        QTest::newRow("decideGroupInvite")
            << op([](const Repository &r) { return r.decideGroupInvite(40, 77, true); })
            << "user@qel_chat_user_group_decide"
            << "POST" << none << R"({"room_id":40,"invite_id":77,"approve":true})" << true;
        // A POST although the call takes no arguments and sends no fields.
        QTest::newRow("socketTicket") << op([](const Repository &r) { return r.socketTicket(); })
                                      << "user@qel_passport_user_websocket_ticket"
                                      << "POST" << none << none << true;
        // A read, so the message id travels in the query and the body stays empty.
        QTest::newRow("attachmentAccess") << op([](const Repository &r) { return r.attachmentAccess(88); })
                                          << "user@qel_chat_user_attachment"
                                          << "GET"
                                          << "{\"message_id\":88}" << none << true;
        // The device proof isn't known when the table is built, because the client is the one to
        // supply it. The word proof is a marker that sendsExactRequest replaces with the real
        // value.
        QTest::newRow("leaveSession") << op([](const Repository &r) { return r.leaveSession(); })
                                      << "session@qel_passport_session_leave"
                                      << "POST" << none << "proof" << true;
    }
    // Replaces the handler of the row's operation, runs the call once and inspects the single log
    // entry it leaves.
    void sendsExactRequest()
    {
        QFETCH(Operation, operation);
        QFETCH(QString, id);
        QFETCH(QString, method);
        QFETCH(QString, query);
        QFETCH(QString, body);
        QFETCH(bool, authenticated);
        // Answers that satisfy every result check, so only the request is under test.
        service->on(id, [](const FakeRequest &) {
            return Json{{"user", {{"id", 7}}},
                        {"url", "wss://rt.example/ws"},
                        {"token", "t"},
                        {"size", 1},
                        {"sha256", "00"},
                        {"list", Json::array()}};
        });
        // Empties the log so that the size check below counts just this operation's traffic. An
        // extra request, such as a retry or a second lookup, would then fail the test.
        service->clearLog();
        runTask(operation(*repo));

        QCOMPARE(service->log().size(), 1);
        const FakeRequest &request = service->log().first();
        QCOMPARE(request.operation, id);
        QCOMPARE(request.method, method);
        QCOMPARE(compactJsonText(request.query), query);
        // Asks the same client for its proof after the call and expects the request to have
        // carried an equal one, so the proof must stay the same between the two uses.
        if (body == QLatin1String("proof")) {
            const QString proof = runTask(client->deviceProof());
            QCOMPARE(compactJsonText(request.body), QStringLiteral(R"({"device_proof":"%1"})").arg(proof));
        } else {
            QCOMPARE(compactJsonText(request.body), body);
        }
        // The token travels whenever one exists, authenticated or not.
        QCOMPARE(request.accessToken, token);
        Q_UNUSED(authenticated);
    }

    // Valid JSON in which user is null, an array, a string or absent. The array row matters
    // because it does contain an object with an id, which must not be picked out of it.
    void bootstrapUserNeedsUserObject_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("null") << R"({"user":null})";
        QTest::newRow("list") << R"({"user":[{"id":1}]})";
        QTest::newRow("text") << R"({"user":"7"})";
        QTest::newRow("missing") << R"({})";
    }
    void bootstrapUserNeedsUserObject()
    {
        QFETCH(QString, answer);
        this->answer(QStringLiteral("user@qel_voip_user_bootstrap"), parseJson(answer));
        // The lambda is a coroutine, so the repository comes in as a parameter, which is copied
        // into the coroutine frame. A capture would live in the temporary lambda object instead
        // and could dangle if the task outlived it. The other failure tests follow the same
        // pattern.
        const ApiException error =
            failureOf([](Repository *r) -> QCoro::Task<> { co_await r->bootstrapUser(); }(repo.get()));
        QCOMPARE(error.code(), QStringLiteral("API_RESPONSE_INVALID"));
        QCOMPARE(error.message(), QStringLiteral("Bootstrap has no user"));
    }

    // Once user is an object, its fields are read tolerantly: the text "42" becomes the number 42,
    // the number 7 becomes the text "7", and the missing account becomes an empty string.
    void bootstrapUserReadsLeniently()
    {
        answer(QStringLiteral("user@qel_voip_user_bootstrap"),
               parseJson(std::string(R"({"user":{"avatar":"a.png","id":"42","name":7,"extra":1}})")));
        const AppUser user = runTask(repo->bootstrapUser());
        QCOMPARE(user.id, 42);
        QCOMPARE(user.name, QStringLiteral("7"));
        QCOMPARE(user.account, QString());
        // Writing the user back uses a fixed key order and known fields: avatar moves from first
        // to last, account appears though it was absent, and extra is gone.
        QCOMPARE(compactJsonText(user.toJson()),
                 QStringLiteral(R"({"id":42,"name":"7","account":"","avatar":"a.png"})"));
    }

    // Unlike the bootstrap fields, a ticket is checked strictly. A numeric token is refused rather
    // than turned into text, and the scheme must be in lower case, so WSS fails where wss passes.
    void socketTicketChecksAnswer_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("valid");
        QTest::newRow("secure") << R"({"url":"wss://rt.example/ws","token":"abc"})" << true;
        QTest::newRow("plain websocket") << R"({"url":"ws://rt.example/ws","token":"abc"})" << false;
        QTest::newRow("numeric token") << R"({"url":"wss://rt.example/ws","token":12})" << false;
        QTest::newRow("missing url") << R"({"token":"abc"})" << false;
        QTest::newRow("upper-case scheme") << R"({"url":"WSS://rt.example/ws","token":"abc"})" << false;
        // The fixture's service is plain http on 127.0.0.1.
        QTest::newRow("plain websocket to loopback") << R"({"url":"ws://127.0.0.1:9/ws","token":"abc"})" << true;
    }
    void socketTicketChecksAnswer()
    {
        QFETCH(QString, answer);
        QFETCH(bool, valid);
        this->answer(QStringLiteral("user@qel_passport_user_websocket_ticket"), parseJson(answer));
        if (valid) {
            const SocketTicket ticket = runTask(repo->socketTicket());
            QCOMPARE(ticket.token, QStringLiteral("abc"));
            // The accepted link must come back exactly as the service sent it, without
            // normalization.
            QCOMPARE(ticket.url, jsonText(parseJson(answer)["url"]));
            return;
        }
        const ApiException error =
            failureOf([](Repository *r) -> QCoro::Task<> { co_await r->socketTicket(); }(repo.get()));
        QCOMPARE(error.code(), QStringLiteral("API_TICKET_INVALID"));
        QCOMPARE(error.message(), QStringLiteral("Realtime ticket is invalid"));
        // The HTTP exchange itself succeeded and the refusal comes from checking the answer, so
        // the exception carries neither a status nor data.
        QVERIFY(!error.status());
        QVERIFY(!error.data());
    }

    // Covers the link rule without going through a request. A wss link passes whatever the service
    // is; a ws link needs a plain http service on a loopback address and must itself point to a
    // loopback address.
    void plainRealtimeLinkOnlyForLocalService_data()
    {
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("secure link anywhere") << "https://api.example" << "wss://rt.example/ws" << true;
        // A service reached over https must not hand out an unencrypted link, even when both ends
        // are on the loopback address.
        QTest::newRow("plain link, secure service") << "https://127.0.0.1:8443" << "ws://127.0.0.1:9/ws" << false;
        QTest::newRow("plain link, remote plain service") << "http://api.example" << "ws://127.0.0.1:9/ws" << false;
        QTest::newRow("plain link, local service") << "http://127.0.0.1:8080" << "ws://127.0.0.1:9/ws" << true;
        QTest::newRow("plain link, local IPv6 service") << "http://[::1]:8080" << "ws://[::1]:9/ws" << true;
        QTest::newRow("plain remote link, local service") << "http://127.0.0.1:8080" << "ws://rt.example/ws" << false;
        // Loopback is judged from a literal IP address. localhost is a name whose meaning depends
        // on the resolver, so it doesn't qualify on either side.
        QTest::newRow("host name is not an address") << "http://localhost:8080" << "ws://localhost:9/ws" << false;
        // The loopback exception covers ws alone; an http link to the same host is refused.
        QTest::newRow("other scheme") << "http://127.0.0.1:8080" << "http://127.0.0.1:9/ws" << false;
    }
    void plainRealtimeLinkOnlyForLocalService()
    {
        QFETCH(QString, service);
        QFETCH(QString, link);
        QFETCH(bool, accepted);
        QCOMPARE(isAcceptedRealtimeUrl(QUrl(service), link), accepted);
    }

    // Entries that aren't objects are dropped and the rest keep their order: from 3, {"id":1},
    // "x", {"id":2} the two objects remain. A list that is missing or of another type gives an
    // empty result, not an error.
    void listsKeepOnlyObjects_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mixed") << R"({"list":[3,{"id":1},"x",{"id":2}]})"
                               << R"([{"id":1},{"id":2}])";
        QTest::newRow("missing") << R"({})"
                                 << "[]";
        QTest::newRow("not a list") << R"({"list":{"id":1}})"
                                    << "[]";
    }
    void listsKeepOnlyObjects()
    {
        QFETCH(QString, answer);
        QFETCH(QString, expected);
        this->answer(QStringLiteral("oidc_grant@qel_passport_oidc_grant_list"), parseJson(answer));
        this->answer(QStringLiteral("session@qel_passport_session_devices"), parseJson(answer));
        // Both calls read the same kind of list, so they get the same answer and must agree. The
        // items are put back into a JSON array to compare them as text.
        for (const auto &list : {runTask(repo->authorizedApps()), runTask(repo->devices())}) {
            Json array = Json::array();
            for (const Json &item : list)
                array.push_back(item);
            QCOMPARE(compactJsonText(array), expected);
        }
    }

    // Numbers in the answer are turned into their text form, here 12 into "12" and 3.5 into "3.5",
    // instead of being refused as a ticket's token would be.
    void captchaGivesTexts()
    {
        answer(QStringLiteral("captcha@qel_passport_captcha_get"),
               parseJson(std::string(R"({"image":12,"uuid":3.5})")));
        const Captcha captcha = runTask(repo->captcha(QStringLiteral("login")));
        QCOMPARE(captcha.image, QStringLiteral("12"));
        QCOMPARE(captcha.uuid, QStringLiteral("3.5"));
    }

    // Pins which failures of the leave request count as having left. The two invalid-credential
    // codes, 40300 and a network failure are swallowed; another code, as in the last row, reaches
    // the caller. The local token must be gone in both cases.
    void leaveSessionAlwaysClearsToken_data()
    {
        QTest::addColumn<QString>("code"); // empty: success
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << "" << false;
        QTest::newRow("token invalid") << "AUTH_TOKEN_INVALID" << false;
        QTest::newRow("renewal invalid") << "AUTH_RENEWAL_INVALID" << false;
        QTest::newRow("40300") << "40300" << false;
        QTest::newRow("network") << "API_NETWORK_FAILED" << false;
        QTest::newRow("other code") << "SESSION_LEAVE_BUSY" << true;
    }
    void leaveSessionAlwaysClearsToken()
    {
        QFETCH(QString, code);
        QFETCH(bool, fails);
        service->on(QStringLiteral("session@qel_passport_session_leave"),
                    [code](const FakeRequest &) -> Json {
                        // Thrown from the handler, the error goes out as the service's answer, and
                        // the client has to turn it into an ApiException with the same code.
                        if (!code.isEmpty())
                            throw FakeError(code, QStringLiteral("无法退出"));
                        return Json::object();
                    });
        if (fails) {
            QCOMPARE(failureOf(repo->leaveSession()).code(), code);
        } else {
            runTask(repo->leaveSession());
        }
        // Checked after both branches, since a sign-out that reports an error must still forget
        // the token. The count of 1 also rules out clearing it twice or writing another token in
        // between.
        QCOMPARE(sessions->token, std::nullopt);
        QCOMPARE(sessions->replaced, 1);
    }

    // Complements the network row above, where the service itself answers with that code: here the
    // connection really fails. The call must finish without an exception and still drop the token.
    void leaveSessionWithServiceUnreachable()
    {
        auto shared = std::make_shared<test::TokenSessions::Shared>();
        shared->token = QStringLiteral("tok");
        // Uses its own client and session state, leaving the fixture's untouched. The client is a
        // local object, so the repository's shared_ptr must not delete it; as r is declared later,
        // it is destroyed before the client it points to.
        ApiClient offline(store, QUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort())), nullptr,
                          test::TokenSessions::factory(shared));
        const Repository r(std::shared_ptr<ApiClient>(&offline, [](ApiClient *) {}));
        runTask(r.leaveSession());
        QCOMPARE(shared->token, std::nullopt);
    }

    // Walks one contact through its life on the stateful handlers: refused request, lookup,
    // accepted request, remark, removal. Each step depends on what the service kept from the one
    // before, so the order can't be changed.
    void friendStateCarriesAcrossCalls()
    {
        service->accounts().signIn(QStringLiteral("9"));
        service->accounts().user(QStringLiteral("9"))->name = QStringLiteral("周一鸣");
        service->accounts().user(QStringLiteral("9"))->account = QStringLiteral("zhouyiming");
        // A proof the service did not issue is refused; the one a resolve hands out is taken.
        const ApiException made = failureOf([](Repository *r) -> QCoro::Task<> {
            (void)co_await r->requestFriend(9, QStringLiteral("proof-9"), QString());
        }(repo.get()));
        QCOMPARE(made.code(), QStringLiteral("CHAT_ADD_PROOF_INVALID"));
        // The lookup by account name returns the user's id together with the proof that
        // requestFriend needs. The account must therefore match the one set for user 9 above.
        const Json found = runTask(repo->resolvePrivacy(Json{{"channel", "account"}, {"account", "zhouyiming"}}));
        QCOMPARE(jsonInt(jsonField(jsonField(found, "user"), "id")), 9);
        const Contact contact = runTask(
            repo->requestFriend(9, jsonText(jsonField(found, "add_proof")), QStringLiteral("我是林晓")));
        QCOMPARE(contact.peerId, 9);
        QCOMPARE(contact.name, QStringLiteral("周一鸣"));
        QCOMPARE(contact.verificationMessage, QStringLiteral("我是林晓"));
        // Remarks and removal go by the contact's own id, not by the peer's user id 9 that the
        // friend request used.
        const Contact renamed = runTask(repo->setContactRemark(contact.id, QStringLiteral("老周")));
        QCOMPARE(renamed.id, contact.id);
        QCOMPARE(renamed.remark, std::optional<QString>(QStringLiteral("老周")));
        runTask(repo->unfriend(contact.id));
        // Setting a remark on the removed contact shows that unfriend took effect in the service.
        // The id is passed as a parameter for the same reason as the repository pointer.
        const ApiException gone = failureOf([](Repository *r, qint64 id) -> QCoro::Task<> {
            co_await r->setContactRemark(id, QStringLiteral("x"));
        }(repo.get(), contact.id));
        QCOMPARE(gone.code(), QStringLiteral("CHAT_CONTACT_NOT_FOUND"));
    }

    // User 7, whom the fixture signs in, is a plain member of room 40 while user 8 owns it.
    // Renaming is therefore refused, but setting one's own group nickname is allowed.
    void groupRulesOfTheDemoService()
    {
        QTemporaryFile file;
        QVERIFY(file.open());
        file.write(
            R"({"groups":[{"room_id":40,"title":"旧名","members":[{"user_id":7,"role":"member"},{"user_id":8,"role":"owner"}]}]})");
        // Closing flushes the buffered JSON to disk before the loader opens the file by name. The
        // file itself stays until the QTemporaryFile object is destroyed at the end of the test.
        file.close();
        QVERIFY(fake::loadRepositoryData(*service, file.fileName()));
        const ApiException refused = failureOf([](Repository *r) -> QCoro::Task<> {
            co_await r->renameGroup(40, QStringLiteral("新名"));
        }(repo.get()));
        QCOMPARE(refused.code(), QStringLiteral("CHAT_GROUP_FORBIDDEN"));
        const Json after = runTask(repo->setGroupNickname(40, QStringLiteral("七号")));
        // The old title in this later answer proves that the refused rename changed nothing. User
        // 7 is the first member in the file, hence index 0.
        QCOMPARE(jsonText(after["title"]), QStringLiteral("旧名"));
        QCOMPARE(jsonText(after["members"][0]["nickname"]), QStringLiteral("七号"));
    }

    // Guards the demo data shipped with the fake service: it must load, and user 10001 must come
    // out with the expected name and three devices. Editing that JSON file can therefore break
    // this test.
    void demoDataLoads()
    {
        QVERIFY(fake::loadRepositoryData(
            *service, velmora::test::sourcePath(u"tools/fake_service/demo_data.json")));
        const QString demo = service->accounts().signIn(QStringLiteral("10001"));
        // Switches the existing client to the demo user through the shared session state, so the
        // calls below are made as 10001 rather than as user 7.
        sessions->token = demo;
        QCOMPARE(runTask(repo->bootstrapUser()).name, QStringLiteral("林晓"));
        QCOMPARE(runTask(repo->devices()).size(), size_t(3));
        // A file that can't be opened must be reported through the return value.
        QVERIFY(!fake::loadRepositoryData(*service, QStringLiteral("/nonexistent/demo.json")));
    }
};

// Supplies main with a Qt application object, which the network code needs for its event loop. The
// class with Q_OBJECT is defined in this .cpp, so the moc output has to be included after it for
// the slots to be found and linked.
QTEST_MAIN(TestRepository)
#include "tst_repository.moc"
