/*
 * Runs the engine's own sort flows from start to finish over a temporary home, with a real store
 * and real file moves. SortRig builds the engine, links RecordingBanner and ScriptedDragCopy to
 * it, and gives it ScriptedAgent's call in place of a sort agent. When a sort starts, the agent
 * asks the request's gate, carries out its scripted moves through DurableMove and returns a result
 * or an error. The flows turn that into banner states, which a test awaits with settleOn, and into
 * history, which it reads with rows().
 */
#pragma once

#include "EngineTestAccess.h"
#include "EngineFixture.h"

#include "../files/FilesFixture.h"

#include "agent/AgentServices.h"
#include "agent/DurableMove.h"
#include "arrival/ArrivalOperation.h"
#include "arrival/EngineFlowLinks.h"
#include "files/StoreFileServices.h"
#include "model/ContainerFactory.h"
#include "model/HistoryEntry.h"
#include "model/ModelContext.h"
#include "store/ChatMoveJournal.h"
#include "store/DataStoreFileServices.h"
#include "store/DataStore.h"

namespace quimo::test {

// The banner as a recorded sequence of states, over the engine's own flows.
struct RecordingBanner : EngineFlowLinks {
    using EngineFlowLinks::EngineFlowLinks;
    QStringList states;
    QStringList calls;
    bool microphone = false;

    // Gives more detail than describe for the states a sort passes through and leaves the rest to
    // it.
    static QString text(const NotificationState &state)
    {
        return std::visit(
            [](const auto &s) -> QString {
                using S = std::decay_t<decltype(s)>;
                // With the status "Copying", a.txt reads "processing a.txt: Copying"; without a
                // status it stops after the name. A test that waits for the prefix "processing
                // a.txt" matches both.
                if constexpr (std::is_same_v<S, BannerState::processing>)
                    return QStringLiteral("processing ") + s.filename + (s.status ? QStringLiteral(": ") + *s.status : QString());
                else if constexpr (std::is_same_v<S, BannerState::done>)
                    return QStringLiteral("done %1 (%2) in %3").arg(s.filename, s.fileExtension, s.destination);
                else if constexpr (std::is_same_v<S, BannerState::error>)
                    return QStringLiteral("error %1: %2").arg(s.filename, s.message);
                else if constexpr (std::is_same_v<S, BannerState::batchProcessing>)
                    return QStringLiteral("batchProcessing %1").arg(s.fileCount) + (s.status ? QStringLiteral(": ") + *s.status : QString());
                else if constexpr (std::is_same_v<S, BannerState::batchDone>)
                    return QStringLiteral("batchDone %1").arg(s.fileCount);
                else
                    return describe(s);
            },
            state);
    }
    void show(const NotificationState &state) override
    {
        // Recorded before the engine is told, so if that leads to another show, the two stay in
        // order.
        states << text(state);
        testAccess(m_engine).presented(state);
    }
    void dismiss() override
    {
        calls << QStringLiteral("dismiss");
        // An entry of its own, so last() stops matching the previous state once the banner has
        // gone.
        states << QStringLiteral("(dismissed)");
        testAccess(m_engine).leaving();
        m_engine.cancelWaitTimeout();
        m_engine.resolveArrivalChoice(NotificationEngine::ArrivalChoice::dismissed);
        // The tasks are unbound before removed() cancels them, and the queue moves on only after
        // both, when the next file can take the banner.
        testAccess(m_engine).unbound();
        testAccess(m_engine).removed();
        m_engine.advanceQueueIfIdle();
    }
    // Only logs the request, for example "autoDismiss 4" or "autoDismiss 4 unscaled". No timer
    // runs, so the banner keeps its last state until something else dismisses it.
    void scheduleAutoDismiss(double seconds, bool scaled) override
    {
        calls << QStringLiteral("autoDismiss %1%2").arg(seconds).arg(scaled ? "" : " unscaled");
    }
    void stash() override { calls << QStringLiteral("stash"); }
    // Left empty, so a drag changes neither the log nor the engine's flag; FakeFlow does both.
    void copyDragChanged(bool) override {}
    void stashGroup(const QList<DetectedFile> &files) override { calls << QStringLiteral("stashGroup %1").arg(files.size()); }
    bool microphonePermissionGranted() override { return microphone; }
    QString last() const { return states.isEmpty() ? QString() : states.last(); }
};

// The drag copies a sort waits for, as the test sets them.
struct ScriptedDragCopy : FakeDragCopy {
    // Given back whatever URLs are asked about.
    SortCopyMembership membership;
    // The answer to the wait before a sort. It comes at once, without regard to the timeout.
    bool finishes = true;
    SortCopyMembership sortCopyMembership(const QList<QUrl> &) override { return membership; }
    QCoro::Task<bool> finishOptionalCopyBeforeSort(QList<QUrl>, QSet<QUuid>, std::chrono::milliseconds) override
    {
        co_return finishes;
    }
};

// Lets DurableMove run with no account signed in.
class NoAccount : public agent::AccountSource
{
public:
    std::optional<QString> accountID() const override { return std::nullopt; }
};

// Stands in for the sort agent: asks the gate, then really moves the files
// in the temporary home through the agents' durable move (so the journal
// and the history are real), and answers as the agent would.
struct ScriptedAgent {
    struct Move {
        QString source;
        QString destination; // a folder to move into, or the full new path
    };
    QList<Move> moves;
    bool movesAreRenames = false;  // report the moves as renames in place
    QStringList makeFolders;       // created (and reported) before the moves
    QStringList claimedFolders;    // reported as created, never made
    std::optional<ProxyError> failAfterMoves; // fail once the moves are done
    QString reply = QStringLiteral("Filed it.");
    QString voice = QStringLiteral("Filed it.");
    std::function<void(int)> afterMove; // called after each move with its index
    std::function<void()> beforeMoves;

