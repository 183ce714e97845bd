#pragma once

#include "ArrivalQueueTray.h"
#include "ChatRequest.h"
#include "DetectedFile.h"
#include "EngineLinks.h"
#include "NotificationState.h"

#include "agent/SortRun.h"
#include "core/Async.h"
#include "files/ChatFileMove.h"
#include "files/FinderServiceHandler.h"
#include "files/FileContentSnapshot.h"
#include "files/FinderSortRequest.h"
#include "files/SortRequestOrigin.h"
#include "files/VaultBackupInfo.h"
#include "model/HistoryEnums.h"
#include "tools/SortHistoryEvidence.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace quimo {

class ArrivalOperation;
class DataStore;
class InboxWatcher;
class ModelContainer;
struct InboxEvent;

// The handle of a running engine task: cancelling it ends the task at its
// next suspension. Equal only to itself.
using TaskHandle = CancellationToken;

// The one long-lived object behind every arriving file, every banner and
// every hotkey question. It owns the state below; its behaviour lives in
// files by concern (watching, events, queue, choice, groups, tray actions,
// doors). Lives on the main thread; every method runs there.
//
// Observation: every field has a getter and a setter. A setter stores a value
// equal to the current one silently when the field's type has equality
// ("silent" below) and announces every other write through `changed(field)`;
// fields without equality ("always") announce every write. `edit<Field>()`
// changes a collection in place and announces it once.
class NotificationEngine : public QObject
{
    Q_OBJECT
public:
    struct QueuedArrival {
        QUuid id;
        DetectedFile file;
        std::optional<QUuid> groupID;
        bool stable = false;
        SortRequestOrigin origin = SortRequestOrigin::backgroundArrival;
    };

    enum class ArrivalChoice { speak, type, autoSort, stash, dismissed };

    using ResultPtr = std::shared_ptr<const ToolChatResult>;
    using ExchangeList = QList<std::shared_ptr<const ChatExchange>>;
    using WatcherList = QList<std::shared_ptr<InboxWatcher>>;

