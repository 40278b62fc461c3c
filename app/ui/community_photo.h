#pragma once

// The photos of community posts: their file names and the state behind the `CommunityPhoto`
// view.

#include "core/json/json.h"
#include "core/state/providers.h"
#include "core/state/screen_state.h"
#include "state/community.h"
#include "ui/async_view.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>
#include <deque>
#include <functional>
#include <memory>

namespace velmora {

// "community-<post>-<image>.png" when the bytes look like a PNG (at least 4 bytes, the
// first 0x89), else ".jpg".
QString communityPhotoFileName(qint64 post, qint64 image, const QByteArray &bytes);

// The value a photo view shows: the provider's, except that bytes already held in memory
// stand in while the provider has none yet.
AsyncValue<QByteArray> shownPhoto(const AsyncValue<QByteArray> &provided, const std::optional<QByteArray> &held);

class CommunityPhotoState : public ScreenState {
    Q_OBJECT
    QML_ELEMENT
    // Ids as QML numbers (exact up to 2^53).
    Q_PROPERTY(double post READ postNumber WRITE setPostNumber NOTIFY keyChanged)
    Q_PROPERTY(double revision READ revisionNumber WRITE setRevisionNumber NOTIFY keyChanged)
    Q_PROPERTY(double image READ imageNumber WRITE setImageNumber NOTIFY keyChanged)
    // False: the full "display" variant (the gallery's pages), not the thumbnail.
    Q_PROPERTY(bool preview READ preview WRITE setPreview NOTIFY keyChanged)
    Q_PROPERTY(QString failureText READ failureText NOTIFY faceChanged)
    Q_PROPERTY(velmora::AsyncFace face READ face NOTIFY faceChanged)
    Q_PROPERTY(QByteArray bytes READ bytes NOTIFY faceChanged)
public:
    explicit CommunityPhotoState(QObject *parent = nullptr);
    CommunityPhotoState(ProviderContainer &container, QObject *parent = nullptr);

    qint64 post() const { return m_key.post; }
    void setPost(qint64 v);
    qint64 revision() const { return m_key.revision; }
    void setRevision(qint64 v);
    qint64 image() const { return m_key.image; }
    void setImage(qint64 v);
    double postNumber() const { return double(m_key.post); }
    void setPostNumber(double v) { setPost(qint64(v)); }
    double revisionNumber() const { return double(m_key.revision); }
    void setRevisionNumber(double v) { setRevision(qint64(v)); }
    double imageNumber() const { return double(m_key.image); }
    void setImageNumber(double v) { setImage(qint64(v)); }
    bool preview() const { return m_key.preview; }
    void setPreview(bool preview);
    QString failureText() const;
    AsyncFace face() const { return m_face; }
    QByteArray bytes() const { return m_bytes; }

    // Shows the full-size photo in the preview window; never fails (a failure is a toast
    // while the view is shown).
    Q_INVOKABLE void open();
    // Fetches this variant again (after a failure).
    Q_INVOKABLE void retry();
    QCoro::Task<> openFullSize();

signals:
    void keyChanged();
    void faceChanged();

private:
    void setKeyField(qint64 CommunityPhotoKey::*field, qint64 value);
    void rewatch();
    void rebuild();

    CommunityPhotoKey m_key;
    std::shared_ptr<CommunityImageCache> m_cache;
    AsyncValue<QByteArray> m_provided;
    AsyncFace m_face;
    QByteArray m_bytes;
    bool m_rewatchQueued = false;
};

// A picture decoded from bytes at most 720 wide, scaled to cover the item (or to fit inside
// it); `failed` when the bytes are not a picture. Decoded, scaled, cropped and its corners
// rounded by `radius` off the UI thread, at the item's size in pixels, and drawn as a texture
// of its own: under the software renderer a painted item would allocate, clear, copy and
// paint a second picture of its area on the UI thread.
class PhotoBytesImage : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QByteArray bytes READ bytes WRITE setBytes NOTIFY bytesChanged)
    Q_PROPERTY(bool failed READ failed NOTIFY statusChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY statusChanged)
    // Fit the whole picture inside the item instead of covering it.
    Q_PROPERTY(bool fit READ fit WRITE setFit NOTIFY bytesChanged)
    // The corners' radius of a covering picture (outside them it is transparent).
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY bytesChanged)
public:
    static constexpr int kDecodeWidth = 720;
    // Larger pictures are not decoded (their header is read first).
    static constexpr qint64 kMaxPixels = 40'000'000;
    explicit PhotoBytesImage(QQuickItem *parent = nullptr);
    QByteArray bytes() const { return m_bytes; }
    void setBytes(const QByteArray &bytes);
    bool failed() const { return m_failed; }
    bool ready() const { return !m_image.isNull(); }
    bool fit() const { return m_fit; }
    void setFit(bool fit);
    qreal radius() const { return m_radius; }
    void setRadius(qreal radius);
    static QImage decode(const QByteArray &bytes, int maxWidth);
    // The picture covering `pixels` (the longer side cropped around the centre), its corners
    // rounded by `radius` pixels; null when the bytes are not a picture.
    static QImage cover(const QByteArray &bytes, QSize pixels, qreal radius);
    // The picture scaled down to fit inside `pixels` (a smaller one as it is).
    static QImage fitInside(const QByteArray &bytes, QSize pixels);

signals:
    void bytesChanged();
    void statusChanged();

protected:
    void updatePolish() override;
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    // What a picture is made for: the bytes (by their generation) and, covering, the pixels.
    struct Made {
        quint64 generation = 0;
        QSize pixels;
        qreal radius = 0;
        qreal ratio = 1;
        bool operator==(const Made &) const = default;
    };
    Made wanted() const;

    QByteArray m_bytes;
    QImage m_image;
    bool m_failed = false;
    bool m_fit = false;
    qreal m_radius = 0;
    quint64 m_generation = 0;
    // The picture asked for last (made or on its way).
    Made m_asked;
    // The node's texture is not of the current picture.
    bool m_textureStale = true;
};

} // namespace velmora