    // Has to be set before the first move, since DurableMove works on it; SortRig fills it with
    // the container that its DataStore also uses.
    std::shared_ptr<agent::ProjectToolContainer> slot;
    QList<agent::SortRunRequest> requests;
    // One entry per run: the gate's answer, or true when the request has no gate.
    QList<bool> joins;
    // The raw JSON output of each refused move.
    QStringList refusals;
    // Adds up over runs, so a test that measures a single sort must reset it or take a difference.
    qint64 elapsedNs = 0; // time spent inside the agent, moves included

    agent::SortAgentCall call()
    {
        // The lambda keeps a pointer to this object, so the agent must stay at its address while
        // the engine can call it. It is not a coroutine itself: it passes the pointer on to a
        // static one, whose frame holds its own copies of the arguments and does not depend on the
        // lambda staying alive.
        return [this](agent::SortRunRequest request, agent::SortOperationContext *operation, CancellationToken cancel) {
            return timed(this, std::move(request), operation, cancel);
        };
    }

    static QCoro::Task<agent::SortRunOutcome> timed(ScriptedAgent *self, agent::SortRunRequest request,
                                                    agent::SortOperationContext *operation, CancellationToken cancel)
    {
        QElapsedTimer timer;
        timer.start();
        auto inner = run(self, std::move(request), operation, cancel);
        agent::SortRunOutcome outcome = co_await inner;
        // Errors are returned as values, so failed and cancelled runs are counted too.
        self->elapsedNs += timer.nsecsElapsed();
        co_return outcome;
    }

