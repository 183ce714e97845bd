#include "FileAccessPolicy.h"

#include "AccessSettings.h"
#include "ApprovedPath.h"
#include "CanonicalPath.h"

#include "core/AppPaths.h"
#include "core/Async.h"
#include "core/UserDefaults.h"
#include "platform/Volumes.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::FileAccessPolicy {
namespace {

using CanonicalPath::Match;

// Places of the system that the whole-computer mode never touches. The home
// folder and the removable-media roots are tested first: they may lie below
// one of these (/run/media/$USER, a home under /tmp in a sandbox).
const QStringList kSystemRoots = {
    QStringLiteral("/etc"), QStringLiteral("/usr"), QStringLiteral("/bin"), QStringLiteral("/sbin"),
    QStringLiteral("/boot"), QStringLiteral("/proc"), QStringLiteral("/sys"), QStringLiteral("/dev"),
    QStringLiteral("/run"), QStringLiteral("/var"), QStringLiteral("/tmp"), QStringLiteral("/opt"),
    QStringLiteral("/srv"), QStringLiteral("/root"), QStringLiteral("/snap"),
};
const QString kUsersFolder = QStringLiteral("/home");

// Folder names that hold an operating system's or a backup's own data on any drive.
const QStringList kProtectedNames = {
    QStringLiteral("lost+found"), QStringLiteral("System Volume Information"), QStringLiteral("$RECYCLE.BIN"),
    QStringLiteral("Windows"), QStringLiteral("Program Files"), QStringLiteral("Program Files (x86)"),
    QStringLiteral("ProgramData"), QStringLiteral("Backups.backupdb"),
};
const QStringList kKeyFileExtensions = {
    QStringLiteral("pem"), QStringLiteral("key"), QStringLiteral("p12"),
    QStringLiteral("pfx"), QStringLiteral("keychain"), QStringLiteral("keychain-db"),
};
const QStringList kKeyFileNames = {
    QStringLiteral("credentials.json"), QStringLiteral("credentials"),
    QStringLiteral("id_rsa"), QStringLiteral("id_ed25519"),
};
const QStringList kPackageExtensions = {
    QStringLiteral("app"), QStringLiteral("photoslibrary"), QStringLiteral("photolibrary"),
    QStringLiteral("backupdb"), QStringLiteral("backup"), QStringLiteral("sparsebundle"),
    QStringLiteral("bundle"), QStringLiteral("framework"), QStringLiteral("xpc"), QStringLiteral("kext"),
};
const QStringList kDiscoveryJunk = {
    QStringLiteral("node_modules"), QStringLiteral("vendor"), QStringLiteral("Pods"),
    QStringLiteral("DerivedData"), QStringLiteral("Caches"), QStringLiteral("build"),
    QStringLiteral("dist"), QStringLiteral("venv"), QStringLiteral("__pycache__"),
};

std::atomic<const Clock *> walkClock{nullptr};

const Clock &walkClockOrSystem()
{
    const Clock *c = walkClock.load();
    return c ? *c : Clock::system();
}

QString lowerExtension(QStringView name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1).toString().toLower();
}

QStringView lastComponent(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return QStringView(path).mid(slash + 1);
}

// The home folder as passed and as it resolves: a home reached through a link
// (/home -> /usr/home) must still count as the home folder.
struct Home {
    QString given;
    QString resolved;
};

Home homeForms(const QString &home)
{
    static std::mutex mutex;
    static QString lastGiven, lastResolved;
    std::lock_guard lock(mutex);
    if (home != lastGiven) {
        lastGiven = home;
        lastResolved = CanonicalPath::canonicalize(home).value_or(home);
    }
    return {lastGiven, lastResolved};
}

// Below the home folder: the part after "home/", else a null view.
std::optional<QStringView> belowHome(const QString &candidate, const Home &home)
{
    for (const QString &h : {home.given, home.resolved}) {
        if (h.isEmpty() || h == QLatin1String("/"))
            continue;
        if (candidate == h)
            return QStringView();
        if (CanonicalPath::isWithin(candidate, h))
            return QStringView(candidate).mid(h.size() + 1);
    }
    return std::nullopt;
}

