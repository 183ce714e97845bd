/*
 * Holds one JSON value of any kind in a variant and converts it to and from the JSON library's
 * values, Qt variants and text. Input passes through one of two recursive convert functions, both
 * bounded by a depth limit: the `from` functions turn what they cannot represent into null, while
 * `decode` fails with the path to the spot. Output goes through toJson, on which jsonString
 * builds, and errors gain their path as they return through the enclosing levels. Equality never
 * mixes kinds and ignores differences in Unicode composition.
 */
#include "JSONValue.h"

#include "WireCoding.h"

#include <QVariantHash>
#include <QVariantList>
#include <QVariantMap>

#include <cmath>
#include <limits>

namespace quimo {

// In these factories the parameter type selects the variant alternative, so integer(1) and
// number(1.0) hold different kinds and compare unequal.
JSONValue JSONValue::string(QString value)
{
    JSONValue v;
    v.m_value = std::move(value);
    return v;
}
JSONValue JSONValue::integer(qint64 value)
{
    JSONValue v;
    v.m_value = value;
    return v;
}
JSONValue JSONValue::number(double value)
{
    JSONValue v;
    v.m_value = value;
    return v;
}
JSONValue JSONValue::boolean(bool value)
{
    JSONValue v;
    v.m_value = value;
    return v;
}
JSONValue JSONValue::array(Array value)
{
    JSONValue v;
    v.m_value = std::move(value);
    return v;
}
JSONValue JSONValue::object(Object value)
{
    JSONValue v;
    v.m_value = std::move(value);
    return v;
}

// The numbers are positions in the variant's list of alternatives, so reordering that list means
// renumbering here. Position 0 falls to the default and is null.
JSONValue::Kind JSONValue::kind() const
{
    switch (m_value.index()) {
    case 1: return Kind::string;
    case 2: return Kind::int_;
    case 3: return Kind::double_;
    case 4: return Kind::bool_;
    case 5: return Kind::array;
    case 6: return Kind::object;
    default: return Kind::null;
    }
}

// The accessors do not convert: asDouble on an integer gives nullptr. A returned pointer refers to
// storage inside this value and ends with it or with the next assignment to it.
const QString *JSONValue::asString() const { return std::get_if<QString>(&m_value); }
const qint64 *JSONValue::asInt() const { return std::get_if<qint64>(&m_value); }
const double *JSONValue::asDouble() const { return std::get_if<double>(&m_value); }
const bool *JSONValue::asBool() const { return std::get_if<bool>(&m_value); }
const JSONValue::Array *JSONValue::asArray() const { return std::get_if<Array>(&m_value); }
JSONValue::Array *JSONValue::asArray() { return std::get_if<Array>(&m_value); }
const JSONValue::Object *JSONValue::asObject() const { return std::get_if<Object>(&m_value); }
JSONValue::Object *JSONValue::asObject() { return std::get_if<Object>(&m_value); }

// nullptr means that this is not an object or lacks the key. A member that is present with JSON
// null gives a valid pointer instead.
const JSONValue *JSONValue::find(const QString &key) const
{
    const Object *object = asObject();
    if (!object)
        return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &it->second;
}

// Gives nullptr in three cases that the caller cannot tell apart: not an object, no such key, or a
// member that is not a string.
const QString *JSONValue::stringAt(const QString &key) const
{
    const JSONValue *member = find(key);
    return member ? member->asString() : nullptr;
}

namespace {

// Where a conversion is, as a chain of the enclosing members and elements
// kept on the stack. The path text is built from it only when a conversion
// fails, so a deep value costs no text per element.
struct PathStep {
    // Points into the stack frame of the calling convert, so a step must not be kept after that
    // call returns.
    const PathStep *parent = nullptr;
    const std::string *key = nullptr; // the member's key, or nullptr for an element
    std::size_t index = 0;
};

// The chain runs from the innermost step outwards, so it is collected first and then read
// backwards. For a failure at b in {"a":[5,{"b":...}]} the path grows from "a" to "a[1]", and then
// b is joined on. A null step, the top value, gives an empty path.
QString pathText(const PathStep *step)
{
    std::vector<const PathStep *> steps;
    for (; step; step = step->parent)
        steps.push_back(step);
    QString path;
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        const PathStep *s = *it;
        path = s->key ? wire::joinPath(path, fromStd(*s->key)) : path + QStringLiteral("[%1]").arg(s->index);
    }
    return path;
}

// Converts without failing; `strict` turns unsupported values and excess depth
// into failures instead of null.
JSONValue convert(const json &value, int depth, bool strict, const PathStep *at)
{
    // The top value has depth 0, so a value at depth kMaxDepth is still converted and the next
    // level is not. Checking before recursing bounds the stack that deeply nested input can use.
    if (depth > JSONValue::kMaxDepth) {
        if (strict)
            wire::fail(WireError::Kind::dataCorrupted,
                       QStringLiteral("JSON nested more than %1 levels deep").arg(JSONValue::kMaxDepth), pathText(at));
        return {};
    }
    switch (value.type()) {
    case json::value_t::null: return {};
    case json::value_t::boolean: return JSONValue::boolean(value.get<bool>());
    case json::value_t::number_integer: return JSONValue::integer(value.get<std::int64_t>());
    case json::value_t::number_unsigned: {
        // The library's parser stores non-negative integers as unsigned, so an ordinary 5 comes
        // this way. 9223372036854775807 still fits and stays an integer; 9223372036854775808
        // becomes a double.
        const auto u = value.get<std::uint64_t>();
        if (u <= std::uint64_t(std::numeric_limits<qint64>::max()))
            return JSONValue::integer(qint64(u));
        return JSONValue::number(double(u)); // too large for an int: the nearest double
    }
    case json::value_t::number_float: return JSONValue::number(value.get<double>());
    case json::value_t::string: return JSONValue::string(fromStd(value.get_ref<const std::string &>()));
    case json::value_t::array: {
        JSONValue::Array array;
        array.reserve(value.size());
        // One step serves the whole array: the recursive call sees the current index through the
        // pointer, so the index may only advance after the call returns.
        PathStep step{at, nullptr, 0};
        for (const json &element : value) {
            array.push_back(convert(element, depth + 1, strict, &step));
            ++step.index;
        }
        return JSONValue::array(std::move(array));
    }
    case json::value_t::object: {
        JSONValue::Object object;
        for (auto it = value.begin(); it != value.end(); ++it) {
            const PathStep step{at, &it.key(), 0};
            object.insert_or_assign(fromStd(it.key()), convert(it.value(), depth + 1, strict, &step));
        }
        return JSONValue::object(std::move(object));
    }
    default:
        if (strict)
            wire::fail(WireError::Kind::dataCorrupted, QStringLiteral("Unsupported JSON value"), pathText(at));
        return {};
    }
}

// This overload has no strict form: an invalid or null variant, an unsupported type and excess
// depth all become null.
JSONValue convert(const QVariant &value, int depth)
{
    if (depth > JSONValue::kMaxDepth || !value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::Bool: return JSONValue::boolean(value.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong: return JSONValue::integer(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        // Same limit as for unsigned JSON numbers: above the largest qint64 the value becomes the
        // nearest double instead of wrapping to a negative integer.
        const qulonglong u = value.toULongLong();
        if (u <= qulonglong(std::numeric_limits<qint64>::max()))
            return JSONValue::integer(qint64(u));
        return JSONValue::number(double(u));
    }
    case QMetaType::Float:
    case QMetaType::Double: return JSONValue::number(value.toDouble());
    case QMetaType::QString: return JSONValue::string(value.toString());
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        JSONValue::Array array;
        // toList also accepts a string list and wraps each text in a variant, so both types share
        // this loop.
        for (const QVariant &element : value.toList())
            array.push_back(convert(element, depth + 1));
        return JSONValue::array(std::move(array));
    }
    case QMetaType::QVariantMap: {
        JSONValue::Object object;
        const QVariantMap map = value.toMap();
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert_or_assign(it.key(), convert(it.value(), depth + 1));
        return JSONValue::object(std::move(object));
    }
    case QMetaType::QVariantHash: {
        JSONValue::Object object;
        const QVariantHash hash = value.toHash();
        for (auto it = hash.cbegin(); it != hash.cend(); ++it)
            object.insert_or_assign(it.key(), convert(it.value(), depth + 1));
        return JSONValue::object(std::move(object));
    }
    default: return {}; // dates, bytes, anything else
    }
}

} // namespace

