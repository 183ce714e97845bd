#pragma once

#include "files/DragCopyCache.h"
#include "ui/dragcopy/DesktopDrag.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

class QMimeData;

namespace quimo {

// Dragging a file out of the transcript. The desktop receives a verified
// copy staged in the drag-copy cache before the drag starts, never the file
// the answer names, so a drop elsewhere cannot move or change the user's
// file. Only a regular file inside the approved folders, outside every
// forbidden place, is staged.
class TranscriptFileDrag : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool active READ active NOTIFY activeChanged)
public:
    explicit TranscriptFileDrag(QObject *parent = nullptr);

    bool active() const { return m_active; }

    // Called once the pointer moved far enough with the button down. A path
    // the access policy refuses, or a drag already running, starts nothing.
    Q_INVOKABLE void start(const QString &path);

    // The copy the desktop would receive, staged; what start() drags.
    static QCoro::Task<DragCopyCache::Staged> stage(std::shared_ptr<DragCopyCache> cache, QString path,
                                                   QStringList roots);
    // The drag's payload: the staged copy as `text/uri-list`.
    static QMimeData *payload(const QString &stagedCopyPath);

    // Where copies are staged; the application's cache, made on the first
    // drag, unless one is given.
    std::shared_ptr<DragCopyCache> cache;
    // The approved folders a file must lie in (read from the settings unless replaced).
    std::function<QStringList()> approvedRoots;
    // Runs the drag (a blocking desktop drag when empty); replaced in tests.
    CopyDragRunner runDrag;

signals:
    void activeChanged();
    void stagingFailed(const QString &message);

private:
    QCoro::Task<void> run(QString path);
    void setActive(bool active);
    bool m_active = false;
};

} // namespace quimo
