// Transport benchmarks: server-sent-event framing throughput on a 50 MB
// stream, and the cost of one signed request against the fake service on
// loopback over one kept-alive connection.

#include "support/fakeservice/ServiceTestBed.h"

#include "service/ServerSentEventDecoder.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

using namespace quimo;

namespace {

// A recorded-looking chat stream: mostly text deltas, some function-call
// argument deltas, comments and a completion now and then.
QByteArray makeStream(qsizetype targetBytes)
{
    QByteArray stream;
    stream.reserve(targetBytes + 512);
    int n = 0;
    while (stream.size() < targetBytes) {
        switch (n % 10) {
        case 0:
            stream += ": keep-alive\n\n";
            break;
        case 7:
            stream += "event: response.function_call_arguments.delta\ndata: {\"type\":\"response.function_call_arguments"
                      ".delta\",\"item_id\":\"fc_" + QByteArray::number(n) + "\",\"delta\":\"{\\\"path\\\": \\\"~/Doc\"}\n\n";
            break;
        case 9:
            stream += "data: {\"type\":\"response.completed\",\"response\":{\"id\":\"resp_1\",\"usage\":{\"input_tokens\":"
                      "1200,\"output_tokens\":80,\"input_tokens_details\":{\"cached_tokens\":300}}}}\n\n";
            break;
        default:
            stream += "data: {\"type\":\"response.output_text.delta\",\"item_id\":\"msg_1\",\"delta\":\"I moved the "
                      "invoice into Finance/2024 and renamed it. \"}\n\n";
        }
        ++n;
    }
    return stream;
}

void BM_SseDecode50MB(benchmark::State &state)
{
    static const QByteArray stream = makeStream(50 * 1024 * 1024);
    const qsizetype chunk = state.range(0);
    std::size_t events = 0;
    for (auto _ : state) {
        ServerSentEventDecoder decoder;
        std::vector<QString> payloads;
        payloads.reserve(64);
        for (qsizetype at = 0; at < stream.size(); at += chunk) {
            (void)decoder.feed(QByteArrayView(stream).sliced(at, qMin(chunk, stream.size() - at)), payloads);
            events += payloads.size();
            payloads.clear();
        }
        (void)decoder.finish(payloads);
        events += payloads.size();
        benchmark::DoNotOptimize(events);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * stream.size());
    state.counters["events"] = benchmark::Counter(double(events) / double(state.iterations()));
}
BENCHMARK(BM_SseDecode50MB)->Arg(1024)->Arg(16 * 1024)->Unit(benchmark::kMillisecond);

void BM_SignedPostLoopback(benchmark::State &state)
{
    test::ServiceTestBed bed;
    const QString endpoint = bed.endpoint(QStringLiteral("/v2/thread/title"));
    const QByteArray body = R"({"userMessage":"where is my invoice","assistantReply":"In Finance."})";
    // Warm up: the TLS handshake and the first key lookup are not per-request costs.
    (void)QCoro::waitFor(ProxyClient::postWithRetries(endpoint, body, ActionType::chat));
    const int connectionsBefore = bed.service->connectionsAccepted();
    for (auto _ : state) {
        auto answer = QCoro::waitFor(ProxyClient::postWithRetries(endpoint, body, ActionType::chat));
        if (!answer) {
            state.SkipWithError(qPrintable(answer.error().description()));
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["connections"] = double(bed.service->connectionsAccepted() - connectionsBefore);
}
BENCHMARK(BM_SignedPostLoopback)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same round trip without body or signature, to show what signing adds.
void BM_UnsignedGetLoopback(benchmark::State &state)
{
    test::ServiceTestBed bed;
    (void)QCoro::waitFor(ProxyClient::fetchLatestVersion());
    for (auto _ : state)
        benchmark::DoNotOptimize(QCoro::waitFor(ProxyClient::fetchLatestVersion()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnsignedGetLoopback)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SignOnly(benchmark::State &state)
{
    test::ServiceTestBed bed;
    const QByteArray body(600, 'x');
    for (auto _ : state)
        benchmark::DoNotOptimize(RequestSigner::sign(body, QStringLiteral("cred"), QStringLiteral("POST"),
                                                     QStringLiteral("/v2/sort")));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SignOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
