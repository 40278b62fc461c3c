// parseJson and the lenient readers over any text: parsing never throws, reads what the
// library's own parser reads, what parses prints back to the same value, and the readers give a value of their type for every
// member of every object and list.
#include "core/json/json.h"
#include "fuzz_support.h"

#include <QString>

using namespace velmora;

namespace {

void readLeniently(const Json &value, int depth)
{
    const std::int64_t number = jsonInt(value);
    if (value.is_number_integer() && !value.is_number_unsigned())
        FUZZ_CHECK(number == value.get<std::int64_t>());
    const QString text = jsonText(value);
    if (value.is_string())
        FUZZ_CHECK(text == QString::fromStdString(value.get<std::string>()));
    if (value.is_null())
        FUZZ_CHECK(text.isEmpty());
    const std::vector<Json> maps = jsonMaps(value);
    for (const Json &map : maps)
        FUZZ_CHECK(map.is_object());
    if (!value.is_array())
        FUZZ_CHECK(maps.empty());
    FUZZ_CHECK(jsonObjectOrEmpty(value).is_object());
    if (!value.is_object())
        FUZZ_CHECK(jsonField(value, "code").is_null());
    if (depth > 64 || !value.is_structured())
        return;
    for (const Json &member : value)
        readLeniently(member, depth + 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const Json value = parseJson(bytes);
    // The same text through the other two entry points gives the same verdict; a QString
    // is only equal when the bytes were valid UTF-8.
    FUZZ_CHECK(parseJson(bytes.toStdString()).is_discarded() == value.is_discarded());
    // Exactly the library's own reading: members, their order, repeated keys, numbers.
    const Json library = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    FUZZ_CHECK(value.is_discarded() ? library.is_discarded() || bytes.count('[') + bytes.count('{') > 256
                                    : library == value && library.dump() == value.dump());
    const QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() == bytes)
        FUZZ_CHECK(parseJson(text) == value || value.is_discarded());
    if (value.is_discarded())
        return 0;
    const std::string printed = compactJson(value);
    const Json again = parseJson(printed);
    FUZZ_CHECK(!again.is_discarded());
    FUZZ_CHECK(again == value);
    FUZZ_CHECK(compactJson(again) == printed);
    readLeniently(value, 0);
    return 0;
}
