/*
 * Judges folders by resolving each path, checking that it may be approved, and then opening and
 * listing it. checkResolved joins these steps, and accessOfAll and anyNeedsAttention apply it to
 * lists. sameDiskNotes stands apart and compares device numbers. Nothing is remembered between
 * calls, so a result describes the file system only at the moment it was read.
 */
#include "FolderAccess.h"

#include "core/AppPaths.h"
#include "files/CanonicalPath.h"
#include "files/FileAccessService.h"
#include "files/FolderApproval.h"
#include "store/SettingsManager.h"

#include <QFile>

#include <algorithm>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::onboarding {

FolderAccess checkAccess(const QString &path)
{
    const QByteArray native = QFile::encodeName(SettingsManager::expandedAndStandardized(path));
    // O_NOFOLLOW makes a link in the last place fail to open, and O_DIRECTORY does the same for a
    // plain file; ELOOP and ENOTDIR then count as Missing. Other errors, such as EACCES, count as
    // Denied.
    const int fd = ::open(native.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP ? FolderAccess::Missing : FolderAccess::Denied;
    DIR *dir = ::fdopendir(fd);
    // fdopendir takes over the descriptor only on success, when closedir closes it; on failure it
    // is still ours to close.
    if (!dir) {
        ::close(fd);
        return FolderAccess::Denied;
    }
    // readdir returns null both at the end and on an error, and the end leaves errno untouched, so
    // an older value would look like a failure.
    errno = 0;
    // One entry is enough: a folder we may open but not list is refused here.
    const bool listed = ::readdir(dir) != nullptr || errno == 0;
    ::closedir(dir);
    return listed ? FolderAccess::Granted : FolderAccess::Denied;
}

QString accessName(FolderAccess access)
{
    switch (access) {
    case FolderAccess::Granted:
        return QStringLiteral("granted");
    case FolderAccess::Denied:
        return QStringLiteral("denied");
    case FolderAccess::Missing:
        return QStringLiteral("missing");
    case FolderAccess::Refused:
        return QStringLiteral("refused");
    }
    return {};
}

QStringList expandedUnique(const QStringList &paths)
{
    QStringList out;
    for (const QString &p : paths) {
        // Compared after expansion, so "~/Docs" and the same folder written in full leave one
        // entry, at the first one's place.
        const QString e = SettingsManager::expandedAndStandardized(p);
        if (!out.contains(e))
            out.append(e);
    }
    return out;
}

FolderAccess checkResolved(const QString &path, const std::optional<QStringList> &reach)
{
    const auto folder = FolderApproval::check(path);
    if (!folder)
        return FolderAccess::Refused;
    if (reach && std::none_of(reach->cbegin(), reach->cend(), [&](const QString &r) { return CanonicalPath::isWithin(*folder, r); }))
        return FolderAccess::Refused;
    // Opens the resolved folder; the path as given would come out as Missing if it ended in a
    // link.
    return checkAccess(*folder);
}

QStringList wholeComputerReach()
{
    // The same drives the access gate takes as the whole computer's.
    QStringList places{AppPaths::home()};
    for (const FileAccessPolicy::Volume &drive : FileAccessService::discoverVolumes())
        places.append(drive.path);
    QStringList out;
    // A place that cannot be resolved is left out, which narrows the reach.
    for (const QString &place : places)
        if (const auto canonical = CanonicalPath::canonicalize(place))
            out.append(*canonical);
    return out;
}

QVariantMap accessOfAll(const QStringList &paths, bool wholeComputer)
{
    // Worked out once for the whole list. nullopt sets no limit, whereas an empty list would
    // refuse every folder.
    const std::optional<QStringList> reach = wholeComputer ? std::optional(wholeComputerReach()) : std::nullopt;
    QVariantMap out;
    for (const QString &p : paths)
        out.insert(p, accessName(checkResolved(p, reach)));
    return out;
}

QVariantMap sameDiskNotes(const QStringList &inboxes, const QStringList &destinations)
{
    const auto deviceOf = [](const QString &path) -> std::optional<dev_t> {
        struct stat st {};
        const QByteArray native = QFile::encodeName(SettingsManager::expandedAndStandardized(path));
        // stat follows links, so the disk is that of the folder a link leads to. A missing path or
        // a plain file has no disk and is passed over.
        if (::stat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
            return std::nullopt;
        return st.st_dev;
    };
    QList<dev_t> disks;
    for (const QString &d : destinations)
        if (const auto disk = deviceOf(d); disk && !disks.contains(*disk))
            disks.append(*disk);
    QVariantMap out;
    for (const QString &inbox : inboxes) {
        const auto disk = deviceOf(inbox);
        // One differing disk is enough: with destinations on disks 1 and 2, an inbox on 1 gets the
        // note; with destinations on 1 alone it does not.
        if (disk && std::any_of(disks.cbegin(), disks.cend(), [&](dev_t d) { return d != *disk; }))
            out.insert(inbox, kSameDiskNote);
    }
    return out;
}

bool anyNeedsAttention(const QStringList &paths)
{
    // any_of is false for an empty list, so having no folders is tested by itself.
    return paths.isEmpty()
        || std::any_of(paths.cbegin(), paths.cend(), [](const QString &p) { return checkResolved(p) != FolderAccess::Granted; });
}

} // namespace quimo::onboarding
