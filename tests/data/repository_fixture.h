/*
 * Stands in for the client's session holder: the token and counters live in a Shared block that
 * the test also holds, so a test can set the token and see each replacement without a secure store
 * or a sign-in request.
 */
#pragma once

// A session holder whose token tests read and set directly.
#include "core/storage/secure_store.h"
#include "core/api/api_sessions.h"

#include <memory>

namespace velmora::test {

class TokenSessions final : public ApiSessions {
public:
    struct Shared {
        qint64 generation = 0;
        std::optional<QString> token;
        int replaced = 0;
    };
    explicit TokenSessions(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    qint64 generation() const override { return m_shared->generation; }
    QCoro::Task<std::optional<QString>> accessToken() override
    {
        const std::optional<QString> token = m_shared->token;
        co_return token;
    }
    // Renewal leaves the token and generation alone, whereas replace() and dispose() both advance
    // the generation.
    QCoro::Task<> renew(bool, std::optional<QString>) override { co_return; }
    QCoro::Task<> replace(std::optional<QString> token) override
    {
        const std::optional<QString> next = token;
        ++m_shared->generation;
        ++m_shared->replaced;
        m_shared->token = next;
        co_return;
    }
    void dispose() override { ++m_shared->generation; }

    // The factory ignores the store, sender and clock it is given; each object it builds shares
    // the same state.
    static ApiSessionsFactory factory(std::shared_ptr<Shared> shared)
    {
        return [shared](SecureStore &, ApiSendFunction, ApiClockFunction) -> std::unique_ptr<ApiSessions> {
            return std::make_unique<TokenSessions>(shared);
        };
    }

private:
    std::shared_ptr<Shared> m_shared;
};

} // namespace velmora::test
