#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "core/async/shared_result.h"

namespace velmora {

// A failure of the secure storage itself (not an ApiException): it timed out, there is
// no secure storage on this machine, or the storage refused the operation. Messages
// name the operation, never a stored value.
class SecureStoreException : public std::exception {
public:
    enum class Kind { TimedOut, Unavailable, Failed };

    SecureStoreException(Kind kind, QString message);

    Kind kind() const noexcept { return m_kind; }
    bool isTimeout() const noexcept { return m_kind == Kind::TimedOut; }
    const QString &message() const noexcept { return m_message; }
    // "SecureStoreException: " + message
    QString toString() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    Kind m_kind;
    QString m_message;
    std::string m_what;
};

// Text values under text keys in the operating system's secure storage.
class SecureStore {
public:
    virtual ~SecureStore() = default;

    // The stored text, or none when the key is absent (or holds no valid UTF-8 text).
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // Stores the text, replacing any previous value.
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    // Removes the key; removing an absent key succeeds.
    virtual QCoro::Task<> remove(QString key) = 0;
};

// An in-memory store for tests, with hooks to make operations fail or never answer.
class MemorySecureStore final : public SecureStore {
public:
    enum class Operation { Read, Write, Remove };

    MemorySecureStore() = default;
    explicit MemorySecureStore(std::map<QString, QString> values) : m_values(std::move(values)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    // Runs before every operation, after any stall; whatever it throws is the
    // operation's failure and nothing is changed.
    std::function<void(Operation, const QString &key)> beforeOperation;

    // While stalled, operations wait (without answering) until the stall is lifted.
    void setStalled(bool stalled);
    int stalledOperations() const { return m_stalledCount; }

    // Direct access for seeding and checking, without hooks or stalls.
    const std::map<QString, QString> &values() const { return m_values; }
    std::optional<QString> value(const QString &key) const;
    void setValue(const QString &key, const QString &value) { m_values[key] = value; }
    bool contains(const QString &key) const { return m_values.count(key) > 0; }
    void clear() { m_values.clear(); }

    int reads() const { return m_reads; }
    int writes() const { return m_writes; }
    int removes() const { return m_removes; }

private:
    QCoro::Task<> enter(Operation op, QString key);

    std::map<QString, QString> m_values;
    std::optional<SharedResult<>> m_stall;
    int m_stalledCount = 0;
    int m_reads = 0;
    int m_writes = 0;
    int m_removes = 0;
};

} // namespace velmora
