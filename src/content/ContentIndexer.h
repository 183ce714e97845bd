#pragma once

#include "ContentExtractor.h"
#include "files/CheckedPath.h"
#include "ExtractorClient.h"
#include "ContentIndexStore.h"
#include "ContentPreparationProgress.h"

#include "core/CancellationToken.h"

#include <QObject>
#include <QSet>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace quimo {

struct ContentIndexerOptions {
    // Reads a file the gate let through (through the folder it held).
    using Extract = std::function<ContentExtractor::Outcome(const CheckedPath &path)>;

    std::function<QStringList()> resolveRoots; // default: resolveApprovedRoots
    ContentPreparationNoticeState noticeState;
    QString databasePath;                      // default: ContentIndexStore::defaultPath()
    Extract extract;                           // default: ContentExtractor::read through the indexer's own child
    ExtractorClient::Limits extractorLimits;   // of that child
    std::chrono::milliseconds pacing{3};       // pause after each candidate file
    // Work (and read, in the child) at idle priority, in time the machine
    // does not otherwise use. Tests of what the indexer does turn it off: on
    // a machine kept busy they would wait for idle time that never comes.
    bool idlePriority = true;
    // A run's counts are told at most this often; a change of phase, a new
    // run or its end are told at once.
    std::chrono::milliseconds progressInterval{250};
};


// Keeps the content index in step with the approved folders. Its runs work in
// the background on one worker thread of its own at idle priority (so text
// recognition only takes time the machine does not otherwise use); the
// writer connection lives on that thread. A newer start or a lock supersedes a
// running run, which stops at its next check. A stopped run is resumed by the
// next: files already indexed at the same size and modification time are not
// read again, and neither are files that were read before and gave no text.
//
// Documents are read by a child program of the indexer's own (one reused for
// many files), and pictures and PDFs, whose reading may recognise text, by a
// second one beside it, so that the slow recognition does not hold up the
// other documents: a file is recorded as in progress before it goes to
// either, and a file whose reading crashed or ran past a limit is recorded
// unreadable with the reason, so it costs that one file, once.
//
// While content reading is switched off it stays locked, and locking deletes
// the index file: nothing read from the user's files stays on disk.
class ContentIndexer : public QObject
{
    Q_OBJECT
public:
    using Extract = ContentIndexerOptions::Extract;
    using Options = ContentIndexerOptions;

    // The setting that keeps the application's own indexer out of idle
    // priority where it is false: a machine kept busy all the time (a
    // build host, tests beside other work) has no idle time to index in.
    static inline const QString kIdlePrioritySetting = QStringLiteral("contentIndexingAtIdlePriority");

    // The application's indexer, at idle priority unless the setting says not.
    static ContentIndexer &shared();

    explicit ContentIndexer(Options options = {}, QObject *parent = nullptr);
    ~ContentIndexer() override;

    ContentPreparationProgress progress() const;
    // A run is under way (launched and not yet ended).
    bool isRunning() const;

    // Starts a run when none is under way and the phase is idle.
    void refreshIfNeeded();
    // Begins a new run, superseding any current one. With reconcileScope the
    // rows outside the current roots and inside Do-Not-Read folders go first.
    void start(bool reconcileScope);
    // Ends all work at once and deletes the index.
    void lockNow();

    // Blocks until the worker has nothing left to do (tests).
    void waitForIdle();
    // Stops any run and waits for the worker; the index is left as it is.
    void shutDown();

    // The approved folders, inbox folders and stash as the access policy
    // admits them.
    static QStringList resolveApprovedRoots();
    // Folder names never entered, compared exactly.
    static const QSet<QString> &excludedDirNames();

signals:
    // From the worker thread when a run ends, for whoever waits on runs.
    void runEnded(quint64 generation, bool completed);
    // On the indexer's own thread: progress() is not what it was at the last
    // one. A run's files move it many times a second; these are gathered
    // into one every progressInterval, so that a fast run does not keep the
    // interface's thread busy, and nothing is told while nothing moves.
    void progressChanged();

private:
    // Texts read are written this many at a time; an application that ends
    // meanwhile loses at most these, and reads them again at its next start.
    static constexpr size_t kWriteBatch = 64;
    // Files each of the indexer's two children reads at once (by readers of
    // their own); one that recognises text reads one at a time, and so does
    // an extract given in the options (tests, benchmarks). Each lane hands
    // over one file more than it reads at once, and no more: the extractor
    // reads the next ones while the indexer writes. Each is recorded in
    // progress first, so an application that ends abruptly leaves at most
    // these to be read again only once they change.
    static constexpr int kReadersAtOnce = 3;
    static_assert(kReadersAtOnce <= ExtractorClient::kDocumentsAtOnce);
    struct Run;
    class ReadAhead;
    enum class Outcome { indexed, unchanged, knownUnreadable, notIndexed, writeFailed };
    // A file handed to the extractor and not yet written.
    struct Reading {
        QString path;
        qint64 size = 0;
        double mtime = 0;
        int index = 0;
        quint64 accessVersion = 0; // the access snapshot it was allowed under
    };

    void runBody(quint64 run, CancellationToken token, QStringList roots, bool reconcileScope);
    bool isCurrent(const Run &run) const;
    bool checkWithAccess(Run &run);
    void endRun(quint64 run, bool completed);
    bool backfill(Run &run);
    bool walkRoot(Run &run, const QString &root, const std::function<void(const QString &, qint64, double)> &visit);
    // What a file comes to without reading it (unchanged, refused, known
    // unreadable), or nothing once it is marked in progress and may be read.
    // `checked` receives the path as the gate let it through, for the reading.
    std::optional<Outcome> prepareFile(Run &run, const QString &path, qint64 size, double mtime,
                                       std::optional<CheckedPath> &checked);
    // Records what the extractor made of a file prepared before, which it
    // read in `elapsed` ms (its wait in the queue left out).
    Outcome finishFile(Run &run, const Reading &reading, const ContentExtractor::Outcome &read, qint64 elapsed);
    // Writes the texts read so far, if they may still be read.
    void writeRead(Run &run);
    bool backfillImageLabels(Run &run);
    void setProgress(const std::function<void(ContentPreparationProgress &)> &change, quint64 run);
    // From any thread once m_progress changed (with m_mutex released):
    // `phase` when more than its counts did.
    void progressMoved(bool phase);
    // On the indexer's thread: tells of a change now, or of changes to
    // counts once the pause since the last one ends.
    void tellPhase();
    void tellCounts();
    void pauseEnded();
    QString databasePath() const;
    // The token of the run now going (cancelled once it ends).
    CancellationToken currentToken() const;

    Options m_options;
    QThreadPool m_worker;
    std::atomic<quint64> m_generation{0};
    std::atomic<bool> m_running{false};
    mutable std::mutex m_mutex; // guards m_progress and m_token
    ContentPreparationProgress m_progress;
    CancellationToken m_token;
    std::unique_ptr<ContentIndexStore> m_store; // worker thread only
    std::unique_ptr<ExtractorClient> m_client;
    // With the indexer's own children: the one that reads pictures and PDFs.
    std::unique_ptr<ExtractorClient> m_recognitionClient;
    Extract m_recognitionExtract;
    // A tell is queued to the indexer's thread and not yet run; the worker
    // queues no other meanwhile.
    std::atomic<bool> m_phasePosted{false};
    std::atomic<bool> m_countsPosted{false};
    QTimer m_progressPause; // the indexer's thread only
};

} // namespace quimo
