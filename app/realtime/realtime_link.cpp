/*
 * Opens a WebSocket and wraps it as a link that passes text frames and a single loss notice to its
 * listener. ioSocketConnector waits for the socket to open, fail or time out, and only then hands
 * it to an IoLink. Frames and a loss that come before listen are remembered and passed on when it
 * is called. Callbacks may destroy the link, so the callbacks sit in a shared Handlers object that
 * is watched through weak references.
 */
#include "realtime/realtime_link.h"

#include "core/async/shared_result.h"
#include "core/time/clock.h"
#include "realtime/realtime_exception.h"
#include "realtime/realtime_frame.h"

#include <QNetworkRequest>
#include <QSslConfiguration>
#include <QWebSocket>

namespace velmora {

namespace {

// A socket may fail inside one of its own signals; it is never deleted there.
struct SocketDeleter {
    void operator()(QWebSocket *socket) const
    {
        // Signals are cut first, so that the abort cannot call back into an owner that is being
        // destroyed. deleteLater then lets a signal still on the stack return before the socket
        // goes.
        socket->disconnect();
        socket->abort();
        socket->deleteLater();
    }
};
using SocketPtr = std::unique_ptr<QWebSocket, SocketDeleter>;

class IoLink final : public RealtimeLink {
public:
    IoLink(SocketPtr socket, Clock &clock) : m_socket(std::move(socket)), m_clock(clock)
    {
        QWebSocket *s = m_socket.get();
        QObject::connect(s, &QWebSocket::textMessageReceived, s,
                         [this](const QString &text) { deliver(text.toUtf8()); });
        QObject::connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), s,
                         [this](QAbstractSocket::SocketError) { lose(); });
        QObject::connect(s, &QWebSocket::disconnected, s, [this] { lose(); });
    }

    ~IoLink() override
    {
        // listen may still hold the Handlers while a frame callback destroys this link; emptying
        // them drops both callbacks at once.
        if (m_handlers)
            *m_handlers = {};
    }

    void send(const QByteArray &utf8) override
    {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            throw SocketException(QStringLiteral("The socket is not open"));
        if (m_socket->sendTextMessage(QString::fromUtf8(utf8)) <= 0)
            throw SocketException(m_socket->errorString());
    }

    Subscription listen(std::function<void(const QByteArray &)> onText, std::function<void()> onLost) override
    {
        m_handlers = std::make_shared<Handlers>(Handlers{std::move(onText), std::move(onLost)});
        std::weak_ptr<Handlers> weak = m_handlers;
        // Cancelling empties the Handlers but leaves m_handlers set, so later frames are dropped
        // and not queued as early ones. The weak reference lets the subscription outlive the link.
        Subscription subscription([weak] {
            if (auto handlers = weak.lock())
                *handlers = {};
        });
        // What came before anyone listened, in order.
        auto early = std::exchange(m_early, {});
        // The frames were moved to a local list because a callback may destroy the link and
        // m_early with it. The lock is renewed for each frame, so a cancelled or destroyed
        // listener gets no more.
        for (const QByteArray &frame : early) {
            auto handlers = weak.lock();
            if (!handlers || !handlers->onText)
                return subscription;
            // Copied because cancelling inside the callback would otherwise destroy the function
            // while it runs.
            auto onTextCopy = handlers->onText;
            onTextCopy(frame);
        }
        if (weak.expired()) // the link went away while a frame was handled
            return subscription;
        // For a socket that was lost early, onLost runs inside listen, before the caller has
        // received its subscription.
        if (m_lost)
            notifyLost();
        return subscription;
    }

    // Either the disconnected signal or the time limit ends the wait, whichever comes first. If
    // the link is destroyed meanwhile its signals are cut, and the limit still wakes this
    // coroutine; no member is used after the wait.
    QCoro::Task<> close() override
    {
        QWebSocket *socket = m_socket.get();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            co_return;
        SharedResult<> closed;
        QObject context;
        QObject::connect(socket, &QWebSocket::disconnected, &context,
                         [closed]() mutable { closed.resolve(); });
        auto limit =
            m_clock.singleShot(IoSocketOptions::closeLimit, [closed]() mutable { closed.resolve(); });
        // Called only after both wake-ups are in place, so a disconnect that follows at once is
        // not missed.
        socket->close();
        co_await closed;
    }

private:
    struct Handlers {
        std::function<void(const QByteArray &)> onText;
        std::function<void()> onLost;
    };

    void deliver(const QByteArray &frame)
    {
        if (m_lost)
            return;
        if (!m_handlers) {
            m_early.append(frame);
            return;
        }
        // The handler may destroy this link: nothing here is touched after the call.
        auto onText = m_handlers->onText;
        if (onText)
            onText(frame);
    }

    // An error is often followed by a disconnect; m_lost lets only the first of them through and
    // also stops further deliveries.
    void lose()
    {
        if (m_lost)
            return;
        m_lost = true;
        if (m_handlers)
            notifyLost();
    }

    void notifyLost()
    {
        // Both callbacks are taken out before the call, since onLost may destroy this link and
        // must not run twice.
        auto onLost = std::exchange(m_handlers->onLost, {});
        m_handlers->onText = {};
        if (onLost)
            onLost();
    }

    SocketPtr m_socket;
    Clock &m_clock;
    std::shared_ptr<Handlers> m_handlers;
    QList<QByteArray> m_early;
    bool m_lost = false;
};

} // namespace

QCoro::Task<std::unique_ptr<RealtimeLink>> ioSocketConnector(QUrl uri, RealtimeHeaders headers,
                                                             IoSocketOptions options)
{
    Clock &clock = options.clock ? *options.clock : Clock::system();
    QString origin;
    QNetworkRequest request(uri);
    for (const auto &[name, value] : headers) {
        // QWebSocket takes the origin in its constructor, so this header is set apart in any
        // letter case. The others go on the request.
        if (name.compare("origin", Qt::CaseInsensitive) == 0)
            origin = QString::fromUtf8(value);
        else
            request.setRawHeader(name, value);
    }
    SocketPtr socket(new QWebSocket(origin));
    socket->setMaxAllowedIncomingMessageSize(kMaxRealtimeMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxRealtimeMessageBytes);
    if (options.ssl)
        socket->setSslConfiguration(*options.ssl);

    SharedResult<> opened;
    {
        // Owns the connections made for opening, so they end with this block, before IoLink
        // attaches its own. If the wait throws, the SocketPtr still disposes of the socket.
        QObject context;
        QWebSocket *s = socket.get();
        QObject::connect(s, &QWebSocket::connected, &context, [opened]() mutable { opened.resolve(); });
        QObject::connect(s, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &context,
                         [opened, s](QAbstractSocket::SocketError) mutable {
                             opened.fail(std::make_exception_ptr(SocketException(s->errorString())));
                         });
        QObject::connect(s, &QWebSocket::disconnected, &context, [opened]() mutable {
            opened.fail(std::make_exception_ptr(SocketException(QStringLiteral("Closed before it opened"))));
        });
        auto limit = clock.singleShot(IoSocketOptions::openLimit, [opened]() mutable {
            opened.fail(
                std::make_exception_ptr(SocketException(QStringLiteral("The socket did not open in time"))));
        });
        // Opening starts after the signals and the limit are set up, so that no early outcome is
        // lost.
        s->open(request);
        co_await opened;
    }
    co_return std::make_unique<IoLink>(std::move(socket), clock);
}

} // namespace velmora
