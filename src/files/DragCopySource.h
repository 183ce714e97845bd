#pragma once

#include "DragCopyFailure.h"

#include "core/Async.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>

namespace quimo {

// An arriving file opened once, for private copies that can be dragged out
// of the banner. From capture on, the file is read only through this
// descriptor, so a file renamed, moved by the sort or swapped for another at
// the same path can never leak into a copy. Immutable; the descriptor closes
// with the source. Any thread may use it.
class DragCopySource
{
public:
    // Answers whether the path still names the opened file.
    using Validation = std::function<QCoro::Task<std::expected<bool, DragCopyError>>()>;

    // Partial downloads, by lower-case extension, are never captured.
    static const QStringList kPartialExtensions;

    ~DragCopySource();
    DragCopySource(const DragCopySource &) = delete;
    DragCopySource &operator=(const DragCopySource &) = delete;

    int descriptor() const { return m_descriptor; }
    const QString &filename() const { return m_filename; }
    qint64 size() const { return m_size; }

    // Opens the file at the absolute `path` read-only, without following a
    // final link: it must be allowed inside `roots`, lie outside every
    // forbidden root (the descriptor's own path too), and be a regular file,
    // non-empty unless `allowEmpty`. Otherwise "File unavailable".
    static std::expected<std::shared_ptr<DragCopySource>, DragCopyError> capture(const QString &path, const QStringList &roots,
                                                                                const QStringList &forbiddenRoots, bool allowEmpty);

    // Polls every `interval` until the open file's length and modification
    // time were equal three times in a row, and answers a new source over a
    // duplicate descriptor. "File is still changing" once `deadline` (on
    // `clock`) has passed; `replaced` when `validating` answers false; an
    // empty file settles only with `allowEmpty`.
    QCoro::Task<std::expected<SharedRef<DragCopySource>, DragCopyError>>
    settled(Clock::Duration deadline, Clock::Duration interval, bool allowEmpty, Validation validating = {}, CancellationToken token = {},
            Clock *clock = nullptr) const;

    // True when `path` now names another file than the open one; false when
    // it names the same file or nothing at all.
    std::expected<bool, DragCopyError> pathWasReplaced(const QString &path) const;

    // Whether a copy may be handed out: the original path and the file's
    // present path (when it still has one) allowed and not forbidden.
    std::expected<void, DragCopyError> validateExportAccess(const QString &original, const QStringList &roots,
                                                            const QStringList &forbiddenRoots) const;

    // The descriptor's present path (from /proc/self/fd).
    static std::optional<QString> pathOfDescriptor(int descriptor);

private:
    DragCopySource(int descriptor, QString filename, qint64 size);

    int m_descriptor = -1;
    QString m_filename;
    qint64 m_size = 0;
};

} // namespace quimo
