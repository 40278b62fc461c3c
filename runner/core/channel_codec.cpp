/*
 * Turns channel values, method calls and replies into bytes and back. Writer appends to one buffer
 * and recurses into lists and maps; Reader moves a single position through a borrowed span and
 * gives nullopt as soon as something is short or malformed. Each public encoder writes its parts
 * in a fixed order, and its decoder reads them in that order and then requires the input to be
 * used up. UTF-8 is checked on decoding, not on encoding.
 */
#include "channel_codec.h"

#include <bit>
#include <cstring>

namespace velmora::runner::core {

namespace {

// These numbers are part of the byte format, so changing one makes the two ends misread each
// other.
enum Tag : std::uint8_t {
    kNull = 0,
    kFalse = 1,
    kTrue = 2,
    kInt32 = 3,
    kInt64 = 4,
    kDouble = 5,
    kString = 6,
    kBytes = 7,
    kList = 8,
    kMap = 9,
};

// Numbered apart from Tag: 0 and 1 at the start of a reply tell the outcome, while inside a value
// they mean null and false.
enum ReplyTag : std::uint8_t { kSuccess = 0, kError = 1 };

// Collects one message. take() moves the buffer out, so a Writer is used for a single message and
// then dropped.
class Writer {
public:
    void byte(std::uint8_t b) { m_out.push_back(b); }
    void u32(std::uint32_t v) { little(v, 4); }
    void u64(std::uint64_t v) { little(v, 8); }
    void raw(const void *data, std::size_t size)
    {
        const auto *p = static_cast<const std::uint8_t *>(data);
        m_out.insert(m_out.end(), p, p + size);
    }
    void text(std::string_view s)
    {
        u32(static_cast<std::uint32_t>(s.size()));
        raw(s.data(), s.size());
    }

    void value(const ChannelValue &v)
    {
        // std::visit picks the overload by the type held, so equal numbers of different width stay
        // distinct: 5 as an int32 is 03 05 00 00 00, as an int64 it is tag 4 and eight bytes.
        struct Visit {
            Writer &w;
            void operator()(std::monostate) const { w.byte(kNull); }
            void operator()(bool b) const { w.byte(b ? kTrue : kFalse); }
            void operator()(std::int32_t i) const
            {
                w.byte(kInt32);
                // The cast to unsigned keeps the two's complement bits, so -2 is written as FE FF
                // FF FF and the reader's cast brings it back.
                w.u32(static_cast<std::uint32_t>(i));
            }
            void operator()(std::int64_t i) const
            {
                w.byte(kInt64);
                w.u64(static_cast<std::uint64_t>(i));
            }
            void operator()(double d) const
            {
                w.byte(kDouble);
                // Copies the bit pattern, so negative zero and NaN survive the round trip.
                w.u64(std::bit_cast<std::uint64_t>(d));
            }
            void operator()(const std::string &s) const
            {
                w.byte(kString);
                w.text(s);
            }
            void operator()(const ChannelBytes &b) const
            {
                w.byte(kBytes);
                w.u32(static_cast<std::uint32_t>(b.size()));
                w.raw(b.data(), b.size());
            }
            void operator()(const ChannelList &list) const
            {
                w.byte(kList);
                w.u32(static_cast<std::uint32_t>(list.size()));
                for (const ChannelValue &item : list)
                    w.value(item);
            }
            void operator()(const ChannelMap &map) const
            {
                w.byte(kMap);
                w.u32(static_cast<std::uint32_t>(map.size()));
                // The map's own key order becomes the order on the wire, which Reader::map insists
                // on.
                for (const auto &[key, item] : map) {
                    w.text(key);
                    w.value(item);
                }
            }
        };
        std::visit(Visit{*this}, v.storage());
    }

    ChannelBytes take() { return std::move(m_out); }

private:
    // Lowest byte first, whatever the machine's own order: 258 in four bytes is 02 01 00 00.
    void little(std::uint64_t v, int count)
    {
        for (int i = 0; i < count; ++i)
            m_out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }

    ChannelBytes m_out;
};

// Keeps m_at at or below m_bytes.size(), so left() cannot wrap around; every advance follows a
// length check. A failed read may leave the position partway through a value, so callers must give
// up then and not try again. The span is not copied and has to outlive the Reader.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t left() const { return m_bytes.size() - m_at; }
    bool atEnd() const { return m_at == m_bytes.size(); }

