/*
 * Works over Qt's own xcb connection to list the visible windows from front to back, to read and
 * change the active window, and to hold a global Alt+A key grab. Without that connection the
 * queries return empty or zero results and the grab fails. Each query waits for its reply, and a
 * missing one, as for a window that closed meanwhile, counts as absent data. A successful grab
 * also installs the native event filter, which tells fresh presses from auto-repeat by the state
 * it keeps between events; release undoes both.
 */
#include "linux/x11_desktop.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <optional>
#include <xcb/xcb.h>

namespace velmora::runner {

namespace {

// xcb hands out replies allocated with malloc, which the caller must free. A null reply may be
// wrapped too, so callers test the wrapper.
template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;
template <typename T> Reply<T> reply(T *raw)
{
    return Reply<T>(raw, &std::free);
}

// The connection belongs to Qt and must not be closed here.
xcb_connection_t *connection()
{
    if (!onX11())
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t *c)
{
    const xcb_setup_t *setup = xcb_get_setup(c);
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(setup);
    // Only the first screen is considered.
    return it.rem > 0 ? it.data->root : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    // The 0 asks the server to create the atom if it does not exist yet, so NONE comes back only
    // when the request itself fails.
    auto r = reply(xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The 32-bit items of a property (atoms, windows, cardinals); empty when it is absent.
QList<quint32> property32(xcb_connection_t *c, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    QList<quint32> items;
    if (name == XCB_ATOM_NONE)
        return items;
    // The length is counted in 32-bit units, so at most 4096 items are read and the rest is cut
    // off. A property of another type comes back without a value and gives an empty list.
    auto r = reply(xcb_get_property_reply(c, xcb_get_property(c, 0, window, name, type, 0, 4096), nullptr));
    if (!r || r->format != 32)
        return items;
    const auto *data = static_cast<const quint32 *>(xcb_get_property_value(r.get()));
    const int count = xcb_get_property_value_length(r.get()) / 4;
    for (int i = 0; i < count; ++i)
        items.append(data[i]);
    return items;
}

struct Atoms {
    xcb_atom_t clientList, state, hidden, frameExtents, windowType, activeWindow;
    QList<xcb_atom_t> leftOutTypes;
};

Atoms atoms(xcb_connection_t *c)
{
    // The values must stay in the order of the struct's members: they share one type, so a swap
    // would still compile.
    Atoms a{atom(c, "_NET_CLIENT_LIST_STACKING"),
            atom(c, "_NET_WM_STATE"),
            atom(c, "_NET_WM_STATE_HIDDEN"),
            atom(c, "_NET_FRAME_EXTENTS"),
            atom(c, "_NET_WM_WINDOW_TYPE"),
            atom(c, "_NET_ACTIVE_WINDOW"),
            {}};
    for (const char *type :
         {"_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_UTILITY",
          "_NET_WM_WINDOW_TYPE_TOOLTIP", "_NET_WM_WINDOW_TYPE_NOTIFICATION", "_NET_WM_WINDOW_TYPE_DND",
          "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", "_NET_WM_WINDOW_TYPE_COMBO"})
        a.leftOutTypes.append(atom(c, type));
    return a;
}

// Viewable means that the window and all its ancestors are mapped; input-only windows are left out
// because they show nothing. Without a reply, `overrideRedirect` keeps the caller's value.
bool isViewable(xcb_connection_t *c, xcb_window_t window, bool *overrideRedirect = nullptr)
{
    auto r = reply(xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    if (!r)
        return false;
    if (overrideRedirect)
        *overrideRedirect = r->override_redirect;
    return r->map_state == XCB_MAP_STATE_VIEWABLE && r->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT;
}

// The window's outer rectangle on the root window, its border included.
std::optional<QRect> rootRect(xcb_connection_t *c, xcb_window_t root, xcb_window_t window)
{
    auto geometry = reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    if (!geometry)
        return std::nullopt;
    auto origin =
        reply(xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr));
    if (!origin)
        return std::nullopt;
    // The translated origin lies inside the border, and the width and height leave the border out.
    // A 300x200 window with its origin at (100, 50) and a border of 2 gives (98, 48) and 304x204.
    const int border = geometry->border_width;
    return QRect(origin->dst_x - border, origin->dst_y - border, geometry->width + 2 * border,
                 geometry->height + 2 * border);
}

} // namespace

bool onX11()
{
    return QGuiApplication::platformName() == QLatin1StringView("xcb");
}

QList<QRect> x11VisibleWindows(const QList<quint32> &excluded)
{
    QList<QRect> rects;
    xcb_connection_t *c = connection();
    if (!c)
        return rects;
    const xcb_window_t root = rootWindow(c);
    const Atoms a = atoms(c);
    const QList<quint32> stacking = property32(c, root, a.clientList, XCB_ATOM_WINDOW);
    if (!stacking.isEmpty()) {
        // A window manager lists its clients bottom to top.
        for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
            const xcb_window_t window = *it;
            if (excluded.contains(window) || !isViewable(c, window))
                continue;
            if (property32(c, window, a.state, XCB_ATOM_ATOM).contains(a.hidden))
                continue;
            // A window may list several types in order of preference, and only the first is
            // judged. One with no type is kept as an ordinary window.
            const QList<quint32> types = property32(c, window, a.windowType, XCB_ATOM_ATOM);
            if (!types.isEmpty() && a.leftOutTypes.contains(types.first()))
                continue;
            auto rect = rootRect(c, root, window);
            if (!rect)
                continue;
            // The extents come as left, right, top, bottom, while adjusted() takes left, top,
            // right, bottom; hence the indexes 0, 2, 1, 3. Extents of 1, 1, 30, 1 turn a 400x300
            // window at (100, 130) into 402x331 at (99, 100).
            const QList<quint32> frame = property32(c, window, a.frameExtents, XCB_ATOM_CARDINAL);
            if (frame.size() == 4)
                rect = rect->adjusted(-int(frame[0]), -int(frame[2]), int(frame[1]), int(frame[3]));
            rects.append(*rect);
        }
        return rects;
    }
    // No window manager: the root's children, bottom to top; menus and tooltips are the
    // override-redirect ones.
    auto tree = reply(xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr));
    if (!tree)
        return rects;
    const xcb_window_t *children = xcb_query_tree_children(tree.get());
    // Counting down gives the topmost window first, the same order as with a window manager.
    for (int i = xcb_query_tree_children_length(tree.get()) - 1; i >= 0; --i) {
        bool overrideRedirect = false;
        if (excluded.contains(children[i]) || !isViewable(c, children[i], &overrideRedirect) ||
            overrideRedirect)
            continue;
        if (const auto rect = rootRect(c, root, children[i]))
            rects.append(*rect);
    }
    return rects;
}

quint32 x11ActiveWindow()
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    const QList<quint32> active =
        property32(c, rootWindow(c), atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!active.isEmpty() && active.first() != XCB_WINDOW_NONE)
        return active.first();
    // With no active window announced, the keyboard focus stands in. It may be on a child window
    // rather than a top-level one, and the two special values name no window at all.
    auto focus = reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return 0;
    return focus->focus;
}

