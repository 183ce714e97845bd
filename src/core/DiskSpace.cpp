/*
 * Measures the free room under a path and words disk-full messages from it.
 */
#include "DiskSpace.h"

#include "FileSizeText.h"

#include <QFile>

#include <cerrno>
#include <sys/statvfs.h>

namespace quimo::DiskSpace {

std::optional<qint64> freeBytes(const QString &path)
{
    QString at = path;
    for (;;) {
        struct statvfs fs {};
        if (::statvfs(QFile::encodeName(at).constData(), &fs) == 0)
            return qint64(fs.f_bavail) * qint64(fs.f_frsize);
        const qsizetype slash = at.lastIndexOf(QLatin1Char('/'));
        if ((errno != ENOENT && errno != ENOTDIR) || slash < 0 || at == QLatin1String("/"))
            return std::nullopt;
        // Climbs one level for a missing path: "/a/b" is tried as "/a", then "/". A relative path
        // gives up once no slash is left.
        at = slash == 0 ? QStringLiteral("/") : at.left(slash);
    }
}

bool meansFull(int errorCode)
{
    return errorCode == ENOSPC || errorCode == EDQUOT;
}

QString fullText(const QString &path)
{
    const auto free = freeBytes(path);
    return free ? QStringLiteral("the disk is full (%1 free)").arg(FileSizeText::text(*free)) : QStringLiteral("the disk is full");
}

QString inSentence(const QString &message)
{
    QString words = message.trimmed();
    // The second letter must be lower case, so "No space" becomes "no space" while "I/O error"
    // keeps its capital.
    if (words.size() > 1 && words.at(0).isUpper() && words.at(1).isLower())
        words[0] = words.at(0).toLower();
    return words;
}

} // namespace quimo::DiskSpace
