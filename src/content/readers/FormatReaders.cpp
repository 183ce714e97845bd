/*
 * Turns an opened file's bytes into text, page facts or page pictures for images and PDFs. The
 * extract function passes text formats on, reads and hashes the rest once, then picks the image or
 * PDF branch by extension; a PDF's text layer is tried first and recognition only when that yields
 * nothing. The PDF functions each open the document anew from the same bytes, so they share no
 * state and can be called in any order. Page counts, text length and drawn size are bounded
 * throughout.
 */
#include "FormatReaders.h"

#include "content/DocumentReaders.h"
#include "content/ImageText.h"

#include <QBuffer>
#include <QImageReader>
#include <QElapsedTimer>
#include <QStringDecoder>

#include <poppler-version.h>
#include <tesseract/baseapi.h>

#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace quimo::FormatReaders {

using namespace ContentExtractor;

QByteArray imageFormatFor(const QString &ext)
{
    // The lookup is case-sensitive, so the extension must arrive lower-cased; an unknown one gives
    // an empty array.
    static const QHash<QString, QByteArray> formats{
        {"png", "png"},   {"jpg", "jpeg"},  {"jpeg", "jpeg"}, {"heic", "heif"}, {"heif", "heif"},
        {"tiff", "tiff"}, {"tif", "tiff"},  {"gif", "gif"},   {"bmp", "bmp"},   {"webp", "webp"},
    };
    return formats.value(ext);
}

QList<QByteArray> imageFormats()
{
    // Has to name the same formats as the values in imageFormatFor; one missing here would be
    // decoded but not show in readerVersion.
    return {"png", "jpeg", "heif", "tiff", "gif", "bmp", "webp"};
}

QString readerVersion(bool recognition)
{
    QStringList formats;
    const QList<QByteArray> supported = QImageReader::supportedImageFormats();
    // Walking our own list rather than Qt's keeps the order fixed, so the version string changes
    // only when a decoder comes or goes.
    for (const QByteArray &format : imageFormats())
        if (supported.contains(format))
            formats << QString::fromLatin1(format);
    const QString ocr = !recognition ? QStringLiteral("off")
                        : ImageText::isAvailable() ? QStringLiteral("eng")
                                                   : QStringLiteral("no data");
    return QStringLiteral("poppler %1; tesseract %2 %3; images %4")
        .arg(Poppler::Version::string(), QString::fromLatin1(tesseract::TessBaseAPI::Version()), ocr,
             formats.join(QLatin1Char(',')));
}

std::optional<QString> pdfText(const QByteArray &bytes)
{
    const std::optional<DocumentReaders::PdfDocument> document = DocumentReaders::PdfDocument::open(bytes);
    if (!document)
        return std::nullopt;
    QString collected;
    // Two bounds apply: the page cap, and the text length tested before each page. The last page
    // may overshoot, and limited then cuts it.
    const int pages = std::min(document->pageCount(), kMaxPdfTextPages);
    for (int i = 0; i < pages && collected.size() <= kMaxChars; ++i) {
        // An empty text is a page without a text layer.
        const std::optional<QString> text = document->pageText(i);
        if (!text || text->isEmpty())
            continue;
        collected += *text + QLatin1Char('\n');
    }
    // Nothing, rather than an empty string, is what sends extract on to recognition.
    if (collected.isEmpty())
        return std::nullopt;
    return limited(collected);
}

QSizeF ocrRenderSize(const QSizeF &points, double *dpi)
{
    // Written as !(x > 0) so that NaN is refused along with zero and negative sizes.
    if (!(points.width() > 0) || !(points.height() > 0) || !std::isfinite(points.width()) ||
        !std::isfinite(points.height())) {
        *dpi = 0;
        return {};
    }
    // Twice the page's size in points, then bounded like any image: by its
    // longest side and by its area.
    double scale = 2.0;
    const double longest = std::max(points.width(), points.height()) * scale;
    // Both bounds can only shrink the scale, so the longest side still holds after the area step.
    if (longest > ImageText::kMaxPixelSize)
        scale *= ImageText::kMaxPixelSize / longest;
    const double area = points.width() * scale * points.height() * scale;
    // Area grows with the square of the scale, hence the root. A page of 2000 by 2000 points
    // doubles to 16 million pixels against a budget of 4 million; if the side limit has not
    // already cut it, the scale is halved to 1, giving 72 dpi.
    if (area > double(kMaxOcrPixels))
        scale *= std::sqrt(double(kMaxOcrPixels) / area);
    *dpi = 72.0 * scale;
    return points * scale;
}

std::optional<QString> pdfOCR(const QByteArray &bytes)
{
    const std::optional<DocumentReaders::PdfDocument> document = DocumentReaders::PdfDocument::open(bytes);
    if (!document)
        return std::nullopt;
    QString collected;
    const int pages = std::min(document->pageCount(), kMaxPdfOcrPages);
    for (int i = 0; i < pages && collected.size() <= kMaxChars; ++i) {
        const std::optional<QSizeF> size = document->pageSize(i);
        if (!size)
            continue;
        double dpi = 0;
        // Checked before drawing: a page with an unusable size comes back empty with dpi 0 and is
        // skipped, while later pages are still tried.
        if (ocrRenderSize(*size, &dpi).isEmpty() || dpi <= 0)
            continue;
        const QImage image = document->render(i, dpi);
        if (auto text = ImageText::recognize(image))
            collected += *text + QLatin1Char('\n');
    }
    if (collected.isEmpty())
        return std::nullopt;
    return limited(collected);
}

