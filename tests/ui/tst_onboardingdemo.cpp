// The onboarding's teaching demonstrations on a manual clock: the
// watch-and-sort script beat by beat in every mode, the shortcut lesson's
// scenes (automatic playback, arrows, the shortcut itself, a recording in
// progress), the content-access carousel, and the shortcut recorder fed key
// events. The steps are shown offscreen, any QML warning failing the test, and
// pictured at three moments of the demonstration.

#include "OnboardingViews.h"
#include "../files/FilesFixture.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"

#include "core/Async.h"
#include "core/UserDefaults.h"
#include "store/SettingsManager.h"
#include "arrival/BannerBindingState.h"
#include "ui/banner/BannerModel.h"
#include "ui/design/NameDisplay.h"
#include "ui/content/PreparationStatusModel.h"
#include "voice/HotkeyManager.h"
#include "ui/design/HotkeySettings.h"
#include "ui/onboarding/ContentAccessDemo.h"
#include "ui/onboarding/HotkeyDemo.h"
#include "ui/onboarding/OnboardingFlow.h"
#include "ui/onboarding/WatchSortDemo.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QDeadlineTimer>
#include <algorithm>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Two kinds of test share one class. The first builds a demonstration model alone, gives it a
// ManualClock and moves that clock with Stepper, so seconds of script run at once and can be
// checked to 5 ms. The second shows a QML shell in a window, clicks and types into it, and waits
// in real time with the QTRY macros for the state to arrive. Most tests are table-driven: a _data
// method adds the columns and rows, and the method of the same name fetches one row per run. The
// warnings gathered in g_warnings are the shared state: init empties them before each row, and the
// on-screen tests require them to be empty at the end.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_OnboardingPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::onboarding;
using namespace std::chrono_literals;
using quimo::test::g_warnings;
using quimo::test::itemsNamed;
using quimo::test::TempHome;

namespace {

// What the demonstration shows at one moment after the click.
struct Beat {
    // Counted from the runDemo call and given in multiples of 5: Stepper would run past any other
    // value, stopping at 10 for a 7.
    int ms = 0;
    // The step of the script, finer than the banner's case: greeting and waitClick both draw
    // awaitingChoice.
    QString phase;
    QString kind;       // the banner's case
    QString status;     // the progress line while processing
    QString transcript; // the spoken words shown so far
    QString typed;      // the text in the banner's text field
    // True while the text field takes the instruction. The typed rows expect it to fall back to
    // false, with the text emptied, once the progress lines begin, whereas a spoken transcript
    // stays to the end.
    bool typeMode = false;
};

using Beats = QList<Beat>;

// Moves a manual clock to `ms` after its start in 5 ms steps, letting every
// woken pause run before the next step: each timing of the scripts is a
// multiple of 5 ms, so every beat lands exactly.
class Stepper
{
public:
    // Keeps a reference, so the clock must outlive the stepper. Its own count starts at 0, so make
    // it before the clock has been moved, or its times no longer match the script's.
    explicit Stepper(ManualClock &clock) : m_clock(clock) {}
    // The time is absolute, not a distance: to(700) followed by to(755) moves 55 ms. A time
    // already reached does nothing and handles no events, so a beat at 0 sees what the starting
    // call left behind.
    void to(int ms)
    {
        while (m_at < ms) {
            m_clock.advance(5ms);
            m_at += 5;
            // Several passes, because a pause that has just ended may queue more work or begin the
            // next pause. That has to happen before the clock moves again, or the next wait would
            // be measured from a later moment.
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
        }
    }
    // The time reached so far, for a caller that wants to go on by a distance rather than to a
    // fixed moment.
    int at() const { return m_at; }

private:
    // The clock the demonstration under test sleeps on, borrowed from the test method.
    ManualClock &m_clock;
    int m_at = 0;
};

// The text expected in the field after `count` characters have been typed: the beginning of the
// instruction, cut to its last 30 characters. At 30 characters "Make a Meetings folder under W"
// still fits whole; at 31 the first letter drops out, giving "ake a Meetings folder under Wo".
QString typedTail(const QString &text, int count)
{
    const QString head = text.left(count);
    return head.size() > 30 ? head.right(30) : head;
}

} // namespace

// Lets Beat be held in a QVariant, which is how the test table stores the beats column. The macro
// has to stand at global scope, so it comes after the unnamed namespace is closed.
Q_DECLARE_METATYPE(Beat)

class TestOnboardingDemo : public QObject
{
    Q_OBJECT

private slots:
    // Keeps the handler that was installed before, so that cleanupTestCase can put it back after
    // the last test.
    void initTestCase() { test::g_previous = qInstallMessageHandler(test::recordWarnings); }
    // Restores the earlier handler, so messages written while the program shuts down no longer go
    // to the test's recorder.
    void cleanupTestCase() { qInstallMessageHandler(test::g_previous); }
    // Qt Test calls this before every row of a table as well as before every method, so a warning
    // raised in one row cannot fail the next.
    void init() { g_warnings.clear(); }

    // --- watch and sort -----------------------------------------------------

    void watchSortTimeline_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("answerByTyping"); // how a waiting banner is answered
        // The index of the clicked file in the demonstration's list; each file has its own
        // instruction and progress lines.
        QTest::addColumn<int>("row");
        // Must be in rising order of time, since the stepper only goes forward.
        QTest::addColumn<Beats>("beats");

