// Opening a project of 5,000 folders in the folder tree panel, side by side
// with what the same rows cost at the least: `find -type d` over the same
// tree plus a bare TreeView of its rows, each from the start to the first
// frame that shows rows. And expanding a folder of 1,000 children: from the
// click to the next frame. Goals: the panel at most 1.5 times the find and
// bare TreeView together; the expansion at most 50 ms.
// Run under a display (xvfb-run -a bench_foldertree) for the real figures.

#include "FirstWindow.h"

#include "files/FilesFixture.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "store/DataStoreFileServices.h"
#include "support/TempHome.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/projects/ProjectsScreenModel.h"
#include "ui/projects/ProjectsServices.h"
#include "ui/tree/FolderTreePanelModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardItemModel>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TreePlugin)
Q_IMPORT_QML_PLUGIN(Quimo_RulesPlugin)

using namespace quimo;

namespace {

// 31 top-level folders of 128 subfolders each, and "Wide" with 1,000: 5,000.
constexpr int kTop = 31;
constexpr int kEach = 128;
constexpr int kWide = 1000;

struct Project5000 {
    test::TempHome home;
    QString root = home.home() + QStringLiteral("/Work/Big");
    std::shared_ptr<ModelContainer> container;
    projectsui::ProjectsServices services;
    std::unique_ptr<projectsui::ProjectsScreenModel> screen;

