#pragma once

#include "Log.h"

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

// The table of functions that the module's entry `symbol` returns, when the
// module loads and its table is of `version`. Otherwise null, and the log
// says so under `component`, with `message`'s %1 telling why.
template <typename Api>
const Api *api(const QString &fileName, const QString &buildPath, const char *symbol, int version,
               const QString &component, const QString &message)
{
    QString failure;
    using Entry = const Api *(*)();
    const auto start = reinterpret_cast<Entry>(entry(fileName, buildPath, symbol, &failure));
    const Api *table = start ? start() : nullptr;
    if (table && table->version == version)
        return table;
    if (start)
        failure = QStringLiteral("%1: not a module of this version").arg(fileName);
    Log::error(component, message.arg(failure));
    return nullptr;
}

} // namespace quimo::LoadableModule
