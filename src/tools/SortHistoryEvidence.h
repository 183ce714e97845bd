#pragma once

#include "files/FileAccessPolicy.h"
#include "files/FileContentSnapshot.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quimo {

// Where earlier downloads from the same web domain ended up: the folder that
// clearly holds most of them, offered to the service as one line of evidence.
// The earlier downloads are found by a bounded, link-free walk of the scope's
// approved folders that reads each file's recorded download address; the
// domain is only ever compared, never put into a query text.
struct SortHistoryEvidence {
    QString domain;
    QString destination;
    qsizetype matchingCount = 0;
    qsizetype sampledTotal = 0;

    QString prompt() const;

    // The host of the file's first download address, without "www.", read
    // from the file where the gate found it.
    static std::optional<QString> sourceDomain(const QString &path);
    // Nothing when the setting is off, the domain is unusable, the walk finds
    // too few files or no folder dominates. Blocking for at most `timeout`.
    static std::optional<SortHistoryEvidence> query(const QString &domain, const FileContentSnapshot &snapshot,
                                                    const FileAccessPolicy::Snapshot &scope,
                                                    const QSet<QString> &excluding,
                                                    std::chrono::milliseconds timeout);
    // The tally of the earlier downloads found: `paths` are files a walk from
    // what the gate holds met as regular files the person may read (nothing
    // is looked up by path here), judged by the scope and the Do-Not-Read list.
    static std::optional<SortHistoryEvidence> select(const QStringList &paths, const QString &domain,
                                                     const FileContentSnapshot &snapshot,
                                                     const FileAccessPolicy::Snapshot &scope,
                                                     const QSet<QString> &excluding);
    bool operator==(const SortHistoryEvidence &) const = default;
};

} // namespace quimo
