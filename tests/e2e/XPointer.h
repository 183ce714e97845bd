#pragma once

// The pointer as a person moves it, through the X server's test extension,
// and pictures of the screen as the X server holds it.

#include "AccessibilityBus.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdlib>
#include <optional>

namespace quimo::test {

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

// A left click at a point of the screen, as a person's pointer makes it
// through the X server's test extension: the pointer moves there, and once
// the server has it there (at once, when it was there already) the button
// is pressed and released. False when the server never has it there (a
// point off the screen) or cannot be reached.
inline bool clickAt(const QPoint &point)
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    bool there = pointerPosition(c, root) == point;
    if (!there) {
        xcb_test_fake_input(c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(point.x()), int16_t(point.y()), 0);
        // The server may take a faked motion in with its next input, not
        // with the request; asked again until it has, for a bounded time.
        const QDeadlineTimer deadline(10000);
        while (!(there = pointerPosition(c, root) == point) && !deadline.hasExpired() && !xcb_connection_has_error(c))
            QTest::qWait(5);
    }
    if (there) {
        xcb_test_fake_input(c, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(c, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        // A round trip: the server has taken the events when it answers.
        there = pointerPosition(c, root).has_value();
    }
    xcb_disconnect(c);
    return there;
}

// A click in the middle of what the accessibility bus finds, once it is drawn.
inline bool click(AccessibleTree &tree, const Node &node)
{
    const auto box = tree.extents(node);
    return box && clickAt(box->center());
}

// The whole screen as the X server holds it: what a person sees where no
// compositor runs (a null image without a display).
inline QImage grabScreen()
{
    QImage shot;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return shot;
    }
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_get_image_reply_t *image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0, screen->width_in_pixels, screen->height_in_pixels, ~0u),
        nullptr);
    if (image && xcb_get_image_data_length(image) >= int(screen->width_in_pixels) * screen->height_in_pixels * 4)
        shot = QImage(xcb_get_image_data(image), screen->width_in_pixels, screen->height_in_pixels, QImage::Format_RGB32)
                   .copy();
    std::free(image);
    xcb_disconnect(c);
    return shot;
}

// With QUIMO_SCREENSHOTS set, the whole screen kept there as `<name>.png`.
inline void shootScreen(const QString &name)
{
    const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS");
    if (dir.isEmpty())
        return;
    const QImage shot = grabScreen();
    if (shot.isNull())
        return;
    QDir().mkpath(dir);
    shot.save(dir + QLatin1Char('/') + QString(name).replace(QLatin1Char(' '), QLatin1Char('-')) + QStringLiteral(".png"));
}

} // namespace quimo::test
