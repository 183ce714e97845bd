// The banner panel on a real X server (a virtual one of its own,
// tests/support/own_display.sh, which has no compositor): showing it never takes the keyboard from the window that has
// it, only typing does; and its empty margin takes no click and shows no
// pixel, so the window below stays usable and visible around the card.
// Clicks are made by the X server's test extension, as a person's pointer
// would make them.

#include "support/QuickItems.h"
#include "support/TempHome.h"
#include "support/XTest.h"
#include "../e2e/WindowManager.h"

#include "ui/banner/NotificationWindow.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRasterWindow>
#include <QScreen>
#include <QSet>
#include <QTest>

#include <algorithm>
#include <cstring>
#include <QtGui/qguiapplication_platform.h>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;

namespace {

// The application's own connection to the X server.
xcb_connection_t *x11()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The window the X server sends key presses to.
xcb_window_t inputFocus()
{
    return test::inputFocus(x11());
}

// The window manager's active window, or none when no manager keeps one.
xcb_window_t activeWindow()
{
    xcb_connection_t *c = x11();
    const char *name = "_NET_ACTIVE_WINDOW";
    xcb_intern_atom_reply_t *atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr);
    xcb_window_t window = XCB_NONE;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t *reply =
            xcb_get_property_reply(c, xcb_get_property(c, 0, test::rootWindow(c), atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        if (reply && xcb_get_property_value_length(reply) >= 4)
            window = *static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
        free(reply);
    }
    free(atom);
    return window;
}

BannerUpdate arrival(bool typing)
{
    BannerUpdate u;
    u.state = BannerState::listening{QStringLiteral("scan.pdf"), QStringLiteral("pdf"), false};
    u.isTypeMode = typing;
    u.callbacks.onTypeSend = [](const QString &) {};
    return u;
}

const QColor kBelow(0x20, 0xc0, 0x40);

// The window the banner stands over: one flat colour, and every press it gets.
class Below : public QRasterWindow
{
public:
    QList<QPoint> presses;

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(QRect(QPoint(), size()), kBelow); }
    void mousePressEvent(QMouseEvent *event) override { presses << event->globalPosition().toPoint(); }
};

// A click of the first button at a place on the screen, through the X server.
void clickAt(const QPoint &global)
{
    xcb_connection_t *c = x11();
    test::fakeMotion(c, test::rootWindow(c), global);
    test::fakeButtonClick(c, 1);
    xcb_flush(c);
}

QRect onScreen(const QQuickItem *item)
{
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    return QRect(item->window()->mapToGlobal(scene.topLeft().toPoint()), scene.size().toSize());
}

BannerUpdate doneBanner()
{
    BannerUpdate u;
    u.state = BannerState::done{QStringLiteral("scan.pdf"), QStringLiteral("pdf"), QStringLiteral("/home/me/Documents"), QString()};
    u.callbacks.onDismiss = [] {};
    return u;
}

// The pointer moved to a place on the screen, through the X server.
void moveTo(const QPoint &global)
{
    xcb_connection_t *c = x11();
    test::fakeMotion(c, test::rootWindow(c), global);
    xcb_flush(c);
}

