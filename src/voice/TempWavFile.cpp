#include "TempWavFile.h"

#include "AudioBlocks.h"

#include "core/AppPaths.h"

#include <QUuid>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quimo {

namespace {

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

} // namespace

QByteArray TempWavFile::header(quint32 dataBytes, int sampleRate, int channels, int bitsPerSample)
{
    QByteArray h(44, '\0');
    char *p = h.data();
    const quint32 byteRate = quint32(sampleRate * channels * bitsPerSample / 8);
    const quint16 blockAlign = quint16(channels * bitsPerSample / 8);
    std::memcpy(p, "RIFF", 4);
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
        const QString error = errnoText("create");
        ::close(*dirFd);
        return std::unexpected(error);
    }
    std::unique_ptr<TempWavFile> file(new TempWavFile(*dirFd, fd, *folder, name));
    const QByteArray head = header(0);
    if (!writeAll(fd, head.constData(), head.size(), 0))
        return std::unexpected(errnoText("write header"));
    return file;
}

TempWavFile::TempWavFile(int dirFd, int fd, QString folder, QString name)
    : m_dirFd(dirFd), m_fd(fd), m_folder(std::move(folder)), m_name(std::move(name))
{
}

TempWavFile::~TempWavFile()
{
    remove();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_dirFd >= 0)
        ::close(m_dirFd);
}

bool TempWavFile::append(std::span<const float> samples)
{
    if (m_removed || samples.empty())
        return !m_removed;
    QByteArray bytes;
    appendPcm16(bytes, samples);
    if (!writeAll(m_fd, bytes.constData(), bytes.size(), off_t(44 + m_dataBytes)))
        return false;
    m_dataBytes += quint64(bytes.size());
    return true;
}

std::expected<QByteArray, QString> TempWavFile::finishAndRead()
{
    if (m_removed)
        return std::unexpected(QStringLiteral("the recording was deleted"));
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
        if (n == 0)
            break;
        done += n;
    }
    data.truncate(done);
    return data;
}

void TempWavFile::remove()
{
    if (m_removed)
        return;
    m_removed = true;
    ::unlinkat(m_dirFd, m_name.toUtf8().constData(), 0);
}

} // namespace quimo
