#pragma once

// The loopback endpoint through which a web page of the service, open in the user's browser on
// this computer, asks the signed-in app for a sign-in approval: "/v2/availability" answers
// whether a signed-in app is there, "/v2/browser-login" hands over a pending request's id and
// secret. It listens on 127.0.0.1 only and answers only the service's own origin, a same-user
// peer (asked of the runner, failing closed) and at most 20 posts a minute, one hand-off at a
// time. It approves nothing itself: a hand-off shows the approval dialog, which asks for the
// code the browser shows. Ids and secrets are never logged.

#include "core/state/providers.h"
#include "data/qr_login.h"

#include <QByteArray>
#include <QHostAddress>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;

// The endpoint's port (49177); tests put 0 here for a free one.
extern const Provider<quint16> localBrowserLoginPortProvider;

// One connection as the endpoint sees it.
class BrowserLoginConnection {
public:
    struct Info {
        QHostAddress peer;
        quint16 localPort = 0;
        quint16 peerPort = 0;
    };
    virtual ~BrowserLoginConnection() = default;
    // None when the connection's addresses are no longer known.
    virtual std::optional<Info> info() const = 0;
    // The next bytes: empty once the peer has closed, none when `idle` passed without any.
    virtual QCoro::Task<std::optional<QByteArray>> read(std::chrono::milliseconds idle) = 0;
    virtual void write(const QByteArray &bytes) = 0;
    // Sends what was written, then ends the connection.
    virtual void close() = 0;
};

class LocalBrowserLogin {
public:
    static constexpr quint16 kPort = 49177;
    static constexpr int kMaxConnections = 8;

    using IsSignedIn = std::function<QCoro::Task<bool>()>;
    // Hands the request over; `isActive` answers whether the endpoint is still open.
    using OnCode = std::function<QCoro::Task<>(QrLoginCode code, std::function<bool()> isActive)>;
    // Whether the peer at `peerPort` of a loopback connection to `localPort` is a process of
    // this user (and login session).
    using VerifyPeer = std::function<QCoro::Task<bool>(int localPort, int peerPort)>;

    // Throws std::invalid_argument "A canonical HTTPS origin is required" unless `origin` is
    // one: scheme "https", no user info, no path, query or fragment, a port only when not 443.
    LocalBrowserLogin(QString origin, IsSignedIn isSignedIn, OnCode onCode, VerifyPeer verifyPeer,
                      quint16 port = kPort, Clock *clock = nullptr);
    ~LocalBrowserLogin();
    LocalBrowserLogin(const LocalBrowserLogin &) = delete;
    LocalBrowserLogin &operator=(const LocalBrowserLogin &) = delete;

    // Listens on 127.0.0.1: false once closed or when the port cannot be had (taken by another
    // program); true at once while listening.
    bool start();
    // Final: stops listening and cuts open connections; a hand-off still running writes
    // nothing. Idempotent.
    void close();
    bool isClosed() const;
    bool isListening() const;
    // The port listened on (the given one, or the one picked for 0).
    quint16 port() const;
    const QString &origin() const;

    // Reads one request from the connection and answers it, then closes the connection.
    QCoro::Task<> serve(std::shared_ptr<BrowserLoginConnection> connection);

    struct State;

private:
    std::shared_ptr<State> d;
};

} // namespace velmora
