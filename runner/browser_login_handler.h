#pragma once

#include "platform/method_channel.h"

#include <QVariant>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>
#include <utility>

namespace velmora::runner {

// The ports of a "verifyPeer" argument: {"local_port", "peer_port"}, both 32-bit ints
// from 1 to 65,535 (a 64-bit value does not count); none otherwise.
std::optional<std::pair<quint16, quint16>> peerPortsOf(const QVariant &argument);

// The runner's end of "velmora/browser_login": "take" hands out the pending sign-in link,
// "verifyPeer" tells whether a loopback client runs as this user. Wrong arguments and
// anything that cannot be checked answer false, never an error.
class BrowserLoginHandler {
public:
    using PeerCheck = std::function<bool(quint16 localPort, quint16 peerPort)>;

    // `check` runs on a worker thread: the system's peer check unless a test gives one.
    explicit BrowserLoginHandler(PeerCheck check = {});

    QCoro::Task<QVariant> handle(MethodCall call);

private:
    PeerCheck m_check;
};

} // namespace velmora::runner
