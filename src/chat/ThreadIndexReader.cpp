/*
 * Decodes the thread index from the parser's events, with a small state machine that remembers
 * where in the document it stands. Values are recorded under the key last seen, and a stub's
 * fields are decoded together when its object closes. Failures in the content do not stop the
 * parse; they are kept until `result`, so malformed JSON anywhere in the bytes takes precedence
 * over them. `result` then checks the top-level fields in a fixed order and hands over the stubs.
 */
#include "ThreadRecords.h"

#include "agent/TurnValues.h"

#include <array>

// The index is read event by event straight into its stubs, without the
// parsed document in between: a start reads it before the chat shows. It
// decodes exactly as `indexFromJson` over the parsed document does (a key
// given twice counts by its last value, null counts as absent, unknown keys
// are passed over, the first failure in the document's own order is the one
// told), which the tests hold the two to.
namespace quimo::chat::ThreadCoding {
namespace {

// One value as far as the decoding needs it: its kind, and a scalar's value.
struct Scalar {
    // `absent` is the default and stands for a key that did not occur. `container` covers arrays,
    // objects and binary values, whose content is not kept.
    enum Kind { absent, null, boolean, integer, floating, string, container };
    Kind kind = absent;
    bool flag = false;
    qint64 number = 0;
    std::string text;

    // Treating null like a missing key makes a required field with null fail as "missing key" and
    // lets an optional one keep its default.
    bool present() const { return kind != absent && kind != null; }
};

QString missing(const char *key) { return QStringLiteral("missing key \"%1\"").arg(QLatin1String(key)); }
QString notA(const char *key, const char *what)
{
    return QStringLiteral("\"%1\" is not %2").arg(QLatin1String(key), QLatin1String(what));
}

// The checks of the field decoders, over recorded values; each returns the
// failure, if any.
std::optional<QString> checkKind(const Scalar &v, const char *key, Scalar::Kind kind, const char *what)
{
    if (!v.present())
        return missing(key);
    if (v.kind != kind)
        return notA(key, what);
    return std::nullopt;
}

std::optional<QString> readInteger(const Scalar &v, const char *key, qint64 &out)
{
    auto why = checkKind(v, key, Scalar::integer, "an integer");
    // Written even when the check failed, and then 0 for a value of another kind; callers must
    // look at the returned failure before they use it.
    out = v.number;
    return why;
}

std::optional<QString> readString(const Scalar &v, const char *key, QString &out)
{
    auto why = checkKind(v, key, Scalar::string, "a string");
    if (!why)
        out = fromStd(v.text);
    return why;
}

std::optional<QString> readUuid(const Scalar &v, const char *key, QUuid &out)
{
    if (auto why = checkKind(v, key, Scalar::string, "a string"))
        return why;
    const auto id = uuidFromText(QUtf8StringView(v.text));
    if (!id)
        return notA(key, "a UUID");
    out = *id;
    return std::nullopt;
}

enum StubKey { stubId, stubTitle, stubLastActivity, stubMessageCount, stubUnsupported, stubKeyCount };

// Fields are checked in this fixed order, whatever their order in the document: a stub holding
// only "title": 5 fails with the missing "id". On failure `s` may be partly filled and has to be
// dropped.
std::optional<QString> decodeStub(const std::array<Scalar, stubKeyCount> &fields, ThreadStub &s)
{
    if (auto why = readUuid(fields[stubId], "id", s.id))
        return why;
    if (auto why = readString(fields[stubTitle], "title", s.title))
        return why;
    QString date;
    if (auto why = readString(fields[stubLastActivity], "lastActivityAt", date))
        return why;
    const auto when = agent::threadDateFromText(date);
    if (!when)
        return QStringLiteral("Unparseable ISO-8601 date: ") + date;
    s.lastActivityAt = *when;
    if (auto why = readInteger(fields[stubMessageCount], "messageCount", s.messageCount))
        return why;
    if (const Scalar &u = fields[stubUnsupported]; u.present()) {
        if (u.kind != Scalar::boolean)
            return notA("unsupported", "a Boolean");
        s.unsupported = u.flag;
    }
    return std::nullopt;
}

// m_where says which level is being read, m_key which known field the next value belongs to, and
// m_skip how deep the parser is inside a value being passed over. While m_skip is above 0, events
// only change that depth or are ignored.
class IndexReader final : public nlohmann::json_sax<json>
{
public:
    // To be called once, after a successful parse, since it moves the stubs out. The schema
    // version and the current thread are checked before the stubs, so a fault there hides one in a
    // stub.
    std::expected<ThreadIndex, DecodeError> result()
    {
        if (!m_rootIsObject)
            return std::unexpected(QStringLiteral("index is not an object"));
        ThreadIndex index;
        auto fail = [](const QString &why) { return std::unexpected(QStringLiteral("index: ") + why); };
        if (auto why = readInteger(m_schemaVersion, "schemaVersion", index.schemaVersion))
            return fail(*why);
        if (m_currentThreadId.present()) {
            QUuid current;
            if (auto why = readUuid(m_currentThreadId, "currentThreadId", current))
                return fail(*why);
            index.currentThreadId = current;
        }
        if (!m_stubsSeen)
            return fail(missing("stubs"));
        if (!m_stubsArray)
            return fail(notA("stubs", "an array"));
        // For "stubs": [{"id": 5}] with a valid schema version, the text is: index.stubs: stub:
        // "id" is not a string.
        if (m_stubsError)
            return std::unexpected(QStringLiteral("index.stubs: ") + *m_stubsError);
        index.stubs = std::move(m_stubs);
        return index;
    }

