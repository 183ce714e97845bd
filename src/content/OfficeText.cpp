/*
 * Turns a zipped word-processing document into plain text in one forward pass. docx and odt each
 * have part unpack a single XML body, then pull tokens from it with a QXmlStreamReader, tracking
 * whether they are inside text and adding tabs and newlines for structural elements. Their loops
 * stop soon after the limit is passed, and cut then shortens the result to maxChars.
 */
#include "OfficeText.h"

#include "ZipReader.h"

#include "readers/FormatReaders.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace quimo::OfficeText {

namespace {

// Builds the catalog and a fresh budget on each call, which suits callers that need a single
// entry. A broken package, an absent name and a failed inflation all give the same empty result.
std::optional<QByteArray> part(QByteArrayView file, const QString &name)
{
    const auto catalog = ZipReader::catalog(file);
    if (!catalog)
        return std::nullopt;
    const auto entry = catalog->constFind(name);
    if (entry == catalog->cend())
        return std::nullopt;
    ZipReader::Budget budget;
    return ZipReader::inflate(*entry, file, budget);
}

QString cut(const QString &text, qsizetype maxChars)
{
    return FormatReaders::limited(text, maxChars);
}

// Compares the namespace URI, since a document may bind any prefix to it. The transitional and
// strict forms of the format use different URIs.
bool isWordML(QStringView ns)
{
    return ns == u"http://schemas.openxmlformats.org/wordprocessingml/2006/main" ||
           ns == u"http://purl.oclc.org/ooxml/wordprocessingml/main";
}

} // namespace

std::optional<QString> docx(QByteArrayView file, qsizetype maxChars)
{
    const auto xml = part(file, QStringLiteral("word/document.xml"));
    if (!xml)
        return std::nullopt;
    QXmlStreamReader reader(*xml);
    reader.setNamespaceProcessing(true);
    QString text;
    bool inText = false;
    while (!reader.atEnd() && text.size() <= maxChars) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return std::nullopt; // no office file declares one; its entities could expand without end
        if (token == QXmlStreamReader::StartElement && isWordML(reader.namespaceUri())) {
            const QStringView name = reader.name();
            if (name == u"t")
                inText = true;
            else if (name == u"tab")
                text += QLatin1Char('\t');
            else if (name == u"br" || name == u"cr")
                text += QLatin1Char('\n');
        } else if (token == QXmlStreamReader::EndElement && isWordML(reader.namespaceUri())) {
            if (reader.name() == u"t")
                inText = false;
            else if (reader.name() == u"p")
                text += QLatin1Char('\n');
        } else if (token == QXmlStreamReader::Characters && inText) {
            text += reader.text();
        }
    }
    // An error counts only while the text is within the limit. Past it the rest of the XML was
    // never read, and what was collected is returned.
    if (reader.hasError() && text.size() <= maxChars)
        return std::nullopt;
    return cut(text, maxChars);
}

std::optional<QString> odt(QByteArrayView file, qsizetype maxChars)
{
    const auto xml = part(file, QStringLiteral("content.xml"));
    if (!xml)
        return std::nullopt;
    static const QString textNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
    QXmlStreamReader reader(*xml);
    reader.setNamespaceProcessing(true);
    QString text;
    // A count, not a flag, because a paragraph can hold another, such as a note's: the depth goes
    // 1, 2, 1 and the rest of the outer paragraph is still kept.
    int paragraphDepth = 0; // inside text:p or text:h (their spans included)
    while (!reader.atEnd() && text.size() <= maxChars) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            return std::nullopt;
        const bool inText = reader.namespaceUri() == textNs;
        if (token == QXmlStreamReader::StartElement && inText) {
            const QStringView name = reader.name();
            // For an "s" element a missing or unreadable count parses as 0 and becomes 1 space; 5
            // gives 5, and 100000 is held to 1000 so that a tiny element cannot swell the text.
            if (name == u"p" || name == u"h")
                ++paragraphDepth;
            else if (name == u"s")
                text += QString(std::clamp(reader.attributes().value(textNs, QStringLiteral("c")).toInt(), 1, 1000), QLatin1Char(' '));
            else if (name == u"tab")
                text += QLatin1Char('\t');
            else if (name == u"line-break")
                text += QLatin1Char('\n');
        } else if (token == QXmlStreamReader::EndElement && inText) {
            if (reader.name() == u"p" || reader.name() == u"h") {
                --paragraphDepth;
                text += QLatin1Char('\n');
            }
        } else if (token == QXmlStreamReader::Characters && paragraphDepth > 0) {
            text += reader.text();
        }
    }
    if (reader.hasError() && text.size() <= maxChars)
        return std::nullopt;
    return cut(text, maxChars);
}

} // namespace quimo::OfficeText
