#pragma once

#include "arrival/ArrivalQueueTray.h"
#include "files/DragCopyCache.h"
#include "ui/dragcopy/DesktopDrag.h"

#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <expected>
#include <memory>

class QMimeData;

namespace quimo {

class QueueTrayModel;

// Dragging a waiting file out of the tray. The desktop receives a private,
// verified copy staged before the drag starts, never the arriving file
// itself, so a drop elsewhere cannot take the file from under its sort.
namespace QueueDrag {

// The type a row carries for drops inside the banner (onto another row, or
// onto the card).
inline constexpr char kQueueMimeType[] = "application/x-quimo-arrival-queue";

// The payload: the staged copy as `text/uri-list`, and the row's id.
QMimeData *payload(const QString &stagedCopyPath, const QUuid &rowId);
// A drag that only drops inside the banner: the row's id and no file, so
// other programs have nothing to take.
QMimeData *internalPayload(const QUuid &rowId);

// Whether dragging the row may hand other programs a copy: drag copies are
// on, the file has finished arriving (a copy of a file still growing would
// be cut short) and the row knows where the file lies.
bool offersCopy(const ArrivalQueueRow &row, bool dragCopiesEnabled);

using Staged = std::expected<SharedRef<DragCopySnapshot>, DragCopyError>;

// A verified copy of the file at `source` (a local file URL) in `cache`.
// Only a regular file inside its own folder that lies outside every
// forbidden place is copied.
QCoro::Task<Staged> stage(std::shared_ptr<DragCopyCache> cache, QUrl source);

} // namespace QueueDrag

// The tray's drag source: stages a row's copy, runs the desktop drag, and
// tells the engine when a queue drag begins and ends. It knows which row is
// being dragged, so that a drop inside the banner is only taken while one is.
class QueueDragSource : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the banner window")
    Q_PROPERTY(QString activeId READ activeId NOTIFY activeChanged)
public:
    QueueDragSource(QueueTrayModel &tray, std::shared_ptr<DragCopyCache> cache, QObject *parent = nullptr);

    QString activeId() const { return m_activeId; }

    // Called by a row once the pointer moved far enough with the button down.
    // The drag is marked active at once and runs from the next turn, so the
    // row may go while it runs. A row that offers no copy (see
    // QueueDrag::offersCopy) still drags, but only within the banner.
    Q_INVOKABLE void start(const QString &rowId);

    // Runs the drag (a blocking desktop drag when empty); replaced in tests.
    CopyDragRunner runDrag;

signals:
    void activeChanged();
    void stagingFailed(const QString &message);

private:
    QCoro::Task<void> run(QUuid id, std::optional<QUrl> copyOf);
    void setActive(const QString &id);

    QueueTrayModel &m_tray;
    std::shared_ptr<DragCopyCache> m_cache;
    QString m_activeId;
};

} // namespace quimo
