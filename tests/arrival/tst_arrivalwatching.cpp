// The engine watching real inboxes end to end: what reaches the banner, the
// queue and the group, under pause, restarts and the queue's cap.

#include "EngineFixture.h"

#include "support/LogCapture.h"

#include "core/SelfWrites.h"
#include "core/Json.h"

using namespace quimo;
using namespace quimo::test;

namespace {

void setInboxes(const QStringList &paths)
{
    json array = json::array();
    for (const QString &p : paths)
        array.push_back(p.toStdString());
    UserDefaults::standard().setValue(QStringLiteral("inboxPath"), QByteArray::fromStdString(array.dump()));
}

void syncWatchers(NotificationEngine &engine)
{
    for (const auto &w : engine.watchers())
        w->sync();
}

} // namespace

class TestArrivalWatching : public QObject
{
    Q_OBJECT
private slots:
    void watchesEveryInboxOnce()
    {
        EngineRig rig(true);
        const QString second = rig.home.home() + QStringLiteral("/Inbox");
        QDir().mkpath(second);
        setInboxes({QStringLiteral("~/Downloads"), second, second});
        rig.engine.startWatching();
        rig.engine.startWatching();
        QCOMPARE(rig.engine.watchers().size(), 3);
        QCOMPARE(rig.engine.watchers().first()->directory(), rig.inbox);
        syncWatchers(rig.engine);
        writeFile(second + QStringLiteral("/twice.txt"));
        QTRY_COMPARE(rig.flow.calls.size(), 2); // two watchers of one folder: announced by each
        QVERIFY(rig.flow.calls.first().startsWith(QLatin1String("appeared twice.txt skip=0 stable=0 force=0 user=0")));

        setInboxes({});
        rig.engine.stopWatching();
        rig.engine.startWatching();
        QVERIFY(rig.engine.watchers().isEmpty());
    }

    void burstOfTwentyBecomesOneGroup()
    {
        EngineRig rig(true);
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("wait"));
        writeFile(rig.inbox + QStringLiteral("/old.txt"));
        setInboxes({rig.inbox});
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        for (int i = 1; i <= 20; ++i)
            writeFile(rig.inbox + QStringLiteral("/photo%1.jpg").arg(i));
        QTRY_COMPARE(rig.flow.shown.size(), 1);
        QCOMPARE(rig.engine.activeGroup().size(), 20);
        QVERIFY(rig.flow.shown.first().startsWith(QLatin1String("groupAwaitingChoice photo1.jpg,photo2.jpg,")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine.activeGroupStablePaths().size(), 20, 5000);
        QTRY_COMPARE(rig.engine.preFlightBackups().size(), 20);
        QVERIFY(!rig.engine.isKnown(DetectedFile::at(rig.inbox + QStringLiteral("/old.txt"))));
    }

    void pausedWatchingAnnouncesNothing()
    {
        EngineRig rig(true);
        setInboxes({rig.inbox});
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        const QString path = writeFile(rig.inbox + QStringLiteral("/quiet.txt"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine.seenStablePaths(), QSet<QString>{path}, 3000);
        QVERIFY(rig.flow.calls.isEmpty());
        QVERIFY(rig.engine.arrivalQueue().isEmpty());
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), false);
        writeFile(rig.inbox + QStringLiteral("/loud.txt"));
        QTRY_COMPARE(rig.flow.calls.size(), 1);
        QVERIFY(rig.flow.calls.first().startsWith(QLatin1String("appeared loud.txt")));
    }

    // The watchers are replaced while the file on the banner is still being
    // written: its completion still reaches the engine.
    void restartWhileAFileSettles()
    {
        EngineRig rig(true);
        setInboxes({rig.inbox});
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        const QString path = writeFile(rig.inbox + QStringLiteral("/slow.iso"), {});
        QTRY_COMPARE(rig.flow.shown, QStringList{QStringLiteral("awaitingChoice slow.iso downloading")});
        rig.engine.stopWatching();
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        writeFile(path, QByteArray(100000, 'i'));
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine.currentFileStable(), 3000);
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("awaitingChoice slow.iso"));
        QTRY_VERIFY(rig.engine.preFlightBackups().contains(path));
    }

    void fullQueueLeavesTheNextFileInTheInbox()
    {
        EngineRig rig(true);
        LogCapture log;
        setInboxes({rig.inbox});
        rig.engine.setIsVisible(true);
        rig.engine.setCurrentState(BannerState::processing{});
        rig.engine.enqueue(rig.files(QStringLiteral("w"), 100), std::nullopt, true, SortRequestOrigin::backgroundArrival);
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        writeFile(rig.inbox + QStringLiteral("/extra.txt"));
        QTRY_VERIFY(log.contains(QStringLiteral("QUEUE CAP HIT — leaving file in the inbox (queue at 100, max 100)")));
        QCOMPARE(rig.engine.arrivalQueue().size(), 100);
        QVERIFY(!rig.engine.isKnown(DetectedFile::at(rig.inbox + QStringLiteral("/extra.txt"))));
        QVERIFY(QFile::exists(rig.inbox + QStringLiteral("/extra.txt")));
    }

    void ownWritesAndUndoneFilesAreNotArrivals()
    {
        EngineRig rig(true);
        setInboxes({rig.inbox});
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        InboxWatcher::expectSelfWrite(rig.inbox + QStringLiteral("/moved-in.pdf"));
        writeFile(rig.inbox + QStringLiteral("/moved-in.pdf"));
        rig.engine.ignoreFileInWatchers(rig.inbox + QStringLiteral("/restored.pdf"));
        syncWatchers(rig.engine);
        writeFile(rig.inbox + QStringLiteral("/restored.pdf"));
        writeFile(rig.inbox + QStringLiteral("/real.pdf"));
        QTRY_COMPARE(rig.flow.calls.size(), 1);
        QTest::qWait(200);
        QCOMPARE(rig.flow.calls.size(), 1);
        QVERIFY(rig.flow.calls.first().startsWith(QLatin1String("appeared real.pdf")));
    }
};

QTEST_GUILESS_MAIN(TestArrivalWatching)
#include "tst_arrivalwatching.moc"
