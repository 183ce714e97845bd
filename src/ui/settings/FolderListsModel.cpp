/*
 * Builds the folder rows by joining several sources on the stored path string: the lists copied
 * from the settings, the last disk reading in m_looks and the estimator's counts, with the watch
 * status bearing on inbox rows. A change to either list arrives through followSettings, which
 * replaces the copies, announces them and starts a new reading. A finished reading, new counts or
 * a watch change only announce, and the rows are put together afresh when asked for. The add and
 * remove calls write to the settings and leave the copies alone, so a change shows once the
 * settings signal it.
 */
#include "FolderListsModel.h"

#include "arrival/InboxWatchStatus.h"

#include "core/AppPaths.h"
#include "files/FolderApproval.h"
#include "service/ContextEstimator.h"
#include "store/SettingsManager.h"
#include "ui/design/NameDisplay.h"

#include <QVariantMap>


namespace quimo {

FolderListsModel::FolderListsModel(SettingsManager &settings, const ContextEstimator *estimator, QObject *parent)
    : QObject(parent), m_settings(settings), m_estimator(estimator)
{
    if (estimator)
        connect(estimator, &ContextEstimator::subfolderCountsChanged, this, &FolderListsModel::rowsChanged);
    connect(&settings, &SettingsManager::approvedFoldersChanged, this, &FolderListsModel::followSettings);
    connect(&settings, &SettingsManager::inboxPathsChanged, this, &FolderListsModel::followSettings);
    connect(&settings, &SettingsManager::macAndDrivesAccessChanged, this, &FolderListsModel::rowsChanged);
    connect(&m_looks, &FolderLookReader::updated, this, &FolderListsModel::rowsChanged);
    connect(&settings, &SettingsManager::refusedFoldersChanged, this, &FolderListsModel::rowsChanged);
    connect(&settings, &SettingsManager::folderRefusalChanged, this, &FolderListsModel::refusalChanged);
    // The lists are copied here but no folder is read: until a reading has finished, every stored
    // row has the state "present".
    m_approved = settings.approvedFolders();
    m_inboxes = settings.inboxPaths();
}

// Refused inboxes are not in m_inboxes and so take up no place: with two stored and one refused, a
// third can still be added.
bool FolderListsModel::canAddInbox() const { return m_inboxes.size() < kInboxLimit; }
bool FolderListsModel::wholeComputer() const { return m_settings.macAndDrivesAccess(); }
QString FolderListsModel::refusal() const { return m_settings.folderRefusal(); }

QString FolderListsModel::approvedUnread() const
{
    const QString unread = m_settings.approvedFoldersUnread();
    if (unread.isEmpty())
        return {};
    // Both values go into one arg() call, which replaces in a single pass, so a "%2" within the
    // path itself is left as it is.
    return QStringLiteral("When Quimo started, it couldn’t read all of the approved folders in its settings file (%1): "
                          "the file held %2 where folder paths belong, and that was left out.")
        .arg(NameDisplay::text(AppPaths::abbreviateWithTilde(m_settings.filePath())), unread);
}

QVariantList FolderListsModel::approvedRows() const
{
    return rows(m_approved, m_settings.refusedApprovedFolders(), true);
}

QVariantList FolderListsModel::inboxRows() const
{
    return rows(m_inboxes, m_settings.refusedInboxPaths(), false);
}

void FolderListsModel::followSettings()
{
    // The copies must be replaced before rowsChanged, since the rows are built from them. A folder
    // just added shows as "present" until the reading started by refresh() comes in.
    m_approved = m_settings.approvedFolders();
    m_inboxes = m_settings.inboxPaths();
    emit rowsChanged();
    refresh();
}

void FolderListsModel::refresh()
{
    // Both lists go into one reading because each reading replaces the whole set of looks, and a
    // second call would make the first one's result be dropped.
    m_looks.read(m_inboxes + m_approved);
}

QCoro::Task<void> FolderListsModel::settled()
{
    return m_looks.settled();
}

void FolderListsModel::setWatchStatus(InboxWatchStatus *status)
{
    // Dropping the old connections first also keeps a repeated call with the same status from
    // connecting twice.
    if (m_watchStatus)
        disconnect(m_watchStatus, nullptr, this, nullptr);
    m_watchStatus = status;
    if (status)
        connect(status, &InboxWatchStatus::changed, this, &FolderListsModel::rowsChanged);
    emit rowsChanged();
}

std::optional<int> FolderListsModel::subfolderCount(const QString &storedPath) const
{
    if (!m_estimator)
        return std::nullopt;
    // No entry and a count of 0 differ: the first gives "· … subfolders", the second "· 0
    // subfolders".
    const auto found = m_estimator->subfolderCounts().constFind(storedPath);
    return found == m_estimator->subfolderCounts().cend() ? std::nullopt : std::optional<int>(*found);
}

QVariantList FolderListsModel::rows(const QStringList &paths, const QStringList &refused, bool approved) const
{
    QVariantList out;
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString &path = paths.at(i);
        const auto look = m_looks.looks().find(path);
        const bool known = look != m_looks.looks().end();
        QString state = QStringLiteral("present");
        if (known && look->state == FolderLook::State::Missing)
            state = QStringLiteral("missing");
        else if (known && look->state == FolderLook::State::Unreadable)
            state = QStringLiteral("unreadable");
        // The index is the position in the stored list, which the remove calls take. Only stored
        // paths count for canRemove: one stored path with two refused ones still cannot be
        // removed.
        QVariantMap row{
            {QStringLiteral("path"), path},
            {QStringLiteral("index"), int(i)},
            // A folder that is not there, or not readable, has no count to wait for.
            {QStringLiteral("countText"), state == QLatin1String("present") ? FolderLook::countText(subfolderCount(path)) : QString()},
            {QStringLiteral("state"), state},
            // Where the folder lies and whether it is refused are one
            // judgement: an inbox the gate refuses is no drive of the person's.
            {QStringLiteral("removable"), known && look->removable && (approved || !m_watchStatus || !m_watchStatus->refuses(path))},
            {QStringLiteral("canRemove"), paths.size() > 1},
            {QStringLiteral("approved"), approved},
            {QStringLiteral("notWatched"), !approved && m_watchStatus ? m_watchStatus->whyNotWatched(path) : QString()},
        };
        out.append(row);
    }
    // Refused paths come after the stored ones with index -1, as they have no position in the
    // list, so the indexes above stay true.
    for (const QString &path : refused) {
        out.append(QVariantMap{
            {QStringLiteral("path"), path},
            {QStringLiteral("index"), -1},
            {QStringLiteral("countText"), QString()},
            {QStringLiteral("state"), QStringLiteral("refused")},
            {QStringLiteral("refusal"), FolderApproval::kRefusal},
            {QStringLiteral("removable"), false},
            {QStringLiteral("canRemove"), false},
            {QStringLiteral("approved"), approved},
        });
    }
    return out;
}

void FolderListsModel::addApprovedFolder()
{
    m_settings.addApprovedFolder();
}

void FolderListsModel::removeApprovedFolder(int index)
{
    m_settings.removeApprovedFolder(index);
}

void FolderListsModel::addInbox()
{
    if (canAddInbox())
        m_settings.addInboxPath();
}

void FolderListsModel::removeInbox(int index)
{
    m_settings.removeInboxPath(index);
}

} // namespace quimo
