#pragma once

// The pointer as a person moves it, through the X server's test extension,
// and pictures of the screen as the X server holds it.

#include "AccessibilityBus.h"
#include "support/XTest.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QTest>

#include <cstdlib>
#include <functional>
#include <optional>

namespace quimo::test {

// Moves the pointer to a point of the screen through the X server's test
// extension; true once the server has it there (at once, when it was there
// already), false when it never does (a point off the screen).
inline bool movePointer(xcb_connection_t *c, xcb_window_t root, const QPoint &point)
{
    if (pointerPosition(c, root) == point)
        return true;
    fakeMotion(c, root, point);
    // The server may take a faked motion in with its next input, not with
    // the request; asked again until it has, for a bounded time.
    if (QTest::qWaitFor([&] { return xcb_connection_has_error(c) || pointerPosition(c, root) == point; }, 5000)
        && !xcb_connection_has_error(c))
        return true;
    qWarning() << "no click: the pointer did not reach" << point << "; it is at" << pointerPosition(c, root).value_or(QPoint());
    return false;
}

// The pointer moved to a point of the screen as a person's hand moves it,
// and there its left button pressed (`press` true) or released (false), or
// neither; true once the server has it all.
inline bool pointerAt(const QPoint &point, std::optional<bool> press = std::nullopt)
{
    const XConnection x;
    if (!x.ok() || !movePointer(x.c, x.screen()->root, point))
        return false;
    if (press)
        fakeButton(x.c, 1, *press);
    return pointerPosition(x.c, x.screen()->root).has_value();
}

// A left click, as a person's pointer makes it: the pointer moves to where
// `aim` says, and once it is there, and `aim` says the same again (what it
// aims at did not move meanwhile), the button is pressed and released.
// False, with nothing pressed, where it cannot be made so.
inline bool clickAiming(const std::function<std::optional<QPoint>()> &aim)
{
    const XConnection x;
    const std::optional<QPoint> point = aim();
    if (!x.ok() || !point)
        return false;
    xcb_connection_t *c = x.c;
    const xcb_window_t root = x.screen()->root;
    if (!movePointer(c, root, *point) || aim() != point)
        return false;
    fakeButtonClick(c, 1);
    // A round trip: the server has taken the events when it answers.
    return pointerPosition(c, root).has_value();
}

// A click in the middle of what the accessibility bus finds, once it is
// drawn; false, with nothing pressed, while it has no place on the screen or
// moves (a list still filling, a card still sliding in).
inline bool click(AccessibleTree &tree, const Node &node)
{
    return clickAiming([&]() -> std::optional<QPoint> {
        const auto box = tree.extents(node);
        return box ? std::optional<QPoint>(box->center()) : std::nullopt;
    });
}

// One click on the object as soon as it can be made: the object may have no
// place on the screen yet. (Not QTRY_VERIFY(click(...)): that evaluates its
// expression again after it held, and would click more than once.)
inline bool clickWhenReachable(AccessibleTree &tree, const Node &node, int ms = 10000)
{
    if (QTest::qWaitFor([&] { return click(tree, node); }, ms))
        return true;
    qWarning() << "no click: the object had no place on the screen the pointer could reach";
    return false;
}

// Finds `name` as `role` and clicks it once it is drawn.
inline bool clickWhenShown(AccessibleTree &tree, const Node &app, const QString &role, const QString &name)
{
    const auto node = waitFor([&] { return tree.find(app, role, name); });
    if (!node)
        qWarning().noquote() << "not found:" << role << name;
    return node && clickWhenReachable(tree, *node, 20000);
}

// Clicks `name` until `done` holds: a click that lands while a sheet
// still closes over it is taken again.
inline bool clickUntil(AccessibleTree &tree, const Node &app, const QString &role, const QString &name,
                       const std::function<bool()> &done)
{
    const QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (!clickWhenShown(tree, app, role, name))
            return false;
        if (QTest::qWaitFor(done, 2000))
            return true;
    }
    return false;
}

// Whether the X server gives typed keys to the window drawn at a point of the
// screen: the one holding the input focus is that window or inside it (or,
// where the focus follows the pointer, the pointer is there). A window
// manager moves the focus on a click in its own time, after the click.
inline bool keyboardFocusAt(const QPoint &point)
{
    const XConnection x;
    if (!x.ok())
        return false;
    xcb_connection_t *c = x.c;
    const xcb_window_t root = x.screen()->root;
    const xcb_window_t focus = inputFocus(c);
    // The top window at the point, as the server finds it for a click.
    xcb_window_t under = XCB_NONE;
    if (xcb_translate_coordinates_reply_t *reply = xcb_translate_coordinates_reply(
            c, xcb_translate_coordinates(c, root, root, int16_t(point.x()), int16_t(point.y())), nullptr)) {
        under = reply->child;
        std::free(reply);
    }
    bool there = focus == XCB_INPUT_FOCUS_POINTER_ROOT && pointerPosition(c, root) == point;
    for (xcb_window_t window = focus; !there && under != XCB_NONE && window != XCB_NONE && window != root;) {
        there = window == under;
        xcb_query_tree_reply_t *tree = xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr);
        window = tree ? tree->parent : XCB_NONE;
        std::free(tree);
    }
    return there;
}

// Whether keys typed now reach what the accessibility bus found: it holds
// its window's focus, and its window the X server's.
inline bool takesKeys(AccessibleTree &tree, const Node &node)
{
    const auto box = tree.extents(node);
    return box && tree.focused(node) && keyboardFocusAt(box->center());
}

// Where keys typed now would go instead, for a failure's message.
inline QByteArray whereKeysGo(AccessibleTree &tree, const Node &node)
{
    const auto box = tree.extents(node);
    QByteArray out = "the object " + QByteArray(tree.focused(node) ? "holds" : "does not hold") + " its window's focus; ";
    if (!box)
        return out + "it has no place on the screen";
    const XConnection x;
    const xcb_window_t focus = x.ok() ? inputFocus(x.c) : xcb_window_t(XCB_NONE);
    return out + "the X server gives the keys to window 0x" + QByteArray::number(focus, 16) + ", and "
           + (keyboardFocusAt(box->center()) ? "that is" : "that is not") + " the window drawn at its middle";
}

// The whole screen as the X server holds it: what a person sees where no
// compositor runs (a null image without a display).
inline QImage grabScreen()
{
    QImage shot;
    const XConnection x;
    if (!x.ok())
        return shot;
    const xcb_screen_t *screen = x.screen();
    const int width = screen->width_in_pixels;
    const int height = screen->height_in_pixels;
    const QByteArray pixels = screenPixels(x.c, screen->root, QRect(0, 0, width, height));
    if (pixels.size() >= qsizetype(width) * height * 4)
        shot = QImage(reinterpret_cast<const uchar *>(pixels.constData()), width, height, QImage::Format_RGB32).copy();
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
