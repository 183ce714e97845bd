#pragma once

#include "content/ContentExtractor.h"
#include "PlainText.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringDecoder>

#include <chrono>
#include <optional>
#include <utility>

// The document readers themselves. They run inside `quimo-extract`, under its
// limits and filter, on a descriptor the application handed over; the
// application reaches them only through ContentExtractor.
namespace quimo::FormatReaders {

// Reads the regular file open on `fd` (size and time as the parent found
// them) as the format its lower-cased extension `ext` names.
Extraction extract(int fd, const QString &ext, const ContentExtractor::Identity &identity,
                   const ContentExtractor::Options &options);
// The same for the formats that are text (ContentExtractor::isTextFormat),
// which need no PDF, picture or graphics library: nothing for any other.
Extraction extractText(int fd, const QString &ext, const ContentExtractor::Identity &identity);

// What the readers are: the PDF and recognition libraries' versions, whether
// recognition data is at hand, and the image formats that can be decoded. A
// file that gave no text is read again when this changes.
QString readerVersion(bool recognition);

// The image format an image extension names ("jpeg" for "jpg"), the one
// format its bytes are decoded as; empty for any other extension.
QByteArray imageFormatFor(const QString &ext);
// Every format imageFormatFor names, whether or not a decoder is at hand.
QList<QByteArray> imageFormats();


std::optional<QString> htmlText(const QByteArray &bytes);
std::optional<QString> pdfText(const QByteArray &bytes);
std::optional<QString> pdfOCR(const QByteArray &bytes);

// The size, in pixels at `dpi`, a page of `points` is drawn at for text
// recognition: twice its size in points, then scaled down so that its
// longest side is at most the recognition limit and its area at most
// kMaxOcrPixels. The budget is applied before drawing, never after.
QSizeF ocrRenderSize(const QSizeF &points, double *dpi);
constexpr qint64 kMaxOcrPixels = 2000LL * 2000LL;

// A PDF's facts and the text layer of its first `maxPages` pages, from one
// opening of the document.
std::optional<std::pair<ContentExtractor::PdfFacts, ContentExtractor::PdfPages>>
pdfLook(const QByteArray &bytes, int maxPages, std::chrono::milliseconds timeLimit);
QList<QImage> pdfLeadingPageImages(const QByteArray &bytes, QSize box, int maxPages);

} // namespace quimo::FormatReaders