    static QCoro::Task<agent::SortRunOutcome> run(ScriptedAgent *self, agent::SortRunRequest request,
                                                  agent::SortOperationContext *operation, CancellationToken cancel)
    {
        self->requests << request;
        if (operation)
            operation->report(QStringLiteral("Looking through your folders"), QStringLiteral("list_folder"));
        bool proceed = true;
        // The gate is asked before any folder or file is touched, so a refusal leaves the disk as
        // it was.
        if (request.beforeSortMutation) {
            auto join = request.beforeSortMutation();
            proceed = co_await join;
        }
        self->joins << proceed;
        // Called even when the gate refused, and ahead of the cancellation check, so a test can
        // cancel here and see the sort stop with nothing moved.
        if (self->beforeMoves)
            self->beforeMoves();
        ToolChatResult result;
        // Stopping at this point gives an ordinary result without move IDs, not an error, and
        // failAfterMoves plays no part.
        if (!proceed || cancel.isCancelled()) {
            result.structured.voice = QStringLiteral("The sort stopped before any files moved.");
            co_return result;
        }
        for (const QString &folder : self->makeFolders)
            QDir().mkpath(folder);
        std::vector<ChatFileMove> receipts;
        QList<RefusedMove> refused;
        const auto members = agent::DurableMove::membersOf(request.activeSortPaths);
        for (int i = 0; i < self->moves.size(); ++i) {
            // Checked before each move. If afterMove cancels at index 0 of three moves, the loop
            // stops at index 1 and the error below carries the one receipt.
            if (cancel.isCancelled())
                break;
            agent::DurableMoveRequest move;
            move.input = json{{"source", self->moves[i].source.toStdString()}, {"destination", self->moves[i].destination.toStdString()}};
            move.projects = request.projects;
            move.expectedEpoch = request.originatingSortEpoch;
            move.members = members;
            move.earlierMoves = request.priorBackups; // as the sort agent passes them
            // The worker gets its own copies of slot, move and token, so it does not read the
            // script while the test may be changing it.
            auto slot = self->slot;
            auto moving = runOnWorker([slot, move, cancel] {
                return agent::DurableMove(slot, std::make_shared<NoAccount>()).execute(move, cancel);
            });
            const agent::DurableMoveResult done = co_await moving;
            // No receipt means the move was refused. The loop goes on with the next one, so a
            // single refusal does not fail the sort.
            if (!done.receipt) {
                self->refusals << done.output;
                // As the sort agent keeps it: the text of the refusal.
                refused << RefusedMove{QString::fromStdString(json::parse(done.output.toStdString()).value("error", std::string())),
                                       self->moves[i].destination};
                continue;
            }
            // The operation learns of the move before afterMove runs, so a test that acts in that
            // callback finds the move already reported.
            if (operation)
                operation->moved(done.receipt->source, done.receipt->destination, done.receipt->device, done.receipt->inode);
            receipts.push_back(*done.receipt);
            // The index is the position in moves. Refused moves skip the callback, so the indexes
            // a test sees can have gaps.
            if (self->afterMove)
                self->afterMove(i);
        }
        std::vector<QUuid> ids;
        QList<MovedFile> moved;
        QList<RenamedFile> renamed;
        for (const ChatFileMove &receipt : receipts) {
            ids.push_back(receipt.id);
            // The name comes from the receipt, because the scripted destination may be just a
            // folder. A move from Downloads/a.txt to Documents/b.txt is reported as b.txt, coming
            // from the folder Downloads.
            const QString name = QFileInfo(receipt.destination).fileName();
            if (self->movesAreRenames)
                renamed << RenamedFile{QFileInfo(receipt.source).fileName(), name, std::nullopt};
            else
                moved << MovedFile{name, QFileInfo(receipt.source).path(), receipt.destination, std::nullopt, receipt.id};
        }
        // Cancellation wins over failAfterMoves, and it counts even when it arrives after the last
        // move. The error carries the receipts, IDs and folders so far, since those changes are
        // already on disk.
        if (cancel.isCancelled() || self->failAfterMoves) {
            agent::SortRunError error;
            error.error = cancel.isCancelled() ? ProxyError::cancelled() : *self->failAfterMoves;
            error.receipts = receipts;
            error.executedMoveIDs = ids;
            error.createdFolders = self->makeFolders;
            co_return std::unexpected(error);
        }
        result.reply = self->reply;
        result.structured.voice = self->voice;
        // The optional lists are filled only when they have entries, so an absent list means that
        // nothing of the kind happened.
        if (!moved.isEmpty())
            result.structured.moved = moved;
        if (!renamed.isEmpty())
            result.structured.renamed = renamed;
        QList<CreatedItem> created;
        // Claimed folders are listed just like the ones really made, which lets a test see how the
        // flow treats a folder that is not there.
        for (const QString &folder : self->makeFolders + self->claimedFolders)
            created << CreatedItem{folder, QStringLiteral("folder")};
        if (!created.isEmpty())
            result.structured.created = created;
        result.executedMoveIDs = ids;
        result.refusedMoves = refused;
        // False when every move was refused, even though the run itself succeeded.
        result.movesRecorded = !ids.empty();
        co_return result;
    }
};

// An engine over a temporary home with a real store, the engine's own sort
// flows, a recorded banner and a scripted agent.
struct SortRig {
    // The member order carries the setup: h is built from home, inbox from h, the engine takes the
    // address of clock, and the banner a reference to the engine.
    TempHome home;
    QString h = home.home();
    QString inbox = h + QStringLiteral("/Downloads");
    ManualClock clock;
    NotificationEngine engine{&clock};
    RecordingBanner banner{engine};
    ScriptedDragCopy dragCopy;
    FakeSpeech speech;
    FakeWindow window;
    std::shared_ptr<ModelContainer> container;
    ScriptedAgent agent;
    std::vector<std::unique_ptr<ModelContext>> readers;

