/*
 * Measures, cuts and trims texts, with lengths and cuts based on the grapheme boundaries found by
 * QTextBoundaryFinder.
 */
#include "GraphemeText.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace quimo::GraphemeText {

qsizetype length(const QString &text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    // The finder starts at 0 and each step lands on a cluster's end: "e", a combining accent and
    // "x" are three units but give boundaries 2 and 3, so the count is 2.
    while (finder.toNextBoundary() != -1)
        ++count;
    return count;
}

QString prefix(const QString &text, qsizetype count)
{
    if (count <= 0)
        return QString();
    if (text.size() <= count)
        return text; // never more clusters than code units
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype seen = 0;
    qsizetype position = 0;
    while (seen < count) {
        const qsizetype next = finder.toNextBoundary();
        // Reached when the text has more units than `count` but fewer clusters.
        if (next == -1)
            return text;
        position = next;
        ++seen;
    }
    return text.left(position);
}

QString prefixWithinUnits(const QString &text, qsizetype maxUnits)
{
    if (text.size() <= maxUnits)
        return text;
    if (maxUnits <= 0)
        return QString();
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.setPosition(maxUnits);
    // A cap inside a cluster steps back to its start; if that is the first cluster, the result is
    // empty.
    if (!finder.isAtBoundary())
        finder.toPreviousBoundary();
    return text.left(std::max<qsizetype>(0, finder.position()));
}

QString trimmed(const QString &text)
{
    return text.trimmed();
}

QString trimmedBlanks(const QString &text)
{
    auto isBlank = [](QChar c) {
        // Line breaks are not in Separator_Space, so a trailing newline stops the trimming and
        // stays.
        return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
    };
    qsizetype start = 0, end = text.size();
    while (start < end && isBlank(text[start]))
        ++start;
    while (end > start && isBlank(text[end - 1]))
        --end;
    return text.mid(start, end - start);
}

} // namespace quimo::GraphemeText
