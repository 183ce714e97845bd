/*
 * Writes tool answers as JSON text in two fixed forms and reads single keys out of a tool's input.
 * error() passes through write(), while literalError() lets the library quote only the message and
 * adds the braces by hand; both end in kSerializationFailed when the library throws. The typed
 * readers share one order: refuse a non-object, find the key, check its type, and only then
 * convert.
 */
#include "ToolJson.h"

#include "core/AppPaths.h"

#include <QStringDecoder>

namespace quimo::ToolJson {

QString write(const json &value)
{
    std::string text;
    try {
        // Strict mode throws on bytes that are not valid UTF-8, so a bad string ends in the fixed
        // error text instead of being changed silently.
        text = value.dump(-1, ' ', false, json::error_handler_t::strict);
    } catch (const json::exception &) {
        return kSerializationFailed;
    }
    // A "/" occurs only inside strings in JSON text, so escaping it here is
    // the same as escaping it inside every string.
    std::string out;
    // Each escaped slash adds one byte, so up to sixteen fit before the buffer has to grow.
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '/')
            out += "\\/";
        else
            out += c;
    }
    return QString::fromStdString(out);
}

QString error(const QString &message)
{
    return write(json{{"error", message.toStdString()}});
}

QString literalError(const QString &message)
{
    std::string quoted;
    try {
        // Dumping a bare string yields it with its quotes and escapes. Slashes stay plain here:
        // "a/b" gives {"error": "a/b"}, where error() gives {"error":"a\/b"}.
        quoted = json(message.toStdString()).dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const json::exception &) {
        return kSerializationFailed;
    }
    return QStringLiteral("{\"error\": ") + QString::fromStdString(quoted) + QStringLiteral("}");
}

QString displayPath(const QString &path)
{
    const QString home = AppPaths::home();
    // An empty search text matches between all characters, so the replacement below would scatter
    // "~" through the path.
    if (home.isEmpty())
        return path;
    QString out = path;
    out.replace(home, QStringLiteral("~"));
    return out;
}

std::optional<QString> string(const json &input, const char *key)
{
    if (!input.is_object())
        return std::nullopt;
    const auto it = input.find(key);
    if (it == input.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QStringList> strings(const json &input, const char *key)
{
    if (!input.is_object())
        return std::nullopt;
    const auto it = input.find(key);
    if (it == input.end() || !it->is_array())
        return std::nullopt;
    QStringList list;
    for (const json &e : *it) {
        if (!e.is_string())
            return std::nullopt;
        list << QString::fromStdString(e.get<std::string>());
    }
    return list;
}

std::optional<qint64> integer(const json &input, const char *key)
{
    if (!input.is_object())
        return std::nullopt;
    const auto it = input.find(key);
    // A number written with a fraction, such as 3.0, is stored as a float and counts as absent.
    if (it == input.end() || !it->is_number_integer())
        return std::nullopt;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        // Values above the signed range are held at its top: 9223372036854775808 becomes
        // 9223372036854775807, where a plain conversion would turn negative.
        return v > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(v);
    }
    return it->get<qint64>();
}

bool has(const json &input, const char *key)
{
    // Only presence counts, so a key holding null is found here although the typed readers treat
    // it as absent.
    return input.is_object() && input.contains(key);
}

QString decodeUtf8(const QByteArray &bytes, bool cut)
{
    QByteArray data = bytes;
    if (cut) {
        // Drop an unfinished sequence at the cut (at most three bytes).
        qsizetype i = data.size();
        int back = 0;
        while (i > 0 && back < 4 && (quint8(data[i - 1]) & 0xC0) == 0x80) {
            --i;
            ++back;
        }
        // The byte before the continuation bytes tells how many should follow. With E2 82 left of
        // a three-byte character, back is 1 and need is 2, so both bytes go; with E2 82 AC both
        // are 2 and the character stays.
        if (i > 0) {
            const quint8 lead = quint8(data[i - 1]);
            const int need = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
            if (need > back)
                data.truncate(i - 1);
        }
    }
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder.decode(data);
    if (decoder.hasError())
        return {};
    return text;
}

} // namespace quimo::ToolJson
