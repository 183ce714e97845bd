#include "ContentIndexer.h"

#include "ImageLabels.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/ApprovedRoots.h"
#include "files/CanonicalPath.h"
#include "files/CheckedPath.h"
#include "files/ContentAccessEpoch.h"
#include "files/FileAccessPolicy.h"
#include "files/FileContentSnapshot.h"
#include "platform/LocalSearch.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

#include <QScopeGuard>

#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

#include <sched.h>

namespace quimo {

struct ContentIndexer::Run {
    quint64 generation = 0;
    QString readerVersion; // files that gave no text under other readers are read again
    CancellationToken token;
    QStringList roots;
    int total = 0;
    int index = 0;
    int indexed = 0;
    QSet<QString> seen;
    bool writeFailed = false;
    // Texts read and not yet written: they go to the index together. Each
    // with the access snapshot it was last found readable under.
    std::vector<IndexedDocument> unwritten;
    std::vector<quint64> unwrittenUnder;

    // What may be read, taken again whenever a setting that decides it is
    // written (or the settings object is another): building it resolves
    // every listed folder, too dear to repeat for each file.
    const FileContentSnapshot &access()
    {
        const quint64 epoch = ContentAccessEpoch::current();
        const UserDefaults *settings = &UserDefaults::standard();
        if (!m_access || epoch != m_accessEpoch || settings != m_accessSettings) {
            m_access = FileContentSnapshot::current();
            ++m_accessVersion;
            m_accessEpoch = epoch;
            m_accessSettings = settings;
        }
        return *m_access;
    }
    // Which snapshot access() gives now: a path allowed under one is
    // allowed as long as it is the same.
    quint64 accessVersion()
    {
        (void)access();
        return m_accessVersion;
    }

private:
    quint64 m_accessVersion = 0;
    std::optional<FileContentSnapshot> m_access;
    quint64 m_accessEpoch = 0;
    const UserDefaults *m_accessSettings = nullptr;
};

// Reads documents ahead of the indexer: while the indexer writes what one
// file gave, the extractor already reads the next ones. `threads` threads
// of its own ask the extractor, at the indexer's idle priority, each for the
// next file not yet begun, so that several are read at once (each by a
// reader of its own, so a file that crashes or outlasts a limit is still
// the one blamed); the files are taken back in the order given. When the
// reader itself does not work, the file waits for it (the pause grows with
// each failed start) and is read once it does. Once the run is called off,
// the files still waiting are answered unread.
class ContentIndexer::ReadAhead
{
public:
    // `first` runs on the reading thread before any file, and is over when
    // this returns: what starts the extractor's child there, so that the
    // first file does not pay for the start within its time limit.
    ReadAhead(std::function<ContentExtractor::Outcome(const CheckedPath &)> extract, CancellationToken token,
              std::function<std::chrono::milliseconds()> readerPause, bool idle, int threads,
              const std::function<void()> &first)
        : m_extract(std::move(extract)), m_token(std::move(token)), m_readerPause(std::move(readerPause))
    {
        m_hook = m_token.onCancel([this] {
            std::lock_guard lock(m_mutex);
            m_changed.notify_all();
        });
        for (int i = 0; i < threads; ++i) {
            std::promise<void> started;
            m_threads.emplace_back([this, idle, i, &first, &started] {
                sched_param none{};
                if (idle)
                    ::sched_setscheduler(0, SCHED_IDLE, &none);
                if (i == 0 && first)
                    first();
                started.set_value();
                serve();
            });
            started.get_future().wait();
        }
    }
    ~ReadAhead()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
        m_token.removeCallback(m_hook);
    }

    // The oldest queued file is read: take() answers at once.
    bool oldestRead()
    {
        std::lock_guard lock(m_mutex);
        return !m_jobs.empty() && m_jobs.front().read.has_value();
    }

