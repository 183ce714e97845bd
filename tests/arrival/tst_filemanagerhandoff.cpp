// The file-manager hand-off as the engine receives it: the doorbell on the
// session bus, the spaced reads of the hand-off file, the request held until
// the user answers, and the confirmed files taken in through the drop door.

#include "EngineTestAccess.h"
#include "EngineFixture.h"

#include "support/LogCapture.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/Json.h"
#include "files/VaultManager.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QScopeGuard>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <fcntl.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;
using namespace std::chrono_literals;

namespace {

QString placeFile(const QString &path, const QByteArray &bytes = "content")
{
    QDir().mkpath(QFileInfo(path).path());
    return writeFile(path, bytes);
}

// Writes the hand-off file the way the sender does: a compact JSON array.
void writeHandoff(const QStringList &paths)
{
    const QString file = NotificationEngine::fileManagerHandoffFile();
    QDir().mkpath(QFileInfo(file).path());
    writeFile(file, jsonStringArray(paths));
}

bool handoffWaiting()
{
    return QFileInfo::exists(NotificationEngine::fileManagerHandoffFile());
}

// Rings the doorbell from a connection of its own, as the sender does.
void ringDoorbell()
{
    QDBusConnection sender = QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("doorbell-sender"));
    QVERIFY(sender.isConnected());
    QVERIFY(sender.send(QDBusMessage::createSignal(NotificationEngine::kDoorbellObjectPath,
                                                   NotificationEngine::kDoorbellInterface,
                                                   NotificationEngine::kDoorbellMember)));
}

} // namespace

