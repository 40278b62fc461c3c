#pragma once

#include <QString>
#include <cstddef>
#include <exception>
#include <string>

namespace velmora {

// A failure of the cryptographic library itself: it could not start, a sealed box did
// not open, a ciphertext did not authenticate, or a key was used after its release.
class CryptoError : public std::exception {
public:
    explicit CryptoError(QString message) : m_message(std::move(message)), m_what(m_message.toStdString()) {}
    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// Loads libsodium once; throws CryptoError when it cannot start.
void ensureSodium();

// Secret key bytes in libsodium's guarded memory: locked pages between guard pages, no
// access at all except inside read() or write(). Owned by one thread at a time; freed
// (and wiped) by release() or the destructor.
class GuardedKey {
public:
    explicit GuardedKey(std::size_t size);
    ~GuardedKey();
    GuardedKey(GuardedKey &&other) noexcept;
    GuardedKey &operator=(GuardedKey &&other) noexcept;
    GuardedKey(const GuardedKey &) = delete;
    GuardedKey &operator=(const GuardedKey &) = delete;

    std::size_t size() const { return m_size; }
    bool isReleased() const { return m_data == nullptr; }
    void release() noexcept;

    // Runs f(const unsigned char *) with the bytes readable; CryptoError once released.
    template <typename F> decltype(auto) read(F &&f) const
    {
        const Access access(*this, false);
        return f(static_cast<const unsigned char *>(m_data));
    }
    // Runs f(unsigned char *) with the bytes writable.
    template <typename F> decltype(auto) write(F &&f)
    {
        const Access access(*this, true);
        return f(m_data);
    }

private:
    class Access {
    public:
        Access(const GuardedKey &key, bool writable);
        ~Access();
        Access(const Access &) = delete;
        Access &operator=(const Access &) = delete;

    private:
        const GuardedKey &m_key;
    };

    unsigned char *m_data = nullptr;
    std::size_t m_size = 0;
};

} // namespace velmora
