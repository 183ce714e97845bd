/*
 * Runs the async building blocks (cancellation tokens, clocks, one-shot results, worker hand-off
 * and serial executors) through their races and ordering rules. Plain test slots drive coroutines
 * in two ways: QCoro::waitFor spins an event loop until the task ends, while a task held in a
 * local lets the test pump events and look at a half-finished state. Results made on other threads
 * are read through atomics, or after a join or an awaited job. The class has no members, so a slot
 * builds its own tokens, clocks and pools.
 */
#include "core/Async.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThreadPool>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

using namespace quimo;
using namespace std::chrono_literals;

class TestAsync : public QObject
{
    Q_OBJECT

private slots:
    void cancellationWakesASleeperAtOnce()
    {
        CancellationToken token;
        // The token is captured by value, so this cancel reaches the sleeper only because copies
        // share one state. The timer fires from the event loop that waitFor spins below.
        QTimer::singleShot(20, [token] { token.cancel(); });
        QElapsedTimer timer;
        timer.start();
        const bool elapsed = QCoro::waitFor(Clock::system().sleep(60s, token));
        QVERIFY(!elapsed);
        // The bound lies far above the 20 ms timer and far below the 60 s sleep, so a slow machine
        // passes and a sleep run to its end does not.
        QVERIFY2(timer.elapsed() < 5000, "the sleeper was not woken by cancellation");
    }

    void cancellationFromAnotherThread()
    {
        CancellationToken token;
        std::thread canceller([token] {
            QThread::msleep(20);
            token.cancel();
        });
        const bool elapsed = QCoro::waitFor(Clock::system().sleep(60s, token));
        // Joined before the first check: a failing QVERIFY returns from the slot, and destroying a
        // joinable std::thread ends the program.
        canceller.join();
        QVERIFY(!elapsed);
    }

    void alreadyCancelledFailsWithoutWaiting()
    {
        CancellationToken token;
        token.cancel();
        ManualClock clock;
        // Nothing advances this clock, so a sleep that queued itself despite the cancelled token
        // would hang here instead of returning false.
        QVERIFY(!QCoro::waitFor(clock.sleep(1h, token)));
        QCOMPARE(clock.pendingSleepers(), 0);
    }

    void realSleepElapses()
    {
        QElapsedTimer timer;
        timer.start();
        QVERIFY(QCoro::waitFor(Clock::system().sleep(30ms)));
        QVERIFY(timer.elapsed() >= 25);
    }

    void manualClockWakesOnlyWhenTimeComes()
    {
        ManualClock clock;
        // Empty means still asleep, false woken by cancellation, true the time elapsed.
        std::optional<bool> result;
        // The closure must outlive the coroutine that refers to its captures.
        auto body = [&]() -> QCoro::Task<> { result = co_await clock.sleep(5s); };
        auto task = body();
        QCoreApplication::processEvents();
        QCOMPARE(clock.pendingSleepers(), 1);
        clock.advance(4s);
        QCoreApplication::processEvents();
        QVERIFY(!result.has_value());
        // 4 s + 1 s is exactly the 5 s deadline, so a sleeper due at the current time must wake,
        // not just one that is overdue.
        clock.advance(1s);
        QTRY_VERIFY(result.has_value());
        QVERIFY(*result);
        QCOMPARE(clock.now(), std::chrono::nanoseconds(5s));
    }

    void childTokensFollowTheirParent()
    {
        CancellationToken parent;
        CancellationToken child = parent.child();
        CancellationToken grandchild = child.child();
        CancellationToken sibling = parent.child();
        // Cancellation travels down the tree: it must reach neither the parent nor, through it,
        // the other child.
        sibling.cancel();
        QVERIFY(!parent.isCancelled());
        QVERIFY(!child.isCancelled());
        parent.cancel();
        QVERIFY(child.isCancelled());
        QVERIFY(grandchild.isCancelled());

        int calls = 0;
        QCOMPARE(parent.onCancel([&] { ++calls; }), CancellationToken::CallbackId(0));
        QCOMPARE(calls, 1); // added after cancellation: ran at once
    }

    void oneShotResumesExactlyOnce()
    {
        OneShot<int> waiter;
        int bodyRuns = 0;
        int received = 0;
        auto body = [&]() -> QCoro::Task<> {
            received = co_await waiter;
            ++bodyRuns;
        };
        auto task = body();
        std::atomic<int> winners = 0;
        std::thread a([&] { winners += waiter.resume(1) ? 1 : 0; });
        std::thread b([&] { winners += waiter.resume(2) ? 1 : 0; });
        a.join();
        b.join();
        QCOMPARE(winners.load(), 1);
        QVERIFY(!waiter.resume(3));
        QTRY_COMPARE(bodyRuns, 1);
        // One more round of events lets a wrongly queued second resumption run before the count is
        // compared again.
        QCoreApplication::processEvents();
        QCOMPARE(bodyRuns, 1);
        QVERIFY(received == 1 || received == 2);
    }

