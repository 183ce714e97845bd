#include "ContentExtractor.h"

// The formats the content index reads, named by extension: what both the
// application and the extractor decide by.
namespace quimo::ContentExtractor {

QString extensionOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash + 1) // no dot in the name, or a name that only begins with one
        return {};
    return path.mid(dot + 1).toLower();
}

const QSet<QString> &textExtensions()
{
    static const QSet<QString> s{"txt", "md", "markdown", "text", "csv", "tsv"};
    return s;
}
const QSet<QString> &richDocExtensions()
{
    static const QSet<QString> s{"pdf", "docx", "doc", "odt", "pages", "rtf", "rtfd"};
    return s;
}
const QSet<QString> &presentationExtensions()
{
    static const QSet<QString> s{"pptx"};
    return s;
}
const QSet<QString> &htmlExtensions()
{
    static const QSet<QString> s{"html", "htm"};
    return s;
}
const QSet<QString> &frontendExtensions()
{
    static const QSet<QString> s{"tsx", "jsx", "vue", "svelte"};
    return s;
}
const QSet<QString> &imageExtensions()
{
    static const QSet<QString> s{"png", "jpg", "jpeg", "heic", "heif", "tiff", "tif", "gif", "bmp", "webp"};
    return s;
}

bool isSupported(const QString &path)
{
    const QString ext = extensionOf(path);
    if (ext.isEmpty())
        return false;
    return textExtensions().contains(ext) || richDocExtensions().contains(ext) ||
           presentationExtensions().contains(ext) || htmlExtensions().contains(ext) ||
           frontendExtensions().contains(ext) || imageExtensions().contains(ext);
}

bool isTextFormat(const QString &ext)
{
    return textExtensions().contains(ext) || frontendExtensions().contains(ext) || htmlExtensions().contains(ext) ||
           presentationExtensions().contains(ext) || (richDocExtensions().contains(ext) && ext != QLatin1String("pdf"));
}

bool isDecodedInApplication(const QString &ext)
{
    return textExtensions().contains(ext) || frontendExtensions().contains(ext);
}

QByteArray utf8Prefix(const QByteArray &bytes, qint64 limit)
{
    if (bytes.size() <= limit)
        return bytes;
    qint64 end = limit;
    // Step back over continuation bytes to the lead byte of the last sequence,
    // and keep that sequence only when it is whole.
    qint64 lead = end;
    while (lead > 0 && lead > end - 4 && (quint8(bytes[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead > 0) {
        const quint8 b = quint8(bytes[lead - 1]);
        const int length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        if (b >= 0xC0 && (lead - 1) + length > end)
            end = lead - 1;
    }
    return bytes.first(end);
}

} // namespace quimo::ContentExtractor