    // name, Setter, type, initial value, same-value write
#define QUIMO_ENGINE_FIELDS(X)                                                                                       \
    X(currentState, setCurrentState, std::optional<NotificationState>, std::nullopt, always)                         \
    X(isVisible, setIsVisible, bool, false, silent)                                                                  \
    X(watchers, setWatchers, WatcherList, {}, always)                                                                \
    X(dismissTask, setDismissTask, std::optional<TaskHandle>, std::nullopt, silent)                                  \
    X(processTask, setProcessTask, std::optional<TaskHandle>, std::nullopt, silent)                                  \
    X(copyDragActive, setCopyDragActive, bool, false, silent)                                                        \
    X(queueDragGeneration, setQueueDragGeneration, std::optional<quint64>, std::nullopt, silent)                     \
    X(bannerHovered, setBannerHovered, bool, false, silent)                                                          \
    X(dismissAfterCopyDrag, setDismissAfterCopyDrag, bool, false, silent)                                            \
    X(manualCaptureActive, setManualCaptureActive, bool, false, silent)                                              \
    X(dataStore, setDataStore, std::shared_ptr<DataStore>, nullptr, always)                                          \
    X(modelContainer, setModelContainer, std::shared_ptr<ModelContainer>, nullptr, silent)                           \
    X(lastSortResult, setLastSortResult, ResultPtr, nullptr, always)                                                 \
    X(lastSortResultSnapshot, setLastSortResultSnapshot, std::optional<FileContentSnapshot>, std::nullopt, silent)   \
    X(lastSortResultEpoch, setLastSortResultEpoch, std::optional<quint64>, std::nullopt, silent)                     \
    X(lastVaultBackups, setLastVaultBackups, QList<VaultBackupInfo>, {}, always)                                     \
    X(lastVoiceTranscript, setLastVoiceTranscript, std::optional<QString>, std::nullopt, silent)                     \
    X(lastDetectedFile, setLastDetectedFile, std::optional<DetectedFile>, std::nullopt, always)                      \
    X(lastErrorRetryable, setLastErrorRetryable, bool, true, silent)                                                 \
    X(pendingErrorRetryable, setPendingErrorRetryable, std::optional<bool>, std::nullopt, silent)                    \
    X(lastStashURL, setLastStashURL, std::optional<QUrl>, std::nullopt, silent)                                      \
    X(lastHotkeyResponseId, setLastHotkeyResponseId, std::optional<QString>, std::nullopt, silent)                   \
    X(lastHotkeyResponseCreatedAt, setLastHotkeyResponseCreatedAt, std::optional<QDateTime>, std::nullopt, silent)   \
    X(lastHotkeyResponseSnapshot, setLastHotkeyResponseSnapshot, std::optional<FileContentSnapshot>, std::nullopt, silent) \
    X(lastHotkeyResponseEpoch, setLastHotkeyResponseEpoch, std::optional<quint64>, std::nullopt, silent)             \
    X(liveHotkeyThread, setLiveHotkeyThread, ExchangeList, {}, always)                                               \
    X(visibleContinueContext, setVisibleContinueContext, std::optional<HotkeyContinuationContext>, std::nullopt, always) \
    X(preFlightBackups, setPreFlightBackups, QHash<QString COMMA QString>, {}, silent)                               \
    X(pendingRetryContext, setPendingRetryContext, std::optional<QString>, std::nullopt, silent)                     \
    X(pendingRetryContextSnapshot, setPendingRetryContextSnapshot, std::optional<FileContentSnapshot>, std::nullopt, silent) \
    X(pendingRetryContextEpoch, setPendingRetryContextEpoch, std::optional<quint64>, std::nullopt, silent)           \
    X(currentFileStable, setCurrentFileStable, bool, false, silent)                                                  \
    X(seenStablePaths, setSeenStablePaths, QSet<QString>, {}, silent)                                                \
    X(stabilityWaiter, setStabilityWaiter, std::optional<OneShotSignal>, std::nullopt, always)                       \
    X(arrivalQueue, setArrivalQueue, QList<QueuedArrival>, {}, always)                                               \
    X(queuePicking, setQueuePicking, std::optional<QSet<QUuid>>, std::nullopt, silent)                               \
    X(activeGroup, setActiveGroup, QList<DetectedFile>, {}, always)                                                  \
    X(activeGroupStablePaths, setActiveGroupStablePaths, QSet<QString>, {}, silent)                                  \
    X(activeGroupOrigins, setActiveGroupOrigins, QHash<QString COMMA SortRequestOrigin>, {}, silent)                 \
    X(currentFileOrigin, setCurrentFileOrigin, SortRequestOrigin, SortRequestOrigin::backgroundArrival, silent)      \
    X(groupSortDispatched, setGroupSortDispatched, bool, false, silent)                                              \
    X(lastBatchResult, setLastBatchResult, ResultPtr, nullptr, always)                                               \
    X(lastBatchResultSnapshot, setLastBatchResultSnapshot, std::optional<FileContentSnapshot>, std::nullopt, silent) \
    X(lastBatchResultEpoch, setLastBatchResultEpoch, std::optional<quint64>, std::nullopt, silent)                   \
    X(pendingChatRequest, setPendingChatRequest, std::optional<ChatRequest>, std::nullopt, silent)                   \
    X(isTypeMode, setIsTypeMode, bool, false, silent)                                                                \
    X(typedText, setTypedText, QString, {}, silent)                                                                  \
    X(typedTextContinuation, setTypedTextContinuation, std::optional<OneShot<std::optional<QString>>>, std::nullopt, always) \
    X(pendingTypedTextSubmission, setPendingTypedTextSubmission, std::optional<QString>, std::nullopt, silent)       \
    X(inputModeRevision, setInputModeRevision, quint64, 0, silent)                                                   \
    X(remainingDismissTime, setRemainingDismissTime, double, 0.0, silent)                                            \
    X(dismissStartTime, setDismissStartTime, std::optional<QDateTime>, std::nullopt, silent)                         \
    X(notificationOperation, setNotificationOperation, std::shared_ptr<NotificationOperation>, nullptr, always)      \
    X(interruptPending, setInterruptPending, bool, false, silent)                                                     \
    X(hotkeyWaitActive, setHotkeyWaitActive, bool, false, silent)                                                    \
    X(activityTool, setActivityTool, std::optional<QString>, std::nullopt, silent)                                   \
    X(pendingFinderSortRequest, setPendingFinderSortRequest, std::optional<FinderSortRequest>, std::nullopt, always) \
    X(finderRequestError, setFinderRequestError, std::optional<QString>, std::nullopt, silent)                       \
    X(readingFinderRequest, setReadingFinderRequest, bool, false, silent)                                            \
    X(finderDrainRequested, setFinderDrainRequested, bool, false, silent)                                            \
    X(finderDrainTask, setFinderDrainTask, std::optional<TaskHandle>, std::nullopt, silent)                          \
    X(lastFinderRequestRead, setLastFinderRequestRead, QDateTime, distantPast(), silent)                             \
    X(arrivalChoiceContinuation, setArrivalChoiceContinuation, std::optional<OneShot<ArrivalChoice>>, std::nullopt, always) \
    X(waitTimeoutTask, setWaitTimeoutTask, std::optional<TaskHandle>, std::nullopt, silent)                          \
    X(stashingPaths, setStashingPaths, QSet<QString>, {}, silent)                                                    \
    X(isUndoInFlight, setIsUndoInFlight, bool, false, silent)                                                        \
    X(bannerGeneration, setBannerGeneration, quint64, 0, silent)                                                     \
    X(completedUndoReceipts, setCompletedUndoReceipts, QHash<QUuid COMMA ChatFileMove>, {}, always)                  \
    X(skipArrivalActive, setSkipArrivalActive, bool, false, silent)                                                  \
    X(pendingRenamedFrom, setPendingRenamedFrom, std::optional<QString>, std::nullopt, silent)                       \
    X(lastScheduledDuration, setLastScheduledDuration, double, 0.0, silent)                                          \
    X(settingsPopoverOpen, setSettingsPopoverOpen, bool, false, silent)                                              \
    X(referencedURLCache, setReferencedURLCache, QHash<QUuid COMMA QUrl>, {}, silent)

#define COMMA ,
    enum class Policy { silent, always };
#define QUIMO_FIELD_ENUM(name, setter, type, init, policy) name,
    enum class Field { QUIMO_ENGINE_FIELDS(QUIMO_FIELD_ENUM) };
#undef QUIMO_FIELD_ENUM
    Q_ENUM(Field)

