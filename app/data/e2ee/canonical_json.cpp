/*
 * Reads JSON text under strict rules and writes JSON values in one fixed byte form, so that equal
 * content gives equal bytes to sign. Parsing runs a recursive descent with a single cursor over
 * the text; writing walks the value recursively and appends to one string, sorting object members
 * on the way. Both directions share the same UTF-8 check and the same limits on integers. Faults
 * end in one of two format errors, one for numbers or values that have no canonical form and one
 * for text that is not acceptable JSON.
 */
#include "data/e2ee/canonical_json.h"

#include "core/api/format_exception.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <vector>

namespace velmora {

namespace {

[[noreturn]] void noncanonical()
{
    throw FormatException(QStringLiteral("Noncanonical encrypted payload"));
}

[[noreturn]] void malformedJson()
{
    throw FormatException(QStringLiteral("Malformed encrypted payload"));
}

// Length of the valid UTF-8 sequence at s[i] (shortest form, no surrogates, at most
// U+10FFFF), or 0 when it is not one.
std::size_t utf8SequenceAt(std::string_view s, std::size_t i)
{
    // char may be signed, so bytes are compared as unsigned; otherwise 0x80 and above could look
    // negative.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char b0 = byte(i);
    if (b0 < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    // C0 and C1 are left out because they could only start an overlong form of a character below
    // U+0080.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        // E0 needs a second byte from A0, as E0 A0 80 is U+0800 and anything lower fits in two
        // bytes. ED stops at 9F, as ED 9F BF is U+D7FF, the last character before the surrogates.
        if (b0 == 0xE0)
            low = 0xA0;
        else if (b0 == 0xED)
            high = 0x9F; // no surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        // F0 90 80 80 is U+10000, the first character that needs four bytes, and F4 8F BF BF is
        // U+10FFFF, the last one there is.
        if (b0 == 0xF0)
            low = 0x90;
        else if (b0 == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid; this check must precede the reads
    // below.
    if (i + length > s.size())
        return 0;
    if (byte(i + 1) < low || byte(i + 1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

// Expects a code point that is no surrogate; parseString has joined or refused those before
// calling.
void appendUtf8(std::string &out, std::uint32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        // For example U+20AC: the top 4 bits give E2, the middle 6 give 82 and the low 6 give AC.
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Each parse method starts on the first character of its item and leaves m_pos just behind the
// last one. m_pos never passes the end of the text. The text is only viewed, so it must outlive
// the parser.
class StrictParser {
public:
    explicit StrictParser(std::string_view text) : m_text(text) {}

    Json parseDocument()
    {
        skipSpace();
        Json value = parseValue(0);
        skipSpace();
        // Compares positions rather than testing peek(), so a real NUL byte after the value also
        // counts as trailing content.
        if (m_pos != m_text.size())
            malformedJson();
        return value;
    }

private:
    bool atEnd() const { return m_pos >= m_text.size(); }
    // The NUL returned at the end matches no JSON token, so truncated input falls into the same
    // error branches as a wrong character.
    char peek() const { return atEnd() ? '\0' : m_text[m_pos]; }

    void skipSpace()
    {
        while (!atEnd()) {
            const char c = m_text[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    void expect(char c)
    {
        if (peek() != c)
            malformedJson();
        ++m_pos;
    }

    void expectWord(std::string_view word)
    {
        // substr clips at the end of the text, so a cut-off word such as "tru" simply compares
        // unequal. For "truex" the word passes and the caller fails on the x.
        if (m_text.substr(m_pos, word.size()) != word)
            malformedJson();
        m_pos += word.size();
    }

    // depth is the number of containers already open around this value, 0 for the document itself.
    Json parseValue(int depth)
    {
        switch (peek()) {
        case '{':
            return parseObject(depth + 1);
        case '[':
            return parseArray(depth + 1);
        case '"':
            return Json(parseString());
        case 't':
            expectWord("true");
            return Json(true);
        case 'f':
            expectWord("false");
            return Json(false);
        case 'n':
            expectWord("null");
            return Json(nullptr);
        // Any other character ends up here, and parseNumber refuses it unless it is a minus or a
        // digit.
        default:
            return parseNumber();
        }
    }

    Json parseObject(int depth)
    {
        // Bounds the recursion, and with it the stack used by nested input: the 128th level is
        // accepted, the 129th refused.
        if (depth > kStrictJsonDepth)
            malformedJson();
        expect('{');
        std::vector<std::pair<std::string, Json>> members;
        skipSpace();
        if (peek() == '}') {
            ++m_pos;
            return Json::object();
        }
        for (;;) {
            skipSpace();
            // Also refuses a trailing comma: in {"a":1,} the brace stands where a key must start.
            if (peek() != '"')
                malformedJson();
            std::string key = parseString();
            skipSpace();
            expect(':');
            skipSpace();
            Json value = parseValue(depth);
            members.emplace_back(std::move(key), std::move(value));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            expect('}');
            break;
        }
        // Duplicates make the signed view ambiguous; sorting finds them without the
        // object's quadratic lookup.
        std::vector<std::string_view> keys;
        // The views point into the key strings of members, so members must not change until the
        // duplicate check is done.
        keys.reserve(members.size());
        for (const auto &member : members)
            keys.emplace_back(member.first);
        // Keys are compared after unescaping, so one written plainly and one written with escapes
        // count as duplicates when they spell the same text.
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end())
            malformedJson();
        Json object = Json::object();
        // Appending to the underlying container skips the search for an existing key, which is
        // allowed only because the keys are known to be distinct here. Members keep the order of
        // the text.
        auto &container = static_cast<Json::object_t::Container &>(object.get_ref<Json::object_t &>());
        container.reserve(members.size());
        for (auto &member : members)
            container.emplace_back(std::move(member.first), std::move(member.second));
        return object;
    }

    Json parseArray(int depth)
    {
        if (depth > kStrictJsonDepth)
            malformedJson();
        expect('[');
        Json array = Json::array();
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            return array;
        }
        for (;;) {
            skipSpace();
            // After a comma a value is required, so [1,] fails here on the closing bracket.
            array.push_back(parseValue(depth));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            expect(']');
            return array;
        }
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    Json parseNumber()
    {
        const bool negative = peek() == '-';
        if (negative)
            ++m_pos;
        if (!isDigit(peek()))
            malformedJson();
        const std::size_t start = m_pos;
        // A leading zero ends the integer part. In 01 the cursor stops on the 1, which the caller
        // then refuses as unexpected.
        if (peek() == '0') {
            ++m_pos;
        } else {
            while (isDigit(peek()))
                ++m_pos;
        }
        const std::string_view digits = m_text.substr(start, m_pos - start);
        bool fractional = false;
        if (peek() == '.') {
            ++m_pos;
            if (!isDigit(peek()))
                malformedJson();
            while (isDigit(peek()))
                ++m_pos;
            fractional = true;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!isDigit(peek()))
                malformedJson();
            while (isDigit(peek()))
                ++m_pos;
            fractional = true;
        }
        // Decided only after the whole number was read, so 1.0 and 1e2 report a noncanonical
        // number while a broken one such as 1.x reports malformed text.
        if (fractional)
            noncanonical();
        std::uint64_t magnitude = 0;
        // The negative range reaches one further: 9223372036854775808 is allowed after a minus,
        // but only up to 9223372036854775807 without one.
        const std::uint64_t limit =
            negative ? std::uint64_t(1) << 63 : std::uint64_t(std::numeric_limits<std::int64_t>::max());
        for (const char c : digits) {
            const auto digit = std::uint64_t(c - '0');
            // Tests before multiplying, so magnitude cannot overflow. With magnitude
            // 922337203685477580 and the positive limit, digit 7 gives the bound
            // 922337203685477580 and passes, while digit 8 gives 922337203685477579 and is
            // refused.
            if (magnitude > (limit - digit) / 10)
                noncanonical();
            magnitude = magnitude * 10 + digit;
        }
        if (!negative)
            return Json(static_cast<std::int64_t>(magnitude));
        // The smallest value has no positive counterpart in 64 bits, so it cannot be made by
        // negating. A plain -0 takes the last return and becomes 0.
        if (magnitude == (std::uint64_t(1) << 63))
            return Json(std::numeric_limits<std::int64_t>::min());
        return Json(-static_cast<std::int64_t>(magnitude));
    }

    std::uint32_t parseHex4()
    {
        if (m_pos + 4 > m_text.size())
            malformedJson();
        std::uint32_t value = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = m_text[m_pos++];
            value <<= 4;
            if (c >= '0' && c <= '9')
                value |= std::uint32_t(c - '0');
            else if (c >= 'a' && c <= 'f')
                value |= std::uint32_t(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                value |= std::uint32_t(c - 'A' + 10);
            else
                malformedJson();
        }
        return value;
    }

    std::string parseString()
    {
        expect('"');
        std::string out;
        for (;;) {
            if (atEnd())
                malformedJson();
            // Copy the plain run in one go.
            std::size_t run = m_pos;
            while (run < m_text.size()) {
                const auto c = static_cast<unsigned char>(m_text[run]);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                    break;
                ++run;
            }
            out.append(m_text.data() + m_pos, run - m_pos);
            m_pos = run;
            if (atEnd())
                malformedJson();
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                ++m_pos;
                return out;
            }
            // Control characters must be escaped in the text; raw ones are an error.
            if (c < 0x20)
                malformedJson();
            if (c >= 0x80) {
                const std::size_t length = utf8SequenceAt(m_text, m_pos);
                if (length == 0)
                    malformedJson();
                // The sequence is copied as a whole, with no change to its bytes.
                out.append(m_text.data() + m_pos, length);
                m_pos += length;
                continue;
            }
            ++m_pos; // backslash
            if (atEnd())
                malformedJson();
            const char e = m_text[m_pos++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                std::uint32_t cp = parseHex4();
                // A low surrogate is valid only as the second half of a pair, which is consumed
                // below.
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    malformedJson();
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (m_text.substr(m_pos, 2) != "\\u")
                        malformedJson();
                    m_pos += 2;
                    const std::uint32_t low = parseHex4();
                    if (low < 0xDC00 || low > 0xDFFF)
                        malformedJson();
                    // Each half carries 10 bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 =
                    // U+1F600.
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(out, cp);
                break;
            }
            default:
                malformedJson();
            }
        }
    }

    std::string_view m_text;
    std::size_t m_pos = 0;
};

// Writes text between quotes, copying runs that need no escape in one go. A slash, the character
// 0x7F and valid UTF-8 stay as they are, so every string has just one written form.
void writeString(std::string &out, std::string_view text)
{
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size()) {
            const auto c = static_cast<unsigned char>(text[run]);
            if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80)
                break;
            ++run;
        }
        out.append(text.data() + i, run - i);
        i = run;
        if (i == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            const std::size_t length = utf8SequenceAt(text, i);
            // Values can also be built in code and not by the parser, so the UTF-8 is checked
            // again here.
            if (length == 0)
                noncanonical();
            out.append(text.data() + i, length);
            i += length;
            continue;
        }
        ++i;
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\r':
            out += "\\r";
            break;
        // Only control characters without a short escape get here. They are below 0x20, so two hex
        // digits are enough; 0x1F ends as 001f, with lower-case digits.
        default:
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
        }
    }
    out += '"';
}

void writeInteger(std::string &out, std::int64_t value)
{
    // The longest 64-bit value has 20 characters with its sign, so to_chars always has room.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    out.append(buffer, result.ptr);
}

// omitKey, spanKey and span act on the outermost object only: the recursive calls pass an empty
// key and no span, so a nested member with the same name is written normally.
void writeValue(std::string &out, const Json &value, std::string_view omitKey, std::string_view spanKey = {},
                CanonicalSpan *span = nullptr)
{
    switch (value.type()) {
    case Json::value_t::null:
        out += "null";
        return;
    case Json::value_t::boolean:
        out += value.get<bool>() ? "true" : "false";
        return;
    case Json::value_t::number_integer:
        writeInteger(out, value.get<std::int64_t>());
        return;
    case Json::value_t::number_unsigned: {
        const auto unsignedValue = value.get<std::uint64_t>();
        // An unsigned number within the signed range gives the same bytes as the signed one; a
        // larger one could not be read back by parseStrictJson.
        if (unsignedValue > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
            noncanonical();
        writeInteger(out, static_cast<std::int64_t>(unsignedValue));
        return;
    }
    case Json::value_t::string:
        writeString(out, value.get_ref<const std::string &>());
        return;
    case Json::value_t::array: {
        out += '[';
        bool first = true;
        for (const Json &element : value) {
            if (!first)
                out += ',';
            first = false;
            writeValue(out, element, {});
        }
        out += ']';
        return;
    }
    case Json::value_t::object: {
        const auto &members = value.get_ref<const Json::object_t &>();
        std::vector<const Json::object_t::value_type *> sorted;
        sorted.reserve(members.size());
        for (const auto &member : members) {
            // An empty omitKey means that nothing is left out.
            if (!omitKey.empty() && member.first == omitKey)
                continue;
            sorted.push_back(&member);
        }
        // Sorts pointers, so the members are neither copied nor moved.
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto *a, const auto *b) { return utf16Less(a->first, b->first); });
        out += '{';
        bool first = true;
        for (const auto *member : sorted) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, member->first);
            out += ':';
            // Taken after the colon, so the span covers the value alone. In {"a":12,"b":[3]}
            // written to an empty string, b lies at offset 12 with size 3.
            const std::size_t begin = out.size();
            writeValue(out, member->second, {});
            if (span && member->first == spanKey)
                *span = CanonicalSpan{begin, out.size() - begin};
        }
        out += '}';
        return;
    }
    default: // floats, binary values, discarded parse results
        noncanonical();
    }
}

} // namespace

