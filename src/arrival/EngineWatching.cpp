// Watching the inboxes: one watcher per inbox path, every event routed to the
// arrival handlers on the main thread, the pause setting, restarts.

#include "NotificationEngine.h"

#include "EngineLog.h"
#include "InboxWatcher.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/CanonicalPath.h"
#include "model/ModelContainer.h"
#include "store/DataStore.h"
#include "store/SettingsManager.h"

#include <QDir>
#include <QFileInfo>

namespace quimo {

void NotificationEngine::configure(std::shared_ptr<ModelContainer> container)
{
    auto store = std::make_shared<DataStore>(container);
    m_services.use(std::move(container), std::move(store));
}

QStringList NotificationEngine::loadInboxPaths()
{
    return SettingsManager::loadInboxPaths(UserDefaults::standard());
}

QStringList NotificationEngine::inboxFolders()
{
    // Where each inbox is on disk: a link to a folder is that folder.
    QStringList folders;
    for (const QString &inbox : loadInboxPaths())
        folders << InboxWatchStatus::locate(inbox).folder;
    return folders;
}

QList<DetectedFile> NotificationEngine::dedupeDetectedFiles(const QList<DetectedFile> &files)
{
    QSet<QString> seen;
    QList<DetectedFile> kept;
    for (const DetectedFile &file : files) {
        // A file that cannot be resolved (gone, a dangling link) keeps its
        // own cleaned path, so that distinct missing files stay distinct.
        const QString path = CanonicalPath::canonicalize(file.path()).value_or(QDir::cleanPath(file.path()));
        if (seen.contains(path))
            continue;
        seen.insert(path);
        kept.append(file);
    }
    return kept;
}

void NotificationEngine::startWatching()
{
    if (!m_services.watchers().isEmpty())
        return;
    const QStringList stored = loadInboxPaths();
    QList<InboxWatchStatus::Inbox> inboxes;
    for (const QString &inbox : stored)
        inboxes.append(InboxWatchStatus::locate(inbox));
    const quint64 generation = m_watchStatus.reset(inboxes);
    for (qsizetype i = 0; i < inboxes.size(); ++i) {
        if (!inboxes[i].hasWatcher) {
            Log::info(kEngineLog, QStringLiteral("not watching an inbox: %1").arg(InboxWatchStatus::why(inboxes[i])));
            continue;
        }
        InboxWatcher::Options options{m_clock, this, InboxWatcher::kCoalesce, InboxWatcher::kReopenInterval,
                                      [this](const DetectedFile &file) { handleFileQuiet(file); }};
        options.watched = [this, generation, index = int(i)](int error) {
            m_watchStatus.watcherSays(generation, index, error);
        };
        auto watcher = std::make_shared<InboxWatcher>(
            inboxes[i].folder, [this](const InboxEvent &event) { routeInboxEvent(event); }, std::move(options));
        m_services.watching(watcher);
        watcher->start();
    }
    repollHeldFiles();
    // A hand-off written while we were not watching is read now, without a doorbell.
    installFileManagerSortListener();
}

void NotificationEngine::stopWatching()
{
    for (const auto &watcher : std::as_const(m_services.watchers()))
        watcher->stop();
    m_services.unwatch();
}

// Files still settling when the watchers were replaced get a poller from
// the watcher that now watches their folder, so that a flow waiting for
// them is not left waiting.
void NotificationEngine::repollHeldFiles()
{
    QList<DetectedFile> held;
    if (m_arrival.lastDetectedFile() && !m_arrival.currentFileStable())
        held.append(*m_arrival.lastDetectedFile());
    for (const QueuedArrival &entry : std::as_const(m_queue.arrivalQueue()))
        if (!entry.stable)
            held.append(entry.file);
    for (const DetectedFile &member : std::as_const(m_group.members()))
        if (!m_group.stablePaths().contains(member.path()))
            held.append(member);
    for (const DetectedFile &file : std::as_const(held)) {
        const QString folder = QFileInfo(file.path()).path();
        for (const auto &watcher : std::as_const(m_services.watchers()))
            if (QDir::cleanPath(watcher->directory()) == folder)
                watcher->pollStability(file);
    }
}

void NotificationEngine::ignoreFileInWatchers(const QString &path)
{
    for (const auto &watcher : std::as_const(m_services.watchers()))
        watcher->ignoreFile(path);
}

void NotificationEngine::routeInboxEvent(const InboxEvent &event)
{
    emit inboxChanged();
    const bool paused = UserDefaults::standard().boolValue(QStringLiteral("watchingPaused"), false);
    switch (event.kind) {
    case InboxEvent::Kind::appeared:
        if (!paused && m_flow)
            m_flow->handleFileAppeared(event.files.first(), false, false, false, SortRequestOrigin::backgroundArrival);
        break;
    case InboxEvent::Kind::appearedBurst:
        if (!paused)
            handleBurstAppeared(event.files, false, SortRequestOrigin::backgroundArrival);
        break;
    case InboxEvent::Kind::stable:
        handleFileStable(event.files.first());
        break;
    case InboxEvent::Kind::lost:
        handleFileLost(event.url);
        break;
    case InboxEvent::Kind::vanished:
        handleFileVanished(event.url);
        break;
    case InboxEvent::Kind::folderBack:
        // A browser makes a missing download folder again and saves into it
        // at once; the user named the path as an inbox, so its approval
        // follows the new folder.
        if (ApprovedPath::followRemadeInbox(event.url.toLocalFile(), UserDefaults::standard()))
            Log::info(kEngineLog, QStringLiteral("the inbox folder was made again; its approval follows it"));
        break;
    }
}

// ---- what the engine watches and records into ----

void EngineServices::use(std::shared_ptr<ModelContainer> container, std::shared_ptr<DataStore> store)
{
    m_container = std::move(container);
    m_dataStore = std::move(store);
    announce();
}

void EngineServices::useStore(std::shared_ptr<DataStore> store)
{
    m_dataStore = std::move(store);
    announce();
}

void EngineServices::watching(std::shared_ptr<InboxWatcher> watcher)
{
    m_watchers.append(std::move(watcher));
    announce();
}

void EngineServices::unwatch()
{
    m_watchers.clear();
    announce();
}

} // namespace quimo
