#pragma once

// The one call controller of the signed-in account. It places and answers one-to-one calls,
// turns the call frames of the realtime link into state changes, drives the call's peer
// connection and makes sure every call it took part in is closed on the service, also
// after a lost link or a restart (the journal's leases).
//
//   auto calls = CallController::create(me, socket, repository, media, journal, sync->events());
//   co_await calls->ready();
//   co_await calls->startCall(room, /*video*/ false);  // CallUnavailable or RealtimeException
//   co_await calls->end();
//
// Everything runs on the UI thread. Every step that waits reads the generation first and
// stops after the wait when a teardown moved it; frames are handled strictly one after
// another; teardown, peer creation, lease flush and dispose run at most once at a time.

#include "calls/call_info.h"
#include "calls/call_journal.h"
#include "calls/call_media.h"
#include "calls/call_state.h"
#include "calls/conference_room.h"
#include "core/api/random.h"
#include "core/async/shared_result.h"
#include "core/json/json.h"
#include "core/state/stream.h"
#include "core/state/value_holder.h"
#include "data/app_user.h"
#include "state/settings/app_settings.h"

#include <QMap>
#include <QString>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;
class ClockTimer;
class RealtimeSocket;
class Repository;
struct Room;
enum class LinkStatus;

struct CallControllerOptions {
    Clock *clock = nullptr;                   // the system clock when none
    CallPeerFactory peers;                    // none: no peer connection can be made
    livekit::RoomFactory rooms;               // none: no group call can be joined
    RandomSource random;                      // the platform's secure source when none
    std::function<void(const QString &)> log; // diagnostics; the category log when none
};

class CallController : public std::enable_shared_from_this<CallController> {
    struct Token {};

public:
    using Options = CallControllerOptions;

    static constexpr int kMaxPendingSignals = 128;

    // Starts the restore behind `ready` and listens to the messages and the link.
    static std::shared_ptr<CallController> create(AppUser me, RealtimeSocket *link,
                                                  std::shared_ptr<Repository> repository,
                                                  std::shared_ptr<CallMedia> media,
                                                  std::shared_ptr<CallJournal> journal, Stream<Json> messages,
                                                  Options options = {});
    CallController(Token, AppUser me, RealtimeSocket *link, std::shared_ptr<Repository> repository,
                   std::shared_ptr<CallMedia> media, std::shared_ptr<CallJournal> journal, Options options);
    ~CallController();
    CallController(const CallController &) = delete;
    CallController &operator=(const CallController &) = delete;

    // The journal has been read and its lease flushed once; never fails.
    QCoro::Task<> ready() const;
    const ValueHolder<CallState> &state() const { return m_state; }
    Stream<CallEvent> events() const { return m_events.stream(); }
    // Running group calls by room.
    const ValueHolder<QMap<std::int64_t, CallInfo>> &conferences() const { return m_conferences; }
    // A call is shown, starting, being closed or still to be closed on the service.
    bool busy() const;

    QCoro::Task<> startCall(Room room, bool video);
    QCoro::Task<> accept();
    QCoro::Task<> end(std::optional<QString> reason = std::nullopt);
    // Rings an invitation that arrived while this client was not listening.
    QCoro::Task<> checkPendingInvite();

    QCoro::Task<> toggleMic();
    QCoro::Task<> toggleSpeaker();
    QCoro::Task<> toggleCamera();
    QCoro::Task<> switchCamera();

    // Screen sharing: one source ("screen:N", "window:XID") at a time; CallUnavailable
    // "shareBusy" while the other side shares, "shareFailed" when the capture or its track fails.
    QCoro::Task<> startScreenShare(QString sourceId);
    QCoro::Task<> stopScreenShare();
    // Whether the remote screen is on view; a hidden one asks the sharer to pause.
    void setWatching(bool visible);
    void applyQualities(ShareQuality share, WatchQuality watch);
    ShareQuality shareQuality() const { return m_shareQuality; }
    WatchQuality watchQuality() const { return m_watchQuality; }
    // The target for this side's share: the viewer's request applied to the share quality.
    ShareEncoding shareEncoding() const;
    // What this side asks of a remote share: "paused", "auto" or "saver".
    QString watchRequest() const;
    int shareCaptureRate() const { return m_shareRate; }
    const std::optional<QString> &shareSource() const { return m_shareSource; }

    // Idempotent: the same disposal on every call. A lease of the running call stays in the
    // journal for the next controller.
    QCoro::Task<> dispose();
    bool isDisposed() const { return m_disposed; }

    const AppUser &user() const { return m_me; }
    const CallJournal &journal() const { return *m_journal; }
    const std::optional<CallLease> &pendingLease() const { return m_pending; }
    const std::optional<CallLease> &storedLease() const { return m_stored; }

private:
    using Slot = std::optional<SharedResult<>>;

    void start(Stream<Json> messages);
    QCoro::Task<> restore();
    void onMessage(const Json &frame);
    QCoro::Task<> drainMessages();
    QCoro::Task<> dispatch(Json frame);
    void onInvite(const CallInfo &call);
    QCoro::Task<> onAccepted(CallInfo call);
    QCoro::Task<> onSignal(Json frame);
    QCoro::Task<> onEnded(CallInfo call);
    QCoro::Task<> onConferenceFrame(QString type, Json frame);
    void statusChanged(LinkStatus status);

