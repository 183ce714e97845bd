/*
 * Works out what a file hero shows (a picture, a few lines of text or nothing) and counts a
 * folder's entries. Each new request raises a generation number on the object, and slow work goes
 * to a coroutine that waits for AnswerFileAccess::run. Its result is delivered only while the
 * object still lives and used only if its generation is still the latest. Ordinary files and
 * folders pass the gate before the coroutine starts, stashed files inside it. A stash flag or
 * extension set before the first path is just stored, and the path starts the work.
 */
#include "FilePreview.h"

#include "AnswerFiles.h"
#include "AnswerLayout.h"

#include <QPointer>
#include <QRegularExpression>
#include <QStringDecoder>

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

// The stash card's kinds: a closed list, compared exactly.
const QStringList kStashPictures = {
    QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"), QStringLiteral("heic"),
    QStringLiteral("tiff"), QStringLiteral("bmp"),  QStringLiteral("webp"), QStringLiteral("pdf"),
};
const QStringList kStashTexts = {
    QStringLiteral("txt"),   QStringLiteral("md"),    QStringLiteral("json"), QStringLiteral("xml"),   QStringLiteral("yaml"),
    QStringLiteral("yml"),   QStringLiteral("toml"),  QStringLiteral("csv"),  QStringLiteral("tsv"),   QStringLiteral("swift"),
    QStringLiteral("py"),    QStringLiteral("js"),    QStringLiteral("ts"),   QStringLiteral("jsx"),   QStringLiteral("tsx"),
    QStringLiteral("rb"),    QStringLiteral("go"),    QStringLiteral("rs"),   QStringLiteral("c"),     QStringLiteral("cpp"),
    QStringLiteral("h"),     QStringLiteral("java"),  QStringLiteral("kt"),   QStringLiteral("cs"),    QStringLiteral("php"),
    QStringLiteral("html"),  QStringLiteral("css"),   QStringLiteral("scss"), QStringLiteral("sass"),  QStringLiteral("less"),
    QStringLiteral("vue"),   QStringLiteral("svelte"), QStringLiteral("sh"),  QStringLiteral("bat"),   QStringLiteral("command"),
    QStringLiteral("r"),     QStringLiteral("m"),     QStringLiteral("mm"),   QStringLiteral("lua"),   QStringLiteral("dart"),
    QStringLiteral("zig"),   QStringLiteral("asm"),   QStringLiteral("sql"),  QStringLiteral("log"),   QStringLiteral("plist"),
};

// The first bytes of the file the gate held, read through its held folder.
QByteArray firstBytes(const CheckedPath &file, bool *read)
{
    auto fd = file.openFile();
    *read = bool(fd);
    QByteArray bytes;
    if (!fd)
        return bytes;
    bytes.resize(FilePreview::kTextBytes);
    qsizetype filled = 0;
    // One read may return fewer bytes than asked for, so the loop goes on until 1,024 are in or
    // the file ends. An error ends it too and keeps what came before.
    while (filled < FilePreview::kTextBytes) {
        const ssize_t n = ::read(fd->get(), bytes.data() + filled, size_t(FilePreview::kTextBytes - filled));
        if (n <= 0)
            break;
        filled += n;
    }
    // The bytes resize adds are not set to anything; without this cut a 10-byte file would carry
    // 1,014 meaningless bytes after its text.
    bytes.truncate(filled);
    return bytes;
}

