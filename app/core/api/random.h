#pragma once

#include <QString>
#include <cstddef>
#include <functional>

namespace velmora {

// Fills the buffer with random bytes.
using RandomSource = std::function<void(unsigned char *buffer, std::size_t size)>;

// The platform's cryptographically secure source (libsodium).
const RandomSource &secureRandom();

// The same source for ids and other values that are not secrets: it draws a block at a time
// and hands it out piece by piece, so an id costs no system call of its own.
const RandomSource &idRandom();

// n random bytes as 2n lower-case hex characters, in draw order.
QString randomHex(std::size_t n, const RandomSource &source = {});

// The idempotency key of one-shot submissions: 16 secure random bytes, 32 hex characters.
QString newRequestKey();

} // namespace velmora
