/*
 * Turns the wizard's draft into a project with its template: first a plan worked out in memory,
 * then folders on disk, then one call to the store. plan() takes the name, root and colour from
 * identity(), and collects static folders and rules from the draft's folder list. makeRoot() and
 * makeFolders() answer the folders to undo with children before parents, the order removeMade()
 * needs to empty a tree from the bottom. run() stores the plan and neither makes nor removes
 * folders, so a caller that made some has to undo them itself when run() fails. Failures come back
 * as a line to show, not as exceptions.
 */
#include "ProjectBuilderSave.h"

#include "ProjectBuilderDocuments.h"
#include "ProjectBuilderTemplateClassification.h"

#include "core/AppPaths.h"
#include "core/DiskSpace.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/SelfWrites.h"
#include "files/ApprovedPath.h"
#include "files/FolderMaker.h"
#include "model/GraphemeText.h"
#include "ui/design/NameDisplay.h"

#include <QFile>
#include <QSet>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::builderui::ProjectBuilderSave {

namespace {

// The limits in the plan are counted by GraphemeText and not with QString::left, which counts
// UTF-16 units and could split a surrogate pair.
QString cut(const QString &text, qsizetype count)
{
    return GraphemeText::prefix(text, count);
}

// Takes the null that find() gives for a missing key, and a value that is no array, as an empty
// list. Elements that are not strings or are blank are dropped: ["pdf", 3, " "] gives just "pdf".
QStringList textsOf(const JSONValue *value)
{
    QStringList out;
    if (value && value->isArray())
        for (const JSONValue &element : *value->asArray())
            if (element.isString() && !element.asString()->trimmed().isEmpty())
                out << element.asString()->trimmed();
    return out;
}

// Keeps the order in which values were first seen, which decides the order in the stored rule. The
// comparison is exact, so values that should count as the same must be brought to one spelling
// before they come here.
void addNew(QStringList &into, const QStringList &values)
{
    for (const QString &value : values)
        if (!into.contains(value))
            into << value;
}

// The rules the review shows on one folder (its file types, keywords,
// naming schemes and source domains, and its notes), as the store keeps
// them: one rule of a kind where a folder may have one, the values of the
// draft's rules of that kind together in it.
std::vector<NewProjectRule> rulesOf(const JSONValue &folder, const QString &target)
{
    // Values are gathered over the whole rule list before a rule is built, so two extension rules,
    // one with "pdf" and one with "docx", end up as a single rule holding both.
    QStringList extensions, keywords, domains, schemes;
    if (const JSONValue *rules = folder.find(QStringLiteral("rules")); rules && rules->isArray()) {
        for (const JSONValue &rule : *rules->asArray()) {
            // An entry without a type is skipped, and a type that none of the branches below names
            // adds nothing.
            const QString *type = rule.stringAt(QStringLiteral("rule_type"));
            if (!type)
                continue;
            if (*type == u"extension") {
                QStringList dotted;
                for (QString e : textsOf(rule.find(QStringLiteral("extensions")))) {
                    // Case and leading dot are settled before addNew compares: "PDF", "pdf" and
                    // ".pdf" all become ".pdf" and are kept once.
                    e = e.toLower();
                    if (!e.startsWith(u'.'))
                        e.prepend(u'.');
                    // A lone "." has no extension after the dot and is left out.
                    if (e.size() > 1)
                        dotted << e;
                }
                addNew(extensions, dotted);
            } else if (*type == u"keyword") {
                if (const QString *keyword = rule.stringAt(QStringLiteral("keyword")); keyword && !keyword->trimmed().isEmpty())
                    addNew(keywords, {keyword->trimmed()});
            } else if (*type == u"source") {
                addNew(domains, textsOf(rule.find(QStringLiteral("source_domains"))));
            } else if (*type == u"namingScheme") {
                if (const QString *scheme = rule.stringAt(QStringLiteral("scheme")); scheme && !scheme->trimmed().isEmpty())
                    addNew(schemes, {scheme->trimmed()});
            }
        }
    }
    std::vector<NewProjectRule> out;
    const auto add = [&](RuleType type, RuleFields fields) { out.push_back({type, target, std::move(fields)}); };
    const QString *description = folder.stringAt(QStringLiteral("description"));
    const QString *notes = folder.stringAt(QStringLiteral("notes"));
    // A description that is present decides, even when it is blank; the notes are read only when
    // the folder has no description text at all.
    if (const QString note = description ? description->trimmed() : notes ? notes->trimmed() : QString(); !note.isEmpty()) {
        RuleFields fields;
        fields.notes = note;
        add(RuleType::folderNote, fields);
    }
    if (!extensions.isEmpty()) {
        RuleFields fields;
        fields.extensions = extensions;
        add(RuleType::extension, fields);
    }
    if (!keywords.isEmpty()) {
        RuleFields fields;
        // The field holds one text, so the keywords share it: "invoice" and "tax" are stored as
        // "invoice, tax".
        fields.keyword = keywords.join(QStringLiteral(", "));
        add(RuleType::keyword, fields);
    }
    if (!domains.isEmpty()) {
        RuleFields fields;
        fields.sourceDomains = domains;
        add(RuleType::source, fields);
    }
    // Naming schemes are not merged: each becomes its own rule, in the order found, and those
    // beyond the limit per folder are dropped.
    for (const QString &scheme : schemes.mid(0, RuleTypes::limitPerFolder(RuleType::namingScheme))) {
        RuleFields fields;
        fields.namingExamples = QStringList{scheme};
        add(RuleType::namingScheme, fields);
    }
    return out;
}

} // namespace

