#include "TempHome.h"

#include "core/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QCoreApplication>
#include <QThreadPool>

#include <optional>

#include <ftw.h>
#include <unistd.h>

namespace quimo::test {
namespace {

// Removes one entry of the tree, by the bytes the file system holds: a name
// that is not UTF-8 cannot be spelt back from a QString, so a removal through
// Qt leaves it, its folders and the whole temporary home behind.
int removeEntry(const char *path, const struct stat *, int type, struct FTW *)
{
    // An entry that stays is left for QTemporaryDir's own removal: the walk goes on.
    type == FTW_DP ? ::rmdir(path) : ::unlink(path);
    return 0;
}

const char *const kVariables[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                  "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};

} // namespace

TempHome::TempHome()
{
    for (const char *name : kVariables)
        m_saved[name] = qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt;

    const QString root = m_dir.path();
    QDir().mkpath(root + QStringLiteral("/home/.local/share"));
    QDir().mkpath(root + QStringLiteral("/home/.config"));
    QDir().mkpath(root + QStringLiteral("/home/.cache"));
    QDir().mkpath(root + QStringLiteral("/home/.local/state"));
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    qputenv("HOME", QFile::encodeName(root + QStringLiteral("/home")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(root + QStringLiteral("/home/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root + QStringLiteral("/home/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root + QStringLiteral("/home/.cache")));
    qputenv("XDG_STATE_HOME", QFile::encodeName(root + QStringLiteral("/home/.local/state")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(root + QStringLiteral("/runtime")));
    UserDefaults::resetStandard();
}

TempHome::~TempHome()
{
    // Work a test started on a pool may still read this home's settings:
    // let it end before they go, or it locks a freed object and the test
    // program hangs at exit, or reads one and crashes. The pools are Qt's
    // own and those of the application object (the answer views' reads).
    // A home kept in a static outlives the application object and its pools:
    // then nothing of them is left to wait for.
    if (QCoreApplication *application = QCoreApplication::instance()) {
        if (QThreadPool *pool = QThreadPool::globalInstance())
            pool->waitForDone(30000);
        for (QThreadPool *pool : application->findChildren<QThreadPool *>(Qt::FindDirectChildrenOnly))
            pool->waitForDone(30000);
    }
    UserDefaults::resetStandard();
    for (const auto &[name, value] : m_saved) {
        if (value)
            qputenv(name.constData(), *value);
        else
            qunsetenv(name.constData());
    }
    ::nftw(QFile::encodeName(m_dir.path()).constData(), removeEntry, 32, FTW_DEPTH | FTW_PHYS);
}

QString TempHome::home() const
{
    return m_dir.path() + QStringLiteral("/home");
}

QString TempHome::writeFile(const QString &relativePath, const QByteArray &contents) const
{
    const QString path = home() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(contents);
    return path;
}

} // namespace quimo::test
