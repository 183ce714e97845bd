#pragma once

#include "CheckedPath.h"
#include "FileAccessError.h"

#include "core/Json.h"
#include "store/FileAccessExclusion.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace quimo {

class Clock;

// The one place that decides whether Quimo may touch a path.
//
// Two tests: the deny test `permits` (may the path be touched at all?) and the
// allow test `allows` (is it permitted and inside a still-anchored root?). Two
// modes: the approved folders (default) and the whole computer with connected
// drives ("quimo.fileAccess.macAndDrives"), where fixed tables of protected
// places apply. Key files, the system's places (/etc, /usr, /var, /proc,
// ..., other users' homes) and the private places of the home folder (its
// dot-folders and dot-files, autostart and systemd user folders, our own data
// folder) are refused in both modes, for reading, listing and moving alike.
//
// The live tests keep what they read from the settings, the drive lists and
// the approved folders' anchors, and take it afresh when a setting changes
// and when the drive lists are replaced (the mount watcher); the anchor that
// holds a path is confirmed on disk at every call (a path under a root's name
// that resolves outside its anchor, or an anchor that now names another
// folder, makes them take it afresh at once). Code that tests many paths may
// still take a Snapshot; both answer through the same deny test. Callable
// from any thread.
namespace FileAccessPolicy {

// A place the user excluded (stored by the settings object, interpreted here).
using Exclusion = FileAccessExclusion;
// The identity lists show it by: the volume ID (or nothing), ":", then the
// relative path when there is one, else the path.
QString exclusionID(const Exclusion &exclusion);

struct Volume {
    QString path;              // mount path
    std::optional<QString> id; // file-system UUID
    ordered_json toJson() const;
    bool operator==(const Volume &) const = default;
};

// A list of volumes replaced whole by the file-access service, read by copy.
class Registry
{
public:
    std::vector<Volume> volumes() const;
    void replace(std::vector<Volume> volumes);

private:
    mutable std::mutex m_lock;
    std::vector<Volume> m_volumes;
};

// The connected drives (roots of the whole-computer mode).
Registry &registry();
// Every removable drive with a UUID (where volume-bound exclusions lie now).
Registry &identityRegistry();

// The policy at one moment.
struct Snapshot {
    bool broad = false;
    QStringList excluded;                  // resolved exclusion paths
    QStringList roots;                     // anchors of the effective roots
    std::vector<Exclusion> volumeExclusions; // the stored exclusions
    QStringList unanchored; // folder mode: the selected roots (normalised, "~" expanded) that lost their anchor
    QStringList reach;      // whole-computer mode: the home folder and every connected drive, canonical

