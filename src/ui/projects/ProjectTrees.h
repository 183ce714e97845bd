#pragma once

#include "core/CancellationToken.h"
#include "tools/ProjectFolderScanner.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace quimo::projectsui {

// Where a project's folders are read from: the project, its root as stored
// ("~/..."), and what the walk checks that root against.
struct TreeSource {
    QUuid id;
    QString rootPath;
    QString home;
    QStringList approvedRoots;

    bool operator==(const TreeSource &) const = default;
};

// One walk of a project's folders, as remembered.
struct WalkedTree {
    ProjectFolderScanner::ProjectScan scan;
    // When the walk began: a walk begun later has a larger number.
    quint64 generation = 0;
};

// The last walk of each recently shown project, for the Projects screen and
// its folder tree, which both read the same walk: a project chosen again
// shows its remembered folders at once while a fresh walk runs behind them,
// and each view takes the fresh walk when it lands (the views compare, so an
// unchanged tree changes nothing on screen).
//
// Walks run on workers. Requests made in one turn of the event loop share
// one walk, begun once that turn is over (the screen and its tree ask
// together); a request made later gets a walk of its own: a view that waits
// for its request's walk shows the disk as it was after the request. A walk
// that lands after a later one is dropped.
//
// What is remembered is bounded: at most `kMostFolders` folders over all
// trees and `kMostTrees` trees, the least recently asked for going first.
// Ahead of any click, `prefetch` walks the trees of the listed projects not
// yet remembered, one at a time on a thread of low priority, while
// they fit without pushing another out; it stops when asked, when a new list
// replaces it, and when the application quits.
//
// While a view holds them (`holdChecks`), the walks that check a tree already
// remembered wait: its remembered folders are on their way to the screen,
// and a walk of thousands of folders beside the frame that shows them takes
// the processor from that frame. A tree not remembered yet is walked at once.
//
// Every change to a folder still goes through its checked path: a stale row
// at worst names a folder that is gone, which its operation reports.
// Main thread only.
class ProjectTrees : public QObject
{
    Q_OBJECT

public:
    static constexpr qsizetype kMostFolders = 20'000;
    static constexpr qsizetype kMostTrees = 256;

    static ProjectTrees &instance();

    // The latest walk landed for `source`, if one is remembered.
    std::optional<WalkedTree> remembered(const TreeSource &source);
    // Asks for a walk of `source` begun after this turn of the event loop,
    // or once the checks are released where `source` is remembered and held;
    // answers its generation (see `walked`).
    quint64 walk(const TreeSource &source);
    // Walks, ahead of need, the sources not remembered yet, in order.
    void prefetch(std::vector<TreeSource> sources);
    void stopPrefetch();
    // The project is gone: its trees are forgotten.
    void forget(const QUuid &id);
    // Everything forgotten and every prefetch stopped (the start of a test).
    void clear();
    // Holds the walks of remembered trees until every hold is released.
    void holdChecks();
    void releaseChecks();

signals:
    // A walk of project `id` landed and is now what `remembered` answers.
    void walked(const QUuid &id);

private:
    struct Entry {
        TreeSource source;
        WalkedTree tree;
        qsizetype folders = 0;
        quint64 lastUse = 0;
    };

    explicit ProjectTrees(QObject *parent = nullptr);
    ~ProjectTrees() override;

    Entry *find(const TreeSource &source);
    // Keeps the walk unless a later one landed first; `mayEvict` false keeps
    // it only where it fits beside what is remembered. False when not kept
    // for want of room.
    bool land(const TreeSource &source, WalkedTree tree, bool mayEvict);
    void prefetchNext();
    // The walks asked for in the turn that just ended.
    void startAsked();
    void start(const TreeSource &source, quint64 generation);

    std::vector<Entry> m_entries;
    qsizetype m_folders = 0;
    quint64 m_generation = 0;
    quint64 m_uses = 0;
    // Walks asked for in this turn of the event loop, begun when it ends.
    std::vector<std::pair<TreeSource, quint64>> m_thisTurn;
    bool m_turnEndQueued = false;
    int m_checkHolds = 0;
    // Walks of remembered trees waiting for the holds to go, one per source
    // (the latest asked for: it answers the earlier requests too).
    std::vector<std::pair<TreeSource, quint64>> m_heldChecks;
    std::vector<TreeSource> m_prefetch;
    bool m_prefetching = false;
    CancellationToken m_prefetchToken;
    std::unique_ptr<QThreadPool> m_prefetchPool;
};

} // namespace quimo::projectsui
