/*
 * Gives tests a way into the engine's inner parts, either as whole banner steps or as single
 * values. The steps (presented, leaving, removed, took) are what FakeFlow and RecordingBanner call
 * to act as the banner. The setters put one value in place, through the owner's own operation or
 * through write, which assigns the field and announces the change. testAccess wraps an engine for
 * the length of one expression; the wrapper holds no state beyond the reference.
 */
#pragma once

#include "arrival/NotificationEngine.h"

#include <utility>

namespace quimo {

// Sets up an engine's state directly, the way a scenario needs it before
// the behaviour under test runs; each write is announced like a change made
// by the value's own operations.
struct EngineTestAccess {
    // Only a reference, so an access object must not be kept longer than its engine.
    NotificationEngine &engine;

    // Values a scenario starts from, set through their own operations where
    // one does exactly that, else written directly.

    // What a stand-in for the banner presentation does, through the
    // engine's own operations: a state shown, the banner gone, a file taken.
    void presented(const NotificationState &state)
    {
        // The generation moves on before the new state is set, so each presented state has its
        // own, and work that remembers an earlier generation no longer matches.
        engine.m_banner.advance();
        engine.m_banner.shown(state);
    }
    // The banner starts to leave: work under the old generation stops
    // speaking for it; then it is gone.
    void leaving() { engine.m_banner.advance(); }
    void removed()
    {
        engine.m_group.clear();
        engine.m_tasks.cancel();
        engine.m_banner.gone();
        engine.m_arrival.end();
    }
    void took(const DetectedFile &file, bool stable, SortRequestOrigin origin) { engine.m_arrival.begin(file, stable, origin); }
    void groupDispatched() { engine.m_group.dispatch(); }
    void copyDrag(bool active) { engine.m_banner.setCopyDrag(active); }
    // RecordingBanner calls this in its dismissal, before removed() cancels the tasks.
    void unbound() { engine.m_tasks.bind(nullptr); }

    // Slot is deduced from both the field and the value, so a setter's parameter must have exactly
    // the field's type; a convertible type does not compile.
    template <typename Value, typename Slot>
    static void write(Value &owner, Slot &slot, Slot value)
    {
        // The value is in place before the announcement, so a listener reads the new one. The
        // announcement goes out even when the value is equal to the old one.
        slot = std::move(value);
        owner.announce();
    }

