// The loopback sign-in endpoint over real sockets, as a browser on this computer talks to it:
// every row of its status table with the body and the CORS headers, the bounded reader, the
// stall and slow-body timers on a fake clock, the rate limit, one hand-off at a time, the
// connection cap, closing, and the peer check that fails closed.
#include "core/api/api_exception.h"
#include "core/async/shared_result.h"
#include "core/time/clock.h"
#include "platform/browser_login.h"
#include "platform/local_browser_login.h"
#include "support/test_support.h"

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <stdexcept>

using namespace velmora;
using namespace std::chrono_literals;

namespace {

// The endpoints in this suite are built with this origin and the default Request sends it back, so
// a row that tests the origin has to change it on purpose. The replies must repeat it character
// for character.
const QString kOrigin = QStringLiteral("https://api.qimu.example");
const QByteArray kId = "0123456789abcdef0123456789abcdef";
// The secret is 64 characters, the 16-character piece four times over. The id above is 32
// lower-case hex digits, and the upper-case row shows that case matters.
const QByteArray kSecret = QByteArray("0123456789abcdef").repeated(4);
const QByteArray kLogin = "{\"id\":\"" + kId + "\",\"secret\":\"" + kSecret + "\"}";

// Status 0 means that no complete head came before the connection ended, which is how the tests
// recognise a connection cut without an answer.
struct Reply {
    int status = 0;
    QMap<QByteArray, QByteArray> headers; // lower-case names
    QByteArray body;
    bool closed = false;
};

// Expects everything received on one connection, since it takes the body to be whatever follows
// the blank line and does not compare it with a Content-Length.
Reply parseReply(const QByteArray &bytes, bool closed)
{
    Reply reply;
    reply.closed = closed;
    const qsizetype end = bytes.indexOf("\r\n\r\n");
    if (end < 0)
        return reply;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
    // The status sits behind the nine characters of "HTTP/1.1 ", so "HTTP/1.1 200 OK" gives 200.
    reply.status = lines.front().mid(9, 3).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // Splitting at the line feed leaves a carriage return on the end of the line, and trimming
        // takes it off.
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        reply.headers.insert(line.left(colon).toLower(), line.mid(colon + 1).trimmed());
    }
    reply.body = bytes.mid(end + 4);
    return reply;
}

