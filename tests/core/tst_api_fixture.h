#pragma once

// Shared pieces of the service-client tests: an in-memory store with failure hooks and a
// session holder whose generation tests can move.
#include "core/api/api_sessions.h"
#include "core/api/api_store.h"

#include <QMap>
#include <stdexcept>

namespace velmora::test {

class TestStore final : public ApiStore {
public:
    QMap<QString, QString> values;
    int reads = 0;
    int writes = 0;
    int failReads = 0; // the next N reads throw

    QCoro::Task<std::optional<QString>> read(QString key) override
    {
        ++reads;
        if (failReads > 0) {
            --failReads;
            throw std::runtime_error("store unavailable");
        }
        if (!values.contains(key))
            co_return std::nullopt;
        co_return values.value(key);
    }
    QCoro::Task<> write(QString key, QString value) override
    {
        ++writes;
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<> remove(QString key) override
    {
        values.remove(key);
        co_return;
    }
};

// Records renewals; a forced renewal with a rejected token can hand out a new one.
class TestSessions final : public ApiSessions {
public:
    qint64 gen = 0;
    std::optional<QString> token;
    std::optional<QString> tokenAfterForcedRenew;
    int renewCalls = 0;
    int forcedRenewCalls = 0;
    ApiSendFunction send;

    qint64 generation() const override { return gen; }
    QCoro::Task<std::optional<QString>> accessToken() override { co_return std::optional<QString>(token); }
    QCoro::Task<> renew(bool force, std::optional<QString> rejected) override
    {
        ++renewCalls;
        if (force) {
            ++forcedRenewCalls;
            if (tokenAfterForcedRenew && rejected == token)
                token = tokenAfterForcedRenew;
        }
        co_return;
    }
    QCoro::Task<> replace(std::optional<QString> t) override
    {
        ++gen;
        token = std::move(t);
        co_return;
    }
    void dispose() override { ++gen; }
};

} // namespace velmora::test
