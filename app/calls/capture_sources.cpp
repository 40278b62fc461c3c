/*
 * Lists the screens and named X11 windows that can be shared, and tells listeners what changed
 * between two listings. A listing reads the screen geometry first, then a pool thread opens its
 * own X connection, reads the windows and encodes the PNG thumbnails. list() keeps its result in
 * m_known as the baseline; refresh() takes a new snapshot, swaps it in and passes both lists to
 * report(), which feeds the streams. parseCaptureSourceId() reads the ids built here back into a
 * type and a number.
 */
#include "calls/capture_sources.h"

#include "core/async/thread_pool.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QRegularExpression>
#include <QScreen>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <memory>

#include <xcb/xcb.h>

namespace velmora {

// Matches the two lists by id, not by position, so a mere change of order reports nothing. A
// source in both lists can be reported twice, as renamed and with a new thumbnail; a new one is
// reported as added only. Removals come last.
void CaptureSources::report(const QList<CaptureSource> &before, const QList<CaptureSource> &after)
{
    // Points into `before`, which must stay unchanged until the end of the method. If an id
    // repeats, its last entry wins.
    QHash<QString, const CaptureSource *> old;
    for (const CaptureSource &s : before)
        old.insert(s.id, &s);
    QHash<QString, bool> present;
    for (const CaptureSource &s : after) {
        present.insert(s.id, true);
        const CaptureSource *was = old.value(s.id);
        if (!was) {
            m_added.add(s);
            continue;
        }
        if (was->name != s.name)
            m_renamed.add(s);
        if (was->thumbnail != s.thumbnail)
            m_thumbnail.add(s);
    }
    for (const CaptureSource &s : before)
        if (!present.contains(s.id))
            m_removed.add(s.id);
}

QList<QScreen *> applicationScreens()
{
    return qobject_cast<QGuiApplication *>(QCoreApplication::instance()) ? QGuiApplication::screens()
                                                                          : QList<QScreen *>();
}

// The outputs are written only on success, and either may be null. Leading zeros are accepted, so
// "screen:007" gives 7.
bool parseCaptureSourceId(const QString &id, CaptureSourceType *type, std::uint64_t *number)
{
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("(screen|window):([0-9]{1,10})")));
    const QRegularExpressionMatch m = pattern.match(id);
    if (!m.hasMatch())
        return false;
    bool ok = false;
    const qulonglong value = m.captured(2).toULongLong(&ok);
    // Ten digits can still exceed the 32 bits of an X id: 4294967295 passes, 4294967296 matches
    // the pattern but is refused here.
    if (!ok || value > 0xFFFFFFFFull)
        return false;
    if (type)
        *type = m.captured(1) == QLatin1String("screen") ? CaptureSourceType::screen : CaptureSourceType::window;
    if (number)
        *number = value;
    return true;
}

namespace {

// One connection to the X server for one listing; closed with the object.
class XConnection {
public:
    XConnection() : m_connection(xcb_connect(nullptr, &m_screenNumber))
    {
        // xcb_connect returns an object even when it fails, and that object still has to be
        // released. Setting the pointer to null keeps the destructor from releasing it again.
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        // xcb_connect stored the number of the display's default screen; the iterator has to step
        // there one by one. If the list ends first, m_screen stays null and ok() is false.
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
        for (int i = 0; i < m_screenNumber && it.rem; ++i)
            xcb_screen_next(&it);
        m_screen = it.rem ? it.data : nullptr;
    }
    ~XConnection()
    {
        if (m_connection)
            xcb_disconnect(m_connection);
    }
    // A copy would disconnect the same connection twice.
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;

    // Check this before any other call: root() dereferences m_screen, and the requests need a live
    // connection.
    bool ok() const { return m_connection && m_screen; }
    xcb_connection_t *raw() const { return m_connection; }
    xcb_window_t root() const { return m_screen->root; }

    xcb_atom_t atom(const char *name) const
    {
        // The 1 means "only if it exists": a name nobody has registered gives XCB_ATOM_NONE
        // instead of creating a new atom on the server.
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 1, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return value;
    }

    // The bytes of a property (at most 64 KiB), empty when it is missing.
    QByteArray property(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) const
    {
        // An atom that does not exist cannot name a property on any window, so the round trip is
        // saved.
        if (property == XCB_ATOM_NONE)
            return {};
        // The length counts 32-bit units: 16384 * 4 = 65536 bytes.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, type, 0, 16384), nullptr);
        QByteArray bytes;
        // The value length counts items of `format` bits, so 5 items of format 32 are 5 * 4 = 20
        // bytes. A property of another type than the one asked for comes back without a value and
        // ends up empty too.
        if (reply && reply->type != XCB_ATOM_NONE)
            bytes = QByteArray(static_cast<const char *>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply) * (reply->format / 8));
        std::free(reply);
        return bytes;
    }

