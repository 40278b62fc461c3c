#pragma once

#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <coroutine>
#include <memory>
#include <utility>

namespace velmora {

// `co_await replyFinished(reply)` resumes once: from the event loop after the reply's first
// finished(), yielding the reply, or at once when the reply is deleted first (its manager went
// away), yielding nullptr. QCoro's own awaiter resumes on every finished() and from inside the emission: Qt 6.4
// emits finished() a second time for a reply aborted while its answer was already queued, which
// resumed whatever coroutine had since been given the first one's memory.
class ReplyFinished {
public:
    explicit ReplyFinished(QNetworkReply *reply) : m_reply(reply) {}
    ReplyFinished(ReplyFinished &&) = default;
    ReplyFinished &operator=(ReplyFinished &&) = delete;
    ~ReplyFinished()
    {
        // Later: this runs inside the context's own event when the coroutine goes on.
        if (m_context)
            m_context.release()->deleteLater();
    }

    bool await_ready() const noexcept { return !m_reply || m_reply->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        m_context = std::make_unique<QObject>();
        auto done = std::make_shared<bool>(false);
        auto resume = [handle, done] {
            if (!std::exchange(*done, true))
                handle.resume();
        };
        QObject::connect(m_reply.data(), &QNetworkReply::finished, m_context.get(), resume, Qt::QueuedConnection);
        // Destroyed only once, and maybe when no event loop runs any more (its manager goes at
        // exit): at once, so the waiting coroutine still ends.
        QObject::connect(m_reply.data(), &QObject::destroyed, m_context.get(), resume, Qt::DirectConnection);
    }
    QNetworkReply *await_resume() const noexcept { return m_reply.data(); }

private:
    QPointer<QNetworkReply> m_reply;
    std::unique_ptr<QObject> m_context;
};

inline ReplyFinished replyFinished(QNetworkReply *reply)
{
    return ReplyFinished(reply);
}

} // namespace velmora
