#pragma once

// The red packets' client state: the repository over the signed-in client, and how the user
// last saw each packet ("claimed", "finished" or "expired"), kept in the chat key-value
// table under "packet.looks" so that a bubble shows the outcome without asking the service.

#include "core/async/shared_result.h"
#include "core/state/providers.h"

#include <QHash>
#include <QString>
#include <cstdint>
#include <memory>
#include <qcoro/qcorotask.h>

namespace velmora {

class PacketRepository;
struct PacketDetail;

extern const Provider<std::shared_ptr<PacketRepository>> packetRepositoryProvider;

using PacketLooks = QHash<qint64, QString>;

// The stored map {"<packet id>": "<look>"}; members that are not a positive id with a text
// look are skipped. `malformed` is set when the text is not JSON at all.
PacketLooks parsePacketLooks(const QString &stored, bool *malformed = nullptr);
// The map as stored: one object, ids in ascending order.
QString packetLooksText(const PacketLooks &looks);

class PacketLooksController : public AsyncNotifier<PacketLooks> {
public:
    static constexpr int kMaxLooks = 500;

    PacketLooksController() { m_pending.resolve(); }

    // Empty without a chat store; any failure is an empty map and one "Packet looks: " line.
    QCoro::Task<PacketLooks> build(Ref ref) override;
    // Records the detail's look. Writes run one after another in call order, each from the
    // map the previous one published; an unchanged look writes nothing, and beyond
    // kMaxLooks entries the smallest ids go. Settles at once when there is no look.
    SharedResult<> remember(const PacketDetail &detail);

private:
    QCoro::Task<> write(qint64 id, QString look, std::uint64_t generation);
    static QCoro::Task<> writeAfter(std::shared_ptr<PacketLooksController> self, SharedResult<> previous,
                                    SharedResult<> done, qint64 id, QString look, std::uint64_t generation);

    std::uint64_t m_generation = 0;
    SharedResult<> m_pending;
};
extern const AsyncNotifierProvider<PacketLooksController> packetLooksProvider;

} // namespace velmora
