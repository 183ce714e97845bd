#pragma once

#include "DataStoreError.h"
#include "DataStoreTypes.h"
#include "FolderSorterMoveHistoryRecord.h"
#include "MemorySnapshot.h"
#include "ProjectNesting.h"
#include "ProjectSnapshot.h"
#include "StashTrashPlan.h"
#include "StoreActor.h"

#include "core/Async.h"
#include "model/ModelContainer.h"
#include "model/Template.h"

#include <QCoro/QCoroTask>
#include <QSet>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quimo {

class DataStoreCore;

// The one door through which services read and write the persisted records
// outside the screens' live queries. An actor: each instance has its own
// serial executor and its own model context on the shared container (made on
// that executor), so the operations of one instance run one at a time in the
// order they arrive, while instances run side by side and meet only in the
// store. Callers co_await an operation and resume on their own thread; what
// comes back are plain values, never record objects.
//
// Writes save in one of three ways, fixed per operation: bulk and cascade
// writes first switch the instance's autosave on (logged once per instance)
// and keep their changes in the context when the save fails; the others save
// without that step; neither rolls back. A failed save's changes are written
// by the instance's next successful save.
class DataStore
{
public:
    template <typename T>
    using Result = std::expected<T, DataStoreError>;
    template <typename T>
    using Task = QCoro::Task<Result<T>>;

    explicit DataStore(std::shared_ptr<ModelContainer> modelContainer);
    // Waits until the operations already queued have run and the context is
    // closed. Never destroy an instance from inside one of its own operations.
    ~DataStore();
    DataStore(const DataStore &) = delete;
    DataStore &operator=(const DataStore &) = delete;

    const std::shared_ptr<ModelContainer> &modelContainer() const { return m_container; }

    // Projects for sorting: every project (active or not, templates too),
    // ordered by name as a file browser lists names, then oldest first, each
    // passed through ProjectSnapshot::permittedForModel.
    Task<std::vector<ProjectSnapshot>> fetchProjectsForSorting();

    // Memories.
    Task<std::vector<MemorySnapshot>> fetchActiveMemories(int limit);
    Task<void> pruneStaleMemories();

    // Projects, rules, folder notes.
    Task<PersistentIdentifier> createProject(QString name, QString color, QString rootPath, QString projectNotes);
    Task<void> updateProject(QUuid id, std::optional<QString> name, std::optional<QString> color, std::optional<QString> projectNotes);
    Task<void> deleteProject(QUuid id);
    Task<ProjectWithTemplateIds> createProjectWithTemplate(QString projectName, QString projectColor, QString projectRootPath,
                                                           QString projectNotes, QString templateName, QString templateInstantiationSummary,
                                                           TemplateKind templateKind, QString templateStructureJson,
                                                           std::vector<NewProjectRule> rules = {});
    Task<void> cascadeRenameFolder(QUuid projectId, QString oldPath, QString newPath);
    Task<std::optional<QUuid>> projectId(QString named);
    Task<std::optional<ProjectRootAndSchemeCount>> projectRootAndSchemeCount(QUuid id, QString targetFolder);
    Task<QSet<QString>> declaredFolderPaths(QUuid projectId);
    Task<void> upsertFolderNote(QUuid projectId, QString targetFolder, QString note);
    Task<PersistentIdentifier> addRule(RuleType type, QString targetFolder, QUuid projectId, RuleFields fields = {});
    Task<void> deleteRule(QUuid id);
    // The rule form of one folder: per kind, in the order given, the folder's
    // first rule of that kind is updated, made or deleted; one save.
    Task<void> saveFolderRules(QUuid projectId, QString targetFolder, std::vector<FolderRuleWrite> writes);
    // The form of one folder saved as saveFolderRules does, then every rule of
    // each listed subfolder replaced by `subfolderRules` (their targetFolder is
    // set per subfolder): all of it in one transaction, so a failed write
    // leaves every folder as it was.
    Task<void> applyRulesToSubfolders(QUuid projectId, QString targetFolder, std::vector<FolderRuleWrite> writes,
                                      QStringList subfolders, std::vector<RuleSnapshot> subfolderRules);
    Task<void> reassignRule(QUuid id, QString to);
    Task<void> reassignProjectFolder(QUuid projectId, QString newRootPath);
    Task<std::optional<ProjectNesting::Conflict>> nestingConflict(QString path, std::optional<QString> excludingName);

