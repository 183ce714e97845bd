// The chat transcript with 2,000 messages, opened and scrolled from top to
// bottom, against a bare ListView of 2,000 plain text rows in the same
// window: the time to the first frame and the worst frame while scrolling.
// And the chat screen opened over a folder of 200 threads, one of them
// 100 MB and current at the last quit (the engine made over the folder, then
// the screen to its first frame), against a bare ListView of 200 rows, each
// on a fresh QML engine and on one engine for all openings.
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

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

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

// Shows `window` and waits (at most 5 s) for its first frame on screen: the
// time on `timer` when it was swapped, or -1. The swap is noted on the render
// thread as it happens: a wait for the signal on this thread (as
// waitForFrame does) also counts a second frame the window may start before
// the signal is seen here.
double showToFirstFrame(QQuickWindow *window, const QElapsedTimer &timer)
{
    struct Seen {
        std::atomic<qint64> at{-1};
        QEventLoop *loop = nullptr; // touched on this thread only
    };
    auto seen = std::make_shared<Seen>();
    QEventLoop loop;
    seen->loop = &loop;
    auto c = QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [seen, window, timer] {
            qint64 none = -1;
            if (seen->at.compare_exchange_strong(none, timer.nsecsElapsed()))
                QMetaObject::invokeMethod(window, [seen] { if (seen->loop) seen->loop->quit(); }, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    window->show();
    loop.exec();
    QObject::disconnect(c);
    seen->loop = nullptr;
    const qint64 at = seen->at;
    return at < 0 ? -1 : double(at) / 1e6;
}

// The window made by `qml` on `engine`, shown to its first frame: the
// milliseconds from the component's source to the frame on screen, and the
// items it made. The window stays open until `window` is dropped.
struct Opened {
    double firstFrameMs = 0;
    int items = 0;
    std::unique_ptr<QObject> window;
};

Opened openOn(QQmlEngine &engine, const QByteArray &qml, const QVariantMap &properties)
{
    Opened out;
    QElapsedTimer timer;
    timer.start();
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/benchlist.qml")));
    out.window.reset(component.createWithInitialProperties(properties));
    auto *window = qobject_cast<QQuickWindow *>(out.window.get());
    if (!window) {
        qWarning() << component.errors();
        return out;
    }
    out.firstFrameMs = showToFirstFrame(window, timer);
    out.items = countItems(window->contentItem());
    return out;
}

// Each case of 200 rows is timed on a fresh engine (as the first opening of
// a screen in a new window: the engine resolves every import and builds
// every type the window needs) and on one engine that has already made the
// window once (as a screen opened again in the application's one engine:
// the screen's own cost, its objects, bindings, rows and frame). Both cases
// are run the same way, after one untimed opening: the first window of a
// kind in a process also loads the plugins and libraries of its imports
// (style, layouts, dialogs), which the application has loaded with its main
// window before any tab shows.
enum class Engine { fresh, shared };

// Runs the timed openings of `open` (which gets the engine to use) and
// reports their mean as the benchmark's time, their median and the
// fastest, and the items of the last window.
template <typename Open>
void timeOpenings(benchmark::State &state, Engine kind, Open open)
{
    auto engine = std::make_unique<QQmlEngine>();
    installDesignSystem(*engine);
    // The untimed opening's figure shows what a process pays once.
    state.counters["first_open_ms"] = open(*engine).firstFrameMs;
    std::vector<double> times;
    int items = 0;
    for (auto _ : state) {
        if (kind == Engine::fresh) {
            engine = std::make_unique<QQmlEngine>();
            installDesignSystem(*engine);
        }
        const Opened opened = open(*engine);
        times.push_back(opened.firstFrameMs);
        items = opened.items;
        state.SetIterationTime(opened.firstFrameMs / 1000.0);
    }
    std::sort(times.begin(), times.end());
    state.counters["median_ms"] = times.empty() ? 0 : times[times.size() / 2];
    state.counters["fastest_ms"] = times.empty() ? 0 : times.front();
    state.counters["items"] = items;
}

void BM_ChatScreenOver200Threads(benchmark::State &state)
{
    test::TempHome home;
    const QString dir = home.path() + "/threads";
    // threads:0 is the same screen over an empty folder, for scale.
    const std::vector<QUuid> ids = state.range(1) ? bench::writeThreadsWithAHugeOne(dir) : std::vector<QUuid>{};
    timeOpenings(state, Engine(state.range(0)), [&](QQmlEngine &qml) {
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
        Opened opened = openOn(qml, kChatScreenQml, {{"services", QVariant::fromValue(&services)}});
        opened.firstFrameMs += engineMs;
        // The window goes before the engine it shows.
        opened.window.reset();
        return opened;
    });
}

void BM_BareListOf200(benchmark::State &state)
{
    QStringList rows;
    for (int i = 0; i < 200; ++i)
        rows << QStringLiteral("Thread %1").arg(i);
    timeOpenings(state, Engine(state.range(0)), [&](QQmlEngine &qml) {
        Opened opened = openOn(qml, R"(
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
            })", {{"rows", rows}});
        opened.window.reset();
        return opened;
    });
}

} // namespace

// engine:0 a fresh engine for each opening, engine:1 one engine for all.
BENCHMARK(BM_BareListOf200)->ArgName("engine")->Arg(0)->Arg(1)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatScreenOver200Threads)
    ->ArgNames({"engine", "threads"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({0, 0})
    ->UseManualTime()
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareListView)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChatTranscript)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

QUIMO_WINDOW_BENCHMARK_MAIN()
