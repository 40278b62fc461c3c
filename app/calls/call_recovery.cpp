// Recovery of a one-to-one call: a lost link or stalled media is survived for a minute by
// rebinding the call's signalling to the current link and restarting ICE until media flows.
#include "calls/call_controller.h"
#include "calls/calls_logging.h"

#include "core/format/labels.h"
#include "core/time/clock.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_socket.h"

namespace velmora {

using namespace std::chrono_literals;

namespace {

// Counted from the first beginRecovery of an outage; later calls do not extend it.
constexpr auto kRecoveryLimit = 60s;
constexpr auto kResumeTimeout = 5s;
// Runs from the end of one attempt to the start of the next, so a slow attempt never overlaps its
// successor.
constexpr auto kAttemptGap = 4s;
constexpr auto kOfflineGap = 1s;

// Refusals of "voip_resume" that make further attempts pointless. Any other code leaves the call
// to the next attempt.
bool endsTheCall(const QString &code)
{
    return code == QLatin1String("40100") || code == QLatin1String("403") || code == QLatin1String("40300") ||
           code == QLatin1String("409");
}

} // namespace

// Applies only to an active one-to-one call that has a peer. It may be called repeatedly during
// one outage: the first call sets the deadline, and later ones just ask for an attempt right away.
void CallController::beginRecovery()
{
    if (m_disposed)
        return;
    const CallState &state = m_state.value();
    if (!state.call || state.call->group || !m_peer || state.call->state != QLatin1String("active"))
        return;
    publish(CallState::Changes{.phase = state.startedAt ? CallPhase::reconnecting : CallPhase::connecting});
    if (!m_recoveryDeadline) {
        m_peer->resetMediaProbe();
        // Forces a resume request even if signalling still counts as bound to the current link.
        m_resumeNeeded = true;
        m_recoveryDeadline = m_clock.nowMs() + std::chrono::milliseconds(kRecoveryLimit).count();
        std::weak_ptr<CallController> weak = weak_from_this();
        // The timer acts only if the generation is unchanged and the deadline still stands, so it
        // cannot end a later call or one that has recovered.
        const std::int64_t generation = m_generation;
        m_recoveryDeadlineTimer = m_clock.singleShot(kRecoveryLimit, [weak, generation] {
            auto owner = weak.lock();
            if (!owner || owner->m_generation != generation || !owner->m_recoveryDeadline)
                return;
            owner->emitEvent(owner->m_state.value().call, QStringLiteral("recoveryFailed"));
            (void)owner->end(QStringLiteral("connection_failed"));
        });
    }
    scheduleRecoveryAttempt(0ms);
}

void CallController::scheduleRecoveryAttempt(std::chrono::milliseconds delay)
{
    // Dropping the pending timer first leaves at most one attempt scheduled.
    m_recoveryAttemptTimer.reset();
    if (!m_recoveryDeadline || !m_state.value().call)
        return;
    if (delay <= 0ms) {
        attemptRecovery();
        return;
    }
    std::weak_ptr<CallController> weak = weak_from_this();
    m_recoveryAttemptTimer = m_clock.singleShot(delay, [weak] {
        if (auto owner = weak.lock())
            owner->attemptRecovery();
    });
}

void CallController::attemptRecovery()
{
    // A running attempt is not doubled; when it finishes, it schedules the next one itself.
    if (!m_recoveryDeadline || !m_peer || !m_state.value().call || m_recoveryAttempt)
        return;
    if (!online()) {
        scheduleRecoveryAttempt(kOfflineGap);
        return;
    }
    (void)runRecoveryAttempt();
}

QCoro::Task<> CallController::runRecoveryAttempt()
{
    auto self = shared_from_this();
    // Identifies this attempt. After the wait, only the attempt still stored in m_recoveryAttempt
    // may clear it and schedule another, and it must clear it first or attemptRecovery would
    // refuse to start.
    const SharedResult<> mine;
    m_recoveryAttempt = mine;
    const std::int64_t generation = m_generation;
    try {
        co_await recoverOnce();
    } catch (...) {
    }
    if (m_recoveryAttempt && *m_recoveryAttempt == mine) {
        m_recoveryAttempt.reset();
        if (generation == m_generation && m_recoveryDeadline)
            scheduleRecoveryAttempt(kAttemptGap);
    }
    // Resolved after a failure too, so whoever waits for the attempt is let go. The copy is needed
    // because mine is const.
    SharedResult<> done = mine;
    done.resolve();
}

// One attempt has two stages: bind the signalling to the current link with "voip_resume" if
// needed, then probe the media and restart ICE if nothing flows. Returning early is normal, as
// runRecoveryAttempt schedules the next try while the deadline stands.
QCoro::Task<> CallController::recoverOnce()
{
    auto self = shared_from_this();
    const std::int64_t generation = m_generation;
    const std::shared_ptr<CallPeer> peer = m_peer;
    const CallInfo call = *m_state.value().call;
    const int epoch = linkEpoch();
    // A binding is valid for one link epoch: bound at epoch 3, the call must resume again once the
    // link is at epoch 4.
    bool bound = m_signallingBound && epoch == m_boundEpoch;
    // Checked after waits, because the call, the peer or the link may have changed meanwhile and
    // the result would then belong to the old one.
    const auto stale = [this, generation, peer, epoch] {
        return generation != m_generation || m_peer != peer || linkEpoch() != epoch || !online();
    };

    if (!bound || m_resumeNeeded) {
        bound = false;
        // Errors are carried out of the handlers because C++ does not allow co_await inside a
        // catch block, and the teardown below needs it.
        std::exception_ptr other;
        std::optional<std::pair<QString, QString>> refused;
        try {
            Json payload = Json::object();
            payload["call_id"] = call.id;
            payload["resume_key"] = m_resumeKey ? m_resumeKey->toStdString() : std::string();
            if (!m_link)
                throw RealtimeException::offline();
            const Json answer = co_await m_link->request(QStringLiteral("voip_resume"), std::move(payload),
                                                         std::chrono::milliseconds(kResumeTimeout));
            if (stale())
                co_return;
            if (const Json &resumed = jsonField(answer, "call"); resumed.is_object())
                publish(CallState::Changes{.call = CallInfo::fromJson(resumed)});
            // Recorded before the ICE servers are set, so an error from that step is not taken for
            // a refused resume. m_resumeNeeded is then still true, and the next attempt resumes
            // again.
            m_signallingBound = true;
            m_boundEpoch = epoch;
            bound = true;
            std::vector<Json> servers = readIceServers(jsonField(answer, "ice_servers"));
            // An empty list keeps the servers already in use.
            if (!servers.empty()) {
                m_iceServers = servers;
                co_await peer->setIceServers(std::move(servers));
            }
            m_resumeNeeded = false;
        } catch (const RealtimeException &e) {
            refused = std::make_pair(e.code(), e.message());
        } catch (...) {
            other = std::current_exception();
        }
        if (refused) {
            if (generation != m_generation || linkEpoch() != epoch)
                co_return;
            if (!bound && endsTheCall(refused->first)) {
                // A wrong key: this side still closes the call; otherwise the service already has.
                if (refused->first == QLatin1String("40100") && !m_pending)
                    m_pending = m_stored;
                co_await teardown();
                emitEvent(call, QStringLiteral("failed"), refused->second);
                (void)flushPending();
            }
            co_return;
        }
        if (other) {
            if (!stale())
                log(QStringLiteral("Call recovery: ") + callErrorTypeName(other));
            co_return;
        }
    }

    // The deadline may have been cleared while the resume was under way.
    if (!m_recoveryDeadline)
        co_return;
    std::exception_ptr other;
    try {
        // The first probe after a reset only takes a sample, so it reports no flow and the attempt
        // goes on to restart ICE; a later probe has something to compare with.
        const bool flowing = co_await peer->mediaFlowing();
        if (stale() || !m_recoveryDeadline)
            co_return;
        if (flowing) {
            markConnected();
            co_return;
        }
        // Only the caller makes offers, so the other side asks for the restart with a signal.
        if (call.callerId == m_me.id) {
            co_await peer->negotiate(true);
        } else {
            Json payload = Json::object();
            payload["call_id"] = call.id;
            payload["signal"] = Json{{"restart", true}};
            co_await request(QStringLiteral("voip_signal"), std::move(payload));
        }
    } catch (const RealtimeException &) {
        // The next attempt tries again.
    } catch (...) {
        other = std::current_exception();
    }
    if (other && !stale())
        log(QStringLiteral("Call recovery: ") + callErrorTypeName(other));
}

} // namespace velmora
