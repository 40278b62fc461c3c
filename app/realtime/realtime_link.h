#pragma once

#include "core/state/stream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

class QSslConfiguration;

namespace velmora {

class Clock;

using RealtimeHeaders = QList<std::pair<QByteArray, QByteArray>>;

// The open socket of one connection attempt.
class RealtimeLink {
public:
    virtual ~RealtimeLink() = default;

    // Writes one text frame; throws when the socket cannot take it.
    virtual void send(const QByteArray &utf8) = 0;
    // Incoming text frames in order; `onLost` runs once, when the socket fails or closes.
    // Frames that arrived before the first listener are delivered to it.
    virtual Subscription listen(std::function<void(const QByteArray &)> onText,
                                std::function<void()> onLost) = 0;
    // Closes the socket and waits at most closeLimit for the close to finish, then gives up
    // silently.
    virtual QCoro::Task<> close() = 0;
};

using RealtimeConnector =
    std::function<QCoro::Task<std::unique_ptr<RealtimeLink>>(QUrl uri, RealtimeHeaders headers)>;

struct IoSocketOptions {
    static constexpr std::chrono::milliseconds openLimit{10'000};
    static constexpr std::chrono::milliseconds closeLimit{2'000};

    Clock *clock = nullptr; // the system clock when none
    // Trust settings for the TLS handshake; the platform's when none. Tests add their CA
    // here; verification is never switched off.
    std::shared_ptr<const QSslConfiguration> ssl;
};

// Opens a WebSocket to the URI with the extra HTTP headers ("Origin" among them); fails
// with SocketException when it cannot be opened or is not open within openLimit. Incoming messages are capped
// at kMaxRealtimeMessageBytes.
QCoro::Task<std::unique_ptr<RealtimeLink>> ioSocketConnector(QUrl uri, RealtimeHeaders headers,
                                                             IoSocketOptions options = {});

} // namespace velmora
