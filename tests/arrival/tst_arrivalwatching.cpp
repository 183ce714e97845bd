// The engine watching real inboxes end to end: what reaches the banner, the
// queue and the group, under pause, restarts and the queue's cap.

#include "EngineTestAccess.h"
#include "EngineFixture.h"

#include "support/LogCapture.h"

#include "core/SelfWrites.h"
#include "core/Json.h"
#include "core/FileOps.h"
#include "arrival/InboxWatchStatus.h"
#include "files/ApprovedPath.h"
#include "files/VaultManager.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>

#include <cstdio>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

// Runs a NotificationEngine inside an EngineRig against real folders and compares what the rig
// recorded: calls to the flow, banners shown, the queue, the group and the log. A typical test
// sets the inbox list, starts watching, calls syncWatchers and then writes files, so that the
// watchers are brought up to date before the event under test. syncWatchers reaches just the
// watchers that exist at that moment, so a test that restarts them calls it again. Results come
// later through the event loop, hence the QTRY checks. A check that nothing happened counts only
// after some positive sign, such as a log line or another file's arrival, shows that the engine
// got that far.
void syncWatchers(NotificationEngine &engine)
{
    for (const auto &w : engine.services().watchers())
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
        // The same folder is listed twice on purpose: the list is not reduced to distinct folders,
        // so three entries give three watchers.
        setInboxes({QStringLiteral("~/Downloads"), second, second});
        rig.engine.startWatching();
        // Starting again while already watching must add nothing: the count below stays at 3, not
        // 6.
        rig.engine.startWatching();
        QCOMPARE(rig.engine.services().watchers().size(), 3);
        // The first entry was given as ~/Downloads, so this also checks that the tilde is resolved
        // to the rig's real inbox path.
        QCOMPARE(rig.engine.services().watchers().first()->directory(), rig.inbox);
        syncWatchers(rig.engine);
        writeFile(second + QStringLiteral("/twice.txt"));
        QTRY_COMPARE(rig.flow.calls.size(), 2); // two watchers of one folder: announced by each
        // A watcher's own arrival carries stable=0 and user=0: it is announced before the file has
        // settled, and nobody asked for it.
        QVERIFY(rig.flow.calls.first().startsWith(QLatin1String("appeared twice.txt skip=0 stable=0 force=0 user=0")));

        // The emptied list is applied by the stop and start that follow, which must leave no
        // watcher of the earlier list behind.
        setInboxes({});
        rig.engine.stopWatching();
        rig.engine.startWatching();
        QVERIFY(rig.engine.services().watchers().isEmpty());
    }

    // Inboxes as people have them: a folder, Downloads moved elsewhere and
    // linked, a link to nothing, a file, a folder still to be made, a link
    // whose folder the gate refuses. Each is watched where it leads and a
    // new file there arrives, or the status says why it is not watched.
    void inboxWatchStatusSaysWhy_data()
    {
        // A keyword that the test body turns into a state on disk; the second column is compared
        // word for word with the status.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("why"); // "" when watched
        QTest::newRow("a folder") << "folder" << "";
        QTest::newRow("a link to a folder, approved") << "link approved" << "";
        QTest::newRow("a link to a folder, not approved")
            << "link" << "it is a link to a folder outside the folders Quimo may use";
        QTest::newRow("a link to nothing") << "dangling" << "it is a link to a folder that is missing";
        QTest::newRow("a file") << "file" << "it is not a folder";
        QTest::newRow("missing, then made") << "missing" << "the folder is missing";
    }
    void inboxWatchStatusSaysWhy()
    {
        QFETCH(QString, setup);
        QFETCH(QString, why);
        EngineRig rig(true);
        const QString elsewhere = rig.home.home() + QStringLiteral("/Disk/Downloads");
        // The rig's inbox has to go first, since each row puts its own thing at that path and
        // symlink() fails where something already exists.
        QVERIFY(QDir(rig.inbox).removeRecursively());
        QDir().mkpath(elsewhere);
        // symlink() does not ask whether its target exists, which the row with the link to nothing
        // depends on. Both paths are turned into the file system's own bytes first.
        const auto link = [&](const QString &target) {
            return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(rig.inbox).constData()) == 0;
        };
        // For "missing" the left side of the || is already true, so mkpath is not run and the path
        // stays empty; for "folder" it is run and must succeed.
        if (setup == "folder" || setup == "missing")
            QVERIFY(setup == "missing" || QDir().mkpath(rig.inbox));
        else if (setup == "file")
            writeFile(rig.inbox);
        else if (setup == "dangling")
            QVERIFY(link(rig.home.home() + QStringLiteral("/Disk/Gone")));
        else
            QVERIFY(link(elsewhere));
        // This grant is the one difference between the two rows that link to an existing folder.
        // It has to be recorded before watching starts, because the status is judged from then on.
        if (setup == "link approved")
            ApprovedPath::recordGrant(rig.inbox, UserDefaults::standard()); // as the inbox step's pick does
        setInboxes({QStringLiteral("~/Downloads")});
        QSignalSpy told(&rig.engine.watchStatus(), &InboxWatchStatus::changed);
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        InboxWatchStatus &status = rig.engine.watchStatus();
        // An empty answer means watched, so one comparison serves both kinds of row. The question
        // is put with the inbox as it is written in the list, not with the path it leads to.
        QTRY_COMPARE(status.whyNotWatched(QStringLiteral("~/Downloads")), why);
        // For the "file" row this gives "Not watching ~/Downloads: it is not a folder"; a row with
        // no reason gives plain "Watching".
        QCOMPARE(status.summary(), why.isEmpty() ? QStringLiteral("Watching") : "Not watching ~/Downloads: " + why);
        // The folder is made while the engine runs, with no restart in between: the watching has
        // to pick it up by itself.
        if (setup == "missing") {
            QVERIFY(QDir().mkpath(rig.inbox));
            QTRY_VERIFY(status.allWatched());
        }
        // Rows whose inbox stays refused (the unapproved link, the link to nothing, the file) end
        // here. The plain folder, the approved link and the folder made late go on to a real
        // arrival.
        if (!status.allWatched())
            return;
        // For a link, the watcher must report the folder it leads to and not the link's own path,
        // so later comparisons of paths use one spelling.
        const QString folder = setup.startsWith(QLatin1String("link")) ? elsewhere : rig.inbox;
        QCOMPARE(rig.engine.services().watchers().first()->directory(), folder);
        // Every road into the inbox (drops, the Dashboard's list) takes the same folder.
        QCOMPARE(NotificationEngine::inboxFolders(), QStringList{folder});
        writeFile(folder + QStringLiteral("/invoice.pdf"));
        QTRY_COMPARE(rig.flow.calls.size(), 1);
        QVERIFY2(rig.flow.calls.first().startsWith(QLatin1String("appeared invoice.pdf")), qPrintable(rig.flow.calls.first()));
    }

    // An inbox the start-up dropped as no personal folder is never watched,
    // and is said with the inboxes that cannot be watched: after the list's
    // own, through every restart of the watchers, until it is no more.
    void droppedInboxIsSaidWithTheUnwatched_data()
    {
        QTest::addColumn<bool>("inboxThere");
        QTest::addColumn<QString>("summary");
        // With the list's inbox watched, /etc is the sole entry to report. In the next row the
        // missing ~/Downloads comes first and /etc is just counted, as "(and 1 more)".
        QTest::newRow("the list's inbox watched") << true << "Not watching /etc: it is not a personal folder";
        QTest::newRow("the list's inbox missing") << false << "Not watching ~/Downloads: the folder is missing (and 1 more)";
    }
    void droppedInboxIsSaidWithTheUnwatched()
    {
        QFETCH(bool, inboxThere);
        QFETCH(QString, summary);
        EngineRig rig(true);
        if (!inboxThere)
            QVERIFY(QDir(rig.inbox).removeRecursively());
        setInboxes({QStringLiteral("~/Downloads")});
        InboxWatchStatus &status = rig.engine.watchStatus();
        QSignalSpy told(&status, &InboxWatchStatus::changed);
        // Set before any watcher exists, so the loop below can show that starting and stopping
        // leaves the dropped list in place.
        status.setDropped({QStringLiteral("/etc")});
        QCOMPARE(told.size(), 1);
        status.setDropped({QStringLiteral("/etc")});
        QCOMPARE(told.size(), 1); // the same list again is no change
        // The first round stops an engine that was not yet watching, the second replaces running
        // watchers; the answers must be the same after both.
        for (int run = 0; run < 2; ++run) {
            rig.engine.stopWatching();
            rig.engine.startWatching();
            syncWatchers(rig.engine);
            // False even in the row where ~/Downloads is watched: a dropped inbox alone is enough
            // to deny that everything is watched.
            QCOMPARE(status.allWatched(), false);
            QCOMPARE(status.whyNotWatched(QStringLiteral("/etc")), QStringLiteral("it is not a personal folder"));
            QTRY_COMPARE(status.summary(), summary);
        }
        // Never a watcher of its own.
        QCOMPARE(rig.engine.services().watchers().size(), qsizetype(1));
        // Clearing the list works at once, without a restart. What is left then depends on
        // ~/Downloads alone, so allWatched() equals inboxThere.
        status.setDropped({});
        QCOMPARE(status.whyNotWatched(QStringLiteral("/etc")), QString());
        QCOMPARE(status.allWatched(), inboxThere);
    }

    void burstOfTwentyBecomesOneGroup()
    {
        EngineRig rig(true);
        // In this mode the banner waits for a choice, so the group stays in place while its
        // members settle and can be examined.
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("wait"));
        // Lies in the inbox before watching starts, so it is no arrival: it must stay out of the
        // group, and the last check wants it unknown to the engine.
        writeFile(rig.inbox + QStringLiteral("/old.txt"));
        setInboxes({rig.inbox});
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        QStringList names;
        for (int i = 1; i <= 20; ++i)
            names << QStringLiteral("photo%1.jpg").arg(i);
        // The files are prepared in a staging folder and moved in together, so that the watcher
        // meets them as one burst and not as twenty separate downloads.
        moveInTogether(*rig.engine.services().watchers().first(), rig.home.home() + QStringLiteral("/staging"), rig.inbox, names);
        QTRY_COMPARE(rig.flow.shown.size(), 1);
        QCOMPARE(rig.engine.group().members().size(), 20);
        // photo2.jpg follows photo1.jpg directly; a plain sort by characters would have put
        // photo10.jpg there.
        QVERIFY(rig.flow.shown.first().startsWith(QLatin1String("groupAwaitingChoice photo1.jpg,photo2.jpg,")));
        // The group is shown before its members have settled, so the count of stable paths climbs
        // to 20 later and gets a longer wait. The backups are awaited after that.
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine.group().stablePaths().size(), 20, 5000);
        QTRY_COMPARE(rig.engine.arrival().preFlightBackups().size(), 20);
        QVERIFY(!rig.engine.isKnown(DetectedFile::at(rig.inbox + QStringLiteral("/old.txt"), S_IFREG)));
    }

    void pausedWatchingAnnouncesNothing()
    {
        EngineRig rig(true);
        setInboxes({rig.inbox});
        // Set before the start, yet the watchers run all the same: pausing holds back the
        // announcement, not the watching.
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        const QString path = writeFile(rig.inbox + QStringLiteral("/quiet.txt"));
        // This is the sign that the paused engine has dealt with the file. Without waiting for it,
        // the two empty checks below would pass before anything had happened.
        QTRY_COMPARE_WITH_TIMEOUT(rig.engine.arrival().seenStablePaths(), QSet<QString>{path}, 3000);
        QVERIFY(rig.flow.calls.isEmpty());
        QVERIFY(rig.engine.queue().arrivalQueue().isEmpty());
        // Unpausing takes effect without a restart. The single call that follows is for loud.txt,
        // so quiet.txt, already noted as seen, is not announced afterwards.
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
        // Created with no bytes, so the banner shows it as downloading; its content comes only
        // after the watchers have been replaced.
        const QString path = writeFile(rig.inbox + QStringLiteral("/slow.iso"), {});
        QTRY_COMPARE(rig.flow.shown, QStringList{QStringLiteral("awaitingChoice slow.iso downloading")});
        // The new watchers find slow.iso already lying in the folder. They must still follow it to
        // its end, although a file present at the start is otherwise no arrival.
        rig.engine.stopWatching();
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        writeFile(path, QByteArray(100000, 'i'));
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine.arrival().currentFileStable(), 3000);
        // The same banner is shown again without "downloading", which is why the last entry is
        // compared and not the number of entries.
        QCOMPARE(rig.flow.shown.last(), QStringLiteral("awaitingChoice slow.iso"));
        QTRY_VERIFY(rig.engine.arrival().preFlightBackups().contains(path));
    }

    void fullQueueKeepsTheNextFileKnown()
    {
        EngineRig rig(true);
        LogCapture log;
        setInboxes({rig.inbox});
        // A visible banner that is processing keeps the files handed over next in the queue, where
        // they can fill it; on a free banner they could be taken up at once.
        testAccess(rig.engine).setIsVisible(true);
        testAccess(rig.engine).setCurrentState(BannerState::processing{});
        // Fills the queue to its cap of 100 before watching starts, so extra.txt is the first file
        // to find no room.
        rig.engine.enqueue(rig.files(QStringLiteral("w"), 100), std::nullopt, true, SortRequestOrigin::backgroundArrival);
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        writeFile(rig.inbox + QStringLiteral("/extra.txt"));
        QTRY_VERIFY(log.contains(QStringLiteral("queue full — 1 file(s) wait beyond it (1 in all)")));
        // The file beyond the cap is counted apart: the queue stays at 100 and the window is told
        // of 1 beyond it. The file stays known to the engine and stays on disk.
        QCOMPARE(rig.engine.queue().arrivalQueue().size(), 100);
        QVERIFY(rig.engine.isKnown(DetectedFile::at(rig.inbox + QStringLiteral("/extra.txt"), S_IFREG)));
        QCOMPARE(rig.window.beyond, 1);
        QVERIFY(QFile::exists(rig.inbox + QStringLiteral("/extra.txt")));
    }

    void ownWritesAndUndoneFilesAreNotArrivals()
    {
        EngineRig rig(true);
        LogCapture log;
        setInboxes({rig.inbox});
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        // The expectation must be registered before the write, or the watcher could see the file
        // first and announce it.
        InboxWatcher::expectSelfWrite(rig.inbox + QStringLiteral("/moved-in.pdf"));
        writeFile(rig.inbox + QStringLiteral("/moved-in.pdf"));
        // The path is handed to the running watchers, and the sync after it lets them take it in
        // before the file appears.
        rig.engine.ignoreFileInWatchers(rig.inbox + QStringLiteral("/restored.pdf"));
        syncWatchers(rig.engine);
        writeFile(rig.inbox + QStringLiteral("/restored.pdf"));
        // An ordinary file written after the two ignored ones; its arrival proves that the watcher
        // is working and not just silent.
        writeFile(rig.inbox + QStringLiteral("/real.pdf"));
        QTRY_COMPARE(rig.flow.calls.size(), 1);
        // The watcher has judged the other two, and let them go.
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: ignoring self-write"))
                    && log.contains(QStringLiteral("[Quimo] InboxWatcher: ignoring undone file")));
        // Counted again because the first count could reach 1 before the other two files were
        // judged. Only after both log lines does 1 mean that they were left out.
        QCOMPARE(rig.flow.calls.size(), 1);
        QVERIFY(rig.flow.calls.first().startsWith(QLatin1String("appeared real.pdf")));
    }

    // ---- handed-over files ----

    // What a drop brings is typed by what it is, not by its name: a folder
    // called "dir.pdf" is no PDF, moved in or dropped where it lies.
    void droppedFileIsMovedIntoTheInboxAndAnnouncedOnce_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<bool>("inInbox");
        QTest::addColumn<QString>("extension");
        // The capitals in the name also check that the extension is given in lower case; for the
        // folder rows it must be empty despite the ".pdf".
        QTest::newRow("a file") << "Invoice.PDF" << false << false << "pdf";
        QTest::newRow("a folder named as a PDF") << "dir.pdf" << true << false << "";
        QTest::newRow("a folder named as a PDF, already in the inbox") << "dir.pdf" << true << true << "";
    }
    void droppedFileIsMovedIntoTheInboxAndAnnouncedOnce()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(bool, inInbox);
        EngineRig rig(true);
        LogCapture log;
        setInboxes({QStringLiteral("~/Downloads")});
        const QString where = inInbox ? rig.inbox : rig.home.home() + QStringLiteral("/Desktop");
        QDir().mkpath(where);
        const QString source = where + u'/' + name;
        if (folder) {
            QVERIFY(QDir().mkpath(source));
            // Gives the folder some content, so that the move deals with a folder that is not
            // empty.
            writeFile(source + QStringLiteral("/page.txt"), "a page");
        } else {
            writeFile(source, "pdf bytes");
        }
        // The watchers have to be running during the drop: the move puts an entry into a watched
        // folder, and that must not lead to a second announcement.
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        rig.engine.handleDroppedURLs({QUrl::fromLocalFile(source)});
        QTRY_COMPARE(rig.flow.calls.size(), 1);
        // Unlike a watcher's arrival, a drop is announced with stable=1 and user=1: it is taken as
        // finished and as asked for by the person.
        QCOMPARE(rig.flow.calls.first(), QStringLiteral("appeared %1 skip=0 stable=1 force=0 user=1").arg(name));
        // Two ways to the type are checked against the same column: the extension kept on the
        // detected file and the one used for sorting.
        QTEST(rig.engine.arrival().lastDetectedFile()->fileExtension, "extension");
        QTEST(sortedExtension(*rig.engine.arrival().lastDetectedFile()), "extension");
        QVERIFY(QFileInfo::exists(rig.inbox + u'/' + name));
        // What already lies in the inbox is announced where it is; the checks on the vanished
        // source, the backup and the self-write apply only to a real move.
        if (inInbox) {
            QVERIFY(log.contains(QStringLiteral("[Quimo] handleDroppedURLs: file already in inbox")));
            return;
        }
        QVERIFY(!QFileInfo::exists(source));
        QVERIFY(log.contains(QStringLiteral("[Quimo] handleDroppedURLs: moved dropped file")));
        // Exactly one entry in the vault: the move made one backup of what was dropped, whether a
        // file or a folder.
        QCOMPARE(QDir(VaultManager::vaultDirectory()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 1);
        QTRY_VERIFY(log.contains(QStringLiteral("[Quimo] InboxWatcher: ignoring self-write")));
        QCOMPARE(rig.flow.calls.size(), 1); // the watcher took it for our own write
    }

    void droppedFilesByPlace()
    {
        EngineRig rig(true);
        LogCapture log;
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("wait"));
        setInboxes({QStringLiteral("~/Downloads")});
        const QString desktop = rig.home.home() + QStringLiteral("/Desktop");
        QDir().mkpath(desktop);
        const QString inInbox = writeFile(rig.inbox + QStringLiteral("/here.txt"));
        QVERIFY(QFile::link(inInbox, desktop + QStringLiteral("/alias.txt")));
        const QString clash = writeFile(desktop + QStringLiteral("/here.txt"), "other");
        const QString a = writeFile(desktop + QStringLiteral("/a.txt"));
        // Six URLs make a group of two. alias.txt and here.txt lead to one inbox file and are
        // announced once, a.txt is given twice and joins once, the clashing here.txt stays on the
        // desktop, and the inbox itself is not taken.
        rig.engine.handleDroppedURLs({QUrl::fromLocalFile(desktop + QStringLiteral("/alias.txt")), QUrl::fromLocalFile(inInbox),
                                      QUrl::fromLocalFile(clash), QUrl::fromLocalFile(a), QUrl::fromLocalFile(a),
                                      QUrl::fromLocalFile(rig.inbox)});
        QTRY_COMPARE(rig.flow.shown.size(), 1);
        // The link names the inbox file: it is announced under the dropped
        // name, once; the clash stays where it was.
        QCOMPARE(rig.flow.shown.first(), QStringLiteral("groupAwaitingChoice alias.txt,a.txt"));
        QCOMPARE(rig.engine.group().stablePaths().size(), 2);
        // Origins are kept under the path that was dropped, here the link on the desktop, not
        // under the path of the inbox file it leads to.
        QCOMPARE(rig.engine.group().origins().value(desktop + QStringLiteral("/alias.txt")), SortRequestOrigin::userRequest);
        QVERIFY(QFile::exists(clash));
        QCOMPARE(log.count(QStringLiteral("[Quimo] handleDroppedURLs: file already in inbox")), 2);
        QCOMPARE(log.count(QStringLiteral("[Quimo] handleDroppedURLs: collision at destination, skipping drop")), 2);
        QVERIFY(QDir(rig.inbox).exists()); // the inbox itself is not "in the inbox" and cannot move into itself
    }

    // A drop from another file system whose original cannot be removed once
    // it is copied (here: immutable, which even root cannot unlink)
    // leaves everything as it was: no copy in the inbox, no backup, no
    // arrival, and the person is told the file was not taken.
    void dropThatCannotRemoveItsOriginalChangesNothing()
    {
        EngineRig rig(true);
        LogCapture log;
        setInboxes({QStringLiteral("~/Downloads")});
        rig.engine.startWatching();
        syncWatchers(rig.engine);
        const QString desktop = rig.home.home() + QStringLiteral("/Desktop");
        QDir().mkpath(desktop);
        const QString source = writeFile(desktop + QStringLiteral("/notes.txt"), "the notes");
        // Copied by value into the lambda below, which is itself copied into the scope guard, so
        // neither depends on the other's lifetime.
        const QByteArray native = QFile::encodeName(source);
        // Returns true only if every step worked. The file is opened for reading because an
        // immutable file refuses to be opened for writing, and the flag must also be cleared again
        // through this function.
        auto immutable = [native](bool on) {
            const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
            int flags = 0;
            // The present flags are read first and only the immutable bit is changed, so the
            // file's other flags are written back as they were.
            const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0
                && ::ioctl(fd, FS_IOC_SETFLAGS, &(flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL)) == 0;
            if (fd >= 0)
                ::close(fd);
            return done;
        };
        // Tries the flag on and off before anything else is altered, so a skipped run leaves
        // neither a replaced rename function nor an immutable file.
        if (!immutable(true) || !immutable(false))
            QSKIP("files cannot be made immutable here (needs root and a file system that has the flag)");
        // Held by a shared pointer so that all copies of the rename function see one flag, and it
        // lives as long as any of them.
        auto crossed = std::make_shared<bool>(false);
        FileOps::setRenameFunctionForTesting([crossed](const char *from, const char *to, unsigned flags) {
            // exchange() returns the old value: the first call gets false, sets the flag and fails
            // with EXDEV, as a rename across disks does. Later calls get true and do the real
            // rename.
            if (!std::exchange(*crossed, true)) {
                errno = EXDEV; // the desktop is on another disk
                return -1;
            }
            // The flags are passed on unchanged, so later renames keep whatever conditions the
            // caller asked for, such as not replacing an existing file.
            return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
        });
        // A failing QVERIFY returns from the function, so the clean-up cannot wait for the last
        // line. The guard is destroyed before the rig, which means the real rename is back and the
        // file can be removed when the rig goes.
        const auto restore = qScopeGuard([immutable] {
            FileOps::setRenameFunctionForTesting(nullptr);
            immutable(false);
        });
        QVERIFY(immutable(true));
        QSignalSpy notTaken(&rig.engine, &NotificationEngine::handedOverNotTaken);
        rig.engine.handleDroppedURLs({QUrl::fromLocalFile(source)});
        // Said on the drop's return when its worker was done before the
        // drop's own turn awaited it: waiting for a further signal would
        // miss it.
        QTRY_VERIFY_WITH_TIMEOUT(!notTaken.isEmpty(), 10000);
        // The signal carries two lists, the names and the reasons; one file left out gives one
        // entry in each.
        QCOMPARE(notTaken.first().first().toStringList(), QStringList{QStringLiteral("notes.txt")});
        QCOMPARE(notTaken.first().at(1).toStringList().size(), 1);
        QVERIFY(!notTaken.first().at(1).toStringList().first().isEmpty());
        QVERIFY(log.contains(QStringLiteral("[Quimo] handleDroppedURLs: MOVE FAILED")));
        QVERIFY(immutable(false));
        QFile original(source);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QCOMPARE(original.readAll(), QByteArray("the notes"));
        // Hidden entries are counted too, so a half-made copy under a dot name would also fail
        // this check.
        QVERIFY(QDir(rig.inbox).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
        QVERIFY(QDir(VaultManager::vaultDirectory()).isEmpty(QDir::Files));
        // The watcher saw the copy come and go before this download: only
        // the download arrives.
        writeFile(rig.inbox + QStringLiteral("/later.txt"));
        QTRY_COMPARE(rig.flow.calls.size(), 1);
        QVERIFY(rig.flow.calls.first().startsWith(QLatin1String("appeared later.txt")));
    }

    void dropWithNoInboxIsIgnored()
    {
        EngineRig rig(true);
        LogCapture log;
        setInboxes({});
        const QString a = writeFile(rig.home.home() + QStringLiteral("/a.txt"));
        const QString b = writeFile(rig.home.home() + QStringLiteral("/b.txt"));
        rig.engine.handleDroppedURLs({QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)});
        // Two files give two lines: each dropped file is reported by itself, not the drop as a
        // whole.
        QTRY_COMPARE(log.count(QStringLiteral("[Quimo] handleDroppedURLs: no inbox configured; drop ignored")), 2);
        // Gives a late announcement time to turn up before the check that there was none. No
        // watcher was started here, so a call could come only from the drop.
        QTest::qWait(50);
        QVERIFY(rig.flow.calls.isEmpty());
        QVERIFY(QFile::exists(a) && QFile::exists(b));
    }

    // A handed-over file the door leaves where it was is logged and said with
    // why, in the person's words: it never ends in silence.
    void filesLeftOutAreSaidWithWhy_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("temporary folder beside the home") << "tmp" << "Quimo doesn’t take files from that folder";
        QTest::newRow("name already in the inbox") << "clash" << "a file of the same name is already in your inbox";
        QTest::newRow("no inbox") << "no inbox" << "no inbox folder is set";
    }
    void filesLeftOutAreSaidWithWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        EngineRig rig(true);
        LogCapture log;
        setInboxes(kind == "no inbox" ? QStringList() : QStringList{rig.inbox});
        // The X's are replaced to make a unique name, and the folder is deleted with the object.
        // It lies beside the rig's home and not inside it.
        QTemporaryDir beside(QDir::tempPath() + QStringLiteral("/drop-XXXXXX"));
        QString source = rig.home.home() + QStringLiteral("/Desktop/control.txt");
        // This row is about a folder that shares the temporary directory with the home; if the
        // home lies elsewhere, that situation does not exist and the row is skipped.
        if (kind == "tmp") {
            if (!rig.home.home().startsWith(QDir::tempPath() + u'/'))
                QSKIP("the test's home is not inside the temporary folder");
            source = beside.path() + QStringLiteral("/shared/control.txt");
        }
        QDir().mkpath(QFileInfo(source).path());
        writeFile(source, "mine");
        if (kind == "clash") {
            QDir().mkpath(rig.inbox);
            // The two files differ in content, so reading "mine" at the end shows that the source
            // was kept as it was.
            writeFile(rig.inbox + QStringLiteral("/control.txt"), "theirs");
        }
        QSignalSpy notTaken(&rig.engine, &NotificationEngine::handedOverNotTaken);
        rig.engine.handleDroppedURLs({QUrl::fromLocalFile(source)});
        // Said on the drop's return when its worker was done before the
        // drop's own turn awaited it: waiting for a further signal would
        // miss it.
        QTRY_VERIFY_WITH_TIMEOUT(!notTaken.isEmpty(), 10000);
        QCOMPARE(notTaken.first().at(0).toStringList(), QStringList{QStringLiteral("control.txt")});
        // The reason stands at the same position as the name in the other list and is compared
        // word for word, as it is meant for the person to read.
        QCOMPARE(notTaken.first().at(1).toStringList(), QStringList{reason});
        QVERIFY(log.contains(QStringLiteral("[Quimo] handleDroppedURLs: not taken in: ")));
        QVERIFY(rig.flow.calls.isEmpty());
        QFile kept(source);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("mine"));
    }

    void droppedFileWaitsBehindABusyBanner()
    {
        EngineRig rig(true);
        setInboxes({rig.inbox});
        // The banner is made busy before the drop, so the file must go to the queue and not onto
        // the banner.
        testAccess(rig.engine).setIsVisible(true);
        testAccess(rig.engine).setCurrentState(BannerState::processing{});
        rig.engine.handleDroppedURLs({QUrl::fromLocalFile(writeFile(rig.home.home() + QStringLiteral("/late.txt")))});
        QTRY_COMPARE(rig.engine.queue().arrivalQueue().size(), 1);
        // A queued drop keeps what sets it apart from a watcher's arrival: it counts as finished
        // and as the person's own request.
        QVERIFY(rig.engine.queue().arrivalQueue().first().stable);
        QCOMPARE(rig.engine.queue().arrivalQueue().first().origin, SortRequestOrigin::userRequest);
    }

    // ---- a screen's request ----

    void screenRequestTakesTheBannerAndBreaksUpItsGroup()
    {
        EngineRig rig(true);
        LogCapture log;
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.mode"), QStringLiteral("wait"));
        const auto group = rig.files(QStringLiteral("g"), 3);
        // Queued before the group is activated, so it shows where the group's remaining members
        // go: ahead of files that were already waiting.
        rig.engine.enqueue({rig.file(QStringLiteral("waiting.txt"))}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        // The members are given different states so each can be followed: g3 is already stable, g2
        // came from the person, and g1 is the one requested next.
        rig.engine.activateGroup(group, {group[2].path()}, false, {{group[1].path(), SortRequestOrigin::userRequest}});
        rig.engine.handleDetectedFileFromDashboard(group[0]);
        QVERIFY(log.contains(QStringLiteral("[Quimo] NotificationEngine: dashboard sort requested")));
        QCOMPARE(rig.queueNames(), (QStringList{QStringLiteral("g2.txt"), QStringLiteral("g3.txt"), QStringLiteral("waiting.txt")}));
        const auto &q = rig.engine.queue().arrivalQueue();
        // The two members put back share one group ID and so still belong together, while
        // waiting.txt has none.
        QVERIFY(q[0].groupID && q[0].groupID == q[1].groupID && !q[2].groupID);
        QCOMPARE(q[0].origin, SortRequestOrigin::userRequest);
        // Each member keeps its own state through the break-up: q[0] is g2, from the person and
        // not settled; q[1] is g3, settled.
        QVERIFY(q[1].stable && !q[0].stable);
        // skip=1 and user=1 mark the screen's request. It starts with stable=0 even for a file
        // that is complete, so settling and backup are awaited below.
        QVERIFY(rig.flow.calls.last().startsWith(QLatin1String("appeared g1.txt skip=1 stable=0 force=0 user=1")));
        QTRY_VERIFY(rig.engine.arrival().currentFileStable());
        QTRY_VERIFY(rig.engine.arrival().preFlightBackups().contains(group[0].path()));
    }

    // A requested file that is still being written settles only when its
    // size stops changing.
    void screenRequestWaitsForAFileStillWritten()
    {
        EngineRig rig(true);
        const DetectedFile file = rig.file(QStringLiteral("growing.log"));
        // Queued first, so that the request has to take the file out of the queue; otherwise it
        // would wait there and be on the banner as well.
        rig.engine.enqueue({file}, std::nullopt, false, SortRequestOrigin::backgroundArrival);
        rig.engine.handleDetectedFileFromDashboard(file);
        QVERIFY(rig.engine.queue().arrivalQueue().isEmpty());
        // Six additions of 100 bytes, 100 ms apart, keep the size changing for about 600 ms; the
        // file must not count as settled after any of them.
        for (int i = 0; i < 6; ++i) {
            appendTo(file.path(), QByteArray(100, 'x'));
            QTest::qWait(100);
            QVERIFY(!rig.engine.arrival().currentFileStable());
        }
        QTRY_VERIFY_WITH_TIMEOUT(rig.engine.arrival().currentFileStable(), 3000);
    }
};

// Runs the tests with an event loop but without a GUI, so no display is needed; the QTRY checks
// and the signals depend on that loop.
QTEST_GUILESS_MAIN(TestArrivalWatching)
#include "tst_arrivalwatching.moc"