    std::optional<std::uint8_t> byte()
    {
        if (left() < 1)
            return std::nullopt;
        return m_bytes[m_at++];
    }
    std::optional<std::uint64_t> little(int count)
    {
        if (left() < std::size_t(count))
            return std::nullopt;
        std::uint64_t v = 0;
        // Widened first, because the shift reaches 56 bits for an eight-byte number.
        for (int i = 0; i < count; ++i)
            v |= std::uint64_t(m_bytes[m_at + i]) << (8 * i);
        m_at += count;
        return v;
    }
    // A length prefix and then that many bytes, refused when fewer are left.
    std::optional<std::span<const std::uint8_t>> chunk()
    {
        const auto length = little(4);
        // Compares with what is left instead of adding to m_at: a prefix of 10 with 4 bytes
        // remaining stops here.
        if (!length || *length > left())
            return std::nullopt;
        const auto out = m_bytes.subspan(m_at, std::size_t(*length));
        m_at += std::size_t(*length);
        return out;
    }
    std::optional<std::string> text()
    {
        const auto bytes = chunk();
        if (!bytes)
            return std::nullopt;
        std::string s(reinterpret_cast<const char *>(bytes->data()), bytes->size());
        if (!isValidUtf8(s))
            return std::nullopt;
        return s;
    }

    // `depth` is the number of lists and maps around this value. Only list() and map() raise it,
    // calling back here for their contents.
    std::optional<ChannelValue> value(int depth)
    {
        const auto tag = byte();
        if (!tag)
            return std::nullopt;
        switch (*tag) {
        case kNull:
            return ChannelValue();
        case kFalse:
            return ChannelValue(false);
        case kTrue:
            return ChannelValue(true);
        case kInt32: {
            const auto v = little(4);
            if (!v)
                return std::nullopt;
            return ChannelValue(static_cast<std::int32_t>(static_cast<std::uint32_t>(*v)));
        }
        case kInt64: {
            const auto v = little(8);
            if (!v)
                return std::nullopt;
            return ChannelValue(static_cast<std::int64_t>(*v));
        }
        case kDouble: {
            const auto v = little(8);
            if (!v)
                return std::nullopt;
            return ChannelValue(std::bit_cast<double>(*v));
        }
        case kString: {
            auto s = text();
            if (!s)
                return std::nullopt;
            return ChannelValue(std::move(*s));
        }
        case kBytes: {
            const auto bytes = chunk();
            if (!bytes)
                return std::nullopt;
            // Copies the bytes, so the decoded value does not depend on the input buffer.
            return ChannelValue(ChannelBytes(bytes->begin(), bytes->end()));
        }
        case kList:
            return list(depth);
        case kMap:
            return map(depth);
        default:
            return std::nullopt;
        }
    }

private:
    std::optional<ChannelValue> list(int depth)
    {
        // The outermost container has depth 0, so 64 may be nested and the 65th is refused, while
        // a scalar inside the 64th is still read. This bounds the recursion on hostile or damaged
        // input.
        if (depth >= ChannelCodec::kMaxDepth)
            return std::nullopt;
        const auto count = little(4);
        // Every value takes at least its tag byte.
        if (!count || *count > left())
            return std::nullopt;
        ChannelList items;
        // The count is at most the number of bytes left, so a short message cannot ask for a huge
        // reservation.
        items.reserve(std::size_t(*count));
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto item = value(depth + 1);
            if (!item)
                return std::nullopt;
            items.push_back(std::move(*item));
        }
        return ChannelValue(std::move(items));
    }

    std::optional<ChannelValue> map(int depth)
    {
        if (depth >= ChannelCodec::kMaxDepth)
            return std::nullopt;
        // An entry needs 4 bytes of key length and 1 of tag, so 12 remaining bytes allow a count
        // of at most 2.
        const auto count = little(4);
        // Every entry takes at least a key length and a tag byte.
        if (!count || *count > left() / 5)
            return std::nullopt;
        ChannelMap entries;
        for (std::uint64_t i = 0; i < *count; ++i) {
            auto key = text();
            if (!key)
                return std::nullopt;
            // Ascending and unique, so one map has one form.
            if (!entries.empty() && !(entries.rbegin()->first < *key))
                return std::nullopt;
            auto item = value(depth + 1);
            if (!item)
                return std::nullopt;
            // The order check has shown this key to be greater than the last one, so it belongs at
            // the end and the insertion cannot be dropped as a duplicate.
            entries.emplace_hint(entries.end(), std::move(*key), std::move(*item));
        }
        return ChannelValue(std::move(entries));
    }