// The default root and the colour are worked out from the name before it is trimmed and cut.
// Passing an already shortened name here could therefore give another folder and another colour
// than the draft's own name does.
Identity identity(const ProjectBuilderDraft &draft, const QString &home)
{
    // Not trimmed for this test: a name of spaces is kept, and trimmed below.
    const QString name = draft.projectName.isEmpty() ? QStringLiteral("Untitled Project") : draft.projectName;
    return {cut(GraphemeText::trimmed(name), 25),
            draft.rootPath.isEmpty() ? ProjectBuilderDocuments::defaultProjectRootPath(name, home) : draft.rootPath,
            ProjectBuilderDocuments::deterministicProjectColor(name)};
}

// Fails as a whole: one static folder with an impossible name gives the line to show and no
// partial plan, so the caller has nothing to undo at this point.
std::expected<ProjectBuilderSavePlan, QString> plan(const ProjectBuilderDraft &draft, const QString &home)
{
    if (!draft.draft)
        return std::unexpected(QStringLiteral("Nothing to save \u2014 back up a step."));
    // The document is written out before the rest is worked out, since a plan without its
    // structure text could not be stored.
    const auto structure = draft.draft->jsonString(true);
    if (!structure)
        return std::unexpected(ProjectBuilderDocuments::genericError());

    ProjectBuilderSavePlan out;
    const Identity named = identity(draft, home);
    // The template name starts from the full name, not from the project name cut to 25. A name of
    // 40 characters keeps all of them and becomes 49 with " template"; one of 55 would reach 64
    // and loses the last four letters.
    const QString name = draft.projectName.isEmpty() ? QStringLiteral("Untitled Project") : draft.projectName;
    out.rootPath = named.rootPath;
    out.projectName = named.projectName;
    out.color = named.color;
    out.projectNotes = cut(ProjectBuilderDocuments::text(draft.draft, QStringLiteral("project_notes")), 100);
    out.templateName = cut(GraphemeText::trimmed(name + QStringLiteral(" template")), 60);
    out.summary = cut(draft.instantiationSummary, 200);
    // Any other raw value, an empty one included, counts as static.
    out.kind = draft.templateKindRaw == u"per_placeholder" ? TemplateKind::perPlaceholder
               : draft.templateKindRaw == u"hybrid"        ? TemplateKind::hybrid
                                                           : TemplateKind::static_;
    out.structureJson = *structure;

    // The folders as the review draws them: a path's segments, without
    // empty ones, relative to the root.
    QSet<QString> targets;
    for (const JSONValue &folder : ProjectBuilderDocuments::array(draft.draft, QStringLiteral("folders"))) {
        const QString *path = folder.stringAt(QStringLiteral("path"));
        // A missing path and a path of slashes only both give no segments; such an entry adds
        // neither a folder nor rules.
        const QStringList parts = path ? ProjectBuilderTemplateClassifier::segments(*path) : QStringList();
        if (parts.isEmpty())
            continue;
        // Joining the segments again gives one spelling per folder: "/Clients//Acme/" becomes
        // "Clients/Acme". The duplicate checks below compare this text, and the rules carry it as
        // their target.
        const QString target = parts.join(u'/');
        const bool isStatic = ProjectBuilderTemplateClassifier::classify(target).kind == ProjectBuilderTemplateRole::Kind::staticFolder;
        // A path with a placeholder anywhere is not made on disk now, but its rules are still
        // collected below. For a static "A/B/C" the levels "A", "A/B" and "A/B/C" are listed, so
        // parents the draft never mentions are made too.
        if (isStatic) {
            // The service named these folders: each must be a name a folder can have.
            for (const QString &part : parts)
                if (const auto why = FileName::refusal(part))
                    return std::unexpected(QStringLiteral("The folder “%1” can’t be made: “%2” can’t be a folder name. %3 "
                                                          "Ask for another name with Revise, then save.")
                                               .arg(NameDisplay::text(target), NameDisplay::text(part), *why));
            // Its parents first, so that each folder is made in one made before.
            for (qsizetype depth = 1; depth <= parts.size(); ++depth)
                if (const QString level = parts.mid(0, depth).join(u'/'); !out.folders.contains(level))
                    out.folders << level;
        }
        // A folder listed twice keeps the rules of its first listing, as the review shows it.
        if (targets.contains(target))
            continue;
        targets.insert(target);
        for (NewProjectRule &rule : rulesOf(folder, target))
            out.rules.push_back(std::move(rule));
    }
    return out;
}

