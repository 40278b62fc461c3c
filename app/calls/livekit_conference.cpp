/*
 * Runs one group call over a livekit::Room, from joining to teardown. connect() hands the
 * conference out only after the room is joined; room events go through onEvent() to
 * refreshPeers(), which turns the participants into views for the peers callback. A screen share
 * goes from startShare() through setShareQuality() to stopScreenShare(), with m_sharing,
 * m_screenTrack and m_tuner describing it together. close() sets m_closed, after which events,
 * quality changes and new shares do nothing. The member coroutines hold a shared pointer to the
 * conference so that it outlives their waits.
 */
#include "calls/livekit_conference.h"

#include "calls/calls_logging.h"
#include "calls/capture_sources.h"
#include "calls/peer_connection.h"
#include "calls/share_tuner.h"
#include "core/format/labels.h"

#include <QGuiApplication>
#include <QHostAddress>
#include <QRegularExpression>
#include <QScreen>
#include <QUrl>
#include <exception>

namespace velmora {

namespace {


// The first video of the source that is allowed, subscribed and not muted.
std::shared_ptr<MediaTrack> shownTrack(const livekit::RemoteParticipant &participant, livekit::TrackSource source)
{
    for (const livekit::RemotePublication &p : participant.publications)
        if (p.kind == QLatin1String("video") && p.source == source && p.subscriptionAllowed && p.track &&
            !p.muted)
            return p.track;
    return nullptr;
}

} // namespace

// Normalises the address to a WebSocket scheme: https becomes wss, and http becomes ws for a
// loopback host only. An http address of any other host gives none, so unencrypted signalling
// stays on this machine.
std::optional<QString> mediaServerAddress(const QString &url)
{
    QUrl address(url.trimmed(), QUrl::StrictMode);
    // An address with a user name or password in it is refused as well.
    if (!address.isValid() || address.host().isEmpty() || !address.userInfo().isEmpty())
        return std::nullopt;
    const QString scheme = address.scheme().toLower();
    const QString host = address.host().toLower();
    // A host name that is not an IP literal gives a null QHostAddress, which is not loopback, so
    // "localhost" is compared by name.
    const bool loopback = host == QLatin1String("localhost") || QHostAddress(host).isLoopback();
    if (scheme == QLatin1String("wss") || scheme == QLatin1String("https"))
        address.setScheme(QStringLiteral("wss"));
    else if ((scheme == QLatin1String("ws") || scheme == QLatin1String("http")) && loopback)
        address.setScheme(QStringLiteral("ws"));
    else
        return std::nullopt;
    return address.toString(QUrl::FullyEncoded);
}

// Joins the room, turns the microphone on and, for a video call, the camera. A failure to join or
// to enable the microphone closes the conference and reaches the caller; a camera failure does
// not.
QCoro::Task<std::shared_ptr<LiveKitConference>>
LiveKitConference::connect(livekit::RoomFactory rooms, PeersCallback onPeers, StateCallback onState, QString token,
                           QString url, bool video, std::function<void(const QString &)> log)
{
    auto conference = std::make_shared<LiveKitConference>(Token{}, rooms(), std::move(onPeers),
                                                          std::move(onState), std::move(log));
    // The conference owns the room and the room holds the listener, so a strong pointer here would
    // be a cycle that keeps both alive.
    std::weak_ptr<LiveKitConference> weak = conference;
    conference->m_room->setListener([weak](livekit::RoomEvent event) {
        if (auto self = weak.lock())
            self->onEvent(event);
    });
    conference->m_listening = true;
    // co_await is not allowed inside a catch block, so the exception is kept and the cleanup runs
    // after it.
    std::exception_ptr failure;
    try {
        co_await conference->m_room->connect(std::move(url), std::move(token));
        co_await conference->m_room->setMicrophoneEnabled(true);
        // setCamera() logs its failure and returns false instead of throwing, so the call goes on
        // without a camera and only the flag records it.
        if (video)
            conference->m_cameraUnavailable = !co_await conference->setCamera(true);
        conference->refreshPeers();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await conference->close();
        std::rethrow_exception(failure);
    }
    co_return conference;
}

LiveKitConference::LiveKitConference(Token, std::unique_ptr<livekit::Room> room, PeersCallback onPeers,
                                     StateCallback onState, std::function<void(const QString &)> log)
    : m_room(std::move(room)), m_onState(std::move(onState)), m_onPeers(std::move(onPeers)), m_log(std::move(log))
{
}

// Only detaches the listener. Leaving the room takes coroutines that a destructor cannot await, so
// close() has to be awaited before the last reference goes.
LiveKitConference::~LiveKitConference()
{
    if (m_room && m_listening)
        m_room->setListener({});
}

void LiveKitConference::log(const QString &line) const
{
    if (m_log)
        m_log(line);
    else
        qCWarning(lcCalls).noquote() << line;
}

void LiveKitConference::onEvent(livekit::RoomEvent event)
{
    if (m_closed)
        return;
    // The callback may close us: keep alive until the refresh is done.
    auto self = shared_from_this();
    // Only the three connection events have a state text; the others just refresh the peers.
    if (m_onState) {
        if (event == livekit::RoomEvent::disconnected)
            m_onState(QStringLiteral("disconnected"));
        else if (event == livekit::RoomEvent::reconnecting)
            m_onState(QStringLiteral("reconnecting"));
        else if (event == livekit::RoomEvent::reconnected)
            m_onState(QStringLiteral("connected"));
    }
    // If the state callback has closed the conference, refreshPeers() sees m_closed and does
    // nothing.
    refreshPeers();
}

// Builds new views at each call, one per participant and in the room's order, so no view carries
// state over from an earlier refresh.
QList<std::shared_ptr<ConferenceView>>
LiveKitConference::viewsOf(const std::vector<livekit::RemoteParticipant> &room)
{
    QList<std::shared_ptr<ConferenceView>> views;
    for (const livekit::RemoteParticipant &participant : room) {
        auto view = std::make_shared<ConferenceView>();
        view->identity = participant.identity;
        view->camera = shownTrack(participant, livekit::TrackSource::camera);
        view->screen = shownTrack(participant, livekit::TrackSource::screenShare);
        for (const livekit::RemotePublication &p : participant.publications) {
            // The size comes from the first screen-share video even if its track is not subscribed
            // or is muted, so it can be known while view->screen is still null. A size of 0 is
            // left out.
            if (p.kind == QLatin1String("video") && p.source == livekit::TrackSource::screenShare) {
                if (p.width > 0 && p.height > 0)
                    view->screenSize = QSize(p.width, p.height);
                break;
            }
        }
        view->speaking = participant.speaking;
        // Someone without a microphone publication counts as muted.
        view->muted = true;
        for (const livekit::RemotePublication &p : participant.publications) {
            if (p.source == livekit::TrackSource::microphone) {
                view->muted = p.muted;
                break;
            }
        }
        views << std::move(view);
    }
    return views;
}

void LiveKitConference::refreshPeers()
{
    if (m_closed)
        return;
    // Repeated at each refresh because a video subscribed since the last one has had no quality
    // request yet.
    applyViewingQuality();
    if (m_onPeers)
        m_onPeers(viewsOf(m_room->remoteParticipants()));
}

// Applies to the videos subscribed now; those that come later get the new quality through
// refreshPeers().
void LiveKitConference::setWatchQuality(WatchQuality quality)
{
    if (quality == m_watchQuality || m_closed)
        return;
    m_watchQuality = quality;
    applyViewingQuality();
}

void LiveKitConference::applyViewingQuality()
{
    const livekit::VideoQuality wanted = m_watchQuality == WatchQuality::Saver ? livekit::VideoQuality::low : livekit::VideoQuality::high;
    // A video without a request counts as high. With the saver setting it is asked for low; with
    // the other settings nothing is sent. Comparing with the requested quality also avoids
    // repeating a request the room already records.
    for (const livekit::RemoteParticipant &participant : m_room->remoteParticipants())
        for (const livekit::RemotePublication &p : participant.publications)
            if (p.kind == QLatin1String("video") && p.subscriptionAllowed && p.track &&
                p.requestedQuality.value_or(livekit::VideoQuality::high) != wanted)
                (void)requestQuality(p.sid, wanted);
}

// Started without being awaited, so it takes the sid by value, as the caller's participant list is
// gone before it ends. Errors are logged here because no caller would see them.
QCoro::Task<> LiveKitConference::requestQuality(QString sid, livekit::VideoQuality quality)
{
    auto self = shared_from_this();
    try {
        co_await m_room->setVideoQuality(std::move(sid), quality);
    } catch (...) {
        log(QStringLiteral("Viewing quality: ") + callErrorText(std::current_exception()));
    }
}

// Does nothing before there is a local participant. Unlike setCamera(), it lets a failure through
// to the caller.
QCoro::Task<> LiveKitConference::setMic(bool on)
{
    auto self = shared_from_this();
    if (!m_room->hasLocalParticipant())
        co_return;
    co_await m_room->setMicrophoneEnabled(on);
}

// The result says whether the camera is now on: true only after a successful switch-on, false
// after switching off and also after a failure.
QCoro::Task<bool> LiveKitConference::setCamera(bool on)
{
    auto self = shared_from_this();
    try {
        co_await m_room->setCameraEnabled(on);
    } catch (...) {
        log(QStringLiteral("Camera unavailable: ") + callErrorText(std::current_exception()));
        co_return false;
    }
    co_return on;
}

QCoro::Task<> LiveKitConference::switchCamera()
{
    auto self = shared_from_this();
    if (!m_room->localCameraTrack())
        co_return;
    // Changed before the wait, so a second call made meanwhile asks for the opposite side.
    m_frontCamera = !m_frontCamera;
    co_await m_room->setCameraFacing(m_frontCamera);
}

std::shared_ptr<MediaTrack> LiveKitConference::localCameraTrack() const
{
    return m_room->localCameraTrack();
}

// Takes the rates from the preset and the size from the source. A window, a missing source or a
// screen number outside the list keeps the default size of the options.
livekit::ScreenCaptureOptions LiveKitConference::screenCaptureOptions(const std::optional<QString> &source,
                                                                      ShareQuality preset)
{
    const SharePreset values = sharePreset(preset);
    livekit::ScreenCaptureOptions options;
    options.sourceId = source;
    options.captureFrameRate = shareCaptureFrameRate(preset);
    options.maxFrameRate = values.frameRate;
    options.maxBitrate = values.maxBitrate;
    CaptureSourceType type = CaptureSourceType::window;
    std::uint64_t number = 0;
    if (source && parseCaptureSourceId(*source, &type, &number) && type == CaptureSourceType::screen) {
        const QList<QScreen *> screens = applicationScreens();
        const qsizetype index = qsizetype(number);
        if (index < screens.size()) {
            // Logical size times the ratio gives device pixels: 1440 x 900 at 2.0 is captured as
            // 2880 x 1800.
            const QSizeF size = QSizeF(screens[index]->geometry().size()) * screens[index]->devicePixelRatio();
            options.width = qRound(size.width());
            options.height = qRound(size.height());
        }
    }
    return options;
}

// Creates the track, publishes it, and only then records the share and starts the tuner. A failure
// of either room call reaches the caller and leaves m_sharing false.
QCoro::Task<> LiveKitConference::startShare(ShareQuality preset, std::optional<QString> source)
{
    auto self = shared_from_this();
    if (m_closed || m_sharing || !m_room->hasLocalParticipant())
        co_return;
    m_screenSource = source;
    const livekit::ScreenCaptureOptions capture = screenCaptureOptions(source, preset);
    std::shared_ptr<MediaTrack> track = co_await m_room->createScreenTrack(capture);
    m_captureRate = capture.captureFrameRate;
    const SharePreset values = sharePreset(preset);
    std::exception_ptr failure;
    try {
        const livekit::ScreenPublishOptions publishing{values.frameRate, values.maxBitrate, values.preferFramerate};
        co_await m_room->publishScreenTrack(track, publishing);
    } catch (...) {
        failure = std::current_exception();
    }
    // The conference may have been closed during the wait. m_sharing was still false then, so
    // close() did not know about this track and it has to be stopped here.
    if (failure || m_closed) {
        try {
            // An error from stopping is dropped so that the publishing error is the one the caller
            // gets.
            track->stop();
        } catch (...) {
        }
        if (failure)
            std::rethrow_exception(failure);
        co_return;
    }
    m_sharing = true;
    m_screenTrack = track;
    std::weak_ptr<LiveKitConference> weak = weak_from_this();
    ShareTuner::Options options;
    options.ownsActive = false;
    options.log = m_log;
    // The conference holds the tuner, so the tuner gets only a weak pointer back. The comparison
    // with m_screenTrack keeps a tuner of an ended share from reaching the sender of a newer one.
    m_tuner = ShareTuner::create(
        [weak, track]() -> std::shared_ptr<RtpSender> {
            auto conference = weak.lock();
            if (!conference || conference->m_closed || conference->m_screenTrack != track)
                return nullptr;
            return conference->m_room->senderOf(track);
        },
        std::move(options));
    m_tuner->apply(ShareEncoding::of(preset));
}

QCoro::Task<> LiveKitConference::setShareQuality(ShareQuality preset)
{
    auto self = shared_from_this();
    if (m_closed || !m_sharing || !m_screenTrack)
        co_return;
    const int rate = shareCaptureFrameRate(preset);
    // Capture restarts only to go faster. If it runs at 15 and the preset needs 30, it restarts;
    // going back to 15 leaves the capture at 30 and changes only the encoding.
    if (rate > m_captureRate) {
        // A copy, because stopScreenShare() may reset the member during the wait.
        const std::shared_ptr<MediaTrack> track = m_screenTrack;
        try {
            co_await m_room->restartScreenCapture(track, screenCaptureOptions(m_screenSource, preset));
            // Set only after success, so a failed restart is tried again at the next such change.
            // The new encoding is applied either way.
            m_captureRate = rate;
        } catch (...) {
            log(QStringLiteral("Screen capture restart: ") + callErrorText(std::current_exception()));
        }
    }
    // The tuner is null if the share was stopped during the restart.
    if (m_tuner)
        m_tuner->apply(ShareEncoding::of(preset));
}

QCoro::Task<> LiveKitConference::stopScreenShare()
{
    auto self = shared_from_this();
    if (!m_sharing)
        co_return;
    // The state is cleared before the wait: a second call returns at once, and the tuner no longer
    // finds a sender for the track.
    m_sharing = false;
    if (const std::shared_ptr<ShareTuner> tuner = std::exchange(m_tuner, nullptr))
        tuner->stop();
    m_screenTrack.reset();
    try {
        // A failure is only logged; for the conference the share has ended in any case.
        co_await m_room->disableScreenShare();
    } catch (...) {
        log(QStringLiteral("Stopping the screen share failed: ") + callErrorText(std::current_exception()));
    }
}

QCoro::Task<> LiveKitConference::close()
{
    auto self = shared_from_this();
    if (m_closed)
        co_return;
    // Set before the first wait, so that a second close() returns at once, without waiting for the
    // first to finish, and events are ignored from here on.
    m_closed = true;
    // One step after another; a failing step is logged and the next one still runs.
    const auto step = [this](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (...) {
            log(QStringLiteral("Conference cleanup: ") + callErrorTypeName(std::current_exception()));
        }
    };
    // Still works after m_closed is set, because stopScreenShare() tests m_sharing only.
    co_await step(stopScreenShare());
    // Removed before disconnecting, so that our own disconnect does not come back as an event.
    if (m_listening) {
        m_listening = false;
        m_room->setListener({});
    }
    // The order matters: the room is left first and disposed of last, even if leaving it failed.
    co_await step(m_room->disconnect());
    co_await step(m_room->dispose());
}

namespace livekit {

// Rooms that cannot share refuse it.
QCoro::Task<std::shared_ptr<MediaTrack>> Room::createScreenTrack(ScreenCaptureOptions)
{
    // The co_return below is never reached, but it makes this function a coroutine, so the
    // exception comes out when the task is awaited and not at the call.
    throw std::runtime_error("this room cannot share a screen");
    co_return std::shared_ptr<MediaTrack>();
}

QCoro::Task<> Room::publishScreenTrack(std::shared_ptr<MediaTrack>, ScreenPublishOptions)
{
    throw std::runtime_error("this room cannot share a screen");
    co_return;
}

// No sender means that there is nothing to tune.
std::shared_ptr<RtpSender> Room::senderOf(const std::shared_ptr<MediaTrack> &) const
{
    return nullptr;
}

QCoro::Task<> Room::restartScreenCapture(std::shared_ptr<MediaTrack>, ScreenCaptureOptions)
{
    throw std::runtime_error("this room cannot share a screen");
    co_return;
}

// Succeeds without doing anything, since such a room has no share to end.
QCoro::Task<> Room::disableScreenShare()
{
    co_return;
}

} // namespace livekit

} // namespace velmora
