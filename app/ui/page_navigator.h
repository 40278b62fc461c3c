#pragma once

// How state classes open a full page above the home shell and learn what it returned.
// The window's root navigator implements it at run time; tests record the pages pushed.

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace QCoro {
template <typename T> class Task;
}

namespace velmora {

template <typename T> class Provider;
class ViewContext;

// Values as the root page host reads them (UiHost.qml).
enum class PageTransition { Standard = 0, FromAbove = 1, Immediate = 2, Fade = 3 };

struct PageRequest {
    QUrl page;              // the page's QML file
    QVariantMap properties; // set on the page when it is made
    // Handed over with the request (the page's state): the navigator makes it a child of
    // the page so both go together, or deletes it when it shows no page.
    QObject *owned = nullptr;
    // How the page comes and goes: the stack's own transition, sliding down from above the
    // window (280 ms in, 220 ms out), at once, or fading (150 ms in, 200 ms out).
    PageTransition transition = PageTransition::Standard;
    // In place of the top pushed page (which answers none), so going back from the new page
    // leads to what lay beneath the old one; pushed as usual when no page is shown.
    bool replaceTop = false;
};

class Navigator {
public:
    virtual ~Navigator();
    // Pushes the page on the root navigator (above any nested navigator such as the home
    // shell's branches). Completes with the value the page pops with, or none (back).
    virtual QCoro::Task<std::optional<QVariant>> pushPage(PageRequest request) = 0;
    // Closes every pushed page (each answers none), back to the first route.
    virtual void popToRoot() = 0;
    // pushPage with replaceTop set.
    QCoro::Task<std::optional<QVariant>> replacePage(PageRequest request);
};

// The window's root navigator unless a test overrides it.
extern const Provider<std::shared_ptr<Navigator>> &navigatorProvider;

// Closes what covers the router's pages: every pushed page, dialog and sheet (each answers
// none).
void closeCovers(Navigator &navigator);

// Pushes the page on the context's navigator; none when it has none.
QCoro::Task<std::optional<QVariant>> pushPage(ViewContext context, PageRequest request);
// The context's navigator replaces its top page by this one; none when it has none.
QCoro::Task<std::optional<QVariant>> replacePage(ViewContext context, PageRequest request);
// Pushes the page the app's routes know by `name` ("settings", "appearance", "search", …);
// none, and nothing pushed, for a name that has no page.
QCoro::Task<std::optional<QVariant>> pushNamedPage(ViewContext context, QString name);
// The same with properties set on the page (beside those of its route).
QCoro::Task<std::optional<QVariant>> pushNamedPage(ViewContext context, QString name, QVariantMap properties);
// A search page over the current one: the named page, fading in and out; completes when it
// closes.
QCoro::Task<std::optional<QVariant>> showSearchPage(ViewContext context, QString name, QVariantMap properties = {});
// Whether the app's routes know a page by `name`.
bool hasNamedPage(const QString &name);

} // namespace velmora
