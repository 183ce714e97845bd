#include "ProjectBuilderSave.h"

#include "ProjectBuilderDocuments.h"
#include "ProjectBuilderTemplateClassification.h"

#include "core/AppPaths.h"
#include "core/FileName.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/SelfWrites.h"
#include "files/CanonicalPath.h"
#include "files/FolderMaker.h"
#include "model/GraphemeText.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/PathText.h"

#include <QFile>
#include <QTimeZone>
#include <QRegularExpression>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace quimo::builderui::ProjectBuilderSave {

namespace {

QString quoted(const QString &text)
{
    return QStringLiteral("\u201c") + text + QStringLiteral("\u201d");
}

// A name the plan would give a folder: why it may not be one, or nothing.
std::optional<QString> nameProblem(const QString &name)
{
    if (const auto why = FileName::refusal(name))
        return QStringLiteral("The plan names a folder Quimo won’t make: ") + quoted(NameDisplay::text(name)) +
               QStringLiteral(". ") + *why + QStringLiteral(" Ask for a revision.");
    return std::nullopt;
}

// A folder path of the plan, relative to the root: the reason it is refused,
// or nothing.
std::optional<QString> folderProblem(const QString &path)
{
    const auto outside = [&] {
        return QStringLiteral("The plan names a folder outside its project: ") + quoted(NameDisplay::text(path)) +
               QStringLiteral(". Ask for a revision.");
    };
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('~')))
        return outside();
    const QStringList segments = ProjectBuilderTemplateClassifier::segments(path);
    for (const QString &segment : segments)
        if (segment == u".." || segment == u"." || segment.contains(QChar(0)))
            return outside();
    for (const QString &segment : segments)
        if (auto problem = nameProblem(segment))
            return problem;
    return std::nullopt;
}

bool hasPlaceholder(const QString &path)
{
    const QStringList parts = ProjectBuilderTemplateClassifier::segments(path);
    return std::any_of(parts.cbegin(), parts.cend(),
                       [](const QString &s) { return !ProjectBuilderTemplateClassifier::tokenName(s).isEmpty(); });
}

QString stringMember(const JSONValue &object, const char *key)
{
    const QString *text = object.stringAt(QLatin1String(key));
    return text ? *text : QString();
}

QStringList stringsMember(const JSONValue &object, const char *key)
{
    QStringList out;
    if (const JSONValue *list = object.find(QLatin1String(key)); list && list->isArray())
        for (const JSONValue &element : *list->asArray())
            if (element.isString() && !element.asString()->trimmed().isEmpty())
                out << element.asString()->trimmed();
    return out;
}

std::optional<Instant> dateMember(const JSONValue &object, const char *key)
{
    const QString text = stringMember(object, key).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QDateTime when = QDateTime::fromString(text, Qt::ISODate);
    if (!when.isValid())
        when = QDate::fromString(text, Qt::ISODate).startOfDay(QTimeZone::utc());
    if (!when.isValid())
        return std::nullopt;
    return Instant::fromDateTime(when);
}

// "10 MB", ">10MB", "<500 KB": a lower bound unless it says "<".
std::optional<std::pair<bool, qint64>> sizeThreshold(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*([<>]=?)?\s*(\d+(?:\.\d+)?)\s*(b|kb|mb|gb|tb)?\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    const auto match = form.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const QString unit = match.captured(3).toLower();
    const double scale = unit == u"kb" ? 1e3 : unit == u"mb" ? 1e6 : unit == u"gb" ? 1e9 : unit == u"tb" ? 1e12 : 1;
    const double bytes = match.captured(2).toDouble() * scale;
    if (bytes > 9e18)
        return std::nullopt;
    return std::pair{match.captured(1).startsWith(QLatin1Char('<')), qint64(bytes)};
}

// One rule object of the plan as a stored rule; nothing while its value is
// still missing.
std::optional<NewFolderRule> ruleOf(const JSONValue &rule, const QString &folder)
{
    NewFolderRule out;
    out.targetFolder = folder;
    const QString type = stringMember(rule, "rule_type");
    if (type == u"extension") {
        out.type = RuleType::extension;
        QStringList extensions;
        for (QString e : stringsMember(rule, "extensions"))
            extensions << (e.startsWith(QLatin1Char('.')) ? e.mid(1) : e);
        if (extensions.isEmpty())
            return std::nullopt;
        out.fields.extensions = extensions;
    } else if (type == u"keyword") {
        out.type = RuleType::keyword;
        const QString keyword = stringMember(rule, "keyword").trimmed();
        if (keyword.isEmpty())
            return std::nullopt;
        out.fields.keyword = keyword;
    } else if (type == u"source") {
        out.type = RuleType::source;
        const QStringList domains = stringsMember(rule, "source_domains");
        if (domains.isEmpty())
            return std::nullopt;
        out.fields.sourceDomains = domains;
    } else if (type == u"namingScheme") {
        out.type = RuleType::namingScheme;
        const QString scheme = stringMember(rule, "scheme").trimmed();
        if (scheme.isEmpty())
            return std::nullopt;
        out.fields.namingDescription = scheme;
    } else if (type == u"pattern") {
        out.type = RuleType::pattern;
        const QString pattern = stringMember(rule, "pattern").trimmed();
        if (pattern.isEmpty())
            return std::nullopt;
        out.fields.pattern = pattern;
    } else if (type == u"dateRange") {
        out.type = RuleType::dateRange;
        out.fields.startDate = dateMember(rule, "start");
        out.fields.endDate = dateMember(rule, "end");
        if (!out.fields.startDate && !out.fields.endDate)
            return std::nullopt;
    } else if (type == u"sizeThreshold") {
        out.type = RuleType::sizeThreshold;
        const auto threshold = sizeThreshold(stringMember(rule, "threshold"));
        if (!threshold)
            return std::nullopt;
        (threshold->first ? out.fields.maxSizeBytes : out.fields.minSizeBytes) = threshold->second;
    } else {
        return std::nullopt;
    }
    return out;
}

