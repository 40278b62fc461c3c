/*
 * Holds the picture being cropped, turns gestures and wheel steps into a new crop rectangle, and
 * draws the picture through the scene graph. The page state takes one source, decodes it on the
 * thread pool and announces it with readyChanged; the item listens for that and makes a texture on
 * its next paint. Moving or zooming changes only the geometry, so neither decodes the image again.
 */
#include "pages/profile_page/avatar_crop_page_state.h"

#include "core/async/thread_pool.h"

#include <QPointer>
#include <QQuickWindow>
#include <QSGImageNode>
#include <QSGTexture>
#include <algorithm>

namespace velmora {

AvatarCropPageState::AvatarCropPageState(QObject *parent) : PageState(parent) {}

AvatarCropPageState::AvatarCropPageState(ProviderContainer &container, QObject *parent)
    : PageState(container, parent)
{
}

void AvatarCropPageState::setSource(const QVariant &value)
{
    // One source per page. A rejected value leaves m_hasSource false, so a valid one can still
    // follow.
    if (m_hasSource || !value.canConvert<AvatarSource>())
        return;
    AvatarSource source = value.value<AvatarSource>();
    // Four bytes per pixel: 200 by 100 must be exactly 80000 bytes, or QImage would read past the
    // buffer. The cast keeps the product from overflowing int.
    if (source.width <= 0 || source.height <= 0 ||
        source.pixels.size() != qsizetype(source.width) * source.height * 4)
        return;
    m_hasSource = true;
    m_source = std::move(source);
    m_crop = startCrop(m_source.width, m_source.height);
    emit sourceChanged();
    emit geometryChanged();
    QPointer<AvatarCropPageState> self(this);
    // The QImage only wraps the captured pixels; converting the format gives the result memory of
    // its own, so it outlives them.
    auto decode = [pixels = m_source.pixels, w = m_source.width, h = m_source.height] {
        return QImage(reinterpret_cast<const uchar *>(pixels.constData()), w, h, w * 4, QImage::Format_RGBA8888)
            .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    (void)[](QPointer<AvatarCropPageState> self, auto decode) -> QCoro::Task<> {
        // The pointer and the decoder are parameters because a coroutine keeps those in its frame,
        // while captures would vanish with the temporary lambda.
        QImage image = co_await runOnThreadPool(std::move(decode));
        // A page that closed meanwhile lets the picture go with this frame.
        if (!self || !self->mounted())
            co_return;
        self->m_display = std::move(image);
        emit self->readyChanged();
    }(self, std::move(decode));
}

QRectF AvatarCropPageState::picture() const
{
    return m_hasSource ? pictureRect(m_frame, m_crop, m_source.width, m_source.height) : QRectF();
}

double AvatarCropPageState::hintY() const
{
    // 40 above the frame but never less than 8: a top of 100 gives 60, a top of 30 gives 8.
    return std::max(8.0, m_frame.top() - 40);
}

void AvatarCropPageState::setArea(double width, double height)
{
    const QRectF frame = cropFrame(QSizeF(width, height));
    if (frame == m_frame)
        return;
    m_frame = frame;
    emit geometryChanged();
}

void AvatarCropPageState::beginGesture(double x, double y)
{
    if (!m_hasSource)
        return;
    m_gestureStart = m_crop;
    m_gesturePoint = QPointF(x, y);
}

void AvatarCropPageState::updateGesture(double x, double y, double scale)
{
    if (!m_gestureStart)
        return;
    // Computed from the crop at the gesture's start, so point and scale are totals since then and
    // rounding does not add up over many updates.
    const QRectF next = transformCrop(*m_gestureStart, m_gesturePoint, QPointF(x, y), scale, m_frame,
                                      m_source.width, m_source.height);
    if (next == m_crop)
        return;
    m_crop = next;
    emit geometryChanged();
}

void AvatarCropPageState::wheel(double x, double y, double dy)
{
    if (!m_hasSource || dy == 0)
        return;
    // The two factors are inverses, so a step each way cancels out. The same point is passed as
    // start and end, which leaves zoom without a drag.
    const double z = dy < 0 ? 1.12 : 1 / 1.12;
    const QRectF next = transformCrop(m_crop, QPointF(x, y), QPointF(x, y), z, m_frame, m_source.width, m_source.height);
    if (next == m_crop)
        return;
    m_crop = next;
    emit geometryChanged();
}

CropPicture::CropPicture(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag Qt Quick does not call updatePaintNode().
    setFlag(ItemHasContents, true);
}

void CropPicture::setCrop(AvatarCropPageState *crop)
{
    if (crop == m_crop)
        return;
    // Cuts the old page's signals, which would otherwise go on asking for new textures here.
    if (m_crop)
        disconnect(m_crop, nullptr, this, nullptr);
    m_crop = crop;
    if (m_crop)
        connect(m_crop, &AvatarCropPageState::readyChanged, this, [this] {
            m_newImage = true;
            update();
        });
    m_newImage = true;
    update();
    emit cropChanged();
}

// Runs on the render thread while the GUI thread is blocked, so the page state can be read here.
// The returned node replaces the old one, which must be deleted when null is returned.
QSGNode *CropPicture::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    auto *node = static_cast<QSGImageNode *>(old);
    if (!m_crop || !m_crop->ready() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture itself, also when a new one takes its place.
        node->setOwnsTexture(true);
        // A fresh node has no texture, so one is made even if the image is the same, as after the
        // item's width was 0 for a while.
        m_newImage = true;
    }
    if (m_newImage) {
        node->setTexture(window()->createTextureFromImage(m_crop->display()));
        node->setFiltering(QSGTexture::Linear);
        m_newImage = false;
    }
    // Set on each paint, so a resize needs no new texture.
    node->setRect(boundingRect());
    return node;
}

} // namespace velmora