    // Prefers the UTF-8 name and falls back to the older WM_NAME, read as Latin-1 whatever its
    // type. With neither the result is empty, and windows() leaves the window out.
    QString nameOf(xcb_window_t window) const
    {
        static const char *const kUtf8 = "UTF8_STRING";
        QByteArray name = property(window, atom("_NET_WM_NAME"), atom(kUtf8));
        if (!name.isEmpty())
            return QString::fromUtf8(name);
        name = property(window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY);
        return QString::fromLatin1(name);
    }

    // Geometry in root coordinates, none unless the window is viewable.
    std::optional<QRect> viewableGeometry(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        // Viewable means that the window and all its ancestors are mapped. Input-only windows have
        // no pixels to capture.
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                              attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
        std::free(attributes);
        if (!viewable)
            return std::nullopt;
        xcb_get_geometry_reply_t *geometry =
            xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
        // The window can be destroyed between two requests, so each reply is checked on its own.
        if (!geometry)
            return std::nullopt;
        const QSize size(geometry->width, geometry->height);
        std::free(geometry);
        // The x and y of the geometry reply are relative to the parent, which may be a window
        // manager's frame. Translating the window's own (0, 0) gives its place on the root.
        xcb_translate_coordinates_reply_t *at = xcb_translate_coordinates_reply(
            m_connection, xcb_translate_coordinates(m_connection, window, root(), 0, 0), nullptr);
        if (!at)
            return std::nullopt;
        const QPoint origin(at->dst_x, at->dst_y);
        std::free(at);
        return QRect(origin, size);
    }

    QList<X11Window> windows() const
    {
        std::vector<xcb_window_t> ids;
        const QByteArray clients = property(root(), atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
        if (!clients.isEmpty()) {
            // The property is an array of 32-bit ids, so 12 bytes give 3 windows. The 64 KiB limit
            // of property() caps the list at 16384 ids.
            const auto *raw = reinterpret_cast<const xcb_window_t *>(clients.constData());
            ids.assign(raw, raw + clients.size() / qsizetype(sizeof(xcb_window_t)));
        } else if (xcb_query_tree_reply_t *tree =
                       xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root()), nullptr)) {
            // No window manager: the top-level windows are the root's children.
            const xcb_window_t *children = xcb_query_tree_children(tree);
            // The children lie inside the reply, so they are copied before it is freed.
            ids.assign(children, children + xcb_query_tree_children_length(tree));
            std::free(tree);
        }
        QList<X11Window> out;
        for (xcb_window_t id : ids) {
            const std::optional<QRect> geometry = viewableGeometry(id);
            if (!geometry || geometry->isEmpty())
                continue;
            const QString name = nameOf(id);
            if (name.trimmed().isEmpty())
                continue;
            out.append(X11Window{id, name, *geometry});
        }
        return out;
    }

    // A picture of a window's area (or the root's, for a screen), fitted into `box`.
    QByteArray thumbnail(xcb_drawable_t drawable, QRect area, QSize box) const
    {
        // The limit keeps the sizes within the 16-bit request fields and the data length within an
        // int: 16384 * 16384 * 4 bytes is 1 GiB.
        if (area.isEmpty() || area.width() > 16384 || area.height() > 16384)
            return {};
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            m_connection,
            xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, int16_t(area.x()), int16_t(area.y()),
                          uint16_t(area.width()), uint16_t(area.height()), ~0u),
            nullptr);
        // The server refuses some areas, for example a window that reaches past the edge of the
        // screen. The source is then listed without a picture.
        if (!image)
            return {};
        QByteArray png;
        const int length = xcb_get_image_data_length(image);
        const qsizetype stride = qsizetype(area.width()) * 4;
        // The length check makes sure of four bytes per pixel: a 100 x 50 area needs 100 * 4 * 50
        // = 20000 bytes, while packed 3-byte pixels would give only 15000 and are skipped.
        if ((image->depth == 24 || image->depth == 32) && length >= stride * area.height()) {
            // The image borrows the reply's memory without a copy, so the reply may be freed only
            // after this block. RGB32 ignores the fourth byte, which makes windows of depth 32
            // opaque.
            const QImage frame(xcb_get_image_data(image), area.width(), area.height(), stride, QImage::Format_RGB32);
            const QImage small = frame.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            small.save(&buffer, "PNG");
        }
        std::free(image);
        return png;
    }

