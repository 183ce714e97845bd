// Files dragged out of the real program onto a window of another program, the
// pointer held through the X server's test extension: the other program
// reads the dragged file's location from the drop and finds there the whole
// file, as it is. A waiting file's row in the banner's tray hands out its
// private copy; a row of the dashboard's inbox card the file itself.

#include "AccessibilityBus.h"
#include "DropTarget.h"
#include "MainRoadBed.h"
#include "WindowManager.h"
#include "XPointer.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// Where the other program's window goes: low on the left of the screen,
// away from the banner and from the rows dragged.
QRect targetPlace()
{
    const XConnection x;
    const int height = x.ok() ? x.screen()->height_in_pixels : 768;
    return QRect(40, height - 280, 260, 200);
}

// A row pressed on at `from` and carried, the button held, until the program
// says its drag began (`began`), then onto the target and let go there.
void dragRowOnto(const QPoint &from, Program &quimo, const QByteArray &began, DropTarget &target)
{
    QVERIFY(pointerAt(from, true));
    for (int step = 1; step <= 4; ++step)
        QVERIFY(pointerAt(from + QPoint(6 * step, 0)));
    QTRY_VERIFY_WITH_TIMEOUT(quimo.said(began), 10000);
    QVERIFY2(target.dragOnto(from + QPoint(24, 0)), target.program().output().constData());
}

// What the target was given names one file, offered for copying, whose
// contents at the drop were `contents`; it is the file the test finds at
// that location still.
void verifyDroppedFile(DropTarget &target, const QByteArray &contents)
{
    const std::optional<Drop> drop = target.drop();
    QVERIFY2(drop, target.program().output().constData());
    QCOMPARE(drop->action, int(Qt::CopyAction));
    QVERIFY2(drop->formats.contains(QStringLiteral("text/uri-list")), qPrintable(drop->formats.join(u' ')));
    QVERIFY2(!drop->data.value(QStringLiteral("text/uri-list")).isEmpty(), "the drop's file list is empty");
    QCOMPARE(drop->files.size(), 1);
    const Drop::File &file = drop->files.front();
    QVERIFY2(file.url.isLocalFile(), file.url.toEncoded().constData());
    QVERIFY2(file.contents, "no file was at the dropped location when the other program read it");
    QCOMPARE(*file.contents, contents);
    QCOMPARE(contentsOf(file.url.toLocalFile()), contents);
}

} // namespace

class TestDragOutApp : public QObject
{
    Q_OBJECT
    WindowManager m_manager;

private slots:
    void initTestCase()
    {
        QUIMO_START_WINDOW_MANAGER(m_manager);
    }

    void trayRowHandsItsCopyToAnotherProgram()
    {
        MainRoadBed bed(QStringLiteral("wait"));
        QVERIFY(bed.startQuimoForPointer(true));
        QUIMO_ACCESSIBLE_APP(tree, app);

        // One file on the banner, one waiting behind it in the tray.
        touch(bed.H(QStringLiteral("Downloads/qa.pdf")), "%PDF-1.4 a\n");
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows awaitingChoice"), 15000);
        const QByteArray contents = QByteArray("%PDF-1.4 the waiting file\n").repeated(4000);
        touch(bed.H(QStringLiteral("Downloads/qb.pdf")), contents);
        const auto row = tree.waitToFind(*app, QString(), QStringLiteral("\u2068qb.pdf\u2069"));
        QVERIFY2(row, "qb.pdf is not in the tray");
        // Settled: what is dragged is a whole file, not one still arriving.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("STABLE \u2014 queued file"), 15000);

        DropTarget target;
        QVERIFY2(target.start(targetPlace()), target.program().output().constData());
        shootScreen(QStringLiteral("dragout-tray-before"));
        // The row is pressed where the card comes to rest: while it slides
        // in, its rows move with it, and a loaded machine takes many frames.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: slid in"), 15000);
        std::optional<QRect> box;
        QTRY_VERIFY_WITH_TIMEOUT((box = tree.extents(*row)), 10000);
        // On the row's leading part, which drags it.
        dragRowOnto(QPoint(box->left() + 24, box->center().y()), *bed.quimo, "Banner: queue drag begins, with a copy", target);
        if (QTest::currentTestFailed())
            return;
        verifyDroppedFile(target, contents);
        if (QTest::currentTestFailed())
            return;
        // The copy, not the waiting file, which stays in the inbox.
        const QString dropped = target.drop()->files.front().url.toLocalFile();
        QVERIFY2(dropped != bed.H(QStringLiteral("Downloads/qb.pdf")), qPrintable(dropped));
        QCOMPARE(contentsOf(bed.H(QStringLiteral("Downloads/qb.pdf"))), contents);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: queue drag ended"), 10000);
        QVERIFY(bed.quimo->running());
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }

    void inboxRowHandsItsFileToAnotherProgram()
    {
        MainRoadBed bed(QStringLiteral("skip"));
        const QByteArray contents = QByteArray("a statement worth keeping\n").repeated(4000);
        touch(bed.H(QStringLiteral("Downloads/statement.pdf")), contents);
        // Sorting is turned off, so that the file stays in the inbox.
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        QVERIFY(bed.startQuimoAccessible({QStringLiteral("--dashboard")}));
        QUIMO_ACCESSIBLE_APP(tree, app);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("InboxCard: listed 1 of the inbox"), 10000);
        const auto ask = tree.waitToFind(*app, QStringLiteral("push button"), QStringLiteral("Ask Quimo about \u2068statement.pdf\u2069"));
        QVERIFY2(ask, "the inbox card does not list statement.pdf");

        DropTarget target;
        QVERIFY2(target.start(targetPlace()), target.program().output().constData());
        shootScreen(QStringLiteral("dragout-inbox-before"));
        std::optional<QRect> box;
        QTRY_VERIFY_WITH_TIMEOUT((box = tree.extents(*ask)), 10000);
        // On the row's name, left of its actions.
        dragRowOnto(QPoint(box->left() - 40, box->center().y()), *bed.quimo, "DragCopy: file drag begins", target);
        if (QTest::currentTestFailed())
            return;
        verifyDroppedFile(target, contents);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(target.drop()->files.front().url.toLocalFile(), bed.H(QStringLiteral("Downloads/statement.pdf")));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("DragCopy: file drag ended"), 10000);
        QVERIFY(bed.quimo->running());
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

QTEST_GUILESS_MAIN(TestDragOutApp)
#include "tst_dragoutapp.moc"
