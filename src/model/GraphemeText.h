#pragma once

#include <QString>

namespace quimo::GraphemeText {

// Counts and cuts texts by user-perceived characters (extended grapheme
// clusters): a letter with a combining accent is one, and so is a flag.

qsizetype length(const QString &text);
// The first `count` characters (the whole text when it is shorter).
QString prefix(const QString &text, qsizetype count);
// The longest run of whole characters from the start that fits in
// `maxUnits` UTF-16 code units: a cap that combining marks cannot stretch.
QString prefixWithinUnits(const QString &text, qsizetype maxUnits);
// Without Unicode white space and line breaks at either end.
QString trimmed(const QString &text);
// Without blanks (white space other than line breaks) at either end.
QString trimmedBlanks(const QString &text);

} // namespace quimo::GraphemeText
