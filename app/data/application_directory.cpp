/*
 * Turns the service's JSON into an ApplicationDirectory and answers questions about it. fromJson
 * checks the envelope and then each entry, and builds the object once the whole document has
 * passed, so one bad entry rejects everything. The accessors then read straight from the stored
 * JSON; nothing is cached or indexed.
 */
#include "data/application_directory.h"

#include "core/api/format_exception.h"
#include "core/format/format.h"

#include <QSet>

namespace velmora {

namespace {

// A positive integer id given as a number or as a text that parses as one.
bool validId(const Json &id)
{
    // Text that intOrNull cannot turn into a number becomes 0 here and fails the lower bound, as 0
    // and negative ids do.
    return (id.is_number_integer() || id.is_string()) && intOrNull(id).value_or(0) >= 1;
}

} // namespace

ApplicationDirectory ApplicationDirectory::fromJson(const Json &value)
{
    if (!value.is_object() || !jsonField(value, "enabled").is_boolean() ||
        !jsonField(value, "verified").is_boolean() || !jsonField(value, "following").is_array())
        throw FormatException(QStringLiteral("Invalid application directory"));
    // Ids are compared by their jsonText form, so two entries whose ids give the same text count
    // as a repeat.
    QSet<QString> seen;
    for (const Json &item : jsonField(value, "following")) {
        const Json &publicId = jsonField(item, "public_id");
        const Json &following = jsonField(item, "following");
        // The order matters: get_ref and get throw on a value of another type, so each type test
        // has to stand before the read it guards.
        const bool ok = item.is_object() && validId(jsonField(item, "id")) && publicId.is_string() &&
                        !publicId.get_ref<const std::string &>().empty() &&
                        jsonField(item, "name").is_string() && jsonField(item, "menu").is_array() &&
                        following.is_boolean() && following.get<bool>();
        if (!ok)
            throw FormatException(QStringLiteral("Invalid followed application"));
        const QString id = jsonText(jsonField(item, "id"));
        if (seen.contains(id))
            throw FormatException(QStringLiteral("Invalid followed application"));
        seen.insert(id);
    }
    return ApplicationDirectory(value);
}

bool ApplicationDirectory::enabled() const
{
    const Json &enabled = jsonField(m_json, "enabled");
    return enabled.is_boolean() && enabled.get<bool>();
}

std::vector<Json> ApplicationDirectory::following() const
{
    return jsonMaps(jsonField(m_json, "following"));
}

std::optional<Json> ApplicationDirectory::followed(const QString &publicId) const
{
    // following() returns a new vector on each call; the loop keeps it alive, and the caller
    // receives its own copy of the item rather than a reference into it.
    for (const Json &item : following())
        if (jsonText(jsonField(item, "public_id")) == publicId)
            return item;
    return std::nullopt;
}

} // namespace velmora
