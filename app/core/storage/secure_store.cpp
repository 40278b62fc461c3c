/*
 * Implements the secure storage exception and an in-memory store. Its read, write and remove each
 * await enter before touching their counter or the map, so a hook that throws leaves both
 * unchanged.
 */
#include "core/storage/secure_store.h"

namespace velmora {

// m_what comes last because toString() reads m_message, and it owns the bytes that what() points
// to.
SecureStoreException::SecureStoreException(Kind kind, QString message)
    : m_kind(kind), m_message(std::move(message)), m_what(toString().toStdString())
{
}

QString SecureStoreException::toString() const
{
    return QStringLiteral("SecureStoreException: ") + m_message;
}

QCoro::Task<> MemorySecureStore::enter(Operation op, QString key)
{
    if (m_stall) {
        // A local copy, since setStalled(false) empties m_stall while this coroutine still waits.
        auto stall = *m_stall;
        ++m_stalledCount;
        co_await stall;
        --m_stalledCount;
    }
    if (beforeOperation)
        beforeOperation(op, key);
}

QCoro::Task<std::optional<QString>> MemorySecureStore::read(QString key)
{
    co_await enter(Operation::Read, key);
    ++m_reads;
    co_return value(key);
}

QCoro::Task<> MemorySecureStore::write(QString key, QString value)
{
    co_await enter(Operation::Write, key);
    ++m_writes;
    m_values[key] = std::move(value);
}

QCoro::Task<> MemorySecureStore::remove(QString key)
{
    co_await enter(Operation::Remove, key);
    ++m_removes;
    m_values.erase(key);
}

void MemorySecureStore::setStalled(bool stalled)
{
    if (stalled) {
        if (!m_stall)
            m_stall.emplace();
        return;
    }
    if (m_stall) {
        auto stall = std::move(*m_stall);
        // Emptied before resolving, so that an operation started by a resumed waiter finds no
        // stall.
        m_stall.reset();
        stall.resolve();
    }
}

std::optional<QString> MemorySecureStore::value(const QString &key) const
{
    auto it = m_values.find(key);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

} // namespace velmora
