/*
 * Checks and converts JSON for the wire types. parse bounds the nesting before it builds a value;
 * a Reader then looks up keys and passes what it finds to small helpers that check the type before
 * they convert. A mismatch is thrown as Failure with the path of the value, so these reads must
 * run inside wire::decoding. In the other direction, put and the ToJson functions build values and
 * dump writes the text; encoding failures are returned, not thrown.
 */
#include "WireCoding.h"

#include <cmath>
#include <limits>

namespace quimo::wire {

// Callers rely on this not returning: they use the value right after their check without another
// branch.
void fail(WireError::Kind kind, const QString &message, const QString &path)
{
    throw Failure{WireError{kind, message, path}};
}

QString joinPath(const QString &parent, const QString &child)
{
    if (parent.isEmpty())
        return child;
    if (child.isEmpty())
        return parent;
    if (child.startsWith(u'['))
        return parent + child;
    return parent + u'.' + child;
}

QString typeName(const json &value)
{
    switch (value.type()) {
    case json::value_t::null: return QStringLiteral("null");
    case json::value_t::boolean: return QStringLiteral("a boolean");
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float: return QStringLiteral("a number");
    case json::value_t::string: return QStringLiteral("text");
    case json::value_t::array: return QStringLiteral("a list");
    case json::value_t::object: return QStringLiteral("an object");
    default: return QStringLiteral("an unsupported value");
    }
}

std::optional<qint64> asInteger(const json &value)
{
    switch (value.type()) {
    case json::value_t::number_integer: return value.get<std::int64_t>();
    case json::value_t::number_unsigned: {
        const auto u = value.get<std::uint64_t>();
        // The parser stores whole numbers without a minus sign as unsigned, so values from 2^63 on
        // must be refused here, or the conversion would make them negative.
        if (u > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return qint64(u);
    }
    case json::value_t::number_float: {
        // 3.0 gives 3, while 3.5, infinities and NaN give nothing. The upper bound is excluded
        // because the largest qint64 has no exact double and would round up to 2^63.
        const double d = value.get<double>();
        // 2^63 is exactly representable; everything below it that is whole fits.
        if (!std::isfinite(d) || d != std::trunc(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0)
            return std::nullopt;
        return qint64(d);
    }
    default: return std::nullopt;
    }
}

namespace {

// Deepest nesting of arrays and objects in JSON text (strings skipped).
int nestingDepth(const QByteArray &bytes, int stopAbove)
{
    // Brackets are counted without matching their kinds, which is enough because the parser
    // refuses text whose brackets do not fit. For [{"a":"[["}] the result is 2, as the brackets
    // inside the string are skipped.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            deepest = std::max(deepest, ++depth);
            // One level beyond the limit settles the caller's comparison, so the rest of the text
            // need not be scanned.
            if (deepest > stopAbove)
                return deepest;
            break;
        case ']':
        case '}': --depth; break;
        default: break;
        }
    }
    return deepest;
}

} // namespace

std::expected<json, WireError> parse(const QByteArray &bytes, bool requireContainer)
{
    // The raw text is checked, so input that is too deep is refused before any value is built from
    // it.
    if (nestingDepth(bytes, JSONValue::kMaxDepth) > JSONValue::kMaxDepth)
        return std::unexpected(WireError{WireError::Kind::syntax,
                                         QStringLiteral("JSON nested more than %1 levels deep").arg(JSONValue::kMaxDepth),
                                         {}});
    json value;
    try {
        value = json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const json::exception &e) {
        return std::unexpected(WireError{WireError::Kind::syntax, QString::fromUtf8(e.what()), {}});
    }
    if (requireContainer && !value.is_object() && !value.is_array())
        return std::unexpected(WireError{WireError::Kind::syntax,
                                         QStringLiteral("The top level is %1, not an object or a list").arg(typeName(value)),
                                         {}});
    return value;
}

QByteArray dump(const json &value)
{
    const std::string text = value.dump(-1, ' ', false, json::error_handler_t::replace);
    return QByteArray(text.data(), qsizetype(text.size()));
}

// The Reader keeps a reference to the JSON value, not a copy, so the value must outlive it.
Reader::Reader(const json &value, QString path) : m_object(value), m_path(std::move(path))
{
    // The message uses m_path because path has already been moved from.
    if (!value.is_object())
        fail(WireError::Kind::typeMismatch, QStringLiteral("expected an object, found %1").arg(typeName(value)), m_path);
}

const json *Reader::raw(const char *key) const
{
    const auto it = m_object.find(key);
    if (it == m_object.end() || it->is_null())
        return nullptr;
    return &*it;
}

const json &Reader::required(const char *key) const
{
    // Missing and null are told apart, and both are reported at the path of the enclosing object;
    // a wrong type is reported at the path of the key itself.
    const auto it = m_object.find(key);
    if (it == m_object.end())
        fail(WireError::Kind::keyNotFound, QStringLiteral("key \"%1\" not found").arg(QLatin1String(key)), m_path);
    if (it->is_null())
        fail(WireError::Kind::valueNotFound, QStringLiteral("key \"%1\" is null").arg(QLatin1String(key)), m_path);
    return *it;
}

namespace {
[[noreturn]] void mismatch(const QString &expected, const json &found, const QString &path)
{
    fail(WireError::Kind::typeMismatch, QStringLiteral("expected %1, found %2").arg(expected, typeName(found)), path);
}

QString stringAt(const json &v, const QString &path)
{
    // The check must come first: get_ref on another type throws the library's own exception, which
    // wire::decoding does not catch.
    if (!v.is_string())
        mismatch(QStringLiteral("text"), v, path);
    return fromStd(v.get_ref<const std::string &>());
}

bool boolAt(const json &v, const QString &path)
{
    if (!v.is_boolean())
        mismatch(QStringLiteral("a boolean"), v, path);
    return v.get<bool>();
}

qint64 integerAt(const json &v, const QString &path)
{
    // Follows asInteger, so 2.0 passes and 2.5 fails with "expected an integer, found a number".
    const auto i = asInteger(v);
    if (!i)
        mismatch(QStringLiteral("an integer"), v, path);
    return *i;
}

double numberAt(const json &v, const QString &path)
{
    if (!v.is_number())
        mismatch(QStringLiteral("a number"), v, path);
    // Integers are accepted too, but beyond 2^53 they can lose precision: 9007199254740993 becomes
    // 9007199254740992.
    return v.get<double>();
}

JSONValue anyAt(const json &v, const QString &path)
{
    auto decoded = JSONValue::decode(v);
    if (!decoded) {
        WireError error = decoded.error();
        // The error's own path goes behind the path of this value: "[1]" under "messages[0]"
        // becomes "messages[0][1]".
        error.codingPath = joinPath(path, error.codingPath);
        throw Failure{error};
    }
    return std::move(*decoded);
}

template <typename T, typename F> QList<T> listOf(const json &v, const QString &path, F element)
{
    if (!v.is_array())
        mismatch(QStringLiteral("a list"), v, path);
    QList<T> result;
    result.reserve(qsizetype(v.size()));
    // The index gives each element its own path, so a null as third entry of a text list at
    // "names" fails at "names[2]". One bad element fails the whole list.
    qsizetype index = 0;
    for (const json &e : v)
        result.append(element(e, QStringLiteral("%1[%2]").arg(path).arg(index++)));
    return result;
}
} // namespace

QString Reader::string(const char *key) const { return stringAt(required(key), pathOf(key)); }
bool Reader::boolean(const char *key) const { return boolAt(required(key), pathOf(key)); }
qint64 Reader::integer(const char *key) const { return integerAt(required(key), pathOf(key)); }
double Reader::number(const char *key) const { return numberAt(required(key), pathOf(key)); }
JSONValue Reader::any(const char *key) const
{
    // The lookup does not go through required, which would refuse null; here only a missing key
    // fails.
    const auto it = m_object.find(key);
    if (it == m_object.end())
        fail(WireError::Kind::keyNotFound, QStringLiteral("key \"%1\" not found").arg(QLatin1String(key)), m_path);
    return anyAt(*it, pathOf(key));
}
QList<QString> Reader::stringList(const char *key) const
{
    return listOf<QString>(required(key), pathOf(key), stringAt);
}
QList<JSONValue> Reader::anyList(const char *key) const
{
    return listOf<JSONValue>(required(key), pathOf(key), anyAt);
}

std::optional<QString> Reader::optString(const char *key) const
{
    const json *v = raw(key);
    return v ? std::optional(stringAt(*v, pathOf(key))) : std::nullopt;
}
std::optional<bool> Reader::optBool(const char *key) const
{
    const json *v = raw(key);
    return v ? std::optional(boolAt(*v, pathOf(key))) : std::nullopt;
}
std::optional<qint64> Reader::optInteger(const char *key) const
{
    const json *v = raw(key);
    return v ? std::optional(integerAt(*v, pathOf(key))) : std::nullopt;
}
std::optional<double> Reader::optNumber(const char *key) const
{
    const json *v = raw(key);
    return v ? std::optional(numberAt(*v, pathOf(key))) : std::nullopt;
}
std::optional<JSONValue> Reader::optAny(const char *key) const
{
    // Unlike any, this gives an absent value for null as well as for a missing key.
    const json *v = raw(key);
    return v ? std::optional(anyAt(*v, pathOf(key))) : std::nullopt;
}
std::optional<QList<QString>> Reader::optStringList(const char *key) const
{
    const json *v = raw(key);
    return v ? std::optional(listOf<QString>(*v, pathOf(key), stringAt)) : std::nullopt;
}
std::optional<QList<JSONValue>> Reader::optAnyList(const char *key) const
{
    const json *v = raw(key);
    return v ? std::optional(listOf<JSONValue>(*v, pathOf(key), anyAt)) : std::nullopt;
}

void put(json &object, const char *key, const QString &value)
{
    object[key] = toStd(value);
}
void put(json &object, const char *key, const std::optional<QString> &value)
{
    // An absent value leaves the object untouched; it does not remove a key that was set before.
    if (value)
        object[key] = toStd(*value);
}
void put(json &object, const char *key, const std::optional<bool> &value)
{
    if (value)
        object[key] = *value;
}
void put(json &object, const char *key, const std::optional<qint64> &value)
{
    if (value)
        object[key] = std::int64_t(*value);
}

json stringsToJson(const QList<QString> &values)
{
    // Starting from an array makes an empty list come out as [] and not as null.
    json array = json::array();
    for (const QString &value : values)
        array.push_back(toStd(value));
    return array;
}

json mapToJson(const QMap<QString, QString> &values)
{
    json object = json::object();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object[toStd(it.key())] = toStd(it.value());
    return object;
}

std::expected<json, WireError> numberToJson(double value)
{
    // The library would write NaN and infinities as null and so change the value silently; they
    // are refused here instead.
    if (!std::isfinite(value))
        return std::unexpected(WireError{WireError::Kind::encoding,
                                         QStringLiteral("%1 cannot be written as a JSON number").arg(value),
                                         {}});
    return json(value);
}

std::expected<json, WireError> valuesToJson(const QList<JSONValue> &values)
{
    json array = json::array();
    qsizetype index = 0;
    for (const JSONValue &value : values) {
        auto encoded = value.toJson();
        if (!encoded) {
            WireError error = encoded.error();
            // The first failure ends the encoding and names its place: an error at "a" in the
            // third value gives "[2].a".
            error.codingPath = joinPath(QStringLiteral("[%1]").arg(index), error.codingPath);
            return std::unexpected(error);
        }
        array.push_back(std::move(*encoded));
        ++index;
    }
    return array;
}

} // namespace quimo::wire
