#pragma once

// Bridges to the background services of the phone platforms. The desktop has none: every
// operation completes at once with a neutral answer and no stream ever emits.

#include "core/state/providers.h"
#include "core/state/stream.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

namespace velmora {

class AndroidBackground {
public:
    QCoro::Task<bool> claim(std::int64_t notificationId, QString kind, std::int64_t userId);
    QCoro::Task<std::optional<std::int64_t>> takeTarget();
    QCoro::Task<> updateBadge(int count, std::int64_t newestMessageId, std::int64_t newestNoticeId);
    QCoro::Task<> reset();
    QCoro::Task<> updateCallNotification(bool incoming, QString roomTitle);
    QCoro::Task<bool> prepareScreenShare();
    QCoro::Task<> releaseScreenShare();

    Stream<bool> nativeTargets() const { return m_nativeTargets.stream(); }
    Stream<bool> callActions() const { return m_callActions.stream(); }
    Stream<bool> wakeUps() const { return m_wakeUps.stream(); }
    Stream<bool> connection() const { return m_connection.stream(); }
    Stream<bool> credentialResets() const { return m_credentialResets.stream(); }

private:
    bool m_started = false;
    bool m_connected = false;
    StreamController<bool> m_nativeTargets;
    StreamController<bool> m_callActions;
    StreamController<bool> m_wakeUps;
    StreamController<bool> m_connection;
    StreamController<bool> m_credentialResets;
};

class IOSCommunication {
public:
    Stream<bool> events() const { return m_events.stream(); }
    void close() { m_closed = true; }

private:
    bool m_closed = false;
    StreamController<bool> m_events;
};

extern const Provider<std::shared_ptr<AndroidBackground>> androidBackgroundProvider;
extern const Provider<std::shared_ptr<IOSCommunication>> iosBridgeProvider;
// Reads the bridge only; the app root keeps it alive.
extern const Provider<bool> iosCommunicationProvider;

} // namespace velmora