JSONValue JSONValue::from(const json &value)
{
    // With strict off, convert never calls wire::fail, so no wrapper is needed and no path is
    // passed.
    return convert(value, 0, false, nullptr);
}

JSONValue JSONValue::from(const QVariant &value)
{
    return convert(value, 0);
}

std::expected<JSONValue, WireError> JSONValue::decode(const json &value)
{
    // Strict conversion fails by throwing from any depth, and the wrapper turns that into the
    // returned error.
    return wire::decoding([&] { return convert(value, 0, true, nullptr); });
}

std::expected<JSONValue, WireError> JSONValue::decode(const QByteArray &bytes)
{
    auto parsed = wire::parse(bytes);
    if (!parsed)
        return std::unexpected(parsed.error());
    return decode(*parsed);
}

// Only a double can fail to encode, and one failure abandons the whole value. For [1, {"x": NaN}]
// the object level puts "x" in front of the path and the array level then puts "[1]" before that.
std::expected<json, WireError> JSONValue::toJson() const
{
    switch (kind()) {
    case Kind::null: return json(nullptr);
    case Kind::string: return json(toStd(*asString()));
    case Kind::int_: return json(std::int64_t(*asInt()));
    case Kind::double_: return wire::numberToJson(*asDouble());
    case Kind::bool_: return json(*asBool());
    case Kind::array: {
        json array = json::array();
        std::size_t index = 0;
        for (const JSONValue &element : *asArray()) {
            auto encoded = element.toJson();
            if (!encoded) {
                WireError error = encoded.error();
                error.codingPath = wire::joinPath(QStringLiteral("[%1]").arg(index), error.codingPath);
                return std::unexpected(error);
            }
            array.push_back(std::move(*encoded));
            ++index;
        }
        return array;
    }
    case Kind::object: {
        json object = json::object();
        for (const auto &[key, member] : *asObject()) {
            auto encoded = member.toJson();
            if (!encoded) {
                WireError error = encoded.error();
                error.codingPath = wire::joinPath(key, error.codingPath);
                return std::unexpected(error);
            }
            object[toStd(key)] = std::move(*encoded);
        }
        return object;
    }
    }
    return json(nullptr);
}

