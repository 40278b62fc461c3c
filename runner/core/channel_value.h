#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace velmora::runner::core {

class ChannelValue;

using ChannelBytes = std::vector<std::uint8_t>;
using ChannelList = std::vector<ChannelValue>;
// Keys are UTF-8 strings; std::less<> finds a key by string_view without a copy.
using ChannelMap = std::map<std::string, ChannelValue, std::less<>>;

// One value of a method channel: null, a boolean, a 32-bit or a 64-bit integer, a double, a
// UTF-8 string, a byte list, a list or a map with string keys. Each side owns its copy.
class ChannelValue {
public:
    using Storage = std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, std::string,
                                 ChannelBytes, ChannelList, ChannelMap>;

    ChannelValue() = default;
    ChannelValue(std::nullptr_t) {}
    ChannelValue(bool value) : m_value(value) {}
    ChannelValue(std::int32_t value) : m_value(value) {}
    ChannelValue(std::int64_t value) : m_value(value) {}
    ChannelValue(double value) : m_value(value) {}
    ChannelValue(std::string value) : m_value(std::move(value)) {}
    ChannelValue(std::string_view value) : m_value(std::string(value)) {}
    ChannelValue(const char *value) : m_value(std::string(value)) {}
    ChannelValue(ChannelBytes value) : m_value(std::move(value)) {}
    ChannelValue(ChannelList value) : m_value(std::move(value)) {}
    ChannelValue(ChannelMap value) : m_value(std::move(value)) {}

    const Storage &storage() const { return m_value; }
    Storage &storage() { return m_value; }

    bool isNull() const { return std::holds_alternative<std::monostate>(m_value); }
    template <typename T> bool is() const { return std::holds_alternative<T>(m_value); }
    // The value as T, or null when it holds another kind.
    template <typename T> const T *get() const { return std::get_if<T>(&m_value); }

    friend bool operator==(const ChannelValue &, const ChannelValue &) = default;

private:
    Storage m_value;
};

// One call on a method channel: the method's name and its one argument.
struct MethodCall {
    std::string method;
    ChannelValue arguments;

    friend bool operator==(const MethodCall &, const MethodCall &) = default;
};

// The three replies of a method call.
struct ReplySuccess {
    ChannelValue value;
    friend bool operator==(const ReplySuccess &, const ReplySuccess &) = default;
};
struct ReplyError {
    std::string code;
    std::string message;
    ChannelValue details;
    friend bool operator==(const ReplyError &, const ReplyError &) = default;
};
struct ReplyNotImplemented {
    friend bool operator==(const ReplyNotImplemented &, const ReplyNotImplemented &) = default;
};
using MethodReply = std::variant<ReplySuccess, ReplyError, ReplyNotImplemented>;

// The value stored under `key` when `argument` is a map that has it.
const ChannelValue *FindMapValue(const ChannelValue &argument, std::string_view key);

// The value under `key` as a string, or null when it is absent or of another kind.
const std::string *FindMapString(const ChannelValue &argument, std::string_view key);

// A channel's 64-bit integer as the int a 32-bit argument takes: its low 32 bits.
constexpr std::int32_t lowInt32(std::int64_t value)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(value)));
}

// The int under `key`: a 32-bit value as it is, a 64-bit one cut to its low 32 bits,
// `fallback` for anything else (another kind, a missing key, an argument that is no map).
std::int32_t GetIntArgument(const ChannelValue &argument, std::string_view key, std::int32_t fallback);

// A short, single-line description of a value for diagnostics: kinds and sizes, not contents
// of strings or bytes.
std::string describeValue(const ChannelValue &value);

} // namespace velmora::runner::core
