#pragma once

// A small multi-listener event stream: store watches (`watchValue`, `watchSummaries`),
// event sources (`renewed`, `expired`) and stream providers speak it.
//
//   StreamController<int> source;              // the producer keeps the controller
//   Subscription sub = source.stream().listen([](const int &v) { ... });
//   source.add(1);                             // every active listener gets 1
//   sub.cancel();                              // or let `sub` go out of scope
//
// A `Stream` may also be made from a subscribe function (`Stream<T>(subscribe)`), so a
// cold source (one query per listener) starts its work when listened and stops it when
// the subscription is cancelled. Everything runs on one thread (the UI thread); events
// are delivered synchronously, in the order listeners subscribed.

#include <algorithm>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace velmora {

// Cancels on destruction; move-only. A default-made subscription is inactive.
class [[nodiscard]] Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription &&other) noexcept : m_cancel(std::exchange(other.m_cancel, {})) {}
    Subscription &operator=(Subscription &&other) noexcept
    {
        if (this != &other) {
            cancel();
            m_cancel = std::exchange(other.m_cancel, {});
        }
        return *this;
    }
    Subscription(const Subscription &) = delete;
    Subscription &operator=(const Subscription &) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto cancel = std::exchange(m_cancel, {}))
            cancel();
    }
    bool active() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

template <typename T> class Stream {
public:
    using value_type = T;
    using DataFn = std::function<void(const T &)>;
    using ErrorFn = std::function<void(std::exception_ptr)>;
    using DoneFn = std::function<void()>;
    struct Handlers {
        DataFn onData;
        ErrorFn onError;
        DoneFn onDone;
    };
    using SubscribeFn = std::function<Subscription(Handlers)>;

    // An empty stream never emits and never ends.
    Stream() = default;
    explicit Stream(SubscribeFn subscribe) : m_subscribe(std::move(subscribe)) {}

    bool isValid() const { return static_cast<bool>(m_subscribe); }

    Subscription listen(DataFn onData, ErrorFn onError = {}, DoneFn onDone = {}) const
    {
        if (!m_subscribe)
            return {};
        return m_subscribe(Handlers{std::move(onData), std::move(onError), std::move(onDone)});
    }

    // One value to each listener, at once, then done.
    static Stream value(T v)
    {
        return Stream([v = std::move(v)](Handlers h) {
            if (h.onData)
                h.onData(v);
            if (h.onDone)
                h.onDone();
            return Subscription();
        });
    }

    static Stream error(std::exception_ptr e)
    {
        return Stream([e](Handlers h) {
            if (h.onError)
                h.onError(e);
            if (h.onDone)
                h.onDone();
            return Subscription();
        });
    }

    template <typename F> auto map(F f) const -> Stream<std::decay_t<std::invoke_result_t<F, const T &>>>
    {
        using U = std::decay_t<std::invoke_result_t<F, const T &>>;
        auto subscribe = m_subscribe;
        return Stream<U>([subscribe, f = std::move(f)](typename Stream<U>::Handlers h) -> Subscription {
            if (!subscribe)
                return {};
            auto onData = h.onData;
            auto onError = h.onError;
            return subscribe(Handlers{[f, onData, onError](const T &v) {
                                          if (!onData)
                                              return;
                                          // A mapping failure reaches the listener as an error event.
                                          try {
                                              onData(f(v));
                                          } catch (...) {
                                              if (onError)
                                                  onError(std::current_exception());
                                          }
                                      },
                                      onError, h.onDone});
        });
    }

private:
    SubscribeFn m_subscribe;
};

// The producing side of a broadcast stream. Listeners that subscribe after an event
// do not see it. `onListen` runs when the first listener arrives, `onCancel` when the
// last one leaves, so a producer can start and stop its work with its audience.
template <typename T> class StreamController {
    struct Slot {
        typename Stream<T>::Handlers handlers;
        bool active = true;
    };
    struct State {
        std::vector<std::shared_ptr<Slot>> entries;
        std::function<void()> onListen;
        std::function<void()> onCancel;
        bool closed = false;
    };

public:
    StreamController() : m_state(std::make_shared<State>()) {}
    StreamController(const StreamController &) = delete;
    StreamController &operator=(const StreamController &) = delete;
    StreamController(StreamController &&) noexcept = default;
    StreamController &operator=(StreamController &&) noexcept = default;

    void setOnListen(std::function<void()> f) { m_state->onListen = std::move(f); }
    void setOnCancel(std::function<void()> f) { m_state->onCancel = std::move(f); }

    Stream<T> stream() const
    {
        std::weak_ptr<State> weak = m_state;
        return Stream<T>([weak](typename Stream<T>::Handlers h) -> Subscription {
            auto state = weak.lock();
            if (!state || state->closed) {
                if (h.onDone)
                    h.onDone();
                return {};
            }
            auto slot = std::make_shared<Slot>(Slot{std::move(h), true});
            state->entries.push_back(slot);
            if (state->entries.size() == 1 && state->onListen)
                state->onListen();
            return Subscription([weak, slot] {
                slot->active = false;
                auto state = weak.lock();
                if (!state)
                    return;
                auto &entries = state->entries;
                auto it = std::find(entries.begin(), entries.end(), slot);
                if (it == entries.end())
                    return;
                entries.erase(it);
                if (entries.empty() && state->onCancel)
                    state->onCancel();
            });
        });
    }

    void add(const T &value)
    {
        for (const auto &slot : snapshot())
            if (slot->active && slot->handlers.onData)
                slot->handlers.onData(value);
    }

    void addError(std::exception_ptr error)
    {
        for (const auto &slot : snapshot())
            if (slot->active && slot->handlers.onError)
                slot->handlers.onError(error);
    }

    // Ends the stream: every listener gets done and is dropped; later adds go nowhere.
    void close()
    {
        if (m_state->closed)
            return;
        m_state->closed = true;
        auto entries = std::exchange(m_state->entries, {});
        for (const auto &slot : entries) {
            if (!slot->active)
                continue;
            slot->active = false;
            if (slot->handlers.onDone)
                slot->handlers.onDone();
        }
    }

    bool isClosed() const { return m_state->closed; }
    bool hasListener() const { return !m_state->entries.empty(); }
    int listenerCount() const { return static_cast<int>(m_state->entries.size()); }

private:
    // Listeners may subscribe or cancel while an event is being delivered.
    std::vector<std::shared_ptr<Slot>> snapshot() const { return m_state->entries; }

    std::shared_ptr<State> m_state;
};

} // namespace velmora
