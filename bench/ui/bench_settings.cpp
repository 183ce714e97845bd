// The settings screen opened on Files & Privacy over a vault of 10,000
// backups and 20 approved folders, against a bare window with the same title
// and tab bar: the time to the first frame, and the longest the main thread
// went without turning its event loop while the vault's figures were read.
// Run under a display (xvfb-run -a bench_settings).
#include "FirstWindow.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/VaultManager.h"
#include "store/SettingsManager.h"
#include "support/TempHome.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/settings/SettingsScreenModel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QUuid>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_SettingsPlugin)

using namespace quimo;

namespace {

constexpr int kBackups = 10'000;
constexpr int kFolders = 20;
// How long the main thread is watched after the first frame while the rest
// of the tab is made, and then while the figures are read again.
constexpr int kWatchMs = 600;

struct Figures {
    double firstFrameMs = 0;
    double longestStallMs = 0;      // between two turns of the event loop, while the rest of the view is made
    double longestVaultStallMs = 0; // the same while the vault's figures are read again
    qint64 fileCount = 0;
};

// Shows the item made by `qml` in a fresh window, its types compiled before
// the clock starts (the main window's engine has its screens' types by the
// time a person opens one) and the window's incubation controller installed
// (as the application's engine has), so that what a view makes after its
// first frame is made then. With a vault, keeps turning the event loop (a
// 1 ms timer) for a while after the first frame, noting the longest gap.
Figures open(const QByteArray &qml, const QVariantMap &properties, VaultSettings *vault)
{
    Figures out;
    QQuickWindow window;
    window.resize(760, 900);
    window.setColor(QColor(0x16, 0x16, 0x18));
    QQmlEngine engine;
    installDesignSystem(engine);
    engine.setIncubationController(window.incubationController());
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/settingsbench.qml")));
    if (!component.isReady()) {
        qWarning() << component.errors();
        return out;
    }
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QQuickItem> root(qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties)));
    if (!root)
        return out;
    root->setParentItem(window.contentItem());
    root->setSize(window.size());
    QElapsedTimer gap;
    gap.start();
    QTimer ticker;
    ticker.setInterval(1);
    bool framed = false;
    bool reading = false;
    // Counted from the first frame on: before it, the window is being made.
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        double &longest = reading ? out.longestVaultStallMs : out.longestStallMs;
        if (framed)
            longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    });
    QEventLoop loop;
    QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        if (!framed) {
            out.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
            gap.restart();
            if (!vault) {
                loop.quit();
            } else {
                // Once the view is complete the figures are read again, as
                // when the tab comes on screen a second time.
                QTimer::singleShot(kWatchMs, &loop, [&] {
                    reading = true;
                    gap.restart();
                    vault->reload();
                    QTimer::singleShot(kWatchMs, &loop, &QEventLoop::quit);
                });
            }
        }
        framed = true;
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    window.show();
    ticker.start();
    loop.exec();
    if (vault)
        out.fileCount = vault->fileCount();
    root.reset();
    return out;
}

void report(benchmark::State &state, const std::function<Figures()> &run)
{
    Figures f;
    double fastest = 1e9;
    double longestStall = 0;
    double longestVaultStall = 0;
    for (auto _ : state) {
        f = run();
        state.SetIterationTime(f.firstFrameMs / 1000.0);
        fastest = std::min(fastest, f.firstFrameMs);
        longestStall = std::max(longestStall, f.longestStallMs);
        longestVaultStall = std::max(longestVaultStall, f.longestVaultStallMs);
    }
    state.counters["fastest_first_frame_ms"] = fastest;
    state.counters["stall_building_ms"] = longestStall;
    state.counters["stall_vault_ms"] = longestVaultStall;
    state.counters["backups_counted"] = double(f.fileCount);
}

void BM_BareTabBar(benchmark::State &state)
{
    report(state, [] {
        return open(R"(
            import QtQuick
            import Quimo.Design
            Item {
                Column {
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 20
                    spacing: 12
                    Text { anchors.horizontalCenter: parent.horizontalCenter; text: "Settings"; font: Design.heading; color: "white" }
                    GlassSegmentedControl { width: 520; options: ["general", "files"]; selection: "files" }
                }
            })", {}, nullptr);
    });
}

void BM_SettingsFilesTab(benchmark::State &state)
{
    test::TempHome home;
    const QString vault = VaultManager::vaultDirectory();
    QDir().mkpath(vault);
    for (int i = 0; i < kBackups; ++i) {
        QFile f(vault + '/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + ".pdf");
        f.open(QIODevice::WriteOnly);
        f.write("backup");
    }
    QJsonArray folders;
    for (int i = 0; i < kFolders; ++i) {
        QDir().mkpath(home.home() + QStringLiteral("/Folder %1/Sub").arg(i));
        folders.append(QStringLiteral("~/Folder %1").arg(i));
    }
    UserDefaults::standard().setValue(SettingsManager::kApprovedFoldersKey, QJsonDocument(folders).toJson(QJsonDocument::Compact));
    SettingsManager settings(UserDefaults::standard());
    report(state, [&] {
        SettingsScreenModel model({&settings, &UserDefaults::standard(), nullptr, [] { return true; }});
        return open(R"(
            import QtQuick
            import Quimo.Settings
            SettingsScreen { selectedTab: "files" }
            )", {{"services", QVariant::fromValue(&model)}}, model.vault());
    });
}

} // namespace

BENCHMARK(BM_BareTabBar)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SettingsFilesTab)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

QUIMO_WINDOW_BENCHMARK_MAIN()
