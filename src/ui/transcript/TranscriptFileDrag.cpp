#include "TranscriptFileDrag.h"

#include "core/Log.h"
#include "files/FileAccessPolicy.h"
#include "tools/ToolExecutor.h"
#include "ui/dragcopy/DesktopDrag.h"

#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

namespace quimo {

TranscriptFileDrag::TranscriptFileDrag(QObject *parent) : QObject(parent)
{
    approvedRoots = [] { return ToolExecutor::loadApprovedExpandedPaths(); };
}

QMimeData *TranscriptFileDrag::payload(const QString &stagedCopyPath)
{
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(stagedCopyPath)});
    return data;
}

QCoro::Task<DragCopyCache::Staged> TranscriptFileDrag::stage(std::shared_ptr<DragCopyCache> cache, QString path,
                                                             QStringList roots)
{
    if (!cache || path.isEmpty() || !FileAccessPolicy::allows(path, roots))
        co_return std::unexpected(DragCopyError::fileUnavailable());
    co_return co_await cache->stageFile(path, roots);
}

void TranscriptFileDrag::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged();
}

void TranscriptFileDrag::start(const QString &path)
{
    if (m_active || path.isEmpty())
        return;
    run(path);
}

QCoro::Task<void> TranscriptFileDrag::run(QString path)
{
    QPointer<TranscriptFileDrag> self(this);
    setActive(true);
    if (!cache)
        cache = DragCopyCache::shared();
    // Named before the await: a temporary made inside the awaited call
    // would be destroyed twice by the compiler's coroutine lowering.
    QStringList roots;
    if (approvedRoots)
        roots = approvedRoots();
    auto staging = stage(cache, path, roots);
    const DragCopyCache::Staged staged = co_await staging;
    if (!self)
        co_return;
    if (!staged) {
        Log::info(QStringLiteral("ChatView"), QStringLiteral("transcript drag: no copy: %1").arg(staged.error().description()));
        emit stagingFailed(staged.error().description());
    } else {
        const SharedRef<DragCopySnapshot> &snapshot = *staged;
        snapshot->exported();
        // The snapshot lives through the drag and after it until the
        // program it was dropped on has read the copy.
        runCopyDrag(runDrag, payload(snapshot->url()), snapshot.object);
    }
    setActive(false);
}

} // namespace quimo
