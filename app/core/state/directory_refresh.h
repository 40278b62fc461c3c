#pragma once

// Refresh behaviour of asynchronous notifiers whose state is loaded by `fetchDirectory`:
// concurrent refreshes merge into the one in flight, a refresh asked for while a fetch
// runs makes the loop fetch once more, and a rebuild or disposal stops the loop of the
// old generation from publishing.

#include "core/state/providers.h"
#include "core/async/single_flight.h"

#include <cstdint>
#include <exception>
#include <qcoro/qcorotask.h>

namespace velmora {

template <typename T> class DirectoryRefresh : public AsyncNotifier<T> {
public:
    virtual QCoro::Task<T> fetchDirectory() = 0;

    // Completes when the state holds the directory fetched after this call; a failed fetch
    // fails it (the state shows the error only while it holds no directory yet).
    QCoro::Task<> refresh()
    {
        auto self = this->shared_from_this();
        m_stale = true;
        // Keyed by build: a refresh after a rebuild never joins the old build's loop.
        const std::uint64_t generation = m_generation;
        auto start = [this, generation] { return runLoop(generation); };
        co_await m_loops.run(generation, std::move(start));
    }

    // Called first in every build.
    void resetRefresh(Ref &ref)
    {
        ++m_generation;
        m_stale = false;
        ref.onDispose([this] { ++m_generation; });
    }

protected:
    std::uint64_t refreshGeneration() const { return m_generation; }

private:
    QCoro::Task<> runLoop(std::uint64_t generation)
    {
        auto self = this->shared_from_this();
        try {
            co_await this->future();
        } catch (...) {
            // The first load's failure is what this refresh is here to repair.
        }
        while (current(generation) && m_stale) {
            m_stale = false;
            AsyncValue<T> fetched = co_await AsyncValue<T>::guard(fetchDirectory());
            if (!current(generation))
                break;
            if (fetched.hasError()) {
                if (!this->state().hasValue())
                    this->setState(fetched);
                std::rethrow_exception(fetched.error());
            }
            this->setState(std::move(fetched));
        }
    }

    bool current(std::uint64_t generation) const
    {
        return generation == m_generation && this->ref().mounted();
    }

    SingleFlight<std::uint64_t, void> m_loops;
    bool m_stale = false;
    std::uint64_t m_generation = 0;
};

} // namespace velmora
