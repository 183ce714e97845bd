// The per-arrival sort flow end to end: a real temporary home and store, the
// engine's own flows, a scripted agent that really moves files through the
// durable move, and the banner recorded as a sequence of states.

#include "EngineTestAccess.h"
#include "SortFlowFixture.h"

#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>

#include "support/BrowserHistoryFixtures.h"
#include "support/HandWrittenPdf.h"
#include "support/LogCapture.h"
#include "support/ScopedMounts.h"
#include "../agent/SortRunBed.h"

#include "arrival/EngineHotkey.h"
#include "content/ExtractorClient.h"
#include "core/AppPaths.h"
#include "files/AccessSettings.h"
#include "files/ContentAccessEpoch.h"
#include "files/VaultManager.h"
#include "model/RuleType.h"

using namespace quimo;
using namespace quimo::test;
using test::Db;

namespace {

// Flattens a history row into one comparable line, such as "move report.pdf typed/high quote=Filed
// it. project=-". The action, quote and project are optional: an absent action prints as "?", an
// absent quote or project as "-". The action is read only once it is known to be set. The tables
// below spell their expected rows in exactly this form, so changing the layout means changing them
// all.
QString rowText(const HistoryEntry &row)
{
    const QString action = row.action() ? rawValue(*row.action()) : QStringLiteral("?");
    return QStringLiteral("%1 %2 %3/%4 quote=%5 project=%6")
        .arg(action, row.filename(), rawValue(row.trigger()), rawValue(row.confidence()), row.voiceQuote().value_or(QStringLiteral("-")),
             row.projectName().value_or(QStringLiteral("-")));
}

// Turns the rows into text in a fixed order, so that a test doesn't depend on the order in which
// the store returns them. Expected lists must therefore be written sorted as well: "makeFolder
// Taxes ..." stands before "move return.pdf ..." because "a" sorts before "o".
QStringList rowTexts(const std::vector<HistoryEntry> &rows)
{
    QStringList texts;
    for (const HistoryEntry &row : rows)
        texts << rowText(row);
    texts.sort();
    return texts;
}

// Waits until the flow's current wait is one of these.
bool waitsForChoice(NotificationEngine &engine) { return engine.choice().waiting(); }
// Polled before submitTypedText is called, so that the text arrives when the flow is already
// waiting for it.
bool waitsForText(NotificationEngine &engine) { return engine.input().waitsForText(); }
// A waiter is set while the flow holds back for the file to stop changing. The tests answer this
// wait with handleFileStable, and poll for it first so that the call doesn't come before the flow
// got there.
bool waitsToSettle(NotificationEngine &engine) { return engine.arrival().stabilityWaiter().has_value(); }

// The real sort agent in the rig's engine, moving through the durable move
// over the rig's store.
struct RealSortAgent {
    // Declared before the agent, whose services hold its address. Members are destroyed in reverse
    // order, so the agent goes first and never points at a mover that is gone.
    agent::DurableMove mover;
    std::unique_ptr<const agent::SortAgent> sortAgent;

    // The mover takes the rig's container slot rather than one container. A test that sets another
    // container in that slot later, as the one with the store on its own disk does, thereby
    // changes where this mover records its moves.
    explicit RealSortAgent(SortRig &rig) : mover(rig.agent.slot, std::make_shared<NoAccount>())
    {
        agent::SortAgentServices services;
        services.mover = &mover;
        sortAgent = std::make_unique<const agent::SortAgent>(services);
        // From here on the engine asks this agent and not the rig's scripted one, so the lists in
        // rig.agent no longer decide what moves; the scripted service answers do. The engine keeps
        // the call, so the tests let the flow settle or end before this object goes out of scope.
        rig.engine.setSortAgent(sortAgent->call());
    }
};

// Sorts `first` alone, or with `second` as a group, until the banner shows
// an error.
bool sortsToAnError(SortRig &rig, const DetectedFile &first, const DetectedFile &second, bool group)
{
    if (group)
        rig.engine.activateGroup({first, second}, {first.path(), second.path()}, false, {});
    else
        rig.engine.handleFileAppeared(first, true, true, false, SortRequestOrigin::backgroundArrival);
    return rig.settleOn(QStringLiteral("error"));
}

} // namespace

// Qt Test runs the private slots in turn; a slot with a partner of the same name ending in _data
// runs once for each row of that table. Apart from m_ownMounts no state is kept on the object: a
// test builds its own rig, home and service, so rows and tests don't rely on one another's order.
class TestArrivalSort : public QObject
{
    Q_OBJECT
    bool m_ownMounts = false;

private slots:
    // Qt Test calls this slot once, before the other tests. The result is kept because mounting
    // may be refused where the tests run: tests that need a file system of their own check it and
    // skip instead of failing.
    void initTestCase() { m_ownMounts = enterOwnMountNamespace(); }

