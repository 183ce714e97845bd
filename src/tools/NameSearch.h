#pragma once

#include "core/CancellationToken.h"
#include "files/FileContentSnapshot.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>

namespace quimo {

// Files inside one folder whose names hold a search term, found by our own
// bounded, link-free walk (the local stand-in for a system file index), then
// from the move history for files the walk did not reach; with content
// reading allowed, files whose indexed text holds the term's words are added
// from the content index. Every path found is inside the approved folders and
// passes the access rules. Blocking: call off the main thread.
namespace NameSearch {

inline constexpr int kMaxResults = 100;
inline constexpr std::chrono::milliseconds kDeadline{1500};

struct Options {
    std::chrono::milliseconds deadline = kDeadline;
    int maxResults = kMaxResults;
    int maxDepth = 12;
    CancellationToken token;
};

// Paths of files (never folders) below `scope` ("~" allowed) whose name holds
// the trimmed term, ignoring case; empty for a blank term or a missing scope.
QStringList find(const QString &term, const QString &scope, const FileContentSnapshot &snapshot,
                 const Options &options = {});

// The same for several terms in one walk: one list per term, in term order.
QList<QStringList> findEach(const QStringList &terms, const QString &scope, const FileContentSnapshot &snapshot,
                            const Options &options = {});

} // namespace NameSearch
} // namespace quimo
