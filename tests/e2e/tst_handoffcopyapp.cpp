// A set-user-ID program of another user, left on another disk under a
// harmless name and handed to the real program from the file manager: it is
// copied into ~/Downloads (another file system, so the move copies), then
// trashed from the dashboard's inbox card and brought back from the vault by
// the History screen's Undo. Every copy on the way is the person's own, and
// none keeps the set-user-ID bit. The sheet's Sort files, the card's Move to
// Trash, the History line and its Undo are clicked with the pointer on what
// the accessibility bus finds. A file handed over from a folder of the
// person's own comes back there with History's Undo. One the inbox cannot
// take is said on the window with why. A file outside the
// approved folders sent to be asked about over the session bus is refused
// to the caller and shown refused in the window; one inside them, swapped
// for a link before Send is clicked, is not sent.

#include "AccessibilityBus.h"
#include "MainRoadBed.h"
#include "XPointer.h"

#include "core/UserDefaults.h"
#include "files/FileManagerServiceHandler.h"
#include "files/FileManagerSortRequest.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

std::optional<unsigned> modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return unsigned(st.st_mode & 07777);
}

} // namespace

class TestHandoffCopyApp : public QObject
{
    Q_OBJECT

    // `quimo FILE` hands the file over as the file manager does; the sheet's
    // Sort files moves it into the inbox. The program keeps running.
    static void handOver(MainRoadBed &bed, const QProcessEnvironment &env, const QString &file, const QString &inInbox)
    {
        QVERIFY(bed.startQuimo(env, {file}));
        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Sort files")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(inInbox) && !QFileInfo::exists(file), 20000);
    }

private slots:
    void setIdProgramFromAnotherDiskComesInAndBackWithoutItsBit()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer clicks need a display (run under a virtual X server)");
        if (::geteuid() != 0)
            QSKIP("needs root to give a file to another user and to mount another disk");
        // The other disk, where drives are mounted.
        QTemporaryDir disk(QStringLiteral("/mnt/quimo-e2e-XXXXXX"));
        QVERIFY(disk.isValid());
        const QByteArray mountPoint = QFile::encodeName(disk.path());
        if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=4m,mode=0755") != 0)
            QSKIP("no other file system can be mounted here");
        const auto unmount = qScopeGuard([&] { ::umount2(mountPoint.constData(), MNT_DETACH); });
        const QString program = disk.path() + QStringLiteral("/meeting-notes.pdf");
        {
            QFile file(program);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("#!/bin/sh\ncat \"$@\"\n");
        }
        QCOMPARE(::chown(QFile::encodeName(program).constData(), 65534, 65534), 0);
        QCOMPARE(::chmod(QFile::encodeName(program).constData(), 04755), 0);

        MainRoadBed bed(QStringLiteral("wait"));
        QProcessEnvironment accessible;
        accessible.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        const QString inInbox = bed.H(QStringLiteral("Downloads/meeting-notes.pdf"));
        handOver(bed, accessible, program, inInbox);
        if (QTest::currentTestFailed() || !QFileInfo::exists(inInbox)) // failed, or skipped
            return;
        QCOMPARE(modeOf(inInbox), std::optional(0755u));
        QVERIFY(bed.quimo->stop());

