// The banner panel on a real X server (run under xvfb-run): showing it never
// takes the keyboard from the window that has it; only typing does.

#include "support/TempHome.h"

#include "ui/banner/NotificationWindow.h"

#include <QGuiApplication>
#include <QQuickWindow>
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

// The window the X server sends key presses to.
xcb_window_t inputFocus()
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *c = x11->connection();
    xcb_get_input_focus_reply_t *reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t focus = reply ? reply->focus : XCB_NONE;
    free(reply);
    return focus;
}

BannerUpdate arrival(bool typing)
{
    BannerUpdate u;
    u.state = BannerState::listening{QStringLiteral("scan.pdf"), QStringLiteral("pdf"), false};
    u.isTypeMode = typing;
    u.callbacks.onTypeSend = [](const QString &) {};
    return u;
}

} // namespace

class TestBannerFocus : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;

private slots:
    void initTestCase()
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            QSKIP("needs an X server");
        home = std::make_unique<test::TempHome>();
    }

    void showingNeverTakesFocus()
    {
        QQuickWindow other;
        other.setTitle(QStringLiteral("the user's window"));
        other.resize(300, 200);
        other.show();
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QTRY_COMPARE(inputFocus(), xcb_window_t(other.winId()));

        NotificationWindow banner;
        banner.updateBanner(arrival(false));
        QVERIFY(QTest::qWaitForWindowExposed(banner.panel()));
        QTest::qWait(NotificationWindow::kSlideInMs + 200);
        QCOMPARE(inputFocus(), xcb_window_t(other.winId()));
        QVERIFY(other.isActive());
        QVERIFY(!banner.panel()->isActive());

        // An update in place takes nothing either.
        banner.updateBanner(arrival(false));
        QTest::qWait(100);
        QCOMPARE(inputFocus(), xcb_window_t(other.winId()));

        // Typing an instruction is the one time the panel takes the keyboard.
        banner.updateBanner(arrival(true));
        QTRY_COMPARE(inputFocus(), xcb_window_t(banner.panel()->winId()));
    }
};

QTEST_MAIN(TestBannerFocus)
#include "tst_bannerfocus.moc"
