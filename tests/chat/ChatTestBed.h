/*
 * Turns scripted calls into the events of a streamed reply and provides the fixture an engine
 * talks to. The free functions build ScriptedCall values and wrap them with round() into a
 * FakeReply; script() queues these replies at the service before an engine from engine() sends
 * anything. Afterwards chatRequests() and outputFor() read back what reached the service, and
 * undoable() asks the journal in the store. Engines get raw pointers to tools the bed owns, so the
 * bed must outlive them.
 */
#pragma once

// A chat engine over a real temporary home, its own object store and the
// fake hosted service, with helpers that script the chat stream.

#include "chat/ChatEngine.h"

#include "agent/DurableMove.h"
#include "agent/ProjectTools.h"
#include "core/Json.h"
#include "files/StashManager.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/ModelContext.h"
#include "store/ChatMoveJournal.h"
#include "store/DataStoreFileServices.h"

#include "support/fakeservice/ServiceTestBed.h"
#include "../files/FilesFixture.h"

#include <QCoro/QCoroTask>

namespace quimo::test {

// The id is sent as call_id, the same key outputFor() later searches for, so calls within one test
// need distinct ids.
struct ScriptedCall {
    QString id;
    QString name;
    QString arguments; // raw text, as the service would stream it
};

inline QByteArray callEvent(const ScriptedCall &call)
{
    // The arguments go in as a JSON string, not as a nested object: {"a":1} is streamed as
    // "{\"a\":1}". Text that is not valid JSON can therefore be scripted too.
    const json item = {{"type", "response.output_item.done"},
                       {"item",
                        {{"type", "function_call"},
                         {"call_id", toStd(call.id)},
                         {"name", toStd(call.name)},
                         {"arguments", toStd(call.arguments)}}}};
    return QByteArray::fromStdString(item.dump());
}

inline QByteArray completedEvent()
{
    return R"({"type":"response.completed","response":{"id":"r1","usage":{"input_tokens":1,"output_tokens":1}}})";
}

// One round of the chat stream: the calls, then the completion event.
inline FakeReply round(const QList<ScriptedCall> &calls, bool completed = true)
{
    QList<QByteArray> payloads;
    for (const auto &call : calls)
        payloads << callEvent(call);
    // With completed set to false the events stop after the last call, which scripts a stream that
    // ends without its completion event.
    if (completed)
        payloads << completedEvent();
    return FakeReply::events(payloads);
}

// An answer travels as an ordinary function call named respond. Pass an id when one test scripts
// several answers, since the default repeats.
inline ScriptedCall respond(const json &answer, const QString &id = QStringLiteral("done"))
{
    return {id, QStringLiteral("respond"), fromStd(answer.dump())};
}

inline ScriptedCall call(const QString &id, const QString &name, const json &args)
{
    return {id, name, fromStd(args.dump())};
}

// Call arguments and answers the tests use again and again.
inline json status(json args, const char *line)
{
    // The object was taken by value, so the caller's copy stays unchanged; a status it already
    // holds is replaced.
    args["status"] = line;
    return args;
}

inline json moveArgs(const QString &source, const QString &destination)
{
    return {{"source", toStd(source)}, {"destination", toStd(destination)}, {"status", "Moving"}};
}

inline const json kDone = {{"voice", "All set."}};

inline QString errorText(const char *message)
{
    // The inner braces form a key and value pair, so this dumps an object in compact form, such as
    // {"error":"x"} without spaces.
    return fromStd(json{{"error", message}}.dump());
}


class ChatTestBed
{
public:
    // Declaration order matters from here on: h reads the home out of service, and on destruction
    // the tools go first, then slot and container, and the temporary home last.
    ServiceTestBed service;
    QString h = service.home.home();
    std::shared_ptr<ModelContainer> container;
    std::shared_ptr<agent::ProjectToolContainer> slot;
    std::unique_ptr<agent::DurableMove> mover;
    std::unique_ptr<agent::ProjectTools> projectTools;

    ChatTestBed()
    {
        touch(H("Inbox/invoice.pdf"), "invoice");
        mkdirs(H("Work/Finance"));
        approve({"~/Work", "~/Inbox"});
        StoreFileServices::install();
        container = ContainerFactory::makeContainer(service.home.path() + "/test.store");
        // Both tools share this one slot, so they work on the same container that undoable()
        // queries.
        slot = std::make_shared<agent::ProjectToolContainer>(container);
        mover = std::make_unique<agent::DurableMove>(slot, std::make_shared<agent::AccountSource>());
        projectTools = std::make_unique<agent::ProjectTools>(slot);
    }
    ~ChatTestBed()
    {
        // These settings are static and would reach into the next test; they are reset here,
        // before the members they may rely on are destroyed.
        StashManager::setStashDirectoryForTesting(std::nullopt);
        DataStoreFileServices::install(nullptr);
        ChatMoveJournalServices::install(nullptr);
    }

    QString H(const QString &relative) const { return h + '/' + relative; }
    QString threads() const { return service.home.path() + "/threads"; }
    chat::ChatEngine::Services services() const
    {
        return {mover.get(), projectTools.get(), std::make_shared<agent::AccountSource>()};
    }
    std::unique_ptr<chat::ChatEngine> engine() const
    {
        // Every engine made by one bed gets the same threads directory, so a second one starts
        // from the files the first left there.
        return std::make_unique<chat::ChatEngine>(services(), threads());
    }
    void script(const QList<FakeReply> &rounds) { service.service->script("/v2/chat/stream", rounds); }
    QList<json> chatRequests() const
    {
        QList<json> bodies;
        // Parsing is told not to throw: an unreadable body becomes a discarded value and keeps its
        // place, so list positions still match the order of the requests.
        for (const auto &r : service.service->requests("/v2/chat/stream"))
            bodies << json::parse(r.body.toStdString(), nullptr, false);
        return bodies;
    }
    // The output the request `index` (0-based) carried for the call.
    std::optional<QString> outputFor(int index, const QString &callId) const
    {
        const auto bodies = chatRequests();
        // A request that was not sent, or one without an input list, gives no value, just like a
        // call id that is not found.
        if (index >= bodies.size() || !bodies[index]["input"].is_array())
            return std::nullopt;
        for (const json &item : bodies[index]["input"])
            if (item.value("type", "") == "function_call_output" && item.value("call_id", "") == toStd(callId))
                return fromStd(item.value("output", ""));
        return std::nullopt;
    }
    bool undoable(const QUuid &id) const
    {
        auto context = ModelContext::create(*container);
        if (!context)
            return false;
        const auto move = ChatMoveJournalCore(**context).chatMoveForUndo(id);
        // Both layers must hold a value. A failed lookup and a move that is not there both read as
        // false.
        return move && move->has_value();
    }
    static chat::ChatEngine::SendRequest text(const QString &words)
    {
        chat::ChatEngine::SendRequest request;
        request.text = words;
        return request;
    }
};

} // namespace quimo::test