// A root that has no usable spelling counts as not approved.
bool rootApproved(const QString &rootPath, const QStringList &approvedRoots)
{
    const auto root = ApprovedPath::spelling(rootPath);
    return root && ApprovedPath::contains(*root, approvedRoots);
}

// The names of the missing folders are checked before the first one is made, so a name that is
// refused leaves the disk as it was.
std::expected<QStringList, QString> makeRoot(const QString &rootPath, const QStringList &approvedRoots, bool consented)
{
    const auto root = ApprovedPath::spelling(rootPath);
    if (!root)
        return std::unexpected(QStringLiteral("Quimo can't make a folder there. Pick another one."));
    // The folders on the way that are not there yet, deepest first.
    QStringList missing;
    QString at = *root;
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as present and ends the walk. Any
    // error but ENOENT ends it too. With only "/home/u" there, "/home/u/Projects/Acme" gives
    // missing = Acme, then Projects, and leaves `at` on "/home/u".
    while (at != QLatin1String("/") && ::lstat(QFile::encodeName(at).constData(), &st) != 0 && errno == ENOENT) {
        missing << at;
        // For "/Acme" the last slash is at 0, and left(0) would give an empty path. The minimum of
        // 1 gives "/", which ends the loop.
        at = at.left(std::max<qsizetype>(1, at.lastIndexOf(u'/')));
    }
    // The service named these folders: each must be a name a folder can have.
    for (const QString &folder : std::as_const(missing)) {
        const QString name = folder.mid(folder.lastIndexOf(u'/') + 1);
        if (const auto why = FileName::refusal(name))
            return std::unexpected(QStringLiteral("“%1” can’t be a folder name. %2 Choose another folder.").arg(NameDisplay::text(name), *why));
    }
    QStringList bases = approvedRoots;
    // Consent adds the nearest existing folder for this call only; the approved folders themselves
    // are not changed.
    if (consented)
        bases << at;
    // Announced before the maker runs, so that the entries are in place when the folders appear. A
    // failure below takes them back.
    for (const QString &folder : std::as_const(missing))
        SelfWrites::expect(folder);
    const auto made = FolderMaker::make(*root, bases, true);
    if (!made) {
        for (const QString &folder : std::as_const(missing))
            SelfWrites::forget(folder);
        Log::error(QStringLiteral("ProjectBuilder"), QStringLiteral("root not made: %1").arg(made.error().message));
        return std::unexpected(made.error().code == EACCES
                                   ? QStringLiteral("Quimo can't make a folder there. Pick another one.")
                                   : QStringLiteral("Quimo couldn't make the folder “%1”. Pick another one.")
                                         .arg(AppPaths::abbreviateWithTilde(*root)));
    }
    // Still deepest first from the walk above, as removeMade needs it.
    return missing;
}

