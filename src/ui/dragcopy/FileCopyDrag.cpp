/*
 * Checks a path, marks the single permitted drag as active, queues it for a later event-loop turn,
 * and clears the mark once the blocking drag call returns.
 */
#include "FileCopyDrag.h"
#include "DesktopDrag.h"
#include "DragInNextTurn.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QUrl>

#include <sys/stat.h>

namespace quimo {

QMimeData *FileCopyDrag::payload(const QString &path)
{
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    // The path goes in as bytes in the file system's encoding, so a reader needs QFile::decodeName
    // to get it back.
    mime->setData(QByteArray(kOwnFileMimeType), QFile::encodeName(path));
    return mime;
}

bool FileCopyDrag::start(const QString &path)
{
    if (m_active || path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    // The file itself, as it is now: a link or a folder is not handed out.
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    // Set before queueing, so a second start arriving ahead of the queued run is already refused.
    m_active = true;
    emit activeChanged();
    runDragInNextTurn(this, [this, file = QDir::cleanPath(path)] { run(file); });
    return true;
}

void FileCopyDrag::run(const QString &path)
{
    Log::info(QStringLiteral("DragCopy"), QStringLiteral("file drag begins"));
    runCopyDrag(runDrag, payload(path));
    Log::info(QStringLiteral("DragCopy"), QStringLiteral("file drag ended"));
    m_active = false;
    emit activeChanged();
}

} // namespace quimo
