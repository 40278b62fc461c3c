/*
 * Resolves the two inks for an attached item: the nearest scope among its ancestors decides, and
 * the theme fills in for any ink that scope leaves invalid. Scope, theme and parent changes all
 * end in the one changed signal.
 */
#include "kestrio_ui/ink.h"

#include "kestrio_ui/qel_theme.h"

namespace velmora {

void QelInkScope::setInkSecondary(const QColor &c)
{
    if (c == m_secondary)
        return;
    m_secondary = c;
    emit inkChanged();
}

void QelInkScope::setInkTertiary(const QColor &c)
{
    if (c == m_tertiary)
        return;
    m_tertiary = c;
    emit inkChanged();
}

QelInkAttached::QelInkAttached(QObject *attachee) : QObject(attachee), m_item(qobject_cast<QQuickItem *>(attachee))
{
    connect(QelTheme::instance(), &QelTheme::changed, this, &QelInkAttached::changed);
    relink();
}

void QelInkAttached::relink()
{
    // Links to the former ancestors go first, or moves in a tree the item has left would still
    // trigger this.
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    QelInkScope *found = nullptr;
    for (QQuickItem *p = m_item; p; p = p->parentItem()) {
        // The item itself is skipped as a scope, but its parent changes are followed. The walk
        // stops at the first scope, since nothing above it can alter the result.
        if (auto *scope = qobject_cast<QelInkScope *>(p); scope && p != m_item) {
            found = scope;
            m_links << connect(scope, &QelInkScope::inkChanged, this, &QelInkAttached::changed);
            break;
        }
        m_links << connect(p, &QQuickItem::parentChanged, this, &QelInkAttached::relink);
    }
    if (found != m_scope.data()) {
        m_scope = found;
        emit changed();
    }
}

QColor QelInkAttached::secondary() const
{
    if (const auto *s = scope(); s && s->inkSecondary().isValid())
        return s->inkSecondary();
    return QelTheme::instance()->tokens().inkSecondary;
}

QColor QelInkAttached::tertiary() const
{
    if (const auto *s = scope(); s && s->inkTertiary().isValid())
        return s->inkTertiary();
    return QelTheme::instance()->tokens().inkTertiary;
}

} // namespace velmora
