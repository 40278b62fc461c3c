#pragma once

// <memory> first: moc fails to read <coroutine> when nothing came before it.
#include <memory>

#include <coroutine>
#include <exception>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace velmora {

// A result that any number of coroutines can await, before or after it is settled.
// Copies share one state. Everything happens on one thread; settling resumes the
// waiters in the order they started waiting.
//
// The awaiter holds the state itself, so `co_await` on a temporary (`co_await
// flights.run(...)`) or on a copy that is dropped while it waits is safe.
template <typename T = std::monostate> class SharedResult {
public:
    using Value = T;

    SharedResult() : m_state(std::make_shared<State>()) {}

    bool isSettled() const { return m_state->settled; }
    bool hasError() const { return m_state->settled && m_state->error; }

    // The first settlement wins; later ones are ignored.
    void resolve(T value)
    {
        if (m_state->settled)
            return;
        m_state->value.emplace(std::move(value));
        settle();
    }
    void resolve()
        requires std::is_same_v<T, std::monostate>
    {
        resolve(std::monostate{});
    }
    void fail(std::exception_ptr error)
    {
        if (m_state->settled)
            return;
        m_state->error = std::move(error);
        settle();
    }

    // Identity, so a holder can tell whether the result it keeps is still this one.
    bool operator==(const SharedResult &other) const { return m_state == other.m_state; }

    auto operator co_await() const noexcept
    {
        struct Awaiter {
            std::shared_ptr<typename SharedResult::State> state;
            bool await_ready() const noexcept { return state->settled; }
            void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
            T await_resume()
            {
                // Moved out before anything can throw: GCC 12 may destroy an awaiter twice when
                // await_resume throws, which is then harmless on an empty pointer.
                const std::shared_ptr<typename SharedResult::State> s = std::move(state);
                if (s->error)
                    std::rethrow_exception(s->error);
                return *s->value;
            }
        };
        return Awaiter{m_state};
    }

private:
    struct State {
        bool settled = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    void settle()
    {
        auto keep = m_state; // a waiter may drop the last other copy
        keep->settled = true;
        auto waiters = std::move(keep->waiters);
        keep->waiters.clear();
        for (auto handle : waiters)
            handle.resume();
    }

    std::shared_ptr<State> m_state;
};

} // namespace velmora
