#include "CallGuards.h"

#include "agent/RuleHooks.h"
#include "core/AppPaths.h"
#include "files/StashManager.h"

#include <QFileInfo>

namespace quimo::chat::CallGuards {
namespace {

std::optional<QString> stringArg(const json &args, const char *key)
{
    if (!args.is_object())
        return std::nullopt;
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

QString expand(const QString &path)
{
    return AppPaths::expandTilde(path);
}

// The path less its last component; a trailing "/" is not a component.
QString withoutLastComponent(const QString &path)
{
    QString p = path;
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : p.left(slash);
}

bool isExistingFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

// The folder a move lands in: the destination when it is a folder already,
// else its parent.
QString checkedFolder(const QString &destination)
{
    const QString expanded = expand(destination);
    return isExistingFolder(expanded) ? expanded : expand(withoutLastComponent(destination));
}

bool isAtOrBelow(const QString &folder, const QString &root)
{
    return folder == root || folder.startsWith(root + QLatin1Char('/'));
}

bool listedCovers(const agent::ChatTurnState &state, const QString &folder)
{
    for (const QString &seen : state.seenListedPaths)
        if (isAtOrBelow(folder, expand(seen)))
            return true;
    return false;
}

bool isMvCommand(const QString &command)
{
    const QString trimmed = command.trimmed();
    return trimmed.startsWith(QStringLiteral("mv ")) || trimmed.contains(QStringLiteral(" mv "));
}

QString notListedError(const QString &folder, const QString &advice)
{
    json error = {{"error", toStd(QStringLiteral("Destination directory \"") + folder
                                  + QStringLiteral("\" was not present in any list_folder result this turn. ") + advice
                                  + QStringLiteral(" NEVER substitute a different folder when the user named an explicit destination."))}};
    return fromStd(error.dump());
}

} // namespace

std::optional<QString> breakerKey(const QString &name, const json &args)
{
    json rest = args.is_object() ? args : json::object();
    rest.erase("status");
    try {
        // Keys are sorted by the object itself; equal values give equal text.
        return name + QLatin1Char('|') + fromStd(rest.dump(-1, ' ', false, json::error_handler_t::strict));
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

std::optional<QString> mvSourceForCounting(const QString &toolName, const json &args)
{
    if (toolName == QStringLiteral("move_file")) {
        const auto source = stringArg(args, "source");
        return source ? std::optional(expand(*source)) : std::nullopt;
    }
    if (toolName == QStringLiteral("run_command")) {
        const auto command = stringArg(args, "command");
        if (!command || !isMvCommand(*command))
            return std::nullopt;
        const QStringList sources = extractMvSources(*command);
        return sources.isEmpty() ? std::nullopt : std::optional(expand(sources.first()));
    }
    return std::nullopt;
}

QStringList extractMvSources(const QString &command)
{
    return agent::RuleHooks::mvSources(command);
}

std::optional<QString> extractMvDestination(const QString &command)
{
    // The rule hooks read the same operands but expand the destination; the
    // checks quote it as the command wrote it.
    if (!agent::RuleHooks::mvDestination(command))
        return std::nullopt;
    const auto words = agent::RuleHooks::words(command);
    for (qsizetype i = words->size() - 1; i > 0; --i)
        if (!words->at(i).startsWith(QLatin1Char('-')))
            return words->at(i);
    return std::nullopt;
}

std::optional<QString> preflightCheck(const QString &toolName, const json &args, const agent::ChatTurnState &state,
                                      int turnIndex)
{
    if (turnIndex == 0)
        return std::nullopt;
    if (toolName == QStringLiteral("run_command"))
        return preflightCheckRunCommand(args, state);
    if (toolName == QStringLiteral("move_file"))
        return preflightCheckMoveFile(args, state);
    if (toolName == QStringLiteral("find_files") || toolName == QStringLiteral("find_files_or_folders"))
        return preflightCheckFindFiles(args, state);
    return std::nullopt;
}

std::optional<QString> preflightCheckRunCommand(const json &args, const agent::ChatTurnState &state)
{
    const auto command = stringArg(args, "command");
    if (!command || !isMvCommand(*command))
        return std::nullopt;
    const auto destination = extractMvDestination(*command);
    if (!destination)
        return std::nullopt;
    if (listedCovers(state, checkedFolder(*destination)))
        return std::nullopt;
    return notListedError(withoutLastComponent(*destination),
                          QStringLiteral("Either call list_folder to verify it exists before retrying mv, or call respond with uncertain."));
}

std::optional<QString> preflightCheckMoveFile(const json &args, const agent::ChatTurnState &state)
{
    const auto destination = stringArg(args, "destination");
    if (!destination || destination->isEmpty())
        return std::nullopt;
    const QString folder = checkedFolder(*destination);
    // The stash is always a valid place to park a file: the one the user
    // configured, wherever it is.
    QString stash = expand(StashManager::stashDirectory());
    while (stash.size() > 1 && stash.endsWith(QLatin1Char('/')))
        stash.chop(1);
    if (!stash.isEmpty() && isAtOrBelow(folder, stash))
        return std::nullopt;
    if (listedCovers(state, folder))
        return std::nullopt;
    return notListedError(withoutLastComponent(*destination),
                          QStringLiteral("Use list_folder to verify it exists before retrying move_file, or call respond with uncertain."));
}

std::optional<QString> preflightCheckFindFiles(const json &args, const agent::ChatTurnState &state)
{
    const auto pattern = stringArg(args, "pattern");
    if (!pattern || !pattern->contains(QLatin1Char('/')))
        return std::nullopt;
    QString folder = pattern->left(pattern->lastIndexOf(QLatin1Char('/')));
    while (folder.endsWith(QStringLiteral("/*")) || folder.endsWith(QStringLiteral("/**"))) {
        const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
        folder = folder.left(slash);
        if (!folder.contains(QLatin1Char('/'))) {
            folder.clear();
            break;
        }
    }
    if (folder.isEmpty())
        return std::nullopt;
    const QString expanded = expand(folder);
    for (const QString &seen : state.seenListedPaths)
        if (expand(seen) == expanded) {
            json error = {{"error", toStd(QStringLiteral("You already listed \"") + folder
                                          + QStringLiteral("\" earlier this turn — the listing is in the conversation above. Parse that listing instead of re-searching. If you need to look elsewhere, choose a different folder."))}};
            return fromStd(error.dump());
        }
    return std::nullopt;
}

QString invalidArgumentsText()
{
    return QStringLiteral(R"({"error": "Tool call had invalid JSON arguments. Re-emit with valid JSON or call respond with what you have."})");
}

QString mvRetryText()
{
    return QStringLiteral(R"({"error": "mv has been attempted on this source path 2 times already and not succeeded. Different shell-syntax variations will not fix this — the issue is either the source path is wrong or the destination is wrong. STOP retrying mv. Either use list_folder to verify the actual paths, switch to move_file (which takes structured source/destination arguments and handles paths with spaces correctly), or call respond with uncertain to leave the file in place."})");
}

QString breakerBlockedText(bool chatTurn)
{
    return chatTurn
               ? QStringLiteral(R"({"error":"This exact call failed twice. Do not retry this item unchanged. Continue independent remaining work and report this barrier."})")
               : QStringLiteral(R"({"error": "This exact call has failed twice. Do not retry it. Respond now with what you already have — if part of the task is impossible, say which part."})");
}

QString breakerNote(bool chatTurn, const QString &toolName)
{
    if (chatTurn)
        return QStringLiteral("[TOOL FAILURE BREAKER] Stop retrying that failed item unchanged. Continue independent remaining requested work; report unresolved items honestly.");
    return QStringLiteral("[TOOL FAILURE BREAKER] The call ") + toolName
           + QStringLiteral(" with those arguments has failed twice identically. Do not attempt it again. Respond now with what you already have — if part of the task is impossible, say which part and why.");
}

QString statusReminder()
{
    return QStringLiteral("[STATUS REMINDER] Your last tool call omitted the required `status` argument. Every tool call must include `status` as its FIRST argument — one short user-facing line describing what this call does.");
}

QString mdlsRefusal()
{
    return QStringLiteral(R"({"error":"Use mdls for metadata, make_folder for confirmed creation, or move_file for durable moves."})");
}

QString mvRefusal()
{
    return QStringLiteral(R"({"error":"Use move_file with source and destination so each move is backed up and recorded. Batch multiple move_file calls in the same response."})");
}

} // namespace quimo::chat::CallGuards
