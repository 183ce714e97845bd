#pragma once

#include "SortFlowFixture.h"

#include "arrival/BannerFlowLinks.h"

namespace quimo::test {

// The banner window as the engine drives it: every update and its controls,
// the window events, and slide-outs (held back on request, as a running
// slide-out animation would).
struct RecordingBannerWindow : FakeWindow {
    QList<BannerUpdate> updates;
    BannerWindowEvents events;
    int queueActionInstalls = 0;
    int slideOuts = 0;
    bool holdSlideOut = false;
    std::function<void()> pendingSlideOut;

    void updateBanner(const BannerUpdate &update) override { updates << update; }
    void dismiss(std::function<void()> completion) override
    {
        ++slideOuts;
        if (holdSlideOut)
            pendingSlideOut = std::move(completion);
        else if (completion)
            completion();
    }
    void setEvents(BannerWindowEvents e) override { events = std::move(e); }
    void setQueueActions(ArrivalQueueActions) override { ++queueActionInstalls; }
    const BannerCallbacks &controls() const { return updates.last().callbacks; }
};

// The engine's own presentation, with every state recorded as it passes.
struct PresentingBanner : BannerFlowLinks {
    using BannerFlowLinks::BannerFlowLinks;
    QStringList states;
    QStringList stashes;
    void show(const NotificationState &state) override
    {
        states << RecordingBanner::text(state);
        BannerFlowLinks::show(state);
    }
    void dismiss() override
    {
        states << QStringLiteral("(dismissed)");
        BannerFlowLinks::dismiss();
    }
    void stash() override { stashes << QStringLiteral("stash"); }
    QString last() const { return states.isEmpty() ? QString() : states.last(); }
};

// A sort rig whose banner is the real presentation over a recording window.
struct BannerRig : SortRig {
    PresentingBanner presenting{engine};
    RecordingBannerWindow bannerWindow;

    explicit BannerRig(const QString &mode = QStringLiteral("skip")) : SortRig(mode)
    {
        engine.setFlowLinks(&presenting);
        engine.setWindow(&bannerWindow);
        UserDefaults::standard().remove(QStringLiteral("quimo.banner.dismissDuration"));
    }
    bool settleOn(const QString &prefix)
    {
        return waitUntil([&] { return presenting.last().startsWith(prefix); });
    }
    // Files in the inbox sorted as one group into Documents/Invoices.
    QList<DetectedFile> sortGroup(const QStringList &names)
    {
        QList<DetectedFile> files;
        QSet<QString> stable;
        for (const QString &name : names) {
            files << file(name);
            stable << files.last().path();
            agent.moves << ScriptedAgent::Move{files.last().path(), H(QStringLiteral("Documents/Invoices"))};
        }
        engine.activateGroup(files, stable, false, {});
        return files;
    }
    QStringList queueNames() const
    {
        QStringList names;
        for (const auto &e : engine.queue().arrivalQueue())
            names << e.file.filename;
        return names;
    }
    QString trail() const { return presenting.states.join(QStringLiteral(" | ")); }
    // Moves the manual clock and lets the woken tasks run.
    void advance(double seconds)
    {
        clock.advance(std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds)));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
};

} // namespace quimo::test
