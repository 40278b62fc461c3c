/*
 * Keeps a graph of lazily built values: the container holds one node per provider, and a node
 * builds when it is read, remembers what it watches and builds again after an invalidation. A
 * published change marks dependents dirty, tells the listeners, and leaves rebuilding to the end
 * of the outermost batch, where the queue is flushed. Every build has a generation number, by
 * which a Ref kept from an earlier build is recognised. Auto-dispose nodes nobody uses are removed
 * on a later event loop turn. All of this shares one Graph without locks, so it must stay on the
 * thread that created the container.
 */
#include "core/state/providers.h"

#include "core/logging.h"

#include <QCoreApplication>
#include <QDebug>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>

namespace velmora {

// An exception_ptr cannot be inspected directly, so the error is rethrown here and sorted by the
// handler that catches it. A null pointer gives an empty string.
QString exceptionText(const std::exception_ptr &error)
{
    if (!error)
        return {};
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Nodes and overrides each hold one use. The last release may drop the provider from its family,
// so callers must not touch the provider afterwards.
void ProviderBase::releaseUse() const
{
    if (--m_uses == 0 && m_family && isAutoDispose())
        m_family->drop(*this);
}

namespace state_detail {

using NodeFactory = std::function<NodePtr(Graph &, const ProviderBase &)>;

class Graph {
public:
    explicit Graph(ProviderContainer &owner) : container(owner), thread(QThread::currentThread()) {}
    // Gives back the use that setOverride() took for each overridden provider. Nodes return theirs
    // in destroy().
    ~Graph()
    {
        for (const auto &[provider, factory] : overrides)
            provider->releaseUse();
    }
    Graph(const Graph &) = delete;
    Graph &operator=(const Graph &) = delete;

    void assertThread() const
    {
        Q_ASSERT_X(QThread::currentThread() == thread, "ProviderContainer", "used off its thread");
    }

    // The queue holds weak references, so a node destroyed before the flush is skipped instead of
    // being kept alive.
    void enqueue(Node &node) { pending.push_back(node.weak_from_this()); }

    // Rebuilds invalidated nodes that someone watches, until nothing is left to do.
    void flush()
    {
        // A rebuild opens its own batch, whose end lands here again. Returning is enough, because
        // the outer loop also takes nodes that were queued meanwhile.
        if (flushing)
            return;
        flushing = true;
        while (!pending.empty()) {
            auto node = pending.front().lock();
            pending.pop_front();
            // The state is checked again because it may have changed since queuing: a node queued
            // twice is no longer dirty the second time. A dirty node without watchers is left
            // alone until ensureFresh() is called on it.
            if (node && !node->m_destroyed && node->m_dirty && !node->m_building && node->hasListeners()) {
                try {
                    node->rebuild();
                } catch (const std::exception &e) {
                    qCWarning(lcCore, "Provider %s failed to rebuild: %s", node->provider().name(), e.what());
                }
            }
        }
        flushing = false;
    }

    void scheduleDisposeCheck(Node &node)
    {
        disposeCandidates.push_back(node.weak_from_this());
        // The check that is running drains the same queue, so it reaches this candidate without
        // another timer.
        if (disposeScheduled || inDisposeCheck)
            return;
        disposeScheduled = true;
        // Waiting for the next event loop turn lets a node that loses its last listener and gains
        // a new one in the same turn keep its value.
        QTimer::singleShot(0, &context, [this] { runDisposeCheck(); });
    }

    void runDisposeCheck()
    {
        disposeScheduled = false;
        inDisposeCheck = true;
        while (!disposeCandidates.empty()) {
            auto node = disposeCandidates.front().lock();
            disposeCandidates.pop_front();
            // The node may be in use again since it was queued. If A alone watches B, destroying A
            // queues B, and this same loop then removes B too.
            if (node && !node->m_destroyed && node->provider().isAutoDispose() && !node->active() &&
                !node->m_building)
                destroyNode(*node);
        }
        inDisposeCheck = false;
    }

    void destroyNode(Node &node)
    {
        // The table may hold the last strong reference, and the erase below would then free the
        // node before destroy() has run.
        NodePtr keep = node.shared_from_this();
        // Out of the table first: dependents rebuilt during the disposal get a new node.
        auto it = nodes.find(&node.provider());
        // The table may already hold a newer node for this provider, which must stay.
        if (it != nodes.end() && it->second.get() == &node)
            nodes.erase(it);
        node.destroy();
    }

    void disposeAll()
    {
        // While this is set, obtain() still returns existing nodes but refuses to make new ones,
        // so dispose callbacks cannot refill the table.
        disposing = true;
        // Dependents go before what they watch, so their disposal can still use it.
        while (!nodes.empty()) {
            std::vector<NodePtr> leaves;
            for (const auto &[provider, node] : nodes)
                if (node->m_dependents.empty())
                    leaves.push_back(node);
            // With A watching B and B watching C, the passes destroy A, then B, then C. If every
            // remaining node has a dependent there is no such order, so all are taken at once and
            // the loop still ends.
            if (leaves.empty())
                for (const auto &[provider, node] : nodes)
                    leaves.push_back(node);
            for (const auto &node : leaves)
                destroyNode(*node);
        }
        pending.clear();
        disposeCandidates.clear();
        deliveries.clear();
        disposing = false;
    }

    NodePtr obtain(const ProviderBase &provider)
    {
        assertThread();
        // This lookup comes before the disposing check, so that dependents can still reach the
        // existing nodes they watch during disposal.
        if (auto it = nodes.find(&provider); it != nodes.end())
            return it->second;
        if (disposing)
            throwDisposed("provider used while its container is disposed");
        NodePtr node;
        // An override of the exact provider wins over one for its family, and both win over the
        // provider's own factory.
        if (auto it = overrides.find(&provider); it != overrides.end())
            node = it->second(*this, provider);
        else if (auto fit =
                     provider.family() ? familyOverrides.find(provider.family()) : familyOverrides.end();
                 fit != familyOverrides.end())
            node = fit->second(*this, provider);
        else
            node = provider.createNode(*this);
        nodes.emplace(&provider, node);
        return node;
    }

    ProviderContainer &container;
    QThread *thread;
    QObject context; // owns the dispose-check timer; gone with the container
    std::unordered_map<const ProviderBase *, NodePtr> nodes;
    std::unordered_map<const ProviderBase *, NodeFactory> overrides;
    std::unordered_map<const FamilyBase *, NodeFactory> familyOverrides;
    std::deque<std::weak_ptr<Node>> pending;
    std::deque<std::weak_ptr<Node>> disposeCandidates;
    // Changes made while listeners hear another one: delivered after that round, in order,
    // to the listeners there were when the change was made.
    struct Delivery {
        std::weak_ptr<Node> node;
        std::vector<Node::Listener> listeners;
        SharedValue previous;
        SharedValue next;
    };
    std::deque<Delivery> deliveries;
    bool delivering = false;
    int batchDepth = 0;
    // Raised by invalidate() and lowered by a rebuild or destroy(). At zero, ensureFresh() can
    // skip walking the dependencies.
    int staleCount = 0;
    bool flushing = false;
    bool disposeScheduled = false;
    bool inDisposeCheck = false;
    bool disposing = false;
};

namespace {
// Changes made inside one batch (a set, an invalidation, a build) are propagated when
// the outermost batch ends, so a chain of dependents rebuilds once, in order.
class Batch {
public:
    explicit Batch(Graph &graph) : m_graph(graph) { ++m_graph.batchDepth; }
    // Nested batches only lower the depth. Going from 2 to 1 does nothing, and going from 1 to 0
    // flushes.
    ~Batch()
    {
        if (--m_graph.batchDepth == 0)
            m_graph.flush();
    }
    Batch(const Batch &) = delete;
    Batch &operator=(const Batch &) = delete;

private:
    Graph &m_graph;
};

// Keeps an exception from one callback from stopping the loop that runs the others.
void runLogged(const std::function<void()> &fn, const char *provider, const char *what)
{
    try {
        fn();
    } catch (const std::exception &e) {
        qCWarning(lcCore, "Provider %s: %s failed: %s", provider, what, e.what());
    } catch (...) {
        qCWarning(lcCore, "Provider %s: %s failed", provider, what);
    }
}
} // namespace

void throwDisposed(const char *what)
{
    throw std::logic_error(what);
}

ProviderContainer &containerOf(const Node &node)
{
    return node.graph().container;
}

NodePtr nodeFor(ProviderContainer &container, const ProviderBase &provider)
{
    return container.graph().obtain(provider);
}

// The use taken here is returned by destroy(), not by the destructor.
Node::Node(Graph &graph, const ProviderBase &provider) : m_graph(&graph), m_provider(&provider)
{
    provider.retainUse();
}

Node::~Node() = default;

// Keep-alives prevent disposal but do not count in hasListeners(), so on their own they do not
// make flush() rebuild a node.
bool Node::active() const
{
    return hasListeners() || !m_keepAlives.empty();
}

void Node::ensureFresh()
{
    if (m_destroyed)
        throwDisposed("provider was disposed");
    // If A's build reads B and B's build reads A, A is entered a second time while still building.
    // Throwing here ends what would be endless recursion.
    if (m_building)
        throw std::logic_error(std::string("provider ") + m_provider->name() + " depends on itself");
    if (!m_dirty && m_graph->staleCount > 0) {
        // A watched provider may have been invalidated and not rebuilt yet.
        auto dependencies = m_dependencies;
        // Works on a copy, because a dependency that rebuilds to a different value invalidates
        // this node and empties its list. The walk then stops, as the remaining entries belong to
        // a disposed build. If the dependency's value comes out equal, this node stays fresh.
        for (const auto &weak : dependencies) {
            if (auto dependency = weak.lock())
                dependency->ensureFresh();
            if (m_dirty)
                break;
        }
    }
    if (m_dirty)
        rebuild();
}

void Node::rebuild()
{
    Batch batch(*m_graph);
    m_dirty = false;
    // A first build is dirty without being stale, so it was not counted and must not lower the
    // count.
    if (m_stale) {
        m_stale = false;
        --m_graph->staleCount;
    }
    m_building = true;
    m_built = true;
    try {
        performBuild(Ref(weak_from_this(), m_generation));
        // Cleared before buildFailed() in the failure path too, since that publishes the error and
        // a listener reading this node would otherwise be told it depends on itself.
        m_building = false;
    } catch (...) {
        m_building = false;
        buildFailed(std::current_exception());
    }
    // An invalidation that came during the build was put off until now, when there is a finished
    // build to dispose.
    if (m_invalidateAfterBuild) {
        m_invalidateAfterBuild = false;
        invalidate();
    }
    // A node read once without a watcher has no listener whose removal could trigger this check
    // later.
    checkAutoDispose();
}

void Node::invalidate()
{
    if (m_destroyed)
        return;
    m_graph->assertThread();
    if (m_building) {
        m_invalidateAfterBuild = true;
        return;
    }
    // A dirty node has either never been built or has already had its build disposed, so nothing
    // is left to do.
    if (m_dirty)
        return;
    Batch batch(*m_graph);
    disposeBuild();
    m_dirty = true;
    m_stale = true;
    ++m_graph->staleCount;
    m_graph->enqueue(*this);
}

void Node::disposeBuild()
{
    // Raised first, so the callbacks below already see their Ref as unmounted, and anything they
    // register through it is run at once instead of joining the next build.
    ++m_generation;
    auto callbacks = std::exchange(m_disposeCallbacks, {});
    for (const auto &callback : callbacks)
        runLogged(callback, m_provider->name(), "dispose");
    // Edges belong to one build, and the next one records what it watches afresh. They are cut
    // after the callbacks, so the dependencies do not become disposal candidates on this node's
    // account while the callbacks run.
    auto dependencies = std::exchange(m_dependencies, {});
    for (const auto &weak : dependencies)
        if (auto dependency = weak.lock())
            dependency->removeDependent(this);
    // Keep-alives end with the build that asked for them, which may leave the node unused.
    if (!m_keepAlives.empty()) {
        m_keepAlives.clear();
        checkAutoDispose();
    }
}

void Node::destroy()
{
    if (m_destroyed)
        return;
    Batch batch(*m_graph);
    // Whatever still watches this node rebuilds against a fresh one.
    auto dependents = m_dependents;
    // Iterates over a copy, because each invalidated dependent removes its own edge from
    // m_dependents. The rebuilds wait for the batch, by which time this node is marked destroyed.
    for (const auto &edge : dependents)
        if (auto dependent = edge.node.lock())
            dependent->invalidate();
    disposeBuild();
    // This node will not rebuild, so its share of the count is returned here. Otherwise later
    // reads would keep walking their dependencies for nothing.
    if (m_stale) {
        m_stale = false;
        --m_graph->staleCount;
    }
    m_destroyed = true;
    m_dirty = true;
    m_listeners.clear();
    m_dependents.clear();
    // Awaiters of a load that will never finish hear of the disposal on the next turn.
    auto waiters = std::exchange(m_loadWaiters, {});
    // Queued calls keep the coroutines from running inside a half-finished destruction. Once
    // resumed, awaitLoad() finds the node gone or destroyed and throws.
    if (auto *app = QCoreApplication::instance())
        for (auto handle : waiters)
            QMetaObject::invokeMethod(
                app, [handle] { handle.resume(); }, Qt::QueuedConnection);
    // Last: the provider may go with it (an auto-dispose family member nobody uses).
    m_provider->releaseUse();
}

void Node::addDependent(Node &dependent, EdgeFilter filter)
{
    if (&dependent == this)
        throw std::logic_error(std::string("provider ") + m_provider->name() + " watches itself");
    auto it = std::find_if(m_dependents.begin(), m_dependents.end(),
                           [&](const Edge &edge) { return edge.raw == &dependent; });
    // There is one edge per dependent, however often it watches. Later watches only widen the
    // condition, and a plain watch makes every change count whatever the filters say.
    if (it == m_dependents.end()) {
        Edge edge{dependent.weak_from_this(), &dependent, {}, !filter};
        if (filter)
            edge.filters.push_back(std::move(filter));
        m_dependents.push_back(std::move(edge));
        dependent.m_dependencies.push_back(weak_from_this());
        return;
    }
    if (!filter)
        it->always = true;
    else
        it->filters.push_back(std::move(filter));
}

void Node::removeDependent(Node *dependent)
{
    auto it = std::remove_if(m_dependents.begin(), m_dependents.end(),
                             [&](const Edge &edge) { return edge.raw == dependent; });
    if (it == m_dependents.end())
        return;
    m_dependents.erase(it, m_dependents.end());
    checkAutoDispose();
}

// Ids start at 1, so 0 can mean "no listener" in a subscription. The function is shared, so a
// listener that removes itself while running stays alive until its call returns.
std::uint64_t Node::addListener(ErasedListener listener)
{
    const auto id = m_nextId++;
    m_listeners.push_back(Listener{id, std::make_shared<ErasedListener>(std::move(listener))});
    return id;
}

void Node::removeListener(std::uint64_t id)
{
    auto it =
        std::find_if(m_listeners.begin(), m_listeners.end(), [&](const Listener &l) { return l.id == id; });
    if (it == m_listeners.end())
        return;
    m_listeners.erase(it);
    checkAutoDispose();
}

void Node::addDisposeCallback(std::uint64_t generation, std::function<void()> callback)
{
    if (!isCurrent(generation)) {
        // The build that asked is already gone: release at once rather than leak.
        runLogged(callback, m_provider->name(), "dispose");
        return;
    }
    m_disposeCallbacks.push_back(std::move(callback));
}

std::uint64_t Node::addKeepAlive(std::uint64_t generation)
{
    if (!isCurrent(generation))
        return 0;
    const auto id = m_nextId++;
    m_keepAlives.push_back(id);
    return id;
}

// A link may outlive its build, whose keep-alives are already cleared. Ids are not reused within a
// node, so a late close cannot hit a newer keep-alive.
void Node::closeKeepAlive(std::uint64_t id)
{
    auto it = std::find(m_keepAlives.begin(), m_keepAlives.end(), id);
    if (it == m_keepAlives.end())
        return;
    m_keepAlives.erase(it);
    checkAutoDispose();
}

void Node::addLoadWaiter(std::coroutine_handle<> handle)
{
    m_loadWaiters.push_back(handle);
}

void Node::removeFutureWaiter()
{
    if (m_futureWaiters > 0)
        --m_futureWaiters;
    checkAutoDispose();
}

void Node::resumeLoadWaiters()
{
    // Taken out first, because a resumed coroutine may wait again. Its new handle then goes into
    // the emptied list and waits for the next load.
    auto waiters = std::exchange(m_loadWaiters, {});
    for (auto handle : waiters)
        handle.resume();
}

void Node::checkAutoDispose()
{
    if (!m_destroyed && m_provider->isAutoDispose() && !active() && !m_graph->disposing)
        m_graph->scheduleDisposeCheck(*this);
}

void Node::changed(SharedValue previous, SharedValue next)
{
    m_graph->assertThread();
    Batch batch(*m_graph);
    // Dependents are marked at once, so a read made by a listener is never stale.
    auto edges = m_dependents;
    // Invalidating a dependent removes its edge from m_dependents, hence the copy. A null next,
    // meaning failure, is passed on to the filters as null.
    for (const auto &edge : edges) {
        auto dependent = edge.node.lock();
        if (!dependent)
            continue;
        bool rebuild = edge.always;
        for (const auto &filter : edge.filters)
            rebuild = rebuild || filter(next.get());
        if (rebuild)
            dependent->invalidate();
    }
    if (m_listeners.empty())
        return;
    Graph &graph = *m_graph;
    // Suppose a listener sets 2 while the change from 0 to 1 is being told. The others first hear
    // 0 to 1, and then all hear 1 to 2.
    if (graph.delivering) {
        // A listener changed state: the others first hear the change in progress.
        graph.deliveries.push_back(Graph::Delivery{weak_from_this(), m_listeners, std::move(previous), std::move(next)});
        return;
    }
    graph.delivering = true;
    // Declared after the batch and so destroyed before it: delivery is marked finished by the time
    // the batch flushes, and changes made by those rebuilds start a round of their own.
    struct EndRound {
        Graph &graph;
        ~EndRound() { graph.delivering = false; }
    } endRound{graph};
    notify(m_listeners, previous.get(), next.get());
    while (!graph.deliveries.empty()) {
        // Moved out and popped before the call, since listeners may append to the queue while they
        // run.
        Graph::Delivery delivery = std::move(graph.deliveries.front());
        graph.deliveries.pop_front();
        auto node = delivery.node.lock();
        if (node && !node->m_destroyed)
            node->notify(delivery.listeners, delivery.previous.get(), delivery.next.get());
    }
}

void Node::notify(const std::vector<Listener> &listeners, const void *previous, const void *next)
{
    const auto snapshot = listeners; // the vector may be this node's own, changed by a listener
    // The snapshot sets who may hear this change, so a listener added during the round does not
    // get it.
    for (const auto &listener : snapshot) {
        // A listener closed by an earlier one in this round hears nothing more.
        const bool stillThere = std::any_of(m_listeners.begin(), m_listeners.end(),
                                            [&](const Listener &l) { return l.id == listener.id; });
        if (stillThere)
            runLogged([&] { (*listener.fn)(previous, next); }, m_provider->name(), "listener");
    }
}

} // namespace state_detail

// ---- Ref ------------------------------------------------------------------------------

state_detail::NodePtr Ref::lockMounted(const char *what) const
{
    // The name is put into the message: "keepAlive" gives "ref.keepAlive used after its build was
    // disposed".
    auto node = m_node.lock();
    if (!node || !node->isCurrent(m_generation))
        state_detail::throwDisposed(
            (std::string("ref.") + what + " used after its build was disposed").c_str());
    return node;
}

void Ref::onDispose(std::function<void()> callback) const
{
    // With the node gone the callback runs right here, and what it throws reaches the caller. With
    // a live node but an outdated build, the node runs it at once and logs a failure.
    if (auto node = m_node.lock(); node && !node->isDestroyed())
        node->addDisposeCallback(m_generation, std::move(callback));
    else if (callback)
        callback();
}

void Ref::invalidate(const ProviderBase &provider) const
{
    container().invalidate(provider);
}

void Ref::invalidate(const FamilyBase &family) const
{
    container().invalidate(family);
}

void Ref::invalidateSelf() const
{
    // A request from an earlier build is ignored, so late code cannot dispose the build that
    // replaced it.
    if (auto node = m_node.lock(); node && node->isCurrent(m_generation))
        node->invalidate();
}

KeepAliveLink Ref::keepAlive() const
{
    auto node = lockMounted("keepAlive");
    return KeepAliveLink(node, node->addKeepAlive(m_generation));
}

bool Ref::mounted() const
{
    auto node = m_node.lock();
    return node && node->isCurrent(m_generation);
}

ProviderContainer &Ref::container() const
{
    // Needs a living node but not the current build, so a Ref from before a rebuild can still
    // reach the container.
    auto node = m_node.lock();
    if (!node || node->isDestroyed())
        state_detail::throwDisposed("ref used after its provider was disposed");
    return state_detail::containerOf(*node);
}

void KeepAliveLink::close()
{
    if (auto node = m_node.lock(); node && m_id)
        node->closeKeepAlive(m_id);
    m_id = 0;
}

// ---- ProviderSubscription -------------------------------------------------------------

ProviderSubscription::ProviderSubscription(ProviderSubscription &&other) noexcept
    : m_node(std::move(other.m_node)), m_id(std::exchange(other.m_id, 0))
{
}

ProviderSubscription &ProviderSubscription::operator=(ProviderSubscription &&other) noexcept
{
    // Without this test a self-move would close the subscription. Otherwise the listener held so
    // far is removed first, and the source is left with id 0, so its destructor removes nothing.
    if (this != &other) {
        close();
        m_node = std::move(other.m_node);
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

ProviderSubscription::~ProviderSubscription()
{
    close();
}

void ProviderSubscription::close()
{
    if (auto node = m_node.lock(); node && m_id)
        node->removeListener(m_id);
    m_node.reset();
    m_id = 0;
}

bool ProviderSubscription::active() const
{
    auto node = m_node.lock();
    // Turns false when the node is destroyed, even without close(): listeners are not carried over
    // to a node that replaces it.
    return node && m_id && !node->isDestroyed();
}

// ---- ProviderContainer ----------------------------------------------------------------

namespace {
ProviderContainer *g_current = nullptr;
}

ProviderContainer::ProviderContainer() : m_graph(std::make_unique<state_detail::Graph>(*this)) {}

ProviderContainer::~ProviderContainer()
{
    // Runs while the graph is still whole, so every node goes through destroy() and its dispose
    // callbacks.
    dispose();
    if (g_current == this)
        g_current = nullptr;
}

ProviderContainer *ProviderContainer::current()
{
    return g_current;
}

void ProviderContainer::setCurrent(ProviderContainer *container)
{
    g_current = container;
}

void ProviderContainer::invalidate(const ProviderBase &provider)
{
    m_graph->assertThread();
    // A provider without a node has nothing to invalidate, and none is created for it.
    if (auto it = m_graph->nodes.find(&provider); it != m_graph->nodes.end()) {
        auto node = it->second;
        node->invalidate();
    }
}

void ProviderContainer::invalidate(const FamilyBase &family)
{
    m_graph->assertThread();
    std::vector<state_detail::NodePtr> members;
    // Collected first, because dispose callbacks and rebuilds may change the table during the
    // walk.
    for (const auto &[provider, node] : m_graph->nodes)
        if (provider->family() == &family)
            members.push_back(node);
    // Marks all members before a rebuild starts, so a dependent of several members does not
    // rebuild once for each.
    state_detail::Batch batch(*m_graph);
    for (const auto &node : members)
        node->invalidate();
}

bool ProviderContainer::exists(const ProviderBase &provider) const
{
    return m_graph->nodes.count(&provider) > 0;
}

void ProviderContainer::dispose()
{
    m_graph->assertThread();
    m_graph->disposeAll();
}

void ProviderContainer::setOverride(const ProviderBase &provider, NodeFactory factory)
{
    // The override keeps a family member it names in its family.
    const bool added = m_graph->overrides.insert_or_assign(&provider, std::move(factory)).second;
    // Replacing an existing override takes no second use, matching the single release per entry in
    // the graph's destructor.
    if (added)
        provider.retainUse();
    // Dropping the existing node makes its dependents rebuild against one made by the override.
    if (auto it = m_graph->nodes.find(&provider); it != m_graph->nodes.end())
        m_graph->destroyNode(*it->second);
}

void ProviderContainer::setFamilyOverride(const FamilyBase &family, NodeFactory factory)
{
    m_graph->familyOverrides[&family] = std::move(factory);
    std::vector<state_detail::NodePtr> members;
    for (const auto &[provider, node] : m_graph->nodes)
        if (provider->family() == &family)
            members.push_back(node);
    // Members with an override of their own are destroyed as well, but obtain() makes them again
    // from that override.
    for (const auto &node : members)
        m_graph->destroyNode(*node);
}

} // namespace velmora
