/*
 * Lists the inbox folders on a worker and lets the user sort, stash or trash what was found. Every
 * request for a listing goes through scan(), which numbers it; runScan() waits for the worker and
 * hands the result to apply() only if no newer number was given out meanwhile. The row actions
 * first pass actionable(), which sets or clears the notice. Stash and trash then take their row
 * out by path and report a failure through the same notice, and a finished trash posts the
 * notification that makes a living model list again.
 */
#include "InboxListModel.h"

#include "arrival/InboxWatchStatus.h"

#include "DashboardServices.h"
#include "DashboardText.h"
#include "InboxTrash.h"

#include "arrival/DetectedFile.h"
#include "agent/DurableMove.h"
#include "arrival/EngineDoors.h"
#include "core/Async.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/FileRevealer.h"
#include "store/SettingsManager.h"
#include "ui/design/NameDisplay.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QUrl>

namespace quimo {

namespace {

const QString kComponent = QStringLiteral("InboxCard");

// What the card's header says of a folder it cannot watch.
void logUnwatched(const QStringList &lines)
{
    // The marker must match the text folderLines() puts between a folder and its reason; if only
    // one of them changes, nothing is logged any more.
    for (const QString &line : lines)
        if (line.contains(QStringLiteral(" — not watched: ")))
            Log::info(kComponent, QStringLiteral("shows ") + line);
}

DetectedFile detected(const InboxScan::InboxFile &file)
{
    return DetectedFile::at(file.path, file.mode);
}

// Why the card's Stash left a file where it was, as the person reads it.
QString stashFailureNotice(const QString &name, const StashError &failure)
{
    // This message is used whole, as the closing sentence below would claim that the file stays in
    // the inbox.
    if (failure.kind == StashError::Kind::notRecorded)
        return agent::DurableMove::notRecordedMessage(failure.file.message, false, {});
    // The kind decides first; whether the move was refused is asked only for the kinds not named
    // here.
    const QString why = failure.kind == StashError::Kind::unavailable    ? QStringLiteral("it can’t be found any more")
                        : failure.kind == StashError::Kind::stillWriting ? QStringLiteral("it is still being written; try again in a moment")
                        : failure.kind == StashError::Kind::cancelled    ? QStringLiteral("the stash was stopped")
                        : failure.file.isRefusal() ? QStringLiteral("it is outside the folders you approved for Quimo")
                                                   : QStringLiteral("it could not be moved into the Stash");
    return QStringLiteral("Quimo couldn’t stash %1, so it stays in your inbox: %2.").arg(NameDisplay::text(name), why);
}

} // namespace

// bounded() leaves out its upper limit, so the index is 0 to 5. It is drawn once and never
// changed, which is what lets emptyLine be a CONSTANT property.
InboxListModel::InboxListModel(QObject *parent)
    : QAbstractListModel(parent), m_quipIndex(int(QRandomGenerator::global()->bounded(DashboardText::kEmptyInboxLines)))
{
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, [this](const QString &name) {
        if (name == QLatin1String("QuimoFileChange"))
            refresh();
    });
    // Under a plain QCoreApplication the cast gives null, and the model goes without the refresh
    // on activation.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                refresh();
        });
}

InboxListModel::~InboxListModel() = default;

void InboxListModel::setServices(DashboardServices *services)
{
    // Setting the same services again neither connects twice nor starts another listing.
    if (m_services == services)
        return;
    // The services, their settings and their watch status are separate senders, so each is
    // disconnected on its own. This has to happen while m_services still points to the old object;
    // otherwise its signals would go on refreshing this model.
    if (m_services)
        disconnect(m_services, nullptr, this, nullptr);
    if (m_services && m_services->settings)
        disconnect(m_services->settings, nullptr, this, nullptr);
    if (m_services && m_services->watchStatus)
        disconnect(m_services->watchStatus, nullptr, this, nullptr);
    m_services = services;
    if (services) {
        connect(services, &DashboardServices::inboxChanged, this, &InboxListModel::refresh);
        if (services->watchStatus)
            connect(services->watchStatus, &InboxWatchStatus::changed, this, [this] {
                // folderLines, watchLine and allWatched share this signal. A change in watching
                // alters only the header's words, so no listing is started.
                emit foldersChanged();
                logUnwatched(folderLines());
            });
        if (services->settings)
            connect(services->settings, &SettingsManager::inboxPathsChanged, this, [this] {
                // Here the folders themselves changed, so the rows have to be listed again as
                // well.
                emit foldersChanged();
                refresh();
            });
    }
    emit servicesChanged();
    emit foldersChanged();
    logUnwatched(folderLines());
    // The first listing reads the folders straight from the defaults, as the
    // card is made; later ones take the settings' list.
    scan(SettingsManager::loadInboxPaths(UserDefaults::standard()));
}

// Read afresh at each call and never cached, so a refresh uses the folders as they are set at that
// moment.
QStringList InboxListModel::currentPaths() const
{
    if (m_services && m_services->settings)
        return m_services->settings->inboxPaths();
    return SettingsManager::loadInboxPaths(UserDefaults::standard());
}

