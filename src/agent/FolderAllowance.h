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
//
// A project the person asked the chat to set up is laid out whole by one
// create_project call, and may well take more folders than a sort: its
// layouts have an allowance of their own, per request, that a large
// project's main folders and their subfolders fit, and a layout that would
// pass it is refused whole.
class FolderAllowance
{
public:
    static constexpr int kPerRound = 8;
    static constexpr int kPerRun = 16;
    static constexpr int kProjectFoldersPerRun = 64;

    // How many more folders the given round may make.
    int left(int round) const;
    // How many more folders the whole run may make, whatever the round.
    int leftInRun() const;
    // Folders that were made in the given round.
    void spend(int round, int count);

    // How many more folders project layouts may make in this request.
    int projectFoldersLeft() const { return kProjectFoldersPerRun - m_projectFolders; }
    // Folders a project layout took.
    void spendProjectFolders(int count) { m_projectFolders += count; }

private:
    int m_made = 0;
    QHash<int, int> m_byRound;
    int m_projectFolders = 0;
};

// The answer to a call in `round` that would make folders past the
// allowance (the service reads it as it stands): `asked` folders of one
// command when some are still left, else the round's or the run's share is
// spent, and which one, with what the run has left.
QString folderLimitReached(const FolderAllowance &folders, int round, int asked = 0);

// The answer to a create_project call whose layout (`asked` folders, the
// project's own folder included) would pass what is `left` of the request's
// project allowance.
QString projectLayoutTooLarge(int asked, int left);

// The folders a run_command mkdir names, read as the command tool reads
// them ("~" and "$HOME" expanded, a relative path below the first root), and
// those of them and their parents that are not there before it runs.
struct MkdirTargets {
    QStringList named;
    QStringList missing; // parents first
};
MkdirTargets mkdirTargets(const json &input, const CommandReader &reader);

} // namespace quimo::agent
