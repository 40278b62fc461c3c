// What the runner checks of a clipboard block before it reads one: a PNG's header (and,
// through the Linux paste, the same check over a QByteArray) and a CF_HDROP block's DROPFILES
// header. Whatever passes can be walked without reading past the block: the PNG's sides are
// within the pixel cap, and the file names end inside the block.
#include "core/capture_rules.h"
#include "fuzz_support.h"

#include <cstring>

using namespace velmora::runner::core;

namespace {

std::uint32_t bigEndian(const uint8_t *at)
{
    return std::uint32_t(at[0]) << 24 | std::uint32_t(at[1]) << 16 | std::uint32_t(at[2]) << 8 | at[3];
}

std::uint32_t littleEndian(const uint8_t *at)
{
    return std::uint32_t(at[0]) | std::uint32_t(at[1]) << 8 | std::uint32_t(at[2]) << 16 | std::uint32_t(at[3]) << 24;
}

// The names of a DROPFILES list as the shell reads them, one character at a time, never past
// the block: the count of names, or -1 when the walk would leave the block.
long countDropNames(const uint8_t *data, size_t size)
{
    const size_t unit = littleEndian(data + 16) ? 2 : 1;
    size_t at = littleEndian(data);
    long names = 0;
    for (;;) {
        if (at + unit > size)
            return -1;
        const bool nul = unit == 2 ? (data[at] == 0 && data[at + 1] == 0) : data[at] == 0;
        if (nul)
            return names;
        while (true) {
            if (at + unit > size)
                return -1;
            const bool end = unit == 2 ? (data[at] == 0 && data[at + 1] == 0) : data[at] == 0;
            at += unit;
            if (end)
                break;
        }
        ++names;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    velmora::fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    const QByteArray rest = input.rest();
    const auto *bytes = reinterpret_cast<const uint8_t *>(rest.constData());
    const auto count = static_cast<size_t>(rest.size());
    if (mode % 2 == 0) {
        if (pngHeaderOk(bytes, count)) {
            FUZZ_CHECK(count >= 24 && std::memcmp(bytes, "\x89PNG\r\n\x1a\n", 8) == 0);
            FUZZ_CHECK(std::memcmp(bytes + 12, "IHDR", 4) == 0);
            const std::uint64_t width = bigEndian(bytes + 16);
            const std::uint64_t height = bigEndian(bytes + 20);
            FUZZ_CHECK(width >= 1 && height >= 1 && width * height <= std::uint64_t(kMaxCapturePixels));
        }
    } else if (dropFilesHeaderOk(bytes, count)) {
        FUZZ_CHECK(count >= 20 && littleEndian(bytes) >= 20);
        FUZZ_CHECK(countDropNames(bytes, count) >= 0);
    }
    return 0;
}