    // Queues a file; it is read as soon as the ones before it are.
    void push(CheckedPath path)
    {
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back({std::move(path), std::nullopt});
        }
        m_changed.notify_all();
    }

    struct Read {
        ContentExtractor::Outcome outcome;
        qint64 ms = 0; // from the moment its reading began, not its queueing
    };

    // The oldest queued file's outcome, once it is read.
    Read take()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_jobs.empty() && m_jobs.front().read.has_value(); });
        Read read = std::move(*m_jobs.front().read);
        m_jobs.pop_front();
        ++m_taken;
        return read;
    }

private:
    struct Job {
        CheckedPath path;
        std::optional<Read> read;
    };

    void serve()
    {
        std::unique_lock lock(m_mutex);
        while (true) {
            m_changed.wait(lock, [this] { return m_stopping || m_next < m_taken + m_jobs.size(); });
            if (m_next >= m_taken + m_jobs.size())
                return;
            // Jobs are counted from the first ever queued: the indexer takes
            // them from the front only once they are read, so this one stays
            // where it is, at its number less those taken.
            const size_t job = m_next++;
            const CheckedPath path = m_jobs[job - m_taken].path;
            lock.unlock();
            QElapsedTimer timer;
            timer.start();
            ContentExtractor::Outcome outcome = read(path);
            const qint64 ms = timer.elapsed();
            lock.lock();
            m_jobs[job - m_taken].read = Read{std::move(outcome), ms};
            m_changed.notify_all();
        }
    }

    // The file's outcome once the reader worked on it, or nothing (unread)
    // when the run is called off first.
    ContentExtractor::Outcome read(const CheckedPath &path)
    {
        for (;;) {
            if (m_token.isCancelled())
                return {};
            ContentExtractor::Outcome outcome = m_extract(path);
            if (!outcome.readerFailed)
                return outcome;
            const auto pause = std::max(m_readerPause(), std::chrono::milliseconds(100));
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, pause, [this] { return m_stopping || m_token.isCancelled(); });
            if (m_stopping)
                return {};
        }
    }

    std::function<ContentExtractor::Outcome(const CheckedPath &)> m_extract;
    CancellationToken m_token;
    std::function<std::chrono::milliseconds()> m_readerPause;
    CancellationToken::CallbackId m_hook{};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Job> m_jobs;
    size_t m_taken = 0; // jobs taken back, all from the front
    size_t m_next = 0;  // the first job not yet begun, counted as m_taken is
    bool m_stopping = false;
    std::vector<std::thread> m_threads;
};

ContentIndexer &ContentIndexer::shared()
{
    static ContentIndexer *instance = [] {
        Options options;
        options.idlePriority = UserDefaults::standard().boolValue(kIdlePrioritySetting, true);
        return new ContentIndexer(std::move(options));
    }();
    return *instance;
}

namespace {

// The indexer's child reads at the indexer's priority.
ExtractorClient::Limits childLimits(const ContentIndexerOptions &options)
{
    ExtractorClient::Limits limits = options.extractorLimits;
    limits.idlePriority = options.idlePriority;
    return limits;
}

// Pictures and PDFs: the formats whose reading may recognise text.
bool mayRecognise(const QString &path)
{
    const QString ext = ContentExtractor::extensionOf(path);
    return ext == QLatin1String("pdf") || ContentExtractor::imageExtensions().contains(ext);
}

} // namespace

ContentIndexer::ContentIndexer(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options)),
      m_client(std::make_unique<ExtractorClient>(childLimits(m_options)))
{
    if (!m_options.resolveRoots)
        m_options.resolveRoots = &ContentIndexer::resolveApprovedRoots;
    if (!m_options.extract) {
        // A note the application reads itself stops with the run: a file
        // made to grow without end cannot hold the indexer (and the quit
        // that waits for it) past its next block.
        const auto readUnderRun = [this](ExtractorClient *client) {
            return [this, client](const CheckedPath &path) {
                ContentExtractor::Options options;
                options.stop = [token = currentToken()] { return token.isCancelled(); };
                return ContentExtractor::read(path, options, *client);
            };
        };
        m_options.extract = readUnderRun(m_client.get());
        m_recognitionClient = std::make_unique<ExtractorClient>(childLimits(m_options));
        m_recognitionExtract = readUnderRun(m_recognitionClient.get());
    }
    // One thread that stays, at idle priority (the extractor's child is
    // started at the same), and runs never overlap.
    m_worker.setMaxThreadCount(1);
    m_worker.setExpiryTimeout(-1);
    if (m_options.idlePriority)
        m_worker.setThreadPriority(QThread::IdlePriority);
    m_progressPause.setParent(this);
    m_progressPause.setSingleShot(true);
    m_progressPause.setInterval(m_options.progressInterval);
    connect(&m_progressPause, &QTimer::timeout, this, &ContentIndexer::pauseEnded);
}

