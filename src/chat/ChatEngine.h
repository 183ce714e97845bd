#pragma once

#include "ChatInputs.h"
#include "ChatThreadStore.h"
#include "ThreadRecords.h"
#include "TurnLoop.h"

#include "agent/ToolCallStatus.h"
#include "agent/TurnValues.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace quimo::chat {

// One entry of the history the model is sent.
struct ModelHistoryEntry {
    QString role;
    QString content;
    bool operator==(const ModelHistoryEntry &) const = default;
};

// The chat assistant's engine, session side: the visible transcript, the
// current thread and its file, the model-visible history with the privacy
// epoch and content snapshot it was built under, the context taken over from
// a banner or hotkey conversation, titles and the hand-off. One instance,
// made by the application and kept; main thread only. A turn itself runs in
// handleChatTurn, which touches none of this.
class ChatEngine : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool isSummarizing READ isSummarizing NOTIFY isSummarizingChanged)
    Q_PROPERTY(QStringList liveThinking READ liveThinking NOTIFY liveThinkingChanged)
    Q_PROPERTY(QString liveToolName READ liveToolNameText NOTIFY liveToolNameChanged)

public:
    static constexpr int kThreadCap = 25;
    static constexpr int kHotkeyRounds = 12;
    // The status lines a turn shows and keeps with its answer (the latest).
    static constexpr int kStatusLineCap = 100;

    // What the turns work with (see ChatTurnServices).
    struct Services {
        const agent::DurableMove *mover = nullptr;
        const agent::ProjectTools *projectTools = nullptr;
        std::shared_ptr<const agent::AccountSource> account;
    };

    struct SendRequest {
        QString text;
        std::vector<ProjectSnapshot> projects;
        std::optional<QString> memoryContext;
        QStringList attachedFiles;
        std::optional<QString> flowId;
        std::optional<FlowDisplay> flowDisplay;
        std::shared_ptr<const FirstChatScope> firstChatScope;
        // A set-up-project flow message's draft: the create-project tool of
        // this turn takes its values; it ends with the turn.
        std::optional<agent::ProjectFlowDraft> projectDraft;
    };

    // The threads live in `directory` (the default thread folder when absent).
    explicit ChatEngine(Services services, std::optional<QString> directory = std::nullopt, QObject *parent = nullptr);
    // Over a store already opened (its index read).
    ChatEngine(Services services, ChatThreadStore store, QObject *parent = nullptr);
    ~ChatEngine() override;

    const QList<agent::ChatMessage> &messages() const { return m_messages; }
    bool isLoading() const { return m_isLoading; }
    bool isSummarizing() const { return m_isSummarizing; }
    QStringList liveThinking() const { return m_liveThinking; }
    std::optional<QString> liveToolName() const { return m_liveToolName; }
    QString liveToolNameText() const { return m_liveToolName.value_or(QString()); }
    int turnCount() const { return m_turnCount; }
    int userMessageCount() const;
    const std::optional<ThreadRecord> &currentThread() const { return m_currentThread; }
    const QList<ModelHistoryEntry> &currentModelHistory() const { return m_modelHistory; }
    const std::optional<QString> &pendingSeedContext() const { return m_pendingSeedContext; }
    QStringList pendingInjectedFilePaths() const { return m_pendingInjectedFilePaths; }
    int pendingInjectedExchangeCount() const { return m_pendingInjectedExchangeCount; }
    bool titleCallInFlight(const QUuid &id) const { return m_titleCallsInFlight.contains(id); }
    ChatThreadStore &store() { return m_store; }
    std::optional<QDateTime> chatSurfaceLeftAt;

    // Sending a turn: refuses empty input, a full thread, a turn while one
    // or a hand-off runs; otherwise shows and saves the user's message, runs
    // the turn and commits the exchange into the thread it started in.
    // Nothing when refused, failed or the thread changed meanwhile.
    QCoro::Task<std::optional<ToolChatResult>> send(SendRequest request);
    // Stops the running turn at its next check (and its open request).
    void cancelTurn();
    // For tests: the longest a turn may run (the default when absent).
    static void setTurnDeadlineForTesting(std::optional<std::chrono::milliseconds> deadline);
    // The project the last chat turn created, once: a send clears it when it
    // starts and sets it when its turn made a project, whatever the outcome.
    std::optional<agent::CreatedProject> takeLastCreatedProject() { return std::exchange(m_lastCreatedProject, std::nullopt); }

    // Writes the history records of a committed turn's disk operations; the
    // application fills it in. A send awaits it after the turn has ended, for
    // every turn that moved, renamed or created anything (changesDisk), and
    // skips it for the others.
    using HistoryRecorder = std::function<QCoro::Task<void>(ToolChatResult, std::vector<ProjectSnapshot>)>;
    void setHistoryRecorder(HistoryRecorder recorder) { m_historyRecorder = std::move(recorder); }
    static bool changesDisk(const ToolChatResult &result);

    // The hotkey question: the same turn loop with the action type hotkey, at
    // most 12 rounds, no history, with the question's own pre-search. The
    // message may carry the banner's answer ahead of the question itself.
    // Its live status goes to `bannerReport`.
    static QCoro::Task<std::expected<ChatTurnOutcome, ProxyError>>
    handleHotkeyQuestion(QString message, QString question, std::vector<ProjectSnapshot> projects,
                         std::optional<QString> memoryContext,
                         FileContentSnapshot snapshot, std::optional<PrecomputedPreSearch> preSearch, Services services,
                         std::function<void(const QString &, const QString &)> bannerReport, CancellationToken cancel);

    // Thread switches: a running turn is stopped first and goes on without
    // the screen (its answer is not put into the next thread; what it did on
    // disk is recorded). Each refuses while a hand-off runs, saves the
    // outgoing thread, moves the index's pointer, resets the session and
    // installs the new state.
    bool startNewThread();
    bool startFirstChatThread();
    bool resumeThread(const QUuid &id);
    std::pair<bool, bool> adoptHotkeyThread(const QList<ChatExchange> &exchanges,
                                            const std::optional<QString> &continuationResponseId,
                                            const std::optional<FileContentSnapshot> &continuationSnapshot,
                                            const std::optional<QDateTime> &continuationResponseCreatedAt);

    // Hands a full thread over: the service summarises it and the next
    // thread starts from that summary. The summary, or nothing.
    QCoro::Task<std::optional<QString>> summarizeAndContinue();

    void persistCurrentThread();
    // The guided first chat's own messages: appended to the transcript, the
    // open thread's activity set to now, and the thread saved.
    void appendGuideMessage(agent::ChatMessage message);
    // The open thread's next turn hands `context` to the service first.
    void seedCurrentThread(const QString &context);
    void commitRecord(const ThreadRecord &record);
    void requestModelTitle(const QUuid &id, const std::optional<FileContentSnapshot> &snapshot,
                           const std::optional<quint64> &epoch);

    static QString heuristicTitle(const QString &firstMessage, int attachedCount);
    // A title the service wrote, made fit for one line of the list: line
    // breaks, controls and direction overrides gone, runs of blanks one
    // space, at most 60 characters and 240 UTF-16 units (one character can
    // carry any number of combining marks). Empty when nothing is left.
    static QString cleanedServiceTitle(const QString &title);
    static QString compileHandoffTranscript(const QList<agent::ChatMessage> &messages);
    static QStringList resolveLandedPaths(const ToolChatResult &result);
    // The sentence a failed turn shows.
    static QString failureSentence(const ProxyError &error);

