// The conversations table of the chat store: a room's row, its read marker and unread state.

#include "data/local/chat_database.h"
#include "data/local/chat_database_sql.h"

#include <QSet>
#include <algorithm>

namespace velmora {

namespace {

QString readAppliedKey(std::int64_t room)
{
    return QStringLiteral("read.applied.") + QString::number(room);
}
QString readPendingKey(std::int64_t room)
{
    return QStringLiteral("read.pending.") + QString::number(room);
}

} // namespace

ConversationRow ChatTransaction::conversationRow(std::int64_t roomId)
{
    auto q =
        m_sql.query(VELMORA_SQL(std::string("SELECT ") + kConversationColumns + " FROM conversations WHERE room_id = ?"));
    q.bind(1, roomId);
    if (q.next())
        return readConversationRow(q);
    ConversationRow row;
    row.roomId = roomId;
    return row;
}

void ChatTransaction::putConversation(const ConversationRow &row)
{
    m_sql.insert("conversations", row.toColumns(), "room_id");
}

std::int64_t ChatTransaction::readMarker(std::int64_t roomId)
{
    std::int64_t marker = 0;
    for (const QString &name : {readAppliedKey(roomId), readPendingKey(roomId)}) {
        if (auto value = readValue(name))
            marker = std::max(marker, jsonInt(jsonField(parseJson(*value), "message_id")));
    }
    return marker;
}

bool ChatTransaction::applyReadThrough(std::int64_t roomId, std::int64_t messageId, std::int64_t me)
{
    classifyUnread(roomId, me);
    std::int64_t applied = 0;
    if (auto value = readValue(readAppliedKey(roomId)))
        applied = jsonInt(jsonField(parseJson(*value), "message_id"));
    Json record = Json::object();
    record["room_id"] = roomId;
    record["message_id"] = std::max(applied, messageId);
    putValue(readAppliedKey(roomId), compactJsonText(record));
    const std::int64_t marker = readMarker(roomId);
    auto q = m_sql.query(VELMORA_SQL(
        "UPDATE entries SET unread = 0 WHERE room_id = ? AND message_id IS NOT NULL AND message_id <= ?"));
    q.bind({roomId, marker});
    q.run();
    return recountUnread(roomId, me);
}

bool ChatTransaction::recountUnread(std::int64_t roomId, std::optional<std::int64_t> me)
{
    auto q = m_sql.query(VELMORA_SQL(kSelectEntries + "WHERE room_id = ? AND unread = 1"));
    q.bind(1, roomId);
    const QList<ChatEntry> unread = entries(q);
    bool mentioned = false;
    if (me) {
        mentioned = std::any_of(unread.begin(), unread.end(),
                                [&](const ChatEntry &e) { return e.mentionsUser(*me); });
    } else if (!unread.isEmpty()) {
        mentioned = conversationRow(roomId).mentioned;
    }
    auto u = m_sql.query(VELMORA_SQL("UPDATE conversations SET unread = ?, mentioned = ? WHERE room_id = ?"));
    u.bind({std::int64_t(unread.size()), std::int64_t(mentioned ? 1 : 0), roomId});
    u.run();
    return unread.isEmpty();
}

void ChatTransaction::classifyUnread(std::int64_t roomId, std::int64_t me)
{
    {
        auto q = m_sql.query(VELMORA_SQL("SELECT EXISTS (SELECT 1 FROM entries WHERE room_id = ? AND unread IS NULL)"));
        q.bind(1, roomId);
        if (!q.next() || q.integer(0) == 0)
            return;
    }
    std::int64_t already = 0;
    {
        auto q = m_sql.query(VELMORA_SQL("SELECT count(*) FROM entries WHERE room_id = ? AND unread = 1"));
        q.bind(1, roomId);
        if (q.next())
            already = q.integer(0);
    }
    const std::int64_t n = conversationRow(roomId).unread - already;
    QStringList taken;
    if (n > 0) {
        auto q = m_sql.query(VELMORA_SQL(kSelectEntries +
                             "WHERE room_id = ? AND unread IS NULL AND user_id != ? AND recalled_at IS NULL" +
                             kNewestFirst));
        q.bind({roomId, me});
        while (taken.size() < n && q.next()) {
            const ChatEntry e = toEntry(readEntryRow(q));
            if (e.kind != QLatin1String("system") || e.mentionsUser(me))
                taken.append(e.entryKey);
        }
    }
    {
        auto q = m_sql.query(VELMORA_SQL("UPDATE entries SET unread = 0 WHERE room_id = ? AND unread IS NULL"));
        q.bind(1, roomId);
        q.run();
    }
    for (const QString &key : taken) {
        auto q = m_sql.query(VELMORA_SQL("UPDATE entries SET unread = 1 WHERE entry_key = ?"));
        q.bind(1, key);
        q.run();
    }
}

void ChatTransaction::markRoomRead(std::int64_t roomId)
{
    auto q = m_sql.query(VELMORA_SQL("UPDATE entries SET unread = 0 WHERE room_id = ? AND unread IS NOT 0"));
    q.bind(1, roomId);
    q.run();
    auto c = m_sql.query(VELMORA_SQL(
        "UPDATE conversations SET unread = 0, manual_unread = 0, mentioned = 0 WHERE room_id = ?"));
    c.bind(1, roomId);
    c.run();
}

std::int64_t ChatTransaction::readableThrough(std::int64_t roomId)
{
    const std::int64_t marker = readMarker(roomId);
    std::optional<std::int64_t> sealed;
    {
        auto q = m_sql.query(VELMORA_SQL("SELECT min(message_id) FROM entries WHERE room_id = ? AND kind = 'sealed' AND "
                             "recalled_at IS NULL AND message_id > ?"));
        q.bind({roomId, marker});
        if (q.next())
            sealed = q.optInteger(0);
    }
    auto q = sealed ? m_sql.query(VELMORA_SQL("SELECT max(message_id) FROM entries WHERE room_id = ? AND message_id < ?"))
                    : m_sql.query(VELMORA_SQL("SELECT max(message_id) FROM entries WHERE room_id = ?"));
    q.bind(1, roomId);
    if (sealed)
        q.bind(2, *sealed);
    if (q.next())
        return q.optInteger(0).value_or(0);
    return 0;
}

bool ChatTransaction::hasSealedAfter(std::int64_t roomId, std::int64_t messageId)
{
    auto q = m_sql.query(VELMORA_SQL("SELECT EXISTS (SELECT 1 FROM entries WHERE room_id = ? AND kind = 'sealed' AND "
                         "recalled_at IS NULL AND message_id > ?)"));
    q.bind({roomId, messageId});
    return q.next() && q.integer(0) != 0;
}

void ChatTransaction::refreshLatest(std::int64_t roomId)
{
    std::optional<QString> key;
    {
        auto q = m_sql.query(VELMORA_SQL(
            std::string("SELECT entry_key FROM entries WHERE room_id = ? AND recalled_at IS NULL") +
            kShowableFirst + " LIMIT 1"));
        q.bind(1, roomId);
        if (q.next())
            key = q.text(0);
    }
    ConversationRow row = conversationRow(roomId);
    row.latestKey = key;
    putConversation(row);
}

void ChatTransaction::saveDraft(std::int64_t roomId, const QString &draft)
{
    ConversationRow row = conversationRow(roomId);
    if (row.draft == draft)
        return;
    row.draft = draft;
    putConversation(row);
}

ClearedRoom ChatTransaction::clearRoom(std::int64_t roomId, std::optional<std::int64_t> through)
{
    ClearedRoom cleared;
    QSet<QString> files;
    std::int64_t cut = through.value_or(0);
    {
        auto q = m_sql.query(VELMORA_SQL(kSelectEntries + "WHERE room_id = ?" + kOldestFirst));
        q.bind(1, roomId);
        while (q.next()) {
            const EntryRow r = readEntryRow(q);
            cut = std::max(cut, r.timestamp);
            if (r.localPath && !files.contains(*r.localPath)) {
                files.insert(*r.localPath);
                cleared.attachments.append(*r.localPath);
            }
            if (!r.clientMessageId.isEmpty())
                cleared.clientMessageIds.append(r.clientMessageId);
            if (r.messageId)
                cleared.messageIds.append(*r.messageId);
        }
    }
    {
        auto q = m_sql.query(VELMORA_SQL("DELETE FROM entries WHERE room_id = ?"));
        q.bind(1, roomId);
        q.run();
    }
    // Files that rows of other rooms still show stay (one pass over the rest, not one per file).
    if (!cleared.attachments.isEmpty()) {
        auto q = m_sql.query(VELMORA_SQL("SELECT DISTINCT local_path FROM entries WHERE local_path IS NOT NULL"));
        QSet<QString> inUse;
        while (q.next())
            if (const QString path = q.text(0); files.contains(path))
                inUse.insert(path);
        if (!inUse.isEmpty())
            cleared.attachments.removeIf([&inUse](const QString &path) { return inUse.contains(path); });
    }
    ConversationRow row = conversationRow(roomId);
    row.unread = 0;
    row.manualUnread = false;
    row.mentioned = false;
    row.latestKey.reset();
    row.hidden = true;
    row.clearedAt = std::max(row.clearedAt, cut);
    putConversation(row);
    return cleared;
}

void ChatTransaction::hideConversation(std::int64_t roomId)
{
    ConversationRow row = conversationRow(roomId);
    row.hidden = true;
    putConversation(row);
}

void ChatTransaction::markUnread(std::int64_t roomId)
{
    ConversationRow row = conversationRow(roomId);
    row.manualUnread = true;
    row.hidden = false;
    putConversation(row);
}

QList<std::int64_t> ChatTransaction::conversationRoomIds()
{
    QList<std::int64_t> out;
    auto q = m_sql.query(VELMORA_SQL("SELECT room_id FROM conversations ORDER BY room_id"));
    while (q.next())
        out.append(q.integer(0));
    return out;
}

// ---- awaited

QCoro::Task<> ChatDatabase::reconcileUnread(std::int64_t me)
{
    const auto rooms = co_await run([](ChatTransaction &t) { return t.conversationRoomIds(); });
    for (const std::int64_t room : rooms)
        co_await transaction([&](ChatTransaction &t) { t.applyReadThrough(room, 0, me); });
}

} // namespace velmora
