// A sort's terminal plan carried out: the gate, one check of the whole plan
// before anything changes, the new folders, then each file as a durable move.

#include "SortRunPhases.h"

#include "core/Async.h"
#include "core/FileOps.h"
#include "files/CanonicalPath.h"
#include "files/ChatFileMove.h"
#include "files/ContentAccessEpoch.h"
#include "service/ModelService.h"
#include "tools/ToolExecutor.h"

#include <QFileInfo>

namespace quimo::agent::SortPhases {

namespace {


// True when the path can be identified right now and is a directory. A path that yields no
// identity counts as not a folder, so a missing target fails the checks below just as a plain file
// does.
bool isFolder(const QString &path)
{
    const auto id = FileOps::captureIdentity(path);
    return id && id->isDirectory();
}

bool exists(const QString &path)
{
    return FileOps::captureIdentity(path).has_value();
}

// Captures the file's identity afresh and compares it with the one stored in the plan. A file that
// has vanished gives no identity and so counts as changed.
bool sameFileAsRecorded(const SortPlan::Member &member)
{
    const auto now = SortPlan::Identity::capture(member.path);
    return now && *now == member.identity;
}

// Every planned move still fits: nothing moved yet in this run, the same
// content access, each target known and inside the approved folders, each
// file the one the plan was made for.
bool wholePlanFits(const SortPlan::Validated &plan, const QSet<QString> &known, const CancellationToken &cancel)
{
    // The approved roots are read once and serve every move of this pass, so all the moves are
    // judged against the same list.
    const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
    for (const SortPlan::Move &move : plan.moves) {
        // The folder that must exist already: the parent when the move needs a new folder,
        // otherwise the destination itself. For a new "Taxes" under "/a/Docs", that is "/a/Docs".
        const QString target = move.creationParent.value_or(move.folder);
        if (cancel.isCancelled() || !known.contains(comparisonPath(target)) || !sameFileAsRecorded(move.member))
            return false;
        // The source, the existing target and the final folder must each lie inside the approved
        // roots. One path outside them turns down the whole plan, not just its own move.
        if (!ChatFileMove::validatedPath(move.member.path, roots) || !ChatFileMove::validatedPath(target, roots) ||
            !ChatFileMove::validatedPath(move.folder, roots))
            return false;
        if (!isFolder(target))
            return false;
        // A folder that is still to be made may already be there as a folder, and executePlan then
        // uses it. Anything else under that name would block the creation, so the plan is refused.
        if (move.creationParent && exists(move.folder) && !isFolder(move.folder))
            return false;
    }
    return true;
}

// Why a planned folder can't be made, or nothing when it can.
bool folderPreparable(const SortPlan::Validated &plan, const SortPlan::Move &move, const QString &folder,
                      const SortRunState &run)
{
    // Time passes between the check of the whole plan and each creation, so the stop flag, the
    // roots, the parent and the files are looked at again here.
    if (run.stopped())
        return false;
    const QStringList roots = ToolExecutor::loadApprovedExpandedPaths();
    // The validated path must equal the comparison form that the caller will create. If the path
    // resolves to another place, no folder is made there.
    const auto validated = ChatFileMove::validatedPath(move.folder, roots);
    if (!ChatFileMove::validatedPath(*move.creationParent, roots) || !validated || *validated != folder)
        return false;
    if (!isFolder(*move.creationParent))
        return false;
    // Every file bound for this folder must be unchanged before it is made. With three files
    // planned for it and one of them edited since, the folder isn't created and executePlan
    // reports all three as uncertain.
    for (const SortPlan::Move &other : plan.moves)
        if (comparisonPath(other.folder) == folder && !sameFileAsRecorded(other.member))
            return false;
    return true;
}

// What the durable move checks the file against right before its rename:
// the file as it is now, once it proved to be the one the plan was made for.
std::optional<SourceIdentity> currentIdentity(const SortPlan::Member &member)
{
    if (!sameFileAsRecorded(member))
        return std::nullopt;
    // The identity is captured a second time because the move request takes a different type from
    // the plan's: it is filled from the file system id, inode, size and modification time. A file
    // that disappears between the two captures gives nothing.
    const auto now = FileOps::captureIdentity(member.path);
    if (!now)
        return std::nullopt;
    return SourceIdentity{now->filesystemId, now->inode, now->size, Instant::fromNanoseconds(now->modificationTimeNs)};
}

} // namespace

// Runs in stages, each relying on the one before: gate, whole-plan check, folders, moves, reply.
// Until the check has passed nothing on disk changes, so a refusal there leaves every file in
// place. After that, failures are handled per folder or per file and the rest goes on, except for
// a move record that couldn't be written, which ends the run with an error.
QCoro::Task<Step> executePlan(SortRunState &run, SortPlan::Validated plan, SortRunState::Clock::time_point planStart,
                              const SortAgentServices &services)
{
    // When a gate is set it is awaited before anything else. Cancellation is read again after it,
    // because the run may have been cancelled while the gate was pending.
    if (run.request.beforeSortMutation) {
        const bool allowed = co_await run.request.beforeSortMutation();
        if (!allowed || run.cancelled()) {
            run.finalResponse = QuimoResponse::voiceOnly(QStringLiteral("The sort stopped before any files moved."));
            co_return Step{};
        }
    } else if (run.cancelled()) {
        run.finalResponse = QuimoResponse::voiceOnly(QStringLiteral("The sort stopped before any files moved."));
        co_return Step{};
    }
    logTiming(run, QStringLiteral("copy_join ms=%1").arg(millisecondsSince(planStart), 0, 'f', 0));
    const auto executeStart = SortRunState::Clock::now();

    QList<UncertainFile> uncertain;
    for (const SortPlan::Deferred &d : plan.deferred)
        uncertain.append(UncertainFile{lastComponent(d.member.path), d.reason});
    // Stays true only while everything happens exactly as planned. The plan's own spoken line is
    // used only in that case, as it would otherwise claim more than was done.
    bool exact = plan.deferred.isEmpty();
    // Both lists are put into comparison form, because wholePlanFits looks its targets up in that
    // form and a raw spelling could miss.
    QSet<QString> known;
    for (const QString &p : run.folderTreePaths)
        known.insert(comparisonPath(p));
    for (const QString &p : run.seenPaths)
        known.insert(comparisonPath(p));

    {
        const auto checkStart = SortRunState::Clock::now();
        // The worker gets its own copies of the plan, the known folders and the cancel token, and
        // the file system calls stay off the calling thread.
        auto checking = runOnWorker([plan, known, cancel = run.cancel] { return wholePlanFits(plan, known, cancel); });
        const bool fits = co_await checking;
        run.times.tools += SortRunState::Clock::now() - checkStart;
        // Read after the worker has finished, so a content access change during the check is
        // noticed too. A run that has already moved files is refused here, which also means the
        // count of moves further down starts at zero.
        if (!run.executedMoves.empty() || ContentAccessEpoch::current() != run.epoch || !fits) {
            run.finalResponse = QuimoResponse::voiceOnly(QStringLiteral("A file or destination changed. I left this sort in place."));
            co_return Step{};
        }
    }

    // Keyed by comparison path, so a new folder shared by several moves is prepared once. Its
    // outcome in the failed set then applies to all of those moves.
    QSet<QString> visited;
    QSet<QString> failed;
    for (const SortPlan::Move &move : plan.moves) {
        if (!move.creationParent)
            continue;
        const QString folder = comparisonPath(move.folder);
        if (visited.contains(folder))
            continue;
        visited.insert(folder);
        const auto folderStart = SortRunState::Clock::now();
        auto preparing = runOnWorker([plan, move, folder, &run] {
            // The second value says what is at the path now: 0 for nothing, 1 for a folder, 2 for
            // something else.
            return std::pair{folderPreparable(plan, move, folder, run), exists(folder) ? (isFolder(folder) ? 1 : 2) : 0};
        });
        const std::pair<bool, int> prepared = co_await preparing;
        const bool preparable = prepared.first;
        const int existing = prepared.second;
        if (!preparable) {
            failed.insert(folder);
        } else if (existing != 0) {
            // The folder turned up by other means than this plan. Files may still go into it, but
            // the result is no longer exactly the planned one.
            exact = false;
            if (existing == 2)
                failed.insert(folder);
        } else {
            auto making = runOnWorker([folder] { return ToolExecutor::makeFolder(folder, false, true); });
            const QString answer = co_await making;
            // Only the success sentinel counts as created; any other answer marks the folder as
            // failed. A folder made here is also recorded as created and as seen, while one that
            // already existed is not listed as created.
            if (answer == ToolExecutor::mkdirSuccessSentinel()) {
                run.createdItems.append(CreatedItem{folder, QStringLiteral("folder")});
                run.seenPaths.insert(folder);
            } else {
                failed.insert(folder);
            }
        }
        run.times.tools += SortRunState::Clock::now() - folderStart;
    }

    for (const SortPlan::Move &move : plan.moves) {
        const QString name = lastComponent(move.member.path);
        if (failed.contains(comparisonPath(move.folder))) {
            uncertain.append(UncertainFile{name, QStringLiteral("Couldn't prepare the requested folder safely.")});
            exact = false;
            continue;
        }
        // Tested before each file, so a stop keeps what has been moved and reports the rest.
        // Stopping after two of five moves leaves three entries here.
        if (run.stopped()) {
            uncertain.append(UncertainFile{name, QStringLiteral("Sort stopped before this file moved.")});
            exact = false;
            continue;
        }
        const auto moveStart = SortRunState::Clock::now();
        // Moves are awaited one at a time, so the earlier backups read from the run already
        // reflect what recordMove stored for the previous file.
        auto moving = runOnWorker([move, &run, mover = services.mover] {
            DurableMoveRequest request;
            request.input = json{{"source", toStd(move.member.path)}, {"destination", toStd(move.expectedPath())}};
            request.projects = run.request.projects;
            request.expectedEpoch = run.epoch;
            request.expectedDestinationDirectory = move.folder;
            request.requireExpectedIdentity = false;
            request.members = run.files.members();
            request.earlierMoves = run.backupsSoFar();
            request.renamesNeedNamingRule = run.renamesNeedNamingRule();
            const auto identity = currentIdentity(move.member);
            // The empty result carries no receipt, so a changed or missing file ends up in the
            // uncertain list below without the mover being called.
            if (!identity)
                return DurableMoveResult{};
            request.expectedIdentity = identity;
            return mover->execute(request, run.cancel);
        });
        DurableMoveResult moved = co_await moving;
        run.times.moves += SortRunState::Clock::now() - moveStart;
        // Ends the run at once instead of going on to the next file, because further moves would
        // be made while their record can't be written. Files already moved stay moved.
        if (moved.recordFailure)
            co_return std::unexpected(ProxyError::recordNotWritten(*moved.recordFailure));
        if (!moved.receipt) {
            uncertain.append(UncertainFile{name, QStringLiteral("Couldn't move this file safely.")});
            exact = false;
            continue;
        }
        // The file was moved but ended up at another path than planned, for instance under a
        // different name. It still counts as filed, only not as exact.
        if (comparisonPath(moved.receipt->destination) != comparisonPath(move.expectedPath()))
            exact = false;
        run.recordMove(*moved.receipt);
    }

    const qsizetype moves = qsizetype(run.executedMoves.size());
    QString voice;
    // One deferred file plus four moves of which one fails gives moves = 3 and two uncertain
    // entries: "Filed 3 file(s). 2 still need attention." If all four move but one lands elsewhere
    // and nothing was deferred, the reply is "Filed 4 file(s) safely."
    if (exact && moves > 0) {
        // The plan's line goes through the same parser as a respond call, so both kinds of spoken
        // text get the same treatment. If the parser rejects it, a fixed line is spoken.
        const auto cleaned = ModelService::parseRespondTool(json{{"voice", toStd(plan.voice)}});
        voice = cleaned ? cleaned->voice : QStringLiteral("Filed safely.");
    } else if (moves == 0) {
        voice = QStringLiteral("I couldn't finish that sort. The files that need attention are still in place.");
    } else if (uncertain.isEmpty()) {
        voice = QStringLiteral("Filed %1 file(s) safely.").arg(moves);
    } else {
        voice = QStringLiteral("Filed %1 file(s). %2 still need attention.").arg(moves).arg(uncertain.size());
    }
    QuimoResponse response = QuimoResponse::voiceOnly(voice);
    if (!uncertain.isEmpty())
        response.uncertain = uncertain;
    run.finalResponse = std::move(response);
    logTiming(run, QStringLiteral("execute ms=%1 moved=%2 remaining=%3")
                       .arg(millisecondsSince(executeStart), 0, 'f', 0)
                       .arg(moves)
                       .arg(uncertain.size()));
    co_return Step{};
}

} // namespace quimo::agent::SortPhases