// Places refused in every mode besides the home folder's dot entries: the
// folders that start programs at login and our own data.
QStringList privatePlaces()
{
    const auto xdg = [](const char *name, const QString &fallback) {
        const QString value = qEnvironmentVariable(name);
        return value.startsWith(QLatin1Char('/')) ? CanonicalPath::standardize(value) : fallback;
    };
    const QString home = AppPaths::home();
    const QString config = xdg("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    const QString data = xdg("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    return {config + QStringLiteral("/autostart"), config + QStringLiteral("/systemd"),
            data + QStringLiteral("/systemd"), AppPaths::dataDir(),
            QStringLiteral("/etc/xdg/autostart"), QStringLiteral("/etc/systemd/user")};
}

bool isKeyFile(const QString &candidate)
{
    const QStringView last = lastComponent(candidate);
    return kKeyFileExtensions.contains(lowerExtension(last)) || kKeyFileNames.contains(last.toString().toLower());
}

// True when the candidate must not be touched.
bool refused(const QString &candidate, bool broad, const QStringList &excluded, const Home &home,
             const QStringList &privates)
{
    for (const QString &x : excluded) {
        if (CanonicalPath::isWithin(candidate, x, Match::Equivalent))
            return true;
    }

    // Every mode: key files, the home folder's dot entries (~/.ssh, ~/.gnupg,
    // ~/.config, shell rc files, ...), autostart and systemd user folders.
    const std::optional<QStringView> inHome = belowHome(candidate, home);
    if (inHome && inHome->startsWith(QLatin1Char('.')))
        return true;
    for (const QString &p : privates) {
        if (CanonicalPath::isWithin(candidate, p, Match::Equivalent))
            return true;
    }
    if (isKeyFile(candidate))
        return true;

    if (!broad)
        return false;

    if (!inHome && Volumes::removableRootOf(candidate).isEmpty()) {
        for (const QString &root : kSystemRoots) {
            if (CanonicalPath::isWithin(candidate, root))
                return true;
        }
        const QStringView first = QStringView(candidate).mid(1).split(QLatin1Char('/')).first();
        if (first.startsWith(QLatin1String("lib")))
            return true; // /lib, /lib32, /lib64, /libx32
        if (CanonicalPath::isWithin(candidate, kUsersFolder))
            return true; // other users' homes and /home itself
    }

    for (const QStringView part : QStringView(candidate).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part.startsWith(QLatin1Char('.')))
            return true;
        if (kProtectedNames.contains(part.toString()))
            return true;
        if (kPackageExtensions.contains(lowerExtension(part)))
            return true;
    }
    return false;
}

bool denyTest(const QString &expanded, const QString &canonical, bool broad, const QStringList &excluded,
              const QString &home)
{
    const Home h = homeForms(home);
    const QStringList privates = privatePlaces();
    if (refused(expanded, broad, excluded, h, privates))
        return false;
    return expanded == canonical || !refused(canonical, broad, excluded, h, privates);
}

std::vector<Exclusion> storedExclusions(const UserDefaults &defaults)
{
    // Only a data value holding the JSON array counts; anything else is none.
    if (defaults.value(AccessSettings::kExclusions).metaType().id() != QMetaType::QByteArray)
        return {};
    return FileAccessExclusion::load(defaults);
}

bool volumeExclusionsAllow(const QString &expanded, const QString &canonical, const std::vector<Exclusion> &items,
                           const IdentityFunction &identity)
{
    std::vector<const Exclusion *> bound;
    for (const Exclusion &e : items) {
        if (e.volumeID)
            bound.push_back(&e);
    }
    if (bound.empty())
        return true;
    QStringList candidates{expanded};
    if (canonical != expanded)
        candidates.append(canonical);
    for (const QString &candidate : candidates) {
        const QString root = Volumes::removableRootOf(candidate);
        if (root.isEmpty())
            continue;
        const QString name = QStringView(candidate).mid(root.size() + 1).split(QLatin1Char('/')).first().toString();
        const auto volume = identity(root + QLatin1Char('/') + name);
        if (!volume || !volume->id)
            return false;
        for (const Exclusion *e : bound) {
            if (e->volumeID->compare(*volume->id, Qt::CaseInsensitive) != 0)
                continue;
            QString target = volume->path;
            if (e->relativePath && !e->relativePath->isEmpty())
                target += QLatin1Char('/') + *e->relativePath;
            if (CanonicalPath::isWithin(candidate, target, Match::Equivalent))
                return false;
        }
    }
    return true;
}

QStringList anchorsOf(const QStringList &roots, const UserDefaults &defaults)
{
    QStringList anchors;
    for (const QString &root : roots) {
        if (auto a = ApprovedPath::anchor(root, defaults))
            anchors.append(*a);
    }
    return anchors;
}

} // namespace

