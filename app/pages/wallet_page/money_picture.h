#pragma once

// Pictures of the money pages that come from the service (receiving QR codes): fetched by
// the repository's download, decoded only after a header check, drawn contained.

#include "core/state/screen_state.h"
#include "ui/async_view.h"

#include <QByteArray>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <cstdint>
#include <qcoro/qcorotask.h>

namespace velmora {

// A picture decoded from bytes (off the UI thread, after the header check), scaled to fit.
class MoneyPicture : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
public:
    explicit MoneyPicture(QQuickItem *parent = nullptr);
    QByteArray bytes() const { return m_bytes; }
    void setBytes(const QByteArray &bytes);
    bool failed() const { return m_failed; }
    void paint(QPainter *painter) override;

signals:
    void bytesChanged();
    void statusChanged();

private:
    QByteArray m_bytes;
    QImage m_image;
    bool m_failed = false;
    std::uint64_t m_generation = 0;
};

// The QR picture of a receiving account, downloaded once when first shown.
class SignedImageState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString reference READ reference WRITE setReference NOTIFY changed)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY changed)
    Q_PROPERTY(QByteArray bytes READ bytes NOTIFY changed)
public:
    static constexpr qint64 kMaxBytes = 16 * 1024 * 1024;
    explicit SignedImageState(QObject *parent = nullptr);
    QString reference() const { return m_reference; }
    void setReference(const QString &reference);
    AsyncFace face() const { return m_face; }
    QByteArray bytes() const { return m_bytes; }

signals:
    void changed();

private:
    QCoro::Task<> fetch(QString reference, std::uint64_t serial);

    QString m_reference;
    AsyncFace m_face;
    QByteArray m_bytes;
    std::uint64_t m_serial = 0;
};

} // namespace velmora
