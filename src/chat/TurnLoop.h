#pragma once

#include "ChatInputs.h"

#include "agent/AgentServices.h"
#include "agent/DurableMove.h"
#include "agent/ProjectTools.h"
#include "agent/TurnValues.h"

#include "core/CancellationToken.h"
#include "files/FileContentSnapshot.h"
#include "service/ProxyClient.h"
#include "service/ProxyError.h"
#include "store/ProjectSnapshot.h"
#include "tools/PreSearchEngine.h"

#include <QByteArray>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quimo::chat {

// A folder pre-search a caller ran ahead of the turn: the text it searched
// for and the folders it found.
struct PrecomputedPreSearch {
    QString query;
    QList<PreSearchFolderCandidate> candidates;
    bool operator==(const PrecomputedPreSearch &) const = default;
};

inline constexpr std::chrono::milliseconds kTurnDeadline = std::chrono::minutes(10);

// One user turn of the assistant: what the caller composed and took when the
// turn began.
struct ChatTurnRequest {
    QString initialMessage;
    // The person's own words within the message, which the turn state reads:
    // a prefix the caller composed around them (an earlier exchange, a
    // hand-off summary, a banner's answer) would otherwise decide what the
    // request seems to ask for. The whole message when absent.
    std::optional<QString> requestText;
    QByteArray threadHistoryData; // a JSON array of {"role", "content"} objects, or empty
    std::vector<ProjectSnapshot> projects;
    std::optional<QString> memoryContext;
    ActionType actionType = ActionType::chat; // chat or hotkey
    FileContentSnapshot snapshot;
    // Handed in by the hotkey question, taken under the same content-reading
    // rules as `snapshot`; the turn itself does not read it.
    std::optional<PrecomputedPreSearch> precomputedPreSearch;
    int maxTurns = 30;
    std::shared_ptr<agent::TurnAttemptState> attemptState;
    std::optional<QString> flowId;
    std::shared_ptr<const FirstChatScope> firstChatScope;
    // The set-up-project flow's own choices, for this turn only: made when
    // the turn starts and dropped with it, so no later turn inherits them.
    std::shared_ptr<agent::TurnProjectDraft> projectDraft;
    // Tags every live status line of this turn.
    QUuid turnId = QUuid::createUuid();
    // The longest the whole turn may run: a service that keeps the stream
    // alive without ending it is stopped here.
    std::chrono::milliseconds deadline = kTurnDeadline;
};

// What the turn works with: the agents' durable moves and project tools,
// where the account comes from, the banner operation of a hotkey question
// (absent otherwise) and the caller's cancellation.
struct ChatTurnServices {
    const agent::DurableMove *mover = nullptr;
    const agent::ProjectTools *projectTools = nullptr;
    std::shared_ptr<const agent::AccountSource> account;
    std::function<void(const QString &status, const QString &tool)> bannerReport;
    CancellationToken cancel;
};

struct ChatTurnOutcome {
    ToolChatResult result;
    QString modelVisibleMessage;
};

// What one turn may ask of the local tools: a service that streams thousands
// of calls gets the first of them carried out, the rest dropped with a note.
inline constexpr int kToolCallsPerRound = 50;
inline constexpr int kToolCallsPerTurn = 400;

// Runs the turn round by round against the chat stream endpoint, carrying out
// the service's function calls locally under their guards, until the final
// answer, the round limit or three ignored nudges. Touches no engine state:
// everything comes in as arguments and goes back in the result. A turn that
// changed something never fails; one that changed nothing fails with the
// service client's error (a cancelled turn, a changed content-access epoch or
// account with ProxyError::cancelled()). Blocking work runs on worker threads.
QCoro::Task<std::expected<ChatTurnOutcome, ProxyError>> handleChatTurn(ChatTurnRequest request,
                                                                       ChatTurnServices services);

} // namespace quimo::chat
