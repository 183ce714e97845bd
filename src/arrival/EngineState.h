#pragma once

#include "ChatRequest.h"
#include "DetectedFile.h"
#include "EngineLinks.h"
#include "NotificationState.h"

#include "agent/TurnValues.h"
#include "core/Async.h"
#include "files/ChatFileMove.h"
#include "files/FileAccessError.h"
#include "files/FileContentSnapshot.h"
#include "files/FileManagerSortRequest.h"
#include "files/SortRequestOrigin.h"
#include "files/VaultBackupInfo.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

// The arrival engine's state, by concern. Each value below is changed only
// through its own operations, which live in the file of its concern (named
// at each class); everyone else reads it. An operation announces a change of
// its value once, however many parts it touched.

namespace quimo {

struct EngineTestAccess;
class InboxWatcher;
class DataStore;
class ModelContainer;

// The handle of a running engine task: cancelling it ends the task at its
// next suspension. Equal only to itself.
using TaskHandle = CancellationToken;

// A value kept with the content-reading rules it was made under: it may be
// shown, quoted or followed up only while those rules still hold.
template <typename T>
struct Kept {
    T value{};
    std::optional<FileContentSnapshot> snapshot;
    std::optional<quint64> epoch;

    static Kept under(T value, const FileContentSnapshot &snapshot, quint64 epoch) { return Kept{std::move(value), snapshot, epoch}; }
    // Whether the rules it was made under were kept with it.
    bool hasRules() const { return snapshot.has_value() && epoch.has_value(); }
    // Whether it may still be shown under today's rules.
    bool showableUnder(const FileContentSnapshot &now, quint64 nowEpoch) const
    {
        return hasRules() && *snapshot == now && *epoch == nowEpoch;
    }
};

// Something that announces when one of the values changed.
class ObservedValue
{
public:
    void observe(std::function<void()> changed) { m_changed = std::move(changed); }

protected:
    void announce() const
    {
        if (m_changed)
            m_changed();
    }

private:
    std::function<void()> m_changed;
};

struct QueuedArrival {
    QUuid id;
    DetectedFile file;
    std::optional<QUuid> groupID;
    bool stable = false;
    SortRequestOrigin origin = SortRequestOrigin::backgroundArrival;
};

enum class ArrivalChoice { speak, type, autoSort, stash, dismissed };

// ---- the banner on screen, its countdown and what holds it (EngineShow.cpp, EngineDismissal.cpp) ----
class BannerShowing : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    const std::optional<NotificationState> &currentState() const { return m_state; }
    bool isVisible() const { return m_visible; }
    // Advances with every show and dismissal: work begun under an older
    // generation no longer speaks for the banner.
    quint64 generation() const { return m_generation; }
    // What the banner stands for: advances with every new state shown and
    // every dismissal, but not when the state on screen is drawn again (for
    // another way of input). Work on the banner's result, an undo or a
    // retry, answers to it, so a redraw does not end it.
    quint64 subject() const { return m_subject; }
    const std::optional<TaskHandle> &dismissTask() const { return m_dismissTask; }
    double remainingDismissTime() const { return m_remaining; }
    const std::optional<Clock::Duration> &dismissStartTime() const { return m_startedAt; }
    double lastScheduledDuration() const { return m_scheduled; }
    bool bannerHovered() const { return m_hovered; }
    bool copyDragActive() const { return m_copyDrag; }
    bool dismissAfterCopyDrag() const { return m_dismissAfterCopyDrag; }
    bool settingsPopoverOpen() const { return m_settingsOpen; }
    // Something holds the countdown (the hover, a copy drag, the settings).
    bool held() const { return m_copyDrag || m_hovered || m_settingsOpen; }

    // A state reaches the screen; answers its generation.
    quint64 shown(NotificationState state);
    // The banner left the screen; nothing holds it by the hover.
    void gone();
    // A new generation for work that must no longer speak for the banner;
    // a new subject too, unless the state on screen is being drawn again.
    quint64 advance();
    // While on, shows draw the state on screen again.
    void redrawing(bool on) { m_redrawing = on; }
    bool isRedrawing() const { return m_redrawing; }

    // The countdown stops (its task cancelled); `remaining` stays armed.
    void stopCountdown();
    // Armed for `remaining` seconds; it runs from `start` under `task`.
    void armCountdown(double remaining);
    void runCountdown(TaskHandle task, Clock::Duration start);
    // Paused at `now`: the time left is kept for the resume.
    void pauseCountdown(Clock::Duration now);
    void scheduleLength(double seconds);

