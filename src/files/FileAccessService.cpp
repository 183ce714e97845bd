/*
 * Finds the mounted removable drives, publishes them to the policy's two registries, and checks
 * which of the user's usual folders and drives can be read. A mount change or the application
 * becoming active starts a scan on a pool thread; its result is posted back to the service, which
 * drops it if a newer scan has begun. The location check runs apart from that: it scans on the
 * caller's thread, leaves the registries alone and returns a summary that can word itself for the
 * user.
 */
#include "FileAccessService.h"

#include "core/AppPaths.h"
#include "core/Async.h"
#include "platform/MountWatcher.h"
#include "platform/Volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include <dirent.h>

namespace quimo {
namespace {

using FileAccessPolicy::Volume;

QString resolved(const QString &path)
{
    // canonicalFilePath() is empty for a path that does not exist, for instance a drive unmounted
    // since the mount table was read; the path as given is kept then.
    const QString r = QFileInfo(path).canonicalFilePath();
    return r.isEmpty() ? path : r;
}

// Volume lists are compared element by element in refresh(), so a fixed order keeps a mere
// reshuffling of the mount table from counting as a change.
void sortByPath(std::vector<Volume> &volumes)
{
    std::stable_sort(volumes.begin(), volumes.end(), [](const Volume &a, const Volume &b) { return a.path < b.path; });
}

// A backup drive of another system: never a place to sort files into.
bool isBackupVolume(const MountEntry &entry)
{
    // The name is lowercased first, so a mount folder called "Time Machine Backups" matches the
    // first test without the drive's contents being looked at.
    const QString name = QFileInfo(entry.mountPoint).fileName().toLower();
    if (name.contains(QLatin1String("time machine")) || name.contains(QLatin1String("timemachine")))
        return true;
    return QFileInfo::exists(entry.mountPoint + QStringLiteral("/Backups.backupdb")) ||
           QFileInfo::exists(entry.mountPoint + QStringLiteral("/.com.apple.timemachine.supported"));
}

} // namespace

FileAccessService::FileAccessService(QObject *parent)
    : QObject(parent)
{
}

FileAccessService &FileAccessService::shared()
{
    // Allocated once and never deleted, so no destructor runs during static teardown at exit.
    static FileAccessService *instance = new FileAccessService;
    return *instance;
}

void FileAccessService::start(std::function<void()> onChange)
{
    // A later call still replaces the callback, but returns before making a second watcher or
    // starting another scan.
    m_onChange = std::move(onChange);
    if (m_watcher)
        return;
    m_watcher = new MountWatcher(this);
    connect(m_watcher, &MountWatcher::mountsChanged, this, &FileAccessService::refresh);
    // Activation comes from the GUI application when there is one.
    if (QCoreApplication *app = QCoreApplication::instance();
        app && app->metaObject()->indexOfSignal("applicationStateChanged(Qt::ApplicationState)") >= 0) {
        // Connected by signature text because the signal is not declared on QCoreApplication; with
        // a plain console application the lookup above gives -1 and this is skipped.
        connect(app, SIGNAL(applicationStateChanged(Qt::ApplicationState)), this,
                SLOT(onApplicationStateChanged(Qt::ApplicationState)));
    }
    refresh();
}

void FileAccessService::onApplicationStateChanged(Qt::ApplicationState state)
{
    if (state == Qt::ApplicationActive)
        refresh();
}

void FileAccessService::refresh()
{
    // Numbers this scan. If scan 2 starts before the result of scan 1 is handled, 1 no longer
    // equals m_started and that result is dropped, so a slow old scan cannot overwrite a newer
    // one.
    const quint64 generation = ++m_started;
    QPointer<FileAccessService> self(this);
    QThreadPool::globalInstance()->start([self, generation] {
        auto drives = discoverVolumes();
        auto identities = discoverExclusionVolumes();
        detail::postTo(self.data(), [self, generation, drives = std::move(drives),
                                     identities = std::move(identities)]() mutable {
            // Only the newest refresh publishes.
            if (!self || generation != self->m_started)
                return;
            // Must be worked out before the lists are moved into the registries below.
            const bool changed = drives != FileAccessPolicy::registry().volumes() ||
                                 identities != FileAccessPolicy::identityRegistry().volumes();
            // The two lists are replaced one after the other, not as a unit. Identities go first,
            // so a drive's exclusions can be located by the time it appears among the roots.
            FileAccessPolicy::identityRegistry().replace(std::move(identities));
            FileAccessPolicy::registry().replace(std::move(drives));
            ++self->m_published;
            if (changed && self->m_onChange)
                self->m_onChange();
            // Emitted for each published scan, even when nothing changed; the callback above runs
            // only on a difference.
            emit self->refreshed();
        });
    });
}

// The source test keeps "/dev/sdb1" but drops "tmpfs" (no leading slash) and "//server/share" (a
// network share). An unreadable mount table gives the same empty list as having no drives.
std::vector<Volume> FileAccessService::discoverVolumes()
{
    const auto entries = Volumes::readMountInfo();
    if (!entries)
        return {};
    const auto uuids = Volumes::uuidsByDevice();
    std::vector<Volume> out;
    for (const MountEntry &e : *entries) {
        if (!Volumes::isUnderRemovableRoot(e.mountPoint))
            continue;
        // Local devices only: no disk images, network or virtual file systems.
        if (!e.source.startsWith(QLatin1Char('/')) || e.source.startsWith(QLatin1String("//")) ||
            Volumes::isLoopDevice(e.source) ||
            Volumes::isNetworkFileSystem(e.fsType) || Volumes::isVirtualFileSystem(e.fsType))
            continue;
        if (isBackupVolume(e))
            continue;
        // A drive without a UUID is still listed, with an empty id.
        out.push_back(Volume{resolved(e.mountPoint), Volumes::uuidOf(e, uuids)});
    }
    sortByPath(out);
    return out;
}

// Wider than discoverVolumes() in one way and narrower in another: loop, network and backup mounts
// stay in, since an exclusion may be bound to them, but a mount without a UUID is left out because
// nothing could be matched to it.
std::vector<Volume> FileAccessService::discoverExclusionVolumes()
{
    const auto entries = Volumes::readMountInfo();
    if (!entries)
        return {};
    const auto uuids = Volumes::uuidsByDevice();
    std::vector<Volume> out;
    for (const MountEntry &e : *entries) {
        if (!Volumes::isUnderRemovableRoot(e.mountPoint))
            continue;
        if (const auto uuid = Volumes::uuidOf(e, uuids))
            out.push_back(Volume{resolved(e.mountPoint), *uuid});
    }
    sortByPath(out);
    return out;
}

// Reads the folder to its end, since opening can succeed and reading still fail. A path that is
// absent or not a folder is Missing; other failures, such as EACCES, are Blocked.
FileAccessService::LocationResult FileAccessService::probeLocation(const QString &path)
{
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return errno == ENOENT || errno == ENOTDIR ? LocationResult::Missing : LocationResult::Blocked;
    // readdir() returns null both at the end and on an error, and only errno tells them apart, so
    // it has to be cleared first.
    errno = 0;
    while (::readdir(dir)) {
    }
    // Saved before closedir(), which may change errno.
    const int error = errno;
    ::closedir(dir);
    return error == 0 ? LocationResult::Readable : LocationResult::Blocked;
}

FileAccessService::Check FileAccessService::checkLocations(const std::vector<FileAccessPolicy::Exclusion> &exclusions)
{
    return evaluateLocations(AppPaths::home(), discoverVolumes(), exclusions, &FileAccessService::probeLocation);
}

// Home, volumes and probe are all passed in, so the outcome does not depend on the registries or
// on this process's own home folder.
FileAccessService::Check FileAccessService::evaluateLocations(const QString &home, const std::vector<Volume> &volumes,
                                                              const std::vector<FileAccessPolicy::Exclusion> &exclusions,
                                                              const Probe &probe)
{
    const QStringList excluded = FileAccessPolicy::resolvedExclusions(exclusions, volumes);
    const QStringList homeFolders = {home + QStringLiteral("/Desktop"), home + QStringLiteral("/Documents"),
                                     home + QStringLiteral("/Downloads")};
    QStringList locations = homeFolders;
    for (const Volume &v : volumes)
        locations.append(v.path);

    Check check;
    for (const QString &location : locations) {
        // Excluded or protected places are neither counted nor reported.
        if (!FileAccessPolicy::permits(location, true, excluded, home))
            continue;
        switch (probe(location)) {
        case LocationResult::Readable:
            ++check.available;
            break;
        case LocationResult::Missing:
            break;
        // A blocked home folder and a blocked drive go to separate lists, by folder name only.
        case LocationResult::Blocked:
            (homeFolders.contains(location) ? check.unavailableFolders : check.unavailableDrives)
                .append(QFileInfo(location).fileName());
            break;
        }
    }
    // Counts home folders alone. With Desktop readable, Documents blocked, Downloads missing and
    // one drive blocked, available is 1, unavailable is 1 and the drive appears only in
    // unavailableDrives.
    check.unavailable = int(check.unavailableFolders.size());
    return check;
}

QString FileAccessService::Check::message() const
{
    // Missing places count nowhere, so both numbers can be 0; that case gets the "No accessible
    // folders yet" text.
    if (unavailable < 1) {
        return available != 0 ? QStringLiteral("Your folders are ready.")
                              : QStringLiteral("No accessible folders yet. Open Settings or choose specific folders.");
    }
    // The general wording serves a Check whose count was set without any names.
    const QString names = unavailableFolders.isEmpty() ? QStringLiteral("Your folders")
                                                       : unavailableFolders.join(QStringLiteral(", "));
    return names + QStringLiteral(" still need access. Give your user permission to read them, then try again.");
}

bool FileAccessService::openFullDiskAccess()
{
    return false;
}

} // namespace quimo
