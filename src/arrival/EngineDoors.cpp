// The doors into the arrival flow that are not inbox events: files the user
// hands over (a drop on the window, a confirmed file-manager hand-off) and a
// screen's request to sort one file now.

#include "NotificationEngine.h"

#include "InboxWatcher.h"

#include "core/FileOps.h"
#include "core/Log.h"
#include "store/DataStore.h"
#include "files/CheckedPath.h"
#include "files/FileAccessPolicy.h"
#include "files/VaultManager.h"
#include "model/HistoryEnums.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstring>

#include <sys/stat.h>

namespace quimo {

namespace {

const QString kDropComponent = QStringLiteral("handleDroppedURLs");
const QString kNotFromThatFolder = QStringLiteral("Quimo doesn’t take files from that folder");

QString describe(const FileAccessError &error)
{
    if (!error.message.isEmpty())
        return error.message;
    if (error.isRefusal())
        return QStringLiteral("The operation couldn’t be completed: not permitted (%1)").arg(error.code);
    return QString::fromLocal8Bit(std::strerror(error.code));
}

bool exists(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::optional<qint64> sizeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return qint64(st.st_size);
}

// What an entry is, read through one descriptor on the entry itself that
// follows no link in its last component: what arrives is typed by what it
// is, never by its name (0 when it cannot be read).
unsigned modeOf(const QString &path)
{
    const auto id = FileOps::captureIdentity(path);
    return id ? id->mode : 0;
}

// What one drop's file work made: the files to announce, in order, and the
// names of those that could not be moved in.
struct TakenIn {
    // A file moved into the inbox from where the person had it: its History
    // row lets Undo take it back there.
    struct HandedIn {
        QString origin;
        QString destination;
        qint64 size = 0;
        QString vaultFilename;
        bool isLargeFile = false;
    };
    QList<DetectedFile> announce;
    // More than one file to announce, already tested as a burst.
    bool burst = false;
    // What stays where the person had it, and why, in words for them.
    QStringList notTaken;
    QStringList notTakenReasons;
    QList<HandedIn> moved;

