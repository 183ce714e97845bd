#pragma once

// Keys and the wheel as a person uses them, through the X server's test
// extension: the events reach the program as a keyboard's and a mouse's do.

#include "support/XTest.h"

#include <QByteArray>
#include <QPoint>
#include <QRect>

#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <cstring>
#include <optional>

namespace quimo::bench {

class XInput
{
public:
    XInput()
    {
        if (!m_x.ok())
            return;
        m_root = m_x.screen()->root;
        m_symbols = xcb_key_symbols_alloc(m_c);
    }
    ~XInput()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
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
            test::roundTrip(m_c);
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
            test::fakeKey(m_c, ctrl, true);
        test::fakeKey(m_c, code, true);
        test::fakeKey(m_c, code, false);
        if (control)
            test::fakeKey(m_c, ctrl, false);
        test::roundTrip(m_c);
        return true;
    }

    // The pointer moved to `point` and the wheel turned `notches` towards
    // the person (down the page; away from them when negative).
    void wheel(const QPoint &point, int notches)
    {
        test::fakeMotion(m_c, m_root, point);
        const xcb_button_t button = notches > 0 ? 5 : 4;
        for (int i = 0; i < std::abs(notches); ++i)
            test::fakeButtonClick(m_c, button);
        test::roundTrip(m_c);
    }

    // What the screen shows in `box`, as the X server holds it.
    QByteArray picture(const QRect &box) { return test::screenPixels(m_c, m_root, box); }

    // A left click at a point of the screen.
    void click(const QPoint &point)
    {
        test::fakeMotion(m_c, m_root, point);
        test::fakeButtonClick(m_c, 1);
        test::roundTrip(m_c);
    }

private:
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

    test::XConnection m_x;
    xcb_connection_t *m_c = m_x.c;
    xcb_window_t m_root = XCB_NONE;
    xcb_key_symbols_t *m_symbols = nullptr;
};

} // namespace quimo::bench