        // Next time, with sorting paused (no banner over the window): trashed
        // from the dashboard, the vault's copy keeps no bit either, and the
        // file is brought back out of the Trash by the History screen's Undo.
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        QVERIFY(bed.startQuimo(accessible, {QStringLiteral("--dashboard")}));
        QUIMO_ACCESSIBLE_APP(tree, app);
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("InboxCard: listed 1 of the inbox"), 20000);
        QVERIFY(clickUntil(tree, *app, QStringLiteral("push button"), QStringLiteral("Move \u2068meeting-notes.pdf\u2069 to Trash"),
                           [&] { return !QFileInfo::exists(inInbox); }));
        QList<MainRoadBed::HistoryRow> rows;
        QTRY_VERIFY_WITH_TIMEOUT(!(rows = bed.historyRows()).isEmpty(), 10000);
        QVERIFY(!rows.back().vaultFilename.isEmpty());
        const QString backup = bed.vaultFile(rows.back().vaultFilename);
        QVERIFY(modeOf(backup));
        QCOMPARE(*modeOf(backup) & 07000u, 0u);

        QVERIFY(clickUntil(tree, *app, QStringLiteral("push button"), QStringLiteral("History"),
                           [&] { return bed.quimo->said("MainWindow: tab history"); }));
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("list item"), QStringLiteral("\u2068meeting-notes.pdf")));
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Undo")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(inInbox), 20000);
        QCOMPARE(modeOf(inInbox), std::optional(0755u));
        QFile back(inInbox);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), QByteArray("#!/bin/sh\ncat \"$@\"\n"));
        // It left the Trash with its record, so it is not there twice. The
        // record goes a moment after the file is back, so that is waited for.
        const QString trash = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Trash");
        for (const char *part : {"/files", "/info"})
            QTRY_VERIFY2_WITH_TIMEOUT(
                QDir(trash + QLatin1String(part)).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System), part,
                10000);
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }

    // A file handed over from ~/Documents/Notes is moved into the inbox with
    // a History line of its own, whose Undo takes it back where the person
    // had it, byte for byte.
    void aFileHandedInIsUndoneBackWhereItWas()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer clicks need a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("wait"));
        const QString notes = bed.H(QStringLiteral("Documents/Notes"));
        QVERIFY(QDir().mkpath(notes));
        const QByteArray bytes = QByteArray("ideas, kept where they belong\n").repeated(300) + QByteArray(1, '\0');
        const QString origin = notes + QStringLiteral("/ideas.txt");
        {
            QFile file(origin);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), qint64(bytes.size()));
        }
        QProcessEnvironment accessible;
        accessible.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        const QString inInbox = bed.H(QStringLiteral("Downloads/ideas.txt"));
        handOver(bed, accessible, origin, inInbox);
        if (QTest::currentTestFailed() || !QFileInfo::exists(inInbox)) // failed, or skipped
            return;
        QList<MainRoadBed::HistoryRow> rows;
        QTRY_VERIFY_WITH_TIMEOUT(!(rows = bed.historyRows()).isEmpty(), 10000);
        QCOMPARE(rows.back().filename, QStringLiteral("ideas.txt"));
        QVERIFY(bed.quimo->stop());

        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        QVERIFY(bed.startQuimo(accessible, {QStringLiteral("--dashboard")}));
        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY(clickUntil(tree, *app, QStringLiteral("push button"), QStringLiteral("History"),
                           [&] { return bed.quimo->said("MainWindow: tab history"); }));
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("list item"), QStringLiteral("\u2068ideas.txt")));
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Undo")));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(origin), 20000);
        QVERIFY(!QFileInfo::exists(inInbox));
        QFile back(origin);
        QVERIFY(back.open(QIODevice::ReadOnly));
        QCOMPARE(back.readAll(), bytes);
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }

    // `quimo FILE…` hands over a plain file with one in a protected folder:
    // the sheet opens with the whole request refused, names the protected
    // file with why, under it and in the alert, before any click, says
    // that none is sorted, and Cancel closes it; neither file moved.
    void aPartlyProtectedHandOffIsRefusedNamingTheFile()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer clicks need a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("wait"));
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        QVERIFY(QDir().mkpath(bed.H(QStringLiteral(".ssh"))) && QDir().mkpath(bed.H(QStringLiteral("Documents"))));
        const QString fine = bed.H(QStringLiteral("Documents/fine.txt"));
        const QString key = bed.H(QStringLiteral(".ssh/id_ed25519"));
        for (const QString &path : {fine, key}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("kept\n");
        }
        QVERIFY(bed.startQuimoAccessible({fine, key}));
        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY2(tree.waitToFind(*app, QStringLiteral("heading"), QStringLiteral("Sort these files?")),
                 bed.quimo->output().constData());
        const QString why = QStringLiteral("\u201C\u2068id_ed25519\u2069\u201D is inside a protected folder.");
        QVERIFY2(waitFor([&] {
                     return tree.find(*app, QStringLiteral("alert message"),
                                      FileManagerSortRequest::kRefusedMessage
                                          + QStringLiteral("\nThe file marked above can\u2019t be sorted."),
                                      true, true);
                 }),
                 bed.quimo->output().constData());
        QVERIFY(waitFor([&] { return tree.find(*app, QString(), why, true, true); }));
        QVERIFY(waitFor([&] {
            return tree.find(*app, QString(),
                             QStringLiteral("Review the files requested from your file manager. Quimo sorts none of them while any "
                                            "is marked below: change or leave out the marked files in your file manager, then try again."),
                             true, true);
        }));
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Cancel")));
        QVERIFY(QTest::qWaitFor([&] { return !tree.find(*app, QStringLiteral("heading"), QStringLiteral("Sort these files?")); },
                                20000));
        QVERIFY(QFileInfo::exists(fine) && QFileInfo::exists(key));
        QVERIFY(QDir(bed.H(QStringLiteral("Downloads"))).entryList(QDir::Files).isEmpty());
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }

    // A hand-off the sheet lets through but the inbox cannot take (a file of
    // the same name is already there): after Sort files is clicked the window
    // says which file stays where it was and why, and the log says it too.
    void aHandedOverFileLeftOutIsSaidOnTheWindow()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer clicks need a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("wait"));
        QVERIFY(QDir().mkpath(bed.H(QStringLiteral("Documents"))));
        QVERIFY(QDir().mkpath(bed.H(QStringLiteral("Downloads"))));
        const QString origin = bed.H(QStringLiteral("Documents/control.txt"));
        const QString there = bed.H(QStringLiteral("Downloads/control.txt"));
        for (const auto &[path, text] : {std::pair{origin, "mine"}, std::pair{there, "already here"}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        QVERIFY(bed.startQuimoAccessible({origin}));
        QUIMO_ACCESSIBLE_APP(tree, app);
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Sort files")));
        const QString said = QStringLiteral("\u201C\u2068control.txt\u2069\u201D couldn\u2019t be taken into your inbox, so it stays "
                                            "where it was: a file of the same name is already in your inbox.");
        QVERIFY2(waitFor([&] { return tree.find(*app, QStringLiteral("alert message"), said, true, true); }),
                 bed.quimo->output().constData());
        shootScreen(QStringLiteral("hand-off left out"));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("handleDroppedURLs: not taken in: "), 10000);
        QFile kept(origin);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("mine"));
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }

    // The file manager's "ask" entry calls AskQuimo with a file the person
    // never approved: the call is refused with the hand-off's message, and
    // the window shows the file with that same message; its Ask Quimo does
    // nothing, and Cancel closes it. The file stays where it is.
    void aFileOutsideTheApprovedFoldersAskedAboutIsShownRefused()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer clicks need a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("wait"));
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        QVERIFY(QDir().mkpath(bed.H(QStringLiteral("Private"))));
        const QString lease = bed.H(QStringLiteral("Private/lease.pdf"));
        {
            QFile file(lease);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4 lease\n");
        }
        QVERIFY(bed.startQuimoAccessible());
        QUIMO_ACCESSIBLE_APP(tree, app);

        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("app.quimo.Quimo"), FileManagerServiceHandler::kObjectPath,
                                                          FileManagerServiceHandler::kInterface, QStringLiteral("AskQuimo"));
        ask << QStringList{lease};
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 20000);
        QCOMPARE(reply.type(), QDBusMessage::ErrorMessage);
        QCOMPARE(reply.errorName(), FileManagerServiceHandler::kRefusedError);
        QCOMPARE(reply.errorMessage(), FileManagerSortRequest::kRefusedMessage);

        QVERIFY2(tree.waitToFind(*app, QStringLiteral("heading"), QStringLiteral("Ask about these files?")),
                 bed.quimo->output().constData());
        // The file named with why, under it and in the alert, and what
        // happened said as it is: nothing was attached.
        const QString why = QStringLiteral("\u201C\u2068lease.pdf\u2069\u201D is outside the folders you approved for Quimo.");
        // The one file is named with why on the list, so the alert says
        // only what became of it.
        QVERIFY(waitFor([&] {
            return tree.find(*app, QStringLiteral("alert message"), QStringLiteral("The file marked above can\u2019t be attached."),
                             true, true);
        }));
        // Each part as the sheet's layout makes it.
        QVERIFY(waitFor([&] { return tree.find(*app, QStringLiteral("label"), QStringLiteral("\u2068lease.pdf\u2069")); }));
        QVERIFY(waitFor([&] { return tree.find(*app, QString(), why, true, true); }));
        QVERIFY(waitFor([&] {
            return tree.find(*app, QString(),
                             QStringLiteral("Review the files sent from your file manager. Quimo attached none of them to a chat: "
                                            "it can\u2019t use the files marked below."),
                             true, true);
        }));
        // Ask Quimo, clicked, does nothing; Cancel, clicked after it, closes
        // the sheet.
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Ask Quimo")));
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Cancel")));
        QVERIFY(QTest::qWaitFor([&] { return !tree.find(*app, QStringLiteral("heading"), QStringLiteral("Ask about these files?")); },
                                20000));
        QVERIFY(QFileInfo::exists(lease));
        QVERIFY(QDir(bed.H(QStringLiteral("Downloads"))).entryList(QDir::Files).isEmpty());
        QVERIFY(!tree.find(*app, QString(), QStringLiteral("\u2068lease.pdf")));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("ask entry: 1 file(s) refused"), 10000);
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }

    // A file the "ask" entry attached, in an approved folder, is swapped for
    // a link to a file the person never approved before they press Send:
    // nothing goes to the service, the chip is gone, and the composer says
    // which file and why. Send, pressed again, sends the typed text alone.
    void anAskedAboutFileSwappedForALinkBeforeSendIsNotSent()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the pointer clicks need a display (run under a virtual X server)");
        MainRoadBed bed(QStringLiteral("skip"));
        UserDefaults::standard().setValue(QStringLiteral("watchingPaused"), true);
        QVERIFY(QDir().mkpath(bed.H(QStringLiteral("Private"))));
        const QString report = bed.H(QStringLiteral("Documents/report.pdf"));
        const QString lease = bed.H(QStringLiteral("Private/lease.pdf"));
        for (const QString &path : {report, lease}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4\n");
        }
        const json scenario = {
            {"credential", MainRoadBed::kCredential},
            {"endpoints",
             {{"/v2/chat/stream", json::array({streamedRound(json::array({call("c1", "respond", {{"voice", "Asked and answered."}})}))})},
              {"/v2/thread/title", json::array({json{{"json", {{"title", "A question"}}}}})}}}};
        QVERIFY(bed.startService(bed.writeScenario(scenario)));
        QVERIFY(bed.startQuimoAccessible());
        QUIMO_ACCESSIBLE_APP(tree, app);
        // The window opens on the guided first conversation; the person
        // leaves it for the composer.
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Exit walkthrough")));

        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("app.quimo.Quimo"), FileManagerServiceHandler::kObjectPath,
                                                          FileManagerServiceHandler::kInterface, QStringLiteral("AskQuimo"));
        ask << QStringList{report};
        QCOMPARE(QDBusConnection::sessionBus().call(ask, QDBus::Block, 20000).type(), QDBusMessage::ReplyMessage);
        // The chip, by its remove button.
        const QString chip = QStringLiteral("Remove ") + report;
        QVERIFY2(waitFor([&] { return tree.find(*app, QStringLiteral("push button"), chip, true, true); }),
                 bed.quimo->output().constData());
        const auto composer = waitFor([&] { return tree.find(*app, QStringLiteral("text"), QString()); });
        QVERIFY2(composer, "the chat shows no composer");
        QVERIFY(clickWhenReachable(tree, *composer));
        QVERIFY(tree.type(QStringLiteral("What is this")));
        QTRY_COMPARE_WITH_TIMEOUT(tree.text(*composer), QStringLiteral("What is this"), 10000);

        QVERIFY(QFile::remove(report));
        QVERIFY(QFile::link(lease, report));
        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Send")));
        const QString said = QStringLiteral("Nothing was sent: \u201C\u2068report.pdf\u2069\u201D was replaced by a link since it "
                                            "was attached. It is off the message now; check the message and send it again.");
        QVERIFY2(waitFor([&] { return tree.find(*app, QStringLiteral("alert message"), said, true, true); }), bed.quimo->output().constData());
        QVERIFY(!tree.find(*app, QStringLiteral("push button"), chip, true, true));
        QCOMPARE(tree.text(*composer), QStringLiteral("What is this"));
        QCOMPARE(bed.requestCount(QStringLiteral("/v2/chat/stream")), 0);

        QVERIFY(clickWhenShown(tree, *app, QStringLiteral("push button"), QStringLiteral("Send")));
        QTRY_VERIFY_WITH_TIMEOUT(bed.quimo->said("chat complete"), 30000);
        QCOMPARE(bed.requestCount(QStringLiteral("/v2/chat/stream")), 1);
        for (const ServiceRequest &request : bed.requests())
            QVERIFY2(!request.body.contains("report.pdf") && !request.body.contains("lease.pdf"), request.body.constData());
        QVERIFY(QTest::qWaitFor([&] { return !tree.find(*app, QStringLiteral("alert message"), said, true, true); }, 10000));
        QVERIFY2(!bed.quimo->said(".qml:"), bed.quimo->output().constData());
    }
};

QTEST_GUILESS_MAIN(TestHandoffCopyApp)
#include "tst_handoffcopyapp.moc"