// The rules of one folder: its description as the folder's note, then its
// rules, each kind up to the number a folder may hold.
void addFolderRules(const JSONValue &folder, const QString &path, std::vector<NewFolderRule> &rules)
{
    QString note = stringMember(folder, "description");
    if (!folder.stringAt(QStringLiteral("description")))
        note = stringMember(folder, "notes");
    if (!note.trimmed().isEmpty()) {
        NewFolderRule rule;
        rule.type = RuleType::folderNote;
        rule.targetFolder = path;
        rule.fields.notes = note.trimmed();
        rules.push_back(rule);
    }
    QHash<RuleType, int> perKind;
    if (const JSONValue *list = folder.find(QStringLiteral("rules")); list && list->isArray())
        for (const JSONValue &element : *list->asArray())
            if (auto rule = ruleOf(element, path); rule && ++perKind[rule->type] <= RuleTypes::limitPerFolder(rule->type))
                rules.push_back(std::move(*rule));
}

QString cut(const QString &text, qsizetype count)
{
    return GraphemeText::prefix(text, count);
}

} // namespace

std::optional<QString> rootProblem(const QString &rootText, const ProjectBuilderSaveContext &context)
{
    const QString shown = quoted(rootText);
    if (CanonicalPath::hasDotDotComponent(rootText))
        return QStringLiteral("The project folder ") + shown + QStringLiteral(" climbs out with \u201c..\u201d. Ask for another folder.");
    const QString expanded = AppPaths::expandTilde(rootText);
    if (!expanded.startsWith(QLatin1Char('/')))
        return QStringLiteral("The project folder ") + shown + QStringLiteral(" is not a full path. Ask for another folder.");
    const auto canonical = CanonicalPath::canonicalize(expanded);
    const auto home = CanonicalPath::canonicalize(context.home);
    if (!canonical || !home || *canonical == *home || !CanonicalPath::isWithin(*canonical, *home))
        return QStringLiteral("The project folder ") + shown + QStringLiteral(" is not inside your home folder. Ask for another folder.");
    if (!CanonicalPath::isInside(*canonical, context.approvedRoots))
        return QStringLiteral("The project folder ") + shown +
               QStringLiteral(" is not in a folder you let Quimo use. Add it in Settings, or ask for another folder.");
    return std::nullopt;
}

namespace {

QString projectNameOf(const ProjectBuilderDraft &draft)
{
    return draft.projectName.isEmpty() ? QStringLiteral("Untitled Project") : draft.projectName;
}

} // namespace

std::expected<QString, QString> target(const ProjectBuilderDraft &draft, const ProjectBuilderSaveContext &context)
{
    if (!draft.draft)
        return std::unexpected(QStringLiteral("Nothing to save \u2014 back up a step."));
    const QString rootText = draft.rootPath.isEmpty()
                                 ? ProjectBuilderDocuments::defaultProjectRootPath(projectNameOf(draft), context.home)
                                 : draft.rootPath;
    if (const auto problem = rootProblem(rootText, context))
        return std::unexpected(*problem);
    if (const auto problem = nameProblem(PathText::lastComponent(rootText)))
        return std::unexpected(*problem);
    for (const JSONValue &folder : ProjectBuilderDocuments::array(draft.draft, QStringLiteral("folders")))
        if (const QString *path = folder.stringAt(QStringLiteral("path")))
            if (const auto problem = folderProblem(*path); problem && !ProjectBuilderTemplateClassifier::segments(*path).isEmpty())
                return std::unexpected(*problem);
    return *CanonicalPath::canonicalize(AppPaths::expandTilde(rootText));
}

