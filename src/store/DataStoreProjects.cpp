/*
 * Creates, edits, moves and deletes projects along with their rules and folder templates, and
 * answers a few read-only questions about them. The writing methods find or build their records,
 * change them in m_context, and finish with save() or hand the change to changeById. A root path
 * is tested against the roots of the stored projects before it is set, both at creation and at
 * reassignment. Store failures and refused requests come back as the error of a Result. A missing
 * project is an error in some methods, but a quiet success or an empty answer in others, so
 * callers cannot treat them alike.
 */
#include "DataStoreCore.h"
#include "DataStoreFileServices.h"

#include "core/Json.h"
#include "core/Log.h"
#include "model/FileRule.h"
#include "model/GraphemeText.h"

namespace quimo {

namespace {

DataStoreError nestedProjectError(const ProjectNesting::Conflict &conflict)
{
    return DataStoreError::nestedProject(conflict.conflictingProject, conflict.message());
}

// Keeps order and duplicates: {"PDF", "Jpg", "pdf"} becomes {"pdf", "jpg", "pdf"}.
QStringList lowerCased(const QStringList &list)
{
    QStringList out;
    out.reserve(list.size());
    for (const QString &entry : list)
        out << entry.toLower();
    return out;
}

// A new rule of `project`: extensions lower-cased, at most three naming examples.
FileRule::Init newRuleInit(RuleType type, const QString &targetFolder, const RuleFields &fields, const Project &project)
{
    FileRule::Init init;
    init.id = QUuid::createUuid();
    init.type = type;
    init.targetFolder = targetFolder;
    // An absent list stays absent rather than becoming an empty one, so "not given" and "given but
    // empty" remain apart in the rule.
    if (fields.extensions)
        init.extensions = lowerCased(*fields.extensions);
    init.keyword = fields.keyword;
    init.pattern = fields.pattern;
    init.sourceDomains = fields.sourceDomains;
    // mid(0, 3) takes the first three and accepts shorter lists: five examples become three, two
    // stay two.
    if (fields.namingExamples)
        init.namingExamples = fields.namingExamples->mid(0, 3);
    init.namingDescription = fields.namingDescription;
    init.startDate = fields.startDate;
    init.endDate = fields.endDate;
    init.minSizeBytes = fields.minSizeBytes;
    init.maxSizeBytes = fields.maxSizeBytes;
    init.notes = fields.notes;
    init.project = project;
    return init;
}

// Sets the fields the rule form writes for the rule's kind, and its note.
void writeFormFields(FileRule &rule, RuleType type, const RuleFields &fields)
{
    // Only the fields belonging to the kind are touched, so values the rule holds for other kinds
    // survive. The switch has no default; a new RuleType needs its own case here or its form
    // values are dropped without notice. Lists go in as given: the lower-casing and the cut to
    // three examples happen in newRuleInit only.
    switch (type) {
    // A folder note has no field but its text, which the setNotes call after the switch writes for
    // every kind.
    case RuleType::folderNote: break;
    case RuleType::extension: rule.setExtensions(fields.extensions); break;
    case RuleType::keyword: rule.setKeyword(fields.keyword); break;
    case RuleType::pattern: rule.setNamingExamples(fields.namingExamples); break;
    case RuleType::namingScheme:
        rule.setNamingExamples(fields.namingExamples);
        rule.setNamingDescription(fields.namingDescription);
        break;
    case RuleType::source: rule.setSourceDomains(fields.sourceDomains); break;
    case RuleType::dateRange:
        rule.setStartDate(fields.startDate);
        rule.setEndDate(fields.endDate);
        break;
    case RuleType::sizeThreshold:
        rule.setMinSizeBytes(fields.minSizeBytes);
        rule.setMaxSizeBytes(fields.maxSizeBytes);
        break;
    case RuleType::chronological: rule.setNamingDescription(fields.namingDescription); break;
    }
    rule.setNotes(fields.notes);
}

// Makes a rule with its kind, folder and project but no field values; the caller fills those in.
// It is neither inserted nor saved here.
FileRule newRule(const Project &project, RuleType type, const QString &targetFolder)
{
    return FileRule(newRuleInit(type, targetFolder, RuleFields{}, project));
}

// The form's writes on one folder, unsaved: the folder's first rule of each
// kind is updated, made or deleted.
void writeFolderForm(ModelContext &context, Project &project, const QString &targetFolder, const std::vector<FolderRuleWrite> &writes)
{
    // Each write stands for one kind of rule on the folder. Absent fields mean the form has no
    // such rule, so an existing one goes; present fields update the rule, or make it first. Kinds
    // that `writes` does not mention are left alone.
    for (const FolderRuleWrite &write : writes) {
        std::optional<FileRule> existing;
        for (FileRule &rule : project.rules())
            if (rule.type() == write.type && rule.targetFolder() == targetFolder) {
                // The rule is held as a copy and written through it further down, so this relies
                // on copies of a FileRule standing for the same record. The search stops at the
                // first match; further rules of that kind on the folder stay as they are.
                existing = rule;
                break;
            }
        if (!write.fields) {
            if (existing)
                context.remove(*existing);
            // Absent fields with no existing rule is no error: there is nothing to delete, and the
            // next write follows.
            continue;
        }
        if (!existing) {
            // The new rule is assigned to `existing`, so that made and found rules share the one
            // writeFormFields call below.
            existing = newRule(project, write.type, targetFolder);
            context.insert(*existing);
        }
        writeFormFields(*existing, write.type, *write.fields);
    }
}

} // namespace

// Stores the form of a single folder. All writes are made in the context first and share one save,
// and an unknown project is an error here because there is nothing to attach the rules to.
DataStoreCore::Result<void> DataStoreCore::saveFolderRules(const QUuid &projectId, const QString &targetFolder,
                                                           const std::vector<FolderRuleWrite> &writes)
{
    auto project = fetchById<Project>(projectId);
    if (!project)
        return std::unexpected(project.error());
    if (!*project)
        return std::unexpected(DataStoreError::projectNotFound());
    writeFolderForm(*m_context, **project, targetFolder, writes);
    return save();
}

// Saves the form for `targetFolder` like saveFolderRules, then replaces the whole rule set of each
// listed subfolder with `subfolderRules`. With an empty `subfolderRules` the listed subfolders
// simply end up without rules.
DataStoreCore::Result<void> DataStoreCore::applyRulesToSubfolders(const QUuid &projectId, const QString &targetFolder,
                                                                  const std::vector<FolderRuleWrite> &writes, const QStringList &subfolders,
                                                                  const std::vector<RuleSnapshot> &subfolderRules)
{
    auto project = fetchById<Project>(projectId);
    if (!project)
        return std::unexpected(project.error());
    if (!*project)
        return std::unexpected(DataStoreError::projectNotFound());
    writeFolderForm(*m_context, **project, targetFolder, writes);
    // Rules are matched by exact folder path: with "A/B" listed, a rule on "A/B" is replaced,
    // while one on "A/B/C" stays unless that path is listed too.
    const QSet<QString> replaced(subfolders.begin(), subfolders.end());
    // The old rules must go before the new ones are inserted. This loop looks only at the folder,
    // so run afterwards it could not tell the replacements from the rules they replace.
    for (FileRule &rule : (*project)->rules())
        if (replaced.contains(rule.targetFolder()))
            m_context->remove(rule);
    // Every folder gets every snapshot: two folders and three snapshots make six new rules. The
    // list should name a folder once, since the set above folds repeats but this loop would insert
    // the rules again.
    for (const QString &folder : subfolders) {
        for (const RuleSnapshot &source : subfolderRules) {
            FileRule rule = newRule(**project, source.type, folder);
            // All fields are copied whatever the kind, unlike writeFormFields, so the copy carries
            // everything the snapshot holds. A field added to the snapshot has to be added here as
            // well.
            rule.setExtensions(source.extensions);
            rule.setKeyword(source.keyword);
            rule.setPattern(source.pattern);
            rule.setSourceDomains(source.sourceDomains);
            rule.setNamingExamples(source.namingExamples);
            rule.setNamingDescription(source.namingDescription);
            rule.setStartDate(source.startDate);
            rule.setEndDate(source.endDate);
            rule.setMinSizeBytes(source.minSizeBytes);
            rule.setMaxSizeBytes(source.maxSizeBytes);
            rule.setNotes(source.notes);
            m_context->insert(rule);
        }
    }
    // One save: the actor takes every change back when it fails.
    return save();
}

DataStoreCore::Result<std::vector<ProjectSnapshot>> DataStoreCore::fetchProjectsForSorting()
{
    FetchDescriptor descriptor;
    // Ordered by name with a locale-aware comparison; projects whose names compare equal follow
    // their creation time, which keeps the order steady between calls.
    descriptor.sortBy = {SortDescriptor{QStringLiteral("name"), true, SortDescriptor::Comparison::localizedStandard},
                         SortDescriptor::forward(QStringLiteral("createdAt"))};
    auto projects = m_context->fetch<Project>(descriptor);
    if (!projects)
        return std::unexpected(DataStoreError::fromStore(projects.error()));
    std::vector<ProjectSnapshot> out;
    // permittedForModel may return nothing, and such a project is left out of the result. The list
    // can therefore be shorter than the number of stored projects.
    for (const Project &project : *projects)
        if (auto permitted = ProjectSnapshot(project).permittedForModel())
            out.push_back(std::move(*permitted));
    return out;
}

DataStoreCore::Result<std::vector<ProjectNesting::Root>> DataStoreCore::projectRoots()
{
    auto projects = m_context->fetch<Project>();
    if (!projects)
        return std::unexpected(DataStoreError::fromStore(projects.error()));
    std::vector<ProjectNesting::Root> roots;
    roots.reserve(projects->size());
    // The name and id travel with the path so that a nesting test can leave one project out, by
    // name in nestingConflict or by id in reassignProjectFolder.
    for (const Project &project : *projects)
        roots.push_back({project.name(), project.rootPath(), project.id()});
    return roots;
}

// Has three outcomes: an error when the roots cannot be read, an empty optional when the path is
// free, and otherwise the conflict found. Callers must test the Result before the optional inside
// it. `excludingName` names a project to leave out of the comparison.
DataStoreCore::Result<std::optional<ProjectNesting::Conflict>> DataStoreCore::nestingConflict(const QString &path,
                                                                                             const std::optional<QString> &excludingName)
{
    auto roots = projectRoots();
    if (!roots)
        return std::unexpected(roots.error());
    return ProjectNesting::conflict(path, *roots, excludingName, &DataStoreFileServices::canonical);
}

// Shared first step of createProject and createProjectWithTemplate. It inserts the project but
// does not save, so that the caller can add more records to the same save; a caller that forgets
// to save leaves the project pending.
DataStoreCore::Result<Project> DataStoreCore::insertNewProject(const QString &name, const QString &color, const QString &rootPath,
                                                               const QString &projectNotes)
{
    // The test runs before anything is inserted, so a refused path leaves no project behind in the
    // context.
    auto clash = nestingConflict(rootPath, std::nullopt);
    if (!clash)
        return std::unexpected(clash.error());
    if (*clash)
        return std::unexpected(nestedProjectError(**clash));
    const Instant createdAt = now();
    Project project(QUuid::createUuid(), name, color, rootPath, projectNotes, false, false, createdAt, now());
    m_context->insert(project);
    return project;
}

// The identifier is handed out only after the save has succeeded, so a caller never gets one for a
// project that failed to be stored.
DataStoreCore::Result<PersistentIdentifier> DataStoreCore::createProject(const QString &name, const QString &color, const QString &rootPath,
                                                                         const QString &projectNotes)
{
    auto project = insertNewProject(name, color, rootPath, projectNotes);
    if (!project)
        return std::unexpected(project.error());
    if (auto saved = save(); !saved)
        return std::unexpected(saved.error());
    return project->persistentModelID();
}

DataStoreCore::Result<ProjectWithTemplateIds> DataStoreCore::createProjectWithTemplate(
    const QString &projectName, const QString &projectColor, const QString &projectRootPath, const QString &projectNotes,
    const QString &templateName, const QString &templateInstantiationSummary, TemplateKind templateKind, const QString &templateStructureJson,
    const std::vector<NewProjectRule> &rules)
{
    auto project = insertNewProject(projectName, projectColor, projectRootPath, projectNotes);
    if (!project)
        return std::unexpected(project.error());
    const Instant templateTime = now();
    Template folderTemplate(QUuid::createUuid(), templateName, templateInstantiationSummary, templateKind, templateStructureJson,
                            templateTime, templateTime, *project);
    // The template is tied to the project through its last constructor argument;
    // declaredFolderPaths later finds it by that link.
    m_context->insert(folderTemplate);
    // The rules join the same save: the project is stored with all of them or not at all.
    for (const NewProjectRule &rule : rules)
        m_context->insert(FileRule(newRuleInit(rule.type, rule.targetFolder, rule.fields, *project)));
    if (auto saved = save(); !saved)
        return std::unexpected(saved.error());
    return ProjectWithTemplateIds{project->persistentModelID(), folderTemplate.persistentModelID()};
}

// Absent arguments leave their field unchanged, while an empty string is a value and is written.
// The update time is set in either case, even when no field was given.
DataStoreCore::Result<void> DataStoreCore::updateProject(const QUuid &id, const std::optional<QString> &name,
                                                         const std::optional<QString> &color, const std::optional<QString> &projectNotes)
{
    return changeById<Project>(id, [&](Project &project) {
        // Trimming comes before the cut, so leading spaces do not use up the limit of 25: three
        // spaces and 25 letters keep all 25 letters. GraphemeText does the cutting, so that a
        // character made of several code units is not split.
        if (name)
            project.setName(GraphemeText::prefix(GraphemeText::trimmed(*name), 25));
        if (color)
            project.setColor(*color);
        // Notes are cut to 100 but not trimmed, so spaces at the start count towards the limit.
        if (projectNotes)
            project.setProjectNotes(GraphemeText::prefix(*projectNotes, 100));
        project.setUpdatedAt(now());
    });
}

DataStoreCore::Result<void> DataStoreCore::deleteProject(const QUuid &id)
{
    return changeById<Project>(id, [this](Project &project) { m_context->remove(project); });
}

DataStoreCore::Result<void> DataStoreCore::reassignProjectFolder(const QUuid &projectId, const QString &newRootPath)
{
    ensureAutosave();
    auto project = fetchById<Project>(projectId);
    if (!project)
        return std::unexpected(project.error());
    // An unknown project counts as success with nothing done; a caller that must know whether the
    // folder changed has to look the project up itself.
    if (!*project)
        return {};
    auto roots = projectRoots();
    if (!roots)
        return std::unexpected(roots.error());
    // The project's own present root is left out by its id, otherwise it could clash with itself
    // when moved to a folder above or below the old one.
    if (const auto clash = ProjectNesting::conflictExcludingId(newRootPath, *roots, projectId, &DataStoreFileServices::canonical))
        return std::unexpected(nestedProjectError(*clash));
    (*project)->setRootPath(newRootPath);
    return save();
}

// Carries a folder's rename over to the rules on it and on the folders below it. Only records
// change here, nothing on disk, and an unknown project is a quiet success.
DataStoreCore::Result<void> DataStoreCore::cascadeRenameFolder(const QUuid &projectId, const QString &oldPath, const QString &newPath)
{
    ensureAutosave();
    auto project = fetchById<Project>(projectId);
    if (!project)
        return std::unexpected(project.error());
    if (!*project)
        return {};
    // Folder paths are compared as texts here, never with a pattern of the
    // store: names may hold "%" and "_".
    const QString deeperPrefix = oldPath + QLatin1Char('/');
    int updated = 0;
    for (FileRule &rule : (*project)->rules()) {
        const QString target = rule.targetFolder();
        // The folder itself and its descendants are matched separately, the latter by the old path
        // plus "/". Without that slash, renaming "Docs" would also catch "Docs2".
        if (target == oldPath) {
            rule.setTargetFolder(newPath);
            ++updated;
        } else if (target.startsWith(deeperPrefix)) {
            // mid() starts at the slash, so the rest of the path is kept whole: renaming "Docs" to
            // "Papers" turns "Docs/2024/May" into "Papers" + "/2024/May".
            rule.setTargetFolder(newPath + target.mid(oldPath.size()));
            ++updated;
        }
    }
    // The log line below is written only after a successful save, so its count never reports
    // changes that were not stored.
    if (auto saved = save(); !saved)
        return saved;
    Log::info(QStringLiteral("DataStore.cascadeRenameFolder"), QStringLiteral("%1 → %2 (%3 rules updated)").arg(oldPath, newPath, QString::number(updated)));
    return {};
}

DataStoreCore::Result<std::optional<QUuid>> DataStoreCore::projectId(const QString &named)
{
    FetchDescriptor descriptor;
    descriptor.predicate = Predicate::equal(QStringLiteral("name"), Value(named));
    auto projects = m_context->fetch<Project>(descriptor);
    if (!projects)
        return std::unexpected(DataStoreError::fromStore(projects.error()));
    // No project of that name is an empty answer, not an error. If several share the name, the
    // first row fetched is the one returned.
    if (projects->empty())
        return std::optional<QUuid>();
    return std::optional<QUuid>(projects->front().id());
}

// Answers both questions from a single fetch of the project. An unknown project gives an empty
// optional, which differs from a known one with a count of 0.
DataStoreCore::Result<std::optional<ProjectRootAndSchemeCount>> DataStoreCore::projectRootAndSchemeCount(const QUuid &id,
                                                                                                         const QString &targetFolder)
{
    auto project = fetchById<Project>(id);
    if (!project)
        return std::unexpected(project.error());
    if (!*project)
        return std::optional<ProjectRootAndSchemeCount>();
    int schemes = 0;
    // Counts naming schemes on exactly this folder; those on its subfolders or parents are not
    // included.
    for (const FileRule &rule : (*project)->rules())
        if (rule.type() == RuleType::namingScheme && rule.targetFolder() == targetFolder)
            ++schemes;
    return std::optional<ProjectRootAndSchemeCount>(ProjectRootAndSchemeCount{(*project)->rootPath(), schemes});
}

// Gathers the folder paths listed in the structure JSON of all the project's templates. Unusable
// JSON is passed over rather than reported, so an empty set can mean no templates, no folders or
// nothing readable. A path listed in several templates appears once.
DataStoreCore::Result<QSet<QString>> DataStoreCore::declaredFolderPaths(const QUuid &projectId)
{
    FetchDescriptor descriptor;
    descriptor.predicate = Predicate::equal(QStringLiteral("project.id"), Value(projectId));
    auto templates = m_context->fetch<Template>(descriptor);
    if (!templates)
        return std::unexpected(DataStoreError::fromStore(templates.error()));
    QSet<QString> paths;
    for (const Template &folderTemplate : *templates) {
        const QByteArray utf8 = folderTemplate.structureJson().toUtf8();
        // The last argument turns exceptions off: malformed text gives a discarded value, tested
        // on the next line, and one bad template does not stop the others from being read.
        const json structure = json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
        if (structure.is_discarded() || !structure.is_object())
            continue;
        const auto folders = structure.find("folders");
        if (folders == structure.end() || !folders->is_array())
            continue;
        // A list with anything but objects in it is not a folder list.
        if (!std::all_of(folders->begin(), folders->end(), [](const json &entry) { return entry.is_object(); }))
            continue;
        for (const json &folder : *folders) {
            const auto path = folder.find("path");
            // Here only the single entry is skipped when its path is missing or not a string; the
            // other folders of the same template still count.
            if (path != folder.end() && path->is_string())
                paths.insert(QString::fromStdString(path->get<std::string>()));
        }
    }
    return paths;
}

// Changes the folder's note if it has one and makes one otherwise. An empty text is stored like
// any other and does not delete the note.
DataStoreCore::Result<void> DataStoreCore::upsertFolderNote(const QUuid &projectId, const QString &targetFolder, const QString &note)
{
    ensureAutosave();
    auto project = fetchById<Project>(projectId);
    if (!project)
        return std::unexpected(project.error());
    if (!*project)
        return std::unexpected(DataStoreError::projectNotFound());
    for (FileRule &rule : (*project)->rules()) {
        if (rule.type() == RuleType::folderNote && rule.targetFolder() == targetFolder) {
            rule.setNotes(note);
            // Returning at the first match keeps the insertion below for folders that have no note
            // yet.
            return save();
        }
    }
    FileRule::Init init;
    init.id = QUuid::createUuid();
    init.type = RuleType::folderNote;
    init.targetFolder = targetFolder;
    init.notes = note;
    init.project = **project;
    FileRule rule(init);
    m_context->insert(rule);
    return save();
}

// Adds one rule, provided the folder has room for another of its kind. The count and the limit
// concern one kind on one exact folder, so rules of other kinds or on subfolders take no room.
DataStoreCore::Result<PersistentIdentifier> DataStoreCore::addRule(RuleType type, const QString &targetFolder, const QUuid &projectId,
                                                                   const RuleFields &fields)
{
    ensureAutosave();
    auto project = fetchById<Project>(projectId);
    if (!project)
        return std::unexpected(project.error());
    if (!*project)
        return std::unexpected(DataStoreError::projectNotFound());
    int existing = 0;
    for (const FileRule &rule : (*project)->rules())
        if (rule.type() == type && rule.targetFolder() == targetFolder)
            ++existing;
    const int limit = RuleTypes::limitPerFolder(type);
    // The test comes before the insertion, so `existing` does not include the new rule: with a
    // limit of 2, one existing rule lets it in and two refuse it.
    if (existing >= limit)
        return std::unexpected(DataStoreError::ruleLimitReached(type, limit));

    FileRule rule(newRuleInit(type, targetFolder, fields, **project));
    m_context->insert(rule);
    if (auto saved = save(); !saved)
        return std::unexpected(saved.error());
    return rule.persistentModelID();
}

DataStoreCore::Result<void> DataStoreCore::deleteRule(const QUuid &id)
{
    return changeById<FileRule>(id, [this](FileRule &rule) { m_context->remove(rule); });
}

// Moves a single rule to another folder, leaving its kind and values as they are. The per-folder
// limit that addRule applies is not consulted here.
DataStoreCore::Result<void> DataStoreCore::reassignRule(const QUuid &id, const QString &to)
{
    ensureAutosave();
    return changeById<FileRule>(id, [&](FileRule &rule) { rule.setTargetFolder(to); });
}

} // namespace quimo
