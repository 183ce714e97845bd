#pragma once

#include "service/QuimoResponse.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quimo::transcript {

// The words and places the transcript derives from an answer. Pure
// functions, except the resolvers, which look at the disk.

// The activity row's title: "Thought process" without a usable duration
// (none, negative, not finite, 10 s or more); otherwise the step count and
// the time ("3 steps · 4s"), or "Replied in " and the time without steps.
QString summaryLabel(std::optional<double> duration, qsizetype stepsListed, qint64 stepCount);

// The destination under a moved file: "~/" dropped, the last two parts of a
// path of three or more parts, else the text as it stands.
QString shortenDestination(const QString &path);

// The symbol shown for a running tool; exact names only, "ellipsis" otherwise.
QString toolSymbol(const std::optional<QString> &toolName);

// How a bubble remembers an undone move: its history row, else its texts.
QString undoKey(const MovedFile &move);


// Where a moved file is: in `from` under its earlier name once undone, else
// in `to`; `to` may name the folder or the file's full new path. Absolute
// and clean.
QString movedLocation(const MovedFile &move, bool undone);

// The listed files the answer card does not already show; nothing when the
// answer lists none.
std::optional<QList<ListedFile>> dedupedListed(const QuimoResponse &response);

// Whether any of the six file lists has an entry (listed before de-duplication).
bool hasTimeline(const QuimoResponse &response);

// A name the answer wrote may only be a bare file name: not empty, no "/",
// not "." or "..", no NUL.
bool isBareName(const QString &name);

// A file the answer named: a bare name looked up in Downloads, then in the
// approved folders and inboxes; the result must pass the access policy.
// Names that are paths are refused.
std::optional<QString> resolveByName(const QString &name);
// A listed file: its full path when the answer gave one and it is there and
// permitted, else its bare name.
std::optional<QString> resolveListed(const ListedFile &file);

// The file an open or reveal of a moved file acts on.
QString movedTarget(const MovedFile &move);
// A rename's file: its folder with the new name; nothing without a folder.
std::optional<QString> renamedTarget(const RenamedFile &file);

// The last part of a path, a trailing "/" ignored.
QString lastPathPart(const QString &path);

// "~" for the home folder wherever it occurs, for tooltips.
QString abbreviateHome(const QString &path);

} // namespace quimo::transcript