ContentIndexer::~ContentIndexer()
{
    shutDown();
}

void ContentIndexer::shutDown()
{
    ++m_generation;
    {
        std::lock_guard lock(m_mutex);
        m_token.cancel();
    }
    m_running = false;
    m_worker.waitForDone();
    m_client->stop();
    if (m_recognitionClient)
        m_recognitionClient->stop();
}

CancellationToken ContentIndexer::currentToken() const
{
    std::lock_guard lock(m_mutex);
    return m_token;
}

QString ContentIndexer::databasePath() const
{
    return m_options.databasePath.isEmpty() ? ContentIndexStore::defaultPath() : m_options.databasePath;
}

const QSet<QString> &ContentIndexer::excludedDirNames()
{
    static const QSet<QString> names{".git",  ".hg",    ".svn",   "node_modules", "Library",     "Caches",
                                     ".Trash", "DerivedData", "Pods", ".build", "vendor", ".cache",
                                     ".npm",  ".gradle", "__pycache__", ".venv", "venv"};
    return names;
}

QStringList ContentIndexer::resolveApprovedRoots()
{
    QStringList roots;
    for (const QString &entry : AccessSettings::pathList(UserDefaults::standard(), AccessSettings::kApprovedFolders)) {
        const QString path = CanonicalPath::canonicalize(entry).value_or(CanonicalPath::standardize(entry));
        if (!path.isEmpty())
            roots.append(path);
    }
    const QString stash = CanonicalPath::standardize(AccessSettings::kStashRoot);
    if (QFileInfo(stash).isDir()) {
        const QString canonical = CanonicalPath::canonicalize(stash).value_or(stash);
        if (!roots.contains(canonical))
            roots.append(canonical);
    }
    return FileAccessPolicy::roots(roots);
}

ContentPreparationProgress ContentIndexer::progress() const
{
    std::lock_guard lock(m_mutex);
    return m_progress;
}

bool ContentIndexer::isRunning() const
{
    return m_running;
}

void ContentIndexer::setProgress(const std::function<void(ContentPreparationProgress &)> &change, quint64 run)
{
    ContentPreparationProgress before;
    ContentPreparationProgress after;
    {
        std::lock_guard lock(m_mutex);
        if (m_generation != run)
            return;
        before = m_progress;
        change(m_progress);
        after = m_progress;
    }
    if (after == before)
        return;
    progressMoved(after.phase != before.phase || after.generation != before.generation ||
                  after.isInitialPreparation != before.isInitialPreparation);
}

void ContentIndexer::progressMoved(bool phase)
{
    std::atomic<bool> &posted = phase ? m_phasePosted : m_countsPosted;
    if (posted.exchange(true))
        return;
    QMetaObject::invokeMethod(this, phase ? &ContentIndexer::tellPhase : &ContentIndexer::tellCounts,
                              Qt::QueuedConnection);
}

void ContentIndexer::tellPhase()
{
    // Cleared before the signal: whoever reads progress() in it sees every
    // change made before, and a change made after queues a tell again.
    m_phasePosted = false;
    m_countsPosted = false;
    emit progressChanged();
    m_progressPause.start();
}

void ContentIndexer::tellCounts()
{
    // Within the pause the counts wait for its end (the flag stays set, so
    // the worker queues nothing more meanwhile).
    if (m_progressPause.isActive())
        return;
    m_countsPosted = false;
    emit progressChanged();
    m_progressPause.start();
}

