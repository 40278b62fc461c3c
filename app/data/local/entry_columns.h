#pragma once

// The columns of the message entries table, once: SQL name, member (whose name is also the
// JSON key of a transfer line), C++ type and column definition. The schema, the SELECT list,
// the row reader, EntryRow and EntriesCompanion are all made from this table, so a column is
// added in one place. An optional type is a NULL-able column.
//
// X(column, member, type, definition)
#define VELMORA_CARD_COLUMN "\"card\" TEXT NULL"
#define VELMORA_ENCRYPTED_COLUMN "\"encrypted\" INTEGER NOT NULL DEFAULT 0 CHECK (\"encrypted\" IN (0, 1))"
#define VELMORA_UNREAD_COLUMN "\"unread\" INTEGER NULL CHECK (\"unread\" IN (0, 1))"

#define VELMORA_ENTRY_COLUMNS(X)                                                                              \
    X("entry_key", entryKey, QString, "\"entry_key\" TEXT NOT NULL")                                         \
    X("room_id", roomId, std::int64_t, "\"room_id\" INTEGER NOT NULL")                                       \
    X("message_id", messageId, std::optional<std::int64_t>, "\"message_id\" INTEGER NULL")                   \
    X("client_message_id", clientMessageId, QString, "\"client_message_id\" TEXT NOT NULL DEFAULT ''")       \
    X("user_id", userId, std::int64_t, "\"user_id\" INTEGER NOT NULL")                                       \
    X("sender_name", senderName, QString, "\"sender_name\" TEXT NOT NULL DEFAULT ''")                        \
    X("kind", kind, QString, "\"kind\" TEXT NOT NULL")                                                       \
    X("body", body, QString, "\"body\" TEXT NOT NULL DEFAULT ''")                                            \
    X("encrypted", encrypted, bool, VELMORA_ENCRYPTED_COLUMN)                                                \
    X("timestamp", timestamp, std::int64_t, "\"timestamp\" INTEGER NOT NULL")                                \
    X("rank", rank, std::int64_t, "\"rank\" INTEGER NOT NULL DEFAULT 0")                                     \
    X("sort_id", sortId, std::int64_t, "\"sort_id\" INTEGER NOT NULL")                                       \
    X("recalled_at", recalledAt, std::optional<std::int64_t>, "\"recalled_at\" INTEGER NULL")                \
    X("reply", reply, std::optional<QString>, "\"reply\" TEXT NULL")                                         \
    X("mentions", mentions, QString, "\"mentions\" TEXT NOT NULL DEFAULT ''")                                \
    X("attachment", attachment, std::optional<QString>, "\"attachment\" TEXT NULL")                          \
    X("attachment_expires_at", attachmentExpiresAt, std::optional<std::int64_t>,                             \
      "\"attachment_expires_at\" INTEGER NULL")                                                              \
    X("card", card, std::optional<QString>, VELMORA_CARD_COLUMN)                                             \
    X("call", call, std::optional<QString>, "\"call\" TEXT NULL")                                            \
    X("played", played, std::optional<bool>, "\"played\" INTEGER NULL CHECK (\"played\" IN (0, 1))")        \
    X("local_path", localPath, std::optional<QString>, "\"local_path\" TEXT NULL")                           \
    X("delivery", delivery, std::optional<QString>, "\"delivery\" TEXT NULL")                                \
    X("error", error, std::optional<QString>, "\"error\" TEXT NULL")                                         \
    X("unread", unread, std::optional<bool>, VELMORA_UNREAD_COLUMN)