void x11ActivateWindow(quint32 window)
{
    xcb_connection_t *c = connection();
    // The server refuses the focus to a window that is not viewable.
    if (!c || window == 0 || !isViewable(c, window))
        return;
    const xcb_window_t root = rootWindow(c);
    const xcb_atom_t activeAtom = atom(c, "_NET_ACTIVE_WINDOW");
    // Only a window manager that lists the hint as supported will act on the message; otherwise
    // the focus is set directly.
    if (!property32(c, root, atom(c, "_NET_SUPPORTED"), XCB_ATOM_ATOM).contains(activeAtom)) {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
        xcb_flush(c);
        return;
    }
    // Ask the window manager, as a pager does (source 2), so that it does not refuse.
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = activeAtom;
    event.data.data32[0] = 2;
    event.data.data32[1] = XCB_CURRENT_TIME;
    // The window manager selects these events on the root, which is why the message goes there
    // although it names the target window.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&event));
    // Requests are buffered, and no reply is awaited here that would push them out.
    xcb_flush(c);
}

namespace {

constexpr quint32 kKeysymA = 0x61;
// Caps Lock and Num Lock must not stop the key: grab it with each of them too.
constexpr uint16_t kLockMasks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The lock modifiers are missing on purpose: Alt with Num Lock gives a state of 0x18, which masks
// to 0x08 and passes as plain Alt, while Alt with Shift gives 0x09 and does not.
constexpr uint16_t kRelevantMods =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

} // namespace

