#pragma once

// Haptics switch over a subtree, and the image drawn into a circle for avatars.

#include <QImage>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class QQuickImageResponse;

namespace velmora {

// Placed once above the app; views ask QelTheme.hapticsEnabledFor(item). (QQuickItem's own
// `enabled` would also disable input below, so the flag has its own name.)
class QelHapticsScope : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hapticsEnabled READ hapticsEnabled WRITE setHapticsEnabled NOTIFY hapticsEnabledChanged)
public:
    explicit QelHapticsScope(QQuickItem *parent = nullptr) : QQuickItem(parent) {}
    bool hapticsEnabled() const { return m_enabled; }
    void setHapticsEnabled(bool on);
    // The flag of the nearest scope above the item; true when there is none.
    static bool enabledOf(const QQuickItem *item);
signals:
    void hapticsEnabledChanged();

private:
    bool m_enabled = true;
};

// A picture filling a circle (cover fit); the previous picture stays while a new one loads.
class QelRoundImage : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QUrl source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(int status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool circle READ circle WRITE setCircle NOTIFY sourceChanged)
    // When set, clips to this circle (item coordinates) instead of the item's own.
    Q_PROPERTY(QRectF clipCircle READ clipCircle WRITE setClipCircle NOTIFY sourceChanged)
public:
    enum Status { Null = 0, Ready = 1, Loading = 2, Error = 3 };
    Q_ENUM(Status)
    explicit QelRoundImage(QQuickItem *parent = nullptr);
    ~QelRoundImage() override;
    QUrl source() const { return m_source; }
    void setSource(const QUrl &url);
    int status() const { return m_status; }
    bool circle() const { return m_circle; }
    void setCircle(bool on);
    QRectF clipCircle() const { return m_clipCircle; }
    void setClipCircle(const QRectF &r)
    {
        m_clipCircle = r;
        update();
        emit sourceChanged();
    }
    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void statusChanged();

private:
    void load();
    void setStatus(Status s);
    void finishResponse();

    QUrl m_source;
    QImage m_image;
    Status m_status = Null;
    bool m_circle = true;
    QRectF m_clipCircle;
    QQuickImageResponse *m_response = nullptr;
};

} // namespace velmora
