/*
 * Shows a read of the stash records as rows and keeps those records in step with the files on
 * disk. Reads come from StashRecords through showRecords() to apply(), which rebuilds the rows;
 * each is a constant snapshot shared with the workers. Item actions and clean-ups go to
 * StashLifecycle from coroutines that hold the model weakly and report through actionFinished.
 * Disk scans wait until a first read has been applied, and numbers counted up per scan let a late
 * answer be recognised and dropped.
 */
#include "StashListModel.h"

#include "StashListing.h"
#include "StashReconcile.h"

#include "arrival/DetectedFile.h"
#include "arrival/EngineDoors.h"
#include "core/Async.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/FileRevealer.h"
#include "files/StashLifecycle.h"
#include "core/FileSizeText.h"
#include "files/StashManager.h"
#include "core/Log.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/StashEntry.h"

#include <QDir>
#include <QUrl>

#include <algorithm>

namespace quimo {

namespace {

const QString kViewDefault = QStringLiteral("quimo.stash.viewMode");

StoredListModel::SortMenu stashSortMenu()
{
    return StoredListModel::SortMenu::of<StashListing::sortKeyFromRaw, StashListing::rawValue, StashListing::icon, StashListing::menuTitle>(
        QString::fromLatin1(StashRecords::kSortSetting), QString::fromLatin1(StashRecords::kSortFallback),
        {QStringLiteral("recent"), QStringLiteral("expiring"), QStringLiteral("name"), QStringLiteral("size"),
         QStringLiteral("source")});
}

} // namespace

// The records follow the store's saves themselves.
StashListModel::StashListModel(QObject *parent)
    : StoredListModel(stashSortMenu(), {}, parent)
{
    // setViewMode() only writes the setting; this connection is what announces the change, so a
    // write from elsewhere is announced too.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == kViewDefault)
            emit viewModeChanged();
    });
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, [this](const QString &name) {
        if (name == Notifications::stashDirectoryChanged) {
            syncDiskToDatabase();
            cleanRemovedFromDisk();
        }
    });
}

StashListModel::~StashListModel() = default;

void StashListModel::setServices(StashScreenServices *services)
{
    if (!adoptServices(m_services, services))
        return;
    // The old records may belong to the services and live on, so their signal is cut by hand
    // before the pointer is dropped.
    if (m_records)
        disconnect(m_records, nullptr, this, nullptr);
    m_records = nullptr;
    m_ownRecords.reset();
    if (services && services->container) {
        m_records = services->records;
        if (!m_records) {
            m_ownRecords = std::make_unique<StashRecords>(services->container);
            m_ownRecords->readingOnWorker = services->readingOnWorker;
            m_records = m_ownRecords.get();
        }
        connect(m_records, &StashRecords::updated, this, &StashListModel::showRecords);
    }
    emit servicesChanged();
    reread();
    if (services && services->container)
        purgeExpired();
}

void StashListModel::reread()
{
    if (!m_records) {
        // Without services or a container the list is emptied rather than left showing the old
        // records.
        apply(std::make_shared<const Snapshot>());
        return;
    }
    // Records read ahead show at once; otherwise the first read shows them.
    if (m_records->current())
        showRecords();
    m_records->start();
}

void StashListModel::showRecords()
{
    if (!m_records || !m_records->current())
        return;
    // Applied first: both steps below refuse to run before ready() and work on the snapshot this
    // puts in place.
    apply(m_records->current());
    // Whatever saved may have left the folder and the records apart.
    syncDiskToDatabase();
    checkDisk(false);
}

void StashListModel::apply(std::shared_ptr<const Snapshot> snapshot)
{
    const int before = count();
    const bool attention = needsAttention();
    beginResetModel();
    m_snapshot = std::move(snapshot);
    m_rows.clear();
    // m_rows holds positions in entries, not copies. With order 2, 0, 1 and entry 0 missing, the
    // rows become 2 and 1. m_missing outlives the snapshot, so a file known to be missing stays
    // hidden in a new read until a look finds it again.
    m_rows.reserve(m_snapshot->order.size());
    for (const auto at : m_snapshot->order)
        if (!m_missing.contains(m_snapshot->entries[size_t(at)].id))
            m_rows.push_back(int(at));
    endResetModel();
    if (before != count())
        emit countChanged();
    if (attention != needsAttention())
        emit needsAttentionChanged();
    markReady();
}

