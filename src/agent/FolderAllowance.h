#pragma once

#include "DurableSortMove.h"

#include "core/Json.h"

#include <QHash>
#include <QString>
#include <QStringList>

namespace quimo::agent {

// How many new folders the tool calls of one request may make, counted per
// round and per run as moves are. A sort files at most a banner group of
// files, and even a new layout for them takes a handful of folders; a
// service that keeps asking for more gets an answer it can read instead of
// filling the disk and the history with folders.
class FolderAllowance
{
public:
    static constexpr int kPerRound = 8;
    static constexpr int kPerRun = 16;

    // How many more folders the given round may make.
    int left(int round) const;
    // Folders that were made in the given round.
    void spend(int round, int count);

private:
    int m_made = 0;
    QHash<int, int> m_byRound;
};

// The answer to a call that would make folders past the allowance (the
// service reads it as it stands).
QString folderLimitReached();

// The folders a run_command mkdir names, read as the command tool reads
// them ("~" and "$HOME" expanded, a relative path below the first root), and
// those of them and their parents that are not there before it runs.
struct MkdirTargets {
    QStringList named;
    QStringList missing; // parents first
};
MkdirTargets mkdirTargets(const json &input, const CommandReader &reader);

} // namespace quimo::agent
