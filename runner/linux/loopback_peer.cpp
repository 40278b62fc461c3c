/*
 * Decides whether the client end of a loopback TCP connection belongs to the current user, from
 * what the kernel shows under /proc. The table's text becomes rows; these are searched for a
 * listener of ours, then for the client's end, and that end's inode leads to the owning process,
 * whose login session is compared with ours. Parsing and the decision over the rows work on
 * passed-in data, apart from the reading of /proc. The row pointers are used while the list they
 * were found in is still alive.
 */
#include "linux/loopback_peer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <optional>
#include <unistd.h>

namespace velmora::runner {

namespace {

constexpr quint64 kEstablished = 1;
constexpr quint64 kListening = 0x0A;

std::optional<quint64> hexNumber(QByteArrayView text, int maxDigits)
{
    // The digit limit makes the callers' narrowing casts lossless: 8 hex digits fit a quint32, 4
    // fit a quint16.
    if (text.isEmpty() || text.size() > maxDigits)
        return std::nullopt;
    bool ok = false;
    const quint64 value = text.toULongLong(&ok, 16);
    return ok ? std::optional(value) : std::nullopt;
}

// "0100007F:C029": the address as the kernel prints its network-order word, the port as a
// plain number.
bool readEndpoint(QByteArrayView text, quint32 &address, quint16 &port)
{
    const qsizetype colon = text.indexOf(':');
    // Eight address digits, a colon and four port digits make 13 characters; an IPv6 endpoint,
    // with its longer address, is refused here.
    if (colon != 8 || text.size() != 13)
        return false;
    const auto word = hexNumber(text.first(8), 8);
    const auto number = hexNumber(text.sliced(9), 4);
    if (!word || !number)
        return false;
    // The digits show the word as the host holds it, so its bytes in memory are in network order.
    // On a little-endian machine 0100007F lies in memory as 7F 00 00 01, which reads back as
    // 0x7F000001, 127.0.0.1. Port C029 is simply 49193.
    const quint32 printed = quint32(*word);
    address = qFromBigEndian<quint32>(&printed);
    port = quint16(*number);
    return true;
}

// Runs of blanks count as one separator, since the kernel pads its columns. The parts are views
// into the line, so the text must outlive them.
QList<QByteArrayView> fields(QByteArrayView line)
{
    QList<QByteArrayView> parts;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
            ++i;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t')
            ++i;
        if (i > start)
            parts.append(line.sliced(start, i - start));
    }
    return parts;
}

QByteArray readSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(256).trimmed();
}

// The process holding the socket, among the processes of our own user (the others'
// descriptor folders are closed to us anyway).
std::optional<qint64> socketOwner(quint64 inode)
{
    const QByteArray target = "socket:[" + QByteArray::number(inode) + ']';
    const uint uid = getuid();
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // readlink adds no terminator, hence the comparison by length. The longest target, with a
    // 20-digit inode, takes 29 bytes; a failed call gives -1 and a cut-off link gives 64, and
    // neither can equal the target's size.
    char link[64];
    for (const QString &pid : pids) {
        bool numeric = false;
        const qint64 id = pid.toLongLong(&numeric);
        if (!numeric || QFileInfo(QStringLiteral("/proc/") + pid).ownerId() != uid)
            continue;
        const QString folder = QStringLiteral("/proc/%1/fd/").arg(pid);
        const QStringList fds = QDir(folder).entryList(QDir::System | QDir::NoDotAndDotDot);
        for (const QString &fd : fds) {
            const ssize_t n = readlink(QFile::encodeName(folder + fd).constData(), link, sizeof link);
            if (n == target.size() && QByteArrayView(link, n) == target)
                return id;
        }
    }
    return std::nullopt;
}

} // namespace

QList<TcpRow> parseTcpTable(QByteArrayView text)
{
    QList<TcpRow> rows;
    qsizetype start = 0;
    bool header = true;
    while (start < text.size()) {
        qsizetype end = text.indexOf('\n', start);
        // The last line may lack its newline; it then ends with the text.
        if (end < 0)
            end = text.size();
        const QByteArrayView line = text.sliced(start, end - start);
        start = end + 1;
        if (header) {
            header = false;
            continue;
        }
        // sl local_address rem_address st tx_queue:rx_queue tr:tm->when retrnsmt uid timeout inode
        const QList<QByteArrayView> parts = fields(line);
        // The inode is the tenth field, index 9, so a shorter row cannot be used.
        if (parts.size() < 10)
            continue;
        TcpRow row;
        const auto state = hexNumber(parts[3], 2);
        bool uidOk = false, inodeOk = false;
        row.uid = parts[7].toLongLong(&uidOk);
        row.inode = parts[9].toULongLong(&inodeOk);
        if (!readEndpoint(parts[1], row.localAddress, row.localPort) ||
            !readEndpoint(parts[2], row.remoteAddress, row.remotePort) || !state || !uidOk || !inodeOk)
            continue;
        row.state = *state == kEstablished ? TcpState::Established
                    : *state == kListening  ? TcpState::Listening
                                            : TcpState::Other;
        rows.append(row);
    }
    return rows;
}

const TcpRow *findLoopbackClientRow(const QList<TcpRow> &rows, quint16 localPort, quint16 peerPort)
{
    return core::findLoopbackClientRow(std::span(rows.constData(), std::size_t(rows.size())), localPort, peerPort);
}

bool hasOwnLoopbackListener(const QList<TcpRow> &rows, quint16 localPort, qint64 uid)
{
    return core::hasLoopbackListener(std::span(rows.constData(), std::size_t(rows.size())), localPort,
                                     [uid](const TcpRow &row) { return row.uid == uid; });
}

const TcpRow *loopbackPeerRow(const QList<TcpRow> &rows, quint16 localPort, quint16 peerPort, qint64 uid)
{
    if (localPort == 0 || peerPort == 0 || localPort == peerPort)
        return nullptr;
    // Our own server must listen on the local port: with the ports the wrong way round the
    // server's accepted end would pass for a client.
    if (!hasOwnLoopbackListener(rows, localPort, uid))
        return nullptr;
    const TcpRow *client = findLoopbackClientRow(rows, localPort, peerPort);
    if (!client || client->uid != uid)
        return nullptr;
    return client;
}

bool isLoopbackPeerOfCurrentUser(quint16 localPort, quint16 peerPort)
{
    QFile table(QStringLiteral("/proc/net/tcp"));
    if (!table.open(QIODevice::ReadOnly))
        return false;
    const QList<TcpRow> rows = parseTcpTable(table.readAll());
    const TcpRow *client = loopbackPeerRow(rows, localPort, peerPort, getuid());
    if (!client)
        return false;
    // Another login session of the same user (a remote shell, say) is not this desktop.
    if (const auto owner = socketOwner(client->inode)) {
        const QByteArray theirs = readSmallFile(QStringLiteral("/proc/%1/sessionid").arg(*owner));
        const QByteArray ours = readSmallFile(QStringLiteral("/proc/self/sessionid"));
        // An empty id means that the session could not be read. It then rules nothing out, and the
        // user id match already made decides, as it does when no owning process is found.
        if (!theirs.isEmpty() && !ours.isEmpty() && theirs != ours)
            return false;
    }
    return true;
}

} // namespace velmora::runner