    bool null() override { return value(Scalar{Scalar::null}); }
    bool boolean(bool v) override { return value(Scalar{Scalar::boolean, v}); }
    // The parser reports 5 as unsigned and -5 as signed; both become `integer`. A number written
    // 5.0 arrives as a float and fails an integer field.
    bool number_integer(number_integer_t v) override { return value(Scalar{Scalar::integer, false, qint64(v)}); }
    bool number_unsigned(number_unsigned_t v) override { return value(Scalar{Scalar::integer, false, qint64(v)}); }
    bool number_float(number_float_t, const string_t &) override { return value(Scalar{Scalar::floating}); }
    bool string(string_t &v) override { return value(Scalar{Scalar::string, false, 0, std::move(v)}); }
    bool binary(binary_t &) override { return value(Scalar{Scalar::container}); }

    bool start_object(std::size_t) override
    {
        if (m_skip > 0) {
            ++m_skip;
            return true;
        }
        switch (m_where) {
        case Where::root:
            m_rootIsObject = true;
            m_where = Where::index;
            return true;
        case Where::stubs:
            // After a failed stub the later ones are skipped unread, so the first failure is the
            // one that stays.
            if (m_stubsError) {
                ++m_skip;
                return true;
            }
            // Without this reset a stub that lacks a field would take it over from the stub before
            // it.
            m_fields = {};
            m_key = -1;
            m_where = Where::stub;
            return true;
        case Where::index:
        case Where::stub:
        case Where::done:
            return enterContainer();
        }
        return true;
    }

    bool end_object() override
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        // Decoding waits for the closing brace because a key may occur again: of "title": 5 and a
        // later "title": "a", the second has by then replaced the first.
        if (m_where == Where::stub) {
            ThreadStub stub;
            if (auto why = decodeStub(m_fields, stub))
                m_stubsError = QStringLiteral("stub: ") + *why;
            else
                m_stubs.push_back(std::move(stub));
            m_where = Where::stubs;
        } else if (m_where == Where::index) {
            m_where = Where::done;
        }
        return true;
    }

    bool start_array(std::size_t) override
    {
        if (m_skip > 0) {
            ++m_skip;
            return true;
        }
        // Both tests are needed, as the two key enums overlap: inside a stub "lastActivityAt" has
        // the number 2 as well, the same as indexStubs.
        if (m_where == Where::index && m_key == indexStubs) {
            // A later "stubs" replaces what an earlier one gave.
            m_stubsSeen = m_stubsArray = true;
            m_stubs.clear();
            m_stubsError.reset();
            m_where = Where::stubs;
            return true;
        }
        return enterContainer();
    }

    bool end_array() override
    {
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        if (m_where == Where::stubs)
            m_where = Where::index;
        return true;
    }

