#include "ContentFixture.h"
#include "support/BuildTree.h"

#include "content/ContentIndexer.h"
#include "content/ContentPreparationMonitor.h"
#include "files/AccessSettings.h"
#include "files/FilesFixture.h"
#include "support/LogCapture.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QRegularExpression>
#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <atomic>

#include <signal.h>

#include <sqlite3.h>

using namespace quimo;
using namespace quimo::test;

class TestIndexer : public QObject
{
    Q_OBJECT

    std::unique_ptr<TempHome> home;
    QString h;
    QString db;

    // Counts every file the indexer extracts, by name.
    struct Counter {
        std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
        std::shared_ptr<QStringList> names = std::make_shared<QStringList>();
        QStringList taken() const
        {
            std::lock_guard lock(*mutex);
            QStringList all = *names;
            all.sort();
            return std::exchange(*names, {}), all;
        }
    };

    ContentIndexer::Options options(const Counter &counter, std::function<void(int)> hook = {})
    {
        ContentIndexer::Options o;
        o.databasePath = db;
        o.pacing = std::chrono::milliseconds(0);
        o.idlePriority = false; // a busy machine must not starve the tests
        o.extract = [counter, hook](const CheckedPath &checked) {
            const QString &path = checked.path();
            int calls = 0;
            {
                std::lock_guard lock(*counter.mutex);
                counter.names->append(path.section(QLatin1Char('/'), -1));
                calls = int(counter.names->size());
            }
            if (hook)
                hook(calls);
            return ContentExtractor::Outcome{ContentExtractor::extract(checked, {.recognizeText = false}), QString()};
        };
        return o;
    }

    // An indexer of its own child, which acts on the test inputs.
    ContentIndexer::Options hostileOptions() const
    {
        ContentIndexer::Options o;
        o.databasePath = db;
        o.pacing = std::chrono::milliseconds(0);
        o.idlePriority = false;
        o.extractorLimits = hostileExtractorLimits();
        return o;
    }

    // Whether the index file records `path` in progress, read without a
    // writer of its own (an indexer may still be making the file).
    bool recordedInProgress(const QString &path) const
    {
        sqlite3 *handle = nullptr;
        bool found = false;
        if (sqlite3_open_v2(QFile::encodeName(db).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_stmt *statement = nullptr;
            const QByteArray bytes = path.toUtf8();
            if (sqlite3_prepare_v2(handle, "SELECT reason FROM unreadable_files WHERE path = ?", -1, &statement, nullptr) ==
                SQLITE_OK) {
                sqlite3_bind_text(statement, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
                found = sqlite3_step(statement) == SQLITE_ROW &&
                        QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0))) ==
                            ContentIndexStore::kReasonInProgress;
            }
            sqlite3_finalize(statement);
        }
        sqlite3_close(handle);
        return found;
    }

    static void setContentAccess(bool on) { UserDefaults::standard().setValue(AccessSettings::kContentAccess, on); }

    static QStringList search(const QString &word, const QString &path)
    {
        QStringList found = pathsOf(ContentIndexStore::searchReadOnly({word}, 50, path));
        found.sort();
        return found;
    }

