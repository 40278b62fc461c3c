#pragma once

#include "core/json/json.h"
#include "data/local/entry_columns.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace velmora {

// Tables of the store, as a bit set of what a write touched or a watch reads.
enum ChatTable : unsigned { TableEntries = 1, TableConversations = 2, TableKeyValues = 4 };

// A value bound to or read from SQL: NULL, an integer or a text.
using SqlValue = std::variant<std::monostate, std::int64_t, QString>;

struct SqlColumn {
    const char *name;
    SqlValue value;
};
using SqlColumns = std::vector<SqlColumn>;

// A slot of a partial row: absent (not written) or present with a value.
template <typename T> using Slot = std::optional<T>;

struct EntryRow {
#define VELMORA_ENTRY_MEMBER(column, member, type, definition) type member{};
    VELMORA_ENTRY_COLUMNS(VELMORA_ENTRY_MEMBER)
#undef VELMORA_ENTRY_MEMBER

    // Every NOT NULL column and each NULL-able one that is set (an upsert keeps the rest).
    SqlColumns toColumns() const;
    Json toJson() const;
    // Throws FormatException on a missing or mistyped key.
    static EntryRow fromJson(const Json &json);
    EntryRow copyWithLocalPath(std::optional<QString> localPath) const;
    QString toString() const;
    bool operator==(const EntryRow &) const = default;
};

struct ConversationRow {
    std::int64_t roomId = 0;
    std::int64_t unread = 0;
    bool manualUnread = false;
    bool mentioned = false;
    std::optional<QString> latestKey;
    bool hidden = false;
    std::int64_t clearedAt = 0;
    QString draft;

    struct Changes {
        std::optional<std::int64_t> unread;
        std::optional<bool> manualUnread;
        std::optional<bool> mentioned;
        std::optional<std::optional<QString>> latestKey;
        std::optional<bool> hidden;
        std::optional<std::int64_t> clearedAt;
        std::optional<QString> draft;
    };
    ConversationRow copyWith(const Changes &changes) const;
    // Every column, latest_key as NULL when unset: an upsert replaces the whole row.
    SqlColumns toColumns() const;
    Json toJson() const;
    static ConversationRow fromJson(const Json &json);
    QString toString() const;
    bool operator==(const ConversationRow &) const = default;
};

struct ValueRow {
    QString name;
    QString value;

    SqlColumns toColumns() const;
    Json toJson() const;
    static ValueRow fromJson(const Json &json);
    QString toString() const;
    bool operator==(const ValueRow &) const = default;
};

struct EntriesCompanion {
#define VELMORA_ENTRY_SLOT(column, member, type, definition) Slot<type> member;
    VELMORA_ENTRY_COLUMNS(VELMORA_ENTRY_SLOT)
#undef VELMORA_ENTRY_SLOT
    Slot<std::int64_t> rowid;

    static EntriesCompanion insert(QString entryKey, std::int64_t roomId, std::int64_t userId, QString kind,
                                   std::int64_t timestamp, std::int64_t sortId);
    EntriesCompanion copyWithUnread(Slot<std::optional<bool>> unread) const;
    SqlColumns toColumns() const;
    // Throws ApiException("STORE_INVALID_DATA") naming the missing required slots.
    void checkInsert() const;
    QString toString() const;
    bool operator==(const EntriesCompanion &) const = default;
};

struct ConversationsCompanion {
    Slot<std::int64_t> roomId;
    Slot<std::int64_t> unread;
    Slot<bool> manualUnread;
    Slot<bool> mentioned;
    Slot<std::optional<QString>> latestKey;
    Slot<bool> hidden;
    Slot<std::int64_t> clearedAt;
    Slot<QString> draft;

    SqlColumns toColumns() const;
    QString toString() const;
    bool operator==(const ConversationsCompanion &) const = default;
};

// Reads a JSON text column: NULL or '' is none, an object is itself, any other JSON
// value is none; text that is not JSON throws FormatException.
std::optional<Json> readJsonColumn(const std::optional<QString> &text);

} // namespace velmora
