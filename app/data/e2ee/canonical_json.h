#pragma once

// The one JSON form that envelope signatures cover: object keys sorted by UTF-16 code
// units, no white space, strings escaping only the quote, the backslash and control
// characters, and no floating-point numbers anywhere. Both functions are pure and take
// outside input, so they never trust what they are given.

#include "core/json/json.h"

#include <string>
#include <string_view>

namespace velmora {

// Parses JSON text strictly: valid UTF-8 only, no duplicate object keys, no lone
// surrogate escapes, no trailing content, integers within 64 bits, at most
// kStrictJsonDepth nested arrays and objects. A float (a fraction or an exponent) or an
// integer out of range fails with the format error "Noncanonical encrypted payload";
// any other fault with "Malformed encrypted payload".
Json parseStrictJson(std::string_view text);

inline constexpr int kStrictJsonDepth = 128;

// The canonical bytes of a value. Fails with "Noncanonical encrypted payload" for
// floats, integers beyond 64 bits, texts that are not valid UTF-8 and binary values.
// `omitKey`, when given, leaves that key out of the top-level object.
std::string canonicalJson(const Json &value, std::string_view omitKey = {});

// Where a member's value lies in canonical bytes: its canonical form is out.substr(offset, size).
struct CanonicalSpan {
    std::size_t offset = 0;
    std::size_t size = 0;
};

// canonicalJson(value, omitKey) appended to `out`, noting where the value of the
// top-level member `spanKey` lies in `out` (size 0 when there is none).
void appendCanonicalJson(std::string &out, const Json &value, std::string_view omitKey, std::string_view spanKey,
                         CanonicalSpan &span);

// Whether key a sorts before key b by UTF-16 code units (both valid UTF-8).
bool utf16Less(std::string_view a, std::string_view b);

} // namespace velmora