// An indent of 2 gives the multi-line form and -1 a single line. Non-ASCII text is written as it
// is, and the replace handler substitutes invalid UTF-8, where the default handler would throw.
std::expected<QString, WireError> JSONValue::jsonString(bool prettyPrinted) const
{
    auto encoded = toJson();
    if (!encoded)
        return std::unexpected(encoded.error());
    // nlohmann's objects keep their keys sorted, so both forms list keys in order.
    const std::string text = encoded->dump(prettyPrinted ? 2 : -1, ' ', false, json::error_handler_t::replace);
    return fromStd(text);
}

namespace {
// Equal texts skip the costly normalization. Otherwise "é" as one code point equals "e" followed
// by a combining accent, since both compose to the same form.
bool sameText(const QString &a, const QString &b)
{
    return a == b || a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}
} // namespace

bool operator==(const JSONValue &a, const JSONValue &b)
{
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case JSONValue::Kind::null: return true;
    case JSONValue::Kind::string: return sameText(*a.asString(), *b.asString());
    case JSONValue::Kind::int_: return *a.asInt() == *b.asInt();
    // Ordinary floating-point comparison: 0.0 equals -0.0, but NaN does not equal itself, so a
    // value containing NaN is unequal even to its own copy.
    case JSONValue::Kind::double_: return *a.asDouble() == *b.asDouble();
    case JSONValue::Kind::bool_: return *a.asBool() == *b.asBool();
    case JSONValue::Kind::array: return *a.asArray() == *b.asArray();
    case JSONValue::Kind::object: {
        const auto &x = *a.asObject();
        const auto &y = *b.asObject();
        if (x.size() != y.size())
            return false;
        bool sameKeys = true;
        // The size check above keeps iy in range while only ix is tested. A differing key is not
        // yet a verdict, as it may be the same key composed differently.
        for (auto ix = x.begin(), iy = y.begin(); ix != x.end(); ++ix, ++iy) {
            if (ix->first != iy->first) {
                sameKeys = false;
                break;
            }
            if (!(ix->second == iy->second))
                return false;
        }
        if (sameKeys)
            return true;
        // Keys that differ only in Unicode composition name the same member.
        std::map<QString, const JSONValue *> nx, ny;
        // emplace keeps the first of two keys that compose to the same text, which leaves the map
        // smaller than the object.
        for (const auto &[key, value] : x)
            nx.emplace(key.normalized(QString::NormalizationForm_C), &value);
        for (const auto &[key, value] : y)
            ny.emplace(key.normalized(QString::NormalizationForm_C), &value);
        // If one object holds both spellings of "é" as keys, x.size() is 2 but nx.size() is 1. Its
        // members cannot be paired unambiguously, so the objects count as different.
        if (nx.size() != x.size() || ny.size() != y.size() || nx.size() != ny.size())
            return false;
        // Both maps are sorted by composed key and equally long, so equal objects line up pair by
        // pair.
        for (auto ix = nx.begin(), iy = ny.begin(); ix != nx.end(); ++ix, ++iy)
            if (ix->first != iy->first || !(*ix->second == *iy->second))
                return false;
        return true;
    }
    }
    return false;
}

} // namespace quimo
