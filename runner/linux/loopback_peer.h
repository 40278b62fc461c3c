#pragma once

#include "core/tcp_rows.h"

#include <QByteArrayView>
#include <QList>
#include <QtGlobal>

namespace velmora::runner {

// One row of the kernel's IPv4 TCP table (/proc/net/tcp): its user id and socket inode.
using core::TcpRow;
using core::TcpState;

// The rows of the table's text; lines that do not read cleanly are left out.
QList<TcpRow> parseTcpTable(QByteArrayView text);

// The client's end of a connection to our `localPort` from `peerPort`: the first
// established row from 127.0.0.1:peerPort to 127.0.0.1:localPort; null when none is.
const TcpRow *findLoopbackClientRow(const QList<TcpRow> &rows, quint16 localPort, quint16 peerPort);

// Whether one of our own sockets listens on 127.0.0.1 (or every address) at `localPort`.
bool hasOwnLoopbackListener(const QList<TcpRow> &rows, quint16 localPort, qint64 uid);

// The decision over a table already read: the client's row of the connection from
// `peerPort` to `localPort` when a listener of `uid` is on `localPort` and the client runs as
// `uid`; null otherwise, and for equal ports or a port of 0.
const TcpRow *loopbackPeerRow(const QList<TcpRow> &rows, quint16 localPort, quint16 peerPort, qint64 uid);

// Whether the client of that connection runs as this user (and, where both login sessions
// can be read, in this login session), on a port where our own server listens. False for
// equal ports, a port of 0, a table that
// cannot be read or a connection that is not there. Reads /proc: call it off the UI thread.
bool isLoopbackPeerOfCurrentUser(quint16 localPort, quint16 peerPort);

} // namespace velmora::runner
