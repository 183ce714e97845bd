// Opening a thread of 500 messages and the recents list of 1,000 threads,
// each beside parsing the same JSON files with nlohmann::json alone (the
// store should stay within 2 times that), opening the chat over 200 threads
// of which one is 100 MB beside parsing its bare index (likewise), and the
// local cost of one round of a chat turn against the fake service (a
// list_folder call per round).
#include "ChatThreadsFixture.h"
#include "QuimoBenchMain.h"

#include "chat/ChatEngine.h"
#include "chat/ChatThreadStore.h"
#include "chat/ThreadRecords.h"

#include "agent/DurableMove.h"
#include "core/Json.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "store/ChatMoveJournal.h"
#include "store/DataStoreFileServices.h"

#include "support/fakeservice/ServiceTestBed.h"
#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <memory>

using namespace quimo;
using namespace quimo::chat;
using quimo::bench::makeThread;

namespace {

struct Folder {
    test::TempHome home;
    QString dir = home.path() + "/threads";
    std::vector<QUuid> ids;
};

Folder &bigThread()
{
    static Folder folder;
    static const bool made = [] {
        ChatThreadStore store(folder.dir);
        const ThreadRecord r = makeThread(500, 1);
        store.writeThreadFile(r);
        store.upsertStub(r);
        store.writeIndex();
        folder.ids.push_back(r.id);
        return true;
    }();
    (void)made;
    return folder;
}

Folder &manyThreads()
{
    static Folder folder;
    static const bool made = [] {
        ChatThreadStore store(folder.dir);
        for (int i = 0; i < 1000; ++i) {
            const ThreadRecord r = makeThread(6, i);
            store.writeThreadFile(r);
            store.upsertStub(r);
            folder.ids.push_back(r.id);
        }
        store.writeIndex();
        return true;
    }();
    (void)made;
    return folder;
}

// 200 threads, one of them 100 MB: what the chat screen opens over.
Folder &threadsWithAHugeOne()
{
    static Folder folder;
    static const bool made = [] {
        folder.ids = bench::writeThreadsWithAHugeOne(folder.dir);
        return true;
    }();
    (void)made;
    return folder;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void BM_OpenThread500_Store(benchmark::State &state)
{
    Folder &f = bigThread();
    ChatThreadStore store(f.dir);
    for (auto _ : state) {
        auto record = store.loadThread(f.ids[0]);
        if (!record || record->messages.size() != 500)
            state.SkipWithError("thread did not load");
        benchmark::DoNotOptimize(record);
    }
}

void BM_OpenThread500_JsonOnly(benchmark::State &state)
{
    Folder &f = bigThread();
    const QString path = f.dir + '/' + ThreadCoding::uuidText(f.ids[0]) + ".json";
    for (auto _ : state) {
        const QByteArray bytes = readAll(path);
        json value = json::parse(bytes.constBegin(), bytes.constEnd());
        benchmark::DoNotOptimize(value);
    }
}

// The recents list as the application gets it: a store opened over the
// folder (the index read, the thread files listed) and its recent stubs.
void BM_Recents1000_Store(benchmark::State &state)
{
    Folder &f = manyThreads();
    for (auto _ : state) {
        ChatThreadStore store(f.dir);
        auto recents = store.recentStubs();
        if (recents.size() != 1000)
            state.SkipWithError("recents incomplete");
        benchmark::DoNotOptimize(recents);
    }
}

void BM_Recents1000_JsonOnly(benchmark::State &state)
{
    Folder &f = manyThreads();
    for (auto _ : state) {
        const QByteArray index = readAll(f.dir + "/index.json");
        json value = json::parse(index.constBegin(), index.constEnd());
        benchmark::DoNotOptimize(value);
        for (const QUuid &id : f.ids) {
            const QByteArray bytes = readAll(f.dir + '/' + ThreadCoding::uuidText(id) + ".json");
            json thread = json::parse(bytes.constBegin(), bytes.constEnd());
            benchmark::DoNotOptimize(thread);
        }
    }
}

// Opening the chat over 200 threads, one of them 100 MB: the engine over
// the folder (its store and the parked current thread) and the recents the
// screen lists, beside reading and parsing the bare index (the goal: within
// 2 times that).
void BM_OpenChat200WithAHugeThread_Engine(benchmark::State &state)
{
    Folder &f = threadsWithAHugeOne();
    for (auto _ : state) {
        // Each start finds the huge thread current again, as after a quit.
        state.PauseTiming();
        {
            ChatThreadStore store(f.dir);
            store.makeCurrent(f.ids.back());
        }
        state.ResumeTiming();
        ChatEngine engine(ChatEngine::Services{}, f.dir);
        auto recents = engine.store().recentStubs();
        if (recents.size() != 200)
            state.SkipWithError("recents incomplete");
        benchmark::DoNotOptimize(recents);
    }
}

void BM_OpenChat200WithAHugeThread_BareList(benchmark::State &state)
{
    Folder &f = threadsWithAHugeOne();
    for (auto _ : state) {
        const QByteArray index = readAll(f.dir + "/index.json");
        json value = json::parse(index.constBegin(), index.constEnd());
        benchmark::DoNotOptimize(value);
    }
}

// One chat turn of `rounds` list_folder rounds and the answer, against the
// fake service in this process; the figure is per round.
void BM_TurnRound_FakeService(benchmark::State &state)
{
    const int rounds = int(state.range(0));
    test::ServiceTestBed bed;
    const QString home = bed.home.home();
    QDir().mkpath(home + "/Work/Finance");
    StoreFileServices::install();
    auto container = ContainerFactory::makeContainer(bed.home.path() + "/bench.store");
    auto slot = std::make_shared<agent::ProjectToolContainer>(container);
    agent::DurableMove mover(slot, std::make_shared<agent::AccountSource>());
    QList<test::FakeReply> replies;
    for (int i = 0; i < rounds; ++i) {
        const json item = {{"type", "response.output_item.done"},
                           {"item", {{"type", "function_call"}, {"call_id", toStd(QStringLiteral("c%1").arg(i))},
                                     {"name", "list_folder"}, {"arguments", R"({"path":"~/Work","status":"Looking"})"}}}};
        replies << test::FakeReply::events({QByteArray::fromStdString(item.dump()),
                                            R"({"type":"response.completed","response":{"id":"r"}})"});
    }
    const json respond = {{"type", "response.output_item.done"},
                          {"item", {{"type", "function_call"}, {"call_id", "done"}, {"name", "respond"}, {"arguments", R"({"voice":"Done."})"}}}};
    replies << test::FakeReply::events({QByteArray::fromStdString(respond.dump()), R"({"type":"response.completed","response":{"id":"r"}})"});
    for (auto _ : state) {
        state.PauseTiming();
        bed.service->script("/v2/chat/stream", replies);
        ChatTurnRequest request;
        request.initialMessage = QStringLiteral("What is in Work?");
        request.snapshot = FileContentSnapshot::current();
        ChatTurnServices services{&mover, nullptr, nullptr, {}, {}};
        state.ResumeTiming();
        auto outcome = QCoro::waitFor(handleChatTurn(request, services));
        if (!outcome)
            state.SkipWithError("turn failed");
    }
    // Requests per turn: the figure per round is the time per turn over this.
    state.counters["requests"] = rounds + 1;
    DataStoreFileServices::install(nullptr);
    ChatMoveJournalServices::install(nullptr);
}

} // namespace

BENCHMARK(BM_OpenThread500_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenThread500_JsonOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recents1000_Store)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Recents1000_JsonOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenChat200WithAHugeThread_Engine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenChat200WithAHugeThread_BareList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TurnRound_FakeService)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();

QUIMO_BENCHMARK_MAIN();
