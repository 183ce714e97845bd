#pragma once

#include <QString>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace quimo::ProjectNesting {

// The one project whose root clashes with a chosen folder.
struct Conflict {
    QString conflictingProject; // the clashing project's name
    bool pathIsInside = false;  // true: the folder is that root or inside it; false: it contains that root

    // The sentence shown to the user (and carried by DataStoreError::nestedProject).
    QString message() const;
    bool operator==(const Conflict &) const = default;
};

struct Root {
    QString name;
    QString rootPath;
    QUuid id; // null when the caller does not know it
};

// A path with a leading "~" expanded, then standardised ("//", "." and a
// trailing "/" removed, ".." resolved). Letter case and symbolic links are left
// as they are.
QString normalized(const QString &path);

// The first root (in the given order, skipping those named exactly
// `excludingName`) that equals the path, contains it or lies inside it. The
// tests are plain comparisons of normalised paths, always with a "/" after the
// shorter one, so a folder Work2 beside a root Work is no clash. With
// `resolve`, both sides are compared in the form it gives (the canonical
// one: a link to a project's root is that root). Touches no store; callable
// from any thread.
std::optional<Conflict> conflict(const QString &path, const std::vector<Root> &roots,
                                 const std::optional<QString> &excludingName = std::nullopt,
                                 const std::function<QString(const QString &)> &resolve = {});
// The same, skipping only the root of the project with that id: a project
// moving its own folder must not clash with itself, yet still clashes with
// another project that happens to carry the same name.
std::optional<Conflict> conflictExcludingId(const QString &path, const std::vector<Root> &roots, const QUuid &excludingId,
                                            const std::function<QString(const QString &)> &resolve = {});

// True when `path` lies strictly inside `folder` (both already normalised).
bool isInside(const QString &path, const QString &folder);

} // namespace quimo::ProjectNesting
