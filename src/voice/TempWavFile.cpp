/*
 * Keeps a recording as a WAV file in the runtime directory and unlinks it when its object is
 * destroyed or the process exits normally. create() writes a header with zero sizes, append() puts
 * 16-bit samples behind it, and finishAndRead() fills in the sizes and returns the file's bytes.
 * Live objects are registered in a set under a lock, which the exit hooks and the sweep for
 * leftovers read.
 */
#include "TempWavFile.h"

#include "AudioBlocks.h"

#include "core/AppPaths.h"

#include <QUuid>
#include <QtEndian>

#include <QCoreApplication>
#include <QSet>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

namespace {

// Repeats after a short write or an interrupting signal until everything is written. The explicit
// offset leaves the descriptor's own position alone, so the header can be rewritten without
// disturbing later appends.
bool writeAll(int fd, const char *data, qsizetype size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = ::pwrite(fd, data, size_t(size), offset);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
        offset += n;
    }
    return true;
}

QString errnoText(const char *what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// The recordings of this process that still exist, for the exit path.
std::mutex g_liveLock;
std::set<TempWavFile *> g_live;

void removeAllAtExit()
{
    TempWavFile::removeAllLive();
}

} // namespace

// Builds the 44-byte header with all numbers in little-endian order. For 16000 Hz, one channel and
// 16 bits, the byte rate is 32000 and the block alignment 2.
QByteArray TempWavFile::header(quint32 dataBytes, int sampleRate, int channels, int bitsPerSample)
{
    QByteArray h(44, '\0');
    char *p = h.data();
    const quint32 byteRate = quint32(sampleRate * channels * bitsPerSample / 8);
    const quint16 blockAlign = quint16(channels * bitsPerSample / 8);
    std::memcpy(p, "RIFF", 4);
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, so 32000 data bytes give
    // 32036.
    qToLittleEndian<quint32>(36 + dataBytes, p + 4);
    std::memcpy(p + 8, "WAVEfmt ", 8);
    qToLittleEndian<quint32>(16, p + 16);
    qToLittleEndian<quint16>(1, p + 20); // integer PCM
    qToLittleEndian<quint16>(quint16(channels), p + 22);
    qToLittleEndian<quint32>(quint32(sampleRate), p + 24);
    qToLittleEndian<quint32>(byteRate, p + 28);
    qToLittleEndian<quint16>(blockAlign, p + 32);
    qToLittleEndian<quint16>(quint16(bitsPerSample), p + 34);
    std::memcpy(p + 36, "data", 4);
    qToLittleEndian<quint32>(dataBytes, p + 40);
    return h;
}

std::expected<std::unique_ptr<TempWavFile>, QString> TempWavFile::create()
{
    const auto folder = AppPaths::runtimeDir();
    if (!folder)
        return std::unexpected(folder.error().message);
    const auto dirFd = AppPaths::openPrivateDir(*folder);
    if (!dirFd)
        return std::unexpected(dirFd.error().message);
    const QString name = QLatin1String(kNamePrefix) + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() +
                         QStringLiteral(".wav");
    const int fd = ::openat(*dirFd, name.toUtf8().constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // The text is taken before close(), which may change errno.
        const QString error = errnoText("create");
        ::close(*dirFd);
        return std::unexpected(error);
    }
    // The exit paths: the application object's end, and exit() itself.
    static const bool hooked = [] {
        // Both hooks may run in one exit; the second finds nothing left to do, because remove()
        // acts once per file. Registering here, after g_live was constructed, makes the exit()
        // hook run before that set is destroyed.
        qAddPostRoutine(&removeAllAtExit);
        std::atexit(&removeAllAtExit);
        return true;
    }();
    Q_UNUSED(hooked);
    // From here the object owns both descriptors, so a failed header write closes them and unlinks
    // the file.
    std::unique_ptr<TempWavFile> file(new TempWavFile(*dirFd, fd, *folder, name));
    const QByteArray head = header(0);
    if (!writeAll(fd, head.constData(), head.size(), 0))
        return std::unexpected(errnoText("write header"));
    return file;
}

