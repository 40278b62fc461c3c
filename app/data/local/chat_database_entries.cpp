// The entries table of the chat store: rows to entries, storing and changing entries.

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

bool after(const EntryRow &a, const EntryRow &b)
{
    return std::tie(a.timestamp, a.rank, a.sortId) > std::tie(b.timestamp, b.rank, b.sortId);
}

// Seconds from 1970 up to the end of year 9999: a time a preview can show (kShowableFirst).
constexpr std::int64_t kLastShowableTime = 253'402'300'799;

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

// ---- raw rows

void ChatTransaction::insertEntry(const EntriesCompanion &row)
{
    row.checkInsert();
    m_sql.insert("entries", row.toColumns());
}

void ChatTransaction::upsertEntryRow(const EntryRow &row)
{
    m_sql.insert("entries", row.toColumns(), "entry_key");
}

void ChatTransaction::upsertEntry(const EntriesCompanion &row)
{
    row.checkInsert();
    m_sql.insert("entries", row.toColumns(), "entry_key");
}

std::optional<EntryRow> ChatTransaction::entryRow(const QString &entryKey)
{
    auto q = m_sql.query(VELMORA_SQL(std::string("SELECT ") + kEntryColumns + " FROM entries WHERE entry_key = ?"));
    q.bind(1, entryKey);
    if (q.next())
        return readEntryRow(q);
    return std::nullopt;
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

// ---- awaited

QCoro::Task<> ChatDatabase::insertEntry(EntriesCompanion row)
{
    row.checkInsert(); // refused before any SQL runs
    co_await run([&](ChatTransaction &t) { t.insertEntry(row); });
}

} // namespace velmora
