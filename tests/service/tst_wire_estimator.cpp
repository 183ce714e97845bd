// The context-size estimate: its arithmetic, the subfolder counts, change
// notification, and overlapping recalculations.

#include "core/Log.h"
#include "service/ContextEstimator.h"
#include "support/TempHome.h"

#include <QSignalSpy>
#include <QTest>

#include <condition_variable>
#include <mutex>

using namespace quimo;

namespace {

using Project = ContextEstimator::Project;

// Runs one recalculation to its end. The defaults let a test name only the inputs up to the one it
// is about, in the same order that recalculate takes them.
void recalc(ContextEstimator &estimator, QStringList approved = {}, QStringList inboxes = {}, QString user = {},
            QString about = {}, QList<Project> projects = {}, int memories = 0)
{
    // waitFor runs an event loop until the recalculation finishes, so a test can read the new
    // figures as soon as this helper returns.
    QCoro::waitFor(estimator.recalculate(approved, inboxes, user, about, projects, memories));
}

// A scan that blocks until released, to hold one recalculation in flight.
struct Gate {
    // Guards open, which one thread sets and another reads.
    std::mutex mutex;
    std::condition_variable cv;
    // Goes from false to true once and is never reset, so a released gate stays open for later
    // waiters too.
    bool open = false;
    void release()
    {
        // Setting the flag under the mutex means a waiter cannot check it, find it false and then
        // miss the notification before it falls asleep.
        std::lock_guard lock(mutex);
        open = true;
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(mutex);
        // The predicate covers two cases: a release that came before the wait returns at once, and
        // a spurious wake-up goes back to sleep.
        cv.wait(lock, [this] { return open; });
    }
};

} // namespace

