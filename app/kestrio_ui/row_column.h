#pragma once

// The column of a grouped block: rows stacked at the block's width, with the separator the
// grouping decides between neighbours (a 16-pixel gap around spaced rows, else a divider whose
// thickness the column leaves free). Hidden children and repeaters take no place.

#include "kestrio_ui/surfaces.h"

#include <QQuickItem>

namespace velmora {

class QelRowColumn : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool usesSpacing READ usesSpacing WRITE setUsesSpacing NOTIFY layoutChanged)
    Q_PROPERTY(qreal dividerThickness READ dividerThickness WRITE setDividerThickness NOTIFY layoutChanged)
    // One entry per laid-out row; dividers carry their top in this column's coordinates.
    Q_PROPERTY(QList<velmora::QelRowSeparatorValue> separators READ separators NOTIFY layoutChanged)
    Q_PROPERTY(int rowCount READ rowCount NOTIFY layoutChanged)
    // Rows see it: a list item inside draws no card of its own.
    Q_PROPERTY(bool qelRowScope READ qelRowScope CONSTANT)
public:
    explicit QelRowColumn(QQuickItem *parent = nullptr);

    bool usesSpacing() const { return m_usesSpacing; }
    void setUsesSpacing(bool on);
    qreal dividerThickness() const { return m_thickness; }
    void setDividerThickness(qreal t);
    QList<QelRowSeparatorValue> separators() const { return m_separators; }
    int rowCount() const { return int(m_separators.size()); }
    bool qelRowScope() const { return true; }
    // The rows that take part, in order.
    QList<QQuickItem *> rows() const;

signals:
    void layoutChanged();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    void watch(QQuickItem *child);

    bool m_usesSpacing = false;
    qreal m_thickness = 0.5;
    QList<QelRowSeparatorValue> m_separators;
};

} // namespace velmora
