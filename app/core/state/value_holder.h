#pragma once

// An observable value: the current value and a stream of every later change. Engine
// objects expose their screen-facing state this way; `Follow` mirrors it into a provider.
//
//   ValueHolder<int> progress{0};
//   Subscription sub = progress.changes().listen([](const int &v) { ... });
//   progress.setValue(3); // listeners get 3; setting an equal value notifies no one

#include "core/state/stream.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace velmora {

template <typename T> class ValueHolder {
public:
    explicit ValueHolder(T initial = T{}) : m_value(std::move(initial)) {}
    ValueHolder(const ValueHolder &) = delete;
    ValueHolder &operator=(const ValueHolder &) = delete;

    const T &value() const { return m_value; }
    void setValue(T value)
    {
        if (value == m_value)
            return;
        m_value = std::move(value);
        m_changes.add(m_value);
    }
    Stream<T> changes() const { return m_changes.stream(); }

private:
    T m_value;
    StreamController<T> m_changes;
};

// What a follower reads of an observable value: how to get the current value and the
// stream of later ones. `owner` keeps the object that holds the value alive meanwhile.
template <typename T> struct Observed {
    std::function<T()> current;
    Stream<T> changes;

    template <typename O> static Observed of(std::shared_ptr<O> owner, const ValueHolder<T> &holder)
    {
        const ValueHolder<T> *h = &holder;
        return Observed{[owner, h] { return h->value(); }, holder.changes()};
    }
};

} // namespace velmora