QStringList InboxListModel::folders() const
{
    return currentPaths();
}

QStringList InboxListModel::folderLines() const
{
    QStringList lines = currentPaths();
    if (!m_services || !m_services->watchStatus)
        return lines;
    // An inbox the start-up dropped is in the list no more, yet is not
    // watched all the same.
    for (const QString &dropped : m_services->watchStatus->dropped())
        if (!lines.contains(dropped))
            lines << dropped;
    // Runs after the dropped inboxes were added, so they get their reason too. An empty reason
    // means the folder is watched and its line stays as stored.
    for (QString &line : lines)
        if (const QString why = m_services->watchStatus->whyNotWatched(line); !why.isEmpty())
            line += QStringLiteral(" — not watched: ") + why;
    return lines;
}

bool InboxListModel::allWatched() const
{
    return !m_services || !m_services->watchStatus || m_services->watchStatus->allWatched();
}

QString InboxListModel::watchLine() const
{
    return allWatched() ? QStringLiteral("Watching") : QStringLiteral("Not watching");
}

QString InboxListModel::emptyLine() const
{
    return DashboardText::emptyInboxLine(m_quipIndex);
}

void InboxListModel::refresh()
{
    scan(currentPaths());
}

void InboxListModel::scan(const QStringList &paths)
{
    // Whatever listing is still on its way was asked for before this.
    const quint64 generation = ++m_generation;
    // The returned task is not kept: a QCoro coroutine starts at once and runs to its end without
    // its caller.
    runScan(this, generation, paths, m_services ? m_services->scanningOnWorker : nullptr);
}

// Static, with its arguments taken by value, because the model may be destroyed while the worker
// is still listing. The coroutine then holds only a QPointer that has turned null.
QCoro::Task<void> InboxListModel::runScan(QPointer<InboxListModel> self, quint64 generation, QStringList paths,
                                          std::function<void(const QStringList &)> scanning)
{
    // The worker gets its own copies of the folders and the callback and touches no member of the
    // model.
    auto listing = runOnWorker([paths, scanning = std::move(scanning)] {
        if (scanning)
            scanning(paths);
        return InboxScan::performScan(paths);
    });
    std::vector<InboxScan::InboxFile> files = co_await listing;
    // The null test must come first, as the second one reads the model. If listing 3 is asked for
    // while 2 is under way, m_generation is 3 when 2 arrives, and 2 is dropped.
    if (!self || self->m_generation != generation)
        co_return;
    self->apply(std::move(files));
}

// m_ready is part of the first test because an empty first listing equals the empty m_files;
// without it the model would never become ready for an empty inbox.
void InboxListModel::apply(std::vector<InboxScan::InboxFile> files)
{
    // An unchanged listing leaves the rows (and their hover) as they are.
    if (files == m_files && m_ready)
        return;
    // Taken before the swap, since count() reads m_files directly.
    const int before = count();
    beginResetModel();
    m_files = std::move(files);
    endResetModel();
    // One line per listing that changed what the card shows.
    Log::info(kComponent, QStringLiteral("listed %1 of the inbox").arg(count()));
    // Sent after the reset has ended, so a handler that reads the rows finds the new ones.
    // readyChanged comes last, when the count is already right.
    if (count() != before)
        emit countChanged();
    if (!m_ready) {
        m_ready = true;
        emit readyChanged();
    }
}

// A flat list: no row has children, so a valid parent has none to report.
int InboxListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QHash<int, QByteArray> InboxListModel::roleNames() const
{
    // QML delegates reach the values by these names, so a renamed role fails only when the
    // delegate runs, not when this is compiled.
    return {{PathRole, "path"}, {NameRole, "name"}, {ExtensionRole, "fileExtension"}};
}

QVariant InboxListModel::data(const QModelIndex &index, int role) const
{
    // isValid() already rules out negative rows, so only the upper end is tested.
    if (!index.isValid() || index.row() >= count())
        return {};
    const InboxScan::InboxFile &file = m_files[size_t(index.row())];
    switch (role) {
    case PathRole:
        return file.path;
    case NameRole:
        return file.name;
    case ExtensionRole:
        return file.ext;
    default:
        return {};
    }
}

// Searches by path because a row number may be out of date once a worker has finished. A path no
// longer listed changes nothing and sends no signal.
void InboxListModel::removePath(const QString &path)
{
    for (size_t i = 0; i < m_files.size(); ++i) {
        if (m_files[i].path != path)
            continue;
        // Qt requires the rows to be announced before they are erased, and the end call after.
        beginRemoveRows({}, int(i), int(i));
        m_files.erase(m_files.begin() + qsizetype(i));
        endRemoveRows();
        emit countChanged();
        return;
    }
}