void ContentIndexer::pauseEnded()
{
    // Nothing moved during the pause: the timer stays off until something does.
    if (!m_countsPosted.exchange(false))
        return;
    emit progressChanged();
    m_progressPause.start();
}

void ContentIndexer::refreshIfNeeded()
{
    if (!m_running && progress().phase == ContentPreparationProgress::Phase::idle)
        start(false);
}

void ContentIndexer::start(bool reconcileScope)
{
    const quint64 run = ++m_generation;
    CancellationToken token;
    {
        std::lock_guard lock(m_mutex);
        m_token.cancel();
        m_token = token;
    }
    if (!FileContentSnapshot::current().contentAccessEnabled) {
        lockNow();
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_progress = {run, false, ContentPreparationProgress::Phase::discovering, 0, 0, 0};
    }
    progressMoved(true);
    const QStringList roots = m_options.resolveRoots();
    m_running = true;
    m_worker.start([this, run, token, roots, reconcileScope] { runBody(run, token, roots, reconcileScope); });
}

void ContentIndexer::lockNow()
{
    const quint64 run = ++m_generation;
    {
        std::lock_guard lock(m_mutex);
        m_progress = {run, false, ContentPreparationProgress::Phase::idle, 0, 0, 0};
        m_token.cancel();
    }
    m_running = false;
    progressMoved(true);
    // After whatever the worker is doing: close the writer, then remove the
    // file, so no text read under the old permission remains.
    const QString path = databasePath();
    m_worker.start([this, path] {
        m_store.reset();
        ContentIndexStore::deleteFiles(path);
    });
}

void ContentIndexer::waitForIdle()
{
    m_worker.waitForDone();
}

bool ContentIndexer::isCurrent(const Run &run) const
{
    return m_generation == run.generation && !run.token.isCancelled();
}

bool ContentIndexer::checkWithAccess(Run &run)
{
    if (!isCurrent(run))
        return false;
    if (!run.access().contentAccessEnabled) {
        lockNow();
        return false;
    }
    return true;
}

void ContentIndexer::endRun(quint64 run, bool completed)
{
    bool ended = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_generation == run) {
            m_progress = {run, false, ContentPreparationProgress::Phase::idle, 0, 0, 0};
            m_running = false;
            ended = true;
        }
    }
    if (!ended)
        return;
    progressMoved(true);
    emit runEnded(run, completed);
}

void ContentIndexer::runBody(quint64 generation, CancellationToken token, QStringList roots, bool reconcileScope)
{
    // The run keeps its view of the access settings until one of them is written.
    ContentAccessEpoch::followSettings(UserDefaults::standard());
    Run run;
    run.generation = generation;
    run.token = token;
    if (!isCurrent(run))
        return endRun(generation, false);
    if (!FileContentSnapshot::current().contentAccessEnabled) {
        lockNow();
        return;
    }
    // The reader loads while the index opens and the folders are counted.
    m_client->warmUp();
    if (!m_store) {
        auto opened = ContentIndexStore::open(databasePath());
        if (!opened) {
            Log::index(QStringLiteral("could not open content-index.db — preparation unavailable this session"));
            return endRun(generation, false);
        }
        m_store = std::move(*opened);
        // A file that was being read when the last process ended is not tried again.
        (void)m_store->settleInterrupted();
    }
    bool initial = false;
    if (!roots.isEmpty())
        initial = m_options.noticeState.begin(m_store->documentCount());
    if (reconcileScope) {
        (void)m_store->purgeRows(roots);
        const FileContentSnapshot snapshot = FileContentSnapshot::current();
        if (!snapshot.doNotReadPaths.isEmpty())
            (void)m_store->purgeRowsUnder(snapshot.doNotReadPaths);
    }
    if (roots.isEmpty())
        return endRun(generation, false);
    // A root that is not there now (a drive not mounted, a folder renamed)
    // is left out of this run: the others are still walked, reconciled and
    // can complete, and its rows stay until it is back or leaves the scope.
    for (const QString &root : std::as_const(roots)) {
        if (QFileInfo(root).isDir())
            run.roots.append(CanonicalPath::canonicalize(root).value_or(root));
    }
    setProgress([initial](ContentPreparationProgress &p) { p.isInitialPreparation = initial; }, generation);
    const bool completed = backfill(run);
    // What a run that was called off had read still counts.
    writeRead(run);
    endRun(generation, completed);
}

