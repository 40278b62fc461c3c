/*
 * Converts the store's rows and partial rows into SQL column lists, JSON and log text, and reads
 * full rows back from JSON. Small overload sets each handle one value type, and the row methods
 * apply them field by field. For entries the fields come from VELMORA_ENTRY_COLUMNS, so one list
 * drives every form; the other rows spell their fields out, and a new field must be added to each
 * of their methods by hand. The column lists go on to SqlConnection, which binds their values by
 * position.
 */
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
// SqlValue has no boolean, so it is stored as 0 or 1, the values the CHECK constraints of the
// conversations table accept.
SqlValue sql(bool v)
{
    return std::int64_t{v ? 1 : 0};
}
// An empty optional becomes the monostate alternative, which SqlQuery::bind writes as NULL.
template <typename T> SqlValue sql(const std::optional<T> &v)
{
    return v ? sql(*v) : SqlValue{};
}

// Tells "not written" from "written as NULL". For a nullable column T is itself an optional: an
// absent slot adds no column, a slot holding nullopt adds the column with NULL, and a slot holding
// true adds it with 1.
template <typename T> void put(SqlColumns &out, const char *name, const Slot<T> &slot)
{
    if (slot)
        out.push_back({name, sql(*slot)});
}
// Leaves an unset value out instead of writing NULL, so an upsert does not overwrite what the
// column already holds.
template <typename T> void putSet(SqlColumns &out, const char *name, const std::optional<T> &v)
{
    if (v)
        out.push_back({name, sql(*v)});
}

// Inside a row's own toJson member the name toJson finds that member and hides the free function,
// so the row methods go through js.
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

// Gives messages such as "Invalid ConversationRow field: draft". Being noreturn, it lets the
// readers go on to use the value right after the check.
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
    // Integers above INT64_MAX are held as unsigned and would wrap in the conversion:
    // 9223372036854775808 would come out negative. A number written as 1.0 is a float and is
    // refused too.
    if (!v.is_number_integer() || (v.is_number_unsigned() && v.get<std::uint64_t>() > INT64_MAX))
        badField(row, key);
    return v.get<std::int64_t>();
}
// Accepts true and false; the 0 and 1 of the SQL form are refused here.
bool reqBool(const Json &j, const char *row, const char *key)
{
    const Json &v = jsonField(j, key);
    if (!v.is_boolean())
        badField(row, key);
    return v.get<bool>();
}
// Only null counts as none; a value of another wrong type still throws through reqText. optInt and
// optBool work the same way.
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
// The strict reader of a member's type.
template <typename T> struct JsonRead;
// The primary template has no body, so a column type without a specialization here stops the build
// at EntryRow::fromJson.
template <> struct JsonRead<QString> {
    static QString read(const Json &j, const char *row, const char *key) { return reqText(j, row, key); }
};
template <> struct JsonRead<std::int64_t> {
    static std::int64_t read(const Json &j, const char *row, const char *key) { return reqInt(j, row, key); }
};
template <> struct JsonRead<bool> {
    static bool read(const Json &j, const char *row, const char *key) { return reqBool(j, row, key); }
};
template <> struct JsonRead<std::optional<QString>> {
    static std::optional<QString> read(const Json &j, const char *row, const char *key)
    {
        return optText(j, row, key);
    }
};
template <> struct JsonRead<std::optional<std::int64_t>> {
    static std::optional<std::int64_t> read(const Json &j, const char *row, const char *key)
    {
        return optInt(j, row, key);
    }
};
template <> struct JsonRead<std::optional<bool>> {
    static std::optional<bool> read(const Json &j, const char *row, const char *key) { return optBool(j, row, key); }
};

// A full row writes every NOT NULL column and each NULL-able one that is set.
template <typename T> void putColumn(SqlColumns &out, const char *name, const T &v)
{
    out.push_back({name, sql(v)});
}
// Chosen over the general overload for an optional because it is the more specialized template, so
// nullable columns get the skipping behaviour of putSet.
template <typename T> void putColumn(SqlColumns &out, const char *name, const std::optional<T> &v)
{
    putSet(out, name, v);
}

// Runs before any key is read, so an array or a bare number is reported as a bad row rather than a
// bad field.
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
// A Slot is a plain optional, so show would print "null" both for an absent slot and for one
// holding nullopt. This prints "Value.absent()" and "Value(null)".
template <typename T> QString showSlot(const Slot<T> &v)
{
    return v ? QStringLiteral("Value(") + show(*v) + QLatin1Char(')') : QStringLiteral("Value.absent()");
}

