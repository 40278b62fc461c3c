#include "data/local/chat_database_import.h"

#include "data/format_failure.h"
#include "data/local/chat_database.h"
#include "data/local/chat_database_sql.h"
#include "data/local/transfer_io.h"

#include <QDir>
#include <set>

namespace velmora {

namespace {

// A JSON text column of an imported row: absent, empty or an object, nothing else, so a
// crafted file cannot plant a row that breaks every read of its room.
bool isObjectColumn(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return true;
    const Json value = parseJson(*text);
    return value.is_object();
}

EntryRow readTransferredEntry(const QString &line)
{
    const Json json = parseJson(line);
    if (!json.is_object())
        throwFormatError("Invalid transfer entry");
    EntryRow row;
    try {
        row = EntryRow::fromJson(json);
    } catch (const std::exception &) {
        throwFormatError("Invalid transfer entry");
    }
    if (row.roomId < 1 || row.userId < 0 || row.timestamp < 1 || row.entryKey.size() > 128 ||
        row.body.size() > 65000 || row.delivery.has_value())
        throwFormatError("Invalid transfer entry");
    if (!isObjectColumn(row.reply) || !isObjectColumn(row.attachment) || !isObjectColumn(row.card) ||
        !isObjectColumn(row.call))
        throwFormatError("Invalid transfer entry");
    return row;
}

std::optional<ConversationRow> storedConversation(ChatTransaction &t, std::int64_t roomId)
{
    auto q = t.sql().query(std::string("SELECT ") + kConversationColumns +
                           " FROM conversations WHERE room_id = ?");
    q.bind({SqlValue(roomId)});
    if (q.next())
        return readConversationRow(q);
    return std::nullopt;
}

// The room's newest entry that is not recalled becomes its latest entry.
void refreshLatestOf(ChatTransaction &t, std::int64_t roomId)
{
    auto q = t.sql().query("SELECT entry_key FROM entries WHERE room_id = ? AND recalled_at IS NULL "
                           "ORDER BY timestamp DESC, rank DESC, sort_id DESC LIMIT 1");
    q.bind({SqlValue(roomId)});
    std::optional<QString> latest;
    if (q.next())
        latest = q.text(0);
    ConversationRow row = storedConversation(t, roomId).value_or(ConversationRow{});
    row.roomId = roomId;
    row.latestKey = latest;
    t.sql().insert("conversations", row.toColumns(), "room_id");
}

} // namespace

bool transferValueTravels(const QString &name)
{
    return name.startsWith(QLatin1StringView("e2ee.trust.")) ||
           name.startsWith(QLatin1StringView("interaction.")) || name == QLatin1StringView("emoji.recent") ||
           name == QLatin1StringView("voice.rate");
}

QCoro::Task<int> importTransfer(ChatDatabase &database, QString entriesPath, std::vector<Json> conversations,
                                std::vector<Json> values, QString folder, QSet<QString> attachmentNames,
                                const TransferFiles *files)
{
    const TransferFiles *opener = files ? files : &TransferFiles::standard();
    auto job = [entriesPath, conversations = std::move(conversations), values = std::move(values), folder,
                attachmentNames, opener](ChatTransaction &t) -> int {
        int count = 0;
        std::set<std::int64_t> rooms;
        std::set<std::int64_t> recount; // rooms where a recall replaced an unread row
        TransferLineReader lines(entriesPath, *opener);
        QString line;
        while (lines.next(line)) {
            EntryRow row = readTransferredEntry(line);
            const std::optional<EntryRow> stored = t.entryRow(row.entryKey);
            const bool isRecall = row.recalledAt.has_value();
            if (stored && (stored->recalledAt.has_value() || !isRecall))
                continue;
            if (!stored) {
                const auto conversation = storedConversation(t, row.roomId);
                if (conversation && conversation->clearedAt >= row.timestamp)
                    continue;
            }
            if (row.localPath && !attachmentNames.contains(*row.localPath))
                throwFormatError("Missing transfer attachment");
            if (row.localPath && !isRecall)
                row.localPath = QDir(folder).filePath(*row.localPath);
            else
                row.localPath.reset();
            row.unread = false;
            // Every column as the row holds it, so a transferred recall replaces the entry whole.
            t.sql().insert("entries", row.toColumns(), "entry_key");
            if (stored) {
                SqlColumns nulls;
                if (!row.messageId)
                    nulls.push_back({"message_id", SqlValue()});
                if (!row.reply)
                    nulls.push_back({"reply", SqlValue()});
                if (!row.attachment)
                    nulls.push_back({"attachment", SqlValue()});
                if (!row.attachmentExpiresAt)
                    nulls.push_back({"attachment_expires_at", SqlValue()});
                if (!row.card)
                    nulls.push_back({"card", SqlValue()});
                if (!row.call)
                    nulls.push_back({"call", SqlValue()});
                if (!row.played)
                    nulls.push_back({"played", SqlValue()});
                nulls.push_back({"local_path", row.localPath ? SqlValue(*row.localPath) : SqlValue()});
                if (!row.error)
                    nulls.push_back({"error", SqlValue()});
                nulls.push_back({"delivery", SqlValue()});
                t.sql().update("entries", nulls, "entry_key", SqlValue(row.entryKey));
            }
            if (stored && stored->unread == true)
                recount.insert(row.roomId);
            rooms.insert(row.roomId);
            ++count;
        }
        for (const Json &object : conversations) {
            ConversationRow row;
            try {
                row = ConversationRow::fromJson(object);
            } catch (const std::exception &) {
                throwFormatError("Invalid conversation");
            }
            if (row.roomId < 1 || row.draft.size() > 20000)
                throwFormatError("Invalid conversation");
            if (storedConversation(t, row.roomId))
                continue;
            ConversationRow fresh;
            fresh.roomId = row.roomId;
            fresh.manualUnread = row.manualUnread;
            fresh.hidden = row.hidden;
            fresh.clearedAt = row.clearedAt;
            fresh.draft = row.draft;
            t.sql().insert("conversations", fresh.toColumns(), "room_id", false);
        }
        for (const Json &record : values) {
            const Json &name = jsonField(record, "name");
            const Json &value = jsonField(record, "value");
            if (!name.is_string() || !value.is_string())
                throwFormatError("Invalid preference");
            const QString n = QString::fromStdString(name.get<std::string>());
            const QString v = QString::fromStdString(value.get<std::string>());
            if (v.size() > 65000 || !transferValueTravels(n))
                throwFormatError("Invalid preference");
            if (!t.readValue(n))
                t.putValue(n, v);
        }
        for (const std::int64_t room : recount)
            t.recountUnread(room, std::nullopt);
        for (const std::int64_t room : rooms)
            refreshLatestOf(t, room);
        return count;
    };
    co_return co_await database.transaction(std::move(job));
}

} // namespace velmora
