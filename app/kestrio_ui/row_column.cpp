/*
 * Stacks the visible children from top to bottom at full width and works out the separators
 * between them. Changes to the children, their heights or visibility, the spacing settings or the
 * width only request a polish; updatePolish() then does the whole layout, so several changes
 * before it runs cost one pass. The result is the item's implicit height and a list of separators
 * with their positions, announced by layoutChanged().
 */
#include "kestrio_ui/row_column.h"

namespace velmora {

QelRowColumn::QelRowColumn(QQuickItem *parent) : QQuickItem(parent) {}

void QelRowColumn::setUsesSpacing(bool on)
{
    if (on == m_usesSpacing)
        return;
    m_usesSpacing = on;
    emit layoutChanged();
    polish();
}

void QelRowColumn::setDividerThickness(qreal t)
{
    if (qFuzzyCompare(t, m_thickness))
        return;
    m_thickness = t;
    emit layoutChanged();
    polish();
}

QList<QQuickItem *> QelRowColumn::rows() const
{
    QList<QQuickItem *> out;
    for (QQuickItem *c : childItems()) {
        // A Repeater is itself a child item; counted as a row, it would get a separator of its
        // own.
        if (c->isVisible() && !c->inherits("QQuickRepeater"))
            out.append(c);
    }
    return out;
}

void QelRowColumn::watch(QQuickItem *child)
{
    connect(child, &QQuickItem::implicitHeightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::heightChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
    connect(child, &QQuickItem::visibleChanged, this, &QQuickItem::polish, Qt::UniqueConnection);
}

void QelRowColumn::itemChange(ItemChange change, const ItemChangeData &value)
{
    // Makes up for the layout that updatePolish() skips while the item is hidden.
    if (change == ItemVisibleHasChanged) {
        polish();
    } else if (change == ItemChildAddedChange) {
        watch(value.item);
        polish();
    } else if (change == ItemChildRemovedChange) {
        disconnect(value.item, nullptr, this, nullptr);
        polish();
    }
    QQuickItem::itemChange(change, value);
}

void QelRowColumn::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // Row positions do not depend on this item's height, so only a new width calls for a layout.
    if (newGeometry.width() != oldGeometry.width())
        polish();
}

void QelRowColumn::updatePolish()
{
    // Hidden with what holds it (a page under the page pushed over it), every row reads as
    // hidden: laid out then, the card would shrink to nothing and the list holding it go back
    // to the top. The layout waits until it is shown again.
    if (!isVisible())
        return;
    const QList<QQuickItem *> items = rows();
    std::vector<QelRowItem> kinds;
    kinds.reserve(items.size());
    for (QQuickItem *r : items)
        kinds.push_back(qelRowItemOf(r));
    const std::vector<QelRowSeparator> seps = groupedSeparators(kinds, m_usesSpacing);
    QList<QelRowSeparatorValue> out;
    qreal y = 0;
    for (qsizetype i = 0; i < items.size(); ++i) {
        // Needs one separator per row, in the same order, as the index is not checked.
        const QelRowSeparator &s = seps[std::size_t(i)];
        // Records y before it advances, so this is the separator's top edge. With a divider of 1
        // between rows of 40 and 50, it sits at 40, the second row at 41, and the total is 91.
        QelRowSeparatorValue v{int(s.kind), s.startIndent, s.endIndent, y};
        if (s.kind == QelRowSeparator::Gap)
            y += s.startIndent;
        else if (s.kind == QelRowSeparator::Divider)
            y += m_thickness;
        out.append(v);
        QQuickItem *r = items[i];
        r->setPosition(QPointF(0, y));
        // Set before the height is read, because wrapped text may change its implicit height with
        // the width.
        r->setWidth(width());
        const qreal h = r->height() > 0 ? r->height() : r->implicitHeight();
        y += h;
    }
    setImplicitHeight(y);
    if (out != m_separators) {
        m_separators = out;
        emit layoutChanged();
    }
}

} // namespace velmora
