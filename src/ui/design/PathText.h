#pragma once

#include <QString>

// How the screens name a file or folder from its path text alone (nothing is
// looked up on disk).
namespace quimo::PathText {

// The last component; trailing slashes name the folder before them, and the
// root is "/".
QString lastComponent(const QString &path);
// The path without its last component, written in full: "/" for an item at
// the root, empty for a bare name.
QString parentPath(const QString &path);

} // namespace quimo::PathText