private:
    // Must stay declared before m_connection: members are initialised in this order, and the 0
    // would otherwise overwrite the number that xcb_connect writes.
    int m_screenNumber = 0;
    xcb_connection_t *m_connection = nullptr;
    xcb_screen_t *m_screen = nullptr;
};

// A plain copy of what the pool thread needs from a QScreen, so that no QScreen is used there.
struct ScreenArea {
    QString name;
    QRect area; // device pixels in root coordinates
};

// Opens one connection for the whole listing and makes blocking requests, hence its place on the
// pool. Without a usable display the screens are still returned, with empty thumbnails.
QList<CaptureSource> takeSnapshot(const QList<ScreenArea> &screens, QSize box)
{
    QList<CaptureSource> out;
    const bool haveDisplay = !qEnvironmentVariableIsEmpty("DISPLAY");
    std::unique_ptr<XConnection> x = haveDisplay ? std::make_unique<XConnection>() : nullptr;
    const bool ok = x && x->ok();
    // The id is the position in the list. If the first of two screens goes away, the other becomes
    // "screen:0" and "screen:1" is reported as removed.
    for (qsizetype i = 0; i < screens.size(); ++i)
        out.append(CaptureSource{QStringLiteral("screen:%1").arg(i), screens[i].name,
                                 ok ? x->thumbnail(x->root(), screens[i].area, box) : QByteArray(),
                                 CaptureSourceType::screen});
    if (!ok)
        return out;
    // Image coordinates are relative to the drawable: a window starts at (0, 0), while a screen is
    // cut out of the root at its own offset.
    for (const X11Window &w : x->windows())
        out.append(CaptureSource{QStringLiteral("window:%1").arg(w.id), w.name,
                                 x->thumbnail(w.id, QRect(QPoint(0, 0), w.geometry.size()), box),
                                 CaptureSourceType::window});
    return out;
}

// Has to be owned by a shared_ptr, because each public coroutine takes one to itself to stay alive
// while it waits.
class X11CaptureSources final : public CaptureSources, public std::enable_shared_from_this<X11CaptureSources> {
public:
    QCoro::Task<QList<CaptureSource>> list(QSize thumbnail) override
    {
        auto self = shared_from_this();
        // Remembered so that later refreshes make thumbnails of the same size and can be compared
        // with these.
        m_box = thumbnail;
        QList<CaptureSource> now = co_await snapshot();
        m_known = now;
        co_return now;
    }

    // Without an earlier list() the baseline is empty and every source counts as added.
    QCoro::Task<> refresh() override
    {
        auto self = shared_from_this();
        QList<CaptureSource> now = co_await snapshot();
        // Exchanged after the wait, so that overlapping refreshes each compare with the latest
        // finished listing.
        const QList<CaptureSource> before = std::exchange(m_known, now);
        report(before, now);
    }

private:
    QCoro::Task<QList<CaptureSource>> snapshot()
    {
        // Screens are read here, on the UI thread; the X server is asked on the pool.
        QList<ScreenArea> screens;
        for (QScreen *screen : applicationScreens()) {
            // Qt gives logical pixels and X works in device pixels: 1920 x 1080 at a ratio of 1.5
            // becomes 2880 x 1620.
            const QRect g = screen->geometry();
            const qreal dpr = screen->devicePixelRatio();
            screens.append(ScreenArea{screen->name(), QRect(QPoint(qRound(g.x() * dpr), qRound(g.y() * dpr)),
                                                            QSize(qRound(g.width() * dpr), qRound(g.height() * dpr)))});
        }
        // A default QSize is (-1, -1) and so invalid; this is the case when refresh() runs before
        // any list().
        const QSize box = m_box.isValid() ? m_box : QSize(320, 180);
        // The work holds copies and a shared result, and nothing of this object, so it can run on
        // another thread without touching members.
        auto result = std::make_shared<QList<CaptureSource>>();
        std::function<void()> work = [screens, box, result] { *result = takeSnapshot(screens, box); };
        co_await runOnThreadPool(std::move(work));
        co_return *result;
    }

    QSize m_box;
    QList<CaptureSource> m_known;
};

} // namespace

std::shared_ptr<CaptureSources> x11CaptureSources()
{
    return std::make_shared<X11CaptureSources>();
}

// Asks the X server on the calling thread and blocks until the replies are in.
QList<X11Window> x11Windows()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return {};
    XConnection x;
    return x.ok() ? x.windows() : QList<X11Window>{};
}

} // namespace velmora
