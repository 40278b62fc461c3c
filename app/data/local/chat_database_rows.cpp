#include "data/local/chat_database_rows.h"

#include "core/api/api_exception.h"
#include "core/api/format_exception.h"

#include <QStringList>

namespace velmora {

namespace {

SqlValue sql(const QString &v)
{
    return v;
}
SqlValue sql(std::int64_t v)
{
    return v;
}
SqlValue sql(bool v)
{
    return std::int64_t{v ? 1 : 0};
}
template <typename T> SqlValue sql(const std::optional<T> &v)
{
    return v ? sql(*v) : SqlValue{};
}

template <typename T> void put(SqlColumns &out, const char *name, const Slot<T> &slot)
{
    if (slot)
        out.push_back({name, sql(*slot)});
}
template <typename T> void putSet(SqlColumns &out, const char *name, const std::optional<T> &v)
{
    if (v)
        out.push_back({name, sql(*v)});
}

Json js(const QString &v)
{
    return toJson(v);
}
Json js(std::int64_t v)
{
    return v;
}
Json js(bool v)
{
    return v;
}
template <typename T> Json js(const std::optional<T> &v)
{
    return v ? js(*v) : Json();
}

[[noreturn]] void badField(const char *row, const char *key)
{
    throw FormatException(QStringLiteral("Invalid %1 field: %2").arg(QLatin1String(row), QLatin1String(key)));
}

// Strict readers: the value must have the right JSON type as it stands.
QString reqText(const Json &j, const char *row, const char *key)
{
    const Json &v = jsonField(j, key);
    if (!v.is_string())
        badField(row, key);
    return toQString(v.get<std::string>());
}
std::int64_t reqInt(const Json &j, const char *row, const char *key)
{
    const Json &v = jsonField(j, key);
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX))
        badField(row, key);
    return v.get<std::int64_t>();
}
bool reqBool(const Json &j, const char *row, const char *key)
{
    const Json &v = jsonField(j, key);
    if (!v.is_boolean())
        badField(row, key);
    return v.get<bool>();
}
std::optional<QString> optText(const Json &j, const char *row, const char *key)
{
    if (jsonField(j, key).is_null())
        return std::nullopt;
    return reqText(j, row, key);
}
std::optional<std::int64_t> optInt(const Json &j, const char *row, const char *key)
{
    if (jsonField(j, key).is_null())
        return std::nullopt;
    return reqInt(j, row, key);
}
std::optional<bool> optBool(const Json &j, const char *row, const char *key)
{
    if (jsonField(j, key).is_null())
        return std::nullopt;
    return reqBool(j, row, key);
}
void requireObject(const Json &j, const char *row)
{
    if (!j.is_object())
        throw FormatException(QStringLiteral("Invalid %1").arg(QLatin1String(row)));
}

// Text form for logs.
QString show(const QString &v)
{
    return v;
}
QString show(std::int64_t v)
{
    return QString::number(v);
}
QString show(bool v)
{
    return v ? QStringLiteral("true") : QStringLiteral("false");
}
template <typename T> QString show(const std::optional<T> &v)
{
    return v ? show(*v) : QStringLiteral("null");
}
template <typename T> QString showSlot(const Slot<T> &v)
{
    return v ? QStringLiteral("Value(") + show(*v) + QLatin1Char(')') : QStringLiteral("Value.absent()");
}

struct TextForm {
    QString out;
    bool first = true;
    explicit TextForm(const char *name) : out(QLatin1String(name) + QLatin1Char('(')) {}
    template <typename T> TextForm &f(const char *name, const T &v)
    {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QLatin1String(name) + QStringLiteral(": ") + show(v);
        return *this;
    }
    template <typename T> TextForm &s(const char *name, const Slot<T> &v)
    {
        if (!first)
            out += QStringLiteral(", ");
        first = false;
        out += QLatin1String(name) + QStringLiteral(": ") + showSlot(v);
        return *this;
    }
    QString done() { return out + QLatin1Char(')'); }
};

} // namespace

