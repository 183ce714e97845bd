#pragma once

// The data store's operations as plain synchronous calls over one model
// context. Private to the store: DataStore runs each call on its own strand, so
// a DataStoreCore is only ever used by one thread at a time.

#include "DataStoreError.h"
#include "DataStoreTypes.h"
#include "FolderSorterMoveHistoryRecord.h"
#include "MemorySnapshot.h"
#include "ProjectNesting.h"
#include "ProjectSnapshot.h"
#include "StashTrashPlan.h"

#include "model/HistoryEntry.h"
#include "model/ModelContext.h"
#include "model/StashEntry.h"
#include "model/Template.h"
#include "model/VaultRecord.h"

#include <QSet>

#include <expected>
#include <functional>
#include <memory>

namespace quimo {

class ModelContainer;

class DataStoreCore
{
public:
    template <typename T>
    using Result = std::expected<T, DataStoreError>;

    explicit DataStoreCore(std::unique_ptr<ModelContext> context);

    ModelContext &context() { return *m_context; }
    bool autosaveEnabled() const { return m_autosave; }
    // Wall-clock time of the operations (tests fix it).
    void setNow(std::function<Instant()> now) { m_now = std::move(now); }
    // The container of the context, for reads that must see the store rather
    // than this context's cache.
    void setContainer(std::shared_ptr<ModelContainer> container) { m_container = std::move(container); }

    // Projects for sorting.
    Result<std::vector<ProjectSnapshot>> fetchProjectsForSorting();

    // Project, rule and folder-note writes.
    Result<PersistentIdentifier> createProject(const QString &name, const QString &color, const QString &rootPath, const QString &projectNotes);
    Result<ProjectWithTemplateIds> createProjectWithTemplate(const QString &projectName, const QString &projectColor, const QString &projectRootPath,
                                                             const QString &projectNotes, const QString &templateName,
                                                             const QString &templateInstantiationSummary, TemplateKind templateKind,
                                                             const QString &templateStructureJson,
                                                             const std::vector<NewProjectRule> &rules = {});
    Result<void> updateProject(const QUuid &id, const std::optional<QString> &name, const std::optional<QString> &color,
                               const std::optional<QString> &projectNotes);
    Result<void> deleteProject(const QUuid &id);
    Result<void> cascadeRenameFolder(const QUuid &projectId, const QString &oldPath, const QString &newPath);
    Result<std::optional<QUuid>> projectId(const QString &named);
    Result<std::optional<ProjectRootAndSchemeCount>> projectRootAndSchemeCount(const QUuid &id, const QString &targetFolder);
    Result<QSet<QString>> declaredFolderPaths(const QUuid &projectId);
    Result<void> upsertFolderNote(const QUuid &projectId, const QString &targetFolder, const QString &note);
    Result<PersistentIdentifier> addRule(RuleType type, const QString &targetFolder, const QUuid &projectId, const RuleFields &fields);
    Result<void> saveFolderRules(const QUuid &projectId, const QString &targetFolder, const std::vector<FolderRuleWrite> &writes);
    Result<void> applyRulesToSubfolders(const QUuid &projectId, const QString &targetFolder, const std::vector<FolderRuleWrite> &writes,
                                        const QStringList &subfolders, const std::vector<RuleSnapshot> &subfolderRules);
    Result<void> deleteRule(const QUuid &id);
    Result<void> reassignRule(const QUuid &id, const QString &to);
    Result<void> reassignProjectFolder(const QUuid &projectId, const QString &newRootPath);
    Result<std::optional<ProjectNesting::Conflict>> nestingConflict(const QString &path, const std::optional<QString> &excludingName);
    // Every project's name, root and id, in fetch order.
    Result<std::vector<ProjectNesting::Root>> projectRoots();

    // Memories.
    Result<std::vector<MemorySnapshot>> fetchActiveMemories(int limit);
    Result<void> pruneStaleMemories();

    // History.
    Result<PersistentIdentifier> recordFileMove(const FileMoveRecord &move);
    Result<std::vector<PersistentIdentifier>> recordBackedUpFileMoves(const std::vector<BackedUpFileMove> &moves, int retentionDays);
    Result<std::vector<PersistentIdentifier>> recordFolderSorterMoves(const std::vector<FolderSorterMoveHistoryRecord> &records, int retentionDays);
    Result<void> pruneHistory(int cap);

