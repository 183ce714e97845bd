// The arrival banner of the real program over its main window, on a desktop
// with a window manager and no compositor, as the screen shows it: around the
// card the main window stays in sight (the banner's margin is cut away, not
// painted), the card is drawn, and both are drawn again once a window that
// covered them goes away; with each renderer the program may draw with. And
// an open menu of the main window, drawn inside that window, is never under
// the banner.
//
// The screen is read with one GetImage of the root, which returns the pixels
// as they are shown. A dump that rebuilds the screen window by window from
// the windows' rectangles (xwd does, whenever the windows on screen differ in
// visual or colormap, as a GL window's do) shows a shaped window's cut-away
// margin black, though the screen shows what lies below it.

#include "OnboardedHome.h"
#include "support/BuildTree.h"
#include "WindowManager.h"
#include "XPointer.h"

#include "support/TempHome.h"

#include <QDir>
#include <QProcess>
#include <QRect>
#include <QRegion>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

using namespace quimo;
using namespace quimo::test;

namespace {

xcb_atom_t atomOf(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Whether the window calls itself a notification (the banner does).
bool isNotification(xcb_connection_t *c, xcb_window_t window)
{
    const xcb_atom_t type = atomOf(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t notification = atomOf(c, "_NET_WM_WINDOW_TYPE_NOTIFICATION");
    xcb_get_property_reply_t *reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, type, XCB_ATOM_ATOM, 0, 16), nullptr);
    bool found = false;
    if (reply) {
        const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply));
        for (int i = 0; i < xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)); ++i)
            found = found || atoms[i] == notification;
    }
    std::free(reply);
    return found;
}

// Where the window stands on the screen.
QRect screenRectOf(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_geometry_reply_t *geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    if (!geometry)
        return {};
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_translate_coordinates_reply_t *origin =
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0), nullptr);
    const QRect rect = origin ? QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height) : QRect();
    std::free(origin);
    std::free(geometry);
    return rect;
}

struct Shown {
    std::optional<QRect> banner;
    QRect main; // null while the main window is not mapped
    QString mainId;
};

// The program's banner and main window as they stand on the screen.
Shown shownWindows(qint64 pid)
{
    const QStringList ids = run(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                 QString::number(pid)})
                                .split(u'\n', Qt::SkipEmptyParts);
    Shown shown;
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (!xcb_connection_has_error(c)) {
        for (const QString &id : ids) {
            const auto window = xcb_window_t(id.toULong());
            const QRect rect = screenRectOf(c, window);
            if (isNotification(c, window)) {
                shown.banner = rect;
            } else if (rect.width() * rect.height() > shown.main.width() * shown.main.height()) {
                shown.main = rect;
                shown.mainId = id;
            }
        }
    }
    xcb_disconnect(c);
    return shown;
}

// The banner's margin: a band along its left, right and bottom edges, clear
// of the card, its dismiss button and the tray, which all stand at least
// 16 px in from those edges.
QRegion marginOf(const QRect &banner)
{
    constexpr int kBand = 14;
    QRegion margin;
    margin += QRect(banner.left(), banner.top(), kBand, banner.height());
    margin += QRect(banner.right() - kBand + 1, banner.top(), kBand, banner.height());
    margin += QRect(banner.left(), banner.bottom() - kBand + 1, banner.width(), kBand);
    return margin;
}

int area(const QRegion &region)
{
    int pixels = 0;
    for (const QRect &r : region)
        pixels += r.width() * r.height();
    return pixels;
}

// The first point of the margin where the two pictures differ, if any.
std::optional<QPoint> marginDiffers(const QImage &one, const QImage &other, const QRegion &margin)
{
    for (const QRect &r : margin)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                if (one.pixel(x, y) != other.pixel(x, y))
                    return QPoint(x, y);
    return std::nullopt;
}

// Whether the card is drawn with its content: the inside of the card shows
// light text and many shades, not one flat block.
bool cardDrawn(const QImage &screen, const QRect &banner)
{
    const QRect inside = banner.adjusted(28, 16, -28, -40).intersected(screen.rect());
    QSet<QRgb> shades;
    int lit = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = screen.pixel(x, y);
            shades.insert(pixel);
            lit += qGray(pixel) > 96 ? 1 : 0;
        }
    return lit > 100 && shades.size() > 16;
}

// An opaque window of one colour over a part of the screen, above every
// other (as a menu or another program's popup stands), until destroyed.
class Cover
{
public:
    Cover(const QRect &rect, QRgb colour) : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const uint32_t values[] = {colour & 0xffffff, 1};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(rect.x()), int16_t(rect.y()),
                          uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(m_c, m_window);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    ~Cover() { xcb_disconnect(m_c); }
    void remove()
    {
        xcb_destroy_window(m_c, m_window);
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }

private:
    xcb_connection_t *m_c;
    xcb_window_t m_window = XCB_NONE;
};

