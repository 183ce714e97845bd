// The banner panel on a real X server: it sits where Quimo places it (the
// corner of the screen's free area) and asks to stay above other windows.
// Run under Xvfb and under a Wayland compositor's XWayland, where the
// application is started the way it starts there (SessionDisplay).

#include "support/TempHome.h"

#include "platform/SessionDisplay.h"
#include "ui/banner/BannerPlacement.h"
#include "ui/banner/NotificationWindow.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <QtQml/qqmlextensionplugin.h>

#include <xcb/xcb.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;

namespace {

xcb_connection_t *connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Where the X server has the window, in root coordinates.
QPoint rootPosition(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_translate_coordinates_reply_t *reply
        = xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, screen->root, 0, 0), nullptr);
    const QPoint at = reply ? QPoint(reply->dst_x, reply->dst_y) : QPoint(-1, -1);
    free(reply);
    return at;
}

xcb_atom_t atom(const char *name)
{
    xcb_connection_t *c = connection();
    xcb_intern_atom_reply_t *reply
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    return value;
}

// The window's _NET_WM_STATE holds _NET_WM_STATE_ABOVE.
bool hasStayAboveState(xcb_window_t window)
{
    xcb_connection_t *c = connection();
    xcb_get_property_reply_t *reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 32), nullptr);
    bool above = false;
    if (reply) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        const xcb_atom_t wanted = atom("_NET_WM_STATE_ABOVE");
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            above = above || atoms[i] == wanted;
        free(reply);
    }
    return above;
}

} // namespace

class TestBannerPlacement : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;

private slots:
    void initTestCase()
    {
        const bool xwayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") && qEnvironmentVariableIsSet("DISPLAY");
        if (xwayland)
            QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        home = std::make_unique<test::TempHome>();
    }

    void sitsInTheCorner()
    {
        NotificationWindow banner;
        show(banner);
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const QPoint corner = area.topLeft() + QPoint(int(BannerPlacement::kCornerInset), int(BannerPlacement::kCornerInset));
        QCOMPARE(banner.onscreenFrame().topLeft().toPoint(), corner);
        const xcb_window_t panel = xcb_window_t(banner.panel()->winId());
        QTRY_COMPARE(rootPosition(panel), corner);
        QVERIFY(area.contains(QRect(rootPosition(panel), banner.panel()->size())));
    }

    void asksToStayAbove()
    {
        // Weston's X window manager keeps only the full-screen and maximised
        // states, so there the request cannot be read back; the desktops
        // people use (Mutter, KWin) keep it.
        if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY"))
            QSKIP("this compositor's X window manager drops the stay-above state");
        NotificationWindow banner;
        show(banner);
        QVERIFY(hasStayAboveState(xcb_window_t(banner.panel()->winId())));
    }

private:
    static void show(NotificationWindow &banner)
    {
        BannerUpdate update;
        update.state = BannerState::listening{QStringLiteral("scan.pdf"), QStringLiteral("pdf"), false};
        update.callbacks.onTypeSend = [](const QString &) {};
        QSignalSpy slidIn(&banner, &NotificationWindow::slideInFinished);
        banner.updateBanner(update);
        QVERIFY(QTest::qWaitForWindowExposed(banner.panel()));
        QVERIFY(slidIn.wait(5000));
    }
};

int main(int argc, char *argv[])
{
    SessionDisplay::preferX11();
    QGuiApplication app(argc, argv);
    TestBannerPlacement test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_bannerplacement.moc"
