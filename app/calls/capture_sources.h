#pragma once

// What a screen share can capture on this desktop: every screen and every top-level window
// with a name, each with a small thumbnail, and the changes between two refreshes.
//
//   auto sources = x11CaptureSources();
//   auto sub = sources->added().listen([](const CaptureSource &s) { … });
//   QList<CaptureSource> now = co_await sources->list(QSize(320, 180));
//   co_await sources->refresh();     // added, removed, renamed, new thumbnails
//
// Ids are "screen:N" (the position in the screen list) and "window:XID" (decimal), the forms
// the screen capture reads. Window names come from other programs: they are shown as plain
// text only.

#include "core/state/stream.h"

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

#include <qcoro/qcorotask.h>

class QScreen;

namespace velmora {

enum class CaptureSourceType { screen, window };

struct CaptureSource {
    QString id;
    QString name;
    QByteArray thumbnail; // PNG; empty when none could be taken
    CaptureSourceType type = CaptureSourceType::screen;
    bool operator==(const CaptureSource &) const = default;
};

class CaptureSources {
public:
    virtual ~CaptureSources() = default;
    // Screens first (in the desktop's order), then windows; remembered for the next refresh.
    virtual QCoro::Task<QList<CaptureSource>> list(QSize thumbnail) = 0;
    // Lists again and reports what changed since the last list.
    virtual QCoro::Task<> refresh() = 0;

    Stream<CaptureSource> added() const { return m_added.stream(); }
    Stream<QString> removed() const { return m_removed.stream(); }
    Stream<CaptureSource> renamed() const { return m_renamed.stream(); }
    Stream<CaptureSource> thumbnailChanged() const { return m_thumbnail.stream(); }

protected:
    // Reports the differences from `before` to `after` and keeps `after`.
    void report(const QList<CaptureSource> &before, const QList<CaptureSource> &after);

    StreamController<CaptureSource> m_added;
    StreamController<QString> m_removed;
    StreamController<CaptureSource> m_renamed;
    StreamController<CaptureSource> m_thumbnail;
};

// The screens of a GUI application; none under a QCoreApplication (tools, tests), where qGuiApp
// would be a wrong downcast.
QList<QScreen *> applicationScreens();

// Parses "screen:N" or "window:XID" strictly (decimal, no sign, no spaces); false otherwise.
bool parseCaptureSourceId(const QString &id, CaptureSourceType *type, std::uint64_t *number);

// A top-level window as the X server lists it.
struct X11Window {
    std::uint32_t id = 0;
    QString name;
    QRect geometry;
};

// The desktop's screens (QScreen) and windows: the window manager's client list when one runs,
// else the mapped children of the root window that carry a name. Thumbnails are taken off the
// UI thread. Without an X display the list has the screens only, without thumbnails.
std::shared_ptr<CaptureSources> x11CaptureSources();
// The named top-level windows of the X display now (for tests and the benchmark).
QList<X11Window> x11Windows();

} // namespace velmora
