#pragma once

#include "content/ContentIndexStore.h"
#include "content/ExtractorClient.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QPainter>

#include <zlib.h>

#include <unistd.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace quimo::test {

// An extractor child that acts on the test inputs (QUIMO-TEST-CRASH, -LOOP,
// -ALLOCATE, -ESCAPE), with limits a test can wait for.
inline ExtractorClient::Limits hostileExtractorLimits()
{
    ExtractorClient::Limits limits;
    limits.wallClock = std::chrono::milliseconds(2000);
    limits.cpuSeconds = 30;
    limits.memoryBytes = 1536LL * 1024 * 1024;
    limits.recognition = false;
    limits.testInputs = true;
    return limits;
}

// Black lines of text on white, large enough for text recognition.
inline QImage textImage(const QStringList &lines, int width = 900, int pixelSize = 64)
{
    const int step = pixelSize * 15 / 8;
    QImage image(width, step * int(lines.size()) + 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    for (int i = 0; i < lines.size(); ++i)
        painter.drawText(40, pixelSize + 36 + step * i, lines[i]);
    return image;
}

inline IndexedDocument document(const QString &path, const QString &text, qint64 size = 1, double mtime = 1)
{
    IndexedDocument d;
    d.path = path;
    d.contentSHA256 = QStringLiteral("00");
    d.docText = text;
    d.sizeBytes = size;
    d.mtime = mtime;
    d.extractor = QStringLiteral("text");
    return d;
}

// Every byte the index keeps on disk: the database and its companions.
inline QByteArray indexBytes(const QString &dbPath)
{
    QByteArray all;
    for (const char *suffix : {"", "-wal", "-shm"}) {
        QFile f(dbPath + QLatin1String(suffix));
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}

inline QStringList pathsOf(const std::vector<ContentSearchHit> &hits)
{
    QStringList paths;
    for (const auto &h : hits)
        paths.append(h.path);
    return paths;
}

inline QString writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(bytes);
    f.close();
    return path;
}

// A throwaway home with a "files" folder, made afresh for each test case, and
// a way to put a file into it.
struct FilesFolder {
    std::unique_ptr<TempHome> home;
    QString dir;

    void makeFolder()
    {
        home = std::make_unique<TempHome>();
        dir = home->path() + QStringLiteral("/files");
        QDir().mkpath(dir);
    }
    void dropFolder() { home.reset(); }
    QString file(const QString &name, const QByteArray &bytes) { return writeBytes(dir + QLatin1Char('/') + name, bytes); }
};

// Builds ZIP packages for the readers' tests: entries stored or deflated
// (raw DEFLATE), with sizes that may be declared falsely.
class ZipWriter
{
public:
    struct Options {
        bool deflate = true;
        std::optional<quint32> declaredSize; // instead of the real uncompressed size
    };
    void add(const QString &name, const QByteArray &data, Options options)
    {
        QByteArray stored = data;
        if (options.deflate) {
            z_stream z{};
            deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            QByteArray out(int(deflateBound(&z, uLong(data.size()))), Qt::Uninitialized);
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
            z.avail_in = uInt(data.size());
            z.next_out = reinterpret_cast<Bytef *>(out.data());
            z.avail_out = uInt(out.size());
            deflate(&z, Z_FINISH);
            out.resize(qsizetype(z.total_out));
            deflateEnd(&z);
            stored = out;
        }
        const QByteArray nameBytes = name.toUtf8();
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size())));
        const quint32 size = options.declaredSize.value_or(quint32(data.size()));
        const quint16 method = options.deflate ? 8 : 0;
        const quint32 offset = quint32(m_body.size());
        QByteArray local;
        put32(local, 0x04034b50); put16(local, 20); put16(local, 0); put16(local, method); put32(local, 0);
        put32(local, crc); put32(local, quint32(stored.size())); put32(local, size);
        put16(local, quint16(nameBytes.size())); put16(local, 0);
        m_body += local + nameBytes + stored;
        QByteArray central;
        put32(central, 0x02014b50); put16(central, 20); put16(central, 20); put16(central, 0); put16(central, method);
        put32(central, 0); put32(central, crc); put32(central, quint32(stored.size())); put32(central, size);
        put16(central, quint16(nameBytes.size())); put16(central, 0); put16(central, 0); put16(central, 0);
        put16(central, 0); put32(central, 0); put32(central, offset);
        m_directory += central + nameBytes;
        ++m_count;
    }
    void add(const QString &name, const QByteArray &data) { add(name, data, Options{}); }
    QByteArray finish(const QByteArray &comment = {}) const
    {
        QByteArray end;
        put32(end, 0x06054b50); put16(end, 0); put16(end, 0); put16(end, m_count); put16(end, m_count);
        put32(end, quint32(m_directory.size())); put32(end, quint32(m_body.size()));
        put16(end, quint16(comment.size()));
        return m_body + m_directory + end + comment;
    }

private:
    static void put16(QByteArray &b, quint16 v) { b.append(char(v & 0xff)); b.append(char(v >> 8)); }
    static void put32(QByteArray &b, quint32 v) { put16(b, quint16(v & 0xffff)); put16(b, quint16(v >> 16)); }
    QByteArray m_body;
    QByteArray m_directory;
    quint16 m_count = 0;
};

