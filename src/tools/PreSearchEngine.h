#pragma once

#include "core/CancellationToken.h"
#include "files/FileContentSnapshot.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace quimo {

struct PreSearchFolderCandidate {
    QString path;
    QString name;
    qsizetype fileCount = 0;
    QStringList files; // at most 25 names
    bool truncated = false;
    bool operator==(const PreSearchFolderCandidate &) const = default;
};

// Guesses, before the service is asked, which approved folders most likely
// hold what a query is about: folder names and paths scored against the
// query's keywords, fused with name-search hits. Every walk of one call
// shares one deadline, and the files listed per folder are capped.
namespace PreSearchEngine {

inline constexpr std::chrono::milliseconds kWalkDeadline{1000}; // all roots of one call together
inline constexpr int kListedFilesCap = 2000;                    // entries looked at per listed folder

QStringList extractKeywords(const QString &query);

// Blocking; never fails.
QList<PreSearchFolderCandidate> findFolderCandidates(const QString &query, const QStringList &approvedFolders,
                                                     const FileContentSnapshot &snapshot, int limit,
                                                     const CancellationToken &token = {});
QCoro::Task<QList<PreSearchFolderCandidate>> findFolderCandidatesAsync(QString query, QStringList approvedFolders,
                                                                       FileContentSnapshot snapshot, int limit,
                                                                       CancellationToken token = {});

std::optional<QString> formatAsContextBlock(const QList<PreSearchFolderCandidate> &candidates, const QString &query);

} // namespace PreSearchEngine
} // namespace quimo
