// The runner's channel codec (runner/core): a value, a method call and a reply, as the runner
// decodes what the app side of a messenger sends. Whatever decodes encodes back to the very
// same bytes (one value has one form), and nothing is allocated past what the input holds.
#include "core/channel_codec.h"
#include "fuzz_support.h"

#include <span>

using namespace velmora::runner::core;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    velmora::fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray rest = input.rest();
    const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t *>(rest.constData()),
                                         static_cast<size_t>(rest.size()));
    switch (mode % 3) {
    case 0:
        if (const auto value = ChannelCodec::decodeValue(bytes)) {
            const ChannelBytes again = ChannelCodec::encodeValue(*value);
            FUZZ_CHECK(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
            FUZZ_CHECK(!describeValue(*value).empty());
        }
        break;
    case 1:
        if (const auto call = ChannelCodec::decodeMethodCall(bytes)) {
            FUZZ_CHECK(isValidUtf8(call->method));
            const ChannelBytes again = ChannelCodec::encodeMethodCall(*call);
            FUZZ_CHECK(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
            (void)GetIntArgument(call->arguments, "size", 0);
        }
        break;
    default:
        if (const auto reply = ChannelCodec::decodeReply(bytes)) {
            const ChannelBytes again = ChannelCodec::encodeReply(*reply);
            FUZZ_CHECK(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
        }
        break;
    }
    return 0;
}
