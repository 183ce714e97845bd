// The Projects screen opened on 200 projects of 20 rules each, against a bare
// ListView of the same 200 rows (name and rule count, in the same type) in the
// same window: the time from making the window to its first frame, in an
// engine that has loaded its modules already, as the application's has when
// the tab shows. The screen's figure includes reading the projects and their
// rules from the store. Goal: at most twice the bare list's.
// The *Shown cases time the same two as a tab is shown: loaded into a window
// that has drawn text, a rounded fill and a symbol already, from the switch
// to the next frame. A new window pays for setting up the drawing of every
// kind of item it shows, which under software OpenGL (Xvfb) is most of a
// first frame; a window already on screen has paid it.
// Run under a display (xvfb-run -a bench_projects).

#include "FirstWindow.h"

#include "core/Log.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/FileRule.h"
#include "model/ModelContext.h"
#include "model/Project.h"
#include "store/DataStoreFileServices.h"
#include "support/TempHome.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/projects/ProjectsScreenModel.h"
#include "ui/projects/ProjectsServices.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)

using namespace quimo;

namespace {

constexpr int kProjects = 200;
constexpr int kRules = 20;

QString projectName(int i)
{
    return QStringLiteral("Project %1").arg(i + 1, 3, 10, QChar(u'0'));
}

// From making the window to its first frame, in an engine that has made
// windows before (as the application's has when a tab is shown).
double firstFrameMs(QQmlEngine &engine, const QByteArray &qml, const QVariantMap &properties)
{
    QQmlComponent component(&engine);
    QElapsedTimer timer;
    timer.start();
    component.setData(qml, QUrl(QStringLiteral("qrc:/projects.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        qWarning() << component.errors();
        return 0;
    }
    window->show();
    if (!waitForFrame(window))
        return 0;
    return double(timer.nsecsElapsed()) / 1e6;
}

void measure(benchmark::State &state, const QByteArray &qml, const QVariantMap &properties)
{
    QQmlEngine engine;
    installDesignSystem(engine);
    // The first window of the engine loads the modules; not measured.
    firstFrameMs(engine, qml, properties);
    double ms = 0;
    for (auto _ : state) {
        ms = firstFrameMs(engine, qml, properties);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["first_frame_ms"] = ms;
}

// A store of 200 projects with 20 rules each, under `home`.
std::shared_ptr<ModelContainer> filledStore(const test::TempHome &home, benchmark::State &state)
{
    StoreFileServices::install();
    auto container = ContainerFactory::makeContainer(home.path() + "/bench.store");
    {
        auto context = ModelContext::create(*container);
        for (int i = 0; i < kProjects; ++i) {
            Project project(QUuid::createUuid(), projectName(i), QStringLiteral("#60A5FA"), home.home() + "/Work/" + projectName(i),
                            QString(), true, false, Instant::now(), Instant::now());
            (*context)->insert(project);
            for (int r = 0; r < kRules; ++r) {
                FileRule::Init init;
                init.id = QUuid::createUuid();
                init.type = RuleType::folderNote;
                init.targetFolder = QStringLiteral("Folder %1").arg(r);
                init.notes = QStringLiteral("What goes into folder %1").arg(r);
                init.project = project;
                (*context)->insert(FileRule(init));
            }
        }
        if (!(*context)->save())
            state.SkipWithError("the projects were not saved");
    }
    return container;
}

// The screen's list alone: the live query and the rows it makes.
void BM_ProjectsList(benchmark::State &state)
{
    test::TempHome home;
    auto container = filledStore(home, state);
    projectsui::ProjectsServices services;
    services.setContainer(container);
    for (auto _ : state) {
        projectsui::ProjectsScreenModel model;
        model.setServices(&services);
        benchmark::DoNotOptimize(model.projectCount());
    }
    DataStoreFileServices::install(nullptr);
}

void BM_ProjectsScreen(benchmark::State &state)
{
    test::TempHome home;
    auto container = filledStore(home, state);
    projectsui::ProjectsServices services;
    services.setContainer(container);
    measure(state, R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.Projects
            Window {
                id: w
                required property ProjectsServices services
                width: 1100; height: 700; color: "#161618"
                ProjectsScreen { anchors.fill: parent; services: w.services }
            })", {{"services", QVariant::fromValue(&services)}});
    DataStoreFileServices::install(nullptr);
}

// The inside of the yardstick's ListView: the window's `rows`, a name and a
// rule count each.
constexpr char kBareListBody[] = R"(
                    model: w.rows
                    delegate: Column {
                        required property string modelData
                        Text { text: modelData; color: "white"; font: Design.body }
                        Text { text: "20 rules"; color: "gray"; font: Design.small }
                    })";

QStringList bareRows()
{
    QStringList rows;
    for (int i = 0; i < kProjects; ++i)
        rows << projectName(i);
    return rows;
}

void BM_BareListView(benchmark::State &state)
{
    measure(state, QByteArray(R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.Design
            Window {
                id: w
                required property var rows
                width: 1100; height: 700; color: "#161618"
                ListView {
                    width: 220; height: parent.height)") + kBareListBody + R"(
                }
            })", {{"rows", bareRows()}});
}

// A window that has drawn what the main window draws before a tab shows,
// then `page` set to `which`: the time from that switch to the next frame.
void measureShown(benchmark::State &state, const QString &which, projectsui::ProjectsServices *services, const QStringList &rows)
{
    QQmlEngine engine;
    installDesignSystem(engine);
    QQmlComponent component(&engine);
    component.setData(QByteArray(R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.Design
            import Quimo.Projects
            Window {
                id: w
                property var services: null
                property var rows: []
                property string page: ""
                width: 1100; height: 700; color: "#161618"
                Row {
                    visible: w.page === ""
                    spacing: 8
                    Text { text: "Quimo"; color: "white"; font: Design.body }
                    Rectangle { width: 60; height: 24; radius: 10; color: Qt.rgba(1, 1, 1, 0.08); border.width: 0.5; border.color: Qt.rgba(1, 1, 1, 0.1) }
                    SymbolIcon { name: "folder"; size: 15 }
                }
                Component { id: screen; ProjectsScreen { services: w.services } }
                Component {
                    id: bare
                    ListView {)") + kBareListBody + R"(
                    }
                }
                Loader {
                    width: w.page === "bare" ? 220 : parent.width
                    height: parent.height
                    sourceComponent: w.page === "screen" ? screen : w.page === "bare" ? bare : null
                }
            })",
                      QUrl(QStringLiteral("qrc:/projects-shown.qml")));
    for (auto _ : state) {
        std::unique_ptr<QObject> root(
            component.createWithInitialProperties({{"services", QVariant::fromValue(services)}, {"rows", rows}}));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        if (!window) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        window->show();
        if (!waitForFrame(window)) {
            state.SkipWithError("the window drew no frame");
            return;
        }
        QElapsedTimer clock;
        clock.start();
        window->setProperty("page", which);
        if (!waitForFrame(window)) {
            state.SkipWithError("the page drew no frame");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

void BM_BareListShown(benchmark::State &state)
{
    measureShown(state, QStringLiteral("bare"), nullptr, bareRows());
}

void BM_ProjectsScreenShown(benchmark::State &state)
{
    test::TempHome home;
    auto container = filledStore(home, state);
    projectsui::ProjectsServices services;
    services.setContainer(container);
    measureShown(state, QStringLiteral("screen"), &services, {});
    DataStoreFileServices::install(nullptr);
}

} // namespace

BENCHMARK(BM_BareListView)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectsList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectsScreen)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectsScreenShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QGuiApplication app(argc, argv);
    Log::setQuiet(true);
    drawFirstWindow();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
