// The chat screen: its rules as tables (greeting, ages, the fresh-start
// rotation, the count and the cap, what can be sent), the attach gate over a
// small folder fixture, the transcript model's row updates, the hand-offs,
// dictation's generations, the sessions panel and resume chip, the screen
// drawn offscreen in its main states without a QML warning, and a typed
// message sent end to end against the fake service.

#include "../chat/ChatTestBed.h"
#include "../support/QuickItems.h"
#include "ChatHarness.h"

#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/FileAccessPolicy.h"
#include "support/LogCapture.h"
#include "ui/design/NameDisplay.h"
#include "ui/chat/AttachGate.h"
#include "ui/chat/ChatFlowPanels.h"
#include "ui/chat/ChatFlows.h"
#include "ui/chat/ChatFolders.h"
#include "ui/chat/ChatMessageModel.h"
#include "ui/chat/ChatScreenModel.h"
#include "core/AppPaths.h"
#include "files/DragCopyCache.h"
#include "ui/chat/ChatScreenRules.h"
#include "ui/chat/ChatScreenServices.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/builder/ProjectBuilderController.h"
#include "ui/design/DesignTokens.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/transcript/TranscriptText.h"

#include <QPointer>
#include <QAbstractItemModelTester>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFloat16>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <limits>

// Links the screen's static QML plugins, then checks the chat screen at three depths: pure rule
// functions fed from tables, a ChatScreenModel over plain services with no window, and the QML
// screen in a real window worked with keys and clicks. Fakes for requests, dictation and the guide
// record what the screen asks of them, and the test plays their answers by changing fields and
// emitting the services' signals. The services object is handed over by address, so it is declared
// before the screen that uses it. Tests that send go through a ChatTestBed, whose replies are
// scripted in advance, one per request. Drawn tests end by requiring that no warning was recorded
// during their row.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ChatPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BuilderPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TranscriptPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::test;
using namespace quimo::chatui;
namespace R = quimo::chatui::ChatScreenRules;

namespace {

// A fixed noon in UTC keeps age and rotation results independent of the machine's clock and zone.
// Tests that look at threads the engine has just stored switch to the real time instead, because
// those threads are stamped when they are saved.
const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC);

// One exchange shows up as two messages in the transcript, the question and its reply, so a thread
// filled with 25 of them counts 50 messages. That holds with an empty question too: the banner
// hand-off test passes one and still expects two rows.
ChatExchange exchange(const QString &question, const QString &answer)
{
    ChatExchange e;
    e.userMessage = question;
    e.result.reply = answer;
    return e;
}

// Fills the engine's open thread with `count` question-and-answer pairs.
void fill(chat::ChatEngine &engine, int count, const QString &prefix = QStringLiteral("Question"))
{
    // Leaving before the engine is touched keeps a count of zero a truly empty chat. The drawn
    // "empty" row relies on this to get the empty state rather than an adopted thread without
    // messages.
    if (count == 0)
        return;
    QList<ChatExchange> exchanges;
    // Questions and answers are numbered from 1 and carry the prefix, so a test can tell two
    // threads apart by how their first message begins, as the sessions panel test does with
    // "Older" and "Newer".
    for (int i = 0; i < count; ++i)
        exchanges << exchange(QStringLiteral("%1 %2: where did the invoice from March go?").arg(prefix).arg(i + 1),
                              QStringLiteral("It is in Work/Finance/2026, next to the February one. Answer %1.").arg(i + 1));
    // The whole list is adopted in one call, so no service is needed to build a conversation.
    // QVERIFY returns from this helper alone: a failure is recorded, but the calling test runs on
    // to its next line.
    QVERIFY(engine.adoptHotkeyThread(exchanges, std::nullopt, std::nullopt, std::nullopt).first);
}

// A single slot that the test fills and the screen empties. Setting it notifies nobody, so a test
// follows up by emitting pendingRequestChanged or calling appeared(). The test keeps its own
// shared pointer and reads the slot afterwards to see whether the request was taken.
class FakeRequests : public ChatRequestSource
{
public:
    std::optional<ChatRequest> request;
    std::optional<ChatRequest> pending() const override { return request; }
    void clear() override { request.reset(); }
};

// Nothing here captures sound. The screen's calls are counted or remembered, and the test plays
// the capture by calling `done` with the words heard, or by setting the live fields and calling
// `liveChanged`.
class FakeDictation : public ComposerDictation
{
public:
    // A factory for the screen that keeps the one it made in `made`.
    static std::function<std::unique_ptr<ComposerDictation>()> made(FakeDictation **made)
    {
        // The outer pointer is copied into the lambda, so the variable it points to must outlive
        // the screen's last use of the factory. What it receives is a plain pointer to an object
        // the screen owns, valid while the screen keeps that object; a second call would replace
        // it with the newer one.
        return [made] {
            auto d = std::make_unique<FakeDictation>();
            *made = d.get();
            // The unique_ptr to the fake converts to one of the interface type when std::function
            // returns it, so ownership passes to the caller while `made` keeps a view of the
            // fake's own fields.
            return d;
        };
    }
    std::function<void(std::optional<QString>)> done;
    bool listening = false;
    int stops = 0;
    int finishes = 0;
    // Points at a flag outside the fake. A teardown test cannot read `stops`, because the fake is
    // destroyed together with the screen, but it can still read a local variable of its own.
    bool *stoppedFlag = nullptr;
    void start(std::function<void(std::optional<QString>)> callback) override
    {
        // The callback is stored and not called, which leaves the moment of the result to the
        // test. That is how a result arriving after a cancel can be produced without any timing.
        done = std::move(callback);
        listening = true;
    }
    // Asking for the result does not deliver it: the capture still counts as listening, and the
    // test calls `done` when it wants the words to arrive. This separates the confirm step from
    // the arrival of the text.
    void finish() override { ++finishes; }
    void stop() override
    {
        listening = false;
        ++stops;
        // Most tests leave the flag unset, so the null check lets the same fake serve them and the
        // teardown test.
        if (stoppedFlag)
            *stoppedFlag = true;
    }
    bool isListening() const override { return listening; }
    float liveLevel = 0;
    std::optional<double> liveCountdown;
    // Kept so the test can announce a change. Writing `liveLevel` or `liveCountdown` alone reaches
    // nobody; the screen reads them again once this is called.
    std::function<void()> liveChanged;
    float level() const override { return liveLevel; }
    std::optional<double> countdown() const override { return liveCountdown; }
    void onLiveChange(std::function<void()> changed) override { liveChanged = std::move(changed); }
};

// The guide is a set of plain fields that a test changes between steps, followed by
// firstChatChanged where the drawn screen has to notice. Calls coming from the screen are appended
// to lists or counted, so a test can prove both that something happened and that it did not happen
// twice.
class FakeGuide : public FirstChatGuidance
{
public:
    // Active from the start, so merely installing the fake puts the screen into the walkthrough. A
    // test that wants an idle guide clears this before handing it over.
    bool isActive = true;
    bool isSorting = false;
    bool finished = false;
    bool active() const override { return isActive; }
    bool showsComposer = true;
    bool composerVisible() const override { return showsComposer; }
    bool sorting() const override { return isSorting; }
    std::optional<QString> preferenceFolder() const override { return std::nullopt; }
    void finish() override
    {
        // Ending the walkthrough also makes the guide inactive. Without the second assignment the
        // screen would go on asking active() and would keep the empty state hidden after the exit.
        finished = true;
        isActive = false;
    }
    // Path and preference are joined with a bar so one string shows both: "/srv/photos|" is that
    // folder with an empty preference. Leaving out the bar would hide whether a preference was
    // passed at all.
    void inspect(const QString &path, const QString &preference) override { inspected << path + "|" + preference; }

    bool isBusy = false;
    std::optional<R::FirstChatStep> currentStep;
    std::optional<QString> thread = QStringLiteral("guide-thread");
    QStringList answers;
    QStringList inspected;
    // Empty means the guide declines to sort. The attempt is still counted in `sortsBegun`, so a
    // test can tell "asked and declined" from "not asked".
    std::optional<Sort> sort;
    int sortsBegun = 0;
    QList<std::optional<QString>> sortsFinished;
    // Refusing is the default, so a test first sees what the screen does when the new chat cannot
    // be started, then sets this to true and presses the same pill again.
    bool canStartNewChat = false;
    int newChats = 0;
    bool busy() const override { return isBusy; }
    std::optional<R::FirstChatStep> step() const override { return currentStep; }
    std::optional<QString> threadId() const override { return thread; }
    void answer(const QString &title) override { answers << title; }
    std::optional<Sort> beginSort() override
    {
        ++sortsBegun;
        return sort;
    }
    void sortFinished(const std::optional<QString> &threadId) override { sortsFinished << threadId; }
    bool finishAndStartNewChat() override
    {
        ++newChats;
        // The count rises even when the answer is no, so the tests see the request itself
        // separately from its outcome.
        return canStartNewChat;
    }
};

// A screen over an engine without a service: enough for everything but sending.
struct Fixture {
    // Members are built in this order and destroyed in reverse. The home comes first because the
    // engine's thread folder lies inside it, so the engine is gone before the folder it stores
    // into is removed.
    TempHome home;
    std::unique_ptr<chat::ChatEngine> engine =
        std::make_unique<chat::ChatEngine>(chat::ChatEngine::Services{}, home.path() + "/threads");
    // Screens are given the address of this object, not a copy, which is why a test may still
    // change a field or emit a signal here after the screen was made. A screen must therefore be
    // declared after its fixture.
    ChatScreenServices services;
    QDateTime now = kNow;
    Fixture()
    {
        services.engine = engine.get();
        // The time is read from `now` at the moment of the call, so adding seconds to it moves the
        // screen's clock without waiting. The lambda holds `this`, so a fixture must stay where it
        // was constructed and not be copied.
        services.clock = [this] { return now; };
        services.userName = [] { return QStringLiteral("Ada Lovelace"); };
    }
    // A guided first conversation at `step`, handed to the screen's services.
    std::shared_ptr<FakeGuide> guideAt(R::FirstChatStep step)
    {
        auto guide = std::make_shared<FakeGuide>();
        // The step is set before the services can see the guide, so a screen made afterwards
        // starts at that step. The caller keeps the returned pointer to move the guide on later.
        guide->currentStep = step;
        services.firstChat = guide;
        return guide;
    }
};

// The screen's model over its services, with no window.
struct ScreenOver : ChatScreenModel {
    // Hands over the services in the constructor, so a test has a working model in one line. The
    // address is kept by the model for its whole life, hence a reference to a named object and not
    // a temporary.
    explicit ScreenOver(ChatScreenServices &services) { setServices(&services); }
};

} // namespace

// Qt Test finds the private slots by name and runs a slot ending in _data first to fill the rows
// of its partner. The helpers at the end sit under plain private, outside the slots, so they are
// not taken for tests.
class ChatScreenTest : public QObject
{
    Q_OBJECT

private slots:
    // The handler is installed once for the whole run and the earlier one is kept, so that the
    // last slot can put it back. From here on, warnings raised while a screen is drawn can be
    // inspected by the test.
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    // Qt Test calls this before every row as well as before every plain test, so the list checked
    // at the end of a drawn test holds that row's warnings and nothing left over from the one
    // before.
    void init() { g_warnings.clear(); }

    // --- Rules -------------------------------------------------------------