class TestFileManagerHandoff : public QObject
{
    Q_OBJECT
private slots:
    // A hand-off written before watching started is read at once, shown for
    // confirmation with nothing moved, and once confirmed backed up, moved
    // into the first inbox and announced as the user's own request.
    void handoffPresentAtStartWaitsForConfirmation()
    {
        EngineRig rig;
        LogCapture log;
        setInboxes({QStringLiteral("~/Downloads")});
        const QString report = placeFile(rig.home.home() + QStringLiteral("/Documents/Report.pdf"), "pdf bytes");
        const QString notes = placeFile(rig.home.home() + QStringLiteral("/Desktop/notes.txt"));
        writeHandoff({report, notes});
        QSignalSpy activations(&rig.engine, &NotificationEngine::activationRequested);

        rig.engine.startWatching();
        QTRY_VERIFY(rig.engine.handoff().pendingFileManagerSortRequest());
        QCOMPARE(rig.engine.handoff().pendingFileManagerSortRequest()->paths, (QStringList{report, notes}));
        QCOMPARE(activations.size(), 1);
        QVERIFY(!handoffWaiting());
        QVERIFY(!rig.engine.handoff().readingFileManagerRequest());
        QVERIFY(!rig.engine.handoff().fileManagerDrainRequested());
        QVERIFY(!rig.engine.handoff().fileManagerDrainTask());
        QVERIFY(QFile::exists(report));
        QVERIFY(rig.flow.calls.isEmpty());

        rig.engine.confirmFileManagerSortRequest();
        QVERIFY(!rig.engine.handoff().pendingFileManagerSortRequest());
        QVERIFY(!rig.engine.handoff().fileManagerRequestError());
        QTRY_COMPARE(rig.engine.group().members().size(), 2);
        QCOMPARE(rig.engine.group().members().at(0).path(), rig.inbox + QStringLiteral("/Report.pdf"));
        QCOMPARE(rig.engine.group().members().at(1).path(), rig.inbox + QStringLiteral("/notes.txt"));
        QCOMPARE(rig.engine.group().stablePaths().size(), 2);
        for (const SortRequestOrigin origin : rig.engine.group().origins())
            QCOMPARE(origin, SortRequestOrigin::userRequest);
        QVERIFY(!QFile::exists(report));
        QVERIFY(!QFile::exists(notes));
        QVERIFY(QFile::exists(rig.inbox + QStringLiteral("/Report.pdf")));
        QVERIFY(QFile::exists(rig.inbox + QStringLiteral("/notes.txt")));
        QCOMPARE(QDir(VaultManager::vaultDirectory()).entryList(QDir::Files).size(), 2);
        QCOMPARE(log.count(QStringLiteral("[Quimo] handleDroppedURLs: moved dropped file")), 2);
        // Nothing on the hand-off road itself writes a line.
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(report) && !line.contains(notes), qPrintable(line));
    }

    // Rung over the session bus and confirmed, a hand-off takes in what is at
    // the name by then, typed by what it is: a folder put in place of the
    // confirmed file once the sheet was answered is no PDF.
    void confirmedFilesAreTypedByWhatIsTakenIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<QString>("extension");
        QTest::newRow("a file") << "Report.PDF" << false << "pdf";
        QTest::newRow("a folder put in its place once confirmed") << "dir.pdf" << true << "";
    }
    void confirmedFilesAreTypedByWhatIsTakenIn()
    {
        QFETCH(QString, name);
        QFETCH(bool, swapped);
        EngineRig rig;
        setInboxes({QStringLiteral("~/Downloads")});
        const QString documents = rig.home.home() + QStringLiteral("/Documents/");
        const QString file = placeFile(documents + name, "pdf bytes");
        rig.engine.startWatching();
        QTRY_VERIFY(!rig.engine.handoff().readingFileManagerRequest()); // the first read, which finds nothing
        writeHandoff({file});
        ringDoorbell();
        QTRY_VERIFY(rig.engine.handoff().fileManagerDrainTask());
        rig.clock.advance(1s);
        QTRY_VERIFY(rig.engine.handoff().pendingFileManagerSortRequest());

        // The swap happens just before the move into the inbox.
        const QByteArray moved = '/' + QFile::encodeName(name);
        auto done = std::make_shared<bool>(!swapped);
        FileOps::setRenameFunctionForTesting([=](const char *from, const char *to, unsigned flags) {
            if (!*done && QByteArray(from).endsWith(moved)) {
                *done = true;
                if (!QFile::rename(file, documents + QStringLiteral("was.pdf")) || !QDir().mkpath(file))
                    qFatal("cannot put a folder in the file's place");
                writeFile(file + QStringLiteral("/page.txt"), "a page");
            }
            return int(::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, flags));
        });
        const auto restore = qScopeGuard([] { FileOps::setRenameFunctionForTesting(nullptr); });
        rig.engine.confirmFileManagerSortRequest();
        QTRY_COMPARE(rig.flow.calls.size(), 1);
        QVERIFY(*done);
        QCOMPARE(rig.flow.calls.first(), QStringLiteral("appeared %1 skip=0 stable=1 force=0 user=1").arg(name));
        QCOMPARE(QFileInfo(rig.inbox + u'/' + name).isDir(), swapped);
        QTEST(rig.engine.arrival().lastDetectedFile()->fileExtension, "extension");
    }

    // A request holding one protected or unusable path is refused whole as
    // it is read, and again at confirmation (for a file that changed
    // meanwhile): the hand-off's text shows, then why, the request stays,
    // nothing moves.
    void protectedOrUnusablePathRefusesTheRequest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        const QString protectedFolder = QStringLiteral("A file is inside a protected folder.");
        const QString notRegular = QStringLiteral("A file is a folder, a link or another kind of entry, not a regular file.");
        QTest::newRow("key folder") << "ssh" << protectedFolder;
        QTest::newRow("settings folder") << "config" << protectedFolder;
        QTest::newRow("shell start-up file") << "bashrc" << protectedFolder;
        QTest::newRow("vault") << "vault" << protectedFolder;
        QTest::newRow("our data folder") << "data" << protectedFolder;
        QTest::newRow("symbolic link") << "link" << notRegular;
        QTest::newRow("folder") << "folder" << notRegular;
        QTest::newRow("pipe") << "fifo" << notRegular;
        QTest::newRow("gone since the read") << "gone" << QStringLiteral("A file is no longer there.");
        // The system's temporary folder beside a home that lies inside it (as
        // a test's or a guest's home does): the sheet's own list lets it
        // through, the access gate the drop door takes it by does not.
        QTest::newRow("temporary folder beside the home") << "tmp" << QStringLiteral("A file is in a folder Quimo doesn’t take files from.");
    }
    void protectedOrUnusablePathRefusesTheRequest()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        EngineRig rig;
        setInboxes({QStringLiteral("~/Downloads")});
        const QString h = rig.home.home();
        const QString fine = placeFile(h + QStringLiteral("/Documents/fine.txt"));
        QString bad;
        QTemporaryDir beside(QDir::tempPath() + QStringLiteral("/handoff-XXXXXX"));
        if (kind == "tmp") {
            if (!h.startsWith(QDir::tempPath() + u'/'))
                QSKIP("the test's home is not inside the temporary folder");
            bad = placeFile(beside.path() + QStringLiteral("/shared/control.txt"));
        } else if (kind == "ssh")
            bad = placeFile(h + QStringLiteral("/.ssh/notes.txt"));
        else if (kind == "config")
            bad = placeFile(h + QStringLiteral("/.config/tool/list.txt"));
        else if (kind == "bashrc")
            bad = placeFile(h + QStringLiteral("/.bashrc"));
        else if (kind == "vault")
            bad = placeFile(VaultManager::vaultDirectory() + QStringLiteral("/kept.txt"));
        else if (kind == "data")
            bad = placeFile(AppPaths::dataDir() + QStringLiteral("/own.txt"));
        else if (kind == "link") {
            bad = h + QStringLiteral("/Documents/alias.txt");
            QVERIFY(QFile::link(fine, bad));
        } else if (kind == "folder") {
            bad = h + QStringLiteral("/Documents/Folder");
            QDir().mkpath(bad);
        } else if (kind == "fifo") {
            bad = h + QStringLiteral("/Documents/pipe");
            QCOMPARE(::mkfifo(QFile::encodeName(bad).constData(), 0600), 0);
        } else {
            bad = placeFile(h + QStringLiteral("/Documents/soon-gone.txt"));
        }
        writeHandoff({fine, bad});
        rig.engine.startWatching();
        QTRY_VERIFY(rig.engine.handoff().pendingFileManagerSortRequest());
        if (kind == "gone") {
            QVERIFY(!rig.engine.handoff().fileManagerRequestError());
            QVERIFY(QFile::remove(bad));
        } else {
            QCOMPARE(rig.engine.handoff().refusals(), (QStringList{QString(), reason}));
        }

        rig.engine.confirmFileManagerSortRequest();
        QVERIFY(rig.engine.handoff().pendingFileManagerSortRequest());
        // The whole request is refused, and each file judged: the good one
        // passes, the bad one carries its own reason.
        QCOMPARE(*rig.engine.handoff().fileManagerRequestError(),
                 QStringLiteral("One or more files are unavailable or protected. Choose regular files in your file manager and try again."));
        QCOMPARE(rig.engine.handoff().refusals(), (QStringList{QString(), reason}));
        QTest::qWait(50);
        QVERIFY(rig.flow.calls.isEmpty());
        QVERIFY(QFile::exists(fine));
        QVERIFY(QDir(rig.inbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());

        // Closing the sheet drops the request and its text; the files stay.
        QSignalSpy changes(&rig.engine, &NotificationEngine::changed);
        rig.engine.cancelFileManagerSortRequest();
        QVERIFY(!rig.engine.handoff().pendingFileManagerSortRequest());
        QVERIFY(!rig.engine.handoff().fileManagerRequestError());
        QVERIFY(QFile::exists(fine));
        QVERIFY(rig.flow.calls.isEmpty());
    }

    // A real file whose name holds a line break or a direction control is
    // never dropped unseen: the sheet opens with the request already refused
    // by its own text, confirming changes nothing, and nothing moves.
    void nameWithControlsIsShownRefused_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("line break") << QStringLiteral("two\nlines.txt") << QStringLiteral("A file's name holds a line break.");
        QTest::newRow("right-to-left override") << QStringLiteral("invoice\u202Efdp.exe")
                                                << QStringLiteral("A file's name holds a direction control character.");
        QTest::newRow("isolate") << QStringLiteral("a\u2067b.txt") << QStringLiteral("A file's name holds a direction control character.");
        QTest::newRow("escape") << QStringLiteral("a\x1B[31mb.txt") << QStringLiteral("A file's name holds a control character.");
    }
    void nameWithControlsIsShownRefused()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        const std::optional<QString> refusal = NotificationEngine::kFileManagerRequestRefused;
        const QStringList refusals{QString(), reason};
        EngineRig rig;
        LogCapture log;
        setInboxes({QStringLiteral("~/Downloads")});
        const QString fine = placeFile(rig.home.home() + QStringLiteral("/Documents/fine.txt"));
        const QString hostile = placeFile(rig.home.home() + QStringLiteral("/Documents/") + name);
        writeHandoff({fine, hostile});
        QSignalSpy activations(&rig.engine, &NotificationEngine::activationRequested);

        rig.engine.startWatching();
        QTRY_VERIFY(rig.engine.handoff().pendingFileManagerSortRequest());
        QCOMPARE(rig.engine.handoff().pendingFileManagerSortRequest()->paths, (QStringList{fine, hostile}));
        QCOMPARE(rig.engine.handoff().fileManagerRequestError(), refusal);
        QCOMPARE(rig.engine.handoff().refusals(), refusals);
        QCOMPARE(activations.size(), 1);
        QVERIFY(!handoffWaiting());
        // The log gives the sheet's own reason.
        QVERIFY(log.contains(QStringLiteral("file-manager hand-off: 2 file(s) refused: ") + reason));

        rig.engine.confirmFileManagerSortRequest();
        QVERIFY(rig.engine.handoff().pendingFileManagerSortRequest());
        QCOMPARE(rig.engine.handoff().fileManagerRequestError(), refusal);
        QCOMPARE(rig.engine.handoff().refusals(), refusals);
        QVERIFY(rig.flow.calls.isEmpty());
        QVERIFY(QFile::exists(fine) && QFile::exists(hostile));
        QVERIFY(QDir(rig.inbox).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
        for (const QString &line : log.lines())
            QVERIFY2(!line.contains(QStringLiteral("Documents/")), qPrintable(line));

        rig.engine.cancelFileManagerSortRequest();
        QVERIFY(!rig.engine.handoff().pendingFileManagerSortRequest());
        QVERIFY(!rig.engine.handoff().fileManagerRequestError());
    }

    // Doorbells while the sheet is up only raise the flag; closing the sheet
    // reads the next hand-off, never less than a second after the last read
    // started, and a burst of doorbells during the wait gives one read.
    void doorbellsAreServedAfterTheSheetClosesAndReadsAreSpaced()
    {
        EngineRig rig;
        setInboxes({QStringLiteral("~/Downloads")});
        const QString first = placeFile(rig.home.home() + QStringLiteral("/Documents/first.txt"));
        const QString second = placeFile(rig.home.home() + QStringLiteral("/Documents/second.txt"));
        writeHandoff({first});
        rig.engine.startWatching();
        QTRY_VERIFY(rig.engine.handoff().pendingFileManagerSortRequest());
        const QUuid firstId = rig.engine.handoff().pendingFileManagerSortRequest()->id;

        writeHandoff({second});
        ringDoorbell();
        QTRY_VERIFY(rig.engine.handoff().fileManagerDrainRequested());
        QVERIFY(!rig.engine.handoff().fileManagerDrainTask());
        QTest::qWait(50);
        QVERIFY(handoffWaiting());
        QCOMPARE(rig.engine.handoff().pendingFileManagerSortRequest()->id, firstId);

        rig.engine.cancelFileManagerSortRequest();
        QVERIFY(rig.engine.handoff().fileManagerDrainTask()); // waits out the rest of the second
        for (int i = 0; i < 5; ++i)
            ringDoorbell();
        QTRY_VERIFY(rig.engine.handoff().fileManagerDrainRequested());
        QTest::qWait(50);
        QVERIFY(handoffWaiting());
        rig.clock.advance(1s);
        QTRY_VERIFY(rig.engine.handoff().pendingFileManagerSortRequest());
        QCOMPARE(rig.engine.handoff().pendingFileManagerSortRequest()->paths, QStringList{second});
        QVERIFY(!handoffWaiting());
        QVERIFY(!rig.engine.handoff().fileManagerDrainRequested());

        // The burst was served by that one read: a later file waits for its own doorbell.
        rig.engine.cancelFileManagerSortRequest();
        QVERIFY(!rig.engine.handoff().fileManagerDrainTask());
        writeHandoff({first});
        rig.clock.advance(2s);
        QTest::qWait(50);
        QVERIFY(handoffWaiting());
        QVERIFY(!rig.engine.handoff().pendingFileManagerSortRequest());
    }

    // A bad hand-off shows nothing and is gone; a wall clock set back after a
    // read delays the next read by one second, not by the difference.
    void badHandoffVanishesAndASetBackClockWaitsOneSecond()
    {
        EngineRig rig;
        setInboxes({QStringLiteral("~/Downloads")});
        QStringList tooMany;
        for (int i = 0; i < 101; ++i)
            tooMany << placeFile(rig.home.home() + QStringLiteral("/Documents/f%1.txt").arg(i));
        writeHandoff(tooMany);
        QSignalSpy activations(&rig.engine, &NotificationEngine::activationRequested);
        rig.engine.startWatching();
        QTRY_VERIFY(!handoffWaiting());
        QTRY_VERIFY(!rig.engine.handoff().readingFileManagerRequest());
        QVERIFY(!rig.engine.handoff().pendingFileManagerSortRequest());
        QCOMPARE(activations.size(), 0);
        QVERIFY(rig.engine.handoff().lastFileManagerRequestRead() > NotificationEngine::distantPast());

        testAccess(rig.engine).setLastFileManagerRequestRead(QDateTime::currentDateTimeUtc().addSecs(3600));
        writeHandoff({tooMany.first()});
        ringDoorbell();
        QTRY_VERIFY(rig.engine.handoff().fileManagerDrainTask());
        rig.clock.advance(999ms);
        QTest::qWait(50);
        QVERIFY(handoffWaiting());
        rig.clock.advance(1ms);
        QTRY_VERIFY(rig.engine.handoff().pendingFileManagerSortRequest());
        QCOMPARE(activations.size(), 1);
    }

    // The engine going away while a drain waits ends the drain untouched:
    // the hand-off stays for the next engine to read.
    void drainEndsWithTheEngine()
    {
        EngineRig rig;
        setInboxes({QStringLiteral("~/Downloads")});
        writeHandoff({placeFile(rig.home.home() + QStringLiteral("/Documents/a.txt"))});
        auto engine = std::make_unique<NotificationEngine>(&rig.clock);
        testAccess(*engine).setLastFileManagerRequestRead(QDateTime::currentDateTimeUtc());
        engine->startWatching();
        QVERIFY(engine->handoff().fileManagerDrainTask());
        engine.reset();
        rig.clock.advance(2s);
        QTest::qWait(50);
        QVERIFY(handoffWaiting());
    }
};

QTEST_GUILESS_MAIN(TestFileManagerHandoff)
#include "tst_filemanagerhandoff.moc"
