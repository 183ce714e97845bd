// Transport benchmarks: server-sent-event framing throughput on a 50 MB
// stream, the client's memory high-water mark while it receives a 50 MB event
// stream and a 20 MB JSON answer over loopback TLS, and the cost of one signed
// request against the fake service over one kept-alive connection.

#include "support/PeakMemory.h"
#include "support/fakeservice/RawTlsServer.h"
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

// A chunked answer made as it is sent: `head`, then pieces of `body` until
// `total` bytes of it have gone, then the last chunk. Holds one piece at most.
test::RawTlsServer::Feed chunkedAnswer(QByteArray head, QByteArray piece, qint64 total)
{
    return [head = std::move(head), piece = std::move(piece), total, sent = qint64(-1)]() mutable -> QByteArray {
        if (sent < 0) {
            sent = 0;
            return head;
        }
        if (sent > total)
            return {};
        if (sent == total) {
            ++sent;
            return "0\r\n\r\n";
        }
        const QByteArray part = piece.left(qMin<qint64>(piece.size(), total - sent));
        sent += part.size();
        return QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
    };
}

// The growth of the process's resident memory at its highest over what it
// was at the start, in MB, while `run` runs.
template <typename F>
double peakGrowthMB(F &&run)
{
    test::PeakMemory::resetPeak();
    const qint64 before = test::PeakMemory::residentBytes();
    run();
    return double(test::PeakMemory::peakBytes() - before) / (1024.0 * 1024.0);
}

// Receives a 50 MB event stream and decodes it as it comes. Arg 0: the reader
// keeps up; arg 1: the reader stops for 5 ms after every 256 KB, slower than
// loopback delivers.
void BM_StreamReceive50MBPeakMemory(benchmark::State &state)
{
    const bool lagging = state.range(0) == 1;
    test::ServiceTestBed bed;
    test::RawTlsServer server;
    server.configureClient();
    const QByteArray events = makeStream(64 * 1024);
    const qint64 total = 50 * 1024 * 1024;
    double peak = 0;
    std::size_t received = 0;
    for (auto _ : state) {
        server.setAnswer(chunkedAnswer(
            "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n", events, total));
        std::optional<ProxyError> failure;
        peak = qMax(peak, peakGrowthMB([&] {
            auto read = [&]() -> QCoro::Task<void> {
                auto answer = co_await ProxyClient::streamSort("{}", ActionType::sort);
                if (!answer) {
                    failure = answer.error();
                    co_return;
                }
                ServerSentEventDecoder decoder;
                std::vector<QString> payloads;
                qint64 sinceRest = 0;
                for (;;) {
                    auto piece = co_await answer->body->next();
                    if (!piece) {
                        failure = piece.error();
                        co_return;
                    }
                    if (!*piece)
                        break;
                    received += (**piece).data.size();
                    sinceRest += (**piece).data.size();
                    (void)decoder.feed((**piece).data, payloads);
                    payloads.clear();
                    if (lagging && sinceRest >= 256 * 1024) {
                        sinceRest = 0;
                        (void)co_await Clock::system().sleep(std::chrono::milliseconds(5));
                    }
                }
            };
            QCoro::waitFor(read());
        }));
        if (failure) {
            state.SkipWithError(qPrintable(failure->description()));
            break;
        }
    }
    state.SetBytesProcessed(int64_t(received));
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_StreamReceive50MBPeakMemory)->Arg(0)->Arg(1)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// A 20 MB JSON answer to the plain sort request, chunked so that its length is
// known only as it arrives: the client stops at the endpoint's cap.
void BM_JsonAnswer20MBPeakMemory(benchmark::State &state)
{
    test::ServiceTestBed bed;
    test::RawTlsServer server;
    server.configureClient();
    QByteArray piece = R"({"role":"assistant","content":[)";
    while (piece.size() < 64 * 1024)
        piece += R"({"type":"text","text":"I moved the invoice into Finance/2024 and renamed it."},)";
    const qint64 total = 20 * 1024 * 1024;
    double peak = 0;
    QString outcome;
    for (auto _ : state) {
        server.setAnswer(chunkedAnswer(
            "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n\r\n", piece, total));
        peak = qMax(peak, peakGrowthMB([&] {
            auto answer = QCoro::waitFor(
                ProxyClient::postWithRetries(server.baseUrl() + QStringLiteral("/v2/sort"), "{}", ActionType::sort));
            outcome = answer ? QStringLiteral("whole answer, %1 bytes").arg(answer->body.size())
                             : answer.error().description();
        }));
    }
    state.SetLabel(outcome.toStdString());
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_JsonAnswer20MBPeakMemory)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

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