std::expected<ProjectBuilderSavePlan, QString> plan(const ProjectBuilderDraft &draft, const ProjectBuilderSaveContext &context)
{
    if (!draft.draft)
        return std::unexpected(QStringLiteral("Nothing to save \u2014 back up a step."));
    const auto structure = draft.draft->jsonString(true);
    if (!structure)
        return std::unexpected(ProjectBuilderDocuments::genericError());
    const auto root = target(draft, context);
    if (!root)
        return std::unexpected(root.error());

    ProjectBuilderSavePlan out;
    const QString name = projectNameOf(draft);
    out.rootPath = *root;
    out.projectName = cut(GraphemeText::trimmed(name), 25);
    out.color = ProjectBuilderDocuments::deterministicProjectColor(name);
    out.projectNotes = cut(ProjectBuilderDocuments::text(draft.draft, QStringLiteral("project_notes")), 100);
    out.templateName = cut(GraphemeText::trimmed(name + QStringLiteral(" template")), 60);
    out.summary = cut(draft.instantiationSummary, 200);
    out.kind = draft.templateKindRaw == u"per_placeholder" ? TemplateKind::perPlaceholder
               : draft.templateKindRaw == u"hybrid"        ? TemplateKind::hybrid
                                                           : TemplateKind::static_;
    out.structureJson = *structure;

    out.folders << out.rootPath;
    QStringList relative;
    for (const JSONValue &folder : ProjectBuilderDocuments::array(draft.draft, QStringLiteral("folders"))) {
        const QString *path = folder.stringAt(QStringLiteral("path"));
        if (!path || ProjectBuilderTemplateClassifier::segments(*path).isEmpty())
            continue;
        const QString clean = ProjectBuilderTemplateClassifier::segments(*path).join(QLatin1Char('/'));
        addFolderRules(folder, clean, out.rules);
        if (!hasPlaceholder(clean))
            relative << clean;
    }
    relative.removeDuplicates();
    // Parents first: a sorted list puts "A" before "A/x".
    std::sort(relative.begin(), relative.end());
    for (const QString &path : relative)
        out.folders << out.rootPath + QLatin1Char('/') + path;
    return out;
}

QStringList removeEmptyFolders(const QStringList &folders)
{
    QStringList kept;
    for (auto it = folders.crbegin(); it != folders.crend(); ++it) {
        const QString parent = it->section(QLatin1Char('/'), 0, -2);
        const QByteArray name = QFile::encodeName(it->section(QLatin1Char('/'), -1));
        auto dir = FileOps::openDirectoryNoLinks(AT_FDCWD, parent.isEmpty() ? QStringLiteral("/") : parent);
        // AT_REMOVEDIR removes an empty folder only: anything put there meanwhile keeps it.
        if (!dir || ::unlinkat(dir->get(), name.constData(), AT_REMOVEDIR) != 0)
            kept << *it;
    }
    return kept;
}

QCoro::Task<std::expected<ProjectWithTemplateIds, QString>> run(ProjectBuilderSavePlan plan, QStringList approvedRoots,
                                                                std::shared_ptr<ModelContainer> container)
{
    // Folders first, each through the access gate; only those this save
    // made are ever taken back.
    QStringList made;
    auto takeBack = [&made](const QString &why) {
        const QStringList kept = removeEmptyFolders(made);
        Log::error(QStringLiteral("ProjectBuilder"), QStringLiteral("save failed (%1); %2 made folders removed, %3 kept")
                                                         .arg(why)
                                                         .arg(made.size() - kept.size())
                                                         .arg(kept.size()));
    };
    // The root's missing parents are made one by one, so that each is known.
    QStringList chain;
    for (QString path = plan.rootPath; path.size() > 1; path = path.section(QLatin1Char('/'), 0, -2))
        chain.prepend(path);
    chain += plan.folders.mid(1);
    bool reachedRoots = false;
    for (const QString &folder : chain) {
        SelfWrites::expect(folder);
        const auto result = FolderMaker::make(folder, approvedRoots, true);
        if (!result) {
            SelfWrites::forget(folder);
            // Above the approved folders nothing may be made; that is no failure yet.
            if (!reachedRoots && folder != plan.rootPath && result.error().code == EACCES)
                continue;
            takeBack(result.error().message);
            co_return std::unexpected(result.error().code == EACCES
                                          ? QStringLiteral("Quimo can't make a folder there. Ask for another folder.")
                                          : QStringLiteral("Quimo couldn't make the folder ") + quoted(folder) +
                                                QStringLiteral(". Nothing was saved."));
        }
        reachedRoots = true;
        if (result->created)
            made << folder;
        else
            SelfWrites::forget(folder);
    }

    DataStore store(std::move(container));
    auto stored = co_await store.createProjectWithTemplateAndRules(plan.projectName, plan.color, plan.rootPath, plan.projectNotes,
                                                                   plan.templateName, plan.summary, plan.kind, plan.structureJson,
                                                                   plan.rules);
    if (!stored) {
        takeBack(stored.error().description());
        co_return std::unexpected(ProjectBuilderDocuments::genericError());
    }
    Log::info(QStringLiteral("ProjectBuilder"), QStringLiteral("saved '%1': %2 folders made, %3 rules")
                                                    .arg(plan.projectName)
                                                    .arg(made.size())
                                                    .arg(plan.rules.size()));
    co_return *stored;
}

} // namespace quimo::builderui::ProjectBuilderSave
