#pragma once

#include "core/storage/secure_store.h"

#include <chrono>
#include <memory>

namespace velmora {

class Clock;

// The secure store over the operating system's secure storage (Secret Service on
// Linux, Credential Manager on Windows). Every operation fails with a time-out
// SecureStoreException when it has not answered within eight seconds; the storage
// operation itself keeps running. There is deliberately no plain-file fallback: without
// a reachable secure storage every operation fails with an "unavailable" error.
class PlatformSecureStore final : public SecureStore {
public:
    static constexpr std::chrono::seconds operationTimeout{8};
    static constexpr const char *defaultService = "com.kestrio.velmora";

    explicit PlatformSecureStore(Clock &clock, QString service = QString::fromLatin1(defaultService));
    // Over another backend, with the same time limit (tests inject a slow one).
    PlatformSecureStore(std::shared_ptr<SecureStore> backend, Clock &clock);
    ~PlatformSecureStore() override;

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    std::shared_ptr<SecureStore> m_backend;
    Clock *m_clock;
};

// The bare operating-system storage without a time limit.
std::shared_ptr<SecureStore> makeKeychainBackend(QString service);

} // namespace velmora
