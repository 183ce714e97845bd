#pragma once

#include <QString>
#include <QStringList>

namespace quimo {

struct MountEntry;

// Where a path really lands. A bind mount shows a folder of a file system
// under a second name: text tests on the second name (a folder the user
// approved, say) would let it open the folder it shows (a private or
// system folder). The kernel says what each mount shows (the mount table's
// root field) and which mount a path lies on; this turns a path on such a
// mount into the path of the same file under the first mount that showed
// it, where the access rules can judge it.
//
// The mount table is read once and read again only after the kernel marks it
// changed; a path is looked up on disk only when it lies below a mount that
// shows something shown elsewhere. Callable from any thread.
namespace MountLanding {

struct Landing {
    enum class Kind {
        Own,       // on a mount that is the first to show its folder: judge the path as it is
        Elsewhere, // on a mount that shows what an earlier mount shows: judge `source`
        Unknown,   // on such a mount, yet the table does not say where: refuse
    };
    Kind kind = Kind::Own;
    QString source;
    // The folders of this machine the path's file system shows, whatever
    // its kind: an overlay's layers, a FUSE program's source folder. What
    // such a mount shows is theirs, so the path is refused when any of them
    // is.
    QStringList shows;
    QString mountPoint; // of the mount that shows them
};

// The landing of an absolute canonical path (its existing part decides).
Landing of(const QString &canonicalPath);

// The folders a mount's own file system shows, as named in the table: an
// overlay's lower, upper and work folders, or the source of any other mount
// when it is an absolute path to a folder (a missing one too, for FUSE,
// whose programs name the folder they show there). Nothing for a drive (a
// device source), a mount of another machine or a file system of its own.
QStringList foldersShownBy(const MountEntry &entry);

} // namespace MountLanding
} // namespace quimo
