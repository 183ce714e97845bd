/*
 * Lets a test run the sort agent against scripted service answers and then look at what happened
 * on disk, in the store and on the wire. A test creates a SortRunBed, queues answers made with
 * plainAnswer() or streamedAnswer(), builds a request and passes it to run(), which blocks until
 * the agent has finished. Afterwards rows() reads the history, bodies() the requests sent, and
 * contentsOf() the files. The bed sets process-wide state in its constructor and resets much of it
 * in its destructor, so two beds must not be alive at once.
 */
#pragma once

// A sort run end to end: a temporary home with approved folders and an
// arriving file, the store with its journal, the fake hosted service scripted
// round by round, and the sort agent over the real durable move.

#include "../files/FilesFixture.h"
#include "support/fakeservice/ServiceTestBed.h"

#include "agent/SortAgent.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/ContentAccessEpoch.h"
#include "files/StashManager.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContext.h"
#include "store/ChatMoveJournal.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace quimo::test {

// One call of the service's answer: id, tool name and arguments.
struct ScriptedCall {
    QString id;
    QString name;
    // An object is sent as its JSON text, but a string is sent exactly as written. A test can
    // therefore script arguments that do not parse.
    json arguments;
};

inline json callItem(const ScriptedCall &c)
{
    return json{{"type", "function_call"},
                {"call_id", toStd(c.id)},
                {"name", toStd(c.name)},
                {"arguments", c.arguments.is_string() ? c.arguments.get<std::string>() : c.arguments.dump()}};
}

// The plain form's answer: the calls as tool calls of the first choice.
inline FakeReply plainAnswer(const QList<ScriptedCall> &calls, const QString &text = {})
{
    // Starts as an array, not as a default json value, so that an answer without calls sends []
    // and not null.
    json toolCalls = json::array();
    for (const ScriptedCall &c : calls)
        toolCalls.push_back(json{{"id", toStd(c.id)},
                                 {"type", "function"},
                                 {"function",
                                  {{"name", toStd(c.name)},
                                   {"arguments", c.arguments.is_string() ? c.arguments.get<std::string>()
                                                                         : c.arguments.dump()}}}});
    json message = {{"role", "assistant"}, {"tool_calls", toolCalls}};
    // The content key is left out when there is no text, so a reply without text differs from one
    // whose text is empty.
    if (!text.isEmpty())
        message["content"] = toStd(text);
    return FakeReply::json(200, json{{"choices", json::array({json{{"message", message}}})}});
}

inline QByteArray eventOf(const json &event)
{
    return QByteArray::fromStdString(event.dump());
}

// The streamed form's answer: one finished item per call, then (unless told
// otherwise) the completion event.
inline FakeReply streamedAnswer(const QList<ScriptedCall> &calls, bool complete = true)
{
    QList<QByteArray> events{eventOf(json{{"type", "response.created"}, {"response", {{"id", "r1"}}}})};
    for (const ScriptedCall &c : calls)
        events << eventOf(json{{"type", "response.output_item.done"}, {"item", callItem(c)}});
    // With complete set to false the events stop after the last finished item, which is how a test
    // plays a stream that breaks off early.
    if (complete)
        events << eventOf(json{{"type", "response.completed"}, {"response", {{"id", "r1"}, {"usage", json::object()}}}});
    FakeReply reply = FakeReply::events(events);
    reply.headers << std::pair<QByteArray, QByteArray>("X-Quimo-Trace-Id", "trace-7");
    return reply;
}

inline ScriptedCall respond(const QString &voice, json extra = json::object())
{
    // Written last, so voice replaces an entry of the same name in extra. The id below is fixed,
    // so two of these calls in one answer share it.
    extra["voice"] = toStd(voice);
    return {QStringLiteral("respond-1"), QStringLiteral("respond"), extra};
}

// Records what the run told its banner operation.
class RecordingOperation : public agent::SortOperationContext
{
public:
    QStringList statuses;
    QList<std::pair<QString, QString>> moves;
    // Both callbacks are optional and run after the entry has been recorded, so a callback already
    // sees the new status or move in the lists. That lets a test act in the middle of a run, for
    // instance by cancelling it.
    std::function<void()> onReport;
    std::function<void()> onMoved;

    void report(const QString &status, const QString &tool) override
    {
        statuses << status + QStringLiteral(" / ") + tool;
        if (onReport)
            onReport();
    }
    void moved(const QString &source, const QString &destination, quint64, quint64) override
    {
        moves.append({source, destination});
        if (onMoved)
            onMoved();
    }
};

