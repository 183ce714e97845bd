/*
 * Finds a module file, opens it and returns the address of one symbol. The installed location is
 * tried before the build tree. Load and lookup errors are collected and handed back only when no
 * candidate works, while a missing file is passed over.
 */
#include "LoadableModule.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <dlfcn.h>

namespace quimo::LoadableModule {

void *entry(const QString &fileName, const QString &buildPath, const char *symbol, QString *failure)
{
    QStringList candidates;
    const QString programDir = QCoreApplication::applicationDirPath();
    candidates << programDir + QStringLiteral("/../" QUIMO_INSTALL_LIBDIR "/quimo/") + fileName;
    const QString buildDir = QStringLiteral(QUIMO_BUILD_DIR);
    // The added slash keeps a sibling such as /src/build2 from matching /src/build.
    if (!programDir.isEmpty() && programDir.startsWith(buildDir + QLatin1Char('/')))
        candidates << buildPath;

    QStringList failures;
    for (const QString &path : candidates) {
        if (!QFile::exists(path))
            continue;
        void *module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            failures << QString::fromLocal8Bit(::dlerror());
            continue;
        }
        if (void *found = ::dlsym(module, symbol))
            return found;
        failures << QStringLiteral("%1: no %2").arg(path, QString::fromLatin1(symbol));
        ::dlclose(module);
    }
    if (failure)
        *failure = failures.isEmpty() ? QStringLiteral("module not found") : failures.join(QStringLiteral("; "));
    return nullptr;
}

} // namespace quimo::LoadableModule