private slots:
    void init()
    {
        home = std::make_unique<TempHome>();
        h = home->home();
        db = home->path() + QStringLiteral("/index.db");
        touch(h + "/Work/plan.txt", "quarterly roadmap");
        touch(h + "/Work/notes/idea.md", "roadmap for the garden");
        touch(h + "/Work/page.html", "<p>roadmap page</p>");
        touch(h + "/Work/node_modules/pkg/readme.md", "roadmap inside dependencies");
        touch(h + "/Work/Node_Modules/kept.md", "roadmap with other case");
        touch(h + "/Work/.hidden.txt", "roadmap hidden");
        touch(h + "/Work/image.bin", "roadmap unsupported");
        touch(h + "/Work/garbage.txt", QByteArray("\x00\xff\xfe\x01roadmap", 11));
        approve({"~/Work"});
        setContentAccess(true);
    }
    void cleanup() { home.reset(); }

    void indexesTheApprovedFoldersAndCompletesThePreparation()
    {
        Counter counter;
        ContentIndexer indexer(options(counter));
        QSignalSpy ended(&indexer, &ContentIndexer::runEnded);
        test::LogCapture log;
        indexer.start(false);
        QVERIFY(indexer.isRunning());
        indexer.waitForIdle();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(1).toBool(), true);
        QVERIFY(!indexer.isRunning());
        QCOMPARE(indexer.progress().phase, ContentPreparationProgress::Phase::idle);
        QCOMPARE(counter.taken(), (QStringList{"garbage.txt", "idea.md", "kept.md", "page.html", "plan.txt"}));
        QCOMPARE(search("roadmap", db),
                 (QStringList{h + "/Work/Node_Modules/kept.md", h + "/Work/notes/idea.md", h + "/Work/page.html",
                              h + "/Work/plan.txt"}));
        QCOMPARE(UserDefaults::standard().stringValue(ContentPreparationNoticeState::kKey), QStringLiteral("completed"));
        QVERIFY(log.contains(QStringLiteral("[Quimo] index: backfill done — 4 indexed, 4 total, ")));
        QCOMPARE(log.count(QStringLiteral("[Quimo] index: file ")), 4);
    }

    // Each file's line gives the time its own reading took: the file queued
    // behind a slow one does not count its wait.
    void theReadTimeLeavesOutTheWaitInTheQueue()
    {
        QVERIFY(QFile::remove(h + "/Work/garbage.txt")); // every file read gives a line
        Counter counter;
        ContentIndexer indexer(options(counter, [](int calls) {
            if (calls == 1)
                QThread::msleep(1500);
        }));
        test::LogCapture log;
        indexer.start(false);
        indexer.waitForIdle();
        static const QRegularExpression line(QStringLiteral("\\[Quimo\\] index: file \\d+ indexed[^\\n]*\\((\\d+)ms\\)"));
        QList<qint64> times;
        for (const QString &text : log.lines())
            if (const auto match = line.match(text); match.hasMatch())
                times << match.captured(1).toLongLong();
        std::sort(times.begin(), times.end());
        QCOMPARE(times.size(), 4);
        QVERIFY2(times.last() >= 1500, qPrintable(QString::number(times.last())));
        QVERIFY2(times.at(times.size() - 2) < 1000, "a file counted its wait behind the slow one");
    }

    // The second run reads nothing that did not change, not even the file
    // that gave no text; a changed file is read again.
    void unchangedFilesAreNotReadAgain()
    {
        Counter counter;
        ContentIndexer indexer(options(counter));
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(counter.taken().size(), 5);

        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(counter.taken(), QStringList{});

        touch(h + "/Work/plan.txt", "quarterly budget instead");
        touch(h + "/Work/garbage.txt", "now it is text: roadmap");
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(counter.taken(), (QStringList{"garbage.txt", "plan.txt"}));
        QCOMPARE(search("budget", db), QStringList{h + "/Work/plan.txt"});
        QVERIFY(search("roadmap", db).contains(h + "/Work/garbage.txt"));
        QVERIFY(!search("roadmap", db).contains(h + "/Work/plan.txt"));
    }

    // A run superseded half-way leaves what it wrote; the next run goes on
    // from there and reads only what is left.
    void aSupersededRunIsResumed()
    {
        for (int i = 0; i < 10; ++i)
            touch(h + QStringLiteral("/Work/many/f%1.txt").arg(i), "filler words");
        Counter counter;
        ContentIndexer *self = nullptr;
        std::atomic<bool> restarted{false};
        ContentIndexer indexer(options(counter, [&](int calls) {
            if (calls == 4 && !restarted.exchange(true))
                self->start(false);
        }));
        self = &indexer;
        QSignalSpy ended(&indexer, &ContentIndexer::runEnded);
        indexer.start(false);
        const quint64 first = indexer.progress().generation;
        indexer.waitForIdle();
        const QStringList read = counter.taken();
        // 15 files; the fourth was being read when the run was superseded and
        // is read once more, and so is the third when its text, read ahead of
        // its writing, was not yet written.
        QVERIFY2(read.size() == 16 || read.size() == 17, qPrintable(read.join(u',')));
        QCOMPARE(QSet<QString>(read.begin(), read.end()).size(), 15);
        QCOMPARE(ended.size(), 1); // the superseded run publishes nothing
        QCOMPARE(ended.first().at(0).toULongLong(), first + 1);
        QCOMPARE(indexer.progress().generation, first + 1);
    }

    // While the extractor reads one file the indexer already records the
    // next as in progress, so the two wait on each other as little as they
    // can; the next file is never handed over before it is recorded.
    void theNextFileIsRecordedWhileOneIsRead()
    {
        Counter counter;
        int mostInProgress = 0;
        ContentIndexer indexer(options(counter, [&](int calls) {
            if (calls != 1)
                return;
            sqlite3 *reader = nullptr;
            QVERIFY(sqlite3_open_v2(QFile::encodeName(db).constData(), &reader, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK);
            const auto closed = qScopeGuard([&] { sqlite3_close(reader); });
            sqlite3_stmt *count = nullptr;
            QVERIFY(sqlite3_prepare_v2(reader, "SELECT count(*) FROM unreadable_files WHERE reason = ?", -1, &count, nullptr)
                    == SQLITE_OK);
            const QByteArray reason = ContentIndexStore::kReasonInProgress.toUtf8();
            sqlite3_bind_text(count, 1, reason.constData(), int(reason.size()), SQLITE_TRANSIENT);
            const QDeadlineTimer deadline(5000);
            while (mostInProgress < 2 && !deadline.hasExpired()) {
                if (sqlite3_step(count) == SQLITE_ROW)
                    mostInProgress = std::max(mostInProgress, sqlite3_column_int(count, 0));
                sqlite3_reset(count);
                QThread::msleep(10);
            }
            sqlite3_finalize(count);
        }));
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(mostInProgress, 2);
        QCOMPARE(search("roadmap", db).size(), 4);
    }

    void progressCountsTheRun()
    {
        Counter counter;
        std::vector<ContentPreparationProgress> seen;
        ContentIndexer *self = nullptr;
        ContentIndexer indexer(options(counter, [&](int) { seen.push_back(self->progress()); }));
        self = &indexer;
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(seen.size(), size_t(5));
        for (size_t i = 0; i < seen.size(); ++i) {
            QCOMPARE(seen[i].phase, ContentPreparationProgress::Phase::processing);
            QCOMPARE(seen[i].estimatedTotal, 5);
            // The next file is read while the last one is written: when the
            // i-th file is read, the one before it may not be counted yet.
            QVERIFY2(seen[i].checked == int(i) || seen[i].checked == int(i) - 1,
                     qPrintable(QStringLiteral("file %1 read with %2 checked").arg(i).arg(seen[i].checked)));
            QVERIFY(seen[i].isInitialPreparation);
        }
        QCOMPARE(indexer.progress(), (ContentPreparationProgress{seen.back().generation, false,
                                                                  ContentPreparationProgress::Phase::idle, 0, 0, 0}));
    }

    // Files counted one by one, each while the indexer's thread is free to
    // hear of it, are told in one word per pause; a new run, each phase and
    // the end are told at once, however long the pause.
    void aRunsCountsWaitForThePauseAndItsPhasesDoNot()
    {
        for (int i = 0; i < 20; ++i)
            touch(h + QStringLiteral("/Work/more/%1.txt").arg(i), "roadmap again");
        constexpr int kFiles = 25;
        QSemaphore go;
        Counter counter;
        ContentIndexer::Options o = options(counter, [&go](int) { go.acquire(); });
        o.progressInterval = std::chrono::hours(1);
        ContentIndexer indexer(o);
        const auto release = qScopeGuard([&go] { go.release(10 * kFiles); });
        QList<ContentPreparationProgress> told;
        connect(&indexer, &ContentIndexer::progressChanged, &indexer, [&] { told.append(indexer.progress()); });
        indexer.start(false);
        for (int i = 1; i < kFiles; ++i) {
            go.release();
            // Counted once read, while the next waits to be.
            QTRY_COMPARE_WITH_TIMEOUT(indexer.progress().checked, i, 30000);
            QCoreApplication::processEvents();
        }
        go.release();
        QTRY_VERIFY_WITH_TIMEOUT(!told.isEmpty() && told.last().phase == ContentPreparationProgress::Phase::idle, 30000);
        // Counting, processing, finishing and the end, and the run found
        // to be the initial preparation: never one word a file.
        QVERIFY2(told.size() <= 5, qPrintable(QString::number(told.size())));
        QCOMPARE(told.first().generation, told.last().generation);
    }

    // The monitor, on a clock that never moves, follows a run from its
    // start through its files to its end by the indexer's word alone, and
    // both come to rest with nothing armed to wake them.
    void theMonitorFollowsARunByTheIndexersWord()
    {
        QSemaphore third;
        Counter counter;
        ContentIndexer indexer(options(counter, [&third](int calls) {
            if (calls == 3)
                third.acquire();
        }));
        const auto release = qScopeGuard([&third] { third.release(); });
        ManualClock clock;
        ContentPreparationMonitor monitor(indexer, clock);
        monitor.start();
        QCOMPARE(monitor.progress().phase, ContentPreparationProgress::Phase::idle);
        indexer.start(false);
        // The third file is held while it is read: two are counted.
        QTRY_COMPARE_WITH_TIMEOUT(monitor.progress().checked, 2, 30000);
        QCOMPARE(monitor.progress().phase, ContentPreparationProgress::Phase::processing);
        QCOMPARE(monitor.progress().estimatedTotal, 5);
        QVERIFY(monitor.progress().isInitialPreparation);
        QVERIFY(monitor.isWaitingToShow());

        third.release();
        QTRY_COMPARE_WITH_TIMEOUT(monitor.progress().phase, ContentPreparationProgress::Phase::idle, 30000);
        QCOMPARE(monitor.progress().generation, indexer.progress().generation);
        QVERIFY(!monitor.isVisible());
        QVERIFY(!monitor.isWaitingToShow());
        QCOMPARE(clock.pendingSleepers(), 0);
        const auto timers = indexer.findChildren<QTimer *>();
        QVERIFY(!timers.isEmpty());
        QTRY_VERIFY(std::none_of(timers.begin(), timers.end(), [](const QTimer *t) { return t->isActive(); }));
    }

    // Switching content reading off locks the indexer and removes the index.
    void revokingContentAccessDeletesTheIndex()
    {
        Counter counter;
        ContentIndexer indexer(options(counter));
        indexer.start(false);
        indexer.waitForIdle();
        QVERIFY(QFile::exists(db));
        const quint64 before = indexer.progress().generation;

        setContentAccess(false);
        indexer.start(true);
        indexer.waitForIdle();
        QVERIFY(indexer.progress().generation > before);
        QCOMPARE(indexer.progress().phase, ContentPreparationProgress::Phase::idle);
        for (const char *suffix : {"", "-wal", "-shm"})
            QVERIFY(!QFile::exists(db + QLatin1String(suffix)));

        // Switched on again, a run builds a fresh index.
        setContentAccess(true);
        indexer.start(true);
        indexer.waitForIdle();
        QCOMPARE(search("quarterly", db), QStringList{h + "/Work/plan.txt"});
    }

    // A folder that leaves the approved list, or becomes Do-Not-Read, takes
    // its words out of the index file.
    void foldersLeavingTheScopeAreForgotten()
    {
        touch(h + "/Other/secret.txt", "zebracornsecretword");
        touch(h + "/Work/Private/diary.txt", "diarysecretword");
        approve({"~/Work", "~/Other"});
        Counter counter;
        ContentIndexer indexer(options(counter));
        indexer.start(true);
        indexer.waitForIdle();
        QCOMPARE(search("zebracornsecretword", db), QStringList{h + "/Other/secret.txt"});
        QVERIFY(indexBytes(db).contains("diarysecretword"));

        approve({"~/Work"});
        UserDefaults::standard().setValue(AccessSettings::kDoNotReadPaths, jsonStrings({"~/Work/Private"}));
        indexer.start(true);
        indexer.waitForIdle();
        QVERIFY(search("zebracornsecretword", db).isEmpty());
        QVERIFY(search("diarysecretword", db).isEmpty());
        QCOMPARE(search("quarterly", db), QStringList{h + "/Work/plan.txt"});
        const QByteArray bytes = indexBytes(db);
        QVERIFY(!bytes.contains("zebracornsecretword"));
        QVERIFY(!bytes.contains("diarysecretword"));
    }

    // Texts are written in batches: a folder that becomes Do-Not-Read after
    // its files were read, before their texts were written, keeps them out.
    void aFolderListedBeforeItsTextsAreWrittenKeepsThemOut()
    {
        touch(h + "/Work/Private/diary.txt", "diarysecretword");
        touch(h + "/Work/Private/letter.txt", "lettersecretword");
        Counter counter;
        // Listed while the last of the seven files is read.
        ContentIndexer indexer(options(counter, [](int calls) {
            if (calls == 7)
                UserDefaults::standard().setValue(AccessSettings::kDoNotReadPaths, jsonStrings({"~/Work/Private"}));
        }));
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(counter.taken().size(), 7);
        QVERIFY(search("diarysecretword", db).isEmpty());
        QVERIFY(search("lettersecretword", db).isEmpty());
        QVERIFY(!indexBytes(db).contains("secretword"));
        QCOMPARE(search("quarterly", db), QStringList{h + "/Work/plan.txt"});
    }

    // A root that is not there does not keep the others from being cleaned
    // up, nor the preparation from completing.
    void aMissingRootDoesNotBlockTheOthers()
    {
        Counter counter;
        ContentIndexer::Options o = options(counter);
        const QString work = h + "/Work";
        o.resolveRoots = [work, this] { return QStringList{h + "/Unplugged", work}; };
        ContentIndexer indexer(o);
        QSignalSpy ended(&indexer, &ContentIndexer::runEnded);
        indexer.start(false);
        indexer.waitForIdle();
        QVERIFY(QFile::remove(work + "/plan.txt"));
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(ended.size(), 2);
        QCOMPARE(ended.last().at(1).toBool(), true);
        QVERIFY(search("quarterly", db).isEmpty());
        QCOMPARE(UserDefaults::standard().stringValue(ContentPreparationNoticeState::kKey), QStringLiteral("completed"));
    }

    void noRootsEmptiesTheIndexOnlyWhenReconciling()
    {
        Counter counter;
        ContentIndexer indexer(options(counter));
        indexer.start(false);
        indexer.waitForIdle();
        approve({});
        ContentIndexer::Options o = options(counter);
        o.resolveRoots = [] { return QStringList{}; };
        ContentIndexer empty(o);
        empty.start(false);
        empty.waitForIdle();
        QCOMPARE(search("quarterly", db).size(), 1);
        empty.start(true);
        empty.waitForIdle();
        QVERIFY(search("quarterly", db).isEmpty());
        QCOMPARE(empty.progress().phase, ContentPreparationProgress::Phase::idle);
    }

    void refreshOnlyWhenIdle()
    {
        Counter counter;
        std::atomic<int> runs{0};
        ContentIndexer::Options o = options(counter);
        o.resolveRoots = [&runs, this] {
            ++runs;
            return QStringList{h + "/Work"};
        };
        ContentIndexer indexer(o);
        indexer.start(false);
        indexer.refreshIfNeeded(); // a run is under way
        indexer.waitForIdle();
        QCOMPARE(runs.load(), 1);
        indexer.refreshIfNeeded();
        indexer.waitForIdle();
        QCOMPARE(runs.load(), 2);
    }

    // Pictures and PDFs are read beside the other documents while text is
    // recognised: one that takes its whole time limit, in a folder walked
    // first, does not hold up the notes of the next folder, which are
    // written before it is given up.
    void aSlowPictureDoesNotHoldUpTheDocuments()
    {
        const QString slow = touch(h + "/Pictures/slow.png", "QUIMO-TEST-LOOP");
        approve({"~/Pictures", "~/Work"});
        ContentIndexer::Options o = hostileOptions();
        o.extractorLimits.recognition = true;
        o.resolveRoots = [this] { return QStringList{h + "/Pictures", h + "/Work"}; };
        ContentIndexer indexer(o);
        QSignalSpy ended(&indexer, &ContentIndexer::runEnded);
        test::LogCapture log;
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(ended.first().at(1).toBool(), true);
        QCOMPARE(search("roadmap", db).size(), 4);
        const QStringList lines = log.lines();
        const auto given = std::find_if(lines.cbegin(), lines.cend(), [](const QString &line) {
            return line.contains(QStringLiteral("slow.png: reading took longer than its time limit"));
        });
        QVERIFY(given != lines.cend());
        const auto notesBefore = std::count_if(lines.cbegin(), given, [](const QString &line) {
            return line.contains(QStringLiteral("[Quimo] index: file ")) && line.contains(QStringLiteral(" indexed — "));
        });
        QCOMPARE(notesBefore, 4);
        const auto store = ContentIndexStore::open(db);
        QVERIFY(store);
        QCOMPARE((*store)->unreadableReason(slow), std::optional(QStringLiteral("reading took longer than its time limit")));
    }

    // A reader that crashes, loops or allocates without end costs its one
    // file: it is recorded unreadable with the reason, the run goes on and
    // completes, and a second start does not try it again.
    void aHostileFileCostsOneFile()
    {
        touch(h + "/Work/crash.html", "QUIMO-TEST-CRASH");
        touch(h + "/Work/loop.html", "QUIMO-TEST-LOOP");
        touch(h + "/Work/allocate.html", "QUIMO-TEST-ALLOCATE");
        ContentIndexer::Options o = hostileOptions();
        {
            ContentIndexer indexer(o);
            QSignalSpy ended(&indexer, &ContentIndexer::runEnded);
            test::LogCapture log;
            indexer.start(false);
            indexer.waitForIdle();
            QCOMPARE(ended.size(), 1);
            QCOMPARE(ended.first().at(1).toBool(), true);
            QCOMPARE(search("roadmap", db).size(), 4);
            QVERIFY(log.contains(QStringLiteral("crash.html: the document reader crashed")));
        }
        const auto store = ContentIndexStore::open(db);
        QVERIFY(store);
        QCOMPARE((*store)->unreadableReason(h + "/Work/crash.html"), std::optional(QStringLiteral("the document reader crashed")));
        QCOMPARE((*store)->unreadableReason(h + "/Work/loop.html"),
                 std::optional(QStringLiteral("reading took longer than its time limit")));
        QCOMPARE((*store)->unreadableReason(h + "/Work/allocate.html"),
                 std::optional(QStringLiteral("reading needed more than its memory limit")));
        QCOMPARE((*store)->unreadableReason(h + "/Work/garbage.txt"), std::optional(QStringLiteral("no text")));

        // The next start reads none of them.
        Counter counter;
        ContentIndexer again(options(counter));
        again.start(false);
        again.waitForIdle();
        QCOMPARE(counter.taken(), QStringList{});
    }

    // A reading the application did not finish (it ended meanwhile) is
    // tried once more at the next start; interrupted on that try too, the
    // file is recorded unfinished and not read again until it changes.
    void anInterruptedReadingIsTriedOnceMore()
    {
        const QString plan = h + "/Work/plan.txt";
        const auto interrupt = [&] {
            const auto store = ContentIndexStore::open(db);
            QVERIFY(store);
            const auto id = ContentExtractor::identity(plan);
            QVERIFY((*store)->markInProgress(plan, id->sizeBytes, id->mtime));
        };
        interrupt();
        Counter counter;
        {
            ContentIndexer indexer(options(counter));
            indexer.start(false);
            indexer.waitForIdle();
        }
        QVERIFY(counter.taken().contains(QStringLiteral("plan.txt")));
        QCOMPARE(search("quarterly", db), QStringList{plan});

        touch(plan, "quarterly roadmap, changed");
        interrupt();
        {
            // The start that tries it again, ended while it reads it.
            const auto store = ContentIndexStore::open(db);
            QVERIFY((*store)->settleInterrupted());
        }
        interrupt();
        ContentIndexer indexer(options(counter));
        indexer.start(false);
        indexer.waitForIdle();
        QVERIFY(!counter.taken().contains(QStringLiteral("plan.txt")));
        {
            const auto store = ContentIndexStore::open(db);
            QCOMPARE((*store)->unreadableReason(plan), std::optional(ContentIndexStore::kReasonInterrupted));
        }
        touch(plan, "quarterly roadmap, changed again");
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(counter.taken(), QStringList{"plan.txt"});
        QCOMPARE(search("quarterly", db), QStringList{plan});
    }

    // The application is killed while its reader spins on a document: the
    // document is not to blame for that. The next start reads it again
    // (and its reader, not the application, now ends on it), and every other
    // file, the one queued behind it included, is read.
    void aDocumentUnderWayWhenTheApplicationIsKilledIsReadAgain()
    {
        const QString loop = touch(h + "/Work/loop.html", "QUIMO-TEST-LOOP");
        const auto reasonOf = [&](const QString &path) -> std::optional<QString> {
            const auto store = ContentIndexStore::open(db);
            return store ? (*store)->unreadableReason(path) : std::nullopt;
        };
        QProcess app;
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start(QCoreApplication::applicationFilePath(), {QStringLiteral("indexing_app"), h + "/Work", db});
        QVERIFY(app.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(recordedInProgress(loop), 60'000);
        ::kill(pid_t(app.processId()), SIGKILL);
        QVERIFY(app.waitForFinished());

        ContentIndexer::Options o = hostileOptions();
        ContentIndexer indexer(o);
        QSignalSpy ended(&indexer, &ContentIndexer::runEnded);
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(ended.size(), 1);
        QCOMPARE(reasonOf(loop), std::optional(QStringLiteral("reading took longer than its time limit")));
        QCOMPARE(search("roadmap", db).size(), 4);
    }

    // A reader that cannot start, or that answers wrongly whatever it reads
    // (as one of another version would), is no file's fault: nothing is
    // recorded for any file it reads, the starts are spaced out more and
    // more instead of one a file, and once the reader works again every
    // file is read. (Notes need no reader: they are decoded meanwhile.)
    void aReaderThatCannotStartCostsNoFile_data()
    {
        QTest::addColumn<QByteArray>("failing");
        QTest::newRow("cannot start") << QByteArray("exit");
        QTest::newRow("answers wrongly") << QByteArray("always-wrong-kind");
    }
    void aReaderThatCannotStartCostsNoFile()
    {
        QFETCH(QByteArray, failing);
        const QString mode = writeBytes(home->path() + "/standin-mode", failing);
        const QString starts = home->path() + "/standin-starts";
        qputenv("QUIMO_STANDIN_MODE_FILE", mode.toLocal8Bit());
        qputenv("QUIMO_STANDIN_LOG", starts.toLocal8Bit());
        qputenv("QUIMO_STANDIN_REAL", QFile::encodeName(test::builtFile("quimo-extract")));
        const auto unset = qScopeGuard([] {
            for (const char *name : {"QUIMO_STANDIN_MODE_FILE", "QUIMO_STANDIN_LOG", "QUIMO_STANDIN_REAL"})
                qunsetenv(name);
        });
        const auto startCount = [&] {
            QFile f(starts);
            return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
        };
        QStringList pages{QStringLiteral("page.html")};
        for (int i = 1; i <= 4; ++i) {
            pages << QStringLiteral("pages/%1.html").arg(i);
            touch(h + "/Work/" + pages.last(), QStringLiteral("<p>roadmap page %1</p>").arg(i).toUtf8());
        }
        ContentIndexer::Options o = hostileOptions();
        o.extractorLimits.program = test::builtFile("quimo-extract-standin");
        o.extractorLimits.startRetry = std::chrono::milliseconds(200);
        ContentIndexer indexer(o);
        QSignalSpy ended(&indexer, &ContentIndexer::runEnded);
        QElapsedTimer timer;
        timer.start();
        indexer.start(false);
        QTRY_VERIFY_WITH_TIMEOUT(startCount() >= 5, 30'000);
        // Five starts for five files: by either reading lane's child at
        // most three, paused 200 and 400 ms between them.
        QVERIFY2(timer.elapsed() >= 600, qPrintable(QString::number(timer.elapsed())));
        QVERIFY(ended.isEmpty());
        {
            const auto store = ContentIndexStore::open(db);
            QVERIFY(store);
            for (const QString &name : pages) {
                const QString path = h + "/Work/" + name;
                QVERIFY2(!(*store)->unreadableReason(path) ||
                             *(*store)->unreadableReason(path) == ContentIndexStore::kReasonInProgress,
                         qPrintable(name));
            }
        }
        writeBytes(mode, "real");
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 60'000);
        QCOMPARE(ended.first().at(1).toBool(), true);
        QCOMPARE(search("roadmap", db).size(), 8);
    }

    // Quitting ends the document under way at once; the file is neither
    // indexed nor recorded unreadable, and the next run reads it.
    void quittingDoesNotWaitForTheDocumentUnderWay()
    {
        const QString loop = touch(h + "/Work/slow.html", "QUIMO-TEST-LOOP");
        ContentIndexer::Options o = hostileOptions();
        o.extractorLimits.wallClock = std::chrono::minutes(2);
        o.extractorLimits.cpuSeconds = 120;
        {
            ContentIndexer indexer(o);
            indexer.start(false);
            // The other files take a moment; then the child spins on this one.
            QTRY_VERIFY_WITH_TIMEOUT(recordedInProgress(loop), 60'000);
            QVERIFY(indexer.isRunning());
            QElapsedTimer timer;
            timer.start();
            indexer.shutDown();
            QVERIFY2(timer.elapsed() < 5000, "quitting waited for the document");
        }
        const auto store = ContentIndexStore::open(db);
        QCOMPARE((*store)->unreadableReason(loop), std::nullopt);
    }

    // A picture that gave no text is not read again while the readers stay
    // the same, and is read again once they change (a plugin or recognition
    // data installed); files with text are not.
    void filesWithoutTextAreReadAgainWhenTheReadersChange()
    {
        touch(h + "/Work/photo.heic", QByteArray(256, 'z'));
        touch(h + "/Work/empty.pdf", "");
        Counter counter;
        ContentIndexer indexer(options(counter));
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(counter.taken().size(), 7);
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(counter.taken(), QStringList{});
        {
            sqlite3 *raw = nullptr;
            QCOMPARE(sqlite3_open(QFile::encodeName(db).constData(), &raw), SQLITE_OK);
            QCOMPARE(sqlite3_exec(raw, "UPDATE documents SET reader_version = 'older readers'", nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(raw);
        }
        indexer.start(false);
        indexer.waitForIdle();
        QCOMPARE(counter.taken(), (QStringList{"empty.pdf", "photo.heic"}));
    }

    void noticeState_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<int>("documents");
        QTest::addColumn<bool>("initial");
        QTest::addColumn<QString>("after");
        QTest::newRow("absent, empty index") << "" << 0 << true << "started";
        QTest::newRow("absent, filled index") << "" << 12 << false << "completed";
        QTest::newRow("started") << "started" << 12 << true << "started";
        QTest::newRow("completed") << "completed" << 0 << false << "completed";
        QTest::newRow("unexpected text") << "maybe" << 0 << true << "started";
    }
    void noticeState()
    {
        QFETCH(QString, stored);
        QFETCH(int, documents);
        QFETCH(bool, initial);
        QFETCH(QString, after);
        if (!stored.isEmpty())
            UserDefaults::standard().setValue(ContentPreparationNoticeState::kKey, stored);
        const ContentPreparationNoticeState notice;
        QCOMPARE(notice.begin(documents), initial);
        QCOMPARE(UserDefaults::standard().stringValue(ContentPreparationNoticeState::kKey), after);
    }

    void remainingPercent_data()
    {
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("checked");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("percent"); // -1: none
        const int processing = int(ContentPreparationProgress::Phase::processing);
        QTest::newRow("none checked") << processing << 0 << 1 << 100;
        QTest::newRow("one of three") << processing << 1 << 3 << 67;
        QTest::newRow("rounded up") << processing << 999 << 1000 << 1;
        QTest::newRow("all checked") << processing << 3 << 3 << -1;
        QTest::newRow("no estimate") << processing << 0 << 0 << -1;
        QTest::newRow("finishing") << int(ContentPreparationProgress::Phase::finishing) << 1 << 3 << -1;
    }
    void remainingPercent()
    {
        QFETCH(int, phase);
        QFETCH(int, checked);
        QFETCH(int, total);
        QFETCH(int, percent);
        ContentPreparationProgress p;
        p.phase = ContentPreparationProgress::Phase(phase);
        p.checked = checked;
        p.estimatedTotal = total;
        QCOMPARE(p.remainingPercent().value_or(-1), percent);
    }
};

QTEST_GUILESS_MAIN(TestIndexer)
#include "tst_indexer.moc"
