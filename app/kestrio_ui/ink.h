#pragma once

// The secondary and tertiary ink a kit view draws with: the theme's, unless a QelInkScope above
// it re-tints them (the hero surface does, so its texts stay readable on the brand gradient).
// Views read them as the attached QelInk.secondary and QelInk.tertiary.

#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class QelInkScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    // Invalid: the theme's own.
    Q_PROPERTY(QColor inkSecondary READ inkSecondary WRITE setInkSecondary NOTIFY inkChanged)
    Q_PROPERTY(QColor inkTertiary READ inkTertiary WRITE setInkTertiary NOTIFY inkChanged)
public:
    explicit QelInkScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    QColor inkSecondary() const { return m_secondary; }
    void setInkSecondary(const QColor &c);
    QColor inkTertiary() const { return m_tertiary; }
    void setInkTertiary(const QColor &c);
signals:
    void inkChanged();

private:
    QColor m_secondary;
    QColor m_tertiary;
};

class QelInkAttached : public QObject {
    Q_OBJECT
    Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
    Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
public:
    explicit QelInkAttached(QObject *attachee);
    QColor secondary() const;
    QColor tertiary() const;
signals:
    void changed();

private:
    // Finds the nearest scope again and follows every ancestor, so reparenting is seen.
    void relink();

    // The scope, or null while it is being destroyed: held as a QObject so that a scope
    // whose own part is already gone is never cast to one.
    QelInkScope *scope() const { return qobject_cast<QelInkScope *>(m_scope.data()); }

    QPointer<QQuickItem> m_item;
    QPointer<QObject> m_scope;
    QList<QMetaObject::Connection> m_links;
};

class QelInk : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("read as the attached QelInk.secondary and QelInk.tertiary")
    QML_ATTACHED(velmora::QelInkAttached)
public:
    static QelInkAttached *qmlAttachedProperties(QObject *object) { return new QelInkAttached(object); }
};

} // namespace velmora