// Qt Test runs the private slots as tests and feeds each one the rows of the slot with the same
// name plus "_data". Every test that needs an estimator builds its own, so no figures carry over
// between tests.
class TestWireEstimator : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Log::setQuiet(true); }

    void startsAtZero()
    {
        // Before the first recalculation even the fixed allowances are missing: the total is 0,
        // not 1380.
        ContextEstimator estimator;
        QCOMPARE(estimator.estimatedTokens(), 0);
        QCOMPARE(estimator.personaTokens(), 0);
        QVERIFY(estimator.subfolderCounts().isEmpty());
        QVERIFY(estimator.cachedPaths().isEmpty());
    }

    void emptyInputsGiveTheFixedAllowances()
    {
        ContextEstimator estimator;
        // An empty scan keeps the result independent of the folders on the machine that runs the
        // test.
        estimator.setFolderScan([] { return QStringList(); });
        recalc(estimator);
        QCOMPARE(estimator.personaTokens(), 700);
        // 700 for the persona plus 680 that belongs to none of the separate figures.
        QCOMPARE(estimator.estimatedTokens(), 1380);
        // One sum checks eight figures at once; as token figures and counts are not negative, a
        // total of 0 means each is 0.
        QCOMPARE(estimator.folderTreeTokens() + estimator.projectTokens() + estimator.ruleTokens()
                     + estimator.memoryTokens() + estimator.totalSubfolders() + estimator.projectCount()
                     + estimator.ruleCount() + estimator.memoryCount(),
                 0);
    }

    void figures_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("about");
        QTest::addColumn<QList<Project>>("projects");
        QTest::addColumn<int>("memories");
        QTest::addColumn<int>("persona");
        QTest::addColumn<int>("projectTokens");
        QTest::addColumn<int>("ruleTokens");
        QTest::addColumn<int>("memoryTokens");

        QTest::newRow("user of spaces adds nothing") << "   \t" << "" << QList<Project>{} << 0 << 700 << 0 << 0 << 0;
        // "USER: Ada\n" is 10 characters, and 10 / 4 drops the remainder to give 2 on top of 700.
        QTest::newRow("three-letter user") << "Ada" << "" << QList<Project>{} << 0 << 702 << 0 << 0 << 0;
        // "ABOUT: " + 13 + "\n" = 21 characters; "USER: Ada\n" = 10; 31 / 4 = 7.
        QTest::newRow("user and about") << "Ada" << "I photograph." << QList<Project>{} << 0 << 707 << 0 << 0 << 0;
        // A line break is content, not blank: "USER: \n\n" = 8 characters.
        QTest::newRow("user of a line break") << "\n" << "" << QList<Project>{} << 0 << 702 << 0 << 0 << 0;
        // Graphemes, not code units: one family emoji is one character.
        QTest::newRow("emoji user") << QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7")
                                    << "" << QList<Project>{} << 0 << 702 << 0 << 0 << 0;
        QTest::newRow("project without notes")
            << "" << "" << QList<Project>{{"Work", "~/w", "", 0}} << 0 << 700 << 3 << 0 << 0;
        QTest::newRow("project with a note")
            << "" << "" << QList<Project>{{"Work", "~/w", "x", 0}} << 0 << 700 << 4 << 0 << 0;
        // Five rules in total give 50 tokens, 10 each, and four memories give 60, 15 each. Rules
        // are summed over both projects.
        QTest::newRow("rules and memories")
            << "" << "" << QList<Project>{{"A", "~/a", "", 2}, {"B", "~/b", "", 3}} << 4 << 700 << 4 << 50 << 60;
    }

    void figures()
    {
        QFETCH(QString, user);
        QFETCH(QString, about);
        QFETCH(QList<Project>, projects);
        QFETCH(int, memories);
        QFETCH(int, persona);
        QFETCH(int, projectTokens);
        QFETCH(int, ruleTokens);
        QFETCH(int, memoryTokens);

        ContextEstimator estimator;
        // No folders are passed here, and the expected total below has no folder term, so the
        // folder tree must add 0.
        recalc(estimator, {}, {}, user, about, projects, memories);
        QCOMPARE(estimator.personaTokens(), persona);
        QCOMPARE(estimator.projectTokens(), projectTokens);
        QCOMPARE(estimator.ruleTokens(), ruleTokens);
        QCOMPARE(estimator.memoryTokens(), memoryTokens);
        QCOMPARE(estimator.projectCount(), int(projects.size()));
        QCOMPARE(estimator.memoryCount(), memories);
        // For the last row this is 700 + 4 + 50 + 60 + 680 = 1494.
        QCOMPARE(estimator.estimatedTokens(), persona + projectTokens + ruleTokens + memoryTokens + 680);
    }

    void projectsFromSnapshots()
    {
        // A type local to the test shows that fromAll accepts any element with these members, not
        // one fixed snapshot class.
        struct Snapshot {
            QString name, rootPath, projectNotes;
            std::vector<int> rules;
        };
        const QList<Project> projects = Project::fromAll(std::vector<Snapshot>{{"Work", "~/w", "x", {1, 2, 3}}});
        QCOMPARE(projects.size(), 1);
        // The count is the number of rules, 3, and does not depend on their values.
        QCOMPARE(projects[0].ruleCount, 3);
        QCOMPARE(projects[0].projectNotes, QString("x"));
    }

    void subfolderCounts()
    {
        test::TempHome home;
        const QString h = home.home();
        ContextEstimator estimator;
        // The scan mixes "~" lines with one absolute line, and the paths below do the same, so
        // matching has to see both spellings as one folder.
        const QStringList lines{"~/Documents", "~/Documents/Taxes", "~/Documents/Taxes/2024", "~/Documents/Work",
                                "~/Downloads", "~/Downloads/Installers", "~/Documents Old", h + "/Pictures/Trips"};
        estimator.setFolderScan([lines] { return lines; });

        recalc(estimator, {"~/Documents", h + "/Documents", "~/Music", h + "/Pictures/", "~/Downloads"},
               {"~/Downloads", "~/Desktop"});

        const auto &counts = estimator.subfolderCounts();
        QCOMPARE(counts.value("~/Documents"), 3); // its own line and three below; "~/Documents Old" is another folder
        QCOMPARE(counts.value(h + "/Documents"), 3); // the absolute form is its own key with the same count
        QCOMPARE(counts.value("~/Music"), 0);        // not in the scan: 0, not -1
        QCOMPARE(counts.value(h + "/Pictures/"), 0); // one line below a form that ends in "/", minus one
        QCOMPARE(counts.value("~/Downloads"), 1);
        QCOMPARE(counts.value("~/Desktop"), 0);
        // Seven paths go in, but "~/Downloads" is both approved and an inbox and gets a single
        // key.
        QCOMPARE(counts.size(), 6);
        // 3 + 3 + 0 + 0 + 1 + 0. The two spellings of Documents are separate keys, so its
        // subfolders are added twice.
        QCOMPARE(estimator.totalSubfolders(), 7);
        QCOMPARE(estimator.subfolderCount("~/Documents"), 3);
        QCOMPARE(estimator.cachedPaths(), lines);
        // The expected value is computed because the length of the temporary home path varies. The
        // line breaks between paths count as characters too.
        QCOMPARE(estimator.folderTreeTokens(), ContextEstimator::characterCount(lines.join('\n')) / 4);
        QCOMPARE(estimator.subfolderCountsMap().value("~/Documents").toInt(), 3);
    }

    void unchangedInputsNotifyNobody()
    {
        ContextEstimator estimator;
        estimator.setFolderScan([] { return QStringList{"~/Documents", "~/Documents/A"}; });
        recalc(estimator, {"~/Documents"}, {}, "Ada", {}, {{"P", "~/p", "", 1}}, 2);

        QList<QSignalSpy *> spies;
        const QMetaObject *meta = estimator.metaObject();
        // Starting at methodOffset skips the signals inherited from QObject, so only the
        // estimator's own are watched.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i)
            if (meta->method(i).methodType() == QMetaMethod::Signal)
                spies.append(new QSignalSpy(&estimator, meta->method(i)));
        QCOMPARE(spies.size(), 12);

        recalc(estimator, {"~/Documents"}, {}, "Ada", {}, {{"P", "~/p", "", 1}}, 2);
        for (QSignalSpy *spy : spies)
            QCOMPARE(spy->count(), 0);

        // Only the memory count differs: 2 becomes 3, which moves memory tokens from 30 to 45 and
        // the total by the same 15.
        recalc(estimator, {"~/Documents"}, {}, "Ada", {}, {{"P", "~/p", "", 1}}, 3);
        int notified = 0;
        for (QSignalSpy *spy : spies)
            notified += spy->count();
        QCOMPARE(notified, 3); // memoryTokens, memoryCount, estimatedTokens
        qDeleteAll(spies);
    }

    // The newest of two overlapping recalculations publishes, even when the
    // older one's scan finishes last.
    void onlyTheNewestPublishes()
    {
        ContextEstimator estimator;
        // Shared ownership keeps the gate alive for as long as the scan lambda holds it.
        auto gate = std::make_shared<Gate>();
        estimator.setFolderScan([gate] {
            gate->wait();
            return QStringList{"~/Old", "~/Old/A", "~/Old/B"};
        });
        // The scan has to run away from this thread: if it blocked here, the release further down
        // would never be reached. The memory counts 1 and 2 tell which call published.
        auto older = estimator.recalculate({"~/Old"}, {}, {}, {}, {}, 1);

        estimator.setFolderScan([] { return QStringList{"~/New"}; });
        QCoro::waitFor(estimator.recalculate({"~/New"}, {}, {}, {}, {}, 2));
        QCOMPARE(estimator.memoryCount(), 2);

        // Created after the newer result is out, so anything it records comes from the older call.
        QSignalSpy estimateSpy(&estimator, &ContextEstimator::estimatedTokensChanged);
        gate->release();
        // Waiting for the older call to end makes the checks below meaningful, since by then it
        // has had its chance to publish.
        QCoro::waitFor(older);
        QCOMPARE(estimateSpy.count(), 0);
        QCOMPARE(estimator.memoryCount(), 2);
        QCOMPARE(estimator.cachedPaths(), QStringList{"~/New"});
        QCOMPARE(estimator.subfolderCounts().keys(), QStringList{"~/New"});
    }

    void lineMatching_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("matches");
        QTest::newRow("same") << "~/A" << "~/A" << true;
        QTest::newRow("below") << "~/A/b" << "~/A" << true;
        // A shared prefix is not enough; the path must end at a folder boundary in the line.
        QTest::newRow("sibling with a longer name") << "~/AB" << "~/A" << false;
        QTest::newRow("absolute line, tilde path") << "/home/u/A/b" << "~/A" << true;
        QTest::newRow("tilde line, absolute path") << "~/A/b" << "/home/u/A" << true;
        QTest::newRow("trailing slash") << "~/A/b" << "~/A/" << true;
        QTest::newRow("elsewhere") << "/mnt/A" << "~/A" << false;
    }

    void lineMatching()
    {
        QFETCH(QString, line);
        QFETCH(QString, path);
        QFETCH(bool, matches);
        // HOME agrees with the home passed as the third argument, so "~" means the same folder
        // whichever is consulted. The setting lasts for the rest of the process.
        qputenv("HOME", "/home/u");
        QCOMPARE(ContextEstimator::lineMatches(line, path, "/home/u"), matches);
    }
};

// Creates a QCoreApplication without a GUI, which gives waitFor its event loop. The moc include
// follows because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(TestWireEstimator)
#include "tst_wire_estimator.moc"
