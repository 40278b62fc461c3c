/*
 * Checks and converts the values that arrive in a ChannelValue, and works out window geometry. The
 * functions that take a ChannelValue first pick out the one kind they accept; those for numbers
 * and links then hand the text to their string_view overload, which holds the real rules. A
 * refused number, link or badge comes back as nullopt, while a thumbnail size falls back to its
 * default. The geometry functions count 96 dpi as a scale of 1 and treat a dpi of 0 the same way.
 * No state is kept between calls, so they may be called in any order.
 */
#include "desktop_rules.h"

#include <algorithm>

namespace velmora::runner::core {

namespace {

constexpr std::size_t kMaxUrlBytes = 2048;
constexpr std::size_t kMaxDialChars = 21;
constexpr unsigned kLogicalDpi = 96;

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isAsciiAlpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isHexDigit(char c)
{
    return isAsciiDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isUnreserved(char c)
{
    return isAsciiAlpha(c) || isAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

bool isSubDelimiter(char c)
{
    switch (c) {
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
        return true;
    default:
        return false;
    }
}

// Takes the byte unsigned so that both table indexes stay within 0 to 15: 0xC3 gives "%C3".
void appendEscaped(std::string &out, unsigned char byte)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    out += '%';
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
}

// A host as a URL names it: a registered name or IPv4 address of letters, digits, "-._~" and
// (for an internationalised name) bytes past ASCII, or an IPv6 address in brackets; then, after
// a colon, a port of 1 to 5 digits up to 65535.
bool isPlainAuthority(std::string_view authority)
{
    std::string_view host = authority;
    std::string_view port;
    bool hasPort = false;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        // At least two characters must stand between the brackets: "[::]" closes at index 3 and
        // passes, "[:]" closes at 2 and fails. Only the character set is checked, not the grouping
        // of the address.
        if (close == std::string_view::npos || close < 3)
            return false;
        for (const char c : authority.substr(1, close - 1)) {
            if (!isHexDigit(c) && c != ':' && c != '.')
                return false;
        }
        const std::string_view after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':')
                return false;
            hasPort = true;
            port = after.substr(1);
        }
        host = authority.substr(0, close + 1);
    } else {
        // The split is at the first colon, so a second one lands in the port and fails the digit
        // check.
        const std::size_t colon = authority.find(':');
        if (colon != std::string_view::npos) {
            hasPort = true;
            port = authority.substr(colon + 1);
            host = authority.substr(0, colon);
        }
        for (const char c : host) {
            // This also refuses "@", which keeps user information out, and "%", so a host that is
            // already percent-encoded is not accepted.
            if (!isUnreserved(c) && static_cast<unsigned char>(c) < 0x80)
                return false;
        }
    }
    if (host.empty())
        return false;
    if (hasPort) {
        // The length limit also keeps the sum below small: five digits reach 99999 at most, so
        // `value` cannot overflow before it is compared.
        if (port.empty() || port.size() > 5)
            return false;
        unsigned value = 0;
        for (const char c : port) {
            if (!isAsciiDigit(c))
                return false;
            value = value * 10 + unsigned(c - '0');
        }
        if (value > 65535)
            return false;
    }
    return true;
}

} // namespace

// True for an empty text, and "+" may stand anywhere; dialableNumber adds the length limits.
bool IsDialableNumber(std::string_view text)
{
    for (const char c : text) {
        if (!isAsciiDigit(c) && c != '+')
            return false;
    }
    return true;
}

std::optional<std::string> dialableNumberOf(const ChannelValue &argument)
{
    const std::string *number = argument.get<std::string>();
    return number ? dialableNumber(std::string_view(*number)) : std::nullopt;
}

std::optional<std::string> dialableNumber(std::string_view text)
{
    // Only ASCII passes IsDialableNumber, so bytes count characters here.
    if (text.empty() || text.size() > kMaxDialChars || !IsDialableNumber(text))
        return std::nullopt;
    return std::string(text);
}

std::optional<std::string> openableUrlOf(const ChannelValue &argument)
{
    const std::string *text = argument.get<std::string>();
    if (!text)
        return std::nullopt;
    return openableUrl(std::string_view(*text));
}

std::optional<std::string> openableUrl(std::string_view text)
{
    // The limit applies to the text as given; escaping turns one byte into three, so the result
    // can be longer.
    if (text.size() > kMaxUrlBytes)
        return std::nullopt;
    std::size_t schemeEnd = 0;
    if (text.starts_with("https://"))
        schemeEnd = 8;
    else if (text.starts_with("http://"))
        schemeEnd = 7;
    else
        return std::nullopt;
    // Runs over the whole text before anything is escaped, so a control character or backslash
    // refuses the link instead of being encoded.
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '\\')
            return std::nullopt;
    }
    const std::size_t authorityEnd = std::min(text.find_first_of("/?#", schemeEnd), text.size());
    const std::string_view authority = text.substr(schemeEnd, authorityEnd - schemeEnd);
    if (!isPlainAuthority(authority))
        return std::nullopt;

    // A name past ASCII is percent-encoded as its UTF-8 bytes, as a URL's host may be.
    std::string out(text.substr(0, schemeEnd));
    for (const char c : authority) {
        if (static_cast<unsigned char>(c) >= 0x80)
            appendEscaped(out, static_cast<unsigned char>(c));
        else
            out += c;
    }
    bool inFragment = false;
    for (std::size_t i = authorityEnd; i < text.size(); ++i) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        // An escape that is already complete is kept, so "%20" does not become "%2520". A "%"
        // without two hex digits after it falls through to the last branch and becomes "%25".
        if (c == '%' && i + 2 < text.size() && isHexDigit(text[i + 1]) && isHexDigit(text[i + 2])) {
            out += c;
        } else if (c == '#' && !inFragment) {
            // Only the first "#" starts the fragment; a later one is written as "%23".
            inFragment = true;
            out += c;
        } else if (isUnreserved(c) || isSubDelimiter(c) || c == ':' || c == '@' || c == '/' || c == '?') {
            out += c;
        } else {
            appendEscaped(out, u);
        }
    }
    return out;
}