std::optional<std::pair<PdfFacts, PdfPages>> pdfLook(const QByteArray &bytes, int maxPages,
                                                     std::chrono::milliseconds timeLimit)
{
    QElapsedTimer elapsed;
    // Started before the document is opened, so a slow opening uses up part of the time limit.
    elapsed.start();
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
    facts.title = limited(document->info(QStringLiteral("Title")).trimmed());
    facts.subject = limited(document->info(QStringLiteral("Subject")).trimmed());
    facts.authors = split(document->info(QStringLiteral("Author")), QStringLiteral("[;\\n]"));
    facts.keywords = split(document->info(QStringLiteral("Keywords")), QStringLiteral("[,;\\n]"));

    PdfPages pages;
    pages.pageCount = facts.pageCount;
    QStringList texts;
    const int wanted = std::min(pages.pageCount, maxPages);
    // The clock is looked at between pages only; a page under way is finished, and the total can
    // run past the limit by that much.
    for (int i = 0; i < wanted && std::chrono::milliseconds(elapsed.elapsed()) < timeLimit; ++i) {
        // A page that cannot be read adds an empty line and still counts as read, so pagesRead is
        // the number of pages tried.
        texts << document->pageText(i).value_or(QString());
        ++pages.pagesRead;
    }
    pages.text = limited(texts.join(QLatin1Char('\n')));
    return std::pair{facts, pages};
}

QList<QImage> pdfLeadingPageImages(const QByteArray &bytes, QSize box, int maxPages)
{
    QList<QImage> images;
    if (box.isEmpty())
        return images;
    const std::optional<DocumentReaders::PdfDocument> document = DocumentReaders::PdfDocument::open(bytes);
    if (!document)
        return images;
    const int pages = std::min(document->pageCount(), maxPages);
    // Stops at the first page that fails instead of skipping it, so the image at index i is page i
    // of the document.
    for (int i = 0; i < pages; ++i) {
        const std::optional<QSizeF> size = document->pageSize(i);
        if (!size || size->isEmpty())
            break;
        const QSizeF points = *size;
        // The smaller ratio fits the whole page inside the box: 612 by 792 points in a box of 306
        // by 396 gives 0.5, or 36 dpi.
        const double scale = std::min(box.width() / points.width(), box.height() / points.height());
        // The floor of 1 dpi can push a huge page past the box: 720,000 points across is still
        // 10,000 pixels. The area test below catches that case.
        const double dpi = std::clamp(72.0 * scale, 1.0, 300.0);
        // A page that claims a size beyond any screen is drawn no larger
        // than the box's area allows.
        if (points.width() * dpi / 72.0 * points.height() * dpi / 72.0 > 4.0 * box.width() * box.height() + 1e6)
            break;
        QImage image = document->render(i, dpi);
        if (image.isNull())
            break;
        images.append(std::move(image));
    }
    return images;
}

Extraction extract(int fd, const QString &ext, const Identity &identity, const Options &options)
{
    if (isTextFormat(ext))
        return extractText(fd, ext, identity);
    std::optional<Reading> begun = beginReading(fd, identity);
    if (!begun)
        return {};
    // The references below all point into this one Reading, so what is set on the result is also
    // what document returns.
    Reading &reading = *begun;
    const QByteArray &bytes = reading.bytes;
    Result &result = reading.result;
    const auto document = [&](std::optional<QString> text, const QString &tag) { return reading.document(std::move(text), tag); };

    // Why an image or a page gave no text, when recognition was the way to it.
    auto recognitionReason = [&] {
        return !options.recognizeText        ? QStringLiteral("text recognition off")
               : !ImageText::isAvailable() ? QStringLiteral("no text recognition data")
                                            : QStringLiteral("no text found");
    };
    if (imageExtensions().contains(ext)) {
        result.kind = IndexedDocument::Kind::image;
        result.extractor = QStringLiteral("vision-ocr+labels");
        // Decided by the extension alone: bytes of another format (an SVG
        // named .png) go to no decoder at all.
        const QByteArray format = imageFormatFor(ext);
        // The reader keeps a pointer to this buffer, so the buffer must outlive it. It only probes
        // the header; ImageText::load decodes from the bytes separately.
        QBuffer probe;
        probe.setData(bytes);
        probe.open(QIODevice::ReadOnly);
        QImageReader named(&probe, format);
        named.setAutoDetectImageFormat(false);
        if (!named.canRead()) {
            result.noTextReason = QStringLiteral("no reader for this image format");
        } else {
            if (options.recognizeText)
                result.imageText = ImageText::recognize(ImageText::load(bytes, format));
            if (!result.imageText)
                result.noTextReason = recognitionReason();
        }
        // An image gives a result even without text, so its digest, identity and reason are kept.
        return {result};
    }
    if (ext == QLatin1String("pdf")) {
        if (bytes.isEmpty()) {
            result.noTextReason = QStringLiteral("an empty file");
            result.extractor = QStringLiteral("pdfkit-empty");
            return {result};
        }
        if (auto text = pdfText(bytes))
            return document(text, QStringLiteral("pdfkit"));
        if (options.recognizeText)
            if (auto text = pdfOCR(bytes))
                return document(text, QStringLiteral("pdf-vision-ocr"));
        result.extractor = QStringLiteral("pdfkit-empty");
        // Opened once more just to tell a PDF without text from one that cannot be opened, since
        // pdfText and pdfOCR return nothing for both.
        result.noTextReason = DocumentReaders::PdfDocument::open(bytes) ? recognitionReason()
                                                                         : QStringLiteral("not a readable PDF");
        return {result};
    }
    return {};
}

} // namespace quimo::FormatReaders
