#pragma once

#include "channel_value.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace velmora::runner::core {

// The runner's binary form of channel values, method calls and replies.
//
// A value is one tag byte and its body; numbers are little-endian, lengths and counts are
// unsigned 32-bit:
//   0 null, 1 false, 2 true, 3 int32 (4 bytes), 4 int64 (8 bytes), 5 double (8 bytes, IEEE 754),
//   6 string (length, UTF-8 bytes), 7 bytes (length, bytes), 8 list (count, values),
//   9 map (count, then per entry: key length, UTF-8 key bytes, value), keys ascending and unique.
// A method call is the method name as a string value followed by the argument value.
// A reply is empty for "not implemented", 0 and a value for success, or 1, the code and the
// message as string values and the details value for an error.
//
// Decoding takes only what is whole and well formed: every length is checked against the
// bytes that are left before anything is allocated, strings must be valid UTF-8, nesting
// stops at kMaxDepth and no byte may follow the last value.
class ChannelCodec {
public:
    static constexpr int kMaxDepth = 64;

    static ChannelBytes encodeValue(const ChannelValue &value);
    static std::optional<ChannelValue> decodeValue(std::span<const std::uint8_t> bytes);

    static ChannelBytes encodeMethodCall(const MethodCall &call);
    static std::optional<MethodCall> decodeMethodCall(std::span<const std::uint8_t> bytes);

    static ChannelBytes encodeReply(const MethodReply &reply);
    static std::optional<MethodReply> decodeReply(std::span<const std::uint8_t> bytes);
};

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
bool isValidUtf8(std::string_view text);

} // namespace velmora::runner::core
