/*
 * Turns locations into page stacks: one root stack, and one stack per shell branch. go, push and
 * replace first resolve the location through the redirects and the route patterns. They then edit
 * a copy of the present stacks and hand it to show, which alone writes the models and emits the
 * signals for them. pop and a plain branch switch edit such a copy without resolving. The reported
 * location is not set by the caller but read back from the page that ends up on top.
 */
#include "router/router.h"

#include "router/logging.h"

#include <QPointer>
#include <QUrl>
#include <QUrlQuery>
#include <qcoro/qcorotask.h>

namespace velmora {

namespace {

// One fixed key keeps the shell row, and so its page, across navigations. Other keys begin with
// "/", "push:" or "error:", so none can equal it.
const QString kShellKey = QStringLiteral("shell");

QStringList segmentsOf(const QString &path)
{
    // Empty parts are skipped, so "/" gives no segments, and "/a/" and "//a" both give just "a".
    return path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
}

// Depth first, and the first route in order that uses up all segments wins. On success states and
// chain grow in step, outermost route first; on failure both are left as they were. For
// "/community/post/5", a route "/community" consumes one segment and its child "post/:id" the
// other two, giving the paths "/community" and "/community/post/5" with id = 5 in the second.
bool matchIn(const std::vector<Route> &routes, const QStringList &segments, qsizetype offset,
             const QVariantMap &params, std::vector<RouteState> &states, std::vector<const Route *> &chain)
{
    for (const Route &route : routes) {
        const QStringList pattern = segmentsOf(route.path);
        // Also keeps the index into segments below within range.
        if (offset + pattern.size() > segments.size())
            continue;
        // Each route works on its own copy, so parameters caught by a failed attempt do not leak
        // into the next sibling.
        QVariantMap p = params;
        bool ok = true;
        for (qsizetype i = 0; ok && i < pattern.size(); ++i) {
            const QString &want = pattern[i];
            const QString &have = segments[offset + i];
            if (want.startsWith(QLatin1Char(':')))
                p.insert(want.mid(1), have);
            else
                ok = want == have;
        }
        if (!ok)
            continue;
        const qsizetype consumed = offset + pattern.size();
        RouteState state;
        state.path = QLatin1Char('/') + segments.mid(0, consumed).join(QLatin1Char('/'));
        state.pattern = route.path;
        state.params = p;
        if (consumed == segments.size()) {
            states.push_back(std::move(state));
            chain.push_back(&route);
            return true;
        }
        std::vector<RouteState> subStates;
        std::vector<const Route *> subChain;
        // If no child takes the rest, the loop goes on with the next sibling, so two routes may
        // share a beginning.
        if (matchIn(route.children, segments, consumed, p, subStates, subChain)) {
            states.push_back(std::move(state));
            chain.push_back(&route);
            states.insert(states.end(), subStates.begin(), subStates.end());
            chain.insert(chain.end(), subChain.begin(), subChain.end());
            return true;
        }
    }
    return false;
}

} // namespace

QString RouteState::param(const QString &name, const QString &fallback) const
{
    const auto it = params.constFind(name);
    // The fallback stands in for a missing parameter only; one that is present but empty gives an
    // empty string.
    return it == params.cend() ? fallback : it->toString();
}

std::optional<qint64> routeInteger(const QString &text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    // "12" gives 12; "12a", an empty text and a number beyond 64 bits give none.
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

Router::Router(RouteTable table, Redirect redirect, QObject *parent)
    : QObject(parent), m_table(std::move(table)), m_redirect(std::move(redirect)), m_root(new PageStackModel(this))
{
    for (std::size_t i = 0; i < m_table.branches.size(); ++i) {
        m_branches.push_back(new PageStackModel(this));
        m_built.push_back(false);
    }
    // Must follow the loop above, since show indexes the branch stacks. The redirect already runs
    // here, during construction.
    go(QStringLiteral("/"));
}

Router::~Router() = default;

void Router::setWide(bool wide)
{
    if (wide == m_wide)
        return;
    m_wide = wide;
    // The stacks are not rebuilt here; the new width counts when entries are next built.
    Q_EMIT wideChanged();
}

QString Router::location() const
{
    return m_location;
}

bool Router::showsShell() const
{
    const auto &root = m_root->entries();
    // True only with the shell on top: a page pushed above it makes this false although the shell
    // is still in the stack.
    return !root.empty() && root.back().key == kShellKey;
}

bool Router::showsError() const
{
    const auto &root = m_root->entries();
    return !root.empty() && root.back().key.startsWith(QLatin1String("error:"));
}

PageStackModel *Router::branchStack(int index) const
{
    return index >= 0 && index < branchCount() ? m_branches[std::size_t(index)] : nullptr;
}

bool Router::branchBuilt(int index) const
{
    return index >= 0 && index < branchCount() && m_built[std::size_t(index)];
}

QVariantList Router::builtBranches() const
{
    QVariantList out;
    for (bool b : m_built)
        out.append(b);
    return out;
}

bool Router::hasRoute(const QString &path) const
{
    // The query is dropped and no redirect is run, so a route that only redirects counts as
    // present.
    const QStringList segments = segmentsOf(QUrl(path).path());
    std::vector<RouteState> states;
    std::vector<const Route *> chain;
    if (matchIn(m_table.routes, segments, 0, {}, states, chain))
        return true;
    for (const std::vector<Route> &branch : m_table.branches) {
        if (matchIn(branch, segments, 0, {}, states, chain))
            return true;
    }
    return false;
}

QUrl Router::pageUrlOf(const QString &location) const
{
    const Resolved r = resolve(location, {});
    // Redirects are followed, so the answer may belong to another location. Calling build needs no
    // check, because resolve fails a last route that has none.
    return r.failed || r.chain.empty() ? QUrl() : r.chain.back().route->build(r.chain.back().state).page;
}

QVariantMap Router::pagePropertiesOf(const QString &location, const QVariant &extra) const
{
    const Resolved r = resolve(location, extra);
    if (r.failed || r.chain.empty())
        return {};
    return r.chain.back().route->build(r.chain.back().state).properties;
}

// Each round applies the app's redirect, then matches, then applies the routes' own redirects; any
// redirect starts a new round with the new location. The result holds the location finally
// reached, its chain from outermost to innermost, and the branch, or -1 outside the shell.
Router::Resolved Router::resolve(const QString &start, const QVariant &extra) const
{
    Resolved r;
    r.location = start;
    int hops = 0;
    auto redirectTo = [&](const QString &to) {
        r.location = to;
        // Exactly redirectLimit redirects are followed; the next one returns false, and the caller
        // leaves the loop for the warning at the end.
        return ++hops <= redirectLimit;
    };
    for (;;) {
        const QUrl url(r.location);
        const QStringList segments = segmentsOf(url.path());
        const QString path = QLatin1Char('/') + segments.join(QLatin1Char('/'));
        if (m_redirect) {
            // A redirect to the present location counts as none, otherwise a rule that names its
            // own target would use up the limit.
            if (const std::optional<QString> to = m_redirect(path); to && *to != r.location) {
                if (!redirectTo(*to))
                    break;
                continue;
            }
        }
        QVariantMap query;
        // When a key is repeated in the query, the last value stays.
        for (const auto &[key, value] : QUrlQuery(url).queryItems(QUrl::FullyDecoded))
            query.insert(key, value);
        std::vector<RouteState> states;
        std::vector<const Route *> chain;
        int branch = -1;
        // Top-level routes hide branch routes of the same path, as branches are tried only without
        // a match here.
        bool matched = matchIn(m_table.routes, segments, 0, {}, states, chain);
        for (std::size_t b = 0; !matched && b < m_table.branches.size(); ++b) {
            if (matchIn(m_table.branches[b], segments, 0, {}, states, chain))
                branch = int(b), matched = true;
        }
        if (!matched) {
            // The location stays as it was asked for, for the error page to show. Callers must
            // test failed before the chain, which can still hold the steps of an earlier round.
            r.failed = true;
            return r;
        }
        std::optional<QString> routeRedirect;
        r.chain.clear();
        for (std::size_t i = 0; i < chain.size(); ++i) {
            RouteState &state = states[i];
            // Every step gets the query, not just the last, so a parent page is built with it too.
            for (auto it = query.cbegin(); it != query.cend(); ++it)
                state.params.insert(it.key(), it.value());
            state.query = query;
            state.extra = extra;
            // The outermost redirect wins; once one is found, those of the inner routes are not
            // called.
            if (chain[i]->redirect && !routeRedirect)
                routeRedirect = chain[i]->redirect(state);
            r.chain.push_back({chain[i], std::move(state)});
        }
        if (routeRedirect && *routeRedirect != r.location) {
            if (!redirectTo(*routeRedirect))
                break;
            continue;
        }
        if (!r.chain.back().route->build) {
            r.failed = true; // a route that only redirects, and did not
            return r;
        }
        // One spelling per location: "/contacts/" is "/contacts".
        r.location = QLatin1Char('/') + segments.join(QLatin1Char('/'));
        // The query is kept in encoded form, so the location can be parsed again; a fragment is
        // dropped.
        if (url.hasQuery())
            r.location += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
        r.branch = branch;
        return r;
    }
    qCWarning(lcRouter).noquote() << "Too many redirects for" << start;
    r.failed = true;
    r.chain.clear();
    return r;
}

PageEntry Router::entryOf(const Step &step, const QString &location, QString key) const
{
    PageEntry e;
    // The caller picks the key, as it decides whether the page on screen is kept or made anew.
    e.key = std::move(key);
    e.location = location;
    e.animated = step.route->kind == PageKind::Keyed || (step.route->kind == PageKind::Adaptive && !m_wide);
    e.content = step.route->build(step.state);
    // Pages that declare it get the router to navigate with.
    e.content.properties.insert(QStringLiteral("router"), QVariant::fromValue(const_cast<Router *>(this)));
    return e;
}

// Builds the whole stack for a location, parents below. With an adaptive child, "/a/7" gives the
// rows "/a" and "/a/7" on a narrow window, but on a wide one a single row with key "/a" and
// location "/a/7".
std::vector<PageEntry> Router::entriesOf(const Resolved &r) const
{
    std::vector<PageEntry> out;
    for (std::size_t i = 0; i < r.chain.size(); ++i) {
        const Step &step = r.chain[i];
        if (!step.route->build)
            continue;
        const bool leaf = i + 1 == r.chain.size();
        // Only the last page carries the query in its key, so another query makes another page
        // there while the parents stay.
        const QString where = leaf ? r.location : step.state.path;
        // In the two-pane layout an adaptive page is its parent's page with other arguments,
        // so the list beside the detail stays as it is.
        if (m_wide && step.route->kind == PageKind::Adaptive && leaf && !out.empty() &&
            out.back().key == r.chain[i - 1].state.path) {
            // The parent's key is reused; the row is kept on screen only if both routes also build
            // the same page file, as samePage compares the two. A parent without a page was
            // skipped above and does not match the test, so the child then gets a row of its own.
            out.back() = entryOf(step, where, out.back().key);
            continue;
        }
        out.push_back(entryOf(step, where, where));
    }
    return out;
}

PageEntry Router::errorEntry(const QString &location) const
{
    PageEntry e;
    // showsError recognises the page by this prefix.
    e.key = QStringLiteral("error:") + location;
    e.location = location;
    e.animated = false;
    e.content = {m_table.errorPage, {{QStringLiteral("location"), location},
                                  {QStringLiteral("router"), QVariant::fromValue(const_cast<Router *>(this))}}};
    return e;
}

PageEntry Router::shellEntry() const
{
    PageEntry e;
    e.key = kShellKey;
    e.animated = false;
    e.content = {m_table.shellPage, {{QStringLiteral("router"), QVariant::fromValue(const_cast<Router *>(this))}}};
    return e;
}

QString Router::uniqueKey(const QString &location)
{
    // The counter lets one location be pushed twice as two pages: "push:1:/a" and "push:2:/a".
    return QStringLiteral("push:%1:").arg(++m_pushes) + location;
}

Router::Stacks Router::current() const
{
    // A copy, so show can still compare the new state with the old.
    Stacks s;
    s.root = m_root->entries();
    for (PageStackModel *b : m_branches)
        s.branches.push_back(b->entries());
    s.built = m_built;
    s.branch = m_branch;
    return s;
}

void Router::show(Stacks next)
{
    // The shell counts wherever it lies in the root stack, so pages pushed above it do not cost
    // the branches their state.
    const bool shell = !next.root.empty() && std::any_of(next.root.begin(), next.root.end(), [](const PageEntry &e) {
        return e.key == kShellKey;
    });
    if (!shell) {
        // Leaving the shell disposes it with its branches.
        for (auto &b : next.branches)
            b.clear();
        std::fill(next.built.begin(), next.built.end(), false);
    }
    const bool branchMoved = next.branch != m_branch;
    const bool builtMoved = next.built != m_built;
    // Both fields are set before the first signal, so a listener that reads them back gets the new
    // values.
    m_branch = next.branch;
    m_built = next.built;
    if (builtMoved)
        Q_EMIT branchesChanged();
    // The branches are filled before the root, so a shell page made by the root's change finds its
    // stacks ready.
    for (std::size_t i = 0; i < m_branches.size(); ++i)
        m_branches[i]->setEntries(std::move(next.branches[i]));
    m_root->setEntries(std::move(next.root));
    if (branchMoved)
        Q_EMIT branchChanged();
    QString where;
    const auto &root = m_root->entries();
    // With the shell on top, the location is that of the current branch's top page. So "/b" pushed
    // above a branch at "/a" reports "/b", and "/a" again after a pop.
    if (!root.empty())
        where = root.back().key == kShellKey && !m_branches[std::size_t(m_branch)]->entries().empty()
                    ? m_branches[std::size_t(m_branch)]->entries().back().location
                    : root.back().location;
    if (where != m_location) {
        m_location = where;
        Q_EMIT locationChanged();
    }
    Q_EMIT stacksChanged();
    // Last, since waiters are checked against the stacks as they now stand.
    releaseClosed();
}

void Router::go(const QString &location, const QVariant &extra)
{
    const Resolved r = resolve(location, extra);
    Stacks next = current();
    if (r.failed) {
        next.root = {errorEntry(r.location)};
    } else if (r.branch < 0) {
        // No shell is in this root, so show clears the branches as well.
        next.root = entriesOf(r);
    } else {
        // Pages above the shell are dropped and this branch's stack is rebuilt; the other branches
        // keep theirs.
        next.root = {shellEntry()};
        next.branches[std::size_t(r.branch)] = entriesOf(r);
        next.built[std::size_t(r.branch)] = true;
        next.branch = r.branch;
    }
    show(std::move(next));
}

// Adds one page for push, or puts it in place of the top one for replace, and returns its key for
// pushUntilClosed to wait on. A failed location becomes an error page on the root stack.
QString Router::place(const Resolved &r, bool replaceTop)
{
    Stacks next = current();
    const auto isShell = [](const PageEntry &e) { return e.key == kShellKey; };
    QString key;
    if (!r.failed && r.branch >= 0) {
        if (std::none_of(next.root.begin(), next.root.end(), isShell)) {
            // Without a shell there is no stack to push on, so go builds shell and branch
            // together. The page's key is then its location or its parent's key, not a unique one.
            go(r.location, r.chain.back().state.extra);
            const auto &stack = m_branches[std::size_t(r.branch)]->entries();
            return stack.empty() ? QString() : stack.back().key;
        }
        // Read before the loop below, which takes off whatever lies above the shell. The check
        // above ensures a shell is there, so that loop ends.
        const bool shellOnTop = isShell(next.root.back());
        while (!isShell(next.root.back()))
            next.root.pop_back();
        const auto b = std::size_t(r.branch);
        auto &stack = next.branches[b];
        if (!next.built[b]) {
            // The branch comes forward at that location.
            stack = entriesOf(r);
        } else {
            // Only a page of the branch in front is replaced, and not its first one: replacing at
            // a branch's root puts the new page above it. If pages above the shell were just
            // removed, those were the top and the branch loses nothing.
            if (replaceTop && shellOnTop && r.branch == m_branch && stack.size() > 1)
                stack.pop_back();
            // Only the last route's page is added; its parents are not built beneath it.
            stack.push_back(entryOf(r.chain.back(), r.location, uniqueKey(r.location)));
        }
        key = stack.empty() ? QString() : stack.back().key;
        next.built[b] = true;
        next.branch = r.branch;
    } else {
        // The shell is not replaced by a page outside it; that page goes on top.
        if (replaceTop && !next.root.empty() && !isShell(next.root.back()))
            next.root.pop_back();
        next.root.push_back(r.failed ? errorEntry(r.location)
                                     : entryOf(r.chain.back(), r.location, uniqueKey(r.location)));
        key = next.root.back().key;
    }
    show(std::move(next));
    return key;
}

bool Router::holds(const QString &key) const
{
    const auto has = [&key](const PageStackModel *stack) {
        const auto &entries = stack->entries();
        return std::any_of(entries.begin(), entries.end(), [&key](const PageEntry &e) { return e.key == key; });
    };
    // Branches not in front count too: a page waiting in another branch is still open.
    return has(m_root) || std::any_of(m_branches.begin(), m_branches.end(), has);
}

void Router::push(const QString &location, const QVariant &extra)
{
    place(resolve(location, extra), false);
}

struct Router::ClosedAwaiter {
    Router *router;
    QString key;
    // No suspension without a key, or when the page has already gone during the navigation, as
    // nothing would be left to close.
    bool await_ready() const { return key.isEmpty() || !router->holds(key); }
    void await_suspend(std::coroutine_handle<> handle) { router->m_closeWaiters.push_back({key, handle}); }
    void await_resume() const {}
};

void Router::releaseClosed()
{
    for (auto it = m_closeWaiters.begin(); it != m_closeWaiters.end();) {
        if (holds(it->key)) {
            ++it;
            continue;
        }
        // Not inside the navigation: the waiter may navigate in turn.
        const std::coroutine_handle<> handle = it->handle;
        // Removed before the resume is queued, so a handle is resumed once even if another
        // navigation comes first.
        it = m_closeWaiters.erase(it);
        QMetaObject::invokeMethod(this, [handle] { handle.resume(); }, Qt::QueuedConnection);
    }
}

QCoro::Task<void> Router::pushUntilClosed(QString location, QVariant extra)
{
    // Any navigation that drops this key ends the wait, whether pop, go or leaving the shell.
    const QString key = place(resolve(location, extra), false);
    ClosedAwaiter closed{this, key};
    co_await closed;
}

void Router::replace(const QString &location, const QVariant &extra)
{
    place(resolve(location, extra), true);
}

bool Router::canPop() const
{
    const auto &root = m_root->entries();
    if (root.size() > 1)
        return true;
    // The last page of a branch stays, and so does the last page of the root stack.
    return showsShell() && m_branches[std::size_t(m_branch)]->count() > 1;
}

bool Router::pop()
{
    if (!canPop())
        return false;
    Stacks next = current();
    // Root pages go first, as they lie above the shell. With a single root page, canPop has made
    // sure that the current branch holds at least two.
    if (next.root.size() > 1)
        next.root.pop_back();
    else
        next.branches[std::size_t(m_branch)].pop_back();
    show(std::move(next));
    return true;
}

void Router::goBranch(int index, bool initialLocation)
{
    if (index < 0 || index >= branchCount() || m_table.branches[std::size_t(index)].empty())
        return;
    // With a page above the shell the branch is opened afresh through go, which takes that page
    // away and resets the branch to its first route.
    if (initialLocation || !m_built[std::size_t(index)] || !showsShell()) {
        go(m_table.branches[std::size_t(index)].front().path);
        return;
    }
    Stacks next = current();
    // Only the index moves, so both branches keep their stacks and the user returns to the page
    // left behind.
    next.branch = index;
    show(std::move(next));
}

void Router::refresh()
{
    const QString here = m_location;
    // The extra object can be left out because only the resulting location is compared.
    const Resolved r = resolve(here, {});
    // Navigates only if the redirects now lead elsewhere; otherwise pushed pages and branch stacks
    // stay untouched. At "/a" with a redirect that now gives "/b", the stacks are rebuilt for
    // "/b".
    if (r.location != here)
        go(r.location);
}

} // namespace velmora
