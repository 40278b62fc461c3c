/*
 * Pure functions on values: each takes the current state and returns the next, so the callers own
 * all storage and signalling. Wheel and pinch both end in scaledAbout, which limits the scale and
 * then lets clampPan limit the offset.
 */
#include "ui/media_preview/media_rules.h"

#include "core/format/format.h"

#include <algorithm>
#include <cmath>

namespace velmora::media {

QMatrix4x4 Zoom::matrix() const
{
    QMatrix4x4 m;
    m.translate(float(offset.x()), float(offset.y()));
    m.scale(float(scale), float(scale), 1.0f);
    return m;
}

namespace {

double clampAxis(double offset, double scale, double extent)
{
    // The scaled extent spans [offset, offset + scale * extent] and must cover [0, extent].
    const double lowest = extent - scale * extent;
    // At scale 2 and extent 100 the lowest offset is -100, so -130 becomes -100 and 20 becomes 0.
    // The inner min keeps the bounds in order, which std::clamp requires, should the scale be
    // below 1.
    return std::clamp(offset, std::min(lowest, 0.0), 0.0);
}

Zoom scaledAbout(Zoom zoom, double factor, QPointF centre, QSizeF view)
{
    if (!std::isfinite(factor) || factor <= 0)
        return zoom;
    // The scale is limited first, so the offset is computed for the scale really applied. From
    // identity, factor 2 about x = 100 gives 100 - 100 * 2 = -100.
    const double scale = std::clamp(zoom.scale * factor, kMinScale, kMaxScale);
    // The picture point under the centre stays under it.
    const QPointF picturePoint = (centre - zoom.offset) / zoom.scale;
    Zoom next{scale, centre - picturePoint * scale};
    return clampPan(next, view);
}

} // namespace

Zoom clampPan(Zoom zoom, QSizeF view)
{
    zoom.offset = QPointF(clampAxis(zoom.offset.x(), zoom.scale, view.width()),
                          clampAxis(zoom.offset.y(), zoom.scale, view.height()));
    return zoom;
}

Zoom wheelZoom(Zoom zoom, double delta, QPointF pointer, QSizeF view)
{
    return scaledAbout(zoom, std::exp(-delta / kWheelPixelsPerE), pointer, view);
}

Zoom pinchZoom(Zoom zoom, double factor, QPointF centre, QSizeF view)
{
    return scaledAbout(zoom, factor, centre, view);
}

Zoom doubleTapZoom(Zoom zoom, std::optional<QPointF> point, QSizeF view)
{
    if (zoom.zoomed())
        return Zoom{};
    // No clampPan is needed for a point inside the view: the offset is -1.5 * p, between -1.5 *
    // extent and 0.
    const QPointF p = point.value_or(QPointF(view.width() / 2, view.height() / 2));
    // translate(p) * scale(2.5) * translate(-p)
    return Zoom{kDoubleTapScale, p - p * kDoubleTapScale};
}

Zoom panZoom(Zoom zoom, QPointF delta, QSizeF view)
{
    if (!zoom.zoomed())
        return zoom;
    zoom.offset += delta;
    return clampPan(zoom, view);
}

double wheelPixels(double angleDeltaY, double pixelDeltaY)
{
    if (pixelDeltaY != 0)
        return -pixelDeltaY;
    // One notch up, 120 units, gives -40, which wheelZoom turns into a factor of e^0.2, about
    // 1.22.
    return -angleDeltaY / 3.0;
}

int clampedIndex(int index, int count)
{
    return count < 1 ? 0 : std::clamp(index, 0, count - 1);
}

std::optional<int> steppedIndex(int index, int step, int count)
{
    const int target = index + step;
    if (target < 0 || target > count - 1)
        return std::nullopt;
    return target;
}

QString galleryTitle(int index, int count)
{
    if (count < 2)
        return {};
    return QString::number(index + 1) + QStringLiteral(" / ") + QString::number(count);
}

int nextQuarterTurn(int turns)
{
    // Adding 4 lifts a negative remainder: -1 leads to 0, and 3 wraps to 0.
    return ((turns % 4) + 4 + 1) % 4;
}

VideoTap videoTap(bool initialized, bool playing, qint64 positionMs, qint64 durationMs)
{
    if (!initialized)
        return VideoTap::None;
    if (playing)
        return VideoTap::Pause;
    // An unknown length of 0 never counts as the end.
    if (durationMs > 0 && positionMs >= durationMs)
        return VideoTap::RestartAndPlay;
    return VideoTap::Play;
}

QString videoClock(qint64 ms)
{
    return formatClock(int(std::max<qint64>(0, ms) / 1000));
}

} // namespace velmora::media
