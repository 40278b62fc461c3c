/*
 * A conference under test gets its room from the factory of `FakeRooms`, which takes the script in
 * `next`, lists it in `made` and builds a `FakeRoom` around it. A test sets answers and failures
 * on `next` before the room is made, or on the entry in `made` while it runs. Requests flow from
 * the room into that script; events flow the other way, from `emitEvent` to the listener the room
 * stored there. A scripted failure is thrown inside the task, before the state the request would
 * have changed.
 */
#pragma once

// A scripted media-server room for conference and group-call tests: participants and their
// publications are set by the test, every request the conference makes is recorded, and the
// record outlives the room (the conference owns the room itself).

#include "calls/call_media.h"
#include "calls/conference_room.h"
#include "calls/peer_connection.h"

#include <QList>
#include <QString>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace velmora::test {

struct FakeVideoTrack final : MediaTrack {
    QString kind() const override { return QStringLiteral("video"); }
    bool enabled() const override { return on; }
    void setEnabled(bool value) override { on = value; }
    // Stopping only switches the track off, so `enabled()` tells a test whether it was stopped or
    // disabled.
    void stop() override { on = false; }
    bool on = true;
};

struct FakeRoomScript {
    // What the room answers.
    std::vector<livekit::RemoteParticipant> participants;
    // The failure flags are read at each request, so a test can clear one during a call and let
    // the next attempt succeed.
    bool failConnect = false;
    bool failCamera = false;
    bool failDisconnect = false;
    // What was asked of it.
    QString url;
    QString token;
    bool connected = false;
    bool mic = false;
    bool camera = false;
    bool front = true;
    QList<std::pair<QString, livekit::VideoQuality>> qualityRequests;
    int disconnects = 0;
    int disposals = 0;
    // Screen sharing.
    bool failScreenPublish = false;
    QList<livekit::ScreenCaptureOptions> screenCaptures;
    QList<livekit::ScreenPublishOptions> screenPublished;
    int restarts = 0;
    int screenShareDisabled = 0;
    // Null until a test provides one; `senderOf` returns it for the published screen track.
    std::shared_ptr<RtpSender> screenSender;
    using Listener = livekit::Room::Listener;
    Listener listener;

    // Delivers an event as the room would.
    void emitEvent(livekit::RoomEvent event) const
    {
        // A copy: the conference may drop its listener while handling the event.
        if (Listener current = listener)
            current(event);
    }
};

class FakeRoom final : public livekit::Room {
public:
    explicit FakeRoom(std::shared_ptr<FakeRoomScript> script) : m_script(std::move(script)) {}

    void setListener(Listener listener) override { m_script->listener = std::move(listener); }
    QCoro::Task<> connect(QString url, QString token) override
    {
        // Stored before the failure check, so a refused attempt still shows which address and
        // token were used.
        m_script->url = url;
        m_script->token = token;
        if (m_script->failConnect)
            throw std::runtime_error("could not connect");
        m_script->connected = true;
        co_return;
    }
    // Follows the connection: false after a failed connect and again after a successful
    // disconnect.
    bool hasLocalParticipant() const override { return m_script->connected; }
    QCoro::Task<> setMicrophoneEnabled(bool on) override
    {
        m_script->mic = on;
        co_return;
    }
    QCoro::Task<> setCameraEnabled(bool on) override
    {
        // Only switching on can fail. The throw leaves both the flag and the current track as they
        // were.
        if (on && m_script->failCamera)
            throw std::runtime_error("no camera");
        m_script->camera = on;
        // Each switching on makes a new track object, so a pointer kept from an earlier one no
        // longer equals `localCameraTrack()`.
        m_camera = on ? std::make_shared<FakeVideoTrack>() : nullptr;
        co_return;
    }
    std::shared_ptr<MediaTrack> localCameraTrack() const override { return m_camera; }
    QCoro::Task<> setCameraFacing(bool front) override
    {
        m_script->front = front;
        co_return;
    }
    std::vector<livekit::RemoteParticipant> remoteParticipants() const override { return m_script->participants; }
    QCoro::Task<> setVideoQuality(QString sid, livekit::VideoQuality quality) override
    {
        // Recorded before the search, so a request for an unknown sid is listed too. A matching
        // publication is changed in the script itself, and the next `remoteParticipants()` shows
        // the new quality.
        m_script->qualityRequests.append({sid, quality});
        for (livekit::RemoteParticipant &p : m_script->participants)
            for (livekit::RemotePublication &publication : p.publications)
                if (publication.sid == sid)
                    publication.requestedQuality = quality;
        co_return;
    }
    QCoro::Task<> disconnect() override
    {
        // Counted before the failure check: a failed disconnect adds one and leaves `connected`
        // true.
        ++m_script->disconnects;
        if (m_script->failDisconnect)
            throw std::runtime_error("socket gone");
        m_script->connected = false;
        co_return;
    }
    QCoro::Task<> dispose() override
    {
        ++m_script->disposals;
        co_return;
    }

