// A 2,000-folder plan laid out and drawn as the review's folder tree, against
// a bare TreeView of the same 2,000 rows (the same drawn prefix and name) in
// the same window: the time from making the window to its first frame, in an
// engine that has loaded its modules already. The tree's figure includes
// laying the plan out (sorting, grouping, the tree prefixes and the template
// roles of every folder). Goal: at most twice the bare TreeView's. The whole
// review step is measured as well.
// Run under a display (xvfb-run -a bench_builderplan).

#include "FirstWindow.h"

#include "core/Json.h"
#include "ui/builder/ProjectBuilderController.h"
#include "ui/builder/ProjectBuilderPlanRows.h"
#include "ui/design/SymbolImageProvider.h"

#include <QStandardItemModel>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BuilderPlugin)

using namespace quimo;
using namespace quimo::builderui;

namespace {

constexpr int kAreas = 40;
constexpr int kPerArea = 49; // 40 areas of 1 + 49 folders: 2,000

QList<JSONValue> planFolders()
{
    QList<JSONValue> folders;
    for (int i = 0; i < kAreas; ++i) {
        const QString area = i % 4 == 0 ? QStringLiteral("Clients %1/{client}").arg(i) : QStringLiteral("Area %1").arg(i);
        folders << JSONValue::from(json{{"path", area.toStdString()}, {"rules", json::array({{{"rule_type", "extension"}, {"extensions", {"pdf"}}}})}});
        for (int j = 0; j < kPerArea; ++j)
            folders << JSONValue::from(json{{"path", QStringLiteral("%1/Part %2").arg(area).arg(j).toStdString()},
                                            {"description", "Files of this part"},
                                            {"rules", json::array({{{"rule_type", "keyword"}, {"keyword", "part"}}})}});
    }
    return folders;
}

ProjectBuilderDraft planDraft()
{
    JSONValue::Array folders;
    for (const JSONValue &folder : planFolders())
        folders.push_back(folder);
    ProjectBuilderDraft draft;
    draft.takeDraft(JSONValue::object({{QStringLiteral("name"), JSONValue::string(QStringLiteral("Big plan"))},
                                       {QStringLiteral("root_path"), JSONValue::string(QStringLiteral("~/Work/Big"))},
                                       {QStringLiteral("folders"), JSONValue::array(folders)}}));
    return draft;
}

// From `prepare` (run first, on the clock) and making the window to its first frame.
double firstFrameMs(QQmlEngine &engine, const QByteArray &qml, const std::function<QVariantMap()> &prepare)
{
    QElapsedTimer timer;
    timer.start();
    const QVariantMap properties = prepare();
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/builderplan.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        qWarning() << component.errors();
        return 0;
    }
    window->show();
    return waitForFrame(window) ? double(timer.nsecsElapsed()) / 1e6 : 0;
}

void measure(benchmark::State &state, const QByteArray &qml, const std::function<QVariantMap()> &prepare)
{
    QQmlEngine engine;
    installDesignSystem(engine);
    firstFrameMs(engine, qml, prepare); // loads the modules; not measured
    double ms = 0;
    for (auto _ : state) {
        ms = firstFrameMs(engine, qml, prepare);
        state.SetIterationTime(ms / 1000.0);
    }
    state.counters["first_frame_ms"] = ms;
}

// The layout alone: rows, prefixes and roles of the 2,000 folders.
void BM_PlanLayout(benchmark::State &state)
{
    const QList<JSONValue> folders = planFolders();
    for (auto _ : state)
        benchmark::DoNotOptimize(ProjectBuilderPlanRows::rowsOf(ProjectBuilderPlanRows::Source::review, folders));
}

// The review's folder tree panel: the plan laid out and its tree drawn.
void BM_PlanTree(benchmark::State &state)
{
    const QList<JSONValue> folders = planFolders();
    std::unique_ptr<ProjectBuilderPlanRows> rows;
    measure(state, R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.Builder
            Window {
                id: w
                required property ProjectBuilderPlanRows rows
                width: 1400; height: 900; color: "#161618"
                BuilderPlanTree { anchors.fill: parent; model: w.rows }
            })",
            [&] {
                rows = std::make_unique<ProjectBuilderPlanRows>(ProjectBuilderPlanRows::Source::review);
                rows->reset(folders);
                return QVariantMap{{"rows", QVariant::fromValue(rows.get())}};
            });
}

// The whole review step around that tree (heading, template strip, the three
// panels, revise row and save bar), for comparison.
void BM_BuilderReview(benchmark::State &state)
{
    const ProjectBuilderDraft draft = planDraft();
    std::unique_ptr<ProjectBuilderController> controller;
    measure(state, R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.Builder
            Window {
                id: w
                required property ProjectBuilderController controller
                width: 1400; height: 900; color: "#161618"
                ProjectBuilderSurface { anchors.fill: parent; controller: w.controller }
            })",
            [&] {
                controller = std::make_unique<ProjectBuilderController>(ProjectBuilderController::Services{});
                controller->setDraft(draft);
                controller->showStep(4);
                return QVariantMap{{"controller", QVariant::fromValue(controller.get())}};
            });
}

void BM_BareTreeView(benchmark::State &state)
{
    const auto rows = ProjectBuilderPlanRows::rowsOf(ProjectBuilderPlanRows::Source::review, planFolders());
    std::unique_ptr<QStandardItemModel> model;
    measure(state, R"(
            import QtQuick
            import QtQuick.Window
            Window {
                id: w
                required property var rows
                width: 1400; height: 900; color: "#161618"
                TreeView {
                    anchors.fill: parent
                    model: w.rows
                    delegate: Text {
                        required property string display
                        text: display
                        color: "white"
                        font.family: "monospace"
                        font.pixelSize: 13
                    }
                }
            })",
            [&] {
                model = std::make_unique<QStandardItemModel>();
                for (const auto &row : rows)
                    model->appendRow(new QStandardItem(row.prefix + row.name));
                return QVariantMap{{"rows", QVariant::fromValue(static_cast<QObject *>(model.get()))}};
            });
}

} // namespace

BENCHMARK(BM_PlanLayout)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareTreeView)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlanTree)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuilderReview)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

QUIMO_WINDOW_BENCHMARK_MAIN()
