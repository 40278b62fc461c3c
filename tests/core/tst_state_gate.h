#pragma once

// A hand-opened awaitable for state tests: a build awaits it, the test opens it when it
// wants the build to go on, so the order of async events is fixed without timers.

#include <coroutine>
#include <optional>
#include <vector>

namespace velmora::test {

template <typename T> class Gate {
public:
    struct Awaiter {
        Gate *gate;
        bool await_ready() const noexcept { return gate->m_value.has_value(); }
        void await_suspend(std::coroutine_handle<> h) { gate->m_waiters.push_back(h); }
        T await_resume() const { return *gate->m_value; }
    };

    Awaiter wait() { return Awaiter{this}; }
    void open(T value)
    {
        m_value = std::move(value);
        auto waiters = std::move(m_waiters);
        m_waiters.clear();
        for (auto h : waiters)
            h.resume();
    }
    int waiting() const { return static_cast<int>(m_waiters.size()); }

private:
    std::optional<T> m_value;
    std::vector<std::coroutine_handle<>> m_waiters;
};

} // namespace velmora::test
