#include "PlainText.h"

#include "model/GraphemeText.h"

#include <QCryptographicHash>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quimo::FormatReaders {

using namespace ContentExtractor;

namespace {

// Windows-1252: Latin-1 with printable characters where Latin-1 has C1
// controls (the five code points it leaves unassigned stay as they are).
QString windows1252(QByteArrayView bytes)
{
    static constexpr char16_t high[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (const char c : bytes) {
        const quint8 b = quint8(c);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? high[b - 0x80] : char16_t(b));
    }
    return text;
}

constexpr qint64 kHashChunk = 1'048'576;

} // namespace

std::optional<std::pair<QByteArray, QString>> readAndHash(int fd, qint64 size, qint64 keep, const Stop &stop)
{
    size = std::clamp<qint64>(size, 0, kMaxFileBytes);
    keep = std::min(keep, kMaxFileBytes);
    QByteArray bytes;
    bytes.reserve(std::min(size, keep));
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // No bigger than the file (and one byte to see its end): a note's
    // reading then maps no memory of its own for its chunk.
    QByteArray chunk(std::clamp<qint64>(size + 1, 4096, kHashChunk), Qt::Uninitialized);
    // The size checked, and one byte more to see whether the file grew
    // since: another process may extend it (sparsely, without end) while
    // it is read.
    const qint64 bound = size + 1;
    qint64 offset = 0;
    while (offset < bound) {
        if (stop && stop())
            return std::nullopt;
        const qint64 want = std::min<qint64>(chunk.size(), bound - offset);
        const ssize_t n = ::pread(fd, chunk.data(), size_t(want), offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        offset += n;
        if (offset > size)
            return std::nullopt; // it grew: what was checked is not what is there
        hash.addData(QByteArrayView(chunk.constData(), n));
        bytes.append(chunk.constData(), std::min<qint64>(n, keep - bytes.size()));
    }
    return std::pair{bytes, QString::fromLatin1(hash.result().toHex())};
}

std::optional<Reading> beginReading(int fd, const ContentExtractor::Identity &identity, qint64 keep, const Stop &stop)
{
    auto read = readAndHash(fd, identity.sizeBytes, keep, stop);
    if (!read)
        return std::nullopt;
    Reading reading{std::move(read->first), {}};
    reading.result.sha256 = read->second;
    reading.result.sizeBytes = identity.sizeBytes;
    reading.result.mtime = identity.mtime;
    return reading;
}

std::optional<QString> decodeStrict(QStringDecoder &decoder, QByteArrayView bytes)
{
    QString text = decoder(bytes);
    if (decoder.hasError() || text.contains(QChar(0)))
        return std::nullopt;
    return text;
}

QString limited(const QString &text, qsizetype maxUnits)
{
    return GraphemeText::prefixWithinUnits(text, maxUnits);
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
    const QByteArray prefix = utf8Prefix(bytes, byteLimit);
    if (auto text = decodeStrict(decoder, prefix))
        return limited(*text);
    if (bom || prefix.contains('\0'))
        return std::nullopt;
    // UTF-8 with a stray byte of another encoding (a name pasted from an
    // older file): the valid text is kept, and only the bad byte replaced.
    const QString lenient = QString::fromUtf8(prefix);
    if (std::any_of(lenient.cbegin(), lenient.cend(), [](QChar c) { return c.unicode() > 0x7F && c != QChar::ReplacementCharacter; }))
        return limited(lenient);
    // No UTF-8 beyond ASCII and no mark: an older 8-bit text, read as
    // Windows-1252 (a superset of Latin-1's printable characters), the way
    // read_file reads it.
    return limited(windows1252(QByteArrayView(bytes).first(std::min<qint64>(bytes.size(), byteLimit))));
}

Extraction plainDocument(int fd, const QString &ext, const Identity &identity, const Stop &stop)
{
    const bool text = textExtensions().contains(ext);
    if (!text && !frontendExtensions().contains(ext))
        return {};
    // Past the decoding limit only the digest needs the bytes; one more is
    // kept so that the cut falls on a character boundary as it would in
    // the whole file.
    std::optional<Reading> reading = beginReading(fd, identity, kMaxTextBytes + 1, stop);
    if (!reading)
        return {std::nullopt, false, !(stop && stop())};
    return reading->document(plainText(reading->bytes), text ? QStringLiteral("text") : QStringLiteral("frontend"));
}

} // namespace quimo::FormatReaders
