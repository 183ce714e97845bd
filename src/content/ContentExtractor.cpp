#include "ContentExtractor.h"

#include "DocumentReaders.h"
#include "ImageText.h"
#include "OfficeText.h"
#include "PPTXText.h"
#include "RtfText.h"

#include "core/FileOps.h"
#include "model/GraphemeText.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringDecoder>


#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace quimo::ContentExtractor {

namespace {

constexpr qint64 kHashChunk = 1'048'576;
constexpr int kLegacyDocTimeoutMs = 10'000;
constexpr qint64 kLegacyDocOutputCap = 16'000'000;

QString extensionOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) // no dot in the name, or a name that only begins with one
        return {};
    return path.mid(dot + 1).toLower();
}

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

// The whole file (it is at most kMaxFileBytes) and its SHA-256, read in
// 1 MiB chunks; a read error ends the reading and the digest covers what was read.
std::pair<QByteArray, QString> readAndHash(int fd, qint64 size)
{
    QByteArray bytes;
    bytes.reserve(size);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray chunk(kHashChunk, Qt::Uninitialized);
    qint64 offset = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, chunk.data(), size_t(chunk.size()), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        hash.addData(QByteArrayView(chunk.constData(), n));
        if (bytes.size() + n <= kMaxFileBytes)
            bytes.append(chunk.constData(), n);
        offset += n;
    }
    return {bytes, QString::fromLatin1(hash.result().toHex())};
}

QString limited(const QString &text)
{
    return text.size() > kMaxChars ? GraphemeText::prefix(text, kMaxChars) : text;
}

std::optional<QString> decodeStrict(QStringDecoder &decoder, QByteArrayView bytes)
{
    QString text = decoder(bytes);
    if (decoder.hasError() || text.contains(QChar(0)))
        return std::nullopt;
    return text;
}

} // namespace

const QSet<QString> &textExtensions()
{
    static const QSet<QString> s{"txt", "md", "markdown", "text", "csv", "tsv"};
    return s;
}
const QSet<QString> &richDocExtensions()
{
    static const QSet<QString> s{"pdf", "docx", "doc", "odt", "pages", "rtf", "rtfd"};
    return s;
}
const QSet<QString> &presentationExtensions()
{
    static const QSet<QString> s{"pptx"};
    return s;
}
const QSet<QString> &htmlExtensions()
{
    static const QSet<QString> s{"html", "htm"};
    return s;
}
const QSet<QString> &frontendExtensions()
{
    static const QSet<QString> s{"tsx", "jsx", "vue", "svelte"};
    return s;
}
const QSet<QString> &imageExtensions()
{
    static const QSet<QString> s{"png", "jpg", "jpeg", "heic", "heif", "tiff", "tif", "gif", "bmp", "webp"};
    return s;
}

bool isSupported(const QString &path)
{
    const QString ext = extensionOf(path);
    if (ext.isEmpty())
        return false;
    return textExtensions().contains(ext) || richDocExtensions().contains(ext) ||
           presentationExtensions().contains(ext) || htmlExtensions().contains(ext) ||
           frontendExtensions().contains(ext) || imageExtensions().contains(ext);
}

