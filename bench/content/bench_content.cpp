// The content index on one generated corpus: 2,000 text and markdown files,
// 200 text PDFs, 50 presentations and word documents, 50 images with text.
//   BM_IndexWithoutOcr          our indexer, no text recognition, files/s: through the
//                               extractor child (in_process=0) and, for comparison,
//                               with the readers called in this process (in_process=1)
//   BM_RecollIndex              recollindex on the same folders, files/s
//   BM_IndexingInTurns          five pairs in turns at normal priority: the child against
//                               the readers in this process, and the child with text
//                               recognition (one thread) against recollindex with its OCR
//   BM_OcrUnderLoad             the 50 images recognised through the extractor, started
//                               at idle priority like the indexer's, while `spinners`
//                               threads keep the other cores busy; wall and child CPU
//   BM_OcrPerImage              our recognition of one image (in this process)
//   BM_TesseractCommandPerImage the tesseract command on the same images
//   BM_Search                   100 queries on the filled index
//   BM_HostileFile              what one hostile file costs the indexer (an entity bomb in a
//                               word document, a PDF whose image claims 10^12 pixels, a file
//                               the reader loops on until the wall-clock or the processor-time
//                               limit), against that limit; and that the notes after it are
//                               still indexed
// The folder and the index live in a temporary home; recollindex gets its own
// configuration folder there.

#include "content/ContentFixture.h"

#include "content/ContentExtractor.h"
#include "content/ContentIndexer.h"
#include "content/ExtractorClient.h"
#include "content/ImageText.h"
#include "content/readers/FormatReaders.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/ApprovedPath.h"
#include "support/TempHome.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <vector>
#include <thread>

using namespace quimo;

namespace {

const QStringList kWords = [] {
    QStringList words;
    const char *base[] = {"invoice", "garden",  "roadmap", "budget",  "mortgage", "holiday", "recipe",  "contract",
                          "meeting", "project", "travel",  "receipt", "insurance", "doctor", "school",  "library",
                          "quarter", "market",  "engine",  "river",   "mountain", "window",  "planet",  "orange"};
    for (const char *w : base)
        words.append(QString::fromLatin1(w));
    for (int i = 0; i < 400; ++i)
        words.append(QStringLiteral("term%1").arg(i));
    return words;
}();

QString sentence(QRandomGenerator &random, int count)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out.append(kWords[random.bounded(int(kWords.size()))]);
    return out.join(QLatin1Char(' '));
}

QImage textImage(const QString &line)
{
    QImage image(1200, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(56);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(30, 120, line);
    return image;
}

struct Corpus {
    test::TempHome home;
    QString root;
    QString db;
    QStringList images;
    int files = 0;

    Corpus()
    {
        root = home.home() + QStringLiteral("/Corpus");
        db = home.path() + QStringLiteral("/bench-index.db");
        QRandomGenerator random(17);
        for (int i = 0; i < 2000; ++i) {
            const QString name = QStringLiteral("%1/notes/%2/n%3.%4").arg(root).arg(i / 100).arg(i).arg(i % 2 ? "md" : "txt");
            test::writeBytes(name, sentence(random, 300).toUtf8());
        }
        for (int i = 0; i < 200; ++i) {
            const QString path = QStringLiteral("%1/pdf/p%2.pdf").arg(root).arg(i);
            QDir().mkpath(QFileInfo(path).absolutePath());
            QPdfWriter writer(path);
            QPainter painter(&writer);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPointSize(11);
            painter.setFont(font);
            for (int line = 0; line < 30; ++line)
                painter.drawText(400, 400 + line * 300, sentence(random, 10));
        }
        for (int i = 0; i < 25; ++i) {
            test::writeBytes(QStringLiteral("%1/office/d%2.docx").arg(root).arg(i),
                             test::wordDocument({sentence(random, 80), sentence(random, 80)}));
            test::writeBytes(QStringLiteral("%1/office/s%2.pptx").arg(root).arg(i),
                             test::presentation({{"ppt/slides/slide1.xml", test::slideXml({sentence(random, 30)})},
                                                 {"ppt/slides/slide2.xml", test::slideXml({sentence(random, 30)})}},
                                                {"slides/slide1.xml", "slides/slide2.xml"}));
        }
        for (int i = 0; i < 50; ++i) {
            const QString path = QStringLiteral("%1/images/i%2.png").arg(root).arg(i);
            QDir().mkpath(QFileInfo(path).absolutePath());
            textImage(sentence(random, 3).toUpper()).save(path);
            images.append(path);
        }
        files = 2000 + 200 + 50 + 50;
        QDir().mkpath(home.home() + QStringLiteral("/Hostile"));
        ApprovedPath::recordGrant(QStringLiteral("~/Corpus"), UserDefaults::standard());
        ApprovedPath::recordGrant(QStringLiteral("~/Hostile"), UserDefaults::standard());
        UserDefaults::standard().setValue(AccessSettings::kApprovedFolders,
                                          QStringList{QStringLiteral("~/Corpus"), QStringLiteral("~/Hostile")});
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);
    }
};

