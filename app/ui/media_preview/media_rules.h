#pragma once

// The decisions of the media views, apart from any view: zoom and pan of a picture, the
// gallery's pages and turns, the video's play button, and the texts in the request's language.

#include <QMatrix4x4>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <optional>

namespace velmora::media {

inline constexpr double kMinScale = 1.0;
inline constexpr double kMaxScale = 5.0;
inline constexpr double kDoubleTapScale = 2.5;
// Above this the picture counts as zoomed and the pager stops taking swipes.
inline constexpr double kZoomedThreshold = 1.01;
// Logical pixels of wheel travel that scale a picture by e^-1.
inline constexpr double kWheelPixelsPerE = 200.0;

// A uniform scale about the view's origin followed by a translation: a point p of the picture
// shows at scale * p + offset.
struct Zoom {
    double scale = 1.0;
    QPointF offset;

    bool zoomed() const { return scale > kZoomedThreshold; }
    QPointF map(QPointF p) const { return p * scale + offset; }
    QMatrix4x4 matrix() const;
    bool operator==(const Zoom &) const = default;
};

// The offset kept so that the scaled picture still covers the whole view: no edge of the
// zoomed area comes inside the view's edge.
Zoom clampPan(Zoom zoom, QSizeF view);
// A wheel movement of `delta` logical pixels about `pointer`: scale x e^(-delta/200), within
// 1..5, the point under the pointer kept in place as far as the edges allow.
Zoom wheelZoom(Zoom zoom, double delta, QPointF pointer, QSizeF view);
// Pinching by `factor` about `centre`, with the same limits.
Zoom pinchZoom(Zoom zoom, double factor, QPointF centre, QSizeF view);
// Zoomed: back to identity. Otherwise 2.5x about the tapped point (translate p, scale, translate
// -p), or about the view's centre without a point.
Zoom doubleTapZoom(Zoom zoom, std::optional<QPointF> point, QSizeF view);
// Dragging by `delta` while zoomed; an unzoomed picture does not pan.
Zoom panZoom(Zoom zoom, QPointF delta, QSizeF view);

// The logical pixels of a Qt wheel event: its pixel delta when the device gives one, else an
// eighth of a degree per unit, 40 pixels a notch; scrolling up (away) zooms in.
double wheelPixels(double angleDeltaY, double pixelDeltaY);

// Pages of a gallery of `count` items.
int clampedIndex(int index, int count);
// The page an arrow key or button leads to from `index`, or none at either end.
std::optional<int> steppedIndex(int index, int step, int count);
// "i / n" for two or more items, else nothing.
QString galleryTitle(int index, int count);
int nextQuarterTurn(int turns);

// What a tap on the video does.
enum class VideoTap { None, Pause, Play, RestartAndPlay };
VideoTap videoTap(bool initialized, bool playing, qint64 positionMs, qint64 durationMs);

// The "m:ss"-style clock of the video's position and length, from milliseconds.
QString videoClock(qint64 ms);

} // namespace velmora::media