    // Vault records.
    Result<PersistentIdentifier> createVaultRecord(const QString &originalPath, const QString &vaultFilename, qint64 fileSize, bool isLargeFile,
                                                   int retentionDays);
    Result<QSet<QString>> allVaultFilenames();
    Result<std::vector<ExpiredVaultFile>> collectExpiredVault();
    Result<std::vector<ExpiredVaultFile>> collectClearableVault();
    Result<std::vector<QString>> commitVaultPurge(const std::vector<PersistentIdentifier> &ids);

    // Stash records and the journal of moving a stash item to the Trash.
    Result<PersistentIdentifier> createStashEntry(const QString &filename, const QString &fileExtension, qint64 fileSize,
                                                  const QString &originalPath, const QString &stashPath, int lifeDays,
                                                  const std::optional<QString> &sourceDomain,
                                                  const std::optional<StashFileIdentity> &identity = std::nullopt);
    Result<std::optional<StashSnapshot>> stashSnapshot(const QUuid &id);
    Result<std::vector<QUuid>> expiredStashIDs(Instant now);
    Result<std::optional<StashTrashPlan>> beginStashTrash(const StashTrashPlan &plan, bool expiredOnly);
    Result<void> finishStashTrash(const QUuid &id, const QString &destination);
    Result<void> extendStashEntry(const QUuid &id, qint64 additionalDays);
    Result<void> deleteOrphanedStashEntries(const std::vector<QUuid> &ids);
    Result<void> adoptUntrackedStashEntries(const std::vector<UntrackedStashFile> &files);
    Result<StashingRows> beginStashing(const StashingRecords &records);
    Result<void> finishStashing(const StashingRows &rows, const StashFileIdentity &arrived);
    Result<void> abandonStashing(const StashingRows &rows);
    Result<void> settleInterruptedStashings();

    // The instant `days` calendar days (local time) after `start`, keeping the
    // time of day and the sub-millisecond part; plain 86,400-second days when
    // the calendar gives no date.
    static Instant calendarDaysAfter(Instant start, qint64 days);

private:
    Instant now() const { return m_now ? m_now() : Instant::now(); }
    // Bulk and cascade writes run with autosave on; the first of them on an
    // instance switches it on and says so.
    void ensureAutosave();
    Result<void> save();
    // The record a Stash screen adopted for the file now at `stashPath`
    // before the file's own record was written; none without an identity.
    Result<std::optional<StashEntry>> adoptedRecord(const QString &stashPath, const std::optional<StashFileIdentity> &identity);
    // The row of one move, with its backup's record when it has one, and the
    // identity of the item where it now lies.
    static HistoryEntry historyEntryOf(const FileMoveRecord &move, const std::optional<VaultRecord> &vault, Instant timestamp);
    // The rows of one stashing, those still there.
    struct StashingRecordsFound {
        std::optional<HistoryEntry> row;
        std::optional<StashEntry> entry;
        std::optional<VaultRecord> vault;
    };
    // Settles one stashing of this process's: its rows read under the lock
    // that keeps the records of a path together, handed to `settle`, and the
    // stashing no longer this process's own once it has run.
    Result<void> settleStashing(const StashingRows &rows, const std::function<Result<void>(StashingRecordsFound &)> &settle);
    // Saves the rows inserted in one go and answers their identifiers in order.
    Result<std::vector<PersistentIdentifier>> saveRows(const std::vector<HistoryEntry> &rows, const QString &operation);
    // The nesting test, then a new project (inactive, no template) inserted unsaved.
    Result<Project> insertNewProject(const QString &name, const QString &color, const QString &rootPath, const QString &projectNotes);

    template <typename R>
    Result<std::optional<R>> fetchById(const QUuid &id)
    {
        FetchDescriptor descriptor;
        descriptor.predicate = Predicate::equal(QStringLiteral("id"), Value(id));
        auto found = m_context->fetch<R>(descriptor);
        if (!found)
            return std::unexpected(DataStoreError::fromStore(found.error()));
        if (found->empty())
            return std::optional<R>();
        return std::optional<R>(found->front());
    }

    // Fetches the record; when there is none returns quietly, otherwise applies
    // `change` and saves.
    template <typename R, typename F>
    Result<void> changeById(const QUuid &id, F change)
    {
        auto record = fetchById<R>(id);
        if (!record)
            return std::unexpected(record.error());
        if (!*record)
            return {};
        change(**record);
        return save();
    }

    std::unique_ptr<ModelContext> m_context;
    bool m_autosave = false;
    std::function<Instant()> m_now;
    std::shared_ptr<ModelContainer> m_container;
};

} // namespace quimo
