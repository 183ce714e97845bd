// The History screen with 50,000 records and the Stash screen with 2,000
// files (as rows and as cards), opened and scrolled, each against a bare
// ListView of as many plain rows in the same window: the time to the first
// frame, the frames while scrolling, and the process's resident memory with
// the screen open.
// Run under a display (xvfb-run -a bench_historylist).
#include "FirstWindow.h"
#include "ListScroll.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/StashManager.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/StashEntry.h"
#include "support/TempHome.h"
#include "ui/history/HistoryListModel.h"
#include "ui/stash/StashListModel.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_HistoryPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_StashPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::bench;

namespace {

constexpr int kHistoryRows = 50000;
constexpr int kStashFiles = 2000;
// A 50,000-row list is not scrolled to its end: the first 600 steps (some
// 2,000 rows) show the frame times.
constexpr int kScrollFrames = 600;

QByteArray bareList(const char *listName)
{
    return QByteArray(R"(
            import QtQuick
            import QtQuick.Window
            Window {
                id: w
                required property var rows
                width: 1000; height: 700; color: "#161618"
                ListView {
                    objectName: ")") + listName + R"("
                    anchors.fill: parent
                    model: w.rows
                    delegate: Text { required property string modelData; width: ListView.view.width; height: 44; text: modelData; color: "white" }
                }
            })";
}

QStringList plainRows(int count)
{
    QStringList rows;
    for (int i = 0; i < count; ++i)
        rows << QStringLiteral("Invoice %1 for the quarterly review.pdf  Inbox → Acme/Invoices").arg(i);
    return rows;
}

void BM_BareListView50k(benchmark::State &state)
{
    measure(state, bareList("historyList"), {{"rows", plainRows(kHistoryRows)}}, QStringLiteral("historyList"), kScrollFrames);
}

void BM_HistoryScreen50k(benchmark::State &state)
{
    test::TempHome home;
    auto container = ContainerFactory::makeContainer(home.path() + "/bench.store");
    ModelContext &context = container->mainContext();
    const Instant now = Instant::now();
    for (int i = 0; i < kHistoryRows; ++i) {
        HistoryEntry::Init init;
        init.id = QUuid::createUuid();
        init.filename = QStringLiteral("Invoice %1 for the quarterly review.pdf").arg(i);
        init.fileExtension = QStringLiteral("pdf");
        init.fileSize = 1000 + i;
        init.sourcePath = QStringLiteral("~/Downloads");
        init.destinationPath = QStringLiteral("~/Work/Acme/Invoices");
        init.trigger = RoutingTrigger(i % 8);
        init.action = HistoryAction(i % 4);
        init.ruleType = QStringLiteral("chat_transaction");
        init.timestamp = now.addSeconds(-qint64(i) * 600);
        context.insert(HistoryEntry(init));
    }
    if (!context.save()) {
        state.SkipWithError("store not written");
        return;
    }
    HistoryScreenServices services;
    services.container = container;
    measure(state, R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.History
            Window {
                id: w
                required property HistoryScreenServices services
                width: 1000; height: 700; color: "#161618"
                HistoryScreen { anchors.fill: parent; services: w.services }
            })", {{"services", QVariant::fromValue(&services)}}, QStringLiteral("historyList"), kScrollFrames);
}

void BM_BareListView2k(benchmark::State &state)
{
    measure(state, bareList("stashList"), {{"rows", plainRows(kStashFiles)}}, QStringLiteral("stashList"), kScrollFrames);
}

// The Stash screen over 2,000 stashed files, drawn in `mode` ("list" or
// "grid", the one a user sees first), the list or the grid named `listName`
// scrolled.
void stashScreen2k(benchmark::State &state, const QString &mode, const QString &listName)
{
    test::TempHome home;
    const QString stash = home.home() + "/Stash";
    QDir().mkpath(stash);
    StashManager::setStashDirectoryForTesting(stash);
    auto container = ContainerFactory::makeContainer(home.path() + "/bench.store");
    ModelContext &context = container->mainContext();
    const Instant now = Instant::now();
    for (int i = 0; i < kStashFiles; ++i) {
        const QString name = QStringLiteral("Stashed download %1.pdf").arg(i);
        QFile file(stash + '/' + name);
        if (file.open(QIODevice::WriteOnly))
            file.write("x");
        context.insert(StashEntry(QUuid::createUuid(), name, QStringLiteral("pdf"), 1, QString(), stash + '/' + name,
                                  now.addSeconds(-i * 60), now.addSeconds(86400 * 7), std::nullopt));
    }
    if (!context.save()) {
        state.SkipWithError("store not written");
        return;
    }
    StashScreenServices services;
    services.container = container;
    services.stashLifeDays = [] { return 7; };
    UserDefaults::standard().setValue(QStringLiteral("quimo.stash.viewMode"), mode);
    measure(state, R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.Stash
            Window {
                id: w
                required property StashScreenServices services
                width: 1000; height: 700; color: "#161618"
                StashScreen { anchors.fill: parent; services: w.services }
            })", {{"services", QVariant::fromValue(&services)}}, listName, kScrollFrames);
    StashManager::setStashDirectoryForTesting(std::nullopt);
}

// The list mode: rows, as the bare list has.
void BM_StashScreen2k(benchmark::State &state)
{
    stashScreen2k(state, QStringLiteral("list"), QStringLiteral("stashList"));
}

// The grid mode: cards, what a user sees unless they chose the list.
void BM_StashGrid2k(benchmark::State &state)
{
    stashScreen2k(state, QStringLiteral("grid"), QStringLiteral("stashGrid"));
}

} // namespace

BENCHMARK(BM_BareListView50k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryScreen50k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListView2k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StashScreen2k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StashGrid2k)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

QUIMO_WINDOW_BENCHMARK_MAIN()
