// The loopback peer check's TCP tables: Windows' owner-pid block as GetExtendedTcpTable writes
// it, and Linux's /proc/net/tcp text. Every row read comes from inside the input, and the two
// searches over the rows find only established loopback rows with the asked ports.
#include "core/tcp_rows.h"
#include "fuzz_support.h"
#include "linux/loopback_peer.h"

using namespace velmora::runner;

namespace {

void search(std::span<const core::TcpRow> rows, std::uint16_t localPort, std::uint16_t peerPort)
{
    if (const core::TcpRow *client = core::findLoopbackClientRow(rows, localPort, peerPort)) {
        FUZZ_CHECK(client->state == core::TcpState::Established && client->localPort == peerPort &&
                   client->remotePort == localPort && client->localAddress == core::kLoopbackAddress &&
                   client->remoteAddress == core::kLoopbackAddress);
    }
    if (const core::TcpRow *own = core::findOwnEndRow(rows, localPort, peerPort))
        FUZZ_CHECK(own->state == core::TcpState::Established && own->localPort == localPort);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    velmora::fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const std::uint16_t localPort = std::uint16_t(input.byte() << 8 | input.byte());
    const std::uint16_t peerPort = std::uint16_t(input.byte() << 8 | input.byte());
    const QByteArray rest = input.rest();
    if (mode % 2 == 0) {
        const auto rows = core::tcpRowsOfWin32Table(reinterpret_cast<const uint8_t *>(rest.constData()),
                                                    static_cast<size_t>(rest.size()));
        if (rows) {
            FUZZ_CHECK(4 + rows->size() * 24 <= static_cast<size_t>(rest.size()));
            search(*rows, localPort, peerPort);
        }
    } else {
        const QList<TcpRow> rows = parseTcpTable(rest);
        search(std::span(rows.constData(), std::size_t(rows.size())), localPort, peerPort);
        (void)loopbackPeerRow(rows, localPort, peerPort, 1000);
    }
    return 0;
}
