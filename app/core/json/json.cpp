#include "core/json/json.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace velmora {

namespace {

const Json &nullJson()
{
    static const Json value;
    return value;
}

const Json &emptyObject()
{
    static const Json value = Json::object();
    return value;
}

// Optional white space, optional sign, decimal digits or 0x/0X hex digits, optional white space.
std::int64_t parseIntegerText(const std::string &text)
{
    std::size_t i = 0;
    const std::size_t n = text.size();
    auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (i < n && isSpace(text[i]))
        ++i;
    std::size_t end = n;
    while (end > i && isSpace(text[end - 1]))
        --end;
    if (i >= end)
        return 0;
    bool negative = false;
    if (text[i] == '+' || text[i] == '-') {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (end - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= end)
        return 0;
    std::uint64_t magnitude = 0;
    const char *first = text.data() + i;
    const char *last = text.data() + end;
    auto [ptr, ec] = std::from_chars(first, last, magnitude, base);
    if (ec != std::errc() || ptr != last)
        return 0;
    if (negative) {
        if (magnitude > static_cast<std::uint64_t>(INT64_MAX) + 1)
            return 0;
        return static_cast<std::int64_t>(0 - magnitude);
    }
    if (magnitude > static_cast<std::uint64_t>(INT64_MAX))
        return 0;
    return static_cast<std::int64_t>(magnitude);
}

// The library's own compact form, for what the fast path below leaves to it.
std::string libraryDump(const Json &value)
{
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// True when the text goes out verbatim between quotes: no byte that JSON must escape and
// well-formed UTF-8 (no overlong forms, surrogates or code points above U+10FFFF), which is
// exactly what the library writes unchanged.
bool isPlainText(const std::string &text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const auto *end = p + text.size();
    while (p < end) {
        const unsigned char b = *p;
        if (b < 0x80) {
            if (b < 0x20 || b == '"' || b == '\\')
                return false;
            ++p;
            continue;
        }
        auto cont = [&](std::ptrdiff_t i, unsigned char lo = 0x80, unsigned char hi = 0xBF) {
            return p + i < end && p[i] >= lo && p[i] <= hi;
        };
        if (b >= 0xC2 && b <= 0xDF && cont(1)) {
            p += 2;
        } else if (b >= 0xE0 && b <= 0xEF &&
                   cont(1, b == 0xE0 ? 0xA0 : 0x80, b == 0xED ? 0x9F : 0xBF) && cont(2)) {
            p += 3;
        } else if (b >= 0xF0 && b <= 0xF4 &&
                   cont(1, b == 0xF0 ? 0x90 : 0x80, b == 0xF4 ? 0x8F : 0xBF) && cont(2) && cont(3)) {
            p += 4;
        } else {
            return false;
        }
    }
    return true;
}

void appendText(std::string &out, const std::string &text)
{
    if (isPlainText(text)) {
        out += '"';
        out += text;
        out += '"';
    } else {
        out += libraryDump(Json(text)); // escapes and replacement of bad UTF-8
    }
}

// The library's compact dump re-decodes every byte of every string; request bodies are
// mostly plain text, so strings without anything to escape are copied as they are.
void appendCompact(std::string &out, const Json &value)
{
    switch (value.type()) {
    case Json::value_t::object: {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first)
                out += ',';
            first = false;
            appendText(out, it.key());
            out += ':';
            appendCompact(out, it.value());
        }
        out += '}';
        break;
    }
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &item : value) {
            if (!first)
                out += ',';
            first = false;
            appendCompact(out, item);
        }
        out += ']';
        break;
    }
    case Json::value_t::string:
        appendText(out, value.get_ref<const std::string &>());
        break;
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: {
        char digits[24];
        const auto [end, ec] = value.is_number_unsigned()
                                   ? std::to_chars(digits, digits + sizeof digits, value.get<std::uint64_t>())
                                   : std::to_chars(digits, digits + sizeof digits, value.get<std::int64_t>());
        out.append(digits, end);
        break;
    }
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        break;
    case Json::value_t::null:
        out += "null";
        break;
    default: // floating point, binary, discarded: the library's own forms
        out += libraryDump(value);
        break;
    }
}

// Copying, printing and comparing a value recurse once per level of nesting, so text
// from outside that nests without bound would overflow the stack. Nothing we read nests
// anywhere near this deep.
constexpr int kMaxDepth = 256;

template <typename It> bool nestsWithinLimit(It first, It last)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (; first != last; ++first) {
        const char c = *first;
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth)
                return false;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return true;
}

