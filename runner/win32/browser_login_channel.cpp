#include "browser_login_channel.h"

#include "core/sign_in_link.h"
#include "core/tcp_rows.h"
#include "engine/method_channel.h"
#include "single_instance.h"
#include "system_calls.h"

#include <vector>

namespace velmora::runner::win32 {

namespace {

constexpr int kTableReads = 3;

// The table as one snapshot; none when it cannot be read.
std::optional<std::vector<core::TcpRow>> readTcpTable()
{
    DWORD size = 0;
    if (systemCalls().tcpTable(nullptr, &size) != ERROR_INSUFFICIENT_BUFFER || size == 0)
        return std::nullopt;
    std::vector<std::uint8_t> buffer;
    DWORD answer = ERROR_INSUFFICIENT_BUFFER;
    // The table may grow between the calls: read again at the newly reported size.
    for (int read = 0; read < kTableReads && answer == ERROR_INSUFFICIENT_BUFFER; ++read) {
        buffer.assign(size, 0);
        answer = systemCalls().tcpTable(buffer.data(), &size);
    }
    if (answer != NO_ERROR || size > buffer.size())
        return std::nullopt;
    return core::tcpRowsOfWin32Table(buffer.data(), buffer.size());
}

} // namespace

bool IsLoopbackPeerOfCurrentUser(std::uint16_t localPort, std::uint16_t peerPort)
{
    if (localPort == 0 || peerPort == 0 || localPort == peerPort)
        return false;
    const auto rows = readTcpTable();
    if (!rows)
        return false;
    const DWORD self = GetCurrentProcessId();
    // With the ports the wrong way round our accepted end would pass for the client: the
    // server must be ours, listening on the local port, with its end of this connection.
    const bool listening = core::hasLoopbackListener(*rows, localPort, [self](const core::TcpRow &row) {
        return row.pid == self;
    });
    const core::TcpRow *own = core::findOwnEndRow(*rows, localPort, peerPort);
    const core::TcpRow *client = core::findLoopbackClientRow(*rows, localPort, peerPort);
    if (!listening || !own || own->pid != self || !client || core::isSystemProcessId(client->pid))
        return false;
    return IsProcessOfCurrentUser(client->pid);
}

void HandleBrowserLoginCall(const core::MethodCall &call, std::unique_ptr<MethodResult> result)
{
    if (call.method == "verifyPeer") {
        const auto ports = core::peerPortsOf(call.arguments);
        result->Success(ports && IsLoopbackPeerOfCurrentUser(ports->local, ports->peer));
        return;
    }
    if (call.method == "take") {
        result->Success(core::PendingLoginLink::take());
        return;
    }
    result->NotImplemented();
}

} // namespace velmora::runner::win32
