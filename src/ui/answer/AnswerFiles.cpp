/*
 * Decides what the answer views may do with a path, and supplies the pool, the actions and the
 * icons they use. The path checks build on approvedTarget(), which resolves an absolute path
 * against the approved folders; readableTarget() adds the content reading rule, and stashTarget()
 * adds the stash folder instead. Callers go on with the checked target rather than the path text.
 * Icons are chosen from the MIME type name alone, without opening the file they stand for.
 */
#include "AnswerFiles.h"

#include "files/ApprovedRoots.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessPolicy.h"
#include "files/FileContentSnapshot.h"
#include "files/FileRevealer.h"
#include "files/StashManager.h"

#include <QCoreApplication>
#include <QFile>
#include <QIcon>
#include <QMimeDatabase>
#include <QPainter>
#include <QQmlEngine>
#include <QSvgRenderer>

#include <fcntl.h>
#include <sys/stat.h>

namespace quimo {
namespace AnswerFileAccess {

QThreadPool &pool()
{
    // The application's own, so that it waits for its reads as it ends:
    // they read the settings and the approved folders, which end with it.
    static QThreadPool *instance = [] {
        // Built on first use, so the application object must exist by then; otherwise the pool
        // would have no parent to end it.
        auto *p = new QThreadPool(QCoreApplication::instance());
        // With two threads, a third read waits in the queue until one of them is free.
        p->setMaxThreadCount(2);
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *instance;
}

std::optional<CheckedPath> approvedTarget(const QString &path)
{
    if (!path.startsWith(QLatin1Char('/')))
        return std::nullopt;
    // The folder list is fetched at each call and not kept here, so a check uses the list as it
    // stands at that moment.
    return CheckedPath::allowedWhereItResolves(path, ApprovedRoots::expandedPaths());
}

bool mayRead(const CheckedPath &target)
{
    return FileContentSnapshot::mayReadNow(target);
}

std::optional<CheckedPath> readableTarget(const QString &path)
{
    auto target = approvedTarget(path);
    if (!target || !mayRead(*target))
        return std::nullopt;
    return target;
}

std::optional<CheckedPath> stashTarget(const QString &path)
{
    auto target = approvedTarget(path);
    // The stash folder is resolved as the target was, so that a link on the way to it does not
    // spoil the comparison. If it cannot be resolved, the path is refused.
    const auto folder = CanonicalPath::canonicalize(StashManager::stashDirectory());
    if (!target || !folder || !FileAccessPolicy::allows(*target, {*folder}))
        return std::nullopt;
    return target;
}

} // namespace AnswerFileAccess

bool AnswerActions::open(const QString &path, const QString &logTag)
{
    return FileRevealer::openSafely(path, logTag);
}

bool AnswerActions::reveal(const QString &path, const QString &logTag)
{
    return FileRevealer::revealSafely(path, logTag);
}

QString AnswerActions::draggablePath(const QString &path) const
{
    const auto target = AnswerFileAccess::approvedTarget(path);
    // Only equal text passes, so a path spelled with ".." is turned down just as one that goes
    // through a link.
    return target && target->path() == path ? path : QString();
}

FileIconProvider::FileIconProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage FileIconProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    // One side of zero is enough to count as empty: a request for 64 × 0 gets 32 × 32.
    const QSize target = requestedSize.isValid() && !requestedSize.isEmpty() ? requestedSize : QSize(32, 32);
    if (size)
        *size = target;
    const QMimeType type = QMimeDatabase().mimeTypeForName(id);
    QIcon icon;
    if (type.isValid()) {
        // For image/png this tries "image-png" first and then the broader "image-x-generic".
        icon = QIcon::fromTheme(type.iconName());
        if (icon.isNull())
            icon = QIcon::fromTheme(type.genericIconName());
    }
    // A theme may return a smaller pixmap than requested, so the result is scaled to the target.
    if (!icon.isNull())
        return icon.pixmap(target).toImage().scaled(target, Qt::KeepAspectRatio, Qt::SmoothTransformation);

    // Our own drawing when the desktop has no icon theme for the type.
    QImage image(target, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const bool folder = id == QLatin1String("inode/directory");
    QSvgRenderer renderer(folder ? QStringLiteral(":/Quimo/Design/icons/folder-fill.svg")
                                 : QStringLiteral(":/Quimo/Design/icons/doc.svg"));
    if (renderer.isValid()) {
        QPainter painter(&image);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
        // SourceIn keeps the drawing's own transparency and replaces its colour, so the fill tints
        // only the drawn shape, in white at 150 of 255 opacity. In the default mode it would cover
        // the whole square.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), QColor(255, 255, 255, 150));
    }
    return image;
}

void installAnswerViews(QQmlEngine &engine)
{
    // The engine takes ownership of the provider and deletes it.
    engine.addImageProvider(QStringLiteral("fileicon"), new FileIconProvider);
}

} // namespace quimo
