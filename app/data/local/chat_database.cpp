#include "data/local/chat_database.h"

#include "data/local/chat_database_sql.h"

namespace velmora {

// ---- ChatTransaction: nesting

void ChatTransaction::begin()
{
    m_sql.begin();
}

void ChatTransaction::commit()
{
    m_sql.commit();
}

void ChatTransaction::rollback()
{
    m_sql.rollback();
}

// ---- ChatDatabase

ChatDatabase::ChatDatabase(const QString &path, QObject *parent) : QObject(parent), m_path(path), m_store(path) {}

ChatDatabase::~ChatDatabase()
{
    close();
}

void ChatDatabase::close()
{
    m_store.close();
}

QCoro::Task<> ChatDatabase::closed()
{
    co_await m_store.closed();
}

quint64 ChatDatabase::watchRuns() const
{
    return m_store.watchRuns();
}

QCoro::Task<> ChatDatabase::ready()
{
    co_await run([](ChatTransaction &) {});
}

} // namespace velmora
