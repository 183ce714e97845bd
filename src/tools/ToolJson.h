#pragma once

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo {

// The two framings of a tool's answer and the small readers of tool input.
// A tool's answer is text that goes back to the service unchanged, so these
// forms are fixed: objects written compact with sorted keys and "\/" for a
// slash; hand-built errors with one space after the colon.
namespace ToolJson {

// Compact, keys sorted, every "/" written as "\/". `{"error":"JSON
// serialization failed."}` when the value cannot be written (bad UTF-8).
QString write(const json &value);

// {"error":"message"} written as above.
QString error(const QString &message);

// {"error": "message"}: one space after the colon, the message JSON-escaped.
QString literalError(const QString &message);

inline const QString kSerializationFailed = QStringLiteral("{\"error\":\"JSON serialization failed.\"}");

// The bytes as UTF-8 text, or empty text when they do not decode. When the
// bytes are the first part of something longer (`cut`), a character split by
// the cut is dropped rather than making the whole text undecodable.
QString decodeUtf8(const QByteArray &bytes, bool cut);

// The path with every occurrence of the home folder replaced by "~".
QString displayPath(const QString &path);

// A key's value when it holds the expected type; a missing key, a null and a
// value of another type all count as absent.
std::optional<QString> string(const json &input, const char *key);
// An array counts only when every element is a text.
std::optional<QStringList> strings(const json &input, const char *key);
std::optional<qint64> integer(const json &input, const char *key);
bool has(const json &input, const char *key);

} // namespace ToolJson
} // namespace quimo