    void greeting_data()
    {
        // The expected text is built with NameDisplay::text, so these rows check which part of the
        // name is greeted and that it passes through the name display. What that display does to a
        // character is spelled out in the attach gate's rows.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "Hello.";
        QTest::newRow("blank") << " \n\t " << "Hello.";
        const QString ada = QStringLiteral("Hello, ") + NameDisplay::text("Ada") + u'.';
        QTest::newRow("one word") << "Ada" << ada;
        // Leading spaces are dropped and the greeting stops at the next space: from "   Ada  King
        // Lovelace " it takes "Ada".
        QTest::newRow("leading spaces, several words") << "   Ada  King Lovelace " << ada;
        QTest::newRow("a direction override and a line break in the word")
            << QStringLiteral("Ada\u202Ee\nvil") << QStringLiteral("Hello, ") + NameDisplay::text("Ada\u202Ee\nvil") + u'.';
    }
    void greeting()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        QCOMPARE(R::greeting(name), expected);
    }

    // The inbox lines join the draw only from three waiting files.
    void quipsGrowWithInboxClutter()
    {
        // Two waiting files must leave the list as long as with none, and the third makes it
        // longer. Comparing sizes keeps the test valid when the wording of a line changes.
        QCOMPARE(R::greetingQuips(2).size(), R::greetingQuips(0).size());
        QVERIFY(R::greetingQuips(3).size() > R::greetingQuips(2).size());
        QVERIFY(R::greetingQuips(3).contains(R::greetingQuip(0)) || R::greetingQuips(0).contains(R::greetingQuip(0)));
    }

    // The rows sit on both sides of each change of unit. Minutes start at 90 seconds rather than
    // 60, and from there the value is cut, not rounded: 3599 / 60 gives 59, 86399 / 3600 gives 23
    // and 200000 / 86400 gives 2. A time in the future counts as now.
    void relativeAge_data()
    {
        QTest::addColumn<qint64>("seconds");
        QTest::addColumn<QString>("expected");
        QTest::newRow("future") << qint64(-30) << "just now";
        QTest::newRow("89 s") << qint64(89) << "just now";
        QTest::newRow("90 s") << qint64(90) << "1m ago";
        QTest::newRow("3599 s") << qint64(3599) << "59m ago";
        QTest::newRow("3600 s") << qint64(3600) << "1h ago";
        QTest::newRow("a second short of a day") << qint64(86399) << "23h ago";
        QTest::newRow("a day") << qint64(86400) << "1d ago";
        QTest::newRow("200000 s") << qint64(200000) << "2d ago";
    }
    void relativeAge()
    {
        QFETCH(qint64, seconds);
        QFETCH(QString, expected);
        // The seconds are subtracted from now, so the row with -30 lies half a minute ahead of the
        // clock.
        QCOMPARE(R::relativeAge(kNow.addSecs(-seconds), kNow), expected);
    }

    void rotation_data()
    {
        QTest::addColumn<double>("away");
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("rotates");
        // The limit itself does not rotate: the absence must be longer than 20 seconds. The rows
        // below stay well past it at 25 seconds and change one condition at a time, so a row that
        // fails names the condition responsible.
        QTest::newRow("exactly 20 s") << 20.0 << "" << false;
        QTest::newRow("20.1 s") << 20.1 << "" << true;
        QTest::newRow("never left") << -1.0 << "" << false;
        QTest::newRow("hand-off waiting") << 25.0 << "request" << false;
        QTest::newRow("thread already empty") << 25.0 << "empty" << false;
        QTest::newRow("turn running") << 25.0 << "busy" << false;
        QTest::newRow("flow open") << 25.0 << "flow" << false;
        // Spaces and tabs do not count as a draft worth keeping, while a line break does. The send
        // rule draws the same line between them.
        QTest::newRow("only spaces typed") << 25.0 << "spaces" << true;
        QTest::newRow("a line break typed") << 25.0 << "newline" << false;
        QTest::newRow("files attached") << 25.0 << "files" << false;
    }
    void rotation()
    {
        QFETCH(double, away);
        QFETCH(QString, change);
        QFETCH(bool, rotates);
        R::RotationState s;
        s.now = kNow;
        // A negative value leaves `leftAt` unset, which is how "never left" is expressed. A
        // departure at some old moment would mean a long absence instead.
        if (away >= 0)
            s.leftAt = kNow.addMSecs(-qint64(away * 1000));
        // Each flag is derived from the one word in `change`, so at most one reason against
        // rotating is present in a row, and an empty word gives none.
        s.requestPending = change == "request";
        s.threadEmpty = change == "empty";
        s.busy = change == "busy";
        s.flowOpen = change == "flow";
        // Only the two composer rows put anything here. "spaces" becomes three spaces and a tab,
        // which must not hold the thread back, and "newline" becomes a single break, which must.
        s.composerText = change == "spaces" ? "   \t" : change == "newline" ? "\n" : "";
        s.filesAttached = change == "files";
        QCOMPARE(R::shouldRotate(s), rotates);
    }

    void countAndCap_data()
    {
        QTest::addColumn<int>("userMessages");
        QTest::addColumn<QString>("count");
        QTest::addColumn<bool>("cap");
        // The count appears from 20 questions and disappears again at 25, where the card takes the
        // composer's place. The rows stand directly on both sides of the two edges: 19 and 20,
        // then 24 and 25.
        QTest::newRow("19") << 19 << "" << false;
        QTest::newRow("20") << 20 << "20/25" << false;
        QTest::newRow("24") << 24 << "24/25" << false;
        QTest::newRow("25") << 25 << "" << true;
    }
    // Through the screen: a thread of that many questions shows the count,
    // the composer or the card.
    void countAndCap()
    {
        QFETCH(int, userMessages);
        QFETCH(QString, count);
        QFETCH(bool, cap);
        Fixture f;
        fill(*f.engine, userMessages);
        ScreenOver screen(f.services);
        // Questions are counted, not messages: a thread filled with 20 pairs holds 40 messages and
        // must report 20.
        QCOMPARE(screen.userMessageCount(), userMessages);
        QCOMPARE(screen.countText(), count);
        QCOMPARE(screen.showsCapCard(), cap);
        // Composer and card exclude each other, so one column of the table is enough to check
        // both.
        QCOMPARE(screen.showsComposer(), !cap);
        QCOMPARE(screen.capExplanation(), QString("Long threads burn through usage. Start clean, or carry a summary over."));
    }

    // "Start fresh" on a full thread: empty transcript, the composer back and
    // the full thread offered by the resume chip.
    void startFreshPutsFullThreadAway()
    {
        Fixture f;
        // Filling to the cap matters because the card shows only there. The 25 pairs then return
        // as "50 messages" in the chip's tooltip, which also proves that the thread was stored and
        // not just dropped.
        fill(*f.engine, 25, "Full");
        ScreenOver screen(f.services);
        // Three effects are checked after this one call: no rows are left, the composer is usable
        // again, and the empty state shows. The chip is read last because it has something to
        // offer only once the old thread has been put away.
        screen.startFresh();
        QCOMPARE(screen.messages()->count(), 0);
        QVERIFY(screen.showsComposer());
        QVERIFY(screen.showsEmptyState());
        QCOMPARE(screen.resumeChip().value("tooltip").toString(), QString("Pick up where you left off — 50 messages"));
    }

    // Sending needs either text or files, and no turn running. Text made of spaces and tabs is
    // blank, but line breaks alone pass, and a running turn refuses even when both text and files
    // are there.
    void canSend_data()
    {
        QTest::addColumn<bool>("loading");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("files");
        QTest::addColumn<bool>("expected");
        QTest::newRow("text") << false << "Hi" << false << true;
        QTest::newRow("spaces and tabs only") << false << " \t " << false << false;
        QTest::newRow("line breaks only") << false << "\n\n" << false << true;
        QTest::newRow("files without text") << false << "" << true << true;
        QTest::newRow("turn running") << true << "Hi" << true << false;
    }
    void canSend()
    {
        QFETCH(bool, loading);
        QFETCH(QString, text);
        QFETCH(bool, files);
        QFETCH(bool, expected);
        QCOMPARE(R::canSend(loading, text, files), expected);
    }

    // The composer keeps at most 1000 characters and notes the limit at 1000.
    void composerLimit()
    {
        Fixture f;
        ScreenOver screen(f.services);
        // One character below the limit must not raise the note yet. The next call then goes far
        // past it with another letter, so the comparison shows the new text was stored, cut to its
        // first 1000 characters.
        screen.setMessageText(QString(999, u'a'));
        QVERIFY(!screen.atTextLimit());
        screen.setMessageText(QString(1500, u'b'));
        QCOMPARE(screen.messageText(), QString(1000, u'b'));
        QVERIFY(screen.atTextLimit());
        QCOMPARE(screen.placeholderText(), QString("Message Quimo..."));
    }

    // --- The attach gate ---------------------------------------------------

    void attachGate_data()
    {
        // Paths are kept relative here because the folder is created anew for every row; the test
        // body puts the folder's path in front before calling the gate.
        QTest::addColumn<QStringList>("paths");     // relative to the fixture
        QTest::addColumn<QStringList>("already");
        QTest::addColumn<QStringList>("accepted");
        QTest::addColumn<QString>("warning");
        QTest::newRow("inside an approved folder") << QStringList{"Work/a.pdf"} << QStringList{} << QStringList{"Work/a.pdf"} << "";
        QTest::newRow("the approved folder itself") << QStringList{"Work"} << QStringList{} << QStringList{"Work"} << "";
        // The link is judged by where it leads but accepted under its own path, so what is
        // attached is the name the user picked and not the target.
        QTest::newRow("a link whose target is inside") << QStringList{"Links/to-a.pdf"} << QStringList{}
                                                       << QStringList{"Links/to-a.pdf"} << "";
        QTest::newRow("outside every folder") << QStringList{"Elsewhere/b.txt"} << QStringList{} << QStringList{}
                                              << NameDisplay::text("b.txt") + " isn't in a watched folder. Drop it in one and I can see it.";
        // "Workshop" starts with the same letters as the approved "Work". A plain comparison of
        // beginnings would let it in, so the gate has to compare whole folder names.
        QTest::newRow("a sibling that shares the prefix") << QStringList{"Workshop/c.txt"} << QStringList{} << QStringList{}
                                                          << NameDisplay::text("c.txt") + " isn't in a watched folder. Drop it in one and I can see it.";
        // Refused paths are counted as they come, so the same file given twice reads as "2 files"
        // in the message. A repeated approved file, in the last row, is taken once and without a
        // word.
        QTest::newRow("the same outside file twice") << QStringList{"Elsewhere/b.txt", "Elsewhere/b.txt"} << QStringList{}
                                                     << QStringList{}
                                                     << "2 files aren't in watched folders. Drop them in and I can see them.";
        // One refusal does not spoil the batch: the second path is still attached while the
        // message names the first. The file lies inside the approved folder, so the list of unread
        // paths must win over the approval.
        QTest::newRow("on the Do-Not-Read list") << QStringList{"Work/Private/diary.txt", "Work/a.pdf"} << QStringList{}
                                                 << QStringList{"Work/a.pdf"}
                                                 << NameDisplay::text("diary.txt") + " is on your Do-Not-Read list, so I won't attach it.";
        QTest::newRow("in a protected place inside the folder") << QStringList{"Work/.vault/key.bin"} << QStringList{}
                                                                << QStringList{}
                                                                << NameDisplay::text("key.bin") + " is in a protected place, so I won't attach it.";
        QTest::newRow("a direction control in the name") << QStringList{QString::fromUtf8("Elsewhere/inv\u202Efdp.exe")} << QStringList{}
                                                         << QStringList{}
                                                         << QString::fromUtf8("\u2068inv\\u202Efdp.exe\u2069 isn't in a watched folder. Drop it in one and I can see it.");
        // A break becomes the visible return symbol U+23CE, so a file name cannot add a line to
        // the warning. The escape ends after four digits, and "lines" follows as normal text.
        QTest::newRow("a line break in the name") << QStringList{"Elsewhere/two\nlines.txt"} << QStringList{} << QStringList{}
                                                  << QString::fromUtf8("\u2068two\u23CElines.txt\u2069 isn't in a watched folder. Drop it in one and I can see it.");
        // Repeats are recognised before the folder check, so a file that is already attached
        // brings no warning even though the gate would refuse it as a new one.
        QTest::newRow("already attached, even from outside") << QStringList{"Elsewhere/b.txt"} << QStringList{"Elsewhere/b.txt"}
                                                             << QStringList{} << "";
        QTest::newRow("twice in one batch") << QStringList{"Work/a.pdf", "Work/a.pdf"} << QStringList{}
                                            << QStringList{"Work/a.pdf"} << "";
    }
    void attachGate()
    {
        QFETCH(QStringList, paths);
        QFETCH(QStringList, already);
        QFETCH(QStringList, accepted);
        QFETCH(QString, warning);
        // A directory of its own per row keeps the fixture independent of the user's settings;
        // this test passes the folder lists straight to the gate.
        QTemporaryDir dir;
        const QString base = dir.path();
        touch(base + "/Work/a.pdf");
        touch(base + "/Work/Private/diary.txt");
        touch(base + "/Work/.vault/key.bin");
        touch(base + "/Elsewhere/b.txt");
        touch(base + "/Workshop/c.txt");
        touch(base + QString::fromUtf8("/Elsewhere/inv\u202Efdp.exe"));
        touch(base + "/Elsewhere/two\nlines.txt");
        // The link needs its folder first, as linking does not create one. It lies outside "Work"
        // and points into it, so the row using it passes on the target alone.
        mkdirs(base + "/Links");
        QFile::link(base + "/Work/a.pdf", base + "/Links/to-a.pdf");
        // The list is taken by value, so the loop edits a copy and the fetched row stays relative.
        // It serves the input, the files already attached and the expected result alike.
        auto abs = [&](QStringList list) {
            for (QString &p : list)
                p = base + '/' + p;
            return list;
        };
        // The first three lists are the approved folders, the protected places and the paths not
        // to be read, as the messages expected above show. The fourth stays empty in this test.
        // The last two filled lists lie inside the approved folder on purpose.
        const AttachGate gate({{base + "/Work"}, {base + "/Work/.vault"}, {base + "/Work/Private"}, {}});
        const auto outcome = gate.admit(abs(paths), abs(already));
        QCOMPARE(outcome.accepted, abs(accepted));
        QCOMPARE(outcome.warning, warning);
    }

    // The screen's gate reads the settings: approved folders, the Do-Not-Read
    // list, and the application's own data never leaves through an attachment.
    void attachThroughScreenReadsSettings()
    {
        Fixture f;
        const QString h = f.home.home();
        touch(h + "/Work/a.pdf");
        touch(h + "/Work/secret.txt");
        touch(h + "/Downloads/x.zip");
        // Both settings are written with a tilde while the files are attached by absolute path, so
        // the test also proves that the home is filled in before the paths are compared.
        approve({"~/Work"});
        UserDefaults::standard().setValue(AccessSettings::kDoNotReadPaths, jsonStrings({"~/Work/secret.txt"}));
        ScreenOver screen(f.services);
        // One batch holds an accepted file and two refused for different reasons. Both reasons
        // must be found in the same warning; contains() is used because their order is not part of
        // the rule.
        screen.attachFiles({QUrl::fromLocalFile(h + "/Work/a.pdf"), QUrl::fromLocalFile(h + "/Work/secret.txt"),
                            QUrl::fromLocalFile(h + "/Downloads/x.zip")});
        QCOMPARE(screen.attachedFiles(), QStringList{h + "/Work/a.pdf"});
        QVERIFY(screen.attachWarning().contains(NameDisplay::text("x.zip") + " isn't in a watched folder"));
        QVERIFY(screen.attachWarning().contains(NameDisplay::text("secret.txt") + " is on your Do-Not-Read list"));
        // The attachment is removed by the very path reported in attachedFiles(), which is what
        // identifies it.
        screen.removeAttachment(h + "/Work/a.pdf");
        QVERIFY(screen.attachedFiles().isEmpty());
    }

    // Quimo's own drag copy dropped on the composer attaches the file it
    // stands for; any other file of the data folder stays refused, and so
    // does a copy whose file is no longer found.
    void dragCopyAttachesTheFileItStandsFor()
    {
        Fixture f;
        const QString h = f.home.home();
        approve({"~/Work"});
        // The approved folder holds the file the copy stands for. The two copies live under the
        // drag cache and the note under the data folder, so none of those three would be admitted
        // under its own path.
        const QString original = touch(h + "/Work/report.pdf");
        const QString copy = touch(DragCopyCache::defaultRoot() + "/6F3C8D4B-2A5E-4F9B-8C7D-3E4F5A6B7C8D/report.pdf");
        const QString stale = touch(DragCopyCache::defaultRoot() + "/5E2B7C3A-1F4D-4E8A-9B6C-2D3E4F5A6B7C/old.pdf");
        const QString other = touch(AppPaths::dataDir() + "/notes.txt");
        // Only `copy` leads back to a file; for `stale` the answer is empty, as it is when nothing
        // can be found. The lambda compares full paths, so the two cached files cannot be mixed
        // up.
        f.services.dragCopyOriginal = [&](const QString &path) {
            return path == copy ? std::optional<QString>(original) : std::nullopt;
        };
        ChatScreenModel screen;
        screen.setServices(&f.services);
        // Of three paths one is replaced by the file it stands for and attached. The other two are
        // refused for the same reason, which gives the "2 files" form of the message without
        // naming either.
        screen.attachFiles({QUrl::fromLocalFile(copy), QUrl::fromLocalFile(stale), QUrl::fromLocalFile(other)});
        QCOMPARE(screen.attachedFiles(), QStringList{original});
        QVERIFY2(screen.attachWarning().startsWith("2 files are in protected places"), qPrintable(screen.attachWarning()));
        // Dropped again, the copy names the file already attached.
        screen.attachFiles({QUrl::fromLocalFile(copy)});
        // Repeats are judged after the copy has been turned into its file. Comparing the dropped
        // path itself would miss the match and attach the report a second time.
        QCOMPARE(screen.attachedFiles(), QStringList{original});
    }

    // A newer warning keeps its own time: the older timer does not clear it.
    void attachWarningTimers()
    {
        Fixture f;
        // A full second leaves room for a slow machine: both attach calls and the start of the
        // timer between them must fit well inside the first warning's time.
        f.services.attachWarningMs = 1000;
        ScreenOver screen(f.services);
        screen.attachPaths({f.home.path() + "/nowhere-1.txt"});
        // Started between the two warnings with their time, it runs out after
        // the first warning's timer and before the second's (due timers run
        // in the order of their deadlines, so the warning is read in there).
        QTimer between;
        between.setSingleShot(true);
        // A coarse timer may fire up to five percent early or late, 50 ms here, which could move
        // it past one of the neighbours it has to fall between.
        between.setTimerType(Qt::PreciseTimer);
        QString afterFirst;
        // The warning is copied at the very moment the timer fires. Reading it after wait()
        // returns would be later, when the second warning may have run out as well.
        connect(&between, &QTimer::timeout, &screen, [&] { afterFirst = screen.attachWarning(); });
        QSignalSpy firstRunOut(&between, &QTimer::timeout);
        between.start(f.services.attachWarningMs);
        screen.attachPaths({f.home.path() + "/nowhere-2.txt"});
        QVERIFY(firstRunOut.wait(5000));
        // The second file's name must still be there once the first warning's time is over. The
        // check after it then waits for the text to go, so a warning that stays for good fails
        // too.
        QVERIFY2(afterFirst.startsWith(NameDisplay::text("nowhere-2.txt")), qPrintable(afterFirst));
        QTRY_VERIFY_WITH_TIMEOUT(screen.attachWarning().isEmpty(), 3000);
    }

    // --- The transcript model ---------------------------------------------

    // A new message inserts, a changed answer changes its own row (and keeps
    // its object), a thread switch resets; nothing else resets the list.
    void messageModelUpdatesRows()
    {
        ChatMessageModel model;
        // The tester listens to the model's signals and checks its structure after each change, so
        // a row count that disagrees with an announced insert fails here even without a check of
        // its own.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserts(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(&model, &QAbstractItemModel::dataChanged);

        QList<agent::ChatMessage> messages;
        for (int i = 0; i < 3; ++i) {
            agent::ChatMessage m;
            // Roles alternate, giving user, assistant, user. Row 1 is therefore an answer with a
            // follower, which is what the later check on the follower's avatar flag needs.
            m.role = i % 2 ? agent::ChatRole::assistant : agent::ChatRole::user;
            m.content = QStringLiteral("m%1").arg(i);
            messages << m;
        }
        // The first fill, from an empty model, must already come as an insert. Together with the
        // third row below it makes the two insert signals counted there: the spy counts signals
        // and not rows.
        model.sync(messages.mid(0, 2));
        QObject *answer = model.messageAt(1);
        QVERIFY(answer);
        model.sync(messages);
        QCOMPARE(inserts.size(), 2);
        QCOMPARE(resets.size(), 0);
        // The newest row carries the "latest" mark, so the former last row has to lose it when
        // another is appended, although its own message did not change.
        QCOMPARE(model.index(1).data(ChatMessageModel::IsLatestRole).toBool(), false);
        QCOMPARE(model.index(2).data(ChatMessageModel::IsLatestRole).toBool(), true);

        // Appending a row may itself have reported changed roles on earlier rows. Clearing the spy
        // leaves just the signals caused by the edit that follows.
        changes.clear();
        messages[1].content = "m1, streamed further";
        model.sync(messages);
        QCOMPARE(resets.size(), 0);
        QCOMPARE(changes.size(), 2); // the row, and its follower's avatar flag
        QCOMPARE(changes.first().at(0).value<QModelIndex>().row(), 1);
        // The same object must serve the row after the edit. Views hold on to it, so a replacement
        // would rebuild the answer on each streamed piece of text.
        QCOMPARE(model.messageAt(1), answer);
        QCOMPARE(answer->property("content").toString(), QString("m1, streamed further"));

        // One fresh message has nothing in common with the three before it. The model must take
        // that as another thread and reset once, rather than edit the first row and remove the
        // rest.
        QList<agent::ChatMessage> other{agent::ChatMessage{}};
        model.sync(other);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(model.count(), 1);
    }

    // Rows own their objects: rows dropped from the end, or all of them at
    // a thread switch, take their objects along.
    void messageModelObjectsGoWithTheirRows()
    {
        ChatMessageModel model;
        QList<agent::ChatMessage> messages(3);
        model.sync(messages);
        // Asking for a row's object is what brings it into being, as the count of children at the
        // end shows. QPointer turns null when the object dies, so the test can watch it without
        // owning it.
        QPointer<QObject> first = model.messageAt(0);
        QPointer<QObject> last = model.messageAt(2);
        QVERIFY(first && last);
        model.sync(messages.mid(0, 2));
        // Waiting instead of checking at once allows the deletion to be deferred until the event
        // loop runs. The object of a remaining row must survive that same pass.
        QTRY_VERIFY(!last);
        QVERIFY(first);
        // Switching back and forth three times, with an object made for each of the 50 rows, lets
        // objects left behind by any switch pile up where the final count would see them.
        for (int i = 0; i < 3; ++i) {
            model.sync(QList<agent::ChatMessage>(50));
            for (int row = 0; row < model.count(); ++row)
                QVERIFY(model.messageAt(row));
            model.sync(messages);
        }
        QTRY_VERIFY(!first);
        // The model still has three rows at this point, yet no direct child is expected: none of
        // these rows has been asked for its object since the last switch, so whatever is found
        // must be a leftover.
        QTRY_COMPARE(model.findChildren<QObject *>(Qt::FindDirectChildrenOnly).size(), 0);
    }

    void avatarFlags()
    {
        ChatMessageModel model;
        QList<agent::ChatMessage> messages(4);
        // The avatar belongs to the first message of a run of answers. Row 0 opens a run and shows
        // it, row 1 continues that run and does not, row 2 is the user's, and row 3 opens a new
        // run: true, false, false, true.
        messages[0].role = agent::ChatRole::assistant;
        messages[1].role = agent::ChatRole::assistant;
        messages[2].role = agent::ChatRole::user;
        messages[3].role = agent::ChatRole::assistant;
        model.sync(messages);
        QList<bool> avatars;
        for (int i = 0; i < 4; ++i)
            avatars << model.index(i).data(ChatMessageModel::ShowsAvatarRole).toBool();
        QCOMPARE(avatars, (QList<bool>{true, false, false, true}));
    }

    // --- Hand-offs ---------------------------------------------------------

    void pendingRequest_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("composer");
        QTest::addColumn<int>("messages");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("about a file") << "file" << "About report.pdf" << 0 << true;
        QTest::newRow("after a sort") << "sorted" << "The file report.pdf was sorted. Moved to Work. What else should I do with it?"
                                      << 0 << true;
        // A result without a question cannot be shown as a conversation, so it falls back to the
        // plain "About" text. An attachment list that is present but empty falls back in the same
        // way.
        QTest::newRow("answer without its question") << "resultOnly" << "About report.pdf" << 0 << true;
        QTest::newRow("empty attachment list") << "emptyAttachments" << "About report.pdf" << 0 << true;
        // The two conversation rows differ in the composer: a hotkey conversation leaves the typed
        // draft alone, while one that comes from a file banner empties it.
        QTest::newRow("hotkey conversation") << "hotkey" << "typed" << 2 << true;
        QTest::newRow("file banner conversation") << "fileHotkey" << "" << 2 << true;
        // While the guide sorts, the request must stay in its slot with the draft and the
        // transcript untouched, so that it can still be taken up afterwards.
        QTest::newRow("guide sorting: waits") << "guideSorting" << "typed" << 0 << false;
    }
    void pendingRequest()
    {
        QFETCH(QString, kind);
        QFETCH(QString, composer);
        QFETCH(int, messages);
        QFETCH(bool, cleared);
        Fixture f;
        auto requests = std::make_shared<FakeRequests>();
        f.services.requests = requests;
        auto guide = std::make_shared<FakeGuide>();
        // The guide is made for every row but installed for one. An installed guide is active by
        // default and would bring the walkthrough into rows that are about something else.
        guide->isSorting = kind == "guideSorting";
        if (kind == "guideSorting")
            f.services.firstChat = guide;
        ScreenOver screen(f.services);
        screen.setMessageText("typed");

        ChatRequest request;
        request.filename = "report.pdf";
        if (kind == "sorted")
            request.autoSortReply = "Moved to Work.";
        if (kind == "resultOnly")
            request.hotkeyResult = std::make_shared<ToolChatResult>();
        if (kind == "emptyAttachments")
            request.attachmentURLs = QList<QUrl>{};
        // These three kinds share a question and a finished answer, so they differ only in the
        // banner flag and in whether a guide is sorting. The filename set above stays in place and
        // must not lead to an "About" text here.
        if (kind == "hotkey" || kind == "fileHotkey" || kind == "guideSorting") {
            request.voiceText = "Where is the lease?";
            auto result = std::make_shared<ToolChatResult>();
            result->reply = "In Work/Home.";
            request.hotkeyResult = result;
            request.isFileNotification = kind == "fileHotkey";
        }
        requests->request = request;
        // The request is already in its slot when the signal goes out, because the screen looks
        // there on being told. The checks follow without waiting, so the hand-off has to finish
        // within the emit.
        emit f.services.pendingRequestChanged();

        QCOMPARE(screen.messageText(), composer);
        QCOMPARE(screen.messages()->count(), messages);
        QCOMPARE(!requests->request.has_value(), cleared);
    }

    // Handed-over files are attached as they are (only existing ones), and the
    // request is gone.
    void pendingRequestAttaches()
    {
        Fixture f;
        auto requests = std::make_shared<FakeRequests>();
        f.services.requests = requests;
        // No folder is approved in this test, and the file still attaches: a handed-over file does
        // not pass the gate that a picked file has to pass. That it exists is still checked, which
        // drops "gone.txt".
        const QString file = touch(f.home.home() + "/Desktop/notes.txt");
        ScreenOver screen(f.services);
        QSignalSpy focus(&screen, &ChatScreenModel::focusComposer);
        ChatRequest request;
        request.attachmentURLs = QList<QUrl>{QUrl::fromLocalFile(file), QUrl::fromLocalFile(f.home.home() + "/gone.txt")};
        requests->request = request;
        // The other way a request is taken up: it was waiting before the screen showed, and no
        // signal is emitted. The composer is asked for focus once, so the user can type straight
        // away.
        screen.appeared();
        QCOMPARE(screen.attachedFiles(), QStringList{file});
        QVERIFY(!requests->request);
        QCOMPARE(focus.size(), 1);
    }

    // --- Rotation through the screen ---------------------------------------

    void rotationConsumesDeparture()
    {
        Fixture f;
        fill(*f.engine, 2);
        {
            // The screen lives in a scope of its own because the departure has to outlast it. The
            // time is kept on the engine, where the next screen finds it.
            ScreenOver screen(f.services);
            screen.disappeared();
        }
        QVERIFY(f.engine->chatSurfaceLeftAt);
        // Ten seconds are below the 20 needed, so the four messages of the two exchanges stay. The
        // stored time must be cleared all the same, or a later return would measure from this old
        // departure.
        f.now = f.now.addSecs(10);
        ScreenOver screen(f.services);
        screen.appeared();
        QCOMPARE(screen.messages()->count(), 4); // a short absence is forgotten
        QVERIFY(!f.engine->chatSurfaceLeftAt);

        // Leaving the application counts as a departure like leaving the screen does. The 30
        // seconds are measured from here, which the number in the log line confirms.
        screen.applicationActiveChanged(false);
        f.now = f.now.addSecs(30);
        LogCapture log;
        screen.applicationActiveChanged(true);
        QCOMPARE(screen.messages()->count(), 0);
        QVERIFY(log.contains("fresh-start rotation after 30s away"));
        // Rotation puts the thread away instead of deleting it, so the chip has an id to resume.
        QVERIFY(screen.resumeChip().contains("id"));
    }

    // A banner's conversation handed over while the user was away long enough
    // for a fresh start is what the chat shows when it comes back: the return
    // that follows the hand-off must not put that thread away. A plain return
    // after it still starts over.
    void handOffOutlivesFreshStart_data()
    {
        QTest::addColumn<QString>("departure");
        QTest::newRow("chat screen left") << "screen";
        QTest::newRow("application left") << "application";
    }
    void handOffOutlivesFreshStart()
    {
        QFETCH(QString, departure);
        Fixture f;
        auto requests = std::make_shared<FakeRequests>();
        f.services.requests = requests;
        fill(*f.engine, 2);
        ScreenOver screen(f.services);
        screen.appeared();
        // Two small lambdas let one body serve both ways of leaving. Departure and return must be
        // of the same kind, since the screen is told of them by different calls.
        const auto leave = [&] {
            if (departure == "screen")
                screen.disappeared();
            else
                screen.applicationActiveChanged(false);
        };
        const auto comeBack = [&] {
            if (departure == "screen")
                screen.appeared();
            else
                screen.applicationActiveChanged(true);
        };
        leave();
        // 73 seconds is well beyond the rotation limit. Without the hand-off the return below
        // would start a fresh thread, so a pass shows the hand-off made the difference.
        f.now = f.now.addSecs(73);

        ChatRequest request;
        request.filename = "other.txt";
        request.isFileNotification = true;
        const QString error = QStringLiteral("Couldn't figure this one out.");
        // The thread is handed over as shared, constant exchanges. Its one exchange has no
        // question and carries the failure text as reply, the second row checked further down.
        request.hotkeyThread = QList<std::shared_ptr<const ChatExchange>>{
            std::make_shared<const ChatExchange>(exchange(QString(), error))};
        requests->request = request;
        // The hand-off happens while the user is still away, before comeBack(). This is the order
        // that matters: the adopted thread is newer than the recorded departure.
        emit f.services.pendingRequestChanged();
        QVERIFY(!requests->request);
        LogCapture log;
        comeBack();
        // Two messages, where the earlier thread had four, show that the handed-over conversation
        // replaced it and was not put away by the return.
        QCOMPARE(screen.messages()->count(), 2);
        QCOMPARE(screen.messages()->messageAt(1)->property("content").toString(), error);
        QVERIFY(!log.contains("fresh-start rotation"));

        // The protection covers one return. With a new departure and 30 seconds away the ordinary
        // rule applies again and the same thread is put away.
        leave();
        f.now = f.now.addSecs(30);
        comeBack();
        QCOMPARE(screen.messages()->count(), 0);
        QVERIFY(log.contains("fresh-start rotation after 30s away"));
    }

    // --- Sessions panel ------------------------------------------------------

    void sessionsPanel()
    {
        Fixture f;
        ScreenOver screen(f.services);
        // An empty list is not returned as such: one entry carries the explaining text, so the
        // panel has a line to draw.
        const QVariantList none = screen.sessionEntries();
        QCOMPARE(none.size(), 1);
        QCOMPARE(none.first().toMap().value("title").toString(), QString("No saved sessions yet."));

        fill(*f.engine, 1, "Older");
        // Starting a new thread is what stores "Older"; the second fill then belongs to another
        // open thread. Without this call no earlier session would be listed.
        QVERIFY(f.engine->startNewThread());
        fill(*f.engine, 1, "Newer");
        // Stored threads carry the time at which they were really saved. Against the fixed clock
        // the age would depend on the day the test runs; with the real time the thread saved a
        // moment ago falls under "Today" as "just now".
        f.now = QDateTime::currentDateTimeUtc();
        const QVariantList entries = screen.sessionEntries();
        QCOMPARE(entries.size(), 3); // the open thread, "Today", the stored one
        QCOMPARE(entries[0].toMap().value("subtitle").toString(), QString("Current · 2 messages"));
        QCOMPARE(entries[1].toMap().value("title").toString(), QString("Today"));
        QCOMPARE(entries[2].toMap().value("subtitle").toString(), QString("just now · 2 messages"));

        screen.setShowSessionsPanel(true);
        QVERIFY(screen.resumeChip().isEmpty()); // hidden while the panel is open
        // Entry 2 is the stored thread, as entry 1 is a heading. Resuming closes the panel and
        // swaps the transcript, which the first question's prefix proves.
        screen.resumeThread(entries[2].toMap().value("id").toString());
        QVERIFY(!screen.showSessionsPanel());
        QVERIFY(screen.messages()->messageAt(0)->property("content").toString().startsWith("Older"));
    }

    // --- Dictation -----------------------------------------------------------

    void dictationGenerations()
    {
        Fixture f;
        FakeDictation *capture = nullptr;
        f.services.dictation = FakeDictation::made(&capture);
        ScreenOver screen(f.services);
        QVERIFY(screen.dictationAvailable());
        screen.setMessageText("kept");

        screen.startDictation();
        QVERIFY(screen.isDictating());
        QVERIFY(!screen.headerNewThreadEnabled());
        QVERIFY(screen.sendActive());
        // The callback is copied before the cancel, since the fake would replace its own at the
        // next start. Calling the copy afterwards plays a result that was already on its way, and
        // it must not touch the composer.
        auto late = capture->done;
        screen.cancelDictation();
        late(QStringLiteral("too late"));
        QCOMPARE(screen.messageText(), QString("kept"));

        screen.startDictation();
        // Confirming asks the capture to finish and leaves the screen waiting for the words.
        // Dictation ends when the callback delivers them, not at the press.
        screen.confirmDictation();
        QCOMPARE(capture->finishes, 1);
        capture->done(QStringLiteral("  move the invoices  "));
        QVERIFY(!screen.isDictating());
        // The spoken text is trimmed at both ends and takes the place of "kept", which was in the
        // composer before. The generation started after the cancel is the one that may write.
        QCOMPARE(screen.messageText(), QString("move the invoices"));
    }

    // Without a dictation service the microphone is not offered.
    void dictationHiddenWithoutService()
    {
        Fixture f;
        ScreenOver screen(f.services);
        QVERIFY(!screen.dictationAvailable());
        // The start is tried even though the screen says dictation is unavailable. It must do
        // nothing, as there is no factory to call.
        screen.startDictation();
        QVERIFY(!screen.isDictating());
    }

    // The screen going away ends its capture.
    void dictationStopsOnTeardown()
    {
        Fixture f;
        bool stopped = false;
        f.services.dictation = [&stopped] {
            auto d = std::make_unique<FakeDictation>();
            // The flag is connected inside the factory because the test has no other hold on this
            // fake: the screen owns it and destroys it.
            d->stoppedFlag = &stopped;
            return d;
        };
        auto screen = std::make_unique<ChatScreenModel>();
        screen->setServices(&f.services);
        screen->startDictation();
        // Destroying the screen is the whole event under test. The flag is set by stop() and not
        // by the fake's destructor, so it proves that the capture was ended before it was let go.
        screen.reset();
        QVERIFY(stopped);
    }

    // While dictating, the composer draws the microphone's live level and
    // the countdown before the capture ends by itself, as they move.
    void dictationDisplayFollowsTheCapture()
    {
        Fixture f;
        FakeDictation *dictation = nullptr;
        f.services.dictation = FakeDictation::made(&dictation);
        QQuickWindow *window = nullptr;
        QQmlEngine qml;
        // The engine is declared above the root, so at the end of the test the items are destroyed
        // first and the engine that made them after.
        std::unique_ptr<QObject> root(shown(qml, f.services, &window));
        QVERIFY(root);
        // The pointer is already set before the microphone is pressed: the screen makes its
        // dictation when it gets its services, which lets it decide whether to offer the button.
        QVERIFY(dictation);
        QQuickItem *mic = nullptr;
        QTRY_VERIFY((mic = visibleItem(window, "dictationButton")));
        click(window, mic);
        QQuickItem *wave = nullptr;
        QTRY_VERIFY((wave = visibleItem(window, "dictationLevel")));
        // A property that holds a plain number cannot be empty, so -1 stands for "no countdown",
        // and the bar stays transparent while it holds.
        QCOMPARE(wave->property("countdown").toDouble(), -1.0);
        QQuickItem *bar = findItem(wave, QStringLiteral("countdownBar"));
        QVERIFY(bar);
        QTRY_COMPARE(bar->opacity(), 0.0);

        dictation->liveLevel = 0.8f;
        dictation->liveCountdown = 1.2;
        dictation->liveChanged();
        // The level is a float, and 0.8f widened to double is not the double 0.8. The expected
        // value is therefore widened in the same way instead of being written as a literal.
        QCOMPARE(wave->property("level").toDouble(), double(0.8f));
        QCOMPARE(wave->property("countdown").toDouble(), 1.2);
        QTRY_COMPARE(bar->opacity(), 1.0);
        QVERIFY(bar->width() > 0);
        shoot(window, "dictation with its countdown");

        // Delivering the text ends the dictation display and fills the field. The field is read
        // through its drawn item, which checks the way from the callback to the model to QML.
        dictation->done(QStringLiteral("find the lease"));
        QTRY_VERIFY(!visibleItem(window, "dictationLevel"));
        QCOMPARE(visibleItem(window, "composerField")->property("text").toString(), QStringLiteral("find the lease"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // --- The walkthrough -------------------------------------------------------

    void walkthroughControls()
    {
        Fixture f;
        auto guide = std::make_shared<FakeGuide>();
        f.services.firstChat = guide;
        ScreenOver screen(f.services);
        // The engine has no messages, which would otherwise show the empty state. The active guide
        // needs the conversation, so it takes precedence.
        QVERIFY(!screen.showsEmptyState()); // the guide shows the conversation
        QVERIFY(!screen.sessionsButtonEnabled());
        QVERIFY(!screen.headerNewThreadEnabled());
        QVERIFY(screen.threadChangeAllowed()); // the panel's own button stays usable
        // The exit goes through the guide's finish(), which also makes the fake inactive. With the
        // guide idle and the thread still empty, the empty state comes back without any signal.
        screen.exitWalkthrough();
        QVERIFY(guide->finished);
        QVERIFY(screen.showsEmptyState());
    }

    // --- New-project defaults ----------------------------------------------------

    void projectColor_data()
    {
        // The colour comes from adding up the seed's code points and taking the remainder by 6,
        // the number of colours. An empty seed adds up to 0 and gets the first colour; "ab" is 97
        // + 98 = 195, remainder 3.
        QTest::addColumn<QString>("seed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "#7ec8e3";
        QTest::newRow("a: 97 mod 6 is 1") << "a" << "#4ade80";
        QTest::newRow("ab: 195 mod 6 is 3") << "ab" << "#fb923c";
        // é as one code point (233, index 5) and as e + combining acute (101 + 769 = 870, index 0).
        QTest::newRow("precomposed accent") << QString::fromUtf8("\u00e9") << "#34d399";
        // Both accented seeds look the same on screen but get different colours, because the seed
        // is not normalised before the sum is taken.
        QTest::newRow("combining accent") << QString::fromUtf8("e\u0301") << "#7ec8e3";
        // A code point outside the basic plane counts once, not as two halves.
        QTest::newRow("emoji as one scalar") << QString::fromUtf8("\U0001F600") << "#f472b6"; // 128512 mod 6 = 4 (as two halves: 112189 mod 6 = 1)
    }
    void projectColor()
    {
        QFETCH(QString, seed);
        QFETCH(QString, expected);
        QCOMPARE(R::projectColor(seed), expected);
    }

    void defaultProjectRoot_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder");
        // Whatever is not part of a word becomes a separator, a run of separators becomes one
        // underscore, and none stays at the ends. "  Tax -- Return 2024!! " gives Tax_Return_2024.
        // When nothing is left, the folder is called Untitled.
        QTest::newRow("fallback name") << "Untitled Project" << "Untitled_Project";
        QTest::newRow("only punctuation and spaces") << " -- !! " << "Untitled";
        QTest::newRow("empty") << "" << "Untitled";
        QTest::newRow("separators at the ends and repeated") << "  Tax -- Return 2024!! " << "Tax_Return_2024";
        QTest::newRow("other scripts stay") << QString::fromUtf8("Проект Δ 東京") << QString::fromUtf8("Проект_Δ_東京");
        QTest::newRow("emoji splits") << QString::fromUtf8("Home\U0001F3E0Reno") << "Home_Reno";
        // The accent is a code point of its own here and not a letter. It must count as part of
        // the word, or "Café" would be split at its last letter.
        QTest::newRow("combining marks stay") << QString::fromUtf8("Cafe\u0301 plans") << QString::fromUtf8("Cafe\u0301_plans");
        QTest::newRow("case kept") << "MyApp" << "MyApp";
    }
    void defaultProjectRoot()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        // The home is passed in, so the result is pure text: no folder is looked up or created to
        // answer.
        QCOMPARE(R::defaultProjectRootPath(name, "/home/ada"), "/home/ada/Projects/" + folder);
    }

    // --- First-chat controls ---------------------------------------------------

    void firstChatControls_data()
    {
        using S = R::FirstChatStep;
        // One string per row describes the whole layout, which keeps the table readable.
        // "Downloads:h,Desktop:h,Somewhere else:p/Show me how new files work:a" stands for two
        // rows, the first with three pills and the second with one.
        QTest::addColumn<bool>("busy");
        QTest::addColumn<int>("step"); // -1: no record
        QTest::addColumn<QString>("busyText");
        QTest::addColumn<QString>("rows"); // rows split by "/", pills by "," ; action after ":"
        QTest::addColumn<bool>("ready");
        QTest::newRow("busy, no record") << true << -1 << QString::fromUtf8("Quimo is typing…") << "" << false;
        QTest::newRow("busy inspecting") << true << int(S::inspecting) << QString::fromUtf8("Taking a quick look…") << ""
                                         << false;
        // Sorting stays blank whether busy or not, unlike the other busy rows, which show a line
        // of text. A general "is typing" must not slip in for this step.
        QTest::newRow("busy sorting shows nothing") << true << int(S::sorting) << "" << "" << false;
        QTest::newRow("idle sorting shows nothing") << false << int(S::sorting) << "" << "" << false;
        QTest::newRow("no record, idle") << false << -1 << "" << "" << false;
        QTest::newRow("organization") << false << int(S::organization) << ""
                                      << "Non-existent:a,Somewhat there:a,Meticulous:a" << false;
        QTest::newRow("folder") << false << int(S::folder) << ""
                                << "Downloads:h,Desktop:h,Somewhere else:p/Show me how new files work:a" << false;
        QTest::newRow("suggestion") << false << int(S::suggestion) << ""
                                    << "Sounds good:s,I have a preference:a,Choose another folder:a" << false;
        QTest::newRow("preference") << false << int(S::preference) << "" << "Choose another folder:a" << false;
        QTest::newRow("interrupted") << false << int(S::interrupted) << ""
                                     << "Show me how new files work:a,Choose another folder:a" << false;
        QTest::newRow("lesson") << false << int(S::lesson) << ""
                                << "All right, sounds good:a,I have another question:a" << false;
        // The finished step is the one that sets the ready flag, along with the pill that leads
        // back to work; the complete step after it offers nothing more.
        QTest::newRow("finished") << false << int(S::finished) << "" << "Back to work:b" << true;
        QTest::newRow("complete") << false << int(S::complete) << "" << "" << false;
    }
    void firstChatControls()
    {
        QFETCH(bool, busy);
        QFETCH(int, step);
        QFETCH(QString, busyText);
        QFETCH(QString, rows);
        QFETCH(bool, ready);
        // A negative number in the table becomes an empty optional, since an enum value cannot say
        // "no record".
        const auto controls = R::firstChatControls(
            busy, step < 0 ? std::nullopt : std::optional<R::FirstChatStep>(R::FirstChatStep(step)));
        QCOMPARE(controls.busyText, busyText);
        QCOMPARE(controls.ready, ready);
        // One letter per action keeps the expected strings short. An action missing from this
        // table would turn into an empty text after the colon and fail the comparison.
        const QHash<R::FirstChatAction, QString> letters{{R::FirstChatAction::answer, "a"},
                                                         {R::FirstChatAction::inspectHomeFolder, "h"},
                                                         {R::FirstChatAction::pickFolder, "p"},
                                                         {R::FirstChatAction::runSort, "s"},
                                                         {R::FirstChatAction::backToWork, "b"}};
        QStringList shown;
        for (const auto &row : controls.rows) {
            QStringList pills;
            for (const auto &pill : row)
                pills << pill.title + ":" + letters.value(pill.action);
            shown << pills.join(',');
        }
        QCOMPARE(shown.join('/'), rows);
    }

    // Each pill does its own thing; a title the guide no longer shows does nothing.
    void firstChatPills()
    {
        Fixture f;
        auto guide = std::make_shared<FakeGuide>();
        f.services.firstChat = guide;
        ScreenOver screen(f.services);
        // The folder panel and the hiding of the application are asked for by signal, so the spies
        // can count them without a panel opening or a window going away.
        QSignalSpy picks(&screen, &ChatScreenModel::pickFirstChatFolder);
        QSignalSpy hides(&screen, &ChatScreenModel::hideApplication);

        guide->currentStep = R::FirstChatStep::folder;
        // A pill is named by its title and looked up among those of the current step. This one
        // inspects a folder of the home directly, with no preference, hence the bar at the end of
        // the recorded text.
        screen.firstChatPill("Downloads");
        QCOMPARE(guide->inspected, QStringList{QDir::homePath() + "/Downloads|"});
        screen.firstChatPill("Somewhere else");
        QCOMPARE(picks.count(), 1);
        // An empty URL is what a cancelled panel gives. It must not reach the guide as an empty
        // path.
        screen.firstChatFolderPicked(QUrl());
        QCOMPARE(guide->inspected.size(), 1); // a cancelled panel changes nothing
        screen.firstChatFolderPicked(QUrl::fromLocalFile("/srv/photos"));
        QCOMPARE(guide->inspected.last(), QString("/srv/photos|"));
        screen.firstChatPill("Show me how new files work");
        QCOMPARE(guide->answers, QStringList{"Show me how new files work"});
        // The title belongs to another step. Looking it up among the current pills stops a late
        // click on a pill that has already been replaced.
        screen.firstChatPill("Meticulous"); // not a pill of this step
        QCOMPARE(guide->answers.size(), 1);

        guide->currentStep = R::FirstChatStep::finished;
        screen.firstChatPill("Back to work");
        QCOMPARE(guide->newChats, 1);
        // The order matters here: the guide is asked first, and the application hides after a yes.
        // Hiding first would leave the user with no window and an unfinished guide.
        QCOMPARE(hides.count(), 0); // the guide could not start a new chat: the window stays
        guide->canStartNewChat = true;
        screen.firstChatPill("Back to work");
        QCOMPARE(hides.count(), 1);

        guide->currentStep = R::FirstChatStep::suggestion;
        // The fake has no sort to give, so beginSort() is counted once and the screen stops there.
        // No message appears, and sortFinished() must not be called for a sort that did not begin.
        screen.firstChatPill("Sounds good"); // the guide declines: nothing is sent
        QCOMPARE(guide->sortsBegun, 1);
        QVERIFY(guide->sortsFinished.isEmpty());
        QCOMPARE(f.engine->messages().size(), 0);

        guide->isActive = false;
        QVERIFY(screen.firstChatControls().isEmpty());
    }

    // "Sounds good" sends the guide's instruction under that title, reads the
    // projects first, records the moves with the same projects, and only then
    // tells the guide the sort is over.
    void guidedSortSends()
    {
        ChatTestBed bed;
        // A single reply that answers at once is enough, because the sort is one message. Another
        // request would find no scripted answer waiting.
        bed.script({FakeReply::events({callEvent(respond({{"voice", "Sorted."}})), completedEvent()})});
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        auto guide = std::make_shared<FakeGuide>();
        guide->currentStep = R::FirstChatStep::suggestion;
        // The instruction and the pill's title differ on purpose, so that the transcript can be
        // checked for showing the title and not the instruction meant for the service.
        guide->sort = FirstChatGuidance::Sort{"Sort the Downloads folder by project, nothing else.", nullptr};
        services.firstChat = guide;
        ProjectSnapshot project;
        project.name = "Taxes";
        int projectReads = 0;
        // The coroutine lambda uses its captures by reference after it has started. That works
        // because the lambda is stored in `services` and the captured locals live until the test
        // ends.
        services.projects = [&]() -> QCoro::Task<std::vector<ProjectSnapshot>> {
            ++projectReads;
            co_return std::vector<ProjectSnapshot>{project};
        };
        ScreenOver screen(services);
        screen.firstChatPill("Sounds good");
        // Waiting on the guide's record, and not on the screen's loading state, checks the last
        // step of the chain. The thread id it receives is the one the guide itself named.
        QTRY_COMPARE_WITH_TIMEOUT(guide->sortsFinished.size(), 1, 15000);
        QCOMPARE(guide->sortsFinished.front(), std::optional<QString>("guide-thread"));
        // A second read could return other projects than those the message was built on, so one
        // read must serve both the message and the record of the moves.
        QCOMPARE(projectReads, 1);
        QVERIFY(!screen.messages()->messageAt(0)->property("content").toString().isEmpty());
        QCOMPARE(screen.messages()->messageAt(0)->property("content").toString(), QString("Sounds good"));
    }

    // --- The clean-up hand-off ---------------------------------------------------

    void keptFolders_data()
    {
        QTest::addColumn<QVariant>("given");
        QTest::addColumn<QStringList>("kept");
        const QStringList roots{"/a/Work", "/a/Work/", "/a/Work/Docs"};
        // The strings are sorted as text and compared exactly, which places "/a/Work" before
        // "/a/Work/" and keeps both. Nothing is looked up on disk in this test.
        QTest::newRow("sorted, exact repeats collapse, trailing slash is another entry")
            << QVariant(QStringList{"/a/Work/Docs", "/a/Work/", "/a/Work", "/a/Work/Docs"})
            << QStringList{"/a/Work", "/a/Work/", "/a/Work/Docs"};
        QTest::newRow("refused folders dropped") << QVariant(QStringList{"/a/Workshop", "/a/Work"}) << QStringList{"/a/Work"};
        QTest::newRow("a single text is no list") << QVariant(QString("/a/Work")) << QStringList{};
        QTest::newRow("a list of texts as variants") << QVariant(QVariantList{"/a/Work/Docs", "/a/Work"})
                                                     << QStringList{"/a/Work", "/a/Work/Docs"};
        // One entry that is not text makes the whole value unusable, including the valid folder
        // beside it. Keeping a part of such a list would act on something nobody asked for in that
        // form.
        QTest::newRow("a list holding a number") << QVariant(QVariantList{"/a/Work", 3}) << QStringList{};
        QTest::newRow("missing") << QVariant() << QStringList{};
    }
    void keptFolders()
    {
        QFETCH(QVariant, given);
        QFETCH(QStringList, kept);
        // The check compares with the slash included, so "/a/Workshop" is refused while "/a/Work"
        // itself and the entry with a trailing slash both pass.
        const auto admitted = [](const QString &p) { return p == "/a/Work" || p.startsWith("/a/Work/"); };
        QCOMPARE(ChatFolders::keptFolders(given, admitted), kept);
    }

    // Counting: hidden entries skipped, a link is a file and never entered,
    // unreadable folders still count; the cap gives the largest int only past it.
    void recursiveCounts()
    {
        TempHome home;
        const QString base = home.home() + "/Root";
        touch(base + "/a.txt");
        touch(base + "/.hidden");
        touch(base + "/.secret/inside.txt");
        touch(base + "/Sub/b.txt");
        touch(base + "/Sub/Deeper/c.txt");
        mkdirs(base + "/Empty");
        mkdirs(home.home() + "/Outside/x");
        touch(home.home() + "/Outside/x/y.txt");
        // This link leads out of the counted folder and the next one leads back to its top.
        // Entering the first would count foreign files, and entering the second would go round
        // without end, so each counts as one file instead.
        QVERIFY(QFile::link(home.home() + "/Outside", base + "/LinkToOutside"));
        QVERIFY(QFile::link(base, base + "/Sub/Loop"));
        // Folders: Sub, Deeper, Empty; files: a.txt, b.txt, c.txt and the two links.
        approve({base});
        const QStringList roots = FileAccessPolicy::roots({base});
        // The lambda has a default for the cap, so the ordinary calls use the real limit and the
        // last two can set one that this small tree reaches.
        const auto counts = [&roots](const QString &path, int cap = ChatFolders::kCountCap) {
            return ChatFolders::recursiveCounts(path, roots, cap);
        };
        // Folders come first in the pair, then files. Five files are the three text files plus
        // both links; the hidden file and the hidden folder with its content are left out.
        QCOMPARE(counts(base), (ChatFolders::Counts{3, 5}));
        QCOMPARE(counts(base + "/"), (ChatFolders::Counts{3, 5}));
        QCOMPARE(counts(home.home() + "/missing"), (ChatFolders::Counts{0, 0}));
        // A path that names a file is not a folder to walk, so it gives zeros like a missing one
        // instead of counting itself.
        QCOMPARE(counts(base + "/a.txt"), (ChatFolders::Counts{0, 0}));
        // A folder named through a link further up is not the folder
        // written, and one outside the approved folders is not counted.
        QCOMPARE(counts(base + "/Sub/Loop/Sub"), (ChatFolders::Counts{0, 0}));
        QCOMPARE(counts(home.home() + "/Outside"), (ChatFolders::Counts{0, 0}));
        // Exactly at the cap the real counts come back; one entry more gives up.
        QCOMPARE(counts(base, 8), (ChatFolders::Counts{3, 5}));
        // The tree has 3 + 5 = 8 entries, so a cap of 7 is passed by the last one. The largest int
        // marks "gave up", which the clean-up panel later turns into a folder named without a
        // count.
        QCOMPARE(counts(base, 7).files, std::numeric_limits<int>::max());
    }

    // The greeting's count: direct entries of the approved folders, dotted
    // names skipped, subfolders counted, a missing folder adds nothing.
    void inboxCount()
    {
        Fixture f;
        const QString h = f.home.home();
        // Asked before any setting is written, to show that a missing value counts as no folders
        // and not as an error.
        QCOMPARE(ChatFolders::inboxCountFromDefaults(), 0); // nothing stored
        touch(h + "/Inbox/one.pdf");
        touch(h + "/Inbox/.DS_Store");
        touch(h + "/Inbox/Sub/deep.txt");
        UserDefaults::standard().setValue(AccessSettings::kApprovedFolders, jsonStrings({"~/Inbox", "~/Gone"}));
        // Two comes from one.pdf and the folder Sub. The dotted name is skipped, deep.txt is not a
        // direct entry, and ~/Gone does not exist.
        QCOMPARE(ChatFolders::inboxCountFromDefaults(), 2);
        // The same setting is stored a second time in its other form, a string list instead of
        // JSON text. Both must be readable and give the same count.
        UserDefaults::standard().setValue(AccessSettings::kApprovedFolders, QStringList{h + "/Inbox"});
        QCOMPARE(ChatFolders::inboxCountFromDefaults(), 2);
    }

    // The clean-up hand-off through the notification door: the flow opens on
    // a fresh thread, approved folders are kept (a sibling sharing the prefix
    // is not), the instructions replace the composer text and the counts
    // arrive; during a turn, and with a draft, the rules of the door hold.
    void folderSortHandoff()
    {
        Fixture f;
        const QString h = f.home.home();
        touch(h + "/Work/Docs/a.pdf");
        touch(h + "/Work/Docs/b.pdf");
        touch(h + "/Workshop/c.txt");
        approve({h + "/Work"});
        fill(*f.engine, 1);
        // The null id covers the moment when no thread is open, so the comparison further down
        // works without a check for a missing thread.
        const auto threadId = [&] { return f.engine->currentThread() ? f.engine->currentThread()->id : QUuid(); };
        const QUuid oldThread = threadId();
        ScreenOver screen(f.services);
        screen.setMessageText("old text");
        // Three paths go in and one remains: the sibling "Workshop" is refused and the repeated
        // folder collapses. The signal carries a plain map, so the types of its values are not
        // guaranteed.
        emit f.services.folderSortRequested(
            {{"folderPaths", QStringList{h + "/Workshop", h + "/Work/Docs", h + "/Work/Docs"}}, {"prose", "By year"}});
        QCOMPARE(screen.activeFlow(), QString("cleanFolder"));
        QVERIFY(f.engine->messages().isEmpty());
        QVERIFY(threadId() != oldThread);
        QCOMPARE(screen.cleanFolderPaths(), QStringList{h + "/Work/Docs"});
        QCOMPARE(screen.messageText(), QString("By year"));
        // The count is not part of the hand-off itself: the folder is walked separately and the
        // number follows, so this check waits while those before it do not.
        QTRY_COMPARE(screen.cleanFolderCounts().value(h + "/Work/Docs").toInt(), 2);

        // Mistyped instructions empty the composer; the counts start afresh.
        emit f.services.folderSortRequested({{"folderPaths", h + "/Work/Docs"}, {"prose", 5}});
        QVERIFY(screen.cleanFolderPaths().isEmpty());
        QVERIFY(screen.cleanFolderCounts().isEmpty());
        QCOMPARE(screen.messageText(), QString());

        // The main window's draft is taken when the screen shows, once.
        f.services.folderSorterDraft.selectedItems = {FolderSorterItem::fromPath(h + "/Work/Docs/")};
        f.services.folderSorterDraft.cleanupInstructions = "Tidy";
        // The flag tells the screen that a draft is waiting. It is cleared on being taken, so
        // showing the screen again does not open the flow a second time.
        f.services.folderSorterPending = true;
        screen.appeared();
        QVERIFY(!f.services.folderSorterPending);
        QCOMPARE(screen.cleanFolderPaths(), QStringList{h + "/Work/Docs"});
        QCOMPARE(screen.messageText(), QString("Tidy"));
        QVERIFY(f.services.folderSorterDraft.selectedItems.front().isDirectory);
    }

    // --- Guided flows -----------------------------------------------------------

    // The new-project sheet's draft: the name trimmed, a colour and a place
    // filled in when left empty; no name or a colour that is not a colour
    // gives nothing.
    void finishedDraft_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("color");
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("importPath");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<QString>("wantName");
        QTest::addColumn<QString>("wantColor");
        QTest::addColumn<QString>("wantParent");
        // The name is trimmed first and the colour is then derived from the trimmed name, so "\t
        // Taxes 2024 " and "Taxes 2024" get the same one. The place falls back to Projects in the
        // home.
        QTest::newRow("defaults") << "\t Taxes 2024 " << "" << "" << "" << true << "Taxes 2024"
                                  << R::projectColor("Taxes 2024") << "/home/u/Projects";
        QTest::newRow("chosen") << "Taxes" << "#34d399" << "/home/u/Work" << "" << true << "Taxes" << "#34d399"
                                << "/home/u/Work";
        QTest::newRow("adopted folder") << "Taxes" << "#34d399" << "/home/u/Work" << "/home/u/Old" << true << "Taxes"
                                        << "#34d399" << "/home/u/Work";
        QTest::newRow("blank name") << " \t " << "" << "" << "" << false << "" << "" << "";
        QTest::newRow("not a colour") << "Taxes" << "red" << "" << "" << false << "" << "" << "";
        // Five digits after the sign do not make a colour. The whole draft is refused rather than
        // given a default, because a colour was stated and cannot be read; the default is for an
        // empty one.
        QTest::newRow("short colour") << "Taxes" << "#34d39" << "" << "" << false << "" << "" << "";
    }
    void finishedDraft()
    {
        QFETCH(QString, name);
        QFETCH(QString, color);
        QFETCH(QString, parent);
        QFETCH(QString, importPath);
        QFETCH(bool, usable);
        // The table uses an empty text for "no folder adopted", and it becomes an empty optional
        // here. The two must not be confused: an adopted folder with an empty path would be a
        // different request.
        agent::ProjectFlowDraft draft{name, color, parent,
                                      importPath.isEmpty() ? std::nullopt : std::optional(importPath), "notes"};
        const auto done = ChatFlows::finishedDraft(draft, "/home/u");
        QCOMPARE(done.has_value(), usable);
        // The columns starting with "want" carry nothing meaningful for an unusable draft, so the
        // test ends before fetching them.
        if (!done)
            return;
        QFETCH(QString, wantName);
        QFETCH(QString, wantColor);
        QFETCH(QString, wantParent);
        QCOMPARE(done->name, wantName);
        QCOMPARE(done->colorHex, wantColor);
        QCOMPARE(done->parentLocation, wantParent);
        QCOMPARE(done->importPath, draft.importPath);
    }

    // The surface mode the window binds in: only the empty chat has the
    // empty chat's header; a folder-sorter surface hands the window's draft
    // to the Clean-up flow when the screen shows and goes back to the empty
    // chat (written back through the mode's signal); a builder step stays; a
    // name that is no mode changes nothing.
    void surfaceModeFromTheWindow_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("header");
        QTest::addColumn<QString>("afterShown");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<int>("writesBack");
        QTest::newRow("empty chat") << "emptyChat" << true << "emptyChat" << "" << 0;
        // A sorter surface is not one the chat draws itself. It is turned into the Clean-up flow
        // over the empty chat, and the change of mode has to reach the window through one signal.
        QTest::newRow("folder sorter") << "folderSorterReview" << false << "emptyChat" << "cleanFolder" << 1;
        QTest::newRow("first sorter step") << "folderSorterStep1" << false << "emptyChat" << "cleanFolder" << 1;
        QTest::newRow("project builder") << "projectBuilderStep2" << false << "projectBuilderStep2" << "" << 0;
        // An unknown name leaves the mode as it was, so the header of the empty chat still shows
        // and nothing is written back.
        QTest::newRow("no such mode") << "sideways" << true << "emptyChat" << "" << 0;
    }
    void surfaceModeFromTheWindow()
    {
        QFETCH(QString, mode);
        QFETCH(bool, header);
        QFETCH(QString, afterShown);
        QFETCH(QString, flow);
        QFETCH(int, writesBack);
        Fixture f;
        const QString h = f.home.home();
        mkdirs(h + "/Work/Docs");
        approve({h + "/Work"});
        // The draft is filled in for every row, so the rows without a sorter surface also prove
        // that a draft on its own does not open the flow.
        f.services.folderSorterDraft.selectedItems = {FolderSorterItem::fromPath(h + "/Work/Docs")};
        f.services.folderSorterDraft.cleanupInstructions = "Tidy";
        ScreenOver screen(f.services);
        QSignalSpy written(&screen, &ChatScreenModel::surfaceModeChanged);
        screen.setSurfaceMode(mode);
        QCOMPARE(screen.showsEmptyHeader(), header);
        // Setting the mode from outside may raise the same signal. Clearing the spy here leaves
        // the count with just what the screen changes on its own as it shows.
        written.clear();
        screen.appeared();
        QCOMPARE(screen.surfaceMode(), afterShown);
        QCOMPARE(screen.activeFlow(), flow);
        QCOMPARE(written.count(), writesBack);
        if (!flow.isEmpty()) {
            QCOMPARE(screen.cleanFolderPaths(), QStringList{h + "/Work/Docs"});
            QCOMPARE(screen.messageText(), QString("Tidy"));
        }
    }

    // What the screen shows while a flow is open or the guide runs: the
    // conversation with its own header, never the empty chat's header as
    // well; closing the flow brings the empty chat back.
    void surfacesWithFlowsAndGuide()
    {
        Fixture f;
        auto guide = std::make_shared<FakeGuide>();
        // The guide is installed but idle, so the first half of the test sees an ordinary empty
        // chat. It is switched on at the end to show that the screen reacts to the signal and not
        // just to its start state.
        guide->isActive = false;
        f.services.firstChat = guide;
        ScreenOver screen(f.services);
        QVERIFY(screen.showsEmptyState());
        QVERIFY(screen.showsEmptyHeader());

        screen.enterFlow("setUpProject");
        QCOMPARE(screen.activeFlow(), QString("setUpProject"));
        QVERIFY(!screen.showsEmptyState());
        QVERIFY(!screen.showsEmptyHeader());
        QCOMPARE(screen.placeholderText(), ChatFlows::placeholder("setUpProject"));
        // Text typed within a flow belongs to the user, so leaving the flow must keep it in the
        // composer. Sending is what empties it.
        screen.setMessageText("Kept");
        screen.exitFlow();
        QCOMPARE(screen.activeFlow(), QString());
        QCOMPARE(screen.messageText(), QString("Kept"));
        QVERIFY(screen.showsEmptyState());
        QVERIFY(screen.showsEmptyHeader());

        // An unknown name is ignored instead of stored, since the panel could not be chosen for a
        // flow that does not exist.
        screen.enterFlow("noSuchFlow");
        QCOMPARE(screen.activeFlow(), QString());

        guide->isActive = true;
        emit f.services.firstChatChanged();
        QVERIFY(!screen.showsEmptyState());
        QVERIFY(!screen.showsEmptyHeader());
    }

    // The folder the sheet adopts is read as the disk knows it where the
    // sheet hands it over: the project tool takes it as it comes.
    void adoptedFolderIsReadOnDisk_data()
    {
        QTest::addColumn<QString>("given"); // "HOME" stands for the home folder
        QTest::addColumn<QString>("adopted");
        QTest::newRow("picked") << "HOME/Old" << "HOME/Old";
        QTest::newRow("home spelling") << "~/Old" << "HOME/Old";
        // The home is an absolute path, so putting it after the two slashes gives the usual three
        // of a local file URL.
        QTest::newRow("file URL") << "file://HOME/Old" << "HOME/Old";
    }
    void adoptedFolderIsReadOnDisk()
    {
        QFETCH(QString, given);
        QFETCH(QString, adopted);
        ChatTestBed bed;
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        ScreenOver screen(services);
        screen.enterFlow("setUpProject");
        const QString home = bed.h;
        // The replacement changes the fetched text in place, and the same is done to the expected
        // value on the next line, because the home is known only once the bed exists. What the
        // sheet would start with next is where the adopted path can be read back.
        QVERIFY(screen.continueProjectDraft({{"name", "Taxes"}, {"importPath", given.replace("HOME", home)}}));
        QCOMPARE(screen.projectDraftStart().value("importPath").toString(), adopted.replace("HOME", home));
    }

    // A set-up-project flow from the sheet to the created project: nothing
    // goes without a project, the sheet's draft becomes its target, its message
    // carries the draft to the turn's project tool, the flow ends with the
    // message, and the project the turn made is offered until it is opened.
    void setUpProjectFlowToCreatedProject()
    {
        ChatTestBed bed;
        // The service names the project "FromService" and places it under ~/Work. The draft says
        // "Taxes", so the folder found on disk at the end shows which of the two the tool
        // followed.
        const json project{{"complexity", 1}, {"complexity_reason", "Papers"}, {"name", "FromService"},
                           {"parent_path", "~/Work"}, {"folders", json::array({json{{"path", "Notes"}, {"note", "n"}}})},
                           {"status", "Setting up"}};
        // Three replies are needed: the first message takes two rounds, the tool call and then the
        // closing answer, and the third belongs to "Thanks" at the end.
        bed.script({round({call("c1", "create_project", project)}), round({respond(kDone)}), round({respond(kDone)})});
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        ScreenOver screen(services);
        QList<QVariantMap> opened;
        // The notification centre is shared by the whole process and passes on whatever is posted,
        // so the lambda filters by name. With the screen as context object the connection ends
        // when the screen is destroyed.
        QObject::connect(&NotificationCenter::instance(), &NotificationCenter::postedWithInfo, &screen,
                         [&](const QString &name, const QVariantMap &info) {
                             if (name == ChatScreenModel::kOpenProject)
                                 opened << info;
                         });

        screen.enterFlow("setUpProject");
        screen.setMessageText("I keep my tax papers");
        QVERIFY(!screen.canSend());
        // Sending is tried although the guard says no, as a key press might do. Flow, text and
        // transcript must all be as they were.
        screen.sendMessage();
        QCOMPARE(screen.activeFlow(), QString("setUpProject"));
        QCOMPARE(screen.messageText(), QString("I keep my tax papers"));
        QVERIFY(engine->messages().isEmpty());

        screen.setShowProjectDraftSheet(true);
        QVERIFY(screen.showProjectDraftSheet());
        // A name of spaces gives no project, so the call reports failure and the sheet stays open
        // for correction. The good draft after it closes the sheet.
        QVERIFY(!screen.continueProjectDraft({{"name", "  "}}));
        QVERIFY(screen.showProjectDraftSheet());
        QVERIFY(screen.continueProjectDraft({{"name", " Taxes "}, {"colorHex", "#f472b6"},
                                             {"parentLocation", bed.H("Work")}, {"notes", "mine"}}));
        QVERIFY(!screen.showProjectDraftSheet());
        QVERIFY(screen.projectTargetWarning().isEmpty());
        QCOMPARE(screen.projectFlowTarget().value("name").toString(), QString("Taxes"));
        QCOMPARE(screen.projectDraftStart().value("colorHex").toString(), QString("#f472b6"));
        QVERIFY(screen.canSend());

        screen.sendMessage();
        QCOMPARE(screen.activeFlow(), QString());
        QCOMPARE(screen.messageText(), QString());
        // The chip's target is set by the finished turn, so its arrival marks the end of the work.
        // Waiting on it makes the checks on the folder below meaningful.
        QTRY_VERIFY_WITH_TIMEOUT(!screen.viewInProjectsTarget().isEmpty(), 15000);
        QCOMPARE(screen.viewInProjectsTarget().value("name").toString(), QString("Taxes"));
        QVERIFY(QFileInfo(bed.H("Work/Taxes")).isDir());
        QVERIFY(!QFileInfo::exists(bed.H("Work/FromService")));
        const auto first = bed.chatRequests()[0];
        QCOMPARE(first["flow"], json("set_up_project"));
        QCOMPARE(engine->messages()[0].content, QString("I keep my tax papers"));
        // The user's message keeps the flow's badges while its text stays exactly as typed. The
        // details of the draft go to the turn and do not show up in the transcript.
        QVERIFY(engine->messages()[0].flowBadges);

        const QUuid id = QUuid::fromString(screen.viewInProjectsTarget().value("id").toString());
        screen.openCreatedProject();
        QCOMPARE(opened.size(), 1);
        // The id is read before the chip is used, because opening the project clears the target
        // and there would be nothing left to compare with.
        QCOMPARE(opened[0].value("projectId").value<QUuid>(), id);
        QVERIFY(screen.viewInProjectsTarget().isEmpty());

        // A chip left unused goes with the next send.
        screen.offerCreatedProject(agent::CreatedProject{id, "Taxes"});
        screen.setMessageText("Thanks");
        screen.sendMessage();
        // The offer has to disappear at the send itself. It is checked again after the turn, since
        // a finished turn that made no project must not bring the old chip back.
        QVERIFY(screen.viewInProjectsTarget().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isLoading(), 15000);
        QVERIFY(screen.viewInProjectsTarget().isEmpty());
    }

    // The set-up-project flow hands the user's words to the Project Builder:
    // its first step opens with them as the idea (blanks keep the idea it
    // had) and the flow closes with an empty composer. Without a builder,
    // outside the flow, or for an existing project, nothing moves and the
    // words stay in the composer.
    void setUpProjectHandsOffToBuilder_data()
    {
        QTest::addColumn<bool>("withBuilder");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<bool>("existingTarget");
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("handsOff");
        QTest::addColumn<QString>("idea");
        QTest::newRow("words become the idea") << true << "setUpProject" << false << "I shoot weddings, one folder a couple"
                                               << true << "I shoot weddings, one folder a couple";
        // Blank words still open the builder but do not overwrite the idea, so nothing written
        // there earlier is lost by an empty composer.
        QTest::newRow("blank words keep the idea") << true << "setUpProject" << false << "  \n " << true << "Earlier idea";
        QTest::newRow("no builder") << false << "setUpProject" << false << "Wedding shoots" << false << "Earlier idea";
        QTest::newRow("another flow") << true << "findFile" << false << "Wedding shoots" << false << "Earlier idea";
        QTest::newRow("no flow") << true << "" << false << "Wedding shoots" << false << "Earlier idea";
        QTest::newRow("existing project") << true << "setUpProject" << true << "Wedding shoots" << false << "Earlier idea";
    }
    void setUpProjectHandsOffToBuilder()
    {
        QFETCH(bool, withBuilder);
        QFETCH(QString, flow);
        QFETCH(bool, existingTarget);
        QFETCH(QString, words);
        QFETCH(bool, handsOff);
        QFETCH(QString, idea);
        Fixture f;
        ProjectSnapshot project;
        project.id = QUuid("{0a1b2c3d-0000-4000-8000-00000000abcd}");
        project.name = "School";
        project.color = "#34D399";
        project.rootPath = f.home.home() + "/Work";
        // The project is captured by value, so the provider can be called at any time without
        // depending on the local variable.
        f.services.projects = [project]() -> QCoro::Task<std::vector<ProjectSnapshot>> {
            co_return std::vector<ProjectSnapshot>{project};
        };
        builderui::ProjectBuilderController builder(builderui::ProjectBuilderController::Services{});
        // An idea is set beforehand in every row, so the rows that must not hand off can show that
        // it was left alone.
        builder.setIdea("Earlier idea");
        if (withBuilder)
            f.services.projectBuilder = &builder;
        ScreenOver screen(f.services);
        if (!flow.isEmpty())
            screen.enterFlow(flow);
        if (existingTarget) {
            // The list of projects arrives through a coroutine, so choosing one has to wait until
            // it is there; an id chosen before that would match nothing.
            QTRY_COMPARE(screen.flows()->existingProjects().size(), 1);
            screen.flows()->chooseExistingProject(project.id.toString());
        }
        screen.setMessageText(words);
        // The guard is compared with the outcome of the action below, row by row, so a button
        // offered by one and refused by the other would be noticed.
        QCOMPARE(screen.canDesignProject(), handsOff);

        screen.designProjectWithBuilder();
        // When nothing moves, the builder keeps the mode it starts with, the empty chat. Flow and
        // words are checked with it, so a half-done hand-off fails as well.
        QCOMPARE(builder.surfaceMode(), handsOff ? QString("projectBuilderStep1") : QString("emptyChat"));
        QCOMPARE(builder.idea(), idea);
        QCOMPARE(screen.activeFlow(), handsOff ? QString() : flow);
        QCOMPARE(screen.messageText(), handsOff ? QString() : words);
        // Either way the hand-off is not on offer now: after a success the flow has closed, and in
        // the other rows it was not allowed to begin with.
        QVERIFY(!screen.canDesignProject());
    }

    // A clean-up waits for where things go, then leaves with its folders and
    // ends; its choices stay until the next flow is entered.
    void cleanUpFlowNeedsDestination()
    {
        ChatTestBed bed;
        bed.script({round({respond(kDone)})});
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        // The check on approved folders is replaced by one that agrees to everything, which keeps
        // this test on the destination rule alone.
        services.folderAdmitted = [](const QString &) { return true; };
        ScreenOver screen(services);
        emit services.folderSortRequested({{"folderPaths", QStringList{bed.H("Inbox")}}, {"prose", "By year"}});
        QCOMPARE(screen.activeFlow(), QString("cleanFolder"));
        // There are two separate stages. A folder is enough for the send button to be active, but
        // the send then stops at the missing destination and shows the warning, with flow and text
        // kept.
        QVERIFY(screen.canSend());
        screen.sendMessage();
        QVERIFY(screen.cleanFolderDestWarning());
        QCOMPARE(screen.activeFlow(), QString("cleanFolder"));
        QCOMPARE(screen.messageText(), QString("By year"));
        QVERIFY(!screen.isLoading());

        screen.setCleanFolderDestination("Into existing folders");
        QVERIFY(!screen.cleanFolderDestWarning());
        screen.sendMessage();
        QCOMPARE(screen.activeFlow(), QString());
        // The choice can still be read after the flow has ended. It is entering the flow again, at
        // the end of the test, that clears the destination and the folders.
        QCOMPARE(screen.cleanFolderDestination(), QString("Into existing folders"));
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isLoading() && engine->messages().size() == 2, 15000);
        const auto request = bed.chatRequests()[0];
        QCOMPARE(request["flow"], json("clean_folder"));
        // The request carries the compiled message with the folder in it, while the transcript
        // keeps the typed words. Both are checked because they come from the same send.
        QVERIFY(QString::fromStdString(request["input"].get<std::string>()).contains("- Target folder: " + bed.H("Inbox")));
        QCOMPARE(engine->messages()[0].content, QString("By year"));

        screen.enterFlow("cleanFolder");
        QCOMPARE(screen.cleanFolderDestination(), QString());
        QVERIFY(screen.cleanFolderPaths().isEmpty());
    }

    // A pick, for each picker: refused paths are counted into one message,
    // repeats pass silently, the rest are appended in pick order; a pick
    // that skipped nothing clears an earlier message.
    void flowPicks_data()
    {
        QTest::addColumn<QString>("picker");
        QTest::addColumn<QStringList>("first");  // relative to home
        QTest::addColumn<QStringList>("second");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("warning"); // after the second pick
        QTest::newRow("clean: one refused of three")
            << "clean" << QStringList{} << QStringList{"Work/A", "Elsewhere", "Work/B"}
            << QStringList{"Work/A", "Work/B"} << "1 folder isn't inside your approved folders — skipped.";
        // The first pick leaves a message about "Elsewhere". The second is a repeat, which is not
        // a refusal, so it skipped nothing and the old message has to go.
        QTest::newRow("clean: a repeat adds nothing and clears the message")
            << "clean" << QStringList{"Elsewhere", "Work/A"} << QStringList{"Work/A"} << QStringList{"Work/A"} << "";
        // The last path begins with the approved folder as text but climbs out of it again:
        // Work/.ssh/../../Elsewhere/y is Elsewhere/y. It must be judged by where it ends, which
        // makes two refusals here.
        QTest::newRow("move: two refused")
            << "move" << QStringList{} << QStringList{"Elsewhere/x.txt", "Work/a.pdf", "Work/.ssh/../../Elsewhere/y"}
            << QStringList{"Work/a.pdf"} << "2 items aren't inside your approved folders — skipped.";
        QTest::newRow("move: a folder moves whole")
            << "move" << QStringList{} << QStringList{"Work/A", "Work/a.pdf"} << QStringList{"Work/A", "Work/a.pdf"} << "";
        QTest::newRow("rename: one refused, one kept")
            << "rename" << QStringList{} << QStringList{"Work/a.pdf", "Elsewhere/x.txt"} << QStringList{"Work/a.pdf"}
            << "1 file isn't inside your approved folders — skipped.";
        QTest::newRow("rename: a repeat passes silently")
            << "rename" << QStringList{"Work/a.pdf"} << QStringList{"Work/a.pdf", "Work/b.pdf"}
            << QStringList{"Work/a.pdf", "Work/b.pdf"} << "";
    }
    void flowPicks()
    {
        QFETCH(QString, picker);
        QFETCH(QStringList, first);
        QFETCH(QStringList, second);
        QFETCH(QStringList, expected);
        QFETCH(QString, warning);
        Fixture f;
        const QString h = f.home.home();
        touch(h + "/Work/a.pdf");
        touch(h + "/Work/b.pdf");
        touch(h + "/Work/A/in.txt");
        touch(h + "/Work/B/in.txt");
        touch(h + "/Elsewhere/x.txt");
        approve({h + "/Work"});
        // The panels stand alone, without a screen. With no check given to them they go by the
        // stored approvals, which is why the folder is approved just before.
        ChatFlowPanels panels;
        const auto urls = [&](const QStringList &relative) {
            QList<QUrl> out;
            for (const QString &r : relative)
                out << QUrl::fromLocalFile(h + '/' + r);
            return out;
        };
        const auto pick = [&](const QStringList &relative) {
            if (picker == "clean")
                panels.pickCleanFolders(urls(relative));
            else if (picker == "move")
                panels.pickMoveItems(urls(relative));
            else
                panels.pickRenameFiles(urls(relative));
        };
        // For rows with an empty first list this is a cancelled pick on fresh panels, which must
        // not leave a message either.
        pick(first);
        pick(second);
        QStringList got;
        QString message;
        if (picker == "clean") {
            got = panels.cleanFolderPaths();
            message = panels.cleanFolderWarning();
        } else if (picker == "move") {
            for (const auto &item : panels.moveItems()) {
                got << item.path;
                // Files and folders are listed together in the move panel, so each entry has to
                // know which it is; the disk is asked for comparison.
                QCOMPARE(item.isFolder, QFileInfo(item.path).isDir());
            }
            message = panels.movePickWarning();
        } else {
            got = panels.renamePaths();
            message = panels.renamePickWarning();
        }
        for (QString &g : got)
            g = g.mid(h.size() + 1);
        QCOMPARE(got, expected);
        QCOMPARE(message, warning);
        // A cancelled picker changes nothing.
        pick({});
        // Joining the three warnings checks two things at once: the one of the picker in use is
        // still there after the cancelled pick, and the other two stayed empty throughout.
        QCOMPARE(panels.cleanFolderWarning() + panels.movePickWarning() + panels.renamePickWarning(), warning);
    }

    // A clean-up's request names each folder with its count once known; a
    // folder whose walk gave up at its limit, or is still being counted, is
    // named without one. Late counts of removed folders are dropped.
    void cleanUpCounts()
    {
        ChatFlowPanels panels;
        // The factory returns the check itself, so a fresh one can be made for a pick. It agrees
        // to everything, because the paths in this test do not exist on disk.
        panels.setAdmitterFactory([] { return [](const QString &) { return true; }; });
        panels.pickCleanFolders({QUrl::fromLocalFile("/h/A"), QUrl::fromLocalFile("/h/B"), QUrl::fromLocalFile("/h/C")});
        panels.setCleanFolderCount("/h/A", 12);
        // The largest int is the counter's way of saying that it gave up. It must not appear as a
        // number in the request, so this folder is expected without a count.
        panels.setCleanFolderCount("/h/B", std::numeric_limits<int>::max());
        panels.removeCleanFolder("/h/C");
        // The count arrives after its folder was removed, as a slow walk's result may. Storing it
        // would leave a number for a folder the flow no longer contains.
        panels.setCleanFolderCount("/h/C", 3);
        QVERIFY(!panels.cleanFolderCounts().contains("/h/C"));
        QVERIFY(panels.showsBatchNote());
        panels.setCleanFolderDestination("Make new folders");
        const auto compiled = panels.compile(chat::ChatFlow::cleanFolder, "");
        QVERIFY(compiled);
        // The text is compared with what the compiler gives for the expected pairs, so this test
        // fixes which values are passed on and leaves the wording to the compiler's own function.
        QCOMPARE(compiled->message,
                 chat::ChatFlowCompiler::cleanFolderMessage({{"/h/A", 12}, {"/h/B", std::nullopt}}, "",
                                                            chat::CleanFolderDestination::newFolders));
    }

    // Every symbol a flow shows (the Modes menu, the open flow's chip, the
    // badges on the user's message) is drawn from the bundled set: a name
    // without a drawing would leave a blank.
    void flowSymbolsAreBundled()
    {
        namespace C = chat::ChatFlowCompiler;
        QStringList names;
        for (chat::ChatFlow flow : chat::allChatFlows())
            names << chat::icon(flow);
        // The badges are gathered by going through the option lists instead of naming symbols by
        // hand, so an option added later is covered without touching this test.
        QList<agent::FlowBadge> badges;
        for (auto type : chat::allOptions<chat::FindFileType>())
            badges << C::findFileBadges(type, chat::FindFileWhen::today);
        for (auto source : chat::allOptions<chat::FindInfoSource>())
            for (auto shape : chat::allOptions<chat::FindInfoShape>())
                badges << C::findInfoBadges(source, shape);
        for (auto destination : chat::allOptions<chat::CleanFolderDestination>())
            badges << C::cleanFolderBadges({"/a/One"}, destination);
        badges << C::moveThingsBadges({{"/a/D", true}, {"/a/f", false}}, QStringLiteral("/b"));
        badges << C::setUpProjectBadges(agent::ProjectFlowDraft{"P", "#000000", "/p", std::nullopt, ""},
                                        chat::ProjectDepth::simple, chat::ProjectRepetition::yes);
        badges << C::setUpProjectBadges(chat::ExistingProjectTarget{QUuid::createUuid(), "P", "/p", "#000000"},
                                        chat::ProjectDepth::autoDepth, chat::ProjectRepetition::autoRepetition);
        badges << C::renameFilesBadges({"/a/x"});
        // A badge may come without a symbol, so its icon is optional and is read only when
        // present.
        for (const auto &badge : badges)
            if (badge.icon)
                names << *badge.icon;
        // These names are not part of any badge or flow, so the loops above cannot collect them
        // and they are listed by hand.
        names << "plus" << "chevron.down" << "checkmark" << "checkmark.circle" << "xmark";
        names.removeDuplicates();
        DesignTokens tokens;
        for (const QString &name : names) {
            const QString file = tokens.symbolFile(name);
            // Two things can go wrong: the name may have no file assigned, or the file may be
            // missing from the resources. Printing the name in the failure tells which symbol to
            // look for.
            QVERIFY2(!file.isEmpty() && QFile::exists(QStringLiteral(":/Quimo/Design/icons/%1.svg").arg(file)),
                     qPrintable(name));
        }
    }

    // The send guard of each flow: what must be there before it may go.
    void flowCanSend_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("attached");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("canSend");
        QTest::newRow("find file, blank") << "findFile" << " \t" << false << "" << false;
        QTest::newRow("find file, a word") << "findFile" << "lease" << false << "" << true;
        QTest::newRow("find file, only a file") << "findFile" << "" << true << "" << true;
        QTest::newRow("find info, line break counts as text") << "findInfo" << "\n" << false << "" << true;
        QTest::newRow("clean, no folder") << "cleanFolder" << "tidy" << false << "" << false;
        // For a clean-up or a renaming, the chosen folder or file carries the request, so the
        // composer may be empty. Text without such a choice does not help, as the row above shows.
        QTest::newRow("clean, a folder, empty text") << "cleanFolder" << "" << false << "cleanFolder" << true;
        QTest::newRow("move, nothing") << "moveThings" << "notes" << false << "" << false;
        // The words in the move panel's own field count like a pick, unless they are blank. The
        // composer is empty in both rows, so it cannot be the reason for the result.
        QTest::newRow("move, spaces only") << "moveThings" << "" << false << "moveWordsBlank" << false;
        QTest::newRow("move, words only") << "moveThings" << "" << false << "moveWords" << true;
        QTest::newRow("project, no target") << "setUpProject" << "I teach" << false << "" << false;
        // A project needs both its target and some text: the target alone, with a space in the
        // composer, is not enough.
        QTest::newRow("project, target, blank") << "setUpProject" << " " << false << "project" << false;
        QTest::newRow("project, target, text") << "setUpProject" << "I teach" << false << "project" << true;
        QTest::newRow("rename, none") << "renameFiles" << "by date" << false << "" << false;
        QTest::newRow("rename, a file, empty text") << "renameFiles" << "" << false << "rename" << true;
    }
    void flowCanSend()
    {
        QFETCH(QString, flow);
        QFETCH(QString, text);
        QFETCH(bool, attached);
        QFETCH(QString, setup);
        QFETCH(bool, canSend);
        Fixture f;
        const QString h = f.home.home();
        touch(h + "/Work/a.pdf");
        approve({h + "/Work"});
        ScreenOver screen(f.services);
        screen.enterFlow(flow);
        QCOMPARE(screen.activeFlow(), flow);
        screen.setMessageText(text);
        if (attached)
            screen.attachPaths({h + "/Work/a.pdf"});
        // The setup goes through the same calls that the pickers and fields use, after the flow
        // was entered. Entering a flow clears the choices, so doing it earlier would lose them.
        ChatFlowPanels *panels = screen.flows();
        if (setup == "cleanFolder")
            panels->pickCleanFolders({QUrl::fromLocalFile(h + "/Work")});
        else if (setup == "moveWords")
            panels->setMoveSourceText("old invoices");
        else if (setup == "moveWordsBlank")
            panels->setMoveSourceText(" \t ");
        else if (setup == "project")
            QVERIFY(screen.continueProjectDraft({{"name", "Classes"}}));
        else if (setup == "rename")
            panels->pickRenameFiles({QUrl::fromLocalFile(h + "/Work/a.pdf")});
        QCOMPARE(screen.canSend(), canSend);
    }

    // Each flow sent through the screen: the exact request goes out with its
    // identifier, followed by the state card its words give, the transcript
    // shows the user's words and the badges, the flow closes and its choices
    // stay until the next entry.
    void flowSends_data()
    {
        QTest::addColumn<QString>("flow");
        QTest::addColumn<QString>("flowId");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("card");
        QTest::newRow("find a file") << "findFile" << "find_file" << "the lease" << "INTENT: find";
        QTest::newRow("find information") << "findInfo" << "find_info" << "my IBAN" << "";
        // The line shown is put together from what should move, where to, and the words in the
        // composer, because the composer alone would read just "please".
        QTest::newRow("move things") << "moveThings" << "move_things" << QString::fromUtf8("receipts → Archive please")
                                     << "INTENT: move";
        QTest::newRow("rename files") << "renameFiles" << "rename_files" << "by date" << "INTENT: move";
        QTest::newRow("existing project") << "setUpProject" << "amend_project" << "add a folder per term" << "";
    }
    void flowSends()
    {
        QFETCH(QString, flow);
        QFETCH(QString, flowId);
        QFETCH(QString, shown);
        QFETCH(QString, card);
        ChatTestBed bed;
        bed.script({round({respond(kDone)})});
        touch(bed.H("Work/photo 1.jpg"));
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        ProjectSnapshot project;
        project.id = QUuid("{0a1b2c3d-0000-4000-8000-00000000abcd}");
        project.name = "School";
        project.color = "#34D399";
        project.rootPath = bed.H("Work");
        // The rule gives the existing project something to describe: it is expected in the request
        // as "Terms — ext: pdf", built from its target folder and its extension.
        RuleSnapshot rule;
        rule.type = RuleType::extension;
        rule.targetFolder = "Terms";
        rule.extensions = QStringList{"pdf"};
        project.rules = {rule};
        services.projects = [project]() -> QCoro::Task<std::vector<ProjectSnapshot>> {
            co_return std::vector<ProjectSnapshot>{project};
        };
        ScreenOver screen(services);
        screen.enterFlow(flow);
        ChatFlowPanels *panels = screen.flows();
        QString expected;
        QList<agent::FlowBadge> badges;
        if (flow == "findFile") {
            panels->setFindFileType("Image");
            panels->setFindFileWhen("Today");
            screen.setMessageText("the lease");
            expected = chat::ChatFlowCompiler::findFileMessage("the lease", chat::FindFileType::image, chat::FindFileWhen::today);
            badges = chat::ChatFlowCompiler::findFileBadges(chat::FindFileType::image, chat::FindFileWhen::today);
        } else if (flow == "findInfo") {
            panels->setFindInfoShape("A number");
            screen.setMessageText("my IBAN");
            expected = chat::ChatFlowCompiler::findInfoMessage("my IBAN", chat::FindInfoSource::anything, chat::FindInfoShape::number);
            badges = chat::ChatFlowCompiler::findInfoBadges(chat::FindInfoSource::anything, chat::FindInfoShape::number);
        } else if (flow == "moveThings") {
            panels->pickMoveItems({QUrl::fromLocalFile(bed.H("Inbox/invoice.pdf"))});
            panels->setMoveSourceText("receipts");
            screen.setMessageText("please");
            // This send comes before a destination is given and must leave no trace in the
            // service's list of requests, because the check at the end takes the first request as
            // the real one.
            screen.sendMessage(); // no destination yet: the warning, nothing sent
            QVERIFY(panels->showsMoveDestWarning());
            QCOMPARE(screen.activeFlow(), flow);
            panels->setMoveDestText("Archive");
            // Typing a destination clears the warning by itself; the user does not have to try
            // sending again to see it go.
            QVERIFY(!panels->showsMoveDestWarning());
            expected = chat::ChatFlowCompiler::moveThingsMessage({{bed.H("Inbox/invoice.pdf"), false}}, std::nullopt,
                                                                 "receipts", "Archive", "please");
            badges = chat::ChatFlowCompiler::moveThingsBadges({{bed.H("Inbox/invoice.pdf"), false}}, std::nullopt);
        } else if (flow == "renameFiles") {
            panels->pickRenameFiles({QUrl::fromLocalFile(bed.H("Work/photo 1.jpg"))});
            screen.setMessageText("by date");
            expected = chat::ChatFlowCompiler::renameFilesMessage({bed.H("Work/photo 1.jpg")}, "by date");
            badges = chat::ChatFlowCompiler::renameFilesBadges({bed.H("Work/photo 1.jpg")});
        } else {
            // The existing projects are loaded when the flow needs them, so the test waits for the
            // one entry before choosing it by its id.
            QTRY_COMPARE(panels->existingProjects().size(), 1);
            panels->chooseExistingProject(project.id.toString());
            QCOMPARE(screen.projectFlowTarget().value("kind").toString(), QString("existing"));
            screen.setMessageText("add a folder per term");
            expected = chat::ChatFlowCompiler::amendProjectMessage(project.id, "School", bed.H("Work"),
                                                                   {QString::fromUtf8("Terms — ext: pdf")},
                                                                   "add a folder per term");
            badges = chat::ChatFlowCompiler::setUpProjectBadges(
                chat::ExistingProjectTarget{project.id, "School", bed.H("Work"), "#34D399"},
                chat::ProjectDepth::autoDepth, chat::ProjectRepetition::autoRepetition);
        }
        QVERIFY(screen.canSend());
        screen.sendMessage();
        QCOMPARE(screen.activeFlow(), QString());
        QCOMPARE(screen.messageText(), QString());
        QTRY_VERIFY_WITH_TIMEOUT(!screen.isLoading() && engine->messages().size() == 2, 15000);
        const auto request = bed.chatRequests()[0];
        QCOMPARE(request["flow"], json(toStd(flowId)));
        // The state card is attached below the compiled message under its own heading, in two
        // flows none is expected, and then the input must equal the message exactly.
        if (!card.isEmpty())
            expected += QStringLiteral("\n\n[Turn state]\n") + card;
        QCOMPARE(QString::fromStdString(request["input"].get<std::string>()), expected);
        QCOMPARE(engine->messages()[0].content, shown);
        // The badges are compared as a whole list wrapped in an optional, so missing badges and an
        // empty list would be told apart.
        QCOMPARE(engine->messages()[0].flowBadges, std::optional(badges));
        // The choices stay until the next flow is entered.
        if (flow == "findFile")
            QCOMPARE(panels->findFileType(), QString("Image"));
        // Entering the flow again is what resets the panel. The checks below it cover the choices
        // of every flow, whichever one this row used, so nothing is carried over between flows.
        screen.enterFlow(flow);
        QCOMPARE(panels->findFileType(), QString("Anything"));
        QVERIFY(panels->moveItems().isEmpty());
        QVERIFY(panels->renamePaths().isEmpty());
        QVERIFY(screen.projectFlowTarget().isEmpty());
    }

    // "Set up a project" shows the Projects screen's own new-project sheet
    // (its name field of 25 characters, the colour wheel), made to hand its
    // draft back: a 40-character name typed key by key is cut to 25, and
    // Continue makes that the flow's project; nothing is made on disk.
    void setUpProjectUsesTheNewProjectSheet()
    {
        Fixture f;
        const QString h = f.home.home();
        mkdirs(h + "/Work");
        approve({h + "/Work"});
        const ShownScreen view(f.services);
        QVERIFY(view.root);
        QQuickWindow *window = view.window;
        auto *screen = view.screen();
        screen->enterFlow("setUpProject");
        // The place first, as a draft the sheet opens with (Browse asks the folder chooser).
        QVERIFY(screen->continueProjectDraft({{"name", "Seed"}, {"parentLocation", h + "/Work"}}));
        screen->setShowProjectDraftSheet(true);
        QQuickItem *name = nullptr;
        QTRY_VERIFY((name = visibleItem(window, "createName")));
        QVERIFY(visibleItem(window, "createWheelDot"));
        QVERIFY(!visibleItem(window, "projectColors"));
        QQuickItem *confirm = visibleItem(window, "createConfirm");
        QVERIFY(confirm);
        QCOMPARE(confirm->property("label").toString(), QString("Continue"));
        QTRY_COMPARE(name->property("text").toString(), QString("Seed"));
        // Keys go to the window and from there to the focused item, so typing has to wait until
        // something has the focus.
        QTRY_VERIFY(window->activeFocusItem());
        // Selecting the text first makes the typed name replace "Seed". Without it the limit of 25
        // would be shared with the four letters already there.
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        typeText(window, "Annual accounts and receipts of the firm"); // 40 characters
        // The first 25 characters: "Annual accounts and " takes 20, and five letters of "receipts"
        // follow. The limit acts on each key, so the remaining 15 are simply not taken.
        const QString cut = QStringLiteral("Annual accounts and recei");
        QTRY_COMPARE(name->property("text").toString(), cut);
        shoot(window, "set up a project, new-project sheet");
        click(window, confirm);
        QTRY_VERIFY(!screen->showProjectDraftSheet());
        QCOMPARE(screen->projectFlowTarget().value("name").toString(), cut);
        QCOMPARE(screen->projectFlowTarget().value("parentLocation").toString(), h + "/Work");
        // Continue hands the draft back to the flow. The folder itself is made later by the turn's
        // tool, so its absence shows that the sheet did not create the project.
        QVERIFY(!QFileInfo::exists(h + "/Work/" + cut));
        // A draft's name is cut however it comes.
        QVERIFY(screen->continueProjectDraft({{"name", QString(40, u'x')}, {"parentLocation", h + "/Work"}}));
        QCOMPARE(screen->projectFlowTarget().value("name").toString(), QString(25, u'x'));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The Modes menu by the keyboard: Space on Modes opens it with the
    // keyboard on its first flow, Down goes to the next, Escape closes it and
    // gives the keyboard back to Modes, Return enters the flow the keyboard
    // is on.
    void modesMenuByKeyboard()
    {
        Fixture f;
        const ShownScreen view(f.services);
        QVERIFY(view.root);
        QQuickWindow *window = view.window;
        auto *screen = view.screen();
        const QVariantList flows = screen->offeredFlows();
        // The flows are read from the model instead of being named, so the test follows the menu's
        // order; it needs two entries for Down to have somewhere to go.
        QVERIFY(flows.size() >= 2);
        const QString first = flows.at(0).toMap().value("flow").toString();
        const QString second = flows.at(1).toMap().value("flow").toString();
        QQuickItem *modes = nullptr;
        QTRY_VERIFY((modes = visibleItem(window, "modesButton")));
        window->requestActivate();
        // Key events follow the focus only in an active window, so activation is awaited before
        // the focus is set and checked.
        QVERIFY(QTest::qWaitForWindowActive(window));
        modes->forceActiveFocus(Qt::TabFocusReason);
        QVERIFY(modes->hasActiveFocus());
        const auto focused = [&](const QString &flow) {
            // A menu that is closed has no visible row, which counts as "not focused" instead of
            // leading to a null pointer.
            QQuickItem *item = visibleItem(window, "flowItem_" + flow);
            return item && item->hasActiveFocus();
        };

        QTest::keyClick(window, Qt::Key_Space);
        // Opening the menu may take a moment, so this check waits, while the move by Down on an
        // open menu has to be there at once.
        QTRY_VERIFY(focused(first));
        QTest::keyClick(window, Qt::Key_Down);
        QVERIFY(focused(second));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(!visibleItem(window, "flowItem_" + first));
        QTRY_VERIFY(modes->hasActiveFocus());
        // Escape must close the menu without entering the flow that was highlighted, so the second
        // half starts from no flow again.
        QCOMPARE(screen->activeFlow(), QString());

        QTest::keyClick(window, Qt::Key_Space);
        QTRY_VERIFY(focused(first));
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(screen->activeFlow(), second);
        QTRY_VERIFY(!visibleItem(window, "flowItem_" + second));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The panels drawn and worked as a user does: the Modes menu opened
    // with the mouse, options clicked, words typed into the move panel's
    // fields, Escape in the composer closing the flow; no QML warning.
    void drawnPanelsWithInput()
    {
        Fixture f;
        const QString h = f.home.home();
        touch(h + "/Work/a.pdf");
        touch(h + "/Work/Taxes/2024.pdf");
        approve({h + "/Work"});
        const ShownScreen view(f.services);
        QVERIFY(view.root);
        QQuickWindow *window = view.window;
        auto *screen = view.screen();
        ChatFlowPanels *panels = screen->flows();

        // The menu is used for every flow, as a user would. The waiting macros return from the
        // lambda alone on failure, so the steps after it still run, with the failure already
        // recorded.
        const auto open = [&](const QString &flow) {
            QQuickItem *modes = nullptr;
            QTRY_VERIFY((modes = visibleItem(window, "modesButton")));
            click(window, modes);
            QQuickItem *row = nullptr;
            QTRY_VERIFY((row = visibleItem(window, "flowItem_" + flow)));
            if (flow == "findFile")
                shoot(window, "modes menu");
            click(window, row);
            QTRY_COMPARE(screen->activeFlow(), flow);
        };

        open("findFile");
        QTRY_VERIFY(textShown(window->contentItem(), "When-ish"));
        // Options are found by object names that end in their visible label, so these names change
        // together with the labels.
        click(window, visibleItem(window, QString::fromUtf8("findFileType_Video")));
        QCOMPARE(panels->findFileType(), QString("Video"));
        click(window, visibleItem(window, "findFileWhen"));
        QQuickItem *when = nullptr;
        QTRY_VERIFY((when = visibleItem(window, "findFileWhen_A few months back")));
        click(window, when);
        QTRY_COMPARE(panels->findFileWhen(), QString("A few months back"));
        QTRY_VERIFY(textShown(window->contentItem(), "A few months back"));
        shoot(window, "panel find a file");
        // Escape in the composer leaves the flow and keeps the text.
        QQuickItem *field = visibleItem(window, "composerField");
        QVERIFY(field);
        field->forceActiveFocus();
        typeText(window, "lease");
        // Typing is checked on the model, not on the field, which shows that the text has arrived
        // there before Escape closes the flow.
        QTRY_COMPARE(screen->messageText(), QString("lease"));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(screen->activeFlow(), QString());
        QCOMPARE(screen->messageText(), QString("lease"));

        open("findInfo");
        QTRY_VERIFY(textShown(window->contentItem(), "Answer should be"));
        QVERIFY(visibleItem(window, "contentAccessNotice"));
        click(window, visibleItem(window, "findInfoShape_A date"));
        QCOMPARE(panels->findInfoShape(), QString("A date"));
        shoot(window, "panel find information");

        open("cleanFolder");
        // One folder is accepted and one refused, so the chip with its count and the message about
        // the skipped folder can be seen in the same panel. The first check waits because the
        // count is worked out separately.
        panels->pickCleanFolders({QUrl::fromLocalFile(h + "/Work/Taxes"), QUrl::fromLocalFile(h + "/Elsewhere")});
        QTRY_VERIFY(textShown(window->contentItem(), QString::fromUtf8("· 1 files")));
        QVERIFY(textShown(window->contentItem(), "Which folder?"));
        QVERIFY(textShown(window->contentItem(), QString::fromUtf8("Add…")));
        QVERIFY(textShown(window->contentItem(),
                          QString::fromUtf8("1 folder isn't inside your approved folders — skipped.")));
        QTest::keyClick(window, Qt::Key_Return); // no destination yet
        QTRY_VERIFY(textShown(window->contentItem(), "Pick where things should go first."));
        click(window, visibleItem(window, QString::fromUtf8("cleanDestination_Mix — whatever fits")));
        // Choosing a destination takes the warning away again, which the test sees in the drawn
        // text and not in the model.
        QTRY_VERIFY(!textShown(window->contentItem(), "Pick where things should go first."));
        shoot(window, "panel clean up");
        // Removing the only folder brings the panel back to its first state: the button reads
        // "Choose…" again in place of "Add…", and sending is off.
        click(window, visibleItem(window, "chipRemove"));
        QTRY_VERIFY(textShown(window->contentItem(), QString::fromUtf8("Choose…")));
        QVERIFY(!screen->canSend());

        open("moveThings");
        QQuickItem *source = visibleItem(window, "moveSourceField");
        QVERIFY(source);
        click(window, source);
        typeText(window, "old scans");
        QTRY_COMPARE(panels->moveSourceText(), QString("old scans"));
        // Words in the panel's field are enough to send, with the composer still holding its
        // earlier text. The folder picked afterwards adds its note about moving whole.
        QVERIFY(screen->canSend());
        panels->pickMoveItems({QUrl::fromLocalFile(h + "/Work/Taxes")});
        QTRY_VERIFY(textShown(window->contentItem(), QString::fromUtf8("· whole folder")));
        QVERIFY(textShown(window->contentItem(),
                          QString::fromUtf8("Folders move as folders — the whole folder relocates; its contents never spill out.")));
        QQuickItem *composer = visibleItem(window, "composerField");
        composer->forceActiveFocus();
        // Return is pressed in the composer, so it has to be focused first; the last click was in
        // the panel's own field.
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(textShown(window->contentItem(), QString::fromUtf8("Pick a destination — or type where it should go.")));
        click(window, visibleItem(window, "moveDestField"));
        typeText(window, "Archive");
        QTRY_VERIFY(!textShown(window->contentItem(), QString::fromUtf8("Pick a destination — or type where it should go.")));
        shoot(window, "panel move things");

        open("renameFiles");
        QList<QUrl> five;
        for (int i = 0; i < 5; ++i)
            five << QUrl::fromLocalFile(touch(h + QStringLiteral("/Work/scan %1.png").arg(i)));
        panels->pickRenameFiles(five);
        QTRY_VERIFY(textShown(window->contentItem(), "+1 more"));
        // Four chips and "+1 more" stand for five files. The chips are counted as items, so a
        // fifth one drawn beside the text would be found.
        QCOMPARE(itemsNamed(window, "renameFileChip").size(), 4);
        shoot(window, "panel rename");

        open("setUpProject");
        QTRY_VERIFY(textShown(window->contentItem(), QString::fromUtf8("New project…")));
        QVERIFY(textShown(window->contentItem(), "How deep should it go?"));
        click(window, visibleItem(window, "projectDepth_Professional"));
        QCOMPARE(panels->projectDepth(), QString("Professional"));
        shoot(window, "panel set up project");
        visibleItem(window, "composerField")->forceActiveFocus();
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_COMPARE(screen->activeFlow(), QString());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // --- The screen drawn ----------------------------------------------------

    void drawnStates_data()
    {
        QTest::addColumn<int>("exchanges");
        QTest::addColumn<QString>("visibleItem");
        // 60 questions are far more than one window holds, which the checks on scrolling and on
        // rows above the view depend on.
        QTest::newRow("empty") << 0 << "chatEmptyState";
        QTest::newRow("long conversation") << 60 << "chatConversation";
        QTest::newRow("full thread") << 25 << "threadCapCard";
    }
    void drawnStates()
    {
        QFETCH(int, exchanges);
        QFETCH(QString, visibleItem);
        Fixture f;
        fill(*f.engine, exchanges);
        const ShownScreen view(f.services);
        QVERIFY(view.root);
        QQuickWindow *window = view.window;
        // The local string has the same name as the helper visibleItem and hides it here, so the
        // lookup uses findItem and the visibility is awaited on its own.
        QQuickItem *item = findItem(window->contentItem(), visibleItem);
        QVERIFY(item);
        QTRY_VERIFY(item->isVisible());
        if (exchanges > 0) {
            QQuickItem *list = findItem(window->contentItem(), "chatMessageList");
            QVERIFY(list);
            // A conversation has to open at its newest message. Whether rows above have been made
            // is checked afterwards, because it depends on where the list stands.
            QTRY_VERIFY(list->property("atYEnd").toBool());
            // Rows above the view are made ahead, ready for scrolling back.
            QTRY_VERIFY(rowMadeAboveView(list));
            // The empty chat's header, with its resume chip, is not made
            // behind a conversation.
            QVERIFY(!findItem(window->contentItem(), "resumeChip"));
        } else {
            QTRY_VERIFY(findItem(window->contentItem(), "chatEmptyHeader")->isVisible());
        }
        // The row's name is used for the picture, so the three states do not overwrite each other.
        shoot(window, QTest::currentDataTag());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A conversation opened without its composer (a full thread, or a guide
    // step that hides it) makes none; the composer is made when it first
    // shows and then kept while hidden again, with what was typed in it.
    void composerMadeWhenFirstShown()
    {
        Fixture f;
        fill(*f.engine, 25);
        QQuickWindow *window = nullptr;
        QQmlEngine engine;
        std::unique_ptr<QObject> root(shown(engine, f.services, &window));
        QVERIFY(root);
        QTRY_VERIFY(findItem(window->contentItem(), "threadCapCard"));
        // findItem also returns items that are hidden, so getting null means that the composer was
        // not made at all.
        QVERIFY(!findItem(window->contentItem(), "composerField"));

        // The second half needs its own fixture, as the first engine holds a full thread and the
        // guide has to start on an empty one.
        Fixture g;
        auto guide = std::make_shared<FakeGuide>();
        guide->showsComposer = false;
        g.services.firstChat = guide;
        QQmlEngine guided;
        root.reset(shown(guided, g.services, &window));
        QVERIFY(root);
        QTRY_VERIFY(findItem(window->contentItem(), "chatConversation"));
        QVERIFY(!findItem(window->contentItem(), "composerField"));
        // The fake's field alone changes nothing on screen; the signal after it is what makes the
        // screen ask again.
        guide->showsComposer = true;
        emit g.services.firstChatChanged();
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = findItem(window->contentItem(), "composerField")) && field->isVisible());
        auto *screen = root->property("screen").value<ChatScreenModel *>();
        screen->setMessageText("Half a question");
        guide->showsComposer = false;
        emit g.services.firstChatChanged();
        QTRY_VERIFY(!field->isVisible());
        // Comparing the pointers shows that this is the same field and not a new one made with the
        // same name, so cursor and undo history are not lost by hiding it.
        QCOMPARE(findItem(window->contentItem(), "composerField"), field);
        QCOMPARE(field->property("text").toString(), QString("Half a question"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The composer's keys, typed into it: Tab and Shift+Tab move the focus
    // on and back through the screen, as in every other form, and write no
    // tab; Shift+Return breaks the line and keeps the focus in the field.
    void composerKeys_data()
    {
        // Keys, modifiers and direction are stored as plain numbers, because table columns need
        // types that Qt's meta-type system knows; they are turned back into enums at the key
        // press.
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("focus"); // 1: the next control, -1: the one before, 0: the field
        QTest::newRow("Tab") << int(Qt::Key_Tab) << int(Qt::NoModifier) << QStringLiteral("hello") << 1;
        // X gives Shift+Tab as Backtab with Shift held.
        QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab) << int(Qt::ShiftModifier) << QStringLiteral("hello") << -1;
        QTest::newRow("Tab with Shift") << int(Qt::Key_Tab) << int(Qt::ShiftModifier) << QStringLiteral("hello") << -1;
        // Return with Shift is the one key in this table that writes something: the text gains a
        // line break, is not sent, and the focus stays.
        QTest::newRow("Shift+Return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << QStringLiteral("hello\n") << 0;
    }
    void composerKeys()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(int, focus);
        Fixture f;
        const ShownScreen view(f.services);
        QVERIFY(view.root);
        QQuickWindow *window = view.window;
        QTRY_VERIFY(visibleItem(window, "composerField"));
        QVERIFY(typeIntoComposer(window, "hello"));
        QQuickItem *field = visibleItem(window, "composerField");
        // The neighbour is taken from Qt's own focus chain before the key is pressed, so the test
        // does not name a particular control. For Shift+Return the field itself is expected.
        QQuickItem *expected = focus == 0 ? field : field->nextItemInFocusChain(focus > 0);
        QVERIFY(expected);
        QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(field->property("text").toString(), text);
        // Field and model are both compared, since a tab character kept out of one could still
        // have reached the other.
        QCOMPARE(view.screen()->messageText(), text);
        QCOMPARE(window->activeFocusItem(), expected);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The guide's pills by the keyboard: a pill pressed with Space or Return
    // hands the keyboard to the first pill of the step that follows, so Tab
    // need not start again from the window's first control; once the person
    // has gone to the composer meanwhile, the next pills leave it there.
    void firstChatPillsKeepTheKeyboard_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("composerMeanwhile");
        QTest::newRow("Space") << int(Qt::Key_Space) << false;
        QTest::newRow("Return") << int(Qt::Key_Return) << false;
        QTest::newRow("Return, then the composer") << int(Qt::Key_Return) << true;
    }
    void firstChatPillsKeepTheKeyboard()
    {
        QFETCH(const int, key);
        QFETCH(const bool, composerMeanwhile);
        Fixture f;
        const auto guide = f.guideAt(R::FirstChatStep::organization);
        const ShownScreen view(f.services);
        QVERIFY(view.root);
        QQuickWindow *window = view.window;
        // The pills are looked up again by their title each time, because a new step replaces them
        // and a pointer kept from before could be stale. Null means that no such pill is shown.
        const auto pillNamed = [&](const QString &title) -> QQuickItem * {
            for (QQuickItem *pill : itemsNamed(window, "firstChatPill"))
                if (pill->property("text").toString() == title)
                    return pill;
            return nullptr;
        };
        QTRY_VERIFY(pillNamed("Somewhat there"));
        // The focus is given with the reason Tab, as a keyboard user would have it; pressing the
        // key then acts on this pill.
        pillNamed("Somewhat there")->forceActiveFocus(Qt::TabFocusReason);
        QTest::keyClick(window, Qt::Key(key));
        QCOMPARE(guide->answers, QStringList{"Somewhat there"});
        // The composer is looked up with the pressed pill's step still showing. It matters for one
        // row, where the person moves there before the guide replies.
        QQuickItem *composer = findItem(window->contentItem(), "composerField");
        if (composerMeanwhile) {
            QVERIFY(composer);
            composer->forceActiveFocus(Qt::TabFocusReason);
        }
        // The guide answers with its next step.
        guide->currentStep = R::FirstChatStep::direction;
        emit f.services.firstChatChanged();
        // The first pill of the new step must exist before its focus is judged. In the composer
        // row this also makes sure that the pills had their chance to take the focus and did not.
        QTRY_VERIFY(pillNamed("Organize existing files"));
        if (composerMeanwhile)
            QTRY_VERIFY(composer->hasActiveFocus());
        else
            QTRY_VERIFY2(pillNamed("Organize existing files")->hasActiveFocus(),
                         window->activeFocusItem() ? window->activeFocusItem()->metaObject()->className() : "no focus");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The guide's pills under the transcript and a clean-up's folders over
    // the composer are drawn without a warning; without a guide there are none.
    void drawnFirstChatAndCleanUp()
    {
        Fixture f;
        const QString h = f.home.home();
        touch(h + "/Work/Docs/a.pdf");
        approve({h + "/Work"});
        auto guide = std::make_shared<FakeGuide>();
        guide->currentStep = R::FirstChatStep::folder;
        f.services.firstChat = guide;
        const ShownScreen view(f.services);
        QVERIFY(view.root);
        QQuickWindow *window = view.window;
        QTRY_VERIFY(textShown(window->contentItem(), "Somewhere else"));
        // The walkthrough's thread is still empty: one header, drawn once.
        QCOMPARE(itemsNamed(window, "headerNewThread").size(), 1);
        // The pills stand in the transcript's column (at most 720 wide,
        // centred), 36 in from its edge as the answers' text is.
        QQuickItem *list = findItem(window->contentItem(), "chatMessageList");
        // The column's left edge follows from its width. In a list 1000 wide the column is
        // min(960, 720) = 720 wide and starts at (1000 - 720) / 2 = 140, so the first pill would
        // stand at 176.
        const qreal column = (list->width() - std::min(list->width() - 40, 720.0)) / 2;
        const QQuickItem *pill = itemsNamed(window, "firstChatPill").first();
        QCOMPARE(pill->mapToItem(list, QPointF(0, 0)).x(), column + 36);
        shoot(window, "first chat");
        // The fake is moved on in two fields before the one signal, so the screen does not see a
        // step that is busy but still shows the old pills.
        guide->isBusy = true;
        guide->currentStep = R::FirstChatStep::inspecting;
        emit f.services.firstChatChanged();
        QTRY_VERIFY(textShown(window->contentItem(), QString::fromUtf8("Taking a quick look…")));
        QVERIFY(!textShown(window->contentItem(), "Somewhere else"));

        // The guide has to be idle before the clean-up is asked for, because the two would compete
        // for the same screen. Its line of text disappears first.
        guide->isActive = false;
        emit f.services.firstChatChanged();
        QTRY_VERIFY(!textShown(window->contentItem(), QString::fromUtf8("Taking a quick look…")));
        emit f.services.folderSortRequested({{"folderPaths", QStringList{h + "/Work/Docs"}}, {"prose", "By year"}});
        QTRY_VERIFY(textShown(window->contentItem(), "Docs"));
        QTRY_VERIFY(textShown(window->contentItem(), QString::fromUtf8("· 1 files")));
        shoot(window, "clean-up");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The set-up-project panel, the new-project sheet and the chip of a
    // created project are drawn without a warning.
    void drawnFlowAndSheet()
    {
        Fixture f;
        const ShownScreen view(f.services);
        QVERIFY(view.root);
        QQuickWindow *window = view.window;
        auto *screen = view.screen();
        screen->enterFlow("setUpProject");
        QTRY_VERIFY(textShown(window->contentItem(), QString::fromUtf8("New project…")));
        QVERIFY(findItem(window->contentItem(), "chatConversation"));
        // The empty chat's header was made with the screen and remains, so it is found but has to
        // be hidden while the flow shows its own header.
        QVERIFY(!findItem(window->contentItem(), "chatEmptyHeader")->isVisible());
        screen->setShowProjectDraftSheet(true);
        QTRY_VERIFY(textShown(window->contentItem(), "New Project"));
        shoot(window, "new project sheet");
        QVERIFY(screen->continueProjectDraft({{"name", "Taxes"}}));
        QTRY_VERIFY(textShown(window->contentItem(), "Taxes"));
        shoot(window, "set up project");
        // The flow is closed before the chip is offered, as happens in use: a send ends the flow,
        // and the project it made is offered after that.
        screen->exitFlow();
        screen->offerCreatedProject(agent::CreatedProject{QUuid::createUuid(), "Taxes"});
        QTRY_VERIFY(textShown(window->contentItem(), "View \u201C" + NameDisplay::text("Taxes") + "\u201D in Projects"));
        shoot(window, "created project chip");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The parts an empty chat does not show are made when they are asked
    // for, not with the screen, and then show; the panel and the sheet that
    // slide out again stay made once closed, hidden.
    void partsMadeWhenAsked_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("flow");
        QTest::addColumn<bool>("sessions");
        QTest::addColumn<bool>("sheet");
        QTest::addColumn<bool>("kept");
        // The last column separates two kinds of parts. The conversation and the flow panel are
        // removed when no longer needed, while the sessions panel and the sheet are hidden and
        // used again.
        QTest::newRow("conversation, for a flow") << "chatConversation" << "findFile" << false << false << false;
        QTest::newRow("flow panel") << "chatFlowPanel" << "findFile" << false << false << false;
        QTest::newRow("sessions panel") << "chatSessionsPanel" << "" << true << false << true;
        QTest::newRow("new project sheet") << "newProjectSheet" << "setUpProject" << false << true << true;
    }
    void partsMadeWhenAsked()
    {
        QFETCH(QString, part);
        QFETCH(QString, flow);
        QFETCH(bool, sessions);
        QFETCH(bool, sheet);
        QFETCH(bool, kept);
        Fixture f;
        const ShownScreen view(f.services);
        QVERIFY(view.root);
        QQuickWindow *window = view.window;
        auto *screen = view.screen();
        QTRY_VERIFY(findItem(window->contentItem(), "chatEmptyState"));
        // Looking in the whole item tree, hidden items included, is what makes this a check on
        // whether the part exists, not on whether it can be seen.
        QVERIFY(!findItem(window->contentItem(), part));

        // One lambda opens and closes whatever the row is about. The flow of the sheet's row is
        // left out, because there it is entered beforehand and must stay open when the sheet
        // closes.
        const auto ask = [&](bool on) {
            if (!flow.isEmpty() && !sheet)
                on ? screen->enterFlow(flow) : screen->exitFlow();
            if (sessions)
                screen->setShowSessionsPanel(on);
            if (sheet)
                screen->setShowProjectDraftSheet(on);
        };
        if (sheet) {
            // Made with the flow that offers it, so that it can spring in.
            screen->enterFlow(flow);
            QTRY_VERIFY(findItem(window->contentItem(), part));
            // At this point the sheet exists but is out of sight. Both are needed: it is ready to
            // be animated, and it does not cover the panel.
            QVERIFY(!findItem(window->contentItem(), part)->isVisible());
        }
        ask(true);
        QQuickItem *item = nullptr;
        QTRY_VERIFY((item = findItem(window->contentItem(), part)) && item->isVisible());
        ask(false);
        if (kept) {
            QTRY_VERIFY(!item->isVisible());
            // The same pointer after closing proves that the part was kept. Opening it again then
            // shows that the kept part is still usable.
            QCOMPARE(findItem(window->contentItem(), part), item);
            ask(true);
            QTRY_VERIFY(item->isVisible());
        } else {
            QTRY_VERIFY(!findItem(window->contentItem(), part));
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Drawn, with a surface holder standing in for the window's router: the
    // set-up-project panel offers the Project Builder, and a click opens its
    // first step on the same surface with the typed words in the idea field.
    void drawnHandOffToBuilder()
    {
        Fixture f;
        builderui::ProjectBuilderController builder(builderui::ProjectBuilderController::Services{});
        f.services.projectBuilder = &builder;
        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        // The window is written out here because this test needs a holder object that the builder
        // can share. The alias lets the test reach the screen's model, and the required property
        // is filled in when the window is created.
        component.setData(R"(
            import QtQuick
            import QtQuick.Window
            import Quimo.Chat
            Window {
                id: w
                required property ChatScreenServices services
                property alias screen: chat.screen
                property QtObject holder: QtObject { property string chatSurfaceMode: "emptyChat" }
                width: 1000; height: 700; visible: true; color: "#161618"
                ChatScreen { id: chat; anchors.fill: parent; services: w.services; surfaceHolder: w.holder }
            })",
                          QUrl(QStringLiteral("qrc:/chathandoff.qml")));
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"services", QVariant::fromValue(&f.services)}}));
        QVERIFY2(root, qPrintable(component.errorString()));
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QObject *holder = root->property("holder").value<QObject *>();
        // Builder and screen now use one holder for the surface mode. When the builder sets its
        // first step there, the screen sees the same change, with no direct call between the two.
        builder.setSurfaceHolder(holder);
        auto *screen = root->property("screen").value<ChatScreenModel *>();
        screen->enterFlow("setUpProject");
        screen->setMessageText("Wedding shoots, a folder per couple");
        QQuickItem *button = nullptr;
        QTRY_VERIFY((button = findItem(window->contentItem(), "designWithBuilder")) && button->isVisible());
        // The panel rises into place first.
        QTRY_VERIFY(button->mapToScene(QPointF(0, button->height())).y() < window->height());
        shoot(window, "set up project offers the builder");

        clickItem(window, button);
        // Holder and screen must agree on the mode. The holder's value shows what the builder
        // wrote, the screen's that it followed.
        QCOMPARE(holder->property("chatSurfaceMode").toString(), QString("projectBuilderStep1"));
        QCOMPARE(screen->surfaceMode(), QString("projectBuilderStep1"));
        QQuickItem *editor = nullptr;
        QTRY_VERIFY((editor = findItem(window->contentItem(), "ideaEditor")) && editor->isVisible());
        QCOMPARE(editor->property("text").toString(), QString("Wedding shoots, a folder per couple"));
        shoot(window, "builder opened from the chat");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A typed message goes out through the composer, the pending row shows
    // while the turn runs, and the answer arrives in the transcript.
    void sendEndToEnd()
    {
        ChatTestBed bed;
        // The answer takes a moment, as a real one does.
        bed.script({FakeReply::events({callEvent(respond({{"voice", "Found it in your Inbox."}})), completedEvent()}, false, 300)});
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        QQuickWindow *window = nullptr;
        QQmlEngine qml;
        std::unique_ptr<QObject> root(load(qml, services, &window));
        QVERIFY(root);
        auto *screen = root->property("screen").value<ChatScreenModel *>();
        QVERIFY(screen);

        // The text is set on the model and sent by its own call, so this test covers the way to
        // the service and back; typing with real keys is covered by the tests after it.
        screen->setMessageText("Where is the invoice?");
        QVERIFY(screen->canSend());
        screen->sendMessage();
        QCOMPARE(screen->messageText(), QString());
        // The bubble can be seen because the scripted reply is held back for a while. An immediate
        // answer might be over before the first look.
        QTRY_VERIFY(screen->showsPendingBubble());
        shoot(window, "mid-stream");
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 15000);
        // Two messages at the end, question and answer, show that the pending row is not left in
        // the transcript as a message.
        QCOMPARE(screen->messages()->count(), 2);
        QCOMPARE(screen->messages()->messageAt(1)->property("content").toString(), QString("Found it in your Inbox."));
        QTRY_VERIFY(textShown(window->contentItem(), "Found it in your Inbox."));
        QVERIFY(!screen->showsPendingBubble());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The transcript as the screen builds it, fed by the service: while the
    // turn runs, the pending bubble ("Quimo" alone, the tool's symbol, the
    // newest status line neutralised, all of it in the tooltip); then the
    // answer's text neutralised and its first three chips, a click on one
    // sending its prompt as the next message.
    void answerAsDrawn()
    {
        ChatTestBed bed;
        const QString statusLine = QStringLiteral("Reading \u202Egnp.exe and the rest of the folder");
        const QString voice = QStringLiteral("Your photo is photo\u202Egnp.exe.\nIt is in Work.");
        json chips = json::array();
        // Four chips are sent so that a limit of three can be seen. Each label and prompt contains
        // a direction override, which must be made visible in the drawing and left as it is in the
        // request.
        for (int i = 1; i <= 4; ++i)
            chips.push_back({{"label", toStd(QStringLiteral("Chip %1 \u202E").arg(i))}, {"prompt", toStd(QStringLiteral("Prompt %1 \u202Ekoob").arg(i))}});
        // Three rounds are scripted: the tool call with its status line, the answer with the
        // chips, and the reply to the prompt of the chip clicked at the end.
        bed.script({round({call("c1", "list_folder", status({{"path", "~/Work"}}, statusLine.toUtf8().constData()))}),
                    round({respond({{"voice", toStd(voice)}, {"chips", chips}})}), round({respond(kDone)})});
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        QQuickWindow *window = nullptr;
        QQmlEngine qml;
        std::unique_ptr<QObject> root(shown(qml, services, &window));
        QVERIFY(root);
        auto *screen = root->property("screen").value<ChatScreenModel *>();
        FakeHostedService &service = *bed.service.service;
        // Holding the stream before anything is sent stops the first reply on its way, so the
        // bubble can be looked at before a status has arrived.
        service.hold("/v2/chat/stream");

        QVERIFY(typeIntoComposer(window, "Where is my photo?"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_COMPARE(service.requestCount("/v2/chat/stream"), 1);

        // Before any status: the placeholder line, the symbol of no tool.
        QQuickItem *pending = nullptr;
        QTRY_VERIFY((pending = visibleItem(window, "pendingBubble")));
        // Parts are searched inside the bubble and not in the whole window, since finished answers
        // may use items of the same names.
        auto inPending = [&](const char *name) { return findItem(pending, QString::fromUtf8(name)); };
        QTRY_COMPARE(inPending("statusText")->property("text").toString(), NameDisplay::text("Working on it\u2026"));
        QCOMPARE(inPending("toolSymbol")->property("name").toString(), QString("ellipsis"));
        QCOMPARE(inPending("assistantName")->property("text").toString(), QString("Quimo"));

        // A status line: drawn neutralised on at most two lines, the whole of
        // it in the tooltip; the symbol is the tool's.
        service.release("/v2/chat/stream");
        // Holding again straight after the release lets the first reply through and stops the next
        // one. The status line therefore stays on screen as long as the checks need.
        service.hold("/v2/chat/stream");
        // The model keeps the line as the service sent it. The neutralising is done for drawing,
        // as the next checks on the text item show.
        QTRY_VERIFY(screen->liveThinking().contains(statusLine));
        QQuickItem *line = inPending("statusText");
        QTRY_VERIFY(line->property("text").toString().contains("\\u202E"));
        QVERIFY(!line->property("text").toString().contains(QChar(0x202E)));
        QVERIFY(line->property("lineCount").toInt() <= 2);
        QCOMPARE(inPending("statusTooltip")->property("text").toString(), NameDisplay::text(statusLine));
        QCOMPARE(inPending("toolSymbol")->property("name").toString(), transcript::toolSymbol(QString("list_folder")));
        QCOMPARE(inPending("assistantName")->property("text").toString(), QString("Quimo"));
        shoot(window, "pending bubble with a status");

        service.release("/v2/chat/stream");
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 15000);
        QVERIFY(!visibleItem(window, "pendingBubble"));
        QQuickItem *answer = nullptr;
        QTRY_VERIFY((answer = visibleItem(window, "answerText")));
        // The answer passes through a different function than names do: prose() is for running
        // text, where the line break in this answer belongs.
        QCOMPARE(answer->property("text").toString(), NameDisplay::prose(voice));
        QList<QQuickItem *> drawn;
        QTRY_COMPARE((drawn = itemsNamed(window, "suggestionChip")).size(), 3);
        QStringList labels;
        for (QQuickItem *chip : drawn)
            labels << findItem(chip, "chipLabel")->property("text").toString();
        QCOMPARE(labels, (QStringList{NameDisplay::text("Chip 1 \u202E"), NameDisplay::text("Chip 2 \u202E"),
                                      NameDisplay::text("Chip 3 \u202E")}));
        shoot(window, "answer with chips");

        click(window, drawn[1]);
        // Two requests were made for the first message, the tool round and the answer, so the
        // click on the chip makes the third.
        QTRY_COMPARE(service.requestCount("/v2/chat/stream"), 3);
        // The prompt goes to the service as written, and shows neutralised.
        const QString prompt = QStringLiteral("Prompt 2 \u202Ekoob");
        QCOMPARE(bed.chatRequests().last()["input"], json(toStd(prompt)));
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 15000);
        QCOMPARE(screen->messages()->messageAt(2)->property("content").toString(), prompt);
        QStringList userTexts;
        for (QQuickItem *text : itemsNamed(window, "userText"))
            userTexts << text->property("text").toString();
        QVERIFY2(userTexts.contains(NameDisplay::prose(prompt)), qPrintable(userTexts.join(" | ")));
        // Only the newest answer shows chips.
        QTRY_COMPARE(itemsNamed(window, "suggestionChip").size(), 0);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // At the main window's smallest size (700 x 520, the sidebar folded to
    // 52) the chips stay on one line inside the transcript: a label longer
    // than the room is cut, its tooltip holding the whole of it, and the
    // chip beside it is whole and answers a click.
    void chipsStayInsideTheTranscript_data()
    {
        QTest::addColumn<QString>("label");
        // Only a label longer than the column has to be cut. For the shorter one the outcome
        // depends on the font's width, so the column says false there and the test accepts either.
        QTest::addColumn<bool>("cut");
        const QString longLabel = QStringLiteral("A very long chip label that keeps going and going to test the cut of a chip");
        QTest::newRow("a long label") << longLabel << false;
        QTest::newRow("a label longer than the column") << longLabel + " " + longLabel << true;
    }
    void chipsStayInsideTheTranscript()
    {
        QFETCH(QString, label);
        QFETCH(bool, cut);
        ChatTestBed bed;
        json chips = json::array({json{{"label", toStd(label)}, {"prompt", "Tell me more"}},
                                  json{{"label", "Two"}, {"prompt", "The second one"}}});
        bed.script({round({respond({{"voice", "Here it is."}, {"chips", chips}})}), round({respond(kDone)})});
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        QQuickWindow *window = nullptr;
        QQmlEngine qml;
        std::unique_ptr<QObject> root(shown(qml, services, &window));
        QVERIFY(root);
        // The screen gets what is left beside the folded sidebar: 700 - 52 = 648 wide. The answer
        // is requested after the resize, so the chips are laid out at this width from the
        // beginning.
        window->resize(700 - 52, 520);
        QTRY_COMPARE(window->width(), 700 - 52);
        auto *screen = root->property("screen").value<ChatScreenModel *>();
        QVERIFY(typeIntoComposer(window, "Show me"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && screen->messages()->count() == 2, 15000);
        QList<QQuickItem *> drawn;
        QTRY_COMPARE((drawn = itemsNamed(window, "suggestionChip")).size(), 2);
        QQuickItem *bubble = visibleItem(window, "assistantBubble");
        QVERIFY(bubble);
        // Bubble and chips are compared in the coordinates of the scene, because each has its own
        // parent and their plain x values do not share an origin.
        const QRectF column = bubble->mapRectToScene(QRectF(0, 0, bubble->width(), bubble->height()));
        for (QQuickItem *chip : drawn) {
            const QRectF at = chip->mapRectToScene(QRectF(0, 0, chip->width(), chip->height()));
            QVERIFY2(at.right() <= column.right() && at.left() >= column.left(),
                     qPrintable(QString("chip %1..%2, column %3..%4").arg(at.left()).arg(at.right()).arg(column.left()).arg(column.right())));
        }
        // Whether the label was cut is read from the item itself, and the expected tooltip follows
        // from it: label and prompt on two lines when cut, the prompt alone otherwise.
        const bool truncated = findItem(drawn[0], "chipLabel")->property("truncated").toBool();
        if (cut)
            QVERIFY(truncated);
        // The tooltip holds the whole label when the chip shows only part of it.
        QCOMPARE(drawn[0]->property("help").toString(),
                 (truncated ? NameDisplay::text(label) + "\n" : QString()) + NameDisplay::text("Tell me more"));
        QVERIFY(!findItem(drawn[1], "chipLabel")->property("truncated").toBool());
        QCOMPARE(drawn[1]->property("help").toString(), NameDisplay::text("The second one"));
        shoot(window, cut ? "chips at the smallest window, cut" : "chips at the smallest window");
        // The second chip is the one clicked, because a long neighbour could have pushed it out of
        // reach. The prompt in the request shows that the click landed on it.
        click(window, drawn[1]);
        QTRY_COMPARE(bed.service.service->requestCount("/v2/chat/stream"), 2);
        QCOMPARE(bed.chatRequests().last()["input"], json("The second one"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A stored thread's title from the service, with a direction override
    // and a line break, drawn on one neutralised line in the sessions panel
    // and on the resume chip.
    void hostileTitleAsDrawn()
    {
        ChatTestBed bed;
        const QString title = QStringLiteral("Taxes \u202Efdp.exe\nand more");
        bed.script({round({respond(kDone)})});
        // Titles come from a request of their own, separate from the chat stream, so the scripted
        // title does not use up the chat reply.
        bed.service.service->script("/v2/thread/title", {FakeReply::json(200, {{"title", toStd(title)}})});
        auto engine = bed.engine();
        QVERIFY(QCoro::waitFor(engine->send(ChatTestBed::text("Where are my taxes?"))));
        // The title arrives after the message has been answered. Putting the thread away before
        // that would leave the provisional title to be drawn.
        QTRY_COMPARE(engine->currentThread()->titleState, chat::ThreadTitleState::generated);
        // The title is taken from the engine instead of from the script, so the test holds even if
        // the engine changes it before storing. What is checked is that the drawing neutralises
        // whatever is stored.
        const QString stored = engine->currentThread()->title;
        // The thread has to be closed before the screen is made: the resume chip offers an earlier
        // thread and the panel lists it as stored.
        QVERIFY(engine->startNewThread());
        ChatScreenServices services;
        services.engine = engine.get();
        // The stored thread was saved moments ago by the real clock, so the screen needs the same
        // clock to call it "just now".
        services.clock = [] { return QDateTime::currentDateTimeUtc(); };
        QQuickWindow *window = nullptr;
        QQmlEngine qml;
        std::unique_ptr<QObject> root(shown(qml, services, &window));
        QVERIFY(root);

        QQuickItem *chip = nullptr;
        QTRY_VERIFY((chip = visibleItem(window, "resumeChip")));
        QString chipText;
        // The chip consists of several text items, so the one holding the title is searched for.
        // Its whole text is compared afterwards, including the separator and the age.
        for (QQuickItem *text : chip->findChildren<QQuickItem *>())
            if (text->property("text").toString().contains(NameDisplay::text(stored)))
                chipText = text->property("text").toString();
        QCOMPARE(chipText, NameDisplay::text(stored) + QStringLiteral(" \u00B7 just now"));

        click(window, visibleItem(window, "sessionsButton"));
        QQuickItem *row = nullptr;
        QTRY_VERIFY((row = visibleItem(window, "sessionTitle")));
        QCOMPARE(row->property("text").toString(), NameDisplay::text(stored));
        // One line is required in two ways: the item draws a single line, and its text contains no
        // break that could start another.
        QCOMPARE(row->property("lineCount").toInt(), 1);
        QVERIFY(!row->property("text").toString().contains(QChar(0x202E)));
        QVERIFY(!row->property("text").toString().contains(u'\n'));
        shoot(window, "hostile title in the sessions panel");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Outside texts of the chat as drawn: the person's name in the empty
    // chat's greeting and an attached file's name in the composer through
    // the name display, and a folder the answer made in the home read from
    // the home down, as the moves' destinations read, rather than as the
    // absolute path the turn recorded.
    void outsideTextsAsDrawn()
    {
        ChatTestBed bed;
        // The turn has two rounds: a tool call that really makes the folder on disk, and an answer
        // that names it as created.
        bed.script({round({call("c1", "make_folder", {{"parent", "~/Work"}, {"name", "2024"}, {"status", "Making 2024"}})}),
                    round({respond({{"voice", "Made it."}, {"created", {{{"path", "~/Work/2024"}, {"type", "folder"}}}}})})});
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        const QString name = QStringLiteral("Ada\u202Eecalevol\nKing Lovelace");
        services.userName = [name] { return name; };
        QQuickWindow *window = nullptr;
        QQmlEngine qml;
        // The sent file's chip draws its type icon, as in the application.
        installAnswerViews(qml);
        std::unique_ptr<QObject> root(shown(qml, services, &window));
        QVERIFY(root);
        auto *screen = root->property("screen").value<ChatScreenModel *>();

        QQuickItem *greeting = nullptr;
        QTRY_VERIFY((greeting = visibleItem(window, "chatGreeting")));
        const QString drawnGreeting = greeting->property("text").toString();
        // The name up to its first space is greeted, and the line break is no space, so "King" is
        // still part of the word and the break must be made harmless by the name display.
        QCOMPARE(drawnGreeting, QStringLiteral("Hello, ") + NameDisplay::text("Ada\u202Eecalevol\nKing") + u'.');
        QVERIFY(!drawnGreeting.contains(QChar(0x202E)));
        QVERIFY(!drawnGreeting.contains(u'\n'));
        shoot(window, "hostile name in the greeting");

        const QString attached = QStringLiteral("report\u202Etxt.pdf");
        touch(bed.H("Work/" + attached), "x");
        screen->attachPaths({bed.H("Work/" + attached)});
        QQuickItem *chip = nullptr;
        QTRY_VERIFY((chip = visibleItem(window, "attachedName")));
        // The name of an attached file is not the application's own text either. Drawn as it is,
        // the override would turn its ending around and show another type of file.
        QCOMPARE(chip->property("text").toString(), NameDisplay::text(attached));

        QVERIFY(typeIntoComposer(window, "Make a folder for 2024 in Work"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && engine->messages().size() == 2, 15000);
        // The folder's presence on disk is checked first, so that the drawn row is known to stand
        // for something the turn really did.
        QVERIFY(QFileInfo(bed.H("Work/2024")).isDir());
        QQuickItem *created = nullptr;
        QTRY_VERIFY((created = visibleItem(window, "createdNode")));
        QCOMPARE(findItem(created, "fileName")->property("name").toString(), QString("2024"));
        // The line starts below the home: "Work/2024", not the absolute path that the turn
        // recorded and not the tilde form used in the answer.
        QCOMPARE(findItem(created, "pathLine")->property("text").toString(), NameDisplay::text("Work/2024"));
        shoot(window, "created folder in the timeline");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // What the chips show is what is sent. An attachment that is no longer
    // what it was when attached (the file swapped for a link, to a file
    // outside the approved folders or to another inside them; a folder on
    // its way swapped for a link; the file gone; its folder no longer
    // approved) is not left out of the message without a word: a click on
    // Send sends nothing, takes that chip off, keeps the typed text, and says
    // which file and why until the next message goes. The next click then
    // sends the message without it. An attachment that is still what it
    // was, a link attached on purpose included, goes with the message.
    void attachmentChangedBeforeSendIsNotSent_data()
    {
        // The expected clause is the last column, and an empty one means that the message goes
        // out. This lets refused and accepted attachments share one test body up to the click on
        // Send.
        QTest::addColumn<QString>("attached"); // under ~/Work
        QTest::addColumn<QString>("how");      // picked (the attach gate), handed (the ask entry's hand-off)
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("why");      // the clause after the name; "" when it is sent
        const QString link = QStringLiteral("was replaced by a link since it was attached");
        QTest::newRow("picked, swapped for a link outside") << "Work/report.pdf" << "picked" << "link outside" << link;
        QTest::newRow("handed over, swapped for a link outside") << "Work/report.pdf" << "handed" << "link outside" << link;
        // The new target is itself approved, and the send is refused all the same. What counts is
        // that the attachment is no longer the file the person chose, not whether the target might
        // be read.
        QTest::newRow("swapped for a link to another approved file") << "Work/report.pdf" << "picked" << "link inside" << link;
        QTest::newRow("its folder swapped for a link") << "Work/Sub/report.pdf" << "handed" << "folder link"
                                                       << "now leads somewhere else than when it was attached";
        QTest::newRow("removed") << "Work/report.pdf" << "picked" << "removed" << "is no longer there";
        QTest::newRow("its folder no longer approved") << "Work/report.pdf" << "handed" << "unapproved"
                                                       << "is outside the folders you approved for Quimo";
        QTest::newRow("unchanged") << "Work/report.pdf" << "handed" << "none" << "";
        QTest::newRow("a link attached as one, unchanged") << "Work/to-plan.pdf" << "picked" << "none" << "";
    }
    void attachmentChangedBeforeSendIsNotSent()
    {
        QFETCH(QString, attached);
        QFETCH(QString, how);
        QFETCH(QString, change);
        QFETCH(QString, why);
        ChatTestBed bed;
        bed.script({round({respond(kDone)}), round({respond(kDone)})});
        touch(bed.H(attached), "the report");
        touch(bed.H("Work/plan.pdf"), "the plan");
        touch(bed.H("Private/lease.pdf"), "the lease");
        touch(bed.H("Private/Sub/report.pdf"), "another report");
        QFile::link(bed.H("Work/plan.pdf"), bed.H("Work/to-plan.pdf"));
        auto engine = bed.engine();
        ChatScreenServices services;
        services.engine = engine.get();
        // Timed warnings run out after 20 ms here, so the test can wait past that time and show
        // that this refusal is not one of them.
        services.attachWarningMs = 20;
        auto requests = std::make_shared<FakeRequests>();
        services.requests = requests;
        QQuickWindow *window = nullptr;
        QQmlEngine qml;
        installAnswerViews(qml); // the sent file's chip draws its type icon
        std::unique_ptr<QObject> root(shown(qml, services, &window));
        QVERIFY(root);
        auto *screen = root->property("screen").value<ChatScreenModel *>();
        const QString path = bed.H(attached);
        // The two ways in differ: a handed-over file is taken from the waiting request as the
        // screen shows, while a picked one passes the attach gate. Both have to be checked again
        // at the send.
        if (how == QLatin1String("handed")) {
            ChatRequest request;
            request.filename = QFileInfo(path).fileName();
            request.attachmentURLs = QList<QUrl>{QUrl::fromLocalFile(path)};
            requests->request = request;
            screen->appeared();
        } else {
            screen->attachFiles({QUrl::fromLocalFile(path)}); // what the picker hands over
        }
        QTRY_VERIFY(visibleItem(window, "attachedName"));
        QVERIFY(typeIntoComposer(window, "What is this"));

        // The change is made after the chip is drawn and the text typed, directly before the
        // click, so nothing but the check at the send can notice it.
        if (change == QLatin1String("link outside") || change == QLatin1String("link inside")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(bed.H(change == QLatin1String("link outside") ? "Private/lease.pdf" : "Work/plan.pdf"), path));
        } else if (change == QLatin1String("folder link")) {
            QVERIFY(QDir(bed.H("Work/Sub")).removeRecursively());
            QVERIFY(QFile::link(bed.H("Private/Sub"), bed.H("Work/Sub")));
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(path));
        } else if (change == QLatin1String("unapproved")) {
            // Storing another list of approved folders takes the place of the old one, so Work is
            // no longer among them although the file itself has not changed.
            approve({"~/Inbox"});
        }
        click(window, visibleItem(window, "sendButton"));

        // The path is searched for in the whole request body, wherever it may stand. An index past
        // the requests made so far gives false instead of reading beyond the list.
        const auto sentAttachment = [&](int index) {
            const auto bodies = bed.chatRequests();
            return index < int(bodies.size()) && QString::fromStdString(bodies[index].dump()).contains(path);
        };
        if (why.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && engine->messages().size() == 2, 15000);
            QVERIFY(sentAttachment(0));
            QVERIFY(screen->attachWarning().isEmpty());
            QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
            // The rows that are sent end here, after the checks on the request, the warning and
            // the drawing. What follows is about refusals.
            return;
        }
        const QString said = QStringLiteral("Nothing was sent: \u201C") + NameDisplay::text(QFileInfo(path).fileName())
            + QStringLiteral("\u201D ") + why + QStringLiteral(". It is off the message now; check the message and send it again.");
        QQuickItem *warning = nullptr;
        QTRY_VERIFY((warning = visibleItem(window, "attachWarning")));
        QCOMPARE(warning->property("text").toString(), said);
        // The sentence tells the person what to do next, so it has to be readable in full and may
        // not be shortened by the layout.
        QVERIFY(!warning->property("truncated").toBool());
        QVERIFY(!visibleItem(window, "attachedName"));
        QCOMPARE(screen->messageText(), QStringLiteral("What is this"));
        QVERIFY(engine->messages().isEmpty());
        // Neither the transcript nor the service may have received anything. Checking both rules
        // out a message that was stored first and refused afterwards.
        QVERIFY(bed.chatRequests().isEmpty());
        shoot(window, (QStringLiteral("send refused ") + QString::fromUtf8(QTest::currentDataTag())).toUtf8().constData());
        // Until the person acts on it, not for a timed warning's while:
        // a timer started after the refusal ends after any it started.
        QTimer after;
        after.setSingleShot(true);
        QSignalSpy ended(&after, &QTimer::timeout);
        // The timer is started after the refusal and set 10 ms longer than a timed warning lasts,
        // so a warning that clears itself would be gone when it fires.
        after.start(services.attachWarningMs + 10);
        QVERIFY(ended.wait());
        QCOMPARE(screen->attachWarning(), said);

        click(window, visibleItem(window, "sendButton"));
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading() && engine->messages().size() == 2, 15000);
        // Exactly one request exists after the second click, the one without the file. The first
        // click therefore left nothing waiting to go out later.
        QCOMPARE(bed.chatRequests().size(), 1);
        QVERIFY(!sentAttachment(0));
        QVERIFY(engine->messages().first().attachedFiles.isEmpty());
        QTRY_VERIFY(!visibleItem(window, "attachWarning"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

private:
    // Creates the harness window over the given services and hands the root to the caller, who
    // owns it. The component is needed just for the creation, so it may end with this function,
    // while engine and services have to outlive the root.
    static QObject *load(QQmlEngine &engine, ChatScreenServices &services, QQuickWindow **window)
    {
        // The design system is installed before the QML is compiled, because the screen's files
        // refer to it as they are loaded.
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        *window = nullptr;
        component.setData(kChatHarness, QUrl(QStringLiteral("qrc:/chatscreen.qml")));
        // A component with errors cannot create anything. Its errors are written as a warning, so
        // the reason can be read next to the null check that fails in the test.
        if (!component.isReady()) {
            qWarning() << component.errors();
            return nullptr;
        }
        // The services are passed as an initial property, so they are present before the first
        // bindings are evaluated. Setting them afterwards would let the screen start without any.
        QObject *root = component.createWithInitialProperties({{"services", QVariant::fromValue(&services)}});
        *window = qobject_cast<QQuickWindow *>(root);
        return root;
    }

    // The harness loaded and its window on screen; null when either fails.
    static QObject *shown(QQmlEngine &engine, ChatScreenServices &services, QQuickWindow **window)
    {
        // A null root has to be ruled out before the window is waited for. When the window does
        // not appear in time, the root is deleted here, as the caller gets null and could not do
        // it.
        QObject *root = load(engine, services, window);
        if (root && !QTest::qWaitForWindowExposed(*window)) {
            delete root;
            return nullptr;
        }
        return root;
    }

    // The harness on screen for one test; the engine outlives the root it made.
    struct ShownScreen {
        explicit ShownScreen(ChatScreenServices &services)
            : root(shown(engine, services, &window))
        {
        }
        // The order of these three members is needed. The root's initialiser uses the engine and
        // fills in the window pointer, so both come before it; a window declared after the root
        // would be set back to null. In reverse, the root is destroyed before its engine.
        QQmlEngine engine;
        QQuickWindow *window = nullptr;
        std::unique_ptr<QObject> root;
        ChatScreenModel *screen() const { return root->property("screen").value<ChatScreenModel *>(); }
    };

    // Items made by views are not QObject children: the item tree is walked.
    static QQuickItem *findItem(QQuickItem *item, const QString &name)
    {
        // The walk goes depth first and returns the first match, hidden items included. That is
        // why the tests use it to show that a part has not been made, and visibleItem() where it
        // has to be seen.
        if (item->objectName() == name)
            return item;
        for (QQuickItem *child : item->childItems())
            if (QQuickItem *found = findItem(child, name))
                return found;
        return nullptr;
    }

    // Whether the list has made the row just above the topmost one it shows.
    static bool rowMadeAboveView(QQuickItem *list)
    {
        // Stays -1 if the list answers nothing, which leads to false below in the same way as a
        // list that stands at its first row and has nothing above it.
        int top = -1;
        // The point asked about is in the middle of the list's width and one pixel below the top
        // edge of the view, given in content coordinates, so it falls into the topmost visible row
        // and not on its border.
        QMetaObject::invokeMethod(list, "indexAt", Q_RETURN_ARG(int, top), Q_ARG(qreal, list->width() / 2),
                                  Q_ARG(qreal, list->property("contentY").toReal() + 1));
        QQuickItem *above = nullptr;
        // itemAtIndex gives null for a row that has not been made. Asking for it does not create
        // it, so the test can look without changing what it measures.
        if (top > 0)
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, above), Q_ARG(int, top - 1));
        return above;
    }

    static QQuickItem *visibleItem(QQuickWindow *window, const QString &name)
    {
        // Takes the first match where several items share a name, such as the remove buttons of
        // chips. Null for no match lets tests both wait for an item and assert that it is absent.
        const auto found = itemsNamed(window, name);
        return found.isEmpty() ? nullptr : found.first();
    }

    // Typed key by key into the focused item (Qt Test types whole strings
    // only into widgets).
    static void typeText(QQuickWindow *window, const char *text)
    {
        // Goes through the text one char at a time, so it is meant for plain ASCII; a character of
        // several bytes would be sent as several keys. Names with other characters are set on the
        // model or the services instead.
        for (const char *c = text; *c; ++c)
            QTest::keyClick(window, *c);
    }

    // A short name for the shared helper, so that the tests read as a list of steps.
    static void click(QQuickWindow *window, QQuickItem *item) { clickItem(window, item); }

    // A click into the composer's field, then `text` typed into it; false
    // when the field is not shown or never takes the focus.
    static bool typeIntoComposer(QQuickWindow *window, const char *text)
    {
        // Returns a bool instead of using QVERIFY inside, because a macro would leave just this
        // helper; the caller wraps the call in QVERIFY and so ends the test itself.
        QQuickItem *field = visibleItem(window, "composerField");
        if (!field)
            return false;
        click(window, field);
        // The focus may follow the click after a moment. Typing before that would send the first
        // letters to whatever had the focus earlier.
        if (!QTest::qWaitFor([field] { return field->hasActiveFocus(); }))
            return false;
        typeText(window, text);
        return true;
    }

    // Looks for an item whose whole text equals the given one, not for a part of it, so "Add…"
    // does not match a longer label. The item has to be visible, which in Qt Quick also requires
    // its parents to be.
    static bool textShown(QQuickItem *item, const QString &text)
    {
        // A name is shown through the name display; other texts as they are.
        if (const QString shown = item->property("text").toString();
            item->isVisible() && (shown == text || shown == NameDisplay::text(text)))
            return true;
        // Children are searched even when the item itself does not match, since most texts sit
        // deep inside rows and buttons. The first hit ends the search.
        for (QQuickItem *child : item->childItems())
            if (textShown(child, text))
                return true;
        return false;
    }

    // Turns the plain name into a QString for the shared helper. It checks nothing and serves to
    // keep pictures of the states that the tests pass through.
    static void shoot(QQuickWindow *window, const char *name) { saveScreenshot(window, QString::fromUtf8(name)); }
};

// Provides main() with a GUI application around the test object. The class with Q_OBJECT is
// defined in a .cpp file, so its generated meta-object code has to be included below, after the
// class.
QTEST_MAIN(ChatScreenTest)
#include "tst_chatscreen.moc"