// ---- value types -----------------------------------------------------------

QString exclusionID(const Exclusion &exclusion)
{
    return exclusion.volumeID.value_or(QString()) + QLatin1Char(':') +
           (exclusion.relativePath ? *exclusion.relativePath : exclusion.path);
}

ordered_json Volume::toJson() const
{
    ordered_json out;
    out["path"] = path.toStdString();
    if (id)
        out["id"] = id->toStdString();
    return out;
}

std::vector<Volume> Registry::volumes() const
{
    std::lock_guard lock(m_lock);
    return m_volumes;
}

void Registry::replace(std::vector<Volume> volumes)
{
    std::lock_guard lock(m_lock);
    m_volumes = std::move(volumes);
}

Registry &registry()
{
    static Registry r;
    return r;
}

Registry &identityRegistry()
{
    static Registry r;
    return r;
}

// ---- the tests ---------------------------------------------------------------

bool permits(const QString &path, bool broad, const QStringList &exclusions, const QString &home)
{
    const QString expanded = AppPaths::expandTilde(path);
    const auto canonical = CanonicalPath::canonicalize(expanded);
    return canonical && denyTest(expanded, *canonical, broad, exclusions, home);
}

bool permits(const QString &path)
{
    const UserDefaults &defaults = UserDefaults::standard();
    const std::vector<Exclusion> stored = storedExclusions(defaults);
    const bool broad = AccessSettings::storedBool(defaults, AccessSettings::kBroadAccess);
    const QStringList excluded = resolvedExclusions(stored, identityRegistry().volumes());

    const QString home = AppPaths::home();
    const QString expanded = AppPaths::expandTilde(path);
    const auto canonical = CanonicalPath::canonicalize(expanded);
    if (!canonical || !denyTest(expanded, *canonical, broad, excluded, home))
        return false;
    if (!volumeExclusionsAllow(expanded, *canonical, stored, mountedIdentity))
        return false;

    if (!broad) {
        for (const QString &root : selectedRoots()) {
            const QString r = AppPaths::expandTilde(root);
            if (CanonicalPath::isWithin(expanded, r) && !ApprovedPath::anchor(root, defaults))
                return false;
        }
        return true;
    }
    QStringList roots{home};
    for (const Volume &v : registry().volumes())
        roots.append(v.path);
    return CanonicalPath::isInside(*canonical, roots);
}

bool allows(const QString &path, const QStringList &roots)
{
    if (!permits(path))
        return false;
    return ApprovedPath::contains(path, anchorsOf(roots, UserDefaults::standard()));
}

bool discoverable(const QString &path)
{
    if (!permits(path))
        return false;
    if (!AccessSettings::storedBool(UserDefaults::standard(), AccessSettings::kBroadAccess))
        return true;
    for (const QStringView part : QStringView(path).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (kDiscoveryJunk.contains(part.toString()))
            return false;
    }
    return true;
}

QStringList roots(const QStringList &replacing)
{
    const UserDefaults &defaults = UserDefaults::standard();
    const QStringList given =
        AccessSettings::storedBool(defaults, AccessSettings::kBroadAccess) ? broadRoots() : replacing;
    QStringList out;
    for (const QString &anchor : anchorsOf(given, defaults)) {
        if (permits(anchor))
            out.append(anchor);
    }
    return out;
}

QStringList broadRoots()
{
    QStringList candidates{AppPaths::home()};
    for (const Volume &v : registry().volumes())
        candidates.append(v.path);
    QStringList out;
    for (const QString &c : candidates) {
        if (permits(c))
            out.append(c);
    }
    return out;
}

QStringList selectedRoots()
{
    const UserDefaults &defaults = UserDefaults::standard();
    return AccessSettings::pathList(defaults, AccessSettings::kApprovedFolders, true) +
           AccessSettings::pathList(defaults, AccessSettings::kInboxPaths, true) +
           QStringList{AccessSettings::kStashRoot};
}

Snapshot snapshot()
{
    const UserDefaults &defaults = UserDefaults::standard();
    Snapshot s;
    s.broad = AccessSettings::storedBool(defaults, AccessSettings::kBroadAccess);
    s.excluded = resolvedExclusions(storedExclusions(defaults), identityRegistry().volumes());
    s.roots = roots(selectedRoots());
    s.volumeExclusions = storedExclusions(defaults);
    return s;
}

