#pragma once

#include "CheckedPath.h"

#include "core/FileOps.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>

namespace quimo {

// Makes folders without ever following a link or looking a path up again
// after the gate judged it. Checking a path and then handing it to something
// that resolves it again (a child program, mkdir(2) on the whole text) lets a
// folder swapped for a link, or an approved folder swapped for another,
// meanwhile send the new folder anywhere; here the nearest existing folder is
// held by the gate (opened from its approved folder, whose identity must
// still be the one approved, one component at a time with no link followed),
// every missing folder below it is made with mkdirat in the one before and
// opened from it with O_NOFOLLOW.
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

// The gate a walk asks of the folder to make and of the existing folder it
// starts from: CheckedPath::allowed with the caller's roots, or the deny
// test alone (CheckedPath::permitted).
using Gate = std::function<std::optional<CheckedPath>(const QString &)>;

// The same made through `gate`: `path` is absolute, standard and without
// "..". A refusal of the gate is EACCES.
std::expected<Made, FileOpError> makeThrough(const QString &path, const Gate &gate, bool withParents);

} // namespace FolderMaker
} // namespace quimo
