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

Q_DECLARE_METATYPE(ContentPreparationProgress)

class TestMonitor : public QObject
{
    Q_OBJECT

    ManualClock clock;
    ContentPreparationProgress current;
    int reads = 0;
    int follows = 0;
    QList<bool> starts;
    // What the monitor asked to be called with when the progress changes.
    std::function<void()> changed;

    ContentPreparationMonitor::Sources sources()
    {
        return {[this] {
                    ++reads;
                    return current;
                },
                [this](bool reconcile) { starts.append(reconcile); },
                [this](QObject *, std::function<void()> call) {
                    ++follows;
                    changed = std::move(call);
                }};
    }

    // The indexer's progress becomes `p`, and it tells so.
    void set(const ContentPreparationProgress &p)
    {
        current = p;
        if (changed)
            changed();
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
        follows = 0;
        starts.clear();
        changed = nullptr;
    }

    // The pill shows 5 s after the run was first seen, without a word from
    // the indexer meanwhile, and never for a run that ends sooner.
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
        set(run(2, true));
        QVERIFY(!monitor.isVisible());
        for (int i = 0; i < 16; ++i)
            step();
        QVERIFY(!monitor.isVisible());
        step();
        QVERIFY(monitor.isVisible());

        // Idle clears the timing, even for the same run.
        set(run(2, true, Phase::idle));
        QVERIFY(!monitor.isVisible());
        set(run(2, true));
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
        for (int i = 0; i < polls; ++i) {
            step();
            set(run(1, initial)); // the run goes on
        }
        set(run(1, initial, Phase::idle));
        step();
        step(10s);
        QCOMPARE(visible.count(), 0);
    }

    // However often it is started, the monitor follows the indexer once and
    // reads it only when told of a change; a word without a change notifies
    // no one.
    void oneFollowAndNoNotificationWithoutChange()
    {
        ContentPreparationMonitor monitor(sources(), clock);
        QSignalSpy changedSpy(&monitor, &ContentPreparationMonitor::progressChanged);
        current = run(1, false);
        monitor.start();
        monitor.start();
        monitor.start();
        QVERIFY(monitor.isFollowing());
        QCOMPARE(follows, 1);
        QCOMPARE(reads, 1);
        step(1min);
        QCOMPARE(reads, 1);
        QCOMPARE(changedSpy.count(), 1);
        changed();
        QCOMPARE(reads, 2);
        QCOMPARE(changedSpy.count(), 1);
        current.checked = 2;
        changed();
        QCOMPARE(changedSpy.count(), 2);
        QCOMPARE(monitor.progress().checked, 2);
    }

    // The wait before the pill shows is armed only while an initial
    // preparation is under way and its pill not yet shown: a monitor at
    // rest, or one showing the pill, has nothing left to wake it.
    void aWaitOnlyWhileThePillIsDue_data()
    {
        QTest::addColumn<ContentPreparationProgress>("progress");
        QTest::addColumn<bool>("waiting");
        QTest::newRow("idle") << ContentPreparationProgress{} << false;
        QTest::newRow("an ordinary run") << run(1, false) << false;
        QTest::newRow("an initial preparation") << run(1, true) << true;
        QTest::newRow("an initial preparation, idle") << run(1, true, Phase::idle) << false;
    }
    void aWaitOnlyWhileThePillIsDue()
    {
        QFETCH(ContentPreparationProgress, progress);
        QFETCH(bool, waiting);
        ContentPreparationMonitor monitor(sources(), clock);
        current = progress;
        monitor.start();
        QCOMPARE(monitor.isWaitingToShow(), waiting);
        QCOMPARE(clock.pendingSleepers(), waiting ? 1 : 0);
        // Told of the same run again, it keeps the one wait it has.
        set(progress);
        QCOMPARE(clock.pendingSleepers(), waiting ? 1 : 0);
        step(ContentPreparationMonitor::kVisibleAfter);
        QCOMPARE(monitor.isVisible(), waiting);
        QVERIFY(!monitor.isWaitingToShow());
        QCOMPARE(clock.pendingSleepers(), 0);
    }

    // A run that ends, or gives way to another, takes its wait along: none
    // is left behind to wake the monitor for a run that is gone.
    void anEndedRunLeavesNoWait()
    {
        ContentPreparationMonitor monitor(sources(), clock);
        QSignalSpy visible(&monitor, &ContentPreparationMonitor::visibleChanged);
        current = run(1, true);
        monitor.start();
        step(3s);
        set(run(2, true));
        QCOMPARE(clock.pendingSleepers(), 1);
        step(3s); // the first run's wait would have ended here
        QVERIFY(!monitor.isVisible());
        set(run(2, true, Phase::idle));
        QVERIFY(!monitor.isWaitingToShow());
        QCOMPARE(clock.pendingSleepers(), 0);
        step(10s);
        QCOMPARE(visible.count(), 0);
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
