#pragma once

// Providers, notifiers and the container that holds their state.
//
//   inline const Provider<int> answerProvider{"answerProvider", [](Ref &ref) { return 42; }};
//   inline const FutureProvider<QString> nameProvider{"nameProvider", [](Ref ref) -> QCoro::Task<QString>
//   {..}}; inline const StreamProvider<int> tickProvider{"tickProvider", [](Ref &ref) { return stream; }};
//   inline const NotifierProvider<CounterController> counterProvider{"counterProvider"};
//   inline const AsyncNotifierProvider<SessionController> sessionProvider{"sessionProvider"};
//   inline const FutureProviderFamily<QString, qint64> signatureProvider{"signatureProvider",
//       [](Ref ref, qint64 userId) -> QCoro::Task<QString> {..}, Lifetime::AutoDispose};
//   In a build: ref.watch(p) (rebuild on change), ref.watch(p, select), ref.read(p), ref.listen(p, cb),
//   ref.notifier(p), ref.future(p), ref.onDispose(cb), ref.invalidate(p), ref.invalidateSelf(),
//   ref.keepAlive(), ref.mounted() (check after every co_await). Outside: ProviderContainer
//   read/listen/notifier/future/invalidate/overrideWithValue/overrideWith; ScreenState for QML classes.
//
// Semantics: a provider is built on first use; dependents rebuild when a watched value
// changes (compared with ==) or is invalidated; disposal runs onDispose callbacks in
// registration order; auto-dispose providers go on the event-loop turn after they lost
// their last watcher; an async build replaced by a newer one has its result dropped.
// UI thread only.

#include "core/state/async_value.h"
#include "core/state/provider_node.h"
#include "core/state/stream.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <qcoro/qcorotask.h>
#include <stdexcept>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace velmora {

class FamilyBase;

enum class Lifetime {
    KeepAlive,   // lives as long as the container
    AutoDispose, // disposed one event-loop turn after nothing watches or listens
};

// The identity of a provider. Declared as global (or family-owned) objects; a container
// keeps the state of each provider it has used.
class ProviderBase {
public:
    ProviderBase(const char *name, Lifetime lifetime) : m_name(name), m_lifetime(lifetime) {}
    virtual ~ProviderBase() = default;
    ProviderBase(const ProviderBase &) = delete;
    ProviderBase &operator=(const ProviderBase &) = delete;

    const char *name() const { return m_name; }
    Lifetime lifetime() const { return m_lifetime; }
    bool isAutoDispose() const { return m_lifetime == Lifetime::AutoDispose; }
    // The family this provider belongs to, or null.
    const FamilyBase *family() const { return m_family; }

    virtual state_detail::NodePtr createNode(state_detail::Graph &graph) const = 0;

    // Container internals: the nodes and overrides that use this provider, in any container.
    // An auto-dispose family member leaves its family when the last one goes.
    void retainUse() const { ++m_uses; }
    void releaseUse() const;

protected:
    friend class FamilyBase;
    const char *m_name;
    Lifetime m_lifetime;
    const FamilyBase *m_family = nullptr;
    mutable int m_uses = 0;
};

class FamilyBase {
public:
    FamilyBase(const char *name, Lifetime lifetime) : m_name(name), m_lifetime(lifetime) {}
    virtual ~FamilyBase() = default;
    FamilyBase(const FamilyBase &) = delete;
    FamilyBase &operator=(const FamilyBase &) = delete;
    const char *name() const { return m_name; }
    Lifetime lifetime() const { return m_lifetime; }

protected:
    friend class ProviderBase;
    void adopt(ProviderBase &member) const { member.m_family = this; }
    // Forgets a member nothing uses any more (auto-dispose families only).
    virtual void drop(const ProviderBase &member) const = 0;
    const char *m_name;
    Lifetime m_lifetime;
};

// An open keep-alive link stops auto-disposal until closed or until the build that made
// it is disposed. Copyable handle; dropping it does not close it.
class KeepAliveLink {
public:
    KeepAliveLink() = default;
    void close();

private:
    friend class Ref;
    KeepAliveLink(std::weak_ptr<state_detail::Node> node, std::uint64_t id)
        : m_node(std::move(node)), m_id(id)
    {
    }
    std::weak_ptr<state_detail::Node> m_node;
    std::uint64_t m_id = 0;
};

