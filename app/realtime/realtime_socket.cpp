/*
 * Carries one link from ticket through auth to online and hands incoming frames to the waiting
 * request or the event stream. start(), wake(), reconnectNow(), the retry timer and an unanswered
 * ping all lead to connect(), which raises m_generation, so callbacks made under an older number
 * do nothing. Requests wait in m_pending until a reply, a time-out or the loss of the link takes
 * them out and settles them. Settling or publishing can run other code at once, so state is
 * changed first and m_alive is tested again afterwards.
 */
#include "realtime/realtime_socket.h"

#include "core/api/api_exception.h"
#include "core/async/shared_result.h"
#include "core/time/clock.h"
#include "data/repository.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_frame.h"
#include "realtime/sync_log.h"

#include <algorithm>

namespace velmora {

namespace {

// "type name + blank + first line of the text", cut for the diagnostics ring.
QString describeFailure(const std::exception_ptr &failure)
{
    // Cuts at the line feed and then at the carriage return, so "a\r\nb" leaves just "a" and a
    // failure stays on one log line.
    auto line = [](const QString &type, const QString &text) {
        const QString first = text.section(QLatin1Char('\n'), 0, 0).section(QLatin1Char('\r'), 0, 0);
        return type + QLatin1Char(' ') + shortErrorText(first);
    };
    try {
        std::rethrow_exception(failure);
    } catch (const RealtimeException &e) {
        // A server's refusal is logged by its code only: its text is frame content.
        const RealtimeException logged = e.isConnectionError() ? e : RealtimeException(e.code());
        return line(QStringLiteral("RealtimeException"), logged.toString());
    } catch (const SocketException &e) {
        return line(QStringLiteral("SocketException"), e.toString());
    } catch (const std::exception &e) {
        return line(QStringLiteral("Exception"), QString::fromUtf8(e.what()));
    } catch (...) {
        return line(QStringLiteral("Error"), QStringLiteral("unknown failure"));
    }
}

} // namespace

QString linkStatusName(LinkStatus status)
{
    switch (status) {
    case LinkStatus::offline:
        return QStringLiteral("offline");
    case LinkStatus::connecting:
        return QStringLiteral("connecting");
    case LinkStatus::online:
        return QStringLiteral("online");
    }
    // Reached only by a value outside the enum; with no default label, a compiler can warn when a
    // new status has no case.
    return {};
}

// A request that was sent and not yet settled. The generation ties a time-out to the link it was
// sent on, and the type decides whether silence leads to a reconnect or only to a ping.
struct RealtimeSocket::Pending {
    SharedResult<Json> result;
    std::unique_ptr<ClockTimer> timer;
    qint64 generation = 0;
    QString type;
};

RealtimeSocket::RealtimeSocket(TicketSource ticket, SessionEndedHook onSessionEnded, Options options)
    : m_ticket(std::move(ticket)), m_onSessionEnded(std::move(onSessionEnded)),
      m_connector(std::move(options.connector)), m_origin(std::move(options.origin)),
      m_keepAlive(options.keepAlive), m_random(options.random ? std::move(options.random) : idRandom()),
      m_clock(options.clock ? *options.clock : Clock::system())
{
    if (!m_connector) {
        // connect() copies the connector into its own frame, which can outlive the socket, so the
        // lambda keeps the clock's address and not this.
        Clock *clock = &m_clock;
        m_connector = [clock](QUrl uri, RealtimeHeaders headers) {
            return ioSocketConnector(std::move(uri), std::move(headers), IoSocketOptions{clock, nullptr});
        };
    }
}

RealtimeSocket::~RealtimeSocket()
{
    // Goes first: a coroutine resumed by anything below finds its weak copy expired and leaves the
    // members alone.
    m_alive.reset();
    m_stopped = true;
    m_disposed = true;
    ++m_generation;
    m_retryTimer.reset();
    m_keepAliveTimer.reset();
    m_subscription.cancel();
    m_link.reset();
    auto pending = takePending();
    m_events.close();
    m_statusChanges.close();
    // The waiters are failed last, from a local map, when the streams are closed and no member is
    // needed any more.
    failAll(std::move(pending));
}

void RealtimeSocket::start()
{
    // A second start() on a running socket does nothing, so it cannot cut off an attempt in
    // progress.
    if (m_disposed || !m_stopped)
        return;
    m_stopped = false;
    m_attempts = 0;
    beginConnect();
}

// Offline is reported only after the link has closed. Of two overlapping calls the later one
// reports it, as the earlier finds the generation raised.
QCoro::Task<> RealtimeSocket::stop()
{
    const std::weak_ptr<int> alive = m_alive;
    m_stopped = true;
    const qint64 generation = ++m_generation;
    m_retryTimer.reset();
    co_await teardown();
    // A start() while the old socket closed owns the status now.
    if (alive.expired() || !m_stopped || m_generation != generation)
        co_return;
    setStatus(LinkStatus::offline);
}

QCoro::Task<> RealtimeSocket::dispose()
{
    const std::weak_ptr<int> alive = m_alive;
    // Set first so that no start() slips in while the socket closes.
    m_disposed = true;
    co_await stop();
    if (alive.expired())
        co_return;
    // The streams close after stop(), so that listeners still receive the final offline status.
    m_events.close();
    m_statusChanges.close();
}

// An online link is pinged, a young attempt is left alone, and anything else starts over with the
// back-off reset. With wakeGrace at 5000 ms, an attempt that is 4999 ms old goes on and one that
// is 5000 ms old is replaced.
void RealtimeSocket::wake()
{
    if (m_disposed || m_stopped)
        return;
    if (m_status == LinkStatus::online) {
        startProbe();
        return;
    }
    if (m_status == LinkStatus::connecting && m_connectingSince &&
        m_clock.nowMs() - *m_connectingSince < wakeGrace.count())
        return;
    m_attempts = 0;
    log(QStringLiteral("socket wake: reconnecting from ") + linkStatusName(m_status));
    beginConnect();
}

// Replaces even an online link, but leaves a running attempt alone. Unlike start() and wake() it
// keeps m_attempts, so the back-off goes on from where it was.
void RealtimeSocket::reconnectNow()
{
    if (m_disposed || m_stopped || m_status == LinkStatus::connecting)
        return;
    beginConnect();
}

void RealtimeSocket::beginConnect()
{
    // Runs on its own; every step re-checks the generation.
    connect();
}

QCoro::Task<> RealtimeSocket::connect()
{
    const std::weak_ptr<int> alive = m_alive;
    // From here on each earlier attempt, timer and link callback is out of date.
    const qint64 generation = ++m_generation;
    // alive is tested first because the other two conditions read members of a socket that may be
    // gone.
    auto current = [&] { return !alive.expired() && !m_stopped && m_generation == generation; };
    m_retryTimer.reset();
    co_await teardown();
    if (!current())
        co_return;
    // Taken after the teardown, so the time spent closing the old link does not use up the grace
    // in wake().
    m_connectingSince = m_clock.nowMs();
    setStatus(LinkStatus::connecting);
    if (!current())
        co_return;

    QString stage = QStringLiteral("ticket");
    // Carried out of the handler because C++ does not allow co_await inside a catch block, and
    // stop() is awaited further down.
    std::exception_ptr failure;
    try {
        // Copies live in this frame, so a capturing coroutine lambda outlives its await.
        const TicketSource ticketSource = m_ticket;
        const SocketTicket ticket = co_await ticketSource();
        if (!current())
            co_return;
        stage = QStringLiteral("connect");
        // Built outside the awaited expressions: GCC 12 mishandles literals inside them.
        RealtimeHeaders headers;
        headers.append({QByteArrayLiteral("Origin"), m_origin.toUtf8()});
        const RealtimeConnector connector = m_connector;
        std::unique_ptr<RealtimeLink> link = co_await connector(QUrl(ticket.url), std::move(headers));
        if (alive.expired())
            co_return;
        // The new link belongs to nobody yet: an outdated attempt has to close it here, as
        // teardown() only knows m_link.
        if (!current()) {
            co_await link->close();
            co_return;
        }
        // Attached before auth is sent, since request() needs m_link and the reply comes in
        // through onFrame().
        attach(std::move(link), generation);
        stage = QStringLiteral("auth");
        Json auth = Json::object();
        auth["token"] = ticket.token.toStdString();
        const QString authType = QStringLiteral("auth");
        co_await request(authType, std::move(auth));
        if (!current())
            co_return;
        // Reset only once auth has succeeded, so a service that accepts connections but fails auth
        // still meets growing delays.
        m_attempts = 0;
        ++m_connections;
        setStatus(LinkStatus::online);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    // A failure of an abandoned attempt changes nothing.
    if (!current())
        co_return;

    QString endedCode;
    try {
        std::rethrow_exception(failure);
    } catch (const ApiException &e) {
        // Only these codes end the session; other failures, at whatever stage, are logged and
        // retried.
        if (isAuthFailureCode(e.code()))
            endedCode = e.code();
        else
            log(QStringLiteral("socket ") + stage + QStringLiteral(" failed: ") + e.code() +
                QLatin1Char(' ') + shortErrorText(e.message()));
    } catch (...) {
        log(QStringLiteral("socket ") + stage + QStringLiteral(" failed: ") + describeFailure(failure));
    }
    if (endedCode.isEmpty()) {
        scheduleRetry(generation);
        co_return;
    }
    log(QStringLiteral("socket ") + stage + QStringLiteral(": session ended (") + endedCode +
        QLatin1Char(')'));
    // Awaited before the hook, so the hook finds the link closed. The hook is then called through
    // a local copy, which survives if the call destroys the socket.
    co_await stop();
    if (alive.expired())
        co_return;
    // The hook may well dispose of this socket.
    if (const SessionEndedHook hook = m_onSessionEnded)
        hook(); // not awaited
}

void RealtimeSocket::attach(std::unique_ptr<RealtimeLink> link, qint64 generation)
{
    // Stored before listen(), which may deliver frames at once; a ping among them is answered
    // through m_link.
    m_link = std::move(link);
    m_subscription =
        m_link->listen([this, generation](const QByteArray &frame) { onFrame(frame, generation); },
                       [this, generation] { onLinkLost(generation); });
    // Frames that came with the handshake may already have ended this link.
    if (m_generation != generation)
        return;
    restartKeepAlive();
}

void RealtimeSocket::onFrame(const QByteArray &utf8, qint64 generation)
{
    if (generation != m_generation)
        return;
    // Comes before parsing, so even an unreadable frame counts as a sign of life and puts off the
    // next ping.
    restartKeepAlive();
    std::optional<RealtimeFrame> frame = parseRealtimeFrame(utf8);
    if (!frame)
        return;
    if (frame->isPing) {
        try {
            if (m_link)
                m_link->send(QByteArray(kRealtimePong));
        } catch (...) {
        }
        return;
    }
    // A frame without an id is never looked up. A reply that arrives after its time-out finds no
    // entry and, if it has a type, goes out as an event.
    auto it = frame->id.isEmpty() ? m_pending.end() : m_pending.find(frame->id);
    if (it == m_pending.end()) {
        if (frame->hasType && !m_events.isClosed())
            m_events.add(frame->object);
        return;
    }
    // Moved out and erased before settling, because the resumed waiter may send or tear down and
    // so change m_pending.
    Pending entry = std::move(it->second);
    m_pending.erase(it);
    entry.timer.reset();
    RealtimeReply reply = readRealtimeReply(frame->object);
    if (reply.success)
        entry.result.resolve(std::move(reply.data));
    else
        entry.result.fail(std::make_exception_ptr(RealtimeException(reply.code, reply.message)));
}

void RealtimeSocket::onLinkLost(qint64 generation)
{
    if (generation != m_generation)
        return;
    const std::weak_ptr<int> alive = m_alive;
    // The retry is tied to this new number: if a listener below starts a connection itself,
    // scheduleRetry() sees a newer one and returns.
    const qint64 next = ++m_generation;
    auto pending = takePending();
    m_subscription.cancel();
    // Called from inside the link: it is released, not closed.
    m_link.reset();
    m_keepAliveTimer.reset();
    setStatus(LinkStatus::offline);
    if (!alive.expired()) {
        if (!m_events.isClosed())
            m_events.add(Json{{"type", "transport_closed"}});
        if (!alive.expired())
            scheduleRetry(next);
    }
    // Needs no member, so it runs even when a listener has destroyed the socket.
    failAll(std::move(pending));
}

// With the default time-outs an ordinary request on a dead link fails after 10 s, the ping it
// triggers fails 5 s later, and the reconnect starts at about 15 s.
void RealtimeSocket::onRequestTimeout(const QString &id)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending entry = std::move(it->second);
    m_pending.erase(it);
    const std::weak_ptr<int> alive = m_alive;
    SharedResult<Json> result = entry.result;
    result.fail(std::make_exception_ptr(RealtimeException::noAnswer()));
    // The failed waiter has run by now and may have stopped, reconnected or destroyed the socket.
    if (alive.expired() || m_stopped || m_generation != entry.generation)
        return;
    // A silent auth or ping means a dead link; any other request only asks for a ping.
    if (entry.type == QLatin1StringView("auth") || entry.type == QLatin1StringView("ping"))
        beginConnect();
    else
        startProbe();
}

void RealtimeSocket::scheduleRetry(qint64 generation)
{
    if (m_stopped || m_generation != generation)
        return;
    const std::weak_ptr<int> alive = m_alive;
    setStatus(LinkStatus::offline);
    if (alive.expired())
        return;
    teardown(); // not awaited
    // Whoever was woken by the teardown may have moved on already.
    if (alive.expired() || m_stopped || m_generation != generation)
        return;
    const int n = m_attempts++;
    // Successive failures wait 1, 2, 4, 8, 16 and then 30 s. The inner limit keeps the shift at 32
    // or below however long the outage lasts.
    const int seconds = std::min(1 << std::min(n, 5), 30);
    unsigned char bytes[4];
    m_random(bytes, sizeof bytes);
    // Adds up to 499 ms so that clients do not return in step. Bytes 1, 2, 0, 0 give 513, hence 13
    // ms, and a first retry after 1013 ms.
    const quint32 drawn =
        quint32(bytes[0]) | quint32(bytes[1]) << 8 | quint32(bytes[2]) << 16 | quint32(bytes[3]) << 24;
    const std::chrono::milliseconds delay(qint64(seconds) * 1000 + drawn % 500);
    log(QStringLiteral("socket retry in %1s").arg(seconds));
    m_retryTimer = m_clock.singleShot(delay, [this, generation] {
        if (!m_stopped && m_generation == generation)
            beginConnect();
    });
}

QCoro::Task<> RealtimeSocket::teardown()
{
    m_keepAliveTimer.reset();
    // Detached first, so that a request made by someone woken below finds no link.
    m_subscription.cancel();
    std::unique_ptr<RealtimeLink> link = std::move(m_link);
    failAll(takePending());
    // The link lives in this frame and no member is used afterwards, so closing may go on after
    // the socket is gone.
    if (link)
        co_await link->close();
}

std::map<QString, RealtimeSocket::Pending> RealtimeSocket::takePending()
{
    // Leaves m_pending empty and usable, so requests added by resumed waiters do not mix with
    // those being failed.
    auto pending = std::exchange(m_pending, {});
    for (auto &[id, entry] : pending)
        entry.timer.reset();
    return pending;
}

void RealtimeSocket::failAll(std::map<QString, Pending> pending)
{
    for (auto &[id, entry] : pending)
        entry.result.fail(std::make_exception_ptr(RealtimeException::connectionClosed()));
}

QCoro::Task<Json> RealtimeSocket::request(QString type, Json payload, std::chrono::milliseconds timeout)
{
    // Only auth may go out before the status is online, because its success is what makes it
    // online.
    if (!m_link || (type != QLatin1StringView("auth") && m_status != LinkStatus::online))
        throw RealtimeException::offline();
    const QString id = randomHex(16, m_random);
    Pending entry;
    entry.generation = m_generation;
    entry.type = type;
    entry.timer = m_clock.singleShot(timeout, [this, id] { onRequestTimeout(id); });
    SharedResult<Json> result = entry.result;
    const QByteArray frame = encodeRealtimeRequest(type, id, payload);
    // Registered before sending, so a reply or a lost link during send() already finds the entry.
    m_pending.emplace(id, std::move(entry));
    bool sent = true;
    try {
        m_link->send(frame);
    } catch (...) {
        sent = false;
    }
    if (!sent) {
        // Erased by id, which does no harm if the entry was already taken out while sending.
        m_pending.erase(id);
        throw RealtimeException::sendFailed();
    }
    // Waits on a local copy and touches no member later, so the answer may come from the
    // destructor.
    co_return co_await result;
}

QCoro::Task<bool> RealtimeSocket::probe()
{
    if (m_stopped)
        co_return false;
    if (m_status == LinkStatus::online) {
        std::shared_ptr<SharedResult<bool>> flight = m_probeInFlight;
        if (!flight) {
            flight = std::make_shared<SharedResult<bool>>();
            // Published before runProbe(), which may finish at once and clear it; callers that
            // arrive meanwhile share this ping.
            m_probeInFlight = flight;
            runProbe(*flight); // may settle at once
        }
        const SharedResult<bool> answer = *flight;
        co_return co_await answer;
    }
    if (m_status == LinkStatus::offline)
        beginConnect();
    co_return false;
}

void RealtimeSocket::startProbe()
{
    probe(); // the answer is not needed
}

// Never passes a failure on: a time-out, a lost link and a refused ping all give false.
QCoro::Task<> RealtimeSocket::runProbe(SharedResult<bool> answer)
{
    const std::weak_ptr<int> alive = m_alive;
    bool answered = false;
    try {
        const QString pingType = QStringLiteral("ping");
        co_await request(pingType, Json::object(), probeTimeout);
        answered = true;
    } catch (...) {
    }
    // Cleared before the answer is given, so a caller that probes again on waking sends a new
    // ping.
    if (!alive.expired() && m_probeInFlight && *m_probeInFlight == answer)
        m_probeInFlight.reset();
    answer.resolve(answered);
}

void RealtimeSocket::restartKeepAlive()
{
    const qint64 generation = m_generation;
    // Replaces the earlier timer. The reply to the ping passes through onFrame(), which starts the
    // next interval.
    m_keepAliveTimer = m_clock.singleShot(m_keepAlive, [this, generation] {
        if (m_generation == generation && !m_stopped)
            startProbe();
    });
}

void RealtimeSocket::setStatus(LinkStatus status)
{
    if (m_status == status)
        return;
    // Set before publishing, so a listener that reads status() sees the new value.
    m_status = status;
    if (!m_statusChanges.isClosed())
        m_statusChanges.add(status);
}

void RealtimeSocket::log(const QString &line) const
{
    // Called through a copy, so a sink that replaces itself with setLog() lives until it returns.
    if (auto sink = m_log)
        sink(line);
}

} // namespace velmora
