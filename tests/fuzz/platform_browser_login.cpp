// The loopback sign-in endpoint over one connection: the bytes of the connection, split at
// points the input chooses, go through the request reader and the checks, with recording
// fakes for the runner's peer check, the session and the hand-off. Only the table's statuses
// are answered, each once, and every answer closes the connection; a 200 comes only after the
// exact host, origin, marker and media type and a true peer check; a hand-off gets only a
// 32- and a 64-character lower-case hex id and secret.
//
// Input: a mode byte (bit 0 the peer check's answer, bit 1 signed in, bits 2-3 how the hand-off
// ends, bit 4 the connection stalls after its last byte), a count of split points and that many
// one-byte chunk lengths, then the connection's bytes.
#include "core/api/api_exception.h"
#include "core/time/clock.h"
#include "fuzz_support.h"
#include "platform/local_browser_login.h"
#include "support/test_support.h"

#include <QRegularExpression>
#include <deque>
#include <map>
#include <set>
#include <stdexcept>

using namespace velmora;

namespace {

const QString kOrigin = QStringLiteral("https://api.qimu.example");

class ScriptedConnection final : public BrowserLoginConnection {
public:
    std::deque<QByteArray> chunks;
    bool stallAtEnd = false;
    QByteArray written;
    int writes = 0;
    bool closed = false;

    std::optional<Info> info() const override { return Info{QHostAddress::LocalHost, 49177, 50123}; }
    QCoro::Task<std::optional<QByteArray>> read(std::chrono::milliseconds) override
    {
        FUZZ_CHECK(!closed);
        if (chunks.empty())
            co_return stallAtEnd ? std::nullopt : std::optional<QByteArray>(QByteArray());
        QByteArray next = std::move(chunks.front());
        chunks.pop_front();
        co_return next;
    }
    void write(const QByteArray &bytes) override
    {
        FUZZ_CHECK(!closed);
        written += bytes;
        ++writes;
    }
    void close() override { closed = true; }
};

bool isLowerHex(const QString &text, qsizetype length)
{
    static const QRegularExpression hex(QStringLiteral("^[a-f0-9]+$"));
    return text.size() == length && hex.match(text).hasMatch();
}

// The status and its error code as the table pairs them.
bool isTableAnswer(int status, const QByteArray &error)
{
    static const std::map<int, std::set<QByteArray>> table{
        {200, {""}},
        {204, {""}},
        {400, {"REQUEST_INVALID"}},
        {401, {"SIGNED_OUT"}},
        {403, {"ORIGIN_DENIED", "PREFLIGHT_DENIED", "PEER_DENIED"}},
        {404, {"NOT_FOUND"}},
        {408, {"REQUEST_TIMEOUT"}},
        {409, {"BUSY"}},
        {429, {"RATE_LIMITED"}},
        {502, {"LOGIN_FAILED"}},
        {503, {"UNAVAILABLE"}},
    };
    const auto found = table.find(status);
    return found != table.end() && found->second.contains(error);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::ensureApplication();
    return 0;
}

namespace {

// Lambdas of an extern "C" function get clashing names from g++; hence a function of its own.
void serveOne(const uint8_t *data, size_t size)
{
    fuzz::Input in(data, size);
    const uint8_t mode = in.byte();
    const int splits = in.byte() % 32;
    std::vector<int> lengths;
    for (int i = 0; i < splits; ++i)
        lengths.push_back(1 + in.byte());
    const QByteArray bytes = in.rest();

    auto connection = std::make_shared<ScriptedConnection>();
    connection->stallAtEnd = mode & 0x10;
    qsizetype at = 0;
    for (const int length : lengths) {
        if (at >= bytes.size())
            break;
        connection->chunks.push_back(bytes.mid(at, length));
        at += length;
    }
    if (at < bytes.size())
        connection->chunks.push_back(bytes.mid(at));

    FakeClock clock;
    int peerChecks = 0;
    int handOffs = 0;
    LocalBrowserLogin endpoint(
        kOrigin, [&]() -> QCoro::Task<bool> { co_return (mode & 0x02) != 0; },
        [&](QrLoginCode code, std::function<bool()> isActive) -> QCoro::Task<> {
            FUZZ_CHECK(isLowerHex(code.id, 32) && isLowerHex(code.secret, 64));
            FUZZ_CHECK(isActive());
            ++handOffs;
            switch ((mode >> 2) & 0x03) {
            case 1:
                throw ApiException(QStringLiteral("QR_LOGIN_BUSY"), QStringLiteral("busy"));
            case 2:
                throw ApiException(QStringLiteral("API_SESSION_CHANGED"), QStringLiteral("changed"));
            case 3:
                throw std::runtime_error("hand-off failed");
            default:
                co_return;
            }
        },
        [&](int localPort, int peerPort) -> QCoro::Task<bool> {
            FUZZ_CHECK(localPort == 49177 && peerPort == 50123);
            ++peerChecks;
            co_return (mode & 0x01) != 0;
        },
        LocalBrowserLogin::kPort, &clock);
    test::runTask(endpoint.serve(connection));

    FUZZ_CHECK(connection->closed);
    FUZZ_CHECK(connection->writes <= 1);
    if (connection->written.isEmpty())
        return;
    const QByteArray &answer = connection->written;
    FUZZ_CHECK(answer.startsWith("HTTP/1.1 ") && answer.contains("\r\nConnection: close\r\n"));
    const int status = answer.mid(9, 3).toInt();
    const qsizetype bodyAt = answer.indexOf("\r\n\r\n");
    FUZZ_CHECK(bodyAt > 0);
    const QByteArray body = answer.mid(bodyAt + 4);
    QByteArray error;
    if (status == 204) {
        FUZZ_CHECK(body.isEmpty());
    } else if (body == R"({"protocol":2,"ok":true})") {
        FUZZ_CHECK(status == 200);
    } else {
        FUZZ_CHECK(body.startsWith(R"({"protocol":2,"error":")") && body.endsWith("\"}"));
        error = body.mid(23, body.size() - 25);
    }
    FUZZ_CHECK(isTableAnswer(status, error));
    if (status == 200) {
        const QByteArray lower = bytes.toLower();
        FUZZ_CHECK(bytes.contains("127.0.0.1:49177") && bytes.contains(kOrigin.toUtf8()));
        FUZZ_CHECK(lower.contains("\r\nhost:") && lower.contains("\r\norigin:"));
        FUZZ_CHECK(lower.contains("\r\nx-mirel-browser-login:") && lower.contains("application/json"));
        FUZZ_CHECK(peerChecks == 1 && (mode & 0x01) && (mode & 0x02));
        FUZZ_CHECK(handOffs <= 1);
    }
    if (handOffs > 0)
        FUZZ_CHECK(peerChecks == 1 && (mode & 0x01));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    serveOne(data, size);
    return 0;
}
