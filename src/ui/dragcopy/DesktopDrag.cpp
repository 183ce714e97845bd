#include "DesktopDrag.h"

#include <QCoreApplication>
#include <QDrag>
#include <QMimeData>

namespace quimo {

Qt::DropAction runCopyDrag(QMimeData *mime, std::shared_ptr<const void> keep)
{
    auto *drag = new QDrag(QCoreApplication::instance());
    drag->setMimeData(mime);
    // Released with the drag: the connection goes when its sender does.
    if (keep)
        QObject::connect(drag, &QObject::destroyed, [keep = std::move(keep)] {});
    // Never deleted here: Qt deletes the drag itself once the platform is
    // done with it, which on X11 is after the target has read the data.
    return drag->exec(Qt::CopyAction, Qt::CopyAction);
}

void runCopyDrag(const CopyDragRunner &replaced, QMimeData *mime, std::shared_ptr<const void> keep)
{
    if (replaced)
        replaced(mime);
    else
        runCopyDrag(mime, std::move(keep));
}

} // namespace quimo
