// Files the user sent from the file manager: the doorbell on the session bus,
// the spaced, one-at-a-time read of the hand-off file, the request held until
// the user answers the main window's confirmation, and the confirmed files
// passed to the drop door. Nothing on this road writes a log line: the paths
// are the user's, and a bad hand-off is simply gone.

#include "NotificationEngine.h"

#include "files/DragCopyExport.h"

#include <QDBusConnection>

#include <algorithm>

namespace quimo {

QString NotificationEngine::finderHandoffFile()
{
    return FinderSortRequest::handoffPath();
}

// The same places a drag copy may never come from: the vault, our own
// program and data, the home folder's private places and the system's
// folders (the one holding the home folder left out).
QStringList NotificationEngine::finderProtectedRoots()
{
    return DragCopyExport::forbiddenRoots();
}

// The observer stays for the life of the engine; registering it once is
// enough, because every doorbell only raises the same flag. Each start of
// watching still asks for a drain, so that a hand-off written while nobody
// listened is read at once.
void NotificationEngine::installFinderSortListener()
{
    if (!m_finderListenerInstalled) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        m_finderListenerInstalled = bus.isConnected()
            && bus.connect(QString(), QString(), kDoorbellInterface, kDoorbellMember, this, SLOT(finderDoorbellRang()));
    }
    finderDoorbellRang();
}

void NotificationEngine::finderDoorbellRang()
{
    if (!m_finderDrainRequested)
        setFinderDrainRequested(true);
    scheduleFinderRequestDrain();
}

void NotificationEngine::scheduleFinderRequestDrain()
{
    if (!m_finderDrainRequested || m_finderDrainTask || m_readingFinderRequest || m_pendingFinderSortRequest)
        return;
    // Reads start at least a second apart; a last read in the future (the
    // wall clock was set back) gives the full second, not the difference.
    const double elapsed = double(m_lastFinderRequestRead.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
    const double spacing = std::chrono::duration<double>(kFinderReadSpacing).count();
    const double delay = std::clamp(spacing - elapsed, 0.0, spacing);
    const TaskHandle task;
    setFinderDrainTask(task);
    runFinderDrain(QPointer<NotificationEngine>(this), task, delay);
}

QCoro::Task<void> NotificationEngine::runFinderDrain(QPointer<NotificationEngine> self, TaskHandle task, double delay)
{
    if (delay > 0) {
        // A cancelled or failed wait goes on to the read all the same.
        co_await self->clock().sleep(
            std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(delay)), task);
    }
    if (!self)
        co_return;
    if (self->m_finderDrainTask)
        self->setFinderDrainTask(std::nullopt);
    if (self->m_pendingFinderSortRequest)
        co_return; // the doorbell stays raised for after the sheet closes
    self->setFinderDrainRequested(false);
    self->setReadingFinderRequest(true);
    self->setLastFinderRequestRead(QDateTime::currentDateTimeUtc());

    // The task is named before it is awaited, and its function captures
    // nothing: this compiler destroys a coroutine argument's captures twice
    // when they are temporaries of the awaiting frame.
    auto read = self->m_handoffReader.run([]() -> std::optional<FinderSortRequest> {
        const QString file = finderHandoffFile();
        if (file.isEmpty())
            return std::nullopt;
        return FinderSortRequest::consume(file);
    });
    std::optional<FinderSortRequest> request = co_await read;
    if (!self)
        co_return;
    self->setReadingFinderRequest(false);
    if (!request) {
        // Serves a doorbell that rang during the read, keeping the spacing.
        self->scheduleFinderRequestDrain();
        co_return;
    }
    self->setFinderRequestError(std::nullopt);
    self->setPendingFinderSortRequest(std::move(request));
    emit self->activationRequested();
}

void NotificationEngine::confirmFinderSortRequest()
{
    if (!m_pendingFinderSortRequest)
        return;
    // The files are checked again now: they may have changed since the read.
    const std::optional<QStringList> paths = m_pendingFinderSortRequest->validatedPaths(finderProtectedRoots());
    if (!paths) {
        setFinderRequestError(kFinderRequestRefused);
        return;
    }
    QList<QUrl> urls;
    urls.reserve(paths->size());
    for (const QString &path : *paths)
        urls.append(QUrl::fromLocalFile(path));
    setPendingFinderSortRequest(std::nullopt);
    setFinderRequestError(std::nullopt);
    scheduleFinderRequestDrain();
    handleDroppedURLs(urls);
}

void NotificationEngine::cancelFinderSortRequest()
{
    setPendingFinderSortRequest(std::nullopt);
    setFinderRequestError(std::nullopt);
    scheduleFinderRequestDrain();
}

} // namespace quimo
