#pragma once

#include "core/api/random.h"
#include "core/json/json.h"
#include "core/state/stream.h"
#include "realtime/realtime_link.h"

#include <QString>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class Clock;
class ClockTimer;
struct SocketTicket;
template <typename T> class SharedResult;

enum class LinkStatus { offline, connecting, online };

// "offline", "connecting", "online"
QString linkStatusName(LinkStatus status);

// How a RealtimeSocket reaches the service; the defaults are the product's.
struct RealtimeSocketOptions {
    // Opens the socket; ioSocketConnector on `clock` when none.
    RealtimeConnector connector;
    QString origin = QStringLiteral("app://velmora");
    std::chrono::milliseconds keepAlive{540'000};
    // Request ids and the retry jitter; the platform's secure source when none.
    RandomSource random;
    Clock *clock = nullptr; // the system clock when none
};

// The one realtime WebSocket of the signed-in account: fetches a ticket, opens the socket
// with a fixed Origin, authenticates with an "auth" request, then carries requests with
// replies (matched by a random id, each with its own time-out) and server events. It
// probes a silent link, answers server pings, reconnects with a capped back-off and calls
// the session-ended hook when the service no longer accepts the session. UI thread only.
//
//   RealtimeSocket socket([repo] { return repo->socketTicket(); }, [c] { return c->expire(); });
//   socket.setLog(syncLog.sink());
//   socket.start();
//   Json data = co_await socket.request("join_room", {{"room_id", 12}});
//   co_await socket.dispose();
//
// Every step of a connection re-checks a generation counter and the stopped flag after
// each await, so timers, replies and callbacks of an abandoned attempt do nothing.
class RealtimeSocket {
public:
    using TicketSource = std::function<QCoro::Task<SocketTicket>()>;
    // Not awaited: a function that returns the task rather than a capturing coroutine lambda,
    // whose captures would end with the call.
    using SessionEndedHook = std::function<QCoro::Task<>()>;
    using LogSink = std::function<void(const QString &)>;

    static constexpr std::chrono::milliseconds defaultTimeout{10'000};
    static constexpr std::chrono::milliseconds probeTimeout{5'000};
    static constexpr std::chrono::milliseconds wakeGrace{5'000};
    static constexpr std::chrono::seconds defaultKeepAlive{540};

    using Options = RealtimeSocketOptions;

    RealtimeSocket(TicketSource ticket, SessionEndedHook onSessionEnded, Options options = {});
    ~RealtimeSocket();
    RealtimeSocket(const RealtimeSocket &) = delete;
    RealtimeSocket &operator=(const RealtimeSocket &) = delete;

    void start();
    QCoro::Task<> stop();
    // Final: stops, fails what waits, closes the event stream.
    QCoro::Task<> dispose();
    // The app came back to the foreground.
    void wake();
    // A renewal produced a new access token.
    void reconnectNow();

    // Sends one request and completes with the reply's data, or fails with RealtimeException.
    QCoro::Task<Json> request(QString type, Json payload = Json::object(),
                              std::chrono::milliseconds timeout = defaultTimeout);
    // Checks the link with a ping: true when it answered.
    QCoro::Task<bool> probe();
    bool hasPendingRequests() const { return !m_pending.empty(); }

    LinkStatus status() const { return m_status; }
    // Every change of status, as it happens.
    Stream<LinkStatus> statusChanges() const { return m_statusChanges.stream(); }
    // Server frames that are not replies or pings, plus {"type":"transport_closed"} when
    // the link drops. Nothing is kept for late listeners.
    Stream<Json> events() const { return m_events.stream(); }

    // Diagnostics sink; without one nothing is written.
    void setLog(LogSink log) { m_log = std::move(log); }

    // Successful authentications so far ("#n" in diagnostics).
    int connections() const { return m_connections; }
    bool isStopped() const { return m_stopped; }
    bool isDisposed() const { return m_disposed; }

private:
    struct Pending;

    void beginConnect();
    QCoro::Task<> connect();
    void attach(std::unique_ptr<RealtimeLink> link, qint64 generation);
    void onFrame(const QByteArray &utf8, qint64 generation);
    void onLinkLost(qint64 generation);
    void onRequestTimeout(const QString &id);
    void scheduleRetry(qint64 generation);
    QCoro::Task<> teardown();
    // Takes the pending requests out, to be failed once the caller's state is settled.
    std::map<QString, Pending> takePending();
    static void failAll(std::map<QString, Pending> pending);
    void restartKeepAlive();
    void startProbe();
    QCoro::Task<> runProbe(SharedResult<bool> answer);
    void setStatus(LinkStatus status);
    void log(const QString &line) const;

    TicketSource m_ticket;
    SessionEndedHook m_onSessionEnded;
    RealtimeConnector m_connector;
    QString m_origin;
    std::chrono::milliseconds m_keepAlive;
    RandomSource m_random;
    Clock &m_clock;
    LogSink m_log;

    LinkStatus m_status = LinkStatus::offline;
    StreamController<LinkStatus> m_statusChanges;
    StreamController<Json> m_events;
    std::map<QString, Pending> m_pending;
    std::unique_ptr<RealtimeLink> m_link;
    Subscription m_subscription;
    std::unique_ptr<ClockTimer> m_retryTimer;
    std::unique_ptr<ClockTimer> m_keepAliveTimer;
    std::shared_ptr<SharedResult<bool>> m_probeInFlight;
    qint64 m_generation = 0;
    int m_attempts = 0;
    std::optional<qint64> m_connectingSince; // clock milliseconds
    bool m_stopped = true;
    bool m_disposed = false;
    int m_connections = 0;
    // Coroutines hold a weak copy and end quietly once the socket is gone.
    std::shared_ptr<int> m_alive = std::make_shared<int>(0);
};

} // namespace velmora
