#pragma once

#include "content/ContentExtractor.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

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
};

// The file's first `keep` bytes (the whole file, which is at most
// kMaxFileBytes, unless told less) and the SHA-256 of all of it, read in
// chunks of up to 1 MiB; a read error ends the reading and the digest
// covers what was read.
std::pair<QByteArray, QString> readAndHash(int fd, qint64 size, qint64 keep = ContentExtractor::kMaxFileBytes);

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
Reading beginReading(int fd, const ContentExtractor::Identity &identity, qint64 keep = ContentExtractor::kMaxFileBytes);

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
// or "frontend"; nothing for another extension or bytes that are no text.
Extraction plainDocument(int fd, const QString &ext, const ContentExtractor::Identity &identity);

} // namespace quimo::FormatReaders
