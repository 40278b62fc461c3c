// The browser-login channel: "take", and the loopback peer check over a live connection of
// this process and over tables and process calls that fail one at a time.
#include "browser_login_channel.h"
#include "core/sign_in_link.h"
#include "core/tcp_rows.h"
#include "engine_window.h"
#include "win_test_support.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace velmora::runner;
using namespace velmora::runner::win32;
using namespace velmora::runner::win32::test;
using core::ChannelMap;
using core::ChannelValue;

namespace {

const std::string kOnceLink = std::string(core::kSignInLinkPrefix) + "once";

// A loopback server of this process with one client connected to it.
struct LoopbackPair {
    // The constructor returns early when a step fails. Sockets not yet opened then stay
    // INVALID_SOCKET, which the destructor skips, and a port not yet learned stays 0, which the
    // test checks before it goes on.
    SOCKET server = INVALID_SOCKET;
    SOCKET client = INVALID_SOCKET;
    SOCKET accepted = INVALID_SOCKET;
    std::uint16_t serverPort = 0;
    std::uint16_t clientPort = 0;

    LoopbackPair()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        server = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int length = sizeof address;
        // The port in address is still 0, so bind picks a free one. getsockname writes it back
        // into the same address, which then serves as the target of connect below.
        if (bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || listen(server, 1) != 0 ||
            getsockname(server, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        serverPort = ntohs(address.sin_port);
        client = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (connect(client, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            return;
        // One thread is enough for both ends: the listen backlog lets connect finish before accept
        // is called.
        accepted = accept(server, nullptr, nullptr);
        sockaddr_in own{};
        length = sizeof own;
        // The client was never bound, so its port is chosen during connect and has to be asked for
        // afterwards.
        getsockname(client, reinterpret_cast<sockaddr *>(&own), &length);
        clientPort = ntohs(own.sin_port);
    }
    ~LoopbackPair()
    {
        for (SOCKET s : {accepted, client, server}) {
            if (s != INVALID_SOCKET)
                closesocket(s);
        }
        WSACleanup();
    }
};

// One 32-bit field of a table block, little-endian.
void appendField(std::vector<std::uint8_t> &block, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back(std::uint8_t(value >> shift));
}

// The table holds a port in network byte order in the low half of a 32-bit field. 49177 is 0xC019,
// becomes 0x19C0 here and is stored as C0 19 00 00.
std::uint32_t win32Port(std::uint16_t port)
{
    return std::uint32_t(port >> 8 | (port & 0xFF) << 8);
}

struct FakeRow {
    std::uint32_t state;
    std::uint16_t localPort;
    std::uint16_t remotePort;
    std::uint32_t pid;
};

// GetExtendedTcpTable over the given loopback rows, with its size query and its growth.
std::function<DWORD(void *, DWORD *)> fakeTable(std::vector<FakeRow> rows, int growsTimes = 0, int *reads = nullptr)
{
    // Shared, so that copies of the returned function count down together, and so that the lambda,
    // whose own captures are const, can still change the number.
    auto grows = std::make_shared<int>(growsTimes);
    return [rows, grows, reads](void *table, DWORD *size) -> DWORD {
        std::vector<std::uint8_t> block;
        appendField(block, std::uint32_t(rows.size()));
        for (const FakeRow &row : rows) {
            // Field order of a Win32 row with its owner: state, local address, local port, remote
            // address, remote port, pid. That is 24 bytes a row after the 4-byte count, so three
            // rows make 76 bytes. A listening row has no remote address.
            for (const std::uint32_t field : {row.state, 0x0100007Fu, win32Port(row.localPort),
                                              row.state == core::kWin32TcpListening ? 0u : 0x0100007Fu,
                                              win32Port(row.remotePort), row.pid})
                appendField(block, field);
        }
        // Size queries pass a null table and are not counted; a read that is refused below is.
        if (table && reads)
            ++*reads;
        // Refuses the read even if the buffer was large enough and asks for one more row's worth
        // of bytes. With growsTimes 1 the first read fails and the second succeeds.
        if (table && *grows > 0) {
            --*grows;
            *size = DWORD(block.size() + 24);
            return ERROR_INSUFFICIENT_BUFFER;
        }
        // Answers the size query, and also a buffer that is too small, with the size needed.
        if (!table || *size < block.size()) {
            *size = DWORD(block.size());
            return ERROR_INSUFFICIENT_BUFFER;
        }
        std::memcpy(table, block.data(), block.size());
        *size = DWORD(block.size());
        return NO_ERROR;
    };
}

// Runs the channel inside a window over a stub engine, with AppSide making the calls the app would
// make. Tests replace single entries of systemCalls() to steer what the channel sees.
class BrowserLogin : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The pending link is shared by the whole process, so one left by an earlier test is
        // dropped first.
        core::PendingLoginLink::take();
        // The window's hot keys are reported as registered without claiming them on the desktop
        // that runs the test.
        systemCalls().registerHotKey = [](HWND, int, UINT, UINT) { return TRUE; };
        systemCalls().unregisterHotKey = [](HWND, int) { return TRUE; };
        // The factory is given the address of engine, which is dereferenced two lines down, so the
        // window has to be created before app.
        window = std::make_unique<EngineWindow>(EngineProject{}, stubFactory({}, &engine));
        ASSERT_TRUE(window->Create(L"a", 10, 10, 320, 200));
        app = std::make_unique<AppSide>(engine->appMessenger());
    }
    void TearDown() override
    {
        // app works on a messenger taken from the engine, so it goes before the window.
        app.reset();
        window.reset();
    }

    // Takes channel values, not plain ints, so that a test can also send an argument of the wrong
    // type.
    ChannelValue verify(ChannelValue local, ChannelValue peer)
    {
        return app->success("velmora/browser_login", "verifyPeer",
                            ChannelMap{{"local_port", std::move(local)}, {"peer_port", std::move(peer)}});
    }

    SystemCallsGuard guard;
    StubEngine *engine = nullptr;
    std::unique_ptr<EngineWindow> window;
    std::unique_ptr<AppSide> app;
};

} // namespace

TEST_F(BrowserLogin, TakeHandsTheLinkOutOnce)
{
    core::PendingLoginLink::set(kOnceLink);
    EXPECT_EQ(app->success("velmora/browser_login", "take"), ChannelValue(kOnceLink));
    EXPECT_EQ(app->success("velmora/browser_login", "take"), ChannelValue(""));
    // A method name the channel does not know is answered with the not-implemented reply.
    const auto other = app->call("velmora/browser_login", "peer");
    ASSERT_TRUE(other);
    EXPECT_TRUE(std::holds_alternative<core::ReplyNotImplemented>(*other));
}

TEST_F(BrowserLogin, ALiveLoopbackPairOfThisProcess)
{
    LoopbackPair pair;
    ASSERT_NE(pair.serverPort, 0);
    ASSERT_NE(pair.clientPort, 0);
    // Wine's table may not name the owning processes.
    DWORD size = 0;
    systemCalls().tcpTable(nullptr, &size);
    // The table can grow between the size query and the read, hence the spare 4096 bytes.
    std::vector<std::uint8_t> block(size + 4096);
    size = DWORD(block.size());
    ASSERT_EQ(systemCalls().tcpTable(block.data(), &size), DWORD(NO_ERROR));
    const auto rows = core::tcpRowsOfWin32Table(block.data(), size);
    ASSERT_TRUE(rows);
    const core::TcpRow *client = core::findLoopbackClientRow(*rows, pair.serverPort, pair.clientPort);
    if (!client)
        GTEST_SKIP() << "this system's TCP table does not list the connection";
    if (client->pid != GetCurrentProcessId()) {
        EXPECT_EQ(verify(std::int32_t(pair.serverPort), std::int32_t(pair.clientPort)), ChannelValue(false))
            << "an owner that cannot be told is no peer";
        GTEST_SKIP() << "this system's TCP table does not name the owning process (pid " << client->pid << ")";
    }

    EXPECT_EQ(verify(std::int32_t(pair.serverPort), std::int32_t(pair.clientPort)), ChannelValue(true));
    EXPECT_EQ(verify(std::int32_t(pair.clientPort), std::int32_t(pair.serverPort)), ChannelValue(false))
        << "swapped: no server of ours listens on the client's port";
    // The right port number, but sent as a 64-bit value, is refused.
    EXPECT_EQ(verify(std::int64_t(pair.serverPort), std::int32_t(pair.clientPort)), ChannelValue(false));
    EXPECT_EQ(verify(std::int32_t(pair.serverPort), std::int32_t(pair.serverPort)), ChannelValue(false));
    // 65536 is one past the largest port and would wrap to 0 if cut to 16 bits.
    EXPECT_EQ(verify(std::int32_t(pair.serverPort), std::int32_t(65536)), ChannelValue(false));
    EXPECT_EQ(verify(std::int32_t(0), std::int32_t(pair.clientPort)), ChannelValue(false));
}

TEST_F(BrowserLogin, FailsClosed)
{
    const DWORD self = GetCurrentProcessId();
    const std::uint16_t server = 49177, peer = 54321;
    // Both ends are on this machine, so one connection gives two established rows with the ports
    // reversed: our end and the client's. The cases below build on these rows by index.
    const std::vector<FakeRow> good = {
        {core::kWin32TcpListening, server, 0, self},
        {core::kWin32TcpEstablished, server, peer, self},
        {core::kWin32TcpEstablished, peer, server, self},
    };
    systemCalls().tcpTable = fakeTable(good);
    // Without this pass, the refusals further down could come from a badly built table.
    EXPECT_TRUE(IsLoopbackPeerOfCurrentUser(server, peer)) << "the fake table itself passes";
    EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(peer, server)) << "swapped";

