// The real application, started in a home whose onboarding is done and whose
// content reading is on, indexes its approved folder: the file tools can find
// a file by a word inside it, and documents are read by the extractor child,
// never by the application's own process.

#include "../files/FilesFixture.h"
#include "support/BuildTree.h"

#include "content/ContentExtractor.h"
#include "content/ContentIndexer.h"
#include "content/ContentIndexStore.h"
#include "support/HandWrittenPdf.h"
#include "support/ScopedMounts.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/BookmarkManager.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <QElapsedTimer>

#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

using namespace quimo;
using namespace quimo::test;

namespace {

QStringList found(const QString &word)
{
    QStringList paths;
    for (const auto &hit : ContentIndexStore::searchReadOnly({word}, 10))
        paths.append(hit.path.section(QLatin1Char('/'), -2));
    paths.sort();
    return paths;
}

// The application over a home whose onboarding left ~/Work approved and
// content reading on; its output (the extractor child's included) is kept.
class RunningQuimo
{
public:
    RunningQuimo()
    {
        // As onboarding leaves it: the folder approved and its reference stored.
        approve({QStringLiteral("~/Work")});
        BookmarkManager::saveBookmark(QStringLiteral("~/Work"));
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);
        UserDefaults::standard().setValue(QStringLiteral("onboardingComplete"), true);
        // At idle priority the indexer of a machine whose every core is kept
        // busy (the rest of the suite beside it, on a shared host) waits for
        // time that need never come.
        UserDefaults::standard().setValue(ContentIndexer::kIdlePrioritySetting, false);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(test::builtFile("quimo"), {});
    }
    ~RunningQuimo()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    // Everything written so far.
    const QByteArray &output()
    {
        process.waitForReadyRead(50);
        seen += process.readAll();
        return seen;
    }
    bool stop()
    {
        ::kill(pid_t(process.processId()), SIGTERM);
        const bool ended = process.waitForFinished(15000);
        seen += process.readAll();
        return ended;
    }

    QProcess process;
    QByteArray seen;
};

} // namespace

// The indexer's time, with the rest of the suite beside it: once, in a suite
// that took three times its usual time, a minute was not enough.
constexpr int kIndexerWaitMs = 120'000;

class TestContentApp : public QObject
{
    Q_OBJECT

private slots:
    void runningApplicationIndexesItsApprovedFolder()
    {
        TempHome home;
        touch(home.home() + QStringLiteral("/Work/plan.txt"), "the quarterly zanzibar roadmap");
        touch(home.home() + QStringLiteral("/Elsewhere/notes.txt"), "zanzibar notes outside the approved folder");
        RunningQuimo app;
        QProcess &quimo = app.process;
        QVERIFY(quimo.waitForStarted());

        QTRY_COMPARE_WITH_TIMEOUT(found(QStringLiteral("zanzibar")), QStringList{QStringLiteral("Work/plan.txt")}, kIndexerWaitMs);

        QVERIFY(app.stop());
        QVERIFY(app.output().contains("App: started"));
    }