// The parameters are values because the coroutine outlives the call that starts it: references to
// the caller's locals would dangle after the wait. `self` turns null if the preview is destroyed
// meanwhile.
QCoro::Task<void> readPreview(QPointer<FilePreview> self, CheckedPath file, bool stash,
                              std::function<void(FilePreview *, const QString &)> deliver)
{
    auto task = AnswerFileAccess::run(
        [file, stash] { return stash ? FilePreview::readStashText(file) : FilePreview::readText(file); });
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
    // The lead byte's high bits give the character's length. A byte that is no valid lead counts
    // as 1, so malformed input is left for the decoder.
    const int length = first < 0x80 ? 1 : (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 1;
    // With 61 62 E2 82 the walk passes 82 and stops at E2: the character needs three bytes and has
    // two, so 2 is returned. With AC added it is whole and all five bytes stay.
    return continuation + 1 < length ? lead - 1 : bytes.size();
}

// Compares exactly, so "PNG" gives "none" here: start lower-cases first, while stashKindFor does
// so itself.
QString FilePreview::kindFor(const QString &extension)
{
    if (kPictureExtensions.contains(extension))
        return QStringLiteral("image");
    if (kTextExtensions.contains(extension))
        return QStringLiteral("text");
    return QStringLiteral("none");
}

QString FilePreview::stashKindFor(const QString &extension)
{
    const QString lower = extension.toLower();
    if (kStashPictures.contains(lower))
        return QStringLiteral("image");
    if (kStashTexts.contains(lower))
        return QStringLiteral("text");
    return QStringLiteral("none");
}

QString FilePreview::readStashText(const CheckedPath &file)
{
    bool read = false;
    const QByteArray bytes = firstBytes(file, &read);
    if (!read)
        return QString();
    // Stateless makes a sequence left unfinished at the end an error. A text with 1,023 ASCII
    // bytes before a two-byte character is therefore refused whole, where readText drops just the
    // cut character.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString();
    // Every line break of its own, so a CR LF leaves an empty line between.
    static const QRegularExpression kBreak(QStringLiteral("[\\n\\x{000B}\\f\\r\\x{0085}\\x{2028}\\x{2029}]"));
    // The empty lines count towards the six: a, b, c and d parted by CR LF give a, empty, b,
    // empty, c, empty, so d is not shown. Trimming comes after the cut and removes the last break.
    return text.split(kBreak).mid(0, kTextLines).join(QLatin1Char('\n')).trimmed();
}

QString FilePreview::readText(const CheckedPath &file)
{
    bool read = false;
    QByteArray bytes = firstBytes(file, &read);
    if (!read)
        return QString();
    // The cut may fall inside a character: the partial character goes, so the
    // last line does not end in a replacement mark.
    if (bytes.size() == kTextBytes)
        bytes.truncate(wholeUtf8Prefix(bytes));
    // Bad bytes become replacement characters here instead of failing the whole text, as they do
    // in readStashText.
    const QStringList lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    return lines.mid(0, kTextLines).join(QLatin1Char('\n')).trimmed();
}

void FilePreview::setPath(const QString &path)
{
    // The generation test lets the first call through even with an empty path, which equals the
    // initial m_path; otherwise start would not run for it.
    if (path == m_path && m_generation > 0)
        return;
    m_path = path;
    emit pathChanged();
    start();
}

void FilePreview::setStash(bool stash)
{
    if (stash == m_stash)
        return;
    m_stash = stash;
    emit pathChanged();
    // Once a path has been set, the flag changes both the gate asked and the list of kinds, so the
    // work starts over.
    if (m_generation > 0)
        start();
}

void FilePreview::setExtension(const QString &extension)
{
    if (extension == m_extension)
        return;
    m_extension = extension;
    emit pathChanged();
    if (m_generation > 0)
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
    // Raised even when this call ends at once below, so a read still running for an earlier path
    // cannot overwrite the newer result.
    const quint64 generation = ++m_generation;
    apply(QStringLiteral("pending"), QString());
    if (m_stash)
        return startStash(generation);
    const auto target = m_stash ? AnswerFileAccess::stashTarget(m_path) : AnswerFileAccess::readableTarget(m_path);
    if (!target)
        return apply(QStringLiteral("none"), QString());
    const QString kind = m_stash ? stashKindFor(m_extension) : kindFor(AnswerLayout::extension(m_path).toLower());
    // Nothing is read for a picture: the state says only that the gate let the file through and
    // that its extension is a picture's.
    if (kind == QLatin1String("image"))
        return apply(kind, QString());
    if (kind != QLatin1String("text"))
        return apply(QStringLiteral("none"), QString());
    readPreview(this, *target, m_stash, [generation](FilePreview *self, const QString &text) {
        if (self->m_generation != generation)
            return; // a later path owns the preview now
        // An unreadable file, an empty one and one with only white space all arrive as empty text,
        // and all show as "none".
        self->apply(text.isEmpty() ? QStringLiteral("none") : QStringLiteral("text"), text);
    });
}

namespace {

// What a stashed file's preview shows: its state and, for a text, its lines.
struct StashPreview {
    QString state;
    QString text;
};

// Checked and read off the main thread: a card is made without waiting for
// the gate's resolution of its file, which a grid of cards would pay for
// one card after the other.
StashPreview readStashPreview(const QString &path, const QString &kind)
{
    // This runs on the worker, so it takes plain values and touches no member of the preview. The
    // gate comes first even for a picture, so a file it refuses is not reported as "image".
    const auto target = AnswerFileAccess::stashTarget(path);
    if (!target)
        return {QStringLiteral("none"), QString()};
    if (kind == QLatin1String("image"))
        return {kind, QString()};
    const QString text = FilePreview::readStashText(*target);
    return text.isEmpty() ? StashPreview{QStringLiteral("none"), QString()} : StashPreview{kind, text};
}

QCoro::Task<void> previewStashed(QPointer<FilePreview> self, QString path, QString kind,
                                 std::function<void(FilePreview *, const StashPreview &)> deliver)
{
    auto task = AnswerFileAccess::run([path, kind] { return readStashPreview(path, kind); });
    const StashPreview preview = co_await task;
    if (self)
        deliver(self, preview);
}

} // namespace

void FilePreview::startStash(quint64 generation)
{
    // The kind is the record's, known at once; only a kind with a view of
    // its own asks the gate and the file.
    const QString kind = stashKindFor(m_extension);
    if (kind != QLatin1String("image") && kind != QLatin1String("text"))
        return apply(QStringLiteral("none"), QString());
    previewStashed(this, m_path, kind, [generation](FilePreview *self, const StashPreview &preview) {
        if (self->m_generation != generation)
            return; // a later path owns the preview now
        self->apply(preview.state, preview.text);
    });
}

std::optional<int> FolderCount::countEntries(const CheckedPath &folder)
{
    auto dir = folder.openFolder();
    if (!dir)
        return std::nullopt;
    // closedir closes the descriptor that fdopendir was given, so the stream gets a duplicate and
    // the one `dir` holds stays open.
    const int fd = ::dup(dir->get());
    DIR *stream = fd >= 0 ? ::fdopendir(fd) : nullptr;
    if (!stream) {
        // A failed fdopendir has not taken the duplicate over, so it would leak if it were not
        // closed here.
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

QCoro::Task<void> countFolder(QPointer<FolderCount> self, CheckedPath folder,
                              std::function<void(FolderCount *, std::optional<int>)> deliver)
{
    auto task = AnswerFileAccess::run([folder] { return FolderCount::countEntries(folder); });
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
    // Reset before the signals, so listeners do not read the old folder's number for the new path;
    // it stays -1 when the gate refuses or the listing fails.
    m_count = -1;
    emit pathChanged();
    emit changed();
    const auto target = AnswerFileAccess::approvedTarget(path);
    if (!target)
        return;
    // Using `this` in the callback holds because countFolder calls it only while its QPointer to
    // the same object is set.
    countFolder(this, *target, [this, generation](FolderCount *, std::optional<int> count) {
        if (m_generation != generation || !count)
            return;
        m_count = *count;
        emit changed();
    });
}

} // namespace quimo
