#pragma once

#include "AttachGate.h"
#include "ChatFlowPanels.h"
#include "ChatFlows.h"
#include "ChatMessageModel.h"
#include "ChatScreenServices.h"

#include "agent/ProjectTools.h"
#include "chat/ChatInputs.h"
#include "chat/ThreadRecords.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace quimo {
class TranscriptMessage;
}

namespace quimo::chatui {

// The chat screen's own state and actions over the chat engine: greeting,
// composer, attachments, dictation, thread header, sessions panel, resume
// chip, fresh-start rotation, the thread cap and the hand-offs. One is made
// each time the chat screen is shown and dropped when it goes, so its state
// (composer text, attachments, panel, quip) starts afresh on every visit;
// what must survive lives in the engine.
class ChatScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(quimo::chatui::ChatScreenServices *services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(quimo::chatui::ChatMessageModel *messages READ messages CONSTANT)

    // The surface the screen shows, by raw name ("emptyChat" and the folder
    // sorter's and project builder's steps). The window holds it and binds
    // it here; the screen writes it back when it moves the surface.
    Q_PROPERTY(QString surfaceMode READ surfaceMode WRITE setSurfaceMode NOTIFY surfaceModeChanged)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY stateChanged)
    Q_PROPERTY(bool showsEmptyHeader READ showsEmptyHeader NOTIFY stateChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY stateChanged)
    Q_PROPERTY(QString greetingQuip READ greetingQuip NOTIFY stateChanged)
    Q_PROPERTY(QString seedContext READ seedContext NOTIFY stateChanged)
    Q_PROPERTY(bool showsContinuationCard READ showsContinuationCard NOTIFY stateChanged)

    Q_PROPERTY(QString messageText READ messageText WRITE setMessageText NOTIFY stateChanged)
    Q_PROPERTY(bool atTextLimit READ atTextLimit NOTIFY stateChanged)
    Q_PROPERTY(QString placeholderText READ placeholderText NOTIFY stateChanged)
    Q_PROPERTY(bool canSend READ canSend NOTIFY stateChanged)
    Q_PROPERTY(bool sendActive READ sendActive NOTIFY stateChanged)

    Q_PROPERTY(bool isLoading READ isLoading NOTIFY stateChanged)
    Q_PROPERTY(bool canStop READ canStop NOTIFY stateChanged)
    Q_PROPERTY(bool isSummarizing READ isSummarizing NOTIFY stateChanged)
    Q_PROPERTY(QStringList liveThinking READ liveThinking NOTIFY stateChanged)
    Q_PROPERTY(QString liveToolName READ liveToolName NOTIFY stateChanged)
    Q_PROPERTY(bool showsPendingBubble READ showsPendingBubble NOTIFY stateChanged)
    // The pending bubble's entry: the running turn's live status and tool.
    Q_PROPERTY(quimo::TranscriptMessage *pendingMessage READ pendingMessage CONSTANT)
    Q_MOC_INCLUDE("ui/transcript/TranscriptMessage.h")
    Q_PROPERTY(QString scrollKey READ scrollKey NOTIFY stateChanged)

    Q_PROPERTY(QStringList attachedFiles READ attachedFiles NOTIFY stateChanged)
    Q_PROPERTY(QString attachWarning READ attachWarning NOTIFY stateChanged)

    Q_PROPERTY(bool showSessionsPanel READ showSessionsPanel WRITE setShowSessionsPanel NOTIFY stateChanged)
    Q_PROPERTY(QVariantList sessionEntries READ sessionEntries NOTIFY stateChanged)
    Q_PROPERTY(bool headerNewThreadEnabled READ headerNewThreadEnabled NOTIFY stateChanged)
    Q_PROPERTY(bool panelNewThreadEnabled READ threadChangeAllowed NOTIFY stateChanged)
    Q_PROPERTY(bool sessionsButtonEnabled READ sessionsButtonEnabled NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap resumeChip READ resumeChip NOTIFY stateChanged)

    Q_PROPERTY(int userMessageCount READ userMessageCount NOTIFY stateChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY stateChanged)
    Q_PROPERTY(bool showsComposer READ showsComposer NOTIFY stateChanged)
    Q_PROPERTY(bool showsCapCard READ showsCapCard NOTIFY stateChanged)
    Q_PROPERTY(QString capExplanation READ capExplanation NOTIFY stateChanged)
    Q_PROPERTY(bool summarizeFailed READ summarizeFailed NOTIFY stateChanged)
    Q_PROPERTY(QString summaryChipTitle READ summaryChipTitle NOTIFY stateChanged)