    Project5000()
    {
        for (int t = 0; t < kTop; ++t)
            for (int c = 0; c < kEach; ++c)
                QDir().mkpath(root + QStringLiteral("/Group %1/Part %2").arg(t, 2, 10, QChar(u'0')).arg(c, 3, 10, QChar(u'0')));
        for (int c = 0; c < kWide; ++c)
            QDir().mkpath(root + QStringLiteral("/Wide/Child %1").arg(c, 4, 10, QChar(u'0')));
        test::approve({"~/Work"});
        StoreFileServices::install();
        container = ContainerFactory::makeContainer(home.path() + "/bench.store");
        auto context = ModelContext::create(*container);
        Project project(QUuid::createUuid(), QStringLiteral("Big"), QStringLiteral("#60A5FA"), root, QString(), true, false,
                        Instant::now(), Instant::now());
        (*context)->insert(project);
        (void)(*context)->save();
        services.setContainer(container);
        screen = std::make_unique<projectsui::ProjectsScreenModel>();
        screen->setServices(&services);
        screen->appear();
        screen->selectProject(project.id().toString(QUuid::WithoutBraces));
    }
    ~Project5000() { DataStoreFileServices::install(nullptr); }
};

std::unique_ptr<Project5000> g_project;

Project5000 &project()
{
    if (!g_project)
        g_project = std::make_unique<Project5000>();
    return *g_project;
}

// The window made from `qml`, shown; answers the milliseconds from `start`
// to the first frame after `ready` holds.
template <typename Ready>
double firstFrameWithRows(QQmlEngine &engine, const QByteArray &qml, const QVariantMap &properties, QElapsedTimer &start,
                          std::unique_ptr<QObject> &keep, Ready ready)
{
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/foldertree.qml")));
    keep.reset(component.createWithInitialProperties(properties));
    auto *window = qobject_cast<QQuickWindow *>(keep.get());
    if (!window) {
        qWarning() << component.errors();
        return 0;
    }
    bool shown = false;
    auto c = QObject::connect(window, &QQuickWindow::frameSwapped, window, [&] {
        if (ready(keep.get()))
            shown = true;
    });
    window->show();
    spinUntil([&] {
        if (!shown && ready(keep.get()))
            window->requestUpdate();
        return shown;
    });
    QObject::disconnect(c);
    return double(start.nsecsElapsed()) / 1e6;
}

const char kPanel[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Projects
    import Quimo.Tree
    Window {
        id: w
        required property ProjectsScreenModel screen
        required property var project
        property alias panel: panel
        width: 420; height: 700; color: "#161618"
        FolderTreePanel { id: panel; anchors.fill: parent; screen: w.screen; project: w.project }
    })";

const char kBareTree[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Design
    Window {
        id: w
        required property var tree
        width: 420; height: 700; color: "#161618"
        TreeView {
            anchors.fill: parent
            model: w.tree
            delegate: Item {
                required property string display
                required property int depth
                implicitWidth: 400; implicitHeight: 40
                Text { x: 8 + depth * 16; anchors.verticalCenter: parent.verticalCenter; text: display; color: "white"; font: Design.body }
            }
        }
    })";

treeui::FolderTreePanelModel *panelOf(QObject *root)
{
    return root->property("panel").value<QObject *>()->property("model").value<treeui::FolderTreePanelModel *>();
}

// `find -type d` over the tree, its lines made a tree model, and a bare
// TreeView of it to its first frame.
void BM_FindAndBareTreeView(benchmark::State &state)
{
    Project5000 &p = project();
    QQmlEngine engine;
    installDesignSystem(engine);
    double findMs = 0;
    double total = 0;
    {
        // The engine's first window loads the modules; not measured.
        QStandardItemModel empty;
        QElapsedTimer start;
        start.start();
        std::unique_ptr<QObject> keep;
        firstFrameWithRows(engine, kBareTree, {{"tree", QVariant::fromValue(&empty)}}, start, keep, [](QObject *) { return true; });
    }
    for (auto _ : state) {
        QElapsedTimer start;
        start.start();
        QProcess find;
        find.start(QStringLiteral("find"), {p.root, QStringLiteral("-type"), QStringLiteral("d")});
        find.waitForFinished(60000);
        const QList<QByteArray> lines = find.readAllStandardOutput().split('\n');
        findMs = double(start.nsecsElapsed()) / 1e6;
        QStandardItemModel tree;
        QHash<QString, QStandardItem *> items;
        for (const QByteArray &line : lines) {
            const QString path = QString::fromUtf8(line);
            if (path.size() <= p.root.size())
                continue;
            auto *item = new QStandardItem(path.mid(path.lastIndexOf(u'/') + 1));
            QStandardItem *parent = items.value(path.left(path.lastIndexOf(u'/')));
            (parent ? parent : tree.invisibleRootItem())->appendRow(item);
            items.insert(path, item);
        }
        std::unique_ptr<QObject> keep;
        total = firstFrameWithRows(engine, kBareTree, {{"tree", QVariant::fromValue(&tree)}}, start, keep,
                                   [](QObject *) { return true; });
        state.SetIterationTime(total / 1000.0);
    }
    state.counters["find_ms"] = findMs;
    state.counters["first_frame_ms"] = total;
}

void BM_FolderTreePanel(benchmark::State &state)
{
    Project5000 &p = project();
    QQmlEngine engine;
    installDesignSystem(engine);
    double ms = 0;
    {
        // The engine's first window loads the modules; not measured.
        QElapsedTimer start;
        start.start();
        std::unique_ptr<QObject> keep;
        firstFrameWithRows(engine, kPanel, {{"screen", QVariant::fromValue(p.screen.get())}, {"project", p.screen->selectedProject()}},
                           start, keep, [](QObject *root) { return panelOf(root)->rows()->count() > 0; });
    }
    for (auto _ : state) {
        QElapsedTimer start;
        start.start();
        std::unique_ptr<QObject> keep;
        ms = firstFrameWithRows(engine, kPanel, {{"screen", QVariant::fromValue(p.screen.get())}, {"project", p.screen->selectedProject()}},
                                start, keep, [](QObject *root) { return panelOf(root)->rows()->count() > 0; });
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["first_frame_ms"] = ms;
}

// The scan alone, on this thread: what the panel waits for on its worker.
void BM_ScanOnly(benchmark::State &state)
{
    Project5000 &p = project();
    qsizetype folders = 0;
    for (auto _ : state)
        folders = ProjectFolderScanner::allPaths(ProjectFolderScanner::scanTree(p.root)).size();
    state.counters["folders"] = double(folders);
}

// Expanding "Wide" (1,000 children): from the toggle to the next frame.
void BM_ExpandThousand(benchmark::State &state)
{
    Project5000 &p = project();
    QQmlEngine engine;
    installDesignSystem(engine);
    QElapsedTimer unused;
    unused.start();
    std::unique_ptr<QObject> keep;
    firstFrameWithRows(engine, kPanel, {{"screen", QVariant::fromValue(p.screen.get())}, {"project", p.screen->selectedProject()}},
                       unused, keep, [](QObject *root) { return panelOf(root)->rows()->count() > 0; });
    auto *window = qobject_cast<QQuickWindow *>(keep.get());
    treeui::FolderTreeRows *rows = panelOf(keep.get())->rows();
    double ms = 0;
    for (auto _ : state) {
        const int wide = rows->rowOf(QStringLiteral("Wide"));
        if (rows->count() > kTop + 1) // collapse first, outside the clock
            rows->toggle(wide);
        waitForFrame(window);
        QElapsedTimer start;
        start.start();
        rows->toggle(wide);
        waitForFrame(window);
        ms = double(start.nsecsElapsed()) / 1e6;
        state.SetIterationTime(ms / 1000.0);
        if (rows->count() != kTop + 1 + kWide)
            state.SkipWithError("the children did not show");
    }
    state.counters["expand_ms"] = ms;
}

} // namespace

BENCHMARK(BM_FindAndBareTreeView)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderTreePanel)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandThousand)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    Log::setQuiet(true);
    drawFirstWindow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_project.reset(); // the temporary home goes while the application is still there
    return 0;
}
