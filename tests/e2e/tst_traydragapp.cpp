// A waiting file dragged out of the banner's tray by the real program, with
// the pointer held through the X server's test extension, while another
// waiting file vanishes from the inbox: the tray drops that file's row while
// the drag goes on, the drag ends when the button is let go, and the program
// runs on with the dragged file still waiting.

#include "AccessibilityBus.h"
#include "MainRoadBed.h"
#include "WindowManager.h"
#include "XPointer.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

class TestTrayDragApp : public QObject
{
    Q_OBJECT
    WindowManager m_manager;

private slots:
    void initTestCase()
    {
        QUIMO_START_WINDOW_MANAGER(m_manager);
    }

    void dragOutlivesAVanishedFile_data()
    {
        QTest::addColumn<bool>("copiesOn");
        QTest::newRow("drag copies off") << false;
        QTest::newRow("drag copies on") << true;
    }
    void dragOutlivesAVanishedFile()
    {
        QFETCH(bool, copiesOn);
        MainRoadBed bed(QStringLiteral("wait"));
        QVERIFY(bed.startQuimoForPointer(copiesOn));
        QUIMO_ACCESSIBLE_APP(tree, app);

        // One file on the banner, two waiting behind it in the tray, each
        // a row of its own: the second arrives once the first is listed, as
        // two files found in one look at the folder wait as one group.
        touch(bed.H(QStringLiteral("Downloads/qa.pdf")), "%PDF-1.4 a\n");
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: shows awaitingChoice"), 15000);
        touch(bed.H(QStringLiteral("Downloads/qb.pdf")), "%PDF-1.4 b\n");
        const auto rowOf = [&](const char *name) {
            return tree.find(*app, QString(), QStringLiteral("\u2068%1\u2069").arg(QLatin1String(name)));
        };
        QVERIFY2(tree.waitToFind(*app, QString(), QStringLiteral("\u2068qb.pdf\u2069")), "qb.pdf is not in the tray");
        touch(bed.H(QStringLiteral("Downloads/qc.pdf")), "%PDF-1.4 c\n");
        const auto dragged = tree.waitToFind(*app, QString(), QStringLiteral("\u2068qc.pdf\u2069"));
        QVERIFY2(dragged, "qc.pdf is not in the tray");
        // Both have settled: what waits is what is dragged, not a file still arriving.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->output().count("STABLE \u2014 queued file") >= 2, 15000);
        // Pressed where the card comes to rest: while it slides in, its rows
        // move with it, and a loaded machine takes many frames.
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: slid in"), 15000);
        std::optional<QRect> box;
        QTRY_VERIFY_WITH_TIMEOUT((box = tree.extents(*dragged)), 10000);

        // Pressed on the row's leading part and dragged, the button held.
        const QPoint from(box->left() + 24, box->center().y());
        QVERIFY(pointerAt(from, true));
        for (int step = 1; step <= 4; ++step)
            QVERIFY(pointerAt(from + QPoint(6 * step, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: queue drag begins"), 10000);

        // Meanwhile the other waiting file goes from the inbox.
        QVERIFY(QFile::remove(bed.H(QStringLiteral("Downloads/qb.pdf"))));
        QTRY_VERIFY_WITH_TIMEOUT(!rowOf("qb.pdf"), 15000);
        QVERIFY2(bed.quimo->running(), "the program ended during the drag");

        QVERIFY(pointerAt(from + QPoint(24, 0), false));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("Banner: queue drag ended"), 10000);
        QVERIFY(bed.quimo->running());
        QVERIFY(tree.waitToFind(*app, QString(), QStringLiteral("\u2068qc.pdf\u2069"))); // still waiting
        QVERIFY2(!bed.quimo->said("signal handlers is in progress"), bed.quimo->output().constData());
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

QTEST_GUILESS_MAIN(TestTrayDragApp)
#include "tst_traydragapp.moc"
