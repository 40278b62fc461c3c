#pragma once

#include "core/json/json.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmora {

class ApiStore;

// What the service client needs of the session holder (the renewing session): the access
// token, renewal before a call, and the generation counter that rises whenever the
// session is replaced or the client disposed.
class ApiSessions {
public:
    virtual ~ApiSessions() = default;
    virtual qint64 generation() const = 0;
    virtual QCoro::Task<std::optional<QString>> accessToken() = 0;
    virtual QCoro::Task<> renew(bool force = false, std::optional<QString> rejectedToken = std::nullopt) = 0;
    virtual QCoro::Task<> replace(std::optional<QString> token) = 0;
    virtual void dispose() = 0;
};

// The envelope step (POST, default timeout) and the client's clock, handed to the holder.
using ApiSendFunction = std::function<QCoro::Task<Json>(QString operation, Json body)>;
using ApiClockFunction = std::function<qint64()>;
using ApiSessionsFactory = std::function<std::unique_ptr<ApiSessions>(ApiStore &store, ApiSendFunction send,
                                                                      ApiClockFunction clock)>;

// A holder that keeps the token in memory and never renews; used where no renewing
// holder is wired in.
class MemorySessions final : public ApiSessions {
public:
    qint64 generation() const override { return m_generation; }
    QCoro::Task<std::optional<QString>> accessToken() override { co_return std::optional<QString>(m_token); }
    QCoro::Task<> renew(bool, std::optional<QString>) override { co_return; }
    QCoro::Task<> replace(std::optional<QString> token) override
    {
        ++m_generation;
        m_token = std::move(token);
        co_return;
    }
    void dispose() override { ++m_generation; }

private:
    qint64 m_generation = 0;
    std::optional<QString> m_token;
};

} // namespace velmora