// Relies on the plan's order, parents before children: putting each new folder at the front of
// `made` then leaves children before parents. The root is not among the folders answered.
std::expected<QStringList, QString> makeFolders(const QString &rootPath, const QStringList &folders)
{
    const auto root = ApprovedPath::spelling(rootPath);
    if (!root)
        return std::unexpected(QStringLiteral("Quimo can't make a folder there. Pick another one."));
    QStringList made;
    for (const QString &folder : folders) {
        const QString path = *root + u'/' + folder;
        SelfWrites::expect(path);
        // The root is the only folder these may lie in: a path that would
        // leave it, or a link on the way, is refused by the maker.
        const auto done = FolderMaker::make(path, {*root}, true);
        if (!done) {
            SelfWrites::forget(path);
            Log::error(QStringLiteral("ProjectBuilder"), QStringLiteral("folder not made: %1").arg(done.error().message));
            // Undoes only what this call created. Folders that were there before never entered
            // `made`, so they stay.
            removeMade(made);
            return std::unexpected(DiskSpace::meansFull(done.error().code)
                                       ? QStringLiteral("There isn’t enough space on the disk to make the project’s folders. Nothing was saved.")
                                       : QStringLiteral("Quimo couldn't make the folder “%1”, so nothing was saved.")
                                             .arg(NameDisplay::text(folder)));
        }
        // With "A" and then "A/B" created, `made` reads "A/B", "A". For a folder that was already
        // there no write happened, so its announcement is withdrawn.
        if (done->created)
            made.prepend(done->path);
        else
            SelfWrites::forget(path);
    }
    return made;
}

// The list must have children before parents, since a directory can be removed only when it is
// empty. A removal that fails does not stop the loop, and nothing is reported.
void removeMade(const QStringList &made)
{
    for (const QString &folder : made) {
        // Without a slash, or with only the leading one, left(slash) would name no parent to open,
        // so such a path is passed over.
        const qsizetype slash = folder.lastIndexOf(u'/');
        if (slash <= 0)
            continue;
        // The removal goes through the opened parent, so renaming or swapping the parent's path
        // after this point cannot send it to another directory.
        auto parent = FileOps::openDirectoryNoLinks(AT_FDCWD, folder.left(slash));
        // Not empty any more, or gone, or its parent swapped for a link: it stays.
        if (parent)
            ::unlinkat(parent->get(), QFile::encodeName(folder.mid(slash + 1)).constData(), AT_REMOVEDIR);
    }
}

// Both parameters are taken by value: they live in the coroutine's frame and stay valid while the
// store call is suspended. References could dangle once the caller has returned.
QCoro::Task<std::expected<ProjectWithTemplateIds, QString>> run(ProjectBuilderSavePlan plan, std::shared_ptr<ModelContainer> container)
{
    if (!container)
        co_return std::unexpected(ProjectBuilderDocuments::genericError());
    DataStore store(std::move(container));
    // The static folders are not handed to the store; here they only count in the log line.
    auto stored = co_await store.createProjectWithTemplate(plan.projectName, plan.color, plan.rootPath, plan.projectNotes,
                                                           plan.templateName, plan.summary, plan.kind, plan.structureJson,
                                                           plan.rules);
    if (!stored) {
        // The line shown says only that it failed; why (a clash with another
        // project's folder, a store that refused) is for the log.
        Log::error(QStringLiteral("ProjectBuilder"), QStringLiteral("save failed: %1").arg(stored.error().description()));
        co_return std::unexpected(ProjectBuilderDocuments::genericError());
    }
    Log::info(QStringLiteral("ProjectBuilder"), QStringLiteral("saved a project with its template, %1 folders and %2 rules")
                                                    .arg(plan.folders.size())
                                                    .arg(plan.rules.size()));
    co_return *stored;
}

} // namespace quimo::builderui::ProjectBuilderSave
