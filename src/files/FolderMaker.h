#pragma once

#include "core/FileOps.h"

#include <QString>
#include <QStringList>

#include <expected>

namespace quimo {

// Makes folders below the approved folders without ever following a link.
// Checking a path and then handing it to something that resolves it again
// (a child program, mkdir(2) on the whole text) lets a folder swapped for a
// link meanwhile send the new folder anywhere; here the approved root is
// opened once, every folder below it is opened from the one before with
// O_NOFOLLOW, and the new folder is made with mkdirat in the last one.
namespace FolderMaker {

struct Made {
    QString path;  // the folder, through the canonical form of its root
    bool created;  // false: it was there already (only with `withParents`)
};

// `path` ("~" expanded, absolute, no "..") must lie below one of `roots`
// (each taken in its canonical form or as written); the folder it names
// must pass the access policy's allow test. Without `withParents` the parent
// must exist and the folder must not (EEXIST); with it, missing folders on
// the way are made and an existing folder is success. A link anywhere below
// the root fails (ELOOP / ENOTDIR); a refusal is EACCES.
std::expected<Made, FileOpError> make(const QString &path, const QStringList &roots, bool withParents);

} // namespace FolderMaker
} // namespace quimo
