#pragma once

#include <QColor>
#include <QString>

namespace quimo::TextLength {

// Characters as the user sees them (extended grapheme clusters): an emoji made
// of several code points, a flag or a letter with a combining accent is one.
qsizetype characterCount(const QString &text);

// The first `limit` characters of `text`; the text itself when it is no longer.
QString firstCharacters(const QString &text, qsizetype limit);

// The colour of a "count/limit" counter: the error colour at or over the limit,
// the warning colour from 90 %, else a faint white.
QColor counterColor(qsizetype count, qsizetype limit);

} // namespace quimo::TextLength