// A listener on a provider; closes when destroyed. Move-only.
class [[nodiscard]] ProviderSubscription {
public:
    ProviderSubscription() = default;
    ProviderSubscription(ProviderSubscription &&other) noexcept;
    ProviderSubscription &operator=(ProviderSubscription &&other) noexcept;
    ProviderSubscription(const ProviderSubscription &) = delete;
    ProviderSubscription &operator=(const ProviderSubscription &) = delete;
    ~ProviderSubscription();

    void close();
    bool active() const;

private:
    friend class ProviderContainer;
    ProviderSubscription(std::weak_ptr<state_detail::Node> node, std::uint64_t id)
        : m_node(std::move(node)), m_id(id)
    {
    }
    std::weak_ptr<state_detail::Node> m_node;
    std::uint64_t m_id = 0;
};

// Listener callbacks take (const V *previous, const V &next) or just (const V &next).
template <typename V, typename F> state_detail::ErasedListener eraseListener(F f)
{
    return [f = std::move(f)](const void *previous, const void *next) mutable {
        if (!next)
            return;
        const V &n = *static_cast<const V *>(next);
        if constexpr (std::is_invocable_v<F &, const V *, const V &>)
            f(static_cast<const V *>(previous), n);
        else
            f(n);
    };
}

// The handle a build uses to reach the container. It belongs to one build: once that
// build is disposed (invalidated, rebuilt, or the provider went away) `mounted()` is
// false, `watch` and `listen` throw std::logic_error. Cheap to copy; pass by value into
// coroutines.
class Ref {
public:
    Ref() = default;

    template <typename P> typename P::Value watch(const P &provider) const;
    // Rebuilds only when `select(value)` changes.
    template <typename P, typename S>
    auto watch(const P &provider, S select) const
        -> std::decay_t<std::invoke_result_t<S &, const typename P::Value &>>;
    template <typename P> typename P::Value read(const P &provider) const;
    template <typename P> std::shared_ptr<typename P::NotifierType> notifier(const P &provider) const;
    // The data of the provider's current load (no dependency).
    template <typename P> QCoro::Task<typename P::Data> future(const P &provider) const;
    // Calls `listener` on every change until this build is disposed.
    template <typename P, typename F>
    void listen(const P &provider, F listener, bool fireImmediately = false) const;

    void onDispose(std::function<void()> callback) const;
    void invalidate(const ProviderBase &provider) const;
    void invalidate(const FamilyBase &family) const;
    void invalidateSelf() const;
    KeepAliveLink keepAlive() const;
    bool mounted() const;
    ProviderContainer &container() const;

private:
    friend class state_detail::Node;
    Ref(std::weak_ptr<state_detail::Node> node, std::uint64_t generation)
        : m_node(std::move(node)), m_generation(generation)
    {
    }
    state_detail::NodePtr lockMounted(const char *what) const;

    std::weak_ptr<state_detail::Node> m_node;
    std::uint64_t m_generation = 0;
};

class ProviderContainer {
public:
    ProviderContainer();
    ~ProviderContainer();
    ProviderContainer(const ProviderContainer &) = delete;
    ProviderContainer &operator=(const ProviderContainer &) = delete;

    // The process's container: initializeApp makes it, state classes made by QML use it.
    // Tests that make such classes set their own.
    static ProviderContainer *current();
    static void setCurrent(ProviderContainer *container);

    template <typename P> typename P::Value read(const P &provider);
    template <typename P> std::shared_ptr<typename P::NotifierType> notifier(const P &provider);
    template <typename P> QCoro::Task<typename P::Data> future(const P &provider);
    template <typename P, typename F>
    ProviderSubscription listen(const P &provider, F listener, bool fireImmediately = false);

    void invalidate(const ProviderBase &provider);
    void invalidate(const FamilyBase &family);
    // Whether the provider currently has state in this container.
    bool exists(const ProviderBase &provider) const;
    // Disposes every provider, dependents before what they watch.
    void dispose();

