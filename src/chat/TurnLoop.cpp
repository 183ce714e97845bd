/*
 * Runs one chat turn as a loop of rounds against the streaming service. Each round sends the input
 * and the history so far, collects the function calls from the stream and, only once the response
 * has completed, carries them out one after another through processCall, whose outputs become the
 * next input. A lone respond call, a limit or a failure ends the loop, and finish corrects the
 * service's answer against what the tools confirmed. TurnRun holds the counters, receipts and
 * notes that the rounds share. Cancellation, deadline, content access and account are checked
 * again between steps, because each of them can change during an await.
 */
#include "TurnLoop.h"

#include "CallGuards.h"

#include "agent/DurableSortMove.h"
#include "agent/FolderAllowance.h"
#include "agent/Narration.h"
#include "agent/PathNames.h"
#include "agent/SortPreflight.h"
#include "agent/SortContextBuilder.h"
#include "agent/StreamEvents.h"
#include "agent/ToolCallStatus.h"
#include "agent/TurnState.h"

#include "core/Async.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/CanonicalPath.h"
#include "files/ContentAccessEpoch.h"
#include "service/ModelService.h"
#include "tools/FolderTreeScanner.h"
#include "tools/QueryDecomposer.h"
#include "tools/ToolExecutor.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace quimo::chat {
namespace {

const QString kTurnLoopLog = QStringLiteral("ChatEngine v2");

struct Call {
    QString callId;
    QString name;
    QString arguments;
};

// A test on the text, not a parse: it holds only for compact JSON whose first key is "error". An
// object with another key in front does not count as a failure for the breaker.
bool isFailure(const QString &output)
{
    return output.startsWith(QStringLiteral("{\"error\""));
}


// Passed to parseToolOutcome as its listing reader. An output that yields no path is not a listing
// and gives nothing.
std::optional<agent::TurnState::FolderListing> readListing(const QString &output)
{
    const auto page = FolderListingPage::parse(output);
    if (page.path.isEmpty())
        return std::nullopt;
    return agent::TurnState::FolderListing{page.path, page.folders};
}

// The request read once, as the turn state keeps it: sub-targets only when
// two or more months are named.
agent::ChatTurnState::Reading readQuery(const QString &query)
{
    agent::ChatTurnState::Reading reading;
    const QList<int> months = QueryDecomposer::monthsInQuery(query);
    // One named month makes no sub-targets, though it still goes into the date mapping line below.
    if (months.size() >= 2)
        for (const auto &target : QueryDecomposer::monthSubTargets(months, query))
            reading.subTargets << target.label;
    reading.intent = rawValue(QueryDecomposer::detectIntent(query));
    reading.dateMap = QueryDecomposer::dateMappingLine(months);
    reading.explicitDestination = QueryDecomposer::detectExplicitDestination(query);
    return reading;
}

// Everything one turn keeps while it runs; dropped when it ends.
class TurnRun
{
public:
    // chatTurn reads the member req, not the moved-from parameter. This relies on req being
    // declared before chatTurn, since members are initialized in declaration order.
    TurnRun(ChatTurnRequest request, ChatTurnServices services)
        : req(std::move(request))
        , svc(std::move(services))
        , chatTurn(req.actionType == ActionType::chat)
    {
    }

    QCoro::Task<std::expected<ChatTurnOutcome, ProxyError>> run();

private:
    std::optional<ProxyError> checkBoundary() const;
    std::optional<ProxyError> pastDeadline() const;
    // Decides whether a failed turn may end as a plain error: once this is true, run() reports the
    // changes instead.
    bool changedAnything() const { return !moves.isEmpty() || !createdItems.isEmpty() || projectSetupSaved; }
    QCoro::Task<std::optional<ProxyError>> processCall(const Call &call, int roundIndex);
    QCoro::Task<QString> dispatch(const QString &name, const json &args, std::optional<ChatFileMove> *receipt);
    void narrate(const QString &name, const json &args);
    ToolChatResult finish(std::optional<QuimoResponse> answer, int turns);

    ChatTurnRequest req;
    ChatTurnServices svc;
    bool chatTurn;
    quint64 epochAtStart = 0;
    std::chrono::steady_clock::time_point deadlineAt;
    std::optional<QString> accountAtStart;
    agent::ChatTurnState state;
    agent::ToolCommandReader commandReader;

