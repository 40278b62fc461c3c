#pragma once

// A page shown inside another page's detail area: it widens the page-width limit below it,
// lets the page close itself and tell the host that it changed data.

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

inline constexpr double kPageMaxWidth = 720;

class EmbeddedPage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double maxWidth READ maxWidth WRITE setMaxWidth NOTIFY maxWidthChanged)
public:
    explicit EmbeddedPage(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    double maxWidth() const { return m_maxWidth; }
    void setMaxWidth(double w);
    // The nearest embedding above the item, or null.
    static EmbeddedPage *maybeOf(const QQuickItem *item);
    // Asks the host to close the embedded page.
    Q_INVOKABLE void close() { emit closeRequested(); }
    // What a page inside calls after it changed data, so the host reloads.
    Q_INVOKABLE void notifyChanged() { emit changed(); }

signals:
    void maxWidthChanged();
    void closeRequested();
    void changed();

private:
    double m_maxWidth = 1240;
};

// What `PageWidth` allows: 720, or the embedding's maximum when there is one above.
double pageWidthLimit(const QQuickItem *item);

} // namespace velmora