    Q_PROPERTY(bool dictationAvailable READ dictationAvailable NOTIFY stateChanged)
    Q_PROPERTY(bool isDictating READ isDictating NOTIFY stateChanged)
    // What the dictation display shows: the input level (0 to 1) and the
    // seconds left before the capture ends by itself (negative: none).
    Q_PROPERTY(double dictationLevel READ dictationLevel NOTIFY dictationLiveChanged)
    Q_PROPERTY(double dictationCountdown READ dictationCountdown NOTIFY dictationLiveChanged)
    Q_PROPERTY(bool guideActive READ guideActive NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap firstChatControls READ firstChatControls NOTIFY stateChanged)

    Q_PROPERTY(QString activeFlow READ activeFlow NOTIFY stateChanged)
    Q_PROPERTY(QString activeFlowTitle READ activeFlowTitle NOTIFY stateChanged)
    Q_PROPERTY(QString activeFlowIcon READ activeFlowIcon NOTIFY stateChanged)
    Q_PROPERTY(QVariantList offeredFlows READ offeredFlows CONSTANT)
    Q_PROPERTY(bool modesEnabled READ modesEnabled NOTIFY stateChanged)
    Q_PROPERTY(QStringList cleanFolderPaths READ cleanFolderPaths NOTIFY stateChanged)
    Q_PROPERTY(QVariantMap cleanFolderCounts READ cleanFolderCounts NOTIFY stateChanged)
    Q_PROPERTY(QString cleanFolderDestination READ cleanFolderDestination WRITE setCleanFolderDestination NOTIFY stateChanged)
    Q_PROPERTY(bool cleanFolderDestWarning READ cleanFolderDestWarning NOTIFY stateChanged)
    // Every flow panel's choices.
    Q_PROPERTY(quimo::chatui::ChatFlowPanels *flows READ flows CONSTANT)

    // The set-up-project flow and its new-project sheet.
    Q_PROPERTY(QVariantMap projectFlowTarget READ projectFlowTarget NOTIFY stateChanged)
    Q_PROPERTY(QStringList projectPalette READ projectPalette CONSTANT)
    Q_PROPERTY(QString projectTargetWarning READ projectTargetWarning NOTIFY stateChanged)
    Q_PROPERTY(bool showProjectDraftSheet READ showProjectDraftSheet WRITE setShowProjectDraftSheet NOTIFY stateChanged)
    // The project the last turn created, offered by the composer's chip.
    Q_PROPERTY(QVariantMap viewInProjectsTarget READ viewInProjectsTarget NOTIFY stateChanged)
    // The set-up-project flow can hand the user's words to the Project
    // Builder: there is one, no turn runs and the flow is for a new project.
    Q_PROPERTY(bool canDesignProject READ canDesignProject NOTIFY stateChanged)

public:
    explicit ChatScreenModel(QObject *parent = nullptr);
    // A dictation still running is stopped: the screen that owns the
    // capture is gone.
    ~ChatScreenModel() override;

    ChatScreenServices *services() const { return m_services; }
    void setServices(ChatScreenServices *services);
    ChatMessageModel *messages() { return &m_messages; }
    QString surfaceMode() const { return rawValue(m_surfaceMode); }
    // A name that is no mode is ignored.
    void setSurfaceMode(const QString &mode);

    bool showsEmptyState() const;
    bool showsEmptyHeader() const;
    QString greeting() const;
    QString greetingQuip() const { return m_quip; }
    QString seedContext() const;
    bool showsContinuationCard() const;

    QString messageText() const { return m_text; }
    void setMessageText(const QString &text);
    // What the composer's field made of the text by typing or pasting, with
    // its cursor: the text is kept within the limit (see keptEdit). Returns
    // where the field's cursor goes when the field must show the kept text,
    // -1 when the field already shows it.
    Q_INVOKABLE int typeText(const QString &text, int cursor);
    bool atTextLimit() const;
    QString placeholderText() const;
    bool canSend() const;
    bool sendActive() const { return m_dictating || canSend(); }

    bool isLoading() const;
    bool canStop() const;
    bool isSummarizing() const;
    QStringList liveThinking() const;
    QString liveToolName() const;
    bool showsPendingBubble() const;
    TranscriptMessage *pendingMessage() const { return m_pending; }
    QString scrollKey() const;

    QStringList attachedFiles() const { return m_attached; }
    QString attachWarning() const { return m_attachWarning; }

