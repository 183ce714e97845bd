#include "NameDisplay.h"

#include "core/FileName.h"

#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>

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

QString escaped(const QString &name) { return neutralised(name, false); }

QString prose(const QString &text) { return neutralised(text, true); }

namespace {

// Whether `text` lays out in at most `lines` lines of `width` in `font`,
// wrapped as the name views wrap.
bool fitsIn(const QString &text, const QFont &font, qreal width, int lines)
{
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QTextLayout layout(text, font);
    layout.setTextOption(option);
    layout.beginLayout();
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid() && count <= lines; line = layout.createLine()) {
        line.setLineWidth(width);
        ++count;
    }
    layout.endLayout();
    return count <= lines;
}

// One name as shown, cut in the middle at whole characters as a person sees
// them, so that the start and the extension stay.
class Cuttable
{
public:
    explicit Cuttable(const QString &name)
        : m_inner(neutralised(name, false))
    {
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, m_inner);
        for (qsizetype at = 0; at >= 0; at = finder.toNextBoundary())
            m_bounds << at;
    }
    qsizetype length() const { return m_bounds.size() - 1; }
    // The shown form keeping at most `kept` characters, "…" where cut.
    QString shown(qsizetype kept) const
    {
        if (kept >= length())
            return QChar(kFirstStrongIsolate) + m_inner + QChar(kPopDirectionalIsolate);
        const qsizetype tail = kept / 2;
        const qsizetype head = kept - tail;
        return QChar(kFirstStrongIsolate) + m_inner.left(m_bounds[head]) + QChar(0x2026)
               + m_inner.mid(m_bounds[length() - tail]) + QChar(kPopDirectionalIsolate);
    }

private:
    QString m_inner;
    QList<qsizetype> m_bounds;
};

} // namespace

QString fitted(const QString &name, const QFont &font, qreal width, int lines)
{
    return fittedList({name}, {}, {}, font, width, lines);
}

QString fittedList(const QStringList &names, const QString &separator, const QString &suffix, const QFont &font,
                   qreal width, int lines)
{
    QList<Cuttable> cuttable;
    qsizetype longest = 0;
    for (const QString &name : names) {
        cuttable.emplace_back(name);
        longest = std::max(longest, cuttable.back().length());
    }
    // Every name kept to at most `kept` characters: the short ones stay whole.
    const auto joined = [&](qsizetype kept) {
        QStringList shown;
        for (const Cuttable &name : cuttable)
            shown << name.shown(kept);
        return shown.join(separator) + suffix;
    };
    const QString whole = joined(longest);
    if (width <= 0 || lines < 1 || fitsIn(whole, font, width, lines))
        return whole;
    qsizetype low = 0;
    qsizetype high = longest - 1;
    while (low < high) {
        const qsizetype middle = (low + high + 1) / 2;
        if (fitsIn(joined(middle), font, width, lines))
            low = middle;
        else
            high = middle - 1;
    }
    return joined(low);
}

} // namespace quimo::NameDisplay
