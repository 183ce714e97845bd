// What the watchers report becomes engine state: bursts shown or queued,
// settled files marked and backed up before anything can move them, lost and
// vanished files taken out of the queue, the group and the banner.

#include "NotificationEngine.h"
#include "arrival/EngineLog.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"
#include "files/VaultManager.h"
#include "store/DataStore.h"
#include "tools/SortEvidence.h"

#include <QThreadPool>

namespace quimo {

namespace {

bool hasPath(const QList<DetectedFile> &files, const QString &path)
{
    return std::any_of(files.cbegin(), files.cend(), [&](const DetectedFile &f) { return f.path() == path; });
}

QStringList filenames(const QList<DetectedFile> &files)
{
    QStringList names;
    for (const DetectedFile &f : files)
        names << f.filename;
    return names;
}
} // namespace

QList<DetectedFile> NotificationEngine::permittedOfBurst(const QList<DetectedFile> &files)
{
    // One policy (and what its test reads besides the settings) and one
    // resolution of each folder for the whole burst: the watcher lists no
    // links, so a name in a resolved folder is canonical.
    const FileAccessPolicy::CanonicalTest policy(FileAccessPolicy::snapshot());
    QHash<QString, std::optional<QString>> folders;
    QList<DetectedFile> kept;
    for (const DetectedFile &file : files) {
        const QString path = file.path();
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        const QString folder = path.left(slash);
        auto it = folders.find(folder);
        if (it == folders.end())
            it = folders.insert(folder, CanonicalPath::canonicalize(folder));
        if (it->has_value() && policy.permits(**it + path.mid(slash)))
            kept.append(file);
    }
    return kept;
}

void NotificationEngine::handleBurstAppeared(const QList<DetectedFile> &files, bool knownStable, SortRequestOrigin origin,
                                             bool permitted)
{
    QList<DetectedFile> kept;
    const QSet<QString> known = knownPaths();
    for (const DetectedFile &file : permitted ? files : permittedOfBurst(files))
        if (!known.contains(file.path()))
            kept.append(file);
    if (kept.isEmpty())
        return;
    if (kept.size() == 1) {
        if (m_flow)
            m_flow->handleFileAppeared(kept.first(), false, knownStable, false, origin);
        return;
    }
    QList<QList<DetectedFile>> chunks;
    for (qsizetype i = 0; i < kept.size(); i += kBurstChunk)
        chunks.append(kept.mid(i, kBurstChunk));

    // Each chunk waits as a group of its own.
    const auto runsFrom = [&](qsizetype first) {
        QList<std::pair<QList<DetectedFile>, std::optional<QUuid>>> runs;
        for (qsizetype i = first; i < chunks.size(); ++i)
            runs.append({chunks.at(i), QUuid::createUuid()});
        return runs;
    };
    if (isBannerBusy() || !m_queue.arrivalQueue().isEmpty()) {
        enqueueRuns(runsFrom(0), knownStable, origin);
        return;
    }
    if (chunks.size() > 1)
        enqueueRuns(runsFrom(1), knownStable, origin);
    const QList<DetectedFile> &first = chunks.first();
    QSet<QString> stablePaths;
    QHash<QString, SortRequestOrigin> origins;
    for (const DetectedFile &file : first) {
        if (knownStable)
            stablePaths.insert(file.path());
        origins.insert(file.path(), origin);
    }
    activateGroup(first, stablePaths, false, origins);
}

void NotificationEngine::handleFileStable(const DetectedFile &file)
{
    const QString path = file.path();
    if (!FileAccessPolicy::permits(path))
        return;
    if (m_dragCopy)
        m_dragCopy->markStable(file.url);

    if (m_queue.markStable(path)) {
        refreshTray();
        Log::info(kEngineLog, QStringLiteral("STABLE — queued file"));
        return;
    }
    if (markStableBeyondQueue(path))
        return;

    if (hasPath(m_group.members(), path)) {
        m_group.settled(path);
        if (!m_arrival.preFlightBackups().contains(path))
            backupSettledFile(file, false);
        Log::info(kEngineLog, QStringLiteral("STABLE — group member (%1/%2)").arg(m_group.stablePaths().size()).arg(m_group.members().size()));
        return;
    }

    if (m_arrival.lastDetectedFile() && m_arrival.lastDetectedFile()->url == file.url) {
        Log::info(kEngineLog, QStringLiteral("STABLE"));
        m_arrival.settled();
        if (auto *s = m_banner.currentState() ? std::get_if<BannerState::listening>(&*m_banner.currentState()) : nullptr;
            s && s->filename == file.filename && m_flow)
            m_flow->show(BannerState::listening{s->filename, s->fileExtension, false});
        if (auto *s = m_banner.currentState() ? std::get_if<BannerState::awaitingChoice>(&*m_banner.currentState()) : nullptr;
            s && s->filename == file.filename && m_flow)
            m_flow->show(BannerState::awaitingChoice{s->filename, s->fileExtension, false});
        readAhead(file);
        // The flow waiting for the file to settle goes on once its rescue
        // copy exists, so that nothing moves the file before it is copied.
        backupSettledFile(file, true);
        return;
    }

    m_arrival.rememberSettled(path, kSeenStableBank);
    Log::info(kEngineLog, QStringLiteral("STABLE — banked for queued file (not current)"));
}

void NotificationEngine::handleFileQuiet(const DetectedFile &file)
{
    if (!m_arrival.currentFileStable() && m_arrival.lastDetectedFile() && m_arrival.lastDetectedFile()->url == file.url)
        readAhead(file);
}

// What the sort would quote of the file on the banner (the first pages of a
// PDF) is read on a worker while the file settles, or while the sort gathers
// its context, and kept by the file's identity: the sort's own reading then
// finds it. A file that changed since is another file and is read again
// then. Only a sort with an instruction quotes, so an arrival sorted without
// one (skip) is never read ahead, nor is a group (whose sort quotes nothing).
void NotificationEngine::readAhead(const DetectedFile &file)
{
    if (m_tasks.skipArrivalActive() || !m_group.members().isEmpty() || file.fileExtension != QLatin1String("pdf"))
        return;
    FileContentSnapshot snapshot = FileContentSnapshot::current();
    if (!snapshot.contentAccessEnabled)
        return;
    QThreadPool::globalInstance()->start(
        [path = file.path(), snapshot = std::move(snapshot)] { SortEvidence::readAhead(path, snapshot); });
}

// The pre-flight copy runs on a worker: a large file or folder never holds
// the main thread. The newest copy started for a path is the one recorded.
void NotificationEngine::backupSettledFile(const DetectedFile &file, bool current)
{
    const QString path = file.path();
    const quint64 generation = ++m_backupGeneration[path];
    runPreFlightBackup(QPointer<NotificationEngine>(this), path, generation, current);
}

QCoro::Task<void> NotificationEngine::runPreFlightBackup(QPointer<NotificationEngine> self, QString path, quint64 generation,
                                                         bool current)
{
    auto copying = makePreFlightCopy(self, path, generation, current);
    const std::optional<FileAccessError> failure = co_await copying;
    if (!self || !current)
        co_return;
    // The flow waiting for the file reads what became of its copy: without
    // one it moves nothing.
    if (failure)
        self->m_arrival.copyFailed(path, *failure);
    self->resumeStabilityWaiter();
}

QCoro::Task<std::optional<FileAccessError>> NotificationEngine::makePreFlightCopy(QPointer<NotificationEngine> self, QString path,
                                                                                  quint64 generation, bool current)
{
    // The copy is known by the file it shows: its identity before and after
    // the copy, the same, or the copy cannot stand in for a move's backup.
    auto task = runOnWorker([path]() -> std::expected<ChatFileMoveData, FileAccessError> {
        const auto before = FileOps::captureIdentity(path);
        const auto backup = VaultManager::backupFile(path);
        if (!backup)
            return std::unexpected(backup.error());
        ChatFileMoveData copy;
        copy.vaultFilename = backup->vaultFilename;
        copy.isLargeFile = backup->isLargeFile;
        const auto after = FileOps::captureIdentity(path);
        if (before && after && before->isRegularFile() && after->inode == before->inode &&
            after->size == before->size && after->modificationTimeNs == before->modificationTimeNs) {
            copy.device = after->filesystemId;
            copy.inode = after->inode;
            copy.sourceSize = after->size;
            copy.fileSize = after->size;
            copy.modifiedAt = Instant{after->modificationTimeNs};
        }
        return copy;
    });
    const std::expected<ChatFileMoveData, FileAccessError> backup = co_await task;
    if (!self) {
        if (backup)
            VaultManager::deleteVaultFile(backup->vaultFilename);
        co_return std::nullopt;
    }
    const bool newest = self->m_backupGeneration.value(path) == generation;
    if (backup) {
        if (newest && (current || !self->m_arrival.preFlightBackups().contains(path))) {
            self->releasePreFlightCopies({path});
            self->m_arrival.keepPreFlight(path, *backup);
        } else {
            VaultManager::deleteVaultFile(backup->vaultFilename); // never handed to anyone
        }
    }
    if (current) {
        if (backup)
            Log::info(kEngineLog, QStringLiteral("pre-flight backed up file to vault"));
        else
            Log::warning(kEngineLog, QStringLiteral("pre-flight backup FAILED (%1) — nothing is moved without it")
                                         .arg(backup.error().isRefusal() ? QStringLiteral("refused") : backup.error().message));
    }
    if (backup)
        co_return std::nullopt;
    co_return backup.error();
}

std::vector<ChatFileMoveData> NotificationEngine::preFlightCopiesOf(const QStringList &paths) const
{
    std::vector<ChatFileMoveData> copies;
    for (const QString &path : paths)
        if (const auto it = m_arrival.preFlightBackups().constFind(path); it != m_arrival.preFlightBackups().constEnd() && it->inode != 0)
            copies.push_back(*it);
    return copies;
}

void NotificationEngine::releasePreFlightCopies(const QStringList &paths)
{
    QStringList names;
    for (const QString &path : paths)
        if (const auto it = m_arrival.preFlightBackups().constFind(path); it != m_arrival.preFlightBackups().constEnd())
            names << it->vaultFilename;
    if (names.isEmpty())
        return;
    m_arrival.dropPreFlight(paths);
    dropUnrecordedCopies(m_services.dataStore(), names);
}

QCoro::Task<void> NotificationEngine::dropUnrecordedCopies(std::shared_ptr<DataStore> store, QStringList vaultFilenames)
{
    // A copy that a move kept as its backup is named by the move's vault
    // record; one that no record names was only ever this arrival's.
    QSet<QString> recorded;
    if (store) {
        auto reading = store->allVaultFilenames();
        const auto names = co_await reading;
        if (!names)
            co_return; // unknown: the start-up clean-up of unrecorded copies decides
        recorded = *names;
    }
    for (const QString &name : std::as_const(vaultFilenames))
        if (!recorded.contains(name))
            VaultManager::deleteVaultFile(name);
}

// Every queued entry of the path leaves the queue and the tray leaves
// picking mode; false when none was queued.
bool NotificationEngine::removeFromQueue(const QString &path, const QString &logLine)
{
    if (!m_queue.withdraw([&](const QString &queued) { return queued == path; }))
        return false;
    refreshTray();
    Log::info(kEngineLog, logLine);
    return true;
}

void NotificationEngine::handleFileLost(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (m_dragCopy && m_dragCopy->handlesSourceLoss(url))
        return;
    releasePreFlightCopies({path});

    if (removeFromQueue(path, QStringLiteral("LOST — removed from queue")) || removeBeyondQueue(path))
        return;

    if (hasPath(m_group.members(), path)) {
        if (m_tasks.notificationOperation())
            m_tasks.notificationOperation()->withdraw(path);
        m_group.left(path);
        if (m_dragCopy) {
            QList<QUrl> urls;
            for (const DetectedFile &f : std::as_const(m_group.members()))
                urls << f.url;
            m_dragCopy->retain(urls);
        }
        if (m_group.members().isEmpty()) {
            Log::info(kEngineLog, QStringLiteral("LOST — last group member, dismissing"));
            if (m_speech)
                m_speech->stopListening();
            m_tasks.cancel();
            if (m_flow) {
                m_flow->cancelTypedTextSubmission();
                m_flow->dismiss();
            }
            return;
        }
        m_arrival.standFor(m_group.members().first());
        Log::info(kEngineLog, QStringLiteral("LOST — removed from active group (%1 left)").arg(m_group.members().size()));
        const bool prompt = isState<BannerState::groupAwaitingChoice>(m_banner.currentState());
        const bool capturing = isState<BannerState::batchListening>(m_banner.currentState());
        // One file left is no group: it is asked about, or listened for, as
        // a file of its own. A sort already running goes on for it.
        if (m_group.members().size() == 1 && (prompt || capturing)) {
            standAlone(prompt);
            return;
        }
        if (m_flow) {
            if (prompt)
                m_flow->show(BannerState::groupAwaitingChoice{filenames(m_group.members())});
            else if (capturing)
                m_flow->show(BannerState::batchListening{filenames(m_group.members())});
        }
        return;
    }

    if (m_arrival.lastDetectedFile() && m_arrival.lastDetectedFile()->url == url) {
        Log::info(kEngineLog, QStringLiteral("LOST"));
        if (m_speech)
            m_speech->stopListening();
        m_tasks.cancel();
        if (m_flow)
            m_flow->cancelTypedTextSubmission();
        resumeStabilityWaiter();
        if (m_flow)
            m_flow->dismiss();
        return;
    }
    Log::info(kEngineLog, QStringLiteral("LOST — stale path mismatch, ignoring"));
}

void NotificationEngine::handleFileVanished(const QUrl &url)
{
    const QString path = url.toLocalFile();
    if (m_dragCopy && m_dragCopy->handlesSourceLoss(url))
        return;

    if (removeFromQueue(path, QStringLiteral("VANISHED — removed from queue")) || removeBeyondQueue(path))
        return;
    const bool groupPrompt = isState<BannerState::groupAwaitingChoice>(m_banner.currentState())
        || isState<BannerState::batchListening>(m_banner.currentState());
    if (!m_group.members().isEmpty() && groupPrompt && hasPath(m_group.members(), path)) {
        handleFileLost(url);
        return;
    }
    const bool singlePrompt = isState<BannerState::listening>(m_banner.currentState()) || isState<BannerState::awaitingChoice>(m_banner.currentState());
    if (m_group.members().isEmpty() && singlePrompt && m_arrival.lastDetectedFile() && m_arrival.lastDetectedFile()->path() == path)
        handleFileLost(url);
}

// ---- what settled, and the pre-flight copies ----

void CurrentArrival::settled()
{
    m_stable = true;
    announce();
}

void CurrentArrival::rememberSettled(const QString &path, int bank)
{
    m_seenStable.insert(path);
    if (m_seenStable.size() > bank)
        m_seenStable.erase(m_seenStable.begin());
    announce();
}

bool CurrentArrival::takeSettled(const QString &path)
{
    if (!m_seenStable.remove(path))
        return false;
    announce();
    return true;
}

void CurrentArrival::keepPreFlight(const QString &path, const ChatFileMoveData &copy)
{
    m_preFlight.insert(path, copy);
    announce();
}

void CurrentArrival::dropPreFlight(const QStringList &paths)
{
    for (const QString &path : paths)
        m_preFlight.remove(path);
    announce();
}

std::optional<FileAccessError> CurrentArrival::copyFailure(const QString &path) const
{
    if (m_copyFailure && m_copyFailure->first == path)
        return m_copyFailure->second;
    return std::nullopt;
}

void CurrentArrival::copyFailed(const QString &path, const FileAccessError &error)
{
    m_copyFailure = std::pair{path, error};
    announce();
}

} // namespace quimo