SqlColumns EntryRow::toColumns() const
{
    SqlColumns c;
    c.reserve(24);
    c.push_back({"entry_key", entryKey});
    c.push_back({"room_id", roomId});
    putSet(c, "message_id", messageId);
    c.push_back({"client_message_id", clientMessageId});
    c.push_back({"user_id", userId});
    c.push_back({"sender_name", senderName});
    c.push_back({"kind", kind});
    c.push_back({"body", body});
    c.push_back({"encrypted", sql(encrypted)});
    c.push_back({"timestamp", timestamp});
    c.push_back({"rank", rank});
    c.push_back({"sort_id", sortId});
    putSet(c, "recalled_at", recalledAt);
    putSet(c, "reply", reply);
    c.push_back({"mentions", mentions});
    putSet(c, "attachment", attachment);
    putSet(c, "attachment_expires_at", attachmentExpiresAt);
    putSet(c, "card", card);
    putSet(c, "call", call);
    putSet(c, "played", played);
    putSet(c, "local_path", localPath);
    putSet(c, "delivery", delivery);
    putSet(c, "error", error);
    putSet(c, "unread", unread);
    return c;
}

Json EntryRow::toJson() const
{
    Json j = Json::object();
    j["entryKey"] = js(entryKey);
    j["roomId"] = roomId;
    j["messageId"] = js(messageId);
    j["clientMessageId"] = js(clientMessageId);
    j["userId"] = userId;
    j["senderName"] = js(senderName);
    j["kind"] = js(kind);
    j["body"] = js(body);
    j["encrypted"] = encrypted;
    j["timestamp"] = timestamp;
    j["rank"] = rank;
    j["sortId"] = sortId;
    j["recalledAt"] = js(recalledAt);
    j["reply"] = js(reply);
    j["mentions"] = js(mentions);
    j["attachment"] = js(attachment);
    j["attachmentExpiresAt"] = js(attachmentExpiresAt);
    j["card"] = js(card);
    j["call"] = js(call);
    j["played"] = js(played);
    j["localPath"] = js(localPath);
    j["delivery"] = js(delivery);
    j["error"] = js(error);
    j["unread"] = js(unread);
    return j;
}

EntryRow EntryRow::fromJson(const Json &j)
{
    static constexpr const char *n = "EntryRow";
    requireObject(j, n);
    EntryRow r;
    r.entryKey = reqText(j, n, "entryKey");
    r.roomId = reqInt(j, n, "roomId");
    r.messageId = optInt(j, n, "messageId");
    r.clientMessageId = reqText(j, n, "clientMessageId");
    r.userId = reqInt(j, n, "userId");
    r.senderName = reqText(j, n, "senderName");
    r.kind = reqText(j, n, "kind");
    r.body = reqText(j, n, "body");
    r.encrypted = reqBool(j, n, "encrypted");
    r.timestamp = reqInt(j, n, "timestamp");
    r.rank = reqInt(j, n, "rank");
    r.sortId = reqInt(j, n, "sortId");
    r.recalledAt = optInt(j, n, "recalledAt");
    r.reply = optText(j, n, "reply");
    r.mentions = reqText(j, n, "mentions");
    r.attachment = optText(j, n, "attachment");
    r.attachmentExpiresAt = optInt(j, n, "attachmentExpiresAt");
    r.card = optText(j, n, "card");
    r.call = optText(j, n, "call");
    r.played = optBool(j, n, "played");
    r.localPath = optText(j, n, "localPath");
    r.delivery = optText(j, n, "delivery");
    r.error = optText(j, n, "error");
    r.unread = optBool(j, n, "unread");
    return r;
}

EntryRow EntryRow::copyWithLocalPath(std::optional<QString> path) const
{
    EntryRow r = *this;
    r.localPath = std::move(path);
    r.unread = false;
    return r;
}

