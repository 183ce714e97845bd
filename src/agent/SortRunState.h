#pragma once

#include "FolderAllowance.h"
#include "PathNames.h"

#include "RuleHooks.h"
#include "RunFiles.h"
#include "SortRun.h"

#include "core/Json.h"
#include "service/QuimoResponse.h"
#include "service/SortRequestBody.h"
#include "tools/SortPlan.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <vector>

namespace quimo::agent {

// Where the local time of one run went, for the benchmark and the timing
// lines: gathering the evidence, building the context and the request
// bodies, answering the tool calls (moves apart) and carrying out moves.
struct SortRunPhaseTimes {
    std::chrono::nanoseconds evidence{0};
    std::chrono::nanoseconds context{0};
    std::chrono::nanoseconds tools{0};
    std::chrono::nanoseconds moves{0};
    std::chrono::nanoseconds service{0}; // awaiting the service's answers
    int rounds = 0;
};

// One tool call of a round, as the service asked for it.
struct SortToolCall {
    QString id;
    QString name;
    json input;
};

// The one record of a sort run: made when the run begins, read and written by
// each of its phases in turn, never shared with another run.
struct SortRunState {
    using Clock = std::chrono::steady_clock;

    SortRunRequest request;
    SortOperationContext *operation = nullptr;
    CancellationToken cancel;

    Clock::time_point runStart = Clock::now();
    QString traceID;
    quint64 epoch = 0;

    // The files of the run, and where each of them is now (a moved file is
    // known by its new path from then on).
    QList<SortPlan::Member> members;
    RunFiles files{QStringList()};

    QStringList folderTreePaths;
    QHash<QString, QString> directoryReferences; // "@d1" -> folder
    SortContext context;
    QSet<QString> seenPaths;
    std::optional<QString> activeFilePath;

    // The conversation, in the run's one transport form.
    bool streamed = false;
    int roundIndex = 0;
    Clock::time_point roundStart = Clock::now();
    json input;                 // streamed: a text or a list of items
    std::vector<json> history;  // streamed
    std::vector<json> messages; // plain
    std::vector<json> followUp; // streamed: the next input after a tool round

    // The current round's answer.
    std::vector<json> answerBlocks;
    std::vector<SortToolCall> toolCalls;
    std::optional<QuimoResponse> finalResponse;
    QString lastRespondVoice;
    bool reminderSent = false;
    std::optional<QString> retryKind;
    QMap<QString, QString> responseHeaders;

    // What the tool calls did and know.
    QHash<QString, int> mvAttemptsBySource;
    RuleHookState ruleHooks;
    QSet<QString> postedStatusBuckets;
    std::vector<ChatFileMove> executedMoves;
    QList<RefusedMove> refusedMoves; // the moves that did not happen, and why
    QHash<QString, QString> renameMap;
    QList<VaultBackupInfo> vaultBackups;
    QList<CreatedItem> createdItems;
    FolderAllowance folders; // the folders the run's calls made, against its caps
    int movesCarriedOut = 0;
    QHash<int, int> movesByRound;
    QStringList attachments; // the service's copies of files sent in this run

    SortRunPhaseTimes times;

    // No real sort comes near these (a run holds at most a banner group of
    // files, each filed and perhaps renamed once); a service that keeps
    // moving past them gets a clear answer instead of filling the vault.
    static constexpr int kMovesPerRound = 24;
    static constexpr int kMovesPerRun = 48;
    // How many more moves the current round may make.
    int movesAllowed() const;
    // What the person said for the files of the run, when they said anything.
    std::optional<QString> instruction() const;
    // Renaming on arrival is off and the person asked for no name: the
    // run's moves keep the names of its files unless a project's naming
    // scheme rules where they land.
    bool renamesNeedNamingRule() const;
    // The vault copies a move of this run may keep as its backup: the
    // caller's copies and those of the run's own moves.
    std::vector<ChatFileMoveData> backupsSoFar() const;

    bool cancelled() const { return cancel.isCancelled(); }
    // The run's task was cancelled or the user changed what may be read.
    bool stopped() const;
    // A move of the run landed: every piece of state that follows a file
    // follows it, and the caller's operation hears of it.
    void recordMove(const ChatFileMove &receipt);
    // Any error of the run, with everything it did so far.
    SortRunError failure(ProxyError error) const;
};

// Milliseconds since a point, as the timing lines print them.
double millisecondsSince(SortRunState::Clock::time_point start);
// The run's timing line: "[QuimoTiming] sort=<trace> phase=<rest>".
void logTiming(const SortRunState &run, const QString &rest);

// The canonical comparison form of a path that may not exist: "~" expanded,
// standardised without the disk, precomposed Unicode.
QString comparisonPath(const QString &path);

} // namespace quimo::agent