// Made by the first case that needs it; dropped in main() while the
// application still stands, so that its folder of 2,300 files goes too.
std::unique_ptr<Corpus> theCorpus;

Corpus &corpus()
{
    if (!theCorpus)
        theCorpus = std::make_unique<Corpus>();
    return *theCorpus;
}

// The readers called in this process, as before the extractor: the yardstick
// for what the child costs.
ContentExtractor::Outcome readInProcess(const CheckedPath &checked)
{
    const QString &path = checked.path();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        if (fd >= 0)
            ::close(fd);
        return {};
    }
    const ContentExtractor::Identity identity{qint64(st.st_size), double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9};
    auto read = FormatReaders::extract(fd, ContentExtractor::extensionOf(path), identity, {.recognizeText = false});
    ::close(fd);
    return {read.result, QString()};
}

void indexOnce(const QString &db, std::chrono::milliseconds pacing, bool inProcess = false, bool recognition = false,
               bool idlePriority = true)
{
    ContentIndexStore::deleteFiles(db);
    ContentIndexer::Options options;
    options.databasePath = db;
    options.pacing = pacing;
    options.idlePriority = idlePriority;
    options.extractorLimits.recognition = recognition;
    if (inProcess)
        options.extract = readInProcess;
    ContentIndexer indexer(options);
    indexer.start(false);
    indexer.waitForIdle();
}

void BM_IndexWithoutOcr(benchmark::State &state)
{
    Corpus &c = corpus();
    const auto pacing = std::chrono::milliseconds(state.range(0));
    for (auto _ : state)
        indexOnce(c.db, pacing, state.range(1) != 0);
    state.counters["files/s"] = benchmark::Counter(double(c.files) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IndexWithoutOcr)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({3, 0})
    ->ArgNames({"pacing_ms", "in_process"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// recollindex reads presentations with the system's Python and its lxml
// module: a Python of the user's own earlier on the path (a version
// manager's shim) lacks that module, and recoll then skips those files.
QProcessEnvironment recollEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin:") + environment.value(QStringLiteral("PATH")));
    return environment;
}

// One full index by recollindex over `config`; its output dropped.
void runRecollIndex(const QString &program, const QString &config, const QProcessEnvironment &environment)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, {QStringLiteral("-c"), config, QStringLiteral("-z")});
    process.waitForFinished(-1);
}

double secondsOf(const std::function<void()> &run)
{
    QElapsedTimer timer;
    timer.start();
    run();
    return double(timer.nsecsElapsed()) / 1e9;
}

double medianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// recollindex on the corpus, with its own configuration; with `ocr` it reads
// the images' text through tesseract, as our child does.
double recollSeconds(Corpus &c, bool ocr)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("recollindex"));
    if (program.isEmpty())
        return -1;
    const QString config = c.home.path() + QStringLiteral("/recoll");
    QDir(config).removeRecursively();
    QDir().mkpath(config);
    QString conf = QStringLiteral("topdirs = %1\n").arg(c.root);
    if (ocr) {
        // Pictures reach recoll's OCR only through its mime map; the cache
        // is emptied with the folder, so every run reads every picture.
        conf += QStringLiteral("ocrprogs = tesseract\ntesseractlang = eng\nocrcachedir = %1/ocrcache\n").arg(config);
        test::writeBytes(config + QStringLiteral("/mimeconf"), QByteArrayLiteral("[index]\nimage/png = exec rclocr.py\n"));
    }
    test::writeBytes(config + QStringLiteral("/recoll.conf"), conf.toUtf8());
    QProcessEnvironment environment = recollEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    return secondsOf([&] { runRecollIndex(program, config, environment); });
}