    // A folder that is not approved, bound into the approved one, stays
    // out of the running application's index, as a link to it would.
    void aBoundFolderThatIsNotApprovedIsNotIndexed()
    {
        if (!enterOwnMountNamespace())
            QSKIP("this process may not mount file systems");
        TempHome home;
        touch(home.home() + QStringLiteral("/Work/plan.txt"), "the quarterly zanzibar roadmap");
        touch(home.home() + QStringLiteral("/Private/taxes.txt"), "zanzibar taxes owed");
        ScopedMounts mounts;
        QVERIFY(mounts.bind(home.home() + QStringLiteral("/Private"), home.home() + QStringLiteral("/Work/bind")));
        RunningQuimo app;
        QVERIFY(app.process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(app.output().contains("index: backfill done"), kIndexerWaitMs);
        QCOMPARE(found(QStringLiteral("zanzibar")), QStringList{QStringLiteral("Work/plan.txt")});
        QVERIFY(app.stop());
    }

    // Another user's note in a shared folder, extended sparsely to terabytes at
    // Quimo's first read of it: the reading stops at the size it was
    // checked at, the note is not indexed as the file it was, and the
    // application quits at once on SIGTERM while it is at it.
    void aNoteGrownWhileReadHoldsNeitherTheIndexNorTheQuit()
    {
        TempHome home;
        const QString note = home.home() + QStringLiteral("/Work/shared/minutes.txt");
        touch(note, QByteArray("minutes of the zanzibar meeting\n").repeated(int(ContentExtractor::kMaxFileBytes / 32)));
        const int watch = ::inotify_init1(IN_CLOEXEC);
        QVERIFY(watch >= 0);
        QVERIFY(::inotify_add_watch(watch, QFile::encodeName(note).constData(), IN_ACCESS) >= 0);
        RunningQuimo app;
        QVERIFY(app.process.waitForStarted());
        const pid_t pid = pid_t(app.process.processId());

        // At the first read the whole program is held, the note extended,
        // and the program let go: its reading has begun on the note as it
        // was checked, and now meets the note grown.
        pollfd first{watch, POLLIN, 0};
        QVERIFY2(::poll(&first, 1, kIndexerWaitMs) == 1, "the note was never read");
        QCOMPARE(::kill(pid, SIGSTOP), 0);
        const int fd = ::open(QFile::encodeName(note).constData(), O_WRONLY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        QCOMPARE(::ftruncate(fd, qint64(8) << 40), 0); // sparse: 8 TiB, no disk
        ::close(fd);
        ::close(watch);
        QCOMPARE(::kill(pid, SIGCONT), 0);

        QElapsedTimer quitting;
        quitting.start();
        QCOMPARE(::kill(pid, SIGTERM), 0);
        // Before reads were bounded the program read the grown note for as
        // long as it was let; a quiet machine quits in well under 2 s, a
        // loaded one may take longer, so the bound is the end, not a time.
        QVERIFY(app.process.waitForFinished(15000));
        qInfo("quit took %lld ms", quitting.elapsed());
        QCOMPARE(app.process.exitStatus(), QProcess::NormalExit);
        QVERIFY(app.output().contains("App: quit"));
        if (app.output().contains("indexed — minutes.txt"))
            QSKIP("the note was read whole before it grew");
        QVERIFY(found(QStringLiteral("zanzibar")).isEmpty());
    }

    // PDFs and office documents are indexed, yet the application's process
    // never maps the PDF library, the text recognition or their readers; an
    // empty PDF is not opened and costs one line, in our words.
    void documentsAreReadOutsideTheApplication()
    {
        TempHome home;
        touch(home.home() + QStringLiteral("/Work/letter.pdf"), pdfBytes({QStringLiteral("zanzibar letter")}));
        touch(home.home() + QStringLiteral("/Work/empty.pdf"), "");
        touch(home.home() + QStringLiteral("/Work/notes.txt"), "zanzibar notes");
        RunningQuimo app;
        QVERIFY(app.process.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(app.output().contains("index: backfill done"), kIndexerWaitMs);
        QCOMPARE(found(QStringLiteral("zanzibar")), (QStringList{QStringLiteral("Work/letter.pdf"), QStringLiteral("Work/notes.txt")}));

        QFile maps(QStringLiteral("/proc/%1/maps").arg(app.process.processId()));
        QVERIFY(maps.open(QIODevice::ReadOnly));
        const QByteArray mapped = maps.readAll();
        QVERIFY(mapped.contains("/quimo"));
        for (const QByteArray library : {QByteArray("libpoppler"), QByteArray("libtesseract"), QByteArray("liblept")})
            QVERIFY2(!mapped.contains(library), library.constData());

        QVERIFY(app.stop());
        QStringList aboutTheEmptyPdf;
        QStringList pdfLibraryComplaints;
        static const QRegularExpression complaint(QStringLiteral("^(Syntax|Internal|I/O|Config|Permission) (Error|Warning)"));
        for (const QByteArray &line : app.output().split('\n')) {
            const QString text = QString::fromUtf8(line);
            if (text.contains(QStringLiteral("empty.pdf")))
                aboutTheEmptyPdf << text;
            if (complaint.match(text).hasMatch() || text.contains(QStringLiteral("Document stream is empty")))
                pdfLibraryComplaints << text;
        }
        QCOMPARE(aboutTheEmptyPdf.size(), 1);
        QVERIFY2(aboutTheEmptyPdf.first().contains(QStringLiteral("indexed without text — empty.pdf: an empty file")),
                 qPrintable(aboutTheEmptyPdf.first()));
        QCOMPARE(pdfLibraryComplaints, QStringList{});
    }
};

QTEST_GUILESS_MAIN(TestContentApp)
#include "tst_contentapp.moc"
