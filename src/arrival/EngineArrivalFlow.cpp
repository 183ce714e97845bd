// The entry of a single file's flow: queue it while the banner is busy,
// otherwise take the banner over for it and start its processing task.
// Every call runs on the main thread and never waits.

#include "NotificationEngine.h"
#include "arrival/EngineLog.h"

#include "ArrivalOperation.h"
#include "QuimoSoundEffects.h"

#include "core/Log.h"
#include "files/FileAccessPolicy.h"

namespace quimo {

void NotificationEngine::handleFileAppeared(const DetectedFile &file, bool skipBatchIntercept, bool knownStable,
                                            bool forceWaitMode, SortRequestOrigin origin)
{
    // Operations are handed to their tasks explicitly, so nothing of a flow
    // that calls in here (retry, undo, stop) is bound to the new one.
    if (!FileAccessPolicy::permits(file.path()))
        return;
    Log::info(kEngineLog, QStringLiteral("APPEARED"));

    if (!skipBatchIntercept) {
        if (isKnown(file)) {
            Log::info(kEngineLog, QStringLiteral("ignoring self-event"));
            return;
        }
        if (isBannerBusy() || !m_queue.arrivalQueue().isEmpty()) {
            enqueue({file}, std::nullopt, knownStable, origin);
            return;
        }
    }

    m_banner.stopCountdown();
    m_tasks.cancel();
    if (m_flow)
        m_flow->cancelTypedTextSubmission();
    if (m_speech)
        m_speech->stopListening();
    cancelWaitTimeout();
    if (m_choice.waiting())
        resolveArrivalChoice(ArrivalChoice::dismissed);
    resumeStabilityWaiter();

    m_tasks.activity(std::nullopt);
    m_result.forgetSort();
    m_result.forgetBackups();
    m_result.forgetStash();
    m_arrival.begin(file, knownStable, origin);

    if (m_dragCopy)
        m_dragCopy->activate({file}, knownStable ? QSet<QString>{file.path()} : QSet<QString>());

    const QString mode = forceWaitMode ? QStringLiteral("wait") : resolvedArrivalMode();
    // Speaking needs an input device; without one the banner takes a typed
    // instruction, as a group and the hotkey question do.
    const bool speaks = mode != QLatin1String("type") && mode != QLatin1String("wait") && mode != QLatin1String("skip");
    m_input.reset(mode == QLatin1String("type") || (speaks && !(m_flow && m_flow->microphonePermissionGranted())));
    m_tasks.skipArrival(mode == QLatin1String("skip"));
    if (knownStable)
        readAhead(file);

    NotificationState state = BannerState::listening{file.filename, file.fileExtension, !knownStable};
    if (mode == QLatin1String("wait"))
        state = BannerState::awaitingChoice{file.filename, file.fileExtension, !knownStable};
    else if (mode == QLatin1String("skip"))
        state = BannerState::processing{file.filename, file.fileExtension,
                                        knownStable ? std::nullopt : std::optional<QString>(QStringLiteral("Downloading…"))};
    if (m_flow)
        m_flow->show(state);
    QuimoSoundEffects::play(QuimoSoundEffects::Cue::summon);

    const QPointer<NotificationEngine> self(this);
    const QSet<QString> stable = m_arrival.currentFileStable() ? QSet<QString>{file.path()} : QSet<QString>();
    const TaskHandle task = makeOperationTask(
        {file.url}, stable, [self, origin, mode, file](TaskHandle handle, std::shared_ptr<ArrivalOperation> operation) {
            return processArrival(self, handle, std::move(operation), origin, mode, file);
        });
    m_tasks.run(task);
}

void NotificationEngine::cancelInFlightSingleSort()
{
    m_banner.stopCountdown();
    m_tasks.cancel();
    if (m_flow)
        m_flow->cancelTypedTextSubmission();
    cancelWaitTimeout();
    resolveArrivalChoice(ArrivalChoice::dismissed);
    if (m_speech)
        m_speech->stopListening();
    resumeStabilityWaiter();
}

// ---- the file on the banner ----

void CurrentArrival::begin(std::optional<DetectedFile> file, bool stable, SortRequestOrigin origin)
{
    m_file = std::move(file);
    m_stable = stable;
    m_origin = origin;
    m_transcript.reset();
    m_copyFailure.reset();
    announce();
}

void CurrentArrival::standFor(const DetectedFile &file)
{
    m_file = file;
    announce();
}

void CurrentArrival::end()
{
    m_file.reset();
    m_transcript.reset();
    announce();
}

} // namespace quimo
