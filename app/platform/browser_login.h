#pragma once

#include "platform/method_channel.h"

#include <QString>
#include <functional>
#include <qcoro/qcorotask.h>

namespace velmora {

// The app's end of the runner's browser sign-in channel "velmora/browser_login". The
// runner calls "available" on it when a second start forwarded a sign-in link; install a
// handler with channel(). Failures are those of MethodChannel.
class BrowserLogin {
public:
    static QString channelName();

    explicit BrowserLogin(ChannelMessenger *messenger = ChannelMessenger::main());

    MethodChannel &channel() { return m_channel; }

    // The pending sign-in link, handed out once; empty when none is pending.
    QCoro::Task<QString> take() const;
    // Hands each sign-in link the runner holds to `onLink`: the pending one now, and each one
    // announced later by "available". Other calls are ignored; a missing runner is no failure.
    void listen(std::function<void(const QString &)> onLink);
    // Stops listening.
    void dispose();
    // Whether the client at `peerPort` of a loopback connection to our `localPort` runs as
    // this user; true only for the runner's exact true, false when the runner is missing or
    // fails.
    QCoro::Task<bool> verifyPeer(int localPort, int peerPort) const;

private:
    MethodChannel m_channel;
};

} // namespace velmora
