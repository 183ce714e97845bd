// The real binary, started once: a PDF and a text file of the same size
// dropped into the inbox in turns, each the way a browser saves a download.
// For each, the milliseconds from the moment the file settled (the engine's
// "stability_wait" timing line) to the sort's first request (its "context"
// timing line, written as the request is made). What a PDF adds there is
// what reading it costs (its facts and first pages, through the extractor
// child), which should be close to nothing once the child runs. No hosted
// service answers: each sort fails after its first request, and the next
// file arrives.
#include "LoggingProcess.h"
#include "support/BuildTree.h"

#include "../../tests/e2e/OnboardedHome.h"
#include "support/HandWrittenPdf.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QFile>

#include <benchmark/benchmark.h>

#include <algorithm>

using namespace quimo;

namespace {

std::unique_ptr<test::TempHome> home;
std::unique_ptr<LoggingProcess> app;
int arrivals = 0;

constexpr int kFileBytes = 24 * 1024;

QByteArray pdfOfSize()
{
    QStringList pages;
    for (int i = 0; i < 3; ++i)
        pages << QStringLiteral("Invoice 2026-%1 for consulting work, due in thirty days").arg(i);
    const QByteArray bare = test::pdfBytes(pages, {{"Title", "Invoice"}});
    return test::pdfBytes(pages, {{"Title", "Invoice"}}, std::max<qsizetype>(0, kFileBytes - bare.size() - 64));
}

QByteArray textOfSize(qsizetype size)
{
    QByteArray text;
    while (text.size() < size)
        text += "Invoice for consulting work, due in thirty days.\n";
    text.truncate(size);
    return text;
}

// One download of `bytes` named `name`: the milliseconds from its settling to
// the sort's first request.
double oneArrival(const QString &name, const QByteArray &bytes)
{
    const QString downloads = home->home() + QStringLiteral("/Downloads/");
    const QString partial = downloads + name + QStringLiteral(".crdownload");
    {
        QFile f(partial);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            std::abort();
    }
    const qsizetype from = app->output().size();
    if (!QFile::rename(partial, downloads + name))
        std::abort();
    if (!app->waitFor("phase=stability_wait", from)) {
        std::fprintf(stderr, "%s never settled:\n%s\n", qPrintable(name), app->output().mid(from).constData());
        std::abort();
    }
    QElapsedTimer timer;
    timer.start();
    const qsizetype settled = app->output().lastIndexOf("phase=stability_wait");
    if (!app->waitFor("phase=context", settled)) {
        std::fprintf(stderr, "%s was never sent to be sorted:\n%s\n", qPrintable(name), app->output().mid(from).constData());
        std::abort();
    }
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The sort fails (no service); the banner shows it, and the next file may come.
    if (!app->waitFor("arrival_flow_end", settled))
        std::abort();
    app->readFor(200);
    return ms;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_SettleToFirstSortRequest(benchmark::State &state)
{
    const QByteArray pdf = pdfOfSize();
    const QByteArray text = textOfSize(pdf.size());
    std::vector<double> pdfMs;
    std::vector<double> textMs;
    double firstPdf = 0;
    for (auto _ : state) {
        const double t = oneArrival(QStringLiteral("notes-%1.txt").arg(arrivals), text);
        const double p = oneArrival(QStringLiteral("invoice-%1.pdf").arg(arrivals), pdf);
        ++arrivals;
        if (pdfMs.empty() && textMs.empty())
            firstPdf = p;
        textMs.push_back(t);
        pdfMs.push_back(p);
        state.SetIterationTime((t + p) / 1000.0);
    }
    state.counters["txt_median_ms"] = median(textMs);
    state.counters["pdf_median_ms"] = median(pdfMs);
    state.counters["pdf_over_txt"] = median(pdfMs) / std::max(median(textMs), 0.001);
    state.counters["first_pdf_ms"] = firstPdf;
    state.counters["bytes"] = double(pdf.size());
}

BENCHMARK(BM_SettleToFirstSortRequest)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(15);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    home = std::make_unique<test::TempHome>();
    test::prepareOnboardedHome(home->home(), QStringLiteral("skip"));
    // An address where nothing answers: the sort's request fails at once.
    qputenv("QUIMO_SERVICE_URL", "https://127.0.0.1:9");
    app = std::make_unique<LoggingProcess>(test::builtFile("quimo"));
    if (!app->waitFor("InboxWatcher: monitoring")) {
        std::fprintf(stderr, "the inbox was never watched:\n%s\n", app->output().constData());
        return 1;
    }
    app->readFor(1000);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    app.reset();
    home.reset();
    return 0;
}
