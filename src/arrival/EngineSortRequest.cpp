// The sort of one arriving file: the context that the processing task did not
// gather (folder tree, metadata, download-history evidence, a named
// destination, pre-searched folders), the user message, and the agent run.
// The blocking parts run off the main thread.

#include "NotificationEngine.h"
#include "arrival/EngineLog.h"

#include "ArrivalOperation.h"

#include "core/AppPaths.h"
#include "core/FileName.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/FileAccessPolicy.h"
#include "tools/FileMetadataReader.h"
#include "tools/FolderTreeScanner.h"
#include "tools/PreSearchEngine.h"

#include <QDir>

namespace quimo {

namespace {

// What the worker gathers for the message.
struct GatheredContext {
    // Scanned once per sort and used twice: the worker resolves a named destination against it,
    // and the agent gets the same tree as its prepared one.
    QStringList tree;
    QString metadataSummary;
    QString historyBlock;
    // Stays empty unless the download history yields evidence. It travels to the agent as a
    // priority path, while the evidence's wording goes into the message through historyBlock.
    std::optional<QString> evidenceDestination;
    QString voiceTargetBlock;
};
} // namespace

QString NotificationEngine::displayPath(const QString &path)
{
    QString shown = path;
    const QString home = QDir::homePath();
    // A home of "/" is left alone, since replacing it would turn each separator into a tilde:
    // "/tmp/a" would read "~tmp~a". With home "/home/u", "/home/u/Downloads/a.pdf" is shown as
    // "~/Downloads/a.pdf".
    if (!home.isEmpty() && home != QLatin1String("/"))
        shown.replace(home, QStringLiteral("~"));
    return shown;
}

// Builds the message from the middle outwards: file facts, context blocks, hint and closing order
// are appended, then the instruction and the retry note are put in front. The history and voice
// blocks bring their own leading newline, so an empty one leaves no gap.
QString NotificationEngine::arrivalUserMessage(const ArrivalSortInput &input, const QString &metadataSummary,
                                               const QString &historyBlock, const QString &voiceTargetBlock,
                                               const std::optional<QString> &hint)
{
    const QString extension = sortedExtension(input.file);
    // The name, its place and its extension each stay on their one line.
    QString message = QStringLiteral("New file just downloaded: \"%1\"").arg(FileName::oneLine(input.file.filename));
    message += QStringLiteral("\nCurrent location: ") + FileName::oneLine(displayPath(input.file.path()));
    // An extension "PDF" is written as ".pdf"; a file without one gets the word "none" rather than
    // a lone dot.
    message += QStringLiteral("\nExtension: ")
        + (extension.isEmpty() ? QStringLiteral("none") : u'.' + FileName::oneLine(extension.toLower()));
    message += metadataSummary + historyBlock + voiceTargetBlock;
    if (hint)
        message += QStringLiteral("\n\n") + *hint;
    message += QStringLiteral("\nSort it into the best matching folder. Commit — undo is cheap.");
    // The arg call works on the literal alone, before the message is appended, so a "%1" inside a
    // file name is not taken for a placeholder.
    if (input.instruction && !input.instruction->isEmpty())
        message = QStringLiteral("The user said: \"%1\"\nFollow the user's instruction for this file.\n\n").arg(*input.instruction) + message;
    // Runs after the instruction was prepended, so a retried sort opens with "[RETRY]" and the
    // user's words come second.
    if (input.retryContext && !input.retryContext->isEmpty())
        message = QStringLiteral("[RETRY] ") + *input.retryContext + QStringLiteral("\n\n") + message;
    return message;
}

// Yields the hint for the message and the folders the agent should look at first. Folders named in
// the transcript settle the matter without a search; otherwise a search limited by kPreSearchLimit
// supplies both.
QCoro::Task<NotificationEngine::SortSearch> NotificationEngine::prepareSortSearch(std::optional<QString> transcript,
                                                                                  FileContentSnapshot snapshot, Clock *clock)
{
    auto explicitTask = runOnWorker([text = transcript.value_or(QString())] { return FolderTreeScanner::explicitDirectories(text); });
    const QStringList explicitFolders = co_await explicitTask;
    // No words to search with, or folders already named: the hint stays empty and the paths are
    // just the named folders, possibly none.
    if (!transcript || transcript->isEmpty() || !explicitFolders.isEmpty())
        co_return SortSearch{std::nullopt, explicitFolders};

    // The search races a fixed limit; the loser is stopped.
    using Candidates = std::optional<QList<PreSearchFolderCandidate>>;
    OneShot<Candidates> first;
    CancellationToken searchStop;
    CancellationToken timerStop;
    // The lambda captures nothing and takes all it needs as parameters. Parameters are copied into
    // the coroutine's frame, whereas captures would die with the temporary lambda at the end of
    // this statement, while the search is still suspended.
    [](OneShot<Candidates> first, QString query, QStringList folders, FileContentSnapshot snapshot,
       CancellationToken stop) -> QCoro::Task<void> {
        auto search = PreSearchEngine::findFolderCandidatesAsync(query, folders, snapshot, 5, stop);
        first.resume(co_await search);
    }(first, *transcript, AccessSettings::pathList(UserDefaults::standard(), AccessSettings::kApprovedFolders), snapshot, searchStop);
    [](OneShot<Candidates> first, Clock *clock, CancellationToken stop) -> QCoro::Task<void> {
        Clock &c = clock ? *clock : Clock::system();
        co_await c.sleep(kPreSearchLimit, stop);
        first.resume(std::nullopt);
    }(first, clock, timerStop);
    // Resumes with whichever side finishes first. The timer delivers nullopt, which is how a
    // timeout is told from a search that ended with an empty list.
    const Candidates found = co_await first;
    searchStop.cancel();
    timerStop.cancel();
    if (!found)
        Log::info(kEngineLog, QStringLiteral("pre-search timed out after 3s — proceeding without hint"));
    // A timeout is treated from here on like a search without matches, so the sort goes ahead
    // either way.
    const QList<PreSearchFolderCandidate> candidates = found.value_or(QList<PreSearchFolderCandidate>());
    // explicitFolders is empty at this point because of the early return above, so the result
    // holds just the candidates, in the order the search gave them.
    QStringList paths = explicitFolders;
    for (const PreSearchFolderCandidate &candidate : candidates)
        paths << candidate.path;
    Log::info(kEngineLog, QStringLiteral("pre-search for sort — %1 folder candidates").arg(candidates.size()));
    co_return SortSearch{PreSearchEngine::formatAsContextBlock(candidates, *transcript), paths};
}

// Builds the check that the agent run receives as beforeSortMutation; nothing is waited for until
// it is called. True lets the sort proceed, false stops it. The returned function is no coroutine
// itself: it passes its captures by value to one, so a wait under way does not depend on the
// function object staying alive.
std::function<QCoro::Task<bool>()> NotificationEngine::copyJoin(QPointer<NotificationEngine> engine, QList<QUrl> urls,
                                                                SortCopyMembership membership, QString sortID)
{
    return [engine, urls, membership, sortID]() -> QCoro::Task<bool> {
        // Without a copy of the files there is nothing to wait for; only a
        // copy replaced or cancelled since stops the sort.
        if (membership.kind == SortCopyMembership::Kind::noCopy)
            return []() -> QCoro::Task<bool> { co_return true; }();
        if (membership.kind == SortCopyMembership::Kind::replaced)
            return []() -> QCoro::Task<bool> { co_return false; }();
        return [](QPointer<NotificationEngine> engine, QList<QUrl> urls, QSet<QUuid> ids, QString sortID) -> QCoro::Task<bool> {
            // With the engine or its drag copy gone there is no copy left to join, so the sort is
            // not held back.
            if (!engine || !engine->m_dragCopy)
                co_return true;
            Clock &clock = engine->clock();
            const auto start = clock.now();
            auto finishing = engine->m_dragCopy->finishOptionalCopyBeforeSort(urls, ids, kCopyJoinBudget);
            const bool proceed = co_await finishing;
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.now() - start).count();
            Log::timing(sortID, QStringLiteral("copy_join ms=%1 proceed=%2").arg(ms).arg(proceed ? 1 : 0));
            co_return proceed;
        }(engine, urls, membership.ids, sortID);
    };
}

