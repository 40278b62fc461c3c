/*
 * Keeps key bytes in libsodium memory that stays inaccessible between uses. The constructor starts
 * the library, then allocates, zeroes and locks the bytes; an Access object opens them for one
 * callback and locks them again when it is destroyed. A move hands over the pointer and leaves the
 * source released, with size 0.
 */
#include "data/e2ee/guarded_key.h"

#include <new>
#include <sodium.h>
#include <utility>

namespace velmora {

void ensureSodium()
{
    // sodium_init returns 1, not an error, when the library is already running, hence the test for
    // >= 0.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw CryptoError(QStringLiteral("libsodium could not be initialised"));
}

GuardedKey::GuardedKey(std::size_t size) : m_size(size)
{
    ensureSodium();
    m_data = static_cast<unsigned char *>(sodium_malloc(size));
    if (!m_data)
        throw std::bad_alloc();
    sodium_memzero(m_data, size);
    sodium_mprotect_noaccess(m_data);
}

GuardedKey::~GuardedKey()
{
    release();
}

GuardedKey::GuardedKey(GuardedKey &&other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0))
{
}

GuardedKey &GuardedKey::operator=(GuardedKey &&other) noexcept
{
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void GuardedKey::release() noexcept
{
    // sodium_free lifts the protection, wipes the bytes and unmaps the pages.
    if (m_data)
        sodium_free(std::exchange(m_data, nullptr));
}

GuardedKey::Access::Access(const GuardedKey &key, bool writable) : m_key(key)
{
    if (!key.m_data)
        throw CryptoError(QStringLiteral("Key already released"));
    if (writable)
        sodium_mprotect_readwrite(key.m_data);
    else
        sodium_mprotect_readonly(key.m_data);
}

GuardedKey::Access::~Access()
{
    // The callback may itself have released the key, and then there is nothing left to lock.
    if (m_key.m_data)
        sodium_mprotect_noaccess(m_key.m_data);
}

} // namespace velmora