    void oneShotResumedBeforeItIsAwaited()
    {
        OneShot<QString> waiter;
        waiter.resume(QStringLiteral("early"));
        QCOMPARE(QCoro::waitFor([&]() -> QCoro::Task<QString> { co_return co_await waiter; }()), QStringLiteral("early"));
    }

    void workerRunsOffTheMainThreadAndResumesOnIt()
    {
        QThread *const mainThread = QThread::currentThread();
        QThread *ranOn = nullptr;
        QThread *resumedOn = nullptr;
        const int value = QCoro::waitFor([&]() -> QCoro::Task<int> {
            const int v = co_await runOnWorker([&] {
                ranOn = QThread::currentThread();
                return 41;
            });
            resumedOn = QThread::currentThread();
            co_return v + 1;
        }());
        QCOMPARE(value, 42);
        QVERIFY(ranOn != mainThread);
        QCOMPARE(resumedOn, mainThread);
    }

    void serialExecutorRunsOneJobAtATimeInOrder()
    {
        SerialExecutor executor;
        std::atomic<int> inFlight = 0;
        std::atomic<bool> overlapped = false;
        // Filled without a lock: the vector relies on the executor never running two jobs at once.
        std::vector<int> order;
        for (int i = 0; i < 500; ++i) {
            executor.post([&, i] {
                if (++inFlight > 1)
                    overlapped = true;
                order.push_back(i);
                --inFlight;
            });
        }
        QThread *const mainThread = QThread::currentThread();
        QThread *resumedOn = nullptr;
        const auto count = QCoro::waitFor([&]() -> QCoro::Task<size_t> {
            // Queued behind the 500 posts, so a size of 500 also shows that they had finished, and
            // the main thread may then read the vector.
            const size_t n = co_await executor.run([&] { return order.size(); });
            resumedOn = QThread::currentThread();
            co_return n;
        }());
        QCOMPARE(count, size_t(500));
        QVERIFY(!overlapped);
        QCOMPARE(resumedOn, mainThread);
        for (int i = 0; i < 500; ++i)
            QCOMPARE(order[size_t(i)], i);
    }

    // A strand's job that waits on another strand of the same pool (an actor's
    // owner let go on a worker) must not need a second pool thread: with one,
    // nothing else could ever run the awaited job.
    void postAndWaitNeedsNoSecondPoolThread_data()
    {
        QTest::addColumn<bool>("queuedBefore");
        QTest::newRow("an idle strand") << false;
        QTest::newRow("a drain handed to the pool, not begun") << true;
    }

    void postAndWaitNeedsNoSecondPoolThread()
    {
        QFETCH(bool, queuedBefore);
        QThreadPool pool;
        // The outer job occupies the single thread, so the inner job can run only on the thread
        // that waits for it.
        pool.setMaxThreadCount(1);
        SerialExecutor outer(&pool), inner(&pool);
        std::vector<int> order;
        std::atomic<bool> done = false;
        outer.post([&] {
            if (queuedBefore)
                inner.post([&] { order.push_back(1); });
            inner.postAndWait([&] { order.push_back(2); });
            done = true;
        });
        QTRY_VERIFY(done.load());
        // With a job queued before, postAndWait must run that one first and its own second, hence
        // 1, 2.
        QCOMPARE(order, queuedBefore ? (std::vector<int>{1, 2}) : (std::vector<int>{2}));
        // The drain the pool was handed finds nothing left and leaves the
        // strand usable.
        QCoro::waitFor(inner.run([&] { order.push_back(3); }));
        QCOMPARE(order.back(), 3);
        QVERIFY(pool.waitForDone(5000));
    }

    void separateExecutorsRunSideBySide()
    {
        // Two threads, whatever the machine gives the global pool.
        QThreadPool pool;
        pool.setMaxThreadCount(2);
        SerialExecutor first(&pool), second(&pool);
        OneShotSignal firstStarted, release;
        std::atomic<bool> secondRan = false;
        first.post([&] {
            firstStarted.resume({});
            while (!release.isResumed())
                QThread::msleep(1);
        });
        second.post([&] { secondRan = true; });
        QTRY_VERIFY(secondRan.load()); // not held up by the busy first strand
        release.resume({});
        // Waits until the first strand has finished the job that refers to this slot's locals.
        QCoro::waitFor(first.run([] {}));
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
