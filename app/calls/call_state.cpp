/*
 * Names the call phases and derives new call states from old ones. An update goes through
 * copyWith, which copies the whole state and overwrites just the fields its Changes carry. The
 * original stays untouched, so earlier holders keep a consistent picture.
 */
#include "calls/call_state.h"

#include "calls/livekit_conference.h"

namespace velmora {

QString callPhaseName(CallPhase phase)
{
    switch (phase) {
    case CallPhase::idle:
        return QStringLiteral("idle");
    case CallPhase::dialing:
        return QStringLiteral("dialing");
    case CallPhase::incoming:
        return QStringLiteral("incoming");
    case CallPhase::accepting:
        return QStringLiteral("accepting");
    case CallPhase::connecting:
        return QStringLiteral("connecting");
    case CallPhase::connected:
        return QStringLiteral("connected");
    case CallPhase::reconnecting:
        return QStringLiteral("reconnecting");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

CallState CallState::copyWith(const Changes &c) const
{
    CallState next = *this;
    if (c.phase)
        next.phase = *c.phase;
    // An empty field means "keep", so a call, start time or stream cannot be cleared this way;
    // that takes a fresh CallState.
    if (c.call)
        next.call = c.call;
    if (c.mic)
        next.mic = *c.mic;
    if (c.camera)
        next.camera = *c.camera;
    if (c.speaker)
        next.speaker = *c.speaker;
    if (c.startedAt)
        next.startedAt = c.startedAt;
    if (c.remote)
        next.remote = c.remote;
    if (c.local)
        next.local = c.local;
    if (c.members)
        next.members = *c.members;
    if (c.peers)
        next.peers = *c.peers;
    if (c.conference)
        next.conference = c.conference;
    if (c.cameraUnavailable)
        next.cameraUnavailable = *c.cameraUnavailable;
    if (c.sharing)
        next.sharing = *c.sharing;
    if (c.remoteScreen)
        next.remoteScreen = c.remoteScreen;
    // Runs last, so clearing wins if a new remote screen is given as well.
    if (c.clearRemoteScreen)
        next.remoteScreen.reset();
    return next;
}

std::shared_ptr<ConferenceView> CallState::screenPeer() const
{
    // Follows the order of the list and skips null entries.
    for (const std::shared_ptr<ConferenceView> &peer : peers)
        if (peer && peer->screen)
            return peer;
    return nullptr;
}

} // namespace velmora
