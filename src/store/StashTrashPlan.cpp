/*
 * Captures who a file in the stash folder is and later checks that the same file still stands
 * there. capture settles the spelling of both paths, applies the path tests and only then reads
 * the file's identity into a plan. validate runs capture again on the plan's source and compares
 * the two plans, so it also fails when a path test no longer passes. isFile compares a plan with
 * the identity kept in a stash record.
 */
#include "StashTrashPlan.h"

#include "DataStoreFileServices.h"

#include "core/FileName.h"
#include "core/FileOps.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace quimo {

namespace {

QString standardized(const QString &path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// The path with every symbolic link of its existing part resolved; the part
// that does not exist is kept as it is.
QString resolvingLinks(const QString &path)
{
    char buffer[PATH_MAX];
    if (::realpath(FileName::encode(path).constData(), buffer))
        return FileName::decode(buffer);
    // Only a missing part is worth climbing for; after other errors the path comes back as it was
    // given.
    if (errno != ENOENT && errno != ENOTDIR)
        return path;
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return path;
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    if (parent == path)
        return path;
    const QString resolved = resolvingLinks(parent);
    // For /link/new/a, where only /link exists and leads to /data, the recursion yields /data,
    // then /data/new, then /data/new/a. A parent of "/" is joined separately, or the result would
    // start with two slashes.
    return resolved == QLatin1String("/") ? QLatin1Char('/') + path.mid(slash + 1) : resolved + path.mid(slash);
}

} // namespace

std::expected<StashTrashPlan, DataStoreError> StashTrashPlan::capture(const QUuid &id, const QString &source, const QString &root)
{
    const QString path = standardized(source);
    // Links in the root are resolved but links in the source are refused, so the source must
    // already be spelled with the root's real location.
    const QString rootPath = standardized(resolvingLinks(standardized(root)));
    if (path != resolvingLinks(path))
        return std::unexpected(DataStoreError::of(DataStoreError::Code::fileReadNoPermission));
    // The closing slash keeps /s/Stash2/x from passing as inside /s/Stash. The size test refuses
    // the source "/" when the root is "/" too.
    const QString prefix = rootPath.endsWith(QLatin1Char('/')) ? rootPath : rootPath + QLatin1Char('/');
    if (!path.startsWith(prefix) || path.size() == prefix.size())
        return std::unexpected(DataStoreError::of(DataStoreError::Code::fileReadNoPermission));
    if (!DataStoreFileServices::permitsPath(path))
        return std::unexpected(DataStoreError::of(DataStoreError::Code::fileReadNoPermission));

    const auto identity = FileOps::captureIdentity(path);
    if (!identity)
        return std::unexpected(DataStoreError::of(DataStoreError::Code::fileSystem, identity.error().code));
    if (!identity->isRegularFile() && !identity->isDirectory())
        return std::unexpected(DataStoreError::of(DataStoreError::Code::fileReadCorruptFile));

    StashTrashPlan plan;
    plan.id = id;
    plan.source = path;
    plan.device = QString::number(identity->filesystemId);
    plan.inode = QString::number(identity->inode);
    plan.size = identity->size;
    plan.modified = Instant{identity->modificationTimeNs};
    if (identity->birthTimeNs)
        plan.created = Instant{*identity->birthTimeNs};
    return plan;
}

StashFileIdentity StashFileIdentity::of(const FileIdentity &identity)
{
    StashFileIdentity result{QString::number(identity.filesystemId), QString::number(identity.inode), std::nullopt};
    if (identity.birthTimeNs)
        result.created = Instant{*identity.birthTimeNs};
    return result;
}

bool StashTrashPlan::isFile(const StashFileIdentity &identity) const
{
    if (device != identity.device || inode != identity.inode)
        return false;
    // A birth time missing on either side counts as a match, leaving device and inode to decide.
    return !created || !identity.created || *created == *identity.created;
}

std::expected<void, DataStoreError> StashTrashPlan::validate(const QString &root) const
{
    const auto now = capture(id, source, root);
    if (!now)
        return std::unexpected(now.error());
    // In nanoseconds: a drift of 999 either way passes, 1000 fails.
    const qint64 drift = now->modified.nanoseconds - modified.nanoseconds;
    const bool sameBirth = !created || !now->created || *created == *now->created;
    if (now->device != device || now->inode != inode || now->size != size || !sameBirth || drift <= -1000 || drift >= 1000)
        return std::unexpected(DataStoreError::of(DataStoreError::Code::fileReadCorruptFile));
    return {};
}

} // namespace quimo
