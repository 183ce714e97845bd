#include "FilePreview.h"

#include "AnswerFiles.h"
#include "AnswerLayout.h"

#include <QPointer>

#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace quimo {

namespace {

const QStringList kPictureExtensions = {
    QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("gif"),
    QStringLiteral("bmp"), QStringLiteral("webp"), QStringLiteral("tif"), QStringLiteral("tiff"),
    QStringLiteral("pdf"), // its first page
};
const QStringList kTextExtensions = {
    QStringLiteral("txt"),  QStringLiteral("md"),   QStringLiteral("markdown"), QStringLiteral("csv"),
    QStringLiteral("tsv"),  QStringLiteral("json"), QStringLiteral("log"),      QStringLiteral("xml"),
    QStringLiteral("yaml"), QStringLiteral("yml"),  QStringLiteral("ini"),      QStringLiteral("conf"),
    QStringLiteral("rtf"),  QStringLiteral("html"), QStringLiteral("htm"),      QStringLiteral("tex"),
};

QCoro::Task<void> readPreview(QPointer<FilePreview> self, QString canonical,
                              std::function<void(FilePreview *, const QString &)> deliver)
{
    auto task = AnswerFileAccess::run([canonical] { return FilePreview::readText(canonical); });
    const QString text = co_await task;
    if (self)
        deliver(self, text);
}

} // namespace

qsizetype FilePreview::wholeUtf8Prefix(const QByteArray &bytes)
{
    // Walk back over at most three continuation bytes to the lead byte of the
    // last character; keep it only when all of its bytes are there.
    qsizetype lead = bytes.size();
    int continuation = 0;
    while (lead > 0 && continuation < 4 && (uchar(bytes[lead - 1]) & 0xC0) == 0x80) {
        --lead;
        ++continuation;
    }
    if (lead == 0)
        return bytes.size();
    const uchar first = uchar(bytes[lead - 1]);
    const int length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 1;
    return continuation + 1 < length ? lead - 1 : bytes.size();
}

QString FilePreview::kindFor(const QString &extension)
{
    if (kPictureExtensions.contains(extension))
        return QStringLiteral("image");
    if (kTextExtensions.contains(extension))
        return QStringLiteral("text");
    return QStringLiteral("none");
}

QString FilePreview::readText(const QString &canonical)
{
    auto fd = AnswerFileAccess::openRegularNoLinks(canonical);
    if (!fd)
        return QString();
    QByteArray bytes(kTextBytes, Qt::Uninitialized);
    qsizetype filled = 0;
    while (filled < kTextBytes) {
        const ssize_t n = ::read(fd->get(), bytes.data() + filled, size_t(kTextBytes - filled));
        if (n <= 0)
            break;
        filled += n;
    }
    bytes.truncate(filled);
    // The cut may fall inside a character: the partial character goes, so the
    // last line does not end in a replacement mark.
    if (filled == kTextBytes)
        bytes.truncate(wholeUtf8Prefix(bytes));
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    return lines.mid(0, kTextLines).join(QLatin1Char('\n')).trimmed();
}

void FilePreview::setPath(const QString &path)
{
    if (path == m_path && m_generation > 0)
        return;
    m_path = path;
    emit pathChanged();
    start();
}

void FilePreview::apply(const QString &state, const QString &text)
{
    m_state = state;
    m_text = text;
    emit changed();
}

void FilePreview::start()
{
    const quint64 generation = ++m_generation;
    apply(QStringLiteral("pending"), QString());
    const auto target = AnswerFileAccess::readableTarget(m_path);
    if (!target)
        return apply(QStringLiteral("none"), QString());
    const QString kind = kindFor(AnswerLayout::extension(m_path).toLower());
    if (kind == QLatin1String("image"))
        return apply(kind, QString());
    if (kind != QLatin1String("text"))
        return apply(QStringLiteral("none"), QString());
    readPreview(this, *target, [generation](FilePreview *self, const QString &text) {
        if (self->m_generation != generation)
            return; // a later path owns the preview now
        self->apply(text.isEmpty() ? QStringLiteral("none") : QStringLiteral("text"), text);
    });
}

std::optional<int> FolderCount::countEntries(const QString &canonical)
{
    auto dir = FileOps::openDirectoryNoLinks(AT_FDCWD, canonical);
    if (!dir)
        return std::nullopt;
    const int fd = ::dup(dir->get());
    DIR *stream = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!stream) {
        if (fd >= 0)
            ::close(fd);
        return std::nullopt;
    }
    int count = 0;
    while (const dirent *e = ::readdir(stream)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
            ++count;
    }
    ::closedir(stream);
    return count;
}

QString FolderCount::text() const
{
    if (m_count < 0)
        return QString();
    return m_count == 1 ? QStringLiteral("1 item") : QStringLiteral("%1 items").arg(m_count);
}

namespace {

QCoro::Task<void> countFolder(QPointer<FolderCount> self, QString canonical,
                              std::function<void(FolderCount *, std::optional<int>)> deliver)
{
    auto task = AnswerFileAccess::run([canonical] { return FolderCount::countEntries(canonical); });
    const std::optional<int> count = co_await task;
    if (self)
        deliver(self, count);
}

} // namespace

void FolderCount::setPath(const QString &path)
{
    if (path == m_path && m_generation > 0)
        return;
    m_path = path;
    const quint64 generation = ++m_generation;
    m_count = -1;
    emit pathChanged();
    emit changed();
    const auto target = AnswerFileAccess::approvedTarget(path);
    if (!target)
        return;
    countFolder(this, *target, [this, generation](FolderCount *, std::optional<int> count) {
        if (m_generation != generation || !count)
            return;
        m_count = *count;
        emit changed();
    });
}

} // namespace quimo
