/*
 * Tests the two ways in which a file manager hands files over: a JSON file in the runtime folder,
 * and a call to a service handler, made directly or over D-Bus. Consuming the JSON file claims it,
 * reads it and removes it, and judges its form; the paths are checked against the disk in a later
 * step, when the request is confirmed. The handler judges its files at once and passes the engine
 * either a request or a refusal with a reason for each file. An engine has to be set on the
 * handler before it can pass on anything.
 */
#include "FilesFixture.h"

#include "files/FileManagerServiceHandler.h"
#include "files/FileManagerSortRequest.h"

#include "core/AppPaths.h"
#include "core/FileName.h"
#include "support/LogCapture.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusReply>
#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

// Takes the engine's place and only keeps what it is given, so a test can tell an accepted call
// from a refused one. The tests declare it before the handler, which receives its address, so it
// is destroyed after the handler.
struct RecordingEngine : ServicesRequestHandler {
    QList<ServicesRequest> requests;
    QList<ServicesRefusal> refused;
    void handleServicesRequest(const ServicesRequest &r) override { requests.append(r); }
    void handleRefusedServicesRequest(const ServicesRefusal &refusal) override { refused.append(refusal); }
};

// Claimed files have names starting with a dot, which QDir lists only with the Hidden flag. System
// adds pipes and broken links, so a claimed entry of such a kind would show up too.
QStringList claimedLeftovers(const QString &dir)
{
    return QDir(dir).entryList({".quimo-request-*"}, QDir::AllEntries | QDir::Hidden | QDir::System);
}

} // namespace

class TestIntake : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<TempHome> m_home;
    QString h;
    QString handoffDir;
    QString handoff;

    void writeHandoff(const QByteArray &bytes)
    {
        touch(handoff, bytes);
    }

