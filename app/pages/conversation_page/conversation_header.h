#pragma once

// What the edges of a conversation say: the title, the link status line, why the composer is
// closed, whether the group-call banner shows, and the consult texts of business rooms.

#include "core/json/json.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace velmora {

struct Room;
struct GroupDetails;
enum class LinkStatus;

// Two lines at most: empty without a room; the file-transfer title for the own room; a
// group's title with its member count in brackets; else the room title.
QString headerTitle(const Room *room, bool zh);
// Shown under the title only while the link is not online.
QString linkStatusText(LinkStatus status, bool zh);
// Why the composer of a group is closed, or none.
std::optional<QString> composerMutedText(const GroupDetails *group, qint64 me, bool zh);
// The banner shows while a group call runs in the room and the user's own call is not one
// of this room.
bool conferenceBannerVisible(bool conferenceRunning, bool ownCallIdle, std::optional<qint64> ownCallRoom,
                             qint64 roomId);

// The "business" map of a consult room, read leniently.
struct BusinessState {
    bool operatorSide = false;
    bool closed = false;
    qint64 replyUntil = 0;
    QString publicId;
    Json serviceId;

    static BusinessState of(const Json &business);
    // An open consult; the operator only until the reply window ends.
    bool canReply(qint64 nowSeconds) const;
};

QString consultHintText(const BusinessState &state, bool zh);
// The wait bar's state line without a pending command.
QString consultWaitText(const BusinessState &state, bool zh);

} // namespace velmora
