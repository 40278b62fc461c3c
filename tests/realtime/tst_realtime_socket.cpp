// The link's state machine over a scripted socket and the fake clock: every frame the
// client writes is visible, and the test plays the server.
#include "core/api/api_exception.h"
#include "core/async/shared_result.h"
#include "core/time/clock.h"
#include "data/repository.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_socket.h"
#include "realtime_outcome.h"

#include <QRegularExpression>
#include <QTest>

using namespace velmora;
using velmora::test::track;
using namespace std::chrono_literals;

namespace {

// One scripted socket: what the client sent, and the handlers to play the server with.
struct Wire {
    // The frames the client wrote, parsed and oldest first. The harness and the link share the
    // wire, so a test can still inspect it after the client has dropped the link.
    QList<Json> sent;
    // Set by the link's listen() and emptied when that subscription is cancelled.
    std::function<void(const QByteArray &)> onText;
    std::function<void()> onLost;
    // Makes send() throw while the link otherwise stays open, so a failed write can be tested
    // apart from a lost link.
    bool failSend = false;
    // Set when the client closes the link; later sends then throw.
    bool closed = false;
    QUrl uri;
    RealtimeHeaders headers;

    // Calls a copy of the handler, because handling a frame can cancel the subscription and empty
    // onText while it is still running. With nobody listening the text is dropped.
    void deliver(const QByteArray &text)
    {
        if (auto f = onText)
            f(text);
    }
    // Goes through real bytes, so the client's parser is exercised too. Malformed input has to use
    // the other overload.
    void deliver(const Json &frame) { deliver(QByteArray::fromStdString(compactJson(frame))); }
    void lose()
    {
        // The handler is taken out before the call, so one listener hears of the loss at most
        // once, even if lose() is called again.
        if (auto f = std::exchange(onLost, {}))
            f();
    }
    // The last frame of the type the client sent, or null.
    Json last(const QString &type) const
    {
        // Searches from the newest frame, so after several requests of one type the reply goes to
        // the latest.
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (jsonText((*it)["type"]) == type)
                return *it;
        return {};
    }
    // Answers the client's latest request of this type by copying its id into the answer. The
    // client must have sent such a frame already. The default answer is a success without data.
    void reply(const QString &type, Json answer = Json{{"success", true}})
    {
        answer["id"] = last(type)["id"];
        deliver(answer);
    }
};

// The client's end of a Wire. The socket owns the link, while the test keeps the wire and plays
// the server through it.
class ScriptedLink final : public RealtimeLink {
public:
    explicit ScriptedLink(std::shared_ptr<Wire> wire) : m_wire(std::move(wire)) {}
    void send(const QByteArray &utf8) override
    {
        // A failed frame is not added to sent, so sent lists only what was written successfully.
        if (m_wire->failSend || m_wire->closed)
            throw SocketException(QStringLiteral("broken pipe"));
        m_wire->sent.append(parseJson(utf8));
    }
    // Installs the handlers without buffering, so frames delivered before this call are lost.
    Subscription listen(std::function<void(const QByteArray &)> onText, std::function<void()> onLost) override
    {
        m_wire->onText = std::move(onText);
        m_wire->onLost = std::move(onLost);
        // The subscription holds the wire weakly: it does not keep it alive, and cancelling after
        // the wire is gone does nothing.
        std::weak_ptr<Wire> weak = m_wire;
        return Subscription([weak] {
            if (auto w = weak.lock()) {
                w->onText = {};
                w->onLost = {};
            }
        });
    }
    // Does not call onLost: a close the client asked for is not reported back to it as a loss.
    QCoro::Task<> close() override
    {
        m_wire->closed = true;
        co_return;
    }

private:
    std::shared_ptr<Wire> m_wire;
};

// The test's server side: tickets, connections and what the link logs.
struct Harness {
    // Declared ahead of the socket on purpose. Members are destroyed in reverse order, so the two
    // watches go first, then the socket, and only then the clock, lists and gates that its
    // callbacks use.
    FakeClock clock;
    // One wire for each connection that succeeded, oldest first. A failed connect adds none, so
    // this can be shorter than connects.
    QList<std::shared_ptr<Wire>> wires;
    // Counts ticket requests, including held and failed ones. The number becomes part of the
    // token, which shows which attempt a later auth belongs to.
    int tickets = 0;
    int connects = 0;
    int hookCalls = 0;
    QStringList logLines;
    // Stays in force until it is reset, so each later attempt fails the same way.
    std::optional<ApiException> ticketFailure;
    std::optional<SocketException> connectFailure;
    // While set, ticket requests wait at this gate until the test resolves it, which freezes an
    // attempt halfway.
    std::optional<SharedResult<>> holdTicket;
    std::optional<SharedResult<>> holdConnect;
    QList<LinkStatus> statuses;
    QList<Json> events;
    bool eventsDone = false;
    std::unique_ptr<RealtimeSocket> socket;
    Subscription statusWatch;
    Subscription eventWatch;

