// What the access gate costs per path, against the realpath it cannot avoid.
#include "core/Json.h"
#include "core/UserDefaults.h"
#include "files/ApprovedPath.h"
#include "files/FileAccessPolicy.h"
#include "platform/MountLanding.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <benchmark/benchmark.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

using namespace quimo;

namespace {

constexpr int kRoots = 10;
constexpr int kFoldersPerRoot = 10;
constexpr int kFilesPerFolder = 1000; // 10 x 10 x 1000 = 100,000 paths
constexpr int kExclusions = 20;

struct Tree {
    std::unique_ptr<test::TempHome> home;
    QStringList paths;
    std::vector<QByteArray> encoded;
    QStringList roots;
};

Tree &tree()
{
    static Tree t = [] {
        Tree t;
        t.home = std::make_unique<test::TempHome>();
        const QString h = t.home->home();
        json approved = json::array();
        for (int r = 0; r < kRoots; ++r) {
            const QString root = QStringLiteral("~/Projects/Root%1").arg(r);
            t.roots << root;
            approved.push_back(root.toStdString());
            for (int f = 0; f < kFoldersPerRoot; ++f) {
                const QString folder = QStringLiteral("%1/Projects/Root%2/Folder%3").arg(h).arg(r).arg(f);
                QDir().mkpath(folder);
                for (int i = 0; i < kFilesPerFolder; ++i) {
                    const QString file = QStringLiteral("%1/document-%2.pdf").arg(folder).arg(i);
                    const int fd = ::open(QFile::encodeName(file).constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
                    ::close(fd);
                    t.paths << file;
                    t.encoded.push_back(QFile::encodeName(file));
                }
            }
        }
        UserDefaults &d = UserDefaults::standard();
        for (const QString &root : t.roots)
            ApprovedPath::recordGrant(root, d);
        d.setValue(QStringLiteral("approvedFolders"), QByteArray::fromStdString(approved.dump()));
        // Twenty exclusions, two per root: one folder that holds files, one that does not exist.
        json exclusions = json::array();
        for (int e = 0; e < kExclusions; ++e) {
            const QString path = e % 2 == 0
                ? QStringLiteral("%1/Projects/Root%2/Folder9").arg(h).arg(e / 2)
                : QStringLiteral("%1/Projects/Root%2/Private").arg(h).arg(e / 2);
            exclusions.push_back({{"path", path.toStdString()}});
        }
        d.setValue(QStringLiteral("quimo.fileAccess.exclusions"), QByteArray::fromStdString(exclusions.dump()));
        return t;
    }();
    return t;
}

double seconds(std::chrono::steady_clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

} // namespace

// Three passes over the same 100,000 paths in the same run: a bare realpath,
// the allow test against a snapshot of the policy (how callers that test many
// paths use it), and the live allow test (what every tool call, move and scan
// asks one path at a time).
static void BM_AllowTestVsRealpath(benchmark::State &state)
{
    Tree &t = tree();
    const FileAccessPolicy::Snapshot snapshot = FileAccessPolicy::snapshot();
    double realpathTime = 0, gateTime = 0, liveTime = 0;
    qint64 allowed = 0, liveAllowed = 0, passes = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        char buffer[PATH_MAX];
        for (const QByteArray &p : t.encoded)
            benchmark::DoNotOptimize(::realpath(p.constData(), buffer));
        realpathTime += seconds(std::chrono::steady_clock::now() - start);

        start = std::chrono::steady_clock::now();
        qint64 ok = 0;
        for (const QString &p : t.paths)
            ok += snapshot.allows(p);
        gateTime += seconds(std::chrono::steady_clock::now() - start);
        allowed = ok;

        start = std::chrono::steady_clock::now();
        ok = 0;
        for (const QString &p : t.paths)
            ok += FileAccessPolicy::allows(p, t.roots);
        liveTime += seconds(std::chrono::steady_clock::now() - start);
        liveAllowed = ok;
        ++passes;
    }
    const double n = double(t.paths.size()) * double(passes);
    state.counters["paths"] = double(t.paths.size());
    state.counters["allowed"] = double(allowed);
    state.counters["gate_paths_per_s"] = n / gateTime;
    state.counters["realpath_paths_per_s"] = n / realpathTime;
    state.counters["gate_over_realpath"] = gateTime / realpathTime;
    state.counters["live_allowed"] = double(liveAllowed);
    state.counters["live_paths_per_s"] = n / liveTime;
    state.counters["live_over_snapshot"] = liveTime / gateTime;
    state.SetItemsProcessed(int64_t(n));
}
BENCHMARK(BM_AllowTestVsRealpath)->Unit(benchmark::kMillisecond)->Iterations(5);

// The live allow test one path at a time, in no order: what a single check
// costs when no snapshot is taken.
static void BM_LiveAllowTest(benchmark::State &state)
{
    Tree &t = tree();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FileAccessPolicy::allows(t.paths[i], t.roots));
        i = (i + 7919) % t.paths.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LiveAllowTest)->Unit(benchmark::kMicrosecond);

// What judging a path where it lands adds to each test: the mount table
// kept fresh (one poll of the kernel's table) and the look at the mounts
// that show a folder shown elsewhere (none here).
static void BM_MountLanding(benchmark::State &state)
{
    Tree &t = tree();
    qsizetype i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MountLanding::of(t.paths[i]));
        i = (i + 7919) % t.paths.size();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MountLanding)->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    tree().home.reset();
    return 0;
}
