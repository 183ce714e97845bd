#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>

#include <optional>

namespace quimo::ZipReader {

// A small reader of ZIP packages held in memory (Office and OpenDocument
// files): the central directory and local headers, stored and raw-DEFLATE
// entries. No ZIP64, no encryption, nothing written to disk.

struct Entry {
    QString name;
    quint16 method = 0; // 0 stored, 8 deflated
    qint64 compressedSize = 0;
    qint64 uncompressedSize = 0;
    qint64 localHeaderOffset = 0;
};

// Entries by name; of two records with one name the first wins.
using Catalog = QHash<QString, Entry>;

// What inflation may still produce for one document. Charged with the larger
// of an entry's two sizes before it is read, so a package whose directory
// declares huge entries is refused before any work is done.
struct Budget {
    static constexpr qint64 kDefaultBytes = 64LL * 1024 * 1024;
    qint64 remainingBytes = kDefaultBytes;
};

std::optional<Catalog> catalog(QByteArrayView file);

// The entry's bytes, or nothing when the budget does not cover it, its
// headers do not add up, or its data does not decode to exactly the declared
// size (a stream that would produce more is cut and refused).
std::optional<QByteArray> inflate(const Entry &entry, QByteArrayView file, Budget &budget);

} // namespace quimo::ZipReader
