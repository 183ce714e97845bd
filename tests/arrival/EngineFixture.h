/*
 * Replaces the flows, window, drag copy and speech around a real NotificationEngine with small
 * recording fakes, so a test can drive the intake and read back what the engine asked for.
 * EngineRig owns them all and links them to the engine in its constructor. A call from the engine
 * lands in FakeFlow, which logs it and then, through testAccess, applies to the engine the state
 * change that a real flow would cause. States are logged as the short texts from describe, so
 * tests compare strings instead of variants.
 */
#pragma once

#include "EngineTestAccess.h"
#include "ArrivalFixture.h"

#include "arrival/NotificationEngine.h"
#include "arrival/QuimoSoundEffects.h"
#include "core/Json.h"
#include "core/UserDefaults.h"

#include <QSignalSpy>

namespace quimo::test {

// States without a branch here come out as "other", so two different ones look the same in a log.
// Add a branch before a test relies on telling them apart.
inline QString describe(const NotificationState &state)
{
    return std::visit(
        [](const auto &s) -> QString {
            using S = std::decay_t<decltype(s)>;
            // One arg call with three values fills the places in a single pass, so a file name
            // that itself contains %3 is left as it is.
            if constexpr (std::is_same_v<S, BannerState::awaitingChoice> || std::is_same_v<S, BannerState::listening>)
                return QStringLiteral("%1 %2%3")
                    .arg(std::is_same_v<S, BannerState::listening> ? "listening" : "awaitingChoice", s.filename,
                         s.isDownloading ? " downloading" : "");
            else if constexpr (std::is_same_v<S, BannerState::groupAwaitingChoice>)
                return QStringLiteral("groupAwaitingChoice ") + s.filenames.join(u',');
            else if constexpr (std::is_same_v<S, BannerState::batchListening>)
                return QStringLiteral("batchListening ") + s.filenames.join(u',');
            else if constexpr (std::is_same_v<S, BannerState::batchProcessing>)
                return QStringLiteral("batchProcessing %1").arg(s.fileCount);
            else if constexpr (std::is_same_v<S, BannerState::processing>)
                return QStringLiteral("processing ") + s.filename;
            else if constexpr (std::is_same_v<S, BannerState::done>)
                return QStringLiteral("done ") + s.filename;
            else if constexpr (std::is_same_v<S, BannerState::hotkeyListening>)
                return QStringLiteral("hotkeyListening");
            else if constexpr (std::is_same_v<S, BannerState::hotkeyProcessing>)
                return QStringLiteral("hotkeyProcessing ") + s.query;
            else if constexpr (std::is_same_v<S, BannerState::hotkeyResponse>)
                return QStringLiteral("hotkeyResponse ") + s.query;
            else
                return QStringLiteral("other");
        },
        state);
}

// Paths as a compact JSON array, the stored form of the inbox list and of a hand-off.
inline QByteArray jsonStringArray(const QStringList &paths)
{
    // Starting from an explicit array makes an empty list come out as []; a default json value
    // would be dumped as null.
    json array = json::array();
    for (const QString &p : paths)
        array.push_back(p.toStdString());
    return QByteArray::fromStdString(array.dump());
}

// The paths are stored as given, so a caller may pass the tilde form, as SortRig does with
// ~/Downloads.
inline void setInboxes(const QStringList &paths)
{
    UserDefaults::standard().setValue(QStringLiteral("inboxPath"), jsonStringArray(paths));
}

struct FakeOperation : NotificationOperation {
    QStringList withdrawn;
    void withdraw(const QString &path) override { withdrawn << path; }
};

// Stands in for the flows built elsewhere (the single-file flow, the banner
// presentation, voice) with just enough behaviour to drive the intake: a
// single file takes the banner as awaitingChoice unless it must wait, and a
// dismissal hides the banner and advances the queue.
struct FakeFlow : ArrivalFlowLinks {
    // EngineRig sets this before it links the flow. The methods use it without a null check, so a
    // FakeFlow used alone needs it set first.
    NotificationEngine *engine = nullptr;
    QStringList calls;
    QStringList shown;
    bool microphone = false;
    // The operation made last; a further makeOperation replaces it here, so a test that needs an
    // earlier one must keep its own pointer.
    std::shared_ptr<FakeOperation> operation;

