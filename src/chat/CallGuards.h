#pragma once

#include "agent/TurnState.h"

#include "core/Json.h"

#include <QString>

#include <optional>

namespace quimo::chat {

// The per-call checks of a chat turn that need no service: the identity of a
// call for the failure breaker, the source whose move attempts are counted,
// and the pre-flight checks that stop a move into a folder nobody listed or a
// search of a folder already listed.
namespace CallGuards {

std::optional<QString> breakerKey(const QString &name, const json &args);
std::optional<QString> mvSourceForCounting(const QString &toolName, const json &args);

// The operands of an "mv" command: every source, and the destination when it
// begins with "~/" or "/"; as written (not expanded).
QStringList extractMvSources(const QString &command);
std::optional<QString> extractMvDestination(const QString &command);

std::optional<QString> preflightCheck(const QString &toolName, const json &args, const agent::ChatTurnState &state,
                                      int turnIndex);
std::optional<QString> preflightCheckRunCommand(const json &args, const agent::ChatTurnState &state);
std::optional<QString> preflightCheckMoveFile(const json &args, const agent::ChatTurnState &state);
std::optional<QString> preflightCheckFindFiles(const json &args, const agent::ChatTurnState &state);

// The invariant texts of the guards.
QString invalidArgumentsText();
QString mvRetryText();
QString breakerBlockedText(bool chatTurn);
QString breakerNote(bool chatTurn, const QString &toolName);
QString statusReminder();
QString mdlsRefusal();
QString mvRefusal();

} // namespace CallGuards
} // namespace quimo::chat
