#pragma once

#include "DurableSortMove.h"

#include "core/Json.h"

#include <QSet>
#include <QString>

#include <optional>

namespace quimo::agent {

// The checks a sort run (and a chat turn alike) makes before it runs one tool
// call: refusing a move into a folder the service never looked at (the
// configured stash is always allowed) and a search in a folder it already
// listed (never in the first round), telling a move command from other
// commands, and the source a move attempt counts against.
namespace SortPreflight {

// The refusal that is the call's whole answer, or nothing when it may run.
// `toolName` and `args` are those that would run (after move_file and
// make_folder became commands). `seenPaths` are the folders seen so far, as
// listed (the chat keeps the service's own "~/..." spelling).
std::optional<QString> check(const QString &toolName, const json &args, const QSet<QString> &seenPaths, int turn);

// The command text of a run_command input: "command", else "cmd".
QString commandOf(const json &args);
// The input with its command under "command" alone, so that every check
// reads the same key.
json normalisedCommandInput(const json &args);

// A command whose first word is "mv".
bool isMoveCommand(const json &args, const CommandReader &reader);

// The source a move attempt counts against: move_file's "source", or an mv
// command's first source, "~" expanded; nothing for any other call.
std::optional<QString> moveSourceForCounting(const QString &toolName, const json &args);

// An "mv" command as the checks read it: after trimming it begins with
// "mv " or holds " mv ".
bool looksLikeMove(const QString &command);

} // namespace SortPreflight
} // namespace quimo::agent