// The tooltip showing `text` in the panel's overlay, in the panel's coordinates.
QRect openToolTip(QQuickWindow *panel, const QString &text)
{
    QList<QQuickItem *> items{panel->contentItem()};
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QQuickItem *item = items[i];
        if (!item->isVisible() || !item->inherits("QQuickPopupItem") || item->width() <= 0) {
            items += item->childItems();
            continue;
        }
        QList<QQuickItem *> inside = item->childItems();
        for (qsizetype j = 0; j < inside.size(); ++j)
            inside += inside[j]->childItems();
        if (std::any_of(inside.begin(), inside.end(), [&](QQuickItem *i) { return i->property("text").toString() == text; }))
            return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
    }
    return {};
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
        QSignalSpy slidIn(&banner, &NotificationWindow::slideInFinished);
        banner.updateBanner(arrival(false));
        QVERIFY(QTest::qWaitForWindowExposed(banner.panel()));
        QVERIFY(!slidIn.isEmpty() || slidIn.wait());
        // What the program asked of the X server has reached it.
        QGuiApplication::sync();
        QCOMPARE(inputFocus(), xcb_window_t(other.winId()));
        QVERIFY(other.isActive());
        QVERIFY(!banner.panel()->isActive());

        // An update in place takes nothing either, by the frame it draws.
        QSignalSpy drawn(banner.panel(), &QQuickWindow::frameSwapped);
        banner.updateBanner(arrival(false));
        banner.panel()->update();
        QVERIFY(drawn.wait());
        QGuiApplication::sync();
        QCOMPARE(inputFocus(), xcb_window_t(other.winId()));

        // Typing an instruction is the one time the panel takes the keyboard.
        banner.updateBanner(arrival(true));
        QTRY_COMPARE(inputFocus(), xcb_window_t(banner.panel()->winId()));
    }

    // Typing takes the keyboard from the user's window, and going back to
    // voice gives it back to that window while the banner stays up: through
    // the window manager's active window when one keeps it, else through the
    // X server. Both by clicks on the banner, as a person switches.
    void backToVoiceGivesTheKeyboardBack_data()
    {
        QTest::addColumn<bool>("managed");
        QTest::newRow("no window manager") << false;
        QTest::newRow("under a window manager") << true;
    }
    void backToVoiceGivesTheKeyboardBack()
    {
        QFETCH(bool, managed);
        std::unique_ptr<test::WindowManager> manager;
        if (managed) {
            // A manager started after this process showed other windows was
            // seen to take many seconds to show new ones: this case runs in a
            // process of its own (tst_bannerfocus_managed).
            if (!qEnvironmentVariableIsSet("QUIMO_TEST_WINDOW_MANAGER"))
                QSKIP("runs on a display of its own");
            if (const QString missing = test::windowManagerMissing(); !missing.isEmpty())
                QSKIP(qPrintable(missing));
            manager = std::make_unique<test::WindowManager>();
            QVERIFY(manager->start());
        }
        QQuickWindow other;
        other.setTitle(QStringLiteral("the user's window"));
        other.setGeometry(40, 300, 300, 200);
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        // The user's click makes it theirs; without a window manager the
        // window takes the keyboard itself.
        clickAt(other.geometry().center());
        other.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        const xcb_window_t user = xcb_window_t(other.winId());
        QTRY_COMPARE(inputFocus(), user);
        if (managed)
            QTRY_COMPARE(activeWindow(), user);

        NotificationWindow banner;
        BannerUpdate voice = arrival(false);
        BannerUpdate typing = arrival(true);
        // The engine's part: Type shows the text row, the microphone the voice row.
        voice.callbacks.onType = [&] { QMetaObject::invokeMethod(&banner, [&] { banner.updateBanner(typing); }, Qt::QueuedConnection); };
        typing.callbacks.onBackToVoice = [&] {
            QMetaObject::invokeMethod(&banner, [&] { banner.updateBanner(voice); }, Qt::QueuedConnection);
        };
        banner.updateBanner(voice);
        QVERIFY(QTest::qWaitForWindowExposed(banner.panel()));
        QTRY_VERIFY(banner.hasFinishedSlideIn());
        const xcb_window_t panel = xcb_window_t(banner.panel()->winId());

        const auto visibleItem = [&](const QString &name) -> QQuickItem * {
            QList<QQuickItem *> items{banner.panel()->contentItem()};
            for (qsizetype i = 0; i < items.size(); ++i) {
                QQuickItem *item = items[i];
                if (!item->isVisible())
                    continue;
                if (item->objectName() == name && item->width() > 0)
                    return item;
                items += item->childItems();
            }
            return nullptr;
        };
        QTRY_VERIFY(visibleItem(QStringLiteral("pill_type")));
        clickAt(onScreen(visibleItem(QStringLiteral("pill_type"))).center());
        QTRY_COMPARE(inputFocus(), panel);
        if (managed)
            QTRY_COMPARE(activeWindow(), panel);

        QTRY_VERIFY(visibleItem(QStringLiteral("backToVoiceButton")));
        clickAt(onScreen(visibleItem(QStringLiteral("backToVoiceButton"))).center());
        QTRY_VERIFY(visibleItem(QStringLiteral("pill_type"))); // the voice row is back
        QVERIFY(banner.panel()->isVisible());
        QTRY_COMPARE(inputFocus(), user);
        if (managed)
            QTRY_COMPARE(activeWindow(), user);
        QTRY_VERIFY(other.isActive());
    }

    // F6 in Quimo's window lends the panel the keyboard, with the focus on its
    // first pill; the banner leaving gives it back to that window.
    void lentKeyboardComesBackAsTheBannerLeaves()
    {
        QQuickWindow main;
        main.setTitle(QStringLiteral("Quimo's window"));
        main.setGeometry(40, 300, 300, 200);
        main.show();
        main.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QTRY_COMPARE(inputFocus(), xcb_window_t(main.winId()));

        NotificationWindow banner;
        banner.updateBanner(arrival(false));
        QVERIFY(QTest::qWaitForWindowExposed(banner.panel()));
        QTRY_VERIFY(banner.hasFinishedSlideIn());
        QVERIFY(banner.takeKeyboard(&main));
        QTRY_COMPARE(inputFocus(), xcb_window_t(banner.panel()->winId()));
        const auto focused = [&] {
            const QQuickItem *item = banner.panel()->activeFocusItem();
            return item ? item->objectName() : QString();
        };
        QTRY_VERIFY2(focused().startsWith(QStringLiteral("pill_")), qPrintable(focused()));

        QSignalSpy gone(&banner, &NotificationWindow::slidOut);
        banner.dismiss(nullptr);
        QVERIFY(gone.wait());
        QTRY_COMPARE(inputFocus(), xcb_window_t(main.winId()));
        QTRY_VERIFY(main.isActive());
        QVERIFY(!banner.hasLentKeyboard());
    }

    void marginPassesClicksAndDrawsNothing()
    {
        Below below;
        below.setGeometry(QGuiApplication::primaryScreen()->geometry());
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));

        NotificationWindow banner;
        banner.updateBanner(doneBanner());
        ArrivalQueueRow row;
        row.id = QUuid::createUuid();
        row.filename = QStringLiteral("next.pdf");
        row.fileExtension = QStringLiteral("pdf");
        banner.updateQueue({row}, std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(banner.panel()));
        QTRY_VERIFY(banner.hasFinishedSlideIn());
        QVERIFY(!banner.translucent()); // Xvfb draws no translucency

        const QRect panel = banner.panel()->geometry();
        const QList<QQuickItem *> cards = banner.chrome()->findChildren<QQuickItem *>(QStringLiteral("cardBox"));
        const QList<QQuickItem *> trays = banner.chrome()->findChildren<QQuickItem *>(QStringLiteral("queueTray"));
        QCOMPARE(cards.size(), 1);
        QCOMPARE(trays.size(), 1);
        const QRect card = onScreen(cards.first());
        const QRect tray = onScreen(trays.first());
        QTRY_VERIFY(banner.inputRegion().boundingRect().contains(QRect(card.topLeft() - panel.topLeft(), card.size())));

        // The margin: right of the card, between card and tray, below the tray.
        const QList<QPoint> margin{QPoint(panel.right() - 4, card.center().y()), QPoint(card.center().x(), card.bottom() + 4),
                                   QPoint(tray.center().x(), panel.bottom() - 2)};
        for (const QPoint &point : margin)
            QVERIFY2(panel.contains(point) && !card.contains(point) && !tray.contains(point), qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));

        // What a person sees: the window below all around the card, the card itself drawn.
        QImage screen;
        QTRY_VERIFY_WITH_TIMEOUT((screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage(),
                                  screen.pixelColor(margin.first()) == kBelow),
                                 5000);
        for (const QPoint &point : margin)
            QCOMPARE(screen.pixelColor(point), kBelow);
        QVERIFY(screen.pixelColor(card.center()) != kBelow);
        QVERIFY(screen.pixelColor(tray.center()) != kBelow);
        if (const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS"); !dir.isEmpty())
            screen.copy(panel.adjusted(-30, -30, 30, 30)).save(dir + QStringLiteral("/banner-margin.png"));

        // A click on the margin reaches the window below; one on the card does not.
        for (const QPoint &point : margin) {
            clickAt(point);
            QTRY_COMPARE(below.presses.size(), margin.indexOf(point) + 1);
            QCOMPARE(below.presses.last(), point);
        }
        clickAt(card.center());
        clickAt(margin.first());
        QTRY_COMPARE(below.presses.size(), margin.size() + 1);
        QCOMPARE(below.presses.last(), margin.first()); // the card's click never got there
    }

    // A tooltip of the banner opens whole, inside the panel and inside the
    // part of it that is drawn, however near the panel's edge its control is.
    void tooltipsShowWhole_data()
    {
        QTest::addColumn<bool>("done"); // a still card, or one whose progress moves
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("tip");
        QTest::newRow("dismiss, at the left edge") << false << QStringLiteral("dismissButton") << QStringLiteral("Dismiss");
        QTest::newRow("dismiss, on a still card") << true << QStringLiteral("dismissButton") << QStringLiteral("Dismiss");
        QTest::newRow("interrupt, at the right edge") << false << QStringLiteral("interruptButton") << QStringLiteral("Interrupt and return to waiting");
    }
    void tooltipsShowWhole()
    {
        QFETCH(bool, done);
        QFETCH(QString, control);
        QFETCH(QString, tip);
        Below below;
        below.setGeometry(QGuiApplication::primaryScreen()->geometry());
        below.show();
        QVERIFY(QTest::qWaitForWindowExposed(&below));
        moveTo(QPoint(2, 2));

        NotificationWindow banner;
        BannerUpdate update = doneBanner();
        if (!done) {
            update.state = BannerState::processing{QStringLiteral("scan.pdf"), QStringLiteral("pdf"), {}};
            update.callbacks.onInterrupt = [] {};
        }
        banner.updateBanner(update);
        QVERIFY(QTest::qWaitForWindowExposed(banner.panel()));
        QTRY_VERIFY(banner.hasFinishedSlideIn());
        QQuickItem *item = banner.chrome()->findChild<QQuickItem *>(control);
        QVERIFY(item && item->isVisible());
        moveTo(onScreen(item).center());
        QRect shown;
        QTRY_VERIFY_WITH_TIMEOUT(!(shown = openToolTip(banner.panel(), tip)).isEmpty(), 5000);
        const QRect panel = banner.panel()->geometry();
        QVERIFY2(QRect(QPoint(), panel.size()).contains(shown),
                 qPrintable(QStringLiteral("tooltip %1,%2 %3x%4 in a panel of %5x%6").arg(shown.x()).arg(shown.y()).arg(shown.width()).arg(shown.height()).arg(panel.width()).arg(panel.height())));
        QTRY_VERIFY(QRegion(shown).subtracted(banner.inputRegion()).isEmpty()); // all of it takes the pointer and is drawn

        // What a person sees: the tooltip drawn from edge to edge, not the window below.
        const QRect global = shown.translated(panel.topLeft());
        const QList<QPoint> edges{QPoint(global.left() + 1, global.center().y()), QPoint(global.right() - 1, global.center().y()),
                                  global.center()};
        QImage screen;
        const auto drawn = [&] {
            screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
            return std::none_of(edges.begin(), edges.end(), [&](QPoint p) { return screen.pixelColor(p) == kBelow; });
        };
        QTRY_VERIFY_WITH_TIMEOUT(drawn(), 5000);
        if (const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS"); !dir.isEmpty())
            screen.copy(panel.adjusted(-30, -30, 30, 30)).save(dir + QStringLiteral("/banner-tooltip-%1%2.png").arg(control, done ? QStringLiteral("-still") : QString()));
        QVERIFY(global.left() >= panel.left() && global.right() <= panel.right());
    }


    // A hotkey answer's files on the banner, the pointer of the X server
    // resting on one of them while the banner is drawn again (another row's
    // move put back, which draws every row anew): the row under the pointer
    // keeps its hovered look and controls, and is the file Space previews,
    // until the pointer leaves it.
    void hoverOutlivesARedraw()
    {
        moveTo(QPoint(2, 2));
        NotificationWindow banner;
        const QString photoPath = home->home() + QStringLiteral("/photo.png");
        ReferencedFileItem notes{QUuid::createUuid(), ReferencedFileKind::moved, QStringLiteral("notes.txt"), {}, {}, {}, {}, {}};
        notes.moved = MovedFile{QStringLiteral("notes.txt"), QStringLiteral("~/Downloads"), home->home(), {}, QUuid::createUuid()};
        ReferencedFileItem photo{QUuid::createUuid(), ReferencedFileKind::found, QStringLiteral("photo.png"), {}, {}, {}, {}, {}};
        BannerUpdate update;
        update.state = BannerState::hotkeyResponse{QStringLiteral("q"), QStringLiteral("Here they are."), nullptr};
        update.callbacks.referencedFiles = {photo, notes}; // the row put back below, so that it moves no other
        update.callbacks.onResolveReferencedFileURL = [&](const ReferencedFileItem &file) -> std::optional<QUrl> {
            return QUrl::fromLocalFile(home->home() + u'/' + file.displayName);
        };
        QObject undoEnds; // a put-back that ends when told to
        update.callbacks.onUndoReferencedFile = [&](ReferencedFileItem) -> QCoro::Task<bool> {
            co_await qCoro(&undoEnds, &QObject::objectNameChanged);
            co_return true;
        };
        update.callbacks.onDismiss = [] {};
        banner.updateBanner(update);
        QVERIFY(QTest::qWaitForWindowExposed(banner.panel()));
        QTRY_VERIFY(banner.hasFinishedSlideIn());
        const auto rowOf = [&](const QString &name) -> QQuickItem * {
            for (QQuickItem *row : test::itemsNamed(banner.panel(), QStringLiteral("referencedFileRow")))
                if (row->property("item").toMap().value(QStringLiteral("name")).toString() == name
                    && !row->property("item").toMap().value(QStringLiteral("resolvedPath")).toString().isEmpty())
                    return row;
            return nullptr;
        };
        QTRY_VERIFY(rowOf(QStringLiteral("notes.txt")) && rowOf(QStringLiteral("photo.png")));
        QQuickItem *undo = test::itemsNamed(banner.panel(), QStringLiteral("undoButton")).value(0); // the one row that can be put back
        QVERIFY(undo && undo->isVisible());
        clickAt(onScreen(undo).center());
        QTRY_VERIFY(rowOf(QStringLiteral("notes.txt"))->property("item").toMap().value(QStringLiteral("pending")).toBool());

        QQuickItem *first = rowOf(QStringLiteral("photo.png"));
        const QRect row = onScreen(first);
        moveTo(QPoint(row.left() + row.width() / 3, row.center().y()));
        QTRY_VERIFY(first->property("hovered").toBool());
        QTRY_COMPARE(banner.hoveredFile(), photoPath);
        const auto keep = [&](const QString &name) {
            if (const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS"); !dir.isEmpty())
                QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(banner.panel()->geometry()).save(dir + u'/' + name + QStringLiteral(".png"));
        };
        keep(QStringLiteral("banner-row-hovered"));

        undoEnds.setObjectName(QStringLiteral("put back"));
        QTRY_VERIFY(rowOf(QStringLiteral("notes.txt"))->property("item").toMap().value(QStringLiteral("undone")).toBool());
        QVERIFY(rowOf(QStringLiteral("photo.png")) != first); // drawn anew
        QTRY_VERIFY(rowOf(QStringLiteral("photo.png"))->property("hovered").toBool());
        QCOMPARE(banner.hoveredFile(), photoPath);
        keep(QStringLiteral("banner-row-hovered-after-a-redraw"));

        moveTo(QPoint(2, 2));
        QTRY_VERIFY(!rowOf(QStringLiteral("photo.png"))->property("hovered").toBool());
        QTRY_COMPARE(banner.hoveredFile(), QString());
    }

    // The card is drawn, with its content, over a scene-graph window of the
    // application's own that fills the screen as a maximised main window does.
    void cardIsDrawnOverAQuickWindow()
    {
        QQuickWindow below;
        below.setColor(kBelow);
        below.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        below.showMaximized();
        QVERIFY(QTest::qWaitForWindowExposed(&below));

        NotificationWindow banner;
        banner.updateBanner(doneBanner());
        QVERIFY(QTest::qWaitForWindowExposed(banner.panel()));
        QTRY_VERIFY(banner.hasFinishedSlideIn());
        const QList<QQuickItem *> cards = banner.chrome()->findChildren<QQuickItem *>(QStringLiteral("cardBox"));
        QCOMPARE(cards.size(), 1);
        const QRect card = onScreen(cards.first());
        const QRect panel = banner.panel()->geometry();
        // Drawn with its content: the name and the icon, not one flat block;
        // the margin beside it shows the window below.
        const QPoint margin(panel.right() - 4, card.center().y());
        const auto drawn = [&](const QImage &screen) {
            QSet<QRgb> colours;
            for (int x = card.left() + 4; x < card.right() - 4; x += 2)
                colours.insert(screen.pixel(x, card.top() + card.height() / 3));
            return screen.pixelColor(margin) == kBelow && screen.pixelColor(card.center()) != kBelow && colours.size() > 4;
        };
        QImage screen;
        QTRY_VERIFY_WITH_TIMEOUT((screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage(), drawn(screen)), 5000);
        if (const QString dir = qEnvironmentVariable("QUIMO_SCREENSHOTS"); !dir.isEmpty())
            screen.copy(panel.adjusted(-30, -30, 30, 30)).save(dir + QStringLiteral("/banner-over-quick.png"));
    }
};

QTEST_MAIN(TestBannerFocus)
#include "tst_bannerfocus.moc"
