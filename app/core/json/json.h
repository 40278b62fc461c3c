#pragma once

#include <QString>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace velmora {

// Insertion order matters on the wire (signing strings, request bodies), and 64-bit
// integers must stay exact: hence ordered_json everywhere.
using Json = nlohmann::ordered_json;

// Lenient readers: never throw, whatever the value.
std::int64_t jsonInt(const Json &value);
QString jsonText(const Json &value);
std::vector<Json> jsonMaps(const Json &value);

// Compact JSON text in insertion order, non-ASCII written as UTF-8 (no \u escapes).
// Invalid UTF-8 in strings is replaced rather than throwing.
std::string compactJson(const Json &value);
QString compactJsonText(const Json &value);

// Parses JSON text; returns a discarded value (is_discarded()) on failure instead of throwing.
Json parseJson(const std::string &text);
Json parseJson(const QByteArray &text);
Json parseJson(const QString &text);

// Conversions between Qt strings and JSON strings.
inline Json toJson(const QString &text)
{
    return Json(text.toStdString());
}
inline QString toQString(const std::string &text)
{
    return QString::fromStdString(text);
}

// A JSON object, or an empty object when the value is not one.
const Json &jsonObjectOrEmpty(const Json &value);
// Member lookup that never throws: null when absent or when the value is not an object.
const Json &jsonField(const Json &object, const char *key);

} // namespace velmora
