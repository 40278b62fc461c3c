/*
 * Runs secure-storage reads, writes and deletes as QtKeychain jobs and puts a time limit on them.
 * A PlatformSecureStore operation creates a SharedResult, arms a timer that can fail it, and
 * starts the backend through settleFrom or settleFromVoid, which settle that same result; the
 * caller waits for whichever comes first. KeychainStore, the default backend, settles an inner
 * result of its own from the job's finished signal.
 */
#include "core/storage/platform_secure_store.h"

#include "core/time/clock.h"

#include <QStringDecoder>
#include <qt6keychain/keychain.h>

namespace velmora {

namespace {

// Remove is worded "delete", the same word KeychainStore hands to jobError, so time-out and
// failure messages agree.
QString operationName(MemorySecureStore::Operation op)
{
    switch (op) {
    case MemorySecureStore::Operation::Read:
        return QStringLiteral("read");
    case MemorySecureStore::Operation::Write:
        return QStringLiteral("write");
    case MemorySecureStore::Operation::Remove:
        return QStringLiteral("delete");
    }
    return {};
}

// Only a missing or unimplemented backend counts as Unavailable; a refusal or any other error is
// Failed. Read and remove deal with a missing entry before they get here.
std::exception_ptr jobError(QKeychain::Job *job, const QString &op)
{
    using Kind = SecureStoreException::Kind;
    switch (job->error()) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented:
        return std::make_exception_ptr(SecureStoreException(
            Kind::Unavailable, QStringLiteral("No secure storage is available on this system (%1 failed: %2)")
                                   .arg(op, job->errorString())));
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser:
        return std::make_exception_ptr(SecureStoreException(
            Kind::Failed,
            QStringLiteral("Secure storage refused access (%1 failed: %2)").arg(op, job->errorString())));
    default:
        return std::make_exception_ptr(SecureStoreException(
            Kind::Failed, QStringLiteral("Secure storage %1 failed: %2").arg(op, job->errorString())));
    }
}

// Starts a job and settles the result when it finishes. The job deletes itself.
template <typename T, typename OnDone> SharedResult<T> runJob(QKeychain::Job *job, OnDone onDone)
{
    SharedResult<T> result;
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    // Connected before start() so the end of the job cannot be missed. The lambda holds its own
    // copy of the result, so it can settle it however long the job takes.
    QObject::connect(job, &QKeychain::Job::finished, job,
                     [result, onDone](QKeychain::Job *finished) mutable { onDone(finished, result); });
    job->start();
    return result;
}

class KeychainStore final : public SecureStore {
public:
    explicit KeychainStore(QString service) : m_service(std::move(service)) {}

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        auto *job = new QKeychain::ReadPasswordJob(m_service);
        job->setKey(key);
        auto result = runJob<std::optional<QString>>(job, [](QKeychain::Job *j, auto &r) {
            // A key that was never stored is a normal answer, an empty optional, not a failure.
            if (j->error() == QKeychain::EntryNotFound) {
                r.resolve(std::nullopt);
            } else if (j->error() != QKeychain::NoError) {
                r.fail(jobError(j, QStringLiteral("read")));
            } else {
                // Stored bytes that are not UTF-8 text cannot be one of our values.
                const QByteArray bytes = static_cast<QKeychain::ReadPasswordJob *>(j)->binaryData();
                // Stateless makes a sequence cut off at the end an error: a lone byte 0xC3 gives
                // nullopt, where a stateful decoder would wait for more input.
                auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                // decode() is lazy and the conversion to QString does the work, so hasError() can
                // be asked only after this line; declaring text as auto would ask it too early.
                QString text = decoder.decode(bytes);
                if (decoder.hasError())
                    r.resolve(std::nullopt);
                else
                    r.resolve(std::move(text));
            }
        });
        co_return co_await result;
    }

    QCoro::Task<> write(QString key, QString value) override
    {
        auto *job = new QKeychain::WritePasswordJob(m_service);
        job->setKey(key);
        job->setTextData(value);
        auto result = runJob<std::monostate>(job, [](QKeychain::Job *j, auto &r) {
            if (j->error() != QKeychain::NoError)
                r.fail(jobError(j, QStringLiteral("write")));
            else
                r.resolve();
        });
        co_await result;
    }

