// The folder walks and searches of the file tools against find(1) on one
// generated tree of about 100,000 entries, in the same run.
#include "QuimoBenchMain.h"

#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/FileContentSnapshot.h"
#include "support/TempHome.h"
#include "tools/FolderTreeScanner.h"
#include "tools/NameSearch.h"
#include "tools/PreSearchEngine.h"
#include "tools/ProjectFolderScanner.h"
#include "tools/ToolExecutor.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

using namespace quimo;

namespace {

// Indexes into this list are taken modulo 8, its length; a change to the list needs the same
// change there.
const char *const kWords[] = {"report", "invoice", "notes", "draft", "photo", "budget", "contract", "summary"};

// Holds the temporary home together with the paths inside it, so the generated files last as long
// as this object does.
struct Tree {
    std::unique_ptr<test::TempHome> home;
    QString root; // ~/Tree: 10 x 10 x 10 folders, 99 files in each of the 1,000 leaves
    QString big;  // ~/Big: one folder of 10,000 files
    qint64 entries = 0;
};

// Makes an empty file. Nothing is written to it, so the benchmarks work on names and folder
// entries, not on content.
void create(const QString &file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd >= 0)
        ::close(fd);
}

// Builds both folders on the first call and returns the same object afterwards. Each benchmark
// calls it before its timed loop, so the building is never measured, and repeated runs of a
// benchmark share one tree.
Tree &tree()
{
    static Tree t = [] {
        Tree t;
        t.home = std::make_unique<test::TempHome>();
        const QString h = t.home->home();
        t.root = h + "/Tree";
        t.big = h + "/Big";
        for (int a = 0; a < 10; ++a) {
            for (int b = 0; b < 10; ++b) {
                for (int c = 0; c < 10; ++c) {
                    // The number after each word keeps siblings apart once the words repeat: 0 and
                    // 8 both give "report", as report-0 and report-8. With a=1, b=2, c=9 the leaf
                    // is invoice-1/notes-2/invoice-9.
                    const QString leaf = QStringLiteral("%1/%2-%3/%4-%5/%6-%7")
                                             .arg(t.root, kWords[a % 8]).arg(a)
                                             .arg(kWords[b % 8]).arg(b)
                                             .arg(kWords[c % 8]).arg(c);
                    QDir().mkpath(leaf);
                    for (int i = 0; i < 99; ++i) {
                        // Of the indexes 0 to 98 only 0 and 97 match, so each leaf has
                        // needle-0.txt and needle-97.txt: 2,000 needles in the whole tree.
                        const char *word = i % 97 == 0 ? "needle" : kWords[(a + b + c + i) % 8];
                        create(QStringLiteral("%1/%2-%3.txt").arg(leaf, word).arg(i));
                    }
                }
            }
        }
        // 1,110 folders and 99,000 files make 100,110 entries. The root itself and ~/Big are not
        // counted.
        t.entries = 10 + 100 + 1000 + 99000;
        QDir().mkpath(t.big);
        for (int i = 0; i < 10000; ++i)
            create(QStringLiteral("%1/file-%2.pdf").arg(t.big).arg(i, 5, 10, QLatin1Char('0')));
        UserDefaults &d = UserDefaults::standard();
        // Both folders are granted and also listed as approved. The settings are stored as JSON
        // text, with the folders in the same ~ form that the pre-search benchmark passes.
        ApprovedPath::recordGrant(t.root, d);
        ApprovedPath::recordGrant(t.big, d);
        d.setValue(QStringLiteral("approvedFolders"), QByteArray(R"(["~/Tree","~/Big"])"));
        d.setValue(QStringLiteral("inboxPath"), QByteArray("[]"));
        return t;
    }();
    return t;
}

// Runs find through the shell, with callers quoting their own paths. A non-zero exit aborts the
// whole program. The work happens in a child process, so it shows in the wall time and not in the
// CPU time of the benchmark.
void runFind(const QString &arguments)
{
    const QByteArray command = ("find " + arguments + " > /dev/null").toLocal8Bit();
    if (std::system(command.constData()) != 0)
        std::abort();
}

// find also prints the root, one line more than the entries counter says. The doubled backslash
// reaches find as \n, which -printf turns into a line break.
void BM_FindPrintf(benchmark::State &state)
{
    Tree &t = tree();
    for (auto _ : state)
        runFind("'" + t.root + "' -printf '%p\\n'");
    state.counters["entries"] = double(t.entries);
}
BENCHMARK(BM_FindPrintf)->Unit(benchmark::kMillisecond);

