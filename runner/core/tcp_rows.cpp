/*
 * Turns a Windows TCP table into rows in host order and searches such rows for the ends of a
 * loopback connection or for a listener. The parser checks the block's size, then converts each
 * row through tcpRowFromWin32, so the searches compare plain numbers such as kLoopbackAddress. The
 * searches work on any span of TcpRow, and the row pointers they return lead into the caller's
 * storage, valid only as long as it is.
 */
#include "tcp_rows.h"

namespace velmora::runner::core {

namespace {

std::uint32_t swapBytes32(std::uint32_t value)
{
    return (value & 0xFF) << 24 | (value & 0xFF00) << 8 | (value >> 8 & 0xFF00) | value >> 24;
}

std::uint16_t portOfWin32(std::uint32_t field)
{
    // Port 8080 is 0x1F90 and is read as 0x901F; swapping the two low bytes restores it. The upper
    // 16 bits are ignored.
    return std::uint16_t((field & 0xFF) << 8 | (field >> 8 & 0xFF));
}

TcpState stateOfWin32(std::uint32_t state)
{
    if (state == kWin32TcpEstablished)
        return TcpState::Established;
    if (state == kWin32TcpListening)
        return TcpState::Listening;
    return TcpState::Other;
}

const TcpRow *findEstablished(std::span<const TcpRow> rows, std::uint16_t from, std::uint16_t to)
{
    for (const TcpRow &row : rows) {
        if (row.state == TcpState::Established && row.localAddress == kLoopbackAddress &&
            row.remoteAddress == kLoopbackAddress && row.localPort == from && row.remotePort == to)
            return &row;
    }
    return nullptr;
}

std::optional<std::uint16_t> portOf(const ChannelValue &argument, std::string_view key)
{
    const ChannelValue *value = FindMapValue(argument, key);
    const std::int32_t *port = value ? value->get<std::int32_t>() : nullptr;
    if (!port || *port < 1 || *port > 65535)
        return std::nullopt;
    return std::uint16_t(*port);
}

} // namespace

TcpRow tcpRowFromWin32(std::uint32_t state, std::uint32_t localAddress, std::uint32_t localPort,
                       std::uint32_t remoteAddress, std::uint32_t remotePort, std::uint32_t pid)
{
    // The user id and inode keep their defaults, as this table has neither.
    TcpRow row;
    row.localAddress = swapBytes32(localAddress);
    row.localPort = portOfWin32(localPort);
    row.remoteAddress = swapBytes32(remoteAddress);
    row.remotePort = portOfWin32(remotePort);
    row.state = stateOfWin32(state);
    row.pid = pid;
    return row;
}

std::optional<std::vector<TcpRow>> tcpRowsOfWin32Table(const std::uint8_t *data, std::size_t size)
{
    constexpr std::size_t kRowBytes = 6 * 4;
    if (!data || size < 4)
        return std::nullopt;
    const auto field = [data](std::size_t at) {
        // Built byte by byte, so `data` needs no alignment.
        return std::uint32_t(data[at]) | std::uint32_t(data[at + 1]) << 8 | std::uint32_t(data[at + 2]) << 16 |
               std::uint32_t(data[at + 3]) << 24;
    };
    const std::uint64_t count = field(0);
    // Dividing the size avoids a product that could overflow, and the check must come before the
    // count is used to reserve memory. A block of 52 bytes holds at most (52 - 4) / 24 = 2 rows;
    // bytes left over are ignored.
    if (count > (size - 4) / kRowBytes)
        return std::nullopt;
    std::vector<TcpRow> rows;
    rows.reserve(std::size_t(count));
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = 4 + i * kRowBytes;
        rows.push_back(tcpRowFromWin32(field(at), field(at + 4), field(at + 8), field(at + 12), field(at + 16),
                                       field(at + 20)));
    }
    return rows;
}

const TcpRow *findLoopbackClientRow(std::span<const TcpRow> rows, std::uint16_t localPort, std::uint16_t peerPort)
{
    // A loopback connection has two mirrored rows in the table. With our port 8080 and peer 50000,
    // the client's row runs from 50000 to 8080, hence the swapped arguments.
    return findEstablished(rows, peerPort, localPort);
}

const TcpRow *findOwnEndRow(std::span<const TcpRow> rows, std::uint16_t localPort, std::uint16_t peerPort)
{
    return findEstablished(rows, localPort, peerPort);
}

bool hasLoopbackListener(std::span<const TcpRow> rows, std::uint16_t localPort,
                         const std::function<bool(const TcpRow &)> &owned)
{
    for (const TcpRow &row : rows) {
        // `owned` is asked last, only for rows that already match, and a refusal lets the search
        // go on to the next row.
        if (row.state == TcpState::Listening && row.localPort == localPort &&
            (row.localAddress == kLoopbackAddress || row.localAddress == 0) && owned(row))
            return true;
    }
    return false;
}

std::optional<PeerPorts> peerPortsOf(const ChannelValue &argument)
{
    const auto local = portOf(argument, "local_port");
    const auto peer = portOf(argument, "peer_port");
    if (!local || !peer || *local == *peer)
        return std::nullopt;
    return PeerPorts{*local, *peer};
}

bool isSystemProcessId(std::uint32_t pid)
{
    return pid == 0 || pid == 4;
}

} // namespace velmora::runner::core
