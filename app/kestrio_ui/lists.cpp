/*
 * Turns drags, releases and scrolls into the offset and open state of a swipeable row. A drag
 * moves the offset directly; a release either opens or closes the row, which sets a target and
 * asks the view to animate there. Rows find their group and scroller by walking up the parents,
 * and the group closes its current row when another takes over.
 */
#include "kestrio_ui/lists.h"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {
int sign(double v)
{
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}
} // namespace

double qelswipe::dragged(double offset, double dx, double actionsWidth, int direction)
{
    // With actions 100 wide the limit is 105: opening to the left, an offset of -100 dragged by
    // -20 stops at -105. A result on the other side becomes 0.
    const double limit = kOverPull * actionsWidth;
    const double next = std::clamp(offset + dx, -limit, limit);
    // The row never moves the other way.
    return sign(next) == direction ? next : 0;
}

bool qelswipe::opensOnRelease(double offset, double velocity, double actionsWidth, int direction)
{
    if (sign(offset) != direction)
        return false;
    // With actions 160 wide, an offset beyond 80 opens at any velocity. A shorter pull needs a
    // flick towards the opening side.
    if (std::abs(offset) > actionsWidth / 2)
        return true;
    return sign(velocity) == direction && std::abs(velocity) > kFlickSpeed;
}

bool qelRefreshArmed(double pull, double viewportHeight)
{
    // A viewport 200 high arms at 50; one 120 high arms at 40, as its quarter is only 30.
    return pull >= std::max(kQelRefreshDisplacement, viewportHeight * 0.25);
}

QelSwipeActionsState::QelSwipeActionsState(QQuickItem *parent) : QQuickItem(parent) {}

QelSwipeActionsState::~QelSwipeActionsState()
{
    // Cut before the members go, so no scroll change can reach a half-destroyed row.
    for (const auto &c : std::as_const(m_scrollLinks))
        disconnect(c);
}

void QelSwipeActionsState::setOffset(double v)
{
    if (v == m_offset)
        return;
    m_offset = v;
    emit offsetChanged();
}

void QelSwipeActionsState::setActionsWidth(double w)
{
    if (w == m_actionsWidth)
        return;
    m_actionsWidth = w;
    emit actionsWidthChanged();
}

void QelSwipeActionsState::setHasActions(bool on)
{
    if (on == m_hasActions)
        return;
    m_hasActions = on;
    emit actionsWidthChanged();
}

void QelSwipeActionsState::setRightToLeft(bool on)
{
    if (on == m_rtl)
        return;
    m_rtl = on;
    emit actionsWidthChanged();
}

void QelSwipeActionsState::drag(double dx)
{
    if (!m_hasActions || m_actionsWidth <= 0)
        return;
    setOffset(qelswipe::dragged(m_offset, dx, m_actionsWidth, direction()));
    if (!m_open && std::abs(m_offset) > qelswipe::kActivateDistance) {
        if (QelSwipeGroup *g = findGroup())
            g->activate(this);
    }
}

void QelSwipeActionsState::drop(double velocity)
{
    if (!m_hasActions || m_offset == 0)
        return;
    if (qelswipe::opensOnRelease(m_offset, velocity, m_actionsWidth, direction()))
        openRow();
    else
        close();
}

void QelSwipeActionsState::openRow()
{
    const bool was = m_open;
    m_open = true;
    // Must come before the position is read, which uses the scroller found here.
    watchScroll();
    m_openedAt = scrollPosition();
    if (QelSwipeGroup *g = findGroup())
        g->activate(this);
    if (!was)
        emit openChanged();
    snap(direction() * m_actionsWidth);
}

void QelSwipeActionsState::close()
{
    // A row dragged but never opened still has an offset, so it snaps back too, without emitting
    // openChanged.
    if (!m_open && m_offset == 0)
        return;
    const bool was = m_open;
    m_open = false;
    if (QelSwipeGroup *g = findGroup())
        g->release(this);
    if (was)
        emit openChanged();
    snap(0);
}

void QelSwipeActionsState::snap(double target)
{
    m_target = target;
    emit snapRequested();
}

QelSwipeGroup *QelSwipeActionsState::findGroup() const
{
    for (QQuickItem *p = parentItem(); p; p = p->parentItem()) {
        if (auto *g = qobject_cast<QelSwipeGroup *>(p))
            return g;
    }
    return nullptr;
}

QQuickItem *QelSwipeActionsState::findScroller() const
{
    for (QQuickItem *p = parentItem(); p; p = p->parentItem()) {
        // Matched by class name, which also covers derived views such as ListView.
        if (p->inherits("QQuickFlickable"))
            return p;
    }
    return nullptr;
}

double QelSwipeActionsState::scrollPosition() const
{
    if (!m_scroller)
        return 0;
    // Lists scroll one way; whichever axis moves counts.
    return m_scroller->property("contentY").toDouble() + m_scroller->property("contentX").toDouble();
}

void QelSwipeActionsState::watchScroll()
{
    // Looked up when the row opens: a delegate's scroll view is known only once it is placed.
    QQuickItem *scroller = findScroller();
    if (scroller == m_scroller)
        return;
    for (const auto &c : std::as_const(m_scrollLinks))
        disconnect(c);
    m_scrollLinks.clear();
    m_scroller = scroller;
    if (!scroller)
        return;
    // String-based connections, because the scroller is known here only as a QQuickItem, which
    // does not declare these signals.
    m_scrollLinks << connect(scroller, SIGNAL(contentYChanged()), this, SLOT(scrolled()));
    m_scrollLinks << connect(scroller, SIGNAL(contentXChanged()), this, SLOT(scrolled()));
}

void QelSwipeActionsState::scrolled()
{
    if (m_open && std::abs(scrollPosition() - m_openedAt) > qelswipe::kScrollTolerance)
        close();
}

void QelSwipeGroup::activate(QelSwipeActionsState *row)
{
    if (m_current && m_current != row)
        m_current->close();
    if (m_current == row)
        return;
    m_current = row;
    emit currentChanged();
}

void QelSwipeGroup::release(QelSwipeActionsState *row)
{
    // A row that is no longer current may close late and must not clear its successor.
    if (m_current != row)
        return;
    m_current = nullptr;
    emit currentChanged();
}

} // namespace velmora