    // Overrides (tests): a fixed value or another build. Set before the provider is first
    // used; a provider already built is rebuilt with the override.
    template <typename P> void overrideWithValue(const P &provider, typename P::OverrideValue value);
    template <typename P> void overrideWith(const P &provider, typename P::Build build);
    template <typename F> void overrideFamily(const F &family, typename F::Build build);

    state_detail::Graph &graph() const { return *m_graph; }

private:
    using NodeFactory = std::function<state_detail::NodePtr(state_detail::Graph &, const ProviderBase &)>;
    void setOverride(const ProviderBase &provider, NodeFactory factory);
    void setFamilyOverride(const FamilyBase &family, NodeFactory factory);

    std::unique_ptr<state_detail::Graph> m_graph;
};

// ---- plain provider -------------------------------------------------------------------

namespace state_detail {
template <typename T> class ValueNode final : public TypedNode<T> {
public:
    using Build = std::function<T(Ref &)>;
    ValueNode(Graph &graph, const ProviderBase &provider, Build build)
        : TypedNode<T>(graph, provider), m_build(std::move(build))
    {
    }

protected:
    void performBuild(Ref ref) override { this->set(m_build(ref)); }

private:
    Build m_build;
};
} // namespace state_detail

template <typename T> class Provider : public ProviderBase {
public:
    using Value = T;
    using OverrideValue = T;
    using Build = std::function<T(Ref &)>;

    Provider(const char *name, Build build, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(name, lifetime), m_build(std::move(build))
    {
    }
    state_detail::NodePtr createNode(state_detail::Graph &graph) const override
    {
        return nodeWith(graph, m_build);
    }
    state_detail::NodePtr nodeWith(state_detail::Graph &graph, Build build) const
    {
        return std::make_shared<state_detail::ValueNode<T>>(graph, *this, std::move(build));
    }
    static Build buildOf(T value)
    {
        return [value = std::move(value)](Ref &) { return value; };
    }

private:
    Build m_build;
};

// ---- future provider ------------------------------------------------------------------

namespace state_detail {
template <typename T> class FutureNode final : public AsyncNode<T> {
public:
    using Build = std::function<QCoro::Task<T>(Ref)>;
    FutureNode(Graph &graph, const ProviderBase &provider, Build build)
        : AsyncNode<T>(graph, provider), m_build(std::move(build))
    {
    }

protected:
    void performBuild(Ref ref) override
    {
        this->setLoading();
        const auto generation = this->generation();
        auto self = std::static_pointer_cast<AsyncNode<T>>(this->shared_from_this());
        driveBuild<T>(self, generation, m_build(ref));
    }

private:
    Build m_build;
};
} // namespace state_detail

template <typename T> class FutureProvider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Data = T;
    using OverrideValue = T;
    using Build = std::function<QCoro::Task<T>(Ref)>;

    FutureProvider(const char *name, Build build, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(name, lifetime), m_build(std::move(build))
    {
    }
    state_detail::NodePtr createNode(state_detail::Graph &graph) const override
    {
        return nodeWith(graph, m_build);
    }
    state_detail::NodePtr nodeWith(state_detail::Graph &graph, Build build) const
    {
        return std::make_shared<state_detail::FutureNode<T>>(graph, *this, std::move(build));
    }
    static Build buildOf(T value)
    {
        return [value = std::move(value)](Ref) -> QCoro::Task<T> { co_return value; };
    }

private:
    Build m_build;
};

// ---- stream provider ------------------------------------------------------------------

namespace state_detail {
template <typename T> class StreamNode final : public AsyncNode<T> {
public:
    using Build = std::function<Stream<T>(Ref &)>;
    StreamNode(Graph &graph, const ProviderBase &provider, Build build)
        : AsyncNode<T>(graph, provider), m_build(std::move(build))
    {
    }

protected:
    void performBuild(Ref ref) override
    {
        this->setLoading();
        Stream<T> stream = m_build(ref);
        const auto generation = this->generation();
        std::weak_ptr<AsyncNode<T>> weak = std::static_pointer_cast<AsyncNode<T>>(this->shared_from_this());
        auto subscription = std::make_shared<Subscription>();
        ref.onDispose([subscription] { subscription->cancel(); });
        *subscription = stream.listen(
            [weak, generation](const T &value) {
                if (auto node = weak.lock(); node && node->isCurrent(generation))
                    node->setData(value);
            },
            [weak, generation](std::exception_ptr error) {
                if (auto node = weak.lock(); node && node->isCurrent(generation))
                    node->setError(error);
            });
        // Events delivered during listen() may have come after a disposal in between.
        if (!this->isCurrent(generation))
            subscription->cancel();
    }

private:
    Build m_build;
};
} // namespace state_detail

template <typename T> class StreamProvider : public ProviderBase {
public:
    using Value = AsyncValue<T>;
    using Data = T;
    using OverrideValue = T;
    using Build = std::function<Stream<T>(Ref &)>;

    StreamProvider(const char *name, Build build, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(name, lifetime), m_build(std::move(build))
    {
    }
    state_detail::NodePtr createNode(state_detail::Graph &graph) const override
    {
        return nodeWith(graph, m_build);
    }
    state_detail::NodePtr nodeWith(state_detail::Graph &graph, Build build) const
    {
        return std::make_shared<state_detail::StreamNode<T>>(graph, *this, std::move(build));
    }
    static Build buildOf(T value)
    {
        return [value = std::move(value)](Ref &) { return Stream<T>::value(value); };
    }

private:
    Build m_build;
};

// ---- notifiers ------------------------------------------------------------------------

// A class that builds and then changes a value. Subclasses implement `build` and call
// `setState`; the instance lives as long as the provider's state (it survives rebuilds).
// A method coroutine that awaits starts with `auto self = shared_from_this();` so the
// instance outlives a disposal during the wait (then `ref().mounted()` is false).
template <typename T> class Notifier : public std::enable_shared_from_this<Notifier<T>> {
public:
    using State = T;
    virtual ~Notifier() = default;

    virtual T build(Ref &ref) = 0;

    // The current state (the last one, once the provider is gone). A copy: a reference
    // would change under its holder with the next setState.
    T state() const
    {
        if (auto node = m_node.lock()) {
            if (const auto value = node->peek())
                return *value;
        }
        if (!m_last)
            throw std::logic_error("notifier state read before its first build");
        return *m_last;
    }
    // Publishes a new state; ignored once the provider is gone.
    void setState(T value)
    {
        if (auto node = m_node.lock(); node && !node->isDestroyed())
            node->set(std::move(value));
    }
    // The reference of the current build.
    Ref ref() const { return m_ref; }

private:
    template <typename N> friend class NotifierNode;
    std::weak_ptr<state_detail::TypedNode<T>> m_node;
    std::optional<T> m_last;
    Ref m_ref;
};

// A class whose state loads asynchronously: `build` is a task; the state is an AsyncValue.
// Method coroutines keep `shared_from_this()` across their awaits, as with Notifier.
template <typename T> class AsyncNotifier : public std::enable_shared_from_this<AsyncNotifier<T>> {
public:
    using State = T;
    virtual ~AsyncNotifier() = default;

    // Takes the Ref by value: it outlives suspension points.
    virtual QCoro::Task<T> build(Ref ref) = 0;

    AsyncValue<T> state() const
    {
        if (auto node = m_node.lock(); node && !node->isDestroyed())
            return node->current();
        return m_last;
    }
    // Publishes a new state; ignored once the provider is gone.
    void setState(AsyncValue<T> value)
    {
        if (auto node = m_node.lock(); node && !node->isDestroyed())
            node->setState(std::move(value));
    }
    void setData(T value) { setState(AsyncValue<T>::data(std::move(value))); }
    // The data of the current load, once it finished (its error is rethrown).
    QCoro::Task<T> future() const
    {
        std::weak_ptr<state_detail::AsyncNode<T>> weak = m_node;
        return state_detail::awaitLoad<T>(weak);
    }
    Ref ref() const { return m_ref; }

private:
    template <typename N> friend class AsyncNotifierNode;
    std::weak_ptr<state_detail::AsyncNode<T>> m_node;
    AsyncValue<T> m_last;
    Ref m_ref;
};

template <typename N> class NotifierNode final : public state_detail::TypedNode<typename N::State> {
public:
    using T = typename N::State;
    using Factory = std::function<std::shared_ptr<N>()>;
    NotifierNode(state_detail::Graph &graph, const ProviderBase &provider, Factory factory)
        : state_detail::TypedNode<T>(graph, provider), m_factory(std::move(factory))
    {
    }
    ~NotifierNode() override
    {
        if (m_notifier && this->m_value)
            static_cast<Notifier<T> &>(*m_notifier).m_last = *this->m_value;
    }
    std::shared_ptr<N> notifier()
    {
        this->ensureFresh();
        return m_notifier;
    }

protected:
    void performBuild(Ref ref) override
    {
        if (!m_notifier) {
            m_notifier = m_factory();
            static_cast<Notifier<T> &>(*m_notifier).m_node =
                std::static_pointer_cast<state_detail::TypedNode<T>>(this->shared_from_this());
        }
        Notifier<T> &base = *m_notifier;
        base.m_ref = ref;
        this->set(base.build(ref));
    }

private:
    Factory m_factory;
    std::shared_ptr<N> m_notifier;
};

template <typename N> class AsyncNotifierNode final : public state_detail::AsyncNode<typename N::State> {
public:
    using T = typename N::State;
    using Factory = std::function<std::shared_ptr<N>()>;
    AsyncNotifierNode(state_detail::Graph &graph, const ProviderBase &provider, Factory factory)
        : state_detail::AsyncNode<T>(graph, provider), m_factory(std::move(factory))
    {
    }
    ~AsyncNotifierNode() override
    {
        if (m_notifier)
            static_cast<AsyncNotifier<T> &>(*m_notifier).m_last = this->current();
    }
    std::shared_ptr<N> notifier()
    {
        this->ensureFresh();
        return m_notifier;
    }

protected:
    void performBuild(Ref ref) override
    {
        auto self = std::static_pointer_cast<state_detail::AsyncNode<T>>(this->shared_from_this());
        if (!m_notifier) {
            m_notifier = m_factory();
            static_cast<AsyncNotifier<T> &>(*m_notifier).m_node = self;
        }
        AsyncNotifier<T> &base = *m_notifier;
        base.m_ref = ref;
        this->setLoading();
        state_detail::driveBuild<T>(self, this->generation(), base.build(ref));
    }

private:
    Factory m_factory;
    std::shared_ptr<N> m_notifier;
};

template <typename N> class NotifierProvider : public ProviderBase {
public:
    using NotifierType = N;
    using Value = typename N::State;
    using Build = std::function<std::shared_ptr<N>()>;

    explicit NotifierProvider(const char *name, Lifetime lifetime = Lifetime::KeepAlive)
        : NotifierProvider(
              name, [] { return std::make_shared<N>(); }, lifetime)
    {
    }
    NotifierProvider(const char *name, Build factory, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(name, lifetime), m_factory(std::move(factory))
    {
    }
    state_detail::NodePtr createNode(state_detail::Graph &graph) const override
    {
        return nodeWith(graph, m_factory);
    }
    state_detail::NodePtr nodeWith(state_detail::Graph &graph, Build factory) const
    {
        return std::make_shared<NotifierNode<N>>(graph, *this, std::move(factory));
    }

private:
    Build m_factory;
};

template <typename N> class AsyncNotifierProvider : public ProviderBase {
public:
    using NotifierType = N;
    using Data = typename N::State;
    using Value = AsyncValue<Data>;
    using Build = std::function<std::shared_ptr<N>()>;

    explicit AsyncNotifierProvider(const char *name, Lifetime lifetime = Lifetime::KeepAlive)
        : AsyncNotifierProvider(
              name, [] { return std::make_shared<N>(); }, lifetime)
    {
    }
    AsyncNotifierProvider(const char *name, Build factory, Lifetime lifetime = Lifetime::KeepAlive)
        : ProviderBase(name, lifetime), m_factory(std::move(factory))
    {
    }
    state_detail::NodePtr createNode(state_detail::Graph &graph) const override
    {
        return nodeWith(graph, m_factory);
    }
    state_detail::NodePtr nodeWith(state_detail::Graph &graph, Build factory) const
    {
        return std::make_shared<AsyncNotifierNode<N>>(graph, *this, std::move(factory));
    }

private:
    Build m_factory;
};

// ---- families -------------------------------------------------------------------------

// One provider per key, made on first use. A keep-alive family keeps its members for its
// own lifetime; an auto-dispose family forgets a member once no container uses it, so a
// member reference is good only while its provider is in use: look it up again after an
// await rather than keeping it. Keys need a hash (std::hash or `Hash`) and ==; tuples and
// structs work with a given hasher.
// `FamilyBuild` is the member's build with the key as extra (last) argument; for
// notifier families it is a factory taking the key.
template <typename P, typename Key, typename FamilyBuild, typename Hash = std::hash<Key>,
          typename Eq = std::equal_to<Key>>
class Family : public FamilyBase {
public:
    using Build = FamilyBuild;
    using KeyType = Key;

    Family(const char *name, Build build, Lifetime lifetime = Lifetime::KeepAlive)
        : FamilyBase(name, lifetime), m_build(std::move(build))
    {
    }

    class Member : public P {
    public:
        template <typename... A>
        Member(Key key, A &&...args) : P(std::forward<A>(args)...), m_key(std::move(key))
        {
        }
        const Key &key() const { return m_key; }

    private:
        Key m_key;
    };

    const P &operator()(const Key &key) const
    {
        auto it = m_members.find(key);
        if (it == m_members.end()) {
            auto member = std::make_unique<Member>(key, m_name, bind(m_build, key), m_lifetime);
            adopt(*member);
            it = m_members.emplace(key, std::move(member)).first;
        }
        return *it->second;
    }

    std::size_t memberCount() const { return m_members.size(); }

    // The member's own build made from a family build and the member's key.
    static typename P::Build bind(const Build &build, const Key &key)
    {
        if constexpr (requires { typename P::NotifierType; }) {
            return [build, key] { return build(key); };
        } else {
            return [build, key](auto &&ref) { return build(std::forward<decltype(ref)>(ref), key); };
        }
    }

protected:
    void drop(const ProviderBase &member) const override
    {
        const auto &typed = static_cast<const Member &>(member);
        auto it = m_members.find(typed.key());
        if (it != m_members.end() && it->second.get() == &typed)
            m_members.erase(it);
    }

private:
    Build m_build;
    mutable std::unordered_map<Key, std::unique_ptr<Member>, Hash, Eq> m_members;
};

template <typename T, typename Key, typename Hash = std::hash<Key>>
using ProviderFamily = Family<Provider<T>, Key, std::function<T(Ref &, Key)>, Hash>;
template <typename T, typename Key, typename Hash = std::hash<Key>>
using FutureProviderFamily = Family<FutureProvider<T>, Key, std::function<QCoro::Task<T>(Ref, Key)>, Hash>;
template <typename T, typename Key, typename Hash = std::hash<Key>>
using StreamProviderFamily = Family<StreamProvider<T>, Key, std::function<Stream<T>(Ref &, Key)>, Hash>;
template <typename N, typename Key, typename Hash = std::hash<Key>>
using NotifierProviderFamily = Family<NotifierProvider<N>, Key, std::function<std::shared_ptr<N>(Key)>, Hash>;
template <typename N, typename Key, typename Hash = std::hash<Key>>
using AsyncNotifierProviderFamily =
    Family<AsyncNotifierProvider<N>, Key, std::function<std::shared_ptr<N>(Key)>, Hash>;

// Combines hashes, for struct and tuple keys: `hashCombine(seed, value)`.
template <typename V> std::size_t hashCombine(std::size_t seed, const V &value)
{
    return seed ^ (std::hash<V>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}
struct TupleHash {
    template <typename... A> std::size_t operator()(const std::tuple<A...> &t) const
    {
        return std::apply(
            [](const A &...a) {
                std::size_t seed = 0;
                ((seed = hashCombine(seed, a)), ...);
                return seed;
            },
            t);
    }
};

// ---- template definitions -------------------------------------------------------------

namespace state_detail {
template <typename P> auto typedNode(ProviderContainer &container, const P &provider)
{
    using V = typename P::Value;
    return std::static_pointer_cast<TypedNode<V>>(nodeFor(container, provider));
}
} // namespace state_detail

template <typename P> typename P::Value Ref::watch(const P &provider) const
{
    auto self = lockMounted("watch");
    auto node = state_detail::typedNode(state_detail::containerOf(*self), provider);
    node->ensureFresh();
    node->addDependent(*self, {});
    return node->get();
}

template <typename P, typename S>
auto Ref::watch(const P &provider, S select) const
    -> std::decay_t<std::invoke_result_t<S &, const typename P::Value &>>
{
    using V = typename P::Value;
    using R = std::decay_t<std::invoke_result_t<S &, const V &>>;
    auto self = lockMounted("watch");
    auto node = state_detail::typedNode(state_detail::containerOf(*self), provider);
    node->ensureFresh();
    std::optional<R> selected;
    if (const auto value = node->peek(); value && !node->failure())
        selected.emplace(select(*value));
    node->addDependent(*self, [select, last = selected](const void *next) mutable {
        if (!next || !last)
            return true;
        return !state_detail::sameValue(R(select(*static_cast<const V *>(next))), *last);
    });
    if (!selected)
        node->get(); // rethrows the failure
    return std::move(*selected);
}

template <typename P> typename P::Value Ref::read(const P &provider) const
{
    return container().read(provider);
}

template <typename P> std::shared_ptr<typename P::NotifierType> Ref::notifier(const P &provider) const
{
    return container().notifier(provider);
}

template <typename P> QCoro::Task<typename P::Data> Ref::future(const P &provider) const
{
    return container().future(provider);
}

template <typename P, typename F> void Ref::listen(const P &provider, F listener, bool fireImmediately) const
{
    auto self = lockMounted("listen");
    auto subscription = std::make_shared<ProviderSubscription>(
        state_detail::containerOf(*self).listen(provider, std::move(listener), fireImmediately));
    onDispose([subscription] { subscription->close(); });
}

template <typename P> typename P::Value ProviderContainer::read(const P &provider)
{
    return state_detail::typedNode(*this, provider)->get();
}

template <typename P> std::shared_ptr<typename P::NotifierType> ProviderContainer::notifier(const P &provider)
{
    using N = typename P::NotifierType;
    auto node = state_detail::nodeFor(*this, provider);
    if constexpr (std::is_base_of_v<AsyncNotifier<typename N::State>, N>)
        return std::static_pointer_cast<AsyncNotifierNode<N>>(node)->notifier();
    else
        return std::static_pointer_cast<NotifierNode<N>>(node)->notifier();
}

template <typename P> QCoro::Task<typename P::Data> ProviderContainer::future(const P &provider)
{
    using D = typename P::Data;
    auto node = std::static_pointer_cast<state_detail::AsyncNode<D>>(state_detail::nodeFor(*this, provider));
    node->ensureFresh();
    return state_detail::awaitLoad<D>(node);
}

template <typename P, typename F>
ProviderSubscription ProviderContainer::listen(const P &provider, F listener, bool fireImmediately)
{
    using V = typename P::Value;
    auto node = state_detail::typedNode(*this, provider);
    auto erased = eraseListener<V>(std::move(listener));
    try {
        node->ensureFresh();
    } catch (...) {
        // A failing build still gets listened to; the listener hears its next value.
    }
    if (const auto value = node->peek(); fireImmediately && !node->failure() && value)
        erased(nullptr, value.get());
    const auto id = node->addListener(std::move(erased));
    return ProviderSubscription(node, id);
}

template <typename P>
void ProviderContainer::overrideWithValue(const P &provider, typename P::OverrideValue value)
{
    overrideWith(provider, P::buildOf(std::move(value)));
}

template <typename P> void ProviderContainer::overrideWith(const P &provider, typename P::Build build)
{
    setOverride(provider, [build = std::move(build)](state_detail::Graph &graph, const ProviderBase &base) {
        return static_cast<const P &>(base).nodeWith(graph, build);
    });
}

template <typename F> void ProviderContainer::overrideFamily(const F &family, typename F::Build build)
{
    setFamilyOverride(family,
                      [build = std::move(build)](state_detail::Graph &graph, const ProviderBase &base) {
                          const auto &member = static_cast<const typename F::Member &>(base);
                          return member.nodeWith(graph, F::bind(build, member.key()));
                      });
}

} // namespace velmora
