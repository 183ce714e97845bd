/*
 * Counts and cuts text by grapheme clusters, not UTF-16 units, so that a character made of several
 * units counts once and is not split. Counting and plain cutting walk the boundaries directly,
 * while fitEdit() lists them for both texts to find what an edit inserted and shortens only that.
 * Positions handed back are still UTF-16 offsets.
 */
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
        // A boundary at the very end is no cut: for "abc" and a count of 3 the third boundary is
        // 3, the size, so the answer is -1.
        if (++seen == count && finder.position() < text.size())
            return finder.position();
        if (finder.position() >= text.size())
            break;
    }
    return -1;
}

// Where each character of `text` begins, and its end.
QList<qsizetype> boundaries(const QString &text)
{
    QList<qsizetype> at{0};
    if (text.isEmpty())
        return at;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    while (finder.toNextBoundary() >= 0) {
        at.append(finder.position());
        if (finder.position() >= text.size())
            break;
    }
    return at;
}

QStringView character(const QString &text, const QList<qsizetype> &at, qsizetype i)
{
    // The end is read from the next entry, so `i` must be below at.size() - 1.
    return QStringView(text).sliced(at[i], at[i + 1] - at[i]);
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

FittedEdit fitEdit(const QString &before, const QString &after, qsizetype limit)
{
    const QList<qsizetype> a = boundaries(before);
    const QList<qsizetype> b = boundaries(after);
    const qsizetype na = a.size() - 1, nb = b.size() - 1;
    if (limit < 0 || nb <= limit)
        return {after, after.size()};
    // The characters the edit left alone at either end; the rest of `after`
    // is what it inserted.
    qsizetype prefix = 0;
    while (prefix < na && prefix < nb && character(before, a, prefix) == character(after, b, prefix))
        ++prefix;
    qsizetype suffix = 0;
    // Stopping at the prefix keeps a character from being counted at both ends: from "aa" to "aaa"
    // the prefix is 2 and the suffix 0, leaving one inserted "a".
    while (suffix < na - prefix && suffix < nb - prefix
           && character(before, a, na - 1 - suffix) == character(after, b, nb - 1 - suffix))
        ++suffix;
    // From "abcd" to "abXYcd" with a limit of 5, prefix and suffix are 2 each, so there is room
    // for 1: the result is "abXcd" with position 3, just after the "X". If the untouched ends
    // already fill the limit, room is 0 and the whole insertion is dropped.
    const qsizetype room = std::max<qsizetype>(0, limit - prefix - suffix);
    const qsizetype inserted = std::min(room, nb - prefix - suffix);
    const qsizetype keptEnd = b[prefix + inserted];
    return {after.left(keptEnd) + after.mid(b[nb - suffix]), keptEnd};
}

QColor counterColor(qsizetype count, qsizetype limit)
{
    // Without a positive limit there is nothing to divide by: one character or more reads as full,
    // none as empty. With a limit of 50 the colour changes at 45 and again at 50.
    const double ratio = limit > 0 ? double(count) / double(limit) : (count > 0 ? 1.0 : 0.0);
    if (ratio >= 1.0)
        return DesignColor::fromHex(QStringLiteral("#FF453A"));
    if (ratio >= 0.9)
        return DesignColor::fromHex(QStringLiteral("#F97316"));
    return QColor::fromRgbF(1, 1, 1, 0.2f);
}

} // namespace quimo::TextLength
