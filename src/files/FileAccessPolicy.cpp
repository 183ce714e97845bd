#include "FileAccessPolicy.h"

#include "AccessSettings.h"
#include "ApprovedPath.h"
#include "CanonicalPath.h"
#include "FolderMaker.h"

#include "core/AppPaths.h"
#include "core/Async.h"
#include "core/FileName.h"
#include "core/FileOps.h"
#include "core/UserDefaults.h"
#include "platform/MountLanding.h"
#include "platform/Volumes.h"
#include "store/InboxList.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo::FileAccessPolicy {
namespace {

using CanonicalPath::Match;

// Places of the system that no mode touches. The home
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
    return {home, ApprovedPath::resolvedHome(home)};
}

} // namespace

QString withResolvedHome(const QString &expanded)
{
    return ApprovedPath::withResolvedHome(expanded);
}

namespace {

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

    // Every mode: the system's own places and other users' homes. An
    // approved folder never lies there, but a path handed in from outside
    // (a tool's argument, a link inside an approved folder) may.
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

    if (!broad)
        return false;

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

// What the deny test reads besides the settings: the home folder's forms and
// the private places, which come from the environment.
struct Surroundings {
    Home home;
    QStringList privates;
};

Surroundings surroundings(const QString &home)
{
    return {homeForms(home), privatePlaces()};
}

using MountLanding::Landing;

// Where a place is, for the rules that judge a path where it lands.
QString landingOf(const QString &canonical)
{
    const Landing landing = MountLanding::of(canonical);
    return landing.kind == Landing::Kind::Elsewhere ? landing.source : canonical;
}

// How deep folders shown by mounts are followed (an overlay over a folder
// that a FUSE program shows from a third, ...); deeper, or a loop, is refused.
constexpr int kShownDepth = 8;
thread_local int t_shownDepth = 0;

// Whether `judge` lets through every folder the landing's file system shows
// (an overlay's layers, a FUSE program's source folder), each in its
// canonical form. What such a mount shows is what those folders hold, under
// another name, so one refused folder refuses the whole mount wherever it
// is reached from; a folder that cannot be found is refused too. A mount
// that holds the home folder whole (an encrypted home) is the home itself
// and keeps the home's rules.
template <typename Judge>
bool shownFoldersPass(const Landing &landing, const Home &home, Judge judge)
{
    if (landing.shows.isEmpty() || CanonicalPath::isWithin(home.resolved, landing.mountPoint))
        return true;
    if (t_shownDepth >= kShownDepth)
        return false;
    ++t_shownDepth;
    const auto leave = qScopeGuard([] { --t_shownDepth; });
    return std::all_of(landing.shows.begin(), landing.shows.end(), [&](const QString &folder) {
        if (!folder.startsWith(QLatin1Char('/')))
            return false;
        const auto canonical = CanonicalPath::canonicalize(folder);
        return canonical && judge(folder, *canonical);
    });
}

bool denyTest(const QString &expanded, const QString &canonical, bool broad, const QStringList &excluded,
              const Surroundings &around, const Landing &landing);

// A path on a mount that shows a folder another mount shows is judged again
// where that folder is: a bind of ~/.ssh, of our own data folder or of /etc
// stays what it shows. The home folder and the private places are taken
// where they are too, so a home that is itself shown by a mount keeps its
// private places.
bool refusedWhereItLands(const Landing &landing, bool broad, const QStringList &excluded, const Surroundings &around)
{
    if (!shownFoldersPass(landing, around.home, [&](const QString &folder, const QString &canonical) {
            return denyTest(folder, canonical, broad, excluded, around, MountLanding::of(canonical));
        }))
        return true;
    if (landing.kind == Landing::Kind::Own)
        return false;
    if (landing.kind == Landing::Kind::Unknown)
        return true;
    const Home home{around.home.resolved, landingOf(around.home.resolved)};
    QStringList privates = around.privates;
    for (const QString &place : around.privates) {
        if (const auto canonical = CanonicalPath::canonicalize(place))
            privates.append(landingOf(*canonical));
    }
    return refused(landing.source, broad, excluded, home, privates);
}

bool denyTest(const QString &expanded, const QString &canonical, bool broad, const QStringList &excluded,
              const Surroundings &around, const Landing &landing)
{
    if (refused(expanded, broad, excluded, around.home, around.privates))
        return false;
    if (expanded != canonical && refused(canonical, broad, excluded, around.home, around.privates))
        return false;
    return !refusedWhereItLands(landing, broad, excluded, around);
}

// A path inside the approved places that lands elsewhere must land inside
// them too: in an approved folder, or in what an approved folder itself
// shows through a mount (a folder approved as it is mounted). A folder that
// is not approved, bound into an approved one, stays out.
bool landsInside(const QString &canonical, const Landing &landing, const QStringList &places)
{
    if (landing.kind != Landing::Kind::Elsewhere)
        return true;
    if (std::none_of(places.begin(), places.end(), [&](const QString &p) { return CanonicalPath::isWithin(canonical, p); }))
        return true;
    return std::any_of(places.begin(), places.end(), [&](const QString &p) {
        return CanonicalPath::isWithin(landing.source, p) || CanonicalPath::isWithin(landing.source, landingOf(p));
    });
}

// Text from outside made into its expanded and canonical forms: the one
// expansion and resolution of the gate. Nothing when it does not resolve.
std::optional<std::pair<QString, QString>> resolvedForms(const QString &text)
{
    QString expanded = AppPaths::expandTilde(text);
    auto canonical = CanonicalPath::canonicalize(expanded);
    if (!canonical)
        return std::nullopt;
    return std::pair{std::move(expanded), std::move(*canonical)};
}

// A root as the live tests compare paths with it: the normalised form its
// anchor is kept under ("~" expanded, standardised), or, for a root that has
// no such form (relative, or with ".."), its text as written.
QString rootForm(const QString &root)
{
    return ApprovedPath::spelling(root).value_or(root);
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

// The deny test on the settings a snapshot holds: the one implementation
// behind the live test and every snapshot.
bool passes(const Snapshot &s, const QString &expanded, const QString &canonical, const Surroundings &around)
{
    const Landing landing = MountLanding::of(canonical);
    if (!denyTest(expanded, canonical, s.broad, s.excluded, around, landing))
        return false;
    if (!volumeExclusionsAllow(expanded, canonical, s.volumeExclusions, mountedIdentity))
        return false;
    if (landing.kind == Landing::Kind::Elsewhere
        && (!volumeExclusionsAllow(landing.source, landing.source, s.volumeExclusions, mountedIdentity)
            || !landsInside(canonical, landing, s.broad ? s.reach : s.roots)))
        return false;
    // What a mount shows from other folders passes only when each of them
    // would, and lies inside the approved places as the path does.
    if (!shownFoldersPass(landing, around.home, [&](const QString &folder, const QString &shown) {
            return passes(s, folder, shown, around)
                   && landsInside(canonical, Landing{Landing::Kind::Elsewhere, shown, {}, {}}, s.broad ? s.reach : s.roots);
        }))
        return false;
    if (s.broad) {
        // Only the home folder and the connected drives.
        return std::any_of(s.reach.begin(), s.reach.end(), [&](const QString &r) { return CanonicalPath::isWithin(canonical, r); });
    }
    // A selected root that lost its anchor refuses everything under its name.
    return std::none_of(s.unanchored.begin(), s.unanchored.end(), [&](const QString &r) { return CanonicalPath::isWithin(expanded, r); });
}

// What the deny test needs, read from the settings and the drive lists now.
Snapshot denyPart(const UserDefaults &defaults)
{
    Snapshot s;
    s.broad = AccessSettings::storedBool(defaults, AccessSettings::kBroadAccess);
    s.volumeExclusions = storedExclusions(defaults);
    s.excluded = resolvedExclusions(s.volumeExclusions, identityRegistry().volumes());
    if (s.broad) {
        QStringList reach{AppPaths::home()};
        for (const Volume &v : registry().volumes())
            reach.append(v.path);
        for (const QString &r : reach) {
            if (auto c = CanonicalPath::canonicalize(r))
                s.reach.append(*c);
        }
    } else {
        for (const QString &root : selectedRoots()) {
            if (!ApprovedPath::anchor(root, defaults))
                s.unanchored.append(rootForm(root));
        }
    }
    return s;
}

// ---- what the live tests keep between calls ----------------------------------

// Moves on whenever something the live tests read may have changed: a
// setting, the standard defaults object itself, or a drive list.
std::atomic<quint64> liveGeneration{1};

// Who a folder is: enough to notice another folder put under its name.
struct FolderIdentity {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 born = 0;
    bool operator==(const FolderIdentity &) const = default;
};

std::optional<FolderIdentity> folderIdentity(const QByteArray &native)
{
    struct statx sx {};
    if (::statx(AT_FDCWD, native.constData(), AT_SYMLINK_NOFOLLOW | AT_STATX_SYNC_AS_STAT, STATX_INO | STATX_BTIME, &sx) != 0)
        return std::nullopt;
    const qint64 born = (sx.stx_mask & STATX_BTIME) ? qint64(sx.stx_btime.tv_sec) * 1'000'000'000 + sx.stx_btime.tv_nsec : 0;
    return FolderIdentity{(quint64(sx.stx_dev_major) << 32) | sx.stx_dev_minor, sx.stx_ino, born};
}

// An anchor as it was when kept, with the folder it named then.
struct KeptAnchor {
    QString spelling; // the root, "~" expanded
    QString anchor;
    QByteArray native;
    FolderIdentity identity;

    // Still the folder it was: the same one under the anchor's name.
    bool confirmed() const { return folderIdentity(native) == identity; }
};

std::optional<KeptAnchor> keep(const QString &root, const UserDefaults &defaults)
{
    // Who the folder is comes from the look that confirmed the anchor.
    FileIdentity confirmed;
    const auto anchor = ApprovedPath::anchor(root, defaults, &confirmed);
    if (!anchor || confirmed.inode == 0)
        return std::nullopt;
    return KeptAnchor{rootForm(root), *anchor, QFile::encodeName(*anchor),
                      FolderIdentity{confirmed.device, confirmed.inode, confirmed.birthTimeNs.value_or(0)}};
}

// The roots a caller asks about: those still anchored, and the form of every
// one of them (anchored or not) that paths are compared with.
struct KeptRoots {
    std::vector<KeptAnchor> anchored;
    QStringList forms;
};

struct Live {
    quint64 generation = 0;
    Surroundings around;
    Snapshot deny;
    std::vector<KeptAnchor> anchored; // folder mode: the anchored selected roots
    // Folder mode: selected roots that were missing when this was taken
    // (their form, "~" expanded). One that appears is judged then.
    QStringList absent;
    // The roots callers ask about, kept as they are asked.
    mutable std::mutex anchorLock;
    mutable QHash<QString, std::optional<KeptAnchor>> anchors;
    mutable QStringList lastRoots;
    mutable std::shared_ptr<const KeptRoots> lastAnchors;
};

std::mutex liveLock;
std::shared_ptr<const Live> liveState;
QPointer<UserDefaults> observed;

void observe(UserDefaults &defaults)
{
    if (observed == &defaults)
        return;
    observed = &defaults;
    QObject::connect(&defaults, &UserDefaults::changed, [] { ++liveGeneration; });
    QObject::connect(&defaults, &QObject::destroyed, [] { ++liveGeneration; });
    ++liveGeneration;
}

std::shared_ptr<const Live> takeLive(UserDefaults &defaults, quint64 generation)
{
    auto live = std::make_shared<Live>();
    live->generation = generation;
    live->around = surroundings(AppPaths::home());
    live->deny = denyPart(defaults);
    if (!live->deny.broad) {
        for (const QString &root : selectedRoots()) {
            if (auto kept = keep(root, defaults)) {
                // Where a path of these roots that lands on another mount must land.
                live->deny.roots.append(kept->anchor);
                live->anchored.push_back(std::move(*kept));
            } else if (struct stat st {}; ::lstat(QFile::encodeName(rootForm(root)).constData(), &st) != 0) {
                live->absent.append(rootForm(root));
            }
        }
    }
    return live;
}

// The kept state, taken afresh when something it was read from changed, or
// when `renew` says so.
// The environment is read with the rest: it changes only where the standard
// defaults are dropped with it (tests), which counts as a change.
std::shared_ptr<const Live> currentLive(bool renew = false)
{
    // Each thread keeps its own reference: no lock while nothing changed.
    thread_local std::shared_ptr<const Live> seen;
    if (!renew && seen && seen->generation == liveGeneration.load(std::memory_order_acquire))
        return seen;
    {
        std::lock_guard lock(liveLock);
        if (!renew && liveState && liveState->generation == liveGeneration.load()) {
            seen = liveState;
            return seen;
        }
    }
    UserDefaults &defaults = UserDefaults::standard();
    std::lock_guard lock(liveLock);
    observe(defaults);
    const quint64 generation = liveGeneration.load();
    liveState = takeLive(defaults, generation);
    seen = liveState;
    return seen;
}

// A path under an anchored root's name that resolves outside its anchor, or
// whose anchor now names another folder: the root changed on disk since the
// state was taken. The anchor found holding the path is reported.
bool doubtsAnchors(const Live &live, const QString &expanded, const QString &canonical, const KeptAnchor **holding)
{
    for (const KeptAnchor &kept : live.anchored) {
        if (!CanonicalPath::isWithin(expanded, kept.spelling))
            continue;
        if (!CanonicalPath::isWithin(canonical, kept.anchor) || !kept.confirmed())
            return true;
        *holding = &kept;
    }
    return false;
}

// What the kept state says of the selected roots a path lies under, looked
// at again on disk: a root refused for its lost anchor that is again the
// folder approved (renamed away and back), or a root that was missing and
// is there now (to be judged as it is). Either way the state is taken afresh.
bool rootsChangedUnder(const Live &live, const QString &expanded)
{
    for (const QString &root : live.absent) {
        struct stat st {};
        if (CanonicalPath::isWithin(expanded, root) && ::lstat(QFile::encodeName(root).constData(), &st) == 0)
            return true;
    }
    for (const QString &root : live.deny.unanchored) {
        if (CanonicalPath::isWithin(expanded, root) && ApprovedPath::anchor(root, UserDefaults::standard()))
            return true;
    }
    return false;
}

// The live deny test on an expanded and canonical path; the state it used.
std::shared_ptr<const Live> livePermits(const QString &expanded, const QString &canonical, bool &permitted,
                                        const KeptAnchor **holding)
{
    auto live = currentLive();
    if (doubtsAnchors(*live, expanded, canonical, holding) || rootsChangedUnder(*live, expanded)) {
        live = currentLive(true);
        *holding = nullptr;
        doubtsAnchors(*live, expanded, canonical, holding);
    }
    permitted = passes(live->deny, expanded, canonical, live->around);
    return live;
}

std::shared_ptr<const KeptRoots> keptAnchorsLocked(const Live &live, const QStringList &roots);

std::shared_ptr<const KeptRoots> keptAnchors(const std::shared_ptr<const Live> &live, const QStringList &roots)
{
    // The same roots asked again on this thread: no lock.
    // Holding the state keeps its address from being reused by a later one.
    thread_local std::shared_ptr<const Live> seenLive;
    thread_local QStringList seenRoots;
    thread_local std::shared_ptr<const KeptRoots> seenAnchors;
    if (seenLive == live && seenAnchors && roots.isSharedWith(seenRoots))
        return seenAnchors;
    const auto found = keptAnchorsLocked(*live, roots);
    seenLive = live;
    seenRoots = roots;
    seenAnchors = found;
    return found;
}

std::shared_ptr<const KeptRoots> keptAnchorsLocked(const Live &live, const QStringList &roots)
{
    std::lock_guard lock(live.anchorLock);
    if (live.lastAnchors && (roots.isSharedWith(live.lastRoots) || roots == live.lastRoots))
        return live.lastAnchors;
    auto out = std::make_shared<KeptRoots>();
    out->forms.reserve(roots.size());
    for (const QString &root : roots) {
        auto it = live.anchors.find(root);
        if (it == live.anchors.end())
            it = live.anchors.insert(root, keep(root, UserDefaults::standard()));
        if (*it)
            out->anchored.push_back(**it);
        out->forms.append(*it ? (*it)->spelling : rootForm(root));
    }
    live.lastRoots = roots;
    live.lastAnchors = out;
    return out;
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
    {
        std::lock_guard lock(m_lock);
        m_volumes = std::move(volumes);
    }
    ++liveGeneration; // what the live tests kept may lie on a drive that came or went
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
    const auto forms = resolvedForms(path);
    return forms && denyTest(forms->first, forms->second, broad, exclusions, surroundings(home),
                             MountLanding::of(forms->second));
}

namespace {

// The live deny test of one path, with what the containment test reuses.
struct LiveVerdict {
    QString expanded;
    QString canonical;
    std::shared_ptr<const Live> live;
    const KeptAnchor *holding = nullptr;
    bool permitted = false;
};

LiveVerdict liveVerdict(QString expanded, QString canonical)
{
    LiveVerdict v;
    v.expanded = std::move(expanded);
    v.canonical = std::move(canonical);
    v.live = livePermits(v.expanded, v.canonical, v.permitted, &v.holding);
    return v;
}

CheckedPath::Folder folderOf(const KeptAnchor &kept)
{
    return {kept.anchor, kept.identity.device, kept.identity.inode, kept.identity.born};
}

// The containment test on a permitted verdict: the approved folder that holds
// the path, or nothing.
std::optional<CheckedPath::Folder> holdingFolder(const LiveVerdict &v, const QStringList &roots)
{
    bool doubt = false;
    const auto keptRoots = keptAnchors(v.live, roots);
    for (const KeptAnchor &kept : keptRoots->anchored) {
        if (!CanonicalPath::isWithin(v.canonical, kept.anchor))
            continue;
        // The deny test just confirmed the same folder, else confirm it now.
        if ((v.holding && v.holding->anchor == kept.anchor && v.holding->identity == kept.identity) || kept.confirmed())
            return folderOf(kept);
        doubt = true;
        break;
    }
    // Under a root's name yet outside its kept anchor, or in an anchor that
    // changed: the roots are asked again.
    if (!doubt)
        doubt = std::any_of(keptRoots->forms.begin(), keptRoots->forms.end(),
                            [&](const QString &form) { return CanonicalPath::isWithin(v.expanded, form); });
    if (!doubt)
        return std::nullopt;
    // Who the folder is is taken from the very look that confirmed it: a
    // folder put under its name between a confirmation and a second look
    // would be held for it.
    const UserDefaults &defaults = UserDefaults::standard();
    for (const QString &root : roots) {
        FileIdentity confirmed;
        const auto anchor = ApprovedPath::anchor(root, defaults, &confirmed);
        if (!anchor || !CanonicalPath::isWithin(v.canonical, *anchor))
            continue;
        return CheckedPath::Folder{*anchor, confirmed.device, confirmed.inode, confirmed.birthTimeNs.value_or(0)};
    }
    return std::nullopt;
}

} // namespace

bool permits(const QString &path)
{
    // CheckedPath::permitted without keeping the value.
    auto forms = resolvedForms(path);
    return forms && liveVerdict(std::move(forms->first), std::move(forms->second)).permitted;
}

bool permits(const CheckedPath &path)
{
    return liveVerdict(path.spelling(), path.path()).permitted;
}

bool allows(const QString &path, const QStringList &roots)
{
    // CheckedPath::allowed without keeping the value: one canonicalisation
    // serves the deny test and the containment test.
    auto forms = resolvedForms(path);
    if (!forms)
        return false;
    const LiveVerdict v = liveVerdict(std::move(forms->first), std::move(forms->second));
    return v.permitted && holdingFolder(v, roots);
}

bool allows(const CheckedPath &path, const QStringList &roots)
{
    const LiveVerdict v = liveVerdict(path.spelling(), path.path());
    return v.permitted && holdingFolder(v, roots);
}

} // namespace quimo::FileAccessPolicy

// ---- the gate's constructors ---------------------------------------------------
// They live here because they are the live tests: the deny test of the
// moment and the kept anchors.

namespace quimo {

using FileAccessPolicy::LiveVerdict;

namespace {

// The folder a spelling names, judged as the gate judges a path: the held
// folder of a spelling that ends in a link.
bool folderPermitted(const QString &canonicalFolder)
{
    return FileAccessPolicy::liveVerdict(canonicalFolder, canonicalFolder).permitted;
}

QString spellingFolder(const QString &spelling)
{
    const qsizetype slash = spelling.lastIndexOf(QLatin1Char('/'));
    return FileAccessPolicy::withResolvedHome(slash <= 0 ? QStringLiteral("/") : spelling.left(slash));
}

} // namespace

std::optional<CheckedPath> CheckedPath::permitted(const QString &text)
{
    auto forms = FileAccessPolicy::resolvedForms(text);
    if (!forms)
        return std::nullopt;
    const LiveVerdict v = FileAccessPolicy::liveVerdict(std::move(forms->first), std::move(forms->second));
    if (!v.permitted)
        return std::nullopt;
    CheckedPath checked(v.expanded, v.canonical);
    checked.hold(spellingFolder(checked.m_spelling), folderPermitted);
    return checked;
}

std::optional<CheckedPath> CheckedPath::allowed(const QString &text, const QStringList &roots)
{
    // One canonicalisation serves the deny test and the containment test.
    auto forms = FileAccessPolicy::resolvedForms(text);
    if (!forms)
        return std::nullopt;
    return admitted(std::move(forms->first), std::move(forms->second), roots);
}

std::optional<CheckedPath> CheckedPath::allowedWhereItResolves(const QString &text, const QStringList &roots)
{
    auto forms = FileAccessPolicy::resolvedForms(text);
    if (!forms)
        return std::nullopt;
    return admitted(forms->second, forms->second, roots);
}

std::optional<CheckedPath> CheckedPath::admitted(QString spelling, QString canonical, const QStringList &roots)
{
    const LiveVerdict v = FileAccessPolicy::liveVerdict(std::move(spelling), std::move(canonical));
    if (!v.permitted)
        return std::nullopt;
    auto folder = FileAccessPolicy::holdingFolder(v, roots);
    if (!folder)
        return std::nullopt;
    CheckedPath checked(v.expanded, v.canonical);
    checked.m_folder = std::move(folder);
    checked.hold(spellingFolder(checked.m_spelling), folderPermitted);
    return checked;
}

} // namespace quimo

namespace quimo::FileAccessPolicy {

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
    // No default inbox here: a folder the user never approved would stand as
    // a selected root without an anchor, which refuses everything under it.
    return AccessSettings::pathList(defaults, AccessSettings::kApprovedFolders) +
           InboxList::stored(defaults).value_or(QStringList()) +
           QStringList{AccessSettings::kStashRoot};
}

Snapshot snapshot()
{
    const UserDefaults &defaults = UserDefaults::standard();
    Snapshot s = denyPart(defaults);
    for (const QString &anchor : anchorsOf(s.broad ? broadRoots() : selectedRoots(), defaults)) {
        if (s.permits(anchor))
            s.roots.append(anchor);
    }
    return s;
}

bool Snapshot::permits(const QString &path) const
{
    const auto forms = resolvedForms(path);
    return forms && passes(*this, forms->first, forms->second, surroundings(AppPaths::home()));
}

bool Snapshot::permits(const CheckedPath &path) const
{
    return passes(*this, path.spelling(), path.path(), surroundings(AppPaths::home()));
}

bool Snapshot::permitsCanonical(const QString &canonicalPath) const
{
    return passes(*this, canonicalPath, canonicalPath, surroundings(AppPaths::home()));
}

struct CanonicalTest::State {
    Snapshot snapshot;
    Surroundings around;
};

CanonicalTest::CanonicalTest(Snapshot snapshot)
    : m_state(std::make_unique<State>(State{std::move(snapshot), surroundings(AppPaths::home())}))
{
}

CanonicalTest::~CanonicalTest() = default;
CanonicalTest::CanonicalTest(CanonicalTest &&) noexcept = default;
CanonicalTest &CanonicalTest::operator=(CanonicalTest &&) noexcept = default;

bool CanonicalTest::permits(const QString &canonicalPath) const
{
    return passes(m_state->snapshot, canonicalPath, canonicalPath, m_state->around);
}

bool Snapshot::discoverableCanonical(const QString &canonicalPath) const
{
    if (!permitsCanonical(canonicalPath))
        return false;
    if (!broad)
        return true;
    for (const QStringView part : QStringView(canonicalPath).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (kDiscoveryJunk.contains(part.toString()))
            return false;
    }
    return true;
}

bool Snapshot::allows(const QString &path) const
{
    // One canonicalisation serves the deny test and the containment test.
    const auto checked = resolvedForms(path);
    return checked && passes(*this, checked->first, checked->second, surroundings(AppPaths::home()))
           && ApprovedPath::containsCanonical(checked->second, roots);
}

bool Snapshot::allows(const CheckedPath &path) const
{
    return permits(path) && ApprovedPath::containsCanonical(path.path(), roots);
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
    const auto forms = resolvedForms(path);
    return forms && volumeExclusionsAllow(forms->first, forms->second, items, identity);
}

// ---- guarded operations ------------------------------------------------------

namespace {

bool isDirectoryNoFollow(const QString &expanded)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(expanded).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct Walk {
    int count = 0;
    Clock::Duration deadline{};
    const Clock *clock = nullptr;
    bool refuseLinks = true;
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
            if (!walk.refuseLinks)
                continue; // never followed; it moves as a link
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

bool directoryWalkPermitsOpen(int fd, const QString &expanded, bool refuseLinks);

// A link inside refuses a folder only where links could reach a place the
// rules refuse: with broad access or exclusions. False when an exclusion
// lies inside the folder.
bool folderWalkRules(const QString &expanded, bool &refuseLinks)
{
    const UserDefaults &defaults = UserDefaults::standard();
    const std::vector<Exclusion> stored = storedExclusions(defaults);
    refuseLinks = AccessSettings::storedBool(defaults, AccessSettings::kBroadAccess) || !stored.empty();
    for (const QString &x : resolvedExclusions(stored, identityRegistry().volumes())) {
        if (CanonicalPath::isWithin(x, expanded, Match::Equivalent))
            return false;
    }
    return true;
}

// The walk of a folder that passed the deny test: every item passes the gate,
// no exclusion lies inside it, and links only where they cannot lead out.
bool directoryWalkPermits(const QString &expanded)
{
    // The walk runs in every access mode: the key-file and private-place
    // rules hold in all of them, and a folder must not carry a refused entry
    // out.
    bool refuseLinks = true;
    if (!folderWalkRules(expanded, refuseLinks))
        return false;
    return directoryWalkPermitsOpen(::open(QFile::encodeName(expanded).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                                    expanded, refuseLinks);
}

// The same walk of a folder already open (taken over, closed here): what is
// walked is what moves, whatever its path names meanwhile.
bool directoryWalkPermitsOpen(int fd, const QString &expanded, bool refuseLinks)
{
    if (fd < 0)
        return false;
    Walk walk;
    walk.refuseLinks = refuseLinks;
    walk.clock = &walkClockOrSystem();
    walk.deadline = walk.clock->now() + std::chrono::seconds(2);
    QString base = expanded;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return walkDirectory(fd, base == QLatin1String("/") ? QString() : base, walk);
}

// What moving a folder asks once both ends passed the deny test: the walk,
// and no landing at or above an excluded place.
std::expected<void, FileAccessError> folderRules(const QString &expandedSource, const QString &expandedDestination)
{
    if (!directoryWalkPermits(expandedSource))
        return std::unexpected(FileAccessError::readNoPermission());
    const QStringList excluded = resolvedExclusions(exclusions(), identityRegistry().volumes());
    for (const QString &x : excluded) {
        if (CanonicalPath::isWithin(x, expandedDestination, Match::Equivalent))
            return std::unexpected(FileAccessError::readNoPermission());
    }
    return {};
}

// A held folder entry that is a folder, opened through its held folder (-1
// when it is none).
int openHeldDirectory(const CheckedPath &path)
{
    return ::openat(path.heldFolder(), path.heldName().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// A folder entry held by the gate may move when its walk permits it, walked
// through the held folder (what is walked is what moves).
std::expected<void, FileAccessError> heldFolderRules(const CheckedPath &source, const QString &expandedDestination)
{
    bool refuseLinks = true;
    if (!folderWalkRules(source.spelling(), refuseLinks) ||
        !directoryWalkPermitsOpen(openHeldDirectory(source), source.spelling(), refuseLinks))
        return std::unexpected(FileAccessError::readNoPermission());
    for (const QString &x : resolvedExclusions(exclusions(), identityRegistry().volumes())) {
        if (CanonicalPath::isWithin(x, expandedDestination, Match::Equivalent))
            return std::unexpected(FileAccessError::readNoPermission());
    }
    return {};
}

bool heldIsDirectory(const CheckedPath &path)
{
    struct stat st {};
    return ::fstatat(path.heldFolder(), path.heldName().constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// A transfer between two paths the gate has just let through: the item the
// gate held is renamed between the folders it held, never found by its path
// again.
std::expected<void, FileAccessError> transfer(const CheckedPath &source, const CheckedPath &destination)
{
    if (source.heldFolder() < 0)
        return notHeld(source, QStringLiteral("open folder"));
    if (destination.heldFolder() < 0)
        return notHeld(destination, QStringLiteral("open folder"));
    // A source that cannot be read counts as no directory; the move itself
    // then reports the file system's error.
    if (auto same = source.sameEntry(); !same)
        return std::unexpected(FileAccessError::fromFileOp(same.error()));
    if (heldIsDirectory(source)) {
        if (auto allowed = heldFolderRules(source, destination.spelling()); !allowed)
            return allowed;
    }
    auto moved = FileOps::moveNoReplaceAt(source.heldFolder(), source.heldName(), destination.heldFolder(),
                                          destination.heldName());
    if (!moved)
        return std::unexpected(FileAccessError::fromFileOp(moved.error()));
    return {};
}

} // namespace

bool permitsDirectoryTransfer(const QString &path)
{
    const auto checked = CheckedPath::permitted(path);
    return checked && directoryWalkPermits(checked->spelling());
}

std::expected<void, FileAccessError> validateTransfer(const QString &source, const QString &destination)
{
    const auto from = CheckedPath::permitted(source);
    const auto to = from ? CheckedPath::permitted(destination) : std::nullopt;
    if (!from || !to)
        return std::unexpected(FileAccessError::readNoPermission());
    if (!isDirectoryNoFollow(from->spelling()))
        return {};
    return folderRules(from->spelling(), to->spelling());
}

std::expected<void, FileAccessError> validateFolderTransfer(const QString &source, const QString &destination)
{
    // A source that cannot be read counts as no directory; the move itself
    // then reports the file system's error.
    if (!isDirectoryNoFollow(source))
        return {};
    if (!permits(source))
        return std::unexpected(FileAccessError::readNoPermission());
    return folderRules(source, destination);
}

std::expected<void, FileAccessError> moveItem(const QString &source, const QString &destination)
{
    const auto from = CheckedPath::permitted(source);
    const auto to = from ? CheckedPath::permitted(destination) : std::nullopt;
    if (!from || !to)
        return std::unexpected(FileAccessError::readNoPermission());
    return transfer(*from, *to);
}

std::expected<void, FileAccessError> moveItem(const CheckedPath &source, const CheckedPath &destination)
{
    // Judged again against the settings of now, without resolving either again.
    if (!permits(source) || !permits(destination))
        return std::unexpected(FileAccessError::readNoPermission());
    return transfer(source, destination);
}

std::expected<void, FileAccessError> createDirectory(const QString &path, bool withIntermediateDirectories)
{
    // Judged once here for the refusal's own code; the maker judges every
    // folder it starts from again and makes the new ones through what the
    // gate held, never through the path.
    const auto checked = CheckedPath::permitted(path);
    if (!checked)
        return std::unexpected(FileAccessError::writeNoPermission());
    const auto made = FolderMaker::makeThrough(CanonicalPath::standardize(checked->spelling()), CheckedPath::permitted,
                                               withIntermediateDirectories);
    if (!made)
        return std::unexpected(FileAccessError::fromFileOp(made.error()));
    return {};
}

namespace {

// A private folder `name` inside the open folder `dir`, made 0700 when absent:
// refused unless it is a real folder of this user that no one else may write.
std::expected<FileOps::Descriptor, FileOpError> privateFolderAt(int dir, const char *name)
{
    if (::mkdirat(dir, name, 0700) != 0 && errno != EEXIST)
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("move to Trash: make the trash folder")));
    FileOps::Descriptor fd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0)
        return std::unexpected(FileOpError::fromErrno(errno, QStringLiteral("move to Trash: open the trash folder")));
    if (st.st_uid != ::getuid() || (st.st_mode & 022) != 0)
        return std::unexpected(FileOpError::fromErrno(EPERM, QStringLiteral("move to Trash: the trash folder is not private")));
    return fd;
}

// A trash as the freedesktop.org layout has it: its files and info folders,
// held open, where it lies, and how its records name an item.
struct TrashFolders {
    FileOps::Descriptor files;
    FileOps::Descriptor info;
    QString location;   // the trash folder's path, for the resulting path
    QString pathsFrom;  // empty: records hold absolute paths; else relative to this top folder
};

std::expected<TrashFolders, FileOpError> homeTrash()
{
    const QString trash = QFileInfo(AppPaths::dataDir()).path() + QStringLiteral("/Trash");
    auto files = AppPaths::openPrivateDir(trash + QStringLiteral("/files"));
    if (!files)
        return std::unexpected(files.error());
    FileOps::Descriptor filesDir(*files);
    auto info = AppPaths::openPrivateDir(trash + QStringLiteral("/info"));
    if (!info)
        return std::unexpected(info.error());
    return TrashFolders{std::move(filesDir), FileOps::Descriptor(*info), trash, QString()};
}

// The trash of the drive that holds `where` (canonical) on the device
// `device`: "$topdir/.Trash-$uid", made when absent.
std::expected<TrashFolders, FileOpError> driveTrash(const QString &where, dev_t device)
{
    const auto entries = Volumes::readMountInfo();
    const auto mount = entries ? Volumes::mountContaining(where, *entries) : std::nullopt;
    if (!mount)
        return std::unexpected(FileOpError::fromErrno(EXDEV, QStringLiteral("move to Trash: no trash on this drive")));
    auto top = FileOps::openDirectoryNoLinks(AT_FDCWD, mount->mountPoint);
    struct stat st {};
    if (!top || ::fstat(top->get(), &st) != 0 || st.st_dev != device)
        return std::unexpected(FileOpError::fromErrno(EXDEV, QStringLiteral("move to Trash: no trash on this drive")));
    const QByteArray name = ".Trash-" + QByteArray::number(::getuid());
    auto trash = privateFolderAt(top->get(), name.constData());
    if (!trash)
        return std::unexpected(trash.error());
    auto files = privateFolderAt(trash->get(), "files");
    if (!files)
        return std::unexpected(files.error());
    auto info = privateFolderAt(trash->get(), "info");
    if (!info)
        return std::unexpected(info.error());
    const QString topPath = mount->mountPoint;
    return TrashFolders{std::move(*files), std::move(*info),
                        (topPath == QLatin1String("/") ? QString() : topPath) + QLatin1Char('/') + QString::fromLatin1(name),
                        topPath};
}

// Moves the entry the gate held to the Trash, on descriptors, as the
// freedesktop.org trash is laid out: the record (.trashinfo) made first (its
// name claims the slot) and synced, then the item renamed beside it without
// replacing anything. The home trash takes what lies on its file system,
// the drive's own trash anything else; nothing is ever copied.
std::expected<void, FileAccessError> trashHeld(const CheckedPath &checked, QString *resultingPath)
{
    const int parent = checked.heldFolder();
    const QByteArray &name = checked.heldName();
    if (auto same = checked.sameEntry(); !same)
        return std::unexpected(FileAccessError::fromFileOp(same.error()));
    struct stat st {};
    if (::fstatat(parent, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return systemError(QStringLiteral("move to Trash"));
    if (S_ISDIR(st.st_mode)) {
        bool refuseLinks = true;
        if (!folderWalkRules(checked.spelling(), refuseLinks) ||
            !directoryWalkPermitsOpen(openHeldDirectory(checked), checked.spelling(), refuseLinks))
            return std::unexpected(FileAccessError::readNoPermission());
    }
    const QString folderPath = checked.heldFolderPath();
    if (folderPath.isEmpty())
        return std::unexpected(FileAccessError{FileAccessError::Kind::FileSystem, EINVAL, QStringLiteral("move to Trash: not a full path")});
    const QString itemPath = (folderPath == QLatin1String("/") ? QString() : folderPath) + QLatin1Char('/') + FileName::decode(name);

    auto trash = homeTrash();
    struct stat there {};
    if (trash && (::fstat(trash->files.get(), &there) != 0 || there.st_dev != st.st_dev))
        trash = driveTrash(folderPath, st.st_dev);
    if (!trash)
        return std::unexpected(FileAccessError::fromFileOp(trash.error()));

    QByteArray recorded = FileName::encode(itemPath);
    if (!trash->pathsFrom.isEmpty()) {
        const QByteArray top = FileName::encode(trash->pathsFrom);
        recorded = recorded.mid(top == "/" ? 1 : top.size() + 1);
    }
    const QByteArray record = "[Trash Info]\nPath=" + recorded.toPercentEncoding("/") + "\nDeletionDate=" +
                              QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddThh:mm:ss")).toLatin1() + "\n";
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const QByteArray slot = attempt == 0 ? name : name + '.' + QByteArray::number(attempt);
        const QByteArray infoName = slot + ".trashinfo";
        FileOps::Descriptor claim(::openat(trash->info.get(), infoName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!claim.valid()) {
            if (errno == EEXIST)
                continue;
            return systemError(QStringLiteral("move to Trash"));
        }
        if (::write(claim.get(), record.constData(), size_t(record.size())) != record.size() || ::fsync(claim.get()) != 0) {
            const int code = errno ? errno : EIO;
            ::unlinkat(trash->info.get(), infoName.constData(), 0);
            errno = code;
            return systemError(QStringLiteral("move to Trash"));
        }
        // The slot's name is free in files/ too unless a stray item sits there.
        auto moved = FileOps::renameNoReplaceAt(parent, name, trash->files.get(), slot);
        if (!moved) {
            ::unlinkat(trash->info.get(), infoName.constData(), 0);
            if (moved.error().code == EEXIST)
                continue;
            return std::unexpected(FileAccessError::fromFileOp(moved.error()));
        }
        if (resultingPath)
            *resultingPath = trash->location + QStringLiteral("/files/") + FileName::decode(slot);
        return {};
    }
    errno = EEXIST;
    return systemError(QStringLiteral("move to Trash"));
}

} // namespace

std::expected<void, FileAccessError> trashItem(const QString &path, QString *resultingPath)
{
    const auto checked = CheckedPath::permitted(path);
    if (!checked)
        return std::unexpected(FileAccessError::readNoPermission());
    return trashItem(*checked, resultingPath);
}

std::expected<void, FileAccessError> trashItem(const CheckedPath &checked, QString *resultingPath)
{
    // Judged again against the settings of now, without resolving it again.
    if (!permits(checked))
        return std::unexpected(FileAccessError::readNoPermission());
    if (checked.heldFolder() < 0)
        return notHeld(checked, QStringLiteral("open folder"));
    // A file trashed through us leaves none of its drag copies behind.
    const auto mark = DragCopyCache::markOf(checked.spelling());
    auto trashed = trashHeld(checked, resultingPath);
    if (trashed)
        DragCopyCache::discardSharedCopiesOf(mark);
    return trashed;
}

std::unexpected<FileAccessError> notHeld(const CheckedPath &path, const QString &what)
{
    if (path.heldRefused())
        return std::unexpected(FileAccessError::readNoPermission());
    return std::unexpected(FileAccessError::fromFileOp(FileOpError::fromErrno(path.heldError(), what)));
}

void setClockForTesting(const Clock *clock)
{
    walkClock.store(clock);
}

} // namespace quimo::FileAccessPolicy