const StashListModel::Entry *StashListModel::entryAt(int row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    // Points into the current snapshot and may die with it, so code that waits copies what it
    // needs first.
    return &m_snapshot->entries[size_t(m_rows[size_t(row)])];
}

QString StashListModel::pathAt(int row) const
{
    return row >= 0 && row < rowCount() ? data(index(row), StashPathRole).toString() : QString();
}

int StashListModel::rowOfPath(const QString &path) const
{
    for (int row = 0; !path.isEmpty() && row < rowCount(); ++row)
        if (pathAt(row) == path)
            return row;
    return -1;
}

int StashListModel::keyStep(int row, int key, int columns) const
{
    const int last = count() - 1;
    if (last < 0)
        return -1;
    // This comes before the key is looked at, so with nothing chosen even a key not taken gives 0.
    if (row < 0 || row > last)
        return 0;
    const int line = std::max(1, columns);
    int to = row;
    switch (key) {
    case Qt::Key_Left: to = row - 1; break;
    case Qt::Key_Right: to = row + 1; break;
    case Qt::Key_Up: to = row - line; break;
    // Down from a line above a shorter last line ends on its last file.
    case Qt::Key_Down: to = row / line < last / line ? std::min(row + line, last) : row; break;
    case Qt::Key_Home: return 0;
    case Qt::Key_End: return last;
    default: return row;
    }
    return to >= 0 && to <= last ? to : row;
}

QHash<int, QByteArray> StashListModel::roleNames() const
{
    return {{EntryIdRole, "entryId"},       {FilenameRole, "filename"},         {FileExtensionRole, "fileExtension"},
            {SizeTextRole, "sizeText"},     {StashPathRole, "stashPath"},       {SourceDomainRole, "sourceDomain"},
            {StashedAgoRole, "stashedAgo"}, {ExpiryLabelRole, "expiryLabel"}, {ExpiryColorRole, "expiryColor"}};
}

QVariant StashListModel::data(const QModelIndex &index, int role) const
{
    const Entry *e = index.isValid() ? entryAt(index.row()) : nullptr;
    if (!e)
        return {};
    // Age and time left are worked out at each call, so they are as of the moment a view asks and
    // do not move on by themselves.
    const Instant now = Instant::now();
    switch (role) {
    case EntryIdRole:
        return e->id.toString(QUuid::WithoutBraces);
    case FilenameRole:
        // A file adopted from a subfolder keeps its relative path; its own name is shown.
        return e->filename.section(u'/', -1);
    case FileExtensionRole:
        return e->fileExtension;
    case SizeTextRole:
        return FileSizeText::text(e->fileSize);
    case StashPathRole:
        return e->stashPath;
    case SourceDomainRole:
        return e->sourceDomain.value_or(QString());
    case StashedAgoRole:
        return StashListing::stashedAgo(e->stashedAt, now);
    case ExpiryLabelRole:
        return StashListing::expiryLabel(e->expiresAt, now);
    case ExpiryColorRole:
        return StashListing::expiryColor(e->expiresAt, now);
    default:
        return {};
    }
}

QString StashListModel::countLine() const
{
    return StashListing::countLine(count());
}

QString StashListModel::viewMode() const
{
    return UserDefaults::standard().stringValue(kViewDefault) == QLatin1String("list") ? QStringLiteral("list")
                                                                                       : QStringLiteral("grid");
}

void StashListModel::setViewMode(const QString &mode)
{
    if (mode == QLatin1String("grid") || mode == QLatin1String("list"))
        UserDefaults::standard().setValue(kViewDefault, mode);
}

int StashListModel::lifeDays() const
{
    return StashListing::lifeChoice(m_services && m_services->stashLifeDays ? m_services->stashLifeDays() : 7);
}

void StashListModel::setLifeDays(int days)
{
    if ((days != 3 && days != 7 && days != 30) || !m_services || !m_services->setStashLifeDays)
        return;
    m_services->setStashLifeDays(days);
    emit lifeDaysChanged();
}

