#pragma once

// Our URL router: locations matched against the route table, one redirect rule run on every
// navigation and again on refresh, and a shell whose branches keep their own page stacks.

#include "router/page_stack_model.h"
#include "router/route_table.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace QCoro {
template <typename T> class Task;
}

namespace velmora {

class Router : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the app makes its router")
    // The location of the page on top (path and query).
    Q_PROPERTY(QString location READ location NOTIFY locationChanged)
    Q_PROPERTY(int currentBranch READ currentBranch NOTIFY branchChanged)
    // Set by the view: a window at least 720 wide swaps adaptive pages without animation.
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY wideChanged)
    Q_PROPERTY(velmora::PageStackModel *rootStack READ rootStack CONSTANT)
    Q_PROPERTY(int branchCount READ branchCount CONSTANT)
    // Per branch: whether it was shown since the shell came up (branches are made on first show).
    Q_PROPERTY(QVariantList builtBranches READ builtBranches NOTIFY branchesChanged)

public:
    // More redirects than this in one navigation end on the error page.
    static constexpr int redirectLimit = 5;
    // The location to go to instead of the matched path (without query), or none to stay.
    using Redirect = std::function<std::optional<QString>(const QString &path)>;

    // Starts at "/", through the redirect.
    Router(RouteTable table, Redirect redirect, QObject *parent = nullptr);
    ~Router() override;

    QString location() const;
    int currentBranch() const { return m_branch; }
    bool wide() const { return m_wide; }
    void setWide(bool wide);
    PageStackModel *rootStack() const { return m_root; }
    int branchCount() const { return int(m_branches.size()); }
    // Whether the root stack shows the shell, and whether it shows the error page.
    bool showsShell() const;
    bool showsError() const;

    // Shows the location: its page with the pages of its parent routes below it.
    Q_INVOKABLE void go(const QString &location, const QVariant &extra = {});
    // Puts the location's page on top of the navigator it belongs to.
    Q_INVOKABLE void push(const QString &location, const QVariant &extra = {});
    // The same, completing once that page has left every stack (popped, replaced, or gone
    // with a navigation elsewhere).
    QCoro::Task<void> pushUntilClosed(QString location, QVariant extra = {});
    // Puts it in place of the page on top.
    Q_INVOKABLE void replace(const QString &location, const QVariant &extra = {});
    Q_INVOKABLE bool canPop() const;
    // Closes the page on top of the innermost navigator that has more than one.
    Q_INVOKABLE bool pop();
    // Shows a branch with its last page, or its root page when asked or never shown.
    Q_INVOKABLE void goBranch(int index, bool initialLocation = false);
    Q_INVOKABLE velmora::PageStackModel *branchStack(int index) const;
    // Whether a route of the table matches the path (redirects aside): its page has landed.
    Q_INVOKABLE bool hasRoute(const QString &path) const;
    // The page a location shows and its route's values (without the router), for a host that
    // shows it inside itself; an empty URL for a location without a page.
    Q_INVOKABLE QUrl pageUrlOf(const QString &location) const;
    Q_INVOKABLE QVariantMap pagePropertiesOf(const QString &location, const QVariant &extra = {}) const;
    Q_INVOKABLE bool branchBuilt(int index) const;
    QVariantList builtBranches() const;
    // Runs the redirect again on the current location.
    void refresh();

Q_SIGNALS:
    void locationChanged();
    void branchChanged();
    void wideChanged();
    void branchesChanged();
    // After every change of any stack.
    void stacksChanged();

private:
    struct Step {
        const Route *route;
        RouteState state;
    };
    struct Resolved {
        QString location; // after the redirects
        int branch = -1;  // the shell branch, or -1 for a top-level route
        std::vector<Step> chain;
        bool failed = false;
    };
    struct Stacks {
        std::vector<PageEntry> root;
        std::vector<std::vector<PageEntry>> branches;
        std::vector<bool> built;
        int branch = 0;
    };

    Resolved resolve(const QString &location, const QVariant &extra) const;
    std::vector<PageEntry> entriesOf(const Resolved &resolved) const;
    PageEntry entryOf(const Step &step, const QString &location, QString key) const;
    PageEntry errorEntry(const QString &location) const;
    PageEntry shellEntry() const;
    Stacks current() const;
    void show(Stacks next);
    // Answers the key of the page placed on top.
    QString place(const Resolved &resolved, bool replaceTop);
    bool holds(const QString &key) const;
    // Awaits the page of that key leaving every stack; resumed from the event loop after the
    // navigation that closed it.
    struct ClosedAwaiter;
    struct CloseWaiter {
        QString key;
        std::coroutine_handle<> handle;
    };
    void releaseClosed();
    std::vector<CloseWaiter> m_closeWaiters;
    QString uniqueKey(const QString &location);

    RouteTable m_table;
    Redirect m_redirect;
    PageStackModel *m_root;
    std::vector<PageStackModel *> m_branches;
    std::vector<bool> m_built;
    int m_branch = 0;
    bool m_wide = false;
    quint64 m_pushes = 0;
    QString m_location;
};

} // namespace velmora
