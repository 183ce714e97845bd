#pragma once

#include "files/DragCopyCache.h"
#include "files/DragCopyFailure.h"
#include "files/DragCopySource.h"

#include "core/Async.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <expected>
#include <memory>
#include <mutex>

namespace quimo {

// The opened arriving file behind one copy being prepared. It notices when
// the path comes to name another file (a download renamed over its final
// name) and then opens the new one under a higher revision, until it is
// frozen: from then on the held descriptor stands for the file whatever the
// path names, because the engine itself is about to move the file away.
// Every step runs under one lock, so a check and the freeze that follows it
// are one turn. Blocking (file-system calls): call it off the main thread.
class DragCopyPreparationSource
{
public:
    struct Pin {
        std::shared_ptr<DragCopySource> source;
        int revision = 0;
    };

    DragCopyPreparationSource(QString path, QStringList roots, QStringList forbidden);

    const QString &path() const { return m_path; }

    // The source that stands for the file now, checked for export access.
    std::expected<Pin, DragCopyError> current();
    // current(), then never replace the held source again.
    std::expected<void, DragCopyError> freeze();
    // current(), and freeze when the revision is still `revision`: the last
    // check of a staged copy, in one turn with the freeze.
    std::expected<Pin, DragCopyError> confirm(int revision);
    // The held source checked again against fresh roots; captures nothing.
    std::expected<void, DragCopyError> revalidate(const QStringList &roots);

    bool frozen() const;
    int revision() const;

private:
    std::expected<Pin, DragCopyError> currentLocked();

    const QString m_path;
    const QStringList m_roots;
    const QStringList m_forbidden;
    mutable std::mutex m_lock;
    std::shared_ptr<DragCopySource> m_source;
    int m_revision = 0;
    bool m_frozen = false;
};

// The settle-and-stage loop of one copy: waits until the file stops
// changing, stages it into `cache` and hands back the staged copy, starting
// over when the path came to name another file meanwhile. "File is still
// changing" once `timeout` has passed before a round; a staging under way at
// the deadline runs to its end. Cancelled through `token`.
QCoro::Task<DragCopyCache::Staged> prepareDragCopy(std::shared_ptr<DragCopyPreparationSource> source, std::shared_ptr<DragCopyCache> cache,
                                                   Clock::Duration interval, Clock::Duration timeout, CancellationToken token,
                                                   Clock *clock = nullptr);

} // namespace quimo
