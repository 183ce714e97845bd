#pragma once

#include "core/Json.h"

#include <QString>

#include <optional>

namespace quimo::chat {

// The per-call guards of a chat turn that need no service: the identity of a
// call for the failure breaker and the guards' fixed texts. The pre-flight
// checks and the source a move attempt counts against are the sort run's own
// (agent/SortPreflight), shared by both agents.
namespace CallGuards {

std::optional<QString> breakerKey(const QString &name, const json &args);

// The invariant texts of the guards.
QString invalidArgumentsText();
QString mvRetryText();
QString breakerBlockedText(bool chatTurn);
QString breakerNote(bool chatTurn, const QString &toolName);
QString statusReminder();
// The notes of the tool-call caps.
QString roundToolLimitText(qsizetype carriedOut, qsizetype dropped);
QString turnToolLimitText();
// What a chat's run_command of anything but mdls is told: mv and mkdir each
// their own refusal, any other command the mdls refusal.
QString mdlsRefusal();
QString mkdirRefusal();
QString mvRefusal();
// Whether `output` is one of those refusals.
bool isCommandRefusal(const QString &output);

} // namespace CallGuards
} // namespace quimo::chat
