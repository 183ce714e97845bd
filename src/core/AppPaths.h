#pragma once

#include <QString>

namespace quimo::AppPaths {

// $HOME (falls back to the password database when unset).
QString home();

// $XDG_DATA_HOME/Quimo (default ~/.local/share/Quimo): everything the application
// keeps lives under it. Not created here; callers make what they need.
QString dataDir();

// $XDG_CONFIG_HOME/Quimo (default ~/.config/Quimo): the user defaults file.
QString configDir();

// $XDG_RUNTIME_DIR/quimo: the lock file and the file-manager hand-off. Falls back
// to a per-user folder under /tmp when the session has no runtime folder.
QString runtimeDir();

// "~" or "~/..." becomes $HOME or $HOME/...; anything else is returned unchanged.
QString expandTilde(const QString &path);

// The reverse: a path inside $HOME becomes "~/..." ($HOME itself becomes "~").
QString abbreviateWithTilde(const QString &path);

// Creates the folder (and parents) with the given mode for every level it
// creates, and tightens an existing final folder to that mode. False on failure.
bool ensureDir(const QString &path, unsigned mode = 0700);

} // namespace quimo::AppPaths
