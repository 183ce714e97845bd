#pragma once

#include "ChatFolders.h"
#include "ChatScreenRules.h"

#include "arrival/ChatRequest.h"
#include "agent/TurnValues.h"
#include "store/ProjectSnapshot.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quimo::chat {
class ChatEngine;
class FirstChatScope;
}

namespace quimo {
class ChatMoveUndo;
}

namespace quimo::chatui {

// Speech into the composer. Each chat screen makes its own through the
// factory; the capture and the clean-up of its transcript happen behind
// this. Until the voice subsystem installs one, the microphone is hidden.
class ComposerDictation
{
public:
    virtual ~ComposerDictation() = default;
    // Starts a capture; `done` receives the final text (nothing when nothing
    // was recognised) exactly once, unless stop() came first.
    virtual void start(std::function<void(std::optional<QString>)> done) = 0;
    // Asks the running capture to finish now.
    virtual void finish() = 0;
    // Ends the running capture; its result is dropped.
    virtual void stop() = 0;
    virtual bool isListening() const = 0;
    // The live input level (0 to 1) and the seconds left before the capture
    // ends by itself (none while no countdown runs), for the composer's
    // display; `changed` is called whenever either moves.
    virtual float level() const { return 0.0f; }
    virtual std::optional<double> countdown() const { return std::nullopt; }
    virtual void onLiveChange(std::function<void()> changed) { (void)changed; }
};

// The guided first conversation as the chat screen sees it. Until the guide
// is installed, no walkthrough control is shown and it never counts as active.
class FirstChatGuidance
{
public:
    virtual ~FirstChatGuidance() = default;
    // The main content came into view: an owed guide starts, an active one
    // goes on in its thread.
    virtual void attach() {}
    virtual bool active() const = 0;
    virtual bool composerVisible() const = 0;
    // At the step where the guide sorts (a hand-off then waits).
    virtual bool sorting() const = 0;
    // The folder being inspected while the guide asks for a preference.
    virtual std::optional<QString> preferenceFolder() const = 0;
    virtual void finish() = 0;
    virtual void inspect(const QString &path, const QString &preference) = 0;

    // A step is being worked on (the guide types or looks at a folder).
    virtual bool busy() const = 0;
    // The step of the guide's record; nothing when it has none.
    virtual std::optional<ChatScreenRules::FirstChatStep> step() const = 0;
    // The thread the guide's record belongs to.
    virtual std::optional<QString> threadId() const = 0;
    // The user picked a choice pill; the title exactly as shown.
    virtual void answer(const QString &title) = 0;
    // The sort of the accepted plan: the instruction and its fence; nothing
    // when the guide declines.
    struct Sort {
        QString instruction;
        std::shared_ptr<const chat::FirstChatScope> scope;
    };
    virtual std::optional<Sort> beginSort() = 0;
    // The guided sort's turn is over, whatever its outcome.
    virtual void sortFinished(const std::optional<QString> &threadId) = 0;
    // Ends the guide and opens a new chat; false when it cannot.
    virtual bool finishAndStartNewChat() = 0;
};

// The one waiting hand-off into the chat (from the banner, the hotkey or the
// desktop's "ask" entry). The application fills it from the arrival engine.
class ChatRequestSource
{
public:
    virtual ~ChatRequestSource() = default;
    virtual std::optional<ChatRequest> pending() const = 0;
    virtual void clear() = 0;
};

// What the application hands every chat screen it makes. Everything but the
// engine may be absent; an absent piece hides its controls.
class ChatScreenServices : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    // The Project Builder shown on the surface while the mode is one of its
    // steps; absent: those modes show the chat as usual.
    Q_PROPERTY(QObject *projectBuilder READ projectBuilderObject CONSTANT)

public:
    explicit ChatScreenServices(QObject *parent = nullptr) : QObject(parent) {}

    QPointer<chat::ChatEngine> engine;
    std::function<std::unique_ptr<ComposerDictation>()> dictation;
    std::shared_ptr<FirstChatGuidance> firstChat;
    std::shared_ptr<ChatRequestSource> requests;
    // Puts a chat move back from the transcript; absent: no Undo is offered.
    std::shared_ptr<ChatMoveUndo> moveUndo;
    std::function<QString()> userName;
    // Visible entries in the approved folders, for the greeting. Absent: the
    // stored approved folders are counted.
    std::function<int()> inboxFileCount;
    // The live projects for a send, read from the store when it starts.
    std::function<QCoro::Task<std::vector<ProjectSnapshot>>()> projects;
    // Writes the history records of a finished turn's moves.
    // Whether a folder handed over for a clean-up may be used: allowed by the
    // access exclusions and inside an approved folder. Absent: the settings'.
    std::function<bool(const QString &)> folderAdmitted;
    // Quimo's own drag copy of a file (dragged from the banner): the file it
    // stands for, where it is now, which is what a drop of it attaches; none
    // for any other path. Absent: paths are attached as given.
    std::function<std::optional<QString>(const QString &)> dragCopyOriginal;
    // The main window's clean-up draft, and whether it asks the chat screen
    // to take it over the next time it is shown.
    FolderSorterDraft folderSorterDraft;
    bool folderSorterPending = false;
    QPointer<QObject> projectBuilder;
    QObject *projectBuilderObject() const { return projectBuilder; }
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    // How long an attach warning stays.
    int attachWarningMs = 4000;

signals:
    // The waiting hand-off was set or cleared.
    void pendingRequestChanged();
    // The guide moved on (active, composer, step).
    void firstChatChanged();
    // A clean-up of chosen folders was asked for ("folderPaths", "prose").
    void folderSortRequested(const QVariantMap &userInfo);
};

} // namespace quimo::chatui