// Returns the lowest keycode that carries the keysym in any column of the mapping. 0 can mean
// "none" because X keycodes start at 8.
quint8 x11KeycodeOf(quint32 keysym)
{
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    const xcb_setup_t *setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto map = reply(xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, uint8_t(count)), nullptr));
    if (!map)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int perCode = map->keysyms_per_keycode;
    for (int code = 0; code < count; ++code) {
        for (int i = 0; i < perCode; ++i) {
            // The table is flat, with one row of `perCode` keysyms for each keycode. With a lowest
            // keycode of 8 and 7 columns, keycode 38 is row 30 and starts at index 210.
            if (syms[code * perCode + i] == keysym)
                return quint8(setup->min_keycode + code);
        }
    }
    return 0;
}

X11HotKey::X11HotKey(QObject *parent) : QObject(parent) {}

X11HotKey::~X11HotKey()
{
    // Qt's connection can outlive this object, and the server would keep the key grabbed for as
    // long.
    release();
}

bool X11HotKey::grab()
{
    xcb_connection_t *c = connection();
    if (m_grabbed || !c)
        return m_grabbed;
    m_keycode = x11KeycodeOf(kKeysymA);
    if (m_keycode == 0)
        return false;
    const xcb_window_t root = rootWindow(c);
    xcb_void_cookie_t cookies[std::size(kLockMasks)];
    // The 1 lets our own windows receive the key as usual instead of the root, which the event
    // filter must allow for. The asynchronous modes keep keyboard and pointer running during the
    // grab.
    for (size_t i = 0; i < std::size(kLockMasks); ++i)
        cookies[i] = xcb_grab_key_checked(c, 1, root, XCB_MOD_MASK_1 | kLockMasks[i], m_keycode,
                                          XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    bool ok = true;
    // Every cookie is checked even after a failure, so that each error is collected and freed. A
    // combination already grabbed by another program fails here.
    for (auto cookie : cookies) {
        if (xcb_generic_error_t *error = xcb_request_check(c, cookie)) {
            ok = false;
            std::free(error);
        }
    }
    // All or nothing: the combinations that did succeed are given back, or the key would work only
    // under some lock states.
    if (!ok) {
        for (uint16_t mask : kLockMasks)
            xcb_ungrab_key(c, m_keycode, root, XCB_MOD_MASK_1 | mask);
        xcb_flush(c);
        return false;
    }
    m_grabbed = true;
    QCoreApplication::instance()->installNativeEventFilter(this);
    return true;
}

void X11HotKey::release()
{
    if (!m_grabbed)
        return;
    m_grabbed = false;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    if (xcb_connection_t *c = connection()) {
        const xcb_window_t root = rootWindow(c);
        for (uint16_t mask : kLockMasks)
            xcb_ungrab_key(c, m_keycode, root, XCB_MOD_MASK_1 | mask);
        xcb_flush(c);
    }
}

bool X11HotKey::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit marks events sent by another client and is not part of the type.
    const uint8_t type = event->response_type & 0x7F;
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto *key = reinterpret_cast<const xcb_key_press_event_t *>(event);
    if (key->detail != m_keycode)
        return false;
    // While the grab holds, a window of ours that has the focus gets the key's events in place
    // of the root. Alt may already be up when A is released.
    if (type == XCB_KEY_RELEASE) {
        // A release is swallowed if its press was ours or if it came through the root; any other
        // goes on to Qt.
        const bool ours = m_down || key->event == key->root;
        m_down = false;
        // Kept for the repeat check: after a release at 5000, a press also at 5000 is auto-repeat,
        // while one at 5090 emits the signal again.
        m_releaseTime = key->time;
        return ours;
    }
    // Alt+A is ours whichever window it reaches: the grab makes every such press ours.
    if ((key->state & kRelevantMods) != XCB_MOD_MASK_1)
        return false;
    // Auto-repeat shows as a release and a press with one time stamp, or presses alone.
    const bool repeat = m_down || key->time == m_releaseTime;
    m_down = true;
    if (!repeat)
        Q_EMIT pressed();
    // Repeats are swallowed too, so a held key does not reach our own focused window.
    return true;
}

} // namespace velmora::runner
