/*
 * Checks SessionDisplay::platformFor row by row: from the user's choice and the Wayland and X11
 * display names it picks a Qt platform name, or an empty value when none is to be forced. The
 * function takes these values as arguments, so no row depends on the session the test runs in.
 */
#include "platform/SessionDisplay.h"

#include <QTest>

using namespace quimo;

class SessionDisplayTest : public QObject {
    Q_OBJECT
private slots:
    void platform_data()
    {
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("x11");
        QTest::addColumn<QByteArray>("expected");
        // The one row that expects a name: both displays exist and nothing was chosen. Taking away
        // either display, or making a choice, gives an empty result in the rows below.
        QTest::newRow("Wayland with XWayland") << QByteArray() << QByteArray("wayland-0") << QByteArray(":0") << QByteArray("xcb");
        QTest::newRow("pure Wayland") << QByteArray() << QByteArray("wayland-0") << QByteArray() << QByteArray();
        QTest::newRow("X11 session") << QByteArray() << QByteArray() << QByteArray(":0") << QByteArray();
        QTest::newRow("no display") << QByteArray() << QByteArray() << QByteArray() << QByteArray();
        QTest::newRow("user chose Wayland") << QByteArray("wayland") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray();
        QTest::newRow("user chose offscreen") << QByteArray("offscreen") << QByteArray("wayland-0") << QByteArray(":0") << QByteArray();
    }
    void platform()
    {
        QFETCH(QByteArray, chosen);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, x11);
        QFETCH(QByteArray, expected);
        QCOMPARE(SessionDisplay::platformFor(chosen, wayland, x11), expected);
    }
};

QTEST_GUILESS_MAIN(SessionDisplayTest)
#include "tst_sessiondisplay.moc"
