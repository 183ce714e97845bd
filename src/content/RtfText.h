#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quimo::RtfText {

// The plain text of an RTF document: groups, control words and symbols,
// \uN escapes (with the \ucN fallback count), \'hh bytes in the document's
// ANSI code page (Windows-1252 unless another one Qt knows is declared), and
// destinations that hold no body text (font and colour tables, style sheets,
// pictures, objects, document info, \* groups) skipped. Nothing when the
// bytes do not begin like an RTF document.
std::optional<QString> extract(QByteArrayView bytes, qsizetype maxChars);

} // namespace quimo::RtfText
