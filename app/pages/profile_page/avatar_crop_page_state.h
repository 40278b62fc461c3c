#pragma once

// The crop page: the picture placed and scaled under a fixed square frame while the user
// drags, pinches or turns the wheel. The display picture is made once off the UI thread;
// every gesture only moves the square (`transformCrop`) and so the picture's rectangle.

#include "data/avatar_picture.h"
#include "ui/page_state.h"

#include <QImage>
#include <QQuickItem>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <optional>

class QSGTexture;

namespace velmora {

class AvatarCropPageState : public velmora::PageState {
    Q_OBJECT
    QML_ELEMENT
    // An AvatarSource; the first one set is the page's.
    Q_PROPERTY(QVariant source READ sourceValue WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(QRectF frame READ frame NOTIFY geometryChanged)
    Q_PROPERTY(QRectF picture READ picture NOTIFY geometryChanged)
    // The hint's top: 40 above the frame, never above 8.
    Q_PROPERTY(double hintY READ hintY NOTIFY geometryChanged)
public:
    explicit AvatarCropPageState(QObject *parent = nullptr);
    explicit AvatarCropPageState(ProviderContainer &container, QObject *parent = nullptr);

    QVariant sourceValue() const { return QVariant::fromValue(m_source); }
    void setSource(const QVariant &value);
    bool ready() const { return !m_display.isNull(); }
    QRectF frame() const { return m_frame; }
    QRectF picture() const;
    double hintY() const;
    QRectF crop() const { return m_crop; }
    const QImage &display() const { return m_display; }
    const AvatarSource &source() const { return m_source; }

    // The picture area's size, at every layout.
    Q_INVOKABLE void setArea(double width, double height);
    Q_INVOKABLE void beginGesture(double x, double y);
    Q_INVOKABLE void updateGesture(double x, double y, double scale);
    Q_INVOKABLE void endGesture() { m_gestureStart.reset(); }
    // `dy`: the wheel's vertical delta with negative meaning "up" (zoom in).
    Q_INVOKABLE void wheel(double x, double y, double dy);
    // What "完成" / "Done" closes the page with.
    Q_INVOKABLE QVariant result() const { return ready() ? QVariant(m_crop) : QVariant(); }

signals:
    void sourceChanged();
    void readyChanged();
    void geometryChanged();

private:
    AvatarSource m_source;
    bool m_hasSource = false;
    QImage m_display;
    QRectF m_crop;
    QRectF m_frame;
    std::optional<QRectF> m_gestureStart;
    QPointF m_gesturePoint;
};

// The display picture, filling the item; QML places and sizes the item. It is uploaded once
// as a texture, so a gesture only moves and scales it.
class CropPicture : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(velmora::AvatarCropPageState *crop READ crop WRITE setCrop NOTIFY cropChanged)
public:
    explicit CropPicture(QQuickItem *parent = nullptr);
    AvatarCropPageState *crop() const { return m_crop; }
    void setCrop(AvatarCropPageState *crop);

signals:
    void cropChanged();

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;

private:
    QPointer<AvatarCropPageState> m_crop;
    bool m_newImage = false;
};

} // namespace velmora
