// The chat transcript with 2,000 messages, opened and scrolled from top to
// bottom, against a bare ListView of 2,000 plain text rows in the same
// window: the time to the first frame and the worst frame while scrolling.
// And the chat screen opened over a folder of 200 threads, one of them
// 100 MB and current at the last quit (the engine made over the folder, then
// the screen to its first frame), against a bare ListView of 200 rows.
// Run under a display (xvfb-run -a bench_chatlist).
#include "../ChatThreadsFixture.h"
#include "FirstWindow.h"
#include "ListScroll.h"
#include "chat/ChatEngine.h"
#include "core/Log.h"
#include "support/TempHome.h"
#include "ui/chat/ChatScreenServices.h"
#include "ui/design/SymbolImageProvider.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <benchmark/benchmark.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TranscriptPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::bench;

namespace {

constexpr int kMessages = 2000;

// The chat screen in a window of its own.
const QByteArray kChatScreenQml = R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.Chat
            Window {
                id: w
                required property ChatScreenServices services
                width: 1000; height: 700; color: "#161618"
                ChatScreen { anchors.fill: parent; services: w.services }
            })";

void BM_ChatTranscript(benchmark::State &state)
{
    test::TempHome home;
    chat::ChatEngine engine(chat::ChatEngine::Services{}, home.path() + "/threads");
    QList<ChatExchange> exchanges;
    for (int i = 0; i < kMessages / 2; ++i) {
        ChatExchange e;
        e.userMessage = QStringLiteral("Question %1: where did the invoice from March go, and the receipts with it?").arg(i);
        e.result.reply = QStringLiteral("Answer %1: it is in Work/Finance/2026 next to the February one; the receipts "
                                        "went to Work/Finance/Receipts, sorted by month.").arg(i);
        exchanges << e;
    }
    engine.adoptHotkeyThread(exchanges, std::nullopt, std::nullopt, std::nullopt);
    chatui::ChatScreenServices services;
    services.engine = &engine;
    measure(state, kChatScreenQml, {{"services", QVariant::fromValue(&services)}}, QStringLiteral("chatMessageList"));
}

void BM_BareListView(benchmark::State &state)
{
    QStringList rows;
    for (int i = 0; i < kMessages; ++i)
        rows << QStringLiteral("Row %1: where did the invoice from March go, and the receipts with it?").arg(i);
    measure(state, R"(
            import QtQuick
            import QtQuick.Window
            Window {
                id: w
                required property var rows
                width: 1000; height: 700; color: "#161618"
                ListView {
                    objectName: "chatMessageList"
                    anchors.fill: parent
                    model: w.rows
                    delegate: Text { required property string modelData; width: ListView.view.width; text: modelData; color: "white"; wrapMode: Text.Wrap }
                }
            })", {{"rows", rows}}, QStringLiteral("chatMessageList"));
}

void BM_ChatScreenOver200Threads(benchmark::State &state)
{
    test::TempHome home;
    const QString dir = home.path() + "/threads";
    // threads:0 is the same screen over an empty folder, for scale.
    const std::vector<QUuid> ids = state.range(0) ? bench::writeThreadsWithAHugeOne(dir) : std::vector<QUuid>{};
    Figures f;
    for (auto _ : state) {
        // As after a quit with the huge thread open.
        if (!ids.empty()) {
            chat::ChatThreadStore store(dir);
            store.makeCurrent(ids.back());
        }
        QElapsedTimer timer;
        timer.start();
        chat::ChatEngine engine(chat::ChatEngine::Services{}, dir);
        chatui::ChatScreenServices services;
        services.engine = &engine;
        const double engineMs = double(timer.nsecsElapsed()) / 1e6;
        f = openAndScroll(kChatScreenQml, {{"services", QVariant::fromValue(&services)}}, QStringLiteral("chatMessageList"));
        f.firstFrameMs += engineMs;
        state.SetIterationTime(f.firstFrameMs / 1000.0);
    }
    state.counters["first_frame_ms"] = f.firstFrameMs;
    state.counters["items"] = f.items;
}

void BM_BareListOf200(benchmark::State &state)
{
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << QStringLiteral("Thread %1").arg(i);
    measure(state, R"(
            import QtQuick
            import QtQuick.Window
            Window {
                id: w
                required property var rows
                width: 1000; height: 700; color: "#161618"
                ListView {
                    objectName: "chatMessageList"
                    anchors.fill: parent
                    model: w.rows
                    delegate: Text { required property string modelData; width: ListView.view.width; text: modelData; color: "white" }
                }
            })", {{"rows", rows}}, QStringLiteral("chatMessageList"));
}

} // namespace

BENCHMARK(BM_BareListOf200)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatScreenOver200Threads)->Arg(1)->Arg(0)->ArgName("threads")->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListView)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatTranscript)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

QUIMO_WINDOW_BENCHMARK_MAIN()
