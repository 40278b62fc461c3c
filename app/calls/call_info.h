#pragma once

// What the service says about a call: the call itself, the members of a group call and the
// ICE servers of a call's peer connection, read leniently from the frames and list answers.

#include "core/json/json.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace velmora {

// One call as the service reports it (immutable by use: copy and change).
struct CallInfo {
    std::int64_t id = 0; // 0 while the service has not assigned one
    std::int64_t roomId = 0;
    std::int64_t callerId = 0;
    std::optional<std::int64_t> calleeId;   // a group call started here has none
    QString mode = QStringLiteral("audio"); // "video" or "audio"
    QString state;                          // "ringing", "active", "ended", as sent
    QString reason;                         // end reason, empty when absent
    std::int64_t createdAt = 0;             // Unix seconds
    std::optional<std::int64_t> acceptedAt;
    std::optional<std::int64_t> endedAt;
    bool group = false;

    bool isVideo() const { return mode == QLatin1String("video"); }

    // Ids accept a text of digits; `mode` is "video" only when exactly "video"; `group` is
    // true when the JSON says exactly true or when `group` is passed (group-call frames).
    static CallInfo fromJson(const Json &json, bool group = false);
    // Every key but `group`: the form a listed call is handed back to the frame handler in.
    Json toJson() const;

    bool operator==(const CallInfo &) const = default;
};

// A member of a group call as the service lists it.
struct ConferenceMember {
    std::int64_t id = 0;
    QString identity;
    QString name;

    static ConferenceMember fromJson(const Json &json);
    bool operator==(const ConferenceMember &) const = default;
};

// `participants`: members of the objects in the list; anything else gives none.
QList<ConferenceMember> readConferenceMembers(const Json &participants);

// `ice_servers`: the object entries in order, handed to the peer connection unchanged;
// anything but a list gives none.
std::vector<Json> readIceServers(const Json &value);

} // namespace velmora
