#include "TextLength.h"

#include "DesignColor.h"

#include <QTextBoundaryFinder>

namespace quimo::TextLength {

namespace {

// Where the character after the first `count` ones begins, or -1 when the text
// holds no more than `count` characters.
qsizetype boundaryAfter(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    while (finder.toNextBoundary() >= 0) {
        if (++seen == count && finder.position() < text.size())
            return finder.position();
        if (finder.position() >= text.size())
            break;
    }
    return -1;
}

} // namespace

qsizetype characterCount(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0) {
        ++count;
        if (finder.position() >= text.size())
            break;
    }
    return count;
}

QString firstCharacters(const QString &text, qsizetype limit)
{
    if (limit <= 0)
        return {};
    const qsizetype cut = boundaryAfter(text, limit);
    return cut < 0 ? text : text.left(cut);
}

QColor counterColor(qsizetype count, qsizetype limit)
{
    const double ratio = limit > 0 ? double(count) / double(limit) : (count > 0 ? 1.0 : 0.0);
    if (ratio >= 1.0)
        return DesignColor::fromHex(QStringLiteral("#FF453A"));
    if (ratio >= 0.9)
        return DesignColor::fromHex(QStringLiteral("#F97316"));
    return QColor::fromRgbF(1, 1, 1, 0.2f);
}

} // namespace quimo::TextLength