// Starts the folder search and the worker's gathering side by side, then awaits both, so the delay
// is about that of the slower one. The request is put together only after that. The engine may be
// null or vanish meanwhile; it is checked again before its backups are asked for.
QCoro::Task<agent::SortRunOutcome> NotificationEngine::runArrivalSort(ArrivalSortInput input, agent::SortAgentCall agent,
                                                                      QPointer<NotificationEngine> engine,
                                                                      std::shared_ptr<ArrivalOperation> operation,
                                                                      CancellationToken cancel)
{
    auto searching = prepareSortSearch(input.instruction, input.snapshot, engine ? &engine->clock() : nullptr);

    const QString path = input.file.path();
    ArrivalVoiceLink *voice = engine ? engine->m_voice : nullptr;
    auto gathering = runOnWorker([path, input, voice] {
        GatheredContext context;
        context.tree = FolderTreeScanner::scan(true);
        // The origin is read now that the file has settled: a browser writes
        // its download entry when the download completes.
        const auto summary = FileMetadataReader::promptSummary(path, false);
        context.metadataSummary = summary.summary;
        // The history is queried by source domain, so a file without a known origin gets neither a
        // history block nor an evidence destination.
        if (summary.sourceDomain) {
            const auto evidence = SortHistoryEvidence::query(*summary.sourceDomain, input.snapshot, FileAccessPolicy::snapshot(),
                                                             {path}, std::chrono::milliseconds(500));
            if (evidence) {
                context.historyBlock = u'\n' + evidence->prompt();
                context.evidenceDestination = evidence->destination;
            }
        }
        // Needs the tree scanned above, and runs only for an instruction that has text.
        if (voice && input.instruction && !input.instruction->isEmpty())
            if (const auto line = voice->resolveTarget(*input.instruction, context.tree))
                context.voiceTargetBlock = u'\n' + *line;
        return context;
    });
    const GatheredContext context = co_await gathering;
    const SortSearch search = co_await searching;

    // Checked after both awaits, so a cancellation during the gathering still prevents the agent
    // call. When the sort is cancelled and the agent is missing too, cancellation is what gets
    // reported.
    if (!agent || cancel.isCancelled()) {
        agent::SortRunError error;
        error.error = cancel.isCancelled() ? ProxyError::cancelled()
                                           : ProxyError::transport(QNetworkReply::ServiceUnavailableError,
                                                                   QStringLiteral("The sort agent is not available."));
        co_return std::unexpected(error);
    }

    agent::SortRunRequest request;
    request.message = arrivalUserMessage(input, context.metadataSummary, context.historyBlock, context.voiceTargetBlock, search.hint);
    request.projects = input.projects;
    request.memoryContext = input.memoryContext;
    request.actionType = ActionType::sort;
    request.activeSortPaths = {path};
    if (engine)
        request.priorBackups = engine->preFlightCopiesOf({path});
    request.preparedFolderTree = context.tree;
    // Searched or named folders come first and the evidence destination last: paths A and B with
    // evidence C give A, B, C. A destination already listed is added again.
    QStringList priority = search.paths;
    if (context.evidenceDestination)
        priority << *context.evidenceDestination;
    request.evidencePriorityPaths = priority;
    request.sortInputWasSpoken = input.instruction.has_value() && !input.typed;
    request.prepareActiveFileContent = input.instruction && !input.instruction->isEmpty();
    request.originatingSortEpoch = input.epoch;
    request.sortTraceID = input.sortID;
    request.beforeSortMutation = copyJoin(engine, {input.file.url}, input.membership, input.sortID);
    request.snapshot = input.snapshot;
    // The agent gets a plain pointer to the operation. The shared pointer held as this coroutine's
    // parameter keeps the object alive until the run has been awaited.
    auto running = agent(std::move(request), operation.get(), cancel);
    co_return co_await running;
}

} // namespace quimo