    std::span<const std::uint8_t> m_bytes;
    std::size_t m_at = 0;
};

} // namespace

// Decodes one character per round: the lead byte fixes the length and the first bits, each
// following byte adds six more. Empty text is valid.
bool isValidUtf8(std::string_view text)
{
    const auto *p = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        int extra = 0;
        std::uint32_t cp = 0;
        // 0x80 to 0xBF only continue a character, and 0xC0 and 0xC1 could only start overlong
        // forms, so none of them may lead.
        if (c >= 0xC2 && c <= 0xDF) {
            extra = 1;
            cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            extra = 2;
            cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        // Text that ends inside a character is refused before the missing bytes are read.
        if (n - i <= std::size_t(extra))
            return false;
        for (int k = 1; k <= extra; ++k) {
            const unsigned char next = p[i + k];
            if ((next & 0xC0) != 0x80)
                return false;
            // E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
            cp = (cp << 6) | (next & 0x3F);
        }
        // Two-byte forms need no overlong test, as the lead range has ruled them out. E0 80 80
        // gives 0 and is refused as overlong; F4 90 80 80 gives 0x110000, just past the last code
        // point.
        const bool overlong = (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000);
        if (overlong || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

ChannelBytes ChannelCodec::encodeValue(const ChannelValue &value)
{
    Writer w;
    w.value(value);
    return w.take();
}

std::optional<ChannelValue> ChannelCodec::decodeValue(std::span<const std::uint8_t> bytes)
{
    Reader r(bytes);
    auto value = r.value(0);
    // A whole value followed by one more byte is refused too.
    if (!value || !r.atEnd())
        return std::nullopt;
    return value;
}

ChannelBytes ChannelCodec::encodeMethodCall(const MethodCall &call)
{
    Writer w;
    w.value(ChannelValue(call.method));
    w.value(call.arguments);
    return w.take();
}

std::optional<MethodCall> ChannelCodec::decodeMethodCall(std::span<const std::uint8_t> bytes)
{
    Reader r(bytes);
    auto method = r.value(0);
    if (!method || !method->is<std::string>())
        return std::nullopt;
    // Continues where the method name ended, with the depth back at 0, so the arguments get the
    // full nesting allowance.
    auto arguments = r.value(0);
    if (!arguments || !r.atEnd())
        return std::nullopt;
    return MethodCall{std::move(*std::get_if<std::string>(&method->storage())), std::move(*arguments)};
}

ChannelBytes ChannelCodec::encodeReply(const MethodReply &reply)
{
    Writer w;
    // ReplyNotImplemented matches neither branch and leaves the buffer empty, which is the form
    // decodeReply recognises before it reads a tag.
    if (const auto *success = std::get_if<ReplySuccess>(&reply)) {
        w.byte(kSuccess);
        w.value(success->value);
    } else if (const auto *error = std::get_if<ReplyError>(&reply)) {
        w.byte(kError);
        w.value(ChannelValue(error->code));
        w.value(ChannelValue(error->message));
        w.value(error->details);
    }
    return w.take();
}

std::optional<MethodReply> ChannelCodec::decodeReply(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return MethodReply(ReplyNotImplemented{});
    Reader r(bytes);
    const auto tag = r.byte();
    if (tag == kSuccess) {
        auto value = r.value(0);
        if (!value || !r.atEnd())
            return std::nullopt;
        return MethodReply(ReplySuccess{std::move(*value)});
    }
    if (tag == kError) {
        auto code = r.value(0);
        // Each part is read only if the one before it succeeded, so a valid `details` implies that
        // `code` and `message` may be dereferenced below.
        auto message = code ? r.value(0) : std::nullopt;
        auto details = message ? r.value(0) : std::nullopt;
        if (!details || !r.atEnd() || !code->is<std::string>() || !message->is<std::string>())
            return std::nullopt;
        return MethodReply(ReplyError{std::move(*std::get_if<std::string>(&code->storage())),
                                      std::move(*std::get_if<std::string>(&message->storage())),
                                      std::move(*details)});
    }
    // Any other first byte is no reply.
    return std::nullopt;
}

} // namespace velmora::runner::core
