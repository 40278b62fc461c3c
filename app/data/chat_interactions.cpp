/*
 * Keeps one JSON record per message in the chat database's key-value store and reads such records
 * back. Both saveInteraction overloads go through keyOf and then store, which reads the present
 * record and writes only a newer version, within one transaction. storeInteraction writes a
 * recalled record directly, without that comparison; from then on store drops whatever
 * saveInteraction brings for the message.
 */
#include "data/chat_interactions.h"

#include "data/local/chat_database.h"

#include <optional>
#include <stdexcept>

namespace velmora {

namespace {

struct InteractionKey {
    QString name;
    std::int64_t version = 0;
};

// The record's name and version; none unless room, message and version are integers.
std::optional<InteractionKey> keyOf(const Json &record)
{
    const Json &room = jsonField(record, "room_id");
    const Json &message = jsonField(record, "message_id");
    const Json &version = jsonField(record, "version");
    if (!room.is_number_integer() || !message.is_number_integer() || !version.is_number_integer())
        return std::nullopt;
    return InteractionKey{interactionKey(room.get<std::int64_t>(), message.get<std::int64_t>()),
                          version.get<std::int64_t>()};
}

// With version 5 stored, an incoming 5 or 4 is dropped and 6 is written, so late or repeated
// records cannot undo newer ones. Damaged stored data throws and is left in place, not
// overwritten.
void store(ChatTransaction &t, const InteractionKey &key, const QString &text)
{
    const std::optional<QString> stored = t.readValue(key.name);
    if (stored) {
        const Json current = parseJson(*stored);
        if (!current.is_object())
            throw std::invalid_argument("stored interaction record is not an object");
        // Checked before the version, because a recalled record carries version 0 and any newer
        // version would otherwise replace it.
        if (jsonField(current, "recalled") == Json(true))
            return;
        const Json &storedVersion = jsonField(current, "version");
        if (!storedVersion.is_null() && !storedVersion.is_number_integer())
            throw std::invalid_argument("stored interaction version is not an integer");
        // A stored record without a version counts as 0, so only version 1 or higher replaces it.
        if ((storedVersion.is_null() ? 0 : storedVersion.get<std::int64_t>()) >= key.version)
            return;
    }
    t.putValue(key.name, text);
}

} // namespace

// For callers already inside a transaction. A record without a usable key is ignored without an
// error.
void saveInteraction(ChatTransaction &t, const Json &record)
{
    if (const auto key = keyOf(record))
        t.nested([&](ChatTransaction &inner) { store(inner, *key, compactJsonText(record)); });
}

QCoro::Task<> saveInteraction(ChatDatabase *database, Json record)
{
    const std::optional<InteractionKey> key = keyOf(record);
    if (!key)
        co_return;
    // The key and text are prepared before the job is queued, so the job owns all it needs.
    auto job = [key = *key, text = compactJsonText(record)](ChatTransaction &t) { store(t, key, text); };
    co_await database->transaction(std::move(job));
}

QString interactionKey(std::int64_t roomId, std::int64_t messageId)
{
    return QStringLiteral("interaction.%1.%2").arg(roomId).arg(messageId);
}

Json recalledInteraction(std::int64_t roomId, std::int64_t messageId)
{
    Json record = Json::object();
    record["room_id"] = roomId;
    record["message_id"] = messageId;
    record["version"] = 0;
    record["recalled"] = true;
    record["pinned_at"] = nullptr;
    record["reactions"] = Json::object();
    return record;
}

QCoro::Task<> storeInteraction(ChatDatabase *database, std::int64_t roomId, std::int64_t messageId)
{
    co_await database->putValue(interactionKey(roomId, messageId),
                                compactJsonText(recalledInteraction(roomId, messageId)));
}

// Unreadable values are skipped one by one, so a single bad row does not hide the rest.
QMap<std::int64_t, Json> decodeInteractions(const QStringList &values)
{
    QMap<std::int64_t, Json> records;
    for (const QString &value : values) {
        Json record;
        try {
            record = parseJson(value);
        } catch (...) {
            continue;
        }
        if (!record.is_object())
            continue;
        const Json &message = jsonField(record, "message_id");
        if (!message.is_number_integer())
            continue;
        // The key is the message id alone: a later value with the same id replaces the earlier
        // one, even from another room.
        records.insert(message.get<std::int64_t>(), std::move(record));
    }
    return records;
}

bool interactionPinned(const Json &record)
{
    // The contains test must come first, since indexing a const object with a missing key is
    // undefined.
    return record.is_object() && record.contains("pinned_at") && !record["pinned_at"].is_null();
}

std::optional<QString> myReaction(const Json &record, std::int64_t userId)
{
    const Json &reactions = jsonField(record, "reactions");
    if (!reactions.is_object())
        return std::nullopt;
    // Reactions are keyed by the user id as decimal text, such as "42".
    const auto it = reactions.find(std::to_string(userId));
    if (it == reactions.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace velmora
