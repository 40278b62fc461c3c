#pragma once

#include "channel_value.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace velmora::runner::core {

enum class TcpState : std::uint8_t { Other, Established, Listening };

// One row of a system's IPv4 TCP table, addresses and ports in host order. Each system fills
// the owner it knows: Linux the user id and the socket's inode, Windows the process id.
struct TcpRow {
    std::uint32_t localAddress = 0;
    std::uint16_t localPort = 0;
    std::uint32_t remoteAddress = 0;
    std::uint16_t remotePort = 0;
    TcpState state = TcpState::Other;
    std::int64_t uid = -1;
    std::uint64_t inode = 0;
    std::uint32_t pid = 0;
    bool operator==(const TcpRow &) const = default;
};

inline constexpr std::uint32_t kLoopbackAddress = 0x7F000001;
inline constexpr std::uint32_t kWin32TcpEstablished = 5; // MIB_TCP_STATE_ESTAB
inline constexpr std::uint32_t kWin32TcpListening = 2;   // MIB_TCP_STATE_LISTEN

// A row of Windows' owner-pid table as its fields are read on the (little-endian) system: each
// address a network-order word, each port in network order in the low 16 bits.
TcpRow tcpRowFromWin32(std::uint32_t state, std::uint32_t localAddress, std::uint32_t localPort,
                       std::uint32_t remoteAddress, std::uint32_t remotePort, std::uint32_t pid);

// The rows of a MIB_TCPTABLE_OWNER_PID block as GetExtendedTcpTable writes it: a 32-bit count,
// then that many rows of six 32-bit fields (state, local address, local port, remote address,
// remote port, owning process id), little-endian. None when the count claims more rows than
// the block holds.
std::optional<std::vector<TcpRow>> tcpRowsOfWin32Table(const std::uint8_t *data, std::size_t size);

// The client's end of a connection to our `localPort` from `peerPort`: the first established
// row from 127.0.0.1:peerPort to 127.0.0.1:localPort; null when none is.
const TcpRow *findLoopbackClientRow(std::span<const TcpRow> rows, std::uint16_t localPort, std::uint16_t peerPort);

// Our own (the server's) end of that connection: the first established row from
// 127.0.0.1:localPort to 127.0.0.1:peerPort; null when none is.
const TcpRow *findOwnEndRow(std::span<const TcpRow> rows, std::uint16_t localPort, std::uint16_t peerPort);

// Whether a listener on 127.0.0.1 (or every address) at `localPort` passes `owned`.
bool hasLoopbackListener(std::span<const TcpRow> rows, std::uint16_t localPort,
                         const std::function<bool(const TcpRow &)> &owned);

// The ports of "verifyPeer": {"local_port", "peer_port"}, both 32-bit ints from 1 to 65,535
// and not equal to each other.
struct PeerPorts {
    std::uint16_t local = 0;
    std::uint16_t peer = 0;
    bool operator==(const PeerPorts &) const = default;
};
std::optional<PeerPorts> peerPortsOf(const ChannelValue &argument);

// Process ids that are never a user's program: the idle process and the system.
bool isSystemProcessId(std::uint32_t pid);

} // namespace velmora::runner::core
