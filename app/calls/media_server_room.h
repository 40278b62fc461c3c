#pragma once

// Our client of the group-call media server behind `Room`: a WebSocket to `<url>/rtc` with the
// access token carrying binary signalling messages, a publisher connection (we offer) for the
// microphone and camera and a subscriber connection (the server offers) for the other
// participants' tracks, matched to them by msid. A lost socket or missing pongs rejoin the
// room with the same token (no ICE restart); one layer per video (no simulcast).
//
//   MediaServerOptions options;
//   options.media = callMedia;                         // opens microphone and camera
//   options.connections = gstPeerConnections(engine);
//   CallControllerOptions calls;
//   calls.rooms = mediaServerRooms(options);

#include "calls/call_media.h"
#include "calls/conference_room.h"
#include "calls/peer_connection.h"

#include <QByteArray>
#include <chrono>
#include <functional>
#include <memory>

namespace velmora {

class Clock;

namespace livekit {

struct MediaServerOptions {
    std::shared_ptr<CallMedia> media;
    PeerConnectionFactory connections;
    Clock *clock = nullptr; // the system clock when none
    std::chrono::milliseconds joinTimeout{10'000};
    std::function<void(const QString &)> log; // diagnostics; the category log when none
};

// Larger server messages are dropped unread.
inline constexpr qsizetype kMaxSignalMessageBytes = 1 << 20;

class MediaServerRoom : public Room {
public:
    static std::unique_ptr<MediaServerRoom> create(MediaServerOptions options);
    // One binary frame of the server: dropped (and logged without its content) when it is
    // too large or cannot be read.
    virtual void handleServerMessage(const QByteArray &frame) = 0;
    // The `/rtc` address with the query for a server URL (without the token: it is added only
    // where the socket opens).
    static QString signalPath(const QString &url);
};

RoomFactory mediaServerRooms(MediaServerOptions options);

} // namespace livekit
} // namespace velmora
