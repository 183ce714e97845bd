/*
 * Turns release notes into the blocks the sheet lists, in source order. parseReleaseNotes
 * classifies each trimmed line, gathering plain ones until something else ends the paragraph;
 * blocks then pairs each block's plain text with a copy escaped by inlineMarkdown.
 */
#include "WhatsNewNotes.h"

#include <QVariantMap>

namespace quimo::mainui {

namespace {

bool isHorizontalSpace(QChar c)
{
    // Separator_Space also takes in the no-break space; a carriage return is a control character
    // and is kept.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimSpacesAndTabs(const QString &line)
{
    qsizetype start = 0;
    qsizetype end = line.size();
    while (start < end && isHorizontalSpace(line.at(start)))
        ++start;
    while (end > start && isHorizontalSpace(line.at(end - 1)))
        --end;
    return line.mid(start, end - start);
}

} // namespace

QList<NotesBlock> parseReleaseNotes(const QString &notes)
{
    QList<NotesBlock> blocks;
    if (notes.isEmpty())
        return blocks;
    QStringList pending;
    // Closes the gathered paragraph before whatever follows it is appended: "b", "c", then "- d"
    // gives the paragraph "b c" and the bullet "d".
    auto flush = [&] {
        if (!pending.isEmpty())
            blocks.append({NotesBlock::Kind::paragraph, pending.join(u' ')});
        pending.clear();
    };
    for (const QString &raw : notes.split(u'\n')) {
        // Trimming also removes the space a marker needs, so a lone "- " arrives as "-" and
        // becomes paragraph text.
        const QString line = trimSpacesAndTabs(raw);
        if (line.isEmpty()) {
            flush();
        } else if (line.startsWith(QStringLiteral("## "))) {
            flush();
            blocks.append({NotesBlock::Kind::heading, line.mid(3)});
        } else if (line.startsWith(QStringLiteral("# "))) {
            flush();
            blocks.append({NotesBlock::Kind::heading, line.mid(2)});
        } else if (line.startsWith(QStringLiteral("- ")) || line.startsWith(QStringLiteral("* "))) {
            flush();
            blocks.append({NotesBlock::Kind::bullet, line.mid(2)});
        } else {
            pending.append(line);
        }
    }
    // The last paragraph may have no line after it to close it.
    flush();
    return blocks;
}

QString inlineMarkdown(const QString &text)
{
    QString out = text;
    // The ampersand goes first; otherwise the one in a fresh "&lt;" would be escaped again to
    // "&amp;lt;".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(QStringLiteral("!["), QStringLiteral("!\\["));
    return out;
}

QVariantList WhatsNewNotes::blocks(const QString &notes) const
{
    QVariantList out;
    // The sheet trims the whole text first; the parser keeps what it is given.
    for (const NotesBlock &block : parseReleaseNotes(notes.trimmed())) {
        const QString kind = block.kind == NotesBlock::Kind::heading ? QStringLiteral("heading")
            : block.kind == NotesBlock::Kind::bullet                 ? QStringLiteral("bullet")
                                                                     : QStringLiteral("paragraph");
        out.append(QVariantMap{{QStringLiteral("kind"), kind},
                               {QStringLiteral("text"), block.text},
                               {QStringLiteral("markdown"), inlineMarkdown(block.text)}});
    }
    return out;
}

} // namespace quimo::mainui
