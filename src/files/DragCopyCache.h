#pragma once

#include "DragCopyFailure.h"
#include "DragCopySource.h"

#include "core/Async.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

namespace quimo {

class DragCopyCache;

// One staged copy. While the snapshot lives its entry is kept; once it is
// dropped the entry is released and a staging 48 hours after the entry was
// last handed out removes it. Usable and droppable from any thread.
class DragCopySnapshot
{
public:
    DragCopySnapshot(QString url, QUuid id, std::shared_ptr<DragCopyCache> cache);
    ~DragCopySnapshot();
    DragCopySnapshot(const DragCopySnapshot &) = delete;
    DragCopySnapshot &operator=(const DragCopySnapshot &) = delete;

    const QString &url() const { return m_url; } // root/UUID/filename
    const QUuid &id() const { return m_id; }
    const std::shared_ptr<DragCopyCache> &cache() const { return m_cache; }

    // Call whenever the copy is handed out: restarts its 48 hours. Returns at once.
    void exported() const;

private:
    QString m_url;
    QUuid m_id;
    std::shared_ptr<DragCopyCache> m_cache;
};

// Private, verified copies of arriving files, for dragging out of the banner
// while the file itself is sorted. Copies are made from an open source,
// never from a path, into a folder only the application uses
// ($XDG_DATA_HOME/Quimo/DragCopies, 0700; one 0700 folder per entry, named
// by an upper-case UUID, holding one 0600 copy), and verified against the
// source before they are offered. An actor: stagings, sweeps, touches and
// releases run one at a time on its strand.
class DragCopyCache : public std::enable_shared_from_this<DragCopyCache>
{
public:
    static constexpr qint64 kDefaultBudget = 8'589'934'592;
    static constexpr qint64 kLargestCopy = 1'000'000'000;
    static constexpr qint64 kFreeSpaceReserve = 536'870'912;
    static constexpr qint64 kRetentionSeconds = 172'800;
    static constexpr int kCopyAttempts = 2;

    // The application's one cache.
    static std::shared_ptr<DragCopyCache> shared();
    // A cache under `root` (its parent resolved to a real path), or under the
    // default folder.
    static std::shared_ptr<DragCopyCache> create(std::optional<QString> root = std::nullopt, qint64 budget = kDefaultBudget);
    // $XDG_DATA_HOME/Quimo resolved to its real path, plus "DragCopies".
    static QString defaultRoot();

    const QString &root() const { return m_root; }
    qint64 budget() const { return m_budget; }

    using Staged = std::expected<SharedRef<DragCopySnapshot>, DragCopyError>;
    // Copies the source into a new entry, after a sweep of stale entries and
    // the space tests; verifies the copy. The source's descriptor stays open.
    QCoro::Task<Staged> stage(std::shared_ptr<const DragCopySource> source, bool allowClone, CancellationToken token = {});
    // The file at `path`, captured only inside `roots` and outside every
    // forbidden place, then staged as above: what a drag out of a view hands
    // the desktop in place of the file itself.
    QCoro::Task<Staged> stageFile(QString path, QStringList roots);
    // Sets a live entry's folder times to now; anything else is left alone.
    QCoro::Task<void> touch(QUuid id);
    // The entry stops being live; its files stay until a sweep removes them.
    QCoro::Task<void> release(QUuid id);
    QCoro::Task<QSet<QUuid>> liveEntries();

    // What ties copies to the file they were taken from: the file itself (its
    // device and inode, known for the copies of this run) or its size and
    // modification time, which every copy keeps from its source.
    struct SourceMark {
        quint64 device = 0;
        quint64 inode = 0;
        qint64 size = 0;
        qint64 modifiedSeconds = 0;
        qint64 modifiedNanoseconds = 0;
    };
    // The mark of the regular file at `path` (a link is not followed).
    static std::optional<SourceMark> markOf(const QString &path);
    // Removes every copy of that file, live or not, at once: a file the
    // person trashed or took back leaves no copy of itself behind. Answers
    // how many entries went.
    QCoro::Task<int> discardCopiesOf(SourceMark mark);
    // The same, without waiting, for the application's one cache.
    static void discardSharedCopiesOf(const std::optional<SourceMark> &mark);

    // Runs on the strand at the named points of each copy attempt (tests
    // change the source there).
    enum class Point { afterCopy, beforeVerify };
    void setHookForTesting(std::function<void(Point, int attempt)> hook);

private:
    DragCopyCache(QString root, qint64 budget);
    friend class DragCopySnapshot;

    struct State;
    Staged stageNow(const DragCopySource &source, bool allowClone, const CancellationToken &token);
    int discardNow(const SourceMark &mark);
    void post(std::function<void(State &)> job) const;

    QString m_root;
    qint64 m_budget;
    SerialExecutor m_executor;
    std::shared_ptr<State> m_state;
};

} // namespace quimo