TempWavFile::TempWavFile(int dirFd, int fd, QString folder, QString name)
    : m_dirFd(dirFd), m_fd(fd), m_folder(std::move(folder)), m_name(std::move(name))
{
    std::lock_guard lock(g_liveLock);
    g_live.insert(this);
}

TempWavFile::~TempWavFile()
{
    {
        // Leaves the set first, so removeAllLive() cannot reach an object that is being destroyed.
        std::lock_guard lock(g_liveLock);
        g_live.erase(this);
    }
    remove();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

bool TempWavFile::append(std::span<const float> samples)
{
    // An empty block succeeds without writing, unless the file was removed.
    if (m_removed || samples.empty())
        return !m_removed;
    QByteArray bytes;
    appendPcm16(bytes, samples);
    if (!writeAll(m_fd, bytes.constData(), bytes.size(), off_t(44 + m_dataBytes)))
        return false;
    // Counted only after a complete write, so the append after a failed one starts at the same
    // offset and overwrites the partial data.
    m_dataBytes += quint64(bytes.size());
    return true;
}

std::expected<QByteArray, QString> TempWavFile::finishAndRead()
{
    if (m_removed)
        return std::unexpected(QStringLiteral("the recording was deleted"));
    // The cap keeps 36 + dataBytes within the 32-bit RIFF size field.
    const QByteArray head = header(quint32(std::min<quint64>(m_dataBytes, 0xffffffffu - 36)));
    if (!writeAll(m_fd, head.constData(), head.size(), 0))
        return std::unexpected(errnoText("write header"));
    const qsizetype total = qsizetype(44 + m_dataBytes);
    QByteArray data(total, Qt::Uninitialized);
    qsizetype done = 0;
    while (done < total) {
        const ssize_t n = ::pread(m_fd, data.data() + done, size_t(total - done), off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::unexpected(errnoText("read"));
        // The file ended early; the result is cut to the bytes actually read.
        if (n == 0)
            break;
        done += n;
    }
    data.truncate(done);
    return data;
}

void TempWavFile::remove()
{
    // The exchange lets one caller through even when an exit hook and the destructor meet. The
    // descriptors stay open until destruction.
    if (m_removed.exchange(true))
        return;
    ::unlinkat(m_dirFd, m_name.toUtf8().constData(), 0);
}

void TempWavFile::removeAllLive()
{
    // remove() does not take this lock, so calling it while holding the lock cannot deadlock.
    std::lock_guard lock(g_liveLock);
    for (TempWavFile *file : g_live)
        file->remove();
}

int TempWavFile::sweepLeftovers()
{
    const auto folder = AppPaths::runtimeDir();
    if (!folder)
        return 0;
    const auto dirFd = AppPaths::openPrivateDir(*folder);
    if (!dirFd)
        return 0;
    // Names of recordings still in use by this process, which the sweep must leave alone.
    QSet<QByteArray> live;
    {
        std::lock_guard lock(g_liveLock);
        for (const TempWavFile *file : g_live)
            live.insert(file->m_name.toUtf8());
    }
    QList<QByteArray> names;
    // closedir() also closes the descriptor it was given, so the listing gets a duplicate and
    // dirFd stays usable for unlinkat().
    if (DIR *listing = ::fdopendir(::dup(*dirFd))) {
        while (const dirent *entry = ::readdir(listing)) {
            const QByteArray name(entry->d_name);
            if (name.startsWith(kNamePrefix) && name.endsWith(".wav") && !live.contains(name)
                && entry->d_type != DT_DIR)
                names << name;
        }
        ::closedir(listing);
    }
    int removed = 0;
    // Deletion waits until the listing is finished, so the directory does not change while it is
    // read. Only successful unlinks are counted.
    for (const QByteArray &name : names)
        if (::unlinkat(*dirFd, name.constData(), 0) == 0)
            ++removed;
    ::close(*dirFd);
    return removed;
}

} // namespace quimo
