#include "ProjectBuilderWire.h"

#include "WireCoding.h"

namespace quimo {

using wire::put;
using wire::Reader;

namespace {

json encodedOrThrow(const JSONValue &value, const char *key)
{
    auto encoded = value.toJson();
    if (!encoded) {
        WireError error = encoded.error();
        error.codingPath = wire::joinPath(QString::fromLatin1(key), error.codingPath);
        throw wire::Failure{error};
    }
    return std::move(*encoded);
}

json valuesOrThrow(const QList<JSONValue> &values, const char *key)
{
    auto encoded = wire::valuesToJson(values);
    if (!encoded) {
        WireError error = encoded.error();
        error.codingPath = wire::joinPath(QString::fromLatin1(key), error.codingPath);
        throw wire::Failure{error};
    }
    return std::move(*encoded);
}

std::expected<QByteArray, WireError> encodeBody(const std::expected<json, WireError> &body)
{
    if (!body)
        return std::unexpected(body.error());
    return wire::dump(*body);
}

void readMetrics(const Reader &r, ProjectBuilderMetrics &metrics)
{
    metrics.elapsed_ms = r.number("elapsed_ms");
    metrics.model = r.string("model");
    metrics.cost_usd = r.optNumber("cost_usd");
    metrics.tokens_in = r.optInteger("tokens_in");
    metrics.tokens_out = r.optInteger("tokens_out");
    metrics.cache_read_tokens = r.optInteger("cache_read_tokens");
}

// A reply of one free-form value under `key` followed by the metrics.
template <typename T>
std::expected<T, WireError> decodeEnvelope(const json &value, const char *key, JSONValue T::*member)
{
    return wire::decoding([&] {
        Reader r(value, {});
        T reply;
        reply.*member = r.any(key);
        readMetrics(r, reply);
        return reply;
    });
}

template <typename T> std::expected<T, WireError> decodeBody(const QByteArray &body)
{
    auto parsed = wire::parse(body);
    if (!parsed)
        return std::unexpected(parsed.error());
    return T::fromJson(*parsed);
}

} // namespace

std::expected<json, WireError> FolderPassRequest::toJson() const
{
    json object = json::object();
    put(object, "idea", idea);
    return object;
}
std::expected<QByteArray, WireError> FolderPassRequest::encode() const { return encodeBody(toJson()); }

std::expected<json, WireError> RulesPassRequest::toJson() const
{
    return wire::decoding([&] {
        json object = json::object();
        put(object, "idea", idea);
        object["folder_pass"] = encodedOrThrow(folder_pass, "folder_pass");
        object["folder_answers"] = wire::mapToJson(folder_answers);
        return object;
    });
}
std::expected<QByteArray, WireError> RulesPassRequest::encode() const { return encodeBody(toJson()); }

std::expected<json, WireError> ReviseRequest::toJson() const
{
    return wire::decoding([&] {
        json object = json::object();
        object["current_draft"] = encodedOrThrow(current_draft, "current_draft");
        put(object, "message", message);
        return object;
    });
}
std::expected<QByteArray, WireError> ReviseRequest::encode() const { return encodeBody(toJson()); }

std::expected<json, WireError> ApplyRequest::toJson() const
{
    return wire::decoding([&] {
        json object = json::object();
        put(object, "idea", idea);
        object["folder_pass"] = encodedOrThrow(folder_pass, "folder_pass");
        object["rules_pass"] = encodedOrThrow(rules_pass, "rules_pass");
        object["folder_answers"] = wire::mapToJson(folder_answers);
        object["rules_answers"] = wire::mapToJson(rules_answers);
        object["addendums"] = valuesOrThrow(addendums, "addendums");
        return object;
    });
}
std::expected<QByteArray, WireError> ApplyRequest::encode() const { return encodeBody(toJson()); }

StringMap AddendumRequest::overlayAnswers(const StringMap &folderAnswers, const StringMap &rulesAnswers)
{
    StringMap merged = folderAnswers;
    merged.insert(rulesAnswers);
    return merged;
}

std::expected<json, WireError> AddendumRequest::toJson() const
{
    return wire::decoding([&] {
        json object = json::object();
        put(object, "idea", idea);
        if (plan)
            object["plan"] = encodedOrThrow(*plan, "plan");
        object["existing_answers"] = wire::mapToJson(existing_answers);
        put(object, "addendum", addendum);
        return object;
    });
}
std::expected<QByteArray, WireError> AddendumRequest::encode() const { return encodeBody(toJson()); }

std::expected<FolderPassResponse, WireError> FolderPassResponse::fromJson(const json &value)
{
    return decodeEnvelope(value, "payload", &FolderPassResponse::payload);
}
std::expected<FolderPassResponse, WireError> FolderPassResponse::decode(const QByteArray &body)
{
    return decodeBody<FolderPassResponse>(body);
}

std::expected<RulesPassResponse, WireError> RulesPassResponse::fromJson(const json &value)
{
    return decodeEnvelope(value, "payload", &RulesPassResponse::payload);
}
std::expected<RulesPassResponse, WireError> RulesPassResponse::decode(const QByteArray &body)
{
    return decodeBody<RulesPassResponse>(body);
}

std::expected<ReviseResponse, WireError> ReviseResponse::fromJson(const json &value)
{
    return decodeEnvelope(value, "draft", &ReviseResponse::draft);
}
std::expected<ReviseResponse, WireError> ReviseResponse::decode(const QByteArray &body)
{
    return decodeBody<ReviseResponse>(body);
}

std::expected<ApplyResponse, WireError> ApplyResponse::fromJson(const json &value)
{
    return decodeEnvelope(value, "draft", &ApplyResponse::draft);
}
std::expected<ApplyResponse, WireError> ApplyResponse::decode(const QByteArray &body)
{
    return decodeBody<ApplyResponse>(body);
}

std::expected<AddendumResponse, WireError> AddendumResponse::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        AddendumResponse reply;
        reply.kind = r.string("kind");
        reply.id = r.optString("id");
        reply.card_text = r.optString("card_text");
        reply.confirmation = r.optString("confirmation");
        reply.normalized = r.optString("normalized");
        reply.options = r.optAnyList("options");
        reply.allow_custom = r.optBool("allow_custom");
        readMetrics(r, reply);
        return reply;
    });
}
std::expected<AddendumResponse, WireError> AddendumResponse::decode(const QByteArray &body)
{
    return decodeBody<AddendumResponse>(body);
}

} // namespace quimo
