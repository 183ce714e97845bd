// A row of the banner's drag-copy footer dragged by the real program out of
// the banner onto another program's window, with the pointer held through
// the X server's test extension: the window is handed the copy's file URI,
// and that file holds the arrived file's bytes, every one of them.

#include "AccessibilityBus.h"
#include "MainRoadBed.h"
#include "WindowManager.h"
#include "XPointer.h"

#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QRandomGenerator>
#include <QRasterWindow>
#include <QScreen>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// A window of this process that takes file drops, as a file manager's
// folder window does, and keeps the URIs of the last drop.
class DropTarget : public QRasterWindow
{
public:
    // Positions taken with a file on offer: each but the last has had its
    // answer back in the dragging program, which waits for one before it
    // sends the next.
    int offered = 0;
    QList<QUrl> dropped;

protected:
    bool event(QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto *drag = static_cast<QDropEvent *>(event);
            if (drag->mimeData()->hasUrls()) {
                ++offered;
                drag->acceptProposedAction();
            }
            return true;
        }
        case QEvent::Drop: {
            auto *drop = static_cast<QDropEvent *>(event);
            dropped = drop->mimeData()->urls();
            drop->acceptProposedAction();
            return true;
        }
        default:
            return QRasterWindow::event(event);
        }
    }
    void paintEvent(QPaintEvent *) override {}
};

} // namespace

class TestBannerDragCopyApp : public QObject
{
    Q_OBJECT
    WindowManager m_manager;

private slots:
    void initTestCase()
    {
        QUIMO_START_WINDOW_MANAGER(m_manager);
    }

    void footerRowDropsTheWholeCopyOnAnotherWindow()
    {
        MainRoadBed bed(QStringLiteral("wait"));
        QVERIFY(bed.startQuimoForPointer(true));
        QUIMO_ACCESSIBLE_APP(tree, app);

        // Larger than one read or write, so that a copy cut short shows.
        QByteArray bytes("%PDF-1.4\n");
        while (bytes.size() < 3 * 1024 * 1024 + 17)
            bytes.append(char(QRandomGenerator::global()->bounded(256)));
        touch(bed.H(QStringLiteral("Downloads/report.pdf")), bytes);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows awaitingChoice"), 15000);
        const auto row = tree.waitToFind(*app, QString(), QStringLiteral("\u2068report.pdf\u2069, Drag a copy"));
        QVERIFY2(row, "the footer row never offered its copy");
        // Pressed where the card comes to rest: while it slides in, its rows
        // move with it, and a loaded machine takes many frames.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: slid in"), 15000);
        std::optional<QRect> box;
        QTRY_VERIFY_WITH_TIMEOUT((box = tree.extents(*row)), 10000);

        // The target on the half of the screen the banner leaves free.
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        DropTarget target;
        target.setTitle(QStringLiteral("drop target"));
        const bool left = box->center().x() > screen.center().x();
        target.setGeometry(left ? screen.left() + 40 : screen.right() - 340, screen.center().y() - 150, 300, 300);
        target.show();
        QVERIFY(QTest::qWaitForWindowExposed(&target));
        const QPoint into = target.mapToGlobal(QPoint(150, 150));
        QVERIFY2(!box->contains(into), "the target lies under the banner");

        // Pressed on the row and carried across to the target, the button
        // held; there it is let go.
        const QPoint from(box->left() + 24, box->center().y());
        QVERIFY(pointerAt(from, true));
        for (int step = 1; step <= 4; ++step)
            QVERIFY(pointerAt(from + QPoint(left ? -6 * step : 6 * step, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: copy drag begins"), 10000);
        for (int step = 1; step <= 8; ++step)
            QVERIFY(pointerAt(from + (into - from) * step / 8));
        // Each nudge is a motion the dragging program passes on; let go once
        // it has heard the target take the file.
        int nudge = 0;
        QTRY_VERIFY_WITH_TIMEOUT((pointerAt(into + QPoint(++nudge % 2, 0)), target.offered >= 3), 10000);
        QVERIFY(pointerAt(into, false));
        QTRY_VERIFY_WITH_TIMEOUT(!target.dropped.isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: copy drag ended"), 10000);

        // One file URI: the private copy, not the arriving file itself, with
        // the whole of its bytes.
        QCOMPARE(target.dropped.size(), 1);
        const QUrl uri = target.dropped.front();
        QVERIFY2(uri.isLocalFile(), qPrintable(uri.toString()));
        QCOMPARE(QFileInfo(uri.toLocalFile()).fileName(), QStringLiteral("report.pdf"));
        QVERIFY2(uri.toLocalFile() != bed.H(QStringLiteral("Downloads/report.pdf")), qPrintable(uri.toString()));
        const QByteArray copied = contentsOf(uri.toLocalFile());
        QCOMPARE(copied.size(), bytes.size());
        QVERIFY(copied == bytes);
        QVERIFY(bed.quimo->running());
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

QTEST_MAIN(TestBannerDragCopyApp)
#include "tst_bannerdragcopyapp.moc"