    // An empty random source is passed on as it is, leaving the socket to use its own.
    explicit Harness(RandomSource random = {})
    {
        RealtimeSocket::Options options;
        options.clock = &clock;
        options.random = std::move(random);
        options.connector = [this](QUrl uri,
                                   RealtimeHeaders headers) -> QCoro::Task<std::unique_ptr<RealtimeLink>> {
            // Counted before the gate, so a test can see an attempt that is still held.
            ++connects;
            if (holdConnect) {
                // The coroutine waits on its own copy, so the test may replace or clear
                // holdConnect meanwhile.
                const SharedResult<> gate = *holdConnect;
                co_await gate;
            }
            // Checked after the gate, so a failure can also be set while the attempt is held.
            if (connectFailure)
                throw *connectFailure;
            auto wire = std::make_shared<Wire>();
            wire->uri = uri;
            wire->headers = headers;
            wires.append(wire);
            co_return std::make_unique<ScriptedLink>(wire);
        };
        socket = std::make_unique<RealtimeSocket>(
            [this]() -> QCoro::Task<SocketTicket> {
                // The number is fixed before the wait. Two requests released by the same gate
                // therefore still return tok-1 and tok-2.
                const int n = ++tickets;
                if (holdTicket) {
                    const SharedResult<> gate = *holdTicket;
                    co_await gate;
                }
                if (ticketFailure)
                    throw *ticketFailure;
                co_return SocketTicket{QStringLiteral("tok-%1").arg(n),
                                       QStringLiteral("wss://rt.test/ws?n=%1").arg(n)};
            },
            [this]() -> QCoro::Task<> {
                ++hookCalls;
                co_return;
            },
            std::move(options));
        socket->setLog([this](const QString &line) { logLines << line; });
        // Records changes only; the first entry after a start is connecting, with no initial
        // offline.
        statusWatch = socket->statusChanges().listen([this](const LinkStatus &s) { statuses << s; });
        eventWatch = socket->events().listen([this](const Json &e) { events << e; }, {},
                                             [this] { eventsDone = true; });
    }

    // The newest connection, or null before the first one succeeds.
    std::shared_ptr<Wire> wire() const { return wires.isEmpty() ? nullptr : wires.last(); }

    // Starts and answers the auth request.
    void goOnline()
    {
        // With no gate set, each step completes inside the call that triggers it. start() returns
        // with the auth frame already written, and reply() returns with the link online, so plain
        // comparisons are enough.
        socket->start();
        QVERIFY(wire());
        QCOMPARE(jsonText(wire()->last("auth")["token"]), QStringLiteral("tok-%1").arg(tickets));
        wire()->reply(QStringLiteral("auth"));
        QCOMPARE(socket->status(), LinkStatus::online);
    }
};

// Returns a random source that repeats the pattern over the requested bytes, which makes the
// jitter predictable. The pattern must not be empty, since its size is the divisor. It is captured
// by value because the source outlives this call.
RandomSource constantBytes(QByteArray pattern)
{
    return [pattern](unsigned char *buffer, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            buffer[i] = static_cast<unsigned char>(pattern[static_cast<qsizetype>(i) % pattern.size()]);
    };
}

// The outcome of a request that was waiting when its link ended; kOffline below is for one refused
// before it was ever sent.
const QString kClosed = QStringLiteral("RealtimeException(CLOSED, Connection closed)");
const QString kOffline = QStringLiteral("RealtimeException(OFFLINE, Not connected)");

} // namespace