void InboxListModel::sortFile(int row)
{
    // actionable() stands last: it indexes m_files without a check of its own and changes the
    // notice, so the row and the door must be known good by then.
    if (row < 0 || row >= count() || !m_services || !m_services->screenDoor || !actionable(row, Action::sort))
        return;
    Log::info(kComponent, QStringLiteral("Quimo button clicked"));
    m_services->screenDoor->handleDetectedFileFromDashboard(detected(m_files[size_t(row)]));
    Log::info(kComponent, QStringLiteral("handleDetectedFileFromDashboard returned"));
}

void InboxListModel::stashFile(int row)
{
    if (row < 0 || row >= count() || !m_services || !m_services->stashDoor || !actionable(row, Action::stash))
        return;
    // A copy, because removePath() below erases the element, and a reference to its path would
    // dangle.
    const InboxScan::InboxFile file = m_files[size_t(row)];
    // Gone at once; a stash that did not happen says so and brings the row
    // back, so the card never shows a file as put away that stayed.
    m_services->stashDoor->stashFromInbox(
        detected(file), [self = QPointer<InboxListModel>(this), name = file.name](const std::optional<StashError> &failure) {
            // Success needs nothing more, as the row is already gone. After a failure the new
            // listing finds the file again and restores its row.
            if (!self || !failure)
                return;
            self->setNotice(stashFailureNotice(name, *failure));
            self->refresh();
        });
    removePath(file.path);
}

// The caller must have checked the row. A true result also clears the notice left by an earlier
// action.
bool InboxListModel::actionable(int row, Action action)
{
    // A name that is not UTF-8 is listed (escaped) so the card counts every
    // file, but the sorting, stashing and Trash paths take names as text,
    // which would name another file: such a file is left where it is, and
    // the card says so and why.
    const InboxScan::InboxFile &file = m_files[size_t(row)];
    if (!FileName::hasRawBytes(file.path)) {
        setNotice({});
        return true;
    }
    Log::info(kComponent, QStringLiteral("left alone: its name is not UTF-8"));
    const QString name = NameDisplay::text(file.name);
    const QString what = action == Action::sort    ? QStringLiteral("Quimo can’t sort %1").arg(name)
                         : action == Action::stash ? QStringLiteral("Quimo can’t stash %1").arg(name)
                                                   : QStringLiteral("Quimo can’t move %1 to the Trash").arg(name);
    setNotice(what + QStringLiteral(": its name holds bytes that are not text (shown as \\x…), which this "
                                    "action can’t handle. Rename it in your file manager, then try again."));
    return false;
}

void InboxListModel::setNotice(const QString &notice)
{
    // The same text twice sends no second signal, so repeating a refused action leaves the shown
    // notice as it is.
    if (notice == m_notice)
        return;
    m_notice = notice;
    emit noticeChanged();
}

void InboxListModel::trashFile(int row)
{
    if (row < 0 || row >= count() || !m_services || !m_services->container || !actionable(row, Action::trash))
        return;
    // The path is handed over by value, so the trash no longer depends on the row, which a listing
    // may move or remove meanwhile.
    runTrash(this, m_services, m_files[size_t(row)].path);
}

QCoro::Task<void> InboxListModel::runTrash(QPointer<InboxListModel> self, QPointer<DashboardServices> services, QString path)
{
    if (!services)
        co_return;
    // Asked before the work moves to the worker, so the callback runs on the caller's thread;
    // without one, 7 is used.
    const int retention = services->vaultRetentionDays ? services->vaultRetentionDays() : 7;
    // The copied shared_ptr keeps the container alive until the trash is done, even if the
    // services are destroyed first. Nothing after the wait uses the services.
    auto trashing = runOnWorker([container = services->container, path, retention] {
        return InboxTrash::trash(*container, path, retention);
    });
    const std::expected<QString, QString> trashed = co_await trashing;
    // The value is where the file went, the error the reason it did not go. The row was not taken
    // out beforehand, so a failure has nothing to restore.
    if (!trashed) {
        Log::info(kComponent, QStringLiteral("failed to trash file: %1").arg(trashed.error()));
        if (self) {
            self->setNotice(QStringLiteral("Quimo couldn’t move %1 to the Trash: %2.")
                                .arg(NameDisplay::text(QFileInfo(path).fileName()), trashed.error()));
            emit self->trashFinished(path, QString());
        }
        co_return;
    }
    // The model may be gone by now, but the file has moved all the same, so the notification below
    // is posted either way.
    if (self) {
        self->removePath(path);
        emit self->trashFinished(path, *trashed);
    }
    NotificationCenter::instance().post(QStringLiteral("QuimoFileChange"));
}

void InboxListModel::openInboxFolder()
{
    const QStringList paths = m_services && m_services->settings ? m_services->settings->inboxFolderPaths()
                                                                 : SettingsManager::loadInboxFolders(UserDefaults::standard());
    // first() on an empty list is not allowed, so without an inbox folder the button does nothing.
    if (paths.isEmpty())
        return;
    const QString &folder = paths.first();
    if (m_services && m_services->openFolder)
        m_services->openFolder(folder);
    else
        FileRevealer::openFolderInFileManagerAndActivate(folder);
}

} // namespace quimo