QString EntryRow::toString() const
{
    return TextForm("EntryRow")
        .f("entryKey", entryKey)
        .f("roomId", roomId)
        .f("messageId", messageId)
        .f("clientMessageId", clientMessageId)
        .f("userId", userId)
        .f("senderName", senderName)
        .f("kind", kind)
        .f("body", body)
        .f("encrypted", encrypted)
        .f("timestamp", timestamp)
        .f("rank", rank)
        .f("sortId", sortId)
        .f("recalledAt", recalledAt)
        .f("reply", reply)
        .f("mentions", mentions)
        .f("attachment", attachment)
        .f("attachmentExpiresAt", attachmentExpiresAt)
        .f("card", card)
        .f("call", call)
        .f("played", played)
        .f("localPath", localPath)
        .f("delivery", delivery)
        .f("error", error)
        .f("unread", unread)
        .done();
}

ConversationRow ConversationRow::copyWith(const Changes &c) const
{
    ConversationRow r = *this;
    if (c.unread)
        r.unread = *c.unread;
    if (c.manualUnread)
        r.manualUnread = *c.manualUnread;
    if (c.mentioned)
        r.mentioned = *c.mentioned;
    if (c.latestKey)
        r.latestKey = *c.latestKey;
    if (c.hidden)
        r.hidden = *c.hidden;
    if (c.clearedAt)
        r.clearedAt = *c.clearedAt;
    if (c.draft)
        r.draft = *c.draft;
    return r;
}

SqlColumns ConversationRow::toColumns() const
{
    return {{"room_id", roomId},
            {"unread", unread},
            {"manual_unread", sql(manualUnread)},
            {"mentioned", sql(mentioned)},
            {"latest_key", sql(latestKey)},
            {"hidden", sql(hidden)},
            {"cleared_at", clearedAt},
            {"draft", draft}};
}

Json ConversationRow::toJson() const
{
    Json j = Json::object();
    j["roomId"] = roomId;
    j["unread"] = unread;
    j["manualUnread"] = manualUnread;
    j["mentioned"] = mentioned;
    j["latestKey"] = js(latestKey);
    j["hidden"] = hidden;
    j["clearedAt"] = clearedAt;
    j["draft"] = js(draft);
    return j;
}

ConversationRow ConversationRow::fromJson(const Json &j)
{
    static constexpr const char *n = "ConversationRow";
    requireObject(j, n);
    ConversationRow r;
    r.roomId = reqInt(j, n, "roomId");
    r.unread = reqInt(j, n, "unread");
    r.manualUnread = reqBool(j, n, "manualUnread");
    r.mentioned = reqBool(j, n, "mentioned");
    r.latestKey = optText(j, n, "latestKey");
    r.hidden = reqBool(j, n, "hidden");
    r.clearedAt = reqInt(j, n, "clearedAt");
    r.draft = reqText(j, n, "draft");
    return r;
}

QString ConversationRow::toString() const
{
    return TextForm("ConversationRow")
        .f("roomId", roomId)
        .f("unread", unread)
        .f("manualUnread", manualUnread)
        .f("mentioned", mentioned)
        .f("latestKey", latestKey)
        .f("hidden", hidden)
        .f("clearedAt", clearedAt)
        .f("draft", draft)
        .done();
}

SqlColumns ValueRow::toColumns() const
{
    return {{"name", name}, {"value", value}};
}

Json ValueRow::toJson() const
{
    Json j = Json::object();
    j["name"] = js(name);
    j["value"] = js(value);
    return j;
}

ValueRow ValueRow::fromJson(const Json &j)
{
    static constexpr const char *n = "ValueRow";
    requireObject(j, n);
    return ValueRow{reqText(j, n, "name"), reqText(j, n, "value")};
}

QString ValueRow::toString() const
{
    return TextForm("ValueRow").f("name", name).f("value", value).done();
}

EntriesCompanion EntriesCompanion::insert(QString entryKey, std::int64_t roomId, std::int64_t userId,
                                          QString kind, std::int64_t timestamp, std::int64_t sortId)
{
    EntriesCompanion c;
    c.entryKey = std::move(entryKey);
    c.roomId = roomId;
    c.userId = userId;
    c.kind = std::move(kind);
    c.timestamp = timestamp;
    c.sortId = sortId;
    return c;
}

