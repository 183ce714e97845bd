#pragma once

#include "model/HistoryEntry.h"
#include "model/HistoryEnums.h"
#include "model/Instant.h"

#include <QString>

#include <optional>

// What a history row shows, as plain text. The History screen and the
// dashboard's activity rows draw the same record the same way, so both take
// their labels from here.
namespace quimo::HistoryRowText {

// "Voice", "Download", "Chat", "Stash" or "Folder Sorter".
QString triggerLabel(RoutingTrigger trigger);

// What a record's badge reads: what filed it. A change the person made by
// hand in a project's folder tree, and a file the person handed in (dropped
// on the window or sent from the file manager) from where they kept it, were
// filed by nothing a badge names (neither was a download), and have none.
QString badgeLabel(const HistoryEntry &entry);

// Whether a record is about a folder: one made, or one the project's folder
// tree wrote for a folder it renamed, moved or trashed (those name no file
// type). Such a line shows a folder, not a file's type.
bool aboutFolder(const HistoryEntry &entry);

// Whole minutes from `timestamp` to `now`: "now", "5m", "3h", "2d".
QString relativeTime(Instant timestamp, Instant now);

// "Inbox" for a download or inbox folder, else the folder's own name.
QString sourceLabel(const QString &sourcePath);

// The last two folders of a long path; a short one with the home folder as "~".
QString compactPathLabel(const QString &path, const QString &home);

// The folder a record's line names: where the item is now. An undone record's
// item went back to the folder it came from; any other, where the last look
// found it (`foundFolder`, empty when not found), else where it was filed.
QString locationLabel(const HistoryEntry &entry, const QString &foundFolder, const QString &home);

// The facts of a record that decide whether it can be taken back.
struct UndoFacts {
    bool isPending = false;
    bool isUndone = false;
    std::optional<HistoryAction> action;
    RoutingTrigger trigger = RoutingTrigger::llm;
    std::optional<QString> ruleType;
};
UndoFacts undoFacts(const HistoryEntry &entry);

// The rule type of a file the inbox card put into the Trash after copying it
// into the vault: the one kind of trash record that can be taken back.
inline const QString kInboxTrash = QStringLiteral("inbox_trash");

// A finished move or rename with a verified operation behind it (or a file
// that went through the Stash, or the inbox card's trash with its vault
// copy); never an open journal row.
bool canUndoRecordedMove(const UndoFacts &facts);
// Whether the undo brings the file back from its vault copy (the inbox
// card's trash) rather than moving it.
bool restoresFromVault(const UndoFacts &facts);
// Whether the undo goes through the move journal rather than a guarded move.
bool undoesThroughJournal(const UndoFacts &facts);

// Whether the undo of a record cannot do without a backup the vault no
// longer holds. Only the inbox card's trash comes back from its vault copy;
// a move or rename goes back by moving the item itself (a folder or a rename
// never had a copy), so a lost copy does not touch its Undo.
bool lacksNeededBackup(const UndoFacts &facts, bool vaultExpired);

// The Undo button's help text and whether it is drawn dimmed;
// `backupGone` from lacksNeededBackup.
struct UndoButton {
    QString help;
    bool enabled = false;
    bool dimmed = false;
};
UndoButton undoButton(bool canUndo, bool undoFailed, bool backupGone, bool isUndoing);

// The name an undo gives the item back: a rename's and a stashed file's old
// name, any other record's own.
QString returnName(const HistoryEntry &entry);

// The name an undone record's item came back under, when the undo found its
// name taken and gave it a numbered one ("plan (1).txt" in the folder it came
// from); nothing when it came back under its own name.
std::optional<QString> numberedReturnName(const HistoryEntry &entry);

// Where an undone file goes when its old name is taken: "name (n).ext" for
// the first free n from 1 to 99, the base being the name without its last
// extension. `exists` tells whether a name is taken in the folder.
template <typename Exists>
std::optional<QString> freeReturnName(const QString &name, Exists exists)
{
    if (!exists(name))
        return name;
    const qsizetype dot = name.lastIndexOf(u'.');
    const bool hasExtension = dot > 0;
    const QString base = hasExtension ? name.left(dot) : name;
    const QString extension = hasExtension ? name.mid(dot) : QString();
    for (int n = 1; n <= 99; ++n) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(extension);
        if (!exists(candidate))
            return candidate;
    }
    return std::nullopt;
}

} // namespace quimo::HistoryRowText
