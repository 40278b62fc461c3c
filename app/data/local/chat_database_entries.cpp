// Entries, conversations, unread state and queries of the chat store.

#include "core/api/format_exception.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_sql.h"
#include "data/logging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSet>
#include <algorithm>
#include <cstring>
#include <tuple>

namespace velmora {

namespace {

const std::string kSelectEntries = std::string("SELECT ") + kEntryColumns + " FROM entries ";
constexpr const char *kNewestFirst = " ORDER BY timestamp DESC, rank DESC, sort_id DESC";
constexpr const char *kOldestFirst = " ORDER BY timestamp ASC, rank ASC, sort_id ASC";

QString readAppliedKey(std::int64_t room)
{
    return QStringLiteral("read.applied.") + QString::number(room);
}
QString readPendingKey(std::int64_t room)
{
    return QStringLiteral("read.pending.") + QString::number(room);
}

bool after(const EntryRow &a, const EntryRow &b)
{
    return std::tie(a.timestamp, a.rank, a.sortId) > std::tie(b.timestamp, b.rank, b.sortId);
}

// Seconds from 1970 up to the end of year 9999: a time a preview can show.
constexpr std::int64_t kLastShowableTime = 253'402'300'799;
constexpr const char *kShowableFirst = " ORDER BY (timestamp BETWEEN 0 AND 253402300799) DESC,"
                                       " timestamp DESC, rank DESC, sort_id DESC";

bool showableTime(std::int64_t seconds)
{
    return seconds >= 0 && seconds <= kLastShowableTime;
}

// Ahead as a room's latest entry: an entry whose time can be shown comes before one whose
// time cannot, so a message dated in the year 292 billion never sits on top for good.
bool aheadAsLatest(const EntryRow &a, const EntryRow &b)
{
    const bool showableA = showableTime(a.timestamp);
    const bool showableB = showableTime(b.timestamp);
    if (showableA != showableB)
        return showableA;
    return after(a, b);
}

// One bad JSON column never fails a whole window: it reads as none and is logged by key.
template <typename T, typename F>
std::optional<T> readPart(const std::optional<QString> &text, const QString &key, const char *column, F make)
{
    try {
        if (auto object = readJsonColumn(text))
            return make(*object);
    } catch (const std::exception &) {
        qCWarning(lcData) << "unreadable" << column << "column of entry" << key;
    }
    return std::nullopt;
}

} // namespace

QString escapeLike(const QString &text)
{
    QString out = text;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    out.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    out.replace(QLatin1Char('_'), QStringLiteral("\\_"));
    return out;
}

bool deleteReleasedFile(const QString &accountFolder, const QString &path)
{
    if (accountFolder.isEmpty() || path.isEmpty())
        return false;
    const QString folder = QFileInfo(accountFolder).canonicalFilePath();
    const QString file = QFileInfo(path).canonicalFilePath();
    if (folder.isEmpty() || file.isEmpty() || !file.startsWith(folder + QLatin1Char('/'))) {
        qCWarning(lcData) << "released file outside the account folder left in place";
        return false;
    }
    return QFile::remove(file);
}

// ---- rows to entries

ChatEntry ChatTransaction::toEntry(const EntryRow &r)
{
    ChatEntry e;
    e.entryKey = r.entryKey;
    e.roomId = r.roomId;
    e.messageId = r.messageId;
    e.clientMessageId = r.clientMessageId;
    e.userId = r.userId;
    e.senderName = r.senderName;
    e.kind = r.kind;
    e.body = r.body;
    e.encrypted = r.encrypted;
    e.timestamp = r.timestamp;
    e.rank = r.rank;
    e.sortId = r.sortId;
    e.recalledAt = r.recalledAt;
    e.attachmentExpiresAt = r.attachmentExpiresAt;
    e.played = r.played;
    e.localPath = r.localPath;
    e.error = r.error;
    e.reply = readPart<Quote>(r.reply, r.entryKey, "reply", [](const Json &j) { return Quote::fromJson(j); });
    e.attachment = readPart<Attachment>(r.attachment, r.entryKey, "attachment",
                                        [](const Json &j) { return Attachment::fromJson(j); });
    e.card = readPart<Json>(r.card, r.entryKey, "card", [](const Json &j) { return j; });
    e.call = readPart<CallRecord>(r.call, r.entryKey, "call",
                                  [](const Json &j) { return CallRecord::fromJson(j); });
    if (!r.mentions.isEmpty()) {
        for (const auto &part : r.mentions.split(QLatin1Char(','))) {
            bool ok = false;
            const qlonglong id = part.toLongLong(&ok);
            e.mentions.append(ok ? id : -1);
        }
    }
    if (r.delivery == QLatin1String("sending"))
        e.delivery = Delivery::sending;
    else if (r.delivery == QLatin1String("failed"))
        e.delivery = Delivery::failed;
    return e;
}

EntriesCompanion toCompanion(const ChatEntry &e)
{
    EntriesCompanion c;
    c.entryKey = e.entryKey;
    c.roomId = e.roomId;
    c.messageId = e.messageId;
    c.clientMessageId = e.clientMessageId;
    c.userId = e.userId;
    c.senderName = e.senderName;
    c.kind = e.kind;
    c.body = e.body;
    c.encrypted = e.encrypted;
    c.timestamp = e.timestamp;
    c.rank = e.rank;
    c.sortId = e.sortId;
    c.recalledAt = e.recalledAt;
    c.reply = e.reply ? std::optional<QString>(compactJsonText(e.reply->toJson())) : std::nullopt;
    QStringList parts;
    for (auto id : e.mentions)
        parts.append(QString::number(id));
    c.mentions = parts.join(QLatin1Char(','));
    c.attachment = e.attachment ? std::optional<QString>(compactJsonText(e.attachment->toJson())) : std::nullopt;
    c.attachmentExpiresAt = e.attachmentExpiresAt;
    c.card = e.card ? std::optional<QString>(compactJsonText(*e.card)) : std::nullopt;
    c.call = e.call ? std::optional<QString>(compactJsonText(e.call->toJson())) : std::nullopt;
    c.played = e.played;
    c.localPath = e.localPath;
    c.delivery =
        e.delivery == Delivery::delivered ? std::nullopt : std::optional<QString>(deliveryName(e.delivery));
    c.error = e.error;
    return c;
}

QList<ChatEntry> ChatTransaction::entries(SqlQuery &q)
{
    QList<ChatEntry> out;
    while (q.next())
        out.append(toEntry(readEntryRow(q)));
    return out;
}

std::optional<ChatEntry> ChatTransaction::entryByKey(const QString &entryKey)
{
    if (auto row = entryRow(entryKey))
        return toEntry(*row);
    return std::nullopt;
}

// ---- entries

PutResult ChatTransaction::putEntry(const ChatEntry &entry, bool own, bool read,
                                    std::optional<std::int64_t> me, bool mentioned)
{
    const std::int64_t room = entry.roomId;
    if (me)
        classifyUnread(room, *me);
    const std::optional<EntryRow> existing = entryRow(entry.entryKey);
    const ConversationRow conv = conversationRow(room);

    std::optional<EntryRow> twin;
    bool twinWasLatest = false;
    if (own && !entry.clientMessageId.isEmpty()) {
        const QString twinKey = QStringLiteral("pending:") + entry.clientMessageId;
        if (twinKey != entry.entryKey) {
            twin = entryRow(twinKey);
            if (twin) {
                auto q = m_sql.query(VELMORA_SQL("DELETE FROM entries WHERE entry_key = ?"));
                q.bind(1, twinKey);
                q.run();
                twinWasLatest = conv.latestKey == twinKey;
            }
        }
    }

    if (!existing && conv.clearedAt > 0 && conv.clearedAt >= entry.timestamp) {
        if (twinWasLatest)
            refreshLatest(room);
        return PutResult{entry, false, true, false, std::nullopt};
    }

    const bool isRecall = entry.recalledAt.has_value();
    if (existing && (existing->recalledAt || !isRecall)) {
        EntryRow kept = *existing;
        if (twin && twin->localPath && !kept.localPath && !kept.recalledAt) {
            setLocalPath(kept.entryKey, twin->localPath);
            kept.localPath = twin->localPath;
        }
        if (twinWasLatest)
            refreshLatest(room);
        return PutResult{toEntry(kept), false, false, false, std::nullopt};
    }

    ChatEntry written = entry;
    std::optional<QString> released;
    bool wasUnread = false;
    if (!isRecall) {
        if (twin && twin->localPath)
            written.localPath = twin->localPath;
    } else {
        ChatEntry::Changes recall;
        recall.recall = true;
        written = entry.copyWith(recall);
        released =
            existing && existing->localPath ? existing->localPath : (twin ? twin->localPath : std::nullopt);
        wasUnread = existing && existing->unread == true;
    }
    if (!existing && !own && entry.kind == QLatin1String("voice") && !isRecall)
        written.played = false;
    if (existing && existing->played)
        written.played = existing->played;

    const bool alreadyRead = written.messageId && *written.messageId <= readMarker(room);
    bool unread = false;
    if (!(existing || own || read || alreadyRead || isRecall))
        unread = written.kind == QLatin1String("system") ? mentioned : true;

    if (read) {
        // Only rows not yet read: rewriting every row of the room made each read put cost the
        // room's size.
        auto q = m_sql.query(VELMORA_SQL("UPDATE entries SET unread = 0 WHERE room_id = ? AND unread IS NOT 0"));
        q.bind(1, room);
        q.run();
    }
    upsertEntry(toCompanion(written).copyWithUnread(std::optional<bool>(unread)));

    bool becomesLatest = false;
    if (!isRecall) {
        if (!conv.latestKey || twinWasLatest || *conv.latestKey == written.entryKey) {
            becomesLatest = true;
        } else {
            const auto latest = entryRow(*conv.latestKey);
            EntryRow self;
            self.timestamp = written.timestamp;
            self.rank = written.rank;
            self.sortId = written.sortId;
            becomesLatest = !latest || !aheadAsLatest(*latest, self);
        }
    }

    ConversationRow next = conv;
    const std::int64_t count = read ? 0 : conv.unread + (unread ? 1 : 0) - (wasUnread ? 1 : 0);
    next.unread = count;
    next.mentioned = (read || count == 0) ? false : (conv.mentioned ? true : (unread ? mentioned : false));
    if (read)
        next.manualUnread = false;
    if (!isRecall)
        next.hidden = false;
    if (becomesLatest)
        next.latestKey = written.entryKey;
    putConversation(next);

    if (wasUnread)
        recountUnread(room, me);
    // Taking the place of the latest one without a showable time: another may go first.
    const bool unshowableInPlace = becomesLatest && !showableTime(written.timestamp) && conv.latestKey &&
                                   (twinWasLatest || *conv.latestKey == written.entryKey);
    if ((!becomesLatest && twinWasLatest) || unshowableInPlace ||
        (isRecall && (twinWasLatest || conv.latestKey == written.entryKey)))
        refreshLatest(room);
    if (released && isPathInUse(*released))
        released.reset(); // a forward or another imported row still shows the file
    return PutResult{written, !existing, false, unread, released};
}

void ChatTransaction::addLocalEntry(const ChatEntry &entry)
{
    upsertEntry(toCompanion(entry).copyWithUnread(std::optional<bool>(false)));
    ConversationRow conv = conversationRow(entry.roomId);
    conv.hidden = false;
    conv.latestKey = entry.entryKey;
    putConversation(conv);
}

void ChatTransaction::setDelivery(const QString &entryKey, Delivery delivery,
                                  const std::optional<QString> &error)
{
    auto q = m_sql.query(VELMORA_SQL("UPDATE entries SET delivery = ?, error = ? WHERE entry_key = ?"));
    q.bind(1, delivery == Delivery::delivered ? SqlValue{} : SqlValue{deliveryName(delivery)});
    q.bind(2, error ? SqlValue{*error} : SqlValue{});
    q.bind(3, entryKey);
    q.run();
}

void ChatTransaction::setLocalPath(const QString &entryKey, const std::optional<QString> &path)
{
    auto q = m_sql.query(VELMORA_SQL("UPDATE entries SET local_path = ? WHERE entry_key = ?"));
    q.bind(1, path ? SqlValue{*path} : SqlValue{});
    q.bind(2, entryKey);
    q.run();
}

bool ChatTransaction::markPlayed(const QString &entryKey)
{
    auto q = m_sql.query(VELMORA_SQL("UPDATE entries SET played = 1 WHERE entry_key = ? AND played = 0"));
    q.bind(1, entryKey);
    q.run();
    return m_sql.changes() > 0;
}

std::optional<QString> ChatTransaction::deleteEntry(const QString &entryKey, std::int64_t me)
{
    const auto first = entryRow(entryKey);
    if (!first)
        return std::nullopt;
    classifyUnread(first->roomId, me);
    const auto row = entryRow(entryKey);
    {
        auto q = m_sql.query(VELMORA_SQL("DELETE FROM entries WHERE entry_key = ?"));
        q.bind(1, entryKey);
        q.run();
    }
    if (row->unread == true)
        recountUnread(row->roomId, me);
    if (conversationRow(row->roomId).latestKey == entryKey)
        refreshLatest(row->roomId);
    if (row->localPath && isPathInUse(*row->localPath))
        return std::nullopt;
    return row->localPath;
}

bool ChatTransaction::isPathInUse(const QString &path)
{
    auto q = m_sql.query(VELMORA_SQL("SELECT EXISTS (SELECT 1 FROM entries WHERE local_path = ?)"));
    q.bind(1, path);
    return q.next() && q.integer(0) != 0;
}

void ChatTransaction::replaceSealed(const ChatEntry &entry)
{
    const SqlColumns columns = toCompanion(entry).toColumns();
    std::string sql = "UPDATE entries SET ";
    bool first = true;
    for (const auto &c : columns) {
        if (std::strcmp(c.name, "entry_key") == 0)
            continue;
        if (!first)
            sql += ", ";
        first = false;
        sql += std::string(c.name) + " = ?";
    }
    sql += " WHERE entry_key = ? AND kind = 'sealed' AND recalled_at IS NULL";
    auto q = m_sql.query(sql);
    int i = 1;
    for (const auto &c : columns)
        if (std::strcmp(c.name, "entry_key") != 0)
            q.bind(i++, c.value);
    q.bind(i, entry.entryKey);
    q.run();
}

// ---- conversations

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

// ---- queries

QList<ChatEntry> ChatTransaction::latestEntries(std::int64_t roomId, int limit)
{
    auto q = m_sql.query(VELMORA_SQL(kSelectEntries + "WHERE room_id = ?" + kNewestFirst + " LIMIT ?"));
    q.bind({roomId, std::int64_t(limit)});
    QList<ChatEntry> out = entries(q);
    std::reverse(out.begin(), out.end());
    return out;
}

QList<ChatEntry> ChatTransaction::entriesUpTo(std::int64_t roomId, const EntryAnchor &a, int limit)
{
    auto q = m_sql.query(VELMORA_SQL(kSelectEntries +
                         "WHERE room_id = ?1 AND (timestamp < ?2 OR (timestamp = ?2 AND (rank < ?3 OR "
                         "(rank = ?3 AND sort_id <= ?4))))" +
                         kNewestFirst + " LIMIT ?5"));
    q.bind({roomId, a.timestamp, a.rank, a.sortId, std::int64_t(limit)});
    return entries(q);
}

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
    std::vector<SqlValue> values{roomId};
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

QList<ChatEntry> ChatTransaction::unsentEntries(std::int64_t roomId)
{
    auto q = m_sql.query(VELMORA_SQL(kSelectEntries + "WHERE room_id = ? AND delivery IS NOT NULL" + kOldestFirst));
    q.bind(1, roomId);
    return entries(q);
}

// ---- ChatDatabase: asynchronous forms

QCoro::Task<std::optional<ChatEntry>> ChatDatabase::entryByKey(QString key)
{
    co_return co_await run([&](ChatTransaction &t) { return t.entryByKey(key); });
}

QCoro::Task<PutResult> ChatDatabase::putEntry(ChatEntry entry, bool own, bool read,
                                              std::optional<std::int64_t> me, bool mentioned)
{
    co_return co_await transaction(
        [&](ChatTransaction &t) { return t.putEntry(entry, own, read, me, mentioned); });
}

QCoro::Task<> ChatDatabase::addLocalEntry(ChatEntry entry)
{
    co_await transaction([&](ChatTransaction &t) { t.addLocalEntry(entry); });
}

QCoro::Task<> ChatDatabase::setDelivery(QString key, Delivery delivery, std::optional<QString> error)
{
    co_await run([&](ChatTransaction &t) { t.setDelivery(key, delivery, error); });
}

QCoro::Task<> ChatDatabase::setLocalPath(QString key, std::optional<QString> path)
{
    co_await run([&](ChatTransaction &t) { t.setLocalPath(key, path); });
}

QCoro::Task<bool> ChatDatabase::markPlayed(QString key)
{
    co_return co_await run([&](ChatTransaction &t) { return t.markPlayed(key); });
}

QCoro::Task<std::optional<QString>> ChatDatabase::deleteEntry(QString key, std::int64_t me)
{
    co_return co_await transaction([&](ChatTransaction &t) { return t.deleteEntry(key, me); });
}

QCoro::Task<> ChatDatabase::replaceSealed(ChatEntry entry)
{
    co_await run([&](ChatTransaction &t) { t.replaceSealed(entry); });
}

QCoro::Task<ConversationRow> ChatDatabase::conversationRow(std::int64_t room)
{
    co_return co_await run([&](ChatTransaction &t) { return t.conversationRow(room); });
}

QCoro::Task<> ChatDatabase::putConversation(ConversationRow row)
{
    co_await transaction([&](ChatTransaction &t) { t.putConversation(row); });
}

QCoro::Task<std::int64_t> ChatDatabase::readMarker(std::int64_t room)
{
    co_return co_await run([&](ChatTransaction &t) { return t.readMarker(room); });
}

QCoro::Task<bool> ChatDatabase::applyReadThrough(std::int64_t room, std::int64_t messageId, std::int64_t me)
{
    co_return co_await transaction(
        [&](ChatTransaction &t) { return t.applyReadThrough(room, messageId, me); });
}

QCoro::Task<bool> ChatDatabase::recountUnread(std::int64_t room, std::optional<std::int64_t> me)
{
    co_return co_await transaction([&](ChatTransaction &t) { return t.recountUnread(room, me); });
}

QCoro::Task<> ChatDatabase::classifyUnread(std::int64_t room, std::int64_t me)
{
    co_await transaction([&](ChatTransaction &t) { t.classifyUnread(room, me); });
}

QCoro::Task<> ChatDatabase::markRoomRead(std::int64_t room)
{
    co_await transaction([&](ChatTransaction &t) { t.markRoomRead(room); });
}

QCoro::Task<std::int64_t> ChatDatabase::readableThrough(std::int64_t room)
{
    co_return co_await transaction([&](ChatTransaction &t) { return t.readableThrough(room); });
}

QCoro::Task<bool> ChatDatabase::hasSealedAfter(std::int64_t room, std::int64_t messageId)
{
    co_return co_await run([&](ChatTransaction &t) { return t.hasSealedAfter(room, messageId); });
}

QCoro::Task<> ChatDatabase::refreshLatest(std::int64_t room)
{
    co_await transaction([&](ChatTransaction &t) { t.refreshLatest(room); });
}

QCoro::Task<> ChatDatabase::saveDraft(std::int64_t room, QString draft)
{
    co_await transaction([&](ChatTransaction &t) { t.saveDraft(room, draft); });
}

QCoro::Task<ClearedRoom> ChatDatabase::clearRoom(std::int64_t room, std::optional<std::int64_t> through)
{
    co_return co_await transaction([&](ChatTransaction &t) { return t.clearRoom(room, through); });
}

QCoro::Task<> ChatDatabase::hideConversation(std::int64_t room)
{
    co_await transaction([&](ChatTransaction &t) { t.hideConversation(room); });
}

QCoro::Task<> ChatDatabase::markUnread(std::int64_t room)
{
    co_await transaction([&](ChatTransaction &t) { t.markUnread(room); });
}

QCoro::Task<> ChatDatabase::reconcileUnread(std::int64_t me)
{
    const auto rooms = co_await run([](ChatTransaction &t) { return t.conversationRoomIds(); });
    for (const std::int64_t room : rooms)
        co_await transaction([&](ChatTransaction &t) { t.applyReadThrough(room, 0, me); });
}

StoreWatch<QList<ChatEntry>> ChatDatabase::watchLatestEntries(std::int64_t room, int limit)
{
    return {this, TableEntries, [room, limit](ChatTransaction &t) { return t.latestEntries(room, limit); }};
}

StoreWatch<QList<ChatEntry>> ChatDatabase::watchEntriesUpTo(std::int64_t room, EntryAnchor anchor, int limit)
{
    return {this, TableEntries, [=](ChatTransaction &t) { return t.entriesUpTo(room, anchor, limit); }};
}

StoreWatch<QList<ChatEntry>> ChatDatabase::watchEntriesAfter(std::int64_t room, EntryAnchor anchor, int limit)
{
    return {this, TableEntries, [=](ChatTransaction &t) { return t.entriesAfter(room, anchor, limit); }};
}

StoreWatch<QList<ConversationSummary>> ChatDatabase::watchSummaries()
{
    return {this, TableEntries | TableConversations, [](ChatTransaction &t) { return t.summaries(); }};
}

QCoro::Task<QList<ChatEntry>> ChatDatabase::searchEntries(std::int64_t room, EntrySearch search)
{
    co_return co_await run([&](ChatTransaction &t) { return t.searchEntries(room, search); });
}

QCoro::Task<QList<ChatEntry>> ChatDatabase::searchAllText(QString text)
{
    co_return co_await run([&](ChatTransaction &t) { return t.searchAllText(text); });
}

QCoro::Task<QList<ChatEntry>> ChatDatabase::recentMedia(std::int64_t room)
{
    co_return co_await run([&](ChatTransaction &t) { return t.recentMedia(room); });
}

QCoro::Task<QList<ChatEntry>> ChatDatabase::unsentEntries(std::int64_t room)
{
    co_return co_await run([&](ChatTransaction &t) { return t.unsentEntries(room); });
}

} // namespace velmora