    void setHovered(bool hovered);
    void setCopyDrag(bool active);
    void setDismissAfterCopyDrag(bool waiting);
    void setSettingsOpen(bool open);

private:
    std::optional<NotificationState> m_state;
    bool m_visible = false;
    quint64 m_generation = 0;
    quint64 m_subject = 0;
    bool m_redrawing = false;
    std::optional<TaskHandle> m_dismissTask;
    double m_remaining = 0.0;
    std::optional<Clock::Duration> m_startedAt;
    double m_scheduled = 0.0;
    bool m_hovered = false;
    bool m_copyDrag = false;
    bool m_dismissAfterCopyDrag = false;
    bool m_settingsOpen = false;
};

// ---- the queue, its picking and the files beyond its cap (EngineQueue.cpp, EngineTrayActions.cpp) ----
class ArrivalQueueState : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    const QList<QueuedArrival> &arrivalQueue() const { return m_queue; }
    const QList<QueuedArrival> &beyondQueue() const { return m_beyond; }
    const std::optional<QSet<QUuid>> &queuePicking() const { return m_picking; }
    const std::optional<quint64> &queueDragGeneration() const { return m_dragGeneration; }

    // The queue's own files change its entries through these.
    void editQueue(const std::function<void(QList<QueuedArrival> &)> &change);
    void editBeyond(const std::function<void(QList<QueuedArrival> &)> &change);
    void setPicking(std::optional<QSet<QUuid>> picking);
    void unpick(const QUuid &id);
    void setDragGeneration(std::optional<quint64> generation);

    // Files go back to the head of the queue, in order.
    void putFirst(const QList<QueuedArrival> &entries);
    // The queued file at `path` settled; answers whether one was queued.
    bool markStable(const QString &path);
    // The queued files whose paths `leaving` answers for leave; picking ends.
    bool withdraw(const std::function<bool(const QString &)> &leaving);
    // The tray's picking ends.
    void stopPicking();
    // Everything waiting is forgotten.
    void clear();

private:
    QList<QueuedArrival> m_queue;
    QList<QueuedArrival> m_beyond;
    std::optional<QSet<QUuid>> m_picking;
    std::optional<quint64> m_dragGeneration;
};

// ---- the group on the banner (EngineGroups.cpp) ----
class ActiveGroup : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    const QList<DetectedFile> &members() const { return m_members; }
    bool isEmpty() const { return m_members.isEmpty(); }
    const QSet<QString> &stablePaths() const { return m_stable; }
    const QHash<QString, SortRequestOrigin> &origins() const { return m_origins; }
    SortRequestOrigin originOf(const QString &path) const { return m_origins.value(path, SortRequestOrigin::backgroundArrival); }
    // The group's sort was handed to the agent.
    bool dispatched() const { return m_dispatched; }

    // These files share the banner now, `stable` of them settled.
    void start(const QList<DetectedFile> &files, const QSet<QString> &stable, const QHash<QString, SortRequestOrigin> &origins);
    // These files are the group now, its settled paths kept; `origin`, when
    // given, is every member's.
    void regroup(const QList<DetectedFile> &files, std::optional<SortRequestOrigin> origin);
    void settled(const QString &path);
    // The member at `path` left; answers whether it was one.
    bool left(const QString &path);
    void dispatch();
    // The banner no longer shows the group; the origins stay for its files
    // put back in the queue.
    void clear();
    // The group is over, origins and all.
    void end();

    // A group whose sort failed, kept for the Retry of the error banner that
    // told of it.
    struct Failure {
        QList<DetectedFile> members;
        QSet<QString> stablePaths;
    };
    // The group's sort failed on the banner showing subject `subject`: the
    // banner no longer shows the group, its members are kept for a retry.
    void failed(quint64 subject);
    // The failed group the banner with subject `subject` told of; none when
    // that banner told of no group's failure.
    std::optional<Failure> failure(quint64 subject) const;

private:
    QList<DetectedFile> m_members;
    QSet<QString> m_stable;
    QHash<QString, SortRequestOrigin> m_origins;
    bool m_dispatched = false;
    std::optional<std::pair<quint64, Failure>> m_failure;
};

