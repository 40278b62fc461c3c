// The reads of the chat store over its entries: windows, summaries, searches, and their watches.

#include "data/local/chat_database.h"
#include "data/local/chat_database_sql.h"

#include <algorithm>

namespace velmora {

// Reads newest first so that LIMIT keeps the newest rows, then reverses them for the caller. With
// timestamps 1 to 5 and a limit of 2, the query yields 5, 4 and the result is 4, 5.
QList<ChatEntry> ChatTransaction::latestEntries(std::int64_t roomId, int limit)
{
    auto q = m_sql.query(VELMORA_SQL(kSelectEntries + "WHERE room_id = ?" + kNewestFirst + " LIMIT ?"));
    q.bind({roomId, std::int64_t(limit)});
    QList<ChatEntry> out = entries(q);
    std::reverse(out.begin(), out.end());
    return out;
}

// Compares (timestamp, rank, sort_id) as one key: rank decides between equal timestamps, sort_id
// between equal ranks. The anchor itself is included, and the result stays newest first, unlike
// latestEntries.
QList<ChatEntry> ChatTransaction::entriesUpTo(std::int64_t roomId, const EntryAnchor &a, int limit)
{
    auto q = m_sql.query(VELMORA_SQL(kSelectEntries +
                         "WHERE room_id = ?1 AND (timestamp < ?2 OR (timestamp = ?2 AND (rank < ?3 OR "
                         "(rank = ?3 AND sort_id <= ?4))))" +
                         kNewestFirst + " LIMIT ?5"));
    // The order must match ?1 to ?5; the numbers let the text use one anchor value more than once.
    q.bind({roomId, a.timestamp, a.rank, a.sortId, std::int64_t(limit)});
    return entries(q);
}

// The strict counterpart of entriesUpTo: for an anchor (100, 0, 7), the row (100, 0, 7) belongs to
// that method and (100, 0, 8) to this one, so the two windows meet without overlap. Rows come
// oldest first, so LIMIT keeps those nearest the anchor.
QList<ChatEntry> ChatTransaction::entriesAfter(std::int64_t roomId, const EntryAnchor &a, int limit)
{
    auto q = m_sql.query(VELMORA_SQL(kSelectEntries +
                         "WHERE room_id = ?1 AND (timestamp > ?2 OR (timestamp = ?2 AND (rank > ?3 OR "
                         "(rank = ?3 AND sort_id > ?4))))" +
                         kOldestFirst + " LIMIT ?5"));
    q.bind({roomId, a.timestamp, a.rank, a.sortId, std::int64_t(limit)});
    return entries(q);
}

QList<ConversationSummary> ChatTransaction::summaries()
{
    // Built once. Both tables have columns such as room_id and unread, so each name needs its c.
    // or e. prefix. The eight conversation columns must stay first, in the order
    // readConversationRow expects.
    static const std::string sql = [] {
        std::string columns;
        for (const char *c : {"room_id", "unread", "manual_unread", "mentioned", "latest_key", "hidden",
                              "cleared_at", "draft"})
            columns += std::string(columns.empty() ? "" : ", ") + "c." + c;
        QString entryColumns = QString::fromLatin1(kEntryColumns);
        QStringList parts = entryColumns.split(QStringLiteral(", "));
        for (auto &p : parts)
            p = QStringLiteral("e.") + p;
        return "SELECT " + columns + ", " + parts.join(QStringLiteral(", ")).toStdString() +
               " FROM conversations c LEFT JOIN entries e ON e.entry_key = c.latest_key ORDER BY c.room_id";
    }();
    QList<ConversationSummary> out;
    auto q = m_sql.query(sql);
    while (q.next()) {
        const ConversationRow c = readConversationRow(q);
        ConversationSummary s{c.roomId,     c.unread, c.manualUnread, c.mentioned,
                              std::nullopt, c.hidden, c.draft};
        // Column 8 is the first entry column, after conversation columns 0 to 7. It is NULL when
        // latest_key is NULL or names no stored entry; the LEFT JOIN still keeps that
        // conversation.
        if (!q.isNull(8))
            s.latest = toEntry(readEntryRow(q, 8));
        out.append(std::move(s));
    }
    return out;
}

QList<ChatEntry> ChatTransaction::searchEntries(std::int64_t roomId, const EntrySearch &s)
{
    // Fixed clauses only; every value is bound.
    std::string sql = kSelectEntries + "WHERE room_id = ? AND recalled_at IS NULL";
    // Must grow in step with the ? marks in the text, since binding goes by position.
    std::vector<SqlValue> values{roomId};
    // Empty text adds no clause, because LIKE would drop entries whose body is NULL.
    if (!s.text.isEmpty()) {
        sql += " AND body LIKE ? ESCAPE '\\'";
        values.emplace_back(QStringLiteral("%") + escapeLike(s.text) + QStringLiteral("%"));
    }
    if (s.kind) {
        sql += " AND kind = ?";
        values.emplace_back(*s.kind);
    }
    if (s.sender) {
        sql += " AND user_id = ?";
        values.emplace_back(*s.sender);
    }
    if (s.from) {
        sql += " AND timestamp >= ?";
        values.emplace_back(*s.from);
    }
    if (s.until) {
        sql += " AND timestamp < ?";
        values.emplace_back(*s.until);
    }
    sql += " ORDER BY timestamp DESC, sort_id DESC LIMIT ? OFFSET ?";
    // SQLite takes a negative LIMIT as no limit; the clamp turns 0 into 1 and 500 into 100.
    values.emplace_back(std::int64_t(std::clamp(s.limit, 1, 100)));
    values.emplace_back(std::int64_t(std::max(s.offset, 0)));
    auto q = m_sql.query(sql);
    int i = 1;
    for (const auto &v : values)
        q.bind(i++, v);
    return entries(q);
}

QList<ChatEntry> ChatTransaction::searchAllText(const QString &text)
{
    auto q = m_sql.query(VELMORA_SQL(kSelectEntries +
                         "WHERE kind = 'text' AND recalled_at IS NULL AND body LIKE ? ESCAPE '\\' "
                         "ORDER BY timestamp DESC, sort_id DESC LIMIT 30"));
    q.bind(1, QStringLiteral("%") + escapeLike(text) + QStringLiteral("%"));
    return entries(q);
}

QList<ChatEntry> ChatTransaction::recentMedia(std::int64_t roomId)
{
    auto q = m_sql.query(VELMORA_SQL(kSelectEntries +
                         "WHERE room_id = ? AND recalled_at IS NULL AND kind IN ('image', 'video')" +
                         kNewestFirst + " LIMIT 80"));
    q.bind(1, roomId);
    QList<ChatEntry> out = entries(q);
    std::reverse(out.begin(), out.end());
    return out;
}

// Entries still marked 'sending' when the store was last closed show up here as 'failed', because
// SqlConnection::open rewrites them.
QList<ChatEntry> ChatTransaction::unsentEntries(std::int64_t roomId)
{
    auto q = m_sql.query(VELMORA_SQL(kSelectEntries + "WHERE room_id = ? AND delivery IS NOT NULL" + kOldestFirst));
    q.bind(1, roomId);
    return entries(q);
}

// ---- watched

StoreWatch<QList<ChatEntry>> ChatDatabase::watchLatestEntries(std::int64_t room, int limit)
{
    return watch<QList<ChatEntry>>(TableEntries, [room, limit](ChatTransaction &t) { return t.latestEntries(room, limit); });
}

StoreWatch<QList<ChatEntry>> ChatDatabase::watchEntriesUpTo(std::int64_t room, EntryAnchor anchor, int limit)
{
    return watch<QList<ChatEntry>>(TableEntries, [=](ChatTransaction &t) { return t.entriesUpTo(room, anchor, limit); });
}

StoreWatch<QList<ChatEntry>> ChatDatabase::watchEntriesAfter(std::int64_t room, EntryAnchor anchor, int limit)
{
    return watch<QList<ChatEntry>>(TableEntries, [=](ChatTransaction &t) { return t.entriesAfter(room, anchor, limit); });
}

StoreWatch<QList<ConversationSummary>> ChatDatabase::watchSummaries()
{
    // Either table can change a summary: a new draft touches conversations, an edit of the latest
    // entry touches entries.
    return watch<QList<ConversationSummary>>(TableEntries | TableConversations, [](ChatTransaction &t) { return t.summaries(); });
}

} // namespace velmora
