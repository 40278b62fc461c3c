#pragma once

// Re-fetching of an asynchronous notifier's directory on demand. Concurrent refresh
// requests merge into the one in flight; a request that arrives while a fetch runs makes
// that run fetch once more. A rebuild or disposal of the notifier stops the old loop
// from publishing.
//
//   class AddressesController : public AsyncNotifier<List>,
//                               public DirectoryRefresh<AddressesController, List> {
//       QCoro::Task<List> build(Ref ref) override { resetDirectoryRefresh(ref); ...; co_return ...; }
//       QCoro::Task<List> fetchDirectory();
//   };

#include "core/state/providers.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>
#include <vector>

namespace velmora {

namespace refresh_detail {

// One refresh run that any number of callers may await.
struct Run {
    bool done = false;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish(std::exception_ptr failure)
    {
        done = true;
        error = std::move(failure);
        auto pending = std::move(waiters);
        for (auto handle : pending)
            handle.resume();
    }
};

struct RunAwaiter {
    std::shared_ptr<Run> run;
    bool await_ready() const noexcept { return run->done; }
    void await_suspend(std::coroutine_handle<> handle) { run->waiters.push_back(handle); }
    void await_resume() const
    {
        if (run->error)
            std::rethrow_exception(run->error);
    }
};

inline QCoro::Task<> awaitRun(std::shared_ptr<Run> run)
{
    co_await RunAwaiter{std::move(run)};
}

// Outlives the notifier so a loop can tell, after an await, that it must stop.
struct State {
    std::shared_ptr<Run> inFlight;
    bool stale = false;
    std::uint64_t generation = 0;
};

} // namespace refresh_detail

template <typename Derived, typename T> class DirectoryRefresh {
public:
    // Marks the directory stale and returns the refresh in flight, starting one if none
    // runs. Fails with the failure of a fetch.
    QCoro::Task<> refresh()
    {
        m_refresh->stale = true;
        if (m_refresh->inFlight)
            return refresh_detail::awaitRun(m_refresh->inFlight);
        auto run = std::make_shared<refresh_detail::Run>();
        m_refresh->inFlight = run;
        // Started eagerly; the task object may go, the coroutine runs to its end.
        loop(m_refresh, m_refresh->generation, run, static_cast<Derived &>(*this).ref());
        return refresh_detail::awaitRun(run);
    }

    bool refreshStale() const { return m_refresh->stale; }
    bool refreshInFlight() const { return static_cast<bool>(m_refresh->inFlight); }
    std::uint64_t refreshGeneration() const { return m_refresh->generation; }

protected:
    // Call first in every build.
    void resetDirectoryRefresh(const Ref &ref)
    {
        auto state = m_refresh;
        ++state->generation;
        state->inFlight.reset();
        state->stale = false;
        ref.onDispose([state] { ++state->generation; });
    }

private:
    using StatePtr = std::shared_ptr<refresh_detail::State>;

    QCoro::Task<> loop(StatePtr state, std::uint64_t generation, std::shared_ptr<refresh_detail::Run> run,
                       Ref ref)
    {
        auto &self = static_cast<Derived &>(*this);
        auto current = [&] { return ref.mounted() && state->generation == generation; };
        std::exception_ptr failure;
        try {
            co_await self.future();
        } catch (...) {
            // The load's own failure is already the state; refreshing may mend it.
        }
        while (current() && state->stale) {
            state->stale = false;
            AsyncValue<T> result = co_await AsyncValue<T>::guard(self.fetchDirectory());
            if (!current())
                break;
            if (result.hasError()) {
                if (!self.state().hasValue())
                    self.setState(result);
                failure = result.error();
                break;
            }
            self.setState(std::move(result));
        }
        if (state->generation == generation && state->inFlight == run)
            state->inFlight.reset();
        run->finish(failure);
    }

    StatePtr m_refresh = std::make_shared<refresh_detail::State>();
};

} // namespace velmora
