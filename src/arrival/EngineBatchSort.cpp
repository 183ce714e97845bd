// A group's batch sort: one instruction (or none) for all members, the wait
// until they settled, one request to the agent for the settled ones, and its
// outcome as history and a result banner.

#include "NotificationEngine.h"
#include "arrival/EngineLog.h"

#include "ArrivalOperation.h"
#include "QuimoSoundEffects.h"

#include "core/FileName.h"
#include "core/Json.h"
#include "core/Log.h"
#include "files/ContentAccessEpoch.h"
#include "files/FileAccessPolicy.h"
#include "tools/FolderTreeScanner.h"

#include <QDir>
#include <QElapsedTimer>

#include <map>

#include <QFileInfo>

#include <algorithm>

namespace quimo {

namespace {

// Every slash written as "\/", the members' form in the history block.
QString compactPathArray(const QStringList &paths)
{
    QStringList quoted;
    for (const QString &path : paths) {
        QString text = QString::fromStdString(json(path.toStdString()).dump());
        // JSON allows the escaped slash, so the text still decodes to the same path: /a/b is
        // written as "\/a\/b".
        text.replace(u'/', QStringLiteral("\\/"));
        quoted << text;
    }
    return u'[' + quoted.join(u',') + u']';
}

// Carries both results of the scanning worker back to the main flow in one value.
struct BatchContext {
    QStringList tree;
    QList<NotificationEngine::GroupHistoryEntry> history;
};
} // namespace

// Puts the instruction, if there is one, ahead of the group's introduction, the numbered members
// and the closing orders. A missing and an empty transcript give the same text.
QString NotificationEngine::buildBatchUserMessage(const QList<DetectedFile> &files, const std::optional<QString> &transcript)
{
    QStringList lines;
    for (qsizetype i = 0; i < files.size(); ++i) {
        const DetectedFile &file = files[i];
        const QString extension = sortedExtension(file);
        // The number is filled in first, then the three texts in one call, so a file name that
        // itself contains "%3" is not taken for a placeholder.
        lines << QStringLiteral("%1. \"%2\" at %3 (%4)")
                     .arg(i + 1)
                     .arg(FileName::oneLine(file.filename), FileName::oneLine(displayPath(file.path())),
                          extension.isEmpty() ? QStringLiteral("no ext") : u'.' + FileName::oneLine(extension));
    }
    const QString n = QString::number(files.size());
    QString text = n
        + QStringLiteral(" files arrived together and the user GROUPED them: they were downloaded for the same purpose and most likely "
                         "belong near each other (a similar destination — not necessarily the same folder). Sort them consistently, "
                         "as a set:\n")
        + lines.join(u'\n')
        + QStringLiteral("\n\nSort EACH file into the best matching folder. Commit all moves — undo is cheap. Report every move in "
                         "`respond.moved[]`.");
    if (transcript && !transcript->isEmpty())
        text = QStringLiteral("The user said ONE instruction for all %1 files: \"%2\"\nApply the instruction to every file below.\n\n")
                   .arg(n, *transcript)
            + text;
    // This sentence has to match the end of the text built above character for character. If only
    // one of the two is reworded, nothing is replaced and the old order stays in the message.
    text.replace(QStringLiteral("Report every move in `respond.moved[]`."),
                 QStringLiteral("Use the active sort terminal protocol; account for every member."));
    return text;
}

// Groups the members by the domain they came from, then asks for evidence once per domain.
// Everything shares one time budget, and running out of it shortens the result instead of failing,
// so an empty list is a normal answer.
QList<NotificationEngine::GroupHistoryEntry> NotificationEngine::prepareGroupSortHistory(const QStringList &paths,
                                                                                         const FileContentSnapshot &snapshot)
{
    const FileAccessPolicy::Snapshot policy = FileAccessPolicy::snapshot();
    QElapsedTimer clock;
    clock.start();
    // Turns negative once the budget is spent, hence the tests for zero or less.
    const auto left = [&] { return std::chrono::milliseconds(kGroupHistoryBudget.count() - clock.elapsed()); };

    std::map<QString, QStringList> byDomain;
    // Only the first 12 members are looked up; a shorter list is taken whole.
    for (const QString &path : paths.mid(0, 12)) {
        if (left().count() <= 0)
            break;
        // Both the policy taken at the start and the static check must permit a path before its
        // domain is looked up.
        if (!policy.permits(path) || !FileAccessPolicy::permits(path))
            continue;
        if (!snapshot.doNotReadPaths.isEmpty() && snapshot.isDoNotRead(path))
            continue;
        // The domain lookup is bounded by the download-history reader itself.
        if (const auto domain = SortHistoryEvidence::sourceDomain(path))
            byDomain[*domain] << path;
    }
    QList<GroupHistoryEntry> entries;
    // Built from all paths, including those beyond the first 12 and those skipped above.
    const QSet<QString> excluding(paths.begin(), paths.end());
    int queried = 0;
    for (const auto &[domain, members] : byDomain) {
        // At most four domains are asked, in the map's sorted order rather than by number of
        // members. One that yields no evidence still uses up a turn.
        if (queried++ >= 4 || left().count() <= 0)
            break;
        // A single query gets 500 ms at most, or what is left of the budget: with 200 ms left it
        // gets 200.
        const auto timeout = std::min(left(), std::chrono::milliseconds(500));
        if (const auto evidence = SortHistoryEvidence::query(domain, snapshot, policy, excluding, timeout))
            entries << GroupHistoryEntry{*evidence, members};
    }
    return entries;
}

// No entries give an empty string, which the caller takes as a sign to leave the block out of the
// message.
QString NotificationEngine::groupHistoryBlock(const QList<GroupHistoryEntry> &entries)
{
    QStringList parts;
    for (const GroupHistoryEntry &entry : entries)
        parts << QStringLiteral("Source members: ") + compactPathArray(entry.members) + u'\n' + entry.evidence.prompt();
    return parts.join(u'\n');
}

// Cancels the running flow before clearing the earlier results and regrouping, and starts the new
// task last, so that its body finds the group, input and banner already set up.
void NotificationEngine::startAllAtOnceBatchTask(const QList<DetectedFile> &files, GroupCapture capture, bool explicitRequest)
{
    m_tasks.activity(std::nullopt);
    m_banner.stopCountdown();
    m_tasks.cancel();
    if (m_flow)
        m_flow->cancelTypedTextSubmission();
    resumeStabilityWaiter();

    m_result.forgetSort();
    m_result.forgetBatch();
    m_result.forgetBackups();
    // The first member stands for the group. Stability and origin are read before `begin`
    // overwrites them, so the values of the previous arrival carry over.
    m_arrival.begin(files.isEmpty() ? std::nullopt : std::optional<DetectedFile>(files.first()), m_arrival.currentFileStable(),
                    m_arrival.currentFileOrigin());
    m_group.regroup(files, explicitRequest ? std::optional(SortRequestOrigin::userRequest) : std::nullopt);
    // Taken after the regrouping and handed to the task by value, so the later decision on content
    // access rests on the origins as they were at the start.
    const QHash<QString, SortRequestOrigin> origins = m_group.origins();

    m_input.reset(capture == GroupCapture::typed);
    m_tasks.skipArrival(false);

    QStringList names;
    QList<QUrl> urls;
    for (const DetectedFile &file : files) {
        names << file.filename;
        urls << file.url;
    }
    if (m_flow) {
        if (capture == GroupCapture::none)
            m_flow->show(BannerState::batchProcessing{int(files.size()), std::nullopt});
        else
            m_flow->show(BannerState::batchListening{names});
    }
    QuimoSoundEffects::play(QuimoSoundEffects::Cue::summon);

    const QPointer<NotificationEngine> self(this);
    const TaskHandle task = makeOperationTask(
        urls, m_group.stablePaths(),
        [self, files, capture, explicitRequest, origins](TaskHandle handle, std::shared_ptr<ArrivalOperation> operation) {
            return batchBody(self, handle, std::move(operation), files, capture, explicitRequest, origins);
        });
    m_tasks.run(task);
}

// Polls until no member is unsettled or the time limit has passed. The members are read afresh on
// each pass, so changes to the group during the wait count, and an emptied group returns an empty
// list at once.
QCoro::Task<QList<DetectedFile>> NotificationEngine::awaitActiveGroupStability(TaskHandle task)
{
    const QPointer<NotificationEngine> self(this);
    Clock &clock = *m_clock;
    const auto start = clock.now();
    while (true) {
        // Also runs after each pause, because the engine may be gone or the task cancelled by
        // then.
        if (!self || task.isCancelled())
            co_return QList<DetectedFile>{};
        QList<DetectedFile> settled;
        int unsettled = 0;
        for (const DetectedFile &file : std::as_const(m_group.members())) {
            if (m_group.stablePaths().contains(file.path()))
                settled << file;
            else
                ++unsettled;
        }
        if (unsettled == 0)
            co_return settled;
        // Tested after the count, so members that settled during the last pause are still
        // included. With three of five settled at the limit, those three are returned; with none,
        // the list is empty.
        if (clock.now() - start > kGroupGateLimit) {
            Log::info(kEngineLog,
                      QStringLiteral("group gate — %1 file(s) never settled, leaving them in the inbox").arg(unsettled));
            co_return settled;
        }
        auto pause = clock.sleep(kGroupGatePoll, task);
        co_await pause;
    }
}

// Runs the stages in a fixed order: instruction, settling, safety copies, context, request,
// outcome. The engine may vanish during any wait, so it is reached through `self`, which has to be
// tested again before the engine is used after a suspension.
QCoro::Task<void> NotificationEngine::batchBody(QPointer<NotificationEngine> self, TaskHandle task,
                                                std::shared_ptr<ArrivalOperation> operation, QList<DetectedFile> files,
                                                GroupCapture capture, bool explicitRequest, QHash<QString, SortRequestOrigin> origins)
{
    if (!self || task.isCancelled())
        co_return;
    NotificationEngine &engine = *self;
    SortFlow flow(self, task, operation, {}, true);

    CapturedInstruction input;
    if (capture != GroupCapture::none) {
        auto capturing = engine.captureArrivalInput(
            CaptureMode::automatic, [self] { return self && isState<BannerState::batchListening>(self->m_banner.currentState()); }, task);
        input = co_await capturing;
        if (!self || task.isCancelled())
            co_return;
        QuimoSoundEffects::play(QuimoSoundEffects::Cue::done);
    }
    engine.m_input.reset(false);
    flow.startTrace();
    // A failed group stays known to its error banner: its Retry sorts the
    // members again.
    const auto fail = [&](const QString &message) {
        if (flow.showError(kBatchTitle, QString(), message))
            engine.m_group.failed(engine.m_banner.subject());
        else
            engine.m_group.clear();
    };

    flow.show(BannerState::batchProcessing{int(files.size()), QStringLiteral("Letting files settle…")});
    auto gate = engine.awaitActiveGroupStability(task);
    // Can be shorter than `files`. Everything from the copies to the final count works on this
    // list, and members that never settled are left out of the request.
    const QList<DetectedFile> settled = co_await gate;
    if (!self)
        co_return;
    if (task.isCancelled()) {
        flow.end();
        co_return;
    }
    if (settled.isEmpty()) {
        fail(QStringLiteral("Those files never finished downloading."));
        flow.end();
        co_return;
    }
    QList<QUrl> urls;
    QStringList paths;
    for (const DetectedFile &file : settled) {
        urls << file.url;
        paths << file.path();
    }
    if (engine.m_dragCopy)
        engine.m_dragCopy->retain(urls);
    const std::optional<SortCopyMembership> membership = flow.settled(urls);
    if (!membership)
        co_return;
    // No member moves, nor any other, before every member has its safety copy.
    auto copying = ensureSafetyCopies(flow, settled);
    if (!co_await copying)
        co_return;
    flow.show(BannerState::batchProcessing{int(settled.size()), QStringLiteral("Sorting…")});

    auto gathering = gatherSortContext(flow, input);
    const std::optional<SortContext> gathered = co_await gathering;
    if (!gathered)
        co_return;
    const auto &[projects, instruction, memoryContext] = *gathered;

    FileContentSnapshot snapshot = FileContentSnapshot::current();
    // One member that is not a user request is enough to clear this, and a path without a recorded
    // origin counts as a background arrival.
    bool allRequested = true;
    for (const DetectedFile &file : settled)
        allRequested = allRequested && origins.value(file.path(), SortRequestOrigin::backgroundArrival) == SortRequestOrigin::userRequest;
    // Can only withdraw content access, never grant it. For a background group, no instruction or
    // one of blanks turns it off, while a real instruction keeps the current setting. The change
    // stays in this local snapshot.
    if (!explicitRequest && !allRequested)
        snapshot.contentAccessEnabled = snapshot.contentAccessEnabled && input.text && !input.text->trimmed().isEmpty();
    const quint64 epoch = ContentAccessEpoch::current();
    if (task.isCancelled()) {
        flow.end();
        co_return;
    }
    // Comes after the cancellation check, so a group cancelled up to here is not marked as
    // dispatched.
    engine.m_group.dispatch();

    // The request: pre-search and folder tree side by side, then the group's history.
    auto searching = prepareSortSearch(instruction, snapshot, flow.clock);
    // Takes copies of the paths and the snapshot and nothing of the engine, so the worker can
    // finish even if the engine is gone.
    auto scanning = runOnWorker([paths, snapshot] {
        BatchContext context;
        context.tree = FolderTreeScanner::scan(true);
        context.history = prepareGroupSortHistory(paths, snapshot);
        return context;
    });
    const BatchContext context = co_await scanning;
    const SortSearch search = co_await searching;
    if (!self)
        co_return;

    agent::SortRunOutcome outcome;
    const CancellationToken cancel = task.child();
    // A missing agent or a cancellation becomes an ordinary failed outcome, so both pass through
    // the same finishing step as an error from a real run.
    if (!engine.m_sortAgent || cancel.isCancelled()) {
        agent::SortRunError error;
        error.error = cancel.isCancelled() ? ProxyError::cancelled()
                                           : ProxyError::transport(QNetworkReply::ServiceUnavailableError,
                                                                   QStringLiteral("The sort agent is not available."));
        outcome = std::unexpected(error);
    } else {
        agent::SortRunRequest request;
        QString message = buildBatchUserMessage(settled, instruction);
        if (search.hint)
            message += QStringLiteral("\n\n") + *search.hint;
        const QString history = groupHistoryBlock(context.history);
        if (!history.isEmpty())
            message += QStringLiteral("\n\n") + history;
        request.message = message;
        request.projects = projects;
        request.memoryContext = memoryContext;
        request.actionType = ActionType::sort;
        request.activeSortPaths = paths;
        request.priorBackups = engine.preFlightCopiesOf(paths);
        request.preparedFolderTree = context.tree;
        QStringList priority = search.paths;
        // Appended after the paths from the search, which therefore keep their place at the front.
        for (const GroupHistoryEntry &entry : context.history)
            priority << entry.evidence.destination;
        request.evidencePriorityPaths = priority;
        request.sortInputWasSpoken = instruction.has_value() && !input.typed;
        // An instruction that is present but empty does not ask for content, though it can still
        // count as spoken in the line above.
        request.prepareActiveFileContent = instruction && !instruction->isEmpty();
        request.originatingSortEpoch = epoch;
        request.sortTraceID = flow.sortID;
        request.beforeSortMutation = copyJoin(self, urls, *membership, flow.sortID);
        request.snapshot = snapshot;
        // The agent gets a bare pointer; the shared pointer held by this coroutine keeps the
        // operation alive until the run returns.
        auto running = engine.m_sortAgent(std::move(request), operation.get(), cancel);
        outcome = co_await running;
    }
    if (!self)
        co_return;

    // The handlers refer to `fail` and `engine` in this frame, so the banner must not be kept
    // beyond the finishing step awaited below.
    const FailureBanner banner{fail,
                               [&engine, &fail](const ProxyError &error) {
                                   if (error.words() || error.kind == ProxyError::Kind::recordNotWritten) {
                                       // A cause the person can act on is said as for one file,
                                       // and so is a record the store refused, which no retry
                                       // can write.
                                       const Failure failure = userFacingFailure(error);
                                       // Set before `fail`, because that call already shows the
                                       // error banner this applies to.
                                       if (!failure.retryable)
                                           engine.m_result.nextErrorRetryable(false);
                                       fail(failure.message);
                                   } else {
                                       fail(QStringLiteral("Batch sort failed. Tap retry."));
                                   }
                               },
                               QStringLiteral("Couldn't sort. Try one by one.")};
    auto finishing = finishSort(flow, outcome, {attributionOf(instruction.has_value(), input.typed), projects, snapshot, epoch}, banner);
    const std::optional<ToolChatResult> result = co_await finishing;
    if (!result)
        co_return;
    // Halved when other arrivals are queued, so the banner is free for them sooner.
    const double duration = engine.m_queue.arrivalQueue().isEmpty() ? 6 : 3;
    // What the service said is not what happened for a file it was refused:
    // the files still where they arrived are counted on the banner too.
    const int notMoved = int(std::count_if(settled.begin(), settled.end(),
                                           [](const DetectedFile &file) { return QFileInfo::exists(file.path()); }));
    // finishSort hands back only a sort that moved or renamed a file.
    if (flow.show(BannerState::batchDone{changedFileCount(result->structured), result->reply, notMoved})) {
        if (engine.m_flow)
            engine.m_flow->scheduleAutoDismiss(duration, false);
    }
    flow.end();
}

} // namespace quimo