inline QByteArray slideXml(const QStringList &paragraphs)
{
    QByteArray xml = "<?xml version=\"1.0\"?><p:sld xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                     "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><p:cSld><p:spTree><p:sp><p:txBody>";
    for (const QString &p : paragraphs)
        xml += "<a:p><a:r><a:t>" + p.toHtmlEscaped().toUtf8() + "</a:t></a:r></a:p>";
    return xml + "</p:txBody></p:sp></p:spTree></p:cSld></p:sld>";
}

// A presentation whose slide list names `slides` in order, each relationship
// pointing at `targets[i]`.
inline QByteArray presentation(const std::vector<std::pair<QString, QByteArray>> &parts, const QStringList &targets)
{
    ZipWriter zip;
    QByteArray list = "<p:presentation xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\" "
                      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><p:sldIdLst>";
    QByteArray rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (int i = 0; i < targets.size(); ++i) {
        list += "<p:sldId id=\"" + QByteArray::number(256 + i) + "\" r:id=\"rId" + QByteArray::number(i + 1) + "\"/>";
        rels += "<Relationship Id=\"rId" + QByteArray::number(i + 1) +
                "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide\" Target=\"" +
                targets[i].toUtf8() + "\"/>";
    }
    zip.add(QStringLiteral("ppt/presentation.xml"), list + "</p:sldIdLst></p:presentation>");
    zip.add(QStringLiteral("ppt/_rels/presentation.xml.rels"), rels + "</Relationships>");
    for (const auto &[name, data] : parts)
        zip.add(name, data);
    return zip.finish();
}

inline QByteArray wordDocument(const QStringList &paragraphs)
{
    QByteArray xml = "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>";
    for (const QString &p : paragraphs)
        xml += "<w:p><w:r><w:t>" + p.toHtmlEscaped().toUtf8() + "</w:t></w:r></w:p>";
    ZipWriter zip;
    zip.add(QStringLiteral("[Content_Types].xml"), "<Types/>");
    zip.add(QStringLiteral("word/document.xml"), xml + "</w:body></w:document>");
    return zip.finish();
}

// A word-processing package whose body declares one internal entity and
// refers to it `references` times: tiny on disk, one enormous token once
// expanded.
inline QByteArray entityPackage(const QString &part, int references)
{
    QByteArray xml = "<?xml version=\"1.0\"?><!DOCTYPE d [<!ENTITY e \"expanded words \">]>"
                     "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
                     "<w:body><w:p><w:t>";
    xml += QByteArray("&e;").repeated(references);
    xml += "</w:t></w:p></w:body></w:document>";
    ZipWriter zip;
    zip.add(part, xml);
    return zip.finish();
}

// A one-page PDF whose only image, one byte of grey, declares its size with
// `sizeEntries` (say "/Width 1/Height 1") and fills the page; `objects` are
// more objects, numbered from 6.
inline QByteArray imagePdf(const QByteArray &sizeEntries, const QByteArray &objects = {})
{
    return "%PDF-1.4\n"
           "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
           "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
           "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Resources<</XObject<</Im1 5 0 R>>>>/Contents 4 0 R>> endobj\n"
           "4 0 obj <</Length 30>> stream\nq 612 0 0 792 0 0 cm /Im1 Do Q\nendstream endobj\n"
           "5 0 obj <</Type/XObject/Subtype/Image" + sizeEntries + "/ColorSpace/DeviceGray"
           "/BitsPerComponent 8/Length 1>> stream\nx\nendstream endobj\n" + objects +
           "trailer <</Root 1 0 R/Size 7>>\n%%EOF\n";
}

// A one-page PDF that draws an inline image of one byte of grey declaring
// `width` by `height` pixels, inside a content stream compressed with Flate.
inline QByteArray inlineImagePdf(int width, int height)
{
    const QByteArray content = "q 612 0 0 792 0 0 cm BI /W " + QByteArray::number(width) + " /H " + QByteArray::number(height) +
                               " /CS /G /BPC 8 ID x EI Q\n";
    uLongf packedSize = compressBound(uLong(content.size()));
    QByteArray packed(qsizetype(packedSize), Qt::Uninitialized);
    compress(reinterpret_cast<Bytef *>(packed.data()), &packedSize, reinterpret_cast<const Bytef *>(content.constData()),
             uLong(content.size()));
    packed.resize(qsizetype(packedSize));
    return "%PDF-1.4\n"
           "1 0 obj <</Type/Catalog/Pages 2 0 R>> endobj\n"
           "2 0 obj <</Type/Pages/Kids[3 0 R]/Count 1>> endobj\n"
           "3 0 obj <</Type/Page/Parent 2 0 R/MediaBox[0 0 612 792]/Contents 4 0 R>> endobj\n"
           "4 0 obj <</Length " + QByteArray::number(packed.size()) + "/Filter/FlateDecode>> stream\n" + packed +
           "\nendstream endobj\n"
           "trailer <</Root 1 0 R/Size 5>>\n%%EOF\n";
}

// A one-page PDF whose only image claims a million by a million pixels.
inline QByteArray hugeImagePdf()
{
    return imagePdf("/Width 1000000/Height 1000000");
}

// Processor time a running process has used so far, in seconds; or, with
// `reaped`, the time of the processes it has reaped.
inline double processorSecondsOf(pid_t pid, bool reaped = false)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const int first = reaped ? 13 : 11;
    if (fields.size() < first + 2)
        return 0;
    return double(fields[first].toLongLong() + fields[first + 1].toLongLong()) / double(::sysconf(_SC_CLK_TCK));
}

} // namespace quimo::test