std::optional<Identity> identity(const QString &path)
{
    struct stat st {};
    if (::fstatat(AT_FDCWD, QFile::encodeName(path).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return identityOf(st);
}

QByteArray utf8Prefix(const QByteArray &bytes, qint64 limit)
{
    if (bytes.size() <= limit)
        return bytes;
    qint64 end = limit;
    // Step back over continuation bytes to the lead byte of the last sequence,
    // and keep that sequence only when it is whole.
    qint64 lead = end;
    while (lead > 0 && lead > end - 4 && (quint8(bytes[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const quint8 b = quint8(bytes[lead - 1]);
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (b >= 0xC0 && (lead - 1) + length > end)
            end = lead - 1;
    }
    return bytes.first(end);
}

std::optional<QString> plainText(const QByteArray &bytes, qint64 byteLimit)
{
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    if (bom && *bom != QStringConverter::Utf8) {
        // UTF-16 or UTF-32 named by its byte-order mark; cut on a code unit.
        const int unit = (*bom == QStringConverter::Utf32 || *bom == QStringConverter::Utf32BE ||
                          *bom == QStringConverter::Utf32LE) ? 4 : 2;
        const qint64 end = std::min<qint64>(bytes.size(), byteLimit) / unit * unit;
        QStringDecoder decoder(*bom, QStringConverter::Flag::Stateless);
        auto text = decodeStrict(decoder, QByteArrayView(bytes).first(end));
        if (text && !text->isEmpty() && text->back().isHighSurrogate())
            text->chop(1);
        return text ? std::optional(limited(*text)) : std::nullopt;
    }
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    auto text = decodeStrict(decoder, utf8Prefix(bytes, byteLimit));
    return text ? std::optional(limited(*text)) : std::nullopt;
}

std::optional<QString> htmlText(const QByteArray &raw)
{
    const QByteArray bytes = utf8Prefix(raw, kMaxHtmlBytes);
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        return std::nullopt;
    std::optional<QString> decoded = decodeStrict(decoder, bytes);
    if (!decoded)
        return std::nullopt;
    QString text = std::move(*decoded);
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("<script[^>]*>[\\s\\S]*?</script>"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<!--[\\s\\S]*?-->"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<[^>]+>"), QRegularExpression::CaseInsensitiveOption),
    };
    for (const QRegularExpression &pattern : patterns)
        text.replace(pattern, QStringLiteral(" "));
    static const std::pair<QString, QString> entities[] = {
        {QStringLiteral("&amp;"), QStringLiteral("&")},     {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},      {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&#39;"), QStringLiteral("'")},     {QStringLiteral("&apos;"), QStringLiteral("'")},
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},    {QStringLiteral("&mdash;"), QStringLiteral("\u2014")},
        {QStringLiteral("&ndash;"), QStringLiteral("\u2013")}, {QStringLiteral("&hellip;"), QStringLiteral("\u2026")},
    };
    for (const auto &[entity, replacement] : entities)
        text.replace(entity, replacement, Qt::CaseInsensitive);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    text.replace(whitespace, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return limited(text);
}

std::optional<QString> pdfText(const QByteArray &bytes)
{
    const std::optional<DocumentReaders::PdfDocument> document = DocumentReaders::PdfDocument::open(bytes);
    if (!document)
        return std::nullopt;
    QString collected;
    const int pages = std::min(document->pageCount(), kMaxPdfTextPages);
    for (int i = 0; i < pages; ++i) {
        // An empty text is a page without a text layer.
        const std::optional<QString> text = document->pageText(i);
        if (!text || text->isEmpty())
            continue;
        collected += *text + QLatin1Char('\n');
        if (collected.size() > kMaxChars && GraphemeText::length(collected) > kMaxChars)
            break;
    }
    if (collected.isEmpty())
        return std::nullopt;
    return limited(collected);
}

std::optional<QByteArray> readRegularFile(const QString &path, qint64 maxBytes)
{
    struct stat st {};
    const Fd fd(openRegular(AT_FDCWD, QFile::encodeName(path).constData(), st));
    if (fd.fd < 0 || st.st_size > maxBytes)
        return std::nullopt;
    QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = ::pread(fd.fd, bytes.data() + got, size_t(bytes.size() - got), got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

std::optional<PdfPages> pdfLeadingPages(const QByteArray &bytes, int maxPages, std::chrono::milliseconds timeLimit)
{
    QElapsedTimer elapsed;
    elapsed.start();
    const std::optional<DocumentReaders::PdfDocument> document = DocumentReaders::PdfDocument::open(bytes);
    if (!document)
        return std::nullopt;
    PdfPages result;
    result.pageCount = document->pageCount();
    QStringList texts;
    const int pages = std::min(result.pageCount, maxPages);
    for (int i = 0; i < pages && std::chrono::milliseconds(elapsed.elapsed()) < timeLimit; ++i) {
        texts << document->pageText(i).value_or(QString());
        ++result.pagesRead;
    }
    result.text = texts.join(QLatin1Char('\n'));
    return result;
}

std::optional<PdfFacts> pdfFacts(const QByteArray &bytes)
{
    const std::optional<DocumentReaders::PdfDocument> document = DocumentReaders::PdfDocument::open(bytes);
    if (!document)
        return std::nullopt;
    // Authors are kept whole unless the field lists several with semicolons
    // ("Doe, Jane" is one person); keywords are separated either way.
    auto split = [](const QString &field, const QString &separators) {
        QStringList out;
        for (const QString &piece : field.split(QRegularExpression(separators), Qt::SkipEmptyParts)) {
            if (const QString t = piece.trimmed(); !t.isEmpty())
                out << t;
        }
        return out;
    };
    PdfFacts facts;
    facts.pageCount = document->pageCount();
    facts.title = document->info(QStringLiteral("Title")).trimmed();
    facts.subject = document->info(QStringLiteral("Subject")).trimmed();
    facts.authors = split(document->info(QStringLiteral("Author")), QStringLiteral("[;\\n]"));
    facts.keywords = split(document->info(QStringLiteral("Keywords")), QStringLiteral("[,;\\n]"));
    return facts;
}

std::optional<QString> pdfOCR(const QByteArray &bytes)
{
    const std::optional<DocumentReaders::PdfDocument> document = DocumentReaders::PdfDocument::open(bytes);
    if (!document)
        return std::nullopt;
    QString collected;
    const int pages = std::min(document->pageCount(), kMaxPdfOcrPages);
    for (int i = 0; i < pages; ++i) {
        const std::optional<QSizeF> size = document->pageSize(i);
        if (!size)
            continue;
        // Twice the page's size in points, then bounded like any image.
        const QSizeF points = *size;
        const double longest = std::max(points.width(), points.height()) * 2.0;
        const double scale = longest > ImageText::kMaxPixelSize ? ImageText::kMaxPixelSize / longest : 1.0;
        const double dpi = 144.0 * scale;
        const QImage image = document->render(i, dpi);
        if (auto text = ImageText::recognize(image))
            collected += *text + QLatin1Char('\n');
        if (collected.size() > kMaxChars && GraphemeText::length(collected) > kMaxChars)
            break;
    }
    if (collected.isEmpty())
        return std::nullopt;
    return limited(collected);
}

QList<QImage> pdfLeadingPageImages(const QByteArray &bytes, QSize box, int maxPages)
{
    QList<QImage> images;
    const std::optional<DocumentReaders::PdfDocument> document = DocumentReaders::PdfDocument::open(bytes);
    if (!document || box.isEmpty())
        return images;
    const int pages = std::min(document->pageCount(), maxPages);
    for (int i = 0; i < pages; ++i) {
        const std::optional<QSizeF> size = document->pageSize(i);
        if (!size || size->isEmpty())
            break;
        const QSizeF points = *size;
        const double scale = std::min(box.width() / points.width(), box.height() / points.height());
        const double dpi = std::clamp(72.0 * scale, 1.0, 300.0);
        QImage image = document->render(i, dpi);
        if (image.isNull())
            break;
        images.append(std::move(image));
    }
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

std::optional<QString> legacyDocText(int fd)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("catdoc"));
    if (program.isEmpty() || ::lseek(fd, 0, SEEK_SET) != 0)
        return std::nullopt;
    QProcess process;
    process.setProgram(program);
    // The open file itself becomes the reader's input: no path is looked up again.
    process.setArguments({QStringLiteral("-w"), QStringLiteral("-d"), QStringLiteral("utf-8"), QStringLiteral("/dev/stdin")});
    process.setStandardInputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.setStandardErrorFile(QProcess::nullDevice());
    process.setChildProcessModifier([fd] { ::dup2(fd, STDIN_FILENO); });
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
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return plainText(output, kLegacyDocOutputCap);
}

std::optional<Result> extract(const QString &path, const Options &options)
{
    const QString ext = extensionOf(path);
    if (ext.isEmpty() || !isSupported(path))
        return std::nullopt;
    struct stat st {};
    int opened = -1;
    if (ext == QLatin1String("rtfd")) {
        // A bundle folder: its text is the TXT.rtf inside, opened through the folder.
        const Fd dir(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (dir.fd < 0)
            return std::nullopt;
        opened = openRegular(dir.fd, "TXT.rtf", st);
    } else {
        opened = openRegular(AT_FDCWD, QFile::encodeName(path).constData(), st);
    }
    const Fd fd(opened);
    if (fd.fd < 0)
        return std::nullopt;
    const Identity id = identityOf(st);
    if (id.sizeBytes > kMaxFileBytes)
        return std::nullopt;
    const auto [bytes, sha256] = readAndHash(fd.fd, id.sizeBytes);

    Result result;
    result.sha256 = sha256;
    result.sizeBytes = id.sizeBytes;
    result.mtime = id.mtime;
    auto document = [&](std::optional<QString> text, const QString &tag) -> std::optional<Result> {
        if (!text)
            return std::nullopt;
        result.docText = std::move(text);
        result.extractor = tag;
        return result;
    };

    if (imageExtensions().contains(ext)) {
        result.kind = IndexedDocument::Kind::image;
        if (options.recognizeText)
            result.imageText = ImageText::recognize(ImageText::load(bytes));
        result.imageDescription = ImageLabels::classify(path);
        result.extractor = QStringLiteral("vision-ocr+labels");
        return result;
    }
    if (ext == QLatin1String("pdf")) {
        if (auto text = pdfText(bytes))
            return document(text, QStringLiteral("pdfkit"));
        if (options.recognizeText)
            if (auto text = pdfOCR(bytes))
                return document(text, QStringLiteral("pdf-vision-ocr"));
        result.extractor = QStringLiteral("pdfkit-empty");
        return result;
    }
    if (htmlExtensions().contains(ext))
        return document(htmlText(bytes), QStringLiteral("html"));
    if (presentationExtensions().contains(ext))
        return document(PPTXText::extract(bytes, kMaxChars), QStringLiteral("pptx-xml"));
    if (richDocExtensions().contains(ext)) {
        std::optional<QString> text;
        if (ext == QLatin1String("docx"))
            text = OfficeText::docx(bytes, kMaxChars);
        else if (ext == QLatin1String("odt"))
            text = OfficeText::odt(bytes, kMaxChars);
        else if (ext == QLatin1String("rtf") || ext == QLatin1String("rtfd"))
            text = RtfText::extract(bytes, kMaxChars);
        else if (ext == QLatin1String("doc") && bytes.startsWith("{\\rtf"))
            text = RtfText::extract(bytes, kMaxChars); // saved as RTF under the Word name
        else if (ext == QLatin1String("doc") && bytes.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
            text = legacyDocText(fd.fd); // a compound document: Word 97 and later
        // "pages" packages are not read here.
        return document(text, QStringLiteral("attributed"));
    }
    if (textExtensions().contains(ext))
        return document(plainText(bytes), QStringLiteral("text"));
    if (frontendExtensions().contains(ext))
        return document(plainText(bytes), QStringLiteral("frontend"));
    return std::nullopt;
}

} // namespace quimo::ContentExtractor
