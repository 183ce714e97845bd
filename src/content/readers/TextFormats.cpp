/*
 * Picks a reader by extension for one opened file and wraps its text in a result. Notes go to
 * plainDocument, which does its own reading; the others are first read and hashed by beginReading,
 * and the result begun there gets its text and tag through document. Web pages are stripped here
 * with regular expressions, while office, presentation and RTF bytes go to their own parsers. A
 * reader that finds no text leads to an empty Extraction.
 */
#include "FormatReaders.h"

#include "content/OfficeText.h"
#include "content/PPTXText.h"
#include "content/RtfText.h"
#include <QRegularExpression>
#include <QStringDecoder>

// The formats that are text, plain or marked up (notes, sources, web pages,
// office documents and presentations, RTF): read with Qt Core and zlib
// alone, all that quimo-extract-text, the small program whose readers read
// them, is built of.
namespace quimo::FormatReaders {

using namespace ContentExtractor;

std::optional<QString> htmlText(const QByteArray &raw)
{
    const QByteArray bytes = utf8Prefix(raw, kMaxHtmlBytes);
    // Goes by a byte-order mark or the charset the page declares, and falls back to UTF-8; a
    // declared encoding Qt does not support leaves the decoder invalid.
    QStringDecoder decoder = QStringDecoder::decoderForHtml(bytes);
    if (!decoder.isValid())
        return std::nullopt;
    std::optional<QString> decoded = decodeStrict(decoder, bytes);
    if (!decoded)
        return std::nullopt;
    QString text = std::move(*decoded);
    // Order matters: scripts, styles and comments go first with their contents. Were the general
    // tag pattern run earlier, it would remove only the tags and leave the code behind as text.
    static const QRegularExpression patterns[] = {
        QRegularExpression(QStringLiteral("<script[^>]*>[\\s\\S]*?</script>"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<style[^>]*>[\\s\\S]*?</style>"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<!--[\\s\\S]*?-->"), QRegularExpression::CaseInsensitiveOption),
        QRegularExpression(QStringLiteral("<[^>]+>"), QRegularExpression::CaseInsensitiveOption),
    };
    // A space, not nothing, replaces each match, so "<td>a</td><td>b</td>" does not become "ab".
    for (const QRegularExpression &pattern : patterns)
        text.replace(pattern, QStringLiteral(" "));
    static const std::pair<QString, QString> entities[] = {
        {QStringLiteral("&amp;"), QStringLiteral("&")},     {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},      {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&#39;"), QStringLiteral("'")},     {QStringLiteral("&apos;"), QStringLiteral("'")},
        {QStringLiteral("&nbsp;"), QStringLiteral(" ")},    {QStringLiteral("&mdash;"), QStringLiteral("\u2014")},
        {QStringLiteral("&ndash;"), QStringLiteral("\u2013")}, {QStringLiteral("&hellip;"), QStringLiteral("\u2026")},
    };
    // Done after the tags are gone, so "&lt;b&gt;" ends up as the visible text "<b>" instead of
    // being stripped as markup.
    for (const auto &[entity, replacement] : entities)
        text.replace(entity, replacement, Qt::CaseInsensitive);
    static const QRegularExpression whitespace(QStringLiteral("\\s+"));
    // Collapses the runs of spaces that removed tags leave.
    text.replace(whitespace, QStringLiteral(" "));
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return limited(text);
}

Extraction extractText(int fd, const QString &ext, const Identity &identity)
{
    if (!isTextFormat(ext))
        return {};
    // Must come before beginReading, or the file would be read and hashed twice.
    if (isDecodedInApplication(ext))
        return plainDocument(fd, ext, identity);
    std::optional<Reading> begun = beginReading(fd, identity);
    if (!begun)
        return {};
    Reading &reading = *begun;
    const QByteArray &bytes = reading.bytes;
    Result &result = reading.result;
    const auto document = [&](std::optional<QString> text, const QString &tag) { return reading.document(std::move(text), tag); };
    if (htmlExtensions().contains(ext))
        return document(htmlText(bytes), QStringLiteral("html"));
    if (presentationExtensions().contains(ext))
        return document(PPTXText::extract(bytes, kMaxChars), QStringLiteral("pptx-xml"));
    if (richDocExtensions().contains(ext)) {
        // Stays empty for an extension or a .doc signature not matched below, and document then
        // gives nothing.
        std::optional<QString> text;
        if (ext == QLatin1String("docx"))
            text = OfficeText::docx(bytes, kMaxChars);
        else if (ext == QLatin1String("odt"))
            text = OfficeText::odt(bytes, kMaxChars);
        else if (ext == QLatin1String("rtf") || ext == QLatin1String("rtfd"))
            text = RtfText::extract(bytes, kMaxChars);
        else if (ext == QLatin1String("doc") && bytes.startsWith("{\\rtf"))
            text = RtfText::extract(bytes, kMaxChars); // saved as RTF under the Word name
        else if (ext == QLatin1String("doc") && bytes.startsWith(QByteArrayView("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))) {
            // A compound document: Word 97 and later.
            result.extractor = QStringLiteral("attributed");
            // Returned directly because document would drop a result without text; the flag asks
            // the caller to get the text elsewhere, with digest and identity already filled in.
            return {result, true};
        }
        // "pages" packages are not read here.
        return document(text, QStringLiteral("attributed"));
    }
    return {};
}

} // namespace quimo::FormatReaders
