#include "ProjectTrees.h"

#include "core/Async.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QThreadPool>

#include <sys/resource.h>

#include <algorithm>
#include <utility>

namespace quimo::projectsui {

namespace {

using ProjectFolderScanner::ProjectScan;

ProjectScan walkOf(const TreeSource &source, const CancellationToken &token)
{
    return ProjectFolderScanner::scanProject(source.rootPath, source.home, source.approvedRoots, token);
}

// A prefetch walk on `pool`, resumed on the calling thread. Its thread runs
// at nice 5, about a third of an ordinary thread's share of a busy
// processor: the idle class would never run while the machine is busy, which
// is when a tree already remembered saves the most. (Linux keeps the nice
// value per thread.)
constexpr int kPrefetchNice = 5;
QCoro::Task<ProjectScan> prefetchOn(QThreadPool *pool, TreeSource source, CancellationToken token)
{
    OneShot<ProjectScan> done;
    pool->start([done, source = std::move(source), token = std::move(token)] {
        ::setpriority(PRIO_PROCESS, 0, kPrefetchNice);
        done.resume(walkOf(source, token));
    });
    co_return co_await done;
}

} // namespace

ProjectTrees &ProjectTrees::instance()
{
    // Never destroyed: walks still running at exit hold no reference to it
    // that outlives the event loop that would deliver them.
    static ProjectTrees *trees = new ProjectTrees;
    return *trees;
}

ProjectTrees::ProjectTrees(QObject *parent) : QObject(parent)
{
    if (auto *app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            stopPrefetch();
            if (m_prefetchPool)
                m_prefetchPool->waitForDone();
        });
}

ProjectTrees::~ProjectTrees() = default;

ProjectTrees::Entry *ProjectTrees::find(const TreeSource &source)
{
    const auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) { return e.source == source; });
    return it == m_entries.end() ? nullptr : &*it;
}

std::optional<WalkedTree> ProjectTrees::remembered(const TreeSource &source)
{
    Entry *entry = find(source);
    if (!entry)
        return std::nullopt;
    entry->lastUse = ++m_uses;
    return entry->tree;
}

quint64 ProjectTrees::walk(const TreeSource &source)
{
    for (const auto &[asked, generation] : m_thisTurn)
        if (asked == source)
            return generation;
    const quint64 generation = ++m_generation;
    m_thisTurn.emplace_back(source, generation);
    if (!m_turnEndQueued) {
        m_turnEndQueued = true;
        QMetaObject::invokeMethod(this, &ProjectTrees::startAsked, Qt::QueuedConnection);
    }
    return generation;
}

void ProjectTrees::startAsked()
{
    m_turnEndQueued = false;
    const auto asked = std::exchange(m_thisTurn, {});
    for (const auto &[source, generation] : asked) {
        if (m_checkHolds == 0 || !find(source)) {
            start(source, generation);
            continue;
        }
        const auto held = std::find_if(m_heldChecks.begin(), m_heldChecks.end(), [&](const auto &h) { return h.first == source; });
        if (held != m_heldChecks.end())
            held->second = generation;
        else
            m_heldChecks.emplace_back(source, generation);
    }
}

void ProjectTrees::start(const TreeSource &source, quint64 generation)
{
    [](QPointer<ProjectTrees> self, TreeSource source, quint64 generation) -> QCoro::Task<void> {
        auto walking = runOnWorker([source] { return walkOf(source, {}); });
        ProjectScan scan = co_await walking;
        // Landed in a later turn even when the walk ended before it was
        // awaited, as every other walk lands.
        QMetaObject::invokeMethod(self, [self, source, generation, scan = std::move(scan)]() mutable {
            if (self)
                self->land(source, {std::move(scan), generation}, true);
        }, Qt::QueuedConnection);
    }(this, source, generation);
}

void ProjectTrees::holdChecks()
{
    ++m_checkHolds;
}

void ProjectTrees::releaseChecks()
{
    if (m_checkHolds == 0 || --m_checkHolds > 0)
        return;
    for (const auto &[source, generation] : std::exchange(m_heldChecks, {}))
        start(source, generation);
}

bool ProjectTrees::land(const TreeSource &source, WalkedTree tree, bool mayEvict)
{
    const qsizetype folders = ProjectFolderScanner::countFolders(tree.scan.folders);
    Entry *entry = find(source);
    if (entry && entry->tree.generation >= tree.generation)
        return true; // a walk begun later landed first
    const qsizetype others = m_folders - (entry ? entry->folders : 0);
    if (!mayEvict && (others + folders > kMostFolders || (!entry && qsizetype(m_entries.size()) >= kMostTrees)))
        return false;
    const quint64 use = ++m_uses;
    if (entry) {
        m_folders -= entry->folders;
        entry->tree = std::move(tree);
        entry->folders = folders;
        entry->lastUse = use;
    } else {
        m_entries.push_back({source, std::move(tree), folders, use});
    }
    m_folders += folders;
    // The least recently asked for go first; the one just landed stays.
    while (m_folders > kMostFolders || qsizetype(m_entries.size()) > kMostTrees) {
        auto oldest = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            if (it->lastUse != use && (oldest == m_entries.end() || it->lastUse < oldest->lastUse))
                oldest = it;
        if (oldest == m_entries.end())
            break;
        m_folders -= oldest->folders;
        m_entries.erase(oldest);
    }
    emit walked(source.id);
    return true;
}

void ProjectTrees::prefetch(std::vector<TreeSource> sources)
{
    stopPrefetch();
    m_prefetch = std::move(sources);
    std::reverse(m_prefetch.begin(), m_prefetch.end()); // taken from the back
    prefetchNext();
}

void ProjectTrees::stopPrefetch()
{
    m_prefetch.clear();
    m_prefetchToken.cancel();
    m_prefetchToken = CancellationToken();
}

void ProjectTrees::prefetchNext()
{
    if (m_prefetching)
        return;
    while (!m_prefetch.empty()) {
        TreeSource next = std::move(m_prefetch.back());
        m_prefetch.pop_back();
        if (find(next))
            continue;
        if (m_folders >= kMostFolders || qsizetype(m_entries.size()) >= kMostTrees) {
            m_prefetch.clear();
            return;
        }
        if (!m_prefetchPool) {
            m_prefetchPool = std::make_unique<QThreadPool>();
            m_prefetchPool->setMaxThreadCount(1);
        }
        m_prefetching = true;
        const quint64 generation = ++m_generation;
        [](QPointer<ProjectTrees> self, QThreadPool *pool, TreeSource source, quint64 generation,
           CancellationToken token) -> QCoro::Task<void> {
            auto walking = prefetchOn(pool, source, token);
            ProjectScan scan = co_await walking;
            QMetaObject::invokeMethod(self, [self, source, generation, token, scan = std::move(scan)]() mutable {
                if (!self)
                    return;
                self->m_prefetching = false;
                // A stopped walk may have ended part way: it is not the tree.
                if (!token.isCancelled() && !self->land(source, {std::move(scan), generation}, false))
                    self->m_prefetch.clear(); // full: the rest would not fit either
                self->prefetchNext();
            }, Qt::QueuedConnection);
        }(this, m_prefetchPool.get(), std::move(next), generation, m_prefetchToken);
        return;
    }
}

void ProjectTrees::forget(const QUuid &id)
{
    std::erase_if(m_entries, [&](const Entry &e) {
        if (e.source.id != id)
            return false;
        m_folders -= e.folders;
        return true;
    });
}

void ProjectTrees::clear()
{
    stopPrefetch();
    m_entries.clear();
    m_folders = 0;
}

} // namespace quimo::projectsui