    QCoro::Task<std::shared_ptr<MediaTrack>> createScreenTrack(livekit::ScreenCaptureOptions options) override
    {
        m_script->screenCaptures.append(options);
        // The new track is not remembered here; only publishing makes it the one `senderOf` knows.
        co_return std::make_shared<FakeVideoTrack>();
    }
    QCoro::Task<> publishScreenTrack(std::shared_ptr<MediaTrack> track, livekit::ScreenPublishOptions options) override
    {
        // A refused publication adds no options and keeps the previous `m_screen`.
        if (m_script->failScreenPublish)
            throw std::runtime_error("not published");
        m_script->screenPublished.append(options);
        m_screen = std::move(track);
        co_return;
    }
    std::shared_ptr<RtpSender> senderOf(const std::shared_ptr<MediaTrack> &track) const override
    {
        // Without the null check a null track would equal the empty `m_screen` before publishing
        // and be given the screen's sender.
        return track && track == m_screen ? m_script->screenSender : nullptr;
    }
    QCoro::Task<> restartScreenCapture(std::shared_ptr<MediaTrack>, livekit::ScreenCaptureOptions options) override
    {
        ++m_script->restarts;
        // Restarts share the list with first captures: one capture and one restart leave two
        // entries, the newest last.
        m_script->screenCaptures.append(options);
        co_return;
    }
    QCoro::Task<> disableScreenShare() override
    {
        ++m_script->screenShareDisabled;
        m_screen.reset();
        co_return;
    }

private:
    std::shared_ptr<FakeRoomScript> m_script;
    std::shared_ptr<MediaTrack> m_camera;
    std::shared_ptr<MediaTrack> m_screen;
};

// Makes the rooms of one client; `next` scripts the room made next.
struct FakeRooms {
    QList<std::shared_ptr<FakeRoomScript>> made;
    std::shared_ptr<FakeRoomScript> next = std::make_shared<FakeRoomScript>();

    livekit::RoomFactory factory()
    {
        // Captures this object by address, so the `FakeRooms` must outlive the factory and stay
        // where it is.
        return [this]() -> std::unique_ptr<livekit::Room> {
            // A fresh script takes the place of the used one, so failures set for one room do not
            // carry over to the next.
            auto script = std::exchange(next, std::make_shared<FakeRoomScript>());
            made.append(script);
            return std::make_unique<FakeRoom>(script);
        };
    }
};

// A remote video or microphone publication.
inline livekit::RemotePublication publication(QString sid, livekit::TrackSource source, bool subscribed = true,
                                              bool muted = false)
{
    livekit::RemotePublication p;
    p.sid = std::move(sid);
    // Every source but the microphone counts as video, screen shares included.
    p.kind = source == livekit::TrackSource::microphone ? QStringLiteral("audio") : QStringLiteral("video");
    p.source = source;
    p.muted = muted;
    // An unsubscribed publication is listed with a null track.
    if (subscribed)
        p.track = std::make_shared<FakeVideoTrack>();
    return p;
}

} // namespace velmora::test
