#pragma once

#include "ContentIndexStore.h"

#include <QByteArray>
#include <QSet>
#include <QImage>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>

#include <optional>

namespace quimo {

class CheckedPath;
class ExtractorClient;

// Turns one file into what the content index keeps of it: its identity (size,
// modification time, SHA-256) and its text. The file is opened here, without
// following links, and its descriptor handed to `quimo-extract`, which reads
// it under its limits (ExtractorClient): a hostile document costs that one
// file, never the application. Notes, whose reading is only decoding, are
// decoded here on the same descriptor (isDecodedInApplication). The reader
// is chosen by the lower-cased extension alone, and each format goes to its
// own reader: bytes that the reader cannot take as its format give nothing,
// never a guess at text.
namespace ContentExtractor {

constexpr qint64 kMaxFileBytes = 52'428'800;
constexpr qint64 kMaxTextBytes = 8'000'000;
constexpr qint64 kMaxHtmlBytes = 16'000'000;
constexpr qsizetype kMaxChars = 2'000'000;
constexpr int kMaxPdfTextPages = 200;
constexpr int kMaxPdfOcrPages = 30;

struct Identity {
    qint64 sizeBytes = 0;
    double mtime = 0; // seconds since 1970
    bool operator==(const Identity &) const = default;
};

struct Result {
    IndexedDocument::Kind kind = IndexedDocument::Kind::document;
    std::optional<QString> docText;
    std::optional<QString> imageText;
    std::optional<QString> imageDescription;
    QString sha256;
    qint64 sizeBytes = 0;
    double mtime = 0;
    QString extractor;
    // An image or PDF that gave no text: why (no reader for its format, no
    // recognition data, nothing recognised), and the readers' version then,
    // so that it is read again once either could answer otherwise.
    std::optional<QString> noTextReason;
    QString readerVersion;
};

struct Options {
    // Recognise text in images and in PDF pages without a text layer.
    bool recognizeText = true;
    // Asked between blocks while the application itself reads a file: true
    // ends the reading with nothing (the caller was called off).
    std::function<bool()> stop = {};
};

const QSet<QString> &textExtensions();
const QSet<QString> &richDocExtensions();
const QSet<QString> &presentationExtensions();
const QSet<QString> &htmlExtensions();
const QSet<QString> &frontendExtensions();
const QSet<QString> &imageExtensions();

// The lower-cased extension of the last path component; empty without one
// (or for a name that only begins with a dot).
QString extensionOf(const QString &path);
bool isSupported(const QString &path);
// The formats that are text, plain or marked up (every one but PDFs and
// pictures): read by readers of their own, which need no PDF, picture or
// graphics library.
bool isTextFormat(const QString &ext);
// Notes and sources, whose only reading is decoding their characters: the
// application decodes them itself (FormatReaders::plainDocument), with no
// reader process. Every other format is read by a reader of its own.
bool isDecodedInApplication(const QString &ext);
// Size and modification time, without following a final symbolic link.
std::optional<Identity> identity(const QString &path);

// What reading one file came to: its result (nothing when it is not a
// readable file of its kind), or, when the reader crashed or ran past one of
// its limits, why.
struct Outcome {
    std::optional<Result> result;
    QString failure; // empty when the reader ran to its end
    // The reader itself did not work (it could not be started, or answers
    // wrongly whatever it reads): the failure is not the file's, and the
    // file is to be read once it works again.
    bool readerFailed = false;
};
Outcome read(const QString &path, const Options &options, ExtractorClient &client);
// The same on a path the gate let through: the file is opened through the
// folder the gate held, so what is read is what was judged.
Outcome read(const CheckedPath &path, const Options &options, ExtractorClient &client);
// Through the shared client (the file tools' and previews').
std::optional<Result> extract(const QString &path, const Options &options = {});
std::optional<Result> extract(const CheckedPath &path, const Options &options = {});

// The PDF readers below run in the shared client's child.

// The text layer of a PDF's first pages: up to `maxPages` pages, each begun
// only while the time limit has not passed; page texts (empty for a page
// without text) joined by line breaks.
struct PdfPages {
    QString text;
    int pagesRead = 0;
    int pageCount = 0;
};

// The first page of a PDF drawn to fit inside `box` pixels (never above 300
// dots per inch); a null image when the bytes are not an unlocked PDF.
QImage pdfFirstPage(const QByteArray &bytes, QSize box);
// Up to `maxPages` leading pages drawn the same way, in order; it stops at the
// first page that cannot be drawn. Empty when the bytes are not an unlocked PDF.
QList<QImage> pdfLeadingPageImages(const QByteArray &bytes, QSize box, int maxPages);

// What a PDF says about itself: its page count and the title, subject,
// authors and keywords of its document information (empty when unset).
struct PdfFacts {
    int pageCount = 0;
    QString title;
    QString subject;
    QStringList authors;
    QStringList keywords;
};

// A quick look at a document that is not in the index: its facts and the
// text of its first kLookPages pages (each begun within kLookTime), from one
// pass of the child over one copy of the file.
inline constexpr int kLookPages = 3;
inline constexpr std::chrono::milliseconds kLookTime{150};
struct PdfLook {
    PdfFacts facts;
    PdfPages pages;
    qint64 sizeBytes = 0;
};
// Nothing when `fd` is not an open regular file of at most `maxBytes`, or
// not an unlocked PDF. The file is read through that descriptor only, so the
// caller opens it where the access gate found it. Several readers look at a
// download as it arrives, so the last few looks are kept by the file's
// identity (device, inode, size and both change times): a file that has not
// changed since is not read again, and a caller that comes while another
// thread reads the same file waits for that reading's answer. Blocking: never
// on the main thread.
std::optional<PdfLook> pdfLook(int fd, qint64 maxBytes);

// A .doc through catdoc, when it is installed; `fd` is the open file.
// catdoc runs under the limits of `client`'s child, confined the same way.
std::optional<QString> legacyDocText(int fd, const ExtractorClient &client);
bool legacyDocReaderAvailable();

// The bytes before `limit`, without a trailing incomplete UTF-8 sequence.
QByteArray utf8Prefix(const QByteArray &bytes, qint64 limit);

} // namespace ContentExtractor
} // namespace quimo