    bool showSessionsPanel() const { return m_showSessions; }
    void setShowSessionsPanel(bool show);
    QVariantList sessionEntries() const;
    bool headerNewThreadEnabled() const;
    bool threadChangeAllowed() const;
    bool sessionsButtonEnabled() const { return !guideActive(); }
    QVariantMap resumeChip() const;
    std::optional<chat::ThreadStub> resumableThread() const;

    int userMessageCount() const;
    QString countText() const;
    bool showsComposer() const;
    bool showsCapCard() const;
    QString capExplanation() const;
    bool summarizeFailed() const { return m_summarizeFailed; }
    QString summaryChipTitle() const;

    bool dictationAvailable() const { return m_dictation != nullptr; }
    bool isDictating() const { return m_dictating; }
    double dictationLevel() const { return m_dictating && m_dictation ? m_dictation->level() : 0.0; }
    double dictationCountdown() const
    {
        return m_dictating && m_dictation ? m_dictation->countdown().value_or(-1.0) : -1.0;
    }
    bool guideActive() const;
    // {busyText, ready, rows: [[{title}]]}; empty without a guide.
    QVariantMap firstChatControls() const;

    QString activeFlow() const { return m_activeFlow; }
    QString activeFlowTitle() const;
    QString activeFlowIcon() const { return ChatFlows::icon(m_activeFlow); }
    QVariantList offeredFlows() const;
    bool modesEnabled() const { return !m_dictating && !busy(); }
    QStringList cleanFolderPaths() const { return m_panels.cleanFolderPaths(); }
    QVariantMap cleanFolderCounts() const { return m_panels.cleanFolderCounts(); }
    QString cleanFolderDestination() const { return m_panels.cleanFolderDestination(); }
    void setCleanFolderDestination(const QString &destination) { m_panels.setCleanFolderDestination(destination); }
    bool cleanFolderDestWarning() const { return m_panels.cleanFolderDestWarning(); }
    ChatFlowPanels *flows() { return &m_panels; }

    // {kind: "draft", name, colorHex, parentLocation, importPath, notes} or
    // {kind: "existing", id, name, rootPath, colorHex}; empty while none.
    QVariantMap projectFlowTarget() const;
    QString projectTargetWarning() const { return m_panels.projectTargetWarning(); }
    QStringList projectPalette() const;
    bool showProjectDraftSheet() const { return m_showProjectDraftSheet; }
    void setShowProjectDraftSheet(bool show);
    // {id, name}; empty while none.
    QVariantMap viewInProjectsTarget() const;
    bool canDesignProject() const;

    // Composer and sending.
    Q_INVOKABLE void sendMessage();
    // Stops the running turn (what it already did stays done and is shown).
    Q_INVOKABLE void stopTurn();
    Q_INVOKABLE void sendSuggestion(const QString &text);
    Q_INVOKABLE void referenceFile(const QString &filename);
    // The attach gate, for the picker and for drops.
    Q_INVOKABLE void attachFiles(const QList<QUrl> &urls);
    void attachPaths(const QStringList &paths);
    Q_INVOKABLE void removeAttachment(const QString &path);

    // Threads.
    Q_INVOKABLE void beginNewThread();
    Q_INVOKABLE void resumeThread(const QString &id);
    Q_INVOKABLE void startFresh();
    Q_INVOKABLE void summarizeAndContinue();

    // Dictation.
    Q_INVOKABLE void startDictation();
    Q_INVOKABLE void cancelDictation();
    Q_INVOKABLE void confirmDictation();

    Q_INVOKABLE void exitWalkthrough();
    // A first-chat pill was tapped (by its title as shown).
    Q_INVOKABLE void firstChatPill(const QString &title);
    // The folder chosen after "Somewhere else"; an empty URL is a cancel.
    Q_INVOKABLE void firstChatFolderPicked(const QUrl &folder);
    // Starts the guided sort of the plan the user accepted.
    void runFirstChatSort();