    QList<MovedFile> moves;
    QList<CreatedItem> createdItems;
    agent::FolderAllowance folders; // the folders this turn's calls made, against the caps
    std::vector<QUuid> executedMoveIDs;
    int confirmedMoveCount = 0;
    qint64 toolCallCount = 0;
    // Differs from toolCallCount, which counts calls that reached dispatch(). A call refused by a
    // guard still uses up one of these.
    qint64 callsTaken = 0;  // calls accepted into rounds, against the turn's cap
    bool limitNoteSent = false;
    int toolLayerRejections = 0;
    int invalidArgumentCount = 0;
    bool projectSetupSaved = false;
    qint64 projectFoldersConfirmed = 0;
    QHash<QString, int> failureCounts;
    std::optional<QString> pendingBreakerNote;
    // Stays true after the note itself has been sent and cleared, which limits the note to one a
    // turn. statusReminderQueued works the same way.
    bool breakerNoteQueued = false;
    std::optional<QString> pendingStatusReminder;
    bool statusReminderQueued = false;
    // A move's record could not be written (why, in the store's words): that
    // move was not made and no later one of the turn is tried.
    std::optional<QString> recordFailure;
    bool movedBeforeRecordFailure = false;
    QSet<QString> postedStatusKeys;
    std::vector<json> nextInput;
};

std::optional<ProxyError> TurnRun::pastDeadline() const
{
    // The steady clock is not moved by changes to the system time, so the turn's length is
    // measured as elapsed time.
    if (std::chrono::steady_clock::now() < deadlineAt)
        return std::nullopt;
    Log::info(kTurnLoopLog, QStringLiteral("turn deadline passed — stopping the turn"));
    return ProxyError::transport(QNetworkReply::TimeoutError, QStringLiteral("the turn ran past its time"));
}

// Run before each request, before each call and before an answer is accepted. The order decides
// the error: a cancelled turn that is also late reports the cancellation. A changed content access
// epoch or account also counts as a cancellation, because the turn began under conditions that no
// longer hold.
std::optional<ProxyError> TurnRun::checkBoundary() const
{
    if (svc.cancel.isCancelled())
        return ProxyError::cancelled();
    if (auto late = pastDeadline())
        return late;
    if (ContentAccessEpoch::current() != epochAtStart)
        return ProxyError::cancelled();
    const std::optional<QString> account = svc.account ? svc.account->accountID() : std::nullopt;
    if (account != accountAtStart)
        return ProxyError::cancelled();
    return std::nullopt;
}

void TurnRun::narrate(const QString &name, const json &args)
{
    std::optional<QString> line;
    QString key;
    // The service's own status line wins over one derived from the call. Its key carries a prefix,
    // so it cannot be mistaken for a plain bucket name.
    const auto status = agent::ToolNarration::narratedStatus(args);
    if (status) {
        line = *status;
        key = QStringLiteral("narrated:") + *status;
    } else if (const auto described = agent::ToolNarration::describeToolCall(name, args, &commandReader)) {
        line = described->label;
        key = described->bucket;
    }
    Log::info(QString(), QStringLiteral("Tool status updated; content omitted"));
    // The first call without a status line queues one reminder for the next input; later ones in
    // the turn add nothing.
    if (!status && !statusReminderQueued) {
        pendingStatusReminder = CallGuards::statusReminder();
        statusReminderQueued = true;
    }
    if (!line)
        return;
    // The banner hears each line, repeats included, while the board below gets a key once a turn.
    // Ten calls in the same bucket change the banner ten times but post a single status.
    if (svc.bannerReport)
        svc.bannerReport(*line, name);
    if (postedStatusKeys.contains(key))
        return;
    postedStatusKeys.insert(key);
    agent::ToolCallStatusBoard::post({req.turnId, *line, name});
}

// Carries out a call that has passed the guards and returns the text the service will read. Errors
// come back as text too. The receipt is filled only on the move_file path, and processCall takes
// that as the proof that a file moved.
QCoro::Task<QString> TurnRun::dispatch(const QString &name, const json &args, std::optional<ChatFileMove> *receipt)
{
    ++toolCallCount;
    if (req.attemptState)
        ++req.attemptState->dispatchedToolCalls;
    if (name == QStringLiteral("move_file")) {
        if (!svc.mover)
            co_return agent::DurableMove::errorObject(QStringLiteral("Moves are not available right now."));
        agent::DurableMoveRequest move;
        move.input = args;
        move.projects = req.projects;
        const auto &scope = req.firstChatScope;
        // With a first-chat scope the move must match what the scope recorded: its epoch, its
        // account and the file's identity. A source that is missing or cannot be canonicalized
        // leaves the identity unset while it is still required. Without a scope, a chat falls back
        // to the values taken at the start of the turn, and other turns set no expectation.
        if (scope) {
            if (args.contains("source") && args["source"].is_string())
                if (const auto canonical = CanonicalPath::canonicalize(fromStd(args["source"].get<std::string>())))
                    move.expectedIdentity = scope->identity(*canonical);
            move.expectedEpoch = scope->epoch();
            move.requireExpectedIdentity = true;
            move.expectedAccount = scope->account() ? scope->account() : (chatTurn ? accountAtStart : std::nullopt);
        } else if (chatTurn) {
            move.expectedEpoch = epochAtStart;
            move.expectedAccount = accountAtStart;
        }
        // The worker gets copies and a bare pointer instead of this, so the request it reads is
        // not shared with this thread. The mover must stay alive until the task has ended.
        const agent::DurableMove *mover = svc.mover;
        const CancellationToken cancel = svc.cancel;
        auto task = runOnWorker([mover, move, cancel] { return mover->execute(move, cancel); });
        const agent::DurableMoveResult result = co_await task;
        *receipt = result.receipt;
        if (result.recordFailure) {
            recordFailure = result.recordFailure;
            // Taken before processCall could add anything for this call, so it tells whether
            // earlier moves of the turn succeeded. The final message depends on that difference.
            movedBeforeRecordFailure = !moves.isEmpty();
            Log::warning(kTurnLoopLog, QStringLiteral("a move's record could not be written — no file moves for the rest of the turn"));
        }
        co_return result.output;
    }
    if (name == QStringLiteral("make_folder")) {
        auto task = runOnWorker([args] { return ToolExecutor::executeOpenChatMakeFolder(args); });
        co_return co_await task;
    }
    if (name == QStringLiteral("run_command")) {
        QString command;
        if (args.contains("command") && args["command"].is_string())
            command = fromStd(args["command"].get<std::string>());
        else if (args.contains("cmd") && args["cmd"].is_string())
            command = fromStd(args["cmd"].get<std::string>());
        // A command that cannot be split leaves the word empty. In a chat that is not mdls, so it
        // is refused below; in other turns it goes on to the executor.
        const auto argv = ToolExecutor::tokenizeForArgv(command);
        const QString word = argv && !argv->isEmpty() ? argv->first() : QString();
        // A chat runs only mdls here; mv and mkdir are each told what to use
        // instead, so the answer is about the command that was sent.
        if (word == QStringLiteral("mv"))
            co_return CallGuards::mvRefusal();
        // Must come before the mdls test, which would also catch mkdir but answer with the general
        // refusal. Outside a chat, mkdir is allowed and processCall charges its folders.
        if (chatTurn && word == QStringLiteral("mkdir"))
            co_return CallGuards::mkdirRefusal();
        if (chatTurn && word != QStringLiteral("mdls"))
            co_return CallGuards::mdlsRefusal();
    }
    if (name == QStringLiteral("create_project") || name == QStringLiteral("add_rule")) {
        if (!svc.projectTools)
            co_return agent::ProjectTools::error(QStringLiteral("Project tools are not available right now."));
        co_return co_await svc.projectTools->execute(name, args, req.projectDraft.get());
    }
    ToolExecutionContext context = ToolExecutionContext::make(ToolPipeline::chat, req.snapshot);
    context.cancellation = svc.cancel;
    co_return co_await ToolExecutor::executeAsync(name, args, context);
}

// Takes one call through the guards, the tool and the bookkeeping, then queues its output. The
// only error it returns is a boundary stop, raised before the call has done anything; a refusal or
// a failed tool goes back to the service as output and the turn continues.
QCoro::Task<std::optional<ProxyError>> TurnRun::processCall(const Call &call, int roundIndex)
{
    if (auto stop = checkBoundary())
        co_return stop;
    json args = json::parse(call.arguments.toStdString(), nullptr, false);
    const bool valid = args.is_object();
    if (!valid) {
        // Malformed JSON gives a discarded value, and valid JSON may still be an array or a
        // number. An empty object lets the scope's guard below look up keys without special cases.
        args = json::object();
        ++invalidArgumentCount;
        Log::info(QString(), QStringLiteral("Tool argument validation failed; content omitted"));
    }
    std::optional<QString> moveSource;
    if (valid) {
        // Comes before the guards, so a call that is then refused has still been narrated.
        narrate(call.name, args);
        moveSource = agent::SortPreflight::moveSourceForCounting(call.name, args);
    }

    // The guards, in order; the first that answers ends the call.
    std::optional<QString> refusal;
    // Steers the bookkeeping after the call. executed means it reached the tool, whether or not it
    // succeeded; commandRefused means dispatch answered with a command refusal; guarded and
    // invalid never reached dispatch. Failures and move attempts count for the first two, seen
    // paths for all but invalid.
    enum class Ran { executed, commandRefused, guarded, invalid } ran = Ran::executed;
    if (req.firstChatScope)
        if (auto rejected = req.firstChatScope->rejection(call.name, args)) {
            refusal = *rejected;
            ++toolLayerRejections;
            ran = valid ? Ran::guarded : Ran::invalid;
        }
    if (!refusal && !valid) {
        refusal = CallGuards::invalidArgumentsText();
        ran = Ran::invalid;
    }
    // Nothing is moved without its record: once one could not be written,
    // every later move of the turn is refused before it touches anything.
    if (!refusal && recordFailure && call.name == QStringLiteral("move_file")) {
        refusal = agent::DurableMove::refusedAfterNotRecordedAnswer(*recordFailure);
        ++toolLayerRejections;
        ran = Ran::guarded;
    }
    // Attempts are counted after they ran, successful or not. The first two for a source find 0
    // and 1 and go through; the third finds 2 and is refused.
    if (!refusal && moveSource && state.mvAttemptsBySource.value(*moveSource) >= 2) {
        refusal = CallGuards::mvRetryText();
        ++toolLayerRejections;
        ran = Ran::guarded;
        Log::info(kTurnLoopLog, QStringLiteral("mv retry cap rejected — source=%1 count=%2")
                            .arg(*moveSource)
                            .arg(state.mvAttemptsBySource.value(*moveSource)));
    }
    if (!refusal)
        if (auto preflight = agent::SortPreflight::check(call.name, args, state.seenListedPaths, roundIndex)) {
            refusal = *preflight;
            ++toolLayerRejections;
            ran = Ran::guarded;
            Log::info(QString(), QStringLiteral("Tool argument validation failed; content omitted"));
        }
    const std::optional<QString> key = valid ? CallGuards::breakerKey(call.name, args) : std::nullopt;
    // The key stands for this tool with these arguments, and its count is never reset during the
    // turn: after two failures the same call is blocked until the turn ends.
    if (!refusal && key && failureCounts.value(*key) >= 2) {
        refusal = CallGuards::breakerBlockedText(chatTurn);
        ++toolLayerRejections;
        ran = Ran::guarded;
        Log::info(kTurnLoopLog, QStringLiteral("circuit breaker blocked %1 (2 identical failures)").arg(call.name));
    }

    // Folders made past the allowance: make_folder, and a mkdir through
    // run_command (counted by the folders it would add).
    agent::MkdirTargets mkdir;
    // Worked out before the command runs, while the folders it would add are still missing.
    // Afterwards they could not be told from folders that were there already.
    if (!refusal && !chatTurn && call.name == QStringLiteral("run_command"))
        mkdir = agent::mkdirTargets(args, commandReader);
    // A mkdir is taken whole or not at all: with 2 folders left, one that adds 2 passes because 2
    // > 2 is false, and one that adds 3 is refused before making any.
    if (!refusal && ((call.name == QStringLiteral("make_folder") && folders.left(roundIndex) <= 0)
                     || mkdir.missing.size() > folders.left(roundIndex))) {
        refusal = agent::folderLimitReached(folders, roundIndex, int(mkdir.missing.size()));
        ++toolLayerRejections;
        ran = Ran::guarded;
        Log::info(kTurnLoopLog, QStringLiteral("folder cap rejected %1").arg(call.name));
    }
    // A project layout past what is left of its own allowance makes none of its folders.
    const int layout = call.name == QStringLiteral("create_project") ? agent::ProjectTools::layoutFolders(args) : 0;
    if (!refusal && layout > folders.projectFoldersLeft()) {
        refusal = agent::projectLayoutTooLarge(layout, folders.projectFoldersLeft());
        ++toolLayerRejections;
        ran = Ran::guarded;
        Log::info(kTurnLoopLog, QStringLiteral("folder cap rejected create_project (%1 folders)").arg(layout));
    }

    QString output;
    std::optional<ChatFileMove> receipt;
    if (refusal) {
        output = *refusal;
    } else {
        // The receipt lives in this coroutine's frame, which stays alive while dispatch is
        // awaited, so passing its address is valid.
        output = co_await dispatch(call.name, args, &receipt);
        if (CallGuards::isCommandRefusal(output))
            ran = Ran::commandRefused;
    }

    if (ran == Ran::executed) {
        // Reaching the tool is not enough: without a receipt nothing is listed as moved.
        if (call.name == QStringLiteral("move_file") && receipt) {
            ++confirmedMoveCount;
            executedMoveIDs.push_back(receipt->id);
            // Keeps the new and the old name, so a rename needs no list of its own. Moving
            // /a/x.pdf to /b/y.pdf records y.pdf, /a, /b and x.pdf, followed by the receipt's id.
            moves << MovedFile{agent::lastComponent(receipt->destination), agent::parentOf(receipt->source),
                               agent::parentOf(receipt->destination), agent::lastComponent(receipt->source), receipt->id};
        } else if (call.name == QStringLiteral("make_folder")) {
            if (const auto folder = OpenChatPolicy::confirmedFolder(output)) {
                state.seenListedPaths.insert(folder->first);
                // Only a folder confirmed with this flag set is reported and charged. Otherwise
                // the path merely becomes known, which later preflight checks can use.
                if (folder->second) {
                    createdItems << CreatedItem{folder->first, QStringLiteral("folder")};
                    folders.spend(roundIndex, 1);
                }
            }
        } else if (!mkdir.missing.isEmpty()) {
            // Charges for the folders now on disk, not for those asked for: if a mkdir of three
            // stops after two, two are spent.
            folders.spend(roundIndex, int(std::count_if(mkdir.missing.begin(), mkdir.missing.end(),
                                                        [](const QString &p) { return QFileInfo(p).isDir(); })));
        } else if (call.name == QStringLiteral("create_project")) {
            const json answer = json::parse(output.toStdString(), nullptr, false);
            // Comparing json values avoids an exception when status is not a string. The setup
            // counts as saved only if project_id also parses to a UUID that is not null; any other
            // answer leaves the allowance and the report untouched.
            if (answer.is_object() && answer.value("status", json()) == json("created")
                && answer.contains("project_id") && answer["project_id"].is_string()
                && !QUuid::fromString(fromStd(answer["project_id"].get<std::string>())).isNull()) {
                projectSetupSaved = true;
                // The allowance is charged with the whole requested layout, while the count for
                // the final report follows the folders the tool says it made, with a negative
                // number read as 0.
                folders.spendProjectFolders(layout);
                if (answer.contains("folders_created") && answer["folders_created"].is_number_integer())
                    projectFoldersConfirmed += std::max<qint64>(0, answer["folders_created"].get<qint64>());
            }
        }
    }
    if (ran == Ran::executed || ran == Ran::commandRefused) {
        // A guard's refusal never gets here, so blocking a call does not raise its own failure
        // count.
        if (isFailure(output) && key) {
            const int count = ++failureCounts[*key];
            if (count == 2 && !breakerNoteQueued) {
                pendingBreakerNote = CallGuards::breakerNote(chatTurn, call.name);
                breakerNoteQueued = true;
            }
        }
        if (moveSource)
            ++state.mvAttemptsBySource[*moveSource];
    }
    // Paths in the output become known to the preflight check of later calls, including later ones
    // in the same round. Output for invalid arguments comes from no tool, so it is left out.
    if (ran != Ran::invalid)
        for (const QString &path : agent::TurnState::parseToolOutcome(call.name, output, readListing))
            state.seenListedPaths.insert(path);
    // Queued for refused calls as well. The call_id ties this output to the function_call item
    // that run() has already put in the history, so a kept call is not left without an answer.
    nextInput.push_back(json{{"type", "function_call_output"}, {"call_id", toStd(call.callId)}, {"output", toStd(output)}});
    // What was read may bring further input items, which must follow directly after their output.
    // They are built on a worker from copies of the output and the snapshot.
    if (call.name == QStringLiteral("read_file")) {
        const FileContentSnapshot snapshot = req.snapshot;
        auto task = runOnWorker([output, snapshot] { return agent::TurnState::readFileAttachmentItems(output, snapshot); });
        std::vector<json> items = co_await task;
        for (json &item : items)
            nextInput.push_back(std::move(item));
    }
    co_return std::nullopt;
}

// Builds the reply from what the tools confirmed. A service answer is corrected first; without
// one, the reply is composed from the recorded changes, or is a plain request to try again if
// there are none.
ToolChatResult TurnRun::finish(std::optional<QuimoResponse> answer, int turns)
{
    if (answer) {
        const qsizetype claimedMoves = answer->moved.value_or(QList<MovedFile>()).size()
                                       + answer->renamed.value_or(QList<RenamedFile>()).size();
        const qsizetype claimedFolders = answer->created.value_or(QList<CreatedItem>()).size();
        // Claiming more than was confirmed replaces the wording: with 3 moves claimed and 2
        // recorded, 2 < 3 holds and the partial text is used. Claiming less keeps the voice, as
        // the lists are replaced below anyway. The folder test is skipped after a project setup,
        // because that tool's folders are not in createdItems.
        if (moves.size() < claimedMoves || (!projectSetupSaved && createdItems.size() < claimedFolders)) {
            answer->voice = moves.isEmpty() && createdItems.isEmpty()
                                ? QStringLiteral("No file changes were confirmed. The requested work is unfinished.")
                                : OpenChatPolicy::partialVoice(moves.size(), createdItems.size());
            answer->presentation.reset();
            answer->chips.reset();
        }
        answer->moved = moves.isEmpty() ? std::nullopt : std::optional(moves);
        // Renames are already among the moves, each with its original name, so a separate list
        // would report them twice.
        answer->renamed.reset();
        // Only folders the tools confirmed are reported: the ones make_folder
        // made, and of the service's list, when a project was set up, as many
        // existing folders as the project tool said it made.
        QList<CreatedItem> created = createdItems;
        if (projectSetupSaved) {
            // With 2 folders confirmed and 3 existing ones listed by the service, the first two
            // are added and the third is left out. Folders already reported use up no room.
            qint64 room = projectFoldersConfirmed;
            for (const CreatedItem &item : answer->created.value_or(QList<CreatedItem>())) {
                if (room <= 0)
                    break;
                if (item.isFolder() && !created.contains(item) && QFileInfo(item.pathOnDisk()).isDir()) {
                    created << item;
                    --room;
                }
            }
        }
        answer->created = created.isEmpty() ? std::nullopt : std::optional(created);
        const QuimoResponse guarded = ModelService::applyHallucinationGuard(*answer, confirmedMoveCount);
        // The guard's version is taken only when it changed the voice; otherwise the answer stays
        // as corrected above.
        if (guarded.voice != answer->voice)
            answer = guarded;
    }
    Log::info(kTurnLoopLog, QStringLiteral("chat complete — turns=%1 phantom_turns=%2 tool_layer_rejections=%3 seen_paths=%4 "
                                   "sub_targets=%5 respond=%6 moves=%7")
                        .arg(turns)
                        .arg(invalidArgumentCount)
                        .arg(toolLayerRejections)
                        .arg(state.seenListedPaths.size())
                        .arg(state.subTargets.size())
                        .arg(answer ? QStringLiteral("yes") : QStringLiteral("no"))
                        .arg(confirmedMoveCount));
    QuimoResponse final;
    if (answer) {
        final = *answer;
    } else if (changedAnything()) {
        final.voice = projectSetupSaved ? QStringLiteral("Project setup was saved before stopping. Check the project and "
                                                         "completed file results before continuing.")
                                        : OpenChatPolicy::partialVoice(moves.size(), createdItems.size());
        final.moved = moves;
        final.created = createdItems.isEmpty() ? std::nullopt : std::optional(createdItems);
        // Outside a chat, a turn that stopped after making changes is marked as having work left.
        if (!chatTurn)
            final.needsContinuation = true;
        Log::info(kTurnLoopLog, QStringLiteral("loop exhausted with %1 unreported moves — synthesized respond").arg(moves.size()));
    } else {
        final.voice = QStringLiteral("Quimo couldn't process that. Try again.");
    }
    // The person hears why the moving stopped in Quimo's words, whatever the
    // service made of it.
    if (recordFailure) {
        // Comes last so that it overrides each of the branches above, including a service answer
        // that passed the checks.
        final.voice = agent::DurableMove::notRecordedMessage(*recordFailure, movedBeforeRecordFailure, QStringLiteral("moving files"));
        final.presentation.reset();
        final.chips.reset();
    }
    ToolChatResult result;
    result.reply = final.voice;
    result.structured = final;
    result.toolCallCount = toolCallCount;
    result.movesRecorded = true;
    result.executedMoveIDs = executedMoveIDs;
    return result;
}

QCoro::Task<std::expected<ChatTurnOutcome, ProxyError>> TurnRun::run()
{
    // A chat gets at least 60 rounds: a request for 20 becomes 60 and one for 80 stays 80. Other
    // turns use the number as given, which must be at least 1 because the loop ends on r + 1 ==
    // roundLimit.
    const int roundLimit = chatTurn ? std::max(req.maxTurns, 60) : req.maxTurns;
    // The epoch, the deadline and the account are fixed before the first await, so a change during
    // the folder scan is already noticed at the first boundary check.
    epochAtStart = ContentAccessEpoch::current();
    deadlineAt = std::chrono::steady_clock::now() + req.deadline;
    accountAtStart = svc.account ? svc.account->accountID() : std::nullopt;

    // The model context, built once: the folder tree (a bounded walk, off
    // this thread) with the roots of projects that have rules marked.
    QSet<QString> ruledRoots;
    for (const auto &project : req.projects)
        if (!project.rules.empty())
            ruledRoots.insert(project.rootFolder);
    agent::SortContextBuilder::Inputs inputs;
    inputs.memoryContext = req.memoryContext;
    inputs.projects = req.projects;
    inputs.contentAccessEnabled = req.snapshot.contentAccessEnabled;
    inputs.forChat = true;
    auto treeTask = runOnWorker([ruledRoots] { return FolderTreeScanner::annotate(FolderTreeScanner::scan(false), ruledRoots); });
    inputs.annotatedTree = co_await treeTask;
    const json context = agent::SortContextBuilder::build(inputs, UserDefaults::standard()).toJson();

    json priorHistory = json::array();
    if (!req.threadHistoryData.isEmpty()) {
        const json parsed = json::parse(req.threadHistoryData.constBegin(), req.threadHistoryData.constEnd(), nullptr, false);
        // The stored history is used whole or not at all. One element that is not an object makes
        // the turn start with an empty history, not with a conversation that has holes.
        if (parsed.is_array() && std::all_of(parsed.begin(), parsed.end(), [](const json &e) { return e.is_object(); }))
            priorHistory = parsed;
    }
    state = agent::ChatTurnState::initial(req.requestText.value_or(req.initialMessage), readQuery);
    // The state card follows the request, as the model reads it this turn
    // and later ones.
    const QString card = state.stateCard();
    const QString modelVisible = card.isEmpty() ? req.initialMessage : req.initialMessage + QStringLiteral("\n\n") + card;

    json turnItems = json::array();
    // A plain string in the first round and an array of items from then on, which is why the first
    // round has its own branch when the input moves into the history.
    json input = toStd(modelVisible);
    std::optional<QuimoResponse> respondAnswer;
    int emptyTurnCount = 0;
    int turns = 0;
    std::optional<ProxyError> failure;

    for (int r = 0;; ++r) {
        if (r > 0)
            if ((failure = checkBoundary()))
                break;
        // Rebuilt each round from the stored history and this turn's items; the current input
        // stays out until its round is over. Round 2, for example, sends the user message and the
        // first calls as history and their outputs as input.
        json history = priorHistory;
        for (const json &item : turnItems)
            history.push_back(item);
        json body = {{"input", input},
                     {"history", std::move(history)},
                     {"chat_tool_revision", chatTurn ? 3 : 2},
                     {"search_tool_revision", 1}};
        if (req.flowId)
            body["flow"] = toStd(*req.flowId);
        if (context.is_object())
            body["context"] = context;
        // Arguments and tool output may hold invalid UTF-8, which the replace handler substitutes
        // so that dump() does not throw.
        const QByteArray payload = QByteArray::fromStdString(body.dump(-1, ' ', false, json::error_handler_t::replace));
        if (req.attemptState)
            ++req.attemptState->upstreamRequestOrdinal;
        if ((failure = checkBoundary()))
            break;
        auto opened = co_await ProxyClient::streamResponses(ProxyClient::endpoint(QStringLiteral("/v2/chat/stream")), payload,
                                                            req.actionType, QStringLiteral("chat-stream"), true, svc.cancel);
        if (!opened) {
            failure = opened.error();
            break;
        }

        std::vector<Call> roundCalls;
        bool sawCompleted = false;
        bool sawRespond = false;
        agent::StreamEvents::Reader reader;
        // A cancelled turn stops reading at once, even while the service is
        // silent.
        const auto stopReading = svc.cancel.onCancel([body = opened->body] { body->cancel(); });
        auto handle = [&](const std::vector<agent::StreamEvents::Event> &events) -> std::optional<ProxyError> {
            for (const auto &event : events) {
                if (const auto *done = std::get_if<agent::StreamEvents::FunctionCallDone>(&event)) {
                    roundCalls.push_back({done->callId, done->name, done->arguments});
                    if (done->name == QStringLiteral("respond")) {
                        sawRespond = true;
                        // Arguments that are not an object leave the answer as it was. Arguments
                        // that are one but do not parse clear it, and the turn then ends with a
                        // reply composed by finish.
                        const json respondArgs = json::parse(done->arguments.toStdString(), nullptr, false);
                        if (respondArgs.is_object()) {
                            auto parsed = ModelService::parseRespondTool(respondArgs);
                            respondAnswer = parsed ? std::optional(*parsed) : std::nullopt;
                        }
                    }
                } else if (std::holds_alternative<agent::StreamEvents::ResponseCompleted>(event)) {
                    sawCompleted = true;
                } else if (std::holds_alternative<agent::StreamEvents::StreamError>(event)) {
                    return ProxyError::upstreamError();
                }
            }
            return std::nullopt;
        };
        for (;;) {
            auto piece = co_await opened->body->next();
            if (!piece) {
                failure = piece.error();
                break;
            }
            // An empty piece marks the end of the stream. finish() may still give up events the
            // reader was holding, so they are handled before the loop is left below.
            auto events = *piece ? reader.feed((*piece)->data) : reader.finish();
            if (!events) {
                failure = events.error();
                break;
            }
            if ((failure = handle(*events)))
                break;
            if (!*piece)
                break;
            // Keep-alives never let the idle timeout fire: the turn's own
            // deadline is checked at every piece.
            if ((failure = pastDeadline()))
                break;
        }
        svc.cancel.removeCallback(stopReading);
        if (failure) {
            opened->body->cancel();
            break;
        }
        ++turns;
        // Calls may have arrived already, but none has been carried out: a stream cut short could
        // lack calls or the end of the answer, and a move made from it could not be taken back.
        if (!sawCompleted) {
            Log::info(kTurnLoopLog, QStringLiteral("stream ended WITHOUT response.completed — truncated turn, refusing to act on it"));
            failure = ProxyError::upstreamError();
            break;
        }
        // True for an empty list as well, hence the test of sawRespond beside it. Several respond
        // calls together still count as an answer.
        const bool onlyRespond = std::all_of(roundCalls.begin(), roundCalls.end(),
                                             [](const Call &c) { return c.name == QStringLiteral("respond"); });
        if (sawRespond && onlyRespond) {
            failure = checkBoundary();
            break;
        }
        // This answer was written before its sibling calls had run, so it cannot know their
        // results. It is dropped, the tools run and the service is asked again.
        if (sawRespond)
            respondAnswer.reset();
        // The caps: only as many calls as the round and the turn may run are
        // kept (and recorded in the history); the service hears of the rest.
        qsizetype dropped = 0;
        {
            // The smaller of the round's cap and what is left for the turn. With room for 2, a
            // round of five calls keeps the first two and drops three; respond takes no room and
            // is kept.
            const qint64 room = std::clamp<qint64>(kToolCallsPerTurn - callsTaken, 0, kToolCallsPerRound);
            std::vector<Call> kept;
            qint64 taken = 0;
            for (Call &call : roundCalls) {
                if (call.name != QStringLiteral("respond") && taken >= room) {
                    ++dropped;
                    continue;
                }
                taken += call.name != QStringLiteral("respond");
                kept.push_back(std::move(call));
            }
            roundCalls = std::move(kept);
            callsTaken += taken;
        }
        const bool turnLimitReached = callsTaken >= kToolCallsPerTurn;
        if (dropped > 0)
            Log::info(kTurnLoopLog, QStringLiteral("tool-call cap: %1 call(s) of round %2 not carried out").arg(dropped).arg(r + 1));
        // The round's input joins the history before its calls do, which keeps the order of the
        // conversation: outputs of the previous round first, then the calls made in reply to them.
        if (r == 0)
            turnItems.push_back(json{{"role", "user"}, {"content", toStd(modelVisible)}});
        else
            for (const json &item : input)
                turnItems.push_back(item);
        if (dropped > 0 && roundCalls.empty()) {
            // Nothing left to run: the service was told the limit and asks again.
            if (limitNoteSent)
                break;
            limitNoteSent = true;
            input = json::array({json{{"type", "message"},
                                      {"role", "developer"},
                                      {"content", toStd(CallGuards::turnToolLimitText())}}});
            if (r + 1 == roundLimit)
                break;
            continue;
        }
        for (const Call &call : roundCalls)
            if (call.name != QStringLiteral("respond"))
                turnItems.push_back(json{{"type", "function_call"},
                                         {"call_id", toStd(call.callId)},
                                         {"name", toStd(call.name)},
                                         {"arguments", toStd(call.arguments)}});
        nextInput.clear();
        for (const Call &call : roundCalls) {
            if (call.name == QStringLiteral("respond"))
                continue;
            // A stop leaves the remaining calls of the round undone. What the earlier ones changed
            // is already recorded in the members, so finish can still report it.
            if ((failure = co_await processCall(call, r)))
                break;
        }
        if (failure)
            break;
        if (roundCalls.empty()) {
            // Three nudges are sent and the fourth empty round ends the turn. The count covers the
            // whole turn: a useful round in between does not reset it.
            if (emptyTurnCount == 3) {
                Log::info(kTurnLoopLog, QStringLiteral("empty-turn recovery exhausted — terminating loop"));
                break;
            }
            input = json::array({json{{"type", "message"},
                                      {"role", "user"},
                                      {"content", "You returned no tool call and no response; continue with a tool call or respond now."}}});
            if (r + 1 == roundLimit)
                break;
            ++emptyTurnCount;
            continue;
        }
        auto developer = [](const QString &text) {
            return json{{"type", "message"}, {"role", "developer"}, {"content", toStd(text)}};
        };
        if (dropped > 0 && !turnLimitReached)
            nextInput.push_back(developer(CallGuards::roundToolLimitText(roundCalls.size(), dropped)));
        if (turnLimitReached && !limitNoteSent) {
            limitNoteSent = true;
            nextInput.push_back(developer(CallGuards::turnToolLimitText()));
        }
        // The exchange takes the note and empties the slot in one step, so the next round does not
        // send it again.
        if (pendingBreakerNote)
            nextInput.push_back(developer(*std::exchange(pendingBreakerNote, std::nullopt)));
        if (pendingStatusReminder)
            nextInput.push_back(developer(*std::exchange(pendingStatusReminder, std::nullopt)));
        // r counts from 0, so r + 2 is the number of the coming round counted from 1. With a limit
        // of 60, the warning goes along with the input of rounds 59 and 60.
        if (r + 2 == roundLimit || r + 2 == roundLimit - 1)
            nextInput.push_back(developer(agent::TurnState::toolBudgetWarning(r + 2, roundLimit, !chatTurn)));
        input = json(nextInput);
        // The calls of the last round have been carried out, but their outputs are not sent. The
        // turn ends without an answer and finish composes one.
        if (r + 1 == roundLimit)
            break;
    }

    // A failure is returned as an error only when nothing was changed; otherwise the person must
    // hear what was done, so the turn ends as an outcome. Among errors, a move record that could
    // not be written takes precedence over anything but a cancellation.
    if (failure) {
        if (!changedAnything())
            co_return std::unexpected(recordFailure && !failure->isCancellation() ? ProxyError::recordNotWritten(*recordFailure)
                                                                                  : *failure);
        // An answer read before the failure is not used, as it may describe work that was never
        // finished.
        respondAnswer.reset();
    }
    co_return ChatTurnOutcome{finish(respondAnswer, turns), modelVisible};
}

} // namespace

QCoro::Task<std::expected<ChatTurnOutcome, ProxyError>> handleChatTurn(ChatTurnRequest request, ChatTurnServices services)
{
    // The state lives in this coroutine's frame. Awaiting run() here keeps it alive across each
    // suspension; returning the inner task instead would leave that task with a dangling this.
    TurnRun run(std::move(request), std::move(services));
    co_return co_await run.run();
}

} // namespace quimo::chat
