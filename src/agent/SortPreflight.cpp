/*
 * Decides from a tool call's name and arguments, before the call runs, whether it should be
 * refused. The check picks a reader for the tool, expands the seen folders to disk paths and tests
 * the call's destination or search folder against them. It returns a JSON error to send back as
 * the call's answer, or nothing. Calls it can't read, such as one without a destination, get no
 * refusal here. The remaining functions find the command text, tell mv commands apart and name the
 * source that a move attempt counts against. No state is kept between calls.
 */
#include "SortPreflight.h"

#include "ProjectSummary.h"
#include "RuleHooks.h"
#include "SortRunState.h"

#include "core/AppPaths.h"
#include "files/StashManager.h"
#include "tools/ToolJson.h"

#include <QFileInfo>

#include <algorithm>

namespace quimo::agent::SortPreflight {

namespace {

// Compares whole path components: "/a/Docs/x" is below "/a/Docs", but "/a/Docs2" is not, because
// the prefix must end in a slash. An empty root covers nothing; without that test its prefix would
// be "/" and match every absolute path.
bool equalsOrBelow(const QString &path, const QString &root)
{
    if (root.isEmpty())
        return false;
    if (path == root)
        return true;
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    return path.startsWith(prefix);
}

// The folders seen so far as the disk knows them: the listings keep the
// service's "~/..." spelling, expanded here once for every check of a call.
QStringList seenOnDisk(const QSet<QString> &seenPaths)
{
    QStringList out;
    out.reserve(seenPaths.size());
    for (const QString &entry : seenPaths)
        out << AppPaths::expandTilde(entry);
    return out;
}

// Seeing a folder also covers everything beneath it: with "/a" listed, a move into "/a/b/c"
// passes.
bool coveredBySeen(const QString &folder, const QStringList &seen)
{
    return std::any_of(seen.begin(), seen.end(), [&](const QString &entry) { return equalsOrBelow(folder, entry); });
}

// The destination itself when it is a folder on disk, else its parent.
QString testedFolder(const QString &destination)
{
    // A destination may name either a folder or the new file. If "~/Docs/new.pdf" is not a folder
    // on disk, the folder tested is the expanded "~/Docs".
    const QString expanded = AppPaths::expandTilde(destination);
    return QFileInfo(expanded).isDir() ? expanded : parentOf(expanded);
}

// A refusal as the service reads it: one JSON object, whatever the path holds.
QString refusal(const QString &text)
{
    // Building the object with the JSON library escapes quotes and backslashes in the path, so the
    // answer stays parseable.
    return fromStd(json{{"error", toStd(text)}}.dump());
}

QString unlisted(const QString &folder, const QString &advice)
{
    // The path is joined with + and not put in through arg(), so a folder name that holds "%1" is
    // left as it is.
    return refusal(QStringLiteral("Destination directory \"") + folder +
                   QStringLiteral("\" was not present in any list_folder result this turn. ") + advice +
                   QStringLiteral(" NEVER substitute a different folder when the user named an explicit destination."));
}

// The last operand of an mv command as the command wrote it (the rule hooks'
// reading expands "~"; the refusal quotes what the service wrote).
std::optional<QString> writtenMvDestination(const QString &command)
{
    if (!RuleHooks::mvDestination(command))
        return std::nullopt;
    const auto words = RuleHooks::words(command);
    // Walks back from the end past options and stops before word 0, the command itself. For "mv -n
    // a.pdf ~/Docs/" it gives "~/Docs/", with the tilde kept.
    for (qsizetype i = words->size() - 1; i > 0; --i)
        if (!words->at(i).startsWith(QLatin1Char('-')))
            return words->at(i);
    return std::nullopt;
}

// Refuses only a move whose destination can be read and lies outside the seen folders. Everything
// else returns nothing here and is left to whatever handles the call next.
std::optional<QString> checkRunCommand(const json &args, const QStringList &seen)
{
    const auto command = ToolJson::string(args, "command");
    if (!command || !looksLikeMove(*command))
        return std::nullopt;
    const auto destination = writtenMvDestination(*command);
    if (!destination)
        return std::nullopt;
    if (coveredBySeen(testedFolder(*destination), seen))
        return std::nullopt;
    return unlisted(parentOf(*destination),
                    QStringLiteral("Either call list_folder to verify it exists before retrying mv, or call respond "
                                   "with uncertain."));
}

std::optional<QString> checkMoveFile(const json &args, const QStringList &seen)
{
    const auto destination = ToolJson::string(args, "destination");
    if (!destination || destination->isEmpty())
        return std::nullopt;
    const QString tested = testedFolder(*destination);
    // The stash is always a place to park a file: the one the user
    // configured, wherever it is.
    QString stash = StashManager::stashDirectory();
    // Trailing slashes are removed so that the stash folder itself matches as well as what lies
    // below it: "/s/Stash" would not equal "/s/Stash/". The size test keeps a lone "/" whole.
    while (stash.size() > 1 && stash.endsWith(QLatin1Char('/')))
        stash.chop(1);
    if (equalsOrBelow(tested, stash) || coveredBySeen(tested, seen))
        return std::nullopt;
    return unlisted(parentOf(*destination),
                    QStringLiteral("Use list_folder to verify it exists before retrying move_file, or call respond "
                                   "with uncertain."));
}

std::optional<QString> checkFind(const json &args, const QStringList &seen)
{
    const auto pattern = ToolJson::string(args, "pattern");
    if (!pattern || !pattern->contains(QLatin1Char('/')))
        return std::nullopt;
    QString folder = pattern->left(pattern->lastIndexOf(QLatin1Char('/')));
    while (folder.endsWith(QLatin1String("/*")) || folder.endsWith(QLatin1String("/**")))
        folder = folder.left(folder.lastIndexOf(QLatin1Char('/')));
    if (folder.isEmpty())
        return std::nullopt;
    // This needs an exact match, unlike the move checks. A listing of "~/Docs" doesn't show what
    // its subfolders hold, so a search in "~/Docs/Old" is still allowed.
    if (seen.contains(AppPaths::expandTilde(folder)))
        return refusal(QStringLiteral("You already listed \"") + folder +
                       QStringLiteral("\" earlier this turn — the listing is in the conversation above. Parse that "
                                      "listing instead of re-searching. If you need to look elsewhere, choose a "
                                      "different folder."));
    return std::nullopt;
}

} // namespace

// A plain text test that also catches a move later in a line, as in "cd ~/a && mv x y". The blank
// after "mv" keeps "mvn install" out.
bool looksLikeMove(const QString &command)
{
    const QString trimmed = ProjectSummary::trimBlanks(command);
    return trimmed.startsWith(QLatin1String("mv ")) || trimmed.contains(QLatin1String(" mv "));
}

std::optional<QString> check(const QString &toolName, const json &args, const QSet<QString> &seenPaths, int turn)
{
    // Nothing is refused in round 0.
    if (turn == 0)
        return std::nullopt;
    if (toolName == QLatin1String("run_command"))
        return checkRunCommand(args, seenOnDisk(seenPaths));
    if (toolName == QLatin1String("move_file"))
        return checkMoveFile(args, seenOnDisk(seenPaths));
    if (toolName == QLatin1String("find_files_or_folders") || toolName == QLatin1String("find_files"))
        return checkFind(args, seenOnDisk(seenPaths));
    return std::nullopt;
}

QString commandOf(const json &args)
{
    return ToolJson::string(args, "command").value_or(ToolJson::string(args, "cmd").value_or(QString()));
}

json normalisedCommandInput(const json &args)
{
    // An input that already has a readable "command" is returned untouched, even if it holds "cmd"
    // too. Only a lone "cmd" is renamed, and the other keys are kept.
    if (!args.is_object() || ToolJson::string(args, "command") || !ToolJson::string(args, "cmd"))
        return args;
    json out = args;
    out["command"] = out["cmd"];
    out.erase("cmd");
    return out;
}

// Stricter than looksLikeMove, since only the first word after splitting counts. "cd a && mv x y"
// is a move for the checks above but not here. A command that can't be split is not a move.
bool isMoveCommand(const json &args, const CommandReader &reader)
{
    const auto words = reader.tokenizeForArgv(commandOf(args));
    return words && !words->isEmpty() && words->first() == QLatin1String("mv");
}

namespace {

// The source a move names, as the service wrote it.
std::optional<QString> writtenMoveSource(const QString &toolName, const json &args)
{
    if (toolName == QLatin1String("move_file"))
        return ToolJson::string(args, "source");
    if (toolName != QLatin1String("run_command"))
        return std::nullopt;
    // Only "command" is read, so an input that uses "cmd" has to go through normalisedCommandInput
    // first to be counted.
    const auto command = ToolJson::string(args, "command");
    if (!command || !looksLikeMove(*command))
        return std::nullopt;
    const QStringList sources = RuleHooks::mvSources(*command);
    if (sources.isEmpty())
        return std::nullopt;
    // A move of several files counts against the first alone: "mv a b Docs" gives "a".
    return sources.first();
}

} // namespace

std::optional<QString> moveSourceForCounting(const QString &toolName, const json &args)
{
    // Expanding the tilde makes "~/a.pdf" and its full spelling count as one source.
    const auto written = writtenMoveSource(toolName, args);
    return written ? std::optional(AppPaths::expandTilde(*written)) : std::nullopt;
}

} // namespace quimo::agent::SortPreflight
