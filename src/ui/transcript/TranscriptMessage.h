#pragma once

#include "agent/TurnValues.h"
#include "ui/answer/PresentationModel.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace quimo {

class ChatMoveUndo;

// One entry of the chat transcript as its view draws it: a user bubble, an
// assistant answer (activity row, action timeline, answer card, text,
// suggestion chips) or, while `pending`, the placeholder of a running turn.
// The host sets the message (again, as a streamed answer grows), the row's
// flags and the live status; the entry keeps the undo state of its moves and
// the listed files' expansion for as long as it lives. The file actions go
// through the safe revealer; a reference or a suggestion is handed back to
// the host as a signal.
class TranscriptMessage : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the chat screen for each row")

    Q_PROPERTY(bool isUser READ isUser NOTIFY messageChanged)
    Q_PROPERTY(QString content READ content NOTIFY messageChanged)
    Q_PROPERTY(QStringList attachedFiles READ attachedFiles NOTIFY messageChanged)
    Q_PROPERTY(QVariantList flowBadges READ flowBadges NOTIFY messageChanged)
    // "arrival" under the guided first chat's lesson line; empty otherwise.
    Q_PROPERTY(QString guideArtifact READ guideArtifact NOTIFY messageChanged)

    Q_PROPERTY(bool pending READ pending WRITE setPending NOTIFY flagsChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setLoading NOTIFY flagsChanged)
    Q_PROPERTY(bool isLatest READ isLatest WRITE setLatest NOTIFY flagsChanged)
    Q_PROPERTY(bool showsAvatar READ showsAvatar WRITE setShowsAvatar NOTIFY flagsChanged)
    Q_PROPERTY(bool suggestionsEnabled READ suggestionsEnabled WRITE setSuggestionsEnabled NOTIFY flagsChanged)

    Q_PROPERTY(QStringList liveThinking READ liveThinking WRITE setLiveThinking NOTIFY liveChanged)
    Q_PROPERTY(QString liveToolName READ liveToolName WRITE setLiveToolName NOTIFY liveChanged)
    Q_PROPERTY(QString statusText READ statusText NOTIFY liveChanged)
    Q_PROPERTY(QString toolSymbol READ toolSymbol NOTIFY liveChanged)

    Q_PROPERTY(bool hasActivity READ hasActivity NOTIFY messageChanged)
    Q_PROPERTY(QString activityTitle READ activityTitle NOTIFY messageChanged)
    Q_PROPERTY(QStringList steps READ steps NOTIFY messageChanged)

    Q_PROPERTY(bool hasTimeline READ hasTimeline NOTIFY messageChanged)
    Q_PROPERTY(QVariantList nodes READ nodes NOTIFY nodesChanged)
    Q_PROPERTY(bool undoingAll READ undoingAll NOTIFY nodesChanged)
    Q_PROPERTY(bool showsSeparator READ showsSeparator NOTIFY messageChanged)

    Q_PROPERTY(bool hasPresentation READ hasPresentation NOTIFY messageChanged)
    Q_PROPERTY(PresentationModel *presentation READ presentation CONSTANT)
    Q_PROPERTY(bool textIsCaption READ textIsCaption NOTIFY messageChanged)
    Q_PROPERTY(QVariantList chips READ chips NOTIFY chipsChanged)

