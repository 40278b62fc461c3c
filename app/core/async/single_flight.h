#pragma once

#include "core/async/shared_result.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include <qcoro/qcorotask.h>

namespace velmora {

// At most one load in flight per key: a caller arriving while one runs shares its
// result; a settled load is forgotten before its waiters resume, so the next call (a
// waiter's retry included) starts afresh and a failure is never kept. Use
// std::monostate as the key for a single load, void as T for a load without a value.
//
//   SingleFlight<QString, QByteArray> m_loading;
//   co_return co_await m_loading.run(url, [this, url] { return load(url); });
//
// `start` is called only when no load for the key is in flight; it is kept alive until
// its task ends, so a coroutine lambda may use its captures across awaits. The loads
// outlive the SingleFlight (they settle their waiters and touch it no more).
template <typename Key, typename T, typename Hash = std::hash<Key>> class SingleFlight {
public:
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    using Result = SharedResult<Value>;

    template <typename Start> Result run(const Key &key, Start start)
    {
        if (auto it = m_flights->find(key); it != m_flights->end())
            return it->second;
        Result result;
        m_flights->emplace(key, result);
        auto running = drive(m_flights, key, result, std::move(start));
        return result;
    }

    bool contains(const Key &key) const { return m_flights->count(key) > 0; }
    std::size_t size() const { return m_flights->size(); }
    bool empty() const { return m_flights->empty(); }

private:
    using Map = std::unordered_map<Key, Result, Hash>;

    template <typename Start>
    static QCoro::Task<> drive(std::weak_ptr<Map> flights, Key key, Result result, Start start)
    {
        std::optional<Value> value;
        std::exception_ptr error;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await start();
                value.emplace();
            } else {
                value.emplace(co_await start());
            }
        } catch (...) {
            error = std::current_exception();
        }
        if (auto map = flights.lock()) {
            if (auto it = map->find(key); it != map->end() && it->second == result)
                map->erase(it);
        }
        if (error)
            result.fail(error);
        else
            result.resolve(std::move(*value));
    }

    std::shared_ptr<Map> m_flights = std::make_shared<Map>();
};

} // namespace velmora
