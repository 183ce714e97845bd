#pragma once

#include "ArrivalQueueTray.h"
#include "ChatRequest.h"
#include "DetectedFile.h"
#include "EngineDoors.h"
#include "EngineLinks.h"
#include "EngineState.h"
#include "InboxWatchStatus.h"
#include "NotificationState.h"

#include "agent/SortRun.h"
#include "chat/TurnLoop.h"
#include "core/Async.h"
#include "files/ChatFileMove.h"
#include "files/FileContentSnapshot.h"
#include "files/FileManagerServiceHandler.h"
#include "files/FileManagerSortRequest.h"
#include "files/SortRequestOrigin.h"
#include "files/StashManager.h"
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

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quimo {

class DragCopyCoordinator;

class ArrivalOperation;
class DataStore;
class InboxWatcher;
class ModelContainer;
struct InboxEvent;

// The one long-lived object behind every arriving file, every banner and
// every hotkey question. It owns the state below; its behaviour lives in
// files by concern (watching, events, queue, choice, groups, tray actions,
// doors). Lives on the main thread; every method runs there.
//
// Its state is a few values by concern (EngineState.h), each changed only
// by its own operations; a screen or the banner reaches the engine through
// the narrow door of its own (EngineDoors.h).
class NotificationEngine : public QObject,
                           public TrayDoor,
                           public StashDoor,
                           public ScreenDoor,
                           public HandoffDoor,
                           public HotkeyDoor
{
    Q_OBJECT
public:
    using QueuedArrival = quimo::QueuedArrival;
    using ArrivalChoice = quimo::ArrivalChoice;

    using ResultPtr = std::shared_ptr<const ToolChatResult>;
    using ExchangeList = QList<std::shared_ptr<const ChatExchange>>;
    using WatcherList = QList<std::shared_ptr<InboxWatcher>>;

    // The engine's state by concern (EngineState.h): every reader sees each
    // value whole; only the value's own operations change it, and each change
    // is announced once through `changed(concern)`.
#define QUIMO_ENGINE_CONCERNS(X)                                                                                     \
    X(banner, BannerShowing)                                                                                         \
    X(queue, ArrivalQueueState)                                                                                      \
    X(group, ActiveGroup)                                                                                            \
    X(arrival, CurrentArrival)                                                                                       \
    X(input, TypedInput)                                                                                             \
    X(tasks, RunningTasks)                                                                                           \
    X(choice, ChoiceWait)                                                                                            \
    X(result, LastResult)                                                                                            \
    X(hotkeyThread, HotkeyThread)                                                                                    \
    X(handoff, FileManagerHandoff)                                                                                        \
    X(undoState, UndoState)                                                                                          \
    X(services, EngineServices)                                                                                      \
    X(stashing, StashingPaths)                                                                                       \
    X(chatRequest, PendingChatRequest)                                                                               \
    X(manualCapture, ManualCapture)                                                                                  \
    X(referencedURLs, ReferencedURLCache)

#define QUIMO_CONCERN_ENUM(name, type) name,
    enum class Concern { QUIMO_ENGINE_CONCERNS(QUIMO_CONCERN_ENUM) };
#undef QUIMO_CONCERN_ENUM
    Q_ENUM(Concern)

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

#define QUIMO_CONCERN_ACCESS(name, type)                                                                            \
    const type &name() const { return m_##name; }
    QUIMO_ENGINE_CONCERNS(QUIMO_CONCERN_ACCESS)
#undef QUIMO_CONCERN_ACCESS

    // The engine's other flows (see ArrivalFlowLinks); not owned, may be null.
    void setFlowLinks(ArrivalFlowLinks *links) { m_flow = links; }
    void setWindow(BannerWindowLink *window) { m_window = window; }
    // The drag copies of the banner's files: the coordinator, which the
    // banner's views also drag from, or a stand-in link that gives them
    // nothing to drag.
    void setDragCopy(DragCopyCoordinator *coordinator);
    void setDragCopy(DragCopyLink *dragCopy)
    {
        m_dragCopy = dragCopy;
        m_dragCopyCoordinator = nullptr;
    }
    void setDragCopy(std::nullptr_t) { setDragCopy(static_cast<DragCopyLink *>(nullptr)); }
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
    // One watcher per inbox, on the folder the inbox names: where a link
    // leads, as the access gate judges it. An inbox that cannot be watched
    // (missing, refused, past the system's limits) says so in watchStatus().
    void startWatching();
    void stopWatching();
    // Whether each inbox is watched, and why not.
    InboxWatchStatus &watchStatus() { return m_watchStatus; }
    // Passes over the file at this exact path the next time it shows up in
    // its inbox (within 120 s): an undo is about to bring it back.
    void ignoreFileInWatchers(const QString &path);
    static QStringList loadInboxPaths();
    // Where each of those inboxes is on disk (InboxWatchStatus::locate): "~"
    // expanded, and an inbox that is a link to a folder the gate lets
    // through is that folder.
    static QStringList inboxFolders();
    static QList<DetectedFile> dedupeDetectedFiles(const QList<DetectedFile> &files);
    void routeInboxEvent(const InboxEvent &event);

    // ---- arrival events (EngineEvents.cpp) ----
    // `permitted`: the files already passed `permittedOfBurst`.
    void handleBurstAppeared(const QList<DetectedFile> &files, bool knownStable, SortRequestOrigin origin, bool permitted = false);
    // The files of a burst that the access policy lets in, in order: one
    // policy and one resolution of each folder for them all. Callable from
    // any thread: a drop's burst is tested on the worker that took it in.
    static QList<DetectedFile> permittedOfBurst(const QList<DetectedFile> &files);
    void handleFileStable(const DetectedFile &file);
    // The file kept still for one reading and may settle at the next.
    void handleFileQuiet(const DetectedFile &file);
    void handleFileLost(const QUrl &url);
    void handleFileVanished(const QUrl &url);

    // ---- queue (EngineQueue.cpp) ----
    bool isKnown(const DetectedFile &file) const;
    bool isBannerBusy() const;
    void enqueue(const QList<DetectedFile> &files, std::optional<QUuid> groupID, bool stable, SortRequestOrigin origin);
    void enqueueRuns(const QList<std::pair<QList<DetectedFile>, std::optional<QUuid>>> &runs, bool stable,
                     SortRequestOrigin origin);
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
    ArrivalQueueActions makeQueueActions() override;
    const ArrivalQueueState &waitingFiles() const override { return m_queue; }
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
    // Resumes once the task made by makeOperationTask has ended (at once for
    // an ended or unknown task). Main thread.
    QCoro::Task<void> awaitTaskEnd(TaskHandle task);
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
    // The banner's Type and back-to-voice controls: the capture under way is
    // abandoned, starts over in the other way, and the banner shows it at once.
    void switchCaptureToType();
    void switchCaptureToVoice();
    // Every wait for the person ends: listening, typed text, the arrival
    // choice and its time-out, and the wait for the file to settle.
    void stopCapture();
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
    // The banner of a sort stopped because a move's record could not be
    // written (`why` as the store gave it), after other moves or before any.
    static QString recordFailureMessage(const QString &why, bool movedBefore);
    // An error banner whose message asks the person to act outside Quimo
    // (no service address, an account the service refuses) is not dismissed
    // by itself.
    static bool needsPersonsAction(const QString &message);
    static inline const QString kAccountMessage = QStringLiteral("Quimo couldn't verify your account with the service.");
    static inline const QString kPartialFailureMessage =
        QStringLiteral("Sorting stopped partway. Undo puts the moved files back.");
    // The moved, renamed and created entries of a result.
    static int changeCount(const QuimoResponse &answer);
    // The moved and renamed entries: the files a sort changed.
    static int changedFileCount(const QuimoResponse &answer);
    // What the error banner of a result that changed nothing says: why its
    // first refused move did not happen, in the move's own words, else the
    // flow's own text. Never the service's reply, which may claim a move.
    // `sorted`: the files of the sort (a refusal of a folder on another disk
    // than theirs is said as such).
    static QString nothingChangedMessage(const ToolChatResult &result, const QString &otherwise,
                                         const QStringList &sorted = {});
    static inline const QString kOtherDiskRefusal =
        QStringLiteral("Move refused: files in this inbox can be sorted only into folders on the same disk.");
    // The folder a refused move's destination needed and did not find.
    static std::optional<QString> missingFolderOf(const QString &destination);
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
    // A sort the user instructed is theirs, recorded by how the instruction
    // came (spoken or typed); one without an instruction is Quimo's own.
    static SortAttribution attributionOf(bool instructed, bool typed);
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
    void startHotkey() override;
    void startHotkeyFromVisibleAnswer() override;
    void startHotkeyWithInput(const QString &inputMode) override;

    // ---- the hotkey question flow and its follow-up context (EngineHotkey.cpp) ----
    // One chat turn of a question: (message, the question within it,
    // projects, memory lines, snapshot, the question's pre-search, banner
    // status report, cancel).
    using HotkeyTurn = std::function<QCoro::Task<std::expected<chat::ChatTurnOutcome, ProxyError>>(
        QString, QString, std::vector<ProjectSnapshot>, std::optional<QString>, FileContentSnapshot,
        std::optional<chat::PrecomputedPreSearch>, std::function<void(const QString &, const QString &)>, CancellationToken)>;
    static constexpr double kHotkeyAnswerSeconds = 10.0;
    static constexpr double kHotkeyErrorSeconds = 6.0;
    static inline const QString kHotkeyFailure = QStringLiteral("Couldn't process that. Try again.");
    static inline const QString kHotkeyClosingLine = QStringLiteral(
        "Treat pronouns like \"it\", \"that\", and \"the file\" as referring to this notification unless the follow-up says otherwise.");
    // Starts a question on the banner and returns at once; the question runs
    // as the engine's process task. `context`: the result it follows up
    // (none: the one on screen, if any); `inputMode`: "voice", "type" or none
    // (the user's default).
    void beginHotkeyQuestion(std::optional<HotkeyContinuationContext> context, std::optional<QString> inputMode, HotkeyTurn turn);
    // The follow-up context of a banner state: only a shown result whose
    // snapshot and epoch were kept has one.
    std::optional<HotkeyContinuationContext> hotkeyContinuationContext(const NotificationState &state) const;
    // The summary lines of a structured answer, for a follow-up's context.
    static QStringList structuredContextLines(const QuimoResponse &response);
    // The chat window's hand-off of the answer on the banner: the question,
    // the last answer and the conversation so far, continued at once when the
    // answer asks for that and its content-reading rules were kept.
    ChatRequest hotkeyChatRequest(const QString &query) const;

    // ---- chat requests (EngineChatRequests.cpp) ----
    // Files handed in through the desktop's "ask" entry become the chat
    // window's next request.
    void handleServicesRequest(const ServicesRequest &request);
    // Files the "ask" entry refused, and why: the hand-off's sheet shows
    // them already refused, as it shows a refused hand-off, unless it is
    // showing a hand-off the person has yet to answer.
    void handleRefusedServicesRequest(const ServicesRefusal &refusal);
    // The chat window took the waiting request.
    void chatRequestTaken();

    // ---- file-manager hand-off (EngineFileManagerHandoff.cpp) ----
    // The doorbell is the session-bus signal `fileManagerSortDoorbell`, split into
    // interface and member at its last dot; any sender, any object path.
    static inline const QString fileManagerSortDoorbell = QStringLiteral("app.quimo.finderSortRequest");
    static inline const QString kDoorbellInterface = QStringLiteral("app.quimo");
    static inline const QString kDoorbellMember = QStringLiteral("finderSortRequest");
    static inline const QString kDoorbellObjectPath = QStringLiteral("/app/quimo/Quimo");
    static inline const QString kFileManagerRequestRefused = FileManagerSortRequest::kRefusedMessage;
    static constexpr std::chrono::milliseconds kFileManagerReadSpacing{1000};
    // The hand-off file the extension writes (empty without a private runtime folder).
    static QString fileManagerHandoffFile();
    // The places a handed-over file may not come from, in test order.
    static QStringList fileManagerProtectedRoots();
    // Starts a drain when a doorbell waits and nothing blocks it.
    void scheduleFileManagerRequestDrain();
    // The confirmation sheet's actions.
    void confirmFileManagerSortRequest() override;
    void cancelFileManagerSortRequest() override;
    const FileManagerHandoff &handoffRequest() const override { return m_handoff; }

    // ---- doors (EngineDoors.cpp) ----
    // Files the user handed over: those outside the inboxes are copied into
    // the vault and moved into the first inbox, then all are announced as
    // settled user requests.
    void handleDroppedURLs(const QList<QUrl> &urls) override;
    // A screen's request to sort one file now, in place of the banner.
    void handleDetectedFileFromDashboard(const DetectedFile &file) override;

    // ---- banner presentation: show (EngineShow.cpp) ----
    // The only way a state reaches the banner: advances the generation,
    // stops the countdown, builds the controls and hands all to the window.
    void show(const NotificationState &state);
    // The controls of a state shown under `generation`; `fileURL` and
    // `receipts` are the current file and result's receipts at that moment.
    BannerCallbacks makeBannerCallbacks(const NotificationState &state, quint64 generation,
                                        const std::optional<QUrl> &fileURL, const QList<QUuid> &receipts);
    // The receipts of the last sort result, in order (empty without one).
    QList<QUuid> currentReceipts() const;
    // Whether a hotkey answer has anything to show.
    static bool hasSuccessfulHotkeyResult(const QuimoResponse *response);
    static bool hasRenderablePresentation(const std::optional<Presentation> &presentation);
    static constexpr double kMinimumDismissAfterDrag = 3.0;

    // ---- countdown and dismissal (EngineDismissal.cpp) ----
    // Takes the banner away: ends whatever it waited for, and once it has
    // slid out lets the next arrival in. During a copy drag the work ends at
    // once and only the slide-out waits for the drag's end.
    void dismiss();
    // The countdown of a result banner, `seconds` times the banner speed.
    void scheduleAutoDismiss(double seconds);
    // The same for exactly `seconds`. Either is the length that closing the
    // settings popover starts again.
    void scheduleAutoDismissRaw(double seconds);
    void pauseAutoDismiss();
    void resumeAutoDismiss();
    void copyDragChanged(bool active);
    void suspendAutoDismissForSettings();
    void restartAutoDismissAfterSettings();
    // The factor of "quimo.banner.dismissDuration": quick 0.5, long 2, else 1.
    static double dismissMultiplier();
    bool countdownBlocked() const;

    // ---- stopping a running operation (EngineStop.cpp) ----
    // The banner's Stop: cancels the running task, waits for its end, then
    // offers its files again, in wait mode, where they lie now.
    void interruptSkipSort();
    static inline const QString kStoppingStatus = QStringLiteral("Stopping\u2026");
    static inline const QString kStoppedName = QStringLiteral("Stopped");
    static inline const QString kStoppedUncertain =
        QStringLiteral("Stopped. A file changed or is unavailable. Review History for completed moves.");
    static inline const QString kStoppedPlain = QStringLiteral("Stopped. Review History for completed moves.");

    // ---- undo (EngineUndo.cpp) ----
    struct ReceiptUndoOutcome {
        QList<ChatFileMove> restored; // reverse moves done, newest receipt first
        int failureCount = 0;
        bool superseded = false; // the banner moved on or the task was cancelled
    };
    // Undoes the receipts (none: the last result's), then offers the files again.
    void undo(std::optional<QList<QUuid>> receiptIDs = std::nullopt);
    // Reverses the receipts newest first, each once; stops when the banner
    // leaves `subject` (a redraw does not) or `task` is cancelled. Moves are
    // reported to `operation`.
    QCoro::Task<ReceiptUndoOutcome> restoreReceipts(QList<QUuid> ids, quint64 subject, std::optional<TaskHandle> task,
                                                    std::shared_ptr<ArrivalOperation> operation);
    void showUndoFailure(const QString &filename, const QString &fileExtension, int restored);
    static QString undoFailureMessage(int restored);
    // Checks that the restored files are intact and offers them again in wait mode.
    QCoro::Task<void> returnRestoredFilesToWait(QList<ChatFileMove> restored, quint64 subject);
    // The restored files at their places, each identity once; none when any
    // changed, vanished or lies outside the approved folders. Blocking.
    static std::optional<QList<DetectedFile>> restoredFilesInPlace(const QList<ChatFileMove> &restored);
    static inline const QString kUndoStatus = QStringLiteral("Putting it back\u2026");
    static inline const QString kRestoredChangedMessage =
        QStringLiteral("Undo restored the moves, but a restored file changed or is unavailable. Review History.");

    // ---- retry (EngineRetry.cpp) ----
    void retry();
    // The note the next sort request carries after a retry.
    static QString retryNote(const ToolChatResult *previous, bool quotable);
    // Whether the arriving file is back at `path` (with receipts: put there
    // by one of `restored`, unchanged since). Blocking.
    static bool arrivalFileIsBack(const QString &path, const QList<ChatFileMove> &restored, bool withReceipts);
    static inline const QString kRetryStatus = QStringLiteral("Trying again\u2026");
    static inline const QString kRetryFileUnavailable =
        QStringLiteral("The original file is unavailable. Review its location before trying again.");
    static inline const QString kRetryInboxUnavailable = QStringLiteral(
        "The moves were restored, but the original inbox location is unavailable. Review History before trying again.");
    static inline const QString kRetryGroupUnavailable =
        QStringLiteral("The original files are unavailable. Review their location before trying again.");
    // The name on a group's error banner.
    static inline const QString kBatchTitle = QStringLiteral("Batch");

    // ---- open in chat, reveal and open (EngineOpenReveal.cpp) ----
    struct ResolutionInputs {
        std::optional<QString> doneFilename;
        std::optional<QString> doneDestination; // on disk: "~" expanded
        std::optional<MovedFile> movedFirst;
        std::optional<QUrl> stashURL;
        std::optional<ListedFile> listedFirst;
        std::optional<QUrl> detectedURL;
    };
    ResolutionInputs resolutionInputs(const NotificationState &state) const;
    // The best current place of the banner's file. Blocking.
    static std::optional<QString> resolveURL(const ResolutionInputs &inputs);
    // The file named `filename` at `destination` (a folder or the file itself,
    // as it is on disk), when it exists.
    static std::optional<QString> existingDestination(const QString &filename, const QString &destination);
    void revealInFileManager(const NotificationState &state);
    void openFile(const NotificationState &state);
    void openNotificationInChat(const NotificationState &state, quint64 generation);
    // The files the chat receives with a banner's result, each one the chat
    // may read. Blocking.
    static QStringList notificationAttachmentPaths(const ResolutionInputs &inputs, const ToolChatResult *result,
                                                   const QList<QUrl> &sourceURLs);
    static bool attachable(const QString &path, const QStringList &roots);

    void redrawForInput();

    // ---- referenced files (EngineReferencedFiles.cpp) ----
    static QList<ReferencedFileItem> buildReferencedFiles(const NotificationState &state);
    static QList<ReferencedFileItem> referencedFilesOf(const QuimoResponse &answer);
    static const QuimoResponse *hotkeyAnswerOf(const BannerState::hotkeyResponse &state);
    static QString shortenPath(const QString &path);
    // A moved file's location line: source folder, arrow, destination folder.
    static QString movedLine(const QString &from, const QString &to);
    std::optional<QUrl> resolveReferencedFileURL(const ReferencedFileItem &item);
    static std::optional<QUrl> resolveReferencedFileURLUncached(const ReferencedFileItem &item);
    void openReferencedFile(const ReferencedFileItem &item);
    void revealReferencedFile(const ReferencedFileItem &item);
    void referencedFileAction(const ReferencedFileItem &item, const QString &logTag, std::function<void(const QUrl &)> action);
    QCoro::Task<bool> undoReferencedFile(ReferencedFileItem item, QSet<QUuid> allowedReceiptIDs, quint64 subject);
    static constexpr int kReferencedSearchLimit = 10;

    // ---- stash (EngineStash.cpp, EngineStashDoors.cpp) ----
    // Where a stashed file now lies, and whether its vault, stash and history
    // records were all saved.
    struct StashOutcome {
        QUrl url;
        bool recordsComplete = false;
    };
    using StashResult = std::expected<StashOutcome, StashError>;
    static inline const QString kStashing = QStringLiteral("Stashing\u2026");
    static inline const QString kStillDownloading = QStringLiteral("Still downloading\u2026");
    static inline const QString kStashRecordsIncomplete =
        QStringLiteral("Moved to Stash, but couldn't save its record. Check the file in your file manager.");
    static inline const QString kStashStillWriting = QStringLiteral("The file is still being saved. It hasn't been moved to Stash.");
    static inline const QString kStashFailed = QStringLiteral("Couldn't stash that one. The file may have changed or become unavailable.");
    static constexpr std::chrono::milliseconds kStashReadinessInterval{250};
    static constexpr std::chrono::seconds kStashReadinessTimeout{60};
    // The one routine that puts a file into the Stash: waits until it is no
    // longer written, settles its drag copy, backs it up and moves it off the
    // main thread, then writes its three records. Fails without moving the
    // file (cancelled: `task` ended, `mayStart` said no, or the file is being
    // stashed already); once moved it always answers the outcome. A move is
    // reported into `operation` when one is given.
    QCoro::Task<StashResult> performStash(DetectedFile file, std::function<bool()> mayStart, TaskHandle task = {},
                                          std::shared_ptr<ArrivalOperation> operation = nullptr);
    // The banner's Stash for the file on it.
    void stash();
    // The Stash choice of a group on the banner, members in banner order.
    void stashGroup(const QList<DetectedFile> &files);
    // The inbox card's Stash: no banner; returns at once.
    void stashFromInbox(const DetectedFile &file, StashDone done = {}) override;
    // The Stash screen's Sort: the file goes through the arrival banner
    // again; returns once that flow's work has ended.
    QCoro::Task<void> handleStashFileAndWait(DetectedFile file) override;
    // The texts of a stash result.
    static QString stashedText(qint64 days);
    static QString stashFailedText(const StashError &error);
    static QString groupStashedText(int count);
    static QString groupStashedPartlyText(int stashed, int ready);
    // "~" for the home folder at the front of the path only.
    static QString homeAbbreviated(const QString &path);
    // Puts the files back first in line as one new group, with their recorded origins.
    void queueGroupFirst(const QList<DetectedFile> &files, const QSet<QString> &stablePaths);
    // A number of days from the user defaults: 7 unless the key holds an integer.
    static qint64 daysSetting(const QString &key);

    // Posted on NotificationCenter after a sort, a stash or an undo changed files.
    static inline const QString quimoFileChange = QStringLiteral("QuimoFileChange");

public:
    // The history records of a chat turn's moves, renames and created folders
    // (trigger llm, confidence high), then the file-change notice; a turn that
    // changed nothing on disk records nothing.
    QCoro::Task<void> recordChatMoveResult(ToolChatResult result, std::vector<ProjectSnapshot> projects);

signals:
    void changed(quimo::NotificationEngine::Concern concern);
    // An inbox watcher saw an entry arrive, settle or leave (the dashboard's
    // inbox card lists its folders again).
    void inboxChanged();
    // The application should come forward with its main window, which shows
    // the hand-off confirmation.
    void activationRequested();
    // Handed-over files (a drop, a confirmed hand-off) that could not be
    // moved into the inbox and stay where they were, by name, each with why
    // in words for the person.
    void handedOverNotTaken(const QStringList &names, const QStringList &reasons);

private slots:
    void fileManagerDoorbellRang();

private:
    // The spoken capture lives beside the engine and owns `manualCapture`.
    friend class EngineVoiceCapture;
    friend struct EngineTestAccess; // a test sets a scenario up directly

private:
    // Runs the countdown for `seconds`, or arms it while something holds the
    // banner; a resumed or restarted countdown keeps the scheduled length.
    void startCountdown(double seconds);

    // ---- task ends (EngineOperation.cpp) ----
    // The end of one operation task: waiters resume on the main thread once
    // its body has returned or was destroyed.
    struct TaskEnd {
        bool ended = false;
        std::vector<OneShotSignal> waiters;
        void finish();
        static QCoro::Task<void> wait(std::shared_ptr<TaskEnd> end);
        struct Guard {
            std::shared_ptr<TaskEnd> end;
            ~Guard()
            {
                if (end)
                    end->finish();
            }
        };
    };
    void cancelTask(const std::optional<TaskHandle> &task) const
    {
        if (task)
            task->cancel();
    }
    void readAhead(const DetectedFile &file);
    void backupSettledFile(const DetectedFile &file, bool current);
    static QCoro::Task<void> runPreFlightBackup(QPointer<NotificationEngine> self, QString path, quint64 generation, bool current);
    // Copies `path` into the Vault on a worker and keeps the copy when it is
    // the newest started for the path (for the file on the banner, `current`,
    // always); answers why not when none could be made.
    static QCoro::Task<std::optional<FileAccessError>> makePreFlightCopy(QPointer<NotificationEngine> self, QString path,
                                                                         quint64 generation, bool current);
    // The pre-flight copies of these files, for the run that sorts them: a
    // move of a file unchanged since its copy keeps that copy as its backup.
    std::vector<ChatFileMoveData> preFlightCopiesOf(const QStringList &paths) const;
    // The arrival of these files ended: their pre-flight copies go, unless a
    // move's record keeps one as its backup.
    void releasePreFlightCopies(const QStringList &paths);
    static QCoro::Task<void> dropUnrecordedCopies(std::shared_ptr<DataStore> store, QStringList vaultFilenames);
    bool removeFromQueue(const QString &path, const QString &logLine);
    // The file waits beyond the queue: it settled / it left.
    bool markStableBeyondQueue(const QString &path);
    // Every path the engine holds: the current file, the queue, the group
    // and the files beyond the queue.
    QSet<QString> knownPaths() const;
    bool removeBeyondQueue(const QString &path);
    QCoro::Task<void> groupChoiceBody(TaskHandle task);
    // The group on the banner is down to one file: it stands alone, as if
    // it had arrived by itself, still waiting for the person when `keepWaiting`.
    void standAlone(bool keepWaiting);
    static QCoro::Task<void> runWaitTimeout(QPointer<NotificationEngine> engine, TaskHandle task);
    void repollHeldFiles();
    static QCoro::Task<void> runDroppedIntake(QPointer<NotificationEngine> self, QList<QUrl> urls);
    static QCoro::Task<void> confirmSettled(QPointer<NotificationEngine> self, DetectedFile file);
    void installFileManagerSortListener();
    static QCoro::Task<void> processArrival(QPointer<NotificationEngine> self, TaskHandle task,
                                            std::shared_ptr<ArrivalOperation> operation, SortRequestOrigin origin, QString mode,
                                            DetectedFile file);
    static QCoro::Task<void> operationTaskBody(QPointer<NotificationEngine> self, TaskHandle task,
                                               std::shared_ptr<ArrivalOperation> operation, QStringList paths,
                                               QSet<QString> stablePaths, OperationAction action,
                                               std::shared_ptr<TaskEnd> end, std::shared_ptr<TaskEnd> previous);
    static QCoro::Task<void> batchBody(QPointer<NotificationEngine> self, TaskHandle task,
                                       std::shared_ptr<ArrivalOperation> operation, QList<DetectedFile> files,
                                       GroupCapture capture, bool explicitRequest, QHash<QString, SortRequestOrigin> origins);
    QCoro::Task<QList<DetectedFile>> awaitActiveGroupStability(TaskHandle task);
    QCoro::Task<std::vector<ProjectSnapshot>> fetchProjects();
    QCoro::Task<std::optional<QString>> fetchMemoryContext();

    // ---- what the single-file and the group flows share (EngineSortFlow.cpp) ----
    // One flow of a sort: the engine (null once it is gone), the flow's task
    // and banner operation, and where a group's flow differs: it has no
    // arriving file whose pre-flight copies it lets go (`arriving` is then
    // empty), and its result is the batch's too.
    struct SortFlow {
        SortFlow(QPointer<NotificationEngine> engine, TaskHandle flowTask, std::shared_ptr<ArrivalOperation> flowOperation,
                 QStringList arrivingPaths, bool group);
        QPointer<NotificationEngine> self;
        TaskHandle task;
        std::shared_ptr<ArrivalOperation> operation;
        QStringList arriving;
        bool batch = false;
        // The sort's trace, from the moment its instruction was taken.
        QString sortID;
        Clock *clock = nullptr;
        Clock::Duration start{};

        // A state on the banner, unless the flow was cancelled or replaced.
        bool show(const NotificationState &state) const;
        // An error on the banner, which goes by itself after 8 seconds;
        // answers whether it reached the banner.
        bool showError(const QString &name, const QString &extension, const QString &message) const;
        // The instruction was taken: the trace begins.
        void startTrace();
        // The files settled: the wait's timing line, and the drag copies the
        // sort joins; nothing (the flow ended) when it was cancelled meanwhile.
        std::optional<SortCopyMembership> settled(const QList<QUrl> &urls) const;
        // The flow's last timing line.
        void end() const;
    };
    struct SortContext {
        std::vector<ProjectSnapshot> projects;
        std::optional<QString> instruction;
        std::optional<QString> memoryContext;
    };
    // The projects, the cleaned instruction (heard by the banner) and the
    // memories the sort is asked with; nothing when the engine went, or when
    // the flow was cancelled (which ends it).
    static QCoro::Task<std::optional<SortContext>> gatherSortContext(const SortFlow &flow, CapturedInstruction input);

    // ---- the safety copies a sort waits for (EngineSafetyCopy.cpp) ----
    // Every file of the sort (the one on the banner, or each member of a
    // group) has its safety copy in the Vault, made now when none was kept
    // (a file that settled in the queue, a member, a retry); false when one
    // could not be made: the banner then names that file and why, and the
    // flow ends with nothing moved, a group's Retry sorting all of it again.
    // Retry is offered once something changed (room on the disk again for
    // every copy still missing), or at once for a failure that may pass by
    // itself.
    static QCoro::Task<bool> ensureSafetyCopies(const SortFlow &flow, QList<DetectedFile> files);
    // "Quimo couldn't keep a safety copy of “x.pdf”: the disk is full (2 MB free). Nothing was moved."
    static QString safetyCopyRefusal(const QString &filename, const FileAccessError &error);
    // While the banner stands for `subject`, watches the Vault's disk and
    // offers Retry once it has `needed` bytes free.
    static QCoro::Task<void> offerRetryOnRoom(QPointer<NotificationEngine> self, quint64 subject, qint64 needed);
    // What a flow's changes are recorded and kept with.
    struct SortRecord {
        SortAttribution attribution;
        std::vector<ProjectSnapshot> projects;
        FileContentSnapshot snapshot;
        quint64 epoch = 0;
    };
    // How a flow tells on its banner that its sort failed or changed nothing.
    struct FailureBanner {
        // An error banner with this message.
        std::function<void(const QString &message)> show;
        // The run failed and moved nothing.
        std::function<void(const ProxyError &error)> failed;
        // The message of a run that changed nothing when the agent said nothing.
        QString nothingChanged;
    };
    // The run's outcome. A run that failed: what it moved before it failed
    // is recorded and kept for Undo, the next error offering no retry, and
    // the banner tells of the failure. A run that succeeded: its result is
    // kept for Undo and its changes recorded; one that changed nothing is
    // told as an error. Answers the recorded result, for the done banner;
    // nothing when the flow ended here (its last timing line written) or the
    // engine went. Cancelled meanwhile, the changes are recorded silently and
    // the flow ends.
    static QCoro::Task<std::optional<ToolChatResult>> finishSort(const SortFlow &flow, const agent::SortRunOutcome &outcome,
                                                                 SortRecord record, const FailureBanner &banner);
    // Records a result that arrived after the flow was cancelled; answers the number of changes.
    QCoro::Task<int> recordSilently(ToolChatResult result, RoutingTrigger trigger, ConfidenceLevel confidence,
                                    std::vector<ProjectSnapshot> projects);
    // A fresh operation for the banner's next flow, made the current one.
    std::shared_ptr<ArrivalOperation> makeBannerOperation(bool hotkey);
    static QCoro::Task<void> hotkeyBody(QPointer<NotificationEngine> self, TaskHandle task, std::shared_ptr<ArrivalOperation> operation,
                                        std::optional<HotkeyContinuationContext> context, HotkeyTurn turn);
    void requeueUnfinishedArrivals();
    static QCoro::Task<void> runFileManagerDrain(QPointer<NotificationEngine> self, TaskHandle task, double delay);

    std::shared_ptr<TaskEnd> taskEnd(const TaskHandle &task) const;
    QList<QPair<TaskHandle, std::shared_ptr<TaskEnd>>> m_taskEnds;

    // ---- banner presentation helpers ----
    // A state to the banner through the installed links (the engine's own
    // show when none are installed).
    void present(const NotificationState &state);
    // A file offered again to the arrival flow as a user request.
    void offerAgain(const DetectedFile &file, bool knownStable, bool forceWaitMode);
    bool awaitsChoice() const;
    ChatRequest hotkeyChatRequest(const BannerState::hotkeyResponse &answer, bool continuation,
                                  const std::optional<QString> &suggestion) const;
    QSet<QString> stablePathsNow(bool group) const;
    static QCoro::Task<void> settleStop(QPointer<NotificationEngine> self, TaskHandle task,
                                        std::shared_ptr<ArrivalOperation> operation, bool group, QSet<QString> stablePaths);
    TaskHandle makeReceiptOperationTask(const QList<QUrl> &urls, const QList<QUuid> &receipts, OperationAction action);
    static QCoro::Task<void> undoBody(QPointer<NotificationEngine> self, TaskHandle task,
                                      std::shared_ptr<ArrivalOperation> operation, QList<QUuid> receipts, quint64 subject,
                                      QString title, QString extension);
    static QCoro::Task<void> retryBody(QPointer<NotificationEngine> self, TaskHandle task,
                                       std::shared_ptr<ArrivalOperation> operation, QList<QUuid> receipts, quint64 subject,
                                       DetectedFile file, QString note, FileContentSnapshot snapshot, quint64 epoch);
    // A failed group's retry: the members still where they arrived are sorted again.
    void retryGroup(const ActiveGroup::Failure &failure);
    static QCoro::Task<void> retryGroupBody(QPointer<NotificationEngine> self, ActiveGroup::Failure failure, quint64 subject);
    static QCoro::Task<void> resolveThen(QPointer<NotificationEngine> self, ResolutionInputs inputs, QString name,
                                         std::function<void(const QString &)> action);
    static QCoro::Task<void> handOverToChat(QPointer<NotificationEngine> self, quint64 generation, QString title,
                                            QString bannerText, QString userWords, ResolutionInputs inputs, ResultPtr result,
                                            std::optional<FileContentSnapshot> snapshot, std::optional<quint64> epoch,
                                            QList<QUrl> sources);
    static QCoro::Task<void> locateThen(QPointer<NotificationEngine> self, ReferencedFileItem item, QString logTag,
                                        std::function<void(const QUrl &)> action);
    bool m_queueActionsInstalled = false;

    // ---- stash (EngineStash.cpp, EngineStashDoors.cpp) ----
    static QCoro::Task<void> singleStashBody(QPointer<NotificationEngine> self, TaskHandle task,
                                             std::shared_ptr<ArrivalOperation> operation, DetectedFile file, quint64 generation);
    static QCoro::Task<void> groupStashBody(QPointer<NotificationEngine> self, TaskHandle task,
                                            std::shared_ptr<ArrivalOperation> operation, QList<DetectedFile> ready, quint64 generation);
    static QCoro::Task<void> inboxStashBody(QPointer<NotificationEngine> self, DetectedFile file, StashDone done);

#define QUIMO_CONCERN_STORAGE(name, type) type m_##name;
    QUIMO_ENGINE_CONCERNS(QUIMO_CONCERN_STORAGE)
#undef QUIMO_CONCERN_STORAGE

    Clock *m_clock;
    InboxWatchStatus m_watchStatus;
    ArrivalFlowLinks *m_flow = nullptr;
    BannerWindowLink *m_window = nullptr;
    DragCopyLink *m_dragCopy = nullptr;
    DragCopyCoordinator *m_dragCopyCoordinator = nullptr;
    SpeechLink *m_speech = nullptr;
    HotkeyQuestionLink *m_hotkey = nullptr;
    ArrivalVoiceLink *m_voice = nullptr;
    agent::SortAgentCall m_sortAgent;
    bool m_fileManagerListenerInstalled = false;
    SerialExecutor m_handoffReader; // reads the hand-off file off the main thread
    QHash<QString, quint64> m_backupGeneration;
    SerialExecutor m_doorExecutor; // newest pre-flight copy started per path
};

} // namespace quimo