bool Snapshot::permits(const QString &path) const
{
    const QString expanded = AppPaths::expandTilde(path);
    const auto canonical = CanonicalPath::canonicalize(expanded);
    return canonical && denyTest(expanded, *canonical, broad, excluded, AppPaths::home()) &&
           volumeExclusionsAllow(expanded, *canonical, volumeExclusions, mountedIdentity);
}

bool Snapshot::allows(const QString &path) const
{
    // One canonicalisation serves the deny test and the containment test.
    const QString expanded = AppPaths::expandTilde(path);
    const auto canonical = CanonicalPath::canonicalize(expanded);
    return canonical && denyTest(expanded, *canonical, broad, excluded, AppPaths::home()) &&
           volumeExclusionsAllow(expanded, *canonical, volumeExclusions, mountedIdentity) &&
           ApprovedPath::containsCanonical(*canonical, roots);
}

// ---- exclusions and volumes --------------------------------------------------

std::vector<Exclusion> exclusions()
{
    return storedExclusions(UserDefaults::standard());
}

Exclusion exclusion(const QString &path)
{
    const QString p = CanonicalPath::canonicalize(path).value_or(path);
    Exclusion plain{p, std::nullopt, std::nullopt};
    const auto entries = Volumes::readMountInfo();
    if (!entries)
        return plain;
    const auto mount = Volumes::mountContaining(p, *entries);
    if (!mount || !Volumes::isUnderRemovableRoot(mount->mountPoint))
        return plain;
    const auto uuid = Volumes::uuidOf(*mount, Volumes::uuidsByDevice());
    if (!uuid)
        return plain;
    QString relative = p.mid(mount->mountPoint.size());
    while (relative.startsWith(QLatin1Char('/')))
        relative.remove(0, 1);
    while (relative.endsWith(QLatin1Char('/')))
        relative.chop(1);
    return Exclusion{p, *uuid, relative};
}

QStringList resolvedExclusions(const std::vector<Exclusion> &exclusions, const std::vector<Volume> &volumes)
{
    QStringList out;
    for (const Exclusion &e : exclusions) {
        out.append(e.path);
        if (!e.volumeID)
            continue;
        const auto volume = std::find_if(volumes.begin(), volumes.end(), [&](const Volume &v) {
            return v.id && v.id->compare(*e.volumeID, Qt::CaseInsensitive) == 0;
        });
        if (volume == volumes.end())
            continue;
        QString now = volume->path;
        if (e.relativePath && !e.relativePath->isEmpty())
            now += QLatin1Char('/') + *e.relativePath;
        out.append(now);
    }
    out.removeDuplicates();
    out.sort();
    return out;
}

std::optional<Volume> mountedIdentity(const QString &mountPath)
{
    const auto entries = Volumes::readMountInfo();
    if (!entries)
        return std::nullopt;
    const MountEntry *found = nullptr;
    for (const MountEntry &e : *entries) {
        if (e.mountPoint == mountPath)
            found = &e;
    }
    if (!found)
        return std::nullopt;
    const auto uuid = Volumes::uuidOf(*found, Volumes::uuidsByDevice());
    if (!uuid)
        return std::nullopt;
    return Volume{mountPath, *uuid};
}

bool permitsVolumeExclusions(const QString &path, const std::vector<Exclusion> &items, const IdentityFunction &identity)
{
    if (std::none_of(items.begin(), items.end(), [](const Exclusion &e) { return e.volumeID.has_value(); }))
        return true;
    const QString expanded = AppPaths::expandTilde(path);
    const auto canonical = CanonicalPath::canonicalize(expanded);
    return canonical && volumeExclusionsAllow(expanded, *canonical, items, identity);
}

// ---- guarded operations ------------------------------------------------------

namespace {

bool isDirectoryNoFollow(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(AppPaths::expandTilde(path)).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Walk {
    int count = 0;
    Clock::Duration deadline{};
    const Clock *clock = nullptr;
};

// False as soon as anything inside refuses the transfer.
bool walkDirectory(int fd, const QString &dirPath, Walk &walk)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    bool ok = true;
    for (;;) {
        errno = 0;
        const dirent *entry = ::readdir(dir);
        if (!entry) {
            ok = errno == 0; // an enumeration error refuses the whole directory
            break;
        }
        const char *name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const QString child = dirPath + QLatin1Char('/') + QFile::decodeName(name);
        ++walk.count;
        if (!permits(child) || walk.count > kDirectoryWalkLimit || walk.clock->now() > walk.deadline) {
            ok = false;
            break;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISLNK(st.st_mode) ? DT_LNK : S_ISDIR(st.st_mode) ? DT_DIR : DT_REG;
        }
        if (type == DT_LNK) {
            ok = false;
            break;
        }
        if (type == DT_DIR) {
            const int sub = ::openat(::dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || !walkDirectory(sub, child, walk)) {
                ok = false;
                break;
            }
        }
    }
    ::closedir(dir);
    return ok;
}

std::unexpected<FileAccessError> systemError(const QString &what)
{
    return std::unexpected(FileAccessError::fromFileOp(FileOpError::fromErrno(errno, what)));
}

} // namespace

