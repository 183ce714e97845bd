#include "content/ContentPreparationMonitor.h"
#include "core/UserDefaults.h"
#include "files/ContentAccessEpoch.h"
#include "store/SettingsManager.h"
#include "support/TempHome.h"

#include <QSignalSpy>
#include <QTest>

using namespace quimo;
using namespace std::chrono_literals;

using Phase = ContentPreparationProgress::Phase;

class TestMonitor : public QObject
{
    Q_OBJECT

    ManualClock clock;
    ContentPreparationProgress current;
    int reads = 0;
    QList<bool> starts;

    ContentPreparationMonitor::Sources sources()
    {
        return {[this] {
                    ++reads;
                    return current;
                },
                [this](bool reconcile) { starts.append(reconcile); }};
    }

    void step(std::chrono::milliseconds by = 300ms)
    {
        clock.advance(by);
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    static ContentPreparationProgress run(quint64 generation, bool initial, Phase phase = Phase::processing)
    {
        return {generation, initial, phase, 1, 10, 0};
    }

private slots:
    void init()
    {
        current = {};
        reads = 0;
        starts.clear();
    }

    // The pill shows at the first poll at least 5 s after the run was first
    // seen, and never for a run that ends sooner.
    void visibilityFollowsTheFiveSecondRule()
    {
        ContentPreparationMonitor monitor(sources(), clock);
        current = run(1, true);
        monitor.start();
        QVERIFY(!monitor.isVisible());
        for (int i = 1; i <= 16; ++i) { // up to 4.8 s
            step();
            QVERIFY2(!monitor.isVisible(), qPrintable(QString::number(i)));
        }
        step(); // 5.1 s
        QVERIFY(monitor.isVisible());
        QCOMPARE(monitor.progress(), run(1, true));

        // A new run hides the pill at once and counts afresh.
        current = run(2, true);
        step();
        QVERIFY(!monitor.isVisible());
        for (int i = 0; i < 16; ++i)
            step();
        QVERIFY(!monitor.isVisible());
        step();
        QVERIFY(monitor.isVisible());

        // Idle clears the timing, even for the same run.
        current = run(2, true, Phase::idle);
        step();
        QVERIFY(!monitor.isVisible());
        current = run(2, true);
        step();
        QVERIFY(!monitor.isVisible());
    }

    void shortOrOrdinaryRunsNeverShow_data()
    {
        QTest::addColumn<bool>("initial");
        QTest::addColumn<int>("polls");
        QTest::newRow("initial, ends after 4.8 s") << true << 16;
        QTest::newRow("not initial, runs a minute") << false << 200;
    }
    void shortOrOrdinaryRunsNeverShow()
    {
        QFETCH(bool, initial);
        QFETCH(int, polls);
        ContentPreparationMonitor monitor(sources(), clock);
        QSignalSpy visible(&monitor, &ContentPreparationMonitor::visibleChanged);
        current = run(1, initial);
        monitor.start();
        for (int i = 0; i < polls; ++i)
            step();
        current = run(1, initial, Phase::idle);
        step();
        step(10s);
        QCOMPARE(visible.count(), 0);
    }

    void oneLoopAndNoNotificationWithoutChange()
    {
        ContentPreparationMonitor monitor(sources(), clock);
        QSignalSpy changed(&monitor, &ContentPreparationMonitor::progressChanged);
        current = run(1, false);
        monitor.start();
        monitor.start();
        monitor.start();
        QCOMPARE(reads, 1);
        step();
        QCOMPARE(reads, 2);
        step(150ms);
        QCOMPARE(reads, 2);
        QCOMPARE(changed.count(), 1);
        current.checked = 2;
        step(150ms);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(monitor.progress().checked, 2);
    }

    void accessChangesAdvanceTheEpochAndReconcile()
    {
        test::TempHome home;
        SettingsManager settings(UserDefaults::standard());
        ContentPreparationMonitor monitor(sources(), clock);
        const std::function<void()> handler = monitor.installAccessObservers(settings);
        QVERIFY(settings.onContentAccessChanged);
        const quint64 before = ContentAccessEpoch::current();
        handler();
        settings.onContentAccessChanged();
        settings.onContentAccessChanged();
        QCOMPARE(ContentAccessEpoch::current(), before + 3);
        QCOMPARE(starts, (QList<bool>{true, true, true}));
    }
};

QTEST_GUILESS_MAIN(TestMonitor)
#include "tst_monitor.moc"
