/*
 * Runs one room on the media server: it speaks protobuf signalling over a WebSocket and keeps two
 * peer connections, a publisher for our own tracks and a subscriber for those of others. connect()
 * joins and starts the pings; after that, server messages reach handle(), which updates the
 * participant list, settles the results that suspended coroutines wait on and tells the listener.
 * Publishing announces a track, waits for its server id, then negotiates the publisher. When the
 * socket drops or pings go unanswered, rejoin() builds new connections and publishes the same
 * tracks again. Coroutines hold the room through shared_from_this() while callbacks hold it
 * weakly, and anything read from a member before a co_await has to be looked up again after it.
 */
#include "calls/media_server_room.h"

#include "calls/calls_logging.h"
#include "core/api/random.h"
#include "core/async/shared_result.h"
#include "core/json/json.h"
#include "core/time/clock.h"
#include "media_server_signal.pb.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>
#include <array>
#include <deque>
#include <map>
#include <stdexcept>

namespace velmora::livekit {

namespace pb = velmora::media_signal;
using namespace std::chrono_literals;

namespace {

// Sent as the "protocol" query item by signalPath().
constexpr int kProtocolVersion = 9;
// These two apply when the join answer carries no positive interval or timeout of its own; see
// onJoin().
constexpr int kDefaultPingSeconds = 5;
constexpr int kDefaultPingTimeoutSeconds = 15;

// Anything but the four known sources ends as unknown, including values a newer server may send.
TrackSource sourceOf(pb::TrackSource source)
{
    switch (source) {
    case pb::CAMERA:
        return TrackSource::camera;
    case pb::MICROPHONE:
        return TrackSource::microphone;
    case pb::SCREEN_SHARE:
        return TrackSource::screenShare;
    case pb::SCREEN_SHARE_AUDIO:
        return TrackSource::screenShareAudio;
    default:
        return TrackSource::unknown;
    }
}

// The high case leaves the switch instead of returning, so the final return serves it and also any
// value outside the enum.
pb::VideoQuality wireQuality(VideoQuality quality)
{
    switch (quality) {
    case VideoQuality::low:
        return pb::LOW;
    case VideoQuality::medium:
        return pb::MEDIUM;
    case VideoQuality::high:
        break;
    }
    return pb::HIGH;
}

// Stream and track ids of every section of an SDP text by its mid ("a=msid:<stream> <track>").
std::map<QString, std::pair<QString, QString>> msidsByMid(const QString &sdp)
{
    // One pass, section by section. For "m=video", "a=mid:1", "a=msid:PA_7|TR_9 x" the result is
    // out["1"] = {"PA_7|TR_9", "x"}.
    std::map<QString, std::pair<QString, QString>> out;
    QString mid;
    std::pair<QString, QString> msid;
    const auto flush = [&] {
        // A section counts only with both a mid and an msid; a receive-only or data section
        // without an msid is left out. The state is cleared either way, so nothing leaks into the
        // next section.
        if (!mid.isEmpty() && !msid.first.isEmpty())
            out[mid] = msid;
        mid.clear();
        msid = {};
    };
    for (const QString &raw : sdp.split(QLatin1Char('\n'))) {
        // SDP lines end in CR LF; splitting at LF leaves the CR, which would otherwise become part
        // of the mid or the track id.
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1String("m="))) {
            flush();
        } else if (line.startsWith(QLatin1String("a=mid:"))) {
            mid = line.mid(6);
        } else if (line.startsWith(QLatin1String("a=msid:")) && msid.first.isEmpty()) {
            // The first msid line of a section wins. A line with one word gives an empty track id,
            // since value(1) answers an empty string when there is no second part.
            const QStringList parts = line.mid(7).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (!parts.isEmpty())
                msid = {parts[0], parts.value(1)};
        }
    }
    // No "m=" line follows the last section, so it has to be stored here.
    flush();
    return out;
}

// A server stream id names the participant and the track: "<participant sid>|<track sid>".
std::pair<QString, QString> participantAndTrack(const std::pair<QString, QString> &msid)
{
    // {"PA_7|TR_9", "x"} becomes {"PA_7", "TR_9"} and the second word is ignored. Without a bar,
    // or with one at position 0, the pair is passed on as it came.
    const qsizetype bar = msid.first.indexOf(QLatin1Char('|'));
    if (bar > 0)
        return {msid.first.left(bar), msid.first.mid(bar + 1)};
    return {msid.first, msid.second};
}

// A remote track as the server last described it. The media itself arrives separately and is kept
// in m_remoteTracks under the same sid.
struct RemoteTrackInfo {
    QString sid;
    QString kind;
    TrackSource source = TrackSource::unknown;
    bool muted = false;
    int width = 0;
    int height = 0;
};

// Replaced as a whole by a later update for the same sid, except for speaking, which
// updateParticipant() carries over.
struct RemoteParticipantInfo {
    QString sid;
    QString identity;
    bool speaking = false;
    std::vector<RemoteTrackInfo> tracks;
};