    // Opens a guided flow ("cleanFolder", ...) on a fresh thread, its panel
    // starting empty.
    Q_INVOKABLE void enterFlow(const QString &flow);
    // Closes the open flow; its panel's choices stay until a flow is entered.
    Q_INVOKABLE void exitFlow();
    // The subtitle of a flow in the Modes menu.
    Q_INVOKABLE QString flowSubtitle(const QString &flow) const;
    // Reads the projects the existing-project picker lists.
    Q_INVOKABLE void refreshProjects();
    // The new-project sheet's starting values: the chosen draft, else the
    // defaults for an empty name.
    Q_INVOKABLE QVariantMap projectDraftStart() const;
    // The sheet's draft (the keys of projectFlowTarget) becomes the flow's
    // target and the sheet closes; false, and the sheet stays, when it is
    // not a usable draft.
    Q_INVOKABLE bool continueProjectDraft(const QVariantMap &draft);
    // Hands the set-up-project flow over to the Project Builder: its first
    // step opens (through the window's surface mode) with the composer's
    // words as the idea, and the flow closes with an empty composer. Words
    // that are only blanks leave the builder's idea as it was. Nothing
    // happens when canDesignProject is false.
    Q_INVOKABLE void designProjectWithBuilder();
    // The composer's chip offers a project the last turn created.
    void offerCreatedProject(std::optional<agent::CreatedProject> project);
    // The in-process notice asking the main window to show a project
    // ("projectId": its id).
    static inline const QString kOpenProject = QStringLiteral("quimo.openProject");
    // Shows the created project in the Projects tab and drops the chip.
    Q_INVOKABLE void openCreatedProject();
    // Opens the clean-up flow with the handed-over folders ("folderPaths")
    // that may be used and the instructions ("prose") in the composer, and
    // counts each folder's files in the background.
    void handleFolderSortHandoff(const QVariantMap &userInfo);

    // A new project's defaults when the user chose none.
    Q_INVOKABLE QString projectColor(const QString &seed) const;
    Q_INVOKABLE QString defaultProjectRootPath(const QString &name) const;

    // Lifecycle: the screen was put on screen or left; the application
    // became active or not.
    Q_INVOKABLE void appeared();
    Q_INVOKABLE void disappeared();
    Q_INVOKABLE void applicationActiveChanged(bool active);
    // Puts the open thread away after a long enough pause (see ChatScreenRules).
    void maybeRotateForFreshStart();
    // Takes over a waiting hand-off, when the guide and the engine let it.
    void handlePendingRequest();

signals:
    void servicesChanged();
    void surfaceModeChanged();
    void stateChanged();
    void dictationLiveChanged();
    // The composer should take keyboard focus.
    void focusComposer();
    // The user wants to pick the folder the guide should look at.
    void pickFirstChatFolder();
    // The guide is done: the application steps out of the way.
    void hideApplication();

private:
    chat::ChatEngine *engine() const;
    // A turn or a summary roll-over runs.
    bool busy() const;
    void changed() { emit stateChanged(); }
    // The pending entry follows the engine's live status and tool.
    void followLive();
    struct FlowSend {
        QString flowId;
        chat::FlowDisplay display;
        std::optional<agent::ProjectFlowDraft> projectDraft;
        std::function<QString(const std::vector<ProjectSnapshot> &)> composeWithProjects;
    };
    void sendAndRecord(const QString &text, const QStringList &files, std::optional<FlowSend> flow = std::nullopt);
    // The open flow's message, or nothing (with its warning raised) when
    // the flow cannot go yet.
    std::optional<std::pair<QString, FlowSend>> compileFlow();
    void resetFlowPanels();
    // A timed warning lasts its few seconds; the refusal of a send stays
    // until the next warning or the next message sent.
    void showAttachWarning(const QString &message, bool timed = true);
    void attachExternal(const QList<QUrl> &urls);
    // The attachments that no longer are what their chips showed are taken
    // off the message, and the send is refused saying which and why; true
    // when every attachment may go.
    bool attachmentsStillSendable();
    void clearAttachments();
    void stopDictation();

    QPointer<ChatScreenServices> m_services;
    ChatSurfaceMode m_surfaceMode = ChatSurfaceMode::emptyChat;
    ChatMessageModel m_messages;
    TranscriptMessage *m_pending = nullptr;
    std::unique_ptr<ComposerDictation> m_dictation;
    QString m_quip;
    QString m_text;
    QStringList m_attached;
    QHash<QString, AttachGate::Attached> m_attachedAs; // what each attached path was when attached
    QString m_attachWarning;
    QUuid m_attachWarningId;
    QUuid m_dictationGeneration = QUuid::createUuid();
    bool m_dictating = false;
    bool m_showSessions = false;
    bool m_summarizeFailed = false;
    bool m_wasLoading = false;
    bool m_wasSummarizing = false;
    QList<QMetaObject::Connection> m_connections;
    QString m_activeFlow;
    ChatFlowPanels m_panels;
    bool m_showProjectDraftSheet = false;
    std::optional<agent::CreatedProject> m_viewInProjectsTarget;
};

} // namespace quimo::chatui
