/*
 * Does the window work on X11 that needs raw xcb requests: desktop placement, pointer input shape,
 * compositor detection and handing the keyboard over and back. The functions that talk to the
 * server start from `connection`, which is null off the xcb platform and leads them to their
 * fallback answer. `prepare` has to run before the window is mapped. `keyboardHolder` and
 * `giveKeyboardTo` form a pair: the first is asked before focus is taken, and its answer goes to
 * the second afterwards.
 */
#include "X11Panel.h"

#include <QGuiApplication>
#include <QtMath>
#include <QWindow>

#ifdef QUIMO_HAVE_XCB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>
#endif

#include <QRegion>

#include <optional>
#include <vector>

#include <cstring>

namespace quimo::X11Panel {

namespace {

#ifdef QUIMO_HAVE_XCB
// The connection is Qt's own and only borrowed here, so it must not be disconnected.
xcb_connection_t *connection()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Waits for the server's reply. The 0 asks for the atom to be created when it does not exist, so
// XCB_ATOM_NONE here means that the request itself failed.
xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    free(reply);
    return result;
}
#endif

} // namespace

void prepare(QWindow &window)
{
    // The xcb platform reads this before mapping: the notification window type.
    constexpr int kNotificationType = 0x000800;
    window.setProperty("_q_xcb_wm_window_type", kNotificationType);
}

void showOnAllDesktops(QWindow &window)
{
#ifdef QUIMO_HAVE_XCB
    xcb_connection_t *c = connection();
    if (!c)
        return;
    const xcb_atom_t desktop = atom(c, "_NET_WM_DESKTOP");
    if (desktop == XCB_ATOM_NONE)
        return;
    // In the window manager convention this value stands for all desktops rather than a desktop
    // number.
    const uint32_t all = 0xFFFFFFFF;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_window_t(window.winId()), desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    // xcb only queues requests; without the flush this one could sit in the buffer until something
    // else sends it.
    xcb_flush(c);
#else
    (void)window;
#endif
}

bool setInputRegion(QWindow &window, const QRegion &region)
{
#ifdef QUIMO_HAVE_XCB
    xcb_connection_t *c = connection();
    if (!c)
        return false;
    // This reply is cached and owned by xcb, so unlike the other replies in this code it must not
    // be freed.
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(c, &xcb_shape_id);
    if (!shape || !shape->present)
        return false;
    const xcb_window_t id = xcb_window_t(window.winId());
    // The window's own pixels, not Qt's device-independent ones.
    const qreal ratio = window.devicePixelRatio();
    std::vector<xcb_rectangle_t> rects;
    for (const QRect &r : region) {
        // Rounded outwards so that no edge pixel is lost. At a ratio of 1.5, a rectangle covering
        // columns 1 to 3 becomes 1 to 5: the floor of 1.5, and the ceiling of 6 less 1.
        const QRect px(QPoint(qFloor(r.left() * ratio), qFloor(r.top() * ratio)),
                       QPoint(qCeil((r.right() + 1) * ratio) - 1, qCeil((r.bottom() + 1) * ratio) - 1));
        rects.push_back({int16_t(px.x()), int16_t(px.y()), uint16_t(px.width()), uint16_t(px.height())});
    }
    // Replaces the earlier input shape. An empty region sends no rectangles, and the window then
    // receives no pointer events. Unsorted is stated because rounding can make neighbouring
    // rectangles overlap.
    xcb_shape_rectangles(c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, id, 0, 0,
                         uint32_t(rects.size()), rects.data());
    xcb_flush(c);
    return true;
#else
    (void)window;
    (void)region;
    return false;
#endif
}

#ifdef QUIMO_HAVE_XCB
namespace {

// The first screen of the connection, matching the screen 0 that `hasCompositor` asks about.
xcb_window_t rootOf(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// The window manager's active window, when it keeps one on the root.
std::optional<xcb_window_t> activeWindow(xcb_connection_t *c, xcb_atom_t active)
{
    if (active == XCB_ATOM_NONE)
        return std::nullopt;
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, rootOf(c), active, XCB_ATOM_WINDOW, 0, 1), nullptr);
    std::optional<xcb_window_t> window;
    // The type, format and length are checked before the value is read, as an absent property
    // still brings a reply. The result may hold XCB_NONE: a window manager that keeps the property
    // but has no active window, which differs from an empty result.
    if (reply && reply->type == XCB_ATOM_WINDOW && reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
        window = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
    free(reply);
    return window;
}

} // namespace
#endif

unsigned keyboardHolder()
{
#ifdef QUIMO_HAVE_XCB
    xcb_connection_t *c = connection();
    if (!c)
        return 0;
    if (const auto active = activeWindow(c, atom(c, "_NET_ACTIVE_WINDOW")); active && *active != XCB_NONE)
        return *active;
    // The focus can also be the special value for "follow the pointer", which `giveKeyboardTo`
    // accepts.
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    free(reply);
    return focus;
#else
    return 0;
#endif
}

void giveKeyboardTo(unsigned window)
{
#ifdef QUIMO_HAVE_XCB
    xcb_connection_t *c = connection();
    if (!c || window == XCB_NONE)
        return;
    if (window != XCB_INPUT_FOCUS_POINTER_ROOT) {
        // A window that has gone, or is no longer shown, cannot have it.
        xcb_get_window_attributes_reply_t *attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        free(attributes);
        if (!viewable)
            return;
    }
    const xcb_atom_t active = atom(c, "_NET_ACTIVE_WINDOW");
    // Only the existence of the property counts here, since it shows that a window manager is in
    // charge; even one with no active window gets the request. The pointer-root value is no window
    // that it could activate, so that goes straight to the server.
    if (window != XCB_INPUT_FOCUS_POINTER_ROOT && activeWindow(c, active)) {
        // Asked as a pager asks (source 2): a window manager that keeps
        // programs from stealing the focus still lets this through.
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = active;
        event.data.data32[0] = 2;
        event.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root with the substructure masks, which is where a window manager listens;
        // the window itself is only named inside the event.
        xcb_send_event(c, 0, rootOf(c), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char *>(&event));
    } else {
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    }
    xcb_flush(c);
#else
    (void)window;
#endif
}

bool hasCompositor()
{
#ifdef QUIMO_HAVE_XCB
    // Must come before the connection test, since this platform has no X connection and would be
    // answered with false there.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
        return true;
    xcb_connection_t *c = connection();
    if (!c)
        return QGuiApplication::platformName() == QLatin1String("wayland");
    const xcb_atom_t selection = atom(c, "_NET_WM_CM_S0");
    if (selection == XCB_ATOM_NONE)
        return false;
    // A compositing manager announces itself by owning this selection, so an owner is all that
    // needs to be found.
    xcb_get_selection_owner_reply_t *reply = xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_NONE;
    free(reply);
    return owned;
#else
    return QGuiApplication::platformName() == QLatin1String("offscreen");
#endif
}

} // namespace quimo::X11Panel
