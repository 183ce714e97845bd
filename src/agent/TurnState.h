#pragma once

#include "TurnValues.h"

#include "core/Json.h"
#include "files/FileContentSnapshot.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace quimo::agent {

// The state of one chat turn (and of one sort run, which shares the
// pre-flight checks): the month sub-targets of the request, the folders seen
// in listings or made during the turn, and the move attempts per source. A
// plain value owned by the running turn, never stored.
struct ChatTurnState {
    // What the request's words say, read without a model call.
    struct Reading {
        QStringList subTargets; // labels, one per month named when two or more are
        QString intent;         // "find", "move", "list" or "other"
        std::optional<QString> dateMap;
        std::optional<QString> explicitDestination;
    };

    QStringList subTargets;
    QString intent = QStringLiteral("other");
    std::optional<QString> dateMap;
    std::optional<QString> explicitDestination;
    QSet<QString> seenListedPaths;
    QHash<QString, int> mvAttemptsBySource;

    // The reading comes from the file tools' query decomposition, handed in
    // by the caller so that this layer needs nothing of it.
    static ChatTurnState initial(const QString &query, const std::function<Reading(const QString &)> &read = {});

    // The card the request carries to the model, one line for each thing
    // the words settle: what the person asks for behind "INTENT: " (left out
    // when the words say nothing of it), the folder they named for the files
    // behind "NAMED DESTINATION: ", so that the model goes there rather than
    // to a folder it likes better, and the date map of the months named
    // behind "DATE MAP: ", so that "-03-" in a file name reads as March.
    // Empty when none of these is there.
    QString stateCard() const;
};

namespace TurnState {

// One listing as the file tools' listing reader gives it.
struct FolderListing {
    QString path;
    QStringList subfolders; // in listing order
};
using ListingReader = std::function<std::optional<FolderListing>(const QString &output)>;

// The folder paths a tool result lists: only a list_folder result that is not
// an error answer; the folder itself, then each subfolder under it.
QStringList parseToolOutcome(const QString &toolName, const QString &output, const ListingReader &readListing);

// The note added before a step near the end of the tool budget.
QString toolBudgetWarning(int nextTurn, int maxTurns, bool allowContinuation);

// The largest image read_file attaches (the tool's own image limit).
constexpr qint64 kAttachedImageLimit = 20971520;

// The extra input items that carry an image read by read_file into the next
// request; none for anything else. The image is read only when the snapshot
// and the approved folders still allow its contents and it is within the limit.
std::vector<json> readFileAttachmentItems(const QString &output, const FileContentSnapshot &snapshot);
// The identifiers of the service's copies of a file that a tool answer sent
// along (the attachment's "attachment_id"): released when the run ends.
QStringList readFileAttachmentIds(const QString &output);

// The assistant entry of the model history after a successful turn: the
// reply, with a "[completed: ...]" line naming the work actually done.
QString compactAssistantHistoryEntry(const ToolChatResult &result);

} // namespace TurnState
} // namespace quimo::agent