bool permitsDirectoryTransfer(const QString &path)
{
    if (!permits(path))
        return false;
    const UserDefaults &defaults = UserDefaults::standard();
    const std::vector<Exclusion> stored = storedExclusions(defaults);
    if (!AccessSettings::storedBool(defaults, AccessSettings::kBroadAccess) && stored.empty())
        return true;
    const QString expanded = AppPaths::expandTilde(path);
    for (const QString &x : resolvedExclusions(stored, identityRegistry().volumes())) {
        if (CanonicalPath::isWithin(x, expanded, Match::Equivalent))
            return false;
    }
    const int fd = ::open(QFile::encodeName(expanded).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    Walk walk;
    walk.clock = &walkClockOrSystem();
    walk.deadline = walk.clock->now() + std::chrono::seconds(2);
    QString base = expanded;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return walkDirectory(fd, base == QLatin1String("/") ? QString() : base, walk);
}

std::expected<void, FileAccessError> validateTransfer(const QString &source, const QString &destination)
{
    if (!permits(source) || !permits(destination))
        return std::unexpected(FileAccessError::readNoPermission());
    // A source that cannot be read counts as no directory; the move itself
    // then reports the file system's error.
    if (!isDirectoryNoFollow(source))
        return {};
    if (!permitsDirectoryTransfer(source))
        return std::unexpected(FileAccessError::readNoPermission());
    // A directory may not land at or above an excluded place.
    const QString dest = AppPaths::expandTilde(destination);
    const QStringList excluded = resolvedExclusions(exclusions(), identityRegistry().volumes());
    for (const QString &x : excluded) {
        if (CanonicalPath::isWithin(x, dest, Match::Equivalent))
            return std::unexpected(FileAccessError::readNoPermission());
    }
    return {};
}

std::expected<void, FileAccessError> moveItem(const QString &source, const QString &destination)
{
    if (auto valid = validateTransfer(source, destination); !valid)
        return valid;
    auto moved = FileOps::moveNoReplace(AppPaths::expandTilde(source), AppPaths::expandTilde(destination));
    if (!moved)
        return std::unexpected(FileAccessError::fromFileOp(moved.error()));
    return {};
}

std::expected<void, FileAccessError> createDirectory(const QString &path, bool withIntermediateDirectories)
{
    if (!permits(path))
        return std::unexpected(FileAccessError::writeNoPermission());
    const QString target = CanonicalPath::standardize(path);
    if (!withIntermediateDirectories) {
        if (::mkdir(QFile::encodeName(target).constData(), 0777) != 0)
            return systemError(QStringLiteral("create folder"));
        return {};
    }
    QString built;
    for (const QStringView part : QStringView(target).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        built += QLatin1Char('/');
        built += part;
        const QByteArray bytes = QFile::encodeName(built);
        if (::mkdir(bytes.constData(), 0777) == 0)
            continue;
        if (errno != EEXIST)
            return systemError(QStringLiteral("create folder"));
        struct stat st {};
        if (::stat(bytes.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return systemError(QStringLiteral("create folder"));
        }
    }
    return {};
}

std::expected<void, FileAccessError> trashItem(const QString &path, QString *resultingPath)
{
    if (!permits(path))
        return std::unexpected(FileAccessError::readNoPermission());
    if (isDirectoryNoFollow(path) && !permitsDirectoryTransfer(path))
        return std::unexpected(FileAccessError::readNoPermission());
    QFile file(AppPaths::expandTilde(path));
    errno = 0;
    if (!file.moveToTrash()) {
        const int code = errno ? errno : EIO;
        return std::unexpected(FileAccessError{FileAccessError::Kind::FileSystem, code,
                                               QStringLiteral("move to Trash: %1").arg(file.errorString())});
    }
    if (resultingPath)
        *resultingPath = file.fileName();
    return {};
}

void setClockForTesting(const Clock *clock)
{
    walkClock.store(clock);
}

} // namespace quimo::FileAccessPolicy