// ---- the single file on the banner (EngineArrivalFlow.cpp, EngineEvents.cpp, EngineProcessing.cpp) ----
class CurrentArrival : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    const std::optional<DetectedFile> &lastDetectedFile() const { return m_file; }
    bool currentFileStable() const { return m_stable; }
    SortRequestOrigin currentFileOrigin() const { return m_origin; }
    const std::optional<OneShotSignal> &stabilityWaiter() const { return m_stabilityWaiter; }
    // Paths that settled before they reached the banner (a bounded bank).
    const QSet<QString> &seenStablePaths() const { return m_seenStable; }
    const QHash<QString, ChatFileMoveData> &preFlightBackups() const { return m_preFlight; }
    const std::optional<QString> &pendingRenamedFrom() const { return m_renamedFrom; }
    const std::optional<QString> &lastVoiceTranscript() const { return m_transcript; }

    // A file takes the banner; what was said about the last one is forgotten.
    void begin(std::optional<DetectedFile> file, bool stable, SortRequestOrigin origin);
    // The banner stands for another member of its group now.
    void standFor(const DetectedFile &file);
    void settled();
    void requestedByUser();
    void end();
    void heard(std::optional<QString> transcript);
    void renamedFrom(std::optional<QString> name);

    void waitForStability(OneShotSignal waiter);
    // The waiting flow, once; none when nothing waits.
    std::optional<OneShotSignal> takeStabilityWaiter();

    void rememberSettled(const QString &path, int bank);
    // Whether `path` had settled before; it is forgotten either way.
    bool takeSettled(const QString &path);

    void keepPreFlight(const QString &path, const ChatFileMoveData &copy);
    void dropPreFlight(const QStringList &paths);
    // Why the safety copy of the file on the banner could not be made, when
    // that was the last word on it; a new flow for the file forgets it.
    std::optional<FileAccessError> copyFailure(const QString &path) const;
    void copyFailed(const QString &path, const FileAccessError &error);

private:
    std::optional<DetectedFile> m_file;
    bool m_stable = false;
    SortRequestOrigin m_origin = SortRequestOrigin::backgroundArrival;
    std::optional<OneShotSignal> m_stabilityWaiter;
    QSet<QString> m_seenStable;
    QHash<QString, ChatFileMoveData> m_preFlight;
    std::optional<std::pair<QString, FileAccessError>> m_copyFailure;
    std::optional<QString> m_renamedFrom;
    std::optional<QString> m_transcript;
};

// ---- typed input on the banner (EngineInstruction.cpp) ----
class TypedInput : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    bool isTypeMode() const { return m_typeMode; }
    const QString &typedText() const { return m_text; }
    bool waitsForText() const { return m_continuation.has_value(); }
    const std::optional<QString> &pendingSubmission() const { return m_pending; }
    // Advances with every change of mode.
    quint64 revision() const { return m_revision; }

    // A new input on the banner: typing or not, no text yet.
    void reset(bool typeMode);
    // The person chose to type / to speak again (a waiting capture then gets no text).
    void switchToTyping();
    void backToVoice();
    // Typing or not, the text kept.
    void useMode(bool typing);
    void edited(const QString &text);
    // The capture waits for the text typed next (a waiter before it gets none).
    void awaitText(OneShot<std::optional<QString>> waiter);
    // A text submitted before anyone waited, taken once.
    std::optional<QString> takePending();
    // The waiting capture gets `text`, or the text is kept for the next wait.
    void submit(const QString &text);
    // The waiting capture gets no text and nothing stays pending.
    void cancel();

private:
    bool m_typeMode = false;
    QString m_text;
    std::optional<OneShot<std::optional<QString>>> m_continuation;
    std::optional<QString> m_pending;
    quint64 m_revision = 0;
};

// ---- the banner's running work (EngineOperation.cpp) ----
class RunningTasks : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    const std::optional<TaskHandle> &processTask() const { return m_process; }
    const std::shared_ptr<NotificationOperation> &notificationOperation() const { return m_operation; }
    bool interruptPending() const { return m_interruptPending; }
    bool hotkeyWaitActive() const { return m_hotkeyWait; }
    const std::optional<QString> &activityTool() const { return m_activityTool; }
    bool skipArrivalActive() const { return m_skipArrival; }

    // The banner's work is this task now.
    void run(std::optional<TaskHandle> task);
    void cancel() const;
    // The operation the banner's work reports to; a fresh one is neither
    // stopping nor waiting for a question.
    void bind(std::shared_ptr<NotificationOperation> operation);
    void activity(std::optional<QString> tool);
    void skipArrival(bool active);
    void waitForQuestion(bool waiting);
    // Stop was asked for / the stop settled.
    void stopping();
    void stopped();

