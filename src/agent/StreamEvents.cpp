/*
 * Turns the payloads of a streamed service answer into typed events. Reader passes raw bytes to
 * its decoder, which yields complete payload texts, and each is parsed by its "type" field. Bytes
 * must be fed in arrival order, with finish called at the end of the body for whatever the decoder
 * still yields. Field helpers treat a missing or wrongly typed value as absent, so an odd payload
 * becomes an Unknown event, takes defaults or is dropped. Only the decoder causes a failure; an
 * error reported by the service is an ordinary StreamError event.
 */
#include "StreamEvents.h"

#include "core/Json.h"

#include <limits>

namespace quimo::agent::StreamEvents {
namespace {

// The pointer leads into the given object, so it is valid only while that object lives unchanged.
const json *member(const json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<QString> text(const json &object, const char *key)
{
    const json *value = member(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    return fromStd(value->get<std::string>());
}

// Numbers outside the range are clamped to its nearest end instead of wrapping, and fractions are
// cut off towards zero.
std::optional<qint64> integer(const json &object, const char *key)
{
    const json *value = member(object, key);
    if (!value || !value->is_number())
        return std::nullopt;
    if (value->is_number_float()) {
        const double d = value->get<double>();
        if (d != d)
            return std::nullopt;
        // As a double the largest qint64 rounds up to 2^63, which no longer fits. The comparison
        // therefore includes equality, as converting that value would be undefined.
        if (d >= double(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        if (d <= double(std::numeric_limits<qint64>::min()))
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(u);
    }
    return value->get<qint64>();
}

// Returns a reference, so the fallback must outlive its use; the callers pass static empty
// objects.
const json &objectOr(const json &object, const char *key, const json &fallback)
{
    const json *value = member(object, key);
    return value && value->is_object() ? *value : fallback;
}

QString trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == QLatin1Char(' ') || s[b] == QLatin1Char('\t')))
        ++b;
    while (e > b && (s[e - 1] == QLatin1Char(' ') || s[e - 1] == QLatin1Char('\t')))
        --e;
    return s.mid(b, e - b);
}

// Usage is taken from the response object if it is there, otherwise from the root, and token
// counts are accepted under either of two names. Cached tokens are taken out of the input count:
// 1000 input with 800 cached gives 200 input and 800 cache-read tokens.
Event completed(const json &root)
{
    static const json empty = json::object();
    const json &response = objectOr(root, "response", empty);
    // The member test has to come first, because indexing a const object with a missing key is
    // undefined.
    const json &usage = member(response, "usage") && response["usage"].is_object() ? response["usage"]
                                                                                   : objectOr(root, "usage", empty);
    const qint64 input = integer(usage, "input_tokens").value_or(integer(usage, "prompt_tokens").value_or(0));
    const qint64 output = integer(usage, "output_tokens").value_or(integer(usage, "completion_tokens").value_or(0));
    const json &details = member(usage, "input_tokens_details") && usage["input_tokens_details"].is_object()
                              ? usage["input_tokens_details"]
                              : objectOr(usage, "prompt_tokens_details", empty);
    const qint64 cached = std::max<qint64>(integer(details, "cached_tokens").value_or(0), 0);
    ResponseCompleted event;
    event.id = text(response, "id");
    // input - cached without overflow: cached is never negative here.
    event.inputTokens = input <= cached ? 0 : input - cached;
    event.outputTokens = std::max<qint64>(output, 0);
    event.cacheReadTokens = cached;
    return event;
}

// An added item needs only its call id and name; a done item needs its arguments too. A function
// call lacking one of these also ends as Unknown, under the same "non-function" label.
Event functionItem(const json &root, bool done)
{
    const json *item = member(root, "item");
    if (item && item->is_object() && text(*item, "type") == QStringLiteral("function_call")) {
        const auto callId = text(*item, "call_id");
        const auto name = text(*item, "name");
        if (callId && name) {
            if (!done)
                return FunctionCallAdded{*callId, *name};
            if (const auto arguments = text(*item, "arguments"))
                return FunctionCallDone{*callId, *name, *arguments};
        }
    }
    return Unknown{done ? QStringLiteral("response.output_item.done/non-function")
                        : QStringLiteral("response.output_item.added/non-function")};
}

} // namespace

// Nothing is returned for a blank payload, the "[DONE]" end mark, or text that is not a JSON
// object. An object of an unfamiliar type still gives an Unknown event carrying that type.
std::optional<Event> parse(const QString &payload)
{
    const QString trimmed = trimBlanks(payload);
    if (trimmed.isEmpty() || trimmed == QLatin1String("[DONE]"))
        return std::nullopt;
    const json root = json::parse(trimmed.toStdString(), nullptr, false);
    if (!root.is_object())
        return std::nullopt;
    const QString type = text(root, "type").value_or(QString());
    if (type == QLatin1String("response.created")) {
        static const json empty = json::object();
        return ResponseCreated{text(objectOr(root, "response", empty), "id").value_or(text(root, "id").value_or(QString()))};
    }
    if (type == QLatin1String("response.output_text.delta"))
        return TextDelta{text(root, "delta").value_or(QString())};
    if (type == QLatin1String("response.output_item.added"))
        return functionItem(root, false);
    if (type == QLatin1String("response.function_call_arguments.delta"))
        return FunctionCallArgsDelta{text(root, "item_id").value_or(QString()), text(root, "delta").value_or(QString())};
    if (type == QLatin1String("response.output_item.done"))
        return functionItem(root, true);
    if (type == QLatin1String("response.completed") || type == QLatin1String("response.done"))
        return completed(root);
    if (type == QLatin1String("response.error") || type == QLatin1String("error")) {
        static const json empty = json::object();
        const json &error = objectOr(root, "error", empty);
        StreamError event;
        // The nested error object is preferred and the root is the fallback, separately for
        // message and code. The code may stay absent, whereas the message always has a text.
        event.message = text(error, "message").value_or(text(root, "message").value_or(QStringLiteral("Unknown stream error")));
        event.code = text(error, "code");
        if (!event.code)
            event.code = text(root, "code");
        return event;
    }
    return Unknown{type};
}

std::vector<Event> Reader::decode(const std::vector<QString> &payloads)
{
    std::vector<Event> events;
    // Payloads that give no event are skipped, so the result can be shorter than the input, or
    // empty.
    for (const QString &payload : payloads)
        if (auto event = parse(payload))
            events.push_back(std::move(*event));
    return events;
}

std::expected<std::vector<Event>, ProxyError> Reader::feed(QByteArrayView bytes)
{
    std::vector<QString> payloads;
    // On a decoder error the payloads collected in this call are discarded, not returned alongside
    // it.
    if (auto fed = m_decoder.feed(bytes, payloads); !fed)
        return std::unexpected(fed.error());
    return decode(payloads);
}

std::expected<std::vector<Event>, ProxyError> Reader::finish()
{
    std::vector<QString> payloads;
    if (auto done = m_decoder.finish(payloads); !done)
        return std::unexpected(done.error());
    return decode(payloads);
}

} // namespace quimo::agent::StreamEvents
