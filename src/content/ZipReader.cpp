/*
 * Finds and unpacks entries of a ZIP package held in memory. catalog searches backwards for the
 * end record and has parseCentralDirectory turn the directory into a map of entries; inflate later
 * takes one entry with the same file bytes, charges the budget and returns the content. An entry
 * holds only offsets and sizes, so it is meaningless without the bytes it was read from. Failures
 * are reported as an empty optional.
 */
#include "ZipReader.h"

#include <QStringDecoder>

#include <zlib.h>

namespace quimo::ZipReader {

namespace {

// The three record sizes cover the fixed fields only; names, extra fields and comments follow
// them.
constexpr qint64 kEndRecordSize = 22;
constexpr qint64 kCentralHeaderSize = 46;
constexpr qint64 kLocalHeaderSize = 30;
// The archive comment has a 16-bit length, so the end record cannot start further from the end
// than this.
constexpr qint64 kSearchWindow = kEndRecordSize + 65535;
constexpr int kMaxEndCandidates = 8;
constexpr quint32 kZip64Placeholder = 0xFFFFFFFFu;

// Reads little-endian whatever the host's order: bytes 0x50 0x4b give 0x4b50. The cast to quint8
// prevents sign extension. Bounds are the caller's duty here and in u32.
quint16 u16(QByteArrayView b, qint64 at)
{
    return quint16(quint8(b[at])) | quint16(quint8(b[at + 1])) << 8;
}

quint32 u32(QByteArrayView b, qint64 at)
{
    return quint32(u16(b, at)) | quint32(u16(b, at + 2)) << 16;
}

bool hasSignature(QByteArrayView b, qint64 at, quint32 signature)
{
    return at >= 0 && at + 4 <= b.size() && u32(b, at) == signature;
}

constexpr quint32 kEndSignature = 0x06054b50;
constexpr quint32 kCentralSignature = 0x02014b50;
constexpr quint32 kLocalSignature = 0x04034b50;

std::optional<Catalog> parseCentralDirectory(QByteArrayView file, qint64 endOffset)
{
    const qint64 count = u16(file, endOffset + 10);
    const qint64 size = u32(file, endOffset + 12);
    const qint64 offset = u32(file, endOffset + 16);
    // The directory must end exactly where the end record begins, so a package with extra data put
    // before it, but offsets left unadjusted, is refused.
    if (count == 0 || offset + size != endOffset)
        return std::nullopt;
    Catalog catalog;
    qint64 at = offset;
    for (qint64 i = 0; i < count; ++i) {
        if (at + kCentralHeaderSize > endOffset || !hasSignature(file, at, kCentralSignature))
            return std::nullopt;
        const quint16 method = u16(file, at + 10);
        const quint32 compressed = u32(file, at + 20);
        const quint32 uncompressed = u32(file, at + 24);
        const qint64 nameLength = u16(file, at + 28);
        const qint64 extraLength = u16(file, at + 30);
        const qint64 commentLength = u16(file, at + 32);
        const quint32 localOffset = u32(file, at + 42);
        // Computed in 64 bits, so the sum of the lengths cannot wrap before it is compared with
        // endOffset.
        const qint64 recordEnd = at + kCentralHeaderSize + nameLength + extraLength + commentLength;
        if (recordEnd > endOffset)
            return std::nullopt;
        // Stateless decoding makes a sequence cut off at the end of the name an error as well. A
        // name that is not UTF-8 is cleared, but its record is still walked.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        QString name = utf8(file.sliced(at + kCentralHeaderSize, nameLength));
        if (utf8.hasError())
            name.clear();
        // Advanced before the ZIP64 test, so a skipped entry does not hold up the walk.
        at = recordEnd;
        if (compressed == kZip64Placeholder || uncompressed == kZip64Placeholder || localOffset == kZip64Placeholder)
            continue;
        if (qint64(localOffset) + kLocalHeaderSize > file.size() || !hasSignature(file, localOffset, kLocalSignature))
            return std::nullopt;
        if (!catalog.contains(name))
            catalog.insert(name, Entry{name, method, compressed, uncompressed, localOffset});
    }
    // The declared count of records must fill the directory exactly, with no bytes left over.
    if (at != endOffset || catalog.isEmpty())
        return std::nullopt;
    return catalog;
}

} // namespace

std::optional<Catalog> catalog(QByteArrayView file)
{
    const qint64 length = file.size();
    if (length < kEndRecordSize)
        return std::nullopt;
    const qint64 lowest = std::max<qint64>(0, length - kSearchWindow);
    int candidates = 0;
    // The signature may also occur inside the archive comment, so a match counts only if its
    // comment length reaches exactly to the end of the file. When its directory does not parse,
    // the search goes on, up to the candidate limit, which bounds the work.
    for (qint64 at = length - kEndRecordSize; at >= lowest; --at) {
        if (!hasSignature(file, at, kEndSignature) || at + kEndRecordSize + u16(file, at + 20) != length)
            continue;
        if (++candidates > kMaxEndCandidates)
            return std::nullopt;
        if (auto found = parseCentralDirectory(file, at))
            return found;
    }
    return std::nullopt;
}

std::optional<QByteArray> inflate(const Entry &entry, QByteArrayView file, Budget &budget)
{
    if (entry.method == 0) {
        if (entry.compressedSize != entry.uncompressedSize || entry.uncompressedSize < 1)
            return std::nullopt;
    } else if (entry.method == 8) {
        if (entry.uncompressedSize < 1)
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    const qint64 cost = std::max(entry.compressedSize, entry.uncompressedSize);
    if (budget.remainingBytes < cost)
        return std::nullopt;
    // Charged before the local header is checked, and not given back when a later step fails.
    budget.remainingBytes -= cost;

    const qint64 header = entry.localHeaderOffset;
    if (header + kLocalHeaderSize > file.size() || !hasSignature(file, header, kLocalSignature))
        return std::nullopt;
    // The lengths come from the local header, whose extra field may differ from the directory's.
    // With the header at 0, a 17-byte name and no extra field, data starts at 30 + 17 = 47.
    const qint64 start = header + kLocalHeaderSize + u16(file, header + 26) + u16(file, header + 28);
    if (start + entry.compressedSize > file.size())
        return std::nullopt;
    const QByteArrayView data = file.sliced(start, entry.compressedSize);
    if (entry.method == 0)
        return data.toByteArray();

    // Sized once to the declared length and never grown. It may start uninitialized because it is
    // returned only when completely written.
    QByteArray out(entry.uncompressedSize, Qt::Uninitialized);
    z_stream z{};
    // Negative window bits select raw DEFLATE, as ZIP entries carry no zlib header or checksum.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    // One call must finish the stream. If the buffer fills up first, the result is not
    // Z_STREAM_END and the entry is refused.
    const int rc = ::inflate(&z, Z_FINISH);
    const qint64 written = qint64(z.total_out);
    // Comes before the checks so that the zlib state is released on failure too.
    inflateEnd(&z);
    if (rc != Z_STREAM_END || written != entry.uncompressedSize)
        return std::nullopt;
    return out;
}

} // namespace quimo::ZipReader
