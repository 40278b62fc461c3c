#pragma once

// What the router can show: route patterns with their pages, nested under their parents, and
// a shell whose branches each keep their own page stack.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace velmora {

// How a page comes and goes: Keyed with the standard transition; Plain without animation;
// Adaptive without animation on a wide window (the two-pane layout), else as Keyed.
enum class PageKind { Keyed, Plain, Adaptive };

// The matched location as a route's builders see it.
struct RouteState {
    QString path;         // the matched location without its query ("/community/post/5")
    QString pattern;      // the route's own path ("post/:id")
    QVariantMap params;   // path parameters, then query parameters (a query one of the same name wins)
    QVariantMap query;    // query parameters only
    QVariant extra;       // the object handed over with the navigation

    QString param(const QString &name, const QString &fallback = QString()) const;
};

// The QML file of a page and the values set on it; properties the page does not declare are
// left out.
struct PageContent {
    QUrl page;
    QVariantMap properties;
};

struct Route {
    QString path; // absolute at the top level and for branch roots, else relative to the parent
    PageKind kind = PageKind::Keyed;
    // Empty for a route that only redirects.
    std::function<PageContent(const RouteState &)> build;
    // The location to go to instead, or none to show this route.
    std::function<std::optional<QString>(const RouteState &)> redirect;
    std::vector<Route> children;
};

struct RouteTable {
    std::vector<Route> routes;                 // matched first, in order
    QUrl shellPage;                            // built around the current branch
    std::vector<std::vector<Route>> branches;  // each branch's routes; its first route is its root
    QUrl errorPage;                            // shown for a location that matches no route
};

// Integer parameters are read leniently: text that is not a whole number gives the fallback.
std::optional<qint64> routeInteger(const QString &text);

} // namespace velmora