bool holdsSquareRgba(std::size_t byteCount, std::int64_t edge)
{
    // bytes / 4 >= edge * edge, without the product.
    return edge > 0 && std::uint64_t(byteCount) / 4 / std::uint64_t(edge) >= std::uint64_t(edge);
}

std::optional<BadgePixels> badgePixelsOf(const ChannelValue &argument)
{
    const ChannelValue *pixels = FindMapValue(argument, "pixels");
    const ChannelValue *size = FindMapValue(argument, "size");
    const ChannelBytes *bytes = pixels ? pixels->get<ChannelBytes>() : nullptr;
    const std::int32_t *edge = size ? size->get<std::int32_t>() : nullptr;
    if (!bytes || !edge || !holdsSquareRgba(bytes->size(), *edge))
        return std::nullopt;
    // The pointer leads into the byte list inside `argument`, so the result may be used only while
    // that value lives unchanged.
    return BadgePixels{bytes->data(), *edge};
}

void rgbaToBgra(const std::uint8_t *rgba, std::uint8_t *bgra, std::size_t pixelCount)
{
    for (std::size_t i = 0; i < pixelCount; ++i, rgba += 4, bgra += 4) {
        // Red is saved before its byte is overwritten, so the conversion also works in place, with
        // both pointers the same.
        const std::uint8_t red = rgba[0];
        bgra[0] = rgba[2];
        bgra[1] = rgba[1];
        bgra[2] = red;
        bgra[3] = rgba[3];
    }
}

std::int32_t thumbnailSizeOf(const ChannelValue &argument)
{
    const ChannelValue *size = FindMapValue(argument, "size");
    const std::int32_t *edge = size ? size->get<std::int32_t>() : nullptr;
    // The range is not checked: zero and negative sizes are returned as they came.
    return edge ? *edge : kDefaultThumbnailSize;
}

bool isDriveAbsolutePath(std::string_view utf8)
{
    // The length test comes first because the three index reads depend on it. "C:\a" passes; "C:a"
    // fails, since it is relative to the drive's current directory.
    return utf8.size() >= 3 && isAsciiAlpha(utf8[0]) && utf8[1] == ':' &&
           (utf8[2] == '\\' || utf8[2] == '/') && utf8.find('\0') == std::string_view::npos;
}

int scaleLogical(int logical, unsigned dpi)
{
    // A monitor that reports no DPI is taken at the logical one.
    const double scale = (dpi ? dpi : kLogicalDpi) / double(kLogicalDpi);
    // At 120 dpi the scale is 1.25, so 15 logical units become 18.75 and then 18.
    return static_cast<int>(logical * scale);
}

std::array<double, 4> logicalWorkArea(long left, long top, long right, long bottom, unsigned dpi)
{
    const double scale = (dpi ? dpi : kLogicalDpi) / double(kLogicalDpi);
    // The origin may be negative, as on a monitor left of the primary one: at 144 dpi a left of
    // -1920 becomes -1280.
    return {left / scale, top / scale, (right - left) / scale, (bottom - top) / scale};
}

WindowRect previewPlacement(const WindowRect &main, const WindowRect &workArea, unsigned dpi)
{
    if (!dpi)
        dpi = kLogicalDpi;
    // MulDiv's rounding: to the nearest, halves away from zero (all figures here are positive).
    const auto scaled = [dpi](long logical) { return long((std::int64_t(logical) * dpi + kLogicalDpi / 2) / kLogicalDpi); };
    // Cutting the size to the work area also keeps the clamps below valid, because their upper
    // bound can then not fall under the lower one.
    const long width = std::min(scaled(kPreviewWidth), workArea.width);
    const long height = std::min(scaled(kPreviewHeight), workArea.height);
    const auto inside = [](long value, long low, long high) { return std::max(low, std::min(value, high)); };

    long left = 0;
    if (main.right() + width <= workArea.right())
        left = main.right();
    else if (main.left - width >= workArea.left)
        left = main.left - width;
    else
        left = inside(main.right() - width / 2, workArea.left, workArea.right() - width);
    const long top = inside(main.top + scaled(kPreviewTopOffset), workArea.top, workArea.bottom() - height);
    return WindowRect{left, top, width, height};
}

} // namespace velmora::runner::core
