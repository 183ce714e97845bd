/*
 * Supplies the identity of a tool call, used to count repeated failures, and the fixed texts the
 * model reads when a call is refused or limited. The functions keep no state: counting failures
 * and applying the limits is left to the caller. Some texts are JSON error objects and others
 * plain sentences, and isCommandRefusal recognises three of them by comparing the whole string.
 */
#include "CallGuards.h"

namespace quimo::chat::CallGuards {

// The same tool with the same arguments gives the same key, whatever their order. For example,
// move_file with status "Moving", source "a" and destination "b" gives
// move_file|{"destination":"b","source":"a"}.
std::optional<QString> breakerKey(const QString &name, const json &args)
{
    // Works on a copy, so the caller's arguments keep their status. Arguments that are not an
    // object count as an empty one.
    json rest = args.is_object() ? args : json::object();
    // The status line is free wording; left in, a reworded retry would look like a new call.
    rest.erase("status");
    try {
        // Keys are sorted by the object itself; equal values give equal text.
        return name + QLatin1Char('|') + fromStd(rest.dump(-1, ' ', false, json::error_handler_t::strict));
    } catch (const json::exception &) {
        // The strict handler throws on text that is not valid UTF-8, and such a call gets no key.
        return std::nullopt;
    }
}

QString invalidArgumentsText()
{
    return QStringLiteral(R"({"error": "Tool call had invalid JSON arguments. Re-emit with valid JSON or call respond with what you have."})");
}

QString mvRetryText()
{
    // The count of 2 is fixed in the text, so it has to agree with the limit the caller applies.
    return QStringLiteral(R"({"error": "mv has been attempted on this source path 2 times already and not succeeded. Different shell-syntax variations will not fix this — the issue is either the source path is wrong or the destination is wrong. STOP retrying mv. Either use list_folder to verify the actual paths, switch to move_file (which takes structured source/destination arguments and handles paths with spaces correctly), or call respond with uncertain to leave the file in place."})");
}

QString breakerBlockedText(bool chatTurn)
{
    // A chat turn is told to carry on with its other work, any other run to answer now.
    return chatTurn
               ? QStringLiteral(R"({"error":"This exact call failed twice. Do not retry this item unchanged. Continue independent remaining work and report this barrier."})")
               : QStringLiteral(R"({"error": "This exact call has failed twice. Do not retry it. Respond now with what you already have — if part of the task is impossible, say which part."})");
}

QString breakerNote(bool chatTurn, const QString &toolName)
{
    // The tool name appears only in the other variant.
    if (chatTurn)
        return QStringLiteral("[TOOL FAILURE BREAKER] Stop retrying that failed item unchanged. Continue independent remaining requested work; report unresolved items honestly.");
    return QStringLiteral("[TOOL FAILURE BREAKER] The call ") + toolName
           + QStringLiteral(" with those arguments has failed twice identically. Do not attempt it again. Respond now with what you already have — if part of the task is impossible, say which part and why.");
}

QString roundToolLimitText(qsizetype carriedOut, qsizetype dropped)
{
    // With 20 carried out and 3 dropped, it says the first 20 ran and the other 3 did not.
    return QStringLiteral("Only the first %1 tool calls of that round were carried out; the other %2 were not run. "
                          "Make fewer, more targeted calls.")
        .arg(carriedOut)
        .arg(dropped);
}

QString turnToolLimitText()
{
    return QStringLiteral("The tool-call limit of this turn is reached: no more tools will run. Respond now with what "
                          "was done and what remains.");
}

QString statusReminder()
{
    return QStringLiteral("[STATUS REMINDER] Your last tool call omitted the required `status` argument. Every tool call must include `status` as its FIRST argument — one short user-facing line describing what this call does.");
}

QString mdlsRefusal()
{
    return QStringLiteral(R"({"error":"Use mdls for metadata, make_folder for confirmed creation, or move_file for durable moves."})");
}

QString mkdirRefusal()
{
    return QStringLiteral(R"({"error":"Folder refused: mkdir does not run in a chat, so nothing was made. Make each folder with make_folder, which confirms the folder it made."})");
}

QString mvRefusal()
{
    return QStringLiteral(R"({"error":"Use move_file with source and destination so each move is backed up and recorded. Batch multiple move_file calls in the same response."})");
}

bool isCommandRefusal(const QString &output)
{
    // Only an exact match counts, so output with anything added before or after a refusal is not
    // recognised.
    return output == mdlsRefusal() || output == mkdirRefusal() || output == mvRefusal();
}

} // namespace quimo::chat::CallGuards
