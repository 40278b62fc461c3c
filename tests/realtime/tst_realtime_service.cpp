// The link against the fake service over real HTTP and real WebSockets (TLS with a test
// authority that only this test trusts), with the fake clock driving the link's timers.
#include "core/api/api_client.h"
#include "core/storage/secure_store.h"
#include "core/time/clock.h"
#include "data/repository.h"
#include "data/repository_fixture.h"
#include "fake_realtime.h"
#include "fake_service.h"
#include "fake_tls.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_frame.h"
#include "realtime/realtime_socket.h"
#include "realtime_outcome.h"
#include "support/realtime_tls.h"
#include "support/test_support.h"

#include <QSslConfiguration>
#include <QTest>

using namespace velmora;
using velmora::test::track;
using namespace std::chrono_literals;
using velmora::fake::FakeRealtime;
using velmora::fake::FakeService;
using velmora::test::runTask;

namespace {

// Picks the connector in makeSocket(): testAuthority installs the test TLS connector, while
// platformOnly leaves options.connector unset, so the socket uses its own default.
enum class Trust { testAuthority, platformOnly };

} // namespace

// Two clocks are at work in these tests. Network traffic needs real time and the event loop, so
// its results are awaited with QTRY_ macros, while the link's back-off, keep-alive and time-outs
// move only when a test advances the fake clock. init() leaves the socket unmade, so a test can
// set refusals or stalls first and then call makeSocket().
class TestRealtimeService : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeService> service;
    // Not owned: init() takes it from the service, so it must not be used once cleanup() has reset
    // the service.
    FakeRealtime *realtime = nullptr;
    MemorySecureStore store;
    std::shared_ptr<ApiClient> client;
    std::shared_ptr<Repository> repo;
    std::unique_ptr<FakeClock> clock;
    std::unique_ptr<RealtimeSocket> socket;
    QStringList logLines;
    QList<Json> events;
    bool eventsDone = false;
    int hookCalls = 0;
    // Its callbacks write into this object's lists, and it must stay held for events to be
    // recorded.
    Subscription eventWatch;

    // Needs the repository and clock from init(). It does not start the link, so the log and the
    // event listener are in place before the first attempt and miss nothing.
    void makeSocket(Trust trust = Trust::testAuthority)
    {
        RealtimeSocket::Options options;
        options.clock = clock.get();
        if (trust == Trust::testAuthority) {
            options.connector = test::testTlsConnector(clock.get());
        }
        // The callback keeps its own shared pointer, so the repository lives at least as long as
        // the socket's ticket source, whatever order the members are reset in.
        auto r = repo;
        socket = std::make_unique<RealtimeSocket>([r] { return r->socketTicket(); },
                                                  [this]() -> QCoro::Task<> {
                                                      // Counts the calls of the session-ended hook: a
                                                      // refused session must raise it exactly once, and a
                                                      // refused auth must leave it at 0.
                                                      ++hookCalls;
                                                      co_return;
                                                  },
                                                  std::move(options));
        socket->setLog([this](const QString &line) { logLines << line; });
        eventWatch = socket->events().listen([this](const Json &e) { events << e; }, {},
                                             [this] { eventsDone = true; });
    }

    void goOnline()
    {
        socket->start();
        QTRY_COMPARE(socket->status(), LinkStatus::online);
    }

    void dispose()
    {
        // A test that works on a bare link never makes a socket, so cleanup() can arrive here with
        // none.
        if (socket)
            runTask(socket->dispose());
    }

