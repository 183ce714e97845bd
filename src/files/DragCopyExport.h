#pragma once

#include <QStringList>

namespace quimo::DragCopyExport {

// The places that no drag copy is ever taken from or handed out of: the
// vault, the application's own program, our data folder with the drag-copy
// cache in it, the private places of the home folder (key and credential
// folders, settings, caches, local data, login programs, shell start-up
// files), and the system's own folders. A system folder that holds the home
// folder (/var/home on some systems) is left out, so that the home folder
// itself stays usable; the places inside the home folder are still listed.
QStringList forbiddenRoots();

} // namespace quimo::DragCopyExport