    bool key(string_t &name) override
    {
        if (m_skip > 0)
            return true;
        // -1 marks an unknown key, whose value `record` then drops.
        m_key = -1;
        if (m_where == Where::index) {
            // The names must stand in the order of IndexKey, since the position found becomes the
            // key; the list for stubs follows StubKey in the same way.
            static const std::array<std::string_view, indexKeyCount> names{"schemaVersion", "currentThreadId", "stubs"};
            for (int i = 0; i < indexKeyCount; ++i)
                if (name == names[size_t(i)])
                    m_key = i;
        } else if (m_where == Where::stub) {
            static const std::array<std::string_view, stubKeyCount> names{"id", "title", "lastActivityAt", "messageCount",
                                                                          "unsupported"};
            for (int i = 0; i < stubKeyCount; ++i)
                if (name == names[size_t(i)])
                    m_key = i;
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override
    {
        // Returning false ends the parse, and `indexFromBytes` then drops whatever was gathered so
        // far.
        m_malformed = true;
        return false;
    }

    bool malformed() const { return m_malformed; }

private:
    enum class Where { root, index, stubs, stub, done };
    enum IndexKey { indexSchemaVersion, indexCurrentThreadId, indexStubs, indexKeyCount };

    // A scalar where the reader stands.
    bool value(Scalar v)
    {
        if (m_skip > 0)
            return true;
        switch (m_where) {
        case Where::root:
            // A scalar as the whole document leaves m_rootIsObject false, which `result` reports
            // as not being an object.
            m_where = Where::done;
            return true;
        case Where::stubs:
            // Not an object: the first such element is the failure told.
            if (!m_stubsError)
                m_stubsError = QStringLiteral("stub is not an object");
            return true;
        case Where::index:
        case Where::stub:
            record(std::move(v));
            return true;
        case Where::done:
            return true;
        }
        return true;
    }

    // An array or object where a scalar is expected: its kind is recorded and
    // its content passed over.
    bool enterContainer()
    {
        if (m_where == Where::root)
            m_where = Where::done;
        else if (m_where == Where::stubs) {
            // Only an array can get here, because `start_object` handles an object among the stubs
            // itself.
            if (!m_stubsError)
                m_stubsError = QStringLiteral("stub is not an object");
        } else if (m_where != Where::done)
            record(Scalar{Scalar::container});
        // The matching end event takes this back. For an unknown key with {"a": [1]} the depth
        // runs 1, 2, 1, 0, and reading resumes at the level where it left off.
        ++m_skip;
        return true;
    }

    void record(Scalar v)
    {
        if (m_key < 0)
            return;
        if (m_where == Where::stub) {
            m_fields[size_t(m_key)] = std::move(v);
            return;
        }
        switch (m_key) {
        case indexSchemaVersion: m_schemaVersion = std::move(v); break;
        case indexCurrentThreadId: m_currentThreadId = std::move(v); break;
        case indexStubs:
            // Null counts as absent; any other value that is not an array
            // replaces an earlier array.
            m_stubsSeen = v.kind != Scalar::null;
            // Together the two flags tell three cases apart: null leaves both false and gives
            // "missing key", 5 sets only m_stubsSeen and gives "not an array", and an array sets
            // both.
            m_stubsArray = false;
            m_stubs.clear();
            m_stubsError.reset();
            break;
        }
    }

    Where m_where = Where::root;
    int m_skip = 0;
    int m_key = -1;
    bool m_rootIsObject = false;
    bool m_malformed = false;
    Scalar m_schemaVersion;
    Scalar m_currentThreadId;
    bool m_stubsSeen = false;
    bool m_stubsArray = false;
    std::vector<ThreadStub> m_stubs;
    // Also serves as the sign that later stubs need no decoding; a repeated "stubs" key clears it
    // along with the stubs.
    std::optional<DecodeError> m_stubsError;
    std::array<Scalar, stubKeyCount> m_fields;
};

} // namespace

std::expected<ThreadIndex, DecodeError> indexFromBytes(const QByteArray &bytes)
{
    IndexReader reader;
    // The parser accepts one JSON value and nothing but white space after it, so empty input and
    // trailing text both end in this error.
    if (!json::sax_parse(bytes.constBegin(), bytes.constEnd(), &reader) || reader.malformed())
        return std::unexpected(QStringLiteral("index is not JSON"));
    return reader.result();
}

} // namespace quimo::chat::ThreadCoding
