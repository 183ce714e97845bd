/*
 * Compares the stash folder on disk with the paths the records name, in both directions. One
 * direction walks the folder depth first through open directory descriptors and builds a record
 * for each regular file not yet tracked; the other looks up each recorded path. Nothing on disk or
 * in the store is changed here: the results go back to the caller.
 */
#include "StashReconcile.h"

#include "core/FileName.h"
#include "core/FileOps.h"
#include "tools/FileMetadataReader.h"

#include <QDateTime>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::StashReconcile {

namespace {

// lstat looks at the entry itself, so a link whose target is gone still counts as present.
bool exists(const QString &path)
{
    struct stat st;
    return ::lstat(FileName::encode(path).constData(), &st) == 0;
}

// The folder's entries in name order, read as bytes: a name that is not UTF-8
// is kept (FileName), so its file is taken in and expires like any other.
QList<QPair<QString, QByteArray>> entries(int dirFd)
{
    QList<QPair<QString, QByteArray>> out;
    // closedir closes the descriptor it was given, and the caller still needs dirFd for its
    // entries, so a duplicate is listed.
    const int listed = ::dup(dirFd);
    DIR *dir = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!dir) {
        if (listed >= 0)
            ::close(listed);
        return out;
    }
    while (const dirent *entry = ::readdir(dir))
        if (entry->d_name[0] != '.') // hidden entries, "." and ".." included
            out.append({FileName::decode(entry->d_name), QByteArray(entry->d_name)});
    ::closedir(dir);
    std::sort(out.begin(), out.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    return out;
}

// Invalid when the file system keeps no creation time; the caller then uses the present time.
QDateTime birthTime(int dirFd, const QByteArray &name)
{
    struct statx sx {};
    if (::statx(dirFd, name.constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME, &sx) != 0 || !(sx.stx_mask & STATX_BTIME))
        return {};
    return QDateTime::fromMSecsSinceEpoch(qint64(sx.stx_btime.tv_sec) * 1000 + sx.stx_btime.tv_nsec / 1'000'000, QTimeZone::utc());
}

void walk(int dirFd, const QString &folder, const QString &root, const QSet<QString> &tracked, int lifeDays,
          std::vector<UntrackedStashFile> &out, int depth)
{
    // Deep trees are not walked without end; the folder is the user's.
    if (depth > 32)
        return;
    for (const auto &[name, native] : entries(dirFd)) {
        struct stat st {};
        if (::fstatat(dirFd, native.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const QString path = folder + u'/' + name;
        if (S_ISDIR(st.st_mode)) {
            // Opened relative to the parent and without following links, so a folder replaced by a
            // link since the check above is not entered.
            const FileOps::Descriptor child(::openat(dirFd, native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child.valid())
                walk(child.get(), path, root, tracked, lifeDays, out, depth + 1);
            continue;
        }
        // Paths are compared as text, so `tracked` must spell them as built here: the folder, a
        // slash, the decoded name.
        if (!S_ISREG(st.st_mode) || tracked.contains(path))
            continue;
        QDateTime born = birthTime(dirFd, native);
        if (!born.isValid())
            born = QDateTime::currentDateTimeUtc();
        UntrackedStashFile file;
        file.filename = QString(path).remove(root + u'/');
        file.fileExtension = QFileInfo(name).suffix();
        file.fileSize = st.st_size;
        file.stashPath = path;
        file.stashedAt = Instant::fromDateTime(born);
        // Days are added in local time, so a file born at 09:00 expires at 09:00 even when the
        // clocks change in between.
        file.expiresAt = Instant::fromDateTime(born.toLocalTime().addDays(lifeDays));
        file.sourceDomain = FileMetadataReader::sourceDomain(path);
        out.push_back(file);
    }
}

} // namespace

// A folder that cannot be opened gives an empty result, the same as one with nothing to adopt.
std::vector<UntrackedStashFile> untrackedFiles(const QString &folder, const QSet<QString> &tracked, int lifeDays)
{
    std::vector<UntrackedStashFile> out;
    const FileOps::Descriptor dir(::open(FileName::encode(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid())
        return out;
    walk(dir.get(), folder, folder, tracked, lifeDays, out, 0);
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
