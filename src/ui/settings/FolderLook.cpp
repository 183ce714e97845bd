/*
 * Looks at folders on disk and hands the results to the window without making it wait.
 * FolderLook::of does the blocking calls for one path; FolderLookReader runs it over a whole list
 * on a worker and replaces its looks in one go. Each read() takes a new generation number, which
 * decides whose result is kept and when settled() is done.
 */
#include "FolderLook.h"

#include "core/Async.h"
#include "platform/Volumes.h"
#include "store/SettingsManager.h"

#include <QFile>

#include <QCoro/QCoroSignal>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

FolderLook FolderLook::of(const QString &storedPath)
{
    FolderLook look;
    const QString path = SettingsManager::onDisk(storedPath);
    look.removable = !Volumes::removableRootOf(path).isEmpty();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        struct stat st {};
        // O_DIRECTORY makes a plain file fail with ENOTDIR, hence Missing. After another error,
        // such as EACCES, stat decides: a folder that is there but closed to us is Unreadable.
        look.state = (errno == ENOENT || errno == ENOTDIR || ::stat(QFile::encodeName(path).constData(), &st) != 0
                      || !S_ISDIR(st.st_mode))
                         ? State::Missing
                         : State::Unreadable;
        return look;
    }
    // Readable means listable: a folder that opens but cannot be read
    // (no read permission) is said to be so.
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        look.state = State::Unreadable;
        return look;
    }
    // readdir returns null both at the end and on error; only errno tells them apart, so it is
    // cleared first and an empty folder stays Present.
    errno = 0;
    if (!::readdir(dir) && errno != 0)
        look.state = State::Unreadable;
    ::closedir(dir);
    return look;
}

QString FolderLook::countText(std::optional<int> subfolders)
{
    if (!subfolders)
        return QStringLiteral("· … subfolders");
    return QStringLiteral("· %1 subfolder%2").arg(*subfolders).arg(*subfolders == 1 ? QString() : QStringLiteral("s"));
}

FolderLookReader::~FolderLookReader()
{
    *m_alive = false;
}

void FolderLookReader::read(const QStringList &paths)
{
    run(++m_generation, paths);
}

QCoro::Task<void> FolderLookReader::run(quint64 generation, QStringList paths)
{
    const std::shared_ptr<bool> alive = m_alive;
    auto reading = runOnWorker([paths] {
        QHash<QString, FolderLook> looks;
        for (const QString &path : paths)
            looks.insert(path, FolderLook::of(path));
        return looks;
    });
    QHash<QString, FolderLook> looks = co_await reading;
    // The flag is tested first, because m_generation is gone with the reader. If readings 1 and 2
    // are under way, 1 is dropped whenever it ends.
    if (!*alive || generation != m_generation)
        co_return;
    m_looks = std::move(looks);
    m_shown = generation;
    emit updated();
}

QCoro::Task<void> FolderLookReader::settled()
{
    const std::shared_ptr<bool> alive = m_alive;
    while (*alive && m_shown != m_generation)
        co_await qCoro(this, &FolderLookReader::updated);
}

} // namespace quimo
