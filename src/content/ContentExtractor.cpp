#include "ContentExtractor.h"

#include "files/CheckedPath.h"

#include "ExtractorClient.h"
#include "ExtractorMessages.h"
#include "ImageLabels.h"
#include "readers/PlainText.h"

#include "core/FileOps.h"
#include "core/ReadUpTo.h"
#include "core/Log.h"
#include "model/GraphemeText.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QStringDecoder>

#include <sys/mman.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>

#include <algorithm>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quimo::ContentExtractor {

namespace {

constexpr int kLegacyDocTimeoutMs = 10'000;
constexpr qint64 kLegacyDocOutputCap = 16'000'000;
// quimo-extract's answer when it cannot confine an outside reader.
constexpr int kUnconfinedExitCode = 4;

// A descriptor that closes itself.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

Identity identityOf(const struct stat &st)
{
    // The same nanosecond count and division as the folder walk, so the two
    // agree to the last bit on the time they compare.
    return {qint64(st.st_size), FileOps::secondsSinceEpoch(st.st_mtim)};
}

// Opens a regular file without following a final link, and never blocking on
// a pipe or device that hides behind a supported name.
int openRegular(int dirfd, const char *path, struct stat &st)
{
    const int fd = ::openat(dirfd, path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The bytes in a sealed anonymous file, for the child to read through its descriptor.
int memoryFile(const QByteArray &bytes)
{
    const int fd = ::memfd_create("quimo-document", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += n;
    }
    ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL);
    return fd;
}

// One request on `bytes` through the shared client; the payload when the child answered.
std::optional<QByteArray> askAbout(const QByteArray &bytes, ExtractorProtocol::Request request, const QByteArray &arguments)
{
    const Fd fd(memoryFile(bytes));
    if (fd.fd < 0)
        return std::nullopt;
    const ExtractorClient::Answer answer = ExtractorClient::shared().request(request, arguments, fd.fd);
    if (answer.failure != ExtractorClient::Failure::none) {
        Log::warning(QStringLiteral("Content"), QStringLiteral("a PDF was not read: %1").arg(ExtractorClient::reason(answer.failure)));
        return std::nullopt;
    }
    if (answer.reply != ExtractorProtocol::Reply::done)
        return std::nullopt;
    return answer.payload;
}

// The largest answer to a reading: its three texts at their cap, and room for the rest.
constexpr quint32 kMaxExtractAnswer = quint32(3 * kMaxChars * 2 + 1'048'576);

bool withinCap(const std::optional<QString> &text, qsizetype cap = kMaxChars)
{
    return !text || text->size() <= cap;
}

// Whether a reading's result is an answer to this file: the kind its
// extension names, the size and time it was sent with, a SHA-256 digest, and
// texts within their caps.
bool answers(const Result &result, const QString &ext, const Identity &id)
{
    static const QRegularExpression digest(QStringLiteral("^[0-9a-f]{64}$"));
    const auto expectedKind = imageExtensions().contains(ext) ? IndexedDocument::Kind::image : IndexedDocument::Kind::document;
    return result.kind == expectedKind && result.sizeBytes == id.sizeBytes && result.mtime == id.mtime &&
           digest.match(result.sha256).hasMatch() && withinCap(result.docText) && withinCap(result.imageText) &&
           withinCap(result.imageDescription) && withinCap(result.noTextReason, 256) && result.extractor.size() <= 64 &&
           result.readerVersion.size() <= 4096;
}

} // namespace


std::optional<Identity> identity(const QString &path)
{
    struct stat st {};
    if (::fstatat(AT_FDCWD, QFile::encodeName(path).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return identityOf(st);
}


namespace {

// Which file a look was taken of: any write changes its size, its
// modification time or at least its change time.
struct LookKey {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const LookKey &o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
               modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec &&
               changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The last few looks, and the files being looked at now: a reader that
// comes while another thread reads the same file waits for that answer
// rather than sending the file again (the look ahead of an arrival and its
// sort often meet so).
class RecentLooks
{
public:
    // The look kept for `key`, after any reading of it under way has ended;
    // nothing, and the reading is the caller's (until it calls done), when
    // none is kept.
    std::optional<PdfLook> findOrClaim(const LookKey &key)
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [&] { return std::find(m_reading.begin(), m_reading.end(), key) == m_reading.end(); });
        for (const auto &[k, look] : m_looks)
            if (k == key)
                return look;
        m_reading.push_back(key);
        return std::nullopt;
    }
    // Ends the caller's reading of `key`, keeping its look when there is one.
    void done(const LookKey &key, const std::optional<PdfLook> &look)
    {
        {
            const std::scoped_lock lock(m_mutex);
            m_reading.erase(std::find(m_reading.begin(), m_reading.end(), key));
            if (look) {
                if (m_looks.size() >= kKept)
                    m_looks.erase(m_looks.begin());
                m_looks.emplace_back(key, *look);
            }
        }
        m_done.notify_all();
    }

private:
    static constexpr size_t kKept = 8;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::vector<std::pair<LookKey, PdfLook>> m_looks;
    std::vector<LookKey> m_reading;
};

RecentLooks &recentLooks()
{
    static RecentLooks looks;
    return looks;
}

// Whether the child's answer fits what was asked of it.
bool fits(const PdfLook &look)
{
    const PdfPages &p = look.pages;
    return p.pageCount >= 0 && p.pageCount == look.facts.pageCount && p.pagesRead >= 0 &&
           p.pagesRead <= std::min(p.pageCount, kLookPages) && p.text.size() <= kMaxChars &&
           look.facts.title.size() <= kMaxChars && look.facts.subject.size() <= kMaxChars;
}

} // namespace

std::optional<PdfLook> pdfLook(int file, qint64 maxBytes)
{
    struct stat st {};
    if (::fstat(file, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return std::nullopt;
    const LookKey key{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
    if (auto kept = recentLooks().findOrClaim(key))
        return kept;
    // The look is kept only when the file did not change while it was read.
    std::optional<PdfLook> kept;
    const auto release = qScopeGuard([&] { recentLooks().done(key, kept); });
    const QByteArray bytes = readUpTo(file, st.st_size);
    const auto payload =
        askAbout(bytes, ExtractorProtocol::Request::pdfLook, ExtractorMessages::pack(kLookPages, qint64(kLookTime.count())));
    PdfLook look;
    if (!payload || !ExtractorMessages::unpack(*payload, look.facts, look.pages))
        return std::nullopt;
    look.sizeBytes = bytes.size();
    if (!fits(look)) {
        Log::warning(QStringLiteral("Content"), QStringLiteral("a PDF was not read: the document reader gave an answer that does not fit the file"));
        return std::nullopt;
    }
    struct stat after {};
    if (::fstat(file, &after) == 0 && LookKey{after.st_dev, after.st_ino, after.st_size, after.st_mtim, after.st_ctim} == key)
        kept = look;
    return look;
}

QList<QImage> pdfLeadingPageImages(const QByteArray &bytes, QSize box, int maxPages)
{
    if (box.isEmpty() || maxPages <= 0)
        return {};
    const auto payload = askAbout(bytes, ExtractorProtocol::Request::pdfImages, ExtractorMessages::pack(box, maxPages));
    QList<QImage> images;
    if (!payload || !ExtractorMessages::unpack(*payload, images))
        return {};
    return images;
}

QImage pdfFirstPage(const QByteArray &bytes, QSize box)
{
    const QList<QImage> images = pdfLeadingPageImages(bytes, box, 1);
    return images.isEmpty() ? QImage() : images.first();
}

bool legacyDocReaderAvailable()
{
    return !QStandardPaths::findExecutable(QStringLiteral("catdoc")).isEmpty();
}

std::optional<QString> legacyDocText(int fd, const ExtractorClient &client)
{
    const QString catdoc = QStandardPaths::findExecutable(QStringLiteral("catdoc"));
    if (catdoc.isEmpty() || ::lseek(fd, 0, SEEK_SET) != 0)
        return std::nullopt;
    const ExtractorClient::Limits &limits = client.limits();
    QProcess process;
    // catdoc runs as the extractor does: started through it, under the same
    // limits, confined before it starts (ExtractorSandbox).
    process.setProgram(limits.program.isEmpty() ? ExtractorClient::programPath() : limits.program);
    process.setArguments({QStringLiteral("--outside-reader"), catdoc, QStringLiteral("-w"), QStringLiteral("-d"),
                          QStringLiteral("utf-8")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    const rlimit memory{rlim_t(limits.memoryBytes), rlim_t(limits.memoryBytes)};
    const rlimit cpu{rlim_t(limits.cpuSeconds), rlim_t(limits.cpuSeconds)};
    const rlimit noCore{0, 0};
    process.setChildProcessModifier([fd, memory, cpu, noCore] {
        // The open file itself becomes the reader's input: no path is looked up again.
        ::dup2(fd, STDIN_FILENO);
        // No other descriptor of the application reaches it.
        ::syscall(SYS_close_range, 3u, ~0u, CLOSE_RANGE_CLOEXEC);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setrlimit(RLIMIT_AS, &memory);
        ::setrlimit(RLIMIT_CPU, &cpu);
        ::setrlimit(RLIMIT_CORE, &noCore);
    });
    process.start(QIODevice::ReadOnly);
    if (!process.waitForStarted(kLegacyDocTimeoutMs))
        return std::nullopt;
    QByteArray output;
    const QDeadlineTimer deadline(kLegacyDocTimeoutMs);
    bool failed = false;
    while (process.state() != QProcess::NotRunning) {
        if (deadline.hasExpired()) {
            failed = true;
            break;
        }
        process.waitForReadyRead(int(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 200))));
        output += process.readAllStandardOutput();
        if (output.size() > kLegacyDocOutputCap) {
            failed = true;
            break;
        }
    }
    if (failed) {
        process.kill();
        process.waitForFinished(1000);
        return std::nullopt;
    }
    output += process.readAllStandardOutput();
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == kUnconfinedExitCode) {
        static std::once_flag said;
        std::call_once(said, [] {
            Log::warning(QStringLiteral("Content"),
                         QStringLiteral("catdoc was not run: this system cannot confine it, so Word 97 documents give no text"));
        });
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(utf8Prefix(output, kLegacyDocOutputCap));
    if (decoder.hasError() || text.contains(QChar(0)))
        return std::nullopt;
    return GraphemeText::prefixWithinUnits(text, kMaxChars);
}

namespace {

Outcome readOpened(const Fd &fd, const struct stat &st, const QString &path, const QString &ext, const Options &options,
                   ExtractorClient &client);

} // namespace

Outcome read(const QString &path, const Options &options, ExtractorClient &client)
{
    const QString ext = extensionOf(path);
    if (ext.isEmpty() || !isSupported(path))
        return {};
    struct stat st {};
    int opened = -1;
    if (ext == QLatin1String("rtfd")) {
        // A bundle folder: its text is the TXT.rtf inside, opened through the folder.
        const Fd dir(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir.fd < 0)
            return {};
        opened = openRegular(dir.fd, "TXT.rtf", st);
    } else {
        opened = openRegular(AT_FDCWD, QFile::encodeName(path).constData(), st);
    }
    const Fd fd(opened);
    if (fd.fd < 0)
        return {};
    return readOpened(fd, st, path, ext, options, client);
}

Outcome read(const CheckedPath &path, const Options &options, ExtractorClient &client)
{
    // Opened through the folder the gate held, never by the path again.
    const QString ext = extensionOf(path.path());
    if (ext.isEmpty() || !isSupported(path.path()))
        return {};
    struct stat st {};
    int opened = -1;
    if (ext == QLatin1String("rtfd")) {
        if (!path.sameEntry())
            return {};
        const Fd dir(::openat(path.heldFolder(), path.heldName().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir.fd < 0)
            return {};
        opened = openRegular(dir.fd, "TXT.rtf", st);
    } else if (auto file = path.openFile(&st)) {
        opened = file->release();
    }
    const Fd fd(opened);
    if (fd.fd < 0)
        return {};
    return readOpened(fd, st, path.path(), ext, options, client);
}

std::optional<Result> extract(const CheckedPath &path, const Options &options)
{
    return read(path, options, ExtractorClient::shared()).result;
}

namespace {

Outcome readOpened(const Fd &fd, const struct stat &st, const QString &path, const QString &ext, const Options &options,
                   ExtractorClient &client)
{
    const Identity id = identityOf(st);
    if (id.sizeBytes > kMaxFileBytes)
        return {};
    if (isDecodedInApplication(ext)) {
        // A note is decoded here, on the descriptor already open. Decoding
        // bytes as UTF-8, UTF-16, UTF-32 or Windows-1252 runs no parser a
        // document could steer, and the application decodes file contents
        // already (for the service's read_file); a reader process forked
        // for each note would cost more than the decoding itself. Formats
        // with a parser are still read by a confined reader each.
        FormatReaders::Extraction note = FormatReaders::plainDocument(fd.fd, ext, id, options.stop);
        if (note.changed)
            return {std::nullopt, QStringLiteral("the file changed while it was read")};
        return {std::move(note.result), QString()};
    }
    // What the child says is checked against what it was asked: a reader
    // that was subverted by a document must not fill the index.
    Result result;
    const auto fits = [&](const ExtractorClient::Answer &answer) {
        if (answer.reply == ExtractorProtocol::Reply::nothing)
            return true;
        const bool legacy = answer.reply == ExtractorProtocol::Reply::legacyDocument;
        if ((answer.reply != ExtractorProtocol::Reply::done && !legacy) || (legacy && ext != QLatin1String("doc")) ||
            !ExtractorMessages::unpack(answer.payload, result) || !answers(result, ext, id)) {
            Log::warning(QStringLiteral("Content"), QStringLiteral("the document reader's answer did not fit its request"));
            return false;
        }
        return true;
    };
    const ExtractorClient::Answer answer =
        client.request(ExtractorProtocol::Request::extract,
                       ExtractorMessages::pack(ext, options.recognizeText, id.sizeBytes, id.mtime), fd.fd, kMaxExtractAnswer,
                       isTextFormat(ext), fits);
    if (answer.failure != ExtractorClient::Failure::none)
        return {std::nullopt, ExtractorClient::reason(answer.failure), answer.failure == ExtractorClient::Failure::unavailable};
    if (answer.reply == ExtractorProtocol::Reply::nothing)
        return {};
    const bool legacy = answer.reply == ExtractorProtocol::Reply::legacyDocument;
    if (legacy) {
        // catdoc is a program of its own; it reads the same open file.
        result.docText = legacyDocText(fd.fd, client);
        if (!result.docText)
            return {};
    }
    if (result.kind == IndexedDocument::Kind::image)
        result.imageDescription = ImageLabels::classify(path);
    return {std::move(result), QString()};
}

} // namespace

std::optional<Result> extract(const QString &path, const Options &options)
{
    return read(path, options, ExtractorClient::shared()).result;
}

} // namespace quimo::ContentExtractor
