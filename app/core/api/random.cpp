/*
 * Supplies random bytes from libsodium and turns them into hex text. idRandom() refills a block
 * for each thread through secureRandom(), so both depend on the initialisation done there.
 */
#include "core/api/random.h"

#include <sodium.h>
#include <algorithm>
#include <cstring>
#include <vector>

namespace velmora {

const RandomSource &secureRandom()
{
    static const RandomSource source = [](unsigned char *buffer, std::size_t size) {
        // A static local is initialised once even when threads race here. sodium_init() returns 1
        // if it was already done, so only a negative result is a failure.
        static const bool ready = sodium_init() >= 0;
        if (!ready)
            qFatal("libsodium could not be initialised");
        randombytes_buf(buffer, size);
    };
    return source;
}

const RandomSource &idRandom()
{
    static const RandomSource source = [](unsigned char *buffer, std::size_t size) {
        struct Block {
            unsigned char bytes[512];
            std::size_t used = sizeof bytes;
            ~Block() { sodium_memzero(bytes, sizeof bytes); }
        };
        // One block per thread needs no lock. `used` starts at the full size, so the first draw
        // fills the block.
        thread_local Block block;
        while (size > 0) {
            if (block.used == sizeof block.bytes) {
                secureRandom()(block.bytes, sizeof block.bytes);
                block.used = 0;
            }
            // A request may cross blocks: with 500 bytes used, 32 bytes come as 12 from this block
            // and 20 from the next.
            const std::size_t n = std::min(size, sizeof block.bytes - block.used);
            std::memcpy(buffer, block.bytes + block.used, n);
            // Handed out once: what has been drawn does not stay behind.
            sodium_memzero(block.bytes + block.used, n);
            block.used += n;
            buffer += n;
            size -= n;
        }
    };
    return source;
}

QString randomHex(std::size_t n, const RandomSource &source)
{
    std::vector<unsigned char> bytes(n);
    // An empty source, the default argument, falls back to secureRandom().
    if (n > 0)
        (source ? source : secureRandom())(bytes.data(), n);
    static constexpr char digits[] = "0123456789abcdef";
    QString out(static_cast<qsizetype>(2 * n), Qt::Uninitialized);
    QChar *p = out.data();
    for (unsigned char b : bytes) {
        *p++ = QLatin1Char(digits[b >> 4]);
        *p++ = QLatin1Char(digits[b & 0x0f]);
    }
    // The raw bytes are wiped, but the returned text still holds the same value.
    sodium_memzero(bytes.data(), bytes.size());
    return out;
}

QString newRequestKey()
{
    return randomHex(16);
}

} // namespace velmora
