#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

// File names as the file system holds them (bytes) and as the program holds
// them (text). Linux names are bytes: most are UTF-8, some are not. A byte
// that is not part of valid UTF-8 is kept in the text as the private-use
// character U+10FF00 + byte, so such a name can be listed, stored, shown
// (escaped) and acted on, and encodes back to exactly the bytes it came from.
namespace quimo::FileName {

// The bytes of one name (or path) as text; every byte that is not part of
// valid UTF-8 becomes U+10FF00 + byte.
QString decode(QByteArrayView bytes);
// The bytes a decoded name stands for: UTF-8, with each held byte written
// back as itself.
QByteArray encode(QStringView name);
// Whether the text holds a byte that was not valid UTF-8.
bool hasRawBytes(QStringView name);
// The byte a character of decoded text holds, if it holds one.
std::optional<unsigned char> rawByte(char32_t c);

// The characters that change the order in which the text around them is
// drawn (U+202A–U+202E, U+2066–U+2069, U+200E, U+200F, U+061C): with them a
// name can read as another ("invoice\u202Efdp.exe" as "invoiceexe.pdf").
bool isDirectionControl(char32_t c);
// CR, LF, NEL and the Unicode line and paragraph separators.
bool isLineBreak(char32_t c);

// The first character that keeps a text from being a name: a line break, a
// direction control or another control character; none when it holds none.
// The one character rule of every door that takes names or paths in.
enum class ForbiddenCharacter { lineBreak, directionControl, control };
std::optional<ForbiddenCharacter> forbiddenCharacter(QStringView text);

// A name or path (or any outside text) as it may stand inside one line of a
// line-based block sent to the service: the backslash, line breaks, tabs and
// every other control character (and the Unicode line and paragraph
// separators) written as escapes such as "\\", "\n" or "\u0007", as JSON
// writes them, so one name is always one line and two names never the same
// line; everything else as it stands.
QString oneLine(QStringView text);
// The text oneLine wrote, as it was; nothing for a text oneLine never writes.
std::optional<QString> fromOneLine(QStringView line);

// Why a name may not become the name of a file or folder, as a sentence a
// person reads; none when it may. The one rule for names from the hosted
// service and names the user types: no control or direction characters, no
// line breaks, no "/", not "." or "..", no leading or trailing spaces, at
// most 255 bytes.
std::optional<QString> refusal(const QString &name);

} // namespace quimo::FileName
