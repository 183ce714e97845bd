#pragma once

#include "files/FileContentSnapshot.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>

namespace quimo {

struct ToolChatResult; // a chat or sort turn's result, defined with the chat turn loop
struct ChatExchange;   // one exchange of a conversation, likewise

// A conversation that starts outside the chat window, handed to it as one
// value: a banner result to continue or open in chat, a suggestion chip, or
// files handed in through the desktop's "ask" entry. Only
// `isFileNotification` changes after the value is made.
struct ChatRequest {
    QUuid id = QUuid::createUuid();
    bool isFileNotification = false;
    QString filename;
    std::optional<QString> voiceText;
    std::optional<QString> autoSortReply;
    std::shared_ptr<const ToolChatResult> hotkeyResult;
    std::optional<QList<std::shared_ptr<const ChatExchange>>> hotkeyThread;
    std::optional<QList<QUrl>> attachmentURLs;
    bool autoContinue = false;
    std::optional<QString> continuationResponseId;
    std::optional<FileContentSnapshot> continuationSnapshot;
    std::optional<QDateTime> continuationResponseCreatedAt;
    std::optional<QString> suggestionPrompt;

    // Seven fields decide: id, filename, voiceText, autoSortReply,
    // attachmentURLs, autoContinue, continuationResponseId. The large
    // fields are never compared.
    bool operator==(const ChatRequest &other) const
    {
        return id == other.id && filename == other.filename && voiceText == other.voiceText
            && autoSortReply == other.autoSortReply && attachmentURLs == other.attachmentURLs
            && autoContinue == other.autoContinue && continuationResponseId == other.continuationResponseId;
    }
};

// The context with which a new hotkey question continues the answer that
// the banner shows. Private to the engine.
struct HotkeyContinuationContext {
    std::optional<QString> previousResponseId;
    std::optional<QString> contextPrefix;
    FileContentSnapshot snapshot;
    quint64 epoch = 0;

    // The text to send for `question`: the prefix, a blank line and the
    // quoted follow-up when there is a prefix; the question alone otherwise.
    QString message(const QString &question) const
    {
        if (!contextPrefix || contextPrefix->isEmpty())
            return question;
        return *contextPrefix + QStringLiteral("\n\nUser follow-up: \"") + question + u'"';
    }
};

} // namespace quimo
