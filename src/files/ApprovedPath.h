#pragma once

#include "core/FileOps.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo {

class UserDefaults;

// The anchor of an approved folder: its canonical path when the user approved
// it, and who the folder was (file system, inode, birth time). A root that now
// resolves elsewhere, or is another folder under the same name, has no anchor
// and silently stops counting as approved.
namespace ApprovedPath {

// The root's anchor when it is still anchored, else nothing. `confirmed`
// (when given) receives who the folder was at the one look that confirmed
// it: a folder put under its name a moment later is not taken for it.
std::optional<QString> anchor(const QString &root, const UserDefaults &defaults, FileIdentity *confirmed = nullptr);

// True when the path's canonical form equals one of the anchors or lies below
// it. Anchors are used as given; comparison is byte for byte.
bool contains(const QString &path, const QStringList &anchors);
// The same for a path that is already canonical.
bool containsCanonical(const QString &canonical, const QStringList &anchors);

// Records the anchor (and the folder's identity) of a folder the user just
// approved, under its normalised and its canonical spelling.
void recordGrant(const QString &path, UserDefaults &defaults);

// An inbox folder made again at its path (a browser makes a missing download
// folder and saves into it at once) keeps the approval recorded for that very
// path: the user named the path as an inbox. Only a real folder of this user,
// at a path that resolves to itself (the grant was not made through a link);
// a link or another user's folder stays unapproved. True when the approval
// now covers the new folder.
bool followRemadeInbox(const QString &path, UserDefaults &defaults);

// The normalised form of a root: "~" expanded, absolute, standardised, no
// link resolution. Nothing for a relative path or one with "..".
std::optional<QString> spelling(const QString &path);

// The home folder `home` as it resolves, every link followed (itself when
// it does not resolve). The last answer is kept: the home rarely changes.
QString resolvedHome(const QString &home);

// A path ("~" expanded) with the home folder, where it is reached through a
// symbolic link (/home -> /data/home), written as where it lands; other links
// stay. Every road takes the linked home as the home: an anchor recorded
// under either spelling of a folder in the home is found from the other.
QString withResolvedHome(const QString &expanded);

// "quimo.fileAccess.anchor." + lower-case hex SHA-256 of the form.
QString key(const QString &form);
// Where the identity of the anchored folder is kept beside it.
QString identityKey(const QString &form);

} // namespace ApprovedPath
} // namespace quimo
