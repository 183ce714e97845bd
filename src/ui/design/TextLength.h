#pragma once

#include <QColor>
#include <QString>

namespace quimo::TextLength {

// Characters as the user sees them (extended grapheme clusters): an emoji made
// of several code points, a flag or a letter with a combining accent is one.
qsizetype characterCount(const QString &text);

// The first `limit` characters of `text`; the text itself when it is no longer.
QString firstCharacters(const QString &text, qsizetype limit);

// An edit from `before` to `after` kept within `limit` characters: what the
// edit removed stays removed and what it inserted is cut to the room left.
// So keys typed past the limit are dropped where they were typed, a paste is
// cut, and a text already longer than the limit (kept under another one) is
// never shortened by typing into it. `cursor` is where the kept insertion
// ends, in UTF-16 units.
struct FittedEdit {
    QString text;
    qsizetype cursor = 0;
};
FittedEdit fitEdit(const QString &before, const QString &after, qsizetype limit);

// The colour of a "count/limit" counter: the error colour at or over the limit,
// the warning colour from 90 %, else a faint white.
QColor counterColor(qsizetype count, qsizetype limit);

} // namespace quimo::TextLength