QString StashListModel::folderLabel() const
{
    return QString(StashManager::stashDirectory()).replace(QDir::homePath(), QStringLiteral("~"));
}

QUuid StashListModel::idAt(int row) const
{
    const Entry *e = entryAt(row);
    return e ? e->id : QUuid();
}

void StashListModel::actionFailed()
{
    const bool before = needsAttention();
    m_actionFailed = true;
    if (!before)
        emit needsAttentionChanged();
}

void StashListModel::appear()
{
    const bool before = needsAttention();
    m_actionFailed = false;
    // Open Trash rows in the snapshot can keep attention up after the failure is cleared, hence
    // the comparison.
    if (before != needsAttention())
        emit needsAttentionChanged();
    syncDiskToDatabase();
    purgeExpired();
}

QCoro::Task<void> StashListModel::runAction(QPointer<StashListModel> self, QString action, QCoro::Task<bool> work)
{
    // self is a QPointer in the coroutine's own frame, so after the wait it tells whether the
    // model still exists. Callers drop the returned task; a QCoro task runs on to its end without
    // it.
    const bool ok = co_await work;
    if (!self)
        co_return;
    if (!ok)
        self->actionFailed();
    emit self->actionFinished(action, ok);
}

bool StashListModel::extendBy(int row, const QString &daysText)
{
    const auto days = StashListing::extendDays(daysText);
    if (!days)
        return false;
    extend(row, *days);
    // True says only that the text was a usable number; whether the extension worked comes later
    // with actionFinished.
    return true;
}

void StashListModel::extend(int row, qint64 days)
{
    const QUuid id = idAt(row);
    if (id.isNull() || days < 1 || !m_services)
        return;
    runAction(this, QStringLiteral("extend"),
              StashLifecycle::shared().extend(id, days, m_services->container, StashManager::stashDirectory()));
}

void StashListModel::trash(int row)
{
    const QUuid id = idAt(row);
    if (id.isNull() || !m_services)
        return;
    runAction(this, QStringLiteral("trash"),
              StashLifecycle::shared().trash(id, m_services->container, false, StashManager::stashDirectory()));
}

void StashListModel::purgeExpired()
{
    if (!m_services || !m_services->container)
        return;
    runAction(this, QStringLiteral("purge"), StashLifecycle::shared().purge(m_services->container));
}

void StashListModel::sortItem(int row)
{
    const Entry *e = entryAt(row);
    if (!e || !m_services)
        return;
    // The entry's fields go over by value, because a new read can replace the snapshot e points
    // into while the sort waits.
    runSort(this, e->id, e->stashPath, e->filename, e->fileExtension, m_services->container, m_services);
}

QCoro::Task<void> StashListModel::runSort(QPointer<StashListModel> self, QUuid id, QString path, QString filename,
                                          QString extension, std::shared_ptr<ModelContainer> container,
                                          QPointer<StashScreenServices> services)
{
    auto reserving = StashLifecycle::shared().reserveForSort(id, container);
    // A refused reservation ends here without a release, as there is nothing to give back.
    if (!co_await reserving) {
        if (self) {
            self->actionFailed();
            emit self->actionFinished(QStringLiteral("sort"), false);
        }
        co_return;
    }
    // The services are held weakly as well and may be gone after the wait. The sort is then
    // skipped, but the release below still runs.
    if (services && services->stashDoor) {
        DetectedFile file{QUrl::fromLocalFile(path), filename, extension};
        auto sorting = services->stashDoor->handleStashFileAndWait(file);
        co_await sorting;
    }
    // Released before self is looked at, so a screen closed during the sort does not leave the
    // file reserved.
    auto releasing = StashLifecycle::shared().release(id, container);
    co_await releasing;
    if (!self)
        co_return;
    self->cleanRemovedFromDisk();
    emit self->actionFinished(QStringLiteral("sort"), true);
}

void StashListModel::reveal(int row)
{
    if (const Entry *e = entryAt(row))
        FileRevealer::revealInFileManagerAndActivate(e->stashPath);
}

