#pragma once

#include <QString>

namespace quimo::GraphemeText {

// Counts and cuts texts by user-perceived characters (extended grapheme
// clusters): a letter with a combining accent is one, and so is a flag.

qsizetype length(const QString &text);
// The first `count` characters (the whole text when it is shorter).
QString prefix(const QString &text, qsizetype count);
// Without Unicode white space and line breaks at either end.
QString trimmed(const QString &text);
// Without blanks (white space other than line breaks) at either end.
QString trimmedBlanks(const QString &text);

} // namespace quimo::GraphemeText
