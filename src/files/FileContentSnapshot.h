#pragma once

#include "FileAccessPolicy.h"
#include "SortRequestOrigin.h"

#include <QStringList>

#include <optional>

namespace quimo {

// Whether file contents may be read, which paths must never be read, and the
// access policy of that moment, captured once. Work that runs for a while
// takes one at its start and tests against it throughout.
struct FileContentSnapshot {
    bool contentAccessEnabled = false;
    QStringList doNotReadPaths; // canonical, sorted, duplicates kept
    std::optional<FileAccessPolicy::Snapshot> accessAtEntry;
    // Off for this one sort although the setting is on: a file sorted at once
    // without an instruction goes out without its contents.
    bool withheldForUnaskedSort = false;

    static FileContentSnapshot current();

    // The switch is on, the captured and the live gate both allow the path, and
    // it is not on or below a Do-Not-Read entry.
    bool canReadContent(const QString &path) const;
    // The path must stay out of anything that could carry its contents
    // (ignores the switch).
    bool isDoNotRead(const QString &path) const;
    // The one test of the Do-Not-Read list itself, for every reader of it:
    // the path is on or below an entry, canonically equivalent spellings
    // (NFC typed, NFD on disk) counting as the same.
    bool isListedDoNotRead(const QString &path) const;
    // The same on a path the gate already let through: nothing is resolved again.
    bool canReadContent(const CheckedPath &path) const;
    bool isDoNotRead(const CheckedPath &path) const;
    bool isListedDoNotRead(const CheckedPath &path) const;

    // Whether the contents of a path the live gate has just let through may
    // be read now: the switch is on and the path is not on or below a
    // Do-Not-Read entry. The gate's verdict on the path is its own, so no
    // snapshot of the whole policy is taken for one path.
    static bool mayReadNow(const CheckedPath &path);

    // The stored Do-Not-Read entries with "~" expanded, not yet canonical.
    static QStringList loadDoNotReadRawPaths();

    bool operator==(const FileContentSnapshot &) const = default;

private:
    template <typename Path>
    bool passesGatesAndList(const Path &path) const;
};

} // namespace quimo