// Builds the very value the library's own parser builds, without its cost: the library
// inserts each member into its ordered map as the key is read, and a map that grows copies
// (its keys being const, it cannot move) every member read so far, so the fifth key of a
// sync page copied the whole list of messages before it. Here an object's members are
// gathered first and its map is built once at its final size. A repeated key keeps its
// first place and takes the last value, as in the library.
class DomBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    Json result;

    bool null() { return put(Json(nullptr)); }
    bool boolean(bool value) { return put(Json(value)); }
    bool number_integer(number_integer_t value) { return put(Json(value)); }
    bool number_unsigned(number_unsigned_t value) { return put(Json(value)); }
    bool number_float(number_float_t value, const string_t &) { return put(Json(value)); }
    bool string(string_t &value) { return put(Json(std::move(value))); }
    bool binary(binary_t &value) { return put(Json::binary(std::move(value))); }

    bool start_object(std::size_t)
    {
        m_open.push_back(Open{true, {}, {}, 0});
        return true;
    }
    bool key(string_t &name)
    {
        Open &object = m_open.back();
        const auto same = std::find_if(object.members.begin(), object.members.end(),
                                       [&](const auto &member) { return member.first == name; });
        if (same != object.members.end()) {
            object.slot = static_cast<std::size_t>(same - object.members.begin());
        } else {
            object.slot = object.members.size();
            object.members.emplace_back(std::move(name), Json());
        }
        return true;
    }
    bool end_object()
    {
        Json value(Json::value_t::object);
        auto &map = value.get_ref<Json::object_t &>();
        map.reserve(m_open.back().members.size());
        for (auto &[name, member] : m_open.back().members)
            map.emplace_back(std::move(name), std::move(member));
        m_open.pop_back();
        return put(std::move(value));
    }
    bool start_array(std::size_t)
    {
        m_open.push_back(Open{false, {}, {}, 0});
        return true;
    }
    bool end_array()
    {
        Json value(Json::value_t::array);
        value.get_ref<Json::array_t &>() = std::move(m_open.back().items);
        m_open.pop_back();
        return put(std::move(value));
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) { return false; }

private:
    struct Open {
        bool object;
        std::vector<std::pair<std::string, Json>> members;
        std::vector<Json> items;
        std::size_t slot;
    };

    bool put(Json value)
    {
        if (m_open.empty())
            result = std::move(value);
        else if (m_open.back().object)
            m_open.back().members[m_open.back().slot].second = std::move(value);
        else
            m_open.back().items.push_back(std::move(value));
        return true;
    }

    std::vector<Open> m_open;
};

template <typename It> Json parseText(It first, It last)
{
    if (!nestsWithinLimit(first, last))
        return Json(Json::value_t::discarded);
    DomBuilder builder;
    if (!Json::sax_parse(first, last, &builder))
        return Json(Json::value_t::discarded);
    return std::move(builder.result);
}

} // namespace

std::string compactJson(const Json &value)
{
    std::string out;
    appendCompact(out, value);
    return out;
}

QString compactJsonText(const Json &value)
{
    return QString::fromStdString(compactJson(value));
}

std::int64_t jsonInt(const Json &value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(u);
        }
        return value.get<std::int64_t>();
    }
    if (value.is_string())
        return parseIntegerText(value.get_ref<const std::string &>());
    // Other values go through their text form ("null", "true", "3.5", ...), none of which
    // is an integer; an object or list never is either.
    return 0;
}

QString jsonText(const Json &value)
{
    if (value.is_null() || value.is_discarded())
        return {};
    if (value.is_string())
        return QString::fromStdString(value.get_ref<const std::string &>());
    return compactJsonText(value);
}

std::vector<Json> jsonMaps(const Json &value)
{
    std::vector<Json> out;
    if (!value.is_array())
        return out;
    for (const auto &item : value) {
        if (item.is_object())
            out.push_back(item);
    }
    return out;
}

Json parseJson(const std::string &text)
{
    return parseText(text.data(), text.data() + text.size());
}

Json parseJson(const QByteArray &text)
{
    return parseText(text.constBegin(), text.constEnd());
}

Json parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

const Json &jsonObjectOrEmpty(const Json &value)
{
    return value.is_object() ? value : emptyObject();
}

const Json &jsonField(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullJson();
    auto it = object.find(key);
    return it == object.end() ? nullJson() : *it;
}

} // namespace velmora
