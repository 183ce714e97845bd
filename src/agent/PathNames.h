#pragma once

#include <QString>

namespace quimo::agent {

// The names the agents write about a path, read from the text alone (the
// file may be gone or not yet there). A trailing "/" is not a component.

// The last component: "b.pdf" of "/a/b.pdf".
QString lastComponent(const QString &path);
// The folder holding the path: "/" for a top-level entry, empty for a bare name.
QString parentOf(const QString &path);

} // namespace quimo::agent