Json parseStrictJson(std::string_view text)
{
    return StrictParser(text).parseDocument();
}

std::string canonicalJson(const Json &value, std::string_view omitKey)
{
    std::string out;
    out.reserve(256);
    writeValue(out, value, omitKey);
    return out;
}

void appendCanonicalJson(std::string &out, const Json &value, std::string_view omitKey, std::string_view spanKey,
                         CanonicalSpan &span)
{
    // Cleared first, so a missing member leaves size 0 and not the result of an earlier call.
    // Offsets count from the start of out, including text that was there before.
    span = {};
    writeValue(out, value, omitKey, spanKey, &span);
}

bool utf16Less(std::string_view a, std::string_view b)
{
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    // One key is a prefix of the other, or they are equal: "ab" sorts before "abc", and equal keys
    // give false, as std::sort requires.
    if (mismatch.first == a.end())
        return mismatch.second != b.end();
    if (mismatch.second == b.end())
        return false;
    const auto x = static_cast<unsigned char>(*mismatch.first);
    const auto y = static_cast<unsigned char>(*mismatch.second);
    // UTF-8 byte order is code point order. UTF-16 differs only where a character above
    // U+FFFF (lead byte F0-F4, a surrogate pair) meets one in U+E000-U+FFFF (lead EE, EF):
    // the surrogate sorts first. A mismatch inside a sequence shares its lead byte.
    if (x >= 0xF0 && (y == 0xEE || y == 0xEF))
        return true;
    // The same rule with the sides swapped. U+1F600 starts with F0 and U+FF01 with EF, so bytes
    // alone would put U+FF01 first, but in UTF-16 D83D comes before FF01.
    if (y >= 0xF0 && (x == 0xEE || x == 0xEF))
        return false;
    return x < y;
}

} // namespace velmora
