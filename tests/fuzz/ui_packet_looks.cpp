// The stored red-packet looks ("packet.looks"), which a chat-history import can bring in:
// any text reads as a map of positive ids to looks, never throws.
#include "fuzz_support.h"
#include "state/packets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    const velmora::PacketLooks looks = velmora::parsePacketLooks(text);
    for (auto it = looks.cbegin(); it != looks.cend(); ++it)
        FUZZ_CHECK(it.key() > 0);
    return 0;
}
