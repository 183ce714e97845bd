/*
 * Carries out the create_project and add_rule calls of the model and answers each with one JSON
 * text, an "error" object when the call is refused. execute opens a DataStore on the current
 * container and hands the call on by name. createProject runs its checks before it makes any
 * folder, then registers the project and stores a note for each listed folder; the project_id in
 * its answer is what addRule expects. A draft in the turn, when there is one, supplies the name,
 * location and colour. Both tools clean folder paths with sanitizeRelativeFolderPath, so a path
 * means the same in each.
 */
#include "ProjectTools.h"

#include "ProjectSummary.h"

#include "core/FileName.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/SelfWrites.h"
#include "files/ApprovedRoots.h"
#include "files/FileAccessPolicy.h"
#include "files/FolderMaker.h"
#include "model/GraphemeText.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "model/RuleType.h"
#include "model/Template.h"
#include "store/DataStore.h"
#include "tools/ToolJson.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

namespace quimo::agent {
namespace {

// Characters as the user sees them (grapheme clusters).
QString firstCharacters(const QString &text, int count)
{
    return GraphemeText::prefix(text, count);
}

// Reads the grade as a whole number. A missing or non-numeric value gives 0, which the caller's 1
// to 5 test then refuses. Fractions are cut toward zero: 3.7 counts as 3, and 0.9 becomes 0 and is
// refused.
qint64 grade(const json &input)
{
    const auto it = input.find("complexity");
    if (it == input.end() || !it->is_number())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_number_unsigned())
        return 0; // beyond the signed range
    const double d = it->get<double>();
    // This test has to come before the cast, because converting a double outside the qint64 range
    // is undefined behaviour. The bound 9.2e18 lies just under 2^63, about 9.223e18.
    if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return qint64(std::trunc(d));
}

QString joinPath(const QString &root, const QString &relative)
{
    // A root of "/" gives "/Tax", not "//Tax".
    return root.endsWith(QLatin1Char('/')) ? root + relative : root + QLatin1Char('/') + relative;
}

QString createFailure(const FileOpError &e)
{
    // Both permission codes get one readable sentence. Any other failure shows its own message, or
    // the bare number, as in "error 28", when it has none.
    if (e.code == EACCES || e.code == EPERM)
        return QStringLiteral("You don’t have permission to save in this location.");
    return e.message.isEmpty() ? QStringLiteral("error %1").arg(e.code) : e.message;
}

} // namespace

ProjectTools::ProjectTools(std::shared_ptr<const ProjectToolContainer> container)
    : m_container(std::move(container))
{
}

// Writes the outer object by hand to get a space after each colon and comma, which dump() without
// indentation leaves out: {"status": "created", "complexity": 3}. ordered_json keeps the members
// in the order they were given. Invalid UTF-8 in a value is replaced instead of throwing, so an
// odd file name cannot cost the model its answer.
QString ProjectTools::answer(const ordered_json &object)
{
    QStringList members;
    for (const auto &[key, value] : object.items())
        members << fromStd(json(key).dump() + ": " + value.dump(-1, ' ', false, json::error_handler_t::replace));
    return QLatin1Char('{') + members.join(QStringLiteral(", ")) + QLatin1Char('}');
}

QString ProjectTools::error(const QString &message)
{
    return answer(ordered_json{{"error", toStd(message)}});
}

std::optional<QString> ProjectTools::sanitizeRelativeFolderPath(const QString &path)
{
    // Absolute and home paths are refused on the raw text, before any slash is stripped; otherwise
    // "/Tax" would quietly turn into the relative "Tax".
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('~')))
        return std::nullopt;
    QString cleaned = ProjectSummary::trimBlanks(path);
    // A leading slash can still appear here once the blanks before it are trimmed. With the loop
    // below, "Tax/2024/" becomes "Tax/2024", so later comparisons with declared paths do not
    // depend on a closing slash.
    while (cleaned.startsWith(QLatin1Char('/')))
        cleaned.remove(0, 1);
    while (cleaned.endsWith(QLatin1Char('/')))
        cleaned.chop(1);
    // The test is on text, not on components, so a name like "a..b" is refused as well. A path of
    // slashes or blanks only ends up empty and is refused too.
    if (cleaned.isEmpty() || cleaned.contains(QStringLiteral("..")))
        return std::nullopt;
    return cleaned;
}