private slots:
    void init()
    {
        m_home = std::make_unique<TempHome>();
        h = m_home->home();
        handoffDir = AppPaths::runtimeDir().value();
        handoff = FileManagerSortRequest::handoffPath();
        // claimedLeftovers() looks in this folder. If the hand-off file lay somewhere else, the
        // checks for leftovers would pass without having looked at anything.
        QVERIFY(handoff.startsWith(handoffDir));
        touch(h + "/a/x.pdf");
        touch(h + "/b/y.txt");
        // The Services door takes files only from the folders Quimo works in.
        approve({QStringLiteral("~/a"), QStringLiteral("~/b")});
    }
    void cleanup() { m_home.reset(); }

    void readsOnceAndDeduplicates()
    {
        writeHandoff(jsonStrings({h + "/a/x.pdf", h + "/a/x.pdf", h + "/b/y.txt"}));
        const auto request = FileManagerSortRequest::consume(handoff);
        QVERIFY(request);
        // The first of two equal paths stays in its place, so the order of the hand-off is kept:
        // x, x, y becomes x, y.
        QCOMPARE(request->paths, (QStringList{h + "/a/x.pdf", h + "/b/y.txt"}));
        QVERIFY(!request->id.isNull());
        QVERIFY(!QFileInfo::exists(handoff));
        QVERIFY(claimedLeftovers(handoffDir).isEmpty());
        // The second claim finds nothing.
        QVERIFY(!FileManagerSortRequest::consume(handoff));
    }

    void refusedFilesAreDeleted_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QStringList many;
        for (int i = 0; i < 101; ++i)
            many << QStringLiteral("/f%1").arg(i);
        QStringList hundred = many.mid(0, 100);
        QTest::newRow("empty file") << QByteArray();
        // The opening part has 5 bytes, the padding 262139 and the bracket 1, together 262145: one
        // over the limit. Spaces are valid there in JSON, so the size alone is at fault.
        QTest::newRow("oversized") << QByteArray("[\"/a\"") + QByteArray(262145 - 6, ' ') + "]";
        QTest::newRow("object") << QByteArray("{\"paths\":[\"/a\"]}");
        QTest::newRow("empty array") << QByteArray("[]");
        QTest::newRow("101 paths") << jsonStrings(many);
        QTest::newRow("not json") << QByteArray("[\"/a\"");
        QTest::newRow("number in array") << QByteArray("[\"/a\", 3]");
        // One bad path refuses the whole list; the good one beside it is not taken alone.
        QTest::newRow("relative path") << jsonStrings({"/ok", "a/b"});
        QTest::newRow("dotdot") << jsonStrings({"/a/../etc/passwd"});
        // The slash and 1023 letters make 1024 characters, one more than the longest path that
        // limitsThatStillPass() gets through.
        QTest::newRow("too long") << jsonStrings({"/" + QString(1023, 'a')});
        Q_UNUSED(hundred);
    }
    void refusedFilesAreDeleted()
    {
        QFETCH(QByteArray, bytes);
        writeHandoff(bytes);
        QVERIFY(!FileManagerSortRequest::consume(handoff));
        // A refused file must go as well. If it stayed, each later attempt would meet it again,
        // and a claim that left its hidden copy behind would fill the folder.
        QVERIFY(!QFileInfo::exists(handoff));
        QVERIFY(claimedLeftovers(handoffDir).isEmpty());
    }

    // A name with a line break or a direction control is read, so that the
    // request can be refused where the user sees it; its paths never pass
    // the check made before anything moves.
    void namesWithControlsAreReadButNeverPass_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("newline") << QStringLiteral("/a\nb");
        QTest::newRow("right-to-left override") << QStringLiteral("/a\u202Etxt.exe");
        QTest::newRow("isolate") << QStringLiteral("/a\u2067b");
        QTest::newRow("escape") << QStringLiteral("/a\x1B[31mb");
    }
    void namesWithControlsAreReadButNeverPass()
    {
        QFETCH(QString, path);
        path = h + path;
        // The file is really created, so the refusal below can't come from a missing file.
        touch(path);
        writeHandoff(jsonStrings({h + "/a/x.pdf", path}));
        const auto request = FileManagerSortRequest::consume(handoff);
        QVERIFY(request);
        QCOMPARE(request->paths, (QStringList{h + "/a/x.pdf", path}));
        // The request keeps both paths and gives a reason to show, while validatedPaths() yields
        // nothing, not even the good file beside the bad one.
        QVERIFY(request->unusableNameReason());
        QVERIFY(!FileManagerSortRequest::validPathText(path));
        QVERIFY(!request->validatedPaths({}));
        QVERIFY(!QFileInfo::exists(handoff));
    }

    // The door's character rule is Quimo's one name rule: a character that
    // FileName refuses in a name, the door refuses in a handed-over path,
    // for the same reason, and nothing else.
    void doorRefusesWhatTheNameRuleRefuses_data()
    {
        // The rows name no expected result, because FileName::refusal() supplies it for each
        // character. A change to the name rule therefore has to reach the door too, or this test
        // fails.
        QTest::addColumn<QString>("character");
        QTest::newRow("line feed") << QStringLiteral("\n");
        QTest::newRow("carriage return") << QStringLiteral("\r");
        QTest::newRow("next line") << QStringLiteral("\u0085");
        QTest::newRow("line separator") << QStringLiteral("\u2028");
        QTest::newRow("paragraph separator") << QStringLiteral("\u2029");
        QTest::newRow("right-to-left mark") << QStringLiteral("\u200F");
        QTest::newRow("left-to-right mark") << QStringLiteral("\u200E");
        QTest::newRow("Arabic letter mark") << QStringLiteral("\u061C");
        QTest::newRow("right-to-left override") << QStringLiteral("\u202E");
        QTest::newRow("first strong isolate") << QStringLiteral("\u2068");
        QTest::newRow("tab") << QStringLiteral("\t");
        QTest::newRow("escape") << QStringLiteral("\x1B");
        QTest::newRow("delete") << QStringLiteral("\x7F");
        QTest::newRow("C1 control") << QStringLiteral("\u009B");
        QTest::newRow("letter") << QStringLiteral("x");
        QTest::newRow("backslash") << QStringLiteral("\\");
        QTest::newRow("no-break space") << QStringLiteral("\u00A0");
        QTest::newRow("zero width space") << QStringLiteral("\u200B");
        QTest::newRow("emoji") << QStringLiteral("\U0001F600");
    }
    void doorRefusesWhatTheNameRuleRefuses()
    {
        QFETCH(QString, character);
        const QString name = QStringLiteral("a") + character + QStringLiteral("b.pdf");
        const auto nameRefusal = FileName::refusal(name);
        // No such file is created: the request is built by hand, and its text alone is judged.
        const FileManagerSortRequest request{QUuid::createUuid(), {h + QStringLiteral("/a/") + name}};
        const auto doorRefusal = request.unusableNameReason();
        QCOMPARE(FileManagerSortRequest::validPathText(request.paths.first()), !nameRefusal);
        QCOMPARE(bool(doorRefusal), bool(nameRefusal));
        // The two sentences differ in their opening words. "The name " is cut off and "A file's
        // name " put in front, and the rest must be equal. The comparison above has already shown
        // that both refusals are present, so reading doorRefusal is sound here.
        if (nameRefusal) // the same sentence, said of a file
            QCOMPARE(*doorRefusal, QStringLiteral("A file's name ") + nameRefusal->mid(QStringLiteral("The name ").size()));
    }

    void limitsThatStillPass()
    {
        QStringList hundred;
        for (int i = 0; i < 100; ++i)
            hundred << QStringLiteral("/f%1").arg(i);
        // None of these hundred files exists. Consuming checks the form of the list and leaves the
        // look at the disk to validatedPaths().
        writeHandoff(jsonStrings(hundred));
        QCOMPARE(FileManagerSortRequest::consume(handoff)->paths.size(), 100);
        writeHandoff(jsonStrings({"/" + QString(1022, 'a')}));
        QVERIFY(FileManagerSortRequest::consume(handoff));
        // Here 5 bytes, 262138 spaces and the bracket make exactly 262144, the largest size
        // accepted. The row "oversized" above has one space more.
        writeHandoff(QByteArray("[\"/a\"") + QByteArray(262144 - 6, ' ') + "]");
        QVERIFY(FileManagerSortRequest::consume(handoff));
    }

    void symlinkedHandoffFileIsDeletedUnread()
    {
        // The target holds a list that would be accepted as a plain file, so the refusal is due to
        // the link.
        const QString real = touch(h + "/real.json", jsonStrings({h + "/a/x.pdf"}));
        QVERIFY(QFile::link(real, handoff));
        QVERIFY(!FileManagerSortRequest::consume(handoff));
        // exists() follows links and would also be false for a link whose target is gone.
        // isSymLink() looks at the entry itself, so the two together show that nothing is left
        // under the name.
        QVERIFY(!QFileInfo(handoff).isSymLink() && !QFileInfo::exists(handoff));
        QVERIFY(QFileInfo::exists(real)); // the link's target is untouched
    }

    // A folder or a pipe under the hand-off name is never claimed: a claim
    // could not remove it, so it would stay behind under a hidden name.
    void specialEntriesAreNotClaimed_data()
    {
        QTest::addColumn<bool>("folder");
        QTest::newRow("folder") << true;
        QTest::newRow("pipe") << false;
    }
    void specialEntriesAreNotClaimed()
    {
        QFETCH(bool, folder);
        // The folder comes into being with the file inside it. The pipe has no writer, and a plain
        // blocking open for reading would wait for one without end, so a return from consume() is
        // part of what is tested.
        if (folder)
            touch(handoff + "/inside.json", jsonStrings({h + "/a/x.pdf"}));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(handoff).constData(), 0600), 0);
        QVERIFY(!FileManagerSortRequest::consume(handoff));
        QVERIFY(claimedLeftovers(handoffDir).isEmpty());
        // The entry must still be there under its own name and be the only one in the folder, so
        // it was neither renamed nor removed. System is needed for the pipe to be listed.
        QVERIFY(QDir(handoffDir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                    == QStringList{FileManagerSortRequest::kFileName});
    }

    void handoffBehindSymlinkedFolderIsLeftInPlace()
    {
        // Here a folder on the way is the link, not the file. Unlike a linked hand-off file, which
        // is deleted, this one must stay where it is, since it lies in a folder reached only
        // through the link.
        const QString realDir = mkdirs(m_home->path() + "/elsewhere");
        const QString file = touch(realDir + "/" + FileManagerSortRequest::kFileName, jsonStrings({"/a"}));
        QVERIFY(QFile::link(realDir, m_home->path() + "/linked"));
        QVERIFY(!FileManagerSortRequest::consume(m_home->path() + "/linked/" + FileManagerSortRequest::kFileName));
        QVERIFY(QFileInfo::exists(file));
    }

    void fileOfAnotherUserIsDeleted()
    {
        // Giving a file to another owner takes root rights, so an ordinary run skips this test.
        if (::getuid() != 0)
            QSKIP("needs root to give the file away");
        writeHandoff(jsonStrings({"/a"}));
        QCOMPARE(::chown(QFile::encodeName(handoff).constData(), 65534, 65534), 0);
        QVERIFY(!FileManagerSortRequest::consume(handoff));
        QVERIFY(!QFileInfo::exists(handoff));
    }

    void racingDrainsClaimOnce()
    {
        writeHandoff(jsonStrings({h + "/a/x.pdf"}));
        std::atomic<int> won{0};
        QList<QThread *> threads;
        // The threads are all created before the first is started, which brings their calls closer
        // together. Eight of them try for one file, and exactly one may get it.
        for (int i = 0; i < 8; ++i) {
            threads << QThread::create([&] {
                if (FileManagerSortRequest::consume(handoff))
                    ++won;
            });
        }
        for (QThread *t : threads)
            t->start();
        // The threads use won and the path by reference, so all must have ended before the
        // function can return. That is why the count is compared only after this loop.
        for (QThread *t : threads) {
            t->wait();
            delete t;
        }
        QCOMPARE(won.load(), 1);
    }

    void validationAtConfirmation()
    {
        const QString forbidden = mkdirs(h + "/forbidden");
        touch(forbidden + "/z.txt");
        FileManagerSortRequest ok{QUuid::createUuid(), {h + "/a/x.pdf", h + "/b/y.txt"}};
        QCOMPARE(ok.validatedPaths({forbidden}).value_or(QStringList()), (QStringList{h + "/a/x.pdf", h + "/b/y.txt"}));
        // A request without paths passes: there is nothing in it to refuse.
        QVERIFY(FileManagerSortRequest{}.validatedPaths({}).has_value());

        QFile::link(h + "/a/x.pdf", h + "/link.pdf");
        QFile::link(h + "/a", h + "/linkdir");
        const QString notRegular = QStringLiteral("A file is a folder, a link or another kind of entry, not a regular file.");
        const QList<std::pair<QString, QString>> refused{
            {h + "/link.pdf", notRegular},
            {h + "/linkdir/x.pdf", notRegular},
            {h + "/a", notRegular},
            {forbidden + "/z.txt", QStringLiteral("A file is inside a protected folder.")},
            {h + "/missing.txt", QStringLiteral("A file is no longer there.")},
            {QStringLiteral("/"), notRegular}};
        // Each bad path comes second, after a good one, and still refuses the whole request with
        // its own reason. For linkdir/x.pdf the file itself is regular; the link on the way to it
        // is what counts.
        for (const auto &[bad, why] : refused) {
            FileManagerSortRequest r{QUuid::createUuid(), {h + "/a/x.pdf", bad}};
            const auto result = r.validatedPaths({forbidden});
            QVERIFY2(!result, qPrintable(bad));
            QCOMPARE(result.error(), why);
        }
    }

    // With $HOME a link (as where /home links to another disk) a file
    // manager names the files under the home by the link: they pass as the
    // files they are, and a link below the home still refuses its file.
    void linkedHomeNamesTheFilesBeneathIt_data()
    {
        QTest::addColumn<QString>("named"); // below the linked home
        QTest::addColumn<QString>("taken"); // below the real home; empty: refused as not a regular file
        QTest::newRow("a file") << "a/x.pdf" << "a/x.pdf";
        QTest::newRow("a link to a file") << "link.pdf" << "";
        QTest::newRow("a file in a linked folder") << "linkdir/x.pdf" << "";
        QTest::newRow("a folder") << "a" << "";
    }
    void linkedHomeNamesTheFilesBeneathIt()
    {
        QFETCH(QString, named);
        QFETCH(QString, taken);
        // Both links are made below the real home and are therefore visible through the linked one
        // too. They show that the exception holds for the home itself and for no link further
        // down.
        QVERIFY(QFile::link(h + "/a/x.pdf", h + "/link.pdf"));
        QVERIFY(QFile::link(h + "/a", h + "/linkdir"));
        const QString linked = QFileInfo(h).path() + "/linked-home";
        QVERIFY(QFile::link(h, linked));
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(linked));
        // The guard restores HOME even when a check below fails and returns early; otherwise the
        // tests that follow would run with a home that is gone.
        const auto restore = qScopeGuard([&] { qputenv("HOME", home); });

        const auto result = FileManagerSortRequest::validatedPath(linked + u'/' + named, {});
        if (taken.isEmpty()) {
            QVERIFY(!result);
            QCOMPARE(result.error(), QStringLiteral("A file is a folder, a link or another kind of entry, not a regular file."));
        } else {
            // The answer names the file below the real home: linked-home/a/x.pdf comes back as
            // a/x.pdf under h, not under the link.
            QCOMPARE(result.value_or(QString()), h + u'/' + taken);
        }
    }

    // ---- the Services door -----------------------------------------------------

    void servicesDoor()
    {
        LogCapture log;
        RecordingEngine engine;
        FileManagerServiceHandler handler;
        QSignalSpy activations(&handler, &FileManagerServiceHandler::activationRequested);

        QCOMPARE(handler.askQuimo({}), FileManagerServiceHandler::Outcome::NoFiles);
        QVERIFY(log.contains("[Quimo] FinderServiceHandler: no URLs on pasteboard — no-op"));

        const QStringList three{h + "/a/x.pdf", "file://" + h + "/b/y.txt", touch(h + "/b/c.txt")};
        QCOMPARE(handler.askQuimo(three), FileManagerServiceHandler::Outcome::NotConfigured);
        QVERIFY(log.contains("[Quimo] FinderServiceHandler: engine not configured — dropping invocation"));

        handler.setEngine(&engine);
        QCOMPARE(handler.askQuimo(three), FileManagerServiceHandler::Outcome::Posted);
        QCOMPARE(engine.requests.size(), 1);
        QCOMPARE(engine.requests[0].filename, QStringLiteral("x.pdf"));
        QCOMPARE(engine.requests[0].attachmentPaths, (QStringList{h + "/a/x.pdf", h + "/b/y.txt", h + "/b/c.txt"}));
        // The count covers all three calls made so far, not just the last one.
        QCOMPARE(activations.size(), 2);
    }

    void servicesDoorRefusesBeforeAttaching_data()
    {
        QTest::addColumn<QString>("bad");
        QTest::addColumn<QString>("reason"); // the bad file's, shown with it; "*" for a sentence of the hand-off's own check
        QTest::newRow("symlink") << "link.pdf" << "*";
        QTest::newRow("folder") << "a" << "*";
        QTest::newRow("ssh key") << ".ssh/id_rsa" << "*";
        QTest::newRow("own data") << ".local/share/Quimo/vault/v.bin" << "*";
        // The folder ~/private is not among the approved ones either, so two reasons would fit
        // this file. The expected one shows that the "Do not read" list is named first.
        QTest::newRow("do not read") << "private/p.txt" << "A file is on your \u201CDo not read\u201D list.";
        QTest::newRow("relative") << "relative/a.txt" << "A path does not name one file exactly.";
        QTest::newRow("remote url") << "sftp://host/a.txt" << "A path does not name one file exactly.";
        QTest::newRow("outside the approved folders") << "elsewhere/lease.pdf"
                                                      << "A file is outside the folders you approved for Quimo.";
    }
    void servicesDoorRefusesBeforeAttaching()
    {
        QFETCH(QString, bad);
        QFETCH(QString, reason);
        // Every file is created for every row, so none of the refusals can come from a file that
        // is not there.
        touch(h + "/.ssh/id_rsa");
        touch(h + "/.local/share/Quimo/vault/v.bin");
        touch(h + "/private/p.txt");
        touch(h + "/elsewhere/lease.pdf");
        QFile::link(h + "/a/x.pdf", h + "/link.pdf");
        UserDefaults::standard().setValue("fileContentDoNotReadPaths", jsonStrings({"~/private"}));
        const QString entry = bad.contains(':') || bad.startsWith("relative") ? bad : h + '/' + bad;

        LogCapture log;
        RecordingEngine engine;
        FileManagerServiceHandler handler;
        handler.setEngine(&engine);
        QSignalSpy activations(&handler, &FileManagerServiceHandler::activationRequested);
        QCOMPARE(handler.askQuimo({h + "/a/x.pdf", entry}), FileManagerServiceHandler::Outcome::Refused);
        QVERIFY(engine.requests.isEmpty());
        // The window comes forward to show what was refused, as it was named.
        QCOMPARE(activations.size(), 1);
        // Each file judged: the good one passed, the bad one says why.
        QCOMPARE(engine.refused.size(), 1);
        const ServicesRefusal &refusal = engine.refused.first();
        QCOMPARE(refusal.paths.size(), 2);
        // The reasons run parallel to the paths, with an empty one for a file that passed. The
        // window can thus match them by position.
        QCOMPARE(refusal.reasons.size(), 2);
        QCOMPARE(refusal.reasons.first(), QString());
        if (reason == QLatin1String("*"))
            QVERIFY(refusal.reasons.last().startsWith(QLatin1String("A file")) && refusal.reasons.last().endsWith(u'.'));
        else
            QCOMPARE(refusal.reasons.last(), reason);
        // The single reason is kept for calls refused as a whole, such as those with too many
        // files.
        QVERIFY(refusal.reason.isEmpty());
        QVERIFY(log.contains("[Quimo] FinderServiceHandler: refused unavailable or protected files — dropping invocation"));
    }

    // Every file of a refused call is judged on its own, so that the window
    // can say which were refused and why; more than a hundred refuse the
    // call as a whole, listing the first hundred, none judged.
    void servicesDoorSaysWhyOfEachFile()
    {
        touch(h + "/private/p.txt");
        touch(h + "/elsewhere/lease.pdf");
        UserDefaults::standard().setValue("fileContentDoNotReadPaths", jsonStrings({"~/private"}));
        RecordingEngine engine;
        FileManagerServiceHandler handler;
        handler.setEngine(&engine);
        // The good file stands between two bad ones, so judging can't stop at the first refusal,
        // and the reasons have to keep the order of the paths.
        QCOMPARE(handler.askQuimo({h + "/elsewhere/lease.pdf", h + "/a/x.pdf", h + "/private/p.txt"}),
                 FileManagerServiceHandler::Outcome::Refused);
        QCOMPARE(engine.refused.size(), 1);
        QCOMPARE(engine.refused.first().paths, (QStringList{h + "/elsewhere/lease.pdf", h + "/a/x.pdf", h + "/private/p.txt"}));
        QCOMPARE(engine.refused.first().reasons,
                 (QStringList{QStringLiteral("A file is outside the folders you approved for Quimo."), QString(),
                              QStringLiteral("A file is on your \u201CDo not read\u201D list.")}));
        QVERIFY(engine.refused.first().reason.isEmpty());

        QStringList many;
        // This gives 101 copies of one acceptable file. Repeats therefore count towards the limit,
        // and the number alone refuses the call.
        for (int i = 0; i < FileManagerServiceHandler::kMaxPaths + 1; ++i)
            many << h + "/a/x.pdf";
        QCOMPARE(handler.askQuimo(many), FileManagerServiceHandler::Outcome::Refused);
        QCOMPARE(engine.refused.size(), 2);
        QCOMPARE(engine.refused.last().reason, QStringLiteral("More than 100 files were sent at once."));
        QCOMPARE(engine.refused.last().paths.size(), FileManagerServiceHandler::kMaxPaths);
        // The list of reasons still has one place for each path shown, all empty, because no file
        // was judged.
        QCOMPARE(engine.refused.last().reasons, QStringList(FileManagerServiceHandler::kMaxPaths, QString()));
        QVERIFY(engine.requests.isEmpty());
    }

    // A name holding a byte that is not UTF-8 beside a sibling whose name is
    // that byte's replacement: neither the door nor the hand-off may turn the
    // first into the second.
    void namesThatLoseBytesAreRefused()
    {
        const QByteArray folder = QFile::encodeName(h + "/n");
        mkdirs(h + "/n");
        // The name is put together as bytes and opened with the system call, because a QString
        // can't carry the lone byte FF through to the disk.
        const QByteArray real = folder + "/a\xFF.pdf";
        ::close(::open(real.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
        const QString sibling = touch(h + "/n/a" + QString(QChar::ReplacementCharacter) + ".pdf");
        QCOMPARE(QFile::decodeName(real), sibling); // what a round trip through text makes of it

        RecordingEngine engine;
        FileManagerServiceHandler handler;
        handler.setEngine(&engine);
        // The raw bytes are percent-encoded with the slashes left alone, so the address carries
        // the exact name as %FF. The result is pure ASCII, and fromLatin1 loses nothing.
        const QString url = "file://" + QString::fromLatin1(real.toPercentEncoding("/"));
        QVERIFY(url.endsWith("/a%FF.pdf"));
        QCOMPARE(handler.askQuimo({url}), FileManagerServiceHandler::Outcome::Refused);
        QCOMPARE(handler.askQuimo({sibling}), FileManagerServiceHandler::Outcome::Refused);
        QVERIFY(engine.requests.isEmpty());

        writeHandoff(jsonStrings({h + "/a/x.pdf", sibling}));
        QVERIFY(!FileManagerSortRequest::consume(handoff));
        // This request is built by hand and so skips consume(). The check at confirmation has to
        // refuse the name on its own.
        FileManagerSortRequest confirmed{QUuid::createUuid(), {sibling}};
        QVERIFY(!confirmed.validatedPaths({}));
    }

    void servicesDoorOverDBus()
    {
        QProcess bus;
        // A bus of its own keeps the test away from the user's session. Without forking, the
        // daemon stays a child of this process and can be ended below; the address it prints is
        // how both connections find it.
        bus.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
        if (!bus.waitForStarted(5000) || !bus.waitForReadyRead(5000))
            QSKIP("no dbus-daemon");
        const QString address = QString::fromUtf8(bus.readLine()).trimmed();
        {
            // Two named connections make server and client separate peers, so the calls really
            // cross the bus. The inner block lets these objects and the handler go before the
            // connections are closed by name.
            QDBusConnection server = QDBusConnection::connectToBus(address, "quimo-test-server");
            QDBusConnection client = QDBusConnection::connectToBus(address, "quimo-test-client");
            QVERIFY(server.isConnected() && client.isConnected());
            QVERIFY(server.registerService("app.quimo.Quimo"));
            RecordingEngine engine;
            FileManagerServiceHandler handler;
            handler.setEngine(&engine);
            QVERIFY(handler.registerOn(server));

            auto call = [&](const QStringList &paths) {
                QDBusMessage m = QDBusMessage::createMethodCall("app.quimo.Quimo", FileManagerServiceHandler::kObjectPath,
                                                                FileManagerServiceHandler::kInterface, "AskQuimo");
                m << paths;
                // Both ends live in this thread. A blocking call would keep the handler from
                // running and never get its answer, so the call is sent and events are processed
                // until the reply arrives. After 10 s the loop gives up, and the unfinished call
                // yields an invalid message that fails the checks on its type.
                QDBusPendingCall pending = client.asyncCall(m);
                QElapsedTimer timer;
                timer.start();
                while (!pending.isFinished() && timer.elapsed() < 10000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                return pending.reply();
            };
            QCOMPARE(call({h + "/a/x.pdf"}).type(), QDBusMessage::ReplyMessage);
            QCOMPARE(engine.requests.size(), 1);
            const QDBusMessage refused = call({h + "/a"});
            QCOMPARE(refused.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(refused.errorName(), FileManagerServiceHandler::kRefusedError);
            QCOMPARE(engine.requests.size(), 1);
            // A file outside the folders Quimo works in is refused with the
            // hand-off's own message, and nothing of the call is attached.
            const QDBusMessage outside = call({h + "/a/x.pdf", touch(h + "/elsewhere/lease.pdf")});
            QCOMPARE(outside.type(), QDBusMessage::ErrorMessage);
            QCOMPARE(outside.errorName(), FileManagerServiceHandler::kRefusedError);
            QCOMPARE(outside.errorMessage(), FileManagerSortRequest::kRefusedMessage);
            QCOMPARE(engine.requests.size(), 1);
            // And the window is told, to show the files with the refusal.
            QCOMPARE(engine.refused.size(), 2);
            QCOMPARE(engine.refused.last().paths, (QStringList{h + "/a/x.pdf", h + "/elsewhere/lease.pdf"}));
            QCOMPARE(engine.refused.last().reasons,
                     (QStringList{QString(), QStringLiteral("A file is outside the folders you approved for Quimo.")}));
        }
        QDBusConnection::disconnectFromBus("quimo-test-server");
        QDBusConnection::disconnectFromBus("quimo-test-client");
        bus.terminate();
        bus.waitForFinished(5000);
    }
};

// The application object this main creates is needed for the event processing in
// servicesDoorOverDBus().
QTEST_GUILESS_MAIN(TestIntake)
#include "tst_intake.moc"
