#pragma once

#include "core/CancellationToken.h"
#include "files/FileContentSnapshot.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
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
// query's keywords, fused with name-search hits. The two run side by side
// from the start of the call, each within its own deadline; the files listed
// per folder are capped.
namespace PreSearchEngine {

inline constexpr std::chrono::milliseconds kWalkDeadline{1000}; // all roots of one call together
inline constexpr int kListedFilesCap = 2000;                    // entries looked at per listed folder
// How long the name search may still run once folder matching has found
// enough to go on.
inline constexpr std::chrono::milliseconds kNameSearchGrace{250};

QStringList extractKeywords(const QString &query);

// Blocking; never fails.
QList<PreSearchFolderCandidate> findFolderCandidates(const QString &query, const QStringList &approvedFolders,
                                                     const FileContentSnapshot &snapshot, int limit,
                                                     const CancellationToken &token = {});
QCoro::Task<QList<PreSearchFolderCandidate>> findFolderCandidatesAsync(QString query, QStringList approvedFolders,
                                                                       FileContentSnapshot snapshot, int limit,
                                                                       CancellationToken token = {});

// The two rankings of a call, as each begins (tests only: to see that they
// run side by side, or to hold one back).
enum class Stage { folderMatching, nameSearch };
void setStageHookForTesting(std::function<void(Stage)> hook);

std::optional<QString> formatAsContextBlock(const QList<PreSearchFolderCandidate> &candidates, const QString &query);

} // namespace PreSearchEngine
} // namespace quimo