public:
    explicit TranscriptMessage(QObject *parent = nullptr);
    ~TranscriptMessage() override;

    // A new message resets the undo state and the expansion; the same message
    // again (a streamed answer that grew) keeps them.
    void setMessage(const agent::ChatMessage &message);
    const agent::ChatMessage &message() const { return m_message; }
    // Who undoes a move, and tells which are undone already; without one no
    // undo succeeds.
    void setUndo(std::shared_ptr<ChatMoveUndo> undo);

    bool isUser() const { return m_message.role == agent::ChatRole::user; }
    QString content() const { return m_message.content; }
    QString guideArtifact() const { return m_message.guideArtifact.value_or(QString()); }
    QStringList attachedFiles() const { return m_message.attachedFiles; }
    QVariantList flowBadges() const;

    bool pending() const { return m_pending; }
    void setPending(bool pending);
    bool isLoading() const { return m_loading; }
    void setLoading(bool loading);
    bool isLatest() const { return m_latest; }
    void setLatest(bool latest);
    bool showsAvatar() const { return m_showsAvatar; }
    void setShowsAvatar(bool shows);
    bool suggestionsEnabled() const { return m_suggestionsEnabled; }
    void setSuggestionsEnabled(bool enabled);

    QStringList liveThinking() const { return m_liveThinking; }
    void setLiveThinking(const QStringList &lines);
    QString liveToolName() const { return m_liveToolName.value_or(QString()); }
    // An empty name is no tool.
    void setLiveToolName(const QString &name);
    QString statusText() const;
    QString toolSymbol() const;

    bool hasActivity() const;
    QString activityTitle() const;
    QStringList steps() const { return m_message.toolCalls; }

    bool hasTimeline() const;
    QVariantList nodes() const { return m_nodes; }
    bool undoingAll() const { return m_undoingAll; }
    bool showsSeparator() const;

    bool hasPresentation() const;
    PresentationModel *presentation() const { return m_presentation; }
    bool textIsCaption() const;
    QVariantList chips() const;

    // Moved files: whether each is undone, by the row's own undo, "Undo all"
    // or, as the journal says, anywhere else. A file that is not where the
    // move put it is not undone for that: a later step of the same answer
    // may have moved or renamed it on.
    bool isMoveUndone(int index) const;
    bool isUndoAllShown() const;

    // Undoes one move: first the later steps of the same answer that carried
    // the file on from where this move put it, the last first, so that the
    // file goes back to where it was before the answer. Resolves to whether
    // every step went back.
    QCoro::Task<bool> undo(int index);
    // Undoes every move not yet undone, from the last listed to the first.
    QCoro::Task<void> undoAll();

    // What the buttons of a node act on (empty when nothing).
    QString targetOf(const QString &kind, int index) const;

    Q_INVOKABLE void undoMove(int index);
    Q_INVOKABLE void undoAllMoves();
    Q_INVOKABLE void showMoreListed();
    Q_INVOKABLE void reference(const QString &kind, int index);
    Q_INVOKABLE void open(const QString &kind, int index);
    Q_INVOKABLE void reveal(const QString &kind, int index);
    Q_INVOKABLE void revealAttachment(const QString &path);
    // The file a node names, for its preview and its drag: only a path
    // inside the approved folders that the access policy allows; empty
    // otherwise.
    Q_INVOKABLE QString fileFor(const QString &kind, int index) const;
    // The same test for a sent message's attached file.
    Q_INVOKABLE QString attachmentFile(const QString &path) const;
    Q_INVOKABLE void suggest(int index);
    Q_INVOKABLE QString tooltipPath(const QString &path) const;
    Q_INVOKABLE QString fileIcon(const QString &name) const;

signals:
    void messageChanged();
    void flagsChanged();
    void liveChanged();
    void nodesChanged();
    void chipsChanged();
    void referenceRequested(const QString &name);
    void suggestionChosen(const QString &prompt);

private:
    struct MoveState {
        bool undoing = false;
        bool failed = false;
    };

    void rebuildNodes();
    // Asks the journal which moves are undone already; the answer marks them.
    QCoro::Task<void> readUndoneMoves();
    // The move and the later moves that carried its file on, in order.
    QList<int> chainFrom(int index) const;
    QList<MovedFile> moves() const;
    QList<ListedFile> shownListed() const;
    QString nameOf(const QString &kind, int index) const;

    agent::ChatMessage m_message;
    bool m_hasMessage = false;
    bool m_pending = false;
    bool m_loading = false;
    bool m_latest = false;
    bool m_showsAvatar = true;
    bool m_suggestionsEnabled = false;
    QStringList m_liveThinking;
    std::optional<QString> m_liveToolName;

    QVariantList m_nodes;
    QList<MoveState> m_moveStates;
    QSet<QString> m_undoneKeys;
    bool m_undoingAll = false;
    bool m_undoAllFired = false;
    // How many moves the last "Undo all" could not move back.
    int m_undoAllFailures = 0;
    bool m_listedExpanded = false;
    PresentationModel *m_presentation = nullptr;
    std::shared_ptr<ChatMoveUndo> m_undo;
};

} // namespace quimo