// Members are destroyed in reverse order of declaration: the reading contexts go first, then the
// mover and the slot, then the container, and last the service with the temporary home that holds
// the store file. Keep service first and readers last when adding members.
class SortRunBed
{
public:
    ServiceTestBed service;
    QString h;
    std::shared_ptr<ModelContainer> container;
    std::shared_ptr<agent::ProjectToolContainer> slot;
    std::unique_ptr<agent::DurableMove> mover;
    agent::SortToolRunner tools; // the file tools unless a test stands in for them
    std::vector<std::unique_ptr<ModelContext>> readers;

    explicit SortRunBed(bool contentAccess)
    {
        // Has to come first, because H() builds its paths from it.
        h = service.home.home();
        touch(H("Downloads/invoice.txt"), "Invoice 2041 from ACME, total 120 EUR");
        touch(H("Downloads/photo.txt"), "holiday notes");
        touch(H("Downloads/other.txt"), "not part of the sort");
        mkdirs(H("Work/Finance"));
        mkdirs(H("Work/Trips"));
        // Exists on disk but is left out of the approved folders below, so a move there is refused
        // for its place and not for a missing folder.
        mkdirs(H("Elsewhere"));
        approve({"~/Work", "~/Downloads"});
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, contentAccess);
        StoreFileServices::install();
        container = ContainerFactory::makeContainer(service.home.path() + "/test.store");
        slot = std::make_shared<agent::ProjectToolContainer>(container);
        mover = std::make_unique<agent::DurableMove>(slot, std::make_shared<agent::AccountSource>());
        ChatMoveJournalCore::setRecoversOwnMovesForTesting(true);
    }
    ~SortRunBed()
    {
        // The stash folder is kept once asked for: forget this home's.
        StashManager::setStashDirectoryForTesting(std::nullopt);
        ChatMoveJournalCore::setRecoversOwnMovesForTesting(false);
        DataStoreFileServices::install(nullptr);
    }

    QString H(const QString &rel) const { return h + '/' + rel; }

    agent::SortRunRequest request(const QStringList &files) const
    {
        // The message describes the first file alone, while activeSortPaths carries them all. An
        // empty list does not crash: value(0) gives an empty string and the message then names no
        // file. The extension is fixed to txt, which suits the files made by the constructor.
        // Passing both texts to one arg() call keeps a "%2" inside a file name from being
        // replaced.
        agent::SortRunRequest r;
        r.message = QStringLiteral("New file just downloaded: \"%1\"\nCurrent location: %2\nExtension: txt\nSort it.")
                        .arg(QFileInfo(files.value(0)).fileName(), files.value(0));
        r.activeSortPaths = files;
        r.preparedFolderTree = QStringList{H("Work"), H("Work/Finance"), H("Work/Trips"), H("Downloads")};
        r.evidencePriorityPaths = QStringList{H("Work")};
        // Taken when the request is built, not when it runs.
        r.snapshot = FileContentSnapshot::current();
        r.sortTraceID = QStringLiteral("trace-test");
        return r;
    }

    agent::SortRunOutcome run(agent::SortRunRequest request, agent::SortOperationContext *operation = nullptr,
                              CancellationToken cancel = {})
    {
        agent::SortAgentServices services;
        services.mover = mover.get();
        services.tools = tools;
        agent::SortAgent agent(services);
        return QCoro::waitFor(agent.handleToolChat(std::move(request), operation, std::move(cancel)));
    }

    QString path(bool streamed) const
    {
        return streamed ? QStringLiteral("/v2/sort/stream") : QStringLiteral("/v2/sort");
    }

    std::vector<HistoryEntry> rows()
    {
        // A new context for each call reads what the store holds now, not objects that an earlier
        // context has loaded. The contexts are kept until the bed goes. A failed fetch comes back
        // as an empty list.
        readers.push_back(*ModelContext::create(*container));
        return readers.back()->fetch<HistoryEntry>(FetchDescriptor()).value_or(std::vector<HistoryEntry>());
    }

    // The bodies the service received for the sort, in order.
    QList<json> bodies(bool streamed) const
    {
        QList<json> out;
        // Parsing without exceptions turns a broken body into a discarded value, so the list still
        // has one entry per request.
        for (const RecordedRequest &r : service.service->requests(path(streamed)))
            out << json::parse(r.body.toStdString(), nullptr, false);
        return out;
    }
};

inline QByteArray contentsOf(const QString &path)
{
    QFile f(path);
    // A missing file and an empty one both give an empty array, so an empty result alone does not
    // show that a file is gone.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace quimo::test
