#pragma once

// Keys and the wheel as a person uses them, through the X server's test
// extension: the events reach the program as a keyboard's and a mouse's do.

#include <QByteArray>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace quimo::bench {

class XInput
{
public:
    XInput() : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_c);
    }
    ~XInput()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_c);
    }
    XInput(const XInput &) = delete;
    XInput &operator=(const XInput &) = delete;

    bool connected() const { return m_symbols != nullptr; }

    // The biggest window on screen of the process `pid` (its main window),
    // given the keyboard focus as a window manager gives it to the window a
    // person clicks; its place on screen. None when it has none showing.
    std::optional<QRect> focusWindowOf(qint64 pid)
    {
        const xcb_atom_t pidAtom = atom("_NET_WM_PID");
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr);
        if (!tree)
            return std::nullopt;
        std::optional<QRect> best;
        xcb_window_t chosen = XCB_NONE;
        const xcb_window_t *windows = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_property_reply_t *owner =
                xcb_get_property_reply(m_c, xcb_get_property(m_c, 0, windows[i], pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool ours = owner && xcb_get_property_value_length(owner) == 4
                && *static_cast<const quint32 *>(xcb_get_property_value(owner)) == quint32(pid);
            std::free(owner);
            xcb_get_window_attributes_reply_t *attributes =
                xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, windows[i]), nullptr);
            const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
            xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, windows[i]), nullptr);
            if (ours && shown && geometry) {
                const QRect box(geometry->x, geometry->y, geometry->width, geometry->height);
                if (!best || box.width() * box.height() > best->width() * best->height()) {
                    best = box;
                    chosen = windows[i];
                }
            }
            std::free(geometry);
        }
        std::free(tree);
        if (chosen != XCB_NONE) {
            xcb_set_input_focus(m_c, XCB_INPUT_FOCUS_POINTER_ROOT, chosen, XCB_CURRENT_TIME);
            sync();
        }
        return best;
    }

    // Presses and releases the key of an X keysym, with Control held down
    // around it when `control`; returns once the server has taken them.
    bool key(quint32 keysym, bool control = false)
    {
        const xcb_keycode_t code = keycodeOf(keysym);
        const xcb_keycode_t ctrl = keycodeOf(0xffe3); // Control_L
        if (!code || (control && !ctrl))
            return false;
        if (control)
            xcb_test_fake_input(m_c, XCB_KEY_PRESS, ctrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_PRESS, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (control)
            xcb_test_fake_input(m_c, XCB_KEY_RELEASE, ctrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
        return true;
    }

    // The pointer moved to `point` and the wheel turned `notches` towards
    // the person (down the page; away from them when negative).
    void wheel(const QPoint &point, int notches)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(point.x()), int16_t(point.y()), 0);
        const xcb_button_t button = notches > 0 ? 5 : 4;
        for (int i = 0; i < std::abs(notches); ++i) {
            xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        sync();
    }

    // What the screen shows in `box`, as the X server holds it.
    QByteArray picture(const QRect &box)
    {
        xcb_get_image_reply_t *image = xcb_get_image_reply(
            m_c, xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(box.x()), int16_t(box.y()), uint16_t(box.width()),
                               uint16_t(box.height()), ~0u),
            nullptr);
        const QByteArray out = image ? QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(image)), xcb_get_image_data_length(image))
                                     : QByteArray();
        std::free(image);
        return out;
    }

    // A left click at a point of the screen.
    void click(const QPoint &point)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, int16_t(point.x()), int16_t(point.y()), 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

private:
    // A round trip: the server has taken the events sent before it when it answers.
    void sync() { std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr)); }

    xcb_keycode_t keycodeOf(quint32 keysym)
    {
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        std::free(codes);
        return code;
    }

    xcb_atom_t atom(const char *name)
    {
        xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 1, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t out = reply ? reply->atom : XCB_NONE;
        std::free(reply);
        return out;
    }

    xcb_connection_t *m_c;
    xcb_window_t m_root = XCB_NONE;
    xcb_key_symbols_t *m_symbols = nullptr;
};

} // namespace quimo::bench