    QCoro::Task<> remove(QString key) override
    {
        auto *job = new QKeychain::DeletePasswordJob(m_service);
        job->setKey(key);
        auto result = runJob<std::monostate>(job, [](QKeychain::Job *j, auto &r) {
            // Removing a key that is not there succeeds, so a delete can be repeated.
            if (j->error() != QKeychain::NoError && j->error() != QKeychain::EntryNotFound)
                r.fail(jobError(j, QStringLiteral("delete")));
            else
                r.resolve();
        });
        co_await result;
    }

private:
    QString m_service;
};

// Carries the operation's value or exception into the shared result, so a backend failure reaches
// the waiting caller instead of staying in this task.
template <typename T>
QCoro::Task<> settleFrom(QCoro::Task<T> operation, SharedResult<T> result, std::shared_ptr<SecureStore> keep)
{
    try {
        result.resolve(co_await operation);
    } catch (...) {
        result.fail(std::current_exception());
    }
    (void)keep;
}

// Separate from settleFrom because a void co_await cannot be passed as an argument to resolve().
QCoro::Task<> settleFromVoid(QCoro::Task<> operation, SharedResult<> result,
                             std::shared_ptr<SecureStore> keep)
{
    try {
        co_await operation;
        result.resolve();
    } catch (...) {
        result.fail(std::current_exception());
    }
    (void)keep;
}

// The caller must hold the returned timer while it waits. A Remove that runs out of time fails
// with "Secure storage delete did not answer within 8 seconds".
std::unique_ptr<ClockTimer> armTimeout(Clock &clock, auto result, MemorySecureStore::Operation op)
{
    return clock.singleShot(PlatformSecureStore::operationTimeout, [result, op]() mutable {
        result.fail(std::make_exception_ptr(
            SecureStoreException(SecureStoreException::Kind::TimedOut,
                                 QStringLiteral("Secure storage %1 did not answer within %2 seconds")
                                     .arg(operationName(op))
                                     .arg(PlatformSecureStore::operationTimeout.count()))));
    });
}

} // namespace

std::shared_ptr<SecureStore> makeKeychainBackend(QString service)
{
    return std::make_shared<KeychainStore>(std::move(service));
}

// Only the clock's address is kept, so the clock must outlive every call made on the store.
PlatformSecureStore::PlatformSecureStore(Clock &clock, QString service)
    : m_backend(makeKeychainBackend(std::move(service))), m_clock(&clock)
{
}

PlatformSecureStore::PlatformSecureStore(std::shared_ptr<SecureStore> backend, Clock &clock)
    : m_backend(std::move(backend)), m_clock(&clock)
{
}

PlatformSecureStore::~PlatformSecureStore() = default;

// Each operation races the backend against the time limit; the backend keeps running
// (and stays alive) after a time-out, and its late answer is dropped.
QCoro::Task<std::optional<QString>> PlatformSecureStore::read(QString key)
{
    SharedResult<std::optional<QString>> result;
    // Armed before the backend call, because a QCoro task starts running as soon as it is called.
    // The named local keeps the timer object alive for the whole wait.
    auto timer = armTimeout(*m_clock, result, MemorySecureStore::Operation::Read);
    auto running = settleFrom(m_backend->read(std::move(key)), result, m_backend);
    co_return co_await result;
}

QCoro::Task<> PlatformSecureStore::write(QString key, QString value)
{
    SharedResult<> result;
    auto timer = armTimeout(*m_clock, result, MemorySecureStore::Operation::Write);
    auto running = settleFromVoid(m_backend->write(std::move(key), std::move(value)), result, m_backend);
    co_await result;
}

QCoro::Task<> PlatformSecureStore::remove(QString key)
{
    SharedResult<> result;
    auto timer = armTimeout(*m_clock, result, MemorySecureStore::Operation::Remove);
    // The last argument copies the shared pointer into the coroutine frame, which keeps the
    // backend alive until its operation ends, even if this store is destroyed first.
    auto running = settleFromVoid(m_backend->remove(std::move(key)), result, m_backend);
    co_await result;
}

} // namespace velmora
