#include "RuleHooks.h"

#include "ProjectSummary.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "tools/ToolExecutor.h"

#include <QFileInfo>

namespace quimo::agent::RuleHooks {
namespace {

using ProjectSummary::tildeHome;
using ProjectSummary::trimBlanks;

QStringList mvOperands(const QString &command)
{
    const auto tokens = words(command);
    if (!tokens || tokens->isEmpty() || tokens->front() != QLatin1String("mv"))
        return {};
    QStringList operands;
    for (qsizetype i = 1; i < tokens->size(); ++i)
        if (!tokens->at(i).startsWith(QLatin1Char('-')))
            operands << tokens->at(i);
    return operands.size() >= 2 ? operands : QStringList();
}

QString stripSlashes(QString text)
{
    while (text.startsWith(QLatin1Char('/')))
        text.remove(0, 1);
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString expandHomePrefixes(const QString &text)
{
    QString out = text;
    return out.replace(QStringLiteral("~/"), AppPaths::home() + QLatin1Char('/'));
}

// A written destination when it is absolute: a leading "~/" expanded (a
// "~" anywhere else is part of a name), without leading or trailing "/".
std::optional<QString> destinationKey(const QString &destination)
{
    if (!destination.startsWith(QStringLiteral("~/")) && !destination.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return stripSlashes(AppPaths::expandTilde(destination));
}

QString namingInterception(const RuleSnapshot &rule, const QString &source, const QString &folderPath,
                           const QString &projectRoot);

// The rules of every project whose root the text names, each project once
// per run.
std::optional<QString> rulesContextForText(const QString &text, const std::vector<ProjectSnapshot> &projects,
                                           RuleHookState &state)
{
    if (projects.empty())
        return std::nullopt;
    QStringList blocks;
    for (const ProjectSnapshot &project : projects) {
        const QString root = stripSlashes(project.rootOnDisk());
        if (project.rules.empty() || !text.contains(root) || state.rulesShownForProjects.contains(projectKey(project)))
            continue;
        state.rulesShownForProjects.insert(projectKey(project));
        blocks << QStringLiteral("[ROUTING RULES for \"") + project.name + QStringLiteral("\":\n") +
                      formatRulesForModel(project) + QLatin1Char(']');
    }
    if (blocks.isEmpty())
        return std::nullopt;
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace

QString projectKey(const ProjectSnapshot &project)
{
    return project.id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QStringList> words(const QString &command)
{
    // The words exactly as the command tool will run them: a hook that read
    // the command another way could approve one destination while the move
    // goes to another.
    return ToolExecutor::tokenizeForArgv(command);
}

QStringList mvSources(const QString &command)
{
    QStringList operands = mvOperands(command);
    if (!operands.isEmpty())
        operands.removeLast();
    return operands;
}

std::optional<QString> mvDestination(const QString &command)
{
    const QStringList operands = mvOperands(command);
    if (operands.isEmpty())
        return std::nullopt;
    const QString last = operands.last();
    if (!last.startsWith(QStringLiteral("~/")) && !last.startsWith(QLatin1Char('/')))
        return std::nullopt;
    return last.startsWith(QStringLiteral("~/")) ? AppPaths::home() + last.mid(1) : last;
}

QString formatRulesForModel(const ProjectSnapshot &project)
{
    const auto permitted = project.permittedForModel();
    if (!permitted)
        return QString();
    const QString notes = trimBlanks(permitted->projectNotes);
    QStringList lines;
    lines << QStringLiteral("PROJECT \"") + permitted->name + QLatin1Char('"') +
                 (notes.isEmpty() ? QString() : QStringLiteral(" — \"") + notes + QLatin1Char('"'));
    int shown = 0;
    for (const RuleSnapshot &rule : permitted->rules)
        if (rule.type != RuleType::chronological &&
            (ProjectSummary::formatRuleLine(rule) || !trimBlanks(rule.notes.value_or(QString())).isEmpty()))
            ++shown;
    lines << QString::number(shown) + QStringLiteral(" routing rules:") << QString();

    QStringList order;
    for (const RuleSnapshot &rule : permitted->rules)
        if (!order.contains(rule.targetFolder))
            order << rule.targetFolder;
    for (const QString &folder : order) {
        QStringList ruleLines;
        bool notesShown = false;
        const RuleSnapshot *chronological = nullptr;
        for (const RuleSnapshot &rule : permitted->rules) {
            if (rule.targetFolder != folder)
                continue;
            if (rule.type == RuleType::chronological && !chronological)
                chronological = &rule;
            if (const auto line = ProjectSummary::formatRuleLine(rule))
                ruleLines << *line;
            const QString ruleNotes = trimBlanks(rule.notes.value_or(QString()));
            if (!ruleNotes.isEmpty() && !notesShown) {
                ruleLines << QStringLiteral("    (") + ruleNotes + QLatin1Char(')');
                notesShown = true;
            }
        }
        if (chronological) {
            lines << QStringLiteral("→ ") + folder + QStringLiteral("/ [CHRONOLOGICAL: date format ") +
                         chronological->namingDescription.value_or(QStringLiteral("YYYY-MM-DD")) + QLatin1Char(']');
            lines << QStringLiteral(
                "    Auto-create date subfolders. Date priority: filename date > metadata date > today.");
            lines << ruleLines;
        } else if (!ruleLines.isEmpty()) {
            lines << QStringLiteral("→ ") + folder + QLatin1Char('/') << ruleLines;
        }
    }
    lines << QString()
          << QStringLiteral("Re-issue your mv targeting the correct subfolder within ") + tildeHome(permitted->rootPath) +
                 QStringLiteral("/.");
    return lines.join(QLatin1Char('\n'));
}

std::optional<Move> mvMove(const QString &command)
{
    const QStringList operands = mvOperands(command);
    if (operands.isEmpty())
        return std::nullopt;
    return Move{operands.first(operands.size() - 1), operands.last()};
}

std::optional<QString> interceptMvToProjectRoot(const QString &command, const std::vector<ProjectSnapshot> &projects,
                                                RuleHookState &state)
{
    const auto move = mvMove(command);
    return move ? interceptMoveToProjectRoot(*move, projects, state) : std::nullopt;
}

std::optional<QString> interceptMvToNamingFolder(const QString &command, const std::vector<ProjectSnapshot> &projects,
                                                 RuleHookState &state)
{
    const auto move = mvMove(command);
    return move ? interceptMoveToNamingFolder(*move, projects, state) : std::nullopt;
}

std::optional<QString> interceptMoveToProjectRoot(const Move &move, const std::vector<ProjectSnapshot> &projects,
                                                  RuleHookState &state)
{
    const auto key = projects.empty() ? std::nullopt : destinationKey(move.destination);
    if (!key)
        return std::nullopt;
    for (const ProjectSnapshot &project : projects) {
        if (project.rules.empty() || stripSlashes(project.rootOnDisk()) != *key)
            continue;
        if (state.rulesShownForProjects.contains(projectKey(project)))
            return std::nullopt;
        state.rulesShownForProjects.insert(projectKey(project));
        return formatRulesForModel(project);
    }
    return std::nullopt;
}

std::optional<NamingRuleAt> namingRuleAt(const QString &folder, const std::vector<ProjectSnapshot> &projects)
{
    const auto key = projects.empty() ? std::nullopt : destinationKey(folder);
    if (!key)
        return std::nullopt;
    for (const ProjectSnapshot &project : projects) {
        const QString root = stripSlashes(project.rootOnDisk());
        if (!key->startsWith(root + QLatin1Char('/')))
            continue;
        QStringList pieces = key->mid(root.size() + 1).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        while (!pieces.isEmpty()) {
            const QString relative = pieces.join(QLatin1Char('/'));
            for (const RuleSnapshot &rule : project.rules)
                if (rule.type == RuleType::namingScheme && rule.targetFolder == relative)
                    return NamingRuleAt{project, rule, relative};
            pieces.removeLast();
        }
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<QString> interceptMoveToNamingFolder(const Move &move, const std::vector<ProjectSnapshot> &projects,
                                                   RuleHookState &state)
{
    // The destination may name the file itself: its folder is what rules.
    QString folder = move.destination;
    while (folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    if (folder.mid(folder.lastIndexOf(QLatin1Char('/')) + 1).contains(QLatin1Char('.')))
        folder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    const auto found = namingRuleAt(folder, projects);
    if (!found)
        return std::nullopt;
    const QString shownKey = projectKey(found->project) + QLatin1Char(':') + found->folder;
    if (state.namingRulesShownForFolders.contains(shownKey))
        return std::nullopt;
    state.namingRulesShownForFolders.insert(shownKey);
    Log::info(QStringLiteral("ChatEngine"), QStringLiteral("naming intercept FIRED at \"%1\" in project \"%2\" — returning pattern")
                                                .arg(found->folder, found->project.name));
    return namingInterception(found->rule, move.sources.value(0), found->folder, found->project.rootPath);
}

QString formatNamingInterception(const RuleSnapshot &rule, const QString &command, const QString &folderPath,
                                 const QString &projectRoot)
{
    return namingInterception(rule, mvSources(command).value(0), folderPath, projectRoot);
}

namespace {

QString namingInterception(const RuleSnapshot &rule, const QString &source, const QString &folderPath,
                           const QString &projectRoot)
{
    const QString name = source.isEmpty() ? QStringLiteral("your_source_file") : QFileInfo(source).fileName();
    const QString suffix = QFileInfo(name).suffix();
    const QString extension = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
    const QString destination = tildeHome(projectRoot) + QLatin1Char('/') + folderPath;

    QStringList schemes;
    for (const auto &[example, description] : ProjectSummary::schemeSlots(rule)) {
        if (!example.isEmpty() && !description.isEmpty())
            schemes << QStringLiteral("- `") + example + QStringLiteral("` — ") + description;
        else if (!example.isEmpty())
            schemes << QStringLiteral("- `") + example + QLatin1Char('`');
        else
            schemes << QStringLiteral("- ") + description;
    }
    QStringList lines;
    lines << QStringLiteral("This folder has a naming scheme. Rename the file to match it BEFORE moving — but ONLY IF "
                            "THE SCHEME CLEARLY APPLIES to this file's type and contents. If it doesn't clearly apply, "
                            "re-issue the mv with the original filename unchanged.")
          << QString()
          << (schemes.size() < 2 ? QStringLiteral("Target naming scheme:")
                                 : QStringLiteral("Target naming schemes — pick the one that clearly fits this file's type:"))
          << schemes << QString() << QStringLiteral("Your file: ") + name
          << QStringLiteral("Destination folder: ") + destination + QLatin1Char('/') << QString()
          << QStringLiteral("Decide:") << QStringLiteral("• Scheme clearly applies → rename to match, then re-issue:")
          << QStringLiteral("  mv \"") + source + QStringLiteral("\" \"") + destination +
                 QStringLiteral("/<your_renamed_file>") + extension + QLatin1Char('"')
          << QStringLiteral("• Scheme doesn't clearly apply → keep the original name, re-issue:")
          << QStringLiteral("  mv \"") + source + QStringLiteral("\" \"") + destination + QLatin1Char('/') + name +
                 QLatin1Char('"');
    return lines.join(QLatin1Char('\n'));
}

} // namespace

std::optional<QString> rulesContextForCommand(const QString &command, const std::vector<ProjectSnapshot> &projects,
                                              RuleHookState &state)
{
    return rulesContextForText(expandHomePrefixes(command), projects, state);
}

std::optional<QString> rulesContextForPaths(const QStringList &paths, const std::vector<ProjectSnapshot> &projects,
                                            RuleHookState &state)
{
    QStringList expanded;
    for (const QString &path : paths)
        expanded << AppPaths::expandTilde(path);
    return rulesContextForText(expanded.join(QLatin1Char(' ')), projects, state);
}

} // namespace quimo::agent::RuleHooks