    QCoro::Task<> place(Room room, bool video);
    // Runs a step that set the placing flag, then clears it and flushes the pending lease.
    QCoro::Task<> whilePlacing(QCoro::Task<> step);
    QCoro::Task<> acceptInvitation();
    SharedResult<> createPeer();
    QCoro::Task<> makePeer();
    void markConnected();
    QCoro::Task<> startOneToOneShare(QString sourceId);
    QCoro::Task<> startGroupShare(QString sourceId);
    QCoro::Task<> retuneShare();
    QCoro::Task<> sendWatchRequest(bool again = false);
    QCoro::Task<> sendScreenSignal(bool on);
    void updateRemoteScreen();
    QCoro::Task<> updateCameraSending();
    // Recovery of a lost link or stalled media: rebinds the signalling with "voip_resume" and
    // restarts ICE until media flows, for at most a minute.
    void beginRecovery();
    void scheduleRecoveryAttempt(std::chrono::milliseconds delay);
    void attemptRecovery();
    QCoro::Task<> runRecoveryAttempt();
    QCoro::Task<> recoverOnce();

    // Group calls: the service's list, joining, touching and the invitation's ring.
    QCoro::Task<> refreshConferences();
    QCoro::Task<> joinConference(std::int64_t roomId, QString mode, std::optional<CallInfo> existing);
    QCoro::Task<> touchConference();
    void startGroupRingTimer(CallInfo invitation);

    void startRingTimer(std::int64_t callId);
    QCoro::Task<> ringCheck(std::int64_t callId);

    SharedResult<> teardown();
    QCoro::Task<> doTeardown();
    QCoro::Task<> doDispose();

    QCoro::Task<> storeLease(CallLease lease);
    QCoro::Task<> forgetLease(CallLease lease);
    SharedResult<> flushPending();
    QCoro::Task<> doFlush();
    void scheduleRetry();

    // Runs `start` unless the slot holds a running one, whose result it then answers.
    SharedResult<> runOnce(Slot CallController::*slot, std::function<QCoro::Task<>()> start);
    static QCoro::Task<> driveSlot(std::weak_ptr<CallController> self, Slot CallController::*slot,
                                   SharedResult<> result, std::function<QCoro::Task<>()> start);

    bool online() const;
    int linkEpoch() const;
    void publish(CallState next);
    void publish(const CallState::Changes &changes) { publish(m_state.value().copyWith(changes)); }
    void emitEvent(std::optional<CallInfo> call, QString code, std::optional<QString> message = std::nullopt);
    void log(const QString &line) const;
    QCoro::Task<Json> request(QString type, Json payload);

    AppUser m_me;
    RealtimeSocket *m_link;
    std::shared_ptr<Repository> m_repository;
    std::shared_ptr<CallMedia> m_media;
    std::shared_ptr<CallJournal> m_journal;
    Clock &m_clock;
    CallPeerFactory m_peerFactory;
    livekit::RoomFactory m_roomFactory;
    RandomSource m_random;
    std::function<void(const QString &)> m_log;

    SharedResult<> m_ready;
    bool m_restoring = true;
    bool m_placing = false;
    Slot m_teardown;
    Slot m_flush;
    Slot m_disposing;
    std::unique_ptr<ClockTimer> m_leaseRetryTimer;
    std::optional<CallLease> m_leaseLastRetried;
    int m_leaseRetryCount = 0;
    std::optional<CallLease> m_stored;
    ValueHolder<CallState> m_state;
    StreamController<CallEvent> m_events;
    ValueHolder<QMap<std::int64_t, CallInfo>> m_conferences;
    bool m_conferencesEnabled = false;
    Subscription m_subscription;
    Subscription m_statusSubscription;
    std::deque<Json> m_messages;
    bool m_draining = false;
    std::int64_t m_generation = 0;
    bool m_disposed = false;
    std::shared_ptr<CallPeer> m_peer;
    Slot m_peerCreation;
    std::optional<QString> m_resumeKey;
    std::vector<Json> m_iceServers;
    std::deque<Json> m_pendingSignals;
    std::optional<std::int64_t> m_dialingRoom;
    std::optional<std::int64_t> m_acceptingCall;
    bool m_signallingBound = false;
    int m_boundEpoch = -1;
    bool m_resumeNeeded = false;
    std::unique_ptr<ClockTimer> m_ringTimer;
    std::unique_ptr<ClockTimer> m_connectTimer;
    std::unique_ptr<ClockTimer> m_recoveryAttemptTimer;
    std::unique_ptr<ClockTimer> m_recoveryDeadlineTimer;
    std::optional<qint64> m_recoveryDeadline;
    Slot m_recoveryAttempt;
    std::shared_ptr<MediaStream> m_localShare;
    std::shared_ptr<MediaStream> m_remoteScreenStream;
    bool m_remoteSharing = false;
    std::optional<QString> m_shareSource;
    int m_shareRate = 15;
    bool m_watching = true;
    bool m_shareStarting = false;
    QString m_watchReceived = QStringLiteral("auto");
    QString m_watchSent = QStringLiteral("auto");
    ShareQuality m_shareQuality = ShareQuality::Auto;
    WatchQuality m_watchQuality = WatchQuality::Auto;
    std::optional<QString> m_conferenceKey;
    std::unique_ptr<ClockTimer> m_conferenceTouchTimer;
    qint64 m_lastTouchMs = 0;
    std::optional<CallLease> m_pending;
    // One-to-one calls that ended here (hung up, declined or reported ended), newest last: an
    // invitation to one of them that arrives late (a delayed frame, an old list) rings nothing.
    std::deque<std::int64_t> m_endedCalls;
    void noteEnded(std::int64_t callId);
};

} // namespace velmora
