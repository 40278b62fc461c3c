#pragma once

// Red packets of the fake service, on the wallet store of FakeErrands: the send options,
// sending (pay password, one packet per request key, a debit with its ledger line, the
// card posted to the room through sync), opening (once per user, a credit), the detail as
// the caller sees it, and a control that expires a packet (the rest goes back).
//
//   FakePackets &packets = FakePackets::of(service);
//   packets.addRoom(9001, true, {"10001", "10002", "10003"});
//   packets.expire(id);                        // also POST /_fake/packets/expire?id=N
//   service.faults().cutAnswerOf = "packet@qel_redpacket_packet_send";  // sent, answer lost

#include "core/json/json.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace velmora::fake {

class FakeService;

class FakePackets : public QObject {
    Q_OBJECT
public:
    static FakePackets &of(FakeService &service);

    struct Claim {
        QString userId;
        std::int64_t cents = 0;
        std::int64_t createdAt = 0;
    };
    struct Packet {
        std::int64_t id = 0;
        std::int64_t roomId = 0;
        QString kind;
        QString state = QStringLiteral("open");
        QString greeting;
        QString currency;
        std::int64_t cents = 0; // the whole packet
        std::int64_t count = 1;
        QString senderId;
        QString targetId;
        std::vector<std::int64_t> shares; // not yet opened, taken from the back
        std::vector<Claim> claims;
        std::int64_t refunded = 0;
        std::int64_t createdAt = 0;
        std::int64_t finishedAt = 0;
        std::int64_t messageId = 0; // the card message posted to the room
    };
    struct Room {
        bool group = false;
        QStringList members;
    };

    void addRoom(std::int64_t roomId, bool group, QStringList members) { rooms[roomId] = {group, members}; }
    // The packet as the user sees it (the answer of "detail", "open" and "send").
    Json detailFor(const Packet &packet, const QString &userId) const;
    // The user opens the packet (once; nothing for who may not): the share is credited. Answers
    // the packet as the user then sees it; PACKET_NOT_FOUND as a FakeError.
    Json openAs(std::int64_t id, const QString &userId);
    // Past its time: the rest goes back to the sender; false for an unknown or closed packet.
    bool expire(std::int64_t id);

    std::map<std::int64_t, Room> rooms;
    std::map<std::int64_t, Packet> packets;
    // (user, request key) -> the packet sent and the body it was sent with (without the proof).
    std::map<std::pair<QString, QString>, std::pair<std::int64_t, Json>> sent;
    std::int64_t nextId = 3001;
    int detailRequests = 0;
    int openRequests = 0;

private:
    explicit FakePackets(FakeService &service);
    FakeService &m_service;
};

void registerPacketHandlers(FakeService &service);
// The card message the room hears of the packet by, from its sender (queued again for a client
// that signs in after the first delivery).
Json packetCardMessage(FakeService &service, const FakePackets::Packet &packet);

} // namespace velmora::fake