private:
    std::optional<TaskHandle> m_process;
    std::shared_ptr<NotificationOperation> m_operation;
    bool m_interruptPending = false;
    bool m_hotkeyWait = false;
    std::optional<QString> m_activityTool;
    bool m_skipArrival = false;
};

// ---- the arrival choice and its time-out (EngineChoice.cpp) ----
class ChoiceWait : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    bool waiting() const { return m_continuation.has_value(); }
    const std::optional<TaskHandle> &waitTimeoutTask() const { return m_timeout; }

    void await(OneShot<ArrivalChoice> waiter);
    // The waiting flow, once.
    std::optional<OneShot<ArrivalChoice>> take();
    void timeout(std::optional<TaskHandle> task);

private:
    std::optional<OneShot<ArrivalChoice>> m_continuation;
    std::optional<TaskHandle> m_timeout;
};

// ---- the last result and the error's retry (EngineOutcome.cpp, EngineRetry.cpp) ----
class LastResult : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    using ResultPtr = std::shared_ptr<const ToolChatResult>;

    const Kept<ResultPtr> &sort() const { return m_sort; }
    // A group's result; also the sort result while it is on the banner.
    const Kept<ResultPtr> &batch() const { return m_batch; }
    const QList<VaultBackupInfo> &vaultBackups() const { return m_backups; }
    const std::optional<QUrl> &stashURL() const { return m_stashURL; }
    bool errorRetryable() const { return m_errorRetryable; }
    const std::optional<bool> &pendingErrorRetryable() const { return m_pendingRetryable; }
    // A retry's note for the next sort request.
    const Kept<std::optional<QString>> &retryContext() const { return m_retryContext; }

    void keep(const ToolChatResult &result, const FileContentSnapshot &snapshot, quint64 epoch, bool batch);
    void forgetSort();
    void forgetBatch();
    void forgetBackups();
    void forgetStash();
    void stashed(const QUrl &destination);
    // The next error banner's Try Again follows this.
    void nextErrorRetryable(bool retryable);
    // A state is shown: an error takes the retryability expected for it; an
    // error drawn again keeps its own unless another is expected.
    void shown(bool error, bool redrawn = false);
    void keepRetryContext(const QString &note, const FileContentSnapshot &snapshot, quint64 epoch);
    // The retry's note, once: as kept while the rules it was made under
    // hold, else `fallback`; none without a retry.
    std::optional<QString> takeRetryContext(const FileContentSnapshot &now, quint64 epoch, const QString &fallback);
    void dropRetryContext();

private:
    Kept<ResultPtr> m_sort;
    Kept<ResultPtr> m_batch;
    QList<VaultBackupInfo> m_backups;
    std::optional<QUrl> m_stashURL;
    bool m_errorRetryable = true;
    std::optional<bool> m_pendingRetryable;
    Kept<std::optional<QString>> m_retryContext;
};

// ---- the hotkey question's thread (EngineHotkey.cpp) ----
class HotkeyThread : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    using ExchangeList = QList<std::shared_ptr<const ChatExchange>>;

    // When the last answer came, with the rules it was made under.
    const Kept<std::optional<QDateTime>> &lastResponse() const { return m_response; }
    const std::optional<QString> &lastResponseId() const { return m_responseId; }
    const ExchangeList &liveHotkeyThread() const { return m_thread; }
    // What a question asked now would follow up.
    const std::optional<HotkeyContinuationContext> &visibleContinueContext() const { return m_visibleContext; }

    // The last answer and the conversation are forgotten.
    void forgetResponse();
    void dropConversation();
    void answered(const QDateTime &at, const FileContentSnapshot &snapshot, quint64 epoch);
    void append(std::shared_ptr<const ChatExchange> exchange);
    void follows(std::optional<HotkeyContinuationContext> context);
    // The banner left: the conversation and what it followed end.
    void end();

private:
    Kept<std::optional<QDateTime>> m_response;
    std::optional<QString> m_responseId;
    ExchangeList m_thread;
    std::optional<HotkeyContinuationContext> m_visibleContext;
};