// A browser's end of one connection; the server runs on this thread, so waiting spins its loop.
class Browser {
public:
    // Waits up to five real seconds for the connection but reports nothing if it never comes. The
    // checks on the reply or on isConnected() show that later.
    explicit Browser(quint16 port)
    {
        m_socket.connectToHost(QHostAddress::LocalHost, port);
        spinUntil([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    void send(const QByteArray &bytes)
    {
        m_socket.write(bytes);
        m_socket.flush();
        // One pass of the loop lets the server start on the bytes, but does not prove that it has
        // read them. A test that depends on that must spin until it sees an effect.
        QCoreApplication::processEvents();
    }
    // Everything until the server closes (or the time runs out).
    Reply reply(int timeoutMs = 5000)
    {
        spinUntil([this] { return m_socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
        // Picks up bytes that arrived together with the close, after the last read inside the
        // loop.
        if (m_socket.isOpen())
            m_received += m_socket.readAll();
        return parseReply(m_received, m_socket.state() == QAbstractSocket::UnconnectedState);
    }
    bool isConnected() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket &socket() { return m_socket; }

    // Returns nothing on a timeout, so the caller has to check the condition again. The limit is
    // real time and has nothing to do with the fake clock that drives the endpoint's timers. Bytes
    // read while waiting are kept in m_received, so a later reply() still sees them.
    template <typename F> void spinUntil(F done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < timeoutMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (m_socket.isOpen())
                m_received += m_socket.readAll();
        }
    }

private:
    QTcpSocket m_socket;
    QByteArray m_received;
};

// The defaults make up a sign-in that the endpoint accepts. A row changes only what it tests, so a
// refusal can be put down to that change.
struct Request {
    QByteArray method = "POST";
    QByteArray target = "/v2/browser-login";
    QByteArray host; // the endpoint's own when empty
    QByteArray origin = kOrigin.toUtf8();
    QByteArray contentType = "application/json";
    QByteArray marker = "1";
    // Raw lines without their line ending, written after the named fields. They can repeat a field
    // or be malformed, which the named members cannot express.
    QList<QByteArray> extra;
    QByteArray body = kLogin;
    // Off when a row sends no body or frames it by its own lines in extra. The body itself is
    // still written.
    bool length = true;

    // An empty origin, marker or content type leaves its field out altogether instead of sending
    // it with no value. An empty host is different and falls back to the address with the port
    // given here.
    QByteArray bytes(quint16 port) const
    {
        QByteArray out = method + ' ' + target + " HTTP/1.1\r\n";
        out += "Host: " + (host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host) + "\r\n";
        if (!origin.isEmpty())
            out += "Origin: " + origin + "\r\n";
        if (!marker.isEmpty())
            out += "X-Mirel-Browser-Login: " + marker + "\r\n";
        if (!contentType.isEmpty())
            out += "Content-Type: " + contentType + "\r\n";
        if (length)
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        for (const QByteArray &line : extra)
            out += line + "\r\n";
        return out + "\r\n" + body;
    }
};

Request availability(QByteArray body = "{}")
{
    Request r;
    r.target = "/v2/availability";
    r.body = std::move(body);
    return r;
}

// A browser's preflight carries neither the marker nor a content type; it only names the fields it
// wants to send. Both are therefore cleared and the wanted names go into the two Access-Control
// lines, while Host and Origin stay as they are.
Request preflight(QByteArray headers, QByteArray method = "POST")
{
    Request r;
    r.method = "OPTIONS";
    r.contentType.clear();
    r.marker.clear();
    r.body.clear();
    r.length = false;
    r.extra = {"Access-Control-Request-Method: " + method, "Access-Control-Request-Headers: " + headers};
    return r;
}

// The piece must be above zero or the loop never moves on. The 117 bytes of kLogin cut by 7 give
// sixteen chunks of 7 and one of 5, then the closing zero chunk. An empty body gives the closing
// chunk alone.
QByteArray chunked(const QByteArray &body, qsizetype piece)
{
    QByteArray out;
    for (qsizetype at = 0; at < body.size(); at += piece) {
        const QByteArray part = body.mid(at, piece);
        // Chunk sizes are written in hexadecimal, so a piece of 50 bytes is announced as 32.
        out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    }
    return out + "0\r\n\r\n";
}

// Bodies are compared byte for byte, so the order of the keys and the absence of spaces are part
// of what is tested.
QByteArray errorBody(const char *code)
{
    return QByteArray("{\"protocol\":2,\"error\":\"") + code + "\"}";
}

const QByteArray kOk = "{\"protocol\":2,\"ok\":true}";

} // namespace

// Lets a Request travel through a test data column and QFETCH. The macro has to stand at global
// scope, outside the unnamed namespace that holds the type.
Q_DECLARE_METATYPE(Request)

class TestLocalBrowserLogin : public QObject {
    Q_OBJECT

    FakeClock clock;
    // Its callbacks read the flags below through this at the moment they are called, so a test can
    // change an answer after init() without building a new endpoint.
    std::unique_ptr<LocalBrowserLogin> endpoint;
    bool peerOk = true;
    bool peerThrows = false;
    bool signedIn = true;
    int peerChecks = 0;
    QList<QrLoginCode> handed;
    // What the hand-off does once its code is recorded. Tests replace it to fail or to hold the
    // hand-off open.
    std::function<QCoro::Task<>()> handOff;

    quint16 port() const { return endpoint->port(); }
    // One request on a connection of its own, read until the server closes it. A request that must
    // stay open while others run needs a Browser of its own.
    Reply exchange(const Request &request)
    {
        Browser browser(port());
        browser.send(request.bytes(port()));
        return browser.reply();
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so the fresh endpoint brings no rate-limit
    // history or open hand-off from the row before. The clock is not reset, which is why the tests
    // only move it by relative steps.
    void init()
    {
        peerOk = true;
        peerThrows = false;
        signedIn = true;
        peerChecks = 0;
        handed.clear();
        handOff = []() -> QCoro::Task<> { co_return; };
        endpoint = std::make_unique<LocalBrowserLogin>(
            kOrigin, [this]() -> QCoro::Task<bool> { co_return signedIn; },
            [this](QrLoginCode code, std::function<bool()>) -> QCoro::Task<> {
                // Recorded before the wait, so a test can see that a hand-off has begun while it
                // is still held, and a hand-off that fails is recorded too.
                handed.append(code);
                co_await handOff();
            },
            [this](int, int) -> QCoro::Task<bool> {
                // Counted before the outcome is chosen, so a check that throws counts as well.
                // Zero proves that the endpoint refused without asking.
                ++peerChecks;
                if (peerThrows)
                    throw std::runtime_error("no runner");
                co_return peerOk;
            },
            0, &clock);
        QVERIFY(endpoint->start());
        QVERIFY(endpoint->start()); // already listening
    }
    void cleanup() { endpoint.reset(); }

    void answersByTheTable_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // Whether the reply must carry the CORS headers. Refusals over the host, the origin or a
        // malformed head go without them, while refusals made after the head was accepted carry
        // them so that the page can read the error.
        QTest::addColumn<bool>("cors");

        const QByteArray invalid = errorBody("REQUEST_INVALID");
        QTest::newRow("sign-in handed over") << Request() << 200 << kOk << true;
        QTest::newRow("availability") << availability() << 200 << kOk << true;
        QTest::newRow("availability with a key") << availability("{\"a\":1}") << 400 << invalid << true;
        Request r;
        r.host = "localhost:49177";
        QTest::newRow("host localhost") << r << 403 << errorBody("ORIGIN_DENIED") << false;
        r = Request();
        // The default Origin line is still sent, so the same accepted value arrives twice. Even
        // equal duplicates are refused.
        r.extra = {"Origin: " + kOrigin.toUtf8()};
        QTest::newRow("two origins") << r << 403 << errorBody("ORIGIN_DENIED") << false;
        r = Request();
        // Begins with the accepted origin, so a comparison by prefix would let it through.
        r.origin = "https://api.qimu.example.evil";
        QTest::newRow("another origin") << r << 403 << errorBody("ORIGIN_DENIED") << false;
        r = availability();
        // The path is right and only the query is added, which shows that the target is compared
        // as a whole.
        r.target = "/v2/availability?x=1";
        QTest::newRow("a query") << r << 404 << errorBody("NOT_FOUND") << true;
        r.target = "/v2/other";
        QTest::newRow("another path") << r << 404 << errorBody("NOT_FOUND") << true;
        // Mixed case and spaces around the comma are accepted, so names are matched without regard
        // to case and after trimming.
        QTest::newRow("preflight")
            << preflight("Content-Type ,  X-MIREL-Browser-Login") << 204 << QByteArray() << true;
        QTest::newRow("preflight asking for more")
            << preflight("content-type, x-mirel-browser-login, authorization") << 403
            << errorBody("PREFLIGHT_DENIED") << true;
        // The trailing comma leaves an empty name in the list, and that refuses the preflight just
        // as an unwanted name does.
        QTest::newRow("preflight with a stray comma")
            << preflight("x-mirel-browser-login,") << 403 << errorBody("PREFLIGHT_DENIED") << true;
        QTest::newRow("preflight for PUT") << preflight("x-mirel-browser-login", "PUT") << 403
                                           << errorBody("PREFLIGHT_DENIED") << true;
        r = Request();
        r.method = "GET";
        r.body.clear();
        r.length = false;
        QTest::newRow("GET") << r << 400 << invalid << true;
        r = Request();
        r.contentType = "text/plain";
        QTest::newRow("text/plain") << r << 400 << invalid << true;
        // The media type is matched without regard to case and may carry a parameter.
        r.contentType = "Application/JSON; charset=utf-8";
        QTest::newRow("json with a charset") << r << 200 << kOk << true;
        r = Request();
        r.marker.clear();
        QTest::newRow("no marker") << r << 400 << invalid << true;
        r.marker = "true";
        QTest::newRow("marker not 1") << r << 400 << invalid << true;
        r = Request();
        r.length = false;
        r.extra = {"Transfer-Encoding: chunked"};
        r.body = chunked(kLogin, 7);
        QTest::newRow("chunked sign-in") << r << 200 << kOk << true;
        // The body is 7 + 1100 + 2 = 1109 bytes, in chunks of 300, 300, 300 and 209. No chunk is
        // over the limit by itself and the first three reach only 900, so the refusal depends on
        // adding the sizes up.
        r.body = chunked("{\"id\":\"" + QByteArray(1100, 'a') + "\"}", 300);
        QTest::newRow("chunked body of more than 1024") << r << 400 << invalid << true;
        // The head is valid and the fault lies in the body, so this 400 carries CORS headers. The
        // unsupported coding in the next row is refused with the head and does not.
        r.body = "zz\r\n{}\r\n0\r\n\r\n";
        QTest::newRow("bad chunk size") << r << 400 << invalid << true;
        r.extra = {"Transfer-Encoding: gzip, chunked"};
        r.body = chunked(kLogin, 50);
        QTest::newRow("another coding") << r << 400 << invalid << false;
        r = Request();
        // The default Content-Length stays on, so the request states two ways to find the end of
        // its body, and the endpoint must not choose between them.
        r.extra = {"Transfer-Encoding: chunked"};
        QTest::newRow("length beside chunked") << r << 400 << errorBody("REQUEST_INVALID") << false;
        r = Request();
        r.length = false;
        // Both lines hold the same correct number, and the repetition alone is enough to refuse
        // them.
        r.extra = {"Content-Length: " + QByteArray::number(kLogin.size()),
                   "Content-Length: " + QByteArray::number(kLogin.size())};
        QTest::newRow("two lengths") << r << 400 << errorBody("REQUEST_INVALID") << false;
        // Qt's own number parsing accepts a leading plus, so this row holds only if the endpoint
        // looks at the digits itself.
        r.extra = {"Content-Length: +" + QByteArray::number(kLogin.size())};
        QTest::newRow("signed length") << r << 400 << errorBody("REQUEST_INVALID") << false;
        r = Request();
        // A line that starts with a space would continue the field before it under the old folding
        // rule. It is refused, not joined.
        r.extra = {" folded"};
        QTest::newRow("folded line") << r << 400 << errorBody("REQUEST_INVALID") << false;
        r.extra = {"Bad Name: x"};
        QTest::newRow("bad field name") << r << 400 << errorBody("REQUEST_INVALID") << false;
        // Padded in the test to 8 KiB of request line and fields with the blank line, and one more.
        r = Request();
        // The number is the wanted size of the head, not a value to send. The test function swaps
        // it for padding.
        r.extra = {"X-Pad: 8192"};
        QTest::newRow("8 KiB of head") << r << 200 << kOk << true;
        r.extra = {"X-Pad: 8193"};
        QTest::newRow("8 KiB and one byte of head") << r << 400 << errorBody("REQUEST_INVALID") << false;
        r = Request();
        // The five default fields and these 60 make 65 field lines after the request line.
        for (int i = 0; i < 60; ++i)
            r.extra.append("X-Line-" + QByteArray::number(i) + ": x");
        QTest::newRow("65 lines") << r << 400 << errorBody("REQUEST_INVALID") << false;
        r = Request();
        r.body = "{\"id\":\"" + kId.toUpper() + "\",\"secret\":\"" + kSecret + "\"}";
        QTest::newRow("upper-case id") << r << 400 << invalid << true;
        r.body = "{\"id\":\"" + kId + "\",\"secret\":\"" + kSecret + "\",\"x\":1}";
        QTest::newRow("a third key") << r << 400 << invalid << true;
        r.body = "{\"id\":\"" + kId + "\",\"secret\":12}";
        QTest::newRow("numeric secret") << r << 400 << invalid << true;
        // The byte 0xff cannot occur in UTF-8, so the body fails before its keys matter.
        r.body = "{\"id\":\"\xff\"}";
        QTest::newRow("malformed UTF-8") << r << 400 << invalid << true;
        r.body = "[]";
        QTest::newRow("not an object") << r << 400 << invalid << true;
    }
    void answersByTheTable()
    {
        QFETCH(Request, request);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, cors);
        // The data function runs before init(), when the port and so the length of the Host line
        // are not known yet. The padding is therefore worked out here: the head is measured with
        // an empty pad and filled up to the wanted size. If it measures 250 bytes, 7942 more make
        // 8192.
        if (request.extra.size() == 1 && request.extra.front().startsWith("X-Pad: ")) {
            const qsizetype size = request.extra.front().mid(7).toLongLong();
            request.extra = {"X-Pad: "};
            const QByteArray bytes = request.bytes(port());
            request.extra = {"X-Pad: " + QByteArray(size - (bytes.indexOf("\r\n\r\n") + 4), 'p')};
            QCOMPARE(request.bytes(port()).indexOf("\r\n\r\n") + 4, size);
        }
        const Reply reply = exchange(request);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
        QVERIFY2(reply.closed, "every answer closes the connection");
        QCOMPARE(reply.headers.value("connection"), QByteArray("close"));
        QCOMPARE(reply.headers.value("cache-control"), QByteArray("no-store"));
        QCOMPARE(reply.headers.value("x-content-type-options"), QByteArray("nosniff"));
        QCOMPARE(reply.headers.value("content-type"), QByteArray("application/json; charset=utf-8"));
        // Tests that the header is present at all, so a refusal without CORS cannot pass by
        // sending an empty or different origin.
        QCOMPARE(reply.headers.contains("access-control-allow-origin"), cors);
        if (cors) {
            QCOMPARE(reply.headers.value("access-control-allow-origin"), kOrigin.toUtf8());
            QCOMPARE(reply.headers.value("vary"), QByteArray("Origin"));
        }
        if (status == 204) {
            QCOMPARE(reply.headers.value("access-control-allow-methods"), QByteArray("POST"));
            QCOMPARE(reply.headers.value("access-control-allow-headers"),
                     QByteArray("Content-Type, X-Mirel-Browser-Login"));
            QCOMPARE(reply.headers.value("access-control-max-age"), QByteArray("300"));
        }
        // Availability answers 200 too, so the status alone does not tell whether a code was
        // handed over. In the other rows the list must stay empty, which shows that a refused
        // request never reaches the hand-off.
        const bool handedOver = status == 200 && request.target == "/v2/browser-login";
        QCOMPARE(handed.size(), handedOver ? 1 : 0);
        if (handedOver)
            QCOMPARE(handed.front(), (QrLoginCode{QString::fromLatin1(kId), QString::fromLatin1(kSecret)}));
    }

    void sessionAndHandOffFailures_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("failure"); // the hand-off's ApiException code, "-" for another error
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        // The failure is left empty in the signed-out rows, so a hand-off would succeed if it were
        // reached. The 401 can only come from the session check.
        QTest::newRow("availability signed out") << availability() << false << QString() << 401
                                                 << errorBody("SIGNED_OUT");
        QTest::newRow("sign-in signed out") << Request() << false << QString() << 401 << errorBody("SIGNED_OUT");
        QTest::newRow("service busy") << Request() << true << QStringLiteral("QR_LOGIN_BUSY") << 502
                                      << errorBody("LOGIN_FAILED");
        QTest::newRow("network failure") << Request() << true << QStringLiteral("API_NETWORK_FAILED") << 502
                                         << errorBody("LOGIN_FAILED");
        // These three codes mean that the session no longer holds, so the page is told SIGNED_OUT.
        // The two before them leave the session alone and become LOGIN_FAILED.
        QTest::newRow("session changed") << Request() << true << QStringLiteral("API_SESSION_CHANGED") << 401
                                         << errorBody("SIGNED_OUT");
        QTest::newRow("token refused") << Request() << true << QStringLiteral("AUTH_TOKEN_INVALID") << 401
                                       << errorBody("SIGNED_OUT");
        QTest::newRow("source refused") << Request() << true << QStringLiteral("QR_LOGIN_SOURCE_INVALID") << 401
                                        << errorBody("SIGNED_OUT");
        QTest::newRow("anything else") << Request() << true << QStringLiteral("-") << 503
                                       << errorBody("UNAVAILABLE");
    }
    void sessionAndHandOffFailures()
    {
        QFETCH(Request, request);
        QFETCH(bool, signedIn);
        QFETCH(QString, failure);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        // The fetched local hides the member of the same name, and the endpoint's callback reads
        // the member.
        this->signedIn = signedIn;
        handOff = [failure]() -> QCoro::Task<> {
            if (failure == QLatin1String("-"))
                throw std::runtime_error("broken");
            if (!failure.isEmpty())
                throw ApiException(failure, QStringLiteral("refused"));
            // Makes the lambda a coroutine, so the throws above surface where the endpoint awaits
            // the task and not while the task is being created.
            co_return;
        };
        const Reply reply = exchange(request);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
        QCOMPARE(reply.headers.value("access-control-allow-origin"), kOrigin.toUtf8());
        // The failed hand-off leaves the endpoint free for the next one.
        handOff = []() -> QCoro::Task<> { co_return; };
        // A signed-out row would otherwise answer 401 again and prove nothing about the hand-off
        // being free.
        this->signedIn = true;
        QCOMPARE(exchange(Request()).status, 200);
    }

    void peerCheckFailsClosed()
    {
        peerOk = false;
        QCOMPARE(exchange(Request()).body, errorBody("PEER_DENIED"));
        peerThrows = true;
        // An exception from the check has to end like a plain false. The other request type is
        // used here, so both paths are seen to ask for the check.
        QCOMPARE(exchange(availability()).body, errorBody("PEER_DENIED"));
        QVERIFY(handed.isEmpty());
        // No runner behind the channel: its check answers false, so the endpoint refuses.
        ChannelMessenger messenger;
        BrowserLogin login(&messenger);
        endpoint = std::make_unique<LocalBrowserLogin>(
            kOrigin, []() -> QCoro::Task<bool> { co_return true; },
            [this](QrLoginCode code, std::function<bool()>) -> QCoro::Task<> {
                handed.append(code);
                co_return;
            },
            [&login](int localPort, int peerPort) { return login.verifyPeer(localPort, peerPort); }, 0, &clock);
        QVERIFY(endpoint->start());
        QCOMPARE(exchange(Request()).body, errorBody("PEER_DENIED"));
        QVERIFY(handed.isEmpty());
    }

    void lengthOverLimitIsRefusedBeforeTheBody()
    {
        Browser browser(port());
        Request r;
        r.length = false;
        r.body.clear();
        // One byte over the limit of 1024, with no body behind it. An endpoint that waited for the
        // body first would run into its timer, which nothing advances here.
        r.extra = {"Content-Length: 1025"};
        browser.send(r.bytes(port()));
        const Reply reply = browser.reply();
        QCOMPARE(reply.status, 400);
        QCOMPARE(reply.body, errorBody("REQUEST_INVALID"));
        // The length is judged from the head, before the peer check is started.
        QCOMPARE(peerChecks, 0);
    }

    void stalledBodyTimesOutAndSlowBodyIsRefused()
    {
        Request r;
        const QByteArray bytes = r.bytes(port());
        const qsizetype headEnd = bytes.indexOf("\r\n\r\n") + 4;
        {
            Browser browser(port());
            browser.send(bytes.left(headEnd + 10));
            // Waits until the peer check is done and the body timer is the only one pending.
            // Moving the clock earlier would act on another timer or on none.
            browser.spinUntil([&] { return peerChecks == 1 && clock.pendingTimers() == 1; }, 5000);
            QCOMPARE(peerChecks, 1);
            clock.advance(2999ms);
            QVERIFY(browser.isConnected());
            // Exactly 3000 ms without a byte is already a timeout, and 2999 ms is not.
            clock.advance(1ms);
            const Reply reply = browser.reply();
            QCOMPARE(reply.status, 408);
            QCOMPARE(reply.body, errorBody("REQUEST_TIMEOUT"));
        }
        {
            // Never 3 seconds without a byte, but more than 3 seconds in all.
            Browser browser(port());
            browser.send(bytes.left(headEnd + 10));
            // The count is 2 because the first block used the same endpoint and its check was
            // number one.
            browser.spinUntil([&] { return peerChecks == 2 && clock.pendingTimers() == 1; }, 5000);
            clock.advance(2000ms);
            browser.send(bytes.mid(headEnd + 10, 10));
            // Read: the next wait starts over.
            browser.spinUntil([&] { return clock.nextDueInMs() == 3000; }, 5000);
            QCOMPARE(clock.nextDueInMs(), 3000);
            clock.advance(2000ms);
            // Completes a valid body 4000 ms after the wait began. The last gap was only 2000 ms,
            // so the stall timer has not fired and the limit on the total time gives 400 instead
            // of 408.
            browser.send(bytes.mid(headEnd + 20));
            const Reply reply = browser.reply();
            QCOMPARE(reply.status, 400);
            QVERIFY(handed.isEmpty());
        }
    }

    void rateLimitCountsOnlyPostsThatPassedThePeerCheck()
    {
        peerOk = false;
        QCOMPARE(exchange(availability()).status, 403); // not counted
        peerOk = true;
        QCOMPARE(exchange(preflight("x-mirel-browser-login")).status, 204); // not counted
        for (int i = 0; i < 20; ++i) {
            clock.advance(1000ms);
            // The two kinds of request alternate, so 20 successes also show that they draw on one
            // shared allowance.
            QCOMPARE(exchange(i % 2 ? availability() : Request()).status, 200);
        }
        const Reply refused = exchange(availability());
        QCOMPARE(refused.status, 429);
        QCOMPARE(refused.body, errorBody("RATE_LIMITED"));
        // The oldest leaves the window a minute after it came; the refused one never counted.
        clock.advance(41'001ms);
        // Counted from the start of the test, the twenty came at 1 s to 20 s and the clock now
        // stands at 61.001 s. The first is just over a minute old and has left, the second is
        // 59.001 s old and still counts, so exactly one place is free.
        QCOMPARE(exchange(availability()).status, 200);
        QCOMPARE(exchange(availability()).status, 429);
    }

    void oneHandOffAtATime()
    {
        SharedResult<> release;
        // The captured copy shares its state with the outer object, so resolving that one lets the
        // waiting hand-off go on.
        handOff = [release]() -> QCoro::Task<> { co_await release; };
        Browser first(port());
        first.send(Request().bytes(port()));
        // The second request must not go out before the first hand-off has begun, or it could be
        // the one that is accepted.
        first.spinUntil([&] { return handed.size() == 1; }, 5000);
        QCOMPARE(handed.size(), 1);
        const Reply busy = exchange(Request());
        QCOMPARE(busy.status, 409);
        QCOMPARE(busy.body, errorBody("BUSY"));
        QCOMPARE(exchange(availability()).status, 200); // availability does not wait for it
        release.resolve();
        QCOMPARE(first.reply().status, 200);
    }

    void closingCutsAHandOffAndIsFinal()
    {
        SharedResult<> release;
        bool started = false;
        bool stillActive = true;
        // Built anew because the shared fixture ignores isActive, and this test needs to ask it
        // after the close.
        endpoint = std::make_unique<LocalBrowserLogin>(
            kOrigin, []() -> QCoro::Task<bool> { co_return true; },
            [&](QrLoginCode, std::function<bool()> isActive) -> QCoro::Task<> {
                started = true;
                co_await release;
                stillActive = isActive();
            },
            [](int, int) -> QCoro::Task<bool> { co_return true; }, 0, &clock);
        QVERIFY(endpoint->start());
        const quint16 listened = port();
        Browser browser(listened);
        browser.send(Request().bytes(listened));
        browser.spinUntil([&] { return started; }, 5000);
        QVERIFY(started);
        // Closing twice must do no harm. The hand-off is released only afterwards, so it resumes
        // on an endpoint that is already closed.
        endpoint->close();
        endpoint->close();
        release.resolve();
        const Reply reply = browser.reply();
        QVERIFY(reply.closed);
        QCOMPARE(reply.status, 0); // cut, nothing written
        QVERIFY(!stillActive);
        // Unlike a second start() while listening, a start() after close() is refused.
        QVERIFY(!endpoint->start());
        QVERIFY(!endpoint->isListening());
    }

    void atMostEightConnections()
    {
        std::vector<std::unique_ptr<Browser>> open;
        for (int i = 0; i < LocalBrowserLogin::kMaxConnections; ++i)
            open.push_back(std::make_unique<Browser>(port()));
        Browser ninth(port());
        // The ninth connects and is then closed without a byte, so the client sees status 0 and no
        // error body.
        const Reply refused = ninth.reply(2000);
        QVERIFY(refused.closed);
        QCOMPARE(refused.status, 0);
        for (const auto &browser : open)
            QVERIFY(browser->isConnected());
        open.front()->socket().disconnectFromHost();
        open.front()->spinUntil([&] { return !open.front()->isConnected(); }, 2000);
        // The client knows of its own disconnect before the server does. Running the loop for a
        // moment lets the server free the place that the next exchange needs.
        QTest::qWait(50);
        QCOMPARE(exchange(availability()).status, 200);
    }

    void idleConnectionIsClosedWithoutAnswer()
    {
        Browser browser(port());
        // The head stops in the middle of a field, so the endpoint has no complete request to
        // answer. After five seconds it just closes, where a stalled body would get a 408.
        browser.send("POST /v2/availability HTTP/1.1\r\nHost: 127");
        browser.spinUntil([&] { return clock.pendingTimers() == 1; }, 5000);
        clock.advance(5000ms);
        const Reply reply = browser.reply();
        QVERIFY(reply.closed);
        QCOMPARE(reply.status, 0);
    }

    void originMustBeCanonicalHttps_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("https") << QStringLiteral("https://api.qimu.example") << true;
        QTest::newRow("another port") << QStringLiteral("https://api.qimu.example:8443") << true;
        QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8080") << false;
        // 443 is the default for https and a canonical origin leaves it out, while the port 8443
        // above has to be named.
        QTest::newRow("default port named") << QStringLiteral("https://api.qimu.example:443") << false;
        QTest::newRow("a path") << QStringLiteral("https://api.qimu.example/") << false;
        QTest::newRow("user info") << QStringLiteral("https://me@api.qimu.example") << false;
        QTest::newRow("upper case") << QStringLiteral("https://API.qimu.example") << false;
        QTest::newRow("a query") << QStringLiteral("https://api.qimu.example?x") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void originMustBeCanonicalHttps()
    {
        QFETCH(QString, origin);
        QFETCH(bool, accepted);
        // Empty callbacks are enough, as the origin is checked in the constructor and the endpoint
        // is never started.
        const auto make = [&] { LocalBrowserLogin made(origin, {}, {}, {}, 0, &clock); };
        if (accepted) {
            make();
            return;
        }
        try {
            make();
            QFAIL("accepted");
        } catch (const std::invalid_argument &error) {
            QCOMPARE(QString::fromUtf8(error.what()), QStringLiteral("A canonical HTTPS origin is required"));
        }
    }

    void takenPortLeavesTheEndpointOff()
    {
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost));
        LocalBrowserLogin second(kOrigin, {}, {}, {}, other.serverPort(), &clock);
        // A port in use is reported by the return value, not by an exception.
        QVERIFY(!second.start());
        QVERIFY(!second.isListening());
    }
};

QTEST_GUILESS_MAIN(TestLocalBrowserLogin)
#include "tst_local_browser_login.moc"