        // The instruction for row 0. It is 29 characters long but only three words, because the
        // hyphenated name counts as one. Speaking therefore takes 3 x 240 ms and typing 29 x 55
        // ms. The pause after the last word or character is part of that: 700 + 720 + 700 = 2120
        // ms when spoken, and 700 + 1595 + 700 = 2995 ms when typed, are the moments the progress
        // lines begin.
        const QString voice1 = QStringLiteral("Call this Q1-projections-2026");
        // The last phase and the last banner case happen to have the same name; this one stands in
        // the phase column.
        const QString done1 = QStringLiteral("done");
        // Speak: listening at once, a word every 240 ms after 0.7 s, then
        // 0.7 s, two progress lines of 1.3 s and the result.
        QTest::newRow("speak") << "speak" << false << 0
                               << Beats{{0, "capturing", "listening", {}, {}, {}, false},
                                        {695, "capturing", "listening", {}, {}, {}, false},
                                        {700, "capturing", "listening", {}, "Call", {}, false},
                                        {940, "capturing", "listening", {}, "Call this", {}, false},
                                        {1180, "capturing", "listening", {}, voice1, {}, false},
                                        {2115, "capturing", "listening", {}, voice1, {}, false},
                                        {2120, "processing", "processing", "Renaming\u2026", voice1, {}, false},
                                        {3420, "processing", "processing", "Filing under Finance\u2026", voice1, {}, false},
                                        {4715, "processing", "processing", "Filing under Finance\u2026", voice1, {}, false},
                                        {4720, done1, "done", {}, voice1, {}, false}};
        // Type: the text field shows from the click; a character every 55 ms.
        QTest::newRow("type") << "type" << false << 0
                              << Beats{{0, "capturing", "listening", {}, {}, {}, true},
                                       {700, "capturing", "listening", {}, {}, "C", true},
                                       {755, "capturing", "listening", {}, {}, "Ca", true},
                                       {2240, "capturing", "listening", {}, {}, voice1, true},
                                       {2990, "capturing", "listening", {}, {}, voice1, true},
                                       {2995, "processing", "processing", "Renaming\u2026", {}, {}, false},
                                       {4295, "processing", "processing", "Filing under Finance\u2026", {}, {}, false},
                                       {5595, done1, "done", {}, {}, {}, false}};
        // Wait, answered by speaking: the choice waits 1.6 s, the pointer
        // clicks for 1.7 s, then the words.
        QTest::newRow("wait, spoken") << "wait" << false << 0
                                      << Beats{{0, "greeting", "awaitingChoice", {}, {}, {}, false},
                                               {1595, "greeting", "awaitingChoice", {}, {}, {}, false},
                                               {1600, "waitClick", "awaitingChoice", {}, {}, {}, false},
                                               {3300, "capturing", "listening", {}, "Call", {}, false},
                                               {3540, "capturing", "listening", {}, "Call this", {}, false},
                                               {4720, "processing", "processing", "Renaming\u2026", voice1, {}, false},
                                               {7320, done1, "done", {}, voice1, {}, false}};
        // The same waiting banner with the coin landing on typing. The instruction starts at 1600
        // + 1700 = 3300 ms, with its first character there at once and without the 0.7 s lead of
        // the other modes. The 29th character comes 28 x 55 ms later, at 4840, and the progress
        // lines at 3300 + 1595 + 700 = 5595.
        QTest::newRow("wait, typed") << "wait" << true << 0
                                     << Beats{{1600, "waitClick", "awaitingChoice", {}, {}, {}, false},
                                              {3300, "capturing", "listening", {}, {}, "C", true},
                                              {4840, "capturing", "listening", {}, {}, voice1, true},
                                              {5595, "processing", "processing", "Renaming\u2026", {}, {}, false},
                                              {8195, done1, "done", {}, {}, {}, false}};
        // A long instruction keeps only its last 30 characters in the field.
        const QString voice4 = QStringLiteral("Make a Meetings folder under Work and put this there");
        // The times are written as sums so that the character count can be read off: the first
        // character shows at 700 ms, so the n-th shows at 700 + 55 x (n - 1). The 30th is at 2295
        // ms, the 31st at 2350 and the 52nd, the last, at 3505. Processing begins at 4260, after
        // one more 55 ms pause and the closing 0.7 s, and the two progress lines end at 6860.
        QTest::newRow("type, long") << "type" << false << 3
                                    << Beats{{700 + 55 * 29, "capturing", "listening", {}, {}, typedTail(voice4, 30), true},
                                             {700 + 55 * 30, "capturing", "listening", {}, {}, typedTail(voice4, 31), true},
                                             {700 + 55 * 51, "capturing", "listening", {}, {}, voice4.right(30), true},
                                             {700 + 55 * 52 + 700, "processing", "processing", "Creating Work/Meetings\u2026", {}, {}, false},
                                             {700 + 55 * 52 + 700 + 2600, done1, "done", {}, {}, {}, false}};
    }
    // Starts one run and walks through its beats on a single clock, comparing the phase, the
    // banner and the live text at each. A wrong pause therefore also upsets the beats after it,
    // and the first failure is the one to look at.
    void watchSortTimeline()
    {
        QFETCH(QString, mode);
        QFETCH(bool, answerByTyping);
        QFETCH(int, row);
        QFETCH(Beats, beats);
        ManualClock clock;
        WatchSortDemo demo;
        // Has to come before runDemo, so that the script's first pause is already counted on the
        // manual clock.
        demo.setClock(clock);
        // True means the waiting banner is answered by typing. It decides something only in "wait"
        // mode: the "type" rows pass false and still expect the text field.
        demo.setCoinFlip([answerByTyping] { return answerByTyping; });
        demo.setSelectedMode(mode);
        demo.runDemo(row);
        // The row is marked as used within the click itself, before the clock has moved.
        QCOMPARE(demo.files().at(row).toMap().value("hasFired").toBool(), true);
        Stepper time(clock);
        for (const Beat &beat : beats) {
            time.to(beat.ms);
            // Put in front of each failure message, since the line number alone would not tell
            // which beat of the table went wrong.
            const QByteArray where = QByteArray::number(beat.ms) + " ms";
            QVERIFY2(demo.phase() == beat.phase, where + ": " + demo.phase().toUtf8());
            QVERIFY2(demo.banner()->kind() == beat.kind, where + ": " + demo.banner()->kind().toUtf8());
            // The other beats leave their status column blank because it does not apply to them,
            // not because the banner's text is expected to be empty.
            if (beat.phase == QLatin1String("processing"))
                QVERIFY2(demo.banner()->status() == beat.status, where + ": " + demo.banner()->status().toUtf8());
            // For a spoken run the words remain here through processing and the result, so later
            // beats repeat the whole instruction.
            QVERIFY2(demo.live().transcript() == beat.transcript, where + ": " + demo.live().transcript().toUtf8());
            QVERIFY2(demo.live().typedText() == beat.typed, where + ": " + demo.live().typedText().toUtf8());
            QVERIFY2(demo.live().isTypeMode() == beat.typeMode, where);
        }
        // The result stays; nothing is waiting any more.
        time.to(time.at() + 5000);
        QCOMPARE(demo.phase(), QStringLiteral("done"));
        // Shows that the script has really ended: a run still sleeping on the clock would have the
        // same phase but count as a sleeper.
        QCOMPARE(clock.pendingSleepers(), 0);
    }

    // While the instruction arrives, word by word or character by character,
    // only the live text changes: the banner's state, and the card drawn from
    // it, stay as they are until the progress lines begin.
    void watchSortInstructionKeepsTheBanner_data()
    {
        // The rows repeat the modes of the timeline table, with the two ends of the stretch in
        // which the instruction arrives.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("answerByTyping");
        QTest::addColumn<int>("from"); // capturing, before the first word
        QTest::addColumn<int>("to");   // the whole instruction shown, still capturing
        // 2115 is the last 5 ms step before the progress lines, which begin at 2120.
        QTest::newRow("speak") << "speak" << false << 0 << 2115;
        QTest::newRow("type") << "type" << false << 0 << 2990;
        // A waiting banner starts to capture at 3300 ms with its first word already there, so what
        // is watched from here on is the second word onwards. The end is again one step before
        // processing, at 4720.
        QTest::newRow("wait, spoken") << "wait" << false << 3300 << 4715;
        // Typed, the same stretch ends one step before 5595 ms.
        QTest::newRow("wait, typed") << "wait" << true << 3300 << 5590;
    }
    // Counts change signals over a stretch in which the live text grows many times. If the live
    // text were made part of the banner's state, each word would redraw the card, and the count
    // would no longer be 0.
    void watchSortInstructionKeepsTheBanner()
    {
        QFETCH(QString, mode);
        QFETCH(bool, answerByTyping);
        QFETCH(int, from);
        QFETCH(int, to);
        ManualClock clock;
        WatchSortDemo demo;
        demo.setClock(clock);
        demo.setCoinFlip([answerByTyping] { return answerByTyping; });
        demo.setSelectedMode(mode);
        demo.runDemo(0);
        Stepper time(clock);
        time.to(from);
        // Confirms that the run has entered the phase before the counting starts; entering it does
        // change the banner.
        QCOMPARE(demo.phase(), QStringLiteral("capturing"));
        // Created only now, so that the changes made by the click and the greeting are not
        // counted.
        QSignalSpy redrawn(demo.banner(), &BannerModel::changed);
        QSignalSpy phases(&demo, &WatchSortDemo::bannerChanged);
        time.to(to);
        // Still the same phase at the end, so the stretch did not run over into processing, where
        // the banner is meant to change.
        QCOMPARE(demo.phase(), QStringLiteral("capturing"));
        const QString voice = QStringLiteral("Call this Q1-projections-2026");
        // The whole instruction has arrived, which gives the two zero counts below their meaning:
        // text did come in while the banner stayed quiet.
        QCOMPARE(demo.live().isTypeMode() ? demo.live().typedText() : demo.live().transcript(), voice);
        QCOMPARE(redrawn.count(), 0);
        QCOMPARE(phases.count(), 0);
    }

    // A click while the banner is still working changes nothing; once it is
    // done, any row (the same one too) starts a new banner in the mode chosen
    // at that moment.
    void watchSortClicksDuringARun()
    {
        // Changes the mode and clicks another row in the middle of a run, then clicks once more
        // after its end, following the banner's serial number to tell a new banner from the old
        // one.
        ManualClock clock;
        WatchSortDemo demo;
        demo.setClock(clock);
        demo.setCoinFlip([] { return false; });
        demo.setSelectedMode(QStringLiteral("speak"));
        demo.runDemo(0);
        // A new banner gets a different serial, so an equal one later proves that the running
        // banner was not replaced.
        const int first = demo.bannerSerial();
        Stepper time(clock);
        // In the middle of the spoken instruction: the second word came at 940 ms and the third is
        // due at 1180.
        time.to(1000);
        const QString transcript = demo.live().transcript();
        demo.setSelectedMode(QStringLiteral("type"));
        // Refused, because the first run is still capturing. The checks below make sure the
        // refused click left no trace, neither on the row nor in the live text.
        demo.runDemo(1);
        QCOMPARE(demo.bannerSerial(), first);
        QCOMPARE(demo.files().at(1).toMap().value("hasFired").toBool(), false);
        QCOMPARE(demo.live().transcript(), transcript);
        QCOMPARE(demo.live().isTypeMode(), false);
        QCOMPARE(demo.instance()->mode, ArrivalModeChoiceV2::speak); // the run keeps its mode
        // The end of a spoken run on row 0, as worked out in the timeline table.
        time.to(4720);
        QCOMPARE(demo.phase(), QStringLiteral("done"));
        // The same row again, although it already has its mark from the first click: a used row
        // can be replayed.
        demo.runDemo(0);
        QVERIFY(demo.bannerSerial() != first);
        // The mode chosen during the first run was kept and takes effect with this click.
        QCOMPARE(demo.instance()->mode, ArrivalModeChoiceV2::type);
        QCOMPARE(demo.live().isTypeMode(), true);
    }

    // Covers how one moment of a run is turned into a banner state, with no clock and no running
    // script. Mode, phase and stage are combined freely, including pairs the script does not pass
    // through, such as "type" in waitClick.
    void bannerStates_data()
    {
        QTest::addColumn<QString>("mode");
        // Held as a plain number, so the enumeration needs no registration as a column type; the
        // test casts it back.
        QTest::addColumn<int>("phase");
        QTest::addColumn<int>("stage");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title"); // the file name the banner shows
        // Read according to the kind: the progress line while processing, the destination path
        // when done. For the other kinds it is blank and not compared.
        QTest::addColumn<QString>("detail");
        using P = BannerInstance::Phase;
        // The choice is offered only where the mode is "wait" and the phase is greeting or
        // waitClick; the rows below show that another mode in these phases, or "wait" while
        // capturing, gives listening.
        QTest::newRow("wait greets with the choice") << "wait" << int(P::greeting) << 0 << "awaitingChoice" << "Discover-STMT.pdf" << "";
        QTest::newRow("wait click keeps the choice") << "wait" << int(P::waitClick) << 0 << "awaitingChoice" << "Discover-STMT.pdf" << "";
        QTest::newRow("speak greets listening") << "speak" << int(P::greeting) << 0 << "listening" << "Discover-STMT.pdf" << "";
        QTest::newRow("type greets listening") << "type" << int(P::waitClick) << 0 << "listening" << "Discover-STMT.pdf" << "";
        QTest::newRow("wait captures listening") << "wait" << int(P::capturing) << 0 << "listening" << "Discover-STMT.pdf" << "";
        QTest::newRow("first stage") << "speak" << int(P::processing) << 0 << "processing" << "Discover-STMT.pdf" << "Reading the name\u2026";
        QTest::newRow("second stage") << "speak" << int(P::processing) << 1 << "processing" << "Discover-STMT.pdf" << "Filing under Discover\u2026";
        // This file has two progress lines, stages 0 and 1. A stage beyond them keeps the last
        // line instead of reading past the end of the list.
        QTest::newRow("stage past the end") << "speak" << int(P::processing) << 5 << "processing" << "Discover-STMT.pdf" << "Filing under Discover\u2026";
        // With the result the title changes from the downloaded file's name to the new one.
        QTest::newRow("done shows the new name") << "type" << int(P::done) << 1 << "done" << "Discover_Statement_2026-03.pdf"
                                                 << "Personal/Finance/Discover/Discover-STMT-2026-03.pdf";
    }
    // Fills a BannerInstance by hand, asks it for its state and passes that through a real
    // BannerModel, so both the conversion and the texts the model derives from it are checked.
    void bannerStates()
    {
        QFETCH(QString, mode);
        QFETCH(int, phase);
        QFETCH(int, stage);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, detail);
        BannerInstance b;
        // The second example file, whose names and progress lines the table spells out.
        b.file = DemoFile::defaults().at(1);
        // Dereferenced without a check, so the mode column may contain only names that
        // modeFromName knows.
        b.mode = *modeFromName(mode);
        b.phase = BannerInstance::Phase(phase);
        b.processingStage = stage;
        BannerModel model;
        BannerUpdate update;
        update.state = b.notificationState();
        model.setUpdate(update);
        QCOMPARE(model.kind(), kind);
        // The expected name is put through NameDisplay as well, because the model gives out the
        // form prepared for display, not the bare file name.
        QCOMPARE(model.title(), NameDisplay::text(title));
        if (kind == QLatin1String("processing"))
            QCOMPARE(model.status(), detail);
        // The destination is read from the state itself. The condition matters: std::get throws
        // when the variant holds another case.
        if (kind == QLatin1String("done"))
            QCOMPARE(std::get<BannerState::done>(update.state).destination, detail);
    }

    // --- the shortcut lesson ------------------------------------------------

    void hotkeyScenes_data()
    {
        // Steps: "t=<ms>" moves the clock to that time, "next"/"prev" press an
        // arrow, "shortcut" presses Super+\ in the step, "record"/"stop"
        // start and end a recording. Then the scene shown and its state.
        QTest::addColumn<bool>("reduceMotion");
        // Steps separated by commas and carried out from left to right; the times in one script
        // must not go backwards.
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("answered");
        // Whether the scenes still change by themselves. The arrows switch this off, while the
        // shortcut leaves it on.
        QTest::addColumn<bool>("automatic");
        QTest::addColumn<bool>("glow");
        // The last 5 ms step at which only the question shows.
        QTest::newRow("question first") << false << "t=695" << 0 << false << true << false;
        QTest::newRow("answer after 0.7 s") << false << "t=700" << 0 << true << true << false;
        QTest::newRow("still the first at 10.695 s") << false << "t=10695" << 0 << true << true << false;
        // One scene lasts 0.7 s of question and 10 s of answer, 10.7 s together.
        QTest::newRow("next scene at 10.7 s, answer hidden") << false << "t=10700" << 1 << false << true << false;
        QTest::newRow("its answer 0.7 s later") << false << "t=11400" << 1 << true << true << false;
        // 5 x 10.7 s = 53.5 s brings the first scene back, again with its answer hidden.
        QTest::newRow("five scenes go round") << false << "t=53500" << 0 << false << true << false;
        QTest::newRow("and the first answers again") << false << "t=54200" << 0 << true << true << false;
        QTest::newRow("previous on the first is the fifth") << false << "prev" << 4 << false << false << false;
        // After the arrow the new scene still reveals its own answer, but 59 s later it is still
        // the same scene.
        QTest::newRow("an arrow stops the playback for good") << false << "t=1000,next,t=60000" << 1 << true << false << false;
        QTest::newRow("next on the fifth is the first") << false << "prev,next" << 0 << false << false << false;
        QTest::newRow("the shortcut moves on and glows") << false << "t=1000,shortcut,t=1005" << 1 << false << true << true;
        // Pressed at 1000 ms, so the glow is already out at exactly 1350.
        QTest::newRow("the glow lasts 0.35 s") << false << "t=1000,shortcut,t=1350" << 1 << false << true << false;
        // The scene begun at 9000 ms gets its full 10.7 s and would end at 19700. Without a
        // restart the old schedule would have changed the scene at 10700.
        QTest::newRow("the shortcut restarts the 10 s") << false << "t=9000,shortcut,t=19695" << 1 << true << true << false;
        QTest::newRow("and the next follows them") << false << "t=9000,shortcut,t=19700" << 2 << false << true << false;
        QTest::newRow("a recording holds the scene") << false << "t=1000,record,t=30000" << 0 << true << true << false;
        // Both the arrow and the shortcut are ignored here, and the ignored arrow does not switch
        // off the automatic playback either.
        QTest::newRow("arrows do nothing while recording") << false << "record,next,shortcut" << 0 << false << true << false;
        // The clock is at 30 s, far past the scene's normal end, when the recording stops. The row
        // allows one more second for the change, and the new scene starts with its question.
        QTest::newRow("the scene moves within 1 s of its end") << false << "t=1000,record,t=30000,stop,t=31000" << 1 << false << true << false;
        QTest::newRow("reduced motion shows the answer at once") << true << "t=0" << 0 << true << true << false;
        // Without the 0.7 s of question a scene is 10 s long, so the change comes at 10000 ms and
        // not at 10700.
        QTest::newRow("reduced motion still changes scenes") << true << "t=10000" << 1 << true << true << false;
    }
    // Interprets one script against a fresh demonstration and compares only the state at its end,
    // so what matters midway needs a row of its own.
    void hotkeyScenes()
    {
        QFETCH(bool, reduceMotion);
        QFETCH(QString, script);
        QFETCH(int, index);
        QFETCH(bool, answered);
        QFETCH(bool, automatic);
        QFETCH(bool, glow);
        ManualClock clock;
        HotkeyDemo demo;
        demo.setClock(clock);
        // Set before start, since the first scene decides at its beginning whether the answer is
        // held back.
        demo.setReduceMotion(reduceMotion);
        demo.start();
        Stepper time(clock);
        // Times go through the stepper, the other words act directly on the demonstration at the
        // time reached. The shortcut has to be consumed unless a recording is going on, so a press
        // that was not recognized fails here and not later as a wrong index.
        for (const QString &step : script.split(',')) {
            if (step.startsWith(QLatin1String("t=")))
                time.to(step.mid(2).toInt());
            else if (step == QLatin1String("next"))
                demo.step(1);
            else if (step == QLatin1String("prev"))
                demo.step(-1);
            else if (step == QLatin1String("shortcut"))
                QVERIFY(demo.keyPressed(Qt::Key_Backslash, Qt::MetaModifier, 0, false) || demo.recording());
            else if (step == QLatin1String("record"))
                demo.setRecording(true);
            else if (step == QLatin1String("stop"))
                demo.setRecording(false);
            // Lets work started by the last step run before the comparison. This is needed after
            // an arrow or a key, and also after "t=0", for which the stepper handles no events.
            QCoreApplication::processEvents();
        }
        QCOMPARE(demo.demoIndex(), index);
        QCOMPARE(demo.answered(), answered);
        QCOMPARE(demo.automaticPlayback(), automatic);
        QCOMPARE(demo.completionGlow(), glow);
    }

    // Which key presses are the shortcut: the exact modifiers, the key by its
    // position when the layout has no Latin letters; a held key moves once.
    void hotkeyLiveKeys_data()
    {
        // Two results are expected for each press: whether the demonstration takes the key for
        // itself, and whether the scene changes.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<quint32>("scanCode");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<bool>("consumed");
        QTest::addColumn<int>("index");
        QTest::newRow("Super+backslash") << int(Qt::Key_Backslash) << int(Qt::MetaModifier) << 51u << false << true << 1;
        // A repeat is still consumed and keeps the caps lit, but the scene stays at 0; otherwise
        // holding the keys would race through the scenes.
        QTest::newRow("held down moves once") << int(Qt::Key_Backslash) << int(Qt::MetaModifier) << 51u << true << true << 0;
        // With Shift the key reports another symbol while its scan code stays 51. The place alone
        // must not be enough: the modifiers have to match exactly.
        QTest::newRow("an extra modifier is not it") << int(Qt::Key_Bar) << int(Qt::MetaModifier | Qt::ShiftModifier) << 51u << false << false << 0;
        QTest::newRow("without Super is not it") << int(Qt::Key_Backslash) << 0 << 51u << false << false << 0;
        QTest::newRow("another key is not it") << int(Qt::Key_K) << int(Qt::MetaModifier) << 45u << false << false << 0;
    }
    // One press and one release on a started demonstration, without moving the clock, so any
    // change of scene comes from the key and not from the playback.
    void hotkeyLiveKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(quint32, scanCode);
        QFETCH(bool, autoRepeat);
        QFETCH(bool, consumed);
        QFETCH(int, index);
        ManualClock clock;
        HotkeyDemo demo;
        demo.setClock(clock);
        demo.start();
        QCOMPARE(demo.keyPressed(key, modifiers, scanCode, autoRepeat), consumed);
        QCOMPARE(demo.demoIndex(), index);
        // The caps light up for exactly those presses that are consumed, the automatic repeat
        // included.
        QCOMPARE(demo.liveKeyLit(), consumed);
        // A release puts the light out, and for a press that was not consumed it has nothing to
        // change.
        demo.keyReleased(key, scanCode);
        QCOMPARE(demo.liveKeyLit(), false);
    }

    // A shortcut recorded in another layout (Super+K typed on a Russian
    // layout) is still the shortcut, and the caps follow the settings.
    void hotkeyFollowsTheSettings()
    {
        // Declared before the settings and so destroyed after them, which keeps the temporary home
        // in place for as long as they exist.
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        settings.setHotkeyModifiers(SettingsManager::kCommandFlag);
        // This is the settings' own key code. It is not the scan code, which for the same key is
        // 45 in the press below.
        settings.setHotkeyKeyCode(40); // K
        ManualClock clock;
        HotkeyDemo demo;
        demo.setClock(clock);
        // Connected before start; from here the caps and the recognized keys come from the stored
        // shortcut instead of the default.
        demo.setSettingsObject(&settings);
        demo.start();
        QCOMPARE(demo.keyCaps(), (QStringList{QStringLiteral("Super"), QStringLiteral("K")}));
        QVERIFY(demo.keyPressed(0x43b /* Cyrillic el, on the K key */, Qt::MetaModifier, 45, false));
        QCOMPARE(demo.demoIndex(), 1);
        // The default combination no longer counts once another one is stored; the two are not
        // accepted side by side.
        QVERIFY(!demo.keyPressed(Qt::Key_Backslash, Qt::MetaModifier, 51, false));
    }

    // The lesson's examples come in two sets. With content access the answer is a fact on a card
    // and no file is attached; without it there is no card and the file that was found is
    // referenced.
    void hotkeyAnswerVariants_data()
    {
        QTest::addColumn<bool>("contentAccess");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<bool>("card");
        QTest::addColumn<int>("referenced");
        // The full sentence for a screen reader, which has to carry the same fact and source as
        // the picture.
        QTest::addColumn<QString>("label");
        QTest::newRow("a fact, first example") << true << 0 << "What\u2019s my car insurance policy number?"
                                               << "One less thing to remember." << true << 0
                                               << "Example Quimo notification. Car insurance policy: PN-482-731. Source: car-insurance.pdf.";
        QTest::newRow("a fact, third example") << true << 2 << "When does my lease end?" << "There it is. No digging required."
                                               << true << 0 << "Example Quimo notification. Your lease ends: March 31, 2027. Source: signed-lease.pdf.";
        QTest::newRow("a file found") << false << 0 << "Find my car insurance policy." << "Here\u2019s your file." << false << 1
                                      << "Example Quimo notification. Found car-insurance.pdf.";
    }
    // Goes straight to one scene and inspects the banner the demonstration built for it. The clock
    // does not move, so the banner's content has to be complete as soon as the call returns,
    // without waiting for the answer to be revealed.
    void hotkeyAnswerVariants()
    {
        QFETCH(bool, contentAccess);
        QFETCH(int, index);
        QFETCH(QString, query);
        QFETCH(QString, voice);
        QFETCH(bool, card);
        QFETCH(int, referenced);
        QFETCH(QString, label);
        ManualClock clock;
        HotkeyDemo demo;
        demo.setClock(clock);
        demo.setContentAccessEnabled(contentAccess);
        demo.advanceAndReplay(index, false);
        BannerModel *banner = demo.banner();
        // Checked before the state is read, because std::get throws if the banner holds another
        // case.
        QCOMPARE(banner->kind(), QStringLiteral("hotkeyResponse"));
        const auto &state = std::get<BannerState::hotkeyResponse>(banner->update().state);
        QCOMPARE(state.query, query);
        QCOMPARE(state.voiceText, voice);
        QCOMPARE(banner->hasAnswerCard(), card);
        if (card) {
            const QVariantMap answer = banner->answerPresentation()->answer();
            // Of the rows with a card, the policy number (index 0) is in monospace and the lease's
            // date (index 2) in the normal face.
            QCOMPARE(answer.value("mono").toBool(), index < 2);
        }
        QCOMPARE(banner->update().callbacks.referencedFiles.size(), referenced);
        QCOMPARE(demo.accessibleLabel(), label);
    }

    // --- the content-access carousel -----------------------------------------

    void contentCarousel_data()
    {
        // Unlike the shortcut lesson, a scene here has no hidden question, so each example lasts
        // 10 s flat.
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("index");
        QTest::newRow("first example at first") << "t=9995" << 0;
        QTest::newRow("the next after 10 s") << "t=10000" << 1;
        QTest::newRow("previous on the first is the eighth") << "prev" << 7;
        QTest::newRow("next on the eighth is the first") << "prev,next" << 0;
        // The arrow comes 100 ms before the automatic change. The second example then gets its own
        // 10 s, up to 19900 ms; with the old timer still running, the index would already be 2.
        QTest::newRow("an arrow restarts the 10 s") << "t=9900,next,t=19895" << 1;
        QTest::newRow("and the carousel goes on after it") << "t=9900,next,t=19900" << 2;
        // 8 x 10 s, after which the first example is back.
        QTest::newRow("it goes round") << "t=80000" << 0;
    }
    // Runs a script of times and arrows like the shortcut lesson's; a step that is neither a time
    // nor "next" counts as "prev".
    void contentCarousel()
    {
        QFETCH(QString, script);
        QFETCH(int, index);
        ManualClock clock;
        ContentAccessDemo demo;
        demo.setClock(clock);
        demo.start();
        Stepper time(clock);
        for (const QString &step : script.split(',')) {
            if (step.startsWith(QLatin1String("t=")))
                time.to(step.mid(2).toInt());
            else
                demo.advanceDemo(step == QLatin1String("next") ? 1 : -1);
        }
        QCOMPARE(demo.demoIndex(), index);
        // The text counts from one while the index counts from zero: index 7 reads "Example 8 of
        // 8".
        QCOMPARE(demo.positionText(), QStringLiteral("Example %1 of 8").arg(index + 1));
    }

    // The examples as the card draws them: the first with its breakdown, the
    // lease as a body without a hero, the wifi password in monospace.
    void contentExamples_data()
    {
        // Picks the examples that differ in form; the index is the place in DemoAnswer::all.
        QTest::addColumn<int>("index");
        // An empty text stands for an example without a hero.
        QTest::addColumn<QString>("hero");
        QTest::addColumn<bool>("mono");
        QTest::addColumn<int>("rows");
        // Only whether there is a body is compared, not its wording.
        QTest::addColumn<bool>("body");
        QTest::newRow("spending") << 0 << "$618.31" << false << 3 << false;
        QTest::newRow("wifi") << 1 << "Qx7mpLane%5-visit" << true << 0 << false;
        QTest::newRow("lease") << 3 << "" << false << 0 << true;
        QTest::newRow("tracking") << 4 << "1Z 999 AA1 0123 4567" << true << 0 << false;
    }
    // Checks each example twice: in the data it is defined by, and again as the presentation hands
    // it to the card, so a value lost in between is noticed.
    void contentExamples()
    {
        QFETCH(int, index);
        QFETCH(QString, hero);
        QFETCH(bool, mono);
        QFETCH(int, rows);
        QFETCH(bool, body);
        const DemoAnswer &a = DemoAnswer::all().at(size_t(index));
        // The optional fields are flattened to defaults so that one table can describe them: no
        // hero is an empty text, no mono is false, no breakdown is 0 rows.
        QCOMPARE(a.answer.hero.value_or(QString()), hero);
        QCOMPARE(a.answer.mono.value_or(false), mono);
        QCOMPARE(a.answer.breakdown ? a.answer.breakdown->size() : 0, rows);
        QCOMPARE(a.answer.body.has_value(), body);
        // The examples belong to no file on disk, so their source has a placeholder path. What a
        // person sees is the label, which contentAccessChipShowsTheLabel checks on screen.
        QCOMPARE(a.answer.source->path, QStringLiteral("/dev/null"));
        ManualClock clock;
        ContentAccessDemo demo;
        demo.setClock(clock);
        // Moves by several places at once: from the first example, an advance of 4 leads to index
        // 4.
        demo.advanceDemo(index);
        const QVariantMap drawn = demo.presentation()->answer();
        // A hero that is missing turns into an empty text here too, so the lease row passes with
        // the same column.
        QCOMPARE(drawn.value("hero").toString(), hero);
    }

    // --- the recorder ---------------------------------------------------------

    void recorderKeys_data()
    {
        // Presses as "key:modifiers:scan"; keys in hex Qt codes.
        QTest::addColumn<QStringList>("presses");
        // Written as HotkeyManager::shortcutText spells it, since the fake probe compares texts.
        QTest::addColumn<QString>("taken"); // a shortcut the desktop holds
        QTest::addColumn<bool>("recording");
        QTest::addColumn<quint32>("modifiers");
        // 42 is the default key's code, so a row expecting 42 says that nothing was stored.
        QTest::addColumn<int>("keyCode");
        QTest::addColumn<bool>("refused");
        // The presses are text in base 16, so the modifier bits are written the same way and read
        // back with the same base.
        const QString meta = QString::number(int(Qt::MetaModifier), 16);
        const QString metaShift = QString::number(int(Qt::MetaModifier | Qt::ShiftModifier), 16);
        const quint32 super = SettingsManager::kCommandFlag;
        // The Super key on its own, with its own modifier already set. Recording has to wait for a
        // real key, or no combination could ever be entered.
        QTest::newRow("modifiers alone keep recording") << QStringList{"1000022:" + meta + ":133"} << "" << true << super << 42 << false;
        // Without a modifier the letter is ignored, so a plain K cannot become a shortcut for the
        // whole desktop.
        QTest::newRow("a key alone keeps recording") << QStringList{"4b:0:45"} << "" << true << super << 42 << false;
        // Ends the recording and leaves the stored shortcut as it was.
        QTest::newRow("escape cancels") << QStringList{"1000000:0:9"} << "" << false << super << 42 << false;
        QTest::newRow("Super+letter") << QStringList{"4b:" + meta + ":45"} << "" << false << super << 40 << false;
        // The stored modifiers are the settings' own bits, not Qt's: Shift adds its bit to the one
        // for Super.
        QTest::newRow("Super+Shift+letter") << QStringList{"4b:" + metaShift + ":45"} << "" << false << (super | 0x20000u) << 40 << false;
        // The symbol is Cyrillic, but scan code 45 is the place of K, so the same code 40 is
        // stored as for the Latin letter.
        QTest::newRow("a non-Latin layout records the key's place") << QStringList{"43b:" + meta + ":45"} << "" << false << super << 40 << false;
        // Nothing is stored and the recorder goes on listening, so the person can try another
        // combination straight away.
        QTest::newRow("a taken shortcut is refused") << QStringList{"4c:" + meta + ":46"} << "Super+L" << true << super << 42 << true;
        // The accepted press ends the recording and also clears the refusal left by the first.
        QTest::newRow("then another is taken") << QStringList{"4c:" + meta + ":46", "4b:" + meta + ":45"} << "Super+L" << false << super << 40 << false;
    }
    // Feeds the presses to a real recorder that writes to real settings in a temporary home; only
    // the question whether the desktop would give up a combination is faked.
    void recorderKeys()
    {
        QFETCH(QStringList, presses);
        QFETCH(QString, taken);
        QFETCH(bool, recording);
        QFETCH(quint32, modifiers);
        QFETCH(int, keyCode);
        QFETCH(bool, refused);
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        // Counts how often the settings announce a new shortcut, which is what would make the
        // application register it.
        int applied = 0;
        settings.onHotkeyChanged = [&] { ++applied; };
        HotkeySettings recorder(settings);
        // Stands in for trying to grab the keys on the desktop. The name is captured by value
        // because the recorder keeps the function and calls it later.
        recorder.setGrabProbe([taken](quint64 mods, quint16 code) {
            return HotkeyManager::shortcutText(mods, code) == taken ? HotkeySettings::GrabCheck::taken
                                                                     : HotkeySettings::GrabCheck::free;
        });
        QVERIFY(recorder.grabAvailable());
        recorder.toggleRecording();
        for (const QString &press : presses) {
            const QStringList parts = press.split(':');
            // Every press in the table is reported as handled, even those that change nothing:
            // while recording, keys must not go through to the rest of the window.
            QVERIFY(recorder.handleKeyWithScanCode(parts[0].toInt(nullptr, 16), parts[1].toInt(nullptr, 16), parts[2].toUInt()));
        }
        QCOMPARE(recorder.recording(), recording);
        QCOMPARE(settings.hotkeyModifiers(), modifiers);
        QCOMPARE(int(settings.hotkeyKeyCode()), keyCode);
        // Exactly one announcement for a stored shortcut and none otherwise. In the row with two
        // presses the refused first one must not be counted.
        QCOMPARE(applied, keyCode == 42 ? 0 : 1);
        QCOMPARE(!recorder.refusal().isEmpty(), refused);
        // The message has to name the combination, so the person knows which one the desktop
        // holds.
        if (refused)
            QVERIFY(recorder.refusal().contains(taken));
    }

    // Without any global grab the recorder still records (the desktop's own
    // shortcut settings run `quimo --hotkey`), and the step says how.
    void recorderWithoutGrab()
    {
        // The answer "unavailable" is not the same as "taken": it must not stand in the way of
        // recording.
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        HotkeySettings recorder(settings);
        // The same answer for every combination, as on a desktop that lets no program grab keys.
        recorder.setGrabProbe([](quint64, quint16) { return HotkeySettings::GrabCheck::unavailable; });
        QVERIFY(!recorder.grabAvailable());
        recorder.toggleRecording();
        recorder.handleKeyWithScanCode(Qt::Key_K, Qt::MetaModifier, 45);
        QCOMPARE(int(settings.hotkeyKeyCode()), 40);
        // Not being able to ask the desktop is no reason for a refusal.
        QVERIFY(recorder.refusal().isEmpty());
        // The shortcut counts as custom while it differs from the default, and the reset below
        // takes that back together with the key code.
        QVERIFY(recorder.custom());
        recorder.resetToDefault();
        QCOMPARE(int(settings.hotkeyKeyCode()), 42);
        QVERIFY(!recorder.custom());
    }

    // --- the steps on screen -------------------------------------------------

    // The arrival-mode step mid-demonstration: the real banner in each phase,
    // no warning, a picture at the waiting choice, the pointer's click and
    // the result (QUIMO_SHOTS names a folder).
    void watchSortStepShows()
    {
        // Runs on real time, so the pauses of the script are really waited for; the limits below
        // are chosen well above them.
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        auto view = test::showShell(QStringLiteral("WelcomeBackShell.qml"), settings);
        QVERIFY(view->status() == QQuickView::Ready);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // The flow is reached as a plain QObject through the shell's property, so its methods are
        // called by name. Such a call returns false if the name or the arguments do not fit, hence
        // the checks around it.
        QObject *flow = view->rootObject()->property("flow").value<QObject *>();
        // This and the next call carry the flow past the intro and the content-access choice,
        // which is followed by the watch-and-sort step here.
        QVERIFY(QMetaObject::invokeMethod(flow, "advance", Q_ARG(QString, QStringLiteral("intro"))));
        QVERIFY(QMetaObject::invokeMethod(flow, "chooseContentAccess", Q_ARG(bool, true)));
        // The step's items appear some time after the flow has moved on, so they are waited for.
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("watchAndSortStep")).isEmpty());
        auto *demo = view->rootObject()->findChild<WatchSortDemo *>(QStringLiteral("watchSortDemo"));
        QVERIFY(demo);
        test::keepShot(*view, QStringLiteral("watchsort-0-before"));
        // Fixed before the click, so that the waiting banner is answered by typing in every run
        // and the pictures stay comparable.
        demo->setCoinFlip([] { return true; });
        QVERIFY(test::clickNamed(*view, QStringLiteral("downloadButton")));
        // No waiting here: the click itself has to bring up the banner.
        QCOMPARE(demo->phase(), QStringLiteral("greeting"));
        // The greeting lasts 1.6 s and the pointer's click after it 1.7 s, both within the 3 s
        // allowed.
        QTRY_COMPARE_WITH_TIMEOUT(demo->phase(), QStringLiteral("waitClick"), 3000);
        test::keepShot(*view, QStringLiteral("watchsort-1-click"));
        QTRY_COMPARE_WITH_TIMEOUT(demo->phase(), QStringLiteral("capturing"), 3000);
        // The live text is read through the banner, as the card does, and either form of it will
        // do.
        QTRY_VERIFY(!demo->banner()->live()->typedText().isEmpty() || !demo->banner()->live()->transcript().isEmpty());
        test::keepShot(*view, QStringLiteral("watchsort-2-typing"));
        // Even the 52-character instruction needs only 2860 ms of typing, 700 ms of pause and 2600
        // ms of progress lines, about 6.2 s.
        QTRY_COMPARE_WITH_TIMEOUT(demo->phase(), QStringLiteral("done"), 9000);
        test::keepShot(*view, QStringLiteral("watchsort-3-done"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The content-access examples name their file by its label alone: the
    // placeholder path behind it shows nowhere ("null" after every name).
    void contentAccessChipShowsTheLabel()
    {
        // Brings the first run up in a temporary home and goes to the step, then looks at the
        // chip's items by their object names.
        test::ShownFlow run;
        QVERIFY(run.show());
        QVERIFY(test::reachStep(run.shell, QStringLiteral("contentAccess"), QStringLiteral("contentAccessStep")));
        QQuickItem *chip = nullptr;
        // The assignment inside the condition is intended: the macro evaluates it again until the
        // list has an entry. value(0) yields a null pointer for an empty list, where first() would
        // not be allowed.
        QTRY_VERIFY((chip = itemsNamed(run.shell.view.get(), QStringLiteral("sourceChip")).value(0)));
        QQuickItem *name = chip->findChild<QQuickItem *>(QStringLiteral("name"));
        QVERIFY(name);
        // U+2068 and U+2069 are the invisible marks that isolate a name's writing direction. They
        // are part of the displayed text and have to be removed before comparing.
        QCOMPARE(name->property("text").toString().remove(QChar(0x2068)).remove(QChar(0x2069)), QStringLiteral("BOA_2026-01-26.pdf"));
        QQuickItem *realName = chip->findChild<QQuickItem *>(QStringLiteral("realName"));
        // The item must exist and be hidden; if it were merely missing, a renamed item would go
        // unnoticed.
        QVERIFY(realName && !realName->isVisible());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The three modes put different controls on the banner: a waveform or words, the choice, or
    // the text field.
    void watchSortBannerFitsItsCard_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("speak") << "speak";
        QTest::newRow("wait") << "wait";
        QTest::newRow("type") << "type";
    }
    // In every mode and phase the demonstration's banner stays inside its
    // 360-point card: no pill or field reaches past its edge.
    void watchSortBannerFitsItsCard()
    {
        // Follows one real run in a window and measures the banner at each new phase until the
        // result arrives.
        QFETCH(QString, mode);
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        auto view = test::showShell(QStringLiteral("WelcomeBackShell.qml"), settings);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QObject *flow = view->rootObject()->property("flow").value<QObject *>();
        QVERIFY(QMetaObject::invokeMethod(flow, "advance", Q_ARG(QString, QStringLiteral("intro"))));
        QVERIFY(QMetaObject::invokeMethod(flow, "chooseContentAccess", Q_ARG(bool, true)));
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("watchAndSortStep")).isEmpty());
        auto *demo = view->rootObject()->findChild<WatchSortDemo *>(QStringLiteral("watchSortDemo"));
        QVERIFY(demo);
        demo->setSelectedMode(mode);
        // Matters in "wait" mode alone, where it makes the banner go through the text field.
        demo->setCoinFlip([] { return true; });
        // Waits for the step's entry to finish, so that the click meets the button at its final
        // place.
        QTRY_VERIFY(test::stepSettled(*view));
        QVERIFY(test::clickNamed(*view, QStringLiteral("downloadButton")));
        // The phases measured so far. The change signal can come more than once in a phase, and
        // one measurement each is enough.
        QStringList phases;
        // A failing QVERIFY in here returns only from the lambda, not from the test, so the caller
        // has to ask afterwards whether something failed.
        const auto checkFits = [&] {
            QQuickItem *card = itemsNamed(view.get(), QStringLiteral("demoBannerCard")).value(0);
            QVERIFY(card);
            QQuickItem *banner = card->findChild<QQuickItem *>(QStringLiteral("bannerCard"));
            if (!banner)
                banner = card;
            // The edge is taken from the fixed width of 360, not from the item's own width, which
            // could have grown along with its content. Both rectangles are mapped to the scene so
            // that nested offsets do not matter.
            const QRectF bounds = banner->mapRectToScene(QRectF(0, 0, 360, banner->height()));
            // A std::function and not a plain lambda, because it has to call itself for the
            // children.
            std::function<void(QQuickItem *)> walkItems = [&](QQuickItem *item) {
                for (QQuickItem *child : item->childItems()) {
                    // What cannot be seen is left out together with everything inside it, such as
                    // the controls of another phase.
                    if (!child->isVisible() || child->opacity() == 0 || child->width() <= 0)
                        continue;
                    const QRectF r = child->mapRectToScene(QRectF(0, 0, child->width(), child->height()));
                    // Half a point of tolerance absorbs rounding in the layout. The message names
                    // the item's class and the phase, since the walk goes through many unnamed
                    // items.
                    QVERIFY2(r.right() <= bounds.right() + 0.5,
                             qPrintable(QStringLiteral("%1 in phase %2 ends at %3, past the card's %4")
                                            .arg(QString::fromUtf8(child->metaObject()->className()), demo->phase())
                                            .arg(r.right()).arg(bounds.right())));
                    walkItems(child);
                }
            };
            walkItems(banner);
        };
        // Exists before the loop, so it can be waited on each time the current phase has been
        // dealt with.
        QSignalSpy changed(demo, &WatchSortDemo::bannerChanged);
        // One limit for the whole run, shared by all the waits in the loop.
        QDeadlineTimer deadline(15000);
        while (demo->phase() != QLatin1String("done") && !deadline.hasExpired()) {
            // A phase seen before is skipped, and the loop just waits for the next change.
            if (!phases.contains(demo->phase())) {
                phases.append(demo->phase());
                // The phase's controls have come up.
                QTRY_VERIFY(test::fullyShown(itemsNamed(view.get(), QStringLiteral("demoBannerCard")).value(0)));
                checkFits();
                // Without this the loop would go on measuring, and taking pictures, after a failed
                // phase.
                if (QTest::currentTestFailed())
                    break;
                test::keepShot(*view, QStringLiteral("watchsort-%1-%2").arg(mode, demo->phase()), false);
            }
            // The result may have arrived while the phase was being measured. No further change
            // follows it, so waiting then would use up the rest of the 15 s. The wait is kept at 1
            // ms or more even when the limit has just passed.
            if (demo->phase() != QLatin1String("done"))
                changed.wait(int(qMax<qint64>(1, deadline.remainingTime())));
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The shortcut step in the first run: the answer appears on the real
    // banner, Super+\ pressed in the window moves to the next scene and
    // lights the caps, and an arrow steps back. Pictured with its answer.
    void hotkeyStepShows_data()
    {
        // The choice made one step earlier decides which set of examples the lesson shows.
        QTest::addColumn<bool>("contentAccess");
        QTest::newRow("content access on") << true;
        QTest::newRow("content access off") << false;
    }
    // Checks that the choice reaches the lesson and that real key events in the window reach its
    // demonstration, which the model tests call directly.
    void hotkeyStepShows()
    {
        QFETCH(bool, contentAccess);
        test::ShownFlow run;
        QVERIFY(run.show());
        auto &view = run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        // Stops at the content-access step so that its answer can be given by the test and not by
        // the walk.
        test::walk(*flow, QStringLiteral("contentAccess"));
        flow->chooseContentAccess(contentAccess);
        QVERIFY(test::reachStep(run.shell, QStringLiteral("hotkey"), QStringLiteral("hotkeyStep")));
        auto *demo = view->rootObject()->findChild<HotkeyDemo *>(QStringLiteral("hotkeyDemo"));
        QVERIFY(demo);
        QCOMPARE(demo->contentAccessEnabled(), contentAccess);
        // Real time here: the question shows for 0.7 s first.
        QTRY_VERIFY(demo->answered());
        QQuickItem *answer = itemsNamed(view.get(), QStringLiteral("answerNotification")).value(0);
        QVERIFY(answer);
        // The model reports the answer before the notification has finished fading in; the picture
        // should show it fully.
        QTRY_COMPARE(answer->opacity(), 1.0);
        test::keepShot(*view, contentAccess ? QStringLiteral("hotkey-answer") : QStringLiteral("hotkey-answer-files"));
        // Pressed and not yet released, so that the lit caps can be seen between the two events.
        QTest::keyPress(view.get(), Qt::Key_Backslash, Qt::MetaModifier);
        QCOMPARE(demo->demoIndex(), 1);
        // Checked right after the press, without waiting, because the glow is gone 0.35 s later.
        QVERIFY(demo->completionGlow());
        QVERIFY(demo->liveKeyLit());
        QTest::keyRelease(view.get(), Qt::Key_Backslash, Qt::MetaModifier);
        QVERIFY(!demo->liveKeyLit());
        // From scene 1 back to 0. Using the arrow also ends the automatic playback, so the index
        // cannot move on under the check.
        QVERIFY(test::clickNamed(*view, QStringLiteral("Previous example")));
        QCOMPARE(demo->demoIndex(), 0);
        QVERIFY(!demo->automaticPlayback());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Each answer button of the content-access step hands its value to the
    // flow, which writes the setting and moves on; Back moves back. A person
    // on the keyboard reaches each answer with Tab, sees where the focus is,
    // and answers with Return or Space as with a click.
    void contentAccessButtons_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("allowed");
        // 0 stands for a click with the mouse; any other value is the key that answers once Tab
        // has brought the focus to the button.
        QTest::addColumn<int>("key");
        QTest::newRow("enable") << "readContents" << true << 0;
        QTest::newRow("keep off") << "namesOnly" << false << 0;
        QTest::newRow("enable, Return") << "readContents" << true << int(Qt::Key_Return);
        QTest::newRow("keep off, Space") << "namesOnly" << false << int(Qt::Key_Space);
    }
    // The same expectations for mouse and keyboard: the flow moves on, and both the settings and
    // the flow hold the answer.
    void contentAccessButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, allowed);
        QFETCH(int, key);
        test::ShownFlow run;
        // Starts from the opposite value, so a button that wrote nothing would be noticed in
        // either row.
        run.settings.setFileContentAccessEnabled(!allowed);
        QVERIFY(run.show());
        auto &view = run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        QVERIFY(test::reachStep(run.shell, QStringLiteral("contentAccess"), QStringLiteral("contentAccessStep")));
        if (key == 0) {
            test::keepShot(*view, QStringLiteral("contentAccess-") + button);
            QVERIFY(test::clickNamed(*view, button));
        } else {
            // Asks the window anew at each call, since the focus moves with every Tab, and gives
            // an empty name while nothing has it.
            const auto focusedName = [&] { return view->activeFocusItem() ? view->activeFocusItem()->objectName() : QString(); };
            // Stops as soon as the button is reached. The limit of 12 keeps a button outside the
            // Tab order from looping forever; the comparison below then fails and names the item
            // that has the focus.
            for (int i = 0; i < 12 && focusedName() != button; ++i)
                QTest::keyClick(view.get(), Qt::Key_Tab);
            QCOMPARE(focusedName(), button);
            // Looked up inside the focused item, so a ring shown on some other control does not
            // count.
            const auto *ring = view->activeFocusItem()->findChild<QQuickItem *>(QStringLiteral("focusRing"));
            QVERIFY(ring);
            QVERIFY(ring->isVisible());
            QTest::keyClick(view.get(), Qt::Key(key));
        }
        QCOMPARE(flow->currentStep(), QStringLiteral("firstProject"));
        QCOMPARE(run.settings.fileContentAccessEnabled(), allowed);
        QCOMPARE(flow->fileContentAccessEnabled(), QVariant(allowed));
        // The link's page has to survive being put together into a full web address.
        QCOMPARE(ContentAccessDemo::siteUrl(QStringLiteral("/privacy-policy")).path(), QStringLiteral("/privacy-policy"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The welcome screen's example cards fall into place one after another:
    // hidden and 56 points up at first, the top one moving first; under
    // reduced motion they are in place and shown at once.
    void welcomeCardsDropIn_data()
    {
        // Reduced motion must lead to the same final picture as the animation, only without the
        // way there.
        QTest::addColumn<bool>("reduceMotion");
        QTest::newRow("animated") << false;
        QTest::newRow("reduced motion") << true;
    }
    // Loads the shell by hand and not through the helper, because the motion setting has to be in
    // place before the first screen exists.
    void welcomeCardsDropIn()
    {
        QFETCH(bool, reduceMotion);
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        // Created after the settings and so destroyed before them: the QML in it holds a pointer
        // to them.
        auto view = std::make_unique<QQuickView>();
        installDesignSystem(*view->engine());
        // Before setSource, since the cards begin their movement when the screen is created.
        test::setReduceMotion(*view->engine(), reduceMotion);
        // Initial properties are applied while the root object is being created, so they too must
        // be given before setSource.
        view->setInitialProperties({{QStringLiteral("settings"), QVariant::fromValue(&settings)}});
        view->setResizeMode(QQuickView::SizeRootObjectToView);
        view->resize(1100, 700);
        view->setSource(QUrl(QStringLiteral("qrc:/Quimo/Onboarding/OnboardingShell.qml")));
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("exampleBanner")).size(), 3);
        const auto cards = itemsNamed(view.get(), QStringLiteral("exampleBanner"));
        // The height on screen, with any animated offset included; a smaller value is further up.
        const auto lift = [](QQuickItem *card) { return card->mapToScene({0, 0}).y(); };
        if (reduceMotion) {
            for (QQuickItem *card : cards)
                QCOMPARE(card->opacity(), 1.0);
        } else {
            // Seen as soon as the three cards exist. The last one must still be mostly
            // transparent, or the animation did not start from hidden.
            QVERIFY(cards.at(2)->opacity() < 0.5);
            // Both halves have to hold at the same moment, which only happens if the cards are
            // staggered.
            QTRY_VERIFY(cards.at(0)->opacity() > 0.5 && cards.at(2)->opacity() < 0.5); // top first
            QTRY_COMPARE(cards.at(2)->opacity(), 1.0);
        }
        // Each has come to rest where its place in the column is.
        const auto inPlace = [](QQuickItem *card) {
            // mapToScene on the card includes an offset drawn by a transform, while position() is
            // the place the layout gave it. The two differ by the remaining drop, 56 points at
            // first and 0 at rest.
            return qAbs(card->mapToScene({0, 0}).y() - card->parentItem()->mapToScene(card->position()).y()) < 0.01;
        };
        QTRY_VERIFY(std::all_of(cards.begin(), cards.end(), inPlace));
        // The list is in the order from top to bottom, on which the checks for the first and last
        // card rely.
        QVERIFY(lift(cards.at(0)) < lift(cards.at(1)));
        for (QQuickItem *card : cards)
            QCOMPARE(card->opacity(), 1.0);
        test::setReduceMotion(*view->engine(), false);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The setup-complete screen: its one "Open Quimo" button completes the
    // first run; Back goes one step back.
    void doneScreenButtons_data()
    {
        // Names the footer button to click; the row tells whether the first run is finished
        // afterwards.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("completes");
        QTest::newRow("open in the footer") << "forwardButton" << true;
        QTest::newRow("back") << "backButton" << false;
    }
    // Reads the screen's text, makes sure one visible control offers to open the application, and
    // then clicks the row's button.
    void doneScreenButtons()
    {
        QFETCH(QString, button);
        QFETCH(bool, completes);
        test::ShownFlow run;
        // Made before the flow is shown, so that there is a Downloads folder for the screen's text
        // to mention.
        test::mkdirs(run.home.home() + QStringLiteral("/Downloads"));
        QVERIFY(run.show());
        auto &view = run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        // Lets the walk get to the last step regardless of the state of the machine the test runs
        // on.
        flow->setOtherChecksPass(true);
        QVERIFY(test::reachStep(run.shell, QStringLiteral("done"), QStringLiteral("doneStep")));
        QVERIFY(itemsNamed(view.get(), QStringLiteral("doneBody")).value(0)->property("text").toString().contains(
            QStringLiteral("your Downloads folder")));
        QStringList opens;
        // Walks the whole window level by level: the children of each item are added to the end of
        // the list being read. It goes by index because appending may move the list's storage and
        // would leave an iterator dangling.
        QList<QQuickItem *> all{view->contentItem()};
        for (qsizetype i = 0; i < all.size(); ++i) {
            // A hidden item is passed over before its children are added, so its whole branch is
            // left out.
            if (!all.at(i)->isVisible())
                continue;
            all.append(all.at(i)->childItems());
            // An item without such a property gives an empty text and simply does not match.
            if (all.at(i)->property("label").toString().startsWith(QStringLiteral("Open Quimo")))
                opens << all.at(i)->objectName();
        }
        QCOMPARE(opens, QStringList{QStringLiteral("forwardButton")});
        QVERIFY(test::clickNamed(*view, button));
        // After Back the setting is false from the start and the comparison passes at once; the
        // check of the step below shows that the button did something.
        QTRY_COMPARE(run.settings.onboardingComplete(), completes);
        if (!completes)
            QCOMPARE(flow->currentStep(), QStringLiteral("hotkey"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The first run shows the content-preparation pill in its top-right
    // corner while a preparation shows, and never in a preview.
    void preparationPillInTheCorner_data()
    {
        // A preview of the first run must not show the real state of the preparation.
        QTest::addColumn<bool>("preview");
        QTest::newRow("first run") << false;
        QTest::newRow("preview") << true;
    }
    // Gives the model a made-up progress and takes it away again, following the pill in the
    // window.
    void preparationPillInTheCorner()
    {
        QFETCH(bool, preview);
        TempHome home;
        SettingsManager settings(UserDefaults::standard());
        auto view = test::showShell(QStringLiteral("OnboardingShell.qml"), settings);
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
        // Set before there is any progress, so the pill has no moment in which it could appear.
        view->rootObject()->setProperty("previewMode", preview);
        auto *model = view->rootObject()->findChild<PreparationStatusModel *>();
        QVERIFY(model);
        // Looked up again at each use, because the item comes and goes with the progress and a
        // stored pointer could be left dangling.
        const auto pill = [&view] { return itemsNamed(view.get(), QStringLiteral("preparationIndicator")).value(0); };
        QVERIFY(!pill());
        ContentPreparationProgress running;
        running.isInitialPreparation = true;
        running.phase = ContentPreparationProgress::Phase::processing;
        // 3 of 10 checked: a preparation well under way, neither just begun nor complete.
        running.checked = 3;
        running.estimatedTotal = 10;
        model->setPreview(running);
        // That something does not appear cannot be shown with QTRY_VERIFY, which would pass at its
        // first look. The test waits for a frame to be drawn and looks after that.
        if (preview) {
            // A pill would be drawn by the next frame.
            QSignalSpy swapped(view.get(), &QQuickWindow::frameSwapped);
            // An idle window may not draw by itself, so a frame is asked for.
            view->update();
            QVERIFY(swapped.wait());
            QVERIFY(!pill());
        } else {
            QTRY_VERIFY(pill());
            // The pill's top-right corner in window coordinates, expected 16 points from the right
            // edge and close to the top.
            const QPointF corner = pill()->mapToScene(QPointF(pill()->width(), 0));
            QVERIFY(qAbs(corner.x() - (view->width() - 16)) < 1);
            QVERIFY(corner.y() < 20);
            test::keepShot(*view, QStringLiteral("welcome-preparing"));
        }
        // Without a value there is no preparation to show, and in the first run the pill has to go
        // away again.
        model->setPreview(std::nullopt);
        QTRY_VERIFY(!pill());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The inbox step offers once in a run to approve readable inboxes that no
    // approved folder covers; never when the whole computer is approved.
    void inboxPermissionOffer_data()
    {
        // Approval of the whole computer; no single folders are listed in that case.
        QTest::addColumn<bool>("broad");
        QTest::addColumn<QStringList>("approved");
        QTest::addColumn<QStringList>("inboxes");
        QTest::addColumn<bool>("offered");
        QTest::newRow("an inbox outside the approved folders") << false << QStringList{"~/Documents"} << QStringList{"~/Downloads"} << true;
        // The home folder covers everything below it, so an inbox need not be approved by its own
        // name.
        QTest::newRow("inside an approved folder") << false << QStringList{"~"} << QStringList{"~/Downloads"} << false;
        QTest::newRow("the whole computer") << true << QStringList{} << QStringList{"~/Downloads"} << false;
        // This folder is not created by the test, so it cannot be read, and approving it would be
        // of no use.
        QTest::newRow("only a folder that is not there") << false << QStringList{"~/Documents"} << QStringList{"~/Missing"} << false;
    }
    // Works on the flow alone, without a window, going through the steps up to the inboxes.
    void inboxPermissionOffer()
    {
        QFETCH(bool, broad);
        QFETCH(QStringList, approved);
        QFETCH(QStringList, inboxes);
        QFETCH(bool, offered);
        TempHome home;
        // Has to exist before the inboxes are chosen, since only an inbox that can be read is
        // offered.
        test::mkdirs(home.home() + QStringLiteral("/Downloads"));
        test::mkdirs(home.home() + QStringLiteral("/Documents"));
        SettingsManager settings(UserDefaults::standard());
        OnboardingFlow flow;
        flow.setSettingsObject(&settings);
        test::walk(flow, QStringLiteral("firstProject"));
        // Answers the folder step and moves the flow to the inboxes.
        flow.chooseFolderAccess(broad, approved);
        QCOMPARE(flow.currentStep(), QStringLiteral("inboxes"));
        flow.selectInboxes(inboxes);
        // The inboxes are tested for reading in the background, one result for each. The offer
        // depends on these results, so it must not be asked for earlier.
        QTRY_COMPARE(flow.folderAccess().size(), inboxes.size());
        QCOMPARE(flow.takeInboxPermissionOffer(inboxes), offered);
        QCOMPARE(flow.inboxPermissionOfferShown(), offered);
        // The second request is turned down in every row, including the one where the first was
        // granted.
        QVERIFY(!flow.takeInboxPermissionOffer(inboxes)); // once in a run
    }

    // The offer on screen: "Allow access" approves the inbox and the sheet
    // closes by itself once nothing is left to approve.
    void inboxPermissionOfferShows()
    {
        // Two inboxes lie outside the approved folders here, so the sheet has to stay open after
        // the first approval and close after the second.
        test::ShownFlow run;
        // Both folders are made before the flow is shown, so they can be chosen and read as
        // inboxes.
        test::mkdirs(run.home.home() + QStringLiteral("/Downloads"));
        test::mkdirs(run.home.home() + QStringLiteral("/Desktop"));
        QVERIFY(run.show());
        auto &view = run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        QVERIFY(test::reachStep(run.shell, QStringLiteral("inboxes"), QStringLiteral("permissionOffer")));
        test::keepShot(*view, QStringLiteral("inbox-permission-offer"));
        // One button for each inbox that still lacks approval.
        QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("allowAccess")).size(), 2);
        // Clicks by name, so it takes one of the two; which one comes first does not matter.
        QVERIFY(test::clickNamed(*view, QStringLiteral("allowAccess")));
        QTRY_COMPARE(itemsNamed(view.get(), QStringLiteral("allowAccess")).size(), 1);
        // An approval tests the inboxes again; the buttons wait for it.
        QTRY_VERIFY(!flow->inboxChecking());
        QVERIFY(test::clickNamed(*view, QStringLiteral("allowAccess")));
        QTRY_VERIFY(itemsNamed(view.get(), QStringLiteral("permissionOffer")).isEmpty());
        // Asks the flow as well, so a sheet that merely closed without approving both would not
        // pass.
        QCOMPARE(flow->unapprovedInboxes({QStringLiteral("~/Desktop"), QStringLiteral("~/Downloads")}), QStringList{});
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The whole-computer guide names the drives connected now, each tested
    // for reading: the user's removable drives only, no disk image, network
    // share or drive mounted elsewhere.
    void connectedDrivesInTheGuide_data()
    {
        // Split at the bars into three fields that describe a mount in the fake drive table.
        QTest::addColumn<QStringList>("mounts"); // "name|device|fstype"
        QTest::addColumn<QStringList>("names");
        QTest::newRow("one stick") << QStringList{"STICK|sdb1|vfat"} << QStringList{"STICK"};
        // Three mounts of which one may show: the loop device marks a disk image, and cifs is a
        // network share.
        QTest::newRow("image and share left out") << QStringList{"STICK|sdb1|vfat", "Image|/dev/loop0|iso9660", "Share|//server/x|cifs"}
                                                  << QStringList{"STICK"};
        // With no drives the guide has to say so and not leave an empty list.
        QTest::newRow("none") << QStringList{} << QStringList{};
    }
    // Replaces the machine's own drives with a made-up table, so the result does not depend on
    // what is plugged in.
    void connectedDrivesInTheGuide()
    {
        QFETCH(QStringList, mounts);
        QFETCH(QStringList, names);
        test::ShownFlow run;
        // Placed under the run's temporary home, and filled before the flow is shown, so the first
        // look for drives finds the table.
        test::FakeDrives drives(run.home.path() + QStringLiteral("/drives"));
        QList<test::FakeDrives::Mount> table;
        for (const QString &mount : mounts) {
            const QStringList parts = mount.split('|');
            table.append({parts[0], parts[1], parts[2], {}});
        }
        drives.setMounts(table);
        QVERIFY(run.show());
        auto &view = run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        // The step opens on the whole computer, which looks for the drives.
        QSignalSpy found(flow, &OnboardingFlow::connectedDrivesChanged);
        QVERIFY(test::reachStep(run.shell, QStringLiteral("firstProject"), QStringLiteral("folderAccessStep")));
        // The guide belongs to this mode, so the step must have opened on it without a click.
        QCOMPARE(itemsNamed(view.get(), QStringLiteral("folderAccessStep")).first()->property("mode").toString(),
                 QStringLiteral("everything"));
        // An empty list is also what the flow has before it looked. Waiting for the signal keeps
        // the row without drives from passing too early.
        QTRY_VERIFY(found.count() > 0);
        QStringList shown;
        for (const QVariant &d : flow->connectedDrives()) {
            shown.append(d.toMap().value("name").toString());
            // The made-up drives can be read, so each one listed has to have passed its reading
            // test.
            QCOMPARE(d.toMap().value("access").toString(), QStringLiteral("granted"));
        }
        QCOMPARE(shown, names);
        const QString text = itemsNamed(view.get(), QStringLiteral("connectedDrives")).value(0)->property("text").toString();
        // The names stand in the guide's text joined by commas; without any, the text begins with
        // another sentence.
        QVERIFY2(names.isEmpty() ? text.startsWith(QStringLiteral("No drives")) : text.contains(names.join(", ")), qPrintable(text));
        test::keepShot(*view, QStringLiteral("everything-drives-") + QString::number(names.size()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The shortcut step's recorder on screen: a combination the desktop
    // holds is refused with its name and recording goes on; the guide to the
    // desktop's keyboard settings shows only where no grab is possible.
    void hotkeyStepRefusesATakenShortcut_data()
    {
        // Decides what the fake desktop answers: one combination taken and the rest free, or no
        // answer to be had at all.
        QTest::addColumn<bool>("grab");
        QTest::newRow("grabs possible") << true;
        QTest::newRow("no grab possible") << false;
    }
    // The same key presses in both rows lead to opposite ends: refused where the desktop can be
    // asked, recorded where it cannot.
    void hotkeyStepRefusesATakenShortcut()
    {
        QFETCH(bool, grab);
        test::ShownFlow run;
        QVERIFY(run.show());
        auto &view = run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        QVERIFY(flow->hotkey());
        // Replaced before the step is reached, because the step decides by it whether to show the
        // guide.
        flow->hotkey()->setGrabProbe([grab](quint64 mods, quint16 code) {
            if (!grab)
                return HotkeySettings::GrabCheck::unavailable;
            return HotkeyManager::shortcutText(mods, code) == QLatin1String("Super+L") ? HotkeySettings::GrabCheck::taken
                                                                                     : HotkeySettings::GrabCheck::free;
        });
        QVERIFY(test::reachStep(run.shell, QStringLiteral("hotkey"), QStringLiteral("hotkeyStep")));
        QCOMPARE(!itemsNamed(view.get(), QStringLiteral("noGrabGuide")).isEmpty(), !grab);
        QVERIFY(test::clickNamed(*view, QStringLiteral("shortcutChip")));
        // The keys must go to the recorder before the next press is sent, or the live
        // demonstration would get it.
        QTRY_VERIFY(flow->hotkey()->recording());
        QTest::keyClick(view.get(), Qt::Key_L, Qt::MetaModifier);
        if (grab) {
            QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("shortcutRefusal")).isEmpty());
            QVERIFY(itemsNamed(view.get(), QStringLiteral("shortcutRefusal")).first()->property("text").toString().contains(
                QStringLiteral("Super+L")));
            QVERIFY(flow->hotkey()->recording());
            // Still the default key: the refused combination was not stored.
            QCOMPARE(int(run.settings.hotkeyKeyCode()), 42);
            test::keepShot(*view, QStringLiteral("hotkey-refused"));
            // Recording goes on after a refusal, so it has to be cancelled here to free the keys
            // for the check below.
            QTest::keyClick(view.get(), Qt::Key_Escape);
        } else {
            QCOMPARE(int(run.settings.hotkeyKeyCode()), 37); // L, bound in the desktop's settings
        }
        QTRY_VERIFY(!flow->hotkey()->recording());
        // The keys go back to the live demonstration.
        const int before = itemsNamed(view.get(), QStringLiteral("hotkeyStep")).first()->findChild<HotkeyDemo *>()->demoIndex();
        // Presses whichever shortcut now holds: the default after the refusal, or the L just
        // recorded. This also shows that the demonstration follows the new setting.
        QTest::keyClick(view.get(), grab ? Qt::Key_Backslash : Qt::Key_L, Qt::MetaModifier);
        // There are five scenes, so from index 4 the shortcut leads back to 0.
        QCOMPARE(itemsNamed(view.get(), QStringLiteral("hotkeyStep")).first()->findChild<HotkeyDemo *>()->demoIndex(), (before + 1) % 5);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The Stash step hands its choice to the flow only on Continue, and shows
    // 7 days again whenever it is shown anew.
    void stashStepChoice_data()
    {
        // Counts the segments from the left, starting at 0.
        QTest::addColumn<int>("segment"); // 0: 3 days, 1: 7 days, 2: 30 days
        QTest::addColumn<bool>("forward");
        // What the flow holds after the button: the chosen days after Continue, and its untouched
        // value of 30 after Back.
        QTest::addColumn<int>("kept");
        QTest::newRow("3 days, Continue") << 0 << true << 3;
        QTest::newRow("3 days, Back keeps the flow's month") << 0 << false << 30;
        QTest::newRow("30 days, Continue") << 2 << true << 30;
    }
    // Chooses a segment, leaves the step by one of its two buttons, comes back and looks at the
    // choice again.
    void stashStepChoice()
    {
        QFETCH(int, segment);
        QFETCH(bool, forward);
        QFETCH(int, kept);
        test::ShownFlow run;
        QVERIFY(run.show());
        auto &view = run.shell.view;
        OnboardingFlow *flow = run.shell.flow;
        QVERIFY(test::reachStep(run.shell, QStringLiteral("stash"), QStringLiteral("stashStep")));
        // Finds the label anew each time, because the step is shown a second time later on and may
        // then have new items.
        const auto daysLeft = [&view] { return itemsNamed(view.get(), QStringLiteral("daysLeft")).value(0)->property("text").toString(); };
        QCOMPARE(daysLeft(), QStringLiteral("7 days left"));
        QQuickItem *bar = itemsNamed(view.get(), QStringLiteral("stashDays")).value(0);
        QVERIFY(bar);
        // The bar is split into three equal parts and the click goes to the middle of one: segment
        // 0 at 1/6 of the width, segment 2 at 5/6.
        QTest::mouseClick(view.get(), Qt::LeftButton, {},
                          bar->mapToScene(QPointF(bar->width() * (segment * 2 + 1) / 6, bar->height() / 2)).toPoint());
        // The preview follows the bar at once, before the flow has been told. The middle segment
        // is not in the table, so the text is either 30 or 3 days.
        QCOMPARE(daysLeft(), QStringLiteral("%1 days left").arg(segment == 2 ? 30 : 3));
        QVERIFY(test::clickNamed(*view, forward ? QStringLiteral("forwardButton") : QStringLiteral("backButton")));
        // Read before returning to the step, while it can only come from the button just clicked.
        QCOMPARE(flow->stashLifeDays(), kept);
        // The two buttons lead to different sides of the step: Continue to the shortcut step, from
        // which the flow goes back once, and Back to an earlier one, from which it walks forward
        // again.
        flow->currentStep() == QLatin1String("hotkey") ? flow->back(QStringLiteral("hotkey")) : test::walk(*flow, QStringLiteral("stash"));
        QTRY_VERIFY(!itemsNamed(view.get(), QStringLiteral("stashStep")).isEmpty());
        // Shown anew, the step starts from 7 days, even in the rows where the flow now holds 3 or
        // 30.
        QTRY_COMPARE(daysLeft(), QStringLiteral("7 days left"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(TestOnboardingDemo)
#include "tst_onboardingdemo.moc"