    void handleFileAppeared(const DetectedFile &file, bool skipBatchIntercept, bool knownStable, bool forceWaitMode,
                            SortRequestOrigin origin) override
    {
        // The flags print as 0 or 1, for example "appeared a.txt skip=0 stable=1 force=0 user=1".
        // The call is logged before the checks below, so files that are dropped or queued show up
        // too.
        calls << QStringLiteral("appeared %1 skip=%2 stable=%3 force=%4 user=%5")
                     .arg(file.filename)
                     .arg(skipBatchIntercept)
                     .arg(knownStable)
                     .arg(forceWaitMode)
                     .arg(origin == SortRequestOrigin::userRequest);
        // With skipBatchIntercept set, the file takes the banner at once, with no check for a
        // known file or a busy banner. Without it, a file also has to queue when the banner is
        // free but others are waiting, which keeps the order of arrival.
        if (!skipBatchIntercept) {
            if (engine->isKnown(file))
                return;
            if (engine->isBannerBusy() || !engine->queue().arrivalQueue().isEmpty()) {
                engine->enqueue({file}, std::nullopt, knownStable, origin);
                return;
            }
        }
        // The arrival begins before the state is shown, so the engine already holds the file when
        // the banner changes.
        testAccess(*engine).took(file, knownStable, origin);
        show(BannerState::awaitingChoice{file.filename, file.fileExtension, !knownStable});
    }
    void cancelInFlightSingleSort() override
    {
        calls << QStringLiteral("cancelInFlightSingleSort");
        engine->cancelWaitTimeout();
        // There may be no task, for instance while the file is still waiting for a choice, hence
        // the check.
        if (engine->tasks().processTask())
            engine->tasks().processTask()->cancel();
        engine->resolveArrivalChoice(NotificationEngine::ArrivalChoice::dismissed);
    }
    void startAllAtOnceBatchTask(const QList<DetectedFile> &files, GroupCapture capture, bool explicitRequest) override
    {
        // Indexed by the number of the GroupCapture value, so the order of the names has to follow
        // the enum.
        static const char *names[] = {"spoken", "typed", "none"};
        calls << QStringLiteral("batch %1 %2 explicit=%3").arg(files.size()).arg(names[int(capture)]).arg(explicitRequest);
        // The group is marked as dispatched first, so the banner never shows batchProcessing for a
        // group that still counts as waiting.
        testAccess(*engine).groupDispatched();
        show(BannerState::batchProcessing{int(files.size()), std::nullopt});
    }
    std::shared_ptr<NotificationOperation> makeOperation(const QList<QUrl> &, const QSet<QString> &) override
    {
        operation = std::make_shared<FakeOperation>();
        return operation;
    }
    void show(const NotificationState &state) override
    {
        shown << describe(state);
        testAccess(*engine).presented(state);
    }
    void dismiss() override
    {
        // The order matters: leaving() ends the old generation, the timeout and the open choice
        // are settled, and removed() clears group, tasks, banner and arrival. The queue is
        // advanced last, when nothing of the old banner is left to hold back the next file.
        calls << QStringLiteral("dismiss");
        testAccess(*engine).leaving();
        engine->cancelWaitTimeout();
        engine->resolveArrivalChoice(NotificationEngine::ArrivalChoice::dismissed);
        testAccess(*engine).removed();
        engine->advanceQueueIfIdle();
    }
    void copyDragChanged(bool active) override
    {
        calls << QStringLiteral("copyDragChanged %1").arg(active);
        testAccess(*engine).copyDrag(active);
    }
    void stashGroup(const QList<DetectedFile> &files) override { calls << QStringLiteral("stashGroup %1").arg(files.size()); }
    void cancelTypedTextSubmission() override { calls << QStringLiteral("cancelTypedTextSubmission"); }
    bool microphonePermissionGranted() override { return microphone; }
};

// Keeps only the latest rows and picking. The updates counter covers updateQueue calls;
// updateQueueBeyond leaves it alone.
struct FakeWindow : BannerWindowLink {
    QList<ArrivalQueueRow> rows;
    std::optional<QSet<QUuid>> picking;
    int updates = 0;
    int beyond = 0;
    void updateQueue(const QList<ArrivalQueueRow> &r, const std::optional<QSet<QUuid>> &p) override
    {
        rows = r;
        picking = p;
        ++updates;
    }
    void updateQueueBeyond(int waiting) override { beyond = waiting; }
};

struct FakeDragCopy : DragCopyLink {
    QStringList calls;
    // Full local paths whose loss the drag copy claims as its own. It starts empty, so by default
    // handlesSourceLoss answers false.
    QSet<QString> ownedLosses;
    void activate(const QList<DetectedFile> &files, const QSet<QString> &stable) override
    {
        calls << QStringLiteral("activate %1 stable=%2").arg(files.size()).arg(stable.size());
    }
    void markStable(const QUrl &url) override { calls << QStringLiteral("markStable ") + url.fileName(); }
    bool handlesSourceLoss(const QUrl &url) override { return ownedLosses.contains(url.toLocalFile()); }
    void retain(const QList<QUrl> &urls) override { calls << QStringLiteral("retain %1").arg(urls.size()); }
};

struct FakeSpeech : SpeechLink {
    int stops = 0;
    void stopListening() override { ++stops; }
};

// An engine wired to the fakes, over a temporary home with an inbox.
struct EngineRig {
    // The member order counts: inbox is built from home, and the engine is given the address of
    // clock, so both home and clock must be declared first and outlive the engine.
    TempHome home;
    QString inbox = home.home() + QStringLiteral("/Downloads");
    ManualClock clock;
    NotificationEngine engine;
    FakeFlow flow;
    FakeWindow window;
    FakeDragCopy dragCopy;
    FakeSpeech speech;

    // `realTime`: the engine and its watchers run on the system clock.
    explicit EngineRig(bool realTime = false) : engine(realTime ? nullptr : &clock)
    {
        QDir().mkpath(inbox);
        flow.engine = &engine;
        engine.setFlowLinks(&flow);
        engine.setWindow(&window);
        engine.setDragCopy(&dragCopy);
        engine.setSpeech(&speech);
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
    }

    // A real file in the inbox.
    DetectedFile file(const QString &name, const QByteArray &bytes = "content")
    {
        // The file is written first, so the DetectedFile describes something that exists on disk.
        writeFile(inbox + u'/' + name, bytes);
        return DetectedFile::at(inbox + u'/' + name, S_IFREG);
    }
    QList<DetectedFile> files(const QString &prefix, int count)
    {
        QList<DetectedFile> list;
        // Numbering starts at 1: prefix "a" with count 3 gives a1.txt, a2.txt and a3.txt, and a
        // count of 0 gives an empty list.
        for (int i = 1; i <= count; ++i)
            list << file(QStringLiteral("%1%2.txt").arg(prefix).arg(i));
        return list;
    }
    QStringList queueNames() const
    {
        QStringList names;
        for (const auto &e : engine.queue().arrivalQueue())
            names << e.file.filename;
        return names;
    }
};

} // namespace quimo::test
