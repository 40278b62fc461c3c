/*
 * Decides whether a host or an IP address belongs to the public internet, refusing local, private
 * and reserved ranges. isPublicHost judges text and resolves nothing, so a domain name passes on
 * its spelling alone. isPublicAddress judges an actual address and reuses isPublicHost for the
 * IPv4 private ranges.
 */
#include "core/net/public_address.h"

#include <utility>

namespace velmora {

bool isPublicHost(const QString &rawHost)
{
    const QString host = rawHost.toLower();
    // Requiring a dot refuses single-label names and also IPv6 text such as "::1".
    if (!host.contains(QLatin1Char('.')) || host == QLatin1String("localhost") ||
        host.endsWith(QLatin1String(".localhost")) || host.endsWith(QLatin1String(".local")))
        return false;
    QHostAddress address;
    // Text that does not parse as an address is taken as a domain name.
    if (!address.setAddress(host))
        return true;
    if (address.isLoopback() || address.isLinkLocal() || address.isMulticast())
        return false;
    if (address.protocol() != QAbstractSocket::IPv4Protocol)
        return false;
    const quint32 v4 = address.toIPv4Address();
    // The top octet: 224 and above covers multicast, reserved space and broadcast.
    const quint32 first = v4 >> 24;
    if (first == 0 || first == 10 || first >= 224)
        return false;
    if ((v4 & 0xFFF00000u) == 0xAC100000u) // 172.16.0.0/12
        return false;
    if ((v4 & 0xFFFF0000u) == 0xC0A80000u) // 192.168.0.0/16
        return false;
    if ((v4 & 0xFFC00000u) == 0x64400000u) // 100.64.0.0/10
        return false;
    return true;
}

bool isPublicAddress(const QHostAddress &input)
{
    QHostAddress address = input;
    bool mapped = false;
    const quint32 embedded = address.toIPv4Address(&mapped);
    if (mapped)
        address = QHostAddress(embedded);
    if (address.isNull() || address.isLoopback() || address.isLinkLocal() || address.isMulticast() ||
        address.isBroadcast() || address.isSiteLocal() || address.isUniqueLocalUnicast())
        return false;
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v4 = address.toIPv4Address();
        if (!isPublicHost(address.toString()))
            return false;
        static const std::pair<quint32, quint32> reserved[] = {
            {0xC0000000u, 0xFFFFFF00u}, // 192.0.0.0/24 protocol assignments
            {0xC0000200u, 0xFFFFFF00u}, // 192.0.2.0/24 documentation
            {0xC6120000u, 0xFFFE0000u}, // 198.18.0.0/15 benchmarking
            {0xC6336400u, 0xFFFFFF00u}, // 198.51.100.0/24 documentation
            {0xCB007100u, 0xFFFFFF00u}, // 203.0.113.0/24 documentation
            {0x7F000000u, 0xFF000000u}, // 127.0.0.0/8
        };
        for (const auto &[net, mask] : reserved) {
            if ((v4 & mask) == net)
                return false;
        }
        return true;
    }
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return false;
    // Bytes are in network order; masking the first with 0xE0 keeps its top three bits, so 0x20 to
    // 0x3F pass.
    const Q_IPV6ADDR v6 = address.toIPv6Address();
    // Global unicast only, without the documentation, Teredo and 6to4 ranges that can
    // hide other addresses.
    if ((v6[0] & 0xE0) != 0x20)
        return false;
    if (v6[0] == 0x20 && v6[1] == 0x01 && v6[2] == 0x0D && v6[3] == 0xB8)
        return false;
    if (v6[0] == 0x20 && v6[1] == 0x01 && v6[2] == 0x00 && v6[3] == 0x00)
        return false;
    // 6to4 carries an IPv4 address in the next four bytes: 2002:a00:1:: holds 10.0.0.1.
    if (v6[0] == 0x20 && v6[1] == 0x02)
        return false;
    return true;
}

} // namespace velmora
