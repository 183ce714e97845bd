#pragma once

// Helpers shared by the decoders and encoders of the wire types. Inside a
// decoder a failure is thrown as wire::Failure and turned back into a
// WireError at the type's public entry point (wire::decoding); nothing thrown
// here leaves the library.

#include "core/Json.h"
#include "service/JSONValue.h"
#include "service/WireError.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <expected>
#include <optional>

namespace quimo::wire {

struct Failure {
    WireError error;
};

[[noreturn]] void fail(WireError::Kind kind, const QString &message, const QString &path = {});

// "a" + "b" -> "a.b"; "a" + "[2]" -> "a[2]"; "" + "b" -> "b".
QString joinPath(const QString &parent, const QString &child);

// The JSON type name used in messages ("text", "number", "object", ...).
QString typeName(const json &value);

// An integer when the number is whole and fits 64 bits (3 and 3.0 alike).
std::optional<qint64> asInteger(const json &value);

// Parses JSON text. With requireContainer the top level must be an object or
// an array (anything else is a syntax error). Nesting deeper than
// JSONValue::kMaxDepth is refused as a syntax error.
std::expected<json, WireError> parse(const QByteArray &bytes, bool requireContainer = false);

// Compact JSON text; invalid UTF-8 (which our own values never hold) is replaced.
QByteArray dump(const json &value);

// Runs a throwing decoder and returns its value or its failure.
template <typename F>
auto decoding(F &&function) -> std::expected<decltype(function()), WireError>
{
    try {
        return function();
    } catch (const Failure &failure) {
        return std::unexpected(failure.error);
    }
}

// Reads the declared keys of one JSON object, strictly: a required key must be
// present, not null and of its type; an optional key may be missing or null,
// but a present value of another type fails.
class Reader
{
public:
    Reader(const json &value, QString path);

    const json *raw(const char *key) const; // nullptr when missing or null
    bool has(const char *key) const { return raw(key) != nullptr; }
    QString pathOf(const char *key) const { return joinPath(m_path, QString::fromLatin1(key)); }

    QString string(const char *key) const;
    std::optional<QString> optString(const char *key) const;
    bool boolean(const char *key) const;
    std::optional<bool> optBool(const char *key) const;
    qint64 integer(const char *key) const;
    std::optional<qint64> optInteger(const char *key) const;
    double number(const char *key) const;
    std::optional<double> optNumber(const char *key) const;
    // Any JSON value; a required one must be present (null is a value).
    JSONValue any(const char *key) const;
    std::optional<JSONValue> optAny(const char *key) const;
    QList<QString> stringList(const char *key) const;
    std::optional<QList<QString>> optStringList(const char *key) const;
    QList<JSONValue> anyList(const char *key) const;
    std::optional<QList<JSONValue>> optAnyList(const char *key) const;

    template <typename T> T value(const char *key) const
    {
        return nested<T>(required(key), pathOf(key));
    }
    template <typename T> std::optional<T> optValue(const char *key) const
    {
        const json *v = raw(key);
        if (!v)
            return std::nullopt;
        return nested<T>(*v, pathOf(key));
    }
    template <typename T> QList<T> list(const char *key) const { return listAt<T>(required(key), pathOf(key)); }
    template <typename T> std::optional<QList<T>> optList(const char *key) const
    {
        const json *v = raw(key);
        if (!v)
            return std::nullopt;
        return listAt<T>(*v, pathOf(key));
    }

    template <typename T> static T nested(const json &value, const QString &path)
    {
        auto decoded = T::fromJson(value);
        if (!decoded) {
            WireError error = decoded.error();
            error.codingPath = joinPath(path, error.codingPath);
            throw Failure{error};
        }
        return std::move(*decoded);
    }

    template <typename T> static QList<T> listAt(const json &value, const QString &path)
    {
        if (!value.is_array())
            fail(WireError::Kind::typeMismatch, QStringLiteral("expected a list, found %1").arg(typeName(value)), path);
        QList<T> result;
        result.reserve(qsizetype(value.size()));
        qsizetype index = 0;
        for (const json &element : value)
            result.append(nested<T>(element, QStringLiteral("%1[%2]").arg(path).arg(index++)));
        return result;
    }

private:
    const json &required(const char *key) const;

    const json &m_object;
    QString m_path;
};

// Writers: optional fields are left out when absent.
void put(json &object, const char *key, const QString &value);
void put(json &object, const char *key, const std::optional<QString> &value);
void put(json &object, const char *key, const std::optional<bool> &value);
void put(json &object, const char *key, const std::optional<qint64> &value);
json stringsToJson(const QList<QString> &values);
json mapToJson(const QMap<QString, QString> &values);
// Fails for a double that is not finite.
std::expected<json, WireError> numberToJson(double value);
std::expected<json, WireError> valuesToJson(const QList<JSONValue> &values);

template <typename T> json listToJson(const QList<T> &values)
{
    json array = json::array();
    for (const T &value : values)
        array.push_back(value.toJson());
    return array;
}
template <typename T> void putList(json &object, const char *key, const std::optional<QList<T>> &values)
{
    if (values)
        object[key] = listToJson(*values);
}
// An optional nested object, left out when absent like the other optional fields.
template <typename T> void putValue(json &object, const char *key, const std::optional<T> &value)
{
    if (value)
        object[key] = value->toJson();
}

} // namespace quimo::wire
