#include "StashReconcile.h"

#include "tools/FileMetadataReader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace quimo::StashReconcile {

namespace {

bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

void walk(const QString &folder, const QString &root, const QSet<QString> &tracked, int lifeDays,
          std::vector<UntrackedStashFile> &out, int depth)
{
    // Deep trees are not walked without end; the folder is the user's.
    if (depth > 32)
        return;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::System,
                                                            QDir::Name);
    for (const QFileInfo &info : entries) {
        if (info.fileName().startsWith(u'.') || info.isSymLink())
            continue;
        const QString path = info.absoluteFilePath();
        if (info.isDir()) {
            walk(path, root, tracked, lifeDays, out, depth + 1);
            continue;
        }
        if (!info.isFile() || tracked.contains(path))
            continue;
        QDateTime born = info.birthTime();
        if (!born.isValid())
            born = QDateTime::currentDateTimeUtc();
        UntrackedStashFile file;
        file.filename = QString(path).remove(root + u'/');
        file.fileExtension = info.suffix();
        file.fileSize = info.size();
        file.stashPath = path;
        file.stashedAt = Instant::fromDateTime(born);
        file.expiresAt = Instant::fromDateTime(born.toLocalTime().addDays(lifeDays));
        file.sourceDomain = FileMetadataReader::sourceDomain(path);
        out.push_back(file);
    }
}

} // namespace

std::vector<UntrackedStashFile> untrackedFiles(const QString &folder, const QSet<QString> &tracked, int lifeDays)
{
    std::vector<UntrackedStashFile> out;
    if (!QFileInfo(folder).isDir())
        return out;
    walk(folder, folder, tracked, lifeDays, out, 0);
    return out;
}

std::vector<QUuid> missing(const std::vector<Tracked> &records)
{
    std::vector<QUuid> ids;
    for (const Tracked &r : records)
        if (!exists(r.stashPath))
            ids.push_back(r.id);
    return ids;
}

} // namespace quimo::StashReconcile
