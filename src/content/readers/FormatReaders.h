#pragma once

#include "content/ContentExtractor.h"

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

// What reading one opened file gave.
struct Extraction {
    // Nothing when the file is not a readable document of its kind.
    std::optional<ContentExtractor::Result> result;
    // A compound Word document: its text comes from a reader of the
    // application's own (a separate program), on the same descriptor.
    bool legacyDocument = false;
};

// Reads the regular file open on `fd` (size and time as the parent found
// them) as the format its lower-cased extension `ext` names.
Extraction extract(int fd, const QString &ext, const ContentExtractor::Identity &identity,
                   const ContentExtractor::Options &options);
// The same for the formats that are text (ContentExtractor::isTextFormat),
// which need no PDF, picture or graphics library: nothing for any other.
Extraction extractText(int fd, const QString &ext, const ContentExtractor::Identity &identity);

// The whole file (it is at most kMaxFileBytes) and its SHA-256, read in
// 1 MiB chunks; a read error ends the reading and the digest covers what was read.
std::pair<QByteArray, QString> readAndHash(int fd, qint64 size);

// A read begun: the file's bytes, and the result its digest and identity
// start; `document` then fills in the text a reader found, or gives nothing.
struct Reading {
    QByteArray bytes;
    ContentExtractor::Result result;
    Extraction document(std::optional<QString> text, const QString &tag)
    {
        if (!text)
            return {};
        result.docText = std::move(text);
        result.extractor = tag;
        return {result};
    }
};
Reading beginReading(int fd, const ContentExtractor::Identity &identity);

// What the readers are: the PDF and recognition libraries' versions, whether
// recognition data is at hand, and the image formats that can be decoded. A
// file that gave no text is read again when this changes.
QString readerVersion(bool recognition);

// The image format an image extension names ("jpeg" for "jpg"), the one
// format its bytes are decoded as; empty for any other extension.
QByteArray imageFormatFor(const QString &ext);
// Every format imageFormatFor names, whether or not a decoder is at hand.
QList<QByteArray> imageFormats();


// Plain text: the first `byteLimit` bytes cut on a character boundary, then
// valid UTF-8 (or the encoding its byte-order mark names); UTF-8 with bytes
// that are not, each such byte replaced (U+FFFD); else Windows-1252. Text
// holding NUL characters, or not valid in the encoding its mark names, gives
// nothing.
std::optional<QString> plainText(const QByteArray &bytes, qint64 byteLimit = ContentExtractor::kMaxTextBytes);
// `bytes` in the decoder's encoding; nothing when they are not valid in it
// or hold a NUL character.
std::optional<QString> decodeStrict(QStringDecoder &decoder, QByteArrayView bytes);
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

// A text cut to at most `maxUnits` UTF-16 code units, at a character
// boundary: combining marks count, so they cannot stretch the limit.
QString limited(const QString &text, qsizetype maxUnits = ContentExtractor::kMaxChars);

} // namespace quimo::FormatReaders