EntriesCompanion EntriesCompanion::copyWithUnread(Slot<std::optional<bool>> value) const
{
    EntriesCompanion c = *this;
    c.unread = value;
    c.rowid.reset();
    return c;
}

SqlColumns EntriesCompanion::toColumns() const
{
    SqlColumns c;
    c.reserve(25);
    put(c, "entry_key", entryKey);
    put(c, "room_id", roomId);
    put(c, "message_id", messageId);
    put(c, "client_message_id", clientMessageId);
    put(c, "user_id", userId);
    put(c, "sender_name", senderName);
    put(c, "kind", kind);
    put(c, "body", body);
    put(c, "encrypted", encrypted);
    put(c, "timestamp", timestamp);
    put(c, "rank", rank);
    put(c, "sort_id", sortId);
    put(c, "recalled_at", recalledAt);
    put(c, "reply", reply);
    put(c, "mentions", mentions);
    put(c, "attachment", attachment);
    put(c, "attachment_expires_at", attachmentExpiresAt);
    put(c, "card", card);
    put(c, "call", call);
    put(c, "played", played);
    put(c, "local_path", localPath);
    put(c, "delivery", delivery);
    put(c, "error", error);
    put(c, "unread", unread);
    put(c, "rowid", rowid);
    return c;
}

void EntriesCompanion::checkInsert() const
{
    QStringList missing;
    if (!entryKey)
        missing << QStringLiteral("entry_key");
    if (!roomId)
        missing << QStringLiteral("room_id");
    if (!userId)
        missing << QStringLiteral("user_id");
    if (!kind)
        missing << QStringLiteral("kind");
    if (!timestamp)
        missing << QStringLiteral("timestamp");
    if (!sortId)
        missing << QStringLiteral("sort_id");
    if (!missing.isEmpty())
        throw ApiException(QStringLiteral("STORE_INVALID_DATA"),
                           QStringLiteral("Invalid entries row: missing ") +
                               missing.join(QStringLiteral(", ")));
}

QString EntriesCompanion::toString() const
{
    return TextForm("EntriesCompanion")
        .s("entryKey", entryKey)
        .s("roomId", roomId)
        .s("messageId", messageId)
        .s("clientMessageId", clientMessageId)
        .s("userId", userId)
        .s("senderName", senderName)
        .s("kind", kind)
        .s("body", body)
        .s("encrypted", encrypted)
        .s("timestamp", timestamp)
        .s("rank", rank)
        .s("sortId", sortId)
        .s("recalledAt", recalledAt)
        .s("reply", reply)
        .s("mentions", mentions)
        .s("attachment", attachment)
        .s("attachmentExpiresAt", attachmentExpiresAt)
        .s("card", card)
        .s("call", call)
        .s("played", played)
        .s("localPath", localPath)
        .s("delivery", delivery)
        .s("error", error)
        .s("unread", unread)
        .s("rowid", rowid)
        .done();
}

SqlColumns ConversationsCompanion::toColumns() const
{
    SqlColumns c;
    put(c, "room_id", roomId);
    put(c, "unread", unread);
    put(c, "manual_unread", manualUnread);
    put(c, "mentioned", mentioned);
    put(c, "latest_key", latestKey);
    put(c, "hidden", hidden);
    put(c, "cleared_at", clearedAt);
    put(c, "draft", draft);
    return c;
}

QString ConversationsCompanion::toString() const
{
    return TextForm("ConversationsCompanion")
        .s("roomId", roomId)
        .s("unread", unread)
        .s("manualUnread", manualUnread)
        .s("mentioned", mentioned)
        .s("latestKey", latestKey)
        .s("hidden", hidden)
        .s("clearedAt", clearedAt)
        .s("draft", draft)
        .done();
}

std::optional<Json> readJsonColumn(const std::optional<QString> &text)
{
    if (!text || text->isEmpty())
        return std::nullopt;
    Json v = parseJson(*text);
    if (v.is_discarded())
        throw FormatException(QStringLiteral("Invalid JSON column"));
    if (!v.is_object())
        return std::nullopt;
    return v;
}

} // namespace velmora
