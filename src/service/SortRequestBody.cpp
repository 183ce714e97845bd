/*
 * Turns the sort agent's request and its context into JSON and back, with the same key names in
 * both directions. Encoding writes the required fields as they are and passes the optional ones to
 * put, which skips absent values. Decoding runs a Reader inside wire::decoding, which turns the
 * first thrown failure into a WireError. Keys that are not asked for are ignored, so they are lost
 * when a decoded body is encoded again.
 */
#include "SortRequestBody.h"

#include "WireCoding.h"

namespace quimo {

using wire::put;
using wire::Reader;

json SortContext::toJson() const
{
    json object = json::object();
    put(object, "sortPlanVersion", sortPlanVersion);
    put(object, "userName", userName);
    put(object, "aboutText", aboutText);
    put(object, "date", date);
    put(object, "quimoRoot", quimoRoot);
    put(object, "inboxList", inboxList);
    put(object, "topLevelTree", topLevelTree);
    put(object, "memoryContext", memoryContext);
    put(object, "projectSummary", projectSummary);
    put(object, "fileContentAccessEnabled", fileContentAccessEnabled);
    put(object, "renamingEnabled", renamingEnabled);
    return object;
}

std::expected<SortContext, WireError> SortContext::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        SortContext context;
        // Missing and null both decode to an absent value, so a null is left out when the context
        // is written again.
        context.sortPlanVersion = r.optInteger("sortPlanVersion");
        context.userName = r.optString("userName");
        context.aboutText = r.optString("aboutText");
        context.date = r.string("date");
        context.quimoRoot = r.string("quimoRoot");
        context.inboxList = r.string("inboxList");
        context.topLevelTree = r.string("topLevelTree");
        context.memoryContext = r.optString("memoryContext");
        context.projectSummary = r.optString("projectSummary");
        context.fileContentAccessEnabled = r.optBool("fileContentAccessEnabled");
        context.renamingEnabled = r.optBool("renamingEnabled");
        return context;
    });
}

std::expected<json, WireError> SortRequestBody::toJson() const
{
    // Messages are encoded first because they are the one part that can report a failure; an error
    // at "[2]" is passed on as "messages[2]".
    auto encodedMessages = wire::valuesToJson(messages);
    if (!encodedMessages) {
        WireError error = encodedMessages.error();
        error.codingPath = wire::joinPath(QStringLiteral("messages"), error.codingPath);
        return std::unexpected(error);
    }
    json object = json::object();
    object["context"] = context.toJson();
    object["messages"] = std::move(*encodedMessages);
    object["stream"] = stream;
    put(object, "promptKey", promptKey);
    put(object, "retryKind", retryKind);
    put(object, "activeFilePath", activeFilePath);
    return object;
}

std::expected<SortRequestBody, WireError> SortRequestBody::fromJson(const json &value)
{
    return wire::decoding([&] {
        Reader r(value, {});
        SortRequestBody body;
        // The nested decoder knows only its own keys; the Reader puts "context" in front, so a
        // date of the wrong type is reported at "context.date".
        body.context = r.value<SortContext>("context");
        body.messages = r.anyList("messages");
        body.stream = r.boolean("stream");
        body.promptKey = r.optString("promptKey");
        body.retryKind = r.optString("retryKind");
        body.activeFilePath = r.optString("activeFilePath");
        return body;
    });
}

} // namespace quimo
