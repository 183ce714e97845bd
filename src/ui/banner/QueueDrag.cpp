#include "QueueDrag.h"

#include "QueueTrayModel.h"

#include "arrival/DragCopyCoordinator.h"
#include "core/Log.h"
#include "ui/dragcopy/DesktopDrag.h"
#include "ui/dragcopy/DragInNextTurn.h"

#include <QFileInfo>
#include <QMimeData>

namespace quimo {

namespace QueueDrag {

QMimeData *payload(const QString &stagedCopyPath, const QUuid &rowId)
{
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(stagedCopyPath)});
    data->setData(QByteArray(kQueueMimeType), rowId.toString(QUuid::WithoutBraces).toUtf8());
    return data;
}

QMimeData *internalPayload(const QUuid &rowId)
{
    auto *data = new QMimeData;
    data->setData(QByteArray(kQueueMimeType), rowId.toString(QUuid::WithoutBraces).toUtf8());
    return data;
}

bool offersCopy(const ArrivalQueueRow &row, bool dragCopiesEnabled)
{
    return dragCopiesEnabled && !row.isDownloading && row.sourceURL.has_value();
}

QCoro::Task<Staged> stage(std::shared_ptr<DragCopyCache> cache, QUrl source)
{
    if (!cache || !source.isLocalFile())
        co_return std::unexpected(DragCopyError::fileUnavailable());
    const QString path = source.toLocalFile();
    // The row's own inbox folder is the only place the copy may come from.
    const QStringList roots{QFileInfo(path).absolutePath()};
    co_return co_await cache->stageFile(path, roots);
}

} // namespace QueueDrag

QueueDragSource::QueueDragSource(QueueTrayModel &tray, std::shared_ptr<DragCopyCache> cache, QObject *parent)
    : QObject(parent), m_tray(tray), m_cache(std::move(cache))
{
}

void QueueDragSource::setActive(const QString &id)
{
    if (m_activeId == id)
        return;
    m_activeId = id;
    emit activeChanged();
}

void QueueDragSource::start(const QString &rowId)
{
    if (!m_activeId.isEmpty() || m_tray.picking())
        return;
    const QUuid id = QUuid::fromString(rowId);
    const auto row = m_tray.row(id);
    if (!row)
        return;
    const std::optional<QUrl> copyOf = QueueDrag::offersCopy(*row, DragCopyCoordinator::enabled()) ? row->sourceURL : std::nullopt;
    setActive(id.toString(QUuid::WithoutBraces));
    m_tray.dragChanged(true);
    // The queue may change during the drag and the tray drop the row that
    // asked for it; the drag holds the row's id and file by value.
    runDragInNextTurn(this, [this, id, copyOf] { run(id, copyOf); });
}

QCoro::Task<void> QueueDragSource::run(QUuid id, std::optional<QUrl> copyOf)
{
    QPointer<QueueDragSource> self(this);
    if (!copyOf) {
        Log::info(QStringLiteral("Banner"), QStringLiteral("queue drag begins, inside the banner only"));
        runCopyDrag(runDrag, QueueDrag::internalPayload(id));
    } else {
        const QueueDrag::Staged staged = co_await QueueDrag::stage(m_cache, *copyOf);
        if (!self)
            co_return;
        if (!staged) {
            Log::info(QStringLiteral("Banner"), QStringLiteral("queue drag: no copy: %1").arg(staged.error().description()));
            emit stagingFailed(staged.error().description());
        } else {
            const SharedRef<DragCopySnapshot> &snapshot = *staged;
            snapshot->exported();
            Log::info(QStringLiteral("Banner"), QStringLiteral("queue drag begins, with a copy"));
            // The snapshot lives through the drag and after it until the
            // program it was dropped on has read the copy.
            runCopyDrag(runDrag, QueueDrag::payload(snapshot->url(), id), snapshot.object);
        }
    }
    if (!self)
        co_return;
    Log::info(QStringLiteral("Banner"), QStringLiteral("queue drag ended"));
    setActive(QString());
    m_tray.dragChanged(false);
}

} // namespace quimo
