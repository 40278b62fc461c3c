#pragma once

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmora {

// A result that several coroutines can await: the one operation in flight (bootstrap,
// key derivation, device proof) is shared by every caller that arrives meanwhile.
template <typename T> class SharedFuture {
public:
    // Starts the task at once; its outcome is kept for every awaiter.
    static SharedFuture start(QCoro::Task<T> task)
    {
        SharedFuture f;
        f.m_state = std::make_shared<State>();
        drive(f.m_state, std::move(task));
        return f;
    }

    bool isValid() const { return m_state != nullptr; }
    bool isDone() const { return m_state && m_state->done; }
    bool hasError() const { return m_state && m_state->done && m_state->error; }

    auto operator co_await() const
    {
        struct Awaiter {
            std::shared_ptr<typename SharedFuture::State> state;
            bool await_ready() const noexcept { return state->done; }
            void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
            T await_resume() const
            {
                if (state->error)
                    std::rethrow_exception(state->error);
                return *state->value;
            }
        };
        return Awaiter{m_state};
    }

    // Runs when the result is set, before waiters resume.
    template <typename F> void onDone(F f)
    {
        if (m_state->done)
            f();
        else
            m_state->onDone = std::move(f);
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
        std::vector<std::coroutine_handle<>> waiters;
        std::function<void()> onDone;
    };

    static void drive(std::shared_ptr<State> state, QCoro::Task<T> task)
    {
        // QCoro tasks run eagerly and keep their frame when the Task object is dropped.
        [](std::shared_ptr<State> s, QCoro::Task<T> t) -> QCoro::Task<> {
            try {
                s->value.emplace(co_await std::move(t));
            } catch (...) {
                s->error = std::current_exception();
            }
            s->done = true;
            if (s->onDone)
                std::exchange(s->onDone, nullptr)();
            auto waiters = std::exchange(s->waiters, {});
            for (auto h : waiters)
                h.resume();
        }(std::move(state), std::move(task));
    }

    std::shared_ptr<State> m_state;
};

} // namespace velmora
