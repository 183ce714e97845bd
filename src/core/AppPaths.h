#pragma once

#include "FileOps.h"

#include <QString>

#include <expected>

namespace quimo::AppPaths {

// $HOME (falls back to the password database when unset).
QString home();

// $XDG_DATA_HOME/Quimo (default ~/.local/share/Quimo): everything the application
// keeps lives under it. Not created here; callers make what they need.
QString dataDir();

// $XDG_CONFIG_HOME/Quimo (default ~/.config/Quimo): the user defaults file.
QString configDir();

// The private folder of the lock file and the file-manager hand-off, made when
// absent: $XDG_RUNTIME_DIR/quimo, or <dataDir>/Runtime when the session has no
// runtime folder or that folder is not private (see openPrivateDir). A folder in
// /tmp would not do: any local user could make it first.
std::expected<QString, FileOpError> runtimeDir();

// Opens the folder, making it (and missing parents) with mode 0700 when absent;
// a parent that is a link to a folder (a home on another disk) is followed.
// Refused unless the folder itself is a real folder, not a link, owned by this user, that
// neither group nor others may write; its mode is then tightened to 0700.
// Gives the open descriptor (O_DIRECTORY), which the caller closes.
std::expected<int, FileOpError> openPrivateDir(const QString &path);

// "~" or "~/..." becomes $HOME or $HOME/...; anything else is returned unchanged.
QString expandTilde(const QString &path);

// The reverse: a path inside $HOME becomes "~/..." ($HOME itself becomes "~").
QString abbreviateWithTilde(const QString &path);

// Creates the folder (and parents) with the given mode for every level it
// creates, and tightens an existing final folder to that mode. A level that is
// a link to a folder is followed and left as it is. False on failure.
bool ensureDir(const QString &path, unsigned mode = 0700);

} // namespace quimo::AppPaths