void keep(const QImage &screen, const QRect &banner, const QString &name)
{
    const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS");
    if (dir.isEmpty() || screen.isNull())
        return;
    QDir().mkpath(dir);
    screen.copy(banner.adjusted(-40, -40, 40, 40)).save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

const QRgb kCoverColour = qRgb(0xd0, 0x30, 0x30);

// The real program in an onboarded home that waits for the user's word on
// each arrival, on the test's display, its log collected as it comes.
class Program
{
public:
    // The environment is read once the home is made: the program lives in it.
    // `accessible`: on the accessibility bus too.
    explicit Program(const QString &quickBackend = {}, bool accessible = false)
    {
        prepareOnboardedHome(m_home.home(), QStringLiteral("wait"));
        const QProcessEnvironment environment = displayEnvironment(quickBackend);
        m_process.setProcessEnvironment(accessible ? accessibleEnvironment(environment) : environment);
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(test::builtFile("quimo"), {});
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;
    ~Program()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    TempHome &home() { return m_home; }
    qint64 processId() const { return m_process.processId(); }
    // Up, with its main window drawn and its inbox watched.
    bool started()
    {
        return m_process.waitForStarted() && waitFor("App: first frame shown") >= 0 && waitFor("InboxWatcher: started") >= 0;
    }
    // Where the log has the line (after `from`), once it has; -1 if never.
    qsizetype waitFor(const QByteArray &line, qsizetype from = 0)
    {
        qsizetype at = -1;
        if (QTest::qWaitFor([&] { return (at = log().indexOf(line, from)) >= 0; }, 30000))
            return at;
        qWarning().noquote() << m_log;
        return -1;
    }
    const QByteArray &log() { return m_log += m_process.readAll(); }
    // Ended as a desktop ends it.
    bool stop()
    {
        ::kill(pid_t(m_process.processId()), SIGTERM);
        return m_process.waitForFinished(15000);
    }

private:
    TempHome m_home;
    QProcess m_process;
    QByteArray m_log;
};

} // namespace

class TestBannerMarginApp : public QObject
{
    Q_OBJECT
    WindowManager m_manager;

private slots:
    void initTestCase()
    {
        QUIMO_START_WINDOW_MANAGER(m_manager, QStringLiteral("xdotool"));
    }

    void marginShowsTheMainWindow_data()
    {
        QTest::addColumn<QString>("quickBackend");
        QTest::newRow("OpenGL") << QString();
        QTest::newRow("software renderer") << QStringLiteral("software");
    }
    void marginShowsTheMainWindow()
    {
        QFETCH(QString, quickBackend);
        const QString tag = QString::fromUtf8(QTest::currentDataTag()).replace(u' ', u'-');

        Program quimo(quickBackend);
        QVERIFY(quimo.started());
        const auto waitFor = [&](const QByteArray &line, qsizetype from = 0) { return quimo.waitFor(line, from); };
        TempHome &home = quimo.home();

        // The main window as the program opens it (not maximised), moved so
        // that the banner's corner below its menu bar stands over its
        // sidebar, which stays still while the chat beside it writes its
        // welcome: what the margin should show is known.
        Shown shown;
        QTRY_VERIFY_WITH_TIMEOUT(!(shown = shownWindows(quimo.processId())).main.isNull(), 10000);
        const QPoint mainAt(300, 60);
        run(QStandardPaths::findExecutable(QStringLiteral("xdotool")),
            {QStringLiteral("windowmove"), shown.mainId, QString::number(mainAt.x()), QString::number(mainAt.y())});
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(shownWindows(quimo.processId()).main.left() - mainAt.x()) < 4, 10000);

        home.writeFile(QStringLiteral("Downloads/invoice-2024-03.pdf"), "%PDF-1.4 march");
        // The card at rest and showing the file as written whole, so that
        // it is drawn again after being covered only because it was
        // uncovered, not for a step of its slide or a change of its content.
        QVERIFY(waitFor("Banner: slid in") >= 0);
        const qsizetype stable = waitFor("NotificationEngine: STABLE");
        QVERIFY(stable >= 0);
        QVERIFY(waitFor("Banner: on screen", stable) >= 0);
        QTRY_VERIFY_WITH_TIMEOUT((shown = shownWindows(quimo.processId())).banner, 10000);
        const QRect banner = *shown.banner;
        const QRegion margin = marginOf(banner);
        QVERIFY2(area(margin & QRegion(shown.main)) > 2000,
                 qPrintable(QStringLiteral("banner %1,%2 %3x%4 is not over the main window")
                                .arg(banner.x()).arg(banner.y()).arg(banner.width()).arg(banner.height())));

        QImage up;
        QTRY_VERIFY_WITH_TIMEOUT(cardDrawn(up = grabScreen(), banner), 10000);
        keep(up, banner, QStringLiteral("banner-margin-%1-up").arg(tag));

        // Covered by another window and uncovered: the card and the window
        // below around it are drawn again.
        {
            Cover cover(banner.adjusted(-30, -30, 30, 30), kCoverColour);
            QTRY_COMPARE_WITH_TIMEOUT(grabScreen().pixel(banner.center()), kCoverColour, 10000);
            cover.remove();
        }
        QImage uncovered;
        QTRY_VERIFY_WITH_TIMEOUT(cardDrawn(uncovered = grabScreen(), banner) && !marginDiffers(uncovered, up, margin), 10000);
        keep(uncovered, banner, QStringLiteral("banner-margin-%1-uncovered").arg(tag));

        // Once the banner has gone, the main window is all that is there: the
        // margin showed it all along.
        run(QStandardPaths::findExecutable(QStringLiteral("xdotool")), {QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(waitFor("Banner: dismissed") >= 0);
        QTRY_VERIFY_WITH_TIMEOUT(!shownWindows(quimo.processId()).banner, 10000);
        QImage below;
        std::optional<QPoint> differs;
        QTRY_VERIFY2_WITH_TIMEOUT(!(differs = marginDiffers(below = grabScreen(), up, margin)),
                                  qPrintable(differs ? QStringLiteral("the margin at %1,%2 was #%3, the window below is #%4")
                                                           .arg(differs->x()).arg(differs->y())
                                                           .arg(up.pixel(*differs) & 0xffffff, 6, 16, QLatin1Char('0'))
                                                           .arg(below.pixel(*differs) & 0xffffff, 6, 16, QLatin1Char('0'))
                                                     : QString()),
                                  10000);
        keep(below, banner, QStringLiteral("banner-margin-%1-gone").arg(tag));

        QVERIFY(quimo.stop());
    }

    // The main window maximised under the banner, its Help menu opened with
    // the pointer: the menu is drawn inside the main window, below the
    // banner, which stays on top; so the banner stands aside while the menu
    // is open and comes back after. Escape closes the menu first, leaving
    // the banner up and the menu's title at rest though the pointer is still
    // on it; the next Escape dismisses the banner.
    // A banner already up when the main window is maximised moves off the
    // window's menu bar, which now lies under its default corner.
    void maximisingMovesTheBannerOffTheMenuBar()
    {
        Program quimo({}, true);
        QVERIFY(quimo.started());
        QVERIFY(quimo.waitFor("MainWindow: on screen: help menu") >= 0);
        Shown shown;
        QTRY_VERIFY_WITH_TIMEOUT(!(shown = shownWindows(quimo.processId())).main.isNull(), 10000);
        // Away from the corner, so the banner comes to rest there first.
        run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), shown.mainId, QStringLiteral("-e"),
                                       QStringLiteral("0,420,300,-1,-1")});
        QTRY_VERIFY_WITH_TIMEOUT((shown = shownWindows(quimo.processId())).main.top() >= 300, 10000);
        quimo.home().writeFile(QStringLiteral("Downloads/invoice-2024-04.pdf"), "%PDF-1.4 april");
        QVERIFY(quimo.waitFor("Banner: slid in") >= 0);
        QTRY_VERIFY_WITH_TIMEOUT((shown = shownWindows(quimo.processId())).banner, 10000);

        run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), shown.mainId,
                                       QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")});
        const XConnection x;
        QTRY_VERIFY_WITH_TIMEOUT((shown = shownWindows(quimo.processId())).main.width() >= x.screen()->width_in_pixels - 4, 10000);
        QUIMO_ACCESSIBLE_APP(tree, app);
        const auto title = waitFor([&] { return tree.find(*app, QString(), QStringLiteral("Help"), true, true); });
        QVERIFY2(title, "no Help in the menu bar");
        std::optional<QRect> titleBox;
        QTRY_VERIFY_WITH_TIMEOUT(titleBox = tree.extents(*title), 10000);
        QTRY_VERIFY2_WITH_TIMEOUT((shown = shownWindows(quimo.processId())).banner && shown.banner->top() > titleBox->bottom(),
                                  qPrintable(QStringLiteral("the banner at %1,%2 rests on the menu bar's Help at %3,%4 %5x%6")
                                                 .arg(shown.banner ? shown.banner->x() : -1).arg(shown.banner ? shown.banner->y() : -1)
                                                 .arg(titleBox->x()).arg(titleBox->y()).arg(titleBox->width()).arg(titleBox->height())),
                                  10000);
        shootScreen(QStringLiteral("maximised-banner-below-the-menu-bar"));
        QVERIFY(quimo.stop());
    }

    void openMenuIsNeverUnderTheBanner()
    {
        Program quimo({}, true);
        QVERIFY(quimo.started());
        QVERIFY(quimo.waitFor("MainWindow: on screen: help menu") >= 0);
        Shown shown;
        QTRY_VERIFY_WITH_TIMEOUT(!(shown = shownWindows(quimo.processId())).main.isNull(), 10000);
        run(QStringLiteral("wmctrl"), {QStringLiteral("-i"), QStringLiteral("-r"), shown.mainId,
                                       QStringLiteral("-b"), QStringLiteral("add,maximized_vert,maximized_horz")});
        const XConnection x;
        const int screenWidth = x.screen()->width_in_pixels;
        QTRY_VERIFY_WITH_TIMEOUT((shown = shownWindows(quimo.processId())).main.width() >= screenWidth - 4, 10000);

        QUIMO_ACCESSIBLE_APP(tree, app);
        const auto title = waitFor([&] { return tree.find(*app, QString(), QStringLiteral("Help"), true, true); });
        QVERIFY2(title, "no Help in the menu bar");
        std::optional<QRect> titleBox;
        QTRY_VERIFY_WITH_TIMEOUT(titleBox = tree.extents(*title), 10000);
        const QImage atRest = grabScreen().copy(*titleBox);

        quimo.home().writeFile(QStringLiteral("Downloads/invoice-2024-03.pdf"), "%PDF-1.4 march");
        QVERIFY(quimo.waitFor("Banner: slid in") >= 0);
        QTRY_VERIFY_WITH_TIMEOUT((shown = shownWindows(quimo.processId())).banner, 10000);
        const QRect resting = *shown.banner;

        QVERIFY(clickWhenReachable(tree, *title));
        const auto entry = waitFor([&] { return tree.find(*app, QString(), QStringLiteral("Quimo Help"), true, true); });
        QVERIFY2(entry, "the Help menu did not open");
        const auto guide = waitFor([&] { return tree.find(*app, QString(), QStringLiteral("Online User Guide"), true, true); });
        QVERIFY(guide);
        std::optional<QRect> first, last;
        QTRY_VERIFY_WITH_TIMEOUT((first = tree.extents(*entry)) && (last = tree.extents(*guide)), 10000);
        const QRect menu = first->united(*last);
        QTRY_VERIFY2_WITH_TIMEOUT(!(shown = shownWindows(quimo.processId())).banner || !shown.banner->intersects(menu),
                                  qPrintable(QStringLiteral("the banner at %1,%2 %3x%4 covers the menu at %5,%6 %7x%8")
                                                 .arg(shown.banner->x()).arg(shown.banner->y())
                                                 .arg(shown.banner->width()).arg(shown.banner->height())
                                                 .arg(menu.x()).arg(menu.y()).arg(menu.width()).arg(menu.height())),
                                  10000);
        QVERIFY2(shown.banner, "the banner went away for the menu");
        shootScreen(QStringLiteral("open-menu-beside-the-banner"));

        const qsizetype beforeEscape = quimo.log().size();
        run(QStandardPaths::findExecutable(QStringLiteral("xdotool")), {QStringLiteral("key"), QStringLiteral("Escape")});
        QTRY_VERIFY_WITH_TIMEOUT(!tree.find(*app, QString(), QStringLiteral("Quimo Help"), true, true), 10000);
        // Back where it rests, still up.
        QTRY_COMPARE_WITH_TIMEOUT(shownWindows(quimo.processId()).banner.value_or(QRect()), resting, 10000);
        QVERIFY2(quimo.log().indexOf("Banner: dismissed", beforeEscape) < 0, "Escape went to the banner, past the open menu");
        // The title as it was before the menu opened, with the pointer still over it.
        QTRY_VERIFY_WITH_TIMEOUT(grabScreen().copy(*titleBox) == atRest, 10000);
        QVERIFY(titleBox->contains(pointerPosition(x.c, x.screen()->root).value_or(QPoint(-1, -1))));
        shootScreen(QStringLiteral("menu-closed-banner-back"));

        run(QStandardPaths::findExecutable(QStringLiteral("xdotool")), {QStringLiteral("key"), QStringLiteral("Escape")});
        QVERIFY(quimo.waitFor("Banner: dismissed", beforeEscape) >= 0);
        QVERIFY(quimo.stop());
    }
};

QTEST_GUILESS_MAIN(TestBannerMarginApp)
#include "tst_bannermarginapp.moc"