    // Sets the state alone. Visibility and generation stay as they were, unlike with presented(),
    // so a scenario that needs a visible banner also calls setIsVisible.
    void setCurrentState(std::optional<NotificationState> value) { write(engine.m_banner, engine.m_banner.m_state, std::move(value)); }
    void setIsVisible(bool value) { write(engine.m_banner, engine.m_banner.m_visible, std::move(value)); }
    void setBannerGeneration(quint64 value) { write(engine.m_banner, engine.m_banner.m_generation, std::move(value)); }
    void setLastScheduledDuration(double value) { engine.m_banner.scheduleLength(value); }
    void setCopyDragActive(bool value) { engine.m_banner.setCopyDrag(value); }
    void setSettingsPopoverOpen(bool value) { engine.m_banner.setSettingsOpen(value); }
    void setBannerHovered(bool value) { engine.m_banner.setHovered(value); }
    void setArrivalQueue(QList<QueuedArrival> value) { write(engine.m_queue, engine.m_queue.m_queue, std::move(value)); }
    void setQueuePicking(std::optional<QSet<QUuid>> value) { engine.m_queue.setPicking(std::move(value)); }
    // Members, stable paths, origins and the dispatched flag are separate fields. Replacing the
    // members leaves the other three untouched, so a scenario sets each one it depends on.
    void setActiveGroup(QList<DetectedFile> value) { write(engine.m_group, engine.m_group.m_members, std::move(value)); }
    void setActiveGroupStablePaths(QSet<QString> value) { write(engine.m_group, engine.m_group.m_stable, std::move(value)); }
    void setActiveGroupOrigins(QHash<QString, SortRequestOrigin> value) { write(engine.m_group, engine.m_group.m_origins, std::move(value)); }
    void setGroupSortDispatched(bool value) { write(engine.m_group, engine.m_group.m_dispatched, std::move(value)); }
    // File, stability and origin are written one by one here; took() hands all three to the
    // arrival in one call.
    void setLastDetectedFile(std::optional<DetectedFile> value) { write(engine.m_arrival, engine.m_arrival.m_file, std::move(value)); }
    void setCurrentFileStable(bool value) { write(engine.m_arrival, engine.m_arrival.m_stable, std::move(value)); }
    void setCurrentFileOrigin(SortRequestOrigin value) { write(engine.m_arrival, engine.m_arrival.m_origin, std::move(value)); }
    void setStabilityWaiter(OneShotSignal value) { engine.m_arrival.waitForStability(std::move(value)); }
    void setPreFlightBackups(QHash<QString, ChatFileMoveData> value) { write(engine.m_arrival, engine.m_arrival.m_preFlight, std::move(value)); }
    void setLastVoiceTranscript(std::optional<QString> value) { engine.m_arrival.heard(std::move(value)); }
    void setProcessTask(std::optional<TaskHandle> value) { engine.m_tasks.run(std::move(value)); }
    void setNotificationOperation(std::shared_ptr<NotificationOperation> value) { write(engine.m_tasks, engine.m_tasks.m_operation, std::move(value)); }
    void setInterruptPending(bool value) { write(engine.m_tasks, engine.m_tasks.m_interruptPending, std::move(value)); }
    void setHotkeyWaitActive(bool value) { engine.m_tasks.waitForQuestion(value); }
    // Result, snapshot and epoch belong together but are written and announced singly. Setting the
    // result and then the epoch makes two announcements, and at the first one the old epoch is
    // still in place.
    void setLastSortResult(LastResult::ResultPtr value) { write(engine.m_result, engine.m_result.m_sort.value, std::move(value)); }
    void setLastSortResultSnapshot(std::optional<FileContentSnapshot> value) { write(engine.m_result, engine.m_result.m_sort.snapshot, std::move(value)); }
    void setLastSortResultEpoch(std::optional<quint64> value) { write(engine.m_result, engine.m_result.m_sort.epoch, std::move(value)); }
    void setLastStashURL(std::optional<QUrl> value) { write(engine.m_result, engine.m_result.m_stashURL, std::move(value)); }
    void setPendingErrorRetryable(std::optional<bool> value) { write(engine.m_result, engine.m_result.m_pendingRetryable, std::move(value)); }
    // The retry context has the same three parts as the sort result, and likewise needs one call
    // for each.
    void setPendingRetryContext(std::optional<QString> value) { write(engine.m_result, engine.m_result.m_retryContext.value, std::move(value)); }
    void setPendingRetryContextSnapshot(std::optional<FileContentSnapshot> value) { write(engine.m_result, engine.m_result.m_retryContext.snapshot, std::move(value)); }
    void setPendingRetryContextEpoch(std::optional<quint64> value) { write(engine.m_result, engine.m_result.m_retryContext.epoch, std::move(value)); }
    void setLiveHotkeyThread(HotkeyThread::ExchangeList value) { write(engine.m_hotkeyThread, engine.m_hotkeyThread.m_thread, std::move(value)); }
    void setPendingFileManagerSortRequest(std::optional<FileManagerSortRequest> value) { write(engine.m_handoff, engine.m_handoff.m_request, std::move(value)); }
    void setFileManagerRequestError(std::optional<QString> value) { write(engine.m_handoff, engine.m_handoff.m_error, std::move(value)); }
    void setLastFileManagerRequestRead(QDateTime value) { write(engine.m_handoff, engine.m_handoff.m_lastRead, std::move(value)); }
    void setIsUndoInFlight(bool value) { engine.m_undoState.inFlight(value); }
    // Null is accepted as well: SortRig passes it on teardown so that the engine lets go of the
    // store.
    void setDataStore(std::shared_ptr<DataStore> value) { engine.m_services.useStore(std::move(value)); }
    void setPendingChatRequest(std::optional<ChatRequest> value) { engine.m_chatRequest.set(std::move(value)); }

};

// Takes a non-const reference, so it cannot be called on a temporary or const engine.
inline EngineTestAccess testAccess(NotificationEngine &engine)
{
    return EngineTestAccess{engine};
}

} // namespace quimo
