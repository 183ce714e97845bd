// Files the user sent from the file manager: the doorbell on the session bus,
// the spaced, one-at-a-time read of the hand-off file, the request held until
// the user answers the main window's confirmation, and the confirmed files
// passed to the drop door. Its one log line counts the files held and names
// none: the paths are the user's. A malformed hand-off is simply gone; one
// holding a file that cannot be taken is shown refused.

#include "EngineLog.h"
#include "NotificationEngine.h"

#include "core/Log.h"
#include "files/DragCopyExport.h"

#include <QDBusConnection>

#include <algorithm>

namespace quimo {

QString NotificationEngine::fileManagerHandoffFile()
{
    return FileManagerSortRequest::handoffPath();
}

// The same places a drag copy may never come from: the vault, our own
// program and data, the home folder's private places and the system's
// folders (the one holding the home folder left out).
QStringList NotificationEngine::fileManagerProtectedRoots()
{
    return DragCopyExport::forbiddenRoots();
}

// The observer stays for the life of the engine; registering it once is
// enough, because every doorbell only raises the same flag. Each start of
// watching still asks for a drain, so that a hand-off written while nobody
// listened is read at once.
void NotificationEngine::installFileManagerSortListener()
{
    if (!m_fileManagerListenerInstalled) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_fileManagerListenerInstalled = bus.isConnected()
            && bus.connect(QString(), QString(), kDoorbellInterface, kDoorbellMember, this, SLOT(fileManagerDoorbellRang()));
    }
    fileManagerDoorbellRang();
}

void NotificationEngine::fileManagerDoorbellRang()
{
    m_handoff.drainRequested(true);
    scheduleFileManagerRequestDrain();
}

void NotificationEngine::scheduleFileManagerRequestDrain()
{
    if (!m_handoff.fileManagerDrainRequested() || m_handoff.fileManagerDrainTask() || m_handoff.readingFileManagerRequest() || m_handoff.pendingFileManagerSortRequest())
        return;
    // Reads start at least a second apart; a last read in the future (the
    // wall clock was set back) gives the full second, not the difference.
    const double elapsed = double(m_handoff.lastFileManagerRequestRead().msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    const double spacing = std::chrono::duration<double>(kFileManagerReadSpacing).count();
    const double delay = std::clamp(spacing - elapsed, 0.0, spacing);
    const TaskHandle task;
    m_handoff.drain(task);
    runFileManagerDrain(QPointer<NotificationEngine>(this), task, delay);
}

QCoro::Task<void> NotificationEngine::runFileManagerDrain(QPointer<NotificationEngine> self, TaskHandle task, double delay)
{
    if (delay > 0) {
        // A cancelled or failed wait goes on to the read all the same.
        co_await self->clock().sleep(
            std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(delay)), task);
    }
    if (!self)
        co_return;
    self->m_handoff.drain(std::nullopt);
    if (self->m_handoff.pendingFileManagerSortRequest())
        co_return; // the doorbell stays raised for after the sheet closes
    self->m_handoff.startReading(QDateTime::currentDateTimeUtc());

    // The task is named before it is awaited, and its function captures
    // nothing: this compiler destroys a coroutine argument's captures twice
    // when they are temporaries of the awaiting frame.
    auto read = self->m_handoffReader.run([]() -> std::optional<FileManagerSortRequest> {
        const QString file = fileManagerHandoffFile();
        if (file.isEmpty())
            return std::nullopt;
        return FileManagerSortRequest::consume(file);
    });
    std::optional<FileManagerSortRequest> request = co_await read;
    if (!self)
        co_return;
    self->m_handoff.doneReading();
    if (!request) {
        // Serves a doorbell that rang during the read, keeping the spacing.
        self->scheduleFileManagerRequestDrain();
        co_return;
    }
    const qsizetype count = request->paths.size();
    // Every file is judged by every rule Sort files applies (its name, a
    // protected folder, a file gone or not a regular file), so the sheet
    // opens with each refused file marked with why and Sort files refused,
    // rather than inviting a click that can only fail.
    QStringList refusals = request->refusals(fileManagerProtectedRoots());
    const bool unusable = !refusals.isEmpty();
    const auto first = std::find_if(refusals.cbegin(), refusals.cend(), [](const QString &r) { return !r.isEmpty(); });
    const QString reason = first != refusals.cend() ? *first : QString();
    self->m_handoff.offer(std::move(request), unusable ? std::optional<QString>(kFileManagerRequestRefused) : std::nullopt,
                          FileManagerHandoff::Purpose::sort, std::move(refusals));
    if (unusable)
        Log::info(kEngineLog, QStringLiteral("file-manager hand-off: %1 file(s) refused: %2").arg(count).arg(reason));
    else
        Log::info(kEngineLog, QStringLiteral("file-manager hand-off: %1 file(s) wait for the user's answer").arg(count));
    emit self->activationRequested();
}

void NotificationEngine::confirmFileManagerSortRequest()
{
    // Files the ask entry refused stay refused: nothing is sorted for them.
    if (!m_handoff.pendingFileManagerSortRequest() || m_handoff.purpose() == FileManagerHandoff::Purpose::ask)
        return;
    // The files are checked again now: they may have changed since the read.
    // One refused file refuses the whole request: nothing moves, and the
    // sheet names each refused file with why.
    const FileManagerSortRequest &pending = *m_handoff.pendingFileManagerSortRequest();
    const QStringList roots = fileManagerProtectedRoots();
    if (QStringList refusals = pending.refusals(roots); !refusals.isEmpty()) {
        m_handoff.refuse(kFileManagerRequestRefused, std::move(refusals));
        return;
    }
    const auto paths = pending.validatedPaths(roots);
    if (!paths) { // a file changed between the two looks
        m_handoff.refuse(FileManagerSortRequest::refusalText(paths.error()));
        return;
    }
    QList<QUrl> urls;
    urls.reserve(paths->size());
    for (const QString &path : *paths)
        urls.append(QUrl::fromLocalFile(path));
    m_handoff.offer(std::nullopt, std::nullopt);
    scheduleFileManagerRequestDrain();
    handleDroppedURLs(urls);
}

void NotificationEngine::cancelFileManagerSortRequest()
{
    m_handoff.offer(std::nullopt, std::nullopt);
    scheduleFileManagerRequestDrain();
}

// ---- the hand-off's state ----

void FileManagerHandoff::offer(std::optional<FileManagerSortRequest> request, std::optional<QString> error, Purpose purpose,
                               QStringList refusals)
{
    m_request = std::move(request);
    m_error = std::move(error);
    m_purpose = purpose;
    m_refusals = std::move(refusals);
    announce();
}

void FileManagerHandoff::refuse(const QString &error, QStringList refusals)
{
    m_error = error;
    m_refusals = std::move(refusals);
    announce();
}

void FileManagerHandoff::startReading(const QDateTime &startedAt)
{
    m_drainRequested = false;
    m_reading = true;
    m_lastRead = startedAt;
    announce();
}

void FileManagerHandoff::doneReading()
{
    m_reading = false;
    announce();
}

void FileManagerHandoff::drainRequested(bool requested)
{
    if (m_drainRequested == requested)
        return;
    m_drainRequested = requested;
    announce();
}

void FileManagerHandoff::drain(std::optional<TaskHandle> task)
{
    if (!task && !m_drainTask)
        return;
    m_drainTask = std::move(task);
    announce();
}

void FileManagerHandoff::cancelDrain() const
{
    if (m_drainTask)
        m_drainTask->cancel();
}

} // namespace quimo