signals:
    void messagesChanged();
    void isLoadingChanged();
    void isSummarizingChanged();
    void liveThinkingChanged();
    void liveToolNameChanged();

private:
    void rehydrateCurrentThread();
    void ensureCurrentThread(const QString &firstMessage, int attachedCount);
    void resetInMemorySession();
    void installExchanges(const QList<ChatExchange> &exchanges);
    void appendMessage(agent::ChatMessage message);
    void setLoading(bool loading);
    void setSummarizing(bool summarizing);
    void clearLive();
    void statusArrived(const agent::ToolCallStatus &status);
    bool inFlight() const { return m_isLoading || m_isSummarizing; }
    // Lets go of the running turn: cancelled, and no longer the screen's.
    void detachRunningTurn();
    static std::optional<std::chrono::milliseconds> turnDeadline();
    std::optional<ThreadRecord> findRecord(const QUuid &id);
    static QCoro::Task<void> runTitleRequest(QPointer<ChatEngine> self, QUuid id, FileContentSnapshot snapshot,
                                             quint64 epoch, QString userMessage, QString assistantReply);

    Services m_services;
    QList<agent::ChatMessage> m_messages;
    bool m_isLoading = false;
    QStringList m_liveThinking;
    std::optional<QString> m_liveToolName;
    int m_turnCount = 0;
    int m_statusListener = 0;
    QList<ModelHistoryEntry> m_modelHistory;
    quint64 m_historyEpoch = 0;
    std::optional<FileContentSnapshot> m_lastFileContentSnapshot;
    QStringList m_pendingInjectedFilePaths;
    int m_pendingInjectedExchangeCount = 0;
    std::optional<FileContentSnapshot> m_pendingInjectedSnapshot;
    ChatThreadStore m_store;
    std::optional<ThreadRecord> m_currentThread;
    std::optional<QString> m_pendingSeedContext;
    bool m_isSummarizing = false;
    QSet<QUuid> m_titleCallsInFlight;
    // The running turn: its id (only its status lines are shown) and its
    // cancellation.
    std::optional<QUuid> m_runningTurn;
    CancellationToken m_turnCancel;
    std::optional<agent::CreatedProject> m_lastCreatedProject;
    HistoryRecorder m_historyRecorder;
};

} // namespace quimo::chat
