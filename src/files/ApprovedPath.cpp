#include "ApprovedPath.h"

#include "CanonicalPath.h"

#include "core/AppPaths.h"
#include "core/FileOps.h"
#include "core/UserDefaults.h"
#include "platform/MountLanding.h"

#include <QCryptographicHash>
#include <QFile>

#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::ApprovedPath {
namespace {

QString digest(const QString &form)
{
    return QString::fromLatin1(QCryptographicHash::hash(form.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// "filesystemId:inode:birthNs" ("-" when the file system keeps no birth time).
QString identityText(const FileIdentity &id)
{
    return QStringLiteral("%1:%2:%3")
        .arg(id.filesystemId)
        .arg(id.inode)
        .arg(id.birthTimeNs ? QString::number(*id.birthTimeNs) : QStringLiteral("-"));
}

std::optional<QString> identityText(const QString &canonical)
{
    const auto id = FileOps::captureIdentity(canonical);
    if (!id)
        return std::nullopt;
    return identityText(*id);
}

bool sameIdentity(const QString &stored, const QString &current)
{
    const QStringList a = stored.split(QLatin1Char(':'));
    const QStringList b = current.split(QLatin1Char(':'));
    if (a.size() != 3 || b.size() != 3)
        return false;
    if (a[0] != b[0] || a[1] != b[1])
        return false;
    // Birth times count only where both sides know one.
    return a[2] == QLatin1String("-") || b[2] == QLatin1String("-") || a[2] == b[2];
}

// Whether a file system of its own (a partition, a tmpfs, a drive) is now
// mounted at the folder itself: the folder the person approved is then what
// that file system holds, as the file manager shows it. A mount that shows
// another folder under this name (a bind, an overlay, a FUSE program's
// source) is not: it would hand the approval to a folder never approved.
bool fileSystemMountedAt(const QString &canonical)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, QFile::encodeName(canonical).constData(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, 0, &sx) != 0
        || !(sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) || !(sx.stx_attributes & STATX_ATTR_MOUNT_ROOT))
        return false;
    const MountLanding::Landing landing = MountLanding::of(canonical);
    return landing.kind == MountLanding::Landing::Kind::Own && landing.shows.isEmpty();
}

} // namespace

QString key(const QString &form)
{
    return QStringLiteral("quimo.fileAccess.anchor.") + digest(form);
}

QString identityKey(const QString &form)
{
    return QStringLiteral("quimo.fileAccess.anchorIdentity.") + digest(form);
}

std::optional<QString> spelling(const QString &path)
{
    const QString expanded = AppPaths::expandTilde(path);
    if (!expanded.startsWith(QLatin1Char('/')) || CanonicalPath::hasDotDotComponent(expanded))
        return std::nullopt;
    // Linux has no alias folders of the /private kind: the standardised path is
    // the normalised form.
    return CanonicalPath::standardize(expanded);
}

void recordGrant(const QString &path, UserDefaults &defaults)
{
    const auto form = spelling(path);
    const auto canonical = CanonicalPath::canonicalize(path);
    if (!form || !canonical)
        return;
    const auto identity = identityText(*canonical);
    for (const QString &k : {*form, *canonical}) {
        defaults.setValue(key(k), *canonical);
        if (identity)
            defaults.setValue(identityKey(k), *identity);
        else
            defaults.remove(identityKey(k));
    }
}

QString resolvedHome(const QString &home)
{
    static std::mutex lock;
    static QString given, resolved;
    std::lock_guard guard(lock);
    if (home != given) {
        given = home;
        resolved = CanonicalPath::canonicalize(home).value_or(home);
    }
    return resolved;
}

QString withResolvedHome(const QString &expanded)
{
    const QString home = AppPaths::home();
    const QString landed = resolvedHome(home);
    if (landed == home || home.isEmpty() || home == QLatin1String("/"))
        return expanded;
    if (expanded == home)
        return landed;
    if (CanonicalPath::isWithin(expanded, home))
        return landed + expanded.mid(home.size());
    return expanded;
}

std::optional<QString> anchor(const QString &root, const UserDefaults &defaults, FileIdentity *confirmed)
{
    auto form = spelling(root);
    if (!form)
        return std::nullopt;
    QVariant stored = defaults.value(key(*form));
    if (stored.metaType().id() != QMetaType::QString) {
        // Approved under the spelling where the home lands (a linked home).
        const QString landed = withResolvedHome(*form);
        if (landed != *form && defaults.value(key(landed)).metaType().id() == QMetaType::QString) {
            stored = defaults.value(key(landed));
            form = landed;
        }
    }
    // A root listed by hand has no anchor stored: it is anchored where it
    // is, the home written where it lands, as the gate takes a linked home.
    const QString candidate = stored.metaType().id() == QMetaType::QString ? stored.toString() : withResolvedHome(*form);
    const auto canonicalRoot = CanonicalPath::canonicalize(root);
    if (!canonicalRoot || *canonicalRoot != candidate)
        return std::nullopt;
    const auto canonicalCandidate = CanonicalPath::canonicalize(candidate);
    if (!canonicalCandidate || *canonicalCandidate != candidate)
        return std::nullopt;
    // A folder moved away and replaced by another of the same name does not
    // inherit the approval.
    const QString storedIdentity = defaults.stringValue(identityKey(*form));
    const auto current = FileOps::captureIdentity(candidate);
    if (!storedIdentity.isEmpty()) {
        if (!current || (!sameIdentity(storedIdentity, identityText(*current)) && !fileSystemMountedAt(candidate)))
            return std::nullopt;
    }
    if (confirmed)
        *confirmed = current.value_or(FileIdentity{});
    return candidate;
}

bool followRemadeInbox(const QString &path, UserDefaults &defaults)
{
    const auto form = spelling(path);
    if (!form || defaults.stringValue(identityKey(*form)).isEmpty() || defaults.stringValue(key(*form)) != *form)
        return false;
    if (anchor(*form, defaults))
        return false; // the same folder: nothing to follow
    struct stat st {};
    if (::lstat(QFile::encodeName(*form).constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if (CanonicalPath::canonicalize(*form) != *form)
        return false;
    recordGrant(*form, defaults);
    return anchor(*form, defaults).has_value();
}

bool containsCanonical(const QString &canonical, const QStringList &anchors)
{
    for (const QString &a : anchors) {
        if (CanonicalPath::isWithin(canonical, a, CanonicalPath::Match::Exact))
            return true;
    }
    return false;
}

bool contains(const QString &path, const QStringList &anchors)
{
    const auto canonical = CanonicalPath::canonicalize(path);
    return canonical && containsCanonical(*canonical, anchors);
}

} // namespace quimo::ApprovedPath