// ---- the file-manager hand-off (EngineFileManagerHandoff.cpp) ----
class FileManagerHandoff : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    const std::optional<FileManagerSortRequest> &pendingFileManagerSortRequest() const { return m_request; }
    const std::optional<QString> &fileManagerRequestError() const { return m_error; }
    // What the files were handed over for: to be sorted (the hand-off), or
    // to be asked about (the "ask" entry, shown only when it refused them).
    enum class Purpose { sort, ask };
    Purpose purpose() const { return m_purpose; }
    bool readingFileManagerRequest() const { return m_reading; }
    bool fileManagerDrainRequested() const { return m_drainRequested; }
    const std::optional<TaskHandle> &fileManagerDrainTask() const { return m_drainTask; }
    const QDateTime &lastFileManagerRequestRead() const { return m_lastRead; }

    // Why each file of the request was refused, one per path ("" for one
    // that passed); empty when no file was judged on its own.
    const QStringList &refusals() const { return m_refusals; }

    // The confirmation sheet asks about `request` (with a refusal, when given).
    void offer(std::optional<FileManagerSortRequest> request, std::optional<QString> error, Purpose purpose = Purpose::sort,
               QStringList refusals = {});
    void refuse(const QString &error, QStringList refusals = {});
    // A read of the hand-off file starts (the doorbell is served) / ended.
    void startReading(const QDateTime &startedAt);
    void doneReading();
    void drainRequested(bool requested);
    void drain(std::optional<TaskHandle> task);
    void cancelDrain() const;

private:
    std::optional<FileManagerSortRequest> m_request;
    std::optional<QString> m_error;
    QStringList m_refusals;
    Purpose m_purpose = Purpose::sort;
    bool m_reading = false;
    bool m_drainRequested = false;
    std::optional<TaskHandle> m_drainTask;
    QDateTime m_lastRead = QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC);
};

// ---- undo and the files it put back (EngineUndo.cpp) ----
class UndoState : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    bool isUndoInFlight() const { return m_inFlight; }
    const QHash<QUuid, ChatFileMove> &completedUndoReceipts() const { return m_completed; }

    void inFlight(bool running);
    void completed(const QUuid &receipt, const ChatFileMove &reverse);
    // Only these receipts' undos are remembered.
    void keepOnly(const QList<QUuid> &receipts);

private:
    bool m_inFlight = false;
    QHash<QUuid, ChatFileMove> m_completed;
};

// ---- what the engine watches and records into (EngineWatching.cpp) ----
class EngineServices : public ObservedValue
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    using WatcherList = QList<std::shared_ptr<InboxWatcher>>;
    const WatcherList &watchers() const { return m_watchers; }
    const std::shared_ptr<DataStore> &dataStore() const { return m_dataStore; }
    const std::shared_ptr<ModelContainer> &modelContainer() const { return m_container; }

    void use(std::shared_ptr<ModelContainer> container, std::shared_ptr<DataStore> store);
    void useStore(std::shared_ptr<DataStore> store);
    void watching(std::shared_ptr<InboxWatcher> watcher);
    void unwatch();

private:
    WatcherList m_watchers;
    std::shared_ptr<DataStore> m_dataStore;
    std::shared_ptr<ModelContainer> m_container;
};

// ---- the rest, each with one file: stash, chat requests, voice capture, referenced files ----
class StashingPaths : public ObservedValue // EngineStash.cpp
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    const QSet<QString> &paths() const { return m_paths; }
    bool begin(const QString &path);
    void end(const QString &path);

private:
    QSet<QString> m_paths;
};

class PendingChatRequest : public ObservedValue // EngineChatRequests.cpp
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    const std::optional<ChatRequest> &request() const { return m_request; }
    // An equal request is stored without an announcement.
    void set(std::optional<ChatRequest> request);

private:
    std::optional<ChatRequest> m_request;
};

class ManualCapture : public ObservedValue // EngineVoiceCapture.cpp
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    bool active() const { return m_active; }
    void set(bool active);

private:
    bool m_active = false;
};

class ReferencedURLCache : public ObservedValue // EngineReferencedFiles.cpp
{
    friend struct EngineTestAccess; // a test sets a scenario up directly

public:
    const QHash<QUuid, QUrl> &cache() const { return m_cache; }
    void found(const QUuid &item, const QUrl &url);
    void clear();

private:
    QHash<QUuid, QUrl> m_cache;
};

} // namespace quimo
