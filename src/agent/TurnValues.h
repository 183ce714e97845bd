#pragma once

#include "core/Json.h"
#include "files/FileContentSnapshot.h"
#include "files/VaultBackupInfo.h"
#include "service/QuimoResponse.h"

#include <QDateTime>
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <atomic>
#include <optional>
#include <vector>

namespace quimo {

// A move the sort refused: the refusal text the service was given, and the
// destination it named (empty where none could be read).
struct RefusedMove {
    QString text;
    QString destination;
};

// The outcome of one agent turn. The arrival layer above refers to these two
// types by name only.
struct ToolChatResult {
    QString reply;
    QuimoResponse structured;
    QList<VaultBackupInfo> vaultBackups;
    QHash<QString, QString> renameMap; // former name -> new name
    QMap<QString, QString> responseHeaders; // the service's own ("X-Quimo-...") headers of the run
    qint64 toolCallCount = 0;
    bool movesRecorded = false;
    std::vector<QUuid> executedMoveIDs;
    // Why the run's refused moves did not happen, in the order they were
    // refused: the refusal texts the move gave the service.
    QList<RefusedMove> refusedMoves;
};

// A finished banner or hotkey turn that the chat window takes over.
struct ChatExchange {
    std::optional<QStringList> attachedFiles;
    QString userMessage;
    ToolChatResult result;
    std::optional<FileContentSnapshot> originatingSnapshot;
    std::optional<quint64> originatingEpoch;
};

} // namespace quimo

namespace quimo::agent {

// The values a conversation carries through the engine. A ChatMessage is
// also a stored format: its JSON object is part of every thread file.

enum class ChatRole { user, assistant };
QString rawValue(ChatRole role);
std::optional<ChatRole> chatRoleFromRaw(const QString &raw);

// A chip of a guided flow, shown on the user message that started it.
struct FlowBadge {
    std::optional<QString> icon;
    QString label;
    bool operator==(const FlowBadge &) const = default;
};

// One transcript entry; never edited in place.
struct ChatMessage {
    QUuid id = QUuid::createUuid();
    ChatRole role = ChatRole::assistant;
    QString content;
    std::optional<QuimoResponse> structured;
    QStringList toolCalls;
    QStringList attachedFiles;
    QDateTime timestamp = QDateTime::currentDateTimeUtc();
    std::optional<double> turnDuration;
    qint64 toolCallCount = 0;
    std::optional<QList<FlowBadge>> flowBadges;
    std::optional<QString> guideArtifact;

    // The object of a thread file: every key, absent optionals left out, dates
    // as UTC internet date-times with milliseconds.
    json toJson() const;
    // Never fails on one bad field: each key falls back to its default on its
    // own. Fails only when `value` is not an object.
    static std::optional<ChatMessage> fromJson(const json &value);
};

// The thread files' dates: written with milliseconds; read with or without.
QString threadDateText(const QDateTime &date);
std::optional<QDateTime> threadDateFromText(const QString &text);

// The counters of one turn, shared by reference between the sender and the
// turn loop.
struct TurnAttemptState {
    std::atomic<qint64> upstreamRequestOrdinal = 0;
    std::atomic<qint64> dispatchedToolCalls = 0;
};

} // namespace quimo::agent
