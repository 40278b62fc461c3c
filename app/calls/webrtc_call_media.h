#pragma once

// The media engine of one-to-one calls on this desktop: the microphone, camera and screen as
// tracks, and peer connections on GStreamer's webrtcbin. Nothing of GStreamer is visible
// here: the engine is a module that these entry points load on their first call
// (call_engine.h), and a call that cannot load it fails as one whose devices are missing.
//
//   MediaEngineOptions test;            // test sources, loopback-only ICE (CI)
//   test.testSources = true;
//   test.videoPattern = "red";
//   test.iceLocalAddresses = {"127.0.0.1"};
//   auto media = std::make_shared<WebRtcCallMedia>(test);
//   options.peers = WebRtcPeer::factory(gstPeerConnections(test));

#include "calls/call_media.h"
#include "calls/peer_connection.h"

#include <QString>
#include <QStringList>

namespace velmora {

struct MediaEngineOptions {
    // videotestsrc and audiotestsrc in place of the camera, microphone and screen.
    bool testSources = false;
    QString videoPattern = QStringLiteral("smpte"); // a videotestsrc pattern by nick ("red", "blue", …)
    QString screenPattern = QStringLiteral("green");
    // With test sources, still grab real screens and windows (an X display's own pixels).
    bool captureRealScreen = false;
    int width = 1280; // the camera's ideal size
    int height = 720;
    // The only addresses ICE gathers on (for example "127.0.0.1"); all interfaces when empty.
    QStringList iceLocalAddresses;
    // Remote sound goes to the loudspeaker, or is only measured (tests, headless runs).
    bool playSound = true;
    bool operator==(const MediaEngineOptions &) const = default;
};

// Opens devices (or test sources) as tracks; `setSpeaker` does nothing on the desktop.
class WebRtcCallMedia final : public CallMedia {
public:
    explicit WebRtcCallMedia(MediaEngineOptions options = {});
    QCoro::Task<std::shared_ptr<LocalMedia>> open(bool video) override;
    // `sourceId` is "screen:<n>" or "window:<X11 window id>"; anything else fails.
    QCoro::Task<std::shared_ptr<MediaStream>> captureScreen(int frameRate, std::optional<QString> sourceId) override;
    QCoro::Task<> setSpeaker(bool on) override;

private:
    MediaEngineOptions m_options;
};

// Peer connections on webrtcbin.
PeerConnectionFactory gstPeerConnections(MediaEngineOptions options = {});

// What a decoded remote track has received: pictures of a video track (the latest one kept
// for the views), buffers with sound of an audio track.
struct ReceivedMedia {
    quint64 count = 0;
    // The latest picture's pixel in its middle, 0xAARRGGBB (video only).
    quint32 middlePixel = 0;
    int width = 0;
    int height = 0;
};
// Of a track that a peer connection received; zeros for any other.
ReceivedMedia receivedMedia(const MediaTrack &track);

} // namespace velmora
