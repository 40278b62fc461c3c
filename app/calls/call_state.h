#pragma once

// The view state of the current call and the events the call screens turn into messages.

#include "calls/call_info.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace velmora {

class LocalMedia;
class MediaStream;
class LiveKitConference;
class ConferenceView;

enum class CallPhase { idle, dialing, incoming, accepting, connecting, connected, reconnecting };

// "idle", "dialing", …
QString callPhaseName(CallPhase phase);

// Immutable by use; the default value is the idle state.
struct CallState {
    CallPhase phase = CallPhase::idle;
    std::optional<CallInfo> call;
    bool mic = true;
    bool camera = false;
    bool speaker = false;
    std::optional<std::int64_t> startedAt; // milliseconds since the Unix epoch, when media first connected
    std::shared_ptr<MediaStream> remote;
    std::shared_ptr<LocalMedia> local;
    QList<ConferenceMember> members;
    QList<std::shared_ptr<ConferenceView>> peers;
    std::shared_ptr<LiveKitConference> conference;
    bool cameraUnavailable = false;
    bool sharing = false;
    std::shared_ptr<MediaStream> remoteScreen;

    // Every field left out keeps its value; `clearRemoteScreen` drops the remote screen.
    struct Changes {
        std::optional<CallPhase> phase{};
        std::optional<CallInfo> call{};
        std::optional<bool> mic{};
        std::optional<bool> camera{};
        std::optional<bool> speaker{};
        std::optional<std::int64_t> startedAt{};
        std::shared_ptr<MediaStream> remote{};
        std::shared_ptr<LocalMedia> local{};
        std::optional<QList<ConferenceMember>> members{};
        std::optional<QList<std::shared_ptr<ConferenceView>>> peers{};
        std::shared_ptr<LiveKitConference> conference{};
        std::optional<bool> cameraUnavailable{};
        std::optional<bool> sharing{};
        std::shared_ptr<MediaStream> remoteScreen{};
        bool clearRemoteScreen = false;
    };
    CallState copyWith(const Changes &changes) const;

    bool isVideo() const { return call && call->isVideo(); }
    // The first participant that shares a screen, or none.
    std::shared_ptr<ConferenceView> screenPeer() const;

    bool operator==(const CallState &) const = default;
};

// One thing that happened to a call: "failed", "missed", "networkLost", … or the service's
// end reason.
struct CallEvent {
    std::optional<CallInfo> call;
    QString code;
    std::optional<QString> message;
    bool operator==(const CallEvent &) const = default;
};

} // namespace velmora
