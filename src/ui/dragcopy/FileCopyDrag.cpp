#include "FileCopyDrag.h"
#include "DragInNextTurn.h"

#include "core/Log.h"

#include <QDir>
#include <QDrag>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QUrl>

#include <sys/stat.h>

namespace quimo {

QMimeData *FileCopyDrag::payload(const QString &path)
{
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    mime->setData(QByteArray(kOwnFileMimeType), QFile::encodeName(path));
    return mime;
}

void FileCopyDrag::execCopy(QObject *source, QMimeData *mime)
{
    // The drag, and its data with it, outlives its end: a program of its own
    // that the file is dropped on asks for the data only after the drop,
    // when the drag has returned here. It goes when the next drag starts, or
    // with its source.
    static QPointer<QDrag> previous;
    delete previous.data();
    auto *drag = new QDrag(source);
    previous = drag;
    drag->setMimeData(mime);
    drag->exec(Qt::CopyAction, Qt::CopyAction);
}

bool FileCopyDrag::start(const QString &path)
{
    if (m_active || path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // The file itself, as it is now: a link or a folder is not handed out.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    m_active = true;
    emit activeChanged();
    runDragInNextTurn(this, [this, file = QDir::cleanPath(path)] { run(file); });
    return true;
}

void FileCopyDrag::run(const QString &path)
{
    Log::info(QStringLiteral("DragCopy"), QStringLiteral("file drag begins"));
    QMimeData *mime = payload(path);
    if (runDrag)
        runDrag(mime);
    else
        execCopy(this, mime);
    Log::info(QStringLiteral("DragCopy"), QStringLiteral("file drag ended"));
    m_active = false;
    emit activeChanged();
}

} // namespace quimo
