// The key_values table of the chat store: named texts.

#include "data/local/chat_database.h"
#include "data/local/chat_database_sql.h"

namespace velmora {

// A missing name gives nullopt, while a stored empty text still gives a value, so callers can tell
// the two apart.
std::optional<QString> ChatTransaction::readValue(const QString &name)
{
    auto q = m_sql.query(VELMORA_SQL("SELECT value FROM key_values WHERE name = ?"));
    q.bind(1, name);
    if (q.next())
        return q.text(0);
    return std::nullopt;
}

void ChatTransaction::putValue(const QString &name, const QString &value)
{
    // The upsert relies on name being unique in the table: a second put replaces the value in the
    // existing row.
    auto q = m_sql.query(VELMORA_SQL("INSERT INTO key_values (name, value) VALUES (?, ?) ON CONFLICT(name) DO UPDATE SET "
                         "value = excluded.value"));
    q.bind({name, value});
    q.run();
}

void ChatTransaction::deleteValue(const QString &name)
{
    auto q = m_sql.query(VELMORA_SQL("DELETE FROM key_values WHERE name = ?"));
    q.bind(1, name);
    q.run();
}

namespace {

// A literal, case-sensitive prefix: "_" and "%" in names are ordinary characters.
constexpr const char *kPrefixFilter =
    " FROM key_values WHERE name >= ?1 AND substr(name, 1, length(?1)) = ?1";

} // namespace

// The filter uses the one bound prefix three times. The >= test only sets where matching names can
// start, and substr decides: for "notice.item.", the name "notice.read_pending.7" passes the first
// test but fails the second.
QMap<QString, QString> ChatTransaction::valuesWithPrefix(const QString &prefix)
{
    QMap<QString, QString> out;
    auto q = m_sql.query(VELMORA_SQL(std::string("SELECT name, value") + kPrefixFilter));
    q.bind(1, prefix);
    while (q.next())
        out.insert(q.text(0), q.text(1));
    return out;
}

QStringList ChatTransaction::valuesListWithPrefix(const QString &prefix)
{
    QStringList out;
    // Names sort as text, so a key ending in "10" comes before one ending in "9"; callers needing
    // numeric order must sort again.
    auto q = m_sql.query(VELMORA_SQL(std::string("SELECT value") + kPrefixFilter + " ORDER BY name"));
    q.bind(1, prefix);
    while (q.next())
        out.append(q.text(0));
    return out;
}

// ---- watched

StoreWatch<std::optional<QString>> ChatDatabase::watchValue(QString name)
{
    // The lambda holds its own copy of the name, so it does not depend on this call's parameter
    // when it runs.
    return watch<std::optional<QString>>(TableKeyValues, [name](ChatTransaction &t) { return t.readValue(name); });
}

StoreWatch<QStringList> ChatDatabase::watchValuesWithPrefix(QString prefix)
{
    return watch<QStringList>(TableKeyValues,
                                      [prefix](ChatTransaction &t) { return t.valuesListWithPrefix(prefix); });
}

} // namespace velmora
