#pragma once

// The answering side of a second, headless client: follows the container's call controller,
// answers each incoming call after a delay, hangs up a while after connecting when asked,
// shares its screen a while after connecting when asked, and says every phase and call event
// as one line ("incoming 5 video", "connected", "sharing", "event hangup").
//   HeadlessCallPeer peer(container, {.answerAfter = 2s, .say = print});
//   co_await peer.call(room, true);   // or place one

#include "core/state/providers.h"

#include <qcoro/qcorotask.h>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace velmora {

class CallController;
struct Room;

class HeadlessCallPeer {
public:
    struct Options {
        // Incoming calls are answered this long after they ring; never when absent.
        std::optional<std::chrono::milliseconds> answerAfter = std::chrono::seconds(2);
        // A connected call is ended this long after it connects; never when absent.
        std::optional<std::chrono::milliseconds> hangUpAfter;
        // A connected call shares this side's first screen this long after it connects
        // (test pictures with test media); never when absent.
        std::optional<std::chrono::milliseconds> shareAfter;
        std::function<void(const QString &)> say;
    };

    HeadlessCallPeer(ProviderContainer &container, Options options);
    ~HeadlessCallPeer();
    HeadlessCallPeer(const HeadlessCallPeer &) = delete;
    HeadlessCallPeer &operator=(const HeadlessCallPeer &) = delete;

    // None until signed in with a link.
    std::shared_ptr<CallController> controller() const;
    // The codes of the call events so far, in order.
    QStringList eventCodes() const;
    // Places a call in the room of the signed-in account's directory, or else, with a peer
    // named, in the one-to-one room with that user; fails when the room is unknown or the
    // controller refuses.
    QCoro::Task<> call(std::int64_t roomId, bool video, std::optional<std::int64_t> peerId = std::nullopt);

private:
    struct Impl;
    std::shared_ptr<Impl> d;
};

} // namespace velmora
