#include "ui/file_drop_target.h"

#include <QMimeData>
#include <QQuickWindow>
#include <QUrl>
#include <algorithm>

namespace velmora {

namespace {

// Whether the item keeps pointer input from what lies beneath it: it takes mouse or touch
// input, holds a pointer handler other than a hover handler, or is one of the popups (and
// their dimmers) the window's overlay shows.
bool takesPointerInput(const QQuickItem *item)
{
    if (item->acceptedMouseButtons() != Qt::NoButton || item->acceptTouchEvents())
        return true;
    if (item->parentItem() && item->parentItem()->inherits("QQuickOverlay"))
        return true;
    const QObjectList &children = item->children();
    return std::any_of(children.cbegin(), children.cend(), [](const QObject *child) {
        return child->inherits("QQuickPointerHandler") && !child->inherits("QQuickHoverHandler");
    });
}

// The topmost item at the scene point, in paint order, that takes pointer input, or `area`
// when it comes first.
const QQuickItem *topmostAt(const QQuickItem *item, QPointF scenePoint, const QQuickItem *area)
{
    if (!item->isVisible() || !item->isEnabled())
        return nullptr;
    const bool inside = item->contains(item->mapFromScene(scenePoint));
    if (!inside && item->clip())
        return nullptr;
    QList<QQuickItem *> children = item->childItems();
    std::stable_sort(children.begin(), children.end(),
                     [](const QQuickItem *a, const QQuickItem *b) { return a->z() < b->z(); });
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        if (const QQuickItem *hit = topmostAt(*it, scenePoint, area))
            return hit;
    }
    if (inside && item != area && item->inherits("QQuickOverlay"))
        return nullptr; // the overlay itself is only the popups' layer
    return inside && (item == area || takesPointerInput(item)) ? item : nullptr;
}

} // namespace

QStringList droppedPaths(const QList<QUrl> &urls)
{
    QStringList paths;
    paths.reserve(urls.size());
    for (const QUrl &url : urls)
        paths.append(url.isLocalFile() ? url.toLocalFile() : url.toString());
    return paths;
}

FileDropTarget::FileDropTarget(QQuickItem *parent) : QQuickItem(parent)
{
    refresh();
}

void FileDropTarget::setDropEnabled(bool enabled)
{
    if (enabled == m_dropEnabled)
        return;
    m_dropEnabled = enabled;
    Q_EMIT dropEnabledChanged();
    refresh();
}

void FileDropTarget::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged();
    refresh();
}

void FileDropTarget::refresh()
{
    const bool accepting = m_dropEnabled && isEnabled() && isVisible() && !m_busy;
    setFlag(ItemAcceptsDrops, accepting);
    if (!accepting)
        setHovering(false);
    if (accepting == m_accepting)
        return;
    m_accepting = accepting;
    Q_EMIT acceptingChanged();
}

void FileDropTarget::setHovering(bool hovering)
{
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    Q_EMIT hoveringChanged();
}

bool FileDropTarget::hitAt(QPointF scenePoint) const
{
    if (!window())
        return false;
    const QQuickItem *hit = topmostAt(window()->contentItem(), scenePoint, this);
    return hit && (hit == this || isAncestorOf(hit));
}

void FileDropTarget::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // Both report the effective value: a hidden or disabled ancestor counts.
    if (change == ItemVisibleHasChanged || change == ItemEnabledHasChanged || change == ItemSceneChange)
        refresh();
}

void FileDropTarget::track(QDropEvent *event)
{
    const bool hit = m_accepting && event->mimeData() && event->mimeData()->hasUrls() &&
                     hitAt(mapToScene(event->position()));
    setHovering(hit);
    if (hit)
        event->acceptProposedAction();
    else
        event->ignore();
}

void FileDropTarget::dragEnterEvent(QDragEnterEvent *event)
{
    track(event);
}

void FileDropTarget::dragMoveEvent(QDragMoveEvent *event)
{
    track(event);
}

void FileDropTarget::dragLeaveEvent(QDragLeaveEvent *)
{
    setHovering(false);
}

void FileDropTarget::dropEvent(QDropEvent *event)
{
    if (!m_accepting || !event->mimeData() || !event->mimeData()->hasUrls() ||
        !hitAt(mapToScene(event->position()))) {
        event->ignore();
        return;
    }
    setHovering(false);
    event->acceptProposedAction();
    Q_EMIT dropped(droppedPaths(event->mimeData()->urls()));
}

} // namespace velmora