    // One file through every arrival mode: its final place, its history
    // rows and the banner's states.
    void arrivalModes_data()
    {
        // The steps are a small script which arrivalModes() carries out in order: "settle",
        // "choose ...", "type ..." and "time out". The states are the banner's full expected
        // sequence, not a selection, so a state shown twice or left out fails the row.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<bool>("sorted");
        QTest::addColumn<QStringList>("rows");

        // The two states that end every sorted row. They write the home folder as "~" because the
        // test replaces the temporary home's path, which differs from run to run, before it
        // compares.
        const QString done = QStringLiteral("done report.pdf (pdf) in ~/Documents/Invoices");
        const QString looking = QStringLiteral("processing report.pdf: Looking through your folders");
        // In this mode the question is on the banner while the file still downloads, and settling
        // only removes the word "downloading" from it. Nothing is processed before the choice. A
        // sort without an instruction is recorded as auto with medium confidence.
        QTest::newRow("wait, Auto") << "wait" << QStringList{"settle", "choose auto"}
                                    << QStringList{"awaitingChoice report.pdf downloading", "awaitingChoice report.pdf",
                                                   "processing report.pdf", looking, done}
                                    << true << QStringList{"move report.pdf auto/medium quote=Filed it. project=-"};
        // The file has settled before the text is asked for, so neither "downloading" on the
        // listening state nor a "Downloading…" state appears, unlike in the "type" row below. The
        // instruction raises the recorded confidence from medium to high.
        QTest::newRow("wait, Type") << "wait" << QStringList{"settle", "choose type", "type invoices please"}
                                    << QStringList{"awaitingChoice report.pdf downloading", "awaitingChoice report.pdf",
                                                   "listening report.pdf", "processing report.pdf", looking, done}
                                    << true << QStringList{"move report.pdf typed/high quote=Filed it. project=-"};
        // When nobody answers, the banner is dismissed, the file stays in the inbox and no request
        // is made, so no row is expected.
        QTest::newRow("wait, no answer") << "wait" << QStringList{"settle", "time out"}
                                         << QStringList{"awaitingChoice report.pdf downloading", "awaitingChoice report.pdf",
                                                        "(dismissed)"}
                                         << false << QStringList{};
        // No state follows the stash choice: it shows in the banner's recorded calls, where the
        // test looks for it. As far as the sort goes the file is untouched, so it is still at its
        // old path and history stays empty.
        QTest::newRow("wait, Stash") << "wait" << QStringList{"settle", "choose stash"}
                                     << QStringList{"awaitingChoice report.pdf downloading", "awaitingChoice report.pdf"}
                                     << false << QStringList{};
        // The "Downloading…" state is recorded twice in a row here, and both entries belong to the
        // expected sequence. The bare "processing" state follows once the file is stable.
        QTest::newRow("skip") << "skip" << QStringList{"settle"}
                              << QStringList{"processing report.pdf: Downloading…", "processing report.pdf: Downloading…",
                                             "processing report.pdf", looking, done}
                              << true << QStringList{"move report.pdf auto/medium quote=Filed it. project=-"};
        // The text is given before the file settles, so the flow holds the instruction, shows
        // "Downloading…" and sorts only after handleFileStable. The order of the two steps in this
        // row is what makes that path run.
        QTest::newRow("type") << "type" << QStringList{"type invoices please", "settle"}
                              << QStringList{"listening report.pdf downloading", "processing report.pdf: Downloading…",
                                             "processing report.pdf", looking, done}
                              << true << QStringList{"move report.pdf typed/high quote=Filed it. project=-"};
        // Without an input device the speaking mode takes a typed instruction.
        QTest::newRow("speak, no microphone")
            << "speak" << QStringList{"type invoices please", "settle"}
            << QStringList{"listening report.pdf downloading", "processing report.pdf: Downloading…", "processing report.pdf",
                           looking, done}
            << true << QStringList{"move report.pdf typed/high quote=Filed it. project=-"};
    }
    // Plays the row's steps against the engine and checks the outcome from all sides: banner
    // states, file places, history rows and, when sorted, the request the agent got. Each step
    // first waits until the flow is ready for it, since the flow runs as coroutines between the
    // test's calls.
    void arrivalModes()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, states);
        QFETCH(bool, sorted);
        QFETCH(QStringList, rows);

        SortRig rig(mode);
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"), "pdf bytes");
        // The destination is a folder, and the file keeps its name in it: it is later looked for
        // at Documents/Invoices/report.pdf. The move is scripted even for the rows that don't
        // sort, so a sort started by mistake would show as a moved file.
        rig.agent.moves = {{file.path(), rig.H("Documents/Invoices")}};
        // The first two flags are false, so the flow treats the file as not yet settled and waits
        // for the "settle" step. Tests that pass true there go on without it.
        rig.engine.handleFileAppeared(file, false, false, false, SortRequestOrigin::backgroundArrival);
        for (const QString &step : steps) {
            if (step == QLatin1String("settle")) {
                // Which wait is up depends on the mode. In "wait" mode the choice is open while
                // the file downloads; in the others the flow is already waiting for stability.
                // Either one means the flow is ready to hear that the file is stable.
                QVERIFY(waitUntil([&] { return waitsForChoice(rig.engine) || waitsToSettle(rig.engine); }));
                rig.engine.handleFileStable(file);
            } else if (step == QLatin1String("choose auto")) {
                rig.engine.resolveArrivalChoice(NotificationEngine::ArrivalChoice::autoSort);
            } else if (step == QLatin1String("choose stash")) {
                rig.engine.resolveArrivalChoice(NotificationEngine::ArrivalChoice::stash);
                // The choice doesn't complete the stash at once, so the test waits for the
                // banner's call before it goes on to check the states and the file.
                QVERIFY(waitUntil([&] { return rig.banner.calls.contains(QStringLiteral("stash")); }));
            } else if (step == QLatin1String("choose type")) {
                QVERIFY(waitsForChoice(rig.engine));
                rig.engine.resolveArrivalChoice(NotificationEngine::ArrivalChoice::type);
            } else if (step.startsWith(QLatin1String("type "))) {
                QVERIFY(waitUntil([&] { return waitsForText(rig.engine); }));
                // Cuts the five characters of "type " off the step: "type invoices please" submits
                // "invoices please". A "choose type" step was caught by the branch before and
                // never reaches this one.
                rig.engine.submitTypedText(step.mid(5));
            } else if (step == QLatin1String("time out")) {
                // The clock is the test's own and moves only when told. The flow must be asleep on
                // it before it is moved: a sleeper that arrives after the advance would count from
                // the new time and never wake.
                QVERIFY(waitUntil([&] { return rig.clock.pendingSleepers() > 0; }));
                rig.clock.advance(NotificationEngine::kWaitTimeout);
            }
        }
        // Waits only for enough states, then lets another 50 ms pass so that a surplus state has
        // time to appear. Without that pause, a flow that shows one state too many could pass the
        // comparison below.
        QVERIFY2(waitUntil([&] { return rig.banner.states.size() >= states.size(); }), qPrintable(rig.banner.states.join(" | ")));
        QTest::qWait(50);
        QStringList shown = rig.banner.states;
        // Works on a copy, with the temporary home written as "~", so the recorded states
        // themselves stay as the banner showed them.
        for (QString &s : shown)
            s.replace(rig.h, QStringLiteral("~"));
        QCOMPARE(shown, states);
        QCOMPARE(exists(rig.H("Documents/Invoices/report.pdf")), sorted);
        QCOMPARE(exists(file.path()), !sorted);
        // Polled rather than compared once, as the rows need not be in the store at the moment the
        // banner shows its last state.
        QTRY_COMPARE(rowTexts(rig.rows()), rows);
        if (sorted) {
            QCOMPARE(rig.banner.calls.last(), QStringLiteral("autoDismiss 6"));
            QCOMPARE(rig.agent.requests.size(), 1);
            // Tells from the steps whether an instruction was typed. Joined with spaces, "settle
            // choose type type invoices please" contains "type ", while "settle choose auto"
            // doesn't. This one value then decides the expected opening of the message, the
            // content preparation and the transcript.
            const bool typed = steps.join(u' ').contains(QLatin1String("type "));
            const agent::SortRunRequest &request = rig.agent.requests.first();
            QCOMPARE(request.message.startsWith(QLatin1String("The user said: \"invoices please\"\n")), typed);
            QVERIFY(request.message.contains(QLatin1String("New file just downloaded: \"report.pdf\"\nCurrent location: ~/Downloads/report.pdf\nExtension: .pdf")));
            QVERIFY(request.message.endsWith(QStringLiteral("\nSort it into the best matching folder. Commit — undo is cheap.")));
            QCOMPARE(request.activeSortPaths, QStringList{file.path()});
            QCOMPARE(request.prepareActiveFileContent, typed);
            QVERIFY(!request.sortInputWasSpoken);
            // The transcript is kept for a typed instruction too, despite its name; without an
            // instruction it stays unset instead of becoming an empty string.
            QCOMPARE(rig.engine.arrival().lastVoiceTranscript(), typed ? std::optional<QString>(QStringLiteral("invoices please")) : std::nullopt);
        } else {
            QVERIFY(rig.agent.requests.isEmpty());
        }
    }

    // A spoken instruction goes through the voice link's clean-up (a typed
    // one never does) and is sent as spoken.
    void spokenInstructionIsCleaned()
    {
        // Takes the place of the voice service. It is declared before the rig, so it is destroyed
        // after the rig's engine, which is given its address.
        struct Voice : ArrivalVoiceLink {
            QStringList cleaned;
            // Gives the spoken words only if the engine says that it is still listening, and an
            // empty text otherwise, so a flow that stopped listening too early fails the checks
            // below. The folder context it returns carries the epoch 7 and one folder name, both
            // of which must turn up again in clean().
            QCoro::Task<CapturedInstruction> captureSpoken(CaptureMode, std::function<bool()> listening, CancellationToken) override
            {
                co_return CapturedInstruction{listening() ? QStringLiteral("uh invoices please") : QString(), false,
                                              VoiceFolderContext{7, {QStringLiteral("Invoices")}}};
            }
            QCoro::Task<std::optional<QString>> clean(QString raw, QStringList folders, QStringList, std::optional<quint64> epoch) override
            {
                // Records what the flow passed on, in one line. An absent epoch would be written
                // as 0, so the expected "uh invoices please | Invoices | 7" shows that the context
                // from the capture reached the clean-up.
                cleaned << QStringLiteral("%1 | %2 | %3").arg(raw, folders.join(u','), QString::number(epoch.value_or(0)));
                co_return QStringLiteral("invoices please");
            }
        } voice;
        SortRig rig(QStringLiteral("speak"));
        // With a microphone, "speak" mode really listens. Without one it falls back to typed text,
        // which the last row of arrivalModes covers.
        rig.banner.microphone = true;
        rig.engine.setVoice(&voice);
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        rig.agent.moves = {{file.path(), rig.H("Documents/Invoices")}};
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::backgroundArrival);
        QVERIFY2(rig.settleOn(QStringLiteral("done")), qPrintable(rig.banner.states.join(" | ")));
        QCOMPARE(rig.banner.states.first(), QStringLiteral("listening report.pdf"));
        // The list must hold exactly one entry: the words are cleaned once. What the request
        // quotes is the cleaned text, without the "uh".
        QCOMPARE(voice.cleaned, QStringList{"uh invoices please | Invoices | 7"});
        QCOMPARE(rig.engine.arrival().lastVoiceTranscript(), std::optional<QString>(QStringLiteral("invoices please")));
        const agent::SortRunRequest &request = rig.agent.requests.first();
        QVERIFY(request.message.startsWith(QStringLiteral("The user said: \"invoices please\"\n")));
        // This is what sets the request apart from a typed one, which opens with the same "The
        // user said" line but leaves this flag false. History makes the same distinction: voice
        // here, typed there, both with high confidence.
        QVERIFY(request.sortInputWasSpoken);
        QVERIFY(request.prepareActiveFileContent);
        QTRY_COMPARE(rowTexts(rig.rows()), QStringList{"move report.pdf voice/high quote=Filed it. project=-"});
    }

    // A background arrival sorted without an instruction never lets the sort
    // read the file's contents; a request of the user's, or an instruction,
    // follows the content-reading setting.
    void contentReading_data()
    {
        // Each row pairs a mode with the origin of the request and says whether contents may be
        // read. The first two rows differ only in the origin, the first and the last only in the
        // instruction, so a failure points at one of the two conditions.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("userRequest");
        QTest::addColumn<bool>("reads");
        QTest::newRow("skip, background arrival") << "skip" << false << false;
        QTest::newRow("skip, dropped by the user") << "skip" << true << true;
        QTest::newRow("typed instruction, background arrival") << "type" << false << true;
    }
    void contentReading()
    {
        QFETCH(QString, mode);
        QFETCH(bool, userRequest);
        QFETCH(bool, reads);
        SortRig rig(mode);
        // The setting is switched on for all rows. Where contents are still withheld, that comes
        // from the kind of arrival and not from the setting.
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        rig.engine.handleFileAppeared(file, true, true, false,
                                      userRequest ? SortRequestOrigin::userRequest : SortRequestOrigin::backgroundArrival);
        if (mode == QLatin1String("type")) {
            QVERIFY(waitUntil([&] { return waitsForText(rig.engine); }));
            rig.engine.submitTypedText(QStringLiteral("taxes"));
        }
        // The snapshot is read from the request itself, since that is what the agent acts on. The
        // check on the engine's result has to wait until the flow has ended.
        QVERIFY(waitUntil([&] { return !rig.agent.requests.isEmpty(); }));
        QCOMPARE(rig.agent.requests.first().snapshot.contentAccessEnabled, reads);
        // The tools then say why, not that the setting is off.
        QCOMPARE(rig.agent.requests.first().snapshot.withheldForUnaskedSort, !reads);
        QVERIFY(rig.flowEnded());
        // The result keeps the same snapshot that went with the request. A retry is judged by it
        // later, so the two must not disagree about what was allowed.
        QCOMPARE(rig.engine.result().sort().snapshot->contentAccessEnabled, reads);
    }

    // A group is sorted with one request; a group whose files were only
    // renamed changed them too, and its history is kept.
    void groupSortsWithOneRequest_data()
    {
        // The second row guards against counting only moves between folders as work: with renames
        // alone the group must still end as done and keep its five rows.
        QTest::addColumn<bool>("renamesOnly");
        QTest::newRow("moved into a folder") << false;
        QTest::newRow("renamed in place") << true;
    }
    void groupSortsWithOneRequest()
    {
        QFETCH(bool, renamesOnly);
        SortRig rig(QStringLiteral("skip"));
        QList<DetectedFile> files;
        QSet<QString> stable;
        // Scripts one move per file. For the rename the destination is a full new path in the same
        // inbox, such as "Receipt 3.pdf" for scan3.pdf; for the other row it is just the folder,
        // where the file keeps its name.
        for (int i = 1; i <= 5; ++i) {
            files << rig.file(QStringLiteral("scan%1.pdf").arg(i));
            stable << files.last().path();
            rig.agent.moves << ScriptedAgent::Move{files.last().path(), renamesOnly ? rig.inbox + QStringLiteral("/Receipt %1.pdf").arg(i)
                                                                                    : rig.H("Documents/Invoices")};
        }
        rig.agent.movesAreRenames = renamesOnly;
        // All five paths are in the stable set, so the group passes its settling step without the
        // test's clock being moved, although the banner still shows that step.
        rig.engine.activateGroup(files, stable, false, {});
        QVERIFY2(rig.settleOn(QStringLiteral("batchDone")), qPrintable(rig.banner.states.join(" | ")));
        // The count stays 5 from the first state to the last, as no member drops out.
        // groupGateGivesUpAfterAMinute shows the other case, where it shrinks to those that
        // settled.
        QCOMPARE(rig.banner.states,
                 (QStringList{"batchProcessing 5", "batchProcessing 5: Letting files settle…", "batchProcessing 5: Sorting…",
                              "batchProcessing 5: Looking through your folders", "batchDone 5"}));
        QCOMPARE(rig.banner.calls.last(), QStringLiteral("autoDismiss 6 unscaled"));
        // One request carries all five paths. A flow that sorted the members one by one would make
        // five requests and fail here, even if every file landed in the right place.
        QCOMPARE(rig.agent.requests.size(), 1);
        const agent::SortRunRequest &request = rig.agent.requests.first();
        QCOMPARE(request.activeSortPaths.size(), 5);
        QVERIFY(request.message.startsWith(QLatin1String("5 files arrived together and the user GROUPED them")));
        // Members are numbered from 1 in the order they were handed over, with the home folder
        // written as "~" and the extension in brackets. The fifth line is checked because it also
        // shows that the list isn't cut short.
        QVERIFY(request.message.contains(QLatin1String("5. \"scan5.pdf\" at ~/Downloads/scan5.pdf (.pdf)")));
        QVERIFY(request.message.contains(QLatin1String("Use the active sort terminal protocol; account for every member.")));
        for (int i = 1; i <= 5; ++i)
            QVERIFY(exists(renamesOnly ? rig.inbox + QStringLiteral("/Receipt %1.pdf").arg(i)
                                       : rig.H(QStringLiteral("Documents/Invoices/scan%1.pdf").arg(i))));
        // Waits for all five rows before looping over them. A loop over too few rows would pass
        // without having checked the others.
        QTRY_COMPARE(rig.rows().size(), size_t(5));
        for (const HistoryEntry &row : rig.rows())
            QCOMPARE(rawValue(row.trigger()) + u'/' + rawValue(row.confidence()), QStringLiteral("auto/medium"));
        // The batch result has to remain after the banner says done, as have the members checked
        // next: the banner's actions still need to know what was sorted.
        QVERIFY(rig.engine.result().batch().value);
        QVERIFY(rig.engine.group().members().size() == 5); // kept until the banner goes
    }

    // The group waits a minute for its members to settle, then sorts those
    // that did; members still downloading stay in the inbox.
    void groupGateGivesUpAfterAMinute_data()
    {
        // The number says how many of the three files, counted from the first, are stable from the
        // start. With 2, part1.zip and part2.zip are stable and part3.zip never becomes so.
        QTest::addColumn<int>("settled");
        QTest::newRow("two of three settled") << 2;
        QTest::newRow("none settled") << 0;
    }
    void groupGateGivesUpAfterAMinute()
    {
        QFETCH(int, settled);
        SortRig rig(QStringLiteral("skip"));
        QList<DetectedFile> files;
        QSet<QString> stable;
        for (int i = 1; i <= 3; ++i) {
            files << rig.file(QStringLiteral("part%1.zip").arg(i));
            if (i <= settled)
                stable << files.last().path();
            // A move is scripted for every file, the unsettled one included, so that the test can
            // see it being refused and not merely left unasked.
            rig.agent.moves << ScriptedAgent::Move{files.last().path(), rig.H("Documents/Invoices")};
        }
        rig.engine.activateGroup(files, stable, false, {});
        // Both conditions are needed: the state shows that the gate was reached, the sleeper that
        // it now waits on the test's clock. Moving the clock earlier would leave the gate's wait
        // untouched.
        QVERIFY(waitUntil([&] { return rig.banner.last().endsWith(QStringLiteral("Letting files settle…")) && rig.clock.pendingSleepers() > 0; }));
        rig.clock.advance(std::chrono::seconds(30));
        // After the first 30 seconds the gate must go back to sleep. Waiting for that proves that
        // it isn't done yet, and makes sure the next advance has a sleeper to wake.
        QVERIFY(waitUntil([&] { return rig.clock.pendingSleepers() > 0; }));
        QVERIFY(rig.agent.requests.isEmpty()); // still waiting after half a minute
        // 30 and 31 seconds make 61, just past the minute. The gate must give up now although no
        // further file has settled.
        rig.clock.advance(std::chrono::seconds(31));
        // With no member settled there is nothing to sort: the flow ends in an error before any
        // request is made, and the group's members are cleared instead of being kept for the
        // banner.
        if (settled == 0) {
            QVERIFY2(rig.settleOn(QStringLiteral("error")), qPrintable(rig.banner.states.join(" | ")));
            QCOMPARE(rig.banner.last(), QStringLiteral("error Batch: Those files never finished downloading."));
            QVERIFY(rig.agent.requests.isEmpty());
            QVERIFY(rig.engine.group().members().isEmpty());
            return;
        }
        QVERIFY2(rig.settleOn(QStringLiteral("batchDone")), qPrintable(rig.banner.states.join(" | ")));
        // The count drops from 3 to 2 when the sort begins, so the banner speaks only of files
        // that are really being sorted.
        QVERIFY(rig.banner.states.contains(QStringLiteral("batchProcessing 2: Sorting…")));
        QCOMPARE(rig.agent.requests.size(), 1);
        QCOMPARE(rig.agent.requests.first().activeSortPaths, (QStringList{files[0].path(), files[1].path()}));
        QVERIFY(exists(files[2].path()));
        // The agent tried all three scripted moves while the request named two paths. The third is
        // turned down by the run itself, which is why part3.zip is still in the inbox.
        QCOMPARE(rig.agent.refusals.size(), 1); // the unsettled file is not the run's to move
    }

    // A run that fails after it moved a file: the move stays recorded and
    // the banner offers Undo, not Retry. Without a move the failure offers
    // Retry with the service's failure text.
    void failureAfterMoves_data()
    {
        // The two columns are crossed because the outcome depends on both: after a move the
        // message is the same for one file and a group, while with nothing moved a group has words
        // of its own.
        QTest::addColumn<bool>("group");
        QTest::addColumn<int>("movesBeforeFailure");
        QTest::newRow("single, after a move") << false << 1;
        QTest::newRow("single, nothing moved") << false << 0;
        QTest::newRow("group, after a move") << true << 1;
        QTest::newRow("group, nothing moved") << true << 0;
    }
    void failureAfterMoves()
    {
        QFETCH(bool, group);
        QFETCH(int, movesBeforeFailure);
        SortRig rig(QStringLiteral("skip"));
        const DetectedFile first = rig.file(QStringLiteral("a.pdf"));
        const DetectedFile second = rig.file(QStringLiteral("b.pdf"));
        // Without a scripted move the list stays empty and the run fails straight away. With one,
        // only the first file moves before the failure, also in the group.
        if (movesBeforeFailure)
            rig.agent.moves = {{first.path(), rig.H("Documents/Invoices")}};
        rig.agent.failAfterMoves = ProxyError::upstreamError();
        QVERIFY2(sortsToAnError(rig, first, second, group), qPrintable(rig.banner.states.join(" | ")));
        const QString name = group ? QStringLiteral("Batch") : QStringLiteral("a.pdf");
        // A failure after a move outweighs the service's own reason, since a second run would
        // start from files that have already moved. With nothing moved, a group says "Batch sort
        // failed" and a single file gets the text for the upstream error.
        const QString message = movesBeforeFailure ? NotificationEngine::kPartialFailureMessage
                                : group            ? QStringLiteral("Batch sort failed. Tap retry.")
                                                   : QStringLiteral("Quimo is having trouble right now. Try again in a moment.");
        QCOMPARE(rig.banner.last(), QStringLiteral("error %1: %2").arg(name, message));
        QCOMPARE(rig.banner.calls.last(), QStringLiteral("autoDismiss 8"));
        if (movesBeforeFailure) {
            QCOMPARE(rig.engine.result().pendingErrorRetryable(), std::optional<bool>(false));
            QVERIFY(exists(rig.H("Documents/Invoices/a.pdf")));
            // The quote is "-" because a failed run has no final answer to quote. The row is there
            // all the same: it belongs to the move, not to the run's success.
            QTRY_COMPARE(rowTexts(rig.rows()), QStringList{"move a.pdf auto/medium quote=- project=-"});
            // The undo has what it needs: the moves with their history ids.
            QVERIFY(rig.engine.result().sort().value);
            const auto &moved = rig.engine.result().sort().value->structured.moved;
            QVERIFY(moved && moved->size() == 1);
            // The id ties the moved file in the result to its history row. Undo looks for the row
            // through it, so a result that listed the move without the id would not be enough.
            QCOMPARE(moved->first().historyEntryId, std::optional<QUuid>(rig.rows().front().id()));
        } else {
            // A group that moved nothing leaves the retry mark unset, where a single file sets it
            // to true. Unset is not the same as false, which is what the cases without a Retry
            // expect.
            QCOMPARE(rig.engine.result().pendingErrorRetryable(), group ? std::nullopt : std::optional<bool>(true));
            QVERIFY(rig.rows().empty());
            QVERIFY(exists(first.path()));
        }
    }

    // A move whose record cannot be written is not made, and the moving
    // stops there. A sort: no later call of its round (the folder it asks
    // for is not made), no further round, no retry offered; the banner says
    // why in the store's words. A chat turn (the banner's question, whose
    // moves are the chat's own move_file): the service is told the move was
    // not made and why, every later move of the turn is refused untried, and
    // the answer on the banner says why in the same words. A group, or a
    // turn, keeps what moved before, for Undo. The store's disk full, the
    // store on a disk mounted read-only, the store found damaged; with the
    // real agent and chat turn through the fake service.
    void aMoveWithoutItsRecordStopsTheMoving_data()
    {
        // In the chat rows the "group" column doesn't mean a group sort: it says that one move
        // succeeds before the one that fails. The last column is the store's own wording, which
        // must appear unchanged in every message built from it.
        QTest::addColumn<QString>("cause");
        QTest::addColumn<bool>("chat");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("why");
        QTest::newRow("disk full, one file") << "full" << false << false << "the disk is full";
        QTest::newRow("disk full, a group after a move") << "full" << false << true << "the disk is full";
        QTest::newRow("store read-only, one file") << "read-only" << false << false << "the store is read-only";
        QTest::newRow("store damaged, one file") << "damaged" << false << false << "the store file is damaged";
        QTest::newRow("store damaged, a group after a move") << "damaged" << false << true << "the store file is damaged";
        QTest::newRow("disk full, a chat move") << "full" << true << false << "the disk is full";
        QTest::newRow("store damaged, a chat move after a move") << "damaged" << true << true << "the store file is damaged";
    }
    void aMoveWithoutItsRecordStopsTheMoving()
    {
        QFETCH(QString, cause);
        QFETCH(bool, chat);
        QFETCH(bool, group);
        QFETCH(QString, why);
        // The service is set up first and so is torn down last, after the rig whose engine sends
        // its requests there.
        ServiceTestBed service;
        SortRig rig(QStringLiteral("skip"));
        ScopedMounts mounts;
        RealSortAgent sortAgent(rig);
        // The banner's question, answered by a real chat turn through the same mover.
        EngineHotkey hotkey(rig.engine, {&sortAgent.mover, nullptr, std::make_shared<NoAccount>()});
        // The engine gets a plain pointer to an object on this test's stack. The rig outlives that
        // object, so the guard on the next line takes the pointer back; declared after the hotkey,
        // it runs before the hotkey is destroyed, also when a check returns early.
        rig.engine.setHotkeyQuestions(&hotkey);
        const auto unhook = qScopeGuard([&] { rig.engine.setHotkeyQuestions(nullptr); });
        // The bill is the file whose move can't be recorded. The note is the one that moves before
        // it where a move is to succeed first, and in a chat without such a move it is one of the
        // later moves that must be refused.
        const DetectedFile note = rig.file(QStringLiteral("note.txt"), "A note");
        const DetectedFile bill = rig.file(QStringLiteral("bill.txt"), "Electricity bill");

        // The store on a small disk of its own, for the causes that need one.
        const QString disk = rig.home.path() + QStringLiteral("/store-disk");
        // Damage is only reported to the store's health, so that cause runs without a disk of its
        // own, even where mounting isn't allowed. The other two need a real file system that can
        // be filled or made read-only.
        if (cause != QLatin1String("damaged")) {
            if (!m_ownMounts || !mounts.tmpfs(disk))
                QSKIP("this test may not mount a file system here");
            // The new container has to replace the old one in three places: the rig, the slot from
            // which the mover takes it, and the engine's data store. If one were left out, moves
            // and history would go to different stores and the failure would not be seen where it
            // is expected.
            rig.container = ContainerFactory::makeContainer(disk + QStringLiteral("/quimo.store"));
            QVERIFY(rig.container);
            rig.agent.slot->set(rig.container);
            testAccess(rig.engine).setDataStore(std::make_shared<DataStore>(rig.container));
            // Read-only from now on, for every opening after the store's own:
            // the journal's connection is opened for the sort's first move.
            if (cause == QLatin1String("read-only"))
                QVERIFY(mounts.bind(disk, disk, false, true));
        }
        // Makes the store fail on cue. For "read-only" it does nothing, as the mount above has
        // already taken care of that; for "damaged" it reports the damage without changing a byte
        // of the file.
        const auto breakStore = [&] {
            if (cause == QLatin1String("damaged")) {
                rig.container->health().report(QStringLiteral("a page of History read back as garbage"));
            } else if (cause == QLatin1String("full")) {
                // Every byte of the disk taken; the store's log holds nothing
                // yet to write over, so the record must grow it.
                (void)rig.container->foldLog();
                QFile filler(disk + QStringLiteral("/filler"));
                if (filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
                    const QByteArray page(4096, 'x');
                    // Writes 4096 bytes at a time until a write comes back short or fails, which
                    // is when the disk has no more room. The file is unbuffered, so the returned
                    // size is what the disk took and not what a buffer accepted.
                    while (filler.write(page) == page.size()) {
                    }
                }
            }
        };
        // In a group the store fails once the first move is made, as the
        // second is prepared.
        int prepared = 0;
        // Counts the moves that got as far as being prepared and breaks the store at the first, or
        // at the second when one is to succeed. The test for equality makes it break only once.
        // The count is read again in the chat checks, to show that the refused moves were never
        // begun.
        sortAgent.mover.setStageHookForTesting([&](agent::DurableMove::Stage stage, const ChatFileMove &) {
            if (stage == agent::DurableMove::Stage::prepared && ++prepared == (group ? 2 : 1))
                breakStore();
            return true;
        });

        const QString invoices = rig.H("Documents/Invoices");
        if (chat) {
            // The chat moves the note first when a move is to be made before.
            QList<ScriptedCall> moves;
            // Call m0 is the move that succeeds. It has to come before m1, since the hook breaks
            // the store at the second prepared move.
            if (group)
                moves << ScriptedCall{"m0", "move_file", json{{"source", toStd(note.path())}, {"destination", toStd(invoices + "/note.txt")}}};
            moves << ScriptedCall{"m1", "move_file", json{{"source", toStd(bill.path())}, {"destination", toStd(invoices + "/bill.txt")}}};
            // Only without an earlier move is the note still in the inbox, so only then can it
            // serve as the later move of the same answer that must be refused.
            if (!group)
                moves << ScriptedCall{"m2", "move_file", json{{"source", toStd(note.path())}, {"destination", toStd(invoices + "/note.txt")}}};
            // The first answer holds the moves, the second tries the bill again with another
            // destination, and the third claims success. So the refusal is tested within one
            // answer and across answers, and the final "Moved them." must not reach the banner in
            // place of the reason.
            service.service->script(QStringLiteral("/v2/chat/stream"),
                                    {streamedAnswer(moves),
                                     streamedAnswer({{"m3", "move_file", json{{"source", toStd(bill.path())},
                                                                              {"destination", toStd(rig.H("Documents/bill.txt"))}}}}),
                                     streamedAnswer({respond("Moved them.")})});
            // Set before the question is opened, so that the question waits for typed text and
            // submitTypedText can answer it.
            UserDefaults::standard().setValue(QStringLiteral("quimo.banner.defaultInputMode"), QStringLiteral("type"));
            rig.engine.startHotkeyFromVisibleAnswer();
            rig.engine.submitTypedText(QStringLiteral("move my papers to Invoices"));
            QVERIFY2(rig.settleOn(QStringLiteral("hotkeyResponse")), qPrintable(rig.banner.states.join(" | ")));
            const auto *answer = std::get_if<BannerState::hotkeyResponse>(&*rig.engine.banner().currentState());
            QVERIFY(answer);
            QCOMPARE(answer->voiceText,
                     group ? QStringLiteral("Quimo couldn't record a move, so moving files stopped: %1. Undo puts the moved files back.").arg(why)
                           : QStringLiteral("Quimo couldn't record this move, so nothing was moved: %1.").arg(why));
            // What the service was told of each move.
            QHash<QString, QString> told;
            // Gathers, for each call id, what the service was told. Results go back as
            // function_call_output items in a later request; a failure may be a JSON object with
            // an "error" or plain text, and both are read. Later requests may repeat an item,
            // which then just replaces the same entry. Parsing without exceptions lets an
            // unreadable body be skipped.
            for (const RecordedRequest &request : service.service->requests(QStringLiteral("/v2/chat/stream"))) {
                const json body = json::parse(request.body.toStdString(), nullptr, false);
                if (body.contains("input") && body["input"].is_array())
                    for (const json &item : body["input"])
                        if (item.value("type", "") == "function_call_output") {
                            const json output = json::parse(item.value("output", ""), nullptr, false);
                            told.insert(fromStd(item.value("call_id", "")),
                                        output.is_object() ? fromStd(output.value("error", "")) : fromStd(item.value("output", "")));
                        }
            }
            // The failing move gets its own text, which says where the file stays. The moves after
            // it get the other text below, because they weren't tried at all and have no failure
            // of their own to report.
            QCOMPARE(told.value("m1"), QStringLiteral("Move not made: Quimo couldn't write its History record (%1), so the file stays "
                                                      "where it was. No other file can be moved in this request; tell the user why.")
                                           .arg(why));
            const QString refused = QStringLiteral("Move not made: an earlier move's History record couldn't be written (%1), so no "
                                                   "file is moved for the rest of this request. Tell the user why; don't try other moves.")
                                        .arg(why);
            QCOMPARE(told.value("m3"), refused);
            if (!group)
                QCOMPARE(told.value("m2"), refused);
            // The later moves were not tried: nothing more was prepared.
            QCOMPARE(prepared, group ? 2 : 1);
            QVERIFY(exists(bill.path()));
            QVERIFY(!exists(invoices + "/bill.txt"));
            QVERIFY(!exists(rig.H("Documents/bill.txt")));
            // The note shows both sides: moved and recorded when it went first, still in the inbox
            // when it came after the failure.
            QCOMPARE(exists(note.path()), !group);
            QCOMPARE(exists(invoices + "/note.txt"), group);
            QTRY_COMPARE(rig.rows().size(), size_t(group ? 1 : 0));
            if (group)
                QCOMPARE(rig.rows().front().filename(), QStringLiteral("note.txt"));
            return;
        }
        // The folder is asked for after the failing move in the same answer, so if the round went
        // on "Bills" would exist. Listing the Invoices folder first is harmless and moves nothing.
        QList<ScriptedCall> round{{"l1", "list_folder", json{{"path", "~/Documents/Invoices"}}}};
        if (group)
            round << ScriptedCall{"m0", "move_file", json{{"source", toStd(note.path())}, {"destination", toStd(invoices + "/note.txt")}}};
        round << ScriptedCall{"m1", "move_file", json{{"source", toStd(bill.path())}, {"destination", toStd(invoices + "/bill.txt")}}}
              << ScriptedCall{"k1", "make_folder", json{{"parent", "~/Documents"}, {"name", "Bills"}}};
        // A second answer is ready although it must not be fetched. If the sort went on, it would
        // get "Done." and the request count below would be 2 instead of 1.
        service.service->script(QStringLiteral("/v2/sort"), {plainAnswer(round), plainAnswer({respond("Done.")})});

        if (group)
            rig.engine.activateGroup({note, bill}, {note.path(), bill.path()}, false, {});
        else
            rig.engine.handleFileAppeared(bill, true, true, false, SortRequestOrigin::backgroundArrival);
        QVERIFY2(rig.settleOn(QStringLiteral("error")), qPrintable(rig.banner.states.join(" | ")));

        // The wording depends on whether something moved before. Only then is there something for
        // Undo to put back; otherwise the message says that nothing was moved.
        const QString message =
            (group ? QStringLiteral("Quimo couldn't record a move, so sorting stopped: %1. Undo puts the moved files back.")
                   : QStringLiteral("Quimo couldn't record this move, so nothing was moved: %1."))
                .arg(why);
        QCOMPARE(rig.banner.last(), QStringLiteral("error %1: %2").arg(group ? QStringLiteral("Batch") : QStringLiteral("bill.txt"), message));
        QCOMPARE(rig.engine.result().pendingErrorRetryable(), std::optional<bool>(false));
        QVERIFY(exists(bill.path()));
        QVERIFY(!exists(invoices + "/bill.txt"));
        QVERIFY(!exists(rig.H("Documents/Bills")));
        QCOMPARE(service.service->requests(QStringLiteral("/v2/sort")).size(), 1);
        if (group) {
            // The move made before stays, recorded, for Undo.
            QVERIFY(exists(invoices + "/note.txt"));
            const auto rows = rig.rows();
            QCOMPARE(rows.size(), size_t(1));
            QCOMPARE(rows.front().filename(), QStringLiteral("note.txt"));
            // A row is pending while its move is under way. The first move was completed before
            // the store failed, so its row must be a finished one.
            QVERIFY(!rows.front().isPending());
            QVERIFY(rig.engine.result().sort().value);
        } else {
            QVERIFY(rig.rows().empty());
        }
    }

    // With no service address no retry can succeed: the banner says what is
    // missing and where it is set, for one file and for a group alike.
    void noServiceAddressOffersNoRetry_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("single") << false;
        QTest::newRow("group") << true;
    }
    void noServiceAddressOffersNoRetry()
    {
        QFETCH(bool, group);
        SortRig rig(QStringLiteral("skip"));
        const DetectedFile first = rig.file(QStringLiteral("a.pdf"));
        const DetectedFile second = rig.file(QStringLiteral("b.pdf"));
        // The failure is raised by the scripted agent without any move, so what is tested is how
        // the engine treats this kind of error, in both the single and the group flow.
        rig.agent.failAfterMoves = ProxyError::noServiceAddress(QStringLiteral("no hosted service address is configured"));
        QVERIFY2(sortsToAnError(rig, first, second, group), qPrintable(rig.banner.states.join(" | ")));
        QCOMPARE(rig.banner.last(), QStringLiteral("error %1: %2")
                                        .arg(group ? QStringLiteral("Batch") : QStringLiteral("a.pdf"), ProxyError::kNoServiceAddressText));
        QCOMPARE(rig.engine.result().pendingErrorRetryable(), std::optional<bool>(false));
        // The guidance stays until the person closes it: no dismissal is set.
        QVERIFY2(std::none_of(rig.banner.calls.begin(), rig.banner.calls.end(),
                              [](const QString &call) { return call.startsWith(QStringLiteral("autoDismiss")); }),
                 qPrintable(rig.banner.calls.join(" | ")));
        QVERIFY(exists(first.path()));
    }

    // Failures whose cause the person can act on are named on the banner, in
    // place of the kind's general words, for one file and a group, with the
    // real agent through the stand-in: a connection closed after the request
    // was read (Retry stays), and a damaged keychain file that keeps the
    // credential from being read (nothing is sent; no retry, and the banner
    // stays until closed).
    void failuresNameTheirCause_data()
    {
        // Both causes are run for one file and for a group, because the two flows build their
        // error texts separately: a group has its own general words, which must give way to the
        // cause here.
        QTest::addColumn<bool>("damagedKeychain");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("message");
        QTest::newRow("connection closed, one file") << false << false << kDroppedBeforeAnswerWords;
        QTest::newRow("connection closed, a group") << false << true << kDroppedBeforeAnswerWords;
        QTest::newRow("keychain damaged, one file") << true << false << kDamagedKeychainWords;
        QTest::newRow("keychain damaged, a group") << true << true << kDamagedKeychainWords;
    }
    void failuresNameTheirCause()
    {
        QFETCH(bool, damagedKeychain);
        QFETCH(bool, group);
        QFETCH(QString, message);
        ServiceTestBed service;
        SortRig rig(QStringLiteral("skip"));
        const RealSortAgent sortAgent(rig);
        const DetectedFile first = rig.file(QStringLiteral("a.pdf"));
        const DetectedFile second = rig.file(QStringLiteral("b.pdf"));
        // The file is cut off inside a JSON string, so it can't be parsed, while the bytes before
        // the cut contain the credential in base64. That gives the check further down something to
        // find, should the error text ever quote the credential.
        if (damagedKeychain) {
            // The credential's own bytes are in the file, cut off mid-item.
            const QString credential = QString::fromLatin1(QByteArray(ServiceTestBed::kCredential).toBase64());
            damageKeychain(rig.home, ("{\"app.quimo\":{\"app.quimo.service-credential\":\"" + credential).toUtf8());
        } else {
            // Both addresses are scripted, so the connection is dropped whichever of them the sort
            // asks.
            for (const QString &path : {QStringLiteral("/v2/sort"), QStringLiteral("/v2/sort/stream")})
                service.service->script(path, {FakeReply::drop()});
        }
        QVERIFY2(sortsToAnError(rig, first, second, group), qPrintable(rig.banner.states.join(" | ")));
        QCOMPARE(rig.banner.last(), QStringLiteral("error %1: %2").arg(group ? QStringLiteral("Batch") : QStringLiteral("a.pdf"), message));
        QVERIFY(!rig.banner.last().contains(QLatin1String(ServiceTestBed::kCredential)));
        if (damagedKeychain) {
            QCOMPARE(rig.engine.result().pendingErrorRetryable(), std::optional<bool>(false));
            // The credential is needed before a request can go out. An empty list proves that the
            // sort stopped there and didn't try without one.
            QVERIFY(service.service->requests().isEmpty());
        } else if (!group) {
            QCOMPARE(rig.engine.result().pendingErrorRetryable(), std::optional<bool>(true));
        }
        const bool dismissed = std::any_of(rig.banner.calls.begin(), rig.banner.calls.end(),
                                           [](const QString &call) { return call.startsWith(QStringLiteral("autoDismiss")); });
        // The two must differ: the dropped connection's banner gets a dismissal, the damaged
        // keychain's gets none. Either one on its own would let the other case slip through.
        QVERIFY2(dismissed != damagedKeychain, qPrintable(rig.banner.calls.join(" | ")));
        QVERIFY(exists(first.path()));
        QVERIFY(exists(second.path()));
    }

    // A sort that moved nothing is told as a failure, never in the service's
    // words of success: the refused move's reason when a move was refused,
    // else the flow's own text; for one file and for a group alike.
    void nothingMovedIsNoSuccess_data()
    {
        // The destination is relative to the home folder and empty where no move is tried. The
        // message is what the banner must say after "error a.pdf: " or "error Batch: ".
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("message");
        const QString outside = QStringLiteral("Move refused: the path is outside the approved folders or crosses a symbolic link.");
        QTest::newRow("single, no move tried") << false << QString() << QStringLiteral("Couldn't figure this one out.");
        const QString missing = QStringLiteral("Move refused: the folder ~/Documents/Invoices/Missing doesn\u2019t exist.");
        QTest::newRow("single, folder missing") << false << QStringLiteral("Documents/Invoices/Missing/a.pdf") << missing;
        QTest::newRow("single, outside the approved folders") << false << QStringLiteral("Music/a.pdf") << outside;
        QTest::newRow("group, no move tried") << true << QString() << QStringLiteral("Couldn't sort. Try one by one.");
        QTest::newRow("group, folder missing") << true << QStringLiteral("Documents/Invoices/Missing/a.pdf") << missing;
        // A folder of its own file system (a drive) inside the approved ones.
        const QString otherDisk = NotificationEngine::kOtherDiskRefusal;
        QTest::newRow("single, folder on another disk") << false << QStringLiteral("Documents/Drive/a.pdf") << otherDisk;
        QTest::newRow("group, folder on another disk") << true << QStringLiteral("Documents/Drive/a.pdf") << otherDisk;
    }
    void nothingMovedIsNoSuccess()
    {
        QFETCH(bool, group);
        QFETCH(QString, destination);
        QFETCH(QString, message);
        SortRig rig(QStringLiteral("skip"));
        ScopedMounts mounts;
        // Mounts only for the rows that need a second disk; the others never reach the mount and
        // run everywhere. The drive lies inside ~/Documents, so the refusal can't come from the
        // folder being unapproved, only from its being another file system.
        if (destination.startsWith(QLatin1String("Documents/Drive/"))
            && !(m_ownMounts && mounts.tmpfs(rig.H(QStringLiteral("Documents/Drive")))))
            QSKIP("this test may not mount a file system here");
        const DetectedFile first = rig.file(QStringLiteral("a.pdf"));
        const DetectedFile second = rig.file(QStringLiteral("b.pdf"));
        // The agent claims success in words although nothing moves. This is the text that must not
        // appear in any of the banner's states, which the loop below checks from the first state
        // to the last.
        rig.agent.reply = QStringLiteral("Filed it under Invoices.");
        if (!destination.isEmpty())
            rig.agent.moves = {{first.path(), rig.H(destination)}};
        QVERIFY2(sortsToAnError(rig, first, second, group), qPrintable(rig.banner.states.join(" | ")));
        QCOMPARE(rig.banner.last(), QStringLiteral("error %1: %2").arg(group ? QStringLiteral("Batch") : QStringLiteral("a.pdf"), message));
        for (const QString &state : std::as_const(rig.banner.states))
            QVERIFY2(!state.contains(QLatin1String("Filed it")), qPrintable(state));
        // One refusal for a tried move, none without one. This ties the banner's message to a move
        // that was really attempted.
        QCOMPARE(rig.agent.refusals.size(), destination.isEmpty() ? 0 : 1);
        QVERIFY(exists(first.path()));
        QVERIFY(rig.rows().empty());
    }

    // Downloads a link to a folder on a drive, and the service naming the
    // file by that link ("~/Downloads/a.pdf"): filed in ~/Documents the move
    // is refused for the disk, in those words; filed on the drive it moves.
    void linkedInboxOnADriveIsJudgedWhereItLeads_data()
    {
        // The source is the same in both rows, and only the destination decides. Judged by its
        // name, ~/Downloads would seem to be on the home's disk; judged by where the link leads,
        // it is on the drive.
        QTest::addColumn<QString>("destination");
        QTest::addColumn<QString>("message"); // empty: moved
        QTest::newRow("filed in ~/Documents") << QStringLiteral("Documents/Invoices/a.pdf")
                                              << NotificationEngine::kOtherDiskRefusal;
        QTest::newRow("filed on the drive") << QStringLiteral("Drive/Archive/a.pdf") << QString();
    }
    void linkedInboxOnADriveIsJudgedWhereItLeads()
    {
        QFETCH(QString, destination);
        QFETCH(QString, message);
        SortRig rig(QStringLiteral("skip"));
        ScopedMounts mounts;
        if (!m_ownMounts || !mounts.tmpfs(rig.H(QStringLiteral("Drive"))))
            QSKIP("this test may not mount a file system here");
        // Landing folder and archive are on the same mounted disk, so a move between them stays
        // within one file system, while one to ~/Documents would cross to another.
        const QString landing = rig.H(QStringLiteral("Drive/Downloads"));
        mkdirs(landing);
        mkdirs(rig.H(QStringLiteral("Drive/Archive")));
        // The inbox has to go first: QFile::link doesn't replace something that already exists
        // under the name.
        QVERIFY(QDir(rig.inbox).removeRecursively());
        QVERIFY(QFile::link(landing, rig.inbox));
        // The inbox is approved under its link name and the drive only by its Archive folder. The
        // folder the link leads to isn't listed itself, so the move works only if the approval of
        // ~/Downloads holds for the place it leads to.
        approve({QStringLiteral("~/Documents"), QStringLiteral("~/Downloads"), QStringLiteral("~/Drive/Archive")});
        touch(landing + QStringLiteral("/a.pdf"), "an invoice");
        // The watcher reports the file where the link leads.
        const DetectedFile file = DetectedFile::at(landing + QStringLiteral("/a.pdf"), S_IFREG);
        // The agent names the source by the link while the arrival was reported by its real path.
        // The run has to see that both are the same file, or it would refuse the move as not its
        // own.
        rig.agent.moves = {{QStringLiteral("~/Downloads/a.pdf"), rig.H(destination)}};
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::backgroundArrival);
        if (message.isEmpty()) {
            QVERIFY2(rig.settleOn(QStringLiteral("done")), qPrintable(rig.banner.states.join(" | ")));
            QVERIFY(exists(rig.H(destination)));
            QVERIFY(!exists(file.path()));
            return;
        }
        QVERIFY2(rig.settleOn(QStringLiteral("error")), qPrintable(rig.banner.states.join(" | ")));
        QCOMPARE(rig.banner.last(), QStringLiteral("error a.pdf: %1").arg(message));
        QVERIFY(exists(file.path()));
        QVERIFY(!exists(rig.H(destination)));
    }

    // A round that made a folder but moved no file has not sorted it: the
    // banner says why the move was refused, never that the file went to the
    // folder; the folder is there and its history row is kept. With the real
    // agent through the fake service, for one file and a group.
    void aFolderMadeButNothingMovedIsNoSuccess_data()
    {
        QTest::addColumn<bool>("group");
        QTest::newRow("single") << false;
        QTest::newRow("group") << true;
    }
    // The round's first call succeeds and its second is refused. Counting any change as success
    // would show "done" here, so the test expects an error along with the folder's row in history.
    void aFolderMadeButNothingMovedIsNoSuccess()
    {
        QFETCH(bool, group);
        ServiceTestBed service;
        SortRig rig(QStringLiteral("skip"));
        const RealSortAgent sortAgent(rig);
        // The folder exists but isn't among the approved ones, so the move is refused for that and
        // not because its destination is missing.
        QDir().mkpath(rig.H("Private"));
        const DetectedFile bill = rig.file(QStringLiteral("bill.txt"), "Electricity bill");
        const DetectedFile other = rig.file(QStringLiteral("note.txt"), "A note");
        service.service->script(QStringLiteral("/v2/sort"),
                                {plainAnswer({{"k1", "make_folder", json{{"parent", "~/Documents"}, {"name", "Bills"}}},
                                              {"m1", "move_file",
                                               json{{"source", toStd(bill.path())}, {"destination", toStd(rig.H("Private/bill.txt"))}}}}),
                                 plainAnswer({respond("Done.")})});
        if (group)
            rig.engine.activateGroup({bill, other}, {bill.path(), other.path()}, false, {});
        else
            rig.engine.handleFileAppeared(bill, true, true, false, SortRequestOrigin::backgroundArrival);
        QVERIFY2(rig.settleOn(QStringLiteral("error")), qPrintable(rig.banner.states.join(" | ")));
        QCOMPARE(rig.banner.last(),
                 QStringLiteral("error %1: Move refused: the path is outside the approved folders or crosses a symbolic link.")
                     .arg(group ? QStringLiteral("Batch") : QStringLiteral("bill.txt")));
        for (const QString &state : std::as_const(rig.banner.states))
            QVERIFY2(!state.startsWith(QLatin1String("done")) && !state.startsWith(QLatin1String("batchDone")), qPrintable(state));
        QVERIFY(exists(bill.path()));
        QVERIFY(QFileInfo(rig.H("Documents/Bills")).isDir());
        // Exactly one row, and it is the folder's. The refused move must leave none behind.
        QTRY_COMPARE(rig.rows().size(), size_t(1));
        QCOMPARE(rig.rows().front().filename(), QStringLiteral("Bills"));
    }

    // A group sort that moved one file and left the other is told as such:
    // the file still where it arrived is counted beside the one moved.
    void aGroupSortTellsTheFilesNotMoved()
    {
        SortRig rig(QStringLiteral("skip"));
        const DetectedFile first = rig.file(QStringLiteral("a.pdf"));
        const DetectedFile second = rig.file(QStringLiteral("b.pdf"));
        rig.agent.reply = QStringLiteral("Filed both.");
        // Only the first file gets a move, while the reply says "Filed both.". The counts on the
        // banner have to come from what happened to the files, not from that sentence.
        rig.agent.moves = {{first.path(), rig.H("Documents/Invoices")}};
        rig.engine.activateGroup({first, second}, {first.path(), second.path()}, false, {});
        QVERIFY2(rig.settleOn(QStringLiteral("batchDone")), qPrintable(rig.banner.states.join(" | ")));
        const auto state = rig.engine.banner().currentState();
        QVERIFY(state);
        const auto *done = std::get_if<BannerState::batchDone>(&*state);
        QVERIFY(done);
        // Two members, one moved: the banner counts 1 and 1. The file count is that of the moved
        // files and not the size of the group.
        QCOMPARE(done->fileCount, 1);
        QCOMPARE(done->notMovedCount, 1);
        QVERIFY(exists(second.path()));
    }

    // A newer arrival takes the banner over while the agent is moving: the
    // move already made is recorded silently and the old flow shows nothing.
    // The whole road with the real sort agent: the arrival flow asks the
    // fake hosted service, which lists a folder, moves the file there and
    // answers; the file lands, the banner says so and history keeps it.
    void realAgentSortsAnArrival()
    {
        ServiceTestBed service;
        SortRig rig(QStringLiteral("skip"));
        const RealSortAgent sortAgent(rig);

        const DetectedFile file = rig.file(QStringLiteral("report.txt"), "Invoice 2041");
        const QString destination = rig.H("Documents/Invoices/report.txt");
        // One answer per request: after a tool call the agent sends the result and asks again, and
        // the answer without a tool call ends the sort. Three answers therefore mean three
        // requests, which is checked below.
        service.service->script(
            QStringLiteral("/v2/sort"),
            {plainAnswer({{"l1", "list_folder", json{{"path", "~/Documents/Invoices"}}}}),
             plainAnswer({{"m1", "move_file", json{{"source", toStd(file.path())}, {"destination", toStd(destination)}}}}),
             plainAnswer({respond("Filed it under Invoices.")})});
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::backgroundArrival);
        QVERIFY2(rig.settleOn(QStringLiteral("done")), qPrintable(rig.banner.states.join(" | ")));

        QVERIFY(exists(destination));
        QVERIFY(!exists(file.path()));
        QCOMPARE(service.service->requests(QStringLiteral("/v2/sort")).size(), 3);
        const auto rows = rig.rows();
        QCOMPARE(rows.size(), size_t(1));
        // A row keeps folders and file name apart: the destination is the folder and not the full
        // path of the moved file, and the source is the inbox.
        QCOMPARE(rows.front().destinationPath(), rig.H("Documents/Invoices"));
        QCOMPARE(rows.front().filename(), QStringLiteral("report.txt"));
        QCOMPARE(rows.front().sourcePath(), rig.inbox);
        QCOMPARE(rows.front().trigger(), RoutingTrigger::auto_);
    }

    // A PDF the sort may quote is read while it settles, and the sort finds
    // that reading without asking the document reader again; one written
    // again since (same size, its modification time put back) is read again,
    // and what the sort quotes is its new text.
    void aPdfReadWhileSettling_data()
    {
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("unchanged since") << false;
        QTest::newRow("written again since") << true;
    }
    void aPdfReadWhileSettling()
    {
        QFETCH(bool, rewritten);
        ServiceTestBed service;
        SortRig rig(QStringLiteral("type"));
        // Reading contents needs both this setting and an instruction, since the file is a
        // background arrival. That is why the test uses the "type" mode and submits a text.
        UserDefaults::standard().setValue(AccessSettings::kContentAccess, true);
        const RealSortAgent sortAgent(rig);
        service.service->script(QStringLiteral("/v2/sort"), {plainAnswer({respond("Left it where it is.")})});
        const QByteArray first = pdfBytes({"first draft of the lease"});
        const QByteArray later = pdfBytes({"final text of the lease."});
        // Both texts are 24 characters long, so the two files have the same size. If the sizes
        // differed, the change could be noticed by size alone and the test would prove less.
        QCOMPARE(later.size(), first.size());
        const DetectedFile file = rig.file(QStringLiteral("lease.pdf"), first);

        ExtractorClient &reader = ExtractorClient::shared();
        // The reader is shared by the whole process and may still run from an earlier row or test.
        // Stopped here, its process id is 0, and a new id shows that this arrival started it.
        reader.stop();
        rig.engine.handleFileAppeared(file, false, false, false, SortRequestOrigin::backgroundArrival);
        rig.engine.handleFileQuiet(file);
        // The reader started for the reading ahead; stopping it waits for
        // that reading's answer.
        QTRY_VERIFY(reader.childPid() != 0);
        // With the reader stopped again, the id at the end of the test tells whether the sort had
        // to start it once more.
        reader.stop();
        if (rewritten) {
            struct stat before {};
            QCOMPARE(::stat(QFile::encodeName(file.path()).constData(), &before), 0);
            QFile pdf(file.path());
            // Opened for reading and writing, the file keeps its identity and is overwritten in
            // place; as the new bytes are exactly as many, none of the old ones remain.
            QVERIFY(pdf.open(QIODevice::ReadWrite));
            QCOMPARE(pdf.write(later), later.size());
            pdf.close();
            // Puts the access and modification times back to the nanosecond. The time of the
            // inode's last change can't be set through this call and moves on, so a reading can
            // still be known as outdated even though size and modification time match.
            const timespec times[2] = {before.st_atim, before.st_mtim};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(file.path()).constData(), times, 0), 0);
        }

        QVERIFY(waitUntil([&] { return waitsForText(rig.engine); }));
        rig.engine.submitTypedText(QStringLiteral("with the flat's papers"));
        QVERIFY(waitUntil([&] { return waitsToSettle(rig.engine); }));
        rig.engine.handleFileStable(file);
        QVERIFY(waitUntil([&] { return !service.service->requests().isEmpty(); }));
        QVERIFY(rig.flowEnded());

        const QByteArray body = service.service->requests().first().body;
        // The request must hold the current text and, in the next check, not the other one.
        // Sending both would also be wrong, as the sort would then quote an outdated draft.
        QVERIFY2(body.contains(rewritten ? "final text of the lease." : "first draft of the lease"), body.constData());
        QVERIFY(!body.contains(rewritten ? "first draft of the lease" : "final text of the lease."));
        // The reader runs again only when the file was rewritten. If it ran for the unchanged file
        // as well, the reading ahead would have been wasted.
        QCOMPARE(reader.childPid() != 0, rewritten);
    }

    // The pre-flight copy of a settled arrival is the move's backup when the
    // file did not change since (no second copy), and goes when the arrival
    // ends without a move.
    void preFlightCopyIsTheOnlyCopy_data()
    {
        // The count is the number of files in the vault at the end: one for the filed arrival,
        // where a second copy made by the move would give 2, and none when nothing moved.
        QTest::addColumn<bool>("move");
        QTest::addColumn<int>("vaultFiles");
        QTest::newRow("filed") << true << 1;
        QTest::newRow("left in place") << false << 0;
    }
    void preFlightCopyIsTheOnlyCopy()
    {
        QFETCH(bool, move);
        QFETCH(int, vaultFiles);
        ServiceTestBed service;
        SortRig rig(QStringLiteral("skip"));
        const RealSortAgent sortAgent(rig);

        // 20 kB of one repeated letter, so that the backup can later be compared with the original
        // byte for byte and not just by its existence.
        const DetectedFile file = rig.file(QStringLiteral("report.txt"), QByteArray(20 * 1024, 'r'));
        const QString destination = rig.H("Documents/Invoices/report.txt");
        QList<FakeReply> answers;
        if (move)
            answers << plainAnswer({{"m1", "move_file", json{{"source", toStd(file.path())}, {"destination", toStd(destination)}}}});
        answers << plainAnswer({respond(move ? "Filed it under Invoices." : "I left it where it is.")});
        service.service->script(QStringLiteral("/v2/sort"), answers);
        rig.engine.handleFileAppeared(file, false, false, false, SortRequestOrigin::backgroundArrival);
        // The file settles while the flow waits for it, because the copy in question is the one
        // made for a settled arrival. The two false flags in the call before make the flow wait
        // here.
        QVERIFY(waitUntil([&] { return waitsToSettle(rig.engine); }));
        rig.engine.handleFileStable(file);
        QVERIFY(rig.flowEnded());
        QTest::qWait(100);
        // Closes the banner and with it the arrival. In the "left in place" row the unused copy
        // may go only now; in the other it must stay, since a history row refers to it.
        rig.engine.dismiss();

        const QDir vault(VaultManager::vaultDirectory());
        // Hidden files are counted too, so a temporary copy left under a dotted name would be
        // noticed. Polled because the copy need not be removed by the time dismiss() returns.
        QTRY_COMPARE(int(vault.entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).size()), vaultFiles);
        QCOMPARE(exists(destination), move);
        if (move) {
            const auto rows = rig.rows();
            QCOMPARE(rows.size(), size_t(1));
            QVERIFY(rows.front().vaultRecord());
            // Follows the row's own record to the file in the vault. That the one remaining file
            // is the right one is shown by its contents.
            QCOMPARE(contentsOf(vault.filePath(rows.front().vaultRecord()->vaultFilename())), QByteArray(20 * 1024, 'r'));
        }
    }

    // No safety copy, no sort: the banner names the file and the cause,
    // nothing is asked of the service and nothing moves. A group is one
    // sort: one member without its copy stops it before any member moves,
    // those already copied included. A full disk offers Retry once the
    // Vault's disk has room again, at its next look; a Vault that cannot be
    // made at all offers none.
    void arrivalWithoutASafetyCopyIsNotSorted_data()
    {
        QTest::addColumn<QString>("vaultDisk"); // 256 kB "filled", 128 kB "small" and empty, "a file" in its place
        QTest::addColumn<bool>("group");        // report.pdf (20 kB) with scan.pdf (150 kB)
        QTest::addColumn<QString>("uncopied");
        QTest::addColumn<QString>("why");       // its start, where the room left varies
        const QString full = QStringLiteral("the disk is full (0 bytes free)");
        QTest::newRow("the Vault's disk full") << "filled" << false << "report.pdf" << full;
        QTest::newRow("the Vault's place taken by a file") << "a file" << false << "report.pdf" << "the copy failed (not a directory)";
        QTest::newRow("the Vault's disk full, a group") << "filled" << true << "report.pdf" << full;
        // The 20 kB report fits on the 128 kB disk, the 150 kB scan never can. So the scan is the
        // one named, and the report has already been copied when the group is stopped.
        QTest::newRow("the Vault's disk too small for a group's second file") << "small" << true << "scan.pdf" << "the disk is full (";
    }
    void arrivalWithoutASafetyCopyIsNotSorted()
    {
        QFETCH(QString, vaultDisk);
        QFETCH(bool, group);
        QFETCH(QString, uncopied);
        QFETCH(QString, why);
        const bool filled = vaultDisk == QLatin1String("filled");
        if (vaultDisk != QLatin1String("a file") && !enterOwnMountNamespace())
            QSKIP("this process may not mount file systems: a small full disk needs root or CAP_SYS_ADMIN");
        SortRig rig(QStringLiteral("skip"));
        ScopedMounts mounts;
        const QString vault = VaultManager::vaultDirectory();
        // A plain file stands where the folder should be, so the vault can't be created whatever
        // the room on the disk. The mounts are left out in this case, which therefore needs no
        // special rights.
        if (vaultDisk == QLatin1String("a file"))
            touch(vault, "not a folder");
        else
            QVERIFY(mounts.tmpfs(vault, "quimo-vault", filled ? "256k,mode=0700" : "128k,mode=0700"));
        // Filled to the last byte before the files arrive. The filler is kept as a single file, so
        // deleting it later gives the room back at once.
        if (filled)
            QVERIFY(ScopedMounts::fillUp(vault));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"), QByteArray(20 * 1024, 'r'));
        QList<DetectedFile> files{file};
        if (group)
            files << rig.file(QStringLiteral("scan.pdf"), QByteArray(150 * 1024, 's'));
        // All moves are scripted although none may happen. If the sort went ahead despite the
        // failed copy, the files would turn up in Invoices.
        for (const DetectedFile &f : files)
            rig.agent.moves << ScriptedAgent::Move{f.path(), rig.H("Documents/Invoices")};
        LogCapture log;
        if (group)
            rig.engine.activateGroup(files, {files[0].path(), files[1].path()}, false, {});
        else
            rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::userRequest);
        const QString title = group ? QStringLiteral("Batch") : file.filename;
        QVERIFY2(rig.settleOn(QStringLiteral("error ") + title), qPrintable(rig.banner.states.join(" | ")));
        const QString told = QStringLiteral("error %1: Quimo couldn\u2019t keep a safety copy of \u201C%2\u201D: ").arg(title, uncopied) + why;
        QVERIFY2(rig.banner.last().startsWith(told), qPrintable(rig.banner.last()));
        QVERIFY2(rig.banner.last().endsWith(QStringLiteral(". Nothing was moved.")), qPrintable(rig.banner.last()));
        // A reason that ends in a bracket is complete and is compared word for word. "the disk is
        // full (" is only a beginning, because the number of free bytes after it can vary, and so
        // only the start and the end of that message are checked.
        if (why.endsWith(u')'))
            QCOMPARE(rig.banner.last(), told + QStringLiteral(". Nothing was moved."));
        QVERIFY(log.contains(QStringLiteral("pre-flight backup FAILED")));
        QVERIFY(rig.agent.requests.isEmpty());
        for (const DetectedFile &f : files) {
            QVERIFY(exists(f.path()));
            QVERIFY(!exists(rig.H("Documents/Invoices/") + f.filename));
        }
        QVERIFY(rig.rows().empty());
        const qsizetype shown = rig.banner.states.size();
        // Only the filler may be in the vault: a copy that ran out of room must not leave a
        // partial file behind.
        if (filled)
            QCOMPARE(QDir(vault).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral(".filler")});

        if (!filled) {
            // No sleeper means that no later look is planned. Waiting for room would be pointless
            // here, as the cause isn't a lack of it.
            if (vaultDisk == QLatin1String("a file"))
                QCOMPARE(rig.clock.pendingSleepers(), 0); // nothing to wait for
            return;
        }
        // Looked at again with the disk as it was: still no Retry.
        QVERIFY(waitUntil([&] { return rig.clock.pendingSleepers() > 0; }));
        // The engine looks at the disk again at intervals on the test's clock. After the first
        // look, with the disk still full, it must go back to sleep, show nothing new and offer
        // nothing; the sleeper awaited next also shows that the look is over.
        rig.clock.advance(std::chrono::seconds(3));
        QVERIFY(waitUntil([&] { return rig.clock.pendingSleepers() > 0; }));
        QCOMPARE(rig.banner.states.size(), shown);
        QVERIFY(!log.contains(QStringLiteral("Retry offered")));
        // Room is made only now, between two looks, so the Retry that follows can be put down to
        // the second one.
        QVERIFY(QFile::remove(vault + QStringLiteral("/.filler")));
        rig.clock.advance(std::chrono::seconds(3));
        QVERIFY(waitUntil([&] { return log.contains(QStringLiteral("room on the Vault's disk again; Retry offered")); }));
        // The same words drawn again, now with Retry.
        QCOMPARE(rig.banner.states.size(), shown + 1);
        // Exactly one more state, with the same text as before: offering Retry must not change
        // what the banner says about the failure.
        QCOMPARE(rig.banner.last(), rig.banner.states.at(shown - 1));
    }

    // Starts a second arrival from within the first one's run, right after its first move. What
    // has moved stays moved and recorded, the rest is left alone, and from then on the banner
    // belongs to the newer file.
    void newerArrivalCancelsTheRunningSort()
    {
        SortRig rig(QStringLiteral("skip"));
        const DetectedFile first = rig.file(QStringLiteral("first.pdf"));
        const DetectedFile other = rig.file(QStringLiteral("other.pdf"));
        const DetectedFile newer = rig.file(QStringLiteral("newer.pdf"));
        rig.agent.moves = {{first.path(), rig.H("Documents/Invoices")}, {other.path(), rig.H("Documents/Invoices")}};
        bool replaced = false;
        // Called after each move with its index. Only the first move triggers the newer arrival,
        // and the flag keeps it from being announced twice, since the newer run uses the same
        // scripted agent.
        rig.agent.afterMove = [&](int index) {
            if (index != 0 || replaced)
                return;
            replaced = true;
            rig.agent.reply = QStringLiteral("Nothing to do.");
            rig.engine.handleFileAppeared(newer, true, true, false, SortRequestOrigin::userRequest);
            // Leaves nothing to move for the newer run, which therefore ends as "error newer.pdf".
            // That state is what the test waits for as the sign that the second run is over.
            rig.agent.moves.clear();
        };
        rig.engine.handleFileAppeared(first, true, true, false, SortRequestOrigin::backgroundArrival);
        QVERIFY2(rig.settleOn(QStringLiteral("error newer.pdf")), qPrintable(rig.banner.states.join(" | ")));
        QVERIFY(exists(rig.H("Documents/Invoices/first.pdf")));
        QVERIFY(exists(other.path())); // the cancelled run moved nothing more
        QTRY_COMPARE(rowTexts(rig.rows()), QStringList{"move first.pdf auto/medium quote=- project=-"});
        // The first file may appear in "processing" states only. A done or error state with its
        // name would mean that the replaced flow still wrote to the banner.
        for (const QString &state : std::as_const(rig.banner.states))
            QVERIFY2(!state.contains(QLatin1String("first.pdf")) || state.startsWith(QLatin1String("processing")), qPrintable(state));
        QCOMPARE(rig.agent.requests.size(), 2);
    }

    // The content-access epoch travels with the request and the result; when
    // it moves on before the agent moves anything, nothing moves, and a retry
    // no longer sends what was learned under the old conditions.
    void epochChangingMidFlow_data()
    {
        QTest::addColumn<bool>("epochMoves");
        QTest::newRow("epoch moves on during the run") << true;
        QTest::newRow("epoch unchanged") << false;
    }
    void epochChangingMidFlow()
    {
        QFETCH(bool, epochMoves);
        SortRig rig(QStringLiteral("skip"));
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        // With an empty reply and nothing moved, both rows end with the same error text. They
        // differ only in the epoch, so the difference in the retry below can't come from the first
        // run's outcome.
        rig.agent.reply = QString();
        const quint64 before = ContentAccessEpoch::current();
        if (epochMoves) {
            rig.agent.moves = {{file.path(), rig.H("Documents/Invoices")}};
            // Raises the epoch after the request was made and before the scripted move is tried,
            // which is the moment at which the permission given with the request has gone out of
            // date.
            rig.agent.beforeMoves = [] { ContentAccessEpoch::advance(); };
        }
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::userRequest);
        QVERIFY2(rig.settleOn(QStringLiteral("error")), qPrintable(rig.banner.states.join(" | ")));
        QCOMPARE(rig.banner.last(), QStringLiteral("error report.pdf: Couldn't figure this one out."));
        // The request and the result both carry the epoch from before the run, also when it has
        // moved on since. Comparing it with the current one is how a later step can tell that the
        // conditions changed.
        QCOMPARE(rig.agent.requests.first().originatingSortEpoch, std::optional<quint64>(before));
        QCOMPARE(rig.engine.result().sort().epoch, std::optional<quint64>(before));
        QVERIFY(exists(file.path()));
        QVERIFY(rig.rows().empty());
        if (epochMoves)
            QCOMPARE(rig.agent.refusals.size(), 1);

        // The banner's retry: the note is sent again only under the same conditions.
        rig.agent.beforeMoves = nullptr;
        rig.agent.moves.clear();
        // Sets up by hand what a retry from the banner would carry: the note, the snapshot and the
        // epoch of the first run. The second arrival of the same file then uses it.
        testAccess(rig.engine).setPendingRetryContext(QStringLiteral("Try the Invoices folder."));
        testAccess(rig.engine).setPendingRetryContextSnapshot(rig.engine.result().sort().snapshot);
        testAccess(rig.engine).setPendingRetryContextEpoch(rig.engine.result().sort().epoch);
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::userRequest);
        QVERIFY(waitUntil([&] { return rig.agent.requests.size() == 2; }));
        // If the epoch moved on, the note was learned under conditions that no longer hold, and a
        // fixed sentence takes its place. The "[RETRY] " mark comes first either way.
        const QString expected = epochMoves ? NotificationEngine::kRetrySentence : QStringLiteral("Try the Invoices folder.");
        QVERIFY2(rig.agent.requests.last().message.startsWith(QStringLiteral("[RETRY] ") + expected + QStringLiteral("\n\n")),
                 qPrintable(rig.agent.requests.last().message));
        // The note is used up by the retry, so a third arrival would not be sent it again.
        QVERIFY(!rig.engine.result().retryContext().value);
    }

    // The gate before the first move waits for the banner's drag copy; a file
    // without one is sorted, only a replaced or cancelled copy stops it.
    void copyJoin_data()
    {
        // The kind travels as an int and is cast back in the test, which saves registering the
        // enumeration as a type for Qt's test data.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("finishes");
        QTest::addColumn<bool>("sorted");
        QTest::newRow("no drag copy") << int(SortCopyMembership::Kind::noCopy) << true << true;
        QTest::newRow("copy ready") << int(SortCopyMembership::Kind::members) << true << true;
        QTest::newRow("copy withdrawn while waiting") << int(SortCopyMembership::Kind::members) << false << false;
        QTest::newRow("copy replaced") << int(SortCopyMembership::Kind::replaced) << true << false;
    }
    void copyJoin()
    {
        QFETCH(int, kind);
        QFETCH(bool, finishes);
        QFETCH(bool, sorted);
        SortRig rig(QStringLiteral("skip"));
        LogCapture log;
        const DetectedFile file = rig.file(QStringLiteral("report.pdf"));
        // Tells the gate whether there is a copy to wait for. "finishes" then decides how that
        // wait ends, so "copy withdrawn while waiting" is a copy that exists but never becomes
        // ready.
        rig.dragCopy.membership = {SortCopyMembership::Kind(kind), {QUuid::createUuid()}};
        rig.dragCopy.finishes = finishes;
        rig.agent.moves = {{file.path(), rig.H("Documents/Invoices")}};
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::backgroundArrival);
        QVERIFY(rig.flowEnded());
        // The gate is asked exactly once, and its answer decides the move: true lets the file go,
        // false leaves it in the inbox.
        QCOMPARE(rig.agent.joins, QList<bool>{sorted});
        QCOMPARE(exists(rig.H("Documents/Invoices/report.pdf")), sorted);
        QCOMPARE(rig.banner.last().startsWith(QLatin1String("done")), sorted);

        // The flow's timing lines, each naming the sort by its id.
        const QString id = QStringLiteral("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}");
        // Counts the log lines for one phase. The pattern is anchored at both ends, so a line with
        // anything added, or without a well-formed id, doesn't count.
        const auto timed = [&](const QString &phase) {
            const QRegularExpression line(QStringLiteral("^\\[QuimoTiming\\] sort=") + id + QStringLiteral(" phase=") + phase + QLatin1Char('$'));
            return int(std::ranges::count_if(log.lines(), [&](const QString &l) { return line.match(l).hasMatch(); }));
        };
        QCOMPARE(timed(QStringLiteral("stability_wait ms=\\d+")), 1);
        // Only a copy that is there to wait for is timed.
        const bool waited = SortCopyMembership::Kind(kind) == SortCopyMembership::Kind::members;
        // The line also says how the wait ended: proceed=1 for a ready copy, proceed=0 for a
        // withdrawn one. With no copy or a replaced one no such line may be written, so the
        // expected count is 0.
        QCOMPARE(timed(QStringLiteral("copy_join ms=\\d+ proceed=") + (sorted ? u'1' : u'0')), waited ? 1 : 0);
        QCOMPARE(timed(QStringLiteral("arrival_flow_end ms=\\d+")), 1);
    }

    // Created folders become history only when they exist: what the answer
    // merely claims is dropped. Rows name the project that holds them.
    void createdFoldersAreRecordedWhenConfirmed()
    {
        SortRig rig(QStringLiteral("type"));
        ProjectSnapshot project;
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Paperwork");
        project.color = QStringLiteral("blue");
        project.rootPath = QStringLiteral("~/Documents");
        // Takes the store away from the engine while the project is being created, and gives it a
        // new one afterwards. The engine thus starts on a store that already holds the project.
        testAccess(rig.engine).setDataStore(nullptr);
        auto store = std::make_shared<DataStore>(rig.container);
        auto created = QCoro::waitFor(store->createProject(project.name, project.color, project.rootPath, QString()));
        QVERIFY(created);
        testAccess(rig.engine).setDataStore(store);

        const DetectedFile file = rig.file(QStringLiteral("return.pdf"));
        // The first folder is really made by the agent, the second is only mentioned in its
        // answer. Just the first may get a row, as only it can be found on the disk.
        rig.agent.makeFolders = {rig.H("Documents/Taxes")};
        rig.agent.claimedFolders = {rig.H("Documents/Ghost")};
        // The spaces and the line break around the sentence must be gone from the recorded quote,
        // which the rows below give as "Put it in Taxes.".
        rig.agent.voice = QStringLiteral("  Put it in Taxes.\n");
        rig.agent.moves = {{file.path(), rig.H("Documents/Taxes")}};
        rig.engine.handleFileAppeared(file, true, true, false, SortRequestOrigin::userRequest);
        QVERIFY(waitUntil([&] { return waitsForText(rig.engine); }));
        rig.engine.submitTypedText(QStringLiteral("taxes"));
        QVERIFY2(rig.settleOn(QStringLiteral("done")), qPrintable(rig.banner.states.join(" | ")));
        // Both rows carry the project's name because its root, ~/Documents, contains the new
        // folder and the moved file. There is no row for Ghost.
        QTRY_COMPARE(rowTexts(rig.rows()), (QStringList{"makeFolder Taxes typed/high quote=Put it in Taxes. project=Paperwork",
                                                        "move return.pdf typed/high quote=Put it in Taxes. project=Paperwork"}));
        // The row of a created folder keeps the folder's name as its file name and its parent as
        // the destination, so Taxes is recorded under Documents.
        for (const HistoryEntry &row : rig.rows())
            if (row.action() == HistoryAction::makeFolder)
                QCOMPARE(row.destinationPath(), rig.H("Documents"));
    }

    // A file whose origin only the browser's download history knows: the
    // request names its domain, the project's source-domain rule files it,
    // and the history row keeps the domain after the file moved away from
    // the path the browser recorded.
    void originFromBrowserHistoryMeetsSourceDomainRule()
    {
        SortRig rig(QStringLiteral("skip"));
        // As in the test above, the engine gets its store only when the project and its rule are
        // in it.
        testAccess(rig.engine).setDataStore(nullptr);
        auto store = std::make_shared<DataStore>(rig.container);
        const auto project = QCoro::waitFor(store->createProject(QStringLiteral("Bills"), QStringLiteral("green"),
                                                                 QStringLiteral("~/Documents"), QString()));
        QVERIFY(project);
        const auto projectID = QCoro::waitFor(store->projectId(QStringLiteral("Bills")));
        QVERIFY(projectID && *projectID);
        RuleFields fields;
        fields.sourceDomains = QStringList{QStringLiteral("invoices.example")};
        // Files anything that came from this domain into ~/Documents/Invoices. The rule alone
        // moves nothing here: the scripted agent below has to find it in the request.
        QVERIFY(QCoro::waitFor(store->addRule(RuleType::source, QStringLiteral("~/Documents/Invoices"), **projectID, fields)));
        testAccess(rig.engine).setDataStore(store);

        const DetectedFile file = rig.file(QStringLiteral("bill.pdf"), QByteArray(1000, 'x'));
        {
            // The block closes the database before the file is announced, so the engine reads a
            // finished history. Path and size of the entry are those of the file on disk, 1000
            // bytes, so the download can be matched to it.
            Db db(chromiumHistoryPath(rig.h), kChromiumSchema);
            addChromiumDownload(db, 1, file.path(), 1000, 1, {QStringLiteral("https://invoices.example/bill.pdf")},
                                QStringLiteral("https://invoices.example/account"));
        }
        // The stand-in agent follows a source-domain rule whose domain the request names.
        rig.agent.beforeMoves = [&] {
            const agent::SortRunRequest &request = rig.agent.requests.last();
            // The destination is taken from the request itself and set just before the moves. If
            // the domain were missing from the message, or the rule from the projects, no move
            // would be scripted and the test would not reach "done".
            for (const ProjectSnapshot &p : request.projects)
                for (const RuleSnapshot &rule : p.rules)
                    for (const QString &domain : rule.sourceDomains.value_or(QStringList()))
                        if (request.message.contains(domain))
                            rig.agent.moves = {{file.path(), AppPaths::expandTilde(rule.targetFolder)}};
        };
        rig.engine.handleFileAppeared(file, false, false, false, SortRequestOrigin::backgroundArrival);
        QVERIFY(waitUntil([&] { return waitsToSettle(rig.engine); }));
        rig.engine.handleFileStable(file);
        QVERIFY2(rig.settleOn(QStringLiteral("done")), qPrintable(rig.banner.states.join(" | ")));
        QVERIFY(exists(rig.H("Documents/Invoices/bill.pdf")));
        QTRY_COMPARE(rig.rows().size(), size_t(1));
        // The domain was looked up under the old path. It has to be stored in the row, because
        // after the move the browser's entry no longer points at the file.
        QCOMPARE(rig.rows().front().identitySourceDomain(), std::optional<QString>(QStringLiteral("invoices.example")));
        QCOMPARE(rig.rows().front().projectName(), std::optional<QString>(QStringLiteral("Bills")));
    }

    // The agent's live status reaches the banner only from the current
    // operation, never while a Stop is pending, and on a result banner only
    // the tool's name is kept.
    void liveStatus_data()
    {
        // The last column is the tool the engine remembers, empty for none. In the "replaced" and
        // "stopping" rows both the banner and the tool must stay as they were.
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("tool");
        QTest::newRow("current operation, processing") << "current" << "processing a.pdf: Reading" << "read_file";
        QTest::newRow("current operation, group") << "group" << "batchProcessing 3: Reading" << "read_file";
        QTest::newRow("replaced operation") << "replaced" << "processing a.pdf" << "";
        QTest::newRow("stop pending") << "stopping" << "processing a.pdf" << "";
        QTest::newRow("result on the banner") << "result" << "done a.pdf (pdf) in /d" << "read_file";
    }
    void liveStatus()
    {
        QFETCH(QString, situation);
        QFETCH(QString, state);
        QFETCH(QString, tool);
        SortRig rig(QStringLiteral("skip"));
        // No sort is running: the test holds the operation itself and reports through it, so what
        // happens depends only on the situation set up below.
        const auto operation = rig.engine.makeOperation({}, {});
        if (situation == QLatin1String("group"))
            rig.banner.show(BannerState::batchProcessing{3, QStringLiteral("Sorting…")});
        else if (situation == QLatin1String("result"))
            rig.banner.show(BannerState::done{QStringLiteral("a.pdf"), QStringLiteral("pdf"), QStringLiteral("/d"), QString()});
        else
            rig.banner.show(BannerState::processing{QStringLiteral("a.pdf"), QStringLiteral("pdf"), std::nullopt});
        // A second operation takes the first one's place. The report below still comes from the
        // first, as a late message from a cancelled run would.
        if (situation == QLatin1String("replaced"))
            rig.engine.makeOperation({}, {});
        if (situation == QLatin1String("stopping"))
            testAccess(rig.engine).setInterruptPending(true);
        operation->report(QStringLiteral("Reading"), QStringLiteral("read_file"));
        // Lets the event loop deliver anything the report has queued. Without this, the rows that
        // expect no change could pass just because nothing had been handled yet.
        QCoreApplication::processEvents();
        QCOMPARE(rig.banner.last(), state);
        QCOMPARE(rig.engine.tasks().activityTool().value_or(QString()), tool);
    }

    // The done banner's name and place, the error banner's text.
    void doneTexts_data()
    {
        // The answers are given as raw JSON and decoded in the test, so the texts are checked
        // against what the service can send and not against structures built by hand.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("renamedTo");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("destination");
        // A move's "to" can be the file's full new path or only its folder. "/d/Bills/b.pdf" gives
        // the name b.pdf in /d/Bills, while "/d/Bills" in the next row keeps a.pdf.
        QTest::newRow("moved with a new name") << R"({"voice":"","moved":[{"file":"a.pdf","from":"/in","to":"/d/Bills/b.pdf"}]})" << ""
                                               << "b.pdf" << "/d/Bills";
        QTest::newRow("moved into a folder") << R"({"voice":"","moved":[{"file":"a.pdf","from":"/in","to":"/d/Bills"}]})" << ""
                                             << "a.pdf" << "/d/Bills";
        // The rename map wins over the name in the answer: the answer says b.pdf, the map c.pdf,
        // and the banner shows c.pdf. The folder still comes from the answer.
        QTest::newRow("rename map first") << R"({"voice":"","moved":[{"file":"a.pdf","from":"/in","to":"/d/Bills/b.pdf"}]})" << "c.pdf"
                                          << "c.pdf" << "/d/Bills";
        // A folder made is never the file's new name or place.
        QTest::newRow("only a folder created") << R"({"voice":"","created":[{"path":"/d/Bills/2026","type":"folder"}]})" << ""
                                               << "a.pdf" << "Incoming";
        QTest::newRow("a folder created, the file moved elsewhere")
            << R"({"voice":"","created":[{"path":"/d/Bills/2026","type":"folder"}],"moved":[{"file":"a.pdf","from":"/in","to":"/d/Old"}]})"
            << "" << "a.pdf" << "/d/Old";
        QTest::newRow("renamed in place, no path: the inbox's own name")
            << R"({"voice":"","renamed":[{"from":"a.pdf","to":"b.pdf"}]})" << "" << "b.pdf" << "Incoming";
        QTest::newRow("renamed with a path") << R"({"voice":"","renamed":[{"from":"a.pdf","to":"b.pdf","path":"/d/X"}]})" << ""
                                             << "b.pdf" << "/d/X";
    }
    void doneTexts()
    {
        QFETCH(QString, answer);
        QFETCH(QString, renamedTo);
        QFETCH(QString, name);
        QFETCH(QString, destination);
        TempHome home;
        // An inbox with another name than Downloads, so a fixed "Downloads" in place of the
        // inbox's real name would be noticed.
        setInboxes({QStringLiteral("~/Incoming")});
        ToolChatResult result;
        auto decoded = QuimoResponse::decode(answer.toUtf8());
        QVERIFY(decoded);
        result.structured = *decoded;
        if (!renamedTo.isEmpty())
            result.renameMap.insert(QStringLiteral("a.pdf"), renamedTo);
        QCOMPARE(NotificationEngine::doneName(QStringLiteral("a.pdf"), result), name);
        // Serves as the destination whenever the answer names no place for the file, as with a
        // rename without a path.
        const QString inboxName = NotificationEngine::inboxFolderName(home.home() + QStringLiteral("/Incoming/a.pdf"));
        QCOMPARE(NotificationEngine::doneDestination(result, inboxName), destination);
    }

    void failureTexts_data()
    {
        // Lists the error kinds with their words and whether trying again can help. The rows that
        // aren't retryable are those where the same request would meet the same obstacle, such as
        // the account, the service address or the store.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("retryable");
        using K = ProxyError::Kind;
        const QString wrong = QStringLiteral("Something went wrong. Try again.");
        QTest::newRow("http") << int(K::httpError) << wrong << true;
        QTest::newRow("decoding") << int(K::decodingError) << wrong << true;
        QTest::newRow("invalid") << int(K::invalidResponse) << wrong << true;
        QTest::newRow("stale thread") << int(K::staleThread) << wrong << true;
        QTest::newRow("rate limited") << int(K::rateLimited) << "Quimo needs a break. Try again in a moment." << true;
        QTest::newRow("upstream") << int(K::upstreamError) << "Quimo is having trouble right now. Try again in a moment." << true;
        QTest::newRow("not signed") << int(K::notSigned) << NotificationEngine::kAccountMessage << false;
        QTest::newRow("unauthorized") << int(K::unauthorized) << NotificationEngine::kAccountMessage << false;
        QTest::newRow("transport") << int(K::transport) << "Sorting failed. Tap retry." << true;
        QTest::newRow("no service address") << int(K::noServiceAddress) << ProxyError::kNoServiceAddressText << false;
        QTest::newRow("record not written") << int(K::recordNotWritten)
                                            << "Quimo couldn't record this move, so nothing was moved: the disk is full." << false;
    }
    void failureTexts()
    {
        QFETCH(int, kind);
        QFETCH(QString, message);
        QFETCH(bool, retryable);
        ProxyError error;
        error.kind = ProxyError::Kind(kind);
        // Only this kind builds its text from the error's own message. For the others the message
        // stays empty, which shows that their words depend on the kind alone.
        if (error.kind == ProxyError::Kind::recordNotWritten)
            error.message = QStringLiteral("the disk is full");
        const auto failure = NotificationEngine::userFacingFailure(error);
        QCOMPARE(failure.message, message);
        QCOMPARE(failure.retryable, retryable);
    }

    void batchMessage()
    {
        TempHome home;
        const QString h = home.home();
        // The first file has no extension and the second has one in capitals, which the list gives
        // as ".pdf" while leaving the name as it is. The second path has the home folder in its
        // middle, and it is written as "~" there too.
        const QList<DetectedFile> files{DetectedFile::at(h + QStringLiteral("/Downloads/Makefile"), S_IFREG),
                                        DetectedFile::at(QStringLiteral("/tmp/x") + h + QStringLiteral("/a.PDF"), S_IFREG)};
        // The sentence about respond.moved is replaced even though it stands in the user's
        // instruction, because a group sort reports through the terminal protocol. The two spaces
        // before it are kept.
        const QString withInstruction =
            NotificationEngine::buildBatchUserMessage(files, QStringLiteral("  Report every move in `respond.moved[]`."));
        QVERIFY(withInstruction.startsWith(QStringLiteral(
            "The user said ONE instruction for all 2 files: \"  Use the active sort terminal protocol; account for every member.\"\n"
            "Apply the instruction to every file below.\n\n2 files arrived together")));
        QVERIFY(withInstruction.contains(QStringLiteral("1. \"Makefile\" at ~/Downloads/Makefile (no ext)\n2. \"a.PDF\" at /tmp/x~/a.PDF (.pdf)")));
        QVERIFY(!withInstruction.contains(QStringLiteral("respond.moved")));
        QVERIFY(NotificationEngine::buildBatchUserMessage(files, QString()).startsWith(QStringLiteral("2 files arrived together")));

        // A folder named as a document is told as having no extension, in a
        // group and alone.
        const DetectedFile folder{QUrl::fromLocalFile(h + QStringLiteral("/Downloads/dir.pdf")), QStringLiteral("dir.pdf"), QString()};
        // The extension comes from the detected file's own field, empty for this folder, and not
        // from its name. Taking it from the name would tell the service that dir.pdf is a
        // document.
        QVERIFY(NotificationEngine::buildBatchUserMessage({files.first(), folder}, QString())
                    .contains(QStringLiteral("2. \"dir.pdf\" at ~/Downloads/dir.pdf (no ext)")));
        // The same folder through the message for a single file, which words it as "Extension:
        // none" where the group's list says "(no ext)".
        NotificationEngine::ArrivalSortInput alone;
        alone.file = folder;
        QVERIFY(NotificationEngine::arrivalUserMessage(alone, {}, {}, {}, std::nullopt)
                    .startsWith(QStringLiteral("New file just downloaded: \"dir.pdf\"\nCurrent location: ~/Downloads/dir.pdf\nExtension: none\n")));
    }

    void receiptOrder()
    {
        const QUuid a = QUuid::createUuid(), b = QUuid::createUuid(), c = QUuid::createUuid();
        // Reads the list from its end and keeps the first sight of each id. For a, b, a, c that
        // gives c, then a, then b, and the a at the front is dropped as already seen. An id that
        // occurs twice thus takes the place of its last occurrence.
        QCOMPARE(NotificationEngine::reverseUniqueReceiptIDs({a, b, a, c}), (QList<QUuid>{c, a, b}));
        QCOMPARE(NotificationEngine::reverseUniqueReceiptIDs({}), QList<QUuid>{});
    }
};

// Runs the tests on a core application without a display. The event loop it brings is what the
// waits in these tests rely on.
QTEST_GUILESS_MAIN(TestArrivalSort)
#include "tst_arrivalsort.moc"
