/*
 * Looks up entries in a map-shaped channel argument and renders values as short text. The typed
 * lookups go through FindMapValue, so an argument that is not a map acts like one that lacks the
 * key. The pointers returned refer into the argument and must not outlive it.
 */
#include "channel_value.h"

namespace velmora::runner::core {

const ChannelValue *FindMapValue(const ChannelValue &argument, std::string_view key)
{
    const ChannelMap *map = argument.get<ChannelMap>();
    if (!map)
        return nullptr;
    const auto it = map->find(key);
    return it == map->end() ? nullptr : &it->second;
}

const std::string *FindMapString(const ChannelValue &argument, std::string_view key)
{
    const ChannelValue *value = FindMapValue(argument, key);
    return value ? value->get<std::string>() : nullptr;
}

std::int32_t GetIntArgument(const ChannelValue &argument, std::string_view key, std::int32_t fallback)
{
    const ChannelValue *value = FindMapValue(argument, key);
    if (!value)
        return fallback;
    // The 32-bit form is tried first; a 64-bit number is cut to its low half instead of being
    // refused, so 4294967301 becomes 5. Other types give the fallback.
    if (const auto *narrow = value->get<std::int32_t>())
        return *narrow;
    if (const auto *wide = value->get<std::int64_t>())
        return lowInt32(*wide);
    return fallback;
}

std::string describeValue(const ChannelValue &value)
{
    // Strings, bytes and lists are shown by size and maps by their keys, which keeps the text free
    // of contents: {"a": 1, "b": 2} becomes map{a b}.
    struct Describe {
        std::string operator()(std::monostate) const { return "null"; }
        std::string operator()(bool v) const { return v ? "true" : "false"; }
        std::string operator()(std::int32_t v) const { return "int32 " + std::to_string(v); }
        std::string operator()(std::int64_t v) const { return "int64 " + std::to_string(v); }
        std::string operator()(double) const { return "double"; }
        std::string operator()(const std::string &v) const
        {
            return "string(" + std::to_string(v.size()) + ")";
        }
        std::string operator()(const ChannelBytes &v) const
        {
            return "bytes(" + std::to_string(v.size()) + ")";
        }
        std::string operator()(const ChannelList &v) const
        {
            return "list(" + std::to_string(v.size()) + ")";
        }
        std::string operator()(const ChannelMap &v) const
        {
            std::string keys;
            for (const auto &[key, item] : v) {
                if (!keys.empty())
                    keys += ' ';
                keys += key;
            }
            return "map{" + keys + "}";
        }
    };
    return std::visit(Describe{}, value.storage());
}

} // namespace velmora::runner::core