// The comparisons the indexer answers for, run as pairs in turns (which one
// goes first alternates), everything at normal priority and text recognition
// held to one thread on both sides: the child against the readers called in
// this process (no recognition, which the in-process readers lack), and the
// child with recognition against recollindex with its tesseract OCR. Medians
// of five pairs.
void BM_IndexingInTurns(benchmark::State &state)
{
    Corpus &c = corpus();
    qputenv("OMP_THREAD_LIMIT", "1");
    std::vector<double> child, inProcess, childOcr, recoll;
    for (auto _ : state) {
        for (int pair = 0; pair < 5; ++pair) {
            const auto ours = [&] { child.push_back(secondsOf([&] { indexOnce(c.db, {}, false, false, false); })); };
            const auto theirs = [&] { inProcess.push_back(secondsOf([&] { indexOnce(c.db, {}, true, false, false); })); };
            const auto oursOcr = [&] { childOcr.push_back(secondsOf([&] { indexOnce(c.db, {}, false, true, false); })); };
            const auto recollOcr = [&] { recoll.push_back(recollSeconds(c, true)); };
            if (pair % 2) {
                theirs(), ours(), recollOcr(), oursOcr();
            } else {
                ours(), theirs(), oursOcr(), recollOcr();
            }
        }
    }
    const double files = c.files;
    state.counters["child_files_s"] = files / medianOf(child);
    state.counters["in_process_files_s"] = files / medianOf(inProcess);
    state.counters["child_over_in_process"] = medianOf(inProcess) / medianOf(child);
    state.counters["child_ocr_files_s"] = files / medianOf(childOcr);
    if (recoll.front() >= 0) {
        state.counters["recoll_ocr_files_s"] = files / medianOf(recoll);
        state.counters["child_ocr_over_recoll"] = medianOf(recoll) / medianOf(childOcr);
    }
}
BENCHMARK(BM_IndexingInTurns)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OcrUnderLoad(benchmark::State &state)
{
    Corpus &c = corpus();
    // A negative count: one fewer than the cores this process may use.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    ::sched_getaffinity(0, sizeof cores, &cores);
    const int spinners = state.range(0) < 0 ? std::max(0, CPU_COUNT(&cores) - 1) : int(state.range(0));
    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (int i = 0; i < spinners; ++i)
        load.emplace_back([&] {
            std::atomic<quint64> n{0};
            while (!stop.load(std::memory_order_relaxed))
                n.fetch_add(1, std::memory_order_relaxed);
        });
    double cpu = 0;
    for (auto _ : state) {
        ExtractorClient::Limits limits;
        limits.wallClock = std::chrono::seconds(120);
        limits.cpuSeconds = 120;
        ExtractorClient client(limits);
        // Started from an idle-priority thread, as the indexer's is.
        std::thread idle([&] {
            sched_param none{};
            ::sched_setscheduler(0, SCHED_IDLE, &none);
            for (const QString &image : c.images)
                benchmark::DoNotOptimize(ContentExtractor::read(image, {}, client));
            cpu += test::processorSecondsOf(client.childPid());
        });
        idle.join();
    }
    stop = true;
    for (std::thread &t : load)
        t.join();
    state.counters["spinners"] = spinners;
    state.counters["child_cpu_s"] = cpu / double(state.iterations());
}
BENCHMARK(BM_OcrUnderLoad)->Arg(0)->Arg(7)->Arg(-1)->ArgName("spinners")->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecollIndex(benchmark::State &state)
{
    Corpus &c = corpus();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("recollindex"));
    if (program.isEmpty()) {
        state.SkipWithError("recollindex is not installed");
        return;
    }
    const QString config = c.home.path() + QStringLiteral("/recoll");
    const QProcessEnvironment environment = recollEnvironment();
    for (auto _ : state) {
        state.PauseTiming();
        QDir(config).removeRecursively();
        QDir().mkpath(config);
        test::writeBytes(config + QStringLiteral("/recoll.conf"),
                         QStringLiteral("topdirs = %1\n").arg(c.root).toUtf8());
        state.ResumeTiming();
        runRecollIndex(program, config, environment);
    }
    state.counters["files/s"] = benchmark::Counter(double(c.files) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RecollIndex)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_OcrPerImage(benchmark::State &state)
{
    Corpus &c = corpus();
    std::vector<QByteArray> bytes;
    for (const QString &path : c.images) {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        bytes.push_back(f.readAll());
    }
    size_t i = 0;
    for (auto _ : state) {
        auto text = ImageText::recognize(ImageText::load(bytes[i++ % bytes.size()], "png"));
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_OcrPerImage)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_TesseractCommandPerImage(benchmark::State &state)
{
    Corpus &c = corpus();
    const QString program = QStandardPaths::findExecutable(QStringLiteral("tesseract"));
    if (program.isEmpty()) {
        state.SkipWithError("tesseract is not installed");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        QProcess process;
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, {c.images[int(i++ % size_t(c.images.size()))], QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("eng")});
        process.waitForFinished(-1);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}
BENCHMARK(BM_TesseractCommandPerImage)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Search(benchmark::State &state)
{
    Corpus &c = corpus();
    if (!QFile::exists(c.db))
        indexOnce(c.db, std::chrono::milliseconds(0));
    QRandomGenerator random(5);
    std::vector<QStringList> queries;
    for (int i = 0; i < 100; ++i)
        queries.push_back(i % 2 ? QStringList{kWords[random.bounded(24)]}
                                : QStringList{kWords[random.bounded(int(kWords.size()))], kWords[random.bounded(24)]});
    size_t hits = 0;
    QElapsedTimer timer;
    timer.start();
    for (auto _ : state)
        for (const QStringList &q : queries)
            hits += ContentIndexStore::searchReadOnly(q, 20, c.db).size();
    benchmark::DoNotOptimize(hits);
    state.counters["ms_per_query"] = double(timer.nsecsElapsed()) / 1e6 / (100.0 * double(state.iterations()));
    state.counters["hits_per_query"] = double(hits) / (100.0 * double(state.iterations()));
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond)->UseRealTime();

// The hostile file lies alone in the indexer's first root and 20 notes in
// its second, so the notes are read after it, by whatever child is left. The
// yardstick, timed in the same run, is the same run with the first root empty.
enum class Hostile { entityDocx, hugeImagePdf, loopToWallClock, loopToProcessorTime };

void BM_HostileFile(benchmark::State &state)
{
    Corpus &c = corpus();
    const auto kind = Hostile(state.range(0));
    const QString base = c.home.home() + QStringLiteral("/Hostile");
    const QString hostileRoot = base + QStringLiteral("/first");
    const QString emptyRoot = base + QStringLiteral("/empty");
    const QString notesRoot = base + QStringLiteral("/notes");
    // The approved folder itself stays: a new one in its place is not the one approved.
    const auto clear = [&] {
        for (const QString &root : {hostileRoot, emptyRoot, notesRoot})
            QDir(root).removeRecursively();
    };
    clear();
    QDir().mkpath(emptyRoot);
    QByteArray bytes;
    QString name;
    switch (kind) {
    case Hostile::entityDocx:
        bytes = test::entityPackage(QStringLiteral("word/document.xml"), 300'000);
        name = QStringLiteral("bomb.docx");
        break;
    case Hostile::hugeImagePdf:
        bytes = test::hugeImagePdf();
        name = QStringLiteral("huge.pdf");
        break;
    case Hostile::loopToWallClock:
    case Hostile::loopToProcessorTime:
        bytes = "QUIMO-TEST-LOOP";
        name = QStringLiteral("loop.txt");
        break;
    }
    test::writeBytes(hostileRoot + QLatin1Char('/') + name, bytes);
    for (int i = 0; i < 20; ++i)
        test::writeBytes(QStringLiteral("%1/note%2.txt").arg(notesRoot).arg(i), "aftermath of the hostile file");

    // The indexer's own kind of child (recognition on), with limits short
    // enough to wait for: the loop runs into one of them, the others into none.
    ExtractorClient::Limits limits;
    limits.testInputs = true;
    limits.wallClock = std::chrono::seconds(3);
    limits.cpuSeconds = 30;
    if (kind == Hostile::loopToProcessorTime) {
        limits.wallClock = std::chrono::seconds(30);
        limits.cpuSeconds = 2;
    }
    const double limitMs = kind == Hostile::loopToProcessorTime ? limits.cpuSeconds * 1000.0 : double(limits.wallClock.count());

    const QString db = c.home.path() + QStringLiteral("/hostile-index.db");
    const auto index = [&](const QString &first) {
        ContentIndexStore::deleteFiles(db);
        ContentIndexer::Options options;
        options.databasePath = db;
        options.pacing = std::chrono::milliseconds(0);
        options.extractorLimits = limits;
        options.resolveRoots = [first, notesRoot] { return QStringList{first, notesRoot}; };
        ContentIndexer indexer(options);
        QElapsedTimer timer;
        timer.start();
        indexer.start(false);
        indexer.waitForIdle();
        return double(timer.nsecsElapsed()) / 1e6;
    };
    double yardstickMs = 0;
    double costMs = 0;
    int notesIndexed = 0;
    for (auto _ : state) {
        const double withHostile = index(hostileRoot);
        state.SetIterationTime(withHostile / 1000.0);
        notesIndexed = int(ContentIndexStore::searchReadOnly({QStringLiteral("aftermath")}, 100, db).size());
        yardstickMs = index(emptyRoot);
        costMs = withHostile - yardstickMs;
    }
    clear();
    state.counters["file_bytes"] = double(bytes.size());
    state.counters["limit_ms"] = limitMs;
    state.counters["cost_ms"] = costMs;
    state.counters["yardstick_ms"] = yardstickMs;
    state.counters["notes_indexed"] = notesIndexed;
}
BENCHMARK(BM_HostileFile)
    ->DenseRange(0, 3)
    ->ArgName("file")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    Log::setQuiet(qEnvironmentVariableIsEmpty("QUIMO_BENCH_LOG"));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    theCorpus.reset();
    return 0;
}