// Counts the distinct folders a layout stands for, with the root and every folder in between.
// "Tax/2024" and "Tax/2023" give Tax, its two children and the root, so 4. Paths with "{" are
// skipped, matching createProject, which makes no folder for them; unusable paths are skipped
// without an error. Input without a folder list gives 1.
int ProjectTools::layoutFolders(const json &input)
{
    QSet<QString> below;
    // A non-object falls back to end(), so the one comparison below covers both a wrong input type
    // and a missing key.
    const auto folders = input.is_object() ? input.find("folders") : input.end();
    if (folders != input.end() && folders->is_array()) {
        for (const json &folder : *folders) {
            const auto path = sanitizeRelativeFolderPath(ToolJson::string(folder, "path").value_or(QString()));
            if (!path || path->contains(QLatin1Char('{')))
                continue;
            QString at;
            // cleanPath folds spellings such as "a//b" and "a/./b" into "a/b", so they count once.
            for (const QString &part : QDir::cleanPath(*path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
                at += (at.isEmpty() ? QString() : QStringLiteral("/")) + part;
                below.insert(at);
            }
        }
    }
    return 1 + int(below.size());
}

// Derives the colour from the name alone, so the same name gets the same colour each time. The
// name "A" gives 5381 * 33 + 65 = 177638, whose remainder by 8 is 6, so "#34D399". Long names wrap
// around in the unsigned type, which is well defined.
QString ProjectTools::projectColor(const QString &name)
{
    // The number of entries must stay equal to the divisor 8 below.
    static const char *const palette[] = {"#7EC8E3", "#4ADE80", "#C4A0FF", "#F97316",
                                          "#FBBF24", "#F87171", "#34D399", "#60A5FA"};
    quint64 h = 5381;
    for (const char32_t scalar : name.toUcs4())
        h = h * 33 + scalar;
    return QString::fromLatin1(palette[h % 8]);
}

// Name and input are taken by value because the coroutine may be suspended after the caller's own
// objects are gone. The draft is a plain pointer, so the caller must keep it alive until the task
// has finished; it may be null.
QCoro::Task<QString> ProjectTools::execute(QString name, json input, TurnProjectDraft *draft) const
{
    const auto container = m_container ? m_container->get() : nullptr;
    if (!container)
        co_return error(QStringLiteral(
            "Project storage is unavailable right now. Ask the user to reopen the chat tab and try again."));
    // The store lives in this coroutine's frame and is passed on by reference. Awaiting the tool
    // here, and not handing its task back, keeps the store alive until the tool is done.
    DataStore store(container);
    if (name == QLatin1String("create_project"))
        co_return co_await createProject(std::move(input), store, draft);
    if (name == QLatin1String("add_rule"))
        co_return co_await addRule(std::move(input), store);
    co_return error(QStringLiteral("unknown tool ") + name);
}

QCoro::Task<QString> ProjectTools::createProject(json input, DataStore &store, TurnProjectDraft *draftSlot)
{
    // A non-object becomes an empty object, so the call fails at the grade check with a message
    // the model can act on.
    if (!input.is_object())
        input = json::object();
    // Read once, so every later step works with the same draft even though the coroutine suspends
    // in between.
    const auto draft = draftSlot ? draftSlot->current() : std::nullopt;

    // 1. The grade comes first.
    const qint64 complexity = grade(input);
    const QString reason = ToolJson::string(input, "complexity_reason").value_or(QString()).trimmed();
    if (complexity < 1 || complexity > 5 || reason.isEmpty())
        co_return error(QStringLiteral(
            "create_project: commit the complexity grade first — 'complexity' (1-5 per <complexity_discipline>) and "
            "'complexity_reason' (one sentence naming what this project fundamentally is). Then the design."));

    // 2. Name.
    QString name = draft ? draft->name : ToolJson::string(input, "name").value_or(QString()).trimmed();
    // A slash would split the name into nested folders, so "Tax 2024/25" becomes "Tax 2024-25".
    // Replacing and cutting come first so that the checks below, the folder and the stored record
    // all see the final name.
    name.replace(QLatin1Char('/'), QLatin1Char('-')).replace(QLatin1Char(':'), QLatin1Char('-'));
    name = firstCharacters(name, 25);
    if (name.isEmpty())
        co_return error(QStringLiteral("create_project: missing 'name'."));
    // An imported project keeps its existing folder as root and the name never becomes part of a
    // path, so it need not be usable as a folder name.
    if (const auto why = FileName::refusal(name); why && !(draft && draft->importPath))
        co_return error(QStringLiteral("create_project: the name can't be a folder name. ") + *why +
                        QStringLiteral(" Pick another name and re-send the full call."));

    // 3. Location: "~" expanded before it is judged.
    QString location;
    // For an import the location is the folder that holds the imported one; for any other draft it
    // is the place stored in the draft.
    if (draft)
        location = draft->importPath ? QFileInfo(*draft->importPath).path() : draft->parentLocation;
    else
        location = ToolJson::string(input, "parent_path").value_or(QString());
    const QString expandedLocation = AppPaths::expandTilde(location);
    // A missing parent_path arrives as an empty text and fails on the first test.
    if (!(location.startsWith(QLatin1Char('/')) || location.startsWith(QLatin1Char('~'))) ||
        !expandedLocation.startsWith(QLatin1Char('/')) || !QFileInfo(expandedLocation).isDir())
        co_return error(QStringLiteral(
            "create_project: parent_path must be an existing absolute folder path. Use the location from the user's brief."));

    // 4. Approval, unless the user chose the place in the application.
    if (!draft && !FileAccessPolicy::allows(expandedLocation, ApprovedRoots::expandedPaths()))
        co_return error(QStringLiteral("Access denied. That location is outside approved folders."));

    // 5. Folder list.
    const auto folders = input.find("folders");
    // One entry that is not an object refuses the whole list, so the loops below can read every
    // entry as an object.
    if (folders == input.end() || !folders->is_array() || folders->empty() ||
        !std::all_of(folders->begin(), folders->end(), [](const json &f) { return f.is_object(); }))
        co_return error(QStringLiteral("create_project: 'folders' must be a non-empty array of {path, note}."));

    // 6. Same name. A store that cannot answer is no permission to go on.
    const auto existing = co_await store.projectId(name);
    if (!existing)
        co_return error(QStringLiteral("Could not check the existing projects: ") + existing.error().description() +
                        QStringLiteral(". Try again."));
    // The outer layer says whether the store answered, the inner one whether it found a project of
    // that name.
    if (*existing)
        co_return error(QStringLiteral("A project named '") + name +
                        QStringLiteral("' already exists. Pick a different name or add rules to the existing one."));

    // 7. Folder entries.
    struct Entry {
        // Cleaned and relative to the root. A "{" in it marks a template folder, which is stored
        // but not made on disk.
        QString path;
        QString note;
    };
    std::vector<Entry> entries;
    QStringList invalid, missing;
    // Collects the problems of all entries before answering, so the model can repair them in one
    // new call. Each message names at most five.
    for (const json &folder : *folders) {
        const QString raw = ToolJson::string(folder, "path").value_or(QString());
        const auto path = sanitizeRelativeFolderPath(raw);
        if (!path) {
            invalid << (raw.isEmpty() ? QStringLiteral("(empty)") : raw);
            continue;
        }
        const QStringList parts = path->split(QLatin1Char('/'), Qt::SkipEmptyParts);
        // Every component must be usable as a folder name, not just the last, since each becomes a
        // folder. The reason is added in brackets after the path as the model wrote it.
        const auto refused = std::find_if(parts.cbegin(), parts.cend(),
                                          [](const QString &part) { return FileName::refusal(part).has_value(); });
        if (refused != parts.cend()) {
            invalid << raw + QStringLiteral(" (") + *FileName::refusal(*refused) + QLatin1Char(')');
            continue;
        }
        const QString note = ToolJson::string(folder, "note").value_or(QString()).trimmed();
        if (note.isEmpty())
            missing << *path;
        // An entry without a note is added too, but that has no effect: a non-empty missing list
        // ends the call before the entries are used.
        entries.push_back({*path, note});
    }
    if (!invalid.isEmpty())
        co_return error(QStringLiteral("create_project: invalid folder path(s): ") + invalid.mid(0, 5).join(QStringLiteral(", ")) +
                        QStringLiteral(". Paths are RELATIVE to the project root — no leading /, no ~, no '..'. Re-send the full call."));
    if (!missing.isEmpty())
        co_return error(QStringLiteral("create_project: every folder needs a note. Missing on: ") +
                        missing.mid(0, 5).join(QStringLiteral(", ")) +
                        QStringLiteral(". Re-send the full call with a note on each folder."));

    // 8. Root.
    const QString root = draft && draft->importPath ? *draft->importPath : joinPath(expandedLocation, name);
    // The root can be permitted while a folder below it is not, so each path is tested, templates
    // included. One excluded folder refuses the whole project while nothing has yet been made.
    bool excluded = !FileAccessPolicy::permits(root);
    for (const Entry &entry : entries)
        excluded = excluded || !FileAccessPolicy::permits(joinPath(root, entry.path));
    if (excluded)
        co_return error(QStringLiteral("That location is excluded from Quimo."));

    // 9. Nesting.
    if (const auto conflict = co_await store.nestingConflict(root, std::nullopt); conflict && *conflict)
        co_return error(QStringLiteral("That location would nest with the existing project '") +
                        (*conflict)->conflictingProject +
                        QStringLiteral("' — projects can never contain each other. Ask the user for a different location."));

    // 10. Folders on disk, made below an approved folder (or the place the
    // user chose in the application) through held folders, no link followed.
    int created = 0, templates = 0;
    // Step 4 lets a draft's location through without approval, so that location has to join the
    // roots handed to FolderMaker.
    QStringList roots = ApprovedRoots::expandedPaths();
    if (draft)
        roots << expandedLocation;
    // Returns the error text, so an empty result means success. The path is announced to
    // SelfWrites before the folder is made and withdrawn if that fails, so no announcement is left
    // for a folder that was not made.
    auto makeFolder = [&roots](const QString &path) -> std::optional<QString> {
        SelfWrites::expect(path);
        if (auto made = FolderMaker::make(path, roots, true); !made) {
            SelfWrites::forget(path);
            return createFailure(made.error());
        }
        return std::nullopt;
    };
    if (const auto failure = makeFolder(root))
        co_return error(QStringLiteral("Could not create the project folders: ") + *failure +
                        QStringLiteral(". Nothing was registered."));
    // Registration starts only after this loop, so a failure here leaves no project in the store.
    for (const Entry &entry : entries) {
        if (entry.path.contains(QLatin1Char('{'))) {
            // This count and created decide the kind below: 3 plain and no template folders give
            // static_, 2 templates alone give perPlaceholder, and a mix gives hybrid. The list is
            // not empty, so at least one count is above zero.
            ++templates;
            continue;
        }
        if (const auto failure = makeFolder(joinPath(root, entry.path)))
            co_return error(QStringLiteral("Could not create the project folders: ") + *failure +
                            QStringLiteral(". Nothing was registered."));
        // Counts the listed entries only; the root is not included in folders_created.
        ++created;
    }

    // 11-14. Kind, structure, colour, notes.
    const TemplateKind kind = templates == 0 ? TemplateKind::static_
                              : created == 0 ? TemplateKind::perPlaceholder
                                             : TemplateKind::hybrid;
    ordered_json structure = {{"complexity", complexity}, {"complexity_reason", toStd(reason)}, {"folders", json::array()}};
    for (const Entry &entry : entries)
        // "description": the name the Project Builder's templates give a
        // folder's note, so that every stored structure reads alike.
        structure["folders"].push_back(ordered_json{{"path", toStd(entry.path)}, {"description", toStd(entry.note)}});
    QString structureText;
    // dump throws on invalid UTF-8. The folders are already on disk at this point, so the project
    // is registered with an empty structure instead of being abandoned.
    try {
        structureText = fromStd(structure.dump(2));
    } catch (const json::exception &) {
        structureText = QStringLiteral("{}");
    }
    const QString color = draft ? draft->colorHex : projectColor(name);
    QString notes = draft ? draft->notes.trimmed() : QString();
    // The notes of the draft win; those from the call are used only when the draft has none or
    // blanks alone. Either text is then cut to 100 characters.
    if (notes.isEmpty())
        notes = ToolJson::string(input, "project_notes").value_or(QString());
    notes = firstCharacters(notes, 100);

    // 15. Register.
    const auto registered = co_await store.createProjectWithTemplate(
        name, color, root, notes, (name + QStringLiteral(" structure")).trimmed().left(60), QString(), kind, structureText);
    if (!registered)
        co_return error(QStringLiteral("The folders were created on disk but registering the project failed: ") +
                        registered.error().description() + QLatin1Char('.'));

    // 16. Read back the project just made, by the identifier the store gave
    // it, never by name: another project could carry the name meanwhile.
    std::optional<QUuid> projectId;
    // The store's identifier leads to the record, and the record holds the QUuid that the answer
    // and the folder notes need. A failure at any of the stages leaves projectId empty.
    if (auto context = ModelContext::create(*store.modelContainer()); context)
        if (auto record = (*context)->record<Project>(registered->projectId); record && *record)
            projectId = (*record)->id();
    if (!projectId)
        co_return error(QStringLiteral("Project was created but could not be read back. Ask the user to check the Projects tab."));

    // 17. Folder notes.
    int notesStored = 0;
    // Template folders get a note too, although they are not on disk. A note that cannot be stored
    // does not fail the call; notes_stored then comes out lower than the number of entries.
    for (const Entry &entry : entries) {
        RuleFields fields;
        fields.notes = entry.note;
        if (co_await store.addRule(RuleType::folderNote, entry.path, *projectId, fields))
            ++notesStored;
    }

    // 18-20.
    if (draftSlot && draft)
        draftSlot->consume();
    // The draft is consumed only at this point, so a call refused earlier leaves it for the next
    // attempt. Projects made without a draft are recorded as well.
    if (draftSlot)
        draftSlot->recordCreated(CreatedProject{*projectId, name});
    const QString displayRoot = ProjectSummary::tildeHome(root);
    Log::info(QStringLiteral("ChatEngine"), QStringLiteral("create_project '%1' — tier %2, %3 folders, %4 templates, %5 notes, root=%6%7")
                                                .arg(name)
                                                .arg(complexity)
                                                .arg(created)
                                                .arg(templates)
                                                .arg(notesStored)
                                                .arg(displayRoot, draft ? QStringLiteral(" (draft override)") : QString()));
    // The id is written without braces and in upper case; QUuid::fromString in addRule reads that
    // form back.
    co_return answer(ordered_json{{"status", "created"},
                                  {"project_id", toStd(projectId->toString(QUuid::WithoutBraces).toUpper())},
                                  {"complexity", complexity},
                                  {"root", toStd(displayRoot)},
                                  {"folders_created", created},
                                  {"template_folders", templates},
                                  {"notes_stored", notesStored}});
}

QCoro::Task<QString> ProjectTools::addRule(json input, DataStore &store)
{
    if (!input.is_object())
        input = json::object();
    // Text that is not an identifier gives the null id, the same as a missing one, so a single
    // test covers both.
    const QUuid projectId = QUuid::fromString(ToolJson::string(input, "project_id").value_or(QString()));
    if (projectId.isNull())
        co_return error(QStringLiteral("add_rule: 'project_id' must be the id returned by create_project."));
    const auto folder = sanitizeRelativeFolderPath(ToolJson::string(input, "target_folder").value_or(QString()));
    if (!folder)
        co_return error(QStringLiteral("add_rule: 'target_folder' must be a folder path relative to the project root."));
    const QString ruleTypeText = ToolJson::string(input, "rule_type").value_or(QString());
    const auto type = RuleTypes::fromWireName(ruleTypeText);
    if (!type)
        co_return error(QStringLiteral(
            "add_rule: rule_type must be one of extension, keyword, pattern, source, naming_scheme, folder_note."));
    // Brings the project's root and the number of naming schemes on this folder in one request;
    // the naming_scheme case uses the count further down.
    const auto project = co_await store.projectRootAndSchemeCount(projectId, *folder);
    if (!project || !*project)
        co_return error(QStringLiteral("add_rule: no project with that id. Use the project_id from create_project's result."));

    // "~" expanded before the disk is asked.
    const QString onDisk = joinPath(Project::rootOnDisk((*project)->rootPath), *folder);
    // exists() follows links and is false for a link whose target is gone, so the second test lets
    // such a link count as present. Anything else not on disk must be a template path the project
    // declared: a declared "Tax/{year}" passes, while "Tax/2030" is refused until the folder
    // exists.
    if (!QFileInfo::exists(onDisk) && !QFileInfo(onDisk).isSymLink()) {
        const auto declared = co_await store.declaredFolderPaths(projectId);
        if (!folder->contains(QLatin1Char('{')) || !declared || !declared->contains(*folder))
            co_return error(QStringLiteral("add_rule: '") + *folder +
                            QStringLiteral("' is not a folder of this project. Use a path from create_project exactly."));
    }

    // Required for folder_note; for the other types it is optional and saved along with the rule.
    const QString note = ToolJson::string(input, "note").value_or(QString()).trimmed();
    RuleFields fields;
    switch (*type) {
    case RuleType::extension: {
        QStringList extensions;
        for (QString e : ToolJson::strings(input, "extensions").value_or(QStringList())) {
            // Brings all spellings to one form: "PDF" and ".pdf" both become ".pdf". An empty
            // string turns into a lone "." and is dropped by the size test.
            e = e.toLower();
            if (!e.startsWith(QLatin1Char('.')))
                e.prepend(QLatin1Char('.'));
            if (e.size() > 1)
                extensions << e;
        }
        if (extensions.isEmpty())
            co_return error(QStringLiteral("add_rule: extension rules need 'extensions'."));
        fields.extensions = extensions;
        break;
    }
    case RuleType::keyword:
        fields.keyword = ToolJson::string(input, "keyword");
        if (!fields.keyword || fields.keyword->isEmpty())
            co_return error(QStringLiteral("add_rule: keyword rules need 'keyword'."));
        break;
    case RuleType::pattern:
        fields.pattern = ToolJson::string(input, "pattern");
        if (!fields.pattern || fields.pattern->isEmpty())
            co_return error(QStringLiteral("add_rule: pattern rules need 'pattern'."));
        break;
    case RuleType::source: {
        QStringList domains = ToolJson::strings(input, "source_domains").value_or(QStringList());
        // Empty names are removed before the emptiness test, so a list of nothing but empty
        // strings is refused like a missing one.
        domains.removeAll(QString());
        if (domains.isEmpty())
            co_return error(QStringLiteral("add_rule: source rules need 'source_domains'."));
        fields.sourceDomains = domains;
        break;
    }
    case RuleType::namingScheme: {
        // This test comes before the pattern is examined, so the model is not asked to repair a
        // pattern that could not be saved anyway.
        if ((*project)->schemesOnTarget != 0)
            co_return error(QStringLiteral("'") + *folder +
                            QStringLiteral("' already has a naming scheme — one per folder. Amend it in the Projects tab instead."));
        // Matches an extension token in angle brackets together with the dot right before it,
        // since a scheme describes the name without its extension. Being static, the expression is
        // built once and reused.
        static const QRegularExpression extensionToken(
            QStringLiteral(R"(\.?<[^<>\s]*(?:ext|extension|filetype|fileformat|format)[^<>\s]*>)"),
            QRegularExpression::CaseInsensitiveOption);
        QString pattern = ToolJson::string(input, "naming_pattern").value_or(QString());
        pattern.remove(extensionToken);
        // Removing the token can leave a dot or white space at the end, for instance when a space
        // stood between the dot and the token. Both are stripped from either end, and a pattern
        // that held only an extension ends up empty and is refused.
        qsizetype b = 0, e = pattern.size();
        auto dotOrBlank = [](QChar c) { return c == QLatin1Char('.') || c.isSpace(); };
        while (b < e && dotOrBlank(pattern.at(b)))
            ++b;
        while (e > b && dotOrBlank(pattern.at(e - 1)))
            --e;
        pattern = ProjectSummary::trimBlanks(pattern.mid(b, e - b));
        if (pattern.isEmpty())
            co_return error(QStringLiteral(
                "add_rule: naming_scheme rules need 'naming_pattern' with <variable> tokens (no extension)."));
        const auto description = ToolJson::string(input, "naming_description");
        if (!description || description->isEmpty())
            co_return error(QStringLiteral(
                "add_rule: naming_scheme rules need 'naming_description' — where each variable's value comes from."));
        // formatRuleLine reads a scheme from namingExamples, not from the pattern field, so the
        // pattern is stored as the first example.
        fields.namingExamples = QStringList{pattern};
        fields.namingDescription = description;
        break;
    }
    case RuleType::folderNote: {
        if (note.isEmpty())
            co_return error(QStringLiteral("add_rule: folder_note rules need 'note'."));
        // createProject already stores a note for each folder it was given, so this type goes
        // through upsertFolderNote and returns here without reaching addRule below.
        if (auto upserted = co_await store.upsertFolderNote(projectId, *folder, note); !upserted)
            co_return error(QStringLiteral("Could not update that folder's note: ") + upserted.error().description());
        Log::info(QStringLiteral("ChatEngine"), QStringLiteral("add_rule folder_note UPSERT on '%1'").arg(*folder));
        co_return answer(ordered_json{{"status", "rule_added"}, {"type", "folder_note"}, {"folder", toStd(*folder)}});
    }
    // A type that fromWireName knows but this tool does not offer gets the same message as an
    // unknown one.
    default:
        co_return error(QStringLiteral(
            "add_rule: rule_type must be one of extension, keyword, pattern, source, naming_scheme, folder_note."));
    }
    if (!note.isEmpty())
        fields.notes = note;
    if (auto added = co_await store.addRule(*type, *folder, projectId, fields); !added)
        co_return error(QStringLiteral("Could not save that rule: ") + added.error().description());
    Log::info(QStringLiteral("ChatEngine"), QStringLiteral("add_rule %1 on '%2'").arg(quimo::rawValue(*type), *folder));
    co_return answer(ordered_json{{"status", "rule_added"}, {"type", toStd(ruleTypeText)}, {"folder", toStd(*folder)}});
}

} // namespace quimo::agent
