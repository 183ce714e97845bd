#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace quimo::OfficeText {

// The body text of a word-processing package: a .docx (word/document.xml) or
// an .odt (content.xml), one line per paragraph, read with the same ZIP reader
// and inflation budget as presentations. Nothing for a damaged package or a
// body that is not well-formed XML or declares a DTD (no office file needs
// one, and its entities could expand a small file without end). At most
// `maxChars` UTF-16 code units.
std::optional<QString> docx(QByteArrayView file, qsizetype maxChars);
std::optional<QString> odt(QByteArrayView file, qsizetype maxChars);

} // namespace quimo::OfficeText
