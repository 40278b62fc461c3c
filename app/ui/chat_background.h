#pragma once

// What is drawn behind a room's messages: the text stored under "background.<room>" read as
// a colour ("#" and 1 to 8 hex digits, alpha-red-green-blue) or a picture path, and the
// view's two parts: a state that follows the stored text and an item that draws the picture.

#include "core/state/screen_state.h"

#include <QColor>
#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>
#include <optional>

namespace velmora {

struct BackgroundLayers {
    std::optional<QRgb> color;
    QString picture; // empty: no picture layer
    bool operator==(const BackgroundLayers &) const = default;
};

// None or "": nothing; "#…": a colour when the rest is 1 to 8 hex digits (six give alpha 0),
// else no layer at all; anything else: a picture path.
BackgroundLayers parseBackground(const std::optional<QString> &text);

// Pictures larger than this many pixels are not drawn.
constexpr qint64 kMaxBackgroundPixels = 67'108'864;
// The picture at `path` scaled to cover `target` (device pixels): a null image unless the
// path is a regular file whose header names a picture of at most kMaxBackgroundPixels.
// Never blocks on a pipe or device; meant for a worker thread.
QImage loadBackgroundPicture(const QString &path, QSize target);

class ChatBackgroundState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double roomId READ roomIdValue WRITE setRoomIdValue NOTIFY roomIdChanged)
    Q_PROPERTY(bool hasColor READ hasColor NOTIFY changed)
    Q_PROPERTY(QColor color READ color NOTIFY changed)
    Q_PROPERTY(QString picture READ picture NOTIFY changed)
    // Neither a colour nor a picture is stored: the default.
    Q_PROPERTY(bool isDefault READ isDefault NOTIFY changed)
    // The stored colour when no picture lies over it, else an invalid colour.
    Q_PROPERTY(QColor chosenColor READ chosenColor NOTIFY changed)
public:
    explicit ChatBackgroundState(QObject *parent = nullptr);
    explicit ChatBackgroundState(ProviderContainer &container, QObject *parent = nullptr);

    double roomIdValue() const { return double(m_roomId); }
    void setRoomIdValue(double roomId);
    bool hasColor() const { return m_layers.color.has_value(); }
    QColor color() const { return m_layers.color ? QColor::fromRgba(*m_layers.color) : QColor(Qt::transparent); }
    QString picture() const { return m_layers.picture; }
    const BackgroundLayers &layers() const { return m_layers; }
    bool isDefault() const { return !m_layers.color && m_layers.picture.isEmpty(); }
    QColor chosenColor() const
    {
        return m_layers.color && m_layers.picture.isEmpty() ? QColor::fromRgba(*m_layers.color) : QColor();
    }

Q_SIGNALS:
    void roomIdChanged();
    void changed();

private:
    qint64 m_roomId = -1;
    BackgroundLayers m_layers;
    ProviderSubscription m_watch;
};

// Draws the picture at `path` over its whole area, cropped to fill; loaded off the UI thread
// at the item's size times the screen's pixel ratio. A picture that cannot be read draws nothing.
class ChatBackgroundPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString path READ path WRITE setPath NOTIFY pathChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY loadedChanged)
public:
    explicit ChatBackgroundPicture(QQuickItem *parent = nullptr);
    QString path() const { return m_path; }
    void setPath(const QString &path);
    bool loaded() const { return !m_image.isNull(); }
    void paint(QPainter *painter) override;

Q_SIGNALS:
    void pathChanged();
    void loadedChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void reload();
    QString m_path;
    QImage m_image;
    QSize m_loadedFor;
    quint64 m_generation = 0;
};

} // namespace velmora
