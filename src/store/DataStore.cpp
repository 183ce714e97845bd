/*
 * Forwards store operations to a DataStoreCore that lives behind an actor, so callers on any
 * thread get a task back while the record work runs one job at a time. The constructor gives the
 * actor a factory that joins a model context and the shared container into that core. An operation
 * packs its arguments by value into a lambda, queues it through perform, and returns the task that
 * will carry the core's value or error. Nothing is computed or checked here. Two calls are two
 * jobs, so another caller's job on the same instance can run between them; work that must not be
 * split has to fit in one lambda.
 */
#include "DataStore.h"

#include "DataStoreCore.h"


namespace quimo {

// The container is copied into m_container first and moved into the actor second. This relies on
// m_container being declared before m_actor in the class: with the declarations swapped, the copy
// would be taken from a pointer already moved away, and modelContainer() would answer null.
DataStore::DataStore(std::shared_ptr<ModelContainer> modelContainer)
    : m_container(modelContainer),
      m_actor(std::move(modelContainer), [](std::unique_ptr<ModelContext> &context, const std::shared_ptr<ModelContainer> &container) {
          // The context arrives by reference and is moved on, so the core owns it from here and
          // the actor's pointer must not be used afterwards.
          auto core = std::make_unique<DataStoreCore>(std::move(context));
          // Set before the core is returned, so that no queued operation can meet a core without
          // its container.
          core->setContainer(container);
          return core;
      })
{
}

// Defined here because the header only forward-declares DataStoreCore, and destroying the actor
// needs the complete type. Members go in reverse order of declaration, so the actor winds down
// while m_container still holds the container.
DataStore::~DataStore() = default;

DataStore::Task<std::vector<ProjectSnapshot>> DataStore::fetchProjectsForSorting()
{
    return perform([](DataStoreCore &core) { return core.fetchProjectsForSorting(); });
}

DataStore::Task<std::vector<MemorySnapshot>> DataStore::fetchActiveMemories(int limit)
{
    // This method is no coroutine: it returns as soon as the job is queued, and its parameters end
    // with it. Captures must therefore be by value; a reference would dangle by the time the job
    // runs.
    return perform([limit](DataStoreCore &core) { return core.fetchActiveMemories(limit); });
}

DataStore::Task<void> DataStore::pruneStaleMemories()
{
    return perform([](DataStoreCore &core) { return core.pruneStaleMemories(); });
}

DataStore::Task<PersistentIdentifier> DataStore::createProject(QString name, QString color, QString rootPath, QString projectNotes)
{
    return perform([=](DataStoreCore &core) { return core.createProject(name, color, rootPath, projectNotes); });
}

DataStore::Task<void> DataStore::updateProject(QUuid id, std::optional<QString> name, std::optional<QString> color,
                                               std::optional<QString> projectNotes)
{
    // An empty optional travels to the core as such, so "no value given" stays distinct from an
    // empty string.
    return perform([=](DataStoreCore &core) { return core.updateProject(id, name, color, projectNotes); });
}

DataStore::Task<void> DataStore::deleteProject(QUuid id)
{
    return perform([id](DataStoreCore &core) { return core.deleteProject(id); });
}

DataStore::Task<ProjectWithTemplateIds> DataStore::createProjectWithTemplate(QString projectName, QString projectColor, QString projectRootPath,
                                                                            QString projectNotes, QString templateName,
                                                                            QString templateInstantiationSummary, TemplateKind templateKind,
                                                                            QString templateStructureJson, std::vector<NewProjectRule> rules)
{
    return perform([=](DataStoreCore &core) {
        return core.createProjectWithTemplate(projectName, projectColor, projectRootPath, projectNotes, templateName,
                                              templateInstantiationSummary, templateKind, templateStructureJson, rules);
    });
}

DataStore::Task<void> DataStore::cascadeRenameFolder(QUuid projectId, QString oldPath, QString newPath)
{
    return perform([=](DataStoreCore &core) { return core.cascadeRenameFolder(projectId, oldPath, newPath); });
}

DataStore::Task<std::optional<QUuid>> DataStore::projectId(QString named)
{
    return perform([=](DataStoreCore &core) { return core.projectId(named); });
}

DataStore::Task<std::optional<ProjectRootAndSchemeCount>> DataStore::projectRootAndSchemeCount(QUuid id, QString targetFolder)
{
    return perform([=](DataStoreCore &core) { return core.projectRootAndSchemeCount(id, targetFolder); });
}

DataStore::Task<QSet<QString>> DataStore::declaredFolderPaths(QUuid projectId)
{
    return perform([=](DataStoreCore &core) { return core.declaredFolderPaths(projectId); });
}

DataStore::Task<void> DataStore::upsertFolderNote(QUuid projectId, QString targetFolder, QString note)
{
    return perform([=](DataStoreCore &core) { return core.upsertFolderNote(projectId, targetFolder, note); });
}

DataStore::Task<void> DataStore::saveFolderRules(QUuid projectId, QString targetFolder, std::vector<FolderRuleWrite> writes)
{
    return perform([=](DataStoreCore &core) { return core.saveFolderRules(projectId, targetFolder, writes); });
}

DataStore::Task<void> DataStore::applyRulesToSubfolders(QUuid projectId, QString targetFolder, std::vector<FolderRuleWrite> writes,
                                                        QStringList subfolders, std::vector<RuleSnapshot> subfolderRules)
{
    return perform([=](DataStoreCore &core) {
        // The folder's form and its subfolders travel in one job. Calling saveFolderRules and then
        // a second operation instead would give two saves, and a failure in the second would leave
        // the folder changed but its subfolders not.
        return core.applyRulesToSubfolders(projectId, targetFolder, writes, subfolders, subfolderRules);
    });
}

DataStore::Task<PersistentIdentifier> DataStore::addRule(RuleType type, QString targetFolder, QUuid projectId, RuleFields fields)
{
    return perform([=](DataStoreCore &core) { return core.addRule(type, targetFolder, projectId, fields); });
}

DataStore::Task<void> DataStore::deleteRule(QUuid id)
{
    return perform([id](DataStoreCore &core) { return core.deleteRule(id); });
}

DataStore::Task<void> DataStore::reassignRule(QUuid id, QString to)
{
    return perform([=](DataStoreCore &core) { return core.reassignRule(id, to); });
}

DataStore::Task<void> DataStore::reassignProjectFolder(QUuid projectId, QString newRootPath)
{
    return perform([=](DataStoreCore &core) { return core.reassignProjectFolder(projectId, newRootPath); });
}

DataStore::Task<std::optional<ProjectNesting::Conflict>> DataStore::nestingConflict(QString path, std::optional<QString> excludingName)
{
    return perform([=](DataStoreCore &core) { return core.nestingConflict(path, excludingName); });
}

DataStore::Task<PersistentIdentifier> DataStore::recordFileMove(FileMoveRecord move)
{
    return perform([move = std::move(move)](DataStoreCore &core) { return core.recordFileMove(move); });
}

DataStore::Task<std::vector<PersistentIdentifier>> DataStore::recordBackedUpFileMoves(std::vector<BackedUpFileMove> moves,
                                                                                     int retentionDays)
{
    // The list is moved into the capture rather than copied, which [=] would do for a batch that
    // may hold a thousand moves. The lambda is not mutable, so the core sees the list as const.
    return perform([moves = std::move(moves), retentionDays](DataStoreCore &core) {
        return core.recordBackedUpFileMoves(moves, retentionDays);
    });
}

DataStore::Task<std::vector<PersistentIdentifier>> DataStore::recordFolderSorterMoves(std::vector<FolderSorterMoveHistoryRecord> records,
                                                                                     int retentionDays)
{
    return perform([records = std::move(records), retentionDays](DataStoreCore &core) {
        return core.recordFolderSorterMoves(records, retentionDays);
    });
}

DataStore::Task<void> DataStore::pruneHistory(int cap)
{
    // With a cap of 100, 130 finished rows and 4 pending ones, the 30 oldest finished rows go and
    // 104 rows remain.
    return perform([cap](DataStoreCore &core) { return core.pruneHistory(cap); });
}

DataStore::Task<PersistentIdentifier> DataStore::createVaultRecord(QString originalPath, QString vaultFilename, qint64 fileSize,
                                                                   bool isLargeFile, int retentionDays)
{
    return perform([=](DataStoreCore &core) {
        return core.createVaultRecord(originalPath, vaultFilename, fileSize, isLargeFile, retentionDays);
    });
}

DataStore::Task<QSet<QString>> DataStore::allVaultFilenames()
{
    return perform([](DataStoreCore &core) { return core.allVaultFilenames(); });
}

DataStore::Task<std::vector<ExpiredVaultFile>> DataStore::collectExpiredVault()
{
    return perform([](DataStoreCore &core) { return core.collectExpiredVault(); });
}

DataStore::Task<std::vector<ExpiredVaultFile>> DataStore::collectClearableVault()
{
    return perform([](DataStoreCore &core) { return core.collectClearableVault(); });
}

DataStore::Task<std::vector<QString>> DataStore::commitVaultPurge(std::vector<PersistentIdentifier> ids)
{
    // Collecting and committing are separate jobs, so the records can change in between. Go by the
    // names answered here, not by the collected list: if A, B and C were collected and only A and
    // C come back, the file of B must stay.
    return perform([ids = std::move(ids)](DataStoreCore &core) { return core.commitVaultPurge(ids); });
}

DataStore::Task<PersistentIdentifier> DataStore::createStashEntry(QString filename, QString fileExtension, qint64 fileSize,
                                                                  QString originalPath, QString stashPath, int lifeDays,
                                                                  std::optional<QString> sourceDomain,
                                                                  std::optional<StashFileIdentity> identity)
{
    return perform([=](DataStoreCore &core) {
        return core.createStashEntry(filename, fileExtension, fileSize, originalPath, stashPath, lifeDays, sourceDomain, identity);
    });
}

DataStore::Task<std::optional<StashSnapshot>> DataStore::stashSnapshot(QUuid id)
{
    return perform([id](DataStoreCore &core) { return core.stashSnapshot(id); });
}

DataStore::Task<std::vector<QUuid>> DataStore::expiredStashIDs(Instant now)
{
    // The cutoff is the caller's time, not the moment the job runs. Called with 12:00 and run at
    // 12:05, it does not report a record that expires at 12:03.
    return perform([now](DataStoreCore &core) { return core.expiredStashIDs(now); });
}

DataStore::Task<std::optional<StashTrashPlan>> DataStore::beginStashTrash(StashTrashPlan plan, bool expiredOnly)
{
    return perform([plan = std::move(plan), expiredOnly](DataStoreCore &core) { return core.beginStashTrash(plan, expiredOnly); });
}

DataStore::Task<void> DataStore::finishStashTrash(QUuid id, QString destination)
{
    return perform([=](DataStoreCore &core) { return core.finishStashTrash(id, destination); });
}

DataStore::Task<void> DataStore::extendStashEntry(QUuid id, qint64 additionalDays)
{
    // Counted from the stored expiry: a record that expired 2 days ago and is extended by 7 days
    // has 5 days left.
    return perform([=](DataStoreCore &core) { return core.extendStashEntry(id, additionalDays); });
}

DataStore::Task<void> DataStore::deleteOrphanedStashEntries(std::vector<QUuid> ids)
{
    return perform([ids = std::move(ids)](DataStoreCore &core) { return core.deleteOrphanedStashEntries(ids); });
}

DataStore::Task<void> DataStore::adoptUntrackedStashEntries(std::vector<UntrackedStashFile> files)
{
    return perform([files = std::move(files)](DataStoreCore &core) { return core.adoptUntrackedStashEntries(files); });
}

DataStore::Task<StashingRows> DataStore::beginStashing(StashingRecords records)
{
    // The answered rows are the handle for the rest of the stashing: the caller moves the file,
    // then passes them to finishStashing if it moved or to abandonStashing if it did not.
    return perform([records = std::move(records)](DataStoreCore &core) { return core.beginStashing(records); });
}

DataStore::Task<void> DataStore::finishStashing(StashingRows rows, StashFileIdentity arrived)
{
    return perform([rows = std::move(rows), arrived = std::move(arrived)](DataStoreCore &core) { return core.finishStashing(rows, arrived); });
}

DataStore::Task<void> DataStore::abandonStashing(StashingRows rows)
{
    return perform([rows = std::move(rows)](DataStoreCore &core) { return core.abandonStashing(rows); });
}

DataStore::Task<void> DataStore::settleInterruptedStashings()
{
    return perform([](DataStoreCore &core) { return core.settleInterruptedStashings(); });
}

QCoro::Task<void> DataStore::setClockForTesting(std::function<Instant()> now)
{
    // Uses whenOpen instead of perform because setting the clock yields no Result, so the task
    // carries no store error. Operations queued earlier still read the previous clock.
    return m_actor.whenOpen([now = std::move(now)](DataStoreCore &core) { core.setNow(now); });
}

} // namespace quimo
