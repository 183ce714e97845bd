#pragma once

#include <QString>

namespace quimo {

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
};

// The landing of an absolute canonical path (its existing part decides).
Landing of(const QString &canonicalPath);

} // namespace MountLanding
} // namespace quimo