    // Every file left out is logged and said: a hand-off never ends in silence.
    void leaveOut(const QString &name, const QString &logged, const QString &reason)
    {
        Log::info(kDropComponent, QStringLiteral("not taken in: ") + logged);
        notTaken.append(name);
        notTakenReasons.append(reason);
    }
};

// The file work of one drop, off the main thread.
TakenIn takeInHandedOverFiles(const QList<QUrl> &urls)
{
    QStringList inboxes;
    for (const QString &folder : NotificationEngine::inboxFolders())
        inboxes << QDir::cleanPath(folder);
    const std::optional<QString> destinationInbox = inboxes.isEmpty() ? std::nullopt : std::optional(inboxes.first());

    TakenIn taken;
    QList<DetectedFile> &announce = taken.announce;
    for (const QUrl &url : urls) {
        const QString given = url.toLocalFile();
        const QString givenName = QFileInfo(QDir::cleanPath(given)).fileName();
        const auto source = CheckedPath::permitted(given);
        if (!source) {
            taken.leaveOut(givenName, QStringLiteral("the access gate refuses its folder"), kNotFromThatFolder);
            continue;
        }
        const QString &resolved = source->path();
        // Only what lies strictly below an inbox is in it; the inbox folder
        // itself is not an arrival of that inbox.
        const bool inInbox = std::any_of(inboxes.cbegin(), inboxes.cend(), [&](const QString &inbox) {
            return resolved.startsWith(inbox.endsWith(u'/') ? inbox : inbox + u'/');
        });
        if (inInbox) {
            Log::info(kDropComponent, QStringLiteral("file already in inbox"));
            announce.append(DetectedFile::at(given, modeOf(resolved)));
            continue;
        }
        if (!destinationInbox) {
            Log::info(kDropComponent, QStringLiteral("no inbox configured; drop ignored"));
            taken.leaveOut(givenName, QStringLiteral("no inbox"), QStringLiteral("no inbox folder is set"));
            continue;
        }
        const QString destination = *destinationInbox + u'/' + QFileInfo(QDir::cleanPath(given)).fileName();
        const auto target = CheckedPath::permitted(destination);
        if (!target) {
            taken.leaveOut(givenName, QStringLiteral("the access gate refuses the inbox"),
                           QStringLiteral("Quimo may not write to your inbox folder"));
            continue;
        }
        if (exists(destination)) {
            Log::info(kDropComponent, QStringLiteral("collision at destination, skipping drop"));
            taken.leaveOut(givenName, QStringLiteral("a file of that name is in the inbox"),
                           QStringLiteral("a file of the same name is already in your inbox"));
            continue;
        }
        const QString name = QFileInfo(destination).fileName();
        const auto backup = VaultManager::backupFile(*source);
        if (!backup) {
            Log::error(kDropComponent, QStringLiteral("VAULT BACKUP FAILED — %1; aborting move").arg(describe(backup.error())));
            taken.leaveOut(name, QStringLiteral("no safety copy"), QStringLiteral("Quimo couldn’t keep a safety copy of it first"));
            continue;
        }
        InboxWatcher::expectSelfWrite(destination);
        const auto moved = FileAccessPolicy::moveItem(*source, *target);
        if (!moved) {
            Log::error(kDropComponent, QStringLiteral("MOVE FAILED — %1").arg(describe(moved.error())));
            // Part of a folder was moved by copying before the rest of its
            // original could go: the whole copy is in the inbox and arrives
            // once, as our own write; what stays of the original loses nothing.
            if (!moved.error().sourceKept) {
                InboxWatcher::forgetSelfWrite(destination);
                VaultManager::deleteVaultFile(backup->vaultFilename);
                taken.leaveOut(name, QStringLiteral("the move failed"),
                               moved.error().isRefusal() ? kNotFromThatFolder : describe(moved.error()));
                continue;
            }
        }
        const auto arrived = FileOps::captureIdentity(destination);
        if (moved) {
            Log::info(kDropComponent, QStringLiteral("moved dropped file"));
            taken.moved.append({QDir::cleanPath(given), destination, arrived ? arrived->size : 0, backup->vaultFilename,
                                backup->isLargeFile});
        }
        announce.append(DetectedFile::at(destination, arrived ? arrived->mode : 0));
    }
    return taken;
}

} // namespace

void NotificationEngine::handleDroppedURLs(const QList<QUrl> &urls)
{
    runDroppedIntake(QPointer<NotificationEngine>(this), urls);
}

// The vault copies and moves of a drop run on the doors' own serial worker,
// so a large drop never holds the main thread and two drops keep their order.
// Repeated paths are dropped there too: resolving a thousand paths on the
// main thread would hold it about as long as showing the banner does.
QCoro::Task<void> NotificationEngine::runDroppedIntake(QPointer<NotificationEngine> self, QList<QUrl> urls)
{
    auto task = self->m_doorExecutor.run([urls] {
        TakenIn taken = takeInHandedOverFiles(urls);
        taken.announce = dedupeDetectedFiles(taken.announce);
        // The burst's access test too: a thousand files tested on the main
        // thread would hold it for milliseconds before the banner shows.
        if (taken.announce.size() > 1) {
            taken.announce = permittedOfBurst(taken.announce);
            taken.burst = true;
        }
        return taken;
    });
    const TakenIn taken = co_await task;
    if (!self)
        co_return;
    if (!taken.notTaken.isEmpty())
        emit self->handedOverNotTaken(taken.notTaken, taken.notTakenReasons);
    // Recorded before the file is sorted, so the sort's row is the later one
    // and undoing both ends where the person had the file.
    if (const std::shared_ptr<DataStore> store = self->m_services.dataStore()) {
        std::vector<BackedUpFileMove> moves;
        moves.reserve(taken.moved.size());
        for (const TakenIn::HandedIn &file : taken.moved) {
            const QFileInfo origin(file.origin);
            FileMoveRecord record;
            record.filename = origin.fileName();
            record.fileExtension = origin.suffix().toLower();
            record.fileSize = file.size;
            record.sourcePath = homeAbbreviated(origin.path());
            record.destinationPath = homeAbbreviated(QFileInfo(file.destination).path());
            record.confidence = ConfidenceLevel::high;
            record.trigger = RoutingTrigger::drop;
            record.action = HistoryAction::move;
            record.ruleType = HistoryMark::handedIn;
            record.originalFilename = origin.fileName();
            moves.push_back({std::move(record), file.origin, file.vaultFilename, file.isLargeFile});
        }
        // One save for the whole drop: saving row by row would keep a large
        // drop off the banner for as long as a thousand saves take.
        if (!moves.empty()) {
            auto recording = store->recordBackedUpFileMoves(std::move(moves), int(daysSetting(QStringLiteral("vaultRetentionDays"))));
            if (const auto recorded = co_await recording; !recorded)
                Log::error(kDropComponent, QStringLiteral("handed-in moves not recorded: ") + recorded.error().description());
        }
        if (!self)
            co_return;
    }
    const QList<DetectedFile> &files = taken.announce;
    if (files.isEmpty())
        co_return;
    if (!taken.burst) {
        if (self->m_flow)
            self->m_flow->handleFileAppeared(files.first(), false, true, false, SortRequestOrigin::userRequest);
        co_return;
    }
    self->handleBurstAppeared(files, true, SortRequestOrigin::userRequest, true);
}

void NotificationEngine::handleDetectedFileFromDashboard(const DetectedFile &file)
{
    Log::info(QStringLiteral("NotificationEngine"), QStringLiteral("dashboard sort requested"));
    const QString path = file.path();
    for (const QueuedArrival &entry : std::as_const(m_queue.arrivalQueue())) {
        if (entry.file.path() == path) {
            queueRemove(entry.id);
            break;
        }
    }
    const bool member = std::any_of(m_group.members().cbegin(), m_group.members().cend(), [&](const DetectedFile &f) { return f.path() == path; });
    if (!m_group.members().isEmpty() && !m_group.dispatched() && member) {
        QList<DetectedFile> remaining;
        for (const DetectedFile &f : std::as_const(m_group.members()))
            if (f.path() != path)
                remaining.append(f);
        const QSet<QString> stable = m_group.stablePaths();
        m_group.clear();
        if (!remaining.isEmpty())
            queueGroupFirst(remaining, stable);
    }
    if (m_flow)
        m_flow->handleFileAppeared(file, true, false, false, SortRequestOrigin::userRequest);
    confirmSettled(QPointer<NotificationEngine>(this), file);
}

// A file a screen asks about is usually complete, but it may still be
// written to: it counts as settled once two readings 250 ms apart agree,
// and as lost when it goes or keeps changing for 60 s.
QCoro::Task<void> NotificationEngine::confirmSettled(QPointer<NotificationEngine> self, DetectedFile file)
{
    Clock &clock = self->clock();
    const Clock::Duration started = clock.now();
    std::optional<qint64> previous = sizeOf(file.path());
    for (;;) {
        if (!previous) {
            if (self)
                self->handleFileLost(file.url);
            co_return;
        }
        co_await clock.sleep(InboxWatcher::kPollInterval);
        if (!self)
            co_return;
        const std::optional<qint64> size = sizeOf(file.path());
        if (size && size == previous) {
            self->handleFileStable(file);
            co_return;
        }
        if (clock.now() - started >= InboxWatcher::kStabilityTimeout) {
            self->handleFileLost(file.url);
            co_return;
        }
        previous = size;
    }
}

} // namespace quimo
