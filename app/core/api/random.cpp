#include "core/api/random.h"

#include <sodium.h>
#include <vector>

namespace velmora {

const RandomSource &secureRandom()
{
    static const RandomSource source = [](unsigned char *buffer, std::size_t size) {
        static const bool ready = sodium_init() >= 0;
        if (!ready)
            qFatal("libsodium could not be initialised");
        randombytes_buf(buffer, size);
    };
    return source;
}

QString randomHex(std::size_t n, const RandomSource &source)
{
    std::vector<unsigned char> bytes(n);
    if (n > 0)
        (source ? source : secureRandom())(bytes.data(), n);
    static constexpr char digits[] = "0123456789abcdef";
    QString out(static_cast<qsizetype>(2 * n), Qt::Uninitialized);
    QChar *p = out.data();
    for (unsigned char b : bytes) {
        *p++ = QLatin1Char(digits[b >> 4]);
        *p++ = QLatin1Char(digits[b & 0x0f]);
    }
    sodium_memzero(bytes.data(), bytes.size());
    return out;
}

QString newRequestKey()
{
    return randomHex(16);
}

} // namespace velmora