RemoteParticipantInfo participantOf(const pb::ParticipantInfo &info)
{
    RemoteParticipantInfo p;
    p.sid = QString::fromStdString(info.sid());
    p.identity = QString::fromStdString(info.identity());
    for (const pb::TrackInfo &t : info.tracks()) {
        RemoteTrackInfo track;
        track.sid = QString::fromStdString(t.sid());
        // Every type other than VIDEO is treated as audio.
        track.kind = t.type() == pb::VIDEO ? QStringLiteral("video") : QStringLiteral("audio");
        track.source = sourceOf(t.source());
        track.muted = t.muted();
        // The wire value is an unsigned 32-bit number; without the limit a huge one would turn
        // negative as an int. For example 3000000000 becomes 100000.
        track.width = int(std::min<quint32>(t.width(), 100'000));
        track.height = int(std::min<quint32>(t.height(), 100'000));
        p.tracks.push_back(std::move(track));
    }
    return p;
}

// One of our own tracks as the server knows it: cid is the id we chose for the request, sid the
// one the server gave back. Track, stream, size and mute state are kept so that rejoin() can
// announce the same thing again under new ids.
struct LocalPublication {
    QString cid;
    QString sid;
    pb::TrackSource source = pb::UNKNOWN;
    std::shared_ptr<MediaTrack> track;
    std::shared_ptr<MediaStream> stream;
    int width = 0;
    int height = 0;
    bool muted = false;
    std::shared_ptr<RtpSender> sender;
};

// Runs operations of one peer connection one after another.
class SerialQueue {
public:
    void run(std::function<QCoro::Task<>()> step)
    {
        // While a step is running the new one is just appended, and the drain already under way
        // picks it up. Otherwise a drain starts at once, within this call.
        m_steps.push_back(std::move(step));
        if (!m_running)
            (void)drain(m_alive);
    }
    // Drops the steps that have not started; the running one goes on to its end.
    void clear() { m_steps.clear(); }
    // Tells a suspended drain() that the queue is gone. The flag is shared, so drain() can still
    // read it after the members are destroyed.
    ~SerialQueue() { *m_alive = false; }

private:
    QCoro::Task<> drain(std::shared_ptr<bool> alive)
    {
        m_running = true;
        while (*alive && !m_steps.empty()) {
            // The step is moved into the coroutine's own frame. A lambda coroutine reads its
            // captures from the closure object, so the closure has to outlive every suspension of
            // the step, even if clear() empties the queue meanwhile.
            auto step = std::move(m_steps.front());
            m_steps.pop_front();
            try {
                // A failing step is logged or swallowed here and the next one still runs; a step
                // whose caller needs the error has to pass it on itself, as publish() does.
                co_await step();
            } catch (const std::exception &e) {
                qCWarning(lcCalls).noquote() << "Media server:" << e.what();
            } catch (...) {
            }
        }
        // After the queue's destruction no member may be touched, not even to reset the flag.
        if (*alive)
            m_running = false;
    }

    std::deque<std::function<QCoro::Task<>()>> m_steps;
    bool m_running = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class SignalRoom final : public MediaServerRoom, public std::enable_shared_from_this<SignalRoom> {
public:
    // m_clock is initialised from m_options, not from the parameter, which has been moved from by
    // then. This relies on m_options being declared before m_clock.
    explicit SignalRoom(MediaServerOptions options)
        : m_options(std::move(options)), m_clock(m_options.clock ? *m_options.clock : Clock::system())
    {
    }
    // Reached once no coroutine holds the room any more. The socket has no parent object, so it
    // has to be released here if it still exists.
    ~SignalRoom() override { dropSocket(); }

    void setListener(Listener listener) override { m_listener = std::move(listener); }

    QCoro::Task<> connect(QString url, QString token) override
    {
        // Keeps the room alive while this coroutine is suspended, since the socket, timer and
        // connection callbacks hold it weakly. The other coroutines below do the same.
        auto self = shared_from_this();
        // Address and token are stored because rejoin() runs join() again with the same ones.
        m_address = signalPath(url);
        m_token = token;
        co_await join();
        // Set only after a successful join. Until then a lost socket makes this call fail instead
        // of starting a rejoin.
        m_everJoined = true;
        startPinging();
    }

    // False while a rejoin waits for its answer, because m_joined is reset then, although the sid
    // of the previous join is still stored.
    bool hasLocalParticipant() const override { return m_joined && !m_localSid.isEmpty(); }

    QCoro::Task<> setMicrophoneEnabled(bool on) override
    {
        auto self = shared_from_this();
        // An existing publication is just muted or unmuted, which needs no new negotiation and
        // keeps the device open.
        if (LocalPublication *p = publicationOf(pb::MICROPHONE)) {
            setMuted(*p, !on);
            co_return;
        }
        // Switching off something that was never published must not open the microphone.
        if (!on)
            co_return;
        if (!m_options.media)
            throw std::runtime_error("no microphone");
        // The opened device is kept in the member, so if publishing fails below, the next attempt
        // uses it again rather than opening a second one.
        if (!m_microphone)
            m_microphone = co_await m_options.media->open(false);
        std::shared_ptr<MediaTrack> track = trackOf(*m_microphone, QStringLiteral("audio"));
        if (!track)
            throw std::runtime_error("no microphone");
        co_await publish(pb::MICROPHONE, track, m_microphone->stream(), 0, 0);
    }

    QCoro::Task<> setCameraEnabled(bool on) override
    {
        auto self = shared_from_this();
        if (LocalPublication *p = publicationOf(pb::CAMERA)) {
            setMuted(*p, !on);
            co_return;
        }
        if (!on)
            co_return;
        if (!m_options.media)
            throw std::runtime_error("no camera");
        if (!m_camera) {
            // Held in a local until it is known to have a picture; otherwise a device without
            // video would stay in m_camera and be reused by the next attempt.
            std::shared_ptr<LocalMedia> camera = co_await m_options.media->open(true);
            if (!camera->hasVideo()) {
                co_await camera->dispose();
                throw std::runtime_error("no camera");
            }
            camera->setMic(false); // its sound goes with the microphone's publication
            m_camera = camera;
        }
        // The size here is the one announced to the server; the capture size is not read back from
        // the track.
        co_await publish(pb::CAMERA, trackOf(*m_camera, QStringLiteral("video")), m_camera->stream(), 1280, 720);
    }

    std::shared_ptr<MediaTrack> localCameraTrack() const override
    {
        for (const LocalPublication &p : m_published)
            if (p.source == pb::CAMERA)
                return p.track;
        return nullptr;
    }

    // ---- screen sharing: one screen track, its capture replaced on a restart ------------------

    QCoro::Task<std::shared_ptr<MediaTrack>> createScreenTrack(ScreenCaptureOptions options) override
    {
        auto self = shared_from_this();
        if (!m_options.media)
            throw std::runtime_error("no screen capture");
        // The capture starts here, but nothing is sent until publishScreenTrack() is called with
        // the returned track.
        std::shared_ptr<MediaStream> stream =
            co_await m_options.media->captureScreen(options.captureFrameRate, options.sourceId);
        std::shared_ptr<MediaTrack> track;
        for (const std::shared_ptr<MediaTrack> &t : stream->tracks())
            if (t && t->kind() == QLatin1String("video")) {
                track = t;
                break;
            }
        if (!track) {
            // Without this the capture would keep running with nobody holding a handle to stop it.
            stream->dispose();
            throw std::runtime_error("the capture has no picture");
        }
        // The track's address is the key under which the later screen calls find the capture.
        // There is no restarted capture yet, so `current` is empty and the sent picture is the
        // track itself.
        m_screenCaptures[track.get()] = ScreenCapture{stream, track, options, nullptr, track};
        co_return track;
    }

    QCoro::Task<> publishScreenTrack(std::shared_ptr<MediaTrack> track, ScreenPublishOptions) override
    {
        auto self = shared_from_this();
        auto it = m_screenCaptures.find(track.get());
        // Only tracks made by createScreenTrack() are accepted, and no longer after
        // disableScreenShare() or dispose() emptied the map.
        if (it == m_screenCaptures.end())
            throw std::runtime_error("not a screen track of this room");
        const ScreenCapture capture = it->second;
        co_await publish(pb::SCREEN_SHARE, track, capture.stream, capture.options.width, capture.options.height);
    }

    // Null when the track is not published. After a restart the sender is still found under the
    // track first published, not under the new capture's.
    std::shared_ptr<RtpSender> senderOf(const std::shared_ptr<MediaTrack> &track) const override
    {
        for (const LocalPublication &p : m_published)
            if (p.track == track)
                return p.sender;
        return nullptr;
    }

    QCoro::Task<> restartScreenCapture(std::shared_ptr<MediaTrack> track, ScreenCaptureOptions options) override
    {
        auto self = shared_from_this();
        auto it = m_screenCaptures.find(track.get());
        if (it == m_screenCaptures.end() || !m_options.media)
            throw std::runtime_error("not a screen track of this room");
        // The new capture is opened while the old one still runs, so if opening it fails the
        // exception leaves the running share untouched.
        std::shared_ptr<MediaStream> fresh =
            co_await m_options.media->captureScreen(options.captureFrameRate, options.sourceId);
        std::shared_ptr<MediaTrack> picture;
        for (const std::shared_ptr<MediaTrack> &t : fresh->tracks())
            if (t && t->kind() == QLatin1String("video"))
                picture = t;
        const std::shared_ptr<RtpSender> sender = senderOf(track);
        // The share may have ended while the capture was opening, and the map was then swapped
        // out; the iterator from before the suspension cannot be used.
        it = m_screenCaptures.find(track.get());
        if (!picture || !sender || it == m_screenCaptures.end()) {
            fresh->dispose();
            throw std::runtime_error("the screen share ended");
        }
        // Swaps the picture on the existing sender, so no new offer and no new publication are
        // needed.
        co_await sender->replaceTrack(picture);
        // Looked up once more after the second suspension. If the share ended meanwhile, nobody
        // else knows of the new capture, so it is stopped here.
        it = m_screenCaptures.find(track.get());
        if (it == m_screenCaptures.end()) {
            fresh->dispose();
            co_return;
        }
        // The published track stays the share's handle; only its pictures come from the new
        // capture, and the capture they came from before stops grabbing.
        std::shared_ptr<MediaStream> old = std::exchange(it->second.current, fresh);
        // What gets disposed below depends on the round: on the first restart `current` was empty,
        // so it is the stream of createScreenTrack(); on later ones it is the capture of the
        // restart before.
        it->second.picture = picture;
        it->second.options = options;
        (old ? old : it->second.stream)->dispose();
    }

    QCoro::Task<> disableScreenShare() override
    {
        auto self = shared_from_this();
        // The publisher cannot drop a sender: the screen publication is muted for good and its
        // capture stopped, which takes it off every other participant's screen.
        for (LocalPublication &p : m_published)
            if (p.source == pb::SCREEN_SHARE && p.sender) {
                // Others are told of the mute first, then the sender loses its picture.
                setMuted(p, true);
                co_await p.sender->replaceTrack(nullptr);
            }
        // With the entry gone, a rejoin does not publish the ended share again, and senderOf() no
        // longer finds it, so a restart still waiting for its capture gives up.
        std::erase_if(m_published, [](const LocalPublication &p) { return p.source == pb::SCREEN_SHARE; });
        // The map is emptied before the first capture is stopped, so a lookup during the disposal
        // finds nothing.
        for (auto &[key, capture] : std::exchange(m_screenCaptures, {}))
            (capture.current ? capture.current : capture.stream)->dispose();
    }

    // The requested side is not looked at: each call asks the open camera to switch. Without a
    // camera it does nothing.
    QCoro::Task<> setCameraFacing(bool) override
    {
        auto self = shared_from_this();
        if (m_camera)
            co_await m_camera->switchCamera();
    }

    std::vector<RemoteParticipant> remoteParticipants() const override
    {
        // A snapshot by value: later server messages do not change it. It joins three sources by
        // track sid: the server's description, the received media and the quality we asked for.
        std::vector<RemoteParticipant> out;
        for (const RemoteParticipantInfo &info : m_participants) {
            RemoteParticipant p;
            p.sid = info.sid;
            p.identity = info.identity;
            p.speaking = info.speaking;
            for (const RemoteTrackInfo &t : info.tracks) {
                RemotePublication publication;
                publication.sid = t.sid;
                publication.kind = t.kind;
                publication.source = t.source;
                publication.muted = t.muted;
                publication.width = t.width;
                publication.height = t.height;
                // The track stays null until the subscriber connection has delivered its media,
                // which can be well after the server announced the publication.
                if (auto it = m_remoteTracks.find(t.sid); it != m_remoteTracks.end())
                    publication.track = it->second;
                if (auto it = m_qualities.find(t.sid); it != m_qualities.end())
                    publication.requestedQuality = it->second;
                p.publications.push_back(std::move(publication));
            }
            out.push_back(std::move(p));
        }
        return out;
    }

    QCoro::Task<> setVideoQuality(QString trackSid, VideoQuality quality) override
    {
        // Remembered before sending, and also when the socket is down and send() drops the
        // request; remoteParticipants() reports this value as the requested quality.
        m_qualities[trackSid] = quality;
        pb::SignalRequest request;
        pb::UpdateTrackSettings *settings = request.mutable_track_setting();
        settings->add_track_sids(trackSid.toStdString());
        settings->set_quality(wireQuality(quality));
        send(request);
        co_return;
    }

    QCoro::Task<> disconnect() override
    {
        auto self = shared_from_this();
        // Set first, so that losing the socket from here on does not start a rejoin and a rejoin
        // already under way ends without reporting itself.
        m_leaving = true;
        m_pingTimer.reset();
        if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
            pb::SignalRequest request;
            request.mutable_leave()->set_action(pb::LeaveRequest::DISCONNECT);
            send(request);
            // dropSocket() aborts the socket, which discards unsent data, so the leave message has
            // to be pushed out before.
            m_socket->flush();
        }
        dropSocket();
        co_await closeConnections();
    }

    // Goes further than disconnect(): it also releases the microphone, the camera and the screen
    // captures and forgets the listener. It can follow disconnect(), since the members released
    // there are already empty.
    QCoro::Task<> dispose() override
    {
        auto self = shared_from_this();
        m_leaving = true;
        m_pingTimer.reset();
        dropSocket();
        co_await closeConnections();
        // Locals, not an initializer list: GCC cannot keep its array across a suspension.
        const std::array<std::shared_ptr<LocalMedia>, 2> devices{std::exchange(m_microphone, nullptr),
                                                                 std::exchange(m_camera, nullptr)};
        for (const std::shared_ptr<LocalMedia> &media : devices)
            if (media)
                co_await media->dispose();
        m_published.clear();
        // A restarted share has already stopped its first stream, so just the capture in use is
        // stopped here.
        for (auto &[key, capture] : std::exchange(m_screenCaptures, {}))
            (capture.current ? capture.current : capture.stream)->dispose();
        m_listener = {};
    }

    void handleServerMessage(const QByteArray &frame) override
    {
        // Checked before parsing, so an oversized frame costs no parsing work. The connection
        // stays open after a dropped message.
        if (frame.size() > kMaxSignalMessageBytes) {
            log(QStringLiteral("Media server: a message of %1 bytes was dropped").arg(frame.size()));
            return;
        }
        pb::SignalResponse message;
        if (!message.ParseFromArray(frame.constData(), int(frame.size()))) {
            log(QStringLiteral("Media server: an unreadable message was dropped"));
            return;
        }
        // This runs inside a Qt slot, and an exception must not travel through the event loop.
        try {
            handle(message);
        } catch (const std::exception &e) {
            log(QStringLiteral("Media server: ") + QString::fromUtf8(e.what()));
        }
    }

private:
    // ---- the signalling socket --------------------------------------------------------------

    QCoro::Task<> join()
    {
        auto self = shared_from_this();
        // A rejoin may still hold the old socket. It goes first, so that no message of the former
        // session can be taken for an answer to this join.
        dropSocket();
        m_joined = false;
        // A new result for each attempt, as the former one may already be settled. onJoin() and
        // socketLost() settle it through the member, this coroutine waits on its own copy.
        m_join = SharedResult<>();
        SharedResult<> joined = m_join;
        m_socket = new QWebSocket();
        QWebSocket *socket = m_socket;
        std::weak_ptr<SignalRoom> weak = weak_from_this();
        QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [weak, socket](const QByteArray &data) {
            // Messages count only while this socket is the current one; a replaced socket must not
            // feed the new session.
            if (auto room = weak.lock(); room && room->m_socket == socket)
                room->handleServerMessage(data);
        });
        QObject::connect(socket, &QWebSocket::disconnected, socket, [weak, socket] {
            if (auto room = weak.lock(); room && room->m_socket == socket)
                room->socketLost();
        });
        QUrl address(m_address);
        QUrlQuery query(address);
        // QUrlQuery takes values in encoded form, so the token is encoded first; an "&" in it
        // becomes "%26" and does not start another item.
        query.addQueryItem(QStringLiteral("access_token"), QString::fromLatin1(QUrl::toPercentEncoding(m_token)));
        address.setQuery(query);
        socket->open(address);
        // Must stay in scope until the wait ends. The handler holds the result and not the room,
        // so a timer firing late can at most touch this one attempt.
        auto timeout = m_clock.singleShot(m_options.joinTimeout, [joined]() mutable {
            joined.fail(std::make_exception_ptr(std::runtime_error("the media server did not answer the join")));
        });
        co_await joined;
    }

    void socketLost()
    {
        // Read before the reset, as it decides below whether a session was lost or a join never
        // completed.
        const bool wasJoined = m_joined;
        m_joined = false;
        if (!m_join.isSettled())
            m_join.fail(std::make_exception_ptr(std::runtime_error("the media server closed the connection")));
        // A rejoin starts only from a session that was up. If the socket falls during a join, the
        // failed result above already informs whoever waits for it, including a running rejoin().
        if (m_leaving || !wasJoined || !m_everJoined)
            return;
        (void)rejoin();
    }

    void dropSocket()
    {
        if (QWebSocket *socket = std::exchange(m_socket, nullptr)) {
            // Cuts the signal connections before aborting; otherwise the abort would report
            // `disconnected` and socketLost() would treat our own close as a loss.
            socket->disconnect();
            socket->abort();
            // Deleted later and not at once, because this can run inside one of the socket's own
            // signals.
            socket->deleteLater();
        }
    }

    void send(const pb::SignalRequest &request)
    {
        // Requests are dropped without an error when the socket is not open. Callers that need an
        // answer learn of it through their timeout.
        if (!m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
            return;
        const std::string bytes = request.SerializeAsString();
        m_socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
    }

    // A full rejoin with the same token: new connections, our tracks published again.
    QCoro::Task<> rejoin()
    {
        auto self = shared_from_this();
        // The lost socket and the missing pongs can both lead here; one rejoin at a time is
        // enough.
        if (m_rejoining || m_leaving)
            co_return;
        m_rejoining = true;
        m_pingTimer.reset();
        emitEvent(RoomEvent::reconnecting);
        co_await closeConnections();
        m_remoteTracks.clear();
        m_subscriberMsids.clear();
        // The list is taken out, not copied: publish() adds new entries with new ids, and the old
        // ones would be found first by publicationOf().
        std::vector<LocalPublication> republish = std::exchange(m_published, {});
        bool back = false;
        try {
            co_await join();
            for (const LocalPublication &p : republish) {
                // Tracks and streams are reused, so the devices stay open. If one track cannot be
                // published, the whole rejoin counts as failed.
                co_await publish(p.source, p.track, p.stream, p.width, p.height);
                // A new publication starts unmuted, so the earlier mute is applied again once it
                // is in the list.
                if (p.muted)
                    if (LocalPublication *again = publicationOf(p.source))
                        setMuted(*again, true);
            }
            back = true;
        } catch (const std::exception &e) {
            log(QStringLiteral("Media server: rejoin failed: ") + QString::fromUtf8(e.what()));
        }
        m_rejoining = false;
        // We left, or the server ended the session, while this was suspended; no event is sent
        // from here then.
        if (m_leaving)
            co_return;
        if (back) {
            startPinging();
            emitEvent(RoomEvent::reconnected);
        } else {
            // One failed attempt is final: the flag blocks further rejoins before the listener
            // hears of the end.
            m_leaving = true;
            dropSocket();
            emitEvent(RoomEvent::disconnected);
        }
    }

    void startPinging()
    {
        // Starts the count afresh; otherwise the first tick would measure from an old answer, or
        // from 0, and rejoin at once.
        m_lastPongMs = m_clock.nowMs();
        std::weak_ptr<SignalRoom> weak = weak_from_this();
        m_pingTimer = m_clock.periodic(std::chrono::seconds(m_pingInterval), [weak] {
            if (auto room = weak.lock())
                room->ping();
        });
    }

    void ping()
    {
        if (!m_joined || m_rejoining)
            return;
        // With the defaults and no answer after a start at 0 s, pings go out at 5, 10 and 15 s; at
        // 15 s the gap is exactly 15000 ms, which is not more than the limit, so the rejoin comes
        // at 20 s.
        if (m_clock.nowMs() - m_lastPongMs > qint64(m_pingTimeout) * 1000) {
            log(QStringLiteral("Media server: no answer to pings"));
            dropSocket();
            // Has to be reset by hand, because dropSocket() silences the socket and socketLost()
            // will not run.
            m_joined = false;
            (void)rejoin();
            return;
        }
        const qint64 now = m_clock.nowMs();
        // Both forms of ping are sent, and an answer to either one renews m_lastPongMs.
        pb::SignalRequest legacy;
        legacy.set_ping(now);
        send(legacy);
        pb::SignalRequest request;
        request.mutable_ping_req()->set_timestamp(now);
        send(request);
    }

    // ---- server messages ----------------------------------------------------------------------

    void handle(const pb::SignalResponse &message)
    {
        switch (message.message_case()) {
        case pb::SignalResponse::kJoin:
            onJoin(message.join());
            break;
        case pb::SignalResponse::kAnswer:
            // Just the first answer to an offer counts. negotiatePublisher() installs a new result
            // before each offer it sends.
            if (!m_publisherAnswer.isSettled())
                m_publisherAnswer.resolve(SessionDescription{QString::fromStdString(message.answer().type()),
                                                             QString::fromStdString(message.answer().sdp())});
            break;
        case pb::SignalResponse::kOffer:
            onSubscriberOffer(QString::fromStdString(message.offer().sdp()));
            break;
        case pb::SignalResponse::kTrickle:
            onTrickle(message.trickle());
            break;
        case pb::SignalResponse::kUpdate:
            // All changes of the message are applied before the one event, so the listener never
            // sees a half-updated list.
            for (const pb::ParticipantInfo &info : message.update().participants())
                updateParticipant(info);
            emitEvent(RoomEvent::participants);
            break;
        case pb::SignalResponse::kTrackPublished: {
            const QString cid = QString::fromStdString(message.track_published().cid());
            // Answers for an unknown cid, such as one whose wait already timed out, are ignored.
            if (auto it = m_awaitingPublication.find(cid); it != m_awaitingPublication.end())
                it->second.resolve(QString::fromStdString(message.track_published().track().sid()));
            break;
        }
        case pb::SignalResponse::kLeave:
            // The server ended the session. With this flag set and the socket dropped no rejoin
            // follows, and the listener gets the final state directly.
            m_leaving = true;
            m_joined = false;
            m_pingTimer.reset();
            dropSocket();
            emitEvent(RoomEvent::disconnected);
            break;
        case pb::SignalResponse::kMute:
            // The server already knows of this mute, so the track is just switched, without the
            // message back that setMuted() would send.
            for (LocalPublication &p : m_published)
                if (p.sid == QString::fromStdString(message.mute().sid()))
                    enableTrack(p, !message.mute().muted());
            emitEvent(RoomEvent::other);
            break;
        case pb::SignalResponse::kSpeakersChanged:
            // The message names the speakers whose state changed; participants not in it keep
            // theirs.
            for (const pb::SpeakerInfo &speaker : message.speakers_changed().speakers())
                for (RemoteParticipantInfo &p : m_participants)
                    if (p.sid == QString::fromStdString(speaker.sid()))
                        p.speaking = speaker.active();
            emitEvent(RoomEvent::speakers);
            break;
        case pb::SignalResponse::kTrackUnpublished:
            std::erase_if(m_published, [&](const LocalPublication &p) {
                return p.sid == QString::fromStdString(message.track_unpublished().track_sid());
            });
            emitEvent(RoomEvent::tracks);
            break;
        case pb::SignalResponse::kPong:
        case pb::SignalResponse::kPongResp:
            m_lastPongMs = m_clock.nowMs();
            break;
        default:
            // A refreshed token is not kept: a rejoin uses the one of the join.
            break;
        }
    }

    void onJoin(const pb::JoinResponse &join)
    {
        // Must be known before the participants are read, since updateParticipant() uses it to
        // leave us out of the list.
        m_localSid = QString::fromStdString(join.participant().sid());
        // A join brings the full list, so nobody from before a rejoin may remain.
        m_participants.clear();
        for (const pb::ParticipantInfo &info : join.other_participants())
            updateParticipant(info);
        m_iceServers = Json::array();
        for (const pb::ICEServer &server : join.ice_servers()) {
            Json urls = Json::array();
            for (const std::string &u : server.urls())
                urls.push_back(u);
            Json entry{{"urls", urls}};
            // Credentials are left out when empty, so the entry of a server without a login
            // carries just its addresses.
            if (!server.username().empty())
                entry["username"] = server.username();
            if (!server.credential().empty())
                entry["credential"] = server.credential();
            m_iceServers.push_back(std::move(entry));
        }
        // Bounded so that a server cannot stretch the checks too far: an interval of 0 becomes 5
        // seconds and one of 90 becomes 60; a timeout of 1000 becomes 300.
        m_pingInterval = join.ping_interval() > 0 ? std::min(join.ping_interval(), 60) : kDefaultPingSeconds;
        m_pingTimeout = join.ping_timeout() > 0 ? std::min(join.ping_timeout(), 300) : kDefaultPingTimeoutSeconds;
        // Set before the waiting join() is released, because publish() refuses to run without it.
        m_joined = true;
        m_join.resolve();
        emitEvent(RoomEvent::participants);
    }

    void updateParticipant(const pb::ParticipantInfo &info)
    {
        const QString sid = QString::fromStdString(info.sid());
        // We are not a remote participant, and an entry without a sid could not be matched to
        // later updates.
        if (sid.isEmpty() || sid == m_localSid)
            return;
        auto it = std::find_if(m_participants.begin(), m_participants.end(),
                               [&](const RemoteParticipantInfo &p) { return p.sid == sid; });
        if (info.state() == pb::ParticipantInfo::DISCONNECTED) {
            if (it != m_participants.end())
                m_participants.erase(it);
            return;
        }
        RemoteParticipantInfo next = participantOf(info);
        if (it != m_participants.end()) {
            // The participant message is copied without a speaking state, which comes in its own
            // messages; without this line each update would make a speaker fall silent.
            next.speaking = it->speaking;
            *it = std::move(next);
        } else {
            m_participants.push_back(std::move(next));
        }
    }

    void onTrickle(const pb::TrickleRequest &trickle)
    {
        Json init;
        try {
            init = parseJson(QByteArray::fromStdString(trickle.candidateinit()));
        } catch (...) {
            log(QStringLiteral("Media server: an unreadable candidate was dropped"));
            return;
        }
        const Json &candidate = jsonField(init, "candidate");
        // A message without a candidate text has nothing to add and is skipped without a log line.
        if (!candidate.is_string())
            return;
        std::optional<QString> mid;
        if (const Json &m = jsonField(init, "sdpMid"); m.is_string())
            mid = jsonText(m);
        std::optional<int> mline;
        // Clamped before narrowing to int: -1 becomes 0 and 5000 becomes 1024.
        if (const Json &index = jsonField(init, "sdpMLineIndex"); index.is_number_integer())
            mline = int(std::clamp<std::int64_t>(index.get<std::int64_t>(), 0, 1024));
        const bool publisher = trickle.target() == pb::PUBLISHER;
        // Sharing the queue with the descriptions makes a candidate wait for a running
        // negotiation. One that arrives right after the server's answer is thus added after
        // setRemoteDescription() and not before it.
        SerialQueue &queue = publisher ? m_publisherQueue : m_subscriberQueue;
        std::weak_ptr<SignalRoom> weak = weak_from_this();
        const QString text = jsonText(candidate);
        queue.run([weak, publisher, text, mid, mline]() -> QCoro::Task<> {
            auto room = weak.lock();
            if (!room)
                co_return;
            // Looked up when the step runs and not when the message came, so it meets the
            // connection in use at that moment, or none, in which case the candidate is dropped.
            std::shared_ptr<PeerConnectionBackend> connection = publisher ? room->m_publisher : room->m_subscriber;
            if (connection)
                co_await connection->addIceCandidate(text, mid, mline);
        });
    }

    void onSubscriberOffer(QString sdp)
    {
        std::weak_ptr<SignalRoom> weak = weak_from_this();
        // Queued, so that a second offer waits until the first is fully answered; offer and answer
        // must not overlap on one connection.
        m_subscriberQueue.run([weak, sdp]() -> QCoro::Task<> {
            auto room = weak.lock();
            if (!room)
                co_return;
            // The first offer creates the connection, later ones renegotiate the same one.
            std::shared_ptr<PeerConnectionBackend> connection = room->subscriber();
            // Filled before the description is applied, because applying it can already report
            // tracks, and onTrack finds their sids in this map by mid.
            for (const auto &[mid, msid] : msidsByMid(sdp))
                room->m_subscriberMsids[mid] = participantAndTrack(msid);
            SessionDescription offer{QStringLiteral("offer"), sdp};
            co_await connection->setRemoteDescription(std::move(offer));
            const SessionDescription answer = co_await connection->createAnswer();
            co_await connection->setLocalDescription(answer);
            pb::SignalRequest request;
            request.mutable_answer()->set_type("answer");
            request.mutable_answer()->set_sdp(answer.sdp.toStdString());
            room->send(request);
        });
    }

    // ---- connections ---------------------------------------------------------------------------

    std::shared_ptr<PeerConnectionBackend> makeConnection(pb::SignalTarget target)
    {
        if (!m_options.connections)
            throw std::runtime_error("no peer connections here");
        // Uses the servers of the latest join, so a connection can be made only after onJoin() has
        // run.
        Json configuration{{"iceServers", m_iceServers}, {"sdpSemantics", "unified-plan"}};
        std::shared_ptr<PeerConnectionBackend> connection = m_options.connections(std::move(configuration));
        // The room owns the connection and the connection owns these callbacks; a strong pointer
        // here would close the circle and keep both alive.
        std::weak_ptr<SignalRoom> weak = weak_from_this();
        PeerConnectionBackend::Callbacks callbacks;
        callbacks.onIceCandidate = [weak, target](Json candidate) {
            auto room = weak.lock();
            if (!room)
                return;
            pb::SignalRequest request;
            request.mutable_trickle()->set_candidateinit(compactJson(candidate));
            request.mutable_trickle()->set_target(target);
            room->send(request);
        };
        // Only the subscriber connection brings remote media, so the publisher gets no track
        // handler.
        if (target == pb::SUBSCRIBER) {
            callbacks.onTrack = [weak](std::shared_ptr<RtpTransceiver> transceiver, std::shared_ptr<MediaTrack> track,
                                       std::vector<std::shared_ptr<MediaStream>>) {
                auto room = weak.lock();
                if (!room || !transceiver || !transceiver->mid())
                    return;
                // A mid that no offer has named cannot be tied to a track sid, and such a track is
                // ignored.
                auto it = room->m_subscriberMsids.find(*transceiver->mid());
                if (it == room->m_subscriberMsids.end())
                    return;
                // The second part of the pair is the track sid, the same key remoteParticipants()
                // looks up.
                room->m_remoteTracks[it->second.second] = std::move(track);
                room->emitEvent(RoomEvent::tracks);
            };
        }
        connection->setCallbacks(std::move(callbacks));
        return connection;
    }

    std::shared_ptr<PeerConnectionBackend> subscriber()
    {
        if (!m_subscriber)
            m_subscriber = makeConnection(pb::SUBSCRIBER);
        return m_subscriber;
    }

    QCoro::Task<> closeConnections()
    {
        auto self = shared_from_this();
        // Waiting steps are dropped first, so none of them starts on a connection that is being
        // closed.
        m_publisherQueue.clear();
        m_subscriberQueue.clear();
        // Releases a negotiation still waiting for the server's answer, which would otherwise hold
        // on until its timeout.
        m_publisherAnswer.fail(std::make_exception_ptr(std::runtime_error("the connection was closed")));
        // Both members are empty before the first suspension. Code resuming meanwhile sees that
        // its connection is no longer the current one, and a new one can be made without being
        // closed here.
        const std::array<std::shared_ptr<PeerConnectionBackend>, 2> connections{std::exchange(m_publisher, nullptr),
                                                                                std::exchange(m_subscriber, nullptr)};
        for (const std::shared_ptr<PeerConnectionBackend> &connection : connections) {
            if (!connection)
                continue;
            // Closing can still report candidates or tracks, which no longer belong to the
            // session.
            connection->setCallbacks({});
            // An error while closing one connection must not keep the other from being closed.
            try {
                co_await connection->close();
                co_await connection->dispose();
            } catch (...) {
            }
        }
    }

    // ---- publishing ------------------------------------------------------------------------------

    LocalPublication *publicationOf(pb::TrackSource source)
    {
        // The pointer leads into the vector and is good only until m_published changes, so it must
        // not be kept across a co_await.
        for (LocalPublication &p : m_published)
            if (p.source == source)
                return &p;
        return nullptr;
    }

    static std::shared_ptr<MediaTrack> trackOf(const LocalMedia &media, const QString &kind)
    {
        for (const std::shared_ptr<MediaTrack> &track : media.stream()->tracks())
            if (track->kind() == kind)
                return track;
        return nullptr;
    }

    void setMuted(LocalPublication &p, bool muted)
    {
        // The state is stored for a later rejoin, the track is silenced locally, then the server
        // is told. The publication and its sender stay in place.
        p.muted = muted;
        enableTrack(p, !muted);
        pb::SignalRequest request;
        request.mutable_mute()->set_sid(p.sid.toStdString());
        request.mutable_mute()->set_muted(muted);
        send(request);
    }

    QCoro::Task<> publish(pb::TrackSource source, std::shared_ptr<MediaTrack> track,
                          std::shared_ptr<MediaStream> stream, int width, int height)
    {
        auto self = shared_from_this();
        if (!track)
            throw std::runtime_error("nothing to publish");
        // Without a session send() would drop the request and the caller would learn of it only
        // after the timeout.
        if (!m_joined)
            throw std::runtime_error("not in the room");
        const bool video = track->kind() == QLatin1String("video");
        // The server repeats this id in its answer, which is how several publications waiting at
        // once are told apart.
        const QString cid = QStringLiteral("TR_") + randomHex(8);
        pb::SignalRequest request;
        pb::AddTrackRequest *add = request.mutable_add_track();
        add->set_cid(cid.toStdString());
        add->set_name(source == pb::MICROPHONE ? "microphone" : source == pb::SCREEN_SHARE ? "screen" : "camera");
        add->set_type(video ? pb::VIDEO : pb::AUDIO);
        add->set_source(source);
        if (video) {
            add->set_width(quint32(width));
            add->set_height(quint32(height));
            // A single layer is announced, at the full size of the picture.
            pb::VideoLayer *layer = add->add_layers();
            layer->set_quality(pb::HIGH);
            layer->set_width(quint32(width));
            layer->set_height(quint32(height));
        }
        SharedResult<QString> published;
        // Registered before the request goes out, so the answer finds its result waiting.
        m_awaitingPublication[cid] = published;
        send(request);
        auto timeout = m_clock.singleShot(m_options.joinTimeout, [published]() mutable {
            published.fail(std::make_exception_ptr(std::runtime_error("the media server did not publish the track")));
        });
        QString sid;
        // The error is held back so that the entry in m_awaitingPublication is removed on success
        // and on failure alike.
        std::exception_ptr failure;
        try {
            sid = co_await published;
        } catch (...) {
            failure = std::current_exception();
        }
        m_awaitingPublication.erase(cid);
        if (failure)
            std::rethrow_exception(failure);

        // Looked at after the wait, since a rejoin may have removed the connection meanwhile. The
        // first publication creates it and later ones add their sender to the same one.
        if (!m_publisher)
            m_publisher = makeConnection(pb::PUBLISHER);
        std::shared_ptr<PeerConnectionBackend> publisher = m_publisher;
        // After a restarted screen capture the handle no longer carries the pictures. A rejoin has
        // to send the latest capture, which pictureOf() finds.
        std::shared_ptr<RtpSender> sender = publisher->addTrack(pictureOf(track), stream);
        m_published.push_back(LocalPublication{cid, sid, source, track, stream, width, height, false, sender});
        SharedResult<> negotiated;
        std::weak_ptr<SignalRoom> weak = weak_from_this();
        // Each publication needs its own offer and answer. The queue keeps them apart when, say,
        // microphone and camera are published at the same time.
        m_publisherQueue.run([weak, publisher, negotiated]() mutable -> QCoro::Task<> {
            std::exception_ptr error;
            try {
                auto room = weak.lock();
                // The connection may have been closed or replaced while this step waited its turn.
                if (!room || room->m_publisher != publisher)
                    throw std::runtime_error("the connection was closed");
                co_await room->negotiatePublisher(publisher);
            } catch (...) {
                error = std::current_exception();
            }
            // The outcome goes to the waiting publish() and from there to its caller; thrown on,
            // it would end as a log line in the queue.
            if (error)
                negotiated.fail(error);
            else
                negotiated.resolve();
        });
        co_await negotiated;
    }

    QCoro::Task<> negotiatePublisher(std::shared_ptr<PeerConnectionBackend> publisher)
    {
        auto self = shared_from_this();
        const SessionDescription offer = co_await publisher->createOffer(false);
        co_await publisher->setLocalDescription(offer);
        // Replaced before the offer is sent, so that the answer settles this round's result and
        // not that of an earlier one.
        m_publisherAnswer = SharedResult<SessionDescription>();
        SharedResult<SessionDescription> answered = m_publisherAnswer;
        pb::SignalRequest request;
        request.mutable_offer()->set_type("offer");
        request.mutable_offer()->set_sdp(offer.sdp.toStdString());
        send(request);
        auto timeout = m_clock.singleShot(m_options.joinTimeout, [answered]() mutable {
            answered.fail(std::make_exception_ptr(std::runtime_error("the media server did not answer the offer")));
        });
        const SessionDescription answer = co_await answered;
        // If the connection was replaced during the wait, the answer belongs to one that is no
        // longer used.
        if (m_publisher != publisher)
            co_return;
        SessionDescription remote{QStringLiteral("answer"), answer.sdp};
        co_await publisher->setRemoteDescription(std::move(remote));
    }

    void emitEvent(RoomEvent event)
    {
        // A copy: the listener may be removed while it runs.
        if (Listener listener = m_listener)
            listener(event);
    }

    void log(const QString &line) const
    {
        // The caller's log function takes the lines when there is one; otherwise they go to the
        // calls logging category.
        if (m_options.log)
            m_options.log(line);
        else
            qCWarning(lcCalls).noquote() << line;
    }

    // Has to stay ahead of m_clock, which the constructor initialises from it.
    MediaServerOptions m_options;
    // A reference, so the clock has to live as long as the room.
    Clock &m_clock;
    Listener m_listener;
    QString m_address;
    QString m_token;
    QWebSocket *m_socket = nullptr;
    SharedResult<> m_join;
    bool m_joined = false;
    bool m_everJoined = false;
    bool m_leaving = false;
    bool m_rejoining = false;
    QString m_localSid;
    Json m_iceServers = Json::array();
    int m_pingInterval = kDefaultPingSeconds;
    int m_pingTimeout = kDefaultPingTimeoutSeconds;
    qint64 m_lastPongMs = 0;
    std::unique_ptr<ClockTimer> m_pingTimer;
    std::vector<RemoteParticipantInfo> m_participants;
    // Received media by track sid; filled by onTrack, emptied by a rejoin.
    std::map<QString, std::shared_ptr<MediaTrack>> m_remoteTracks;
    std::map<QString, VideoQuality> m_qualities;
    std::map<QString, std::pair<QString, QString>> m_subscriberMsids; // mid -> participant, track
    std::shared_ptr<PeerConnectionBackend> m_publisher;
    std::shared_ptr<PeerConnectionBackend> m_subscriber;
    // One queue for each connection, so a slow negotiation on one side does not hold up the other.
    SerialQueue m_publisherQueue;
    SerialQueue m_subscriberQueue;
    SharedResult<SessionDescription> m_publisherAnswer;
    // Publications announced but not yet confirmed, by cid.
    std::map<QString, SharedResult<QString>> m_awaitingPublication;
    std::vector<LocalPublication> m_published;
    // One screen share. `stream` and `track` are those it began with, and `track` stays its handle
    // for the whole share; `current` and `picture` follow the restarts.
    struct ScreenCapture {
        std::shared_ptr<MediaStream> stream;
        std::shared_ptr<MediaTrack> track;
        ScreenCaptureOptions options;
        std::shared_ptr<MediaStream> current; // a restarted capture, once there is one
        std::shared_ptr<MediaTrack> picture;  // what the sender carries: the latest capture's
    };

    // The track whose pictures a publication sends: for a restarted screen capture its latest one.
    std::shared_ptr<MediaTrack> pictureOf(const std::shared_ptr<MediaTrack> &track) const
    {
        // Microphone and camera tracks are not in the map and come back unchanged.
        const auto it = m_screenCaptures.find(track.get());
        return it != m_screenCaptures.end() && it->second.picture ? it->second.picture : track;
    }
    void enableTrack(const LocalPublication &p, bool on)
    {
        if (!p.track)
            return;
        // The handle and the sent picture are different tracks after a restart. Switching just the
        // handle would leave the new capture visible, so both are set.
        p.track->setEnabled(on);
        if (const std::shared_ptr<MediaTrack> picture = pictureOf(p.track); picture != p.track)
            picture->setEnabled(on);
    }
    // The key is a bare address, which cannot be reused by another track while the entry exists,
    // because the entry's `track` holds the object.
    std::map<const MediaTrack *, ScreenCapture> m_screenCaptures;
    std::shared_ptr<LocalMedia> m_microphone;
    std::shared_ptr<LocalMedia> m_camera;
};

// The room object the conference owns, over the shared one that callbacks hold weakly.
class OwnedRoom final : public MediaServerRoom {
public:
    explicit OwnedRoom(std::shared_ptr<SignalRoom> room) : m_room(std::move(room)) {}
    ~OwnedRoom() override
    {
        // The listener goes first, so the teardown reports nothing to an owner being destroyed.
        // The room is handed to the lambda as a parameter because a coroutine keeps parameters in
        // its own frame, while captures would die with the temporary closure; the frame thus holds
        // the room until dispose() is done.
        m_room->setListener({});
        (void)[](std::shared_ptr<SignalRoom> room) -> QCoro::Task<> { co_await room->dispose(); }(m_room);
    }
    void setListener(Listener listener) override { m_room->setListener(std::move(listener)); }
    // The task may outlive this wrapper, since the coroutine behind it holds the shared room
    // itself.
    QCoro::Task<> connect(QString url, QString token) override { return m_room->connect(url, token); }
    bool hasLocalParticipant() const override { return m_room->hasLocalParticipant(); }
    QCoro::Task<> setMicrophoneEnabled(bool on) override { return m_room->setMicrophoneEnabled(on); }
    QCoro::Task<> setCameraEnabled(bool on) override { return m_room->setCameraEnabled(on); }
    std::shared_ptr<MediaTrack> localCameraTrack() const override { return m_room->localCameraTrack(); }
    QCoro::Task<> setCameraFacing(bool front) override { return m_room->setCameraFacing(front); }
    std::vector<RemoteParticipant> remoteParticipants() const override { return m_room->remoteParticipants(); }
    QCoro::Task<> setVideoQuality(QString sid, VideoQuality quality) override
    {
        return m_room->setVideoQuality(sid, quality);
    }
    QCoro::Task<std::shared_ptr<MediaTrack>> createScreenTrack(ScreenCaptureOptions options) override
    {
        return m_room->createScreenTrack(std::move(options));
    }
    QCoro::Task<> publishScreenTrack(std::shared_ptr<MediaTrack> track, ScreenPublishOptions options) override
    {
        return m_room->publishScreenTrack(std::move(track), options);
    }
    std::shared_ptr<RtpSender> senderOf(const std::shared_ptr<MediaTrack> &track) const override
    {
        return m_room->senderOf(track);
    }
    QCoro::Task<> restartScreenCapture(std::shared_ptr<MediaTrack> track, ScreenCaptureOptions options) override
    {
        return m_room->restartScreenCapture(std::move(track), std::move(options));
    }
    QCoro::Task<> disableScreenShare() override { return m_room->disableScreenShare(); }
    QCoro::Task<> disconnect() override { return m_room->disconnect(); }
    QCoro::Task<> dispose() override { return m_room->dispose(); }
    void handleServerMessage(const QByteArray &frame) override { m_room->handleServerMessage(frame); }

private:
    std::shared_ptr<SignalRoom> m_room;
};

} // namespace

std::unique_ptr<MediaServerRoom> MediaServerRoom::create(MediaServerOptions options)
{
    return std::make_unique<OwnedRoom>(std::make_shared<SignalRoom>(std::move(options)));
}

QString MediaServerRoom::signalPath(const QString &url)
{
    QUrl address(url);
    QString path = address.path();
    // Trailing slashes are cut so that "/sfu//" and "/sfu" both give "/sfu/rtc"; an empty path
    // gives "/rtc".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    address.setPath(path + QStringLiteral("/rtc"));
    // Starts from an empty query, so items in the given address are replaced, not kept. join()
    // adds the token afterwards, which keeps it out of the stored address.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("auto_subscribe"), QStringLiteral("1"));
    query.addQueryItem(QStringLiteral("protocol"), QString::number(kProtocolVersion));
    query.addQueryItem(QStringLiteral("sdk"), QStringLiteral("velmora"));
    query.addQueryItem(QStringLiteral("version"), QStringLiteral("1.0"));
    address.setQuery(query);
    return address.toString(QUrl::FullyEncoded);
}

RoomFactory mediaServerRooms(MediaServerOptions options)
{
    // The options are held by value and copied for each room, so the factory can be called
    // repeatedly and may outlive its maker's variables.
    return [options]() -> std::unique_ptr<Room> { return MediaServerRoom::create(options); };
}

} // namespace velmora::livekit
