#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quimo::mainui {

// The release notes' small line-oriented Markdown: "# " or "## " headings,
// "- " or "* " bullets, and every run of other non-blank lines one paragraph.
// Markers count after a line is trimmed of spaces and tabs; only a line feed
// ends a line, so a carriage return stays part of its line.
struct NotesBlock {
    enum class Kind { heading, bullet, paragraph };
    Kind kind;
    QString text;
    bool operator==(const NotesBlock &) const = default;
};

QList<NotesBlock> parseReleaseNotes(const QString &notes);

// The parser for the what's-new sheet: blocks as {kind, text, markdown} maps,
// kind one of "heading", "bullet", "paragraph". Blank or absent notes give no
// block and the sheet shows its fallback line. `markdown` is the text the
// sheet renders for bullets and paragraphs: their inline emphasis, code and
// links stay, but raw HTML and images (which would load from anywhere) are
// shown as the characters they are written with.
QString inlineMarkdown(const QString &text);

class WhatsNewNotes : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE QVariantList blocks(const QString &notes) const;
};

} // namespace quimo::mainui
