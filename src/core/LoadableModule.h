#pragma once

#include <QString>

// Loads a module of Quimo's own with dlopen, the first time something needs
// it: libraries that only a few features use (document readers, the Secret
// Service, audio) stay off the application's start-up that way.
namespace quimo::LoadableModule {

// The entry `symbol` of the module file `fileName`, found beside an installed
// program (in lib/quimo) or, for a program that runs from the build tree (and
// only then, so that an installed program never loads from a build folder),
// at `buildPath`. Null when it cannot be loaded, with `failure` saying why.
// The module stays loaded for the life of the process.
void *entry(const QString &fileName, const QString &buildPath, const char *symbol, QString *failure);

} // namespace quimo::LoadableModule