void ContentIndexer::writeRead(Run &run)
{
    if (run.unwritten.empty())
        return;
    std::vector<IndexedDocument> read = std::exchange(run.unwritten, {});
    const std::vector<quint64> under = std::exchange(run.unwrittenUnder, {});
    // Only what may still be read: a folder added to the do-not-read list
    // meanwhile keeps its texts out. A text found readable under the same
    // settings is not tested again.
    const quint64 now = run.accessVersion();
    const FileContentSnapshot &access = run.access();
    if (!access.contentAccessEnabled)
        return;
    std::vector<IndexedDocument> documents;
    documents.reserve(read.size());
    for (size_t i = 0; i < read.size(); ++i) {
        if (under[i] == now || access.canReadContent(read[i].path))
            documents.push_back(std::move(read[i]));
    }
    if (!m_store || documents.empty())
        return;
    if (auto written = m_store->upsertAll(documents); !written) {
        run.writeFailed = true;
        Log::index(QStringLiteral("upsert failed for %1 file(s): %2").arg(documents.size()).arg(written.error().message));
    }
}

bool ContentIndexer::walkRoot(Run &run, const QString &root, const std::function<void(const QString &, qint64, double)> &visit)
{
    if (!checkWithAccess(run))
        return false;
    if (!FileAccessPolicy::permits(root))
        return false;
    LocalSearch::Limits limits;
    limits.skipHidden = true;
    LocalSearch::Progress walkProgress;
    bool cancelled = false;
    const bool ranThrough = LocalSearch::walk(root, limits, walkProgress, [&](const LocalSearch::Entry &entry) {
        if (!checkWithAccess(run)) {
            cancelled = true;
            return LocalSearch::Visit::Stop;
        }
        if (entry.isSymlink())
            return LocalSearch::Visit::SkipChildren;
        if (entry.isDirectory()) {
            if (excludedDirNames().contains(entry.name) || !FileAccessPolicy::discoverable(entry.path) ||
                !FileAccessPolicy::allows(entry.path, run.roots) || !run.access().canReadContent(entry.path))
                return LocalSearch::Visit::SkipChildren;
            return LocalSearch::Visit::Continue;
        }
        if (entry.isRegularFile() && ContentExtractor::isSupported(entry.name))
            visit(entry.path, entry.size, FileOps::secondsSinceEpoch(entry.modificationTimeNs));
        return isCurrent(run) ? LocalSearch::Visit::Continue : LocalSearch::Visit::Stop;
    });
    return ranThrough && !cancelled && isCurrent(run);
}