    // History.
    Task<PersistentIdentifier> recordFileMove(FileMoveRecord move);
    // Each move with the vault record of its copy, in order, in one save: a
    // drop of a thousand files writes its History once, not a thousand times.
    Task<std::vector<PersistentIdentifier>> recordBackedUpFileMoves(std::vector<BackedUpFileMove> moves, int retentionDays);
    Task<std::vector<PersistentIdentifier>> recordFolderSorterMoves(std::vector<FolderSorterMoveHistoryRecord> records, int retentionDays);
    // Deletes the oldest finished rows beyond `cap`; pending journal rows are
    // neither counted nor deleted.
    Task<void> pruneHistory(int cap);

    // Vault records.
    Task<PersistentIdentifier> createVaultRecord(QString originalPath, QString vaultFilename, qint64 fileSize, bool isLargeFile,
                                                 int retentionDays);
    Task<QSet<QString>> allVaultFilenames();
    // Expired records with a file in the vault folder, except those whose
    // history row is still pending (the only backup of an unsettled move).
    Task<std::vector<ExpiredVaultFile>> collectExpiredVault();
    // Every record with a file in the vault folder, expired or not, with the
    // same exception: what a person clears when they empty the vault.
    Task<std::vector<ExpiredVaultFile>> collectClearableVault();
    // Answers the file names of the records it deleted: only those backups may go.
    Task<std::vector<QString>> commitVaultPurge(std::vector<PersistentIdentifier> ids);

    // Stash records, and the journal that makes moving a stash item to the
    // Trash safe across a crash: beginStashTrash writes a pending history row
    // (same id as the stash record) holding the file's identity before the
    // file moves; finishStashTrash closes it with the Trash location and
    // deletes the record. A begun move is resumed with the identity recorded
    // first. Identity and row mismatches are fileReadNoPermission,
    // fileReadCorruptFile or fileWriteUnknown. A record made with the file's
    // identity (as stashFile answers it) is dropped instead of trashed when
    // another file lies at its path by then.
    Task<PersistentIdentifier> createStashEntry(QString filename, QString fileExtension, qint64 fileSize, QString originalPath,
                                                QString stashPath, int lifeDays, std::optional<QString> sourceDomain,
                                                std::optional<StashFileIdentity> identity = std::nullopt);
    Task<std::optional<StashSnapshot>> stashSnapshot(QUuid id);
    // Records whose expiry lies strictly before `now`, in fetch order.
    Task<std::vector<QUuid>> expiredStashIDs(Instant now);
    Task<std::optional<StashTrashPlan>> beginStashTrash(StashTrashPlan plan, bool expiredOnly);
    Task<void> finishStashTrash(QUuid id, QString destination);
    // Moves the expiry `additionalDays` calendar days past the present expiry
    // (not past now); drops a begun trash journal row.
    Task<void> extendStashEntry(QUuid id, qint64 additionalDays);
    // Deletes the records that a completed chat move took out of the Stash
    // after they were stashed, or whose stashing History's Undo took back;
    // every other record stays.
    Task<void> deleteOrphanedStashEntries(std::vector<QUuid> ids);
    Task<void> adoptUntrackedStashEntries(std::vector<UntrackedStashFile> files);

    // Putting a file into the Stash, its records first: beginStashing writes
    // the backup's record, a pending History row and the stash record into
    // the store file itself before the file moves (a failure there moves
    // nothing); finishStashing settles them once it moved (with the identity
    // it arrived with), abandonStashing deletes them when it did not. At
    // start, settleInterruptedStashings settles the rows another run left
    // pending from where the file is found.
    Task<StashingRows> beginStashing(StashingRecords records);
    Task<void> finishStashing(StashingRows rows, StashFileIdentity arrived);
    Task<void> abandonStashing(StashingRows rows);
    Task<void> settleInterruptedStashings();

    // Fixes the wall-clock time the operations read (queued like an operation).
    QCoro::Task<void> setClockForTesting(std::function<Instant()> now);

private:
    template <typename F>
    auto perform(F job) { return m_actor.perform(std::move(job)); }

    std::shared_ptr<ModelContainer> m_container;
    StoreActor<DataStoreCore> m_actor;
};

} // namespace quimo
