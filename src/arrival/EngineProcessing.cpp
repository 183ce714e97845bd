// The processing task of one arriving file: the instruction as the arrival
// mode asks, the wait until the file settled, the sort's context, the sort,
// and its outcome as history and a result banner. Runs on the main thread;
// after every wait it checks whether its flow was cancelled.

#include "NotificationEngine.h"
#include "arrival/EngineLog.h"

#include "ArrivalOperation.h"
#include "QuimoSoundEffects.h"

#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/ContentAccessEpoch.h"
#include "files/FileAccessPolicy.h"
#include "store/DataStore.h"

#include <QFileInfo>

#include <limits>

namespace quimo {

namespace {

bool nonBlank(const std::optional<QString> &text)
{
    return text && !text->trimmed().isEmpty();
}
} // namespace

QCoro::Task<std::vector<ProjectSnapshot>> NotificationEngine::fetchProjects()
{
    if (!m_services.dataStore())
        co_return std::vector<ProjectSnapshot>{};
    const auto store = m_services.dataStore();
    auto fetched = store->fetchProjectsForSorting();
    auto projects = co_await fetched;
    co_return projects ? *projects : std::vector<ProjectSnapshot>{};
}

QCoro::Task<std::optional<QString>> NotificationEngine::fetchMemoryContext()
{
    if (!m_services.dataStore())
        co_return std::nullopt;
    const auto store = m_services.dataStore();
    auto fetched = store->fetchActiveMemories(std::numeric_limits<int>::max());
    const auto memories = co_await fetched;
    if (!memories || memories->empty())
        co_return std::nullopt;
    QStringList lines;
    for (const MemorySnapshot &memory : *memories)
        lines << QStringLiteral("- [%1] %2").arg(memory.category, memory.content);
    co_return lines.join(u'\n');
}

QCoro::Task<int> NotificationEngine::recordSilently(ToolChatResult result, RoutingTrigger trigger, ConfidenceLevel confidence,
                                                    std::vector<ProjectSnapshot> projects)
{
    const int count = changeCount(result.structured);
    if (count < 1)
        co_return 0;
    auto record = recordHistoryEntries(std::move(result), trigger, confidence, std::move(projects));
    co_await record;
    postFileChange();
    Log::info(kEngineLog, QStringLiteral("sort finished after cancel — %1 op(s) recorded silently").arg(count));
    co_return count;
}

QCoro::Task<void> NotificationEngine::processArrival(QPointer<NotificationEngine> self, TaskHandle task,
                                                     std::shared_ptr<ArrivalOperation> operation, SortRequestOrigin origin,
                                                     QString mode, DetectedFile file)
{
    if (!self || task.isCancelled())
        co_return;
    NotificationEngine &engine = *self;
    SortFlow flow(self, task, operation, {file.path()}, false);
    const auto show = [&flow](const NotificationState &state) { return flow.show(state); };
    const auto whileListening = [self] { return self && isState<BannerState::listening>(self->m_banner.currentState()); };

    // 1. The instruction, as the arrival mode asks.
    CapturedInstruction input;
    const bool wait = mode == QLatin1String("wait");
    const bool skip = mode == QLatin1String("skip");
    const CaptureMode captureMode =
        wait && UserDefaults::standard().value(QStringLiteral("quimo.arrival.waitKeepListening")).toBool() ? CaptureMode::manual
                                                                                                           : CaptureMode::automatic;
    if (wait) {
        engine.scheduleWaitTimeout();
        auto choosing = engine.awaitArrivalChoice();
        const ArrivalChoice choice = co_await choosing;
        if (!self)
            co_return;
        engine.cancelWaitTimeout();
        if (task.isCancelled())
            co_return;
        engine.m_arrival.requestedByUser();
        origin = SortRequestOrigin::userRequest;
        bool capture = false;
        switch (choice) {
        case ArrivalChoice::speak:
            engine.m_input.useMode(!(engine.m_flow && engine.m_flow->microphonePermissionGranted()));
            capture = true;
            break;
        case ArrivalChoice::type:
            engine.m_input.useMode(true);
            capture = true;
            break;
        case ArrivalChoice::autoSort:
            engine.m_input.useMode(false);
            break;
        case ArrivalChoice::stash:
            if (engine.m_flow)
                engine.m_flow->stash();
            co_return;
        case ArrivalChoice::dismissed:
            if (engine.m_flow)
                engine.m_flow->dismiss();
            co_return;
        }
        if (capture) {
            show(BannerState::listening{file.filename, file.fileExtension, !engine.m_arrival.currentFileStable()});
            auto capturing = engine.captureArrivalInput(captureMode, whileListening, task);
            input = co_await capturing;
        }
    } else if (!skip) {
        auto capturing = engine.captureArrivalInput(captureMode, whileListening, task);
        input = co_await capturing;
    }
    if (!self || task.isCancelled())
        co_return;
    if (!skip)
        QuimoSoundEffects::play(QuimoSoundEffects::Cue::done);
    engine.m_input.reset(false);
    flow.startTrace();

    // 2. The wait until the file settled.
    if (!engine.m_arrival.currentFileStable()) {
        Log::info(kEngineLog, QStringLiteral("voice done, awaiting stability for ") + file.filename);
        show(BannerState::processing{file.filename, file.fileExtension, QStringLiteral("Downloading…")});
        OneShotSignal settled;
        const auto hook = task.onCancel([settled] { settled.resume({}); });
        engine.m_arrival.waitForStability(settled);
        if (engine.m_arrival.currentFileStable())
            engine.resumeStabilityWaiter();
        co_await settled;
        task.removeCallback(hook);
        if (!self)
            co_return;
        if (task.isCancelled()) {
            flow.end();
            co_return;
        }
    }
    const std::optional<SortCopyMembership> membership = flow.settled({file.url});
    if (!membership)
        co_return;
    // Nothing moves a file whose safety copy could not be made.
    auto copying = ensureSafetyCopies(flow, {file});
    if (!co_await copying)
        co_return;
    show(BannerState::processing{file.filename, file.fileExtension, std::nullopt});

    // 3. The context of the sort.
    FileContentSnapshot snapshot = FileContentSnapshot::current();
    if (origin == SortRequestOrigin::backgroundArrival && snapshot.contentAccessEnabled && !nonBlank(input.text)) {
        snapshot.contentAccessEnabled = false;
        snapshot.withheldForUnaskedSort = true;
    }
    const quint64 epoch = ContentAccessEpoch::current();
    auto gathering = gatherSortContext(flow, input);
    const std::optional<SortContext> context = co_await gathering;
    if (!context)
        co_return;
    const auto &[projects, instruction, memoryContext] = *context;

    const std::optional<QString> retryContext = engine.m_result.takeRetryContext(snapshot, epoch, kRetrySentence);

    // 4. The sort.
    ArrivalSortInput sortInput{instruction, input.typed, snapshot, epoch, file, projects, memoryContext, retryContext, flow.sortID, *membership};
    auto sorting = runArrivalSort(sortInput, engine.m_sortAgent, self, operation, task.child());
    agent::SortRunOutcome outcome = co_await sorting;
    if (!self)
        co_return;

    // 5. The outcome.
    const auto showError = [&flow, &file](const QString &message) { flow.showError(file.filename, file.fileExtension, message); };
    const FailureBanner banner{showError,
                               [&engine, &showError](const ProxyError &error) {
                                   const Failure failure = userFacingFailure(error);
                                   engine.m_result.nextErrorRetryable(failure.retryable);
                                   showError(failure.message);
                               },
                               QStringLiteral("Couldn't figure this one out.")};
    auto finishing = finishSort(flow, outcome, {attributionOf(instruction.has_value(), input.typed), projects, snapshot, epoch}, banner);
    const std::optional<ToolChatResult> result = co_await finishing;
    if (!result)
        co_return;
    const QString name = doneName(file.filename, *result);
    const QString destination = doneDestination(*result, inboxFolderName(file.path()));
    const QString suffix = QFileInfo(name).suffix();
    engine.m_arrival.renamedFrom(name != file.filename ? std::optional<QString>(file.filename) : std::nullopt);
    const bool shown = show(BannerState::done{name, suffix.isEmpty() ? file.fileExtension : suffix, destination, result->reply});
    if (shown && engine.m_flow)
        engine.m_flow->scheduleAutoDismiss(engine.m_queue.arrivalQueue().isEmpty() ? 6 : 2, true);
    flow.end();
}

// ---- the file on the banner: its settling and what was said ----

void CurrentArrival::requestedByUser()
{
    m_origin = SortRequestOrigin::userRequest;
    announce();
}

void CurrentArrival::heard(std::optional<QString> transcript)
{
    m_transcript = std::move(transcript);
    announce();
}

void CurrentArrival::renamedFrom(std::optional<QString> name)
{
    m_renamedFrom = std::move(name);
    announce();
}

void CurrentArrival::waitForStability(OneShotSignal waiter)
{
    m_stabilityWaiter = std::move(waiter);
    announce();
}

std::optional<OneShotSignal> CurrentArrival::takeStabilityWaiter()
{
    if (!m_stabilityWaiter)
        return std::nullopt;
    auto waiter = std::exchange(m_stabilityWaiter, std::nullopt);
    announce();
    return waiter;
}

} // namespace quimo
