// The doors into the stash routine: the banner's Stash for one file or a
// group, the inbox card's Stash, and the Stash screen's way back to the banner.

#include "NotificationEngine.h"

#include "ArrivalOperation.h"

#include "core/Log.h"
#include "agent/DurableMove.h"
#include "files/FileAccessPolicy.h"

#include <QDir>
#include <QFileInfo>

#include <vector>

namespace quimo {

namespace {

const QString kMoveTool = QStringLiteral("move_file");
constexpr double kStashDismissSeconds = 4;
constexpr double kNothingReadyDismissSeconds = 1.2;
constexpr std::chrono::milliseconds kFlowPoll{100};

// Whether the path lies inside the stash folder already.
bool inStash(const QString &path)
{
    // The added slash keeps siblings out: with a stash folder "/u/Stash", "/u/Stash/a.pdf" is
    // inside but "/u/Stash2/a.pdf" is not, nor is the folder itself. Cleaning both paths first
    // resolves ".." and doubled slashes.
    return QDir::cleanPath(path).startsWith(QDir::cleanPath(StashManager::stashDirectory()) + u'/');
}

} // namespace

// 1 gives "Expires in 1 day."; other counts, 0 included, take the plural.
QString NotificationEngine::stashedText(qint64 days)
{
    return QStringLiteral("Stashed. Expires in %1 day%2.").arg(days).arg(days == 1 ? QString() : QStringLiteral("s"));
}

QString NotificationEngine::groupStashedText(int count)
{
    return QStringLiteral("Stashed %1 files.").arg(count);
}

// The second number counts the members that were ready, not the whole group; those still
// downloading were queued again and are left out.
QString NotificationEngine::groupStashedPartlyText(int stashed, int ready)
{
    return QStringLiteral("Moved %1 of %2 files to Stash. Check Stash and the inbox for items needing attention.").arg(stashed).arg(ready);
}

// Checks whether there is anything to stash before it disturbs anything, then ends listening, the
// running task and typed input, shows the processing banner, and starts singleStashBody as the new
// task.
void NotificationEngine::stash()
{
    if (!m_arrival.lastDetectedFile())
        return;
    const DetectedFile file = *m_arrival.lastDetectedFile();
    if (inStash(file.path())) {
        if (m_flow)
            m_flow->dismiss();
        return;
    }
    // Has to come before the cancel below: a second press during a stash would otherwise cancel
    // the first one. The path is cleaned because performStash enters it in the set in that form.
    if (m_stashing.paths().contains(QDir::cleanPath(file.path())) || m_result.stashURL())
        return;

    if (m_speech)
        m_speech->stopListening();
    m_tasks.cancel();
    cancelTypedTextSubmission();
    m_input.reset(false);
    m_tasks.activity(kMoveTool);
    if (m_flow)
        m_flow->show(BannerState::processing{file.filename, file.fileExtension, kStashing});
    // Taken after the processing banner is shown, so a later difference means that the banner has
    // moved on to something else.
    const quint64 generation = m_banner.generation();
    QSet<QString> stable;
    if (m_arrival.currentFileStable())
        stable.insert(file.path());
    // The task body can resume after the engine is gone, so it holds a guarded pointer rather than
    // this.
    const QPointer<NotificationEngine> self(this);
    m_tasks.run(makeOperationTask({file.url}, stable, [self, file, generation](TaskHandle task, std::shared_ptr<ArrivalOperation> operation) {
        return singleStashBody(self, task, operation, file, generation);
    }));
}

QCoro::Task<void> NotificationEngine::singleStashBody(QPointer<NotificationEngine> self, TaskHandle task,
                                                      std::shared_ptr<ArrivalOperation> operation, DetectedFile file, quint64 generation)
{
    if (!self || task.isCancelled())
        co_return;
    // The banner still shows the stash of this file.
    const auto current = [self, generation, url = file.url]() {
        // Also handed to performStash as its mayStart, which asks it again after its waits. Once
        // the banner shows another file, a stash that has not yet moved its file is given up; one
        // that has moved it is completed.
        return self && self->m_banner.generation() == generation && self->m_arrival.lastDetectedFile() && self->m_arrival.lastDetectedFile()->url == url;
    };
    auto stashing = self->performStash(file, current, task, operation);
    const StashResult result = co_await stashing;
    // A true current() also proves that the engine still exists. Nothing below suspends, so self
    // is used there without another check.
    if (!current() || !self->m_flow)
        co_return; // the banner moved on: whatever was stashed stays stashed, silently
    if (!result) {
        // A cancelled stash leaves the banner as it is; this includes the case where another stash
        // of the same path was already running.
        if (result.error().kind == StashError::Kind::cancelled)
            co_return;
        self->m_result.nextErrorRetryable(false);
        self->m_flow->show(BannerState::error{file.filename, file.fileExtension, stashFailedText(result.error())});
        co_return;
    }
    self->m_result.stashed(result->url);
    // A setting that is not stored as an integer counts as 7, giving "Stashed. Expires in 7 days."
    const qint64 days = daysSetting(QStringLiteral("stashLifeDays"));
    const QString name = result->url.fileName();
    // The file lies in the Stash but its records could not be settled. The banner shows an error
    // under the stashed name, and no retry is offered because the move itself is done.
    if (!result->recordsComplete) {
        self->m_result.nextErrorRetryable(false);
        self->m_flow->show(BannerState::error{name, file.fileExtension, kStashRecordsIncomplete});
        co_return;
    }
    self->m_flow->show(BannerState::done{name, file.fileExtension, QStringLiteral("Stash"), stashedText(days)});
    self->m_flow->scheduleAutoDismiss(kStashDismissSeconds, true);
}

// For notRecorded, the message carries the store's reason that performStash put into the error.
// Kinds without a wording of their own get the general failure text.
QString NotificationEngine::stashFailedText(const StashError &error)
{
    switch (error.kind) {
    case StashError::Kind::stillWriting:
        return kStashStillWriting;
    case StashError::Kind::notRecorded:
        return agent::DurableMove::notRecordedMessage(error.file.message, false, {});
    default:
        return kStashFailed;
    }
}

void NotificationEngine::stashGroup(const QList<DetectedFile> &files)
{
    if (m_speech)
        m_speech->stopListening();
    m_tasks.cancel();

    QList<DetectedFile> ready;
    QList<DetectedFile> downloading;
    // The conditional picks the list to append to, so each member lands in exactly one of them and
    // the group's order is kept within both.
    for (const DetectedFile &f : files)
        (m_group.stablePaths().contains(f.path()) ? ready : downloading).append(f);
    QList<QUrl> readyURLs;
    QSet<QString> readyPaths;
    for (const DetectedFile &f : std::as_const(ready)) {
        readyURLs << f.url;
        readyPaths.insert(f.path());
    }
    if (m_dragCopy)
        m_dragCopy->retain(readyURLs);

    m_tasks.activity(kMoveTool);
    if (m_flow)
        m_flow->show(BannerState::batchProcessing{int(ready.size()), ready.isEmpty() ? kStillDownloading : kStashing});
    const quint64 generation = m_banner.generation();
    m_group.clear();

    // Members still downloading come up again as a group of their own, first in line.
    if (!downloading.isEmpty())
        queueGroupFirst(downloading, {});
    // Nothing can be moved yet: the banner says that the files are still downloading, closes after
    // 1.2 seconds, and no task is started.
    if (ready.isEmpty()) {
        if (m_flow)
            m_flow->scheduleAutoDismiss(kNothingReadyDismissSeconds, true);
        return;
    }
    const QPointer<NotificationEngine> self(this);
    m_tasks.run(makeOperationTask(readyURLs, readyPaths, [self, ready, generation](TaskHandle task, std::shared_ptr<ArrivalOperation> operation) {
        return groupStashBody(self, task, operation, ready, generation);
    }));
}

QCoro::Task<void> NotificationEngine::groupStashBody(QPointer<NotificationEngine> self, TaskHandle task,
                                                     std::shared_ptr<ArrivalOperation> operation, QList<DetectedFile> ready, quint64 generation)
{
    if (!self || task.isCancelled())
        co_return;
    // Compares the generation alone, as a group has no single arrival file to match.
    const auto current = [self, generation]() { return self && self->m_banner.generation() == generation; };
    // Every member at once; a member that fails is simply not counted.
    std::vector<QCoro::Task<StashResult>> running;
    running.reserve(std::size_t(ready.size()));
    // The tasks start as they are created, so the stashes overlap. The loop below merely collects
    // their results in member order.
    for (const DetectedFile &member : std::as_const(ready))
        running.push_back(self->performStash(member, current, task, operation));
    QList<StashOutcome> outcomes;
    std::optional<StashError> notRecorded;
    for (auto &member : running) {
        const StashResult result = co_await std::move(member);
        if (result)
            outcomes.append(*result);
        else if (result.error().kind == StashError::Kind::notRecorded)
            notRecorded = result.error();
    }
    // Reached only when each member has ended, even if the banner moved on early. The arrival and
    // batch state below then belongs to a newer banner and is left untouched.
    if (!current() || !self->m_flow)
        co_return;
    self->m_arrival.end();
    self->m_result.forgetBatch();
    // Both parts matter: 3 ready files with 3 moved but one lacking settled records is not
    // complete, and is reported as "Moved 3 of 3 files to Stash" with the advice to check.
    const bool complete = outcomes.size() == ready.size() &&
                          std::all_of(outcomes.cbegin(), outcomes.cend(), [](const StashOutcome &o) { return o.recordsComplete; });
    if (complete) {
        self->m_flow->show(BannerState::batchDone{int(outcomes.size()), groupStashedText(int(outcomes.size()))});
        self->m_flow->scheduleAutoDismiss(kStashDismissSeconds, true);
        co_return;
    }
    self->m_result.nextErrorRetryable(false);
    // Nothing moved because nothing could be recorded: that is the news.
    const QString text = outcomes.isEmpty() && notRecorded ? stashFailedText(*notRecorded)
                                                           : groupStashedPartlyText(int(outcomes.size()), int(ready.size()));
    self->m_flow->show(BannerState::error{QStringLiteral("Stash"), QString(), text});
}

// The entries share one new group id, so they come up together, while each has its own entry id. A
// path missing from stablePaths is queued as not yet stable; stashGroup passes an empty set, which
// marks them all so.
void NotificationEngine::queueGroupFirst(const QList<DetectedFile> &files, const QSet<QString> &stablePaths)
{
    const QUuid group = QUuid::createUuid();
    QList<QueuedArrival> entries;
    for (const DetectedFile &f : files)
        entries.append(QueuedArrival{QUuid::createUuid(), f, group, stablePaths.contains(f.path()),
                                     m_group.originOf(f.path())});
    m_queue.putFirst(entries);
    refreshTray();
}

// Reports through done: nullopt means the file is in the Stash, also when it was there already,
// and an error means it was not stashed. The two early answers are given before this method
// returns.
void NotificationEngine::stashFromInbox(const DetectedFile &file, StashDone done)
{
    if (inStash(file.path())) {
        if (done)
            done(std::nullopt);
        return;
    }
    if (!FileAccessPolicy::permits(file.path())) {
        Log::error(QString(), QStringLiteral("stashFromInbox refused: the file is outside the approved folders"));
        if (done)
            done(StashError::from(FileAccessError::readNoPermission()));
        return;
    }
    // The returned task is not kept; the body runs on by itself and its result arrives through
    // done.
    inboxStashBody(QPointer<NotificationEngine>(this), file, std::move(done));
}

QCoro::Task<void> NotificationEngine::inboxStashBody(QPointer<NotificationEngine> self, DetectedFile file, StashDone done)
{
    if (!self)
        co_return;
    // The condition is constantly true because this stash belongs to no banner, so a banner change
    // cannot stop it.
    auto stashing = self->performStash(file, [] { return true; });
    const StashResult result = co_await stashing;
    if (!result && result.error().kind != StashError::Kind::cancelled)
        Log::error(QString(), QStringLiteral("stashFromInbox failed: %1").arg(result.error().description()));
    // Does not touch the engine, so the caller gets its answer even if the engine went away during
    // the stash. A cancellation is passed on as an error although it is not logged.
    if (done)
        done(result ? std::nullopt : std::optional<StashError>(result.error()));
}

// Puts the file through the ordinary arrival flow and returns when that flow no longer works on
// it, whatever the result. A file outside the permitted folders returns at once.
QCoro::Task<void> NotificationEngine::handleStashFileAndWait(DetectedFile file)
{
    if (!FileAccessPolicy::permits(file.path()))
        co_return;
    const QPointer<NotificationEngine> self(this);
    handleDetectedFileFromDashboard(file);
    if (!self || !self->m_tasks.processTask())
        co_return;
    // The flow's work has ended once its task was replaced or cancelled, or
    // the banner no longer waits or works for it (a result stays up without us).
    const TaskHandle flow = *self->m_tasks.processTask();
    Clock &time = self->clock();
    // The engine is tested first because it may have vanished during the sleep. A replaced or
    // cleared task no longer equals flow and ends the loop, noticed at the next poll, about 100 ms
    // later at most.
    while (self && self->m_tasks.processTask() == flow && !flow.isCancelled() && self->isBannerBusy()) {
        auto sleeping = time.sleep(kFlowPoll);
        co_await sleeping;
    }
}

} // namespace quimo
