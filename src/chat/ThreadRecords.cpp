/*
 * Turns chat threads, their index entries and server continuations into JSON and back. Encoding
 * builds a json value from a record and then its file text; decoding parses the bytes, checks that
 * the value is an object and reads its keys through a Fields reader that remembers the first
 * failure. Decoders mostly read on after a failure, filling in defaults, and test for it once
 * before returning, so a half-filled record never leaves them. A nested decoder hands its reason
 * up, and the outer one puts its own record name and key in front. No state is shared between
 * calls.
 */
#include "ThreadRecords.h"

#include <array>

namespace quimo::chat {

QString rawValue(ThreadTitleState state)
{
    switch (state) {
    case ThreadTitleState::heuristic: return QStringLiteral("heuristic");
    case ThreadTitleState::requested: return QStringLiteral("requested");
    case ThreadTitleState::generated: return QStringLiteral("generated");
    case ThreadTitleState::failed: return QStringLiteral("failed");
    }
    // Reached only by a value outside the enumerators. With no default case above, a compiler can
    // warn when a new state has no text.
    return {};
}

QString rawValue(ThreadSeedState state)
{
    return state == ThreadSeedState::pending ? QStringLiteral("pending") : QStringLiteral("consumed");
}

std::optional<ThreadTitleState> titleStateFromRaw(const QString &raw)
{
    // Searching through rawValue keeps one spelling for both directions. The list is written by
    // hand: a state added to the enum but not here would be written to a file and then refused
    // when that file is read back.
    for (auto s : {ThreadTitleState::heuristic, ThreadTitleState::requested, ThreadTitleState::generated,
                   ThreadTitleState::failed})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

std::optional<ThreadSeedState> seedStateFromRaw(const QString &raw)
{
    for (auto s : {ThreadSeedState::pending, ThreadSeedState::consumed})
        if (rawValue(s) == raw)
            return s;
    return std::nullopt;
}

// Dates are compared as instants in milliseconds, so the same moment held in two time zones is
// equal. Validity is compared as well, so that an invalid date cannot match a valid one whose
// millisecond count happens to be the same.
bool ServerContinuation::operator==(const ServerContinuation &other) const
{
    return responseId == other.responseId && posture == other.posture
           && responseCreatedAt.toMSecsSinceEpoch() == other.responseCreatedAt.toMSecsSinceEpoch()
           && responseCreatedAt.isValid() == other.responseCreatedAt.isValid()
           && protocolRevision == other.protocolRevision;
}

int ThreadRecord::userMessageCount() const
{
    int count = 0;
    for (const auto &m : messages)
        count += m.role == agent::ChatRole::user ? 1 : 0;
    return count;
}

ThreadStub ThreadStub::of(const ThreadRecord &record)
{
    // The fields follow the declaration order of ThreadStub. The last one stays empty, so a stub
    // made from a record is written without an "unsupported" key and isUnsupported() answers
    // false.
    return {record.id, record.title, record.lastActivityAt, qint64(record.messages.size()), std::nullopt};
}

namespace ThreadCoding {
namespace {

// Reads the required and optional keys of one object, remembering the first
// failure so that a decoder reads as a list of fields.
class Fields
{
public:
    // Keeps a reference and a bare pointer, copying neither, so the object and the record name
    // must outlive the reader.
    Fields(const json &object, const char *record) : m_object(object), m_record(record) {}

    // A null value counts as absent: {"flowId": null} reads like an object without the key, and a
    // required key holding null is reported as missing. The pointer returned points into the
    // object itself.
    const json *find(const char *key) const
    {
        const auto it = m_object.find(key);
        return it == m_object.end() || it->is_null() ? nullptr : &*it;
    }
    const json *required(const char *key)
    {
        const json *value = find(key);
        if (!value)
            fail(QStringLiteral("missing key \"%1\"").arg(QLatin1String(key)));
        return value;
    }
    // A missing or mistyped value gives an empty string, which looks like a stored empty one; ok()
    // tells them apart.
    QString string(const char *key)
    {
        const json *v = required(key);
        if (v && !v->is_string())
            fail(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
        return v && v->is_string() ? fromStd(v->get_ref<const std::string &>()) : QString();
    }
    std::optional<QString> optionalString(const char *key)
    {
        const json *v = find(key);
        if (!v)
            return std::nullopt;
        if (!v->is_string()) {
            fail(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
            return std::nullopt;
        }
        return fromStd(v->get_ref<const std::string &>());
    }
    qint64 integer(const char *key)
    {
        const json *v = required(key);
        if (v && !v->is_number_integer())
            fail(QStringLiteral("\"%1\" is not an integer").arg(QLatin1String(key)));
        // The number must be written as an integer: 3 is taken, while 3.0 and "3" fail and give 0.
        return v && v->is_number_integer() ? v->get<qint64>() : 0;
    }
    bool boolean(const char *key)
    {
        const json *v = required(key);
        if (v && !v->is_boolean())
            fail(QStringLiteral("\"%1\" is not a Boolean").arg(QLatin1String(key)));
        return v && v->is_boolean() && v->get<bool>();
    }
    QUuid uuid(const char *key)
    {
        const json *v = required(key);
        if (v && !v->is_string())
            fail(QStringLiteral("\"%1\" is not a string").arg(QLatin1String(key)));
        // ok() is what makes the dereference below valid: required() fails on a missing key and
        // the check above on a non-string, so a reader without a failure has a string here. After
        // a failure in an earlier key the text is not looked at, as the record is lost anyway.
        if (ok()) {
            // Read from the document's own bytes: an index lists hundreds.
            if (auto id = uuidFromText(QUtf8StringView(v->get_ref<const std::string &>())))
                return *id;
            fail(QStringLiteral("\"%1\" is not a UUID").arg(QLatin1String(key)));
        }
        return {};
    }
    QDateTime date(const char *key)
    {
        const QString text = string(key);
        // Also true when an earlier key failed. The date is then left unparsed, since a second
        // reason would be dropped by fail() in any case.
        if (!ok())
            return {};
        if (auto d = agent::threadDateFromText(text))
            return *d;
        fail(QStringLiteral("Unparseable ISO-8601 date: ") + text);
        return {};
    }
    void fail(const QString &why)
    {
        // The first reason wins; later ones are often only its consequences. Both arguments go
        // into one arg() call, so a "%1" inside the reason, which may quote file text, is not
        // taken for a placeholder.
        if (!m_error)
            m_error = QStringLiteral("%1: %2").arg(QLatin1String(m_record), why);
    }
    void fail(const DecodeError &nested, const char *key)
    {
        // Builds a path to the fault: a stub without an id inside the index reads as index.stubs:
        // stub: missing key "id".
        if (!m_error)
            m_error = QStringLiteral("%1.%2: %3").arg(QLatin1String(m_record), QLatin1String(key), nested);
    }
    bool ok() const { return !m_error; }
    // Valid only after ok() has returned false, because it dereferences the optional.
    const DecodeError &error() const { return *m_error; }

private:
    const json &m_object;
    const char *m_record;
    std::optional<DecodeError> m_error;
};

std::expected<PostureFingerprint, DecodeError> postureFromJson(const json &value)
{
    if (!value.is_object())
        return std::unexpected(QStringLiteral("posture is not an object"));
    Fields f(value, "posture");
    PostureFingerprint p;
    p.contentAccessEnabled = f.boolean("contentAccessEnabled");
    // An empty array is a valid list, but a missing or null one fails the posture. Entries are
    // appended in file order, which the comparison of two postures depends on.
    if (const json *paths = f.required("doNotReadPaths")) {
        if (!paths->is_array())
            f.fail(QStringLiteral("\"doNotReadPaths\" is not an array"));
        else
            for (const json &e : *paths) {
                if (!e.is_string()) {
                    f.fail(QStringLiteral("\"doNotReadPaths\" holds a non-string"));
                    break;
                }
                p.doNotReadPaths << fromStd(e.get<std::string>());
            }
    }
    if (!f.ok())
        return std::unexpected(f.error());
    return p;
}

} // namespace

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

namespace {

template <typename Char>
char32_t codePoint(Char c)
{
    // Picks the UTF-16 or Latin-1 character's own accessor when there is one. A plain byte goes
    // through uchar first, since a negative char would otherwise widen to a huge code point.
    if constexpr (requires { c.unicode(); })
        return char32_t(c.unicode());
    else
        return char32_t(uchar(c)); // a UTF-8 byte: anything past ASCII is refused
}

} // namespace

std::optional<QUuid> uuidFromText(QAnyStringView text)
{
    // "8-4-4-4-12" hexadecimal digits in either case, read by hand: an index
    // lists hundreds and the general parser goes through a conversion each.
    if (text.size() != 36)
        return std::nullopt;
    // The length check leaves exactly 32 digits beside the four hyphens, so nibble runs from 0 to
    // 31 and nibble / 2 stays inside these 16 bytes.
    std::array<uchar, 16> bytes{};
    int nibble = 0;
    bool ok = true;
    text.visit([&](auto view) {
        for (qsizetype i = 0; i < 36 && ok; ++i) {
            const char32_t c = codePoint(view[i]);
            // The hyphens of the 8-4-4-4-12 grouping. They are skipped without advancing nibble,
            // so a byte's two digits stay together.
            if (i == 8 || i == 13 || i == 18 || i == 23) {
                ok = c == U'-';
                continue;
            }
            int value = -1;
            if (c >= U'0' && c <= U'9')
                value = int(c - U'0');
            else if (c >= U'a' && c <= U'f')
                value = int(c - U'a') + 10;
            else if (c >= U'A' && c <= U'F')
                value = int(c - U'A') + 10;
            ok = value >= 0;
            // The high digit comes first: "A7" makes the byte 0x0A, then 0x0A << 4 | 7 = 0xA7. A
            // bad digit is stored as 0 rather than -1; the loop then ends and the bytes are thrown
            // away.
            bytes[size_t(nibble / 2)] = uchar(bytes[size_t(nibble / 2)] << 4 | (ok ? value : 0));
            ++nibble;
        }
    });
    if (!ok)
        return std::nullopt;
    return QUuid::fromRfc4122(QByteArrayView(reinterpret_cast<const char *>(bytes.data()), 16));
}

json toJson(const ServerContinuation &c)
{
    // Starts as an array because a default json is null: with no paths it would be written as
    // null, and the decoder would report the required key as missing.
    json paths = json::array();
    for (const QString &p : c.posture.doNotReadPaths)
        paths.push_back(toStd(p));
    return {{"responseId", toStd(c.responseId)},
            {"posture", {{"contentAccessEnabled", c.posture.contentAccessEnabled}, {"doNotReadPaths", paths}}},
            {"responseCreatedAt", toStd(agent::threadDateText(c.responseCreatedAt))},
            {"protocolRevision", c.protocolRevision}};
}

json toJson(const ThreadRecord &r)
{
    json messages = json::array();
    for (const auto &m : r.messages)
        messages.push_back(m.toJson());
    json object = {{"schemaVersion", r.schemaVersion},
                   {"id", toStd(uuidText(r.id))},
                   {"title", toStd(r.title)},
                   {"titleState", toStd(rawValue(r.titleState))},
                   {"createdAt", toStd(agent::threadDateText(r.createdAt))},
                   {"lastActivityAt", toStd(agent::threadDateText(r.lastActivityAt))},
                   {"messages", std::move(messages)}};
    // An optional without a value leaves its key out altogether. The decoder reads an absent key
    // as empty, so the record survives the round trip.
    if (r.continuation)
        object["continuation"] = toJson(*r.continuation);
    if (r.seedContext)
        object["seedContext"] = toStd(*r.seedContext);
    if (r.seedState)
        object["seedState"] = toStd(rawValue(*r.seedState));
    if (r.flowId)
        object["flowId"] = toStd(*r.flowId);
    return object;
}

json toJson(const ThreadStub &s)
{
    json object = {{"id", toStd(uuidText(s.id))},
                   {"title", toStd(s.title)},
                   {"lastActivityAt", toStd(agent::threadDateText(s.lastActivityAt))},
                   {"messageCount", s.messageCount}};
    if (s.unsupported)
        object["unsupported"] = *s.unsupported;
    return object;
}

json toJson(const ThreadIndex &index)
{
    json stubs = json::array();
    for (const auto &s : index.stubs)
        stubs.push_back(toJson(s));
    json object = {{"schemaVersion", index.schemaVersion}, {"stubs", std::move(stubs)}};
    if (index.currentThreadId)
        object["currentThreadId"] = toStd(uuidText(*index.currentThreadId));
    return object;
}

std::expected<ServerContinuation, DecodeError> continuationFromJson(const json &value)
{
    if (!value.is_object())
        return std::unexpected(QStringLiteral("continuation is not an object"));
    Fields f(value, "continuation");
    ServerContinuation c;
    c.responseId = f.string("responseId");
    if (const json *posture = f.required("posture")) {
        auto p = postureFromJson(*posture);
        if (p)
            c.posture = *p;
        else
            f.fail(p.error(), "posture");
    }
    c.responseCreatedAt = f.date("responseCreatedAt");
    c.protocolRevision = f.integer("protocolRevision");
    if (!f.ok())
        return std::unexpected(f.error());
    return c;
}

std::expected<ThreadRecord, DecodeError> recordFromJson(const json &value)
{
    if (!value.is_object())
        return std::unexpected(QStringLiteral("thread is not an object"));
    Fields f(value, "thread");
    ThreadRecord r;
    // Any integer is accepted and kept. No version is refused here, so a caller that cares must
    // compare it, for instance through probeSchemaVersion before decoding.
    r.schemaVersion = f.integer("schemaVersion");
    r.id = f.uuid("id");
    r.title = f.string("title");
    const QString titleState = f.string("titleState");
    // Skipped after a failure, where titleState may be just the empty default and not something
    // the file said.
    if (f.ok()) {
        if (auto s = titleStateFromRaw(titleState))
            r.titleState = *s;
        else
            f.fail(QStringLiteral("unknown titleState"));
    }
    r.createdAt = f.date("createdAt");
    r.lastActivityAt = f.date("lastActivityAt");
    if (const json *messages = f.required("messages")) {
        if (!messages->is_array())
            f.fail(QStringLiteral("\"messages\" is not an array"));
        else
            for (const json &m : *messages) {
                auto message = agent::ChatMessage::fromJson(m);
                if (!message) {
                    // One bad message fails the whole thread instead of being left out, so a
                    // thread is never returned with a gap in its history.
                    f.fail(QStringLiteral("a message is not an object"));
                    break;
                }
                r.messages << std::move(*message);
            }
    }
    if (const json *c = f.find("continuation")) {
        auto continuation = continuationFromJson(*c);
        if (continuation)
            r.continuation = std::move(*continuation);
        else
            f.fail(continuation.error(), "continuation");
    }
    r.seedContext = f.optionalString("seedContext");
    // An absent state is fine and stays empty; a string that names no known state fails the
    // record.
    if (const auto seed = f.optionalString("seedState")) {
        r.seedState = seedStateFromRaw(*seed);
        if (!r.seedState)
            f.fail(QStringLiteral("unknown seedState"));
    }
    r.flowId = f.optionalString("flowId");
    if (!f.ok())
        return std::unexpected(f.error());
    return r;
}

std::expected<ThreadStub, DecodeError> stubFromJson(const json &value)
{
    if (!value.is_object())
        return std::unexpected(QStringLiteral("stub is not an object"));
    Fields f(value, "stub");
    ThreadStub s;
    s.id = f.uuid("id");
    s.title = f.string("title");
    s.lastActivityAt = f.date("lastActivityAt");
    s.messageCount = f.integer("messageCount");
    if (const json *u = f.find("unsupported")) {
        if (!u->is_boolean())
            f.fail(QStringLiteral("\"unsupported\" is not a Boolean"));
        else
            s.unsupported = u->get<bool>();
    }
    if (!f.ok())
        return std::unexpected(f.error());
    return s;
}

std::expected<ThreadIndex, DecodeError> indexFromJson(const json &value)
{
    if (!value.is_object())
        return std::unexpected(QStringLiteral("index is not an object"));
    Fields f(value, "index");
    ThreadIndex index;
    index.schemaVersion = f.integer("schemaVersion");
    // Tested first because uuid() treats its key as required. Absent or null means no current
    // thread, while a present but malformed id fails the index.
    if (f.find("currentThreadId"))
        index.currentThreadId = f.uuid("currentThreadId");
    if (const json *stubs = f.required("stubs")) {
        if (!stubs->is_array())
            f.fail(QStringLiteral("\"stubs\" is not an array"));
        else
            for (const json &s : *stubs) {
                // Stubs are all or nothing: the first bad one ends the loop and fails the index,
                // with its reason nested under "stubs".
                auto stub = stubFromJson(s);
                if (!stub) {
                    f.fail(stub.error(), "stubs");
                    break;
                }
                index.stubs.push_back(std::move(*stub));
            }
    }
    if (!f.ok())
        return std::unexpected(f.error());
    return index;
}

// Looks at one key and ignores the rest, so the version can be read even from an object that
// recordFromJson or indexFromJson would refuse.
std::optional<qint64> probeSchemaVersion(const json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto it = value.find("schemaVersion");
    if (it == value.end() || !it->is_number_integer())
        return std::nullopt;
    return it->get<qint64>();
}

// The replace handler puts U+FFFD where a string holds invalid UTF-8; with the default handler,
// dump() would throw there.
QByteArray encode(const json &value)
{
    // Outside strings JSON has no "/", so escaping every one is exact.
    QByteArray text = QByteArray::fromStdString(value.dump(-1, ' ', false, json::error_handler_t::replace));
    // The string a/b is stored as a\/b, which any JSON parser reads back as a/b.
    text.replace("/", "\\/");
    return text;
}

std::optional<json> parse(const QByteArray &bytes)
{
    // With exceptions turned off, malformed text comes back as a discarded value, which is kept
    // apart from a valid document that is just null.
    json value = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (value.is_discarded())
        return std::nullopt;
    return value;
}

} // namespace ThreadCoding
} // namespace quimo::chat
