/*
 * Packs a frame's values into one byte array and unpacks them again, streaming each through the
 * operators defined here. The bytes carry no field names or types, so both sides must list the
 * same types in the same order, and the two operators of a pair must change together.
 */
#pragma once

// The payloads of the extractor's frames, written and read with QDataStream
// by both sides (built from this one header with the same Qt).

#include "ContentExtractor.h"

#include <QDataStream>
#include <QIODevice>

namespace quimo::ExtractorMessages {

inline QDataStream &operator<<(QDataStream &out, const std::optional<QString> &text)
{
    // The flag keeps an absent text apart from an empty one: absent is false alone, empty is true
    // and then an empty string.
    out << bool(text);
    if (text)
        out << *text;
    return out;
}

inline QDataStream &operator>>(QDataStream &in, std::optional<QString> &text)
{
    bool present = false;
    in >> present;
    // Drops what the caller's variable held, so an absent text cannot leave an old one behind.
    text.reset();
    if (present) {
        QString value;
        in >> value;
        text = std::move(value);
    }
    return in;
}

inline QDataStream &operator<<(QDataStream &out, const ContentExtractor::Result &r)
{
    return out << int(r.kind) << r.docText << r.imageText << r.imageDescription << r.sha256 << r.sizeBytes << r.mtime
               << r.extractor << r.noTextReason << r.readerVersion;
}

inline QDataStream &operator>>(QDataStream &in, ContentExtractor::Result &r)
{
    int kind = 0;
    in >> kind >> r.docText >> r.imageText >> r.imageDescription >> r.sha256 >> r.sizeBytes >> r.mtime >> r.extractor
       >> r.noTextReason >> r.readerVersion;
    // Any number but the image's becomes a document, so the enum never holds an undeclared value.
    r.kind = kind == int(IndexedDocument::Kind::image) ? IndexedDocument::Kind::image : IndexedDocument::Kind::document;
    return in;
}

inline QDataStream &operator<<(QDataStream &out, const ContentExtractor::PdfFacts &f)
{
    return out << f.pageCount << f.title << f.subject << f.authors << f.keywords;
}

inline QDataStream &operator>>(QDataStream &in, ContentExtractor::PdfFacts &f)
{
    return in >> f.pageCount >> f.title >> f.subject >> f.authors >> f.keywords;
}

inline QDataStream &operator<<(QDataStream &out, const ContentExtractor::PdfPages &p)
{
    return out << p.text << p.pagesRead << p.pageCount;
}

inline QDataStream &operator>>(QDataStream &in, ContentExtractor::PdfPages &p)
{
    return in >> p.text >> p.pagesRead >> p.pageCount;
}

template <typename... Values>
QByteArray pack(const Values &...values)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Must equal the version set in unpack, since the encoding of Qt types depends on it.
    out.setVersion(QDataStream::Qt_6_4);
    (out << ... << values);
    return bytes;
}

// Reads the values in order; false when the payload is short or damaged.
template <typename... Values>
bool unpack(const QByteArray &bytes, Values &...values)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_4);
    (in >> ... >> values);
    // The stream keeps its first error, so one check covers all values; on false some may already
    // be overwritten.
    return in.status() == QDataStream::Ok;
}

} // namespace quimo::ExtractorMessages