    static constexpr int kQueueCap = 100;
    static constexpr int kBurstChunk = 25;
    static constexpr int kSeenStableBank = 64;
    static constexpr int kBannerGroupMax = 12;
    static constexpr std::chrono::seconds kWaitTimeout{45};

    // `clock` times the wait time-out and the watchers' settling (null: the
    // system's continuous clock); it must outlive the engine.
    explicit NotificationEngine(Clock *clock = nullptr, QObject *parent = nullptr);
    ~NotificationEngine() override;

    static QDateTime distantPast();

#define QUIMO_FIELD_ACCESS(name, setter, type, init, policy)                                                        \
    const type &name() const { return m_##name; }                                                                    \
    void setter(type value) { assignField<Policy::policy>(m_##name, std::move(value), Field::name); }               \
    template <typename Fn>                                                                                           \
    void edit_##name(Fn &&fn)                                                                                        \
    {                                                                                                                \
        std::forward<Fn>(fn)(m_##name);                                                                              \
        emit changed(Field::name);                                                                                   \
    }
    QUIMO_ENGINE_FIELDS(QUIMO_FIELD_ACCESS)
#undef QUIMO_FIELD_ACCESS

    // The engine's other flows (see ArrivalFlowLinks); not owned, may be null.
    void setFlowLinks(ArrivalFlowLinks *links) { m_flow = links; }
    void setWindow(BannerWindowLink *window) { m_window = window; }
    void setDragCopy(DragCopyLink *dragCopy) { m_dragCopy = dragCopy; }
    void setSpeech(SpeechLink *speech) { m_speech = speech; }
    void setHotkeyQuestions(HotkeyQuestionLink *hotkey) { m_hotkey = hotkey; }
    void setVoice(ArrivalVoiceLink *voice) { m_voice = voice; }
    // The sort agent every arrival sort runs (none: sorting fails with the
    // failure text of an unreachable service).
    void setSortAgent(agent::SortAgentCall agent) { m_sortAgent = std::move(agent); }
    Clock &clock() const { return *m_clock; }

    // Resumes the sort flow waiting for the current file to settle, once.
    void resumeStabilityWaiter();

    // ---- watching (EngineWatching.cpp) ----
    void configure(std::shared_ptr<ModelContainer> container);
    void startWatching();
    void stopWatching();
    // Passes over the file at this exact path the next time it shows up in
    // its inbox (within 120 s): an undo is about to bring it back.
    void ignoreFileInWatchers(const QString &path);
    static QStringList loadInboxPaths();
    static QList<DetectedFile> dedupeDetectedFiles(const QList<DetectedFile> &files);
    static QString expandTilde(const QString &path);
    void routeInboxEvent(const InboxEvent &event);

    // ---- arrival events (EngineEvents.cpp) ----
    void handleBurstAppeared(const QList<DetectedFile> &files, bool knownStable, SortRequestOrigin origin);
    void handleFileStable(const DetectedFile &file);
    void handleFileLost(const QUrl &url);
    void handleFileVanished(const QUrl &url);

    // ---- queue (EngineQueue.cpp) ----
    bool isKnown(const DetectedFile &file) const;
    bool isBannerBusy() const;
    void enqueue(const QList<DetectedFile> &files, std::optional<QUuid> groupID, bool stable, SortRequestOrigin origin);
    void advanceQueueIfIdle();
    void queueRemove(QUuid id);
    void refreshTray();

    // ---- arrival choice (EngineChoice.cpp) ----
    QCoro::Task<ArrivalChoice> awaitArrivalChoice();
    void resolveArrivalChoice(ArrivalChoice choice);
    void scheduleWaitTimeout();
    void cancelWaitTimeout();

    // ---- groups (EngineGroups.cpp) ----
    void activateGroup(const QList<DetectedFile> &files, const QSet<QString> &stablePaths, bool forceWaitMode,
                       const QHash<QString, SortRequestOrigin> &origins);
    void ungroupActiveGroup();
    // The arrival mode under "quimo.arrival.mode", derived and stored once
    // when unset.
    static QString resolvedArrivalMode();

    // ---- tray actions (EngineTrayActions.cpp) ----
    ArrivalQueueActions makeQueueActions();
    void queueSortFirst(QUuid id);
    void queueTogglePick(QUuid id);
    void queueCommitPicking();
    void queueGroupAll();
    void queueUngroup(QUuid groupID);
    void queueClear();
    bool queueReorder(QUuid dragged, QUuid before);
    bool queueAddToCurrent(QUuid id);

    // ---- the single-file arrival flow (EngineArrivalFlow.cpp) ----
    // The only start of a single file's flow: queues the file while the
    // banner is busy, otherwise takes the banner over and starts the file's
    // processing task (EngineProcessing.cpp).
    void handleFileAppeared(const DetectedFile &file, bool skipBatchIntercept, bool knownStable, bool forceWaitMode,
                            SortRequestOrigin origin);
    // Ends what the banner was doing for a single file (a group takes over).
    void cancelInFlightSingleSort();

    // ---- operation tasks (EngineOperation.cpp) ----
    // The action runs once the operation knows its files; it gets the task's
    // handle and its operation.
    using OperationAction = std::function<QCoro::Task<void>(TaskHandle, std::shared_ptr<ArrivalOperation>)>;
    // A fresh operation over these files, made the current one.
    std::shared_ptr<ArrivalOperation> makeOperation(const QList<QUrl> &urls, const QSet<QString> &stablePaths);
    // Makes the operation, captures its files off the main thread, then runs `action`.
    TaskHandle makeOperationTask(const QList<QUrl> &urls, const QSet<QString> &stablePaths, OperationAction action);
    void applyProcessingStatus(const QString &status, const QString &tool, const QUuid &operationID);
    // The current operation, when it is one of the arrival flows'.
    std::shared_ptr<ArrivalOperation> currentArrivalOperation() const;
    // Puts a state on the banner for the flow of `operation`, unless that
    // flow was cancelled or replaced.
    bool showFor(const std::shared_ptr<ArrivalOperation> &operation, const TaskHandle &task, const NotificationState &state);

    // ---- the banner's instruction (EngineInstruction.cpp) ----
    // Typed text while in type mode, else speech through the voice link.
    QCoro::Task<CapturedInstruction> captureArrivalInput(CaptureMode mode, std::function<bool()> whileListening, TaskHandle task);
    void submitTypedText(const QString &text);
    // A pending typed-text wait ends with no text.
    void cancelTypedTextSubmission();
    // A spoken instruction cleaned by the voice link (the project names of
    // permitted roots help it); typed or empty text as it is.
    QCoro::Task<std::optional<QString>> cleanedInstruction(CapturedInstruction input, std::vector<ProjectSnapshot> projects);

    // ---- the sort request (EngineSortRequest.cpp) ----
    struct ArrivalSortInput {
        std::optional<QString> instruction;
        bool typed = false;
        FileContentSnapshot snapshot;
        quint64 epoch = 0;
        DetectedFile file;
        std::vector<ProjectSnapshot> projects;
        std::optional<QString> memoryContext;
        std::optional<QString> retryContext;
        QString sortID;
        SortCopyMembership membership;
    };
    struct SortSearch {
        std::optional<QString> hint;
        QStringList paths;
    };
    static inline const QString kRetrySentence = QStringLiteral(
        "The previous attempt failed or was reverted by the user. They want to try again \u2014 follow their new instructions below.");
    static constexpr std::chrono::seconds kPreSearchLimit{3};
    static constexpr std::chrono::milliseconds kCopyJoinBudget{1000};
    // Gathers the context of one file's sort and runs the agent.
    static QCoro::Task<agent::SortRunOutcome> runArrivalSort(ArrivalSortInput input, agent::SortAgentCall agent,
                                                             QPointer<NotificationEngine> engine,
                                                             std::shared_ptr<ArrivalOperation> operation, CancellationToken cancel);
    // The user message of one file's sort (the context already gathered).
    static QString arrivalUserMessage(const ArrivalSortInput &input, const QString &metadataSummary, const QString &historyBlock,
                                      const QString &voiceTargetBlock, const std::optional<QString> &hint);
    static QCoro::Task<SortSearch> prepareSortSearch(std::optional<QString> transcript, FileContentSnapshot snapshot, Clock *clock);
    // The `beforeSortMutation` gate: waits for the banner's drag copies.
    static std::function<QCoro::Task<bool>()> copyJoin(QPointer<NotificationEngine> engine, QList<QUrl> urls,
                                                        SortCopyMembership membership, QString sortID);
    // The path with the home folder written as "~".
    static QString displayPath(const QString &path);

    // ---- outcome records and failure texts (EngineOutcome.cpp) ----
    // Completes the history of a result: trigger, confidence and spoken answer
    // on the agent's move records, one record per confirmed created folder.
    QCoro::Task<void> recordHistoryEntries(ToolChatResult result, RoutingTrigger trigger, ConfidenceLevel confidence,
                                           std::vector<ProjectSnapshot> projects);
    struct Failure {
        QString message;
        bool retryable = true;
    };
    static Failure userFacingFailure(const ProxyError &error);
    static inline const QString kAccountMessage = QStringLiteral("Quimo couldn't verify your account with the service.");
    static inline const QString kPartialFailureMessage =
        QStringLiteral("Sorting stopped partway. Undo puts the moved files back.");
    // The moved, renamed and created entries of a result.
    static int changeCount(const QuimoResponse &answer);
    // The result's created folders that exist as folders now (the tools'
    // confirmation); anything else the answer claims is dropped.
    static ToolChatResult withConfirmedFolders(ToolChatResult result);
    // What a run that failed after moving files did, as a result.
    static ToolChatResult resultOfPartialRun(const agent::SortRunError &error);
    // The same, or nothing when the run moved nothing before it failed.
    static std::optional<ToolChatResult> movedBeforeFailure(const agent::SortRunError &error);
    // Whose decision a sort's changes were: an instruction makes them the
    // user's (high confidence), none the agent's own.
    struct SortAttribution {
        RoutingTrigger trigger;
        ConfidenceLevel confidence;
    };
    static SortAttribution attributionOf(bool instructed);
    // The result the banner's undo acts on, kept with the privacy boundary
    // it was made under; a group's result is the batch's too.
    void keepLastResult(const ToolChatResult &result, const FileContentSnapshot &snapshot, quint64 epoch, bool batch);
    static qint64 millisSince(Clock &clock, Clock::Duration start);
    static QString doneName(const QString &arrivalName, const ToolChatResult &result);
    static QString doneDestination(const ToolChatResult &result, const QString &inboxName);
    // The name of the inbox folder that holds the path (its parent folder's name when none does).
    static QString inboxFolderName(const QString &path);
    static std::optional<ProjectSnapshot> projectContaining(const QString &path, const std::vector<ProjectSnapshot> &projects);
    static QList<QUuid> reverseUniqueReceiptIDs(const QList<QUuid> &ids);
    // Posts the file-change notification (files or their records changed).
    static void postFileChange();

    // ---- group batch sort (EngineBatchSort.cpp) ----
    void startAllAtOnceBatchTask(const QList<DetectedFile> &files, GroupCapture capture, bool explicitRequest);
    static QString buildBatchUserMessage(const QList<DetectedFile> &files, const std::optional<QString> &transcript);
    struct GroupHistoryEntry {
        SortHistoryEvidence evidence;
        QStringList members;
    };
    static constexpr std::chrono::milliseconds kGroupHistoryBudget{750};
    static QList<GroupHistoryEntry> prepareGroupSortHistory(const QStringList &paths, const FileContentSnapshot &snapshot);
    static QString groupHistoryBlock(const QList<GroupHistoryEntry> &entries);
    static constexpr std::chrono::milliseconds kGroupGatePoll{250};
    static constexpr std::chrono::seconds kGroupGateLimit{60};

    // ---- voice capture (EngineVoiceCapture.cpp) ----
    // The banner window, whose binding state the waveform refresh writes.
    BannerWindowLink *bannerWindow() const { return m_window; }

    // ---- hotkey questions (built with the hotkey path; nothing happens until it is installed) ----
    void startHotkey();
    void startHotkeyFromVisibleAnswer();

    // ---- chat requests (EngineChatRequests.cpp) ----
    // Files handed in through the desktop's "ask" entry become the chat
    // window's next request.
    void handleServicesRequest(const ServicesRequest &request);

    // ---- file-manager hand-off (EngineFinderHandoff.cpp) ----
    // The doorbell is the session-bus signal `finderSortDoorbell`, split into
    // interface and member at its last dot; any sender, any object path.
    static inline const QString finderSortDoorbell = QStringLiteral("app.quimo.finderSortRequest");
    static inline const QString kDoorbellInterface = QStringLiteral("app.quimo");
    static inline const QString kDoorbellMember = QStringLiteral("finderSortRequest");
    static inline const QString kDoorbellObjectPath = QStringLiteral("/app/quimo/Quimo");
    static inline const QString kFinderRequestRefused =
        QStringLiteral("One or more files are unavailable or protected. Choose regular files in Finder and try again.");
    static constexpr std::chrono::milliseconds kFinderReadSpacing{1000};
    // The hand-off file the extension writes (empty without a private runtime folder).
    static QString finderHandoffFile();
    // The places a handed-over file may not come from, in test order.
    static QStringList finderProtectedRoots();
    // Starts a drain when a doorbell waits and nothing blocks it.
    void scheduleFinderRequestDrain();
    // The confirmation sheet's actions.
    void confirmFinderSortRequest();
    void cancelFinderSortRequest();

    // ---- doors (EngineDoors.cpp) ----
    // Files the user handed over: those outside the inboxes are copied into
    // the vault and moved into the first inbox, then all are announced as
    // settled user requests.
    void handleDroppedURLs(const QList<QUrl> &urls);
    // A screen's request to sort one file now, in place of the banner.
    void handleDetectedFileFromDashboard(const DetectedFile &file);

    // Posted on NotificationCenter after a sort, a stash or an undo changed files.
    static inline const QString quimoFileChange = QStringLiteral("QuimoFileChange");

public:
    // The history records of a chat turn's moves, renames and created folders
    // (trigger llm, confidence high), then the file-change notice; a turn that
    // changed nothing on disk records nothing.
    QCoro::Task<void> recordChatMoveResult(ToolChatResult result, std::vector<ProjectSnapshot> projects);

signals:
    void changed(quimo::NotificationEngine::Field field);
    // The application should come forward with its main window, which shows
    // the hand-off confirmation.
    void activationRequested();

private slots:
    void finderDoorbellRang();

private:
    template <Policy P, typename T>
    void assignField(T &slot, T value, Field field)
    {
        if constexpr (P == Policy::silent) {
            if (slot == value) {
                slot = std::move(value);
                return;
            }
        }
        slot = std::move(value);
        emit changed(field);
    }

    void cancelTask(const std::optional<TaskHandle> &task) const
    {
        if (task)
            task->cancel();
    }
    void backupSettledFile(const DetectedFile &file, bool current);
    static QCoro::Task<void> runPreFlightBackup(QPointer<NotificationEngine> self, QString path, quint64 generation, bool current);
    bool removeFromQueue(const QString &path, const QString &logLine);
    QCoro::Task<void> groupChoiceBody(TaskHandle task);
    static QCoro::Task<void> runWaitTimeout(QPointer<NotificationEngine> engine, TaskHandle task);
    void repollHeldFiles();
    static QCoro::Task<void> runDroppedIntake(QPointer<NotificationEngine> self, QList<QUrl> urls);
    static QCoro::Task<void> confirmSettled(QPointer<NotificationEngine> self, DetectedFile file);
    void installFinderSortListener();
    static QCoro::Task<void> processArrival(QPointer<NotificationEngine> self, TaskHandle task,
                                            std::shared_ptr<ArrivalOperation> operation, SortRequestOrigin origin, QString mode,
                                            DetectedFile file);
    static QCoro::Task<void> operationTaskBody(QPointer<NotificationEngine> self, TaskHandle task,
                                               std::shared_ptr<ArrivalOperation> operation, QStringList paths,
                                               QSet<QString> stablePaths, OperationAction action);
    static QCoro::Task<void> batchBody(QPointer<NotificationEngine> self, TaskHandle task,
                                       std::shared_ptr<ArrivalOperation> operation, QList<DetectedFile> files,
                                       GroupCapture capture, bool explicitRequest, QHash<QString, SortRequestOrigin> origins);
    QCoro::Task<QList<DetectedFile>> awaitActiveGroupStability(TaskHandle task);
    QCoro::Task<std::vector<ProjectSnapshot>> fetchProjects();
    QCoro::Task<std::optional<QString>> fetchMemoryContext();
    // Records a result that arrived after the flow was cancelled; answers the number of changes.
    QCoro::Task<int> recordSilently(ToolChatResult result, RoutingTrigger trigger, ConfidenceLevel confidence,
                                    std::vector<ProjectSnapshot> projects);
    static QCoro::Task<void> runFinderDrain(QPointer<NotificationEngine> self, TaskHandle task, double delay);

#define QUIMO_FIELD_STORAGE(name, setter, type, init, policy) type m_##name = init;
    QUIMO_ENGINE_FIELDS(QUIMO_FIELD_STORAGE)
#undef QUIMO_FIELD_STORAGE

    Clock *m_clock;
    ArrivalFlowLinks *m_flow = nullptr;
    BannerWindowLink *m_window = nullptr;
    DragCopyLink *m_dragCopy = nullptr;
    SpeechLink *m_speech = nullptr;
    HotkeyQuestionLink *m_hotkey = nullptr;
    ArrivalVoiceLink *m_voice = nullptr;
    agent::SortAgentCall m_sortAgent;
    bool m_finderListenerInstalled = false;
    SerialExecutor m_handoffReader; // reads the hand-off file off the main thread
    QHash<QString, quint64> m_backupGeneration;
    SerialExecutor m_doorExecutor; // newest pre-flight copy started per path
};

} // namespace quimo
