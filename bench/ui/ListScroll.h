#pragma once

// A window with a long list opened and scrolled: the time to its first frame,
// the worst frame while scrolling from top to bottom, and what it holds.
#include "FirstWindow.h"
#include "core/Log.h"
#include "support/PeakMemory.h"
#include "ui/design/SymbolImageProvider.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace quimo::bench {

inline QQuickItem *findList(QQuickItem *item, const QString &name)
{
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems())
        if (QQuickItem *found = findList(child, name))
            return found;
    return nullptr;
}

inline int countItems(QQuickItem *item)
{
    int n = 1;
    for (QQuickItem *child : item->childItems())
        n += countItems(child);
    return n;
}

struct Figures {
    double firstFrameMs = 0;
    double rowsShownMs = 0; // until the list holds rows (a list filled off the main thread comes after its first frame)
    double worstFrameMs = 0;
    // The slowest frame but for one in twenty: one stall (a glyph cache
    // growing, the system) moves the worst frame, not this.
    double p95FrameMs = 0;
    double medianFrameMs = 0;
    int frames = 0;
    int items = 0; // items in the window at the first frame: what the first frame had to make
    double residentMb = 0; // the process's resident memory with the window open
};

// Shows the window made by `qml`, then scrolls its list (the item named
// `listName`) to the end a screen fifth at a time, one frame per step, for at
// most `maxFrames` frames.
inline Figures openAndScroll(const QByteArray &qml, const QVariantMap &properties, const QString &listName,
                             int maxFrames = 100000)
{
    Figures out;
    QQmlEngine engine;
    installDesignSystem(engine);
    QQmlComponent component(&engine);
    QElapsedTimer timer;
    timer.start();
    component.setData(qml, QUrl(QStringLiteral("qrc:/benchlist.qml")));
    std::unique_ptr<QObject> root(component.createWithInitialProperties(properties));
    auto *window = qobject_cast<QQuickWindow *>(root.get());
    if (!window) {
        qWarning() << component.errors();
        return out;
    }
    window->show();
    if (!waitForFrame(window))
        return out;
    out.firstFrameMs = double(timer.nsecsElapsed()) / 1e6;
    out.items = countItems(window->contentItem());

    QQuickItem *list = findList(window->contentItem(), listName);
    if (!list)
        return out;
    spinUntil([&] { return list->property("count").toInt() > 0; });
    out.rowsShownMs = double(timer.nsecsElapsed()) / 1e6;
    // The transcript brings itself to the end a moment after it opens; the
    // scroll starts at the top once that has happened.
    {
        QEventLoop settle;
        QTimer::singleShot(400, &settle, &QEventLoop::quit);
        settle.exec();
    }
    out.residentMb = double(test::PeakMemory::residentBytes()) / (1024.0 * 1024.0);
    QMetaObject::invokeMethod(list, "positionViewAtBeginning");
    waitForFrame(window);
    const double step = window->height() / 5;
    std::vector<double> frameMs;
    for (int guard = 0; guard < maxFrames && !list->property("atYEnd").toBool(); ++guard) {
        timer.restart();
        list->setProperty("contentY", list->property("contentY").toDouble() + step);
        if (!waitForFrame(window))
            break;
        frameMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        out.worstFrameMs = std::max(out.worstFrameMs, frameMs.back());
        ++out.frames;
    }
    if (!frameMs.empty()) {
        std::sort(frameMs.begin(), frameMs.end());
        out.medianFrameMs = frameMs[frameMs.size() / 2];
        out.p95FrameMs = frameMs[std::min(frameMs.size() - 1, frameMs.size() * 95 / 100)];
    }
    return out;
}

inline void measure(benchmark::State &state, const QByteArray &qml, const QVariantMap &properties, const QString &listName,
                    int maxFrames = 100000)
{
    Figures f;
    for (auto _ : state) {
        f = openAndScroll(qml, properties, listName, maxFrames);
        state.SetIterationTime(f.firstFrameMs / 1000.0);
    }
    state.counters["first_frame_ms"] = f.firstFrameMs;
    state.counters["rows_shown_ms"] = f.rowsShownMs;
    state.counters["worst_frame_ms"] = f.worstFrameMs;
    state.counters["p95_frame_ms"] = f.p95FrameMs;
    state.counters["median_frame_ms"] = f.medianFrameMs;
    state.counters["frames"] = f.frames;
    state.counters["items"] = f.items;
    state.counters["rss_mb"] = f.residentMb;
}

} // namespace quimo::bench
