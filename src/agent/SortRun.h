#pragma once

#include "TurnValues.h"

#include "core/CancellationToken.h"
#include "files/ChatFileMove.h"
#include "files/FileContentSnapshot.h"
#include "service/ProxyClient.h"
#include "service/ProxyError.h"
#include "store/ProjectSnapshot.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <expected>
#include <functional>
#include <optional>
#include <vector>

namespace quimo::agent {

// The banner operation a sort run reports into. It is handed to the run
// explicitly (coroutines carry no task-local values); a run outside any
// banner gets none. Both calls come on the thread the run was started from.
class SortOperationContext
{
public:
    virtual ~SortOperationContext() = default;
    // The live status line: the narrated status of a tool call and its name.
    virtual void report(const QString &status, const QString &tool) = 0;
    // One of the operation's files was moved by the run.
    virtual void moved(const QString &source, const QString &destination, quint64 device, quint64 inode) = 0;
};

// One sort run: the files that arrived, how the user asked for them, and the
// context the arrival flow gathered.
struct SortRunRequest {
    QString message;                          // the user message written by the arrival flow
    QByteArray historyData;                   // earlier conversation (a JSON array); empty from the arrival flow
    std::vector<ProjectSnapshot> projects;
    std::optional<QString> memoryContext;
    ActionType actionType = ActionType::sort;
    QStringList activeSortPaths;              // absolute paths of the files this run sorts
    // Copies of those files already in the vault (with who each file was when
    // copied): a move of a file unchanged since uses its copy as its backup.
    std::vector<ChatFileMoveData> priorBackups;
    std::optional<QStringList> preparedFolderTree;
    std::optional<QStringList> evidencePriorityPaths;
    bool sortInputWasSpoken = false;
    bool prepareActiveFileContent = false;
    std::optional<quint64> originatingSortEpoch;
    std::optional<QString> sortTraceID;
    // The caller's gate before the run's first change on disk; false stops
    // that change. Absent means the run may always change files.
    std::function<QCoro::Task<bool>()> beforeSortMutation;
    FileContentSnapshot snapshot;
};

// A run that ended with an error still owns up to what it did: every move it
// made before the error, so the caller can record and offer undo instead of
// retry. `error` is the service client's error, ProxyError::cancelled(), or
// ProxyError::recordNotWritten() when a move's record could not be written.
struct SortRunError {
    ProxyError error;
    std::vector<ChatFileMove> receipts;       // in the order the moves happened
    QList<VaultBackupInfo> vaultBackups;
    std::vector<QUuid> executedMoveIDs;
    QHash<QString, QString> renameMap;
    QStringList createdFolders;               // folders the tools confirmed they made

    bool movedAnything() const { return !receipts.empty(); }
};

using SortRunOutcome = std::expected<ToolChatResult, SortRunError>;

// The sort agent as its callers see it: the arrival flow holds one of these,
// so its tests can run it against a scripted agent.
using SortAgentCall =
    std::function<QCoro::Task<SortRunOutcome>(SortRunRequest request, SortOperationContext *operation, CancellationToken cancel)>;

} // namespace quimo::agent
