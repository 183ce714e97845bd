#pragma once

#include "core/Json.h"
#include "service/WireError.h"

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <expected>
#include <map>
#include <variant>
#include <vector>

namespace quimo {

// The system's generic JSON value. Integers and doubles stay apart: 3 is an
// `int`, 3.0 and 3.5 are `double`s, and they never compare equal.
class JSONValue
{
public:
    enum class Kind { string, int_, double_, bool_, array, object, null };
    using Array = std::vector<JSONValue>;
    using Object = std::map<QString, JSONValue>;

    JSONValue() = default; // null
    static JSONValue string(QString value);
    static JSONValue integer(qint64 value);
    static JSONValue number(double value);
    static JSONValue boolean(bool value);
    static JSONValue array(Array value = {});
    static JSONValue object(Object value = {});
    static JSONValue null() { return {}; }

    Kind kind() const;
    bool isNull() const { return kind() == Kind::null; }
    bool isString() const { return kind() == Kind::string; }
    bool isInt() const { return kind() == Kind::int_; }
    bool isDouble() const { return kind() == Kind::double_; }
    bool isBool() const { return kind() == Kind::bool_; }
    bool isArray() const { return kind() == Kind::array; }
    bool isObject() const { return kind() == Kind::object; }

    // Payload access; each returns nullptr when the value is of another case.
    const QString *asString() const;
    const qint64 *asInt() const;
    const double *asDouble() const;
    const bool *asBool() const;
    const Array *asArray() const;
    Array *asArray();
    const Object *asObject() const;
    Object *asObject();

    // Member of an object, or nullptr (also when this is not an object).
    const JSONValue *find(const QString &key) const;
    // The member's text when it is a string, else nullptr.
    const QString *stringAt(const QString &key) const;

    // From a dynamic value built in code or by the JSON reader. Never fails:
    // anything that is not null, bool, number, text, list or text-keyed map
    // (a date, bytes, binary JSON, ...) becomes null.
    static JSONValue from(const json &value);
    static JSONValue from(const QVariant &value);

    // Decoding from one JSON value: fails only for a value none of the seven
    // cases accepts ("Unsupported JSON value") or for nesting deeper than
    // kMaxDepth levels.
    static std::expected<JSONValue, WireError> decode(const json &value);
    // Decoding from JSON text (any JSON value at the top level).
    static std::expected<JSONValue, WireError> decode(const QByteArray &bytes);

    // The JSON form. Fails for a double that is not finite (JSON has no form for it).
    std::expected<json, WireError> toJson() const;

    // The value as JSON text, object keys sorted at every level: compact
    // (no spaces or line breaks) or indented over several lines.
    std::expected<QString, WireError> jsonString(bool prettyPrinted) const;

    // Same case and equal contents: canonically equivalent texts are equal,
    // doubles compare numerically, objects as maps. int 1 != double 1.0.
    friend bool operator==(const JSONValue &a, const JSONValue &b);

    // Deepest nesting of arrays and objects accepted from outside.
    static constexpr int kMaxDepth = 512;

private:
    using Storage = std::variant<std::monostate, QString, qint64, double, bool, Array, Object>;
    Storage m_value;
};

} // namespace quimo
