#pragma once

// Internals of the provider container: the type-erased node of the dependency graph and
// its thin typed layers. Included by providers.h; nothing outside app/core/state uses
// these names directly.

#include "core/state/async_value.h"

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmora {

class ProviderBase;
class ProviderContainer;
class Ref;

namespace state_detail {

class Graph;
class Node;
using NodePtr = std::shared_ptr<Node>;

// Whether two values count as equal for change notification: `==` where the type has
// it, otherwise every new value is a change.
template <typename T> bool sameValue(const T &a, const T &b)
{
    if constexpr (std::equality_comparable<T>)
        return a == b;
    else
        return false;
}

// Called with type-erased pointers to the previous value (null when there was none) and
// the next value (null when the provider failed).
using ErasedListener = std::function<void(const void *previous, const void *next)>;
// Decides, from the dependency's new value, whether a dependent must rebuild (select).
using EdgeFilter = std::function<bool(const void *next)>;

// A provider's value. Immutable once published and shared, so a change still being
// delivered keeps its values while a listener publishes the next one.
using SharedValue = std::shared_ptr<const void>;

class Node : public std::enable_shared_from_this<Node> {
public:
    Node(Graph &graph, const ProviderBase &provider);
    virtual ~Node();
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;

    Graph &graph() const { return *m_graph; }
    const ProviderBase &provider() const { return *m_provider; }
    std::uint64_t generation() const { return m_generation; }
    // The build of this generation is the current one and the node is alive.
    bool isCurrent(std::uint64_t generation) const { return !m_destroyed && generation == m_generation; }
    bool isDestroyed() const { return m_destroyed; }

    // Builds when never built, invalidated, or a watched dependency changed.
    void ensureFresh();
    // Disposes the current build and marks the node for a rebuild (at once when watched).
    void invalidate();

    // `dependent` (building in `generation`) watches this node.
    void addDependent(Node &dependent, EdgeFilter filter);
    std::uint64_t addListener(ErasedListener listener);
    void removeListener(std::uint64_t id);
    void addDisposeCallback(std::uint64_t generation, std::function<void()> callback);
    std::uint64_t addKeepAlive(std::uint64_t generation);
    void closeKeepAlive(std::uint64_t id);

    // Watched, listened to, awaited or kept alive.
    bool active() const;
    bool hasListeners() const { return !m_listeners.empty() || !m_dependents.empty() || m_futureWaiters > 0; }
    int dependentCount() const { return static_cast<int>(m_dependents.size()); }
    int listenerCount() const { return static_cast<int>(m_listeners.size()); }

    // Awaiting the end of the current load (asynchronous nodes).
    void addLoadWaiter(std::coroutine_handle<> handle);
    // A future() waiting for a load counts as a listener until it stops waiting.
    void addFutureWaiter() { ++m_futureWaiters; }
    void removeFutureWaiter();

    // Used by the graph only.
    void destroy();
    bool isDirty() const { return m_dirty; }

protected:
    virtual void performBuild(Ref ref) = 0;
    virtual void buildFailed(std::exception_ptr error) = 0;
    // Dispatches a change to dependents and listeners; `next` null means a failure. A change
    // made while another is being delivered reaches listeners after that round, in order.
    void changed(SharedValue previous, SharedValue next);
    void resumeLoadWaiters();

private:
    friend class Graph;
    struct Edge {
        std::weak_ptr<Node> node;
        Node *raw = nullptr;
        std::vector<EdgeFilter> filters; // select watches: rebuild when one says so
        bool always = false;             // a plain watch: rebuild on every change
    };
    struct Listener {
        std::uint64_t id;
        std::shared_ptr<ErasedListener> fn;
    };

    void rebuild();
    void disposeBuild();
    // Calls the listeners of `listeners` that are still subscribed.
    void notify(const std::vector<Listener> &listeners, const void *previous, const void *next);
    void removeDependent(Node *dependent);
    void checkAutoDispose();

    Graph *m_graph;
    const ProviderBase *m_provider;
    std::uint64_t m_generation = 1;
    std::uint64_t m_nextId = 1;
    bool m_dirty = true;
    bool m_built = false;
    bool m_building = false;
    bool m_stale = false;
    bool m_invalidateAfterBuild = false;
    bool m_destroyed = false;
    std::vector<Edge> m_dependents;
    std::vector<std::weak_ptr<Node>> m_dependencies;
    std::vector<Listener> m_listeners;
    std::vector<std::function<void()>> m_disposeCallbacks;
    std::vector<std::uint64_t> m_keepAlives;
    std::vector<std::coroutine_handle<>> m_loadWaiters;
    int m_futureWaiters = 0;
};

ProviderContainer &containerOf(const Node &node);
// Finds or makes the node of `provider` in `container` (overrides apply).
NodePtr nodeFor(ProviderContainer &container, const ProviderBase &provider);
// Throws std::logic_error when the provider was used after its node went away.
[[noreturn]] void throwDisposed(const char *what);

// A node holding a value of type T (plain providers and notifiers of T).
template <typename T> class TypedNode : public Node {
public:
    using Node::Node;

    // The current value; a failed build rethrows its error.
    T get()
    {
        ensureFresh();
        if (m_error)
            std::rethrow_exception(m_error);
        if (!m_value)
            throwDisposed("provider has no value");
        return *m_value;
    }
    // The current value without building; holding it keeps it valid across later changes.
    std::shared_ptr<const T> peek() const { return m_value; }
    std::exception_ptr failure() const { return m_error; }

    void set(T value)
    {
        if (m_value && !m_error && sameValue(*m_value, value))
            return;
        std::shared_ptr<const T> previous = std::move(m_value);
        m_value = std::make_shared<const T>(std::move(value));
        m_error = nullptr;
        changed(std::move(previous), m_value);
    }

protected:
    void buildFailed(std::exception_ptr error) override
    {
        std::shared_ptr<const T> previous = std::move(m_value);
        m_value.reset();
        m_error = error;
        changed(std::move(previous), nullptr);
    }

    std::shared_ptr<const T> m_value;
    std::exception_ptr m_error;
};

// A node holding an AsyncValue<T>: future and stream providers, async notifiers.
template <typename T> class AsyncNode : public TypedNode<AsyncValue<T>> {
public:
    using TypedNode<AsyncValue<T>>::TypedNode;

    AsyncValue<T> current() const { return this->m_value ? *this->m_value : AsyncValue<T>(); }

    void setLoading() { this->set(AsyncValue<T>::loading().copyWithPrevious(current())); }
    void setData(T value)
    {
        this->set(AsyncValue<T>::data(std::move(value)));
        this->resumeLoadWaiters();
    }
    void setError(std::exception_ptr error)
    {
        this->set(AsyncValue<T>::error(std::move(error)).asErrorAfter(current()));
        this->resumeLoadWaiters();
    }
    void setState(AsyncValue<T> value)
    {
        const bool loading = value.isLoading();
        this->set(std::move(value));
        if (!loading)
            this->resumeLoadWaiters();
    }

protected:
    // A build that throws before it produced its task.
    void buildFailed(std::exception_ptr error) override { setError(error); }
};

struct LoadAwaiter {
    std::weak_ptr<Node> node;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const
    {
        if (auto n = node.lock())
            n->addLoadWaiter(handle);
        else
            handle.resume();
    }
    void await_resume() const noexcept {}
};

// While held, a future() counts as a listener of the node it waits for: the node is not
// disposed, and an invalidation rebuilds it at once instead of leaving the wait hanging.
class FutureLease {
public:
    FutureLease() = default;
    FutureLease(const FutureLease &) = delete;
    FutureLease &operator=(const FutureLease &) = delete;
    ~FutureLease()
    {
        if (auto node = m_node.lock())
            node->removeFutureWaiter();
    }
    void take(const NodePtr &node)
    {
        if (!m_node.expired() || !node)
            return;
        m_node = node;
        node->addFutureWaiter();
    }

private:
    std::weak_ptr<Node> m_node;
};

// Awaits the current load of an asynchronous node and gives its data or throws its error.
template <typename T> QCoro::Task<T> awaitLoad(std::weak_ptr<AsyncNode<T>> weak)
{
    FutureLease lease;
    for (;;) {
        {
            auto node = weak.lock();
            if (!node || node->isDestroyed())
                throwDisposed("provider was disposed while its load was awaited");
            node->ensureFresh();
            const AsyncValue<T> value = node->current();
            if (!value.isLoading()) {
                if (value.hasError())
                    std::rethrow_exception(value.error());
                co_return value.value();
            }
        }
        lease.take(weak.lock());
        // A named awaiter: GCC 12 can destroy a temporary one twice.
        LoadAwaiter awaiter{weak};
        co_await awaiter;
    }
}

// Runs an asynchronous build and publishes its result unless a newer build replaced it.
template <typename T>
QCoro::Task<> driveBuild(std::weak_ptr<AsyncNode<T>> weak, std::uint64_t generation, QCoro::Task<T> task)
{
    std::optional<T> value;
    std::exception_ptr error;
    try {
        value.emplace(co_await std::move(task));
    } catch (...) {
        error = std::current_exception();
    }
    auto node = weak.lock();
    if (!node || !node->isCurrent(generation))
        co_return;
    if (error)
        node->setError(error);
    else
        node->setData(std::move(*value));
}

} // namespace state_detail
} // namespace velmora