bool ContentIndexer::backfill(Run &run)
{
    if (!checkWithAccess(run))
        return false;
    QElapsedTimer timer;
    timer.start();
    for (const QString &root : std::as_const(run.roots))
        walkRoot(run, root, [&](const QString &, qint64, double) { ++run.total; });
    if (!checkWithAccess(run))
        return false;
    setProgress(
        [&](ContentPreparationProgress &p) {
            p.phase = ContentPreparationProgress::Phase::processing;
            p.checked = 0;
            p.estimatedTotal = run.total;
            p.skipped = 0;
        },
        run.generation);

    // What each file came to, as the progress shows it.
    const auto account = [&](const QString &path, int index, Outcome outcome) {
        if (!isCurrent(run))
            return;
        bool skipped = false;
        switch (outcome) {
        case Outcome::indexed:
            ++run.indexed;
            run.seen.insert(path);
            break;
        case Outcome::unchanged:
            run.seen.insert(path);
            break;
        case Outcome::knownUnreadable:
            run.seen.insert(path);
            skipped = true;
            break;
        case Outcome::notIndexed:
            skipped = true;
            break;
        case Outcome::writeFailed:
            run.writeFailed = true;
            skipped = true;
            break;
        }
        setProgress(
            [&](ContentPreparationProgress &p) {
                if (skipped)
                    ++p.skipped;
                p.checked = std::max(p.checked, index);
                p.estimatedTotal = std::max(run.total, index);
            },
            run.generation);
        if (m_options.pacing.count() > 0)
            std::this_thread::sleep_for(m_options.pacing);
    };

    // The extractor reads the next files while the last one is written. A
    // superseded run does not wait for the documents under way.
    const bool recognition = m_options.extractorLimits.recognition;
    const int readersAtOnce = m_recognitionClient ? kReadersAtOnce : 1;
    const int recognisingAtOnce = recognition ? 1 : readersAtOnce;
    const size_t filesAhead = size_t(readersAtOnce) + 1;
    const size_t recognisingAhead = size_t(recognisingAtOnce) + 1;
    ReadAhead ahead(
        m_options.extract, run.token, [client = m_client.get()] { return client->startBlockedFor(); },
        m_options.idlePriority, readersAtOnce, [&] { run.readerVersion = m_client->readerVersion(); });
    // Pictures and PDFs, whose reading may recognise text (slow work, on one
    // thread), are read only by a child and a read-ahead of their own: the
    // other documents are read and written meanwhile, not after them, and
    // that lane reads them too while no picture waits. Each lane hands over
    // at most its files ahead; only the pictures' lane recognises text,
    // and it reads one file at a time while it may, so recognition still
    // runs on one thread at a time.
    std::optional<ReadAhead> recognising;
    if (m_recognitionClient)
        recognising.emplace(
            m_recognitionExtract, run.token, [client = m_recognitionClient.get()] { return client->startBlockedFor(); },
            m_options.idlePriority, recognisingAtOnce, std::function<void()>());
    const auto hook = run.token.onCancel([client = m_client.get(), other = m_recognitionClient.get()] {
        client->cancel();
        if (other)
            other->cancel();
    });
    const auto unhook = qScopeGuard([&] { run.token.removeCallback(hook); });
    std::deque<Reading> readings; // handed to the extractor, oldest first
    const auto finishReading = [&] {
        if (readings.empty())
            return;
        const Reading last = readings.front();
        readings.pop_front();
        const ReadAhead::Read read = ahead.take();
        account(last.path, last.index, finishFile(run, last, read.outcome, read.ms));
    };
    // Children that recognise no text read every format as quickly: then
    // no file needs the pictures' lane, and either lane reads any of them.
    const auto needsRecognitionLane = [recognition](const QString &path) { return recognition && mayRecognise(path); };
    std::deque<Reading> waiting;     // walked for the pictures' lane, not yet prepared
    std::deque<Reading> recognised; // handed to the pictures' lane, oldest first
    const auto finishRecognised = [&] {
        const Reading last = recognised.front();
        recognised.pop_front();
        const ReadAhead::Read read = recognising->take();
        account(last.path, last.index, finishFile(run, last, read.outcome, read.ms));
    };
    // Moves the pictures' lane on without waiting for it: what it has read
    // is written, and the next waiting files are prepared and handed over.
    const auto advanceRecognition = [&] {
        while (!recognised.empty() && recognising->oldestRead())
            finishRecognised();
        while (recognised.size() < recognisingAhead && !waiting.empty()) {
            Reading next = waiting.front();
            waiting.pop_front();
            if (!checkWithAccess(run)) {
                waiting.clear();
                return;
            }
            next.accessVersion = run.accessVersion();
            std::optional<CheckedPath> checked;
            if (const auto done = prepareFile(run, next.path, next.size, next.mtime, checked)) {
                account(next.path, next.index, *done);
                continue;
            }
            recognising->push(std::move(*checked));
            recognised.push_back(next);
        }
    };
    const auto drainRecognition = [&] {
        if (!recognising)
            return;
        for (;;) {
            advanceRecognition();
            if (recognised.empty())
                return;
            finishRecognised();
        }
    };

    QStringList walked;
    bool everyRoot = true;
    for (const QString &root : std::as_const(run.roots)) {
        const bool complete = walkRoot(run, root, [&](const QString &path, qint64 size, double mtime) {
            if (!checkWithAccess(run))
                return;
            const int index = ++run.index;
            if (recognising && needsRecognitionLane(path)) {
                waiting.push_back({path, size, mtime, index, 0});
                advanceRecognition();
                return;
            }
            const quint64 checkedUnder = run.accessVersion();
            std::optional<CheckedPath> checked;
            if (const auto done = prepareFile(run, path, size, mtime, checked)) {
                account(path, index, *done);
                return;
            }
            if (!recognising) {
                ahead.push(std::move(*checked));
                readings.push_back({path, size, mtime, index, checkedUnder});
                while (readings.size() >= filesAhead)
                    finishReading();
                return;
            }
            // A document goes to the first lane with room: the pictures'
            // lane takes one while it holds no picture or PDF and none waits
            // for it, so that both children read while the other documents
            // come one after another, and none waits behind a recognition.
            // While the reader does not start, one lane is enough to find out.
            advanceRecognition();
            const bool recognitionFree =
                waiting.empty() && recognised.size() < recognisingAhead &&
                std::none_of(recognised.cbegin(), recognised.cend(), [&](const Reading &r) { return needsRecognitionLane(r.path); });
            if (readings.size() >= filesAhead && recognitionFree && m_client->startBlockedFor().count() == 0) {
                recognising->push(std::move(*checked));
                recognised.push_back({path, size, mtime, index, checkedUnder});
                return;
            }
            while (readings.size() >= filesAhead)
                finishReading();
            ahead.push(std::move(*checked));
            readings.push_back({path, size, mtime, index, checkedUnder});
        });
        while (!readings.empty())
            finishReading();
        if (!isCurrent(run)) {
            drainRecognition();
            return false;
        }
        if (complete)
            walked.append(root);
        else
            everyRoot = false;
    }
    // The pictures' lane goes on through every root: a root of pictures
    // does not hold up the next one's documents.
    drainRecognition();
    if (!isCurrent(run))
        return false;
    writeRead(run);
    if (!checkWithAccess(run) || !m_store)
        return false;
    setProgress([](ContentPreparationProgress &p) { p.phase = ContentPreparationProgress::Phase::finishing; },
                run.generation);
    // Each root that was walked to its end is reconciled on its own: a root
    // that could not be walked keeps its rows without holding back the others.
    for (const QString &root : std::as_const(walked)) {
        if (!checkWithAccess(run))
            return false;
        if (!m_store->reconcile(root, run.seen))
            return false;
    }
    Log::index(QStringLiteral("backfill done — %1 indexed, %2 total, %3s")
                   .arg(run.indexed)
                   .arg(m_store->documentCount())
                   .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
    const bool labelled = backfillImageLabels(run);
    if (!labelled || !everyRoot || run.writeFailed || !isCurrent(run))
        return false;
    if (!FileContentSnapshot::current().contentAccessEnabled) {
        lockNow();
        return false;
    }
    m_options.noticeState.markCompleted();
    return true;
}

std::optional<ContentIndexer::Outcome> ContentIndexer::prepareFile(Run &run, const QString &path, qint64 size, double mtime,
                                                                   std::optional<CheckedPath> &checked)
{
    if (run.token.isCancelled() || !m_store)
        return Outcome::notIndexed;
    // One resolution of the path serves both tests, and the reading opens
    // the file through the folder the gate held then.
    checked = CheckedPath::allowed(path, run.roots);
    if (!checked || !run.access().canReadContent(*checked) || checked->path() != path)
        return Outcome::notIndexed;
    if (m_store->isUpToDate(path, size, mtime, run.readerVersion))
        return Outcome::unchanged;
    if (m_store->isKnownUnreadable(path, size, mtime))
        return Outcome::knownUnreadable;
    // Marked before the extractor may see it: a file that takes the
    // application down with it is not tried again.
    if (!m_store->markInProgress(path, size, mtime))
        return Outcome::writeFailed;
    return std::nullopt;
}

ContentIndexer::Outcome ContentIndexer::finishFile(Run &run, const Reading &reading, const ContentExtractor::Outcome &read,
                                                   qint64 elapsed)
{
    const QString &path = reading.path;
    const qint64 size = reading.size;
    const double mtime = reading.mtime;
    const int index = reading.index;
    const std::optional<ContentExtractor::Result> &result = read.result;
    const QString name = path.section(QLatin1Char('/'), -1);
    // Read again only when a setting that decides it was written meanwhile.
    const bool sameAccess = run.accessVersion() == reading.accessVersion;
    const FileContentSnapshot &after = run.access();
    if (!after.contentAccessEnabled || (!sameAccess && !after.canReadContent(path)) || !m_store || !isCurrent(run)) {
        if (m_store)
            (void)m_store->clearInProgress(path);
        return Outcome::notIndexed;
    }
    if (!result) {
        // Remembered by size and modification time, so the file is read
        // again only once it changes.
        const QString reason = read.failure.isEmpty() ? ContentIndexStore::kReasonNoText : read.failure;
        if (!read.failure.isEmpty())
            Log::index(QStringLiteral("file %1 not read — %2: %3").arg(index).arg(name, reason));
        if (!m_store->markUnreadable(path, size, mtime, reason))
            return Outcome::writeFailed;
        return Outcome::knownUnreadable;
    }
    IndexedDocument document;
    document.path = path;
    document.contentSHA256 = result->sha256;
    document.kind = result->kind;
    document.docText = result->docText;
    document.imageText = result->imageText;
    document.imageDescription = result->imageDescription;
    document.sizeBytes = result->sizeBytes;
    document.mtime = result->mtime;
    document.indexedAt = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    document.extractor = result->extractor;
    document.noTextReason = result->noTextReason;
    document.readerVersion = result->readerVersion;
    // The reading is over: the file no longer needs its in-progress record,
    // and its text is written with the next ones.
    if (!m_store->clearInProgress(path))
        return Outcome::writeFailed;
    run.unwritten.push_back(std::move(document));
    run.unwrittenUnder.push_back(run.accessVersion());
    if (run.unwritten.size() >= kWriteBatch)
        writeRead(run);
    // One line a file, whatever it gave.
    if (result->noTextReason)
        Log::index(QStringLiteral("file %1 indexed without text — %2: %3 (%4ms)")
                       .arg(index)
                       .arg(name, *result->noTextReason)
                       .arg(elapsed));
    else
        Log::index(QStringLiteral("file %1 indexed — %2 (%3ms)").arg(index).arg(name).arg(elapsed));
    return Outcome::indexed;
}

bool ContentIndexer::backfillImageLabels(Run &run)
{
    if (!checkWithAccess(run) || !m_store)
        return false;
    const auto paths = m_store->imagePathsNeedingLabels();
    if (!paths)
        return false;
    if (paths->isEmpty())
        return true;
    QElapsedTimer timer;
    timer.start();
    Log::index(QStringLiteral("label backfill start — %1 image(s)").arg(paths->size()));
    int labeled = 0;
    for (qsizetype i = 0; i < paths->size(); ++i) {
        const QString &path = paths->at(i);
        if (!isCurrent(run))
            return false;
        if (!run.access().contentAccessEnabled) {
            Log::index(QStringLiteral("content access revoked mid-label-run — locking index"));
            lockNow();
            return false;
        }
        if (!FileAccessPolicy::allows(path, run.roots) || !run.access().canReadContent(path) ||
            !QFileInfo::exists(path))
            continue;
        const std::optional<QString> description = ImageLabels::classify(path);
        if (!run.access().canReadContent(path) || !FileAccessPolicy::allows(path, run.roots))
            continue;
        if (!m_store->setImageLabels(path, description))
            return false;
        if (description)
            ++labeled;
        if (i % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    Log::index(QStringLiteral("label backfill done — %1/%2 labeled, %3s")
                   .arg(labeled)
                   .arg(paths->size())
                   .arg(double(timer.elapsed()) / 1000.0, 0, 'f', 1));
    return true;
}

} // namespace quimo
