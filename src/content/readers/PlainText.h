#pragma once

#include "content/ContentExtractor.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <functional>
#include <optional>
#include <utility>

// Reading a file's bytes and decoding plain text: no parser a document could
// steer, only a character decoder. The readers use it for every format; the
// application decodes notes with it itself (ContentExtractor).
namespace quimo::FormatReaders {

// What reading one opened file gave.
struct Extraction {
    // Nothing when the file is not a readable document of its kind.
    std::optional<ContentExtractor::Result> result;
    // A compound Word document: its text comes from a reader of the
    // application's own (a separate program), on the same descriptor.
    bool legacyDocument = false;
    // The file grew past the size it was checked at while it was read: it
    // changed, and is to be read again as the file it has become.
    bool changed = false;
};

// Asked between blocks of a reading: true ends it, with nothing.
using Stop = std::function<bool()>;

// The file's first `keep` bytes (the whole file, which is at most
// kMaxFileBytes, unless told less) and the SHA-256 of all of it, read in
// chunks of up to 1 MiB. No more than `size` bytes (what was checked) and
// one more are read: a file that grew past the size it was checked at has
// changed, and gives nothing, as a reading stopped by `stop` does. A read
// error ends the reading and the digest covers what was read.
std::optional<std::pair<QByteArray, QString>> readAndHash(int fd, qint64 size, qint64 keep = ContentExtractor::kMaxFileBytes,
                                                          const Stop &stop = {});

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
// Nothing when the file grew while it was read, or the reading was stopped.
std::optional<Reading> beginReading(int fd, const ContentExtractor::Identity &identity,
                                    qint64 keep = ContentExtractor::kMaxFileBytes, const Stop &stop = {});

// Plain text: the first `byteLimit` bytes cut on a character boundary, then
// valid UTF-8 (or the encoding its byte-order mark names); UTF-8 with bytes
// that are not, each such byte replaced (U+FFFD); else Windows-1252. Text
// holding NUL characters, or not valid in the encoding its mark names, gives
// nothing.
std::optional<QString> plainText(const QByteArray &bytes, qint64 byteLimit = ContentExtractor::kMaxTextBytes);
// `bytes` in the decoder's encoding; nothing when they are not valid in it
// or hold a NUL character.
std::optional<QString> decodeStrict(QStringDecoder &decoder, QByteArrayView bytes);

// A text cut to at most `maxUnits` UTF-16 code units, at a character
// boundary: combining marks count, so they cannot stretch the limit.
QString limited(const QString &text, qsizetype maxUnits = ContentExtractor::kMaxChars);

// A note (ContentExtractor::isDecodedInApplication) open on `fd`: its
// digest and identity, and its text as plainText decodes it, tagged "text"
// or "frontend"; nothing for another extension or bytes that are no text,
// and nothing when it grew while read or `stop` stopped the reading.
Extraction plainDocument(int fd, const QString &ext, const ContentExtractor::Identity &identity, const Stop &stop = {});

} // namespace quimo::FormatReaders
