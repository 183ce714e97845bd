#pragma once

#include "arrival/ChatRequest.h"
#include "agent/TurnValues.h"
#include "store/ProjectSnapshot.h"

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
};

// The guided first conversation as the chat screen sees it. Until the guide
// is installed, no walkthrough control is shown and it never counts as active.
class FirstChatGuidance
{
public:
    virtual ~FirstChatGuidance() = default;
    virtual bool active() const = 0;
    virtual bool composerVisible() const = 0;
    // At the step where the guide sorts (a hand-off then waits).
    virtual bool sorting() const = 0;
    // The folder being inspected while the guide asks for a preference.
    virtual std::optional<QString> preferenceFolder() const = 0;
    virtual void finish() = 0;
    virtual void inspect(const QString &path, const QString &preference) = 0;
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

public:
    explicit ChatScreenServices(QObject *parent = nullptr) : QObject(parent) {}

    QPointer<chat::ChatEngine> engine;
    std::function<std::unique_ptr<ComposerDictation>()> dictation;
    std::shared_ptr<FirstChatGuidance> firstChat;
    std::shared_ptr<ChatRequestSource> requests;
    // Puts a chat move back from the transcript; absent: no Undo is offered.
    std::shared_ptr<ChatMoveUndo> moveUndo;
    std::function<QString()> userName;
    std::function<int()> inboxFileCount;
    std::function<std::vector<ProjectSnapshot>()> projects;
    // Writes the history records of a finished turn's moves.
    std::function<void(const ToolChatResult &, const std::vector<ProjectSnapshot> &)> recordMoves;
    std::function<QDateTime()> clock = [] { return QDateTime::currentDateTimeUtc(); };
    // How long an attach warning stays.
    int attachWarningMs = 4000;

signals:
    // The waiting hand-off was set or cleared.
    void pendingRequestChanged();
    // The guide moved on (active, composer, step).
    void firstChatChanged();
};

} // namespace quimo::chatui
