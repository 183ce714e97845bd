#pragma once

// Input as a person's keyboard and pointer make it, through the X server's
// test extension, and the few questions to the X server that go with it:
// where the pointer is, which window has the keys, what the screen shows.
// Header only: a program that includes it links xcb and xcb-xtest.

#include <QByteArray>
#include <QPoint>
#include <QRect>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <optional>

namespace quimo::test {

// A connection of the program's own to the X server of its display.
struct XConnection {
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    XConnection() = default;
    XConnection(const XConnection &) = delete;
    XConnection &operator=(const XConnection &) = delete;
    ~XConnection() { xcb_disconnect(c); }
    bool ok() const { return !xcb_connection_has_error(c); }
    const xcb_screen_t *screen() const { return xcb_setup_roots_iterator(xcb_get_setup(c)).data; }
};

// The root window of the connection's first screen.
inline xcb_window_t rootWindow(xcb_connection_t *c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// A round trip: once it returns, the server has taken every request the
// connection sent before it.
inline void roundTrip(xcb_connection_t *c)
{
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

// The window the X server sends key presses to (none when it does not answer).
inline xcb_window_t inputFocus(xcb_connection_t *c)
{
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : xcb_window_t(XCB_NONE);
    std::free(reply);
    return focus;
}

// Where the X server has the pointer, in screen coordinates (none when it
// does not answer). Each question is a round trip: the answer holds every
// event this connection made before it.
inline std::optional<QPoint> pointerPosition(xcb_connection_t *c, xcb_window_t root)
{
    xcb_query_pointer_reply_t *reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
    std::optional<QPoint> at;
    if (reply)
        at = QPoint(reply->root_x, reply->root_y);
    std::free(reply);
    return at;
}

// Faked input, queued on the connection until it is flushed or a round trip
// is made. The pointer moved to a point of the screen:
inline void fakeMotion(xcb_connection_t *c, xcb_window_t root, const QPoint &point)
{
    xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(point.x()), int16_t(point.y()), 0);
}

// a button pressed, or released, where the pointer is (1 the first button,
// 4 and 5 a notch of the wheel away from the person and towards them):
inline void fakeButton(xcb_connection_t *c, xcb_button_t button, bool press)
{
    xcb_test_fake_input(c, press ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// a button pressed and released:
inline void fakeButtonClick(xcb_connection_t *c, xcb_button_t button)
{
    fakeButton(c, button, true);
    fakeButton(c, button, false);
}

// a key pressed, or released.
inline void fakeKey(xcb_connection_t *c, xcb_keycode_t code, bool press)
{
    xcb_test_fake_input(c, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// What the screen shows in `box` as the X server holds it: 32 bits a pixel,
// row after row; empty when the server does not answer.
inline QByteArray screenPixels(xcb_connection_t *c, xcb_window_t root, const QRect &box)
{
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, int16_t(box.x()), int16_t(box.y()), uint16_t(box.width()),
                         uint16_t(box.height()), ~0u),
        nullptr);
    const QByteArray out =
        image ? QByteArray(reinterpret_cast<const char *>(xcb_get_image_data(image)), xcb_get_image_data_length(image)) : QByteArray();
    std::free(image);
    return out;
}

} // namespace quimo::test
