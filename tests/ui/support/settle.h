#pragma once

// Waiting for the window to come to rest before a tap or a picture. A page stack takes no
// input while its pages move, and an item that slides, fades or grows in is not yet where a
// tap aims: road tests tap and take pictures once what they look at has settled.

#include "support/quick_items.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRectF>
#include <optional>

namespace velmora::test {

// True while some page stack in the tree is in a transition.
inline bool stackMoving(const QQuickItem *root)
{
    if (!root)
        return false;
    if (root->inherits("QQuickStackView") && root->property("busy").toBool())
        return true;
    for (const QQuickItem *child : root->childItems())
        if (stackMoving(child))
            return true;
    return false;
}

// Where the item is drawn and how opaque it shows, its parents counted.
struct Placement {
    QRectF box;
    qreal opacity = 0;
    bool operator==(const Placement &) const = default;
};

inline Placement placementOf(const QQuickItem *item)
{
    Placement p{item->mapRectToScene(item->boundingRect()), 1};
    for (const QQuickItem *i = item; i; i = i->parentItem())
        p.opacity *= i->opacity();
    return p;
}

// Waits until no page stack in the window moves and the item (when given) has kept its place
// and opacity over a few frames; false when the item goes or nothing settles in time.
inline bool waitForSettled(QQuickWindow *window, QQuickItem *target = nullptr, int timeout = 10000)
{
    const QPointer<QQuickItem> item(target);
    std::optional<Placement> last;
    int still = 0;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeout) {
        if (target && (!item || !item->isVisible()))
            return false;
        const std::optional<Placement> now = item ? std::optional(placementOf(item)) : std::nullopt;
        const bool resting = !stackMoving(window->contentItem()) && now == last;
        still = resting ? still + 1 : 0;
        last = now;
        if (still >= 3)
            return true;
        QTest::qWait(20);
    }
    return false;
}

// Clicks the centre of the shown item of that name once it has settled and takes input (a
// button stays disabled while its page is busy).
inline void tapSettled(QQuickWindow *window, const QString &name)
{
    QTRY_VERIFY2(findShownItem(window, name) && findShownItem(window, name)->isEnabled(), qPrintable(name));
    QVERIFY2(waitForSettled(window, findShownItem(window, name)), qPrintable(name + QStringLiteral(" does not settle")));
    QQuickItem *item = findShownItem(window, name);
    QVERIFY2(item, qPrintable(name));
    const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    QTest::mouseClick(window, Qt::LeftButton, {}, centre.toPoint());
}

} // namespace velmora::test
