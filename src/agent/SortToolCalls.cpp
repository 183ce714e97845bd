// The tool calls of one sort round: announced, guarded, run (moves as
// durable moves, folders made in process, both from the calls' values), and
// handed back to the service.

#include "SortRunPhases.h"

#include "FolderAllowance.h"
#include "Narration.h"
#include "ProjectSummary.h"
#include "SortPreflight.h"
#include "TurnState.h"

#include "core/FileName.h"
#include "core/AppPaths.h"
#include "core/Async.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "files/CanonicalPath.h"
#include "files/ChatFileMove.h"
#include "tools/ToolExecutor.h"
#include "tools/ToolJson.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantMap>

namespace quimo::agent::SortPhases {

namespace {

// Covers three cases in sortFolderPath: the run has stopped, the name is not acceptable, or the
// parent is not an existing folder. A parent outside the approved folders gets its own JSON error
// instead.
const QString kMakeFolderError = QStringLiteral(
    "Error: create one named child inside an existing approved folder. Use a single folder name, not a nested path.");
// Given in place of a third attempt on the same source. The "2 times" in the text has to agree
// with the threshold that answerToolCalls compares the counter with.
const QString kRetryLimit = QStringLiteral(
    "{\"error\": \"mv has been attempted on this source path 2 times already and not succeeded. Different "
    "shell-syntax variations will not fix this — the issue is either the source path is wrong or the destination is "
    "wrong. STOP retrying mv. Either use list_folder to verify the actual paths, switch to move_file (which takes "
    "structured source/destination arguments and handles paths with spaces correctly), or call respond with "
    "uncertain to leave the file in place.\"}");

std::optional<QString> text(const json &input, const char *key)
{
    return ToolJson::string(input, key);
}

// The text of a refused move's {"error": ...} answer.
std::optional<QString> refusalOf(const QString &output)
{
    // Parsing runs with exceptions off, so output that is not JSON gives a discarded value. That
    // is no object and counts as no refusal.
    const json answer = json::parse(output.toStdString(), nullptr, false);
    return answer.is_object() ? text(answer, "error") : std::nullopt;
}

// A status the service wrote into the call's own input wins over the description derived from the
// tool's name and arguments. When neither exists, nobody is told about the call.
void announce(SortRunState &run, const SortToolCall &call, const CommandReader &reader)
{
    std::optional<Narration> narration;
    if (const auto status = ToolNarration::narratedStatus(call.input))
        narration = Narration{*status, QStringLiteral("narrated:") + *status};
    else
        narration = ToolNarration::describeToolCall(call.name, call.input, &reader);
    Log::info(QString(), QStringLiteral("Tool status updated; content omitted"));
    if (!narration)
        return;
    // The operation hears of each narrated call, while the notification below goes out once per
    // bucket in a run. Narrated texts carry their whole wording in the bucket, so two different
    // texts both get posted and a repeated one does not.
    if (run.operation)
        run.operation->report(narration->label, call.name);
    if (!run.postedStatusBuckets.contains(narration->bucket)) {
        run.postedStatusBuckets.insert(narration->bucket);
        NotificationCenter::instance().post(Notifications::toolCallStatus,
                                            QVariantMap{{QStringLiteral("status"), narration->label},
                                                        {QStringLiteral("tool"), call.name}});
    }
}

// make_folder's folder: one named child of an existing approved folder; the
// error text when it is anything else, saying which of the two failed.
std::expected<QString, QString> sortFolderPath(const SortRunState &run, const QString &parent, const QString &name)
{
    if (run.stopped() || !SortPlan::creationName(name))
        return std::unexpected(kMakeFolderError);
    // From here on only the validated form of the parent is used. The path as the service wrote it
    // appears again just in the refusal text.
    const auto validated = ChatFileMove::validatedPath(parent, ToolExecutor::loadApprovedExpandedPaths());
    if (!validated)
        return std::unexpected(fromStd(
            json{{"error", toStd(QStringLiteral("Access denied. '%1' is outside approved folders (a symbolic link or a mounted "
                                                "folder is judged by the place it leads to). Nothing was made. Make the "
                                                "folder inside an approved folder.")
                                     .arg(ToolJson::displayPath(parent)))}}
                .dump()));
    if (!QFileInfo(*validated).isDir())
        return std::unexpected(kMakeFolderError);
    // The slash is added only where it is absent: "/data" and "Bills" give "/data/Bills", while
    // the root "/" gives "/Bills" and not "//Bills".
    return (validated->endsWith(QLatin1Char('/')) ? *validated : *validated + QLatin1Char('/')) + name;
}

// A run_command mkdir that made folders: they are reported like make_folder's
// (the service never sees the success marker).
QString madeFoldersAnswer(SortRunState &run, const MkdirTargets &targets, const QString &answer)
{
    // Two answers count as success, the marker and "(no output)". Any other text, such as an
    // error, goes back unchanged and leaves the run's records alone.
    const bool marker = answer == ToolExecutor::mkdirSuccessSentinel();
    if (targets.named.isEmpty() || !(marker || answer == QLatin1String("(no output)")))
        return answer;
    // Every named folder that is on disk now counts as seen, whether or not this command made it.
    // Only those that were missing beforehand are recorded as created and charged to the
    // allowance: for two named folders of which one was missing, two are seen and one is spent.
    for (const QString &path : targets.named)
        if (QFileInfo(path).isDir())
            run.seenPaths.insert(path);
    for (const QString &path : targets.missing)
        if (QFileInfo(path).isDir()) {
            run.createdItems.append(CreatedItem{path, QStringLiteral("folder")});
            run.folders.spend(run.roundIndex, 1);
        }
    if (!marker)
        return answer;
    // One folder gets the success object. Several get "(no output)", which keeps the marker out of
    // the conversation.
    return targets.named.size() == 1 ? SortPlan::folderSuccess(targets.named.first(), true)
                                     : QStringLiteral("(no output)");
}

// The run's members decide when there are any; the active file counts only for a run without
// members. With neither, the list is empty.
QStringList contentReadPaths(const SortRunState &run)
{
    if (!run.members.isEmpty())
        return run.files.contentReadPaths();
    return run.activeFilePath ? QStringList{*run.activeFilePath} : QStringList();
}

// A created folder is answered with the success object; the service never
// sees the sentinel.
QString createdFolderAnswer(SortRunState &run, const SortToolCall &call, const QString &answer)
{
    // Each executed or refused call passes through here, so the tool name and the exact answer
    // text are both tested. Anything but a successful make_folder comes back untouched.
    const bool sentinel = answer == ToolExecutor::mkdirSuccessSentinel();
    if (call.name != QLatin1String("make_folder") || !(sentinel || answer == QLatin1String("(no output)")))
        return answer;
    const auto parent = text(call.input, "parent");
    const auto name = text(call.input, "name");
    if (!parent || !name)
        return answer;
    // The path is built again from the call's arguments in comparison form, and the disk is asked
    // whether it is a folder before anything is recorded.
    QString path = comparisonPath(*parent);
    path = (path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/')) + *name;
    if (!QFileInfo(path).isDir())
        return answer;
    run.seenPaths.insert(path);
    // Only the marker adds a created item. A "(no output)" answer still makes the folder seen, and
    // the success object is told which of the two it was.
    if (sentinel)
        run.createdItems.append(CreatedItem{path, QStringLiteral("folder")});
    return SortPlan::folderSuccess(path, sentinel);
}

} // namespace

// Each call passes the project rule hooks, then the attempt counter and the preflight, and only
// then reaches a move, a folder creation or the general tools. Results are collected and joined to
// the conversation after the last call, so an early failure hands none of them back, although
// moves already recorded stay in the run. Both references are used across suspensions and must
// outlive the coroutine.
QCoro::Task<Step> answerToolCalls(SortRunState &run, const SortAgentServices &services)
{
    const CommandReader &reader = *services.reader;
    std::vector<json> results;
    for (const SortToolCall &call : run.toolCalls) {
        const auto callStart = SortRunState::Clock::now();
        std::chrono::nanoseconds moveTime{0};
        announce(run, call, reader);

        const QString name = call.name;
        json input = call.input;
        QString answer;
        bool answered = false;
        // The structured tools keep their arguments as values: a name is
        // never read as command text (quotes, "&", "~/" stay what they are).
        std::optional<RuleHooks::Move> move;
        std::optional<QString> newFolder;
        if (name == QLatin1String("move_file")) {
            const auto source = text(input, "source");
            const auto destination = text(input, "destination");
            if (source && destination)
                move = RuleHooks::Move{{*source}, *destination};
        } else if (name == QLatin1String("make_folder")) {
            const auto parent = text(input, "parent");
            const auto child = text(input, "name");
            if (parent && child) {
                // A refused folder becomes the call's answer at once, and newFolder stays empty so
                // that no later branch can make it.
                auto path = sortFolderPath(run, *parent, *child);
                if (!path) {
                    answer = path.error();
                    answered = true;
                } else {
                    newFolder = std::move(*path);
                }
            }
        }
        // One key for the command, before any check reads it.
        if (name == QLatin1String("run_command"))
            input = SortPreflight::normalisedCommandInput(input);

        std::optional<QString> rulesContext;
        std::optional<QString> countKey;
        // Only calls that may change the disk consult the project rules. A move_file call brings
        // its paths as values, while a move in a run_command has to be read out of the command
        // text.
        if (!answered && (name == QLatin1String("run_command") || move || newFolder)) {
            const QString command = SortPreflight::commandOf(input);
            const auto hooked = move ? move : name == QLatin1String("run_command") ? RuleHooks::mvMove(command)
                                                                                   : std::nullopt;
            // The first hook that answers wins, the project root before the naming folder, and the
            // intercepted call is not carried out. If neither objects, the rules for the touched
            // paths are kept aside and appended to the tool's answer later.
            if (auto intercepted =
                    hooked ? RuleHooks::interceptMoveToProjectRoot(*hooked, run.request.projects, run.ruleHooks)
                           : std::nullopt) {
                answer = *intercepted;
                answered = true;
            } else if (auto naming = hooked ? RuleHooks::interceptMoveToNamingFolder(*hooked, run.request.projects,
                                                                                      run.ruleHooks)
                                            : std::nullopt) {
                answer = *naming;
                answered = true;
            } else if (name == QLatin1String("run_command")) {
                rulesContext = RuleHooks::rulesContextForCommand(command, run.request.projects, run.ruleHooks);
            } else {
                const QStringList paths = move ? move->sources + QStringList{move->destination} : QStringList{*newFolder};
                rulesContext = RuleHooks::rulesContextForPaths(paths, run.request.projects, run.ruleHooks);
            }
        }
        // Answered calls skip the attempt counter, the preflight and the disk, but still add a
        // result, so that each call id gets its output.
        if (answered) {
            results.push_back(json{{"type", "tool_result"}, {"tool_use_id", toStd(call.id)}, {"content", toStd(answer)}});
            run.times.tools += SortRunState::Clock::now() - callStart;
            continue;
        }

        countKey = SortPreflight::moveSourceForCounting(name, input);
        // With 0 or 1 earlier attempts the call goes on; at 2 it gets the retry text without
        // touching the disk. The counter grows after each call that comes this far, including one
        // the preflight refused.
        if (countKey && run.mvAttemptsBySource.value(*countKey) >= 2) {
            answer = kRetryLimit;
        } else if (auto refused = SortPreflight::check(name, input, run.seenPaths, run.roundIndex)) {
            answer = *refused;
        } else if (move || (name == QLatin1String("run_command") && SortPreflight::isMoveCommand(input, reader))) {
            // Awaited for each move that gets this far, not just the first. A false ends the whole
            // phase, so later calls of the round are not run either.
            if (run.request.beforeSortMutation) {
                const bool allowed = co_await run.request.beforeSortMutation();
                if (!allowed)
                    co_return std::unexpected(ProxyError::cancelled());
            }
            // Checked after the gate because the run may have been cancelled while the gate was
            // awaited.
            if (run.cancelled())
                co_return std::unexpected(ProxyError::cancelled());
            const auto moveStart = SortRunState::Clock::now();
            // Built anew for each call, so a second move in the same round sees the members,
            // backups and remaining allowance as the first one left them.
            const RunScope scope{run.epoch, run.files.members(), run.backupsSoFar(), run.movesAllowed(),
                                 run.renamesNeedNamingRule()};
            // The worker gets copies of what it needs and does not touch the run's state, which is
            // updated only after the await.
            auto moving = runOnWorker([input, move, projects = run.request.projects, scope, mover = services.mover,
                                       reader = services.reader, cancel = run.cancel] {
                if (move)
                    return DurableSortMove::moveFile(move->sources.first(), move->destination, projects, scope,
                                                     *mover, cancel);
                return DurableSortMove::execute(input, projects, scope, *mover, *reader, cancel);
            });
            DurableSortMoveResult moved = co_await moving;
            moveTime = SortRunState::Clock::now() - moveStart;
            answer = moved.output;
            // Receipts are recorded before the failure is looked at. A call that made one move and
            // failed on the next thus still reports the first, and the caller can offer undo for
            // it.
            for (const ChatFileMove &receipt : moved.receipts)
                run.recordMove(receipt);
            // A move whose record could not be written was not made, and the
            // sort goes no further: no other call of this round, no other round.
            if (moved.recordFailure)
                co_return std::unexpected(ProxyError::recordNotWritten(*moved.recordFailure));
            // Noted only when the call moved nothing and answered with an error object. The
            // destination stays empty when no move can be read from the command.
            if (moved.receipts.empty())
                if (const auto refusal = refusalOf(moved.output)) {
                    const auto named = move ? move : RuleHooks::mvMove(SortPreflight::commandOf(input));
                    run.refusedMoves << RefusedMove{*refusal, named ? named->destination : QString()};
                }
        } else if (newFolder) {
            if (run.folders.left(run.roundIndex) <= 0) {
                answer = folderLimitReached(run.folders, run.roundIndex);
            } else {
                auto making = runOnWorker([path = *newFolder] { return ToolExecutor::makeFolder(path, false, true); });
                answer = co_await making;
                // The allowance is charged here, since createdFolderAnswer below records the
                // folder without spending. An answer other than the marker costs nothing.
                if (answer == ToolExecutor::mkdirSuccessSentinel())
                    run.folders.spend(run.roundIndex, 1);
            }
        } else {
            const ToolExecutionContext context =
                ToolExecutionContext::make(ToolPipeline::sort, run.request.snapshot, contentReadPaths(run));
            // Worked out before the command runs, because afterwards a folder it made could not be
            // told from one that was already there.
            const MkdirTargets targets = name == QLatin1String("run_command") ? mkdirTargets(input, reader)
                                                                              : MkdirTargets{};
            // A mkdir that would pass the allowance makes none of its folders.
            if (targets.missing.size() > run.folders.left(run.roundIndex)) {
                answer = folderLimitReached(run.folders, run.roundIndex, int(targets.missing.size()));
            } else {
                answer = co_await services.tools(name, input, context);
                answer = madeFoldersAnswer(run, targets, answer);
            }
            // Listed folders join the seen paths, which the preflight consults for later calls. A
            // page without a path adds nothing.
            if (name == QLatin1String("list_folder")) {
                const auto listed = TurnState::parseToolOutcome(name, answer, [](const QString &output) {
                    const FolderListingPage::Parsed page = FolderListingPage::parse(output);
                    if (page.path.isEmpty())
                        return std::optional<TurnState::FolderListing>();
                    return std::optional<TurnState::FolderListing>(TurnState::FolderListing{page.path, page.folders});
                });
                for (const QString &folder : listed)
                    run.seenPaths.insert(folder);
            }
        }
        // This has to come before the rules text is appended: it compares the answer exactly with
        // the marker and "(no output)", and a longer text would match neither.
        answer = createdFolderAnswer(run, call, answer);
        if (countKey)
            run.mvAttemptsBySource[*countKey] += 1;
        if (rulesContext)
            answer += QStringLiteral("\n\n") + *rulesContext;
        results.push_back(json{{"type", "tool_result"}, {"tool_use_id", toStd(call.id)}, {"content", toStd(answer)}});
        run.times.moves += moveTime;
        // Move time is taken out so that no span counts twice: a call of 5 s with 4 s of moving
        // adds 4 s to moves and 1 s to tools.
        run.times.tools += SortRunState::Clock::now() - callStart - moveTime;
    }

    // The plain form puts all results of the round into one user message. The streamed form below
    // needs a separate output item for each call, paired by its id.
    if (!run.streamed) {
        run.messages.push_back(json{{"role", "user"}, {"content", results}});
        co_return Step{};
    }
    for (const json &result : results) {
        const QString content = fromStd(result["content"].get<std::string>());
        run.followUp.push_back(
            json{{"type", "function_call_output"}, {"call_id", result["tool_use_id"]}, {"output", result["content"]}});
        // The image is read again off the main thread, under the run's snapshot.
        auto reading = runOnWorker([content, snapshot = run.request.snapshot] {
            return TurnState::readFileAttachmentItems(content, snapshot);
        });
        // Attachment items follow directly after the output of the call that produced them.
        for (json &item : co_await reading)
            run.followUp.push_back(std::move(item));
        run.attachments << TurnState::readFileAttachmentIds(content);
    }
    // Added last and only in the streamed form, so the path is the one that holds after all of the
    // round's moves.
    if (run.activeFilePath) {
        const QString shown = FileName::oneLine(ProjectSummary::tildeHome(*run.activeFilePath));
        run.followUp.push_back(json{{"type", "message"},
                                    {"role", "developer"},
                                    {"content", toStd(QStringLiteral("The active file's current path is ") + shown +
                                                      QStringLiteral(". Use this path for any further operation on "
                                                                     "that same file."))}});
    }
    co_return Step{};
}

} // namespace quimo::agent::SortPhases