    int reads = 0;
    systemCalls().tcpTable = fakeTable(good, 1, &reads);
    EXPECT_TRUE(IsLoopbackPeerOfCurrentUser(server, peer)) << "a table that grew once is read again";
    EXPECT_EQ(reads, 2);
    reads = 0;
    // Five refusals outlast the caller's patience: it gives up after the third read.
    systemCalls().tcpTable = fakeTable(good, 5, &reads);
    EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(server, peer)) << "still growing after three reads";
    EXPECT_EQ(reads, 3);

    struct Case {
        const char *name;
        std::vector<FakeRow> rows;
    };
    // Each case departs from the good rows in one place, by leaving out a row or changing its
    // state or owner, so a refusal can be put down to that row.
    const Case tables[] = {
        {"no listener of ours", {good[1], good[2]}},
        {"another process listens", {{core::kWin32TcpListening, server, 0, self + 4}, good[1], good[2]}},
        {"our end owned elsewhere", {good[0], {core::kWin32TcpEstablished, server, peer, self + 4}, good[2]}},
        {"our end closing", {good[0], {8, server, peer, self}, good[2]}},
        {"no client row", {good[0], good[1]}},
        {"the client closing", {good[0], good[1], {8, peer, server, self}}},
        {"the client as the idle process", {good[0], good[1], {core::kWin32TcpEstablished, peer, server, 0}}},
        {"the client as the system", {good[0], good[1], {core::kWin32TcpEstablished, peer, server, 4}}},
        {"the client gone", {good[0], good[1], {core::kWin32TcpEstablished, peer, server, 0xFFFFFFF0}}},
    };
    for (const Case &c : tables) {
        systemCalls().tcpTable = fakeTable(c.rows);
        EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(server, peer)) << c.name;
    }

    // Success on a null table is not the answer a size query expects, so the reported 100 bytes
    // must not be taken as a table.
    systemCalls().tcpTable = [](void *, DWORD *size) {
        *size = 100;
        return DWORD(NO_ERROR);
    };
    EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(server, peer)) << "a size query that does not ask for a buffer";
    systemCalls().tcpTable = [](void *, DWORD *) { return DWORD(ERROR_ACCESS_DENIED); };
    EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(server, peer));

    // Each process call failing in turn.
    const SystemCalls real = systemCalls();
    // With a good table the check gets as far as the process calls. Each replaced entry is put
    // back from real before the next one is replaced, so that one call fails at a time.
    systemCalls().tcpTable = fakeTable(good);
    systemCalls().processIdToSessionId = [](DWORD, DWORD *) { return FALSE; };
    EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(server, peer)) << "no session";
    int sessionReads = 0;
    // Both lookups succeed but give 1 and then 2, so the refusal has to come from comparing them.
    systemCalls().processIdToSessionId = [&sessionReads](DWORD, DWORD *session) {
        *session = DWORD(++sessionReads);
        return TRUE;
    };
    EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(server, peer)) << "sessions compared";
    systemCalls().processIdToSessionId = real.processIdToSessionId;
    // OpenProcess reports failure with a null handle.
    systemCalls().openProcess = [](DWORD, BOOL, DWORD) { return HANDLE(nullptr); };
    EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(server, peer)) << "the process cannot be opened";
    systemCalls().openProcess = real.openProcess;
    systemCalls().openProcessToken = [](HANDLE, DWORD, HANDLE *) { return FALSE; };
    EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(server, peer)) << "no token";
    systemCalls().openProcessToken = real.openProcessToken;
    systemCalls().getTokenInformation = [](HANDLE, TOKEN_INFORMATION_CLASS, void *, DWORD, DWORD *size) {
        *size = 0;
        return FALSE;
    };
    EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(server, peer)) << "the token's user cannot be read";
    int tokenReads = 0;
    // Calls without a buffer only ask for the size and are passed on uncounted. The first read
    // with a buffer, for the peer's token, also goes through; the second fails. Here both tokens
    // belong to this process, so the order of the reads is what tells them apart.
    systemCalls().getTokenInformation = [&tokenReads, real](HANDLE token, TOKEN_INFORMATION_CLASS what, void *buffer,
                                                            DWORD size, DWORD *needed) {
        // Our own token (read second) cannot be read.
        if (buffer && ++tokenReads == 2)
            return FALSE;
        return real.getTokenInformation(token, what, buffer, size, needed);
    };
    EXPECT_FALSE(IsLoopbackPeerOfCurrentUser(server, peer)) << "our own user cannot be read";
    systemCalls().getTokenInformation = real.getTokenInformation;
    // With the real calls back the same table passes again, which ties the refusals above to the
    // replaced calls.
    EXPECT_TRUE(IsLoopbackPeerOfCurrentUser(server, peer));
}