// Builds text such as ValueRow(name: a, value: b). Use f for plain members and s for slots: s
// alone shows whether a slot is absent.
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

// Adds columns in list order and skips unset optionals, so rows can differ in their column sets;
// SqlConnection::insert keeps one statement for each such set. It keys them by the name pointers,
// so names must be string literals.
SqlColumns EntryRow::toColumns() const
{
    SqlColumns c;
    c.reserve(24);
#define VELMORA_ENTRY_PUT(column, member, type, definition) putColumn(c, column, member);
    VELMORA_ENTRY_COLUMNS(VELMORA_ENTRY_PUT)
#undef VELMORA_ENTRY_PUT
    return c;
}

Json EntryRow::toJson() const
{
    Json j = Json::object();
// The key is the member's own name, not the column's, and fromJson uses the same spelling.
// Renaming a member therefore changes the JSON and makes older JSON unreadable.
#define VELMORA_ENTRY_JSON(column, member, type, definition) j[#member] = js(member);
    VELMORA_ENTRY_COLUMNS(VELMORA_ENTRY_JSON)
#undef VELMORA_ENTRY_JSON
    return j;
}

EntryRow EntryRow::fromJson(const Json &j)
{
    static constexpr const char *n = "EntryRow";
    requireObject(j, n);
    EntryRow r;
// Fields are read in list order and the first bad one throws, so no half-filled row reaches the
// caller.
#define VELMORA_ENTRY_READ(column, member, type, definition) r.member = JsonRead<type>::read(j, n, #member);
    VELMORA_ENTRY_COLUMNS(VELMORA_ENTRY_READ)
#undef VELMORA_ENTRY_READ
    return r;
}

// Also marks the copy as read. With an empty path the copy has none, but its toColumns then leaves
// the column out, so an upsert keeps the stored path.
EntryRow EntryRow::copyWithLocalPath(std::optional<QString> path) const
{
    EntryRow r = *this;
    r.localPath = std::move(path);
    r.unread = false;
    return r;
}

QString EntryRow::toString() const
{
    TextForm form("EntryRow");
#define VELMORA_ENTRY_SHOW(column, member, type, definition) form.f(#member, member);
    VELMORA_ENTRY_COLUMNS(VELMORA_ENTRY_SHOW)
#undef VELMORA_ENTRY_SHOW
    return form.done();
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
    // Doubly optional: an unset outer value keeps the key, while an outer value holding nullopt
    // clears it.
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
    // Integers and text convert to SqlValue directly; booleans and the optional key go through
    // sql. Unlike an entry row, an unset key is written as NULL.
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
    // The one field that may be null. An empty draft is "", and null there is refused.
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
    // Braced initializers run left to right, so a bad name is reported before a bad value.
    return ValueRow{reqText(j, n, "name"), reqText(j, n, "value")};
}

QString ValueRow::toString() const
{
    return TextForm("ValueRow").f("name", name).f("value", value).done();
}

// Fills exactly the six slots checkInsert demands. The rest stay absent, so a new row takes the
// table's defaults for them and an upsert leaves them as stored.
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
    // The copy must not carry the source's rowid, or toColumns would write it along with the other
    // columns. An absent value passed in likewise leaves unread unwritten.
    c.rowid.reset();
    return c;
}

SqlColumns EntriesCompanion::toColumns() const
{
    SqlColumns c;
    c.reserve(25);
#define VELMORA_ENTRY_SLOT_PUT(column, member, type, definition) put(c, column, member);
    VELMORA_ENTRY_COLUMNS(VELMORA_ENTRY_SLOT_PUT)
#undef VELMORA_ENTRY_SLOT_PUT
    put(c, "rowid", rowid);
    return c;
}

// Collects every missing slot before throwing, so one error names them all: with just entryKey and
// kind set it lists room_id, user_id, timestamp, sort_id. It tests presence, not values, so an
// empty key passes.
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
    TextForm form("EntriesCompanion");
#define VELMORA_ENTRY_SLOT_SHOW(column, member, type, definition) form.s(#member, member);
    VELMORA_ENTRY_COLUMNS(VELMORA_ENTRY_SLOT_SHOW)
#undef VELMORA_ENTRY_SLOT_SHOW
    return form.s("rowid", rowid).done();
}

// With every slot absent the list is empty, and SqlConnection::update then returns without running
// a statement.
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
    // Has to come before the object test: a discarded value is not an object either, and broken
    // text would pass as none. So "{" throws, while "[1]" parses and gives none.
    if (v.is_discarded())
        throw FormatException(QStringLiteral("Invalid JSON column"));
    if (!v.is_object())
        return std::nullopt;
    return v;
}

} // namespace velmora
