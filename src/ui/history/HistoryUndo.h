#pragma once

#include "model/HistoryEntry.h"
#include "model/ModelContext.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>
#include <memory>

namespace quimo {

class ModelContainer;

// Taking back one history record from the History screen. A move the
// journalled runner made goes back through the move journal's undo; any other
// undoable record is found again (the thorough search), backed up into the
// vault, and moved back into its source folder under its old name, or beside
// a file that now holds that name. Nothing is ever overwritten.
namespace HistoryUndo {

enum class Outcome {
    undone,      // the file is back and the record reads undone
    fileMissing, // the file could not be found
    failed,      // refused or failed; file and record as they were
};

// A folder of a project's tree put back by an undo: the project's rules for
// `from` (and below it) now belong to `to`, both relative to the root, as the
// tree's own rename or move moved them the other way.
struct RuleRetarget {
    QUuid projectId;
    QString from;
    QString to;
};

struct PlainResult {
    Outcome outcome = Outcome::failed;
    QString returnedPath {}; // with `undone`: where the file is now
    QString refusal {};    // with `failed` (and `fileMissing` when known): why, as the row tells it
    std::optional<RuleRetarget> retarget {}; // with `undone`, for a tree folder
};

// The rules that follow a folder the tree renamed or moved, put back from
// `present` to `returned` (absolute paths); none for any other row, or when
// either place lies outside the project's root.
std::optional<RuleRetarget> ruleRetarget(const HistoryEntry &entry, ModelContext &context, const QString &present,
                                         const QString &returned);

// Finds the record's file again with the thorough search (which stores what
// it learns on the record), blocking: on a worker, with a context of its own.
std::optional<QString> locate(const ModelContainer &container, const QUuid &id);

// What the quick search (which reads a few paths and writes nothing) makes
// of one record: where its file is now (empty: not found), whether the
// record still holds clues for the thorough search, or that it was undone.
struct QuickLook {
    QUuid id;
    bool undone = false;
    QString path;
    bool mayRecover = false;
};

// The quick search for each of `ids`, blocking: on a worker, with `context`
// (made there from `container` when empty, and kept for the next call on
// any one thread at a time). A record gone from the store brings no look.
std::vector<QuickLook> quickLook(const ModelContainer &container, std::unique_ptr<ModelContext> &context,
                                 const QList<QUuid> &ids);

// A refusal a row shows, and the record it was given for.
struct ShownRefusal {
    QUuid id;
    QString refusal;
};

// Of the refusals shown, those whose cause has gone since: a newer change
// undone, the folder approved again, a name freed, the record undone or
// gone. Blocking: on a worker, with a context of its own; nothing is written.
// A refusal of something that failed once (a move, a backup) is kept until
// the next Undo tells anew.
QList<QUuid> refusalsGone(const ModelContainer &container, const QList<ShownRefusal> &shown);

// The guarded road, blocking: on a worker, with a context of its own.
PlainResult undoPlain(const ModelContainer &container, const QUuid &id, int vaultRetentionDays);

// Either road, from the main thread. `ignoreInWatchers` is told the file's
// returned name once it is back, so the inbox watchers do not take it for a
// new arrival; `refused`, why an undo that failed was refused. Posts
// "QuimoFileChange" when a file moved. A folder of a project's tree that
// goes back takes its rules with it.
QCoro::Task<Outcome> undo(std::shared_ptr<ModelContainer> container, QUuid id, bool journalled, int vaultRetentionDays,
                          std::function<void(const QString &)> ignoreInWatchers,
                          std::function<void(const QString &)> refused = {});

} // namespace HistoryUndo
} // namespace quimo
