#pragma once

// Clients of a CallFixture with real media: test sources in place of the devices and webrtcbin
// connections whose ICE gathers on 127.0.0.1 only. Shared by the loopback test and the media
// benchmark.

#include "call_fixture.h"
#include "calls/webrtc_call_media.h"
#include "calls/webrtc_peer.h"

namespace velmora::test {

// `pattern` is the camera's videotestsrc colour; every screen is green; sound is only measured.
inline MediaEngineOptions loopbackMedia(const char *pattern, int width = 320, int height = 240)
{
    MediaEngineOptions options;
    options.testSources = true;
    options.videoPattern = QString::fromLatin1(pattern);
    options.screenPattern = QStringLiteral("green");
    options.width = width;
    options.height = height;
    options.iceLocalAddresses = {QStringLiteral("127.0.0.1")};
    options.playSound = false;
    return options;
}

inline std::shared_ptr<MediaTrack> trackOf(const std::shared_ptr<MediaStream> &stream, const char *kind)
{
    if (stream)
        for (const auto &t : stream->tracks())
            if (t->kind() == QLatin1String(kind))
                return t;
    return nullptr;
}

inline ReceivedMedia received(const std::shared_ptr<MediaStream> &stream, const char *kind)
{
    const auto track = trackOf(stream, kind);
    return track ? receivedMedia(*track) : ReceivedMedia{};
}

// The client's controller, made next, opens these media and real connections; each peer it
// makes is appended to `made` when given.
inline void useRealMedia(CallClient &c, const MediaEngineOptions &options,
                         QList<std::shared_ptr<CallPeer>> *made = nullptr)
{
    c.realMedia = std::make_shared<WebRtcCallMedia>(options);
    CallPeerFactory base = WebRtcPeer::factory(gstPeerConnections(options));
    if (made)
        c.realPeers = [base, made](CallPeerSetup setup) -> QCoro::Task<std::shared_ptr<CallPeer>> {
            CallPeerFactory make = base;
            std::shared_ptr<CallPeer> peer = co_await make(std::move(setup));
            *made << peer;
            co_return peer;
        };
    else
        c.realPeers = std::move(base);
}

// A client of the user (link online) with such a controller; the caller waits for
// `calls->ready()`.
inline std::shared_ptr<CallClient> realMediaClient(CallFixture &f, const QString &user,
                                                   const MediaEngineOptions &options,
                                                   QList<std::shared_ptr<CallPeer>> *made = nullptr)
{
    auto c = f.client(user, false);
    useRealMedia(*c, options, made);
    c->makeController(*f.clock);
    return c;
}

} // namespace velmora::test
