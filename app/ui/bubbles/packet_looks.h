#pragma once

// How the user last saw each red packet ("claimed", "finished" or "expired"), kept in the
// chat key-value table under "packet.looks"; empty without a chat store. The wallet side
// records new looks there and reloads this.

#include "core/state/providers.h"

#include <QHash>
#include <QString>

namespace velmora {

using PacketLooks = QHash<qint64, QString>;

extern const FutureProvider<PacketLooks> &packetLooksProvider;

// The stored map {"<packet id>": "<look>"}; entries that are not a positive id with a text
// look are skipped.
PacketLooks parsePacketLooks(const QString &stored);

} // namespace velmora