void StashListModel::openFolder()
{
    FileRevealer::openFolderInFileManagerAndActivate(StashManager::stashDirectory());
}

void StashListModel::syncDiskToDatabase()
{
    // Before the first read every file would look untracked.
    if (!m_services || !m_services->container || !ready())
        return;
    const int life = m_services->stashLifeDays ? m_services->stashLifeDays() : 7;
    runSync(this, ++m_syncGeneration, StashManager::stashDirectory(), m_snapshot, life, m_services->container);
}

QCoro::Task<void> StashListModel::runSync(QPointer<StashListModel> self, quint64 generation, QString folder,
                                          std::shared_ptr<const Snapshot> records, int lifeDays,
                                          std::shared_ptr<ModelContainer> container)
{
    // The paths are gathered on the worker too: the records shown do not
    // change, and the screen opening pays for none of it.
    auto scanning = runOnWorker([folder, records, lifeDays] {
        // Built from the entries and not from the rows shown: a hidden file that came back still
        // has its record and must not be adopted a second time.
        QSet<QString> tracked;
        tracked.reserve(qsizetype(records->entries.size()));
        for (const Entry &e : records->entries)
            tracked.insert(e.stashPath);
        return StashReconcile::untrackedFiles(folder, tracked, lifeDays);
    });
    // The tracked paths are as old as the snapshot they came from, so an overtaken scan could take
    // a file recorded since for an untracked one.
    std::vector<UntrackedStashFile> found = co_await scanning;
    // A newer scan is on its way, or the screen is gone: this one is stale.
    if (!self || self->m_syncGeneration != generation)
        co_return;
    if (!found.empty()) {
        auto adopting = StashLifecycle::shared().adopt(std::move(found), container);
        co_await adopting;
    }
    if (self)
        emit self->actionFinished(QStringLiteral("sync"), true);
}

void StashListModel::cleanRemovedFromDisk()
{
    checkDisk(true);
}

void StashListModel::checkDisk(bool reconcile)
{
    if (!m_services || !m_services->container || !ready())
        return;
    // A newer look decides what is shown; a newer clean-up what is dropped.
    const quint64 look = ++m_lookGeneration;
    // The two counts are apart so that a plain look does not cancel a clean-up. A clean-up with
    // look 5 and clean 2, overtaken by a plain look 6, leaves the rows to the newer one but still
    // goes on to reconcile, since 2 is the last clean.
    const std::optional<quint64> clean = reconcile ? std::optional<quint64>(++m_cleanGeneration) : std::nullopt;
    // The lambda captures nothing: its closure is a temporary gone at the end of this statement,
    // while parameters are kept in the coroutine's frame across the waits.
    [](QPointer<StashListModel> self, quint64 look, std::optional<quint64> clean, std::shared_ptr<const Snapshot> snapshot,
       std::shared_ptr<ModelContainer> container) -> QCoro::Task<void> {
        auto looking = runOnWorker([snapshot] {
            std::vector<StashReconcile::Tracked> records;
            records.reserve(snapshot->entries.size());
            // Every entry is looked at, hidden ones too, or a file that came back would stay
            // hidden.
            for (const Entry &e : snapshot->entries)
                records.push_back({e.id, e.stashPath});
            return StashReconcile::missing(records);
        });
        std::vector<QUuid> gone = co_await looking;
        if (!self)
            co_return;
        if (self->m_lookGeneration == look) {
            QSet<QUuid> missing(gone.begin(), gone.end());
            // apply() resets the whole model, so it runs only when the set differs.
            if (missing != self->m_missing) {
                self->m_missing = std::move(missing);
                self->apply(self->m_snapshot);
            }
        }
        if (!clean || self->m_cleanGeneration != *clean)
            co_return;
        if (!gone.empty()) {
            auto reconciling = StashLifecycle::shared().reconcile(std::move(gone), container);
            co_await reconciling;
        }
        // Emitted also when nothing was missing; an overtaken clean-up ends above without it.
        if (self)
            emit self->actionFinished(QStringLiteral("clean"), true);
    }(this, look, clean, m_snapshot, m_services->container);
}

} // namespace quimo