    // The deny test, the same as the live one on the settings of the moment.
    bool permits(const QString &path) const;
    bool allows(const QString &path) const;
    // The same on a path the gate already let through: nothing is resolved again.
    bool permits(const CheckedPath &path) const;
    bool allows(const CheckedPath &path) const;
    // The deny test of a path already known to be canonical (met by a walk
    // that started at a canonical folder and never followed a link), and
    // the same with the whole-computer mode's dependency-folder rule: no
    // resolution is repeated for every entry of a walk.
    bool permitsCanonical(const QString &canonicalPath) const;
    bool discoverableCanonical(const QString &canonicalPath) const;
    bool operator==(const Snapshot &) const = default;
};

// A snapshot's deny test for the many canonical paths of one walk: what the
// test reads besides the settings (the home folder's forms and the private
// places, from the environment) is read once, when it is made, instead of
// for every path. The same answers as `Snapshot::permitsCanonical`.
class CanonicalTest
{
public:
    explicit CanonicalTest(Snapshot snapshot);
    ~CanonicalTest();
    CanonicalTest(CanonicalTest &&) noexcept;
    CanonicalTest &operator=(CanonicalTest &&) noexcept;
    bool permits(const QString &canonicalPath) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// A path ("~" expanded) with the home folder, where it is reached through a
// symbolic link (/home -> /data/home), written as where it lands: every road
// takes the linked home as the home, as the gate does. Other links stay.
QString withResolvedHome(const QString &expanded);

// The deny test on explicitly given settings.
bool permits(const QString &path, bool broad, const QStringList &exclusions, const QString &home);
// The application-wide deny test with the current settings (CheckedPath::permitted).
bool permits(const QString &path);
// Permitted and inside one of the given roots that are still anchored (CheckedPath::allowed).
bool allows(const QString &path, const QStringList &roots);
// The live tests again on a checked path, against the settings of now,
// without resolving it again.
bool permits(const CheckedPath &path);
bool allows(const CheckedPath &path, const QStringList &roots);
// Permitted and, in the whole-computer mode, not in a dependency, build or cache folder.
bool discoverable(const QString &path);
// The anchors of the given roots (of broadRoots() in the whole-computer mode)
// that still pass the deny test, in order.
QStringList roots(const QStringList &replacing);
// The home folder and every connected drive, each kept when permitted.
QStringList broadRoots();
// Approved folders, inbox folders and "~/Stash", as stored.
QStringList selectedRoots();
Snapshot snapshot();

// The stored exclusions (empty when absent or unreadable).
std::vector<Exclusion> exclusions();
// A new exclusion for the path, bound to its removable drive when it has one.
Exclusion exclusion(const QString &path);
// The sorted, de-duplicated paths those exclusions cover now.
QStringList resolvedExclusions(const std::vector<Exclusion> &exclusions, const std::vector<Volume> &volumes);

using IdentityFunction = std::function<std::optional<Volume>(const QString &mountPath)>;
// The drive mounted exactly at the mount path, with its UUID, or nothing.
std::optional<Volume> mountedIdentity(const QString &mountPath);
// False when the path lies on a removable drive that cannot be identified while
// drive-bound exclusions exist, or inside a drive-bound exclusion of its drive.
bool permitsVolumeExclusions(const QString &path, const std::vector<Exclusion> &items,
                             const IdentityFunction &identity = mountedIdentity);

// Guarded operations. Refusals are FileAccessError 257 (moves, trash) or 513
// (folder creation), decided before anything is touched; file-system errors
// are passed on.
std::expected<void, FileAccessError> validateTransfer(const QString &source, const QString &destination);
// What a transfer asks beyond both ends being permitted (a caller that has
// just checked them asks only this, with the paths it checked: "~" already
// expanded): a folder may move only as its rules allow.
std::expected<void, FileAccessError> validateFolderTransfer(const QString &source, const QString &destination);
// Never replaces an existing destination.
std::expected<void, FileAccessError> moveItem(const QString &source, const QString &destination);
// The same between two checked paths, judged again against the settings of
// now without resolving either again.
std::expected<void, FileAccessError> moveItem(const CheckedPath &source, const CheckedPath &destination);
std::expected<void, FileAccessError> createDirectory(const QString &path, bool withIntermediateDirectories);
// Moves the item to the user's Trash; `resultingPath` receives where it went.
std::expected<void, FileAccessError> trashItem(const QString &path, QString *resultingPath = nullptr);
// The same for a checked path: the entry the gate held goes, never what its
// path names by now.
std::expected<void, FileAccessError> trashItem(const CheckedPath &path, QString *resultingPath = nullptr);
// Why a checked path holds nothing to act on (heldFolder() < 0): a link or
// another folder on the way is the gate's refusal, a missing folder the file
// system's error, named by `what` failed.
std::unexpected<FileAccessError> notHeld(const CheckedPath &path, const QString &what);
// Whether a whole directory may be moved or trashed: every item passes the
// gate, no exclusion lies inside it, no symbolic link, at most 20,000 items,
// walked within 2 seconds.
bool permitsDirectoryTransfer(const QString &path);

inline constexpr int kDirectoryWalkLimit = 20000;
// The walk's deadline is measured on this clock (null: the system clock).
void setClockForTesting(const Clock *clock);

} // namespace FileAccessPolicy
} // namespace quimo