// Each test builds its own Harness, so nothing carries over between them. Replies, losses and
// clock advances run the client's code directly, so results are checked on the next line without
// waiting for an event loop.
class TestRealtimeSocket : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void connectsWithOriginAndTicket()
    {
        Harness h;
        h.goOnline();
        QCOMPARE(h.wire()->uri, QUrl(QStringLiteral("wss://rt.test/ws?n=1")));
        QCOMPARE(h.wire()->headers, (RealtimeHeaders{{"Origin", "app://velmora"}}));
        const Json auth = h.wire()->last("auth");
        // Exactly type, id and token, with nothing else sent along.
        QCOMPARE(auth.size(), 3u);
        // 32 lowercase hex digits, enough for 16 bytes.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(jsonText(auth["id"])).hasMatch());
        QCOMPARE(h.socket->connections(), 1);
        QCOMPARE(h.statuses, (QList<LinkStatus>{LinkStatus::connecting, LinkStatus::online}));
        // Only the keep-alive timer remains.
        QCOMPARE(h.clock.pendingTimers(), 1);
        // The full nine minutes. The time-out of the auth request is gone, as it would be due far
        // sooner.
        QCOMPARE(h.clock.nextDueInMs(), 540'000);
    }

    // An empty error column marks a row that must succeed. Only then is the value column compared.
    void repliesSettleTheirRequests_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("error");
        QTest::newRow("data") << R"({"success":true,"data":{"a":1}})"
                              << R"({"a":1})"
                              << "";
        QTest::newRow("no data") << R"({"success":true})"
                                 << "{}"
                                 << "";
        // Data of any other shape than an object is treated like missing data and yields an empty
        // object.
        QTest::newRow("data not an object") << R"({"success":true,"data":[1]})"
                                            << "{}"
                                            << "";
        QTest::newRow("code and error") << R"({"success":false,"code":"ROOM_GONE","error":"gone"})"
                                        << ""
                                        << "RealtimeException(ROOM_GONE, gone)";
        // A refusal without a code gets the general code ERROR and an empty text.
        QTest::newRow("no code") << R"({"success":false})"
                                 << ""
                                 << "RealtimeException(ERROR, )";
        // Only the boolean true counts as success, so the text "true" is a refusal. A numeric code
        // is turned into text.
        QTest::newRow("success not true") << R"({"success":"true","code":40300})"
                                          << ""
                                          << "RealtimeException(40300, )";
    }
    void repliesSettleTheirRequests()
    {
        QFETCH(QString, reply);
        QFETCH(QString, value);
        QFETCH(QString, error);
        Harness h;
        h.goOnline();
        // The payload deliberately carries its own id and type, which the client has to replace
        // for the reply to be matched.
        auto outcome = track(h.socket->request(QStringLiteral("join_room"),
                                               Json{{"id", "mine"}, {"room_id", 5}, {"type", "other"}}));
        const Json sent = h.wire()->last("join_room");
        // Payload keys named "type" and "id" are overwritten in place.
        QCOMPARE(QString::fromStdString(sent.begin().key()), QStringLiteral("id"));
        QCOMPARE(jsonInt(sent["room_id"]), 5);
        QVERIFY(jsonText(sent["id"]) != QStringLiteral("mine"));
        QVERIFY(h.socket->hasPendingRequests());
        h.wire()->reply(QStringLiteral("join_room"), parseJson(reply.toStdString()));
        QVERIFY(outcome->done);
        QCOMPARE(outcome->error.value_or(QString()), error);
        if (error.isEmpty())
            QCOMPARE(compactJsonText(outcome->value), value);
        QVERIFY(!h.socket->hasPendingRequests());
        // A matched reply goes only to its caller and is not repeated as an event.
        QVERIFY(h.events.isEmpty());
    }

    void repliesMatchInAnyOrder()
    {
        Harness h;
        h.goOnline();
        auto first = track(h.socket->request(QStringLiteral("a")));
        auto second = track(h.socket->request(QStringLiteral("b")));
        // The second request is answered first. Matching by order of sending would settle the
        // first one here and give it n = 2.
        h.wire()->reply(QStringLiteral("b"), Json{{"success", true}, {"data", {{"n", 2}}}});
        QVERIFY(second->done && !first->done);
        h.wire()->reply(QStringLiteral("a"), Json{{"success", true}, {"data", {{"n", 1}}}});
        QCOMPARE(jsonInt(first->value["n"]), 1);
        QCOMPARE(jsonInt(second->value["n"]), 2);
    }

    void serverFramesThatAreNotReplies()
    {
        Harness h;
        h.goOnline();
        const int before = h.wire()->sent.size();
        h.wire()->deliver(Json{{"type", "ping"}});
        QCOMPARE(h.wire()->sent.size(), before + 1);
        QCOMPARE(compactJsonText(h.wire()->sent.last()), QStringLiteral(R"({"type":"pong"})"));

        // An id that belongs to no waiting request does not make a frame a reply; having a text
        // type, it is passed on as an event.
        h.wire()->deliver(Json{{"type", "app_sync_batch"}, {"id", "unknown"}, {"list", Json::array()}});
        h.wire()->deliver(Json{{"id", "unknown"}, {"success", true}}); // no type: dropped
        h.wire()->deliver(Json{{"type", 7}});                          // type not text: dropped
        h.wire()->deliver(QByteArray("{not json"));
        // Valid JSON, but an array rather than an object, so it is dropped as well.
        h.wire()->deliver(QByteArray(R"(["type","ping"])"));
        QCOMPARE(h.events.size(), 1);
        QCOMPARE(jsonText(h.events[0]["type"]), QStringLiteral("app_sync_batch"));
        // The pong is still the only frame written: dropped frames get no answer.
        QCOMPARE(h.wire()->sent.size(), before + 1);
        QCOMPARE(h.socket->status(), LinkStatus::online);
    }

    void requestsOnlyWhileOnline()
    {
        Harness h;
        // Before the start there is no link at all, so even an auth request is refused.
        auto beforeStart = track(h.socket->request(QStringLiteral("auth")));
        QCOMPARE(beforeStart->error, kOffline);

        h.holdConnect = SharedResult<>();
        h.socket->start();
        QCOMPARE(h.socket->status(), LinkStatus::connecting);
        QCOMPARE(track(h.socket->request(QStringLiteral("chat")))->error, kOffline);
        // Resolving resumes the connector within this call, so the client has written its auth
        // frame by the next line.
        h.holdConnect->resolve();
        // Linked but not yet authenticated: only "auth" may go.
        QCOMPARE(h.socket->status(), LinkStatus::connecting);
        QCOMPARE(track(h.socket->request(QStringLiteral("chat")))->error, kOffline);
        // The refused chat request was never written to the wire, nor kept for later.
        QVERIFY(h.wire()->last("chat").is_null());
        QVERIFY(h.socket->hasPendingRequests()); // the auth request waits
    }

    void failedSendFailsTheRequest()
    {
        Harness h;
        h.goOnline();
        h.wire()->failSend = true;
        auto outcome = track(h.socket->request(QStringLiteral("chat")));
        // Shares the code CLOSED with a lost link; only the text tells the two apart.
        QCOMPARE(outcome->error, QStringLiteral("RealtimeException(CLOSED, Send failed)"));
        // The entry is removed when the write fails, so no time-out is left to fire for it.
        QVERIFY(!h.socket->hasPendingRequests());
        // A pong that cannot be written is not an error.
        h.wire()->deliver(Json{{"type", "ping"}});
        QCOMPARE(h.socket->status(), LinkStatus::online);
    }

    void backOffDoublesToThirtySeconds_data()
    {
        QTest::addColumn<QByteArray>("pattern");
        QTest::addColumn<int>("jitter"); // -1: any of 0..499
        // Zero bytes give no jitter, so the waits are exactly 1000, 2000, 4000 ms and so on.
        QTest::newRow("least jitter") << QByteArray(4, '\0') << 0;
        // Read with the lowest byte first, f3 01 00 00 is 0x1f3, or 499, the top of the jitter
        // range. The explicit length is needed because the pattern contains zero bytes.
        QTest::newRow("most jitter") << QByteArray("\xf3\x01\x00\x00", 4) << 499;
        // The empty pattern selects the socket's own random source, so the test can check only the
        // range.
        QTest::newRow("secure source") << QByteArray() << -1;
    }
    void backOffDoublesToThirtySeconds()
    {
        QFETCH(QByteArray, pattern);
        QFETCH(int, jitter);
        Harness h(pattern.isEmpty() ? RandomSource() : constantBytes(pattern));
        h.connectFailure = SocketException(QStringLiteral("Connection refused"));
        h.socket->start();
        // With most jitter the third round is due at 4499 ms: advancing 4498 ms must not connect,
        // and one more millisecond must. The repeated 30 shows that the wait stops growing.
        for (const int seconds : {1, 2, 4, 8, 16, 30, 30}) {
            QCOMPARE(h.socket->status(), LinkStatus::offline);
            // Each failure logs two lines, the cause and then the retry, so the cause is second
            // from the end.
            QCOMPARE(
                h.logLines.value(h.logLines.size() - 2),
                QStringLiteral("socket connect failed: SocketException SocketException: Connection refused"));
            QCOMPARE(h.logLines.last(), QStringLiteral("socket retry in %1s").arg(seconds));
            QCOMPARE(h.clock.pendingTimers(), 1);
            const qint64 due = h.clock.nextDueInMs();
            if (jitter >= 0) {
                QCOMPARE(due, seconds * 1000 + jitter);
            } else {
                QVERIFY2(due >= seconds * 1000 && due <= seconds * 1000 + 499,
                         qPrintable(QString::number(due)));
            }
            const int connects = h.connects;
            h.clock.advance(std::chrono::milliseconds(due - 1));
            QCOMPARE(h.connects, connects);
            h.clock.advance(1ms);
            QCOMPARE(h.connects, connects + 1);
        }
    }

    void successResetsTheBackOff()
    {
        Harness h;
        h.connectFailure = SocketException(QStringLiteral("Connection refused"));
        h.socket->start();
        // Each advance covers one wait with its largest jitter: 1s, then 2s here, then 4s below.
        // The failures so far make the next wait 4s.
        h.clock.advance(1500ms);
        h.clock.advance(2500ms);
        QCOMPARE(h.logLines.last(), QStringLiteral("socket retry in 4s"));
        h.connectFailure.reset();
        h.clock.advance(4500ms);
        h.wire()->reply(QStringLiteral("auth"));
        QCOMPARE(h.socket->status(), LinkStatus::online);

        auto waiting = track(h.socket->request(QStringLiteral("chat")));
        h.wire()->lose();
        QCOMPARE(waiting->error, kClosed);
        QCOMPARE(h.socket->status(), LinkStatus::offline);
        QCOMPARE(compactJsonText(h.events.last()), QStringLiteral(R"({"type":"transport_closed"})"));
        // Without the reset this wait would be 8s, following the 4s reached before.
        QCOMPARE(h.logLines.last(), QStringLiteral("socket retry in 1s"));
        h.clock.advance(1500ms);
        // The three failed connects left no wire, so only the two links that opened are listed.
        QCOMPARE(h.wires.size(), 2);
        h.wire()->reply(QStringLiteral("auth"));
        QCOMPARE(h.socket->connections(), 2);
    }

    void authRefusalIsRetried()
    {
        Harness h;
        h.socket->start();
        // The error text spans two lines on purpose. The expected log line carries the code but an
        // empty message, so the service's wording stays out of the log.
        h.wire()->reply(
            QStringLiteral("auth"),
            Json{{"success", false}, {"code", "AUTH_TICKET_INVALID"}, {"error", "details\nof the refusal"}});
        QCOMPARE(
            h.logLines,
            (QStringList{"socket auth failed: RealtimeException RealtimeException(AUTH_TICKET_INVALID, )",
                         "socket retry in 1s"}));
        // The link itself still worked; the client closes it because a refused ticket cannot be
        // used further, and the retry fetches another.
        QVERIFY(h.wire()->closed);
        // A refused auth does not end the session; it only leads to the back-off.
        QCOMPARE(h.hookCalls, 0);
    }

    void timeOuts()
    {
        Harness h;
        h.goOnline();
        auto chat = track(h.socket->request(QStringLiteral("chat")));
        // A request waits 10s for its reply.
        h.clock.advance(10s);
        QCOMPARE(chat->error, QStringLiteral("RealtimeException(TIMEOUT, No answer)"));
        // A silent chat request only asks for a ping.
        QVERIFY(!h.wire()->last("ping").is_null());
        // One unanswered request is not yet taken as a dead link.
        QCOMPARE(h.connects, 1);
        // A probe in flight is shared.
        auto shared = std::make_shared<std::optional<bool>>();
        // The lambda captures nothing and takes what it needs as parameters. The closure is gone
        // after this statement while the coroutine still waits, but parameters are kept in the
        // coroutine's own frame.
        [](RealtimeSocket &s, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await s.probe();
        }(*h.socket, shared);
        // Still one ping: the second probe joined the one that the time-out had started.
        QCOMPARE(std::count_if(h.wire()->sent.begin(), h.wire()->sent.end(),
                               [](const Json &f) { return jsonText(f["type"]) == QStringLiteral("ping"); }),
                 1);
        // The silent ping means a dead link: a new connection begins at once.
        h.clock.advance(5s);
        // The caller that joined the probe gets the same negative answer.
        QCOMPARE(*shared, std::optional<bool>(false));
        QCOMPARE(h.connects, 2);
        QVERIFY(h.wires.first()->closed);
        h.wire()->reply(QStringLiteral("auth"));
        QCOMPARE(h.socket->status(), LinkStatus::online);

        // A silent auth reconnects at once too, after logging the failure.
        h.socket->reconnectNow();
        QCOMPARE(h.connects, 3);
        h.clock.advance(10s);
        // No back-off lies between the time-out and the new attempt: the single 10s advance covers
        // both.
        QCOMPARE(h.connects, 4);
        QVERIFY(h.logLines.contains(
            QStringLiteral("socket auth failed: RealtimeException RealtimeException(TIMEOUT, No answer)")));
        QCOMPARE(h.socket->status(), LinkStatus::connecting);
    }

    void silenceIsProbedAfterKeepAlive()
    {
        Harness h;
        h.goOnline();
        h.clock.advance(539s);
        // Restarts the silence count. After the next 539s the link has been up for 1078s but
        // silent for only 539, so there is no ping until one more second passes.
        h.wire()->deliver(Json{{"type", "notice"}}); // any frame is activity
        h.clock.advance(539s);
        QVERIFY(h.wire()->last("ping").is_null());
        h.clock.advance(1s);
        QVERIFY(!h.wire()->last("ping").is_null());
        h.wire()->reply(QStringLiteral("ping"));
        QCOMPARE(h.connects, 1);
        // The reply to the ping counts as activity too, and a full keep-alive period begins again.
        QCOMPARE(h.clock.nextDueInMs(), 540'000);
    }

    void wakeRespectsAFreshAttempt()
    {
        Harness h;
        h.holdTicket = SharedResult<>();
        h.socket->start();
        h.clock.advance(4s);
        // The attempt is 4s old and is left to finish: no second ticket and no log line. One
        // second later it counts as stuck and is replaced.
        h.socket->wake();
        QCOMPARE(h.tickets, 1);
        QVERIFY(h.logLines.isEmpty());
        h.clock.advance(1s);
        h.socket->wake();
        QCOMPARE(h.tickets, 2);
        QCOMPARE(h.logLines, QStringList{"socket wake: reconnecting from connecting"});
        h.holdTicket->resolve(); // both tickets arrive; only the newer attempt goes on
        // The older attempt also received its ticket but stopped there, before connecting. Going
        // on would have left two links.
        QCOMPARE(h.wires.size(), 1);
        QCOMPARE(jsonText(h.wire()->last("auth")["token"]), QStringLiteral("tok-2"));
        h.wire()->reply(QStringLiteral("auth"));

        // Online: a wake only probes.
        h.socket->wake();
        QVERIFY(!h.wire()->last("ping").is_null());
        // No new ticket was requested, so the online link was kept.
        QCOMPARE(h.tickets, 2);
    }

    void endedSessionStopsTheLink_data()
    {
        // Both codes mean that the session itself is over, so trying again with it would be
        // pointless.
        QTest::addColumn<QString>("code");
        QTest::newRow("invalid token") << "AUTH_TOKEN_INVALID";
        QTest::newRow("forbidden") << "40300";
    }
    void endedSessionStopsTheLink()
    {
        QFETCH(QString, code);
        Harness h;
        h.ticketFailure = ApiException(code, QStringLiteral("登录已失效"), 401);
        h.socket->start();
        QCOMPARE(h.hookCalls, 1);
        QVERIFY(h.socket->isStopped());
        QCOMPARE(h.socket->status(), LinkStatus::offline);
        QCOMPARE(h.clock.pendingTimers(), 0);
        // Only the code is logged, without the message that came with the exception.
        QCOMPARE(h.logLines, QStringList{QStringLiteral("socket ticket: session ended (%1)").arg(code)});
        // Neither call may revive a stopped link; the ticket count stays at 1.
        h.socket->wake();
        h.socket->reconnectNow();
        QCOMPARE(h.tickets, 1);
    }

    void otherTicketFailuresAreRetried()
    {
        Harness h;
        // A different code from the two that end the session, so the hook stays silent and the
        // usual back-off applies.
        h.ticketFailure =
            ApiException(QStringLiteral("API_TICKET_INVALID"), QStringLiteral("Realtime ticket is invalid"));
        h.socket->start();
        QCOMPARE(h.logLines,
                 (QStringList{"socket ticket failed: API_TICKET_INVALID Realtime ticket is invalid",
                              "socket retry in 1s"}));
        QCOMPARE(h.hookCalls, 0);
        QVERIFY(!h.socket->isStopped());
    }

    void disposeDuringConnect()
    {
        Harness h;
        h.holdConnect = SharedResult<>();
        h.socket->start();
        bool disposed = false;
        [](RealtimeSocket &s, bool &done) -> QCoro::Task<> {
            co_await s.dispose();
            done = true;
        }(*h.socket, disposed);
        // Disposal finishes without waiting for the held connect.
        QVERIFY(disposed);
        QVERIFY(h.eventsDone);
        // The connector now goes on and returns a link to a socket already disposed of, which has
        // to close it without sending auth.
        h.holdConnect->resolve();
        // The late socket is closed unused.
        QVERIFY(h.wire()->closed);
        QVERIFY(h.wire()->sent.isEmpty());
        QCOMPARE(h.socket->status(), LinkStatus::offline);
        QCOMPARE(h.clock.pendingTimers(), 0);
        // Disposal is final, unlike stop(): a later start makes no connection.
        h.socket->start();
        QCOMPARE(h.connects, 1);
    }

    void disposeFailsEveryWaitingRequestOnce()
    {
        Harness h;
        h.goOnline();
        auto a = track(h.socket->request(QStringLiteral("a")));
        auto b = track(h.socket->request(QStringLiteral("b")));
        // Passed as a parameter, not captured, as the closure does not outlive this statement.
        [](RealtimeSocket &s) -> QCoro::Task<> { co_await s.dispose(); }(*h.socket);
        QCOMPARE(a->error, kClosed);
        QCOMPARE(b->error, kClosed);
        QVERIFY(!h.socket->hasPendingRequests());
        QVERIFY(h.wire()->closed);
        QCOMPARE(h.statuses.last(), LinkStatus::offline);
        QCOMPARE(h.clock.pendingTimers(), 0);
        // A late reply finds nothing to settle.
        h.wire()->reply(QStringLiteral("a"));
        QCOMPARE(a->error, kClosed);
    }

    void stopThenStartAgain()
    {
        Harness h;
        h.goOnline();
        [](RealtimeSocket &s) -> QCoro::Task<> { co_await s.stop(); }(*h.socket);
        QCOMPARE(h.socket->status(), LinkStatus::offline);
        // Stopping leaves neither a keep-alive nor a retry timer behind.
        QCOMPARE(h.clock.pendingTimers(), 0);
        h.socket->start();
        h.wire()->reply(QStringLiteral("auth"));
        // Each state appears once and in order, so stopping and restarting announce no repeated
        // status.
        QCOMPARE(h.statuses,
                 (QList<LinkStatus>{LinkStatus::connecting, LinkStatus::online, LinkStatus::offline,
                                    LinkStatus::connecting, LinkStatus::online}));
        // reconnectNow replaces the online link; while connecting it waits.
        h.socket->reconnectNow();
        QCOMPARE(h.connects, 3);
        // The second wire belongs to the link that was online after the restart; it is closed when
        // replaced.
        QVERIFY(h.wires[1]->closed);
        h.socket->reconnectNow();
        // The attempt begun a moment ago is still waiting for its auth, so no fourth connection is
        // made.
        QCOMPARE(h.connects, 3);
    }

    void destroyedWhileWaitingFailsCallers()
    {
        auto h = std::make_unique<Harness>();
        h->goOnline();
        auto waiting = track(h->socket->request(QStringLiteral("chat")));
        // Destroys the socket without dispose() or stop(). The waiting caller must still be
        // resumed with an error, or it would hang for good.
        h->socket.reset();
        QCOMPARE(waiting->error, kClosed);
    }
};

QTEST_GUILESS_MAIN(TestRealtimeSocket)
#include "tst_realtime_socket.moc"
