#pragma once

// Joining a group by its code, and the requests to join that wait for a manager: the answers
// of the group code and join-request operations, read leniently.

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <optional>

namespace velmora {

// A request to join a group that waits for the owner or an admin.
struct GroupInvite {
    qint64 id = 0;
    QString inviterName;
    qint64 inviteeId = 0;
    QString inviteeName;
    QString inviteeAvatar;

    // "inviter" or "invitee" that is not an object reads as an empty one.
    static GroupInvite fromJson(const Json &map);
    bool operator==(const GroupInvite &) const = default;
};
// The objects of the answer's "list", in order; other elements are dropped.
QList<GroupInvite> groupInvitesFromAnswer(const Json &answer);

// A group's code; no `expiresAt`: it does not expire.
struct GroupCode {
    QString token;
    std::optional<qint64> expiresAt; // Unix seconds

    static GroupCode fromJson(const Json &map);
    bool operator==(const GroupCode &) const = default;
};

struct GroupFace {
    qint64 id = 0;
    QString name;
    QString avatar;
    bool operator==(const GroupFace &) const = default;
};

// What a group code opens: the group, who shared the code, and where the viewer stands.
struct GroupPreview {
    qint64 roomId = 0;
    QString title;
    qint64 memberCount = 0;
    QList<GroupFace> faces;
    QString sharerName;
    bool joined = false;   // exactly true
    bool approval = false; // exactly true

    static GroupPreview fromJson(const Json &map);
    bool operator==(const GroupPreview &) const = default;
};

struct GroupJoinResult {
    bool pending = false; // exactly true
    qint64 roomId = 0;

    static GroupJoinResult fromJson(const Json &map);
    bool operator==(const GroupJoinResult &) const = default;
};

} // namespace velmora