// Prints 1,111 folders, the root included, for comparison with the project folder scan.
void BM_FindFoldersPrintf(benchmark::State &state)
{
    Tree &t = tree();
    for (auto _ : state)
        runFind("'" + t.root + "' -type d -printf '%p\\n'");
}
BENCHMARK(BM_FindFoldersPrintf)->Unit(benchmark::kMillisecond);

// As the sort request uses it: 200 lines at most.
void BM_FolderTreeScannerScan(benchmark::State &state)
{
    // Called for its effect alone: the scan below takes no path, and the files and settings must
    // exist first.
    tree();
    qsizetype lines = 0;
    for (auto _ : state)
        lines = FolderTreeScanner::scan(true).size();
    state.counters["lines"] = double(lines);
}
BENCHMARK(BM_FolderTreeScannerScan)->Unit(benchmark::kMillisecond);

// Every folder of the tree (limits raised above its size).
void BM_ProjectFolderScannerWholeTree(benchmark::State &state)
{
    Tree &t = tree();
    ProjectFolderScanner::Limits limits;
    // The tree has three levels and 1,110 folders, well inside both limits. Flattening the result
    // into paths is part of the timed work.
    limits.maxDepth = 10;
    limits.maxFolders = 1000000;
    qsizetype folders = 0;
    for (auto _ : state)
        folders = ProjectFolderScanner::allPaths(ProjectFolderScanner::scanTree(t.root, limits)).size();
    state.counters["folders"] = double(folders);
}
BENCHMARK(BM_ProjectFolderScannerWholeTree)->Unit(benchmark::kMillisecond);

// Matches the 2,000 needle files; no folder name contains the word.
void BM_FindIname(benchmark::State &state)
{
    Tree &t = tree();
    for (auto _ : state)
        runFind("'" + t.root + "' -iname '*needle*'");
}
BENCHMARK(BM_FindIname)->Unit(benchmark::kMillisecond);

void BM_NameSearch(benchmark::State &state)
{
    Tree &t = tree();
    NameSearch::Options options;
    // The deadline and the result limit are set far above what 2,000 matches need, so that neither
    // should end the search early. The found counter shows whether one did.
    options.deadline = std::chrono::seconds(60);
    options.maxResults = 1000000;
    // Taken once outside the loop, so its cost stays out of the timing.
    const FileContentSnapshot snapshot = FileContentSnapshot::current();
    qsizetype found = 0;
    for (auto _ : state)
        found = NameSearch::find(QStringLiteral("needle"), t.root, snapshot, options).size();
    state.counters["found"] = double(found);
}
BENCHMARK(BM_NameSearch)->Unit(benchmark::kMillisecond);

// One iteration runs all 20 queries, so the time per query is a twentieth of the figure reported.
// They mix words from the tree, names with numbers and words that no generated name contains.
void BM_PreSearch20Queries(benchmark::State &state)
{
    tree();
    const QStringList queries = {
        "budget report",      "invoice 2024",     "draft notes",       "photo summary",   "contract draft",
        "where is my budget", "needle",           "report-3",          "summary 7",       "invoice notes",
        "the contract",       "photos from may",  "budget-2 notes",    "draft-9",         "find my invoice",
        "summary report",     "notes on budget",  "contract invoice",  "report photo",    "missing words here"};
    const FileContentSnapshot snapshot = FileContentSnapshot::current();
    for (auto _ : state) {
        for (const QString &q : queries)
            benchmark::DoNotOptimize(PreSearchEngine::findFolderCandidates(q, {"~/Tree", "~/Big"}, snapshot, 5));
    }
}
BENCHMARK(BM_PreSearch20Queries)->Unit(benchmark::kMillisecond);

void BM_ListFolder10000(benchmark::State &state)
{
    Tree &t = tree();
    const json input = {{"path", t.big.toStdString()}};
    for (auto _ : state)
        benchmark::DoNotOptimize(ToolExecutor::executeListFolder(input, ToolPipeline::sort));
}
BENCHMARK(BM_ListFolder10000)->Unit(benchmark::kMillisecond);

void BM_ListFolder10000Chat(benchmark::State &state)
{
    Tree &t = tree();
    // Names are padded to five digits, so text order is number order: 5,000 names come before this
    // one and 4,999 after it.
    const json input = {{"path", t.big.toStdString()}, {"after", "file-05000.pdf"}};
    for (auto _ : state)
        benchmark::DoNotOptimize(ToolExecutor::executeListFolder(input, ToolPipeline::chat));
}
BENCHMARK(BM_ListFolder10000Chat)->Unit(benchmark::kMillisecond);

} // namespace

QUIMO_BENCHMARK_MAIN();