private Q_SLOTS:
    // The service must be listening before its base URL is handed to the client, and the realtime
    // side starts on TLS. A test that wants a plain address calls listen() again.
    void init()
    {
        service = std::make_unique<FakeService>();
        QVERIFY(service->start());
        fake::registerRealtimeHandlers(*service);
        realtime = &FakeRealtime::of(*service);
        QVERIFY(realtime->listen(fake::testTls().server));
        auto shared = std::make_shared<test::TokenSessions::Shared>();
        // The account signed in here is "7", the user id that the received frames are later
        // checked against.
        shared->token = service->accounts().signIn(QStringLiteral("7"));
        client = std::make_shared<ApiClient>(store, service->baseUrl(), nullptr,
                                             test::TokenSessions::factory(shared));
        repo = std::make_shared<Repository>(client);
        clock = std::make_unique<FakeClock>();
        logLines.clear();
        events.clear();
        eventsDone = false;
        hookCalls = 0;
    }
    // The order matters. Disposal runs first, while the service, the event loop and the event
    // listener still work. The socket then goes before the repository and client it draws tickets
    // from. The clock is left alone because the socket holds a raw pointer to it; init() replaces
    // it when no socket exists.
    void cleanup()
    {
        dispose();
        eventWatch.cancel();
        socket.reset();
        repo.reset();
        client.reset();
        service.reset();
        store.clear();
    }

    void carriesRequestsEventsAndPings()
    {
        makeSocket();
        goOnline();
        QCOMPARE(realtime->origins(), QStringList{"app://velmora"});
        QCOMPARE(realtime->authCount(), 1);

        auto joined = track(socket->request(QStringLiteral("join_room"), Json{{"room_id", 3}}));
        QTRY_VERIFY(joined->done);
        QVERIFY(!joined->error);
        const auto requests = realtime->receivedOfType(QStringLiteral("join_room"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(jsonInt(requests[0].frame["room_id"]), 3);
        QCOMPARE(requests[0].userId, QStringLiteral("7"));

        // A refusal by the service comes back as an exception carrying its code and its text.
        auto unknown = track(socket->request(QStringLiteral("no_such_thing")));
        QTRY_VERIFY(unknown->done);
        QCOMPARE(unknown->error, QStringLiteral("RealtimeException(REQUEST_UNKNOWN, Unknown request type)"));

        // The malformed text and the ping are pushed ahead of the real event. When exactly one
        // event arrives and it is the login request, neither of the first two has surfaced as an
        // event.
        QCOMPARE(realtime->pushRaw("{broken"), 1);
        QCOMPARE(realtime->pushRaw(R"({"type":"ping"})"), 1);
        QCOMPARE(realtime->push(Json{{"type", "passport_login_request"}, {"code", "k1"}}), 1);
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(compactJsonText(events[0]),
                 QStringLiteral(R"({"type":"passport_login_request","code":"k1"})"));
        // The pong travels back to the service after the event has reached us: wait for it.
        QTRY_COMPARE(realtime->receivedOfType(QStringLiteral("pong")).size(), 1);
        const auto pongs = realtime->receivedOfType(QStringLiteral("pong"));
        QCOMPARE(compactJsonText(pongs[0].frame), QStringLiteral(R"({"type":"pong"})"));
        // The malformed frame was dropped without costing the link.
        QCOMPARE(socket->status(), LinkStatus::online);
    }

    void plainLinkOnlyForTheLocalService()
    {
        QVERIFY(realtime->listen()); // "ws://" while the service is http on 127.0.0.1
        // With no test connector set, the socket's own default connector has to accept the plain
        // address.
        makeSocket(Trust::platformOnly);
        goOnline();
        QVERIFY(realtime->url().toString().startsWith(QStringLiteral("ws://")));
    }

    void untrustedCertificateIsRefused()
    {
        makeSocket(Trust::platformOnly);
        socket->start();
        // The clock is not advanced, so only the first attempt runs. It logs two lines: the
        // failure and the planned retry.
        QTRY_VERIFY(logLines.size() >= 2);
        QVERIFY2(logLines[0].startsWith(QStringLiteral("socket connect failed: SocketException ")),
                 qPrintable(logLines[0]));
        QCOMPARE(logLines[1], QStringLiteral("socket retry in 1s"));
        // The TLS handshake failed before any auth frame could carry the ticket.
        QCOMPARE(realtime->authCount(), 0);
        // The ticket's address never reaches the diagnostics.
        QVERIFY(!logLines[0].contains(QStringLiteral("/realtime")));
        QVERIFY(!logLines[0].contains(QString::number(realtime->url().port())));
    }

    void foreignOriginIsRefused()
    {
        // The origin is still recorded below, so the header did reach the service and the refusal
        // was its answer to it.
        realtime->expectedOrigin = QStringLiteral("app://other");
        makeSocket();
        socket->start();
        QTRY_COMPARE(logLines.size(), 2);
        QVERIFY(logLines[0].startsWith(QStringLiteral("socket connect failed: SocketException ")));
        QCOMPARE(realtime->origins(), QStringList{"app://velmora"});
    }

    void refusedTicketsBackOff()
    {
        // Far more refusals than the seven rounds use, so each attempt in the loop fails at the
        // ticket.
        realtime->refuseTickets = 1000;
        realtime->refuseTicketCode = QStringLiteral("SERVICE_BUSY");
        makeSocket();
        socket->start();
        // The wait doubles from 1s and is capped at 30s, with 0 to 499 ms of jitter on top. After
        // the third refusal, for example, the log says 4s and the timer is due between 4000 and
        // 4499 ms.
        for (const int seconds : {1, 2, 4, 8, 16, 30, 30}) {
            const QString line = QStringLiteral("socket retry in %1s").arg(seconds);
            QTRY_COMPARE(logLines.value(logLines.size() - 1), line);
            QCOMPARE(logLines.value(logLines.size() - 2),
                     QStringLiteral("socket ticket failed: SERVICE_BUSY Ticket refused"));
            const qint64 due = clock->nextDueInMs();
            QVERIFY2(due >= seconds * 1000 && due <= seconds * 1000 + 499, qPrintable(QString::number(due)));
            // Cleared before the clock moves, so the next round cannot match this round's lines.
            // The two 30s rounds log identical text and would otherwise pass without a new
            // attempt.
            logLines.clear();
            clock->advance(std::chrono::milliseconds(due));
        }
    }

    void endedSessionStopsWithoutTimers()
    {
        realtime->refuseTickets = 1000; // the client's own renew-and-repeat asks twice
        makeSocket();
        socket->start();
        QTRY_COMPARE(hookCalls, 1);
        // This single line, with no retry line after it, tells an ended session apart from a
        // ticket failure that is tried again.
        QCOMPARE(logLines, QStringList{"socket ticket: session ended (AUTH_TOKEN_INVALID)"});
        QVERIFY(socket->isStopped());
        QCOMPARE(socket->status(), LinkStatus::offline);
        QCOMPARE(clock->pendingTimers(), 0);
        // Real time passes here so that a late second hook call would show up.
        QTest::qWait(50);
        QCOMPARE(hookCalls, 1);
    }

    void refusedAuthIsRetried()
    {
        // Only the first auth is refused; the retry is answered normally.
        realtime->refuseAuth = 1;
        makeSocket();
        socket->start();
        QTRY_COMPARE(logLines.size(), 2);
        QCOMPARE(
            logLines[0],
            QStringLiteral("socket auth failed: RealtimeException RealtimeException(AUTH_TICKET_INVALID, )"));
        // Covers the 1s back-off plus the largest jitter, 1499 ms in all.
        clock->advance(1500ms);
        QTRY_COMPARE(socket->status(), LinkStatus::online);
        QCOMPARE(hookCalls, 0);
    }

    void droppedLinkFailsWaitersAndReconnects()
    {
        // The service receives chat requests but leaves them unanswered, so the request is still
        // waiting when the link drops.
        realtime->stalledTypes = {QStringLiteral("chat")};
        makeSocket();
        goOnline();
        auto chat = track(socket->request(QStringLiteral("chat"), Json{{"room_id", 1}}));
        QTRY_COMPARE(realtime->receivedOfType(QStringLiteral("chat")).size(), 1);
        realtime->dropLinks();
        QTRY_VERIFY(chat->done);
        QCOMPARE(chat->error, QStringLiteral("RealtimeException(CLOSED, Connection closed)"));
        QCOMPARE(socket->status(), LinkStatus::offline);
        // The loss is also announced to event listeners, as an event the client makes itself.
        QCOMPARE(compactJsonText(events.last()), QStringLiteral(R"({"type":"transport_closed"})"));
        QCOMPARE(logLines.last(), QStringLiteral("socket retry in 1s"));
        clock->advance(1500ms);
        QTRY_COMPARE(socket->status(), LinkStatus::online);
        QCOMPARE(socket->connections(), 2);
    }

    // A link lost before anyone listens still tells its first listener, after the frames it
    // had read by then, in order.
    void lossBeforeTheFirstListenerFollowsItsFrames()
    {
        // Works on the connector and link directly, without a RealtimeSocket, so the test decides
        // when listening begins. It therefore has to issue the ticket and write the auth frame by
        // hand.
        const QByteArray ticket = realtime->issueTicket(QStringLiteral("7")).toUtf8();
        std::unique_ptr<RealtimeLink> link = runTask(
            test::testTlsConnector(clock.get())(realtime->url(), RealtimeHeaders{{"Origin", "app://velmora"}}));
        link->send(R"({"type":"auth","id":"a1","token":")" + ticket + R"("})");
        QTRY_COMPARE(realtime->authCount(), 1);
        QCOMPARE(realtime->push(Json{{"type", "passport_login_request"}, {"code", "k1"}}), 1);
        QTest::qWait(100); // the frames reach the link, where nobody listens yet
        realtime->dropLinks();
        QTest::qWait(200); // and so does the loss

        QStringList seen;
        Subscription listening = link->listen(
            [&seen](const QByteArray &text) {
                const Json frame = parseJson(text);
                // Only the auth reply carries an id, so it is recorded as "reply a1"; a pushed
                // event is recorded by its type.
                seen << (frame.contains("id") ? QStringLiteral("reply ") + jsonText(frame["id"])
                                              : jsonText(frame["type"]));
            },
            [&seen] { seen << QStringLiteral("lost"); });
        const QStringList expected{"reply a1", "passport_login_request", "lost"};
        QTRY_COMPARE(seen, expected);
        // Looks again after a pause, so a loss reported twice would be caught.
        QTest::qWait(50);
        QCOMPARE(seen, expected);
    }

    void oversizedMessageDropsTheLink()
    {
        makeSocket();
        goOnline();
        QByteArray huge = "{\"type\":\"x\",\"pad\":\"";
        // The padding alone fills the limit, and the JSON around it adds 21 bytes, so the message
        // is just over.
        huge += QByteArray(kMaxRealtimeMessageBytes, 'a');
        huge += "\"}";
        realtime->pushRaw(huge);
        QTRY_COMPARE(socket->status(), LinkStatus::offline);
        // The only event is the loss; the oversized frame itself is never delivered.
        QVERIFY(events.size() == 1 && jsonText(events[0]["type"]) == QStringLiteral("transport_closed"));
    }

    void silentPingReconnects()
    {
        realtime->stalledTypes = {QStringLiteral("ping")};
        makeSocket();
        goOnline();
        clock->advance(540s); // silence: the keep-alive probe
        QTRY_COMPARE(realtime->receivedOfType(QStringLiteral("ping")).size(), 1);
        // The ping has 5s to be answered. The second auth then follows with no further clock
        // advance, so a silent ping skips the back-off.
        clock->advance(5s);
        QTRY_COMPARE(realtime->authCount(), 2);
        QTRY_COMPARE(socket->status(), LinkStatus::online);
    }

    void connectingUntilAuthAnswers()
    {
        realtime->stalledTypes = {QStringLiteral("auth")};
        makeSocket();
        socket->start();
        QTRY_COMPARE(realtime->receivedOfType(QStringLiteral("auth")).size(), 1);
        QCOMPARE(socket->status(), LinkStatus::connecting);
        auto chat = track(socket->request(QStringLiteral("chat")));
        // Refused at once without touching the network, so no waiting macro is needed.
        QCOMPARE(chat->error, QStringLiteral("RealtimeException(OFFLINE, Not connected)"));

        // An attempt 4s old is still fresh and the wake leaves it alone. At 5s the next wake
        // replaces it, giving the second handshake. The real pause between them gives an unwanted
        // handshake time to show.
        clock->advance(4s);
        socket->wake();
        QTest::qWait(50);
        QCOMPARE(realtime->handshakeCount(), 1);
        clock->advance(1s);
        socket->wake();
        QCOMPARE(logLines.last(), QStringLiteral("socket wake: reconnecting from connecting"));
        QTRY_COMPARE(realtime->receivedOfType(QStringLiteral("auth")).size(), 2);
        QCOMPARE(realtime->handshakeCount(), 2);

        // cleanup() disposes the same socket again, so a second disposal has to be harmless.
        runTask(socket->dispose());
        QVERIFY(eventsDone);
        QCOMPARE(socket->status(), LinkStatus::offline);
        QCOMPARE(clock->pendingTimers(), 0);
        QTRY_COMPARE(realtime->linkCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRealtimeService)
#include "tst_realtime_service.moc"
