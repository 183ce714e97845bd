#include "DocumentReaders.h"

#include <poppler-qt6.h>

#include <algorithm>

namespace quimo::DocumentReaders {

namespace {

// Beyond this many pixels an image is not drawn: the renderer walks every
// declared source pixel even when the data behind them is a single byte, so
// a few hundred bytes could hold it for hours.
constexpr qint64 kMaxDeclaredImagePixels = qint64(1) << 28;

bool isPdfSpace(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\0';
}

// The whole number written right after the key at `at` (of length `keyLength`);
// nothing when it is anything else, a reference to another object included.
std::optional<qint64> numberAfter(const QByteArray &bytes, qsizetype at, qsizetype keyLength)
{
    qsizetype i = at + keyLength;
    while (i < bytes.size() && isPdfSpace(bytes[i]))
        ++i;
    const qsizetype start = i;
    qint64 value = 0;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9' && i - start < 12)
        value = value * 10 + (bytes[i++] - '0');
    if (i == start || (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'))
        return std::nullopt;
    // "5 0 R" names an object; its value is not here.
    qsizetype j = i;
    while (j < bytes.size() && isPdfSpace(bytes[j]))
        ++j;
    if (j < bytes.size() && j > i && bytes[j] >= '0' && bytes[j] <= '9') {
        while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9')
            ++j;
        while (j < bytes.size() && isPdfSpace(bytes[j]))
            ++j;
        if (j < bytes.size() && bytes[j] == 'R')
            return std::nullopt;
    }
    return value;
}

// Whether an image dictionary declares more pixels than may be drawn. An
// image is a stream, and a PDF never packs a stream's dictionary into a
// compressed object stream, so its /Width and /Height stand in the file as
// text. Sizes given by reference are not seen here; such a file still ends
// at the reader's time limit.
bool declaresOversizedImage(const QByteArray &bytes)
{
    constexpr qsizetype kReach = 4096;
    for (qsizetype at = bytes.indexOf("/Width"); at >= 0; at = bytes.indexOf("/Width", at + 1)) {
        const std::optional<qint64> width = numberAfter(bytes, at, 6);
        if (!width || *width <= 0)
            continue;
        // The height of the same dictionary: after the object's start, before its stream.
        const qsizetype objectStart = bytes.lastIndexOf("obj", at);
        const qsizetype begin = std::max(objectStart < 0 ? 0 : objectStart, at - kReach);
        qsizetype end = std::min(bytes.size(), at + kReach);
        for (const char *closing : {"stream", "endobj"}) {
            const qsizetype found = bytes.indexOf(closing, at);
            if (found >= 0)
                end = std::min(end, found);
        }
        const QByteArray dictionary = bytes.mid(begin, end - begin);
        for (qsizetype h = dictionary.indexOf("/Height"); h >= 0; h = dictionary.indexOf("/Height", h + 1)) {
            const std::optional<qint64> height = numberAfter(dictionary, h, 7);
            if (height && *height > 0 && *width > kMaxDeclaredImagePixels / *height)
                return true;
        }
    }
    return false;
}

} // namespace

std::optional<PdfDocument> PdfDocument::open(const QByteArray &bytes)
{
    // Poppler says why a document does not open on its own error stream; a
    // document that does not open is simply no PDF here, said once by whoever
    // asked, in Quimo's words.
    Poppler::setDebugErrorFunction([](const QString &, const QVariant &) {}, QVariant());
    if (bytes.isEmpty())
        return std::nullopt;
    std::unique_ptr<Poppler::Document> document = Poppler::Document::loadFromData(bytes);
    if (!document || document->isLocked())
        return std::nullopt;
    document->setRenderHint(Poppler::Document::Antialiasing, true);
    document->setRenderHint(Poppler::Document::TextAntialiasing, true);
    return PdfDocument(std::move(document), declaresOversizedImage(bytes));
}

PdfDocument::PdfDocument(std::unique_ptr<Poppler::Document> document, bool oversizedImage)
    : m_document(std::move(document)), m_oversizedImage(oversizedImage)
{
}

PdfDocument::PdfDocument(PdfDocument &&other) noexcept = default;

PdfDocument::~PdfDocument() = default;

int PdfDocument::pageCount() const
{
    return m_document->numPages();
}

std::optional<QString> PdfDocument::pageText(int index) const
{
    std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return std::nullopt;
    return page->text(QRectF());
}

std::optional<QSizeF> PdfDocument::pageSize(int index) const
{
    std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return std::nullopt;
    return page->pageSizeF();
}

QImage PdfDocument::render(int index, double dpi) const
{
    if (m_oversizedImage)
        return {};
    std::unique_ptr<Poppler::Page> page = m_document->page(index);
    if (!page)
        return {};
    return page->renderToImage(dpi, dpi);
}

QString PdfDocument::info(const QString &key) const
{
    return m_document->info(key);
}

} // namespace quimo::DocumentReaders
