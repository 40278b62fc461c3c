#pragma once

// The miniature page of a theme-mode card, drawn from a token set: a background with a surface
// card of two text bars and an accent pill. The system card shows the light page in its top-left
// half and the dark one in its bottom-right half, split along the diagonal.

#include "kestrio_ui/theme_values.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace velmora {

class QelModeThumbnail : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::QelTokensValue light READ light WRITE setLight NOTIFY thumbnailChanged)
    Q_PROPERTY(velmora::QelTokensValue dark READ dark WRITE setDark NOTIFY thumbnailChanged)
    // QelTheme.System, QelTheme.Light or QelTheme.Dark.
    Q_PROPERTY(int mode READ mode WRITE setMode NOTIFY thumbnailChanged)
public:
    explicit QelModeThumbnail(QQuickItem *parent = nullptr);
    QelTokensValue light() const { return m_light; }
    void setLight(const QelTokensValue &t);
    QelTokensValue dark() const { return m_dark; }
    void setDark(const QelTokensValue &t);
    int mode() const { return m_mode; }
    void setMode(int m);
    void paint(QPainter *painter) override;

signals:
    void thumbnailChanged();

private:
    void paintMock(QPainter *painter, const QelTokensValue &t) const;

    QelTokensValue m_light;
    QelTokensValue m_dark;
    int m_mode = 0;
};

} // namespace velmora
