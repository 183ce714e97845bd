#include "NameDisplay.h"

#include "core/FileName.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

namespace quimo::NameDisplay {
namespace {

constexpr char16_t kFirstStrongIsolate = 0x2068;
constexpr char16_t kPopDirectionalIsolate = 0x2069;
constexpr char16_t kLineBreakMark = 0x23CE; // ⏎

QString hex(uint value, int width) { return QStringLiteral("%1").arg(value, width, 16, QLatin1Char('0')).toUpper(); }

// The characters of outside text as shown: every control, direction control
// and byte that is not UTF-8 visible; a line break as a mark, or in running
// text of paragraphs as one line feed (a tab kept there too).
QString neutralised(const QString &name, bool paragraphs)
{
    const QChar lineBreak = paragraphs ? QChar(u'\n') : QChar(kLineBreakMark);
    QString out;
    out.reserve(name.size() + 2);
    for (qsizetype i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            if (const auto byte = FileName::rawByte(QChar::surrogateToUcs4(c, name.at(i + 1)))) {
                out.append(QStringLiteral("\\x") + hex(*byte, 2));
            } else {
                out.append(c);
                out.append(name.at(i + 1));
            }
            ++i;
            continue;
        }
        const char16_t u = c.unicode();
        if (u == u'\r' && i + 1 < name.size() && name.at(i + 1) == u'\n')
            continue; // one mark for CR LF
        if (FileName::isLineBreak(u)) {
            out.append(lineBreak);
        } else if (u == u'\t' && paragraphs) {
            out.append(c);
        } else if (c.isSurrogate()) {
            out.append(QStringLiteral("\\u") + hex(u, 4));
        } else if (u < 0x20 || u == 0x7F) {
            out.append(QStringLiteral("\\x") + hex(u, 2));
        } else if (c.category() == QChar::Other_Control || FileName::isDirectionControl(u)) {
            out.append(QStringLiteral("\\u") + hex(u, 4));
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

QString text(const QString &name)
{
    return QChar(kFirstStrongIsolate) + neutralised(name, false) + QChar(kPopDirectionalIsolate);
}

QString markup(const QString &name) { return text(name).toHtmlEscaped(); }

QString prose(const QString &text) { return neutralised(text, true); }

QString fitted(const QString &name, const QFont &font, qreal width, int lines)
{
    const QString shown = text(name);
    if (width <= 0 || lines < 1)
        return shown;
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    const auto fits = [&](const QString &candidate) {
        QTextLayout layout(candidate, font);
        layout.setTextOption(option);
        layout.beginLayout();
        int count = 0;
        for (QTextLine line = layout.createLine(); line.isValid() && count <= lines; line = layout.createLine()) {
            line.setLineWidth(width);
            ++count;
        }
        layout.endLayout();
        return count <= lines;
    };
    if (fits(shown))
        return shown;
    // The inner text, cut at whole characters as a person sees them.
    const QString inner = shown.mid(1, shown.size() - 2);
    QList<qsizetype> bounds;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, inner);
    for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
        bounds << at;
    const qsizetype graphemes = bounds.size() - 1;
    const auto cut = [&](qsizetype kept) {
        const qsizetype tail = kept / 2;
        const qsizetype head = kept - tail;
        return QChar(kFirstStrongIsolate) + inner.left(bounds[head]) + QChar(0x2026)
               + inner.mid(bounds[graphemes - tail]) + QChar(kPopDirectionalIsolate);
    };
    qsizetype low = 0;
    qsizetype high = graphemes - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fits(cut(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    return cut(low);
}

} // namespace quimo::NameDisplay