    explicit SortRig(const QString &mode)
    {
        QDir().mkpath(inbox);
        mkdirs(h + QStringLiteral("/Documents/Invoices"));
        setInboxes({QStringLiteral("~/Downloads")});
        approve({QStringLiteral("~/Documents"), QStringLiteral("~/Downloads")});
        UserDefaults::standard().setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
        UserDefaults::standard().setValue(QStringLiteral("quimo.arrival.mode"), mode);
        StoreFileServices::install();
        // Holds for the whole process and not just this rig, so the destructor switches it back.
        ChatMoveJournalCore::setRecoversOwnMovesForTesting(true);
        container = ContainerFactory::makeContainer(home.path() + QStringLiteral("/test.store"));
        // Agent and DataStore share one container, so what the durable moves record can be read by
        // the engine and by rows().
        agent.slot = std::make_shared<agent::ProjectToolContainer>(container);
        engine.setFlowLinks(&banner);
        engine.setWindow(&window);
        engine.setDragCopy(&dragCopy);
        engine.setSpeech(&speech);
        testAccess(engine).setDataStore(std::make_shared<DataStore>(container));
        engine.setSortAgent(agent.call());
    }
    // The file and journal services are process-wide too. They are cleared here so that a later
    // test does not reach into this rig's store.
    ~SortRig()
    {
        testAccess(engine).setDataStore(nullptr);
        ChatMoveJournalCore::setRecoversOwnMovesForTesting(false);
        DataStoreFileServices::install(nullptr);
        ChatMoveJournalServices::install(nullptr);
    }

    QString H(const QString &relative) const { return h + u'/' + relative; }
    DetectedFile file(const QString &name, const QByteArray &bytes = "content")
    {
        touch(inbox + u'/' + name, bytes);
        return DetectedFile::at(inbox + u'/' + name, S_IFREG);
    }
    std::vector<HistoryEntry> rows()
    {
        // Each call reads through a new context, so rows written since the last call are seen. The
        // contexts are kept until the rig goes.
        readers.push_back(*ModelContext::create(*container));
        // A failed fetch comes back as an empty list, the same as a history without entries.
        return readers.back()->fetch<HistoryEntry>(FetchDescriptor()).value_or(std::vector<HistoryEntry>());
    }
    // Runs the event loop until the banner shows a result (or the flow ended).
    bool settleOn(const QString &prefix)
    {
        // Looks only at the newest state, so one that is quickly replaced can be missed; search
        // states for those.
        return waitUntil([&] { return banner.last().startsWith(prefix); });
    }
    bool flowEnded()
    {
        // Also true when no task has been started yet, so call it only after the sort is under
        // way.
        return waitUntil([&] { return !engine.tasks().processTask() || engine.tasks().processTask()->isCancelled() || isResult(); });
    }
    bool isResult() const
    {
        return isState<BannerState::done>(engine.banner().currentState()) || isState<BannerState::error>(engine.banner().currentState())
            || isState<BannerState::batchDone>(engine.banner().currentState());
    }
};

inline bool exists(const QString &path)
{
    // Follows symbolic links: a link whose target is gone counts as missing.
    return QFileInfo::exists(path);
}

} // namespace quimo::test
