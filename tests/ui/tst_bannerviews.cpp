// The banner on screen: the card's texts, pills and callbacks for every
// state, the panel's position rules over fake screen layouts, the waiting-
// files tray and its drag payload, and every state drawn offscreen in the
// real panel with any QML warning failing the test.

#include "../files/FilesFixture.h"
#include "support/QuickItems.h"
#include "support/TempHome.h"

#include "arrival/DragCopyCoordinator.h"
#include "arrival/NotificationEngine.h"
#include "arrival/StructuredAnswer.h"
#include "core/AppPaths.h"
#include "core/Json.h"
#include "core/UserDefaults.h"
#include "service/ProxyError.h"
#include "files/DragCopyCache.h"
#include "ui/answer/AnswerFiles.h"
#include "ui/design/NameDisplay.h"
#include "ui/answer/ReferencedFiles.h"
#include "ui/banner/BannerGallery.h"
#include "ui/banner/BannerModel.h"
#include "ui/banner/BannerPlacement.h"
#include "ui/design/DesignColor.h"
#include "ui/design/FileChipTable.h"
#include "ui/design/DesignTokens.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/banner/QueueDrag.h"
#include "ui/banner/QuickLook.h"
#include "ui/banner/QueueTrayModel.h"
#include "ui/content/PreparationStatusModel.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/dragcopy/DragCopyFooterModel.h"

#include <QScopeGuard>
#include <QScreen>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QVariantAnimation>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <sys/stat.h>

// Drives the banner at three depths: BannerText and BannerPlacement functions fed plain values,
// BannerModel and QueueTrayModel read without a window, and a NotificationWindow whose QML items
// are found by object name. Tests build a BannerUpdate from a state and callbacks, push it with
// setUpdate or updateBanner, then read texts, pill labels, geometry or the calls a Recorder
// gathered. The cases share one temporary home, the standard UserDefaults and the g_warnings list,
// so several reset a default they wrote. Tests that send mouse events to the panel first wait for
// it to be exposed, since coordinates mean little before that.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_AnswerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_BannerPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ContentPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DragCopyPlugin)

using namespace quimo;
using namespace quimo::test;
namespace S = quimo::BannerState;

// Lets a test table carry a state: addColumn, the row's stream operator and QFETCH pass it through
// the meta-type system. The streamed type must equal the column's type, which is why each row
// wraps its alternative as NotificationState(S::done{...}) instead of streaming the alternative
// itself.
Q_DECLARE_METATYPE(quimo::NotificationState)

namespace {

// The visible items of that name (an item is shown only when it and every
// ancestor are visible).
QList<QQuickItem *> shown(QQuickItem *root, const QString &name)
{
    // Matches come back in the order collect appended them, which need not be the order on screen.
    // The tests on answer parts, tray pushes and footer rows therefore sort by y before they
    // compare.
    QList<QQuickItem *> all;
    collect(root, name, all);
    QList<QQuickItem *> out;
    for (QQuickItem *item : all) {
        bool drawn = item->isVisible();
        // isVisible already accounts for hidden ancestors, but opacity does not reach it: an item
        // inside a fully transparent parent still reports itself visible. The walk starts at the
        // item and goes up through every parent, and stops at the first opacity of 0. A dimmed
        // item, at 0.55 for example, still counts as shown.
        for (QQuickItem *up = item; drawn && up; up = up->parentItem())
            drawn = up->opacity() > 0;
        if (drawn)
            out.append(item);
    }
    return out;
}

// Reads the text property by name, so it works for any QML item that has one, whatever its C++
// type. An item without the property gives an empty string, which keeps the result as long as the
// input and lets a comparison notice the odd entry.
QStringList texts(const QList<QQuickItem *> &items)
{
    QStringList out;
    for (QQuickItem *item : items)
        out << item->property("text").toString();
    return out;
}

// The models hand pills to QML as maps. Keeping the labels in order lets a test compare a whole
// row of pills with one string list, which checks what is present, what is absent and the sequence
// in one step.
QStringList labels(const QVariantList &pills)
{
    QStringList out;
    for (const QVariant &pill : pills)
        out << pill.toMap().value(QStringLiteral("label")).toString();
    return out;
}

// Every callback a state can be given, each recording its key when called.
struct Recorder {
    // Holds the keys in the order the callbacks ran, so a comparison checks the sequence and the
    // number of calls as well as their names. The callbacks write here through the recorder's this
    // pointer, so the recorder must still exist whenever one of them is called.
    QStringList calls;
    BannerCallbacks all()
    {
        BannerCallbacks c;
        // Makes a callback that appends its key. The pointer to the key is captured, not its text,
        // so the argument must be a string literal, which lives as long as the program. The keys
        // are spelled like those the pills carry; pills() depends on this when it triggers a pill
        // by key and expects the same word back.
        auto note = [this](const char *key) { return [this, key] { calls << QString::fromLatin1(key); }; };
        c.onSkip = note("skip");
        c.onUndo = note("undo");
        c.onInterrupt = note("interrupt");
        c.onRetry = note("retry");
        c.onFileManager = note("fileManager");
        c.onChat = note("chat");
        c.onContinueInChat = note("continueInChat");
        c.onOpen = note("open");
        c.onType = note("type");
        c.onAskAgain = note("askAgain");
        c.onFinishCapture = note("finishCapture");
        c.onArrivalSpeak = note("arrivalSpeak");
        c.onArrivalType = note("arrivalType");
        c.onArrivalAuto = note("arrivalAuto");
        c.onUngroup = note("ungroup");
        c.onWaitInteraction = note("waitInteraction");
        c.onHotkeyUndo = note("hotkeyUndo");
        c.onStash = note("stash");
        c.onDismiss = note("dismiss");
        c.onBackToVoice = note("backToVoice");
        c.onBatchSerial = note("batchSerial");
        c.onBatchAll = note("batchAll");
        c.onSerialNext = note("serialNext");
        // This callback and the next receive an argument, so they record it behind a prefix. Typed
        // text "to  taxes" appears as "send:to  taxes", which lets a test see the exact text
        // handed over, inner spaces included.
        c.onTypeSend = [this](const QString &text) { calls << QStringLiteral("send:") + text; };
        c.onChipTap = [this](const QString &prompt) { calls << QStringLiteral("chip:") + prompt; };
        return c;
    }
};

// Sets the state and the callbacks and leaves the rest of the update at its defaults; tests that
// need type mode, a tool name or drag copies set them on the result. Called without callbacks it
// gives a card whose optional actions are all unset, which is how tests check that a control
// disappears with its callback.
BannerUpdate updateFor(NotificationState state, BannerCallbacks callbacks = {})
{
    BannerUpdate u;
    u.state = std::move(state);
    u.callbacks = std::move(callbacks);
    return u;
}

// A hotkey answer state whose structured answer is this JSON.
NotificationState answerState(const char *response, const QString &voice = QStringLiteral("Here it is"))
{
    // A fixture that cannot be decoded ends the whole run through qFatal, since a test that went
    // on without its answer would pass or fail for the wrong reason. Fixtures are raw string
    // literals, so an escape such as \n inside them is turned into a character by the JSON parser
    // and not by the compiler.
    auto decoded = QuimoResponse::fromJson(json::parse(response));
    if (!decoded)
        qFatal("unreadable fixture answer");
    // Each call allocates a new StructuredAnswer, even for the same JSON. undoneRowSurvivesARedraw
    // relies on that: pushing the one state twice is a redraw of the same answer, while calling
    // this function again gives a new answer with equal content.
    return S::hotkeyResponse{"q", voice, std::make_shared<const StructuredAnswer>(StructuredAnswer{*decoded})};
}

// Every call draws a fresh id, so two rows with the same name are two different files to the tray.
// A test that pushes the same file twice must reuse the row or copy its id. The extension is what
// follows the last dot; sourceURL stays unset, so tests about dragging or previewing a file add it
// themselves.
ArrivalQueueRow queueRow(const QString &name, std::optional<QUuid> group = std::nullopt, bool downloading = false)
{
    ArrivalQueueRow row;
    row.id = QUuid::createUuid();
    row.filename = name;
    row.fileExtension = name.section(QLatin1Char('.'), -1);
    row.groupID = group;
    row.isDownloading = downloading;
    return row;
}

// Holds a row's undo until the test lets it finish, as a slow move back does.
class UndoGate : public QObject
{
    Q_OBJECT
public:
    // Counts the undo requests that reached the callback. The test waits for it to become 1 before
    // it redraws or finishes, so that the undo is known to be pending at that moment.
    int started = 0;
signals:
    // Resumes the coroutine that waits in onUndoReferencedFile, and its argument becomes that
    // coroutine's result. A signal is not kept for later listeners, so it must be emitted after
    // the wait has begun; emitted earlier, it would be lost and the undo would stay pending.
    void finish(bool undone);
};

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a _data twin once
// for each row of its table. The home is made once for all of them, so a file or folder written by
// one test is still there for the next; the tests that stage copies name a cache folder of their
// own.
class TestBannerViews : public QObject
{
    Q_OBJECT

    std::unique_ptr<test::TempHome> home;

private slots:
    void initTestCase()
    {
        home = std::make_unique<test::TempHome>();
        // qInstallMessageHandler returns the handler it replaces. It is kept so that
        // cleanupTestCase can put it back once the last test has run, and messages after that go
        // where they went before.
        g_previous = qInstallMessageHandler(recordWarnings);
    }
    // Qt Test calls this before every test function and before each data row, so a QML warning
    // counts against the case that caused it and not against the ones after it.
    void init() { g_warnings.clear(); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    // Typing moves into the type row by itself unless the user switched that off.
    void autoFocusTextBarSetting_data()
    {
        // An invalid QVariant in this column means that the key is not stored at all, which is
        // different from a stored false. The table needs both, because the two lead to opposite
        // answers: an absent key means on.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("expected");
        QTest::newRow("unset: on") << QVariant() << true;
        QTest::newRow("on") << QVariant(true) << true;
        QTest::newRow("off") << QVariant(false) << false;
    }
    void autoFocusTextBarSetting()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, expected);
        UserDefaults &defaults = UserDefaults::standard();
        // The absent case removes the key instead of skipping the write, so the outcome does not
        // depend on what was stored before this row ran.
        if (stored.isValid())
            defaults.setValue(BannerModel::kAutoFocusTextBarKey, stored);
        else
            defaults.remove(BannerModel::kAutoFocusTextBarKey);
        // The model is made once the setting is in place, so the test covers the value a new model
        // reports, not a change made while a model is alive.
        BannerModel model;
        QCOMPARE(model.autoFocusTextBar(), expected);
        // Leaves the setting absent for the tests after this one, which build many models and
        // windows on the same defaults.
        defaults.remove(BannerModel::kAutoFocusTextBarKey);
    }

    void identity_data()
    {
        // The ids show which fields tell one state from another. A group is named by its count and
        // first file, so a.pdf and b.pdf give group-awaiting-2-a.pdf, and the empty group must end
        // after its dash without reading a first name. A processing state leaves its status out,
        // so it keeps its id while the status line changes.
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<QString>("id");
        QTest::newRow("error uses the message") << NotificationState(S::error{"a.pdf", "pdf", "Disk full"}) << "error-Disk full";
        QTest::newRow("hotkey listening") << NotificationState(S::hotkeyListening{}) << "hotkey-listening";
        QTest::newRow("empty group") << NotificationState(S::groupAwaitingChoice{{}}) << "group-awaiting-0-";
        QTest::newRow("group") << NotificationState(S::groupAwaitingChoice{{"a.pdf", "b.pdf"}}) << "group-awaiting-2-a.pdf";
        QTest::newRow("batch prompt") << NotificationState(S::batchPrompt{{"scan.png", "b", "c"}}) << "batch-prompt-3-scan.png";
        QTest::newRow("batch listening ignores names")
            << NotificationState(S::batchListening{{"a", "b", "c", "d", "e"}}) << "batch-listening-5";
        QTest::newRow("processing ignores status")
            << NotificationState(S::processing{"r.pdf", "pdf", QStringLiteral("Reading")}) << "processing-r.pdf";
        QTest::newRow("listening") << NotificationState(S::listening{"report.pdf", "pdf", true}) << "listening-report.pdf";
        QTest::newRow("awaiting") << NotificationState(S::awaitingChoice{"report.pdf", "pdf", false}) << "awaiting-report.pdf";
        QTest::newRow("hotkey processing") << NotificationState(S::hotkeyProcessing{"where?", {}}) << "hotkey-processing-where?";
        QTest::newRow("hotkey response") << NotificationState(S::hotkeyResponse{"where?", "", nullptr}) << "hotkey-response-where?";
        QTest::newRow("batch done") << NotificationState(S::batchDone{12, ""}) << "batch-done-12";
        QTest::newRow("drop rejected") << NotificationState(S::dropRejected{"No folders"}) << "drop-rejected-No folders";
    }
    void identity()
    {
        QFETCH(NotificationState, state);
        QFETCH(QString, id);
        QCOMPARE(BannerText::stateId(state), id);
    }

    void shortenPath_data()
    {
        // The path is split at its slashes, empty pieces are dropped, and with more than three
        // pieces the last three remain. /Users/ana/Desktop has exactly three and comes back
        // untouched, leading slash included. A tilde is a piece like any other, so
        // ~/Documents/Finance/Taxes has four and loses it; a//b///c/d/ has four as well and gives
        // b/c/d.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("shortened");
        QTest::newRow("five pieces") << "/Users/ana/Documents/Finance/2024" << "Documents/Finance/2024";
        QTest::newRow("three pieces unchanged") << "/Users/ana/Desktop" << "/Users/ana/Desktop";
        QTest::newRow("tilde counts") << "~/Documents/Finance/Taxes" << "Documents/Finance/Taxes";
        QTest::newRow("doubled slashes") << "a//b///c/d/" << "b/c/d";
        QTest::newRow("empty") << "" << "";
    }
    void shortenPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, shortened);
        QCOMPARE(BannerText::shortenPath(path), shortened);
    }

    void nameList_data()
    {
        // Up to three names are written out and the rest become a count: five names give three and
        // "+ 2 more". An empty list must give an empty line, without a stray separator or count.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("line");
        QTest::newRow("none") << QStringList{} << "";
        // Each name isolated, so that one cannot reorder the list around it.
        QTest::newRow("three, no suffix") << QStringList{"a", "b", "c"} << "\u2068a\u2069, \u2068b\u2069, \u2068c\u2069";
        QTest::newRow("four") << QStringList{"a", "b", "c", "d"} << "\u2068a\u2069, \u2068b\u2069, \u2068c\u2069, + 1 more";
        QTest::newRow("five") << QStringList{"a", "b", "c", "d", "e"} << "\u2068a\u2069, \u2068b\u2069, \u2068c\u2069, + 2 more";
        // Characters that would act on the line are replaced by visible ones: the right-to-left
        // override becomes its escape, written with a backslash, and the line break becomes the
        // symbol U+23CE. Drawn raw, the first would show the name's end reversed and the second
        // would break the list over an extra line.
        QTest::newRow("direction control and line break")
            << QStringList{QStringLiteral("invoice\u202Efdp.exe"), QStringLiteral("two\nlines.txt")}
            << "\u2068invoice\\u202Efdp.exe\u2069, \u2068two\u23CElines.txt\u2069";
    }
    void nameList()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, line);
        QCOMPARE(BannerText::nameList(names), line);
    }

    // What each state's content reads: its title, second line, status, quote and count.
    void stateTexts_data()
    {
        // Expected file names go through NameDisplay::text and lists through BannerText::nameList,
        // so these rows check which text lands in which place, not how a name is escaped.
        // nameList_data spells that part out in literal characters.
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("voice");
        QTest::addColumn<QString>("count");
        QTest::newRow("processing default") << NotificationState(S::processing{"a.pdf", "pdf", {}}) << NameDisplay::text("a.pdf") << ""
                                            << "Sorting..." << "" << "";
        // The default status of a batch ends in the single ellipsis character, while those of one
        // file and of a question end in three full stops. The comparison is exact, so the two
        // forms cannot be exchanged without changing these rows.
        QTest::newRow("batch processing default")
            << NotificationState(S::batchProcessing{4, {}}) << "Routing 4 files\u2026" << "" << "Sorting\u2026" << "" << "";
        QTest::newRow("hotkey processing default")
            << NotificationState(S::hotkeyProcessing{"taxes", {}}) << "\"taxes\"" << "" << "Thinking..." << "" << "";
        QTest::newRow("status given") << NotificationState(S::processing{"a.pdf", "pdf", QStringLiteral("Reading")})
                                      << NameDisplay::text("a.pdf") << "" << "Reading" << "" << "";
        // A batch that finished without spoken words falls back to "Sorted." and shows it without
        // quotes; words that were given are set in curly quotes, as the next row shows. The count
        // takes the singular for one file and the plural for zero.
        QTest::newRow("batch done singular, no voice")
            << NotificationState(S::batchDone{1, ""}) << "" << "" << "" << "Sorted." << "1 file moved";
        QTest::newRow("batch done zero") << NotificationState(S::batchDone{0, "Done"}) << "" << "" << ""
                                         << "\u201CDone\u201D" << "0 files moved";
        QTest::newRow("done without voice") << NotificationState(S::done{"a.pdf", "pdf", "/x", ""}) << NameDisplay::text("a.pdf") << ""
                                            << "" << "" << "";
        // The hotkey answer has no such fallback: with empty words it still shows its pair of
        // curly quotes, where a finished sort of one file shows nothing.
        QTest::newRow("hotkey response keeps empty quotes")
            << NotificationState(S::hotkeyResponse{"q", "", nullptr}) << "" << "" << "" << "\u201C\u201D" << "";
        QTest::newRow("batch prompt plural for one")
            << NotificationState(S::batchPrompt{{"a.png"}}) << "1 files arrived." << NameDisplay::text("a.png") << "" << "" << "";
        QTest::newRow("batch listening") << NotificationState(S::batchListening{{"a", "b", "c", "d"}})
                                         << "Sorting 4 files" << BannerText::nameList({"a", "b", "c", "d"}) << "" << "" << "";
        QTest::newRow("group") << NotificationState(S::groupAwaitingChoice{{"a", "b"}}) << "2 files arrived together."
                               << BannerText::nameList({"a", "b"}) << "" << "" << "";
        QTest::newRow("error shows message") << NotificationState(S::error{"a.pdf", "pdf", "No space"}) << NameDisplay::text("a.pdf")
                                             << "No space" << "" << "" << "";
        // The service's words are shown, never obeyed.
        const QString hostile = QStringLiteral("Moved bill\u202Etxt.exe.\u2028Done");
        QTest::newRow("done voice from the service") << NotificationState(S::done{"a.pdf", "pdf", "/x", hostile})
                                                     << NameDisplay::text("a.pdf") << "" << ""
                                                     << "\u201C" + NameDisplay::prose(hostile) + "\u201D" << "";
        QTest::newRow("hotkey answer from the service") << NotificationState(S::hotkeyResponse{"q", hostile, nullptr}) << "" << ""
                                                        << "" << "\u201C" + NameDisplay::prose(hostile) + "\u201D" << "";
        QTest::newRow("hotkey question with a direction control")
            << NotificationState(S::hotkeyProcessing{QStringLiteral("find bill\u202Etxt.exe"), {}})
            << "\"" + NameDisplay::prose(QStringLiteral("find bill\u202Etxt.exe")) + "\"" << "" << "Thinking..." << "" << "";
        QTest::newRow("error naming the service's folder")
            << NotificationState(S::error{"a.pdf", "pdf", "Move refused: the folder ~/In\u202Evoices doesn\u2019t exist."})
            << NameDisplay::text("a.pdf") << NameDisplay::prose("Move refused: the folder ~/In\u202Evoices doesn\u2019t exist.") << ""
            << "" << "";
    }
    void stateTexts()
    {
        QFETCH(NotificationState, state);
        BannerModel model;
        model.setUpdate(updateFor(state));
        // QTEST compares with the column of the given name and fetches it itself, which is why
        // state is the one value this function fetches.
        QTEST(model.title(), "title");
        QTEST(model.detail(), "detail");
        QTEST(model.status(), "status");
        QTEST(model.voiceQuote(), "voice");
        QTEST(model.countLine(), "count");
    }

    // While work runs, the progress line pulses the symbol of the tool in use.
    void progressSymbolFollowsTheTool_data()
    {
        // The sorting rows share one state with the same status text, so a symbol that differs
        // between them can come from the tool alone. A tool the table does not know gives the same
        // ellipsis as no tool at all.
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<QString>("tool");
        QTest::addColumn<QString>("symbol");
        const NotificationState sorting = S::processing{"a.pdf", "pdf", QStringLiteral("Reading")};
        QTest::newRow("no tool") << sorting << QString() << "ellipsis";
        QTest::newRow("reading") << sorting << "read_file" << "doc.text";
        QTest::newRow("moving") << sorting << "move_file" << "arrow.right.doc.on.clipboard";
        QTest::newRow("undoing") << sorting << "undo" << "arrow.uturn.backward";
        QTest::newRow("unknown tool") << sorting << "teleport" << "ellipsis";
        QTest::newRow("question searching") << NotificationState(S::hotkeyProcessing{"taxes", {}}) << "search_content"
                                            << "magnifyingglass";
        QTest::newRow("batch listing") << NotificationState(S::batchProcessing{3, {}}) << "list_folder" << "folder";
    }
    void progressSymbolFollowsTheTool()
    {
        QFETCH(NotificationState, state);
        QFETCH(QString, tool);
        QFETCH(QString, symbol);
        NotificationWindow window;
        BannerUpdate u = updateFor(state);
        // A null string in the table means that no tool is reported. The field is then left unset,
        // so the row tests a missing tool and not one with an empty name.
        if (!tool.isNull())
            u.activityTool = tool;
        window.updateBanner(u);
        QCOMPARE(window.model()->progressSymbol(), symbol);
        const QList<QQuickItem *> drawn = shown(window.chrome(), "progressSymbol");
        // Checks the drawn item as well as the model's value, so a broken binding between the two
        // would be noticed. The size must be exactly 1, since a second symbol left over from
        // another view would also carry this name.
        QCOMPARE(drawn.size(), 1);
        QCOMPARE(drawn.first()->property("name").toString(), symbol);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void hotkeyListeningTitle()
    {
        // One state has two faces here. With hotkeyWaitActive it asks for a choice and offers
        // Speak and Type; without it, it listens and offers Type alone. Both flags are switched on
        // first to see which one wins, and the second push goes to the same model, so nothing of
        // the first may linger.
        BannerModel model;
        BannerUpdate u = updateFor(S::hotkeyListening{});
        u.hotkeyWaitActive = true;
        u.isTypeMode = true;
        model.setUpdate(u);
        QCOMPARE(model.title(), QStringLiteral("What would you like to do?"));
        QCOMPARE(labels(model.arrivalPills()), (QStringList{"Speak", "Type"}));
        QVERIFY(!model.typeRowShown()); // the choice wins over type mode
        u.hotkeyWaitActive = false;
        u.isTypeMode = false;
        model.setUpdate(u);
        QCOMPARE(model.title(), QStringLiteral("What can I help you with?"));
        QCOMPARE(labels(model.listeningPills()), QStringList{"Type"});
    }

    // Which pills each state offers, in order, for the callbacks it was given.
    void pills_data()
    {
        // The absent column lists, by key, the callbacks taken away for that row, and row names
        // which of the model's three pill lists is read. Together the rows show the rule: Auto,
        // Stash and Ungroup need their callback, while Speak and Type of a waiting banner are
        // offered without one.
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QString>("row");
        QTest::addColumn<QStringList>("expected");
        const QStringList none;
        QTest::newRow("done, all") << NotificationState(S::done{"a", "", "/d", ""}) << none << "action"
                                   << QStringList{"Undo", "Follow up", "Retry", "Files", "Quimo"};
        QTest::newRow("done, no undo") << NotificationState(S::done{"a", "", "/d", ""}) << QStringList{"undo"} << "action"
                                       << QStringList{"Follow up", "Retry", "Files", "Quimo"};
        QTest::newRow("error never undo or file manager")
            << NotificationState(S::error{"a", "", "m"}) << none << "action" << QStringList{"Retry", "Quimo"};
        // Only onHotkeyUndo is taken away and onUndo stays set, yet Undo is missing from the
        // expected pills. That is what shows that a finished batch is undone through the hotkey's
        // callback.
        QTest::newRow("batch done undo is the hotkey undo")
            << NotificationState(S::batchDone{2, ""}) << QStringList{"hotkeyUndo"} << "action" << QStringList{"Files", "Quimo"};
        QTest::newRow("batch prompt") << NotificationState(S::batchPrompt{{"a"}}) << none << "action"
                                      << QStringList{"Sort 1 by 1", "All at once"};
        QTest::newRow("hotkey response") << NotificationState(S::hotkeyResponse{"q", "v", nullptr}) << none << "action"
                                         << QStringList{"Follow up", "Quimo"};
        QTest::newRow("processing has none") << NotificationState(S::processing{"a", "", {}}) << none << "action"
                                             << QStringList{};
        QTest::newRow("awaiting, all") << NotificationState(S::awaitingChoice{"a", "", false}) << none << "arrival"
                                       << QStringList{"Speak", "Type", "Auto", "Stash"};
        QTest::newRow("awaiting, none given")
            << NotificationState(S::awaitingChoice{"a", "", false})
            << QStringList{"arrivalSpeak", "arrivalType", "arrivalAuto", "stash", "ungroup"} << "arrival"
            << QStringList{"Speak", "Type"};
        QTest::newRow("group, all") << NotificationState(S::groupAwaitingChoice{{"a", "b"}}) << none << "arrival"
                                    << QStringList{"Speak", "Type", "Auto", "Stash", "Ungroup"};
        QTest::newRow("listening with stash") << NotificationState(S::listening{"a", "", false}) << none << "listening"
                                              << QStringList{"Stash", "Auto", "Type"};
        QTest::newRow("listening without stash") << NotificationState(S::listening{"a", "", false}) << QStringList{"stash"}
                                                 << "listening" << QStringList{"Auto", "Type"};
    }
    void pills()
    {
        QFETCH(NotificationState, state);
        QFETCH(QStringList, absent);
        QFETCH(QString, row);
        QFETCH(QStringList, expected);
        Recorder recorder;
        BannerCallbacks c = recorder.all();
        // Only the keys that the table uses are mapped to a field here. A new row that names
        // another key needs a line of its own; without it the callback would stay set and the row
        // would test the full set of callbacks.
        for (const QString &key : absent) {
            if (key == "undo") c.onUndo = nullptr;
            if (key == "hotkeyUndo") c.onHotkeyUndo = nullptr;
            if (key == "arrivalSpeak") c.onArrivalSpeak = nullptr;
            if (key == "arrivalType") c.onArrivalType = nullptr;
            if (key == "arrivalAuto") c.onArrivalAuto = nullptr;
            if (key == "stash") c.onStash = nullptr;
            if (key == "ungroup") c.onUngroup = nullptr;
        }
        BannerModel model;
        model.setUpdate(updateFor(state, c));
        // Any value of the row column other than action or arrival reads the listening pills, so a
        // misspelt name in the table ends up there too.
        const QVariantList pills = row == "action" ? model.actionPills()
            : row == "arrival"                    ? model.arrivalPills()
                                                  : model.listeningPills();
        QCOMPARE(labels(pills), expected);
        // Every pill shown acts on its own callback; always-shown pills without one do nothing.
        for (const QVariant &pill : pills) {
            // Emptied for each pill, so that a trigger must give exactly one call and exactly its
            // own key. A pill that ran a second callback as well would fail the comparison.
            recorder.calls.clear();
            const QString key = pill.toMap().value(QStringLiteral("key")).toString();
            model.trigger(key);
            if (absent.contains(key))
                QVERIFY2(recorder.calls.isEmpty(), qPrintable(key));
            else
                QCOMPARE(recorder.calls, QStringList{key});
        }
    }

    // The pills under a hotkey answer: the chat pill asks to continue when
    // the answer wants that, and then no suggestion is offered; otherwise the
    // first suggestion is, and its click hands over the prompt.
    void hotkeyAnswerPills_data()
    {
        // The chipTap column tells whether the banner is given a callback for suggestions. With it
        // missing, an answer that offers a chip must end up with the same two pills as one that
        // has none, which is the last row.
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<bool>("chipTap");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("no structured answer")
            << NotificationState(S::hotkeyResponse{"q", "v", nullptr}) << true << QStringList{"Follow up", "Quimo"};
        // Three chips are offered and none is expected: needs_continuation turns the chat pill
        // into Continue in chat and leaves no suggestion beside it.
        QTest::newRow("continues, three chips")
            << answerState(R"({"voice":"v","needs_continuation":true,"chips":[{"label":"A","prompt":"a"},
                               {"label":"B","prompt":"b"},{"label":"C","prompt":"c"}]})")
            << true << QStringList{"Follow up", "Continue in chat"};
        // Of the two chips the first alone becomes a pill. Its label and its prompt differ on
        // purpose for the body, which checks that the tip and the click use the prompt, "Show my
        // taxes", and not the label, "Show taxes".
        QTest::newRow("complete, two chips") << answerState(R"({"voice":"v","chips":[{"label":"Show taxes","prompt":"Show my taxes"},
                                                              {"label":"B","prompt":"b"}]})")
                                             << true << QStringList{"Follow up", "Quimo", "Show taxes"};
        QTest::newRow("empty chips") << answerState(R"({"voice":"v","chips":[]})") << true << QStringList{"Follow up", "Quimo"};
        // The service's label is shown as written, never obeyed.
        QTest::newRow("a chip holding a direction control")
            << answerState(R"({"voice":"v","chips":[{"label":"bill\u202Etxt.exe\nnext","prompt":"Show my taxes"}]})") << true
            << QStringList{"Follow up", "Quimo", NameDisplay::prose(QStringLiteral("bill\u202Etxt.exe")) + QStringLiteral(" next")};
        // The card says "tap Continue for the rest": the pill is that Continue.
        QTest::newRow("shortened answer card")
            << answerState(qPrintable(QStringLiteral(R"({"voice":"v","presentation":{"mode":"answer","answer":{"hero":"42","body":"%1"}},
                                             "chips":[{"label":"A","prompt":"a"}]})")
                                          .arg(QString(700, u'w'))))
            << true << QStringList{"Follow up", "Continue in chat"};
        // A body of 600 letters is still shown whole and keeps the plain chat pill, while the 700
        // letters of the row before count as shortened and turn it into Continue in chat. The
        // limit lies between the two, and the table does not pin it more closely.
        QTest::newRow("answer card in full")
            << answerState(qPrintable(QStringLiteral(R"({"voice":"v","presentation":{"mode":"answer","answer":{"hero":"42","body":"%1"}}})")
                                          .arg(QString(600, u'w'))))
            << true << QStringList{"Follow up", "Quimo"};
        QTest::newRow("no suggestion action")
            << answerState(R"({"voice":"v","chips":[{"label":"A","prompt":"a"}]})") << false << QStringList{"Follow up", "Quimo"};
    }
    void hotkeyAnswerPills()
    {
        QFETCH(NotificationState, state);
        QFETCH(bool, chipTap);
        QFETCH(QStringList, expected);
        Recorder recorder;
        BannerCallbacks c = recorder.all();
        if (!chipTap)
            c.onChipTap = nullptr;
        NotificationWindow window;
        window.updateBanner(updateFor(state, c));
        const BannerModel &model = *window.model();
        QCOMPARE(labels(model.actionPills()), expected);
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        saveScreenshot(window.panel(), QStringLiteral("hotkey answer pills ") + QString::fromLatin1(QTest::currentDataTag()).replace(u',', u' '));
        const QList<QQuickItem *> chips = shown(window.chrome(), "pill_chip");
        // In each row the first two labels are Follow up and the chat pill, so a third one is the
        // suggestion. This ties the drawn items to the model's list: one drawn chip for three
        // labels, none for two.
        QCOMPARE(chips.size(), expected.size() > 2 ? 1 : 0);
        if (chips.isEmpty())
            return;
        QCOMPARE(chips.first()->property("help").toString(), QString("Show my taxes"));
        // Bounds the label, whose text comes from the service, so that a long one cannot stretch
        // the row of pills without limit.
        QCOMPARE(chips.first()->property("maxLabelWidth").toReal(), 220.0);
        // Emits the pill's own signal, so this part depends on the wiring from pill to callback
        // and not on where the pill is drawn.
        QMetaObject::invokeMethod(chips.first(), "clicked");
        QCOMPARE(recorder.calls, QStringList{"chip:Show my taxes"});
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The hotkey answer drawn in the real panel: an answer card leads with
    // the spoken answer as a caption; a files answer follows the spoken one;
    // a card that names its source stands in for the referenced files.
    // A row put back by its own Undo stays undone when the banner is drawn
    // again for the same answer, as the engine draws it (its builder gives
    // the items new ids), also when the drawing comes while the undo runs; a
    // new answer's list starts fresh.
    void undoneRowSurvivesARedraw_data()
    {
        // The redraw column says when the banner is pushed again: once the undo has finished,
        // while it still waits at the gate, or with an equal but newly decoded answer. In the last
        // case the undone mark must be gone, since a new answer speaks of a new move.
        QTest::addColumn<QString>("redraw");
        QTest::addColumn<bool>("undoneAfter");
        QTest::newRow("after the undo") << QStringLiteral("after") << true;
        QTest::newRow("while the undo runs") << QStringLiteral("during") << true;
        QTest::newRow("a new answer") << QStringLiteral("new answer") << false;
    }
    void undoneRowSurvivesARedraw()
    {
        QFETCH(QString, redraw);
        QFETCH(bool, undoneAfter);
        // Two moved files with separate history entries: lease.pdf is undone, and notes.txt stays
        // as it was to show that the mark belongs to one row and does not spread over the list.
        const char *response = R"({"voice":"v","moved":[
            {"file":"lease.pdf","from":"~/Downloads","to":"~/Documents","historyEntryId":"5E2B7C3A-1F4D-4E8A-9B6C-2D3E4F5A6B7C"},
            {"file":"notes.txt","from":"~/Downloads","to":"~/Documents","historyEntryId":"6F3C8D4B-2A5E-4F9B-8C7D-3E4F5A6B7C8D"}]})";
        const NotificationState state = answerState(response);
        UndoGate gate;
        // Builds the complete update anew for every push, the referenced files included, so a
        // redraw brings items that match the old ones by content and not by id. The callback
        // refers to the gate, which is declared before the window and therefore outlives it.
        const auto drawn = [&](const NotificationState &s) {
            BannerUpdate u = updateFor(s);
            u.callbacks.referencedFiles = NotificationEngine::buildReferencedFiles(s);
            u.callbacks.onUndoReferencedFile = [&gate](ReferencedFileItem) -> QCoro::Task<bool> {
                ++gate.started;
                // Suspends until the test emits finish. The capture is read before this point, and
                // after it the coroutine uses the local undone alone; that matters because a
                // redraw during the wait replaces the callback object in which the capture lives.
                const bool undone = co_await qCoro(&gate, &UndoGate::finish);
                co_return undone;
            };
            return u;
        };
        NotificationWindow window;
        window.updateBanner(drawn(state));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        // Looks a row up by the name drawn in it, in display form, because the ids change with
        // every redraw. A push may delete the rows, so the tests call this again after each one
        // and do not keep the pointer.
        const auto rowOf = [&](const QString &name) -> QQuickItem * {
            for (QQuickItem *row : shown(window.chrome(), QStringLiteral("referencedFileRow")))
                for (QQuickItem *text : shown(row, QStringLiteral("name")))
                    if (text->property("text").toString() == NameDisplay::text(name))
                        return row;
            return nullptr;
        };
        // Gives an empty string when the row or its status word is not drawn. QTRY_COMPARE can
        // therefore keep asking while the list is being rebuilt, without a null item getting in
        // its way.
        const auto status = [&](const QString &name) {
            QQuickItem *row = rowOf(name);
            const QList<QQuickItem *> words = row ? shown(row, QStringLiteral("status")) : QList<QQuickItem *>();
            return words.isEmpty() ? QString() : words.first()->property("text").toString();
        };
        QTRY_VERIFY(rowOf(QStringLiteral("lease.pdf")));
        const QList<QQuickItem *> undoButtons = shown(rowOf(QStringLiteral("lease.pdf")), QStringLiteral("undoButton"));
        QCOMPARE(undoButtons.size(), 1);
        QQuickItem *undo = undoButtons.first();
        // The click goes to the window at the button's centre in scene coordinates, so it also
        // shows that no other item covers the button and takes the press.
        QTest::mouseClick(window.panel(), Qt::LeftButton, {}, undo->mapToScene(QPointF(undo->width() / 2, undo->height() / 2)).toPoint());
        QTRY_COMPARE(gate.started, 1);
        QTRY_COMPARE(status(QStringLiteral("lease.pdf")), QStringLiteral("undoing\u2026"));
        // Here the push comes between the click and the end of the undo. The newly built row must
        // take over the pending status; if it started again as moved, it would offer a second undo
        // of a file that is already on its way back.
        if (redraw == QLatin1String("during")) {
            window.updateBanner(drawn(state));
            QTRY_COMPARE(status(QStringLiteral("lease.pdf")), QStringLiteral("undoing\u2026"));
            // One undo at a time, whichever row: the other row's Undo is gone too.
            QVERIFY(shown(rowOf(QStringLiteral("lease.pdf")), QStringLiteral("undoButton")).isEmpty());
        }
        emit gate.finish(true);
        QTRY_COMPARE(status(QStringLiteral("lease.pdf")), QStringLiteral("undone"));
        if (redraw == QLatin1String("after"))
            window.updateBanner(drawn(state));
        else if (redraw == QLatin1String("new answer"))
            window.updateBanner(drawn(answerState(response)));

        QTRY_VERIFY(rowOf(QStringLiteral("lease.pdf")));
        QQuickItem *row = rowOf(QStringLiteral("lease.pdf"));
        QCOMPARE(status(QStringLiteral("lease.pdf")), undoneAfter ? QStringLiteral("undone") : QStringLiteral("moved"));
        // An undone row is dimmed to 0.55 and has lost both its buttons: there is nothing left to
        // undo, and the file is no longer at the place that revealing it would show. A fresh
        // answer's row has full opacity and both buttons.
        QCOMPARE(row->opacity(), undoneAfter ? 0.55 : 1.0);
        QCOMPARE(shown(row, QStringLiteral("undoButton")).isEmpty(), undoneAfter);
        QCOMPARE(shown(row, QStringLiteral("revealButton")).isEmpty(), undoneAfter);
        // The other row was never undone, and can still be.
        QCOMPARE(status(QStringLiteral("notes.txt")), QStringLiteral("moved"));
        QCOMPARE(shown(rowOf(QStringLiteral("notes.txt")), QStringLiteral("undoButton")).size(), 1);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void hotkeyAnswerOnScreen_data()
    {
        // The order column lists the answer's parts from top to bottom, and files says whether the
        // referenced files are drawn below. Only the card that names its source goes without them.
        // A hero made of a single blank counts as nothing to show, so that row is laid out with
        // the words first, like a files answer.
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<bool>("files");
        QTest::newRow("answer card with source")
            << answerState(R"({"voice":"v","presentation":{"mode":"answer","answer":{"hero":"$1,284.50",
                               "source":{"path":"/home/me/taxes.pdf"}}}})")
            << QStringList{"leadingPresentation", "voice"} << false;
        QTest::newRow("answer card without source")
            << answerState(R"({"voice":"v","presentation":{"mode":"answer","answer":{"hero":"42"}}})")
            << QStringList{"leadingPresentation", "voice"} << true;
        QTest::newRow("files") << answerState(R"({"voice":"v","presentation":{"mode":"files","files":[{"path":"/home/me/a.pdf"},
                                                 {"path":"/home/me/b.pdf"}]}})")
                               << QStringList{"voice", "trailingPresentation"} << true;
        QTest::newRow("answer with nothing to show")
            << answerState(R"({"voice":"","presentation":{"mode":"answer","answer":{"hero":" "}}})")
            << QStringList{"voice", "trailingPresentation"} << true;
        QTest::newRow("no structured answer") << NotificationState(S::hotkeyResponse{"q", "v", nullptr}) << QStringList{"voice"}
                                              << true;
    }
    void hotkeyAnswerOnScreen()
    {
        QFETCH(NotificationState, state);
        QFETCH(QStringList, order);
        QFETCH(bool, files);
        Recorder recorder;
        BannerUpdate u = updateFor(state, recorder.all());
        // Every row is given one referenced file. When the slot is missing from the screen, the
        // cause is then the card's named source and not an empty list.
        ReferencedFileItem item;
        item.id = QUuid::createUuid();
        item.displayName = QStringLiteral("taxes.pdf");
        u.callbacks.referencedFiles = {item};
        NotificationWindow window;
        window.updateBanner(u);
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QStringList drawn;
        QList<QQuickItem *> parts;
        for (const char *name : {"leadingPresentation", "voice", "trailingPresentation"})
            for (QQuickItem *part : shown(window.chrome(), QString::fromLatin1(name)))
                parts << part;
        // The parts were gathered name by name, so they are sorted into the order in which they
        // are drawn. y() is relative to an item's parent, which makes this comparison meaningful
        // only as long as the three parts are siblings.
        std::sort(parts.begin(), parts.end(), [](QQuickItem *a, QQuickItem *b) { return a->y() < b->y(); });
        for (QQuickItem *part : parts)
            drawn << part->objectName();
        QCOMPARE(drawn, order);
        // An answer card is recognised by its place: when it leads, the spoken words below it are
        // its caption and are set in italics. In every other layout they stand upright.
        const bool card = order.first() == "leadingPresentation";
        const QQuickItem *voice = shown(window.chrome(), "voice").first();
        QCOMPARE(voice->property("font").value<QFont>().italic(), card);
        QCOMPARE(!shown(window.chrome(), "referencedFilesSlot").isEmpty(), files);
        if (card)
            QVERIFY(!shown(window.chrome(), "hero").isEmpty());
        // The product icon keeps to the top beside an answer card, centred otherwise.
        const QQuickItem *icon = shown(window.chrome(), "productIcon").value(0);
        QVERIFY(icon);
        QCOMPARE(icon->y(), card ? 10.0 : (icon->parentItem()->height() - icon->height()) / 2);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void listeningAutoCallsSkip()
    {
        // The Auto pill of a listening banner runs onSkip, whereas the Auto of a waiting banner
        // runs onArrivalAuto. The recorder has both callbacks set, so a mix-up would record the
        // wrong word. The pill is at index 1 because Stash comes first whenever its callback is
        // given.
        Recorder recorder;
        BannerModel model;
        model.setUpdate(updateFor(S::listening{"a", "", false}, recorder.all()));
        const QVariantMap autoPill = model.listeningPills().at(1).toMap();
        QCOMPARE(autoPill.value("label").toString(), QStringLiteral("Auto"));
        model.trigger(autoPill.value("key").toString());
        QCOMPARE(recorder.calls, QStringList{"skip"});
    }

    void interruptOnlyWhileWorking_data()
    {
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<bool>("shown");
        QTest::newRow("processing") << NotificationState(S::processing{"a", "", {}}) << true;
        QTest::newRow("hotkey processing") << NotificationState(S::hotkeyProcessing{"q", {}}) << true;
        QTest::newRow("batch processing") << NotificationState(S::batchProcessing{2, {}}) << true;
        QTest::newRow("done") << NotificationState(S::done{"a", "", "/d", ""}) << false;
    }
    void interruptOnlyWhileWorking()
    {
        QFETCH(NotificationState, state);
        QFETCH(bool, shown);
        Recorder recorder;
        BannerModel model;
        model.setUpdate(updateFor(state, recorder.all()));
        QCOMPARE(model.interruptShown(), shown);
        // The same state without callbacks must hide the button again. It takes both a state in
        // which work is running and an onInterrupt to call; either one alone is not enough.
        model.setUpdate(updateFor(state));
        QVERIFY(!model.interruptShown());
    }

    // The one table of file kinds: extension to symbol and colour, and what
    // a screen reader says for the chip.
    void fileChipTable_data()
    {
        // The lookup ignores case and strips dots from both ends, so .PDF and ..zip.. are found.
        // It does not split at an inner dot: gz is known, but tar.gz is looked up as one word and
        // gets the symbol and the faint white of an unknown kind.
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<QColor>("color");
        const QColor unknown = QColor::fromRgbF(1, 1, 1, 0.4f);
        QTest::newRow(".PDF") << ".PDF" << "document" << QColor("#60A5FA");
        QTest::newRow("Pdf") << "Pdf" << "document" << QColor("#60A5FA");
        QTest::newRow("..zip..") << "..zip.." << "zipper.page" << QColor("#94A3B8");
        QTest::newRow("gz") << "gz" << "zipper.page" << QColor("#94A3B8");
        QTest::newRow("tar.gz keeps its inner dot") << "tar.gz" << "questionmark.text.page" << unknown;
        QTest::newRow("empty") << "" << "questionmark.text.page" << unknown;
        QTest::newRow("psd") << "psd" << "scale.3d" << QColor("#FB923C");
        QTest::newRow("blend") << "blend" << "scale.3d" << QColor("#FB923C");
        QTest::newRow("heic") << "heic" << "photo" << QColor("#A78BFA");
        QTest::newRow("sql") << "sql" << "text.word.spacing" << QColor("#67E8F9");
        QTest::newRow("dylib") << "dylib" << "app.specular" << QColor("#F87171");
    }
    void fileChipTable()
    {
        QFETCH(QString, extension);
        const FileChipTable::Kind kind = FileChipTable::kindOf(extension);
        QTEST(kind.symbol, "symbol");
        QTEST(kind.color, "color");
        QVERIFY2(!DesignTokens().symbolFile(kind.symbol).isEmpty(), qPrintable(kind.symbol)); // a drawing exists
        // The spoken name repeats the extension as it was given, dots and capitals included, so
        // .PDF is read as ".PDF file". The word file stands alone when there is no extension.
        QCOMPARE(FileChipTable::accessibleName(extension),
                 extension.isEmpty() ? QStringLiteral("file") : extension + QStringLiteral(" file"));
    }

    // The tray as drawn in the panel: its symbol and header, whole and
    // clear of the header's pills however many files wait, on the narrowest
    // card; the group's tag; the footer's legend of a row's controls.
    void trayOnScreen_data()
    {
        // The two rows differ in size by far, so the header is checked with a short caption and
        // with a long one. The caption counts every waiting file and every group, including those
        // too far down to be drawn.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("groups");
        QTest::addColumn<QString>("caption");
        QTest::newRow("three waiting") << 3 << 1 << QStringLiteral("3 waiting \u00B7 1 group");
        QTest::newRow("a hundred waiting in four groups") << 100 << 4 << QStringLiteral("100 waiting \u00B7 4 groups");
    }
    // The group banner's tag is the tray's: the stack symbol before the
    // label, both in the accent colour, drawn on the card.
    void groupTagOnTheCard()
    {
        NotificationWindow window;
        window.updateBanner(updateFor(S::groupAwaitingChoice{{"a.pdf", "b.pdf"}}));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        const QList<QQuickItem *> symbols = shown(window.chrome(), "groupTagSymbol");
        const QList<QQuickItem *> labels = shown(window.chrome(), "groupTagLabel");
        QCOMPARE(symbols.size(), 1);
        QCOMPARE(texts(labels), QStringList{QStringLiteral("GROUPED")});
        QCOMPARE(symbols.first()->property("name").toString(), QStringLiteral("rectangle.stack"));
        const QColor accent = DesignColor::fromHex(QStringLiteral("#C084FC"));
        for (QQuickItem *item : {symbols.first(), labels.first()}) {
            // rgb() leaves the alpha out, so the hue can be compared exactly. The opacity is
            // stored as a fraction with limited precision and is rounded to whole percent before
            // it is compared with 90.
            const QColor ink = item->property("color").value<QColor>();
            QCOMPARE(ink.rgb(), accent.rgb());
            QCOMPARE(qRound(ink.alphaF() * 100), 90);
        }
        const QRectF symbol = symbols.first()->mapRectToScene(QRectF(0, 0, symbols.first()->width(), symbols.first()->height()));
        QVERIFY(symbol.right() < labels.first()->mapRectToScene(QRectF(0, 0, 1, 1)).left());
        // The symbol is drawn: some of its pixels carry the accent's hue.
        const QImage shot = window.panel()->grabWindow();
        // The grabbed image is measured in device pixels and the items in logical units. The ratio
        // of the two widths converts between them: on a display scaled by 2, a symbol that begins
        // at 20 begins at pixel 40 of the image.
        const qreal ratio = shot.width() / qreal(window.panel()->width());
        bool tinted = false;
        for (int y = int(symbol.top() * ratio); y < int(symbol.bottom() * ratio) && !tinted; ++y)
            for (int x = int(symbol.left() * ratio); x < int(symbol.right() * ratio) && !tinted; ++x) {
                const QColor c = shot.pixelColor(x, y);
                // The accent #C084FC has red 192, green 132 and blue 252, so at full strength blue
                // lies 120 and red 60 above green. The thresholds are a third of that, which lets
                // a pixel blended with a neutral background count, while grey and white, with
                // equal parts, do not. One such pixel ends both loops.
                tinted = c.blue() > c.green() + 40 && c.red() > c.green() + 20;
            }
        QVERIFY(tinted);
        test::saveScreenshot(window.panel(), QStringLiteral("group tag"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void trayOnScreen()
    {
        QFETCH(int, rows);
        QFETCH(int, groups);
        QFETCH(QString, caption);
        // The first two rows are a group; the others are pairs further down.
        QList<QUuid> groupIDs;
        for (int g = 0; g < groups; ++g)
            groupIDs << QUuid::createUuid();
        QList<ArrivalQueueRow> queue;
        for (int i = 0; i < rows; ++i) {
            // Rows 0 and 1 form group 0. From row 20 on, the first two of every ten form a pair:
            // 20 and 21 give 20 / 10 - 1 = 1, rows 30 and 31 give 2, rows 40 and 41 give 3. Row 50
            // gives 4, which is past four groups, so it and the later ones stay single.
            const int g = i < 2 ? 0 : (i >= 20 && i % 10 < 2 ? i / 10 - 1 : -1);
            queue << queueRow(QStringLiteral("file-%1.pdf").arg(i), g >= 0 && g < groups ? std::optional<QUuid>(groupIDs[g]) : std::nullopt);
        }
        NotificationWindow window;
        ArrivalQueueActions actions;
        actions.sortFirst = [](QUuid) {};
        window.setQueueActions(actions);
        window.updateBanner(updateFor(S::processing{"scan.pdf", "pdf", {}}));
        window.updateQueue(queue, std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        QQuickItem *header = shown(window.chrome(), "trayHeader").value(0);
        QQuickItem *groupAll = shown(window.chrome(), "groupAllPill").value(0);
        QQuickItem *tray = shown(window.chrome(), "queueTray").value(0);
        QVERIFY(header && groupAll && tray);
        QVERIFY(!shown(window.chrome(), "trayIcon").isEmpty());
        const QRectF headerRect = header->mapRectToScene(QRectF(0, 0, header->width(), header->height()));
        const QRectF pillRect = groupAll->mapRectToScene(QRectF(0, 0, groupAll->width(), groupAll->height()));
        // The header has to end at least 8 before the pill begins. The half unit allows for
        // positions that fall between whole pixels.
        QVERIFY2(headerRect.right() + 8 <= pillRect.left() + 0.5, qPrintable(QStringLiteral("%1 > %2").arg(headerRect.right()).arg(pillRect.left())));
        QVERIFY(tray->mapRectToScene(QRectF(0, 0, tray->width(), tray->height())).contains(headerRect));
        QCOMPARE(header->property("text").toString(), caption);
        QVERIFY(!header->property("truncated").toBool());
        QCOMPARE(header->property("lineCount").toInt(), 1);
        // One tag is expected in both rows of the table. The tray starts with its first few files,
        // and of the pairs only the one at rows 0 and 1 lies among them, although the caption
        // above counts all four groups.
        QCOMPARE(texts(shown(window.chrome(), "groupTagLabel")), QStringList{QStringLiteral("GROUPED \u00B7 2")});
        QCOMPARE(texts(shown(window.chrome(), "legendText")),
                 (QStringList{QStringLiteral("move up"), QStringLiteral("group with\u2026"), QStringLiteral("leave in inbox")}));
        test::saveScreenshot(window.panel(), QStringLiteral("tray %1").arg(QTest::currentDataTag()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Pick mode as a click on a row's "group with…" control starts it: the
    // hint in the accent colour with its full stop, and the footer's two
    // pills at the tray's trailing edge after a flexible space.
    void pickModeOnScreen()
    {
        NotificationWindow window;
        const QList<ArrivalQueueRow> queue{queueRow("a.pdf"), queueRow("b.pdf"), queueRow("c.pdf")};
        ArrivalQueueActions actions;
        // Plays the engine's part: the click arrives here as beginPicking, and the answer is a
        // push of the same queue with that file in the picked set. The presence of the set is what
        // puts the tray in pick mode; nullopt takes it out again.
        actions.beginPicking = [&](QUuid id) { window.updateQueue(queue, QSet<QUuid>{id}); };
        window.setQueueActions(actions);
        window.updateBanner(updateFor(S::processing{"scan.pdf", "pdf", {}}));
        window.updateQueue(queue, std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        QQuickItem *row = shown(window.chrome(), "queueRow").value(1);
        QVERIFY(row);
        // Looked up with itemsNamed and not with shown, because the row's controls may still be
        // transparent while the pointer is elsewhere, and shown leaves out what is transparent.
        // Index 1 has to mean the same file here as in the line that finds the row.
        QQuickItem *groupWith = test::itemsNamed(window.panel(), QStringLiteral("groupWithButton")).value(1);
        QVERIFY(groupWith);
        // The pointer on the row first: its controls light up once it is there.
        QTest::mouseMove(window.panel(), row->mapToScene(QPointF(40, row->height() / 2)).toPoint());
        QTRY_COMPARE(groupWith->parentItem()->opacity(), 1.0);
        QTest::mouseClick(window.panel(), Qt::LeftButton, {},
                          groupWith->mapToScene(QPointF(groupWith->width() / 2, groupWith->height() / 2)).toPoint());
        QTRY_VERIFY(!shown(window.chrome(), "pickHint").isEmpty());
        QQuickItem *hint = shown(window.chrome(), "pickHint").first();
        QCOMPARE(hint->property("text").toString(), QStringLiteral("Pick the files that belong together."));
        const QColor ink = hint->property("color").value<QColor>();
        QCOMPARE(ink.rgb(), DesignColor::fromHex(QStringLiteral("#C084FC")).rgb());
        QCOMPARE(qRound(ink.alphaF() * 100), 85);
        QQuickItem *tray = shown(window.chrome(), "queueTray").value(0);
        QQuickItem *cancel = shown(window.chrome(), "cancelPickPill").value(0);
        QQuickItem *commit = shown(window.chrome(), "commitPickPill").value(0);
        QVERIFY(tray && cancel && commit);
        QCOMPARE(commit->property("label").toString(), QStringLiteral("Group 1"));
        // The picked row leads with the filled checkmark, the others with an empty circle.
        QStringList marks;
        for (QQuickItem *mark : shown(window.chrome(), "pickMark"))
            marks << mark->property("name").toString();
        QCOMPARE(marks, (QStringList{"circle", "checkmark.circle.fill", "circle"}));
        const QRectF trayRect = tray->mapRectToScene(QRectF(0, 0, tray->width(), tray->height()));
        const QRectF cancelRect = cancel->mapRectToScene(QRectF(0, 0, cancel->width(), cancel->height()));
        const QRectF commitRect = commit->mapRectToScene(QRectF(0, 0, commit->width(), commit->height()));
        // Cancel stands before the commit pill, and the two checks below place both in the tray's
        // right half: the commit pill ends at the inner edge, and Cancel begins beyond the middle.
        QVERIFY(cancelRect.right() < commitRect.left());
        // The pills end at the content's trailing inset (12), not at its start.
        QVERIFY2(qAbs(trayRect.right() - 12 - commitRect.right()) <= 1,
                 qPrintable(QStringLiteral("%1 vs %2").arg(commitRect.right()).arg(trayRect.right() - 12)));
        QVERIFY(cancelRect.left() > trayRect.center().x());
        test::saveScreenshot(window.panel(), QStringLiteral("tray pick mode"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // At rest the dismiss button is shown dimmed across the card's corner,
    // brighter with the pointer on the banner; the interrupt button says
    // what it does.
    void chromeAtRest()
    {
        NotificationWindow window;
        Recorder recorder;
        window.updateBanner(updateFor(S::processing{"scan.pdf", "pdf", {}}, recorder.all()));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        QQuickItem *dismiss = shown(window.chrome(), "dismissButton").value(0);
        QVERIFY(dismiss);
        // Compared without waiting: the dimmed look is the resting one and must be there as soon
        // as the slide is over and no pointer is on the banner.
        QCOMPARE(dismiss->opacity(), 0.55);
        QQuickItem *interrupt = shown(window.chrome(), "interruptButton").value(0);
        QVERIFY(interrupt);
        const QPoint onInterrupt = interrupt->mapToScene(QPointF(12, 12)).toPoint();
        // The pointer goes to the interrupt button and the dismiss button lights up, so it is the
        // banner as a whole that reacts to the pointer, not the dismiss button alone. The same
        // resting place later opens the tooltip.
        QTest::mouseMove(window.panel(), onInterrupt);
        QTRY_COMPARE(dismiss->opacity(), 1.0);
        const auto tipShown = [&] { // tooltips open in the window's overlay
            QList<QQuickItem *> items{window.panel()->contentItem()};
            // Walks the window's item tree breadth first, appending each item's children to the
            // list being read. An index is used because appending may move the list's storage,
            // which would leave an iterator pointing at the old one.
            for (qsizetype i = 0; i < items.size(); ++i) {
                if (items[i]->isVisible() && items[i]->property("text").toString() == QStringLiteral("Interrupt and return to waiting"))
                    return true;
                items += items[i]->childItems();
            }
            return false;
        };
        QTRY_VERIFY(tipShown());
        QTest::mouseClick(window.panel(), Qt::LeftButton, {}, onInterrupt);
        QCOMPARE(recorder.calls, QStringList{QStringLiteral("interrupt")});
        const QPoint onDismiss = dismiss->mapToScene(QPointF(8, 8)).toPoint();
        QTest::mouseClick(window.panel(), Qt::LeftButton, {}, onDismiss);
        // The list has grown by one entry for each click. The press on the interrupt button must
        // not count as a dismissal too, nor the second click as another interrupt.
        QCOMPARE(recorder.calls, (QStringList{QStringLiteral("interrupt"), QStringLiteral("dismiss")}));
        test::saveScreenshot(window.panel(), QStringLiteral("banner processing hovered"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void typedInstruction_data()
    {
        // Spaces and tabs are stripped at the ends only, and a text that is empty after that is
        // not sent. A line break is not stripped, so "a" with a break after it goes out with the
        // break; QString::trimmed would remove it and does not fit this rule.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("empty") << "" << QStringList{};
        QTest::newRow("only spaces and tabs") << "  \t " << QStringList{};
        QTest::newRow("trimmed, inner spaces kept") << "  to  taxes \t" << QStringList{"send:to  taxes"};
        QTest::newRow("line breaks stay") << "a\n" << QStringList{"send:a\n"};
    }
    void typedInstruction()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, calls);
        Recorder recorder;
        // Declared before the model because setLive hands the model its address. Locals are
        // destroyed in reverse order, so the live state is still there when the model goes.
        BannerBindingState live;
        BannerModel model;
        model.setLive(&live);
        model.setUpdate(updateFor(S::listening{"a", "", false}, recorder.all()));
        // The text goes in through the model and is read back from the live state before it is
        // sent, so the test also covers the way from the edit to the shared state. canSend has to
        // agree with what send then does.
        model.editTypedText(typed);
        QCOMPARE(model.canSend(typed), !calls.isEmpty());
        model.send(live.typedText());
        QCOMPARE(recorder.calls, calls);
        QCOMPARE(live.typedText(), typed); // sending never clears the field
    }

    void waitInteractionOnlyWhileWaiting()
    {
        Recorder recorder;
        BannerModel model;
        model.setUpdate(updateFor(S::awaitingChoice{"a", "", false}, recorder.all()));
        model.pointerEnteredWaitingContent();
        // The second push keeps every callback set and changes the state alone. A single recorded
        // call after two pointer entries therefore shows that the state, and not a missing
        // callback, silences the second one.
        model.setUpdate(updateFor(S::done{"a", "", "/d", ""}, recorder.all()));
        model.pointerEnteredWaitingContent();
        QCOMPARE(recorder.calls, QStringList{"waitInteraction"});
    }

    void waveform_data()
    {
        QTest::addColumn<double>("level");
        QTest::addColumn<bool>("pulse");
        QTest::addColumn<int>("bar");
        QTest::addColumn<double>("height");
        QTest::newRow("silent, still") << 0.0 << false << 3 << 3.0;
        // The threshold belongs to silence: a level of exactly 0.02 still draws the resting height
        // of 3.
        QTest::newRow("threshold is silence") << 0.02 << false << 3 << 3.0;
        // A bar is 3 high at rest and gains up to 20 with the sound. Bar 3, the middle one of
        // seven, takes the whole gain at full level and reaches 23; bar 0 at the edge takes half
        // of it and reaches 13. A level of 7 is cut to 1 before that.
        QTest::newRow("full level, tallest bar") << 1.0 << false << 3 << 23.0;
        QTest::newRow("above one counts as one") << 7.0 << false << 0 << 13.0;
        // Every ordered comparison with a value that is not a number is false, so such a level
        // slips past simple limits. It has to be caught and drawn as silence, since a height that
        // is not a number would be of no use to the layout.
        QTest::newRow("not a number is silence") << std::nan("") << false << 2 << 3.0;
    }
    void waveform()
    {
        QFETCH(double, level);
        QFETCH(bool, pulse);
        QFETCH(int, bar);
        QFETCH(double, height);
        QCOMPARE(BannerText::waveformBarHeight(level, bar, 12.5, pulse), height);
    }
    void waveformIdlePulseStaysInItsBand()
    {
        for (double t = 0; t < 1.0; t += 0.05) {
            for (int bar = 0; bar < 7; ++bar) {
                const double h = BannerText::waveformBarHeight(0.0, bar, t, true);
                // Without sound the pulse adds at most 0.24 of the gain of 20, so a bar moves
                // between 3 and 7.8. The lower bound is strict: at none of the sampled moments may
                // a bar lie flat. The tiny addend absorbs rounding at the upper end.
                QVERIFY(h > 3.0 && h <= 3.0 + 1.0 * 0.24 * 20 + 1e-9);
            }
        }
        QCOMPARE(BannerText::countdownFraction(3.0), 1.0);
        // A remaining time of 0.75 gives one half, which fits a full span of 1.5. The lines around
        // it check the limits: a longer time is held at 1 and a negative one at 0, so the drawn
        // strip stays within its track.
        QCOMPARE(BannerText::countdownFraction(0.75), 0.5);
        QCOMPARE(BannerText::countdownFraction(-1.0), 0.0);
    }

    // The banner's corner over fake screen layouts.
    void position_data()
    {
        QTest::addColumn<QList<QRectF>>("screens");
        QTest::addColumn<bool>("hasStored");
        QTest::addColumn<QPointF>("stored");
        QTest::addColumn<QPointF>("topLeft");
        // The main window's own menu bar, which a default corner keeps clear of.
        QTest::addColumn<QRectF>("menuBar");
        const QRectF main(0, 0, 1440, 900);
        const QRectF right(1440, 0, 1920, 1080);
        // The default corner is 14 in from the left and the top of the free area. The next row
        // shows that the area and not the screen counts: an area that begins at 32 puts the banner
        // at 32 + 14 = 46.
        QTest::newRow("one screen, default corner") << QList<QRectF>{main} << false << QPointF() << QPointF(14, 14) << QRectF();
        QTest::newRow("menu bar inset") << QList<QRectF>{QRectF(0, 32, 1440, 868)} << false << QPointF() << QPointF(14, 46) << QRectF();
        QTest::newRow("stored on the main screen") << QList<QRectF>{main} << true << QPointF(600, 400) << QPointF(600, 400) << QRectF();
        QTest::newRow("stored on a second screen")
            << QList<QRectF>{main, right} << true << QPointF(2000, 500) << QPointF(2000, 500) << QRectF();
        QTest::newRow("second screen removed") << QList<QRectF>{main} << true << QPointF(2000, 500) << QPointF(14, 14) << QRectF();
        // These rows fit a banner taken to be 400 wide. At x 1240 on a screen of 1440, 200 of it
        // are visible, which is exactly half and still accepted. At 1250 it is 190, less than
        // half, so the stored place is passed over and the default corner is used.
        QTest::newRow("half off the right edge is enough")
            << QList<QRectF>{main} << true << QPointF(1240, 100) << QPointF(1240, 100) << QRectF();
        QTest::newRow("more than half off is not") << QList<QRectF>{main} << true << QPointF(1250, 100) << QPointF(14, 14) << QRectF();
        // 60 % on the right screen: used.
        QTest::newRow("mostly on one screen") << QList<QRectF>{main, right} << true << QPointF(1280, 100)
                                              << QPointF(1280, 100) << QRectF();
        // Straddling a gap between two screens, 40 % on each: not used (not summed).
        QTest::newRow("split between two screens")
            << QList<QRectF>{QRectF(0, 0, 1000, 900), QRectF(1080, 0, 1000, 900)} << true << QPointF(840, 100)
            << QPointF(14, 14) << QRectF();
        // The bar covers y 24 to 50 across the whole width, so a banner at 14 would lie on it. It
        // moves to 50 + 14 = 64. This concerns the default corner alone; the last row stores a
        // place on the very same bar and keeps it.
        const QRectF maximised(0, 24, 1440, 26); // under a title bar, the width of the screen
        QTest::newRow("default corner under the main window's menu bar")
            << QList<QRectF>{main} << false << QPointF() << QPointF(14, 64) << maximised;
        QTest::newRow("a menu bar away from the corner") << QList<QRectF>{main} << false << QPointF() << QPointF(14, 14)
                                                         << QRectF(700, 300, 600, 26);
        QTest::newRow("a stored place stays where the user put it")
            << QList<QRectF>{main} << true << QPointF(20, 20) << QPointF(20, 20) << maximised;
    }

    void position()
    {
        QFETCH(QList<QRectF>, screens);
        QFETCH(bool, hasStored);
        QFETCH(QPointF, stored);
        UserDefaults &defaults = UserDefaults::standard();
        // isFree decides whether a stored place counts. It is switched off first, so that a place
        // saved by an earlier row cannot reach a row that stands for a person who never moved the
        // banner.
        defaults.setValue(QStringLiteral("quimo.banner.isFree"), false);
        if (hasStored)
            BannerPlacement::saveFree(defaults, stored);
        QFETCH(QRectF, menuBar);
        // The first screen of the list is the one whose corner serves as the default. An empty
        // rectangle in the table means that there is no menu bar, and it is passed on as nullopt
        // so that it is not taken for a bar of no size.
        const QPointF corner = BannerPlacement::topLeft(BannerPlacement::storedFree(defaults), screens, screens.first(),
                                                        menuBar.isEmpty() ? std::nullopt : std::optional<QRectF>(menuBar));
        QTEST(corner, "topLeft");
        defaults.setValue(QStringLiteral("quimo.banner.isFree"), false);
        // With the flag off, storedFree must report no place, whatever coordinates were saved a
        // few lines above.
        QCOMPARE(BannerPlacement::storedFree(defaults), std::nullopt);
    }

    void frames()
    {
        const QRectF visible(0, 0, 1000, 800);
        // Clamping keeps the size; left and top win for a frame larger than the screen.
        QCOMPARE(BannerPlacement::clamped(QRectF(950, 10, 400, 200), visible), QRectF(600, 10, 400, 200));
        // Both directions are held at once: x -50 goes to 0, and a frame that would end at 700 +
        // 200 = 900 on a screen of 800 moves up to 600.
        QCOMPARE(BannerPlacement::clamped(QRectF(-50, 700, 400, 200), visible), QRectF(0, 600, 400, 200));
        QCOMPARE(BannerPlacement::clamped(QRectF(10, 10, 1200, 900), visible), QRectF(0, 0, 1200, 900));
        // In the default corner, left and top are both 14 away: it leaves to the left.
        QCOMPARE(BannerPlacement::offscreen(QRectF(14, 14, 400, 180), visible), QRectF(-426, 14, 400, 180));
        // The frame leaves through its nearest edge and goes on a little beyond it. 586 + 400 ends
        // 14 from the right edge, so x becomes 1000 + 26. The next frame ends 10 above the bottom,
        // so y becomes 800 + 30. The other coordinate stays, which makes the slide straight.
        QCOMPARE(BannerPlacement::offscreen(QRectF(586, 300, 400, 180), visible), QRectF(1026, 300, 400, 180));
        QCOMPARE(BannerPlacement::offscreen(QRectF(300, 600, 400, 190), visible), QRectF(300, 830, 400, 190));
        // A click is not a drag; two points are.
        QVERIFY(!BannerPlacement::isDrag(QPointF(1.5, 0)));
        QVERIFY(BannerPlacement::isDrag(QPointF(2, 0)));
        // A drag past the right edge holds at the edge.
        QCOMPARE(BannerPlacement::dragged(QPointF(500, 100), QPointF(400, 0), QSizeF(400, 200), visible), QPointF(600, 100));
        // Without a screen there is no edge to hold at, so the whole movement counts: 500 + 400 =
        // 900. With the screen of 1000, the same drag stopped at 1000 - 400 = 600.
        QCOMPARE(BannerPlacement::dragged(QPointF(500, 100), QPointF(400, 0), QSizeF(400, 200), std::nullopt),
                 QPointF(900, 100));
    }

    // The banner out of the way of an open menu of the main window, which
    // that window draws inside itself and so under the banner.
    // The main window's menu bar comes under a banner resting at its default
    // corner (the window was maximised with the banner up): the banner moves
    // below the bar. A banner the person placed stays where they put it.
    void bannerFollowsTheMenuBarItRestsOn_data()
    {
        QTest::addColumn<bool>("placed");
        QTest::newRow("at its default corner") << false;
        QTest::newRow("placed by the person") << true;
    }
    void bannerFollowsTheMenuBarItRestsOn()
    {
        QFETCH(bool, placed);
        const QRectF area(QGuiApplication::primaryScreen()->availableGeometry());
        // The place is 120 below the top of the area, while the bar used later covers 8 to 32. The
        // placed banner can therefore stay where it is and still not touch the bar, as the last
        // check demands of both rows.
        const QPointF free = area.topLeft() + QPointF(200, 120);
        if (placed)
            BannerPlacement::saveFree(UserDefaults::standard(), free);
        // A failing QVERIFY or QCOMPARE returns from the function at once. The guard forgets the
        // stored place on that way out too; otherwise later tests would find their banner at this
        // spot and not in the corner.
        const auto forget = qScopeGuard([] { UserDefaults::standard().remove(QStringLiteral("quimo.banner.isFree")); });
        std::optional<QRectF> menuBar;
        NotificationWindow window;
        // The window asks this function for the area to avoid. It refers to the local variable, so
        // assigning to menuBar changes the answer; the banner looks again when keepClearMoved is
        // called. The variable is declared before the window and so outlives it.
        window.keepClearOf = [&] { return menuBar; };
        window.updateBanner(updateFor(S::awaitingChoice{"bar.pdf", "pdf", false}));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        const QPoint resting = window.panel()->position();
        QCOMPARE(QPointF(resting), placed ? free : area.topLeft() + QPointF(14, 14));

        menuBar = QRectF(area.left(), area.top() + 8, area.width(), 24);
        window.keepClearMoved();
        // The bar ends 8 + 24 = 32 below the top of the area, and the banner rests 14 below that,
        // at 46, where it had been at 14. Its x does not change. QTRY is used because the move may
        // take a moment.
        QTRY_COMPARE(window.panel()->position(), placed ? resting : QPoint(resting.x(), int(menuBar->bottom() + 14)));
        QVERIFY(!window.panel()->geometry().intersects(menuBar->toAlignedRect()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void steppedAside_data()
    {
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QRectF>("menu");
        QTest::addColumn<QRectF>("expected");
        // The banner covers x 14 to 454 and y 64 to 264 on a screen of 1000 by 800. A menu that
        // begins exactly at 454 shares an edge with it but no area, so the banner is left alone,
        // just as with one further away.
        const QRectF corner(14, 64, 440, 200);
        QTest::newRow("a menu clear of the banner leaves it") << corner << QRectF(700, 50, 200, 70) << corner;
        QTest::newRow("a menu touching only the corner's edge leaves it")
            << corner << QRectF(454, 50, 200, 70) << corner;
        // The menu ends at 50 + 70 = 120, and the banner moves to 14 below that, at 134. Going
        // down is the first choice, and x stays as it is.
        QTest::newRow("under the Help menu: below it") << corner << QRectF(0, 50, 200, 70) << QRectF(14, 134, 440, 200);
        // Below this menu the banner would begin at 764 and end at 964, past the screen's 800. It
        // goes to the right instead, to 200 + 14 = 214, where it ends at 654 and fits.
        QTest::newRow("a menu too long to stand below: beside it")
            << corner << QRectF(0, 50, 200, 700) << QRectF(214, 64, 440, 200);
        // Below, the banner would again run past the screen, and to the right it would have to
        // begin at 1004. So it goes left of the menu: 800 - 14 - 440 = 346.
        QTest::newRow("no room below or to the right: to its left")
            << QRectF(540, 64, 440, 200) << QRectF(800, 50, 190, 700) << QRectF(346, 64, 440, 200);
        // The menu is 900 wide and reaches down to 750, which leaves no room on any of the three
        // sides. The banner then keeps its x and goes down as far as it can, to 800 - 200 = 600,
        // where it still covers part of the menu.
        QTest::newRow("no room anywhere: as low as the screen allows")
            << corner << QRectF(0, 50, 900, 700) << QRectF(14, 600, 440, 200);
    }
    void steppedAside()
    {
        QFETCH(QRectF, frame);
        QFETCH(QRectF, menu);
        QTEST(BannerPlacement::steppedAside(frame, menu, QRectF(0, 0, 1000, 800)), "expected");
    }

    void sizes_data()
    {
        QTest::addColumn<qreal>("row");
        QTest::addColumn<qreal>("screenWidth");
        QTest::addColumn<qreal>("fallback");
        QTest::addColumn<qreal>("width");
        // The card is the measured row plus 84: a row of 400 gives 484. A row of 200 would give
        // 284 and is raised to the minimum of 360. On a screen 500 wide the 484 are cut to 420. A
        // row of 0 means that nothing was measured, and the fallback is used as it is.
        QTest::newRow("narrow row: minimum") << 200.0 << 1440.0 << 360.0 << 360.0;
        QTest::newRow("wide row") << 400.0 << 1440.0 << 360.0 << 484.0;
        QTest::newRow("capped by a small screen") << 400.0 << 500.0 << 360.0 << 420.0;
        QTest::newRow("nothing measured: fallback") << 0.0 << 1440.0 << 520.0 << 520.0;
    }
    void sizes()
    {
        QFETCH(qreal, row);
        QFETCH(qreal, screenWidth);
        QFETCH(qreal, fallback);
        QTEST(BannerPlacement::cardWidth(row, QRectF(0, 0, screenWidth, 900), fallback), "width");
        // The wanted height of 1000 is cut to 740 on a screen 800 high, and to 840 when no screen
        // is known. A height that is not a number gives 160, so the panel keeps a usable size even
        // then.
        QCOMPARE(BannerPlacement::panelHeight(1000, QRectF(0, 0, 1440, 800)), 740.0);
        QCOMPARE(BannerPlacement::panelHeight(std::nan(""), QRectF(0, 0, 1440, 800)), 160.0);
        QCOMPARE(BannerPlacement::panelHeight(1000, std::nullopt), 840.0);
    }

    void traySections_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("groups"); // one letter per row: "-" ungrouped, else the group
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QList<int>>("sectionSizes");
        QTest::addColumn<QString>("overflow");
        QTest::addColumn<QString>("sectionKinds"); // one letter per section: "g" a group, "-" a single file
        QTest::newRow("one") << 1 << "-" << false << "1 waiting" << QList<int>{1} << "" << "-";
        QTest::newRow("five fit") << 5 << "-----" << false << "5 waiting" << QList<int>{1, 1, 1, 1, 1} << "" << "-----";
        // A tray that is not expanded shows five files and counts the rest, so the sixth becomes
        // "+ 1 more". The header still counts all six.
        QTest::newRow("six") << 6 << "------" << false << "6 waiting" << QList<int>{1, 1, 1, 1, 1} << "+ 1 more" << "-----";
        // The expanded tray has a limit as well: 12 of the 15 files are drawn, and the other three
        // are said to be in the inbox, since expanding further would not bring them up.
        QTest::newRow("fifteen expanded") << 15 << "---------------" << true << "15 waiting"
                                          << QList<int>{1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1} << "+ 3 more in the inbox"
                                          << "------------";
        // The cut falls inside the group: after three single files there is room for two of its
        // four. The section stays a group with the two rows, and the header counts the group once
        // and the files in full.
        QTest::newRow("cut group stays a group") << 7 << "---gggg" << false << "7 waiting \u00B7 1 group"
                                                 << QList<int>{1, 1, 1, 2} << "+ 2 more" << "---g";
        // Sections follow the order of the queue and do not gather a group's scattered files. A
        // single file between the two members splits them into separate sections, while the header
        // goes on counting one group.
        QTest::newRow("group split by a single") << 3 << "g-g" << false << "3 waiting \u00B7 1 group" << QList<int>{1, 1, 1}
                                                 << "" << "g-g";
        QTest::newRow("two groups") << 4 << "gghh" << false << "4 waiting \u00B7 2 groups" << QList<int>{2, 2} << "" << "gg";
        // What is left of a group of which one file waits is that file alone.
        QTest::newRow("a group down to one file") << 3 << "-g-" << false << "3 waiting" << QList<int>{1, 1, 1} << "" << "---";
        QTest::newRow("beside a group") << 3 << "ggh" << false << "3 waiting \u00B7 1 group" << QList<int>{2, 1} << "" << "g-";
    }
    void traySections()
    {
        QFETCH(int, count);
        QFETCH(QString, groups);
        QFETCH(bool, expanded);
        QHash<QChar, QUuid> ids;
        QList<ArrivalQueueRow> rows;
        for (int i = 0; i < count; ++i) {
            // Each letter gets its group id the first time it is seen and the same id after that;
            // a dash leaves the file without one. The string has to hold at least as many letters
            // as count says.
            const QChar g = groups.at(i);
            std::optional<QUuid> group;
            if (g != QLatin1Char('-')) {
                if (!ids.contains(g))
                    ids.insert(g, QUuid::createUuid());
                group = ids.value(g);
            }
            rows << queueRow(QStringLiteral("f%1.pdf").arg(i), group);
        }
        QueueTrayModel tray;
        tray.setQueue(rows, std::nullopt);
        tray.setExpanded(expanded);
        QTEST(tray.headerText(), "header");
        QList<int> sizes;
        for (const QVariant &section : tray.sections())
            sizes << int(section.toMap().value("rows").toList().size());
        QTEST(sizes, "sectionSizes");
        QString kinds;
        // An empty groupId marks a section drawn as a single file. The file h in the last row does
        // carry a group id, but it is alone with it, so its section must come out as a dash.
        for (const QVariant &section : tray.sections())
            kinds += section.toMap().value("groupId").toString().isEmpty() ? u'-' : u'g';
        QTEST(kinds, "sectionKinds");
        QFETCH(QString, overflow);
        // The overflow text is asked for only while something is hidden. In the other rows the
        // empty string of the table stands for no such line at all.
        QCOMPARE(tray.hiddenCount() >= 1 ? tray.overflowText() : QString(), overflow);
    }

    // A push keeps the drawn rows of the files that stay shown and makes rows
    // only for the files new to the shown part; the tray then shows the
    // queue's first files in order, with their captions and pick marks. The
    // files are letters: lower case alone, upper case one group.
    void trayPushesKeepTheRowsThatStay_data()
    {
        // The made column counts the rows that the push had to create. Keeping the others matters
        // because a row that is replaced loses what is going on in it, such as a pointer resting
        // on it or a press that is about to become a drag.
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("picked"); // "" outside pick mode
        QTest::addColumn<bool>("expanded");
        QTest::addColumn<QString>("shownAfter");
        QTest::addColumn<int>("made");
        QTest::newRow("files behind the shown ones") << "abcde" << "abcdefgh" << "" << false << "abcde" << 0;
        QTest::newRow("the head leaves") << "abcde" << "bcde" << "" << false << "bcde" << 0;
        // Five of seven files are drawn, a to e. When a leaves, b to e stay and f moves into view,
        // so one row is made.
        QTest::newRow("the head leaves, one more is shown") << "abcdefg" << "bcdefg" << "" << false << "bcdef" << 1;
        QTest::newRow("a file moves up") << "abcde" << "dabce" << "" << false << "dabce" << 0;
        QTest::newRow("pick mode marks a file") << "abc" << "abc" << "b" << false << "abc" << 0;
        // The queue does not change. Expanding raises the limit from 5 rows to 12, so f to l are
        // added: 7 new rows beside the 5 that stay, and m and n remain hidden.
        QTest::newRow("expanded") << "abcdefghijklmn" << "abcdefghijklmn" << "" << true << "abcdefghijkl" << 7;
        QTest::newRow("a group's run grows") << "aCDb" << "aCDEb" << "" << false << "aCDEb" << 1;
        QTest::newRow("the group's first file leaves") << "aCDEb" << "aDEb" << "" << false << "aDEb" << 0;
        // The files a and b move from sections of their own into the section of a group, and their
        // rows are made again there. The file c stays alone and keeps its row, so two are made.
        QTest::newRow("files grouped") << "abc" << "ABc" << "" << false << "ABc" << 2;
    }
    void trayPushesKeepTheRowsThatStay()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, picked);
        QFETCH(bool, expanded);
        QFETCH(QString, shownAfter);
        QFETCH(int, made);
        const QUuid group = QUuid::createUuid();
        QHash<QChar, QUuid> ids;
        // The lower-case letter is the file's identity and its case says only whether it is in the
        // group. The ids are remembered across calls, so an a in the first queue and an A in the
        // second are the same file that has joined the group, not two files.
        const auto queueOf = [&](const QString &letters) {
            QList<ArrivalQueueRow> queue;
            for (const QChar letter : letters) {
                const QChar name = letter.toLower();
                ArrivalQueueRow row = queueRow(QStringLiteral("%1.pdf").arg(name), letter.isUpper() ? std::optional(group) : std::nullopt);
                if (!ids.contains(name))
                    ids.insert(name, row.id);
                row.id = ids.value(name);
                queue << row;
            }
            return queue;
        };
        NotificationWindow window;
        window.updateBanner(updateFor(S::processing{"scan.pdf", "pdf", {}}));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        // The rows drawn, top to bottom: each file's letter and its row.
        const auto drawn = [&] {
            QList<QQuickItem *> rows = shown(window.chrome(), "queueRow");
            // Sorted by the position in the scene and not by y(), because y() is relative to the
            // parent and rows of different sections may have different parents.
            std::ranges::sort(rows, {}, [](QQuickItem *row) { return row->mapToScene(QPointF()).y(); });
            QList<std::pair<QString, QQuickItem *>> letters;
            for (QQuickItem *row : rows)
                letters << std::pair{row->property("row").toMap().value("filename").toString().left(1), row};
            return letters;
        };
        const auto lettersOf = [](const QList<std::pair<QString, QQuickItem *>> &rows) {
            QString letters;
            for (const auto &[letter, row] : rows)
                letters += letter;
            return letters;
        };
        const QString shownBefore = [&] {
            QString letters;
            // The tray starts unexpanded, so five files at most are drawn. The letters are lowered
            // because the drawn ones are read from the file names, which do not show the group.
            for (const QChar letter : before.left(5))
                letters += letter.toLower();
            return letters;
        }();
        window.updateQueue(queueOf(before), std::nullopt);
        QTRY_COMPARE(lettersOf(drawn()), shownBefore);
        // A QPointer becomes null when its item is deleted. A row that was removed can therefore
        // not be mistaken for a kept one, even if a new item happens to be created at the old
        // address.
        QHash<QString, QPointer<QQuickItem>> rowsBefore;
        for (const auto &[letter, row] : drawn())
            rowsBefore.insert(letter, row);

        // The optional stays empty for rows without picked letters, since a set that is present,
        // even an empty one, would switch the tray into pick mode.
        std::optional<QSet<QUuid>> picking;
        if (!picked.isEmpty()) {
            picking.emplace();
            for (const QChar letter : picked)
                picking->insert(ids.value(letter));
        }
        const QList<ArrivalQueueRow> queue = queueOf(after);
        window.updateQueue(queue, picking);
        // Waits for the model before it looks at the drawing. In some rows, such as the one that
        // only marks a file, the drawn letters are the same before and after, so they could not
        // show that the push has arrived.
        QTRY_VERIFY(window.tray()->rows() == queue && window.tray()->picking() == picking.has_value());
        if (expanded)
            window.tray()->setExpanded(true);
        QTRY_COMPARE(lettersOf(drawn()), shownAfter.toLower());
        int newRows = 0;
        for (const auto &[letter, row] : drawn()) {
            // An item other than the one drawn for this letter before counts as made; so does a
            // letter that had no row, because the lookup then gives a null pointer.
            if (rowsBefore.value(letter) != row)
                ++newRows;
            const QVariantMap data = row->property("row").toMap();
            QCOMPARE(data.value("picked").toBool(), picked.contains(letter));
            auto *mark = row->findChild<QQuickItem *>(QStringLiteral("pickMark"));
            QVERIFY(mark);
            QCOMPARE(mark->property("name").toString(), picked.contains(letter) ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("circle"));
            // Only a single file at the head is "next"; a group leaves it to its header.
            const bool next = letter == after.left(1) && after.at(0).isLower();
            QCOMPARE(data.value("caption").toString(), next ? QStringLiteral("next") : QString());
        }
        QCOMPARE(newRows, made);
        const int grouped = int(std::ranges::count_if(shownAfter, [](QChar letter) { return letter.isUpper(); }));
        QCOMPARE(texts(shown(window.chrome(), "groupTagLabel")),
                 grouped > 1 ? QStringList{QStringLiteral("GROUPED \u00B7 %1").arg(grouped)} : QStringList());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void trayCaptionsAndActions()
    {
        const QUuid group = QUuid::createUuid();
        QList<ArrivalQueueRow> rows{queueRow("a.pdf", std::nullopt, true), queueRow("b.pdf"), queueRow("c.pdf", group),
                                    queueRow("d.pdf", group)};
        QueueTrayModel tray;
        // Connected before the first push, so the count of 1 after two pushes proves both halves:
        // the first one notified, and the equal second one did not.
        QSignalSpy changed(&tray, &QueueTrayModel::changed);
        tray.setQueue(rows, std::nullopt);
        QVERIFY(!tray.setQueue(rows, std::nullopt)); // an equal push notifies nobody
        QCOMPARE(changed.size(), 1);
        const QVariantList sections = tray.sections();
        // Downloading wins over next.
        QCOMPARE(sections.at(0).toMap().value("rows").toList().at(0).toMap().value("caption").toString(),
                 QStringLiteral("downloading\u2026"));
        QVERIFY(sections.at(0).toMap().value("isNext").toBool());
        QCOMPARE(sections.at(1).toMap().value("rows").toList().at(0).toMap().value("caption").toString(), QString());

        QStringList calls;
        // The ids are recorded with toString(), which writes braces. The tray is called with the
        // text form without them, except for ungroup, which gets the braced form, so the expected
        // list also shows that the text was parsed into a proper id each time.
        ArrivalQueueActions actions;
        actions.sortFirst = [&](QUuid id) { calls << "sortFirst:" + id.toString(); };
        actions.beginPicking = [&](QUuid id) { calls << "beginPicking:" + id.toString(); };
        actions.togglePick = [&](QUuid id) { calls << "togglePick:" + id.toString(); };
        actions.commitPicking = [&] { calls << "commitPicking"; };
        actions.cancelPicking = [&] { calls << "cancelPicking"; };
        actions.groupAll = [&] { calls << "groupAll"; };
        actions.ungroup = [&](QUuid id) { calls << "ungroup:" + id.toString(); };
        actions.remove = [&](QUuid id) { calls << "remove:" + id.toString(); };
        actions.clear = [&] { calls << "clear"; };
        // Returns true so that the result of tray.reorder can be told apart: true outside pick
        // mode comes from here, and false while picking means that the tray refused without
        // asking.
        actions.reorder = [&](QUuid a, QUuid b) {
            calls << "reorder:" + a.toString() + ">" + b.toString();
            return true;
        };
        actions.addToCurrent = [&](QUuid a) {
            calls << "addToCurrent:" + a.toString();
            return true;
        };
        actions.dragChanged = [&](bool on) { calls << QStringLiteral("dragChanged:%1").arg(on); };
        tray.setActions(actions);
        const QString a = rows[0].id.toString(QUuid::WithoutBraces);
        const QString b = rows[1].id.toString(QUuid::WithoutBraces);
        tray.sortFirst(b);
        tray.beginPicking(b);
        tray.togglePick(a); // outside pick mode: nothing
        tray.groupAll();
        tray.ungroup(group.toString());
        tray.remove(a);
        tray.clear();
        QVERIFY(tray.reorder(a, b));
        QVERIFY(tray.addToCurrent(a));
        tray.dragChanged(true);
        QCOMPARE(calls, (QStringList{"sortFirst:" + rows[1].id.toString(), "beginPicking:" + rows[1].id.toString(), "groupAll",
                                     "ungroup:" + group.toString(), "remove:" + rows[0].id.toString(), "clear",
                                     "reorder:" + rows[0].id.toString() + ">" + rows[1].id.toString(),
                                     "addToCurrent:" + rows[0].id.toString(), "dragChanged:1"}));
        calls.clear();
        // Passing a set puts the tray in pick mode with b picked. From here togglePick goes
        // through, which it did not a few lines above, and reorder is refused, so the list of
        // calls ends with cancelPicking.
        tray.setQueue(rows, QSet<QUuid>{rows[1].id});
        QCOMPARE(tray.pickCount(), 1);
        tray.togglePick(a);
        tray.commitPicking();
        tray.cancelPicking();
        QVERIFY(!tray.reorder(a, b)); // no reordering while picking
        QCOMPARE(calls, (QStringList{"togglePick:" + rows[0].id.toString(), "commitPicking", "cancelPicking"}));
    }

    // A row dragged out of the tray hands the desktop the staged copy, never
    // the waiting file itself.
    void trayDragNamesTheStagedCopy()
    {
        const QString inbox = home->home() + QStringLiteral("/Downloads");
        const QString source = home->writeFile(QStringLiteral("Downloads/invoice.pdf"), "%PDF-1.4 invoice");
        auto cache = DragCopyCache::create(home->path() + QStringLiteral("/copies"));
        ArrivalQueueRow row = queueRow("invoice.pdf");
        row.sourceURL = QUrl::fromLocalFile(source);
        QueueTrayModel tray;
        tray.setQueue({row}, std::nullopt);
        QStringList drags;
        ArrivalQueueActions actions;
        actions.sortFirst = [](QUuid) {};
        actions.dragChanged = [&](bool on) { drags << (on ? "begin" : "end"); };
        tray.setActions(actions);
        QueueDragSource dragSource(tray, cache);
        std::unique_ptr<QMimeData> payload;
        // Takes the place of the desktop's drag. The function receives ownership of the data and
        // keeps it for the checks below. It returns at once, so whatever holds inside it is what
        // holds during the drag: the active id is set here and is empty again afterwards.
        dragSource.runDrag = [&](QMimeData *data) {
            payload.reset(data);
            QCOMPARE(dragSource.activeId(), row.id.toString(QUuid::WithoutBraces)); // drops inside know the row
        };
        dragSource.start(row.id.toString(QUuid::WithoutBraces));
        // start returns before the copy is staged, so the test waits for the drag to begin. The 10
        // seconds are an upper limit for a slow disk, not a delay.
        QTRY_VERIFY_WITH_TIMEOUT(payload != nullptr, 10000);
        QCOMPARE(drags, (QStringList{"begin", "end"}));
        QVERIFY(dragSource.activeId().isEmpty());
        QVERIFY(payload->hasUrls());
        QCOMPARE(payload->urls().size(), 1);
        const QString dragged = payload->urls().first().toLocalFile();
        QVERIFY2(dragged != source, qPrintable(dragged));
        // The slash after the root matters: without it, a neighbouring folder such as copies2,
        // which the next test uses, would pass for a place inside copies.
        QVERIFY2(dragged.startsWith(cache->root() + QLatin1Char('/')), qPrintable(dragged));
        QCOMPARE(QFileInfo(dragged).fileName(), QStringLiteral("invoice.pdf"));
        QFile copy(dragged);
        QVERIFY(copy.open(QIODevice::ReadOnly));
        QCOMPARE(copy.readAll(), QByteArray("%PDF-1.4 invoice"));
        // Besides the copy's address the drag carries the row's id under a type of its own. That
        // is how a drop inside the banner tells which waiting file it is, since the address names
        // the copy.
        QCOMPARE(payload->data(QueueDrag::kQueueMimeType), row.id.toString(QUuid::WithoutBraces).toUtf8());
        QVERIFY(QFile::exists(source)); // the waiting file stays where it is
        Q_UNUSED(inbox);
    }

    void trayDragOfAMissingFileStartsNothing()
    {
        auto cache = DragCopyCache::create(home->path() + QStringLiteral("/copies2"));
        ArrivalQueueRow row = queueRow("gone.pdf");
        row.sourceURL = QUrl::fromLocalFile(home->home() + QStringLiteral("/Downloads/gone.pdf"));
        QueueTrayModel tray;
        tray.setQueue({row}, std::nullopt);
        QueueDragSource dragSource(tray, cache);
        bool dragged = false;
        dragSource.runDrag = [&](QMimeData *data) {
            delete data;
            dragged = true;
        };
        // The spy is connected before start, so that a failure reported straight away is counted
        // too.
        QSignalSpy failed(&dragSource, &QueueDragSource::stagingFailed);
        dragSource.start(row.id.toString(QUuid::WithoutBraces));
        // Waiting for the failure comes first. Only once staging is known to have ended does the
        // missing drag mean that none was started, and not that it has yet to come.
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
        QVERIFY(!dragged);
    }

    // A row dragged with the pointer offers other programs a copy only when
    // drag copies are on and the file has finished arriving: a copy of a file
    // still growing would be cut short. Otherwise the drag carries the row
    // alone and can only be dropped inside the banner.
    void trayDragOffersACopyOnlyOfASettledFile_data()
    {
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<bool>("copiesOn");
        QTest::addColumn<bool>("knowsItsFile");
        QTest::addColumn<bool>("offersFile");
        QTest::newRow("settled, copies on") << false << true << true << true;
        QTest::newRow("still downloading") << true << true << true << false;
        QTest::newRow("copies off") << false << false << true << false;
        QTest::newRow("copies off, downloading") << true << false << true << false;
        // Without a source address there is nothing to copy. The drag still starts and carries the
        // row's id, so the file can be moved about within the tray.
        QTest::newRow("no known file") << false << true << false << false;
    }
    void trayDragOffersACopyOnlyOfASettledFile()
    {
        QFETCH(bool, downloading);
        QFETCH(bool, copiesOn);
        QFETCH(bool, knowsItsFile);
        QFETCH(bool, offersFile);
        // Written before the window is made and removed at the end of the test, so the rows do not
        // depend on one another and later tests find the switch unset.
        UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, copiesOn);
        const QString source = home->writeFile(QStringLiteral("Downloads/growing.pdf"), QByteArray(90, 'x'));
        ArrivalQueueRow row = queueRow("growing.pdf", std::nullopt, downloading);
        if (knowsItsFile)
            row.sourceURL = QUrl::fromLocalFile(source);
        NotificationWindow window(nullptr, DragCopyCache::create(home->path() + QStringLiteral("/tray-copies")));
        QStringList drags;
        ArrivalQueueActions actions;
        actions.sortFirst = [](QUuid) {};
        actions.dragChanged = [&](bool on) { drags << (on ? "begin" : "end"); };
        window.setQueueActions(actions);
        window.updateBanner(updateFor(S::awaitingChoice{"scan.pdf", "pdf", false}));
        window.updateQueue({row, queueRow("later.png")}, std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        std::unique_ptr<QMimeData> payload;
        QString activeDuringDrag;
        window.queueDrag()->runDrag = [&](QMimeData *data) {
            payload.reset(data);
            activeDuringDrag = window.queueDrag()->activeId();
        };
        const QList<QQuickItem *> rows = shown(window.chrome(), "queueRow");
        QCOMPARE(rows.size(), 2);
        const QPoint from = rows.first()->mapToScene(QPointF(24, rows.first()->height() / 2)).toPoint();
        // A press and two moves make a drag the way a hand does. The first move of 3 is too short
        // to count, and the second, 12 from the press, lies beyond the 10 pixels that Qt by
        // default requires before a press becomes a drag.
        QTest::mousePress(window.panel(), Qt::LeftButton, {}, from);
        QTest::mouseMove(window.panel(), from + QPoint(3, 0));
        QTest::mouseMove(window.panel(), from + QPoint(12, 0));
        QTRY_VERIFY_WITH_TIMEOUT(payload != nullptr, 10000);
        QTest::mouseRelease(window.panel(), Qt::LeftButton, {}, from + QPoint(12, 0));
        // The id was read while the drag ran. It has to be known even when the drag offers no
        // file, since a drop inside the banner is then the one thing it is good for.
        QCOMPARE(activeDuringDrag, row.id.toString(QUuid::WithoutBraces)); // a drop inside knows the row
        QCOMPARE(payload->data(QueueDrag::kQueueMimeType), row.id.toString(QUuid::WithoutBraces).toUtf8());
        QCOMPARE(payload->hasUrls(), offersFile);
        if (offersFile)
            QVERIFY(payload->urls().value(0).toLocalFile() != source); // the staged copy, never the file
        QTRY_COMPARE(drags, (QStringList{"begin", "end"}));
        QVERIFY(window.queueDrag()->activeId().isEmpty());
        UserDefaults::standard().remove(DragCopyCoordinator::kEnabledKey);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A drag runs an event loop of its own until the button is released, and
    // meanwhile the queue goes on changing: another waiting file vanishes,
    // then the dragged one itself (removed, or lost while still growing). The
    // tray drops their rows while the drag is on, and the drag ends cleanly.
    void trayDragOutlivesItsRow_data()
    {
        QTest::addColumn<bool>("downloading");
        QTest::addColumn<bool>("copiesOn");
        QTest::newRow("still downloading, copies on") << true << true;
        QTest::newRow("settled, copies off") << false << false;
        QTest::newRow("settled, copies on") << false << true;
    }
    void trayDragOutlivesItsRow()
    {
        QFETCH(bool, downloading);
        QFETCH(bool, copiesOn);
        UserDefaults::standard().setValue(DragCopyCoordinator::kEnabledKey, copiesOn);
        ArrivalQueueRow dragged = queueRow("qc.pdf", std::nullopt, downloading);
        dragged.sourceURL = QUrl::fromLocalFile(home->writeFile(QStringLiteral("Downloads/qc.pdf"), "%PDF-1.4 qc"));
        const ArrivalQueueRow other = queueRow("qb.pdf");
        const ArrivalQueueRow stays = queueRow("qd.pdf");
        NotificationWindow window(nullptr, DragCopyCache::create(home->path() + QStringLiteral("/outlive-copies")));
        QStringList drags;
        ArrivalQueueActions actions;
        actions.sortFirst = [](QUuid) {};
        actions.dragChanged = [&](bool on) { drags << (on ? "begin" : "end"); };
        window.setQueueActions(actions);
        window.updateBanner(updateFor(S::awaitingChoice{"qa.pdf", "pdf", false}));
        window.updateQueue({other, dragged, stays}, std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        const auto rowShown = [&](const ArrivalQueueRow &row) -> QQuickItem * {
            for (QQuickItem *item : shown(window.chrome(), "queueRow"))
                if (item->property("row").toMap().value("id").toString() == row.id.toString(QUuid::WithoutBraces))
                    return item;
            return nullptr;
        };
        QTRY_VERIFY(rowShown(dragged) && rowShown(other) && rowShown(stays));
        // Becomes null when the row's item is deleted, which is what the code inside the drag
        // waits for. A plain pointer could not tell.
        QPointer<QQuickItem> pressed = rowShown(dragged);

        // What a drag does while the button is held: the queue changes, twice,
        // and the tray is redrawn each time within the drag's own loop.
        bool ran = false;
        // Runs where the real drag would hold its own event loop. The QTRY checks inside turn the
        // loop as well, so the tray really redraws and deletes rows while the code that started
        // the drag has yet to return.
        window.queueDrag()->runDrag = [&](QMimeData *data) {
            std::unique_ptr<QMimeData> payload(data);
            ran = true;
            window.updateQueue({dragged, stays}, std::nullopt);
            QTRY_VERIFY(!rowShown(other));
            window.updateQueue({stays}, std::nullopt);
            QTRY_VERIFY(pressed.isNull());
            // The pressed row is gone by now, yet the id must still be known until the drag ends.
            // It therefore cannot be kept in the row.
            QCOMPARE(window.queueDrag()->activeId(), dragged.id.toString(QUuid::WithoutBraces));
        };
        const QPoint from = pressed->mapToScene(QPointF(24, pressed->height() / 2)).toPoint();
        QTest::mousePress(window.panel(), Qt::LeftButton, {}, from);
        QTest::mouseMove(window.panel(), from + QPoint(3, 0));
        QTest::mouseMove(window.panel(), from + QPoint(12, 0));
        QTRY_VERIFY_WITH_TIMEOUT(ran, 10000);
        // A check that fails inside runDrag leaves only that lambda, and the test function would
        // go on. This line ends the test in that case, before the later checks report
        // consequences.
        QVERIFY(!QTest::currentTestFailed());
        QTest::mouseRelease(window.panel(), Qt::LeftButton, {}, from + QPoint(12, 0));
        QTRY_COMPARE(drags, (QStringList{"begin", "end"}));
        QVERIFY(window.queueDrag()->activeId().isEmpty());
        QVERIFY(rowShown(stays)); // the tray goes on showing what waits
        QCOMPARE(shown(window.chrome(), "queueRow").size(), 1);
        UserDefaults::standard().remove(DragCopyCoordinator::kEnabledKey);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A footer row's chip is the kind the arrival read from the entry, never
    // its name's: a folder has no extension (one called moved.pdf is no
    // document), so every folder gets the same unknown-kind page.
    void footerChipIsTheEntrysKind_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("folder");
        QTest::addColumn<QString>("symbol");
        QTest::newRow("a file moved.pdf") << "moved.pdf" << false << "document";
        QTest::newRow("a folder moved.pdf") << "moved.pdf" << true << "questionmark.text.page";
        QTest::newRow("a folder x") << "x" << true << "questionmark.text.page";
        QTest::newRow("a folder photos.jpg.d") << "photos.jpg.d" << true << "questionmark.text.page";
    }
    void footerChipIsTheEntrysKind()
    {
        QFETCH(QString, name);
        QFETCH(bool, folder);
        QFETCH(QString, symbol);
        test::approve({QStringLiteral("~/Downloads")});
        const QString path = home->home() + QStringLiteral("/Downloads/") + name;
        if (folder)
            QVERIFY(QDir().mkpath(path));
        else
            home->writeFile(QStringLiteral("Downloads/") + name, "%PDF-1.4 a");
        // lstat reads the entry itself and does not follow a symbolic link. Its mode is what tells
        // DetectedFile whether the path is a folder, since the name moved.pdf gives no hint.
        struct stat st;
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &st), 0);
        auto cache = DragCopyCache::create(home->path() + QStringLiteral("/chip-copies"));
        DragCopyCoordinator copies(cache, std::chrono::milliseconds(20), std::chrono::seconds(3));
        const DetectedFile entry = DetectedFile::at(path, st.st_mode);
        copies.activate(QList<DetectedFile>{entry}, {});

        NotificationWindow window;
        // The extension comes from the detected entry and not from the name, so the card is told
        // the same kind as the footer: for a folder it is empty.
        BannerUpdate u = updateFor(NotificationState(S::awaitingChoice{entry.filename, entry.fileExtension, false}));
        u.callbacks.dragCopy = &copies;
        u.callbacks.onCopyDragChanged = [](bool) {};
        window.updateBanner(u);
        QTRY_COMPARE(shown(window.chrome(), "dragCopyFileChip").size(), 1);
        QQuickItem *chip = shown(window.chrome(), "dragCopyFileChip").first();
        const QList<QQuickItem *> drawn = chip->findChildren<QQuickItem *>(QStringLiteral("fileChipSymbol"));
        QCOMPARE(drawn.size(), 1);
        QCOMPARE(drawn.first()->property("name").toString(), symbol);
        if (folder)
            QCOMPARE(chip->property("fileExtension").toString(), QString());
        QVERIFY(QFileInfo(path).isDir() == folder); // nothing done to the entry
        // The first two rows use the same name, once for a file and once for a folder. The entry
        // has to be removed here, or the second row could not create its folder.
        if (folder)
            QVERIFY(QDir(path).removeRecursively());
        else
            QVERIFY(QFile::remove(path));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The file's name on the card drags the staged copy of the one file on
    // the banner, never the arriving file; with no ready copy, or several
    // files, the name drags nothing and a press moves the panel.
    void cardNameDragsTheStagedCopy_data()
    {
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("draggable");
        const QStringList one{QStringLiteral("Downloads/scan.pdf")};
        QTest::newRow("listening") << NotificationState(S::listening{"scan.pdf", "pdf", true}) << one << true;
        QTest::newRow("awaiting") << NotificationState(S::awaitingChoice{"scan.pdf", "pdf", false}) << one << true;
        QTest::newRow("processing") << NotificationState(S::processing{"scan.pdf", "pdf", {}}) << one << true;
        QTest::newRow("done") << NotificationState(S::done{"scan.pdf", "pdf", "/d", ""}) << one << true;
        QTest::newRow("no copy outside the folders")
            << NotificationState(S::awaitingChoice{"scan.pdf", "pdf", false}) << QStringList{QStringLiteral("Elsewhere/scan.pdf")}
            << false;
        // Both files lie in the approved folder, so a missing copy is not the reason here. With
        // two files, one name cannot say which of them would be dragged.
        QTest::newRow("two files") << NotificationState(S::processing{"scan.pdf", "pdf", {}})
                                   << QStringList{QStringLiteral("Downloads/scan.pdf"), QStringLiteral("Downloads/b.pdf")} << false;
    }
    void cardNameDragsTheStagedCopy()
    {
        QFETCH(NotificationState, state);
        QFETCH(QStringList, files);
        QFETCH(bool, draggable);
        test::approve({QStringLiteral("~/Downloads")});
        auto cache = DragCopyCache::create(home->path() + QStringLiteral("/card-copies"));
        DragCopyCoordinator copies(cache, std::chrono::milliseconds(20), std::chrono::seconds(3));
        QList<DetectedFile> written;
        // The files were written a moment ago as ordinary ones, so their type is given directly as
        // S_IFREG and not read back from the disk.
        for (const QString &file : files)
            written << DetectedFile::at(home->writeFile(file, "%PDF-1.4 scan"), S_IFREG);
        copies.activate(written, {});
        // Settled means that each item has either its copy or a failure. Waiting for copies alone
        // would run into the time limit in the row whose folder is not approved.
        QTRY_VERIFY(std::all_of(copies.items().cbegin(), copies.items().cend(), [](const auto &i) { return i->snapshot || i->failure; }));

        NotificationWindow window;
        BannerUpdate u = updateFor(state);
        u.callbacks.dragCopy = &copies;
        u.callbacks.onCopyDragChanged = [](bool) {};
        window.updateBanner(u);
        const QList<QQuickItem *> areas = shown(window.chrome(), "fileCopyArea");
        QCOMPARE(areas.size(), 1);
        QTRY_COMPARE(areas.first()->property("ready").toBool(), draggable);
        QCOMPARE(areas.first()->property("enabled").toBool(), draggable); // otherwise a press moves the panel
        if (draggable) {
            // The model is reached the way the QML reaches it, through the item's property, and
            // then cast. A null here means that the property holds something else, which the check
            // reports before it is used.
            auto *rows = qobject_cast<DragCopyFooterModel *>(areas.first()->property("copies").value<QObject *>());
            QVERIFY(rows);
            // The caller owns the data that dragPayload returns, hence the unique_ptr. Asking for
            // it directly checks what would be dragged without starting a drag.
            std::unique_ptr<QMimeData> payload(rows->dragPayload(0));
            QVERIFY(payload && payload->hasUrls());
            const QString dragged = payload->urls().value(0).toLocalFile();
            QVERIFY2(dragged.startsWith(cache->root() + QLatin1Char('/')), qPrintable(dragged));
            QVERIFY(dragged != written.first().path());
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The card's width follows a measure of its pills that lays out only
    // their faces: the measure is as wide as the pills the card draws.
    void pillMeasureIsAsWideAsThePills_data()
    {
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<QString>("pills");
        QTest::newRow("a file awaiting a choice") << NotificationState(S::awaitingChoice{"scan.pdf", "pdf", false}) << "arrivalPills";
        QTest::newRow("a group awaiting a choice") << NotificationState(S::groupAwaitingChoice{{"a.pdf", "b.pdf"}}) << "arrivalPills";
        QTest::newRow("a sort done") << NotificationState(S::done{"scan.pdf", "pdf", "~/Documents/Receipts", {}}) << "actionRow";
    }
    void pillMeasureIsAsWideAsThePills()
    {
        QFETCH(NotificationState, state);
        QFETCH(QString, pills);
        NotificationWindow window;
        BannerUpdate u = updateFor(state);
        // With onUndo set, the finished sort has a pill, and so a row to measure. The two waiting
        // states offer Speak and Type without any callback.
        u.callbacks.onUndo = [] {};
        window.updateBanner(u);
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(!shown(window.chrome(), pills).isEmpty());
        QQuickItem *drawn = shown(window.chrome(), pills).first();
        // Found with itemsNamed because the measuring row is not meant to be seen, and shown would
        // leave it out.
        QQuickItem *measured = test::itemsNamed(window.panel(), QStringLiteral("measuredPills")).value(0);
        QVERIFY(measured);
        // Two rows that are both still 0 wide would compare equal. Waiting for a width above 0
        // keeps the next line from passing on nothing, and the number of children then rules out
        // an equal width by chance.
        QTRY_VERIFY(drawn->implicitWidth() > 0);
        QCOMPARE(measured->implicitWidth(), drawn->implicitWidth());
        QCOMPARE(measured->childItems().size(), drawn->childItems().size());
    }

    // The panel is measured as the banner comes, before the footer's rows
    // are drawn (a scrolling footer makes them at its next frame): the
    // measure is the height the panel has once they are drawn, and the rows
    // drawn are the group's first files, in order.
    void footerRowsDrawnKeepThePanelsMeasure_data()
    {
        QTest::addColumn<int>("files");
        QTest::newRow("a footer that stacks") << 2;
        QTest::newRow("a footer that scrolls") << 6;
    }
    void footerRowsDrawnKeepThePanelsMeasure()
    {
        QFETCH(int, files);
        test::approve({QStringLiteral("~/Downloads")});
        auto cache = DragCopyCache::create(home->path() + QStringLiteral("/measure-copies"));
        DragCopyCoordinator copies(cache, std::chrono::milliseconds(20), std::chrono::seconds(3));
        QList<DetectedFile> group;
        QStringList names;
        for (int i = 0; i < files; ++i) {
            names << QStringLiteral("part-%1.pdf").arg(i);
            group << DetectedFile::at(home->writeFile(QStringLiteral("Downloads/") + names.last(), "%PDF-1.4 part"), S_IFREG);
        }
        copies.activate(group, {});

        NotificationWindow window;
        window.prepare(); // as the application does: the footer is there before any banner
        BannerUpdate u = updateFor(S::groupAwaitingChoice{names});
        u.callbacks.dragCopy = &copies;
        u.callbacks.onCopyDragChanged = [](bool) {};
        window.updateBanner(u);
        // Read straight after the push, with no event processed in between, so rows that appear at
        // a later frame cannot have contributed. This value is compared at the end with the height
        // once they are drawn.
        const qreal measured = window.chrome()->implicitHeight();
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        const auto drawnRows = [&] {
            QList<QQuickItem *> rows = shown(window.chrome(), "dragCopyRow");
            std::ranges::sort(rows, {}, [](QQuickItem *row) { return row->y(); });
            QStringList drawn;
            for (QQuickItem *row : rows)
                drawn << row->property("rowFilename").toString();
            return drawn;
        };
        QTRY_VERIFY(!drawnRows().isEmpty());
        const QStringList drawn = drawnRows();
        // The drawn rows must be a leading part of the names, in order. How many that is in a
        // scrolling footer depends on what fits, so the test asks for all of them only below
        // kScrollRows, where nothing scrolls.
        QCOMPARE(drawn, names.mid(0, drawn.size()));
        if (files < DragCopyFooterModel::kScrollRows)
            QCOMPARE(drawn.size(), files);
        QCOMPARE(window.chrome()->implicitHeight(), measured);
    }

    // A drag of a footer row runs a loop of its own until the button is
    // released, and the group's files may change meanwhile: the rows are made
    // again, the pressed row is gone, and the drag goes on with its copy and
    // ends cleanly.
    void footerDragOutlivesItsRow()
    {
        test::approve({QStringLiteral("~/Downloads")});
        auto cache = DragCopyCache::create(home->path() + QStringLiteral("/footer-outlive-copies"));
        DragCopyCoordinator copies(cache, std::chrono::milliseconds(20), std::chrono::seconds(3));
        // True once each copy is either made or has failed. The test then reads the first
        // snapshot, so it has to wait for this.
        const auto settled = [&] {
            return std::all_of(copies.items().cbegin(), copies.items().cend(), [](const auto &i) { return i->snapshot || i->failure; });
        };
        const QList<DetectedFile> group{DetectedFile::at(home->writeFile(QStringLiteral("Downloads/fa.pdf"), "%PDF-1.4 a"), S_IFREG),
                                        DetectedFile::at(home->writeFile(QStringLiteral("Downloads/fb.pdf"), "%PDF-1.4 b"), S_IFREG)};
        const DetectedFile later = DetectedFile::at(home->writeFile(QStringLiteral("Downloads/fc.pdf"), "%PDF-1.4 c"), S_IFREG);
        copies.activate(group, {});
        QTRY_VERIFY(settled());
        // Noted before the drag, because activating the other file later replaces the items. The
        // drag has to go on with this copy.
        const QString staged = copies.items().at(0)->snapshot->url();

        NotificationWindow window;
        QStringList drags;
        BannerUpdate u = updateFor(S::groupAwaitingChoice{{"fa.pdf", "fb.pdf"}});
        u.callbacks.dragCopy = &copies;
        u.callbacks.onCopyDragChanged = [&](bool on) { drags << (on ? "begin" : "end"); };
        window.updateBanner(u);
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        const auto rowNamed = [&](const QString &name) -> QQuickItem * {
            for (QQuickItem *item : shown(window.chrome(), "dragCopyRow"))
                if (item->property("rowFilename").toString() == name)
                    return item;
            return nullptr;
        };
        QTRY_VERIFY(rowNamed("fa.pdf") && rowNamed("fb.pdf"));
        QTRY_VERIFY(rowNamed("fa.pdf")->property("rowReady").toBool());
        QPointer<QQuickItem> pressed = rowNamed("fa.pdf");
        auto *rows = qobject_cast<DragCopyFooterModel *>(shown(window.chrome(), "dragCopyFooter").value(0)->property("footerModel").value<QObject *>());
        QVERIFY(rows);

        // What happens while the button is held: the group's files change,
        // the footer's rows are made again and the pressed row is deleted.
        QStringList dragged;
        bool draggingInside = false;
        // Replaces the desktop's drag and does in the middle of it what an arrival would do. The
        // addresses are read first; then the group is replaced, and the two waits show that the
        // pressed row was deleted and a new one drawn. dragging() is noted while the drag still
        // runs and checked after it.
        rows->runDrag = [&](QMimeData *data) {
            std::unique_ptr<QMimeData> payload(data);
            for (const QUrl &url : payload->urls())
                dragged << url.toLocalFile();
            copies.activate({later}, {});
            QTRY_VERIFY(pressed.isNull());
            QTRY_VERIFY(rowNamed("fc.pdf"));
            draggingInside = rows->dragging();
        };
        const QPoint from = pressed->mapToScene(QPointF(24, pressed->height() / 2)).toPoint();
        QTest::mousePress(window.panel(), Qt::LeftButton, {}, from);
        // Four moves of 3 pixels each end 12 from the press, past the distance at which a press
        // turns into a drag.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(window.panel(), from + QPoint(step * 3, 0));
        QTRY_COMPARE(dragged, QStringList{staged});
        QVERIFY(!QTest::currentTestFailed());
        QTest::mouseRelease(window.panel(), Qt::LeftButton, {}, from + QPoint(12, 0));
        QVERIFY(draggingInside);
        QTRY_COMPARE(drags, (QStringList{"begin", "end"}));
        QVERIFY(!rows->dragging());
        QVERIFY(!rowNamed("fa.pdf"));
        QVERIFY(rowNamed("fc.pdf")); // the footer goes on showing the group's files
        // The function refers to local variables that are destroyed before the window is. It is
        // taken out while they still exist, so the model cannot be left holding references to
        // them.
        rows->runDrag = nullptr;
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Every state drawn in the real panel: no QML warning, the key items
    // present with their texts.
    void statesOnScreen_data()
    {
        // item names the one item that tells this state from the others, and text is what it must
        // read. An empty text asks only that the item is shown, as for the instruction field,
        // which starts empty.
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<bool>("typing");
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("text");
        QTest::newRow("listening") << NotificationState(S::listening{"scan.pdf", "pdf", true}) << false << "title" << NameDisplay::text("scan.pdf");
        QTest::newRow("listening typed") << NotificationState(S::listening{"scan.pdf", "pdf", false}) << true
                                         << "instructionField" << "";
        QTest::newRow("awaiting") << NotificationState(S::awaitingChoice{"scan.pdf", "pdf", false}) << false << "prompt"
                                  << "Just landed. Where does this go?";
        QTest::newRow("group") << NotificationState(S::groupAwaitingChoice{{"a.pdf", "b.pdf", "c.pdf", "d.pdf"}}) << false
                               << "names" << BannerText::nameList({"a.pdf", "b.pdf", "c.pdf", "d.pdf"});
        QTest::newRow("processing") << NotificationState(S::processing{"scan.pdf", "pdf", {}}) << false << "status"
                                    << "Sorting...";
        // The destination is shortened to its last three pieces, so
        // /home/me/Documents/Work/Invoices is shown without its first two.
        QTest::newRow("done") << NotificationState(S::done{"scan.pdf", "pdf", "/home/me/Documents/Work/Invoices", "Filed."})
                              << false << "destination" << NameDisplay::text("Documents/Work/Invoices");
        // A folder in the person's own home is shown with a tilde. What remains has two pieces, so
        // nothing more is cut off.
        QTest::newRow("done in the home") << NotificationState(S::done{"bill.txt", "txt", AppPaths::home() + "/Documents", ""})
                                          << false << "destination" << NameDisplay::text("~/Documents");
        QTest::newRow("error") << NotificationState(S::error{"scan.pdf", "pdf", "The folder is gone"}) << false << "message"
                               << "The folder is gone";
        QTest::newRow("hotkey listening") << NotificationState(S::hotkeyListening{}) << false << "title"
                                          << "What can I help you with?";
        QTest::newRow("hotkey processing") << NotificationState(S::hotkeyProcessing{"my taxes", {}}) << false << "query"
                                           << "\"my taxes\"";
        QTest::newRow("hotkey response") << NotificationState(S::hotkeyResponse{"q", "Here they are", nullptr}) << false
                                         << "voice" << "\u201CHere they are\u201D";
        QTest::newRow("batch prompt") << NotificationState(S::batchPrompt{{"a.png", "b.png", "c.png"}}) << false << "title"
                                      << "3 files arrived.";
        QTest::newRow("batch listening") << NotificationState(S::batchListening{{"a.png", "b.png"}}) << false << "title"
                                         << "Sorting 2 files";
        QTest::newRow("batch processing") << NotificationState(S::batchProcessing{2, {}}) << false << "status"
                                          << "Sorting\u2026";
        QTest::newRow("batch done") << NotificationState(S::batchDone{1, ""}) << false << "count" << "1 file moved";
        // The third value counts the files that were not moved. The line mentions them only when
        // there are any, as the row above shows, which leaves the value out.
        QTest::newRow("batch done, one not moved") << NotificationState(S::batchDone{1, "Done.", 1}) << false << "count"
                                                   << "1 file moved, 1 not moved";
        QTest::newRow("drop rejected") << NotificationState(S::dropRejected{"Folders cannot be sorted"}) << false << "reason"
                                       << "Folders cannot be sorted";
    }
    void statesOnScreen()
    {
        QFETCH(NotificationState, state);
        QFETCH(bool, typing);
        QFETCH(QString, item);
        QFETCH(QString, text);
        Recorder recorder;
        NotificationWindow window;
        BannerUpdate u = updateFor(state, recorder.all());
        u.isTypeMode = typing;
        window.updateBanner(u);
        // Every state is drawn with two files waiting, so each row of the table also checks that
        // the tray stays below the card whatever the card shows.
        window.updateQueue({queueRow("next.pdf"), queueRow("later.png")}, std::nullopt);
        QVERIFY(window.chrome());
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        const QList<QQuickItem *> found = shown(window.chrome(), item);
        QVERIFY2(!found.isEmpty(), qPrintable(item));
        if (!text.isEmpty())
            QCOMPARE(texts(found).first(), text);
        QVERIFY(!shown(window.chrome(), "queueTray").isEmpty());
        QCOMPARE(shown(window.chrome(), "queueRow").size(), 2);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The group's name list on the card: within its two lines, long names
    // are cut in the middle (their start and extension kept) so that the
    // list still ends in its "+ N more"; names that fit stay whole.
    void groupNamesFitTwoLines_data()
    {
        // starts and ends hold the two ends of the drawn line. The middle of a cut name is left
        // open, since how many letters fit depends on the font.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("starts");
        QTest::addColumn<QString>("ends");
        QTest::addColumn<bool>("cut");
        const QString longName = QString(120, u'G') + QStringLiteral(".docx");
        // The first two names are short but hold a direction control and a line break, so their
        // escaped forms take part in the measuring. The third, with 120 letters, is the one that
        // must give way, and the fourth exists only in the count.
        QTest::newRow("hostile and long, four")
            << QStringList{QStringLiteral("g\u202Efdp.exe"), QStringLiteral("g two\nlines.pdf"), longName, QStringLiteral("g4.txt")}
            << NameDisplay::text(QStringLiteral("g\u202Efdp.exe")) + QStringLiteral(", ") + NameDisplay::text(QStringLiteral("g two\nlines.pdf")) + QStringLiteral(", \u2068GGG")
            << QStringLiteral(".docx\u2069, + 1 more") << true;
        QTest::newRow("three long, no suffix")
            << QStringList{QString(90, u'A') + ".pdf", QString(90, u'B') + ".png", QString(90, u'C') + ".txt"}
            << QStringLiteral("\u2068AAA") << QStringLiteral("CCC.txt\u2069") << true;
        QTest::newRow("six, one long")
            << QStringList{"a.pdf", QString(200, u'b') + ".key", "c.pdf", "d.pdf", "e.pdf", "f.pdf"}
            << NameDisplay::text("a.pdf") + QStringLiteral(", \u2068bbb") << QStringLiteral(".key\u2069, \u2068c.pdf\u2069, + 3 more") << true;
        QTest::newRow("short, whole") << QStringList{"a.pdf", "b.pdf", "c.pdf", "d.pdf"}
                                      << BannerText::nameList({"a.pdf", "b.pdf", "c.pdf", "d.pdf"}) << ", + 1 more" << false;
    }
    void groupNamesFitTwoLines()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, starts);
        QFETCH(QString, ends);
        QFETCH(bool, cut);
        Recorder recorder;
        NotificationWindow window;
        window.updateBanner(updateFor(S::groupAwaitingChoice{names}, recorder.all()));
        QVERIFY(window.chrome());
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        const QList<QQuickItem *> found = shown(window.chrome(), "names");
        QCOMPARE(found.size(), 1);
        QQuickItem *list = found.first();
        const QString text = list->property("text").toString();
        QVERIFY2(text.startsWith(starts), qPrintable(text));
        QVERIFY2(text.endsWith(ends), qPrintable(text));
        // The suffix "+ N more" contains no ellipsis character, so one found in the text means
        // that a name was cut.
        QCOMPARE(text.contains(QChar(0x2026)), cut);
        // As drawn: two lines at most, nothing cut off by the text item.
        QVERIFY(list->property("lineCount").toInt() <= 2);
        // The text item must not shorten anything itself. It would cut at the end of the line and
        // take the count away, so the names have to be cut to size before the text is handed to
        // it.
        QVERIFY(!list->property("truncated").toBool());
        QVERIFY(list->property("contentWidth").toReal() <= list->width() + 0.5);
        QCOMPARE(list->height(), list->property("contentHeight").toReal());
        test::saveScreenshot(window.panel(), QStringLiteral("group names %1").arg(QTest::currentDataTag()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // An error's text, the guidance of one that asks the person to set
    // something up or a refusal, is read in full on the card: wrapped over
    // lines, nothing cut, and inside the card.
    void errorTextIsShownWhole_data()
    {
        QTest::addColumn<QString>("text");
        // The text is taken from the program's own constant, and the next row's from the function
        // that makes it. A change of wording is thus drawn here without an edit to the table.
        QTest::newRow("set-up guidance") << ProxyError::kNoServiceAddressText;
        QTest::newRow("a damaged keychain")
            << ProxyError::keychainDamaged(QDir::homePath() + QStringLiteral("/.local/share/Quimo/Keychain/items.json")).words()->text;
        QTest::newRow("a long refusal")
            << QStringLiteral("Quimo can't move this file: the folder it would go to, ~/Documents/Clients/2026/Northwind Traders/"
                              "Contracts and Renewals/Signed, is outside the folders you approved in Settings, and the file "
                              "itself is still being written by another program. Approve the folder or wait, then try again.");
        // A word of 168 letters and no place to break. It fits the card only if the text may also
        // break inside a word, and then it must still not be cut off.
        QTest::newRow("one long word") << QStringLiteral("Refused:") + QString(160, u'x');
    }
    void errorTextIsShownWhole()
    {
        QFETCH(QString, text);
        Recorder recorder;
        NotificationWindow window;
        // As a sort ends in it: the narrow card of the sort's progress first.
        window.updateBanner(updateFor(S::processing{"scan.pdf", "pdf", {}}, recorder.all()));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        window.updateBanner(updateFor(S::error{"scan.pdf", "pdf", text}, recorder.all()));
        QVERIFY(window.chrome());
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        const QList<QQuickItem *> found = shown(window.chrome(), "message");
        QCOMPARE(found.size(), 1);
        QQuickItem *message = found.first();
        QCOMPARE(message->property("text").toString(), text);
        // All the texts are too long for one line of the card. Waiting for a second line makes
        // sure that the wrapped layout is in place before heights and widths are compared.
        QTRY_VERIFY(message->property("lineCount").toInt() > 1);
        QVERIFY(!message->property("truncated").toBool());
        // As drawn: every line of it takes its place, none cut by the card or the panel.
        QCOMPARE(message->height(), message->property("contentHeight").toReal());
        QVERIFY(message->property("contentWidth").toReal() <= message->width() + 0.5);
        const QRectF inPanel = message->mapRectToScene(QRectF(0, 0, message->width(), message->height()));
        QVERIFY(QRectF(QPointF(0, 0), QSizeF(window.panel()->size())).contains(inPanel));
        test::saveScreenshot(window.panel(), QStringLiteral("error %1").arg(QTest::currentDataTag()));
        // The card grows to hold it (the card may still be sliding in).
        const QList<QQuickItem *> cards = shown(window.chrome(), "bannerCard");
        QCOMPARE(cards.size(), 1);
        // Mapped into the card's own coordinates, so the place the card has reached on the screen
        // makes no difference to the result.
        const QRectF onCard = message->mapRectToItem(cards.first(), QRectF(0, 0, message->width(), message->height()));
        QVERIFY2(QRectF(QPointF(0, 0), cards.first()->size()).contains(onCard),
                 qPrintable(QStringLiteral("the message lies outside the card: %1,%2 %3x%4 in %5x%6")
                                .arg(onCard.x()).arg(onCard.y()).arg(onCard.width()).arg(onCard.height())
                                .arg(cards.first()->width()).arg(cards.first()->height())));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The panel made at start and never shown, its card resting in the
    // listening state: nothing in it ticks or animates. Shown, the waveform's
    // pulse and the caret run; hidden again, they stop.
    void aHiddenBannerRunsNoTimer()
    {
        const auto running = [](NotificationWindow &window) {
            // Every item drawn in the panel (those a loader made too) and
            // what each holds.
            QStringList out;
            QList<QQuickItem *> items{window.panel()->contentItem()};
            // Follows the visual tree through childItems, and looks at children() of each item for
            // timers and animations: these are plain objects and not items, so the visual tree
            // alone would miss them.
            for (qsizetype i = 0; i < items.size(); ++i) {
                items += items[i]->childItems();
                for (QObject *o : items[i]->children()) {
                    // A timer is recognised by the beginning of its class name, which also fits a
                    // type that QML derives from it, since that keeps the name and adds a suffix.
                    // The animations have many classes with a common base, so inherits covers
                    // them.
                    const bool ticks = QByteArray(o->metaObject()->className()).startsWith("QQmlTimer")
                        || o->inherits("QQuickAbstractAnimation");
                    if (ticks && o->property("running").toBool())
                        out << QString::fromLatin1(o->metaObject()->className()) + u'@' + items[i]->objectName();
                }
            }
            return out;
        };
        Recorder recorder;
        NotificationWindow window;
        window.prepare();
        QVERIFY(!window.panel()->isVisible());
        // Gives anything that prepare left in the event queue the chance to start before the
        // check, so that a late timer would be noticed.
        QCoreApplication::processEvents();
        QVERIFY2(running(window).isEmpty(), qPrintable(running(window).join(u'\n')));

        window.updateBanner(updateFor(S::listening{"scan.pdf", "pdf", true}, recorder.all()));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(running(window).join(u' ').contains(QStringLiteral("QQmlTimer")));

        bool gone = false;
        window.dismiss([&] { gone = true; });
        QTRY_VERIFY(gone);
        // Hiding may take another turn of the event loop to reach every binding, so the test waits
        // for the list to become empty. On failure the message names each object still running.
        QTRY_VERIFY2(running(window).isEmpty(), qPrintable(running(window).join(u'\n')));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The card's width follows its row of pills, measured even though the
    // measuring row is never seen.
    void cardGrowsWithItsPills()
    {
        Recorder recorder;
        NotificationWindow window;
        window.updateBanner(updateFor(S::done{"a.pdf", "pdf", "/d", ""}, recorder.all()));
        // Read directly after the push, without waiting for a frame. The card needs its width
        // before it is first shown, so the measure has to be ready by then.
        const qreal measured = window.chrome()->property("measuredRowWidth").toReal();
        // If nothing had been measured, both sides of the next comparison would be the fallback of
        // 360 and would agree. This bound makes sure that the row of five pills really was
        // measured.
        QVERIFY2(measured > 250, qPrintable(QString::number(measured)));
        QCOMPARE(window.cardWidth(), BannerPlacement::cardWidth(measured, window.panel()->screen()->availableGeometry(), 360));
        QVERIFY(window.cardWidth() > NotificationWindow::kMinCardWidth);
        // A state without pills keeps the narrow card.
        window.updateBanner(updateFor(S::processing{"a.pdf", "pdf", {}}, recorder.all()));
        QCOMPARE(window.cardWidth(), NotificationWindow::kMinCardWidth);
    }

    void visibleControlsFollowCallbacks()
    {
        Recorder recorder;
        NotificationWindow window;
        window.updateBanner(updateFor(S::done{"a.pdf", "pdf", "/d", ""}, recorder.all()));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QVERIFY(!shown(window.chrome(), "openButton").isEmpty());
        QVERIFY(!shown(window.chrome(), "nextButton").isEmpty());
        QCOMPARE(texts(shown(window.chrome(), "pillLabel")),
                 (QStringList{"Undo", "Follow up", "Retry", "Files", "Quimo"}));
        // The same state is pushed again without callbacks. The controls must go although the card
        // shows the same file, so an update may not be skipped because the state looks unchanged.
        window.updateBanner(updateFor(S::done{"a.pdf", "pdf", "/d", ""}));
        QVERIFY(shown(window.chrome(), "openButton").isEmpty());
        QVERIFY(shown(window.chrome(), "nextButton").isEmpty());
        QVERIFY(shown(window.chrome(), "pillLabel").isEmpty());
        // The keep-listening strip follows the capture mode without a rebuild.
        window.updateBanner(updateFor(S::listening{"a.pdf", "pdf", false}, recorder.all()));
        QVERIFY(shown(window.chrome(), "keepListeningHint").isEmpty());
        // Set on the live state, with no new update pushed. The strip has to appear at once, and
        // on the card that is already there.
        window.bannerState()->setManualCapture(true);
        QVERIFY(!shown(window.chrome(), "keepListeningHint").isEmpty());
        window.bannerState()->setTranscript(QStringLiteral("put it in <b>taxes</b>"));
        const QString drawn = shown(window.chrome(), "transcriptText").first()->property("text").toString();
        QVERIFY2(drawn.contains("&lt;b&gt;taxes"), qPrintable(drawn)); // spoken words are never markup
        // ...nor direction controls: a right-to-left override would draw the
        // words after it backwards.
        window.bannerState()->setTranscript(QStringLiteral("put it in \u202Einvoices"));
        const QString spoken = shown(window.chrome(), "transcriptText").first()->property("text").toString();
        QVERIFY2(!spoken.contains(QChar(0x202E)) && spoken.contains(QStringLiteral("\\u202Einvoices")), qPrintable(spoken));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The type row exists only while the user types: a listening banner does
    // not build it, typing builds it and moves the keyboard there, and going
    // back to voice drops it again for the voice controls.
    void typeRowBuiltWhileTyping_data()
    {
        QTest::addColumn<NotificationState>("state");
        QTest::addColumn<QString>("voicePart");
        QTest::newRow("listening") << NotificationState(S::listening{"scan.pdf", "pdf", false}) << "liveTranscript";
        QTest::newRow("hotkey listening") << NotificationState(S::hotkeyListening{}) << "liveTranscript";
        QTest::newRow("batch listening") << NotificationState(S::batchListening{{"a.png", "b.png"}}) << "listeningPills";
    }
    void typeRowBuiltWhileTyping()
    {
        QFETCH(NotificationState, state);
        QFETCH(QString, voicePart);
        Recorder recorder;
        NotificationWindow window;
        window.updateBanner(updateFor(state, recorder.all()));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        // Asks whether an item exists at all, drawn or not, where shown asks whether it can be
        // seen. The difference matters here: a type row that was only hidden would still have been
        // built.
        const auto built = [&](const QString &name) {
            QList<QQuickItem *> all;
            collect(window.chrome(), name, all);
            return !all.isEmpty();
        };
        QVERIFY(!built("typeInputRow"));
        QVERIFY(!shown(window.chrome(), voicePart).isEmpty());

        // Switched through the live state, and the following lines check without waiting, so the
        // exchange of voice controls and type row happens within this call.
        window.bannerState()->setIsTypeMode(true);
        QVERIFY(!shown(window.chrome(), "typeInputRow").isEmpty());
        QVERIFY(!built(voicePart));
        QQuickItem *field = shown(window.chrome(), "instructionField").value(0);
        QVERIFY(field);
        // The keyboard moves there once the window is active, which is for the window system to
        // grant, so this check waits while the ones before it do not.
        QTRY_VERIFY(field->hasActiveFocus());

        window.bannerState()->setIsTypeMode(false);
        QVERIFY(!built("typeInputRow"));
        QVERIFY(!shown(window.chrome(), voicePart).isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Answering a waiting banner by voice keeps the file's name where it is
    // and trades the prompt and its pills for the listening controls.
    void answeringKeepsTheFileName()
    {
        Recorder recorder;
        NotificationWindow window;
        window.updateBanner(updateFor(S::awaitingChoice{"scan.pdf", "pdf", false}, recorder.all()));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        // Watches this one item. Were the card rebuilt for the new state, the pointer would become
        // null; if it stayed alive but hidden, the comparison with the shown title would fail.
        // Together with the exact position this means that the name neither flickers nor jumps.
        const QPointer<QQuickItem> title = shown(window.chrome(), "title").value(0);
        QVERIFY(title);
        const QPointF where = title->mapToScene({0, 0});
        QVERIFY(!shown(window.chrome(), "prompt").isEmpty());

        window.updateBanner(updateFor(S::listening{"scan.pdf", "pdf", false}, recorder.all()));
        QVERIFY(title);
        QCOMPARE(shown(window.chrome(), "title").value(0), title.data());
        QCOMPARE(title->mapToScene({0, 0}), where);
        QVERIFY(shown(window.chrome(), "prompt").isEmpty());
        QVERIFY(!shown(window.chrome(), "liveTranscript").isEmpty());
        QVERIFY(!shown(window.chrome(), "listeningControls").isEmpty());

        window.updateBanner(updateFor(S::awaitingChoice{"scan.pdf", "pdf", false}, recorder.all()));
        QVERIFY(!shown(window.chrome(), "prompt").isEmpty());
        QVERIFY(shown(window.chrome(), "liveTranscript").isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The caret blinks on its own: the words are not laid out again, and the
    // box keeps the last four lines of a long transcript, the caret after
    // the last word.
    void transcriptCaretBlinksAlone()
    {
        Recorder recorder;
        NotificationWindow window;
        window.updateBanner(updateFor(S::listening{"scan.pdf", "pdf", false}, recorder.all()));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        window.bannerState()->setTranscript(QStringLiteral("put it in taxes"));
        QList<QQuickItem *> found;
        collect(window.chrome(), QStringLiteral("liveTranscript"), found);
        QCOMPARE(found.size(), 1);
        QQuickItem *box = found.first();
        found.clear();
        collect(box, QStringLiteral("transcriptText"), found);
        collect(box, QStringLiteral("transcriptCaret"), found);
        QCOMPARE(found.size(), 2);
        QQuickItem *words = found.at(0);
        QQuickItem *caret = found.at(1);
        // Taken while the transcript fits on one line. It serves as the unit for the limit of four
        // lines, so the test does not depend on the font's size.
        const qreal oneLine = box->height();
        QVERIFY(oneLine > 0);

        // The signals are named as strings because the item is known here as a QQuickItem, and
        // that class does not have them. They count new layouts and new texts during the blink.
        QSignalSpy relaidOut(words, SIGNAL(contentSizeChanged()));
        QSignalSpy retexted(words, SIGNAL(textChanged(QString)));
        const qreal before = caret->opacity();
        // One full blink: the opacity changes and comes back. The two counts below must still be
        // 0, which they could not be if the caret were a character in the text.
        QTRY_VERIFY(caret->opacity() != before);
        QTRY_COMPARE(caret->opacity(), before);
        QCOMPARE(relaidOut.count(), 0);
        QCOMPARE(retexted.count(), 0);

        QStringList many;
        for (int i = 0; i < 60; ++i)
            many << QStringLiteral("word%1").arg(i);
        window.bannerState()->setTranscript(many.join(QLatin1Char(' ')));
        QVERIFY(words->property("lineCount").toInt() > 4);
        QVERIFY2(qAbs(box->height() - 4 * oneLine) < 1.0, qPrintable(QString::number(box->height())));
        // The words are taller than the box and are shifted up until their lower edge meets the
        // box's: with eight lines in a box of four, y would be minus four lines. The caret takes
        // the same place and height as the words, so it moves up with them.
        QCOMPARE(words->y() + words->height(), box->height()); // the last line is the one in view
        QCOMPARE(caret->y(), words->y());
        QCOMPARE(caret->height(), words->height());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }


    // A referenced file whose label differs from the file a click opens
    // shows the real name.
    void referencedFileShowsItsRealName()
    {
        ReferencedFileItem labelled;
        labelled.id = QUuid::createUuid();
        labelled.displayName = QStringLiteral("Quarterly report");
        ReferencedFileItem honest;
        honest.id = QUuid::createUuid();
        honest.displayName = QStringLiteral("notes.txt");
        ReferencedFilesModel model;
        ReferencedFilesModel::Actions actions;
        // Gives the path that a click would open. For the first item its file name differs from
        // the label, and for the second it is the same as the label.
        actions.resolve = [&](const ReferencedFileItem &item) -> std::optional<QString> {
            return item.id == labelled.id ? QStringLiteral("/home/me/Downloads/run-me.sh") : QStringLiteral("/home/me/notes.txt");
        };
        model.setItems({labelled, honest}, actions);
        // The paths may be found later than setItems returns, so the test waits until both are
        // known before it reads the rows.
        QTRY_VERIFY(model.resolvedPath(labelled.id) && model.resolvedPath(honest.id));
        const QVariantList rows = model.rows();
        QCOMPARE(rows.at(0).toMap().value("realName").toString(), QStringLiteral("run-me.sh"));
        // Empty means that there is nothing to add: the label already is the name of the file.
        QCOMPARE(rows.at(1).toMap().value("realName").toString(), QString());
    }

    void dismissal()
    {
        NotificationWindow window;
        bool done = false;
        // Nothing has been shown yet, so there is no slide to wait for, and the completion runs
        // before dismiss returns.
        window.dismiss([&] { done = true; }); // nothing on screen: at once
        QVERIFY(done);
        QCOMPARE(window.cardWidth(), NotificationWindow::kMinCardWidth);

        window.updateBanner(updateFor(S::processing{"a.pdf", "pdf", {}}));
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        // The push of a new state takes this dismissal back. Its completion must then not run, not
        // even at the time at which the slide would have ended.
        int first = 0;
        window.dismiss([&] { ++first; });
        // Started with the slide out and as long, on the same animation
        // clock: it ends once the slide would have.
        QVariantAnimation slideOutTime;
        slideOutTime.setStartValue(0.0);
        slideOutTime.setEndValue(1.0);
        slideOutTime.setDuration(NotificationWindow::kSlideOutMs);
        QSignalSpy slideOutOver(&slideOutTime, &QAbstractAnimation::finished);
        slideOutTime.start();
        window.updateBanner(updateFor(S::done{"a.pdf", "pdf", "/d", ""})); // taken back
        QVERIFY(slideOutOver.wait(5000));
        QCOMPARE(first, 0);
        QVERIFY(window.panel()->isVisible());

        int second = 0;
        QSignalSpy gone(&window, &NotificationWindow::slidOut);
        window.dismiss([&] { ++second; });
        // The two completions add different amounts, so the sum tells which of them ran: 10 means
        // only the later one, 1 only the earlier one, and 11 both.
        window.dismiss([&] { second += 10; }); // only the latest completion runs
        QVERIFY(gone.wait(3000));
        QCOMPARE(second, 10);
        QVERIFY(!window.panel()->isVisible());
    }

    // The preparation pill sits under the card only while a preparation is
    // shown; opening its details holds the banner (the engine's settings
    // events), closing them releases it, and the card grows by the pill.
    void preparationPillHoldsTheBanner()
    {
        NotificationWindow window;
        QStringList events;
        window.updateBanner(updateFor(S::done{"a.pdf", "pdf", "/d", ""}));
        // The functions are given by position: hover start, hover end, settings opened, settings
        // closed and Escape. Only the middle two are recorded here; escapeAndHover fills the
        // others.
        window.setEvents({{}, {}, [&] { events << "settingsOpened"; }, [&] { events << "settingsClosed"; }, {}});
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QVERIFY(shown(window.chrome(), "preparationPill").isEmpty());
        // The height without the pill, taken before the preparation is set, so that the growth of
        // the card can be measured against it.
        const qreal bare = window.chrome()->implicitHeight();

        ContentPreparationProgress progress;
        progress.phase = ContentPreparationProgress::Phase::processing;
        progress.isInitialPreparation = true;
        progress.checked = 30;
        progress.estimatedTotal = 120;
        window.preparation()->setPreview(progress);
        const QList<QQuickItem *> pill = shown(window.chrome(), "preparationPill");
        QCOMPARE(pill.size(), 1);
        // The card was pushed without callbacks and has no pills of its own, so the first label
        // found belongs to the preparation pill. It must not be empty.
        QCOMPARE(texts(shown(window.chrome(), "pillLabel")).value(0).isEmpty(), false);
        QTRY_VERIFY(window.chrome()->implicitHeight() >= bare + pill.first()->height());

        // The centre is worked out after the slide has ended. Taken earlier, it would be a point
        // that the pill has left by the time the pointer arrives.
        QTRY_VERIFY(window.panel()->property("visible").toBool() && window.hasFinishedSlideIn());
        const QPointF centre = pill.first()->mapToScene(QPointF(pill.first()->width() / 2, pill.first()->height() / 2));
        QTest::mouseMove(window.panel(), centre.toPoint()); // resting on the pill opens its details
        QTRY_COMPARE(events, (QStringList{"settingsOpened"}));
        QTest::mouseMove(window.panel(), QPoint(2, 2)); // leaving closes them a moment later
        QTRY_COMPARE(events, (QStringList{"settingsOpened", "settingsClosed"}));
        QTest::mouseMove(window.panel(), centre.toPoint());
        QTRY_COMPARE(events.size(), 3);
        // The details are open when the pill disappears, so no pointer event will close them. The
        // closing must be reported all the same, or the banner would stay held.
        window.preparation()->setPreview(std::nullopt); // the pill goes: its details close with it
        QTRY_COMPARE(events, (QStringList{"settingsOpened", "settingsClosed", "settingsOpened", "settingsClosed"}));
        QVERIFY(shown(window.chrome(), "preparationPill").isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The first banner builds its own state's views only: views built for a
    // default state and dropped at once would wait for deletion outside the
    // panel and could outlive its window (a crash at exit).
    void firstBannerBuildsOnlyItsState()
    {
        // Deletes what earlier tests left waiting, so that the search below finds only what this
        // window dropped.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        {
            NotificationWindow window;
            window.updateBanner(updateFor(S::awaitingChoice{"scan.pdf", "pdf", false}, Recorder().all()));
            QVERIFY(window.chrome());
            // Looks among the application's direct children, which is where a view that was
            // dropped outside the panel would wait to be deleted. The message names the first one
            // found.
            const QList<QQuickItem *> dropped = qApp->findChildren<QQuickItem *>(Qt::FindDirectChildrenOnly);
            QVERIFY2(dropped.isEmpty(), qPrintable(dropped.value(0) ? dropped.value(0)->objectName() : QString()));
        }
        // Carries out the remaining deletions after the window has gone, and before the warnings
        // are read, so that a view that outlived its window would be heard here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The developer sheet of every state's card draws and goes away without
    // a warning: each card's model outlives the card's bindings.
    void sampleSheetComesAndGoesQuietly()
    {
        // Declared before the sheet and so destroyed after it: the items in the sheet depend on
        // the engine that made them.
        QQmlEngine engine;
        installDesignSystem(engine);
        installAnswerViews(engine);
        std::unique_ptr<QQuickWindow> sheet(makeBannerSampleSheet(engine));
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet.get()));
        // One card for each sample, so a state whose card failed to load is noticed by number even
        // if it gave no warning.
        QCOMPARE(test::itemsNamed(sheet.get(), QStringLiteral("bannerCard")).size(), bannerSamples().size());
        QVERIFY(!sheet->grabWindow().isNull());
        // Taken down before the warnings are read. A binding that is evaluated once more while its
        // model goes away would complain at exactly this point.
        sheet.reset();
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Space previews the waiting file under the pointer whichever window is
    // in front: the banner takes Space while a row with a file is hovered
    // (not while the user types), and gives it back when the pointer leaves.
    void spaceFromAnywherePreviewsTheHoveredFile()
    {
        test::approve({QStringLiteral("~/Downloads")});
        const QString path = home->writeFile(QStringLiteral("Downloads/peek.txt"), "words");
        ArrivalQueueRow row = queueRow("peek.txt");
        row.sourceURL = QUrl::fromLocalFile(path);
        NotificationWindow window;
        QList<bool> grabs;
        // Records each request to take the key or give it back, without touching the real
        // keyboard. The list shows the order and that no request is repeated.
        window.spaceGrab = [&](bool on) { grabs << on; };
        ArrivalQueueActions actions;
        actions.sortFirst = [](QUuid) {};
        window.setQueueActions(actions);
        window.updateBanner(updateFor(S::awaitingChoice{"scan.pdf", "pdf", false}));
        window.updateQueue({row}, std::nullopt);
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QTRY_VERIFY(window.hasFinishedSlideIn());
        // The previewer is a singleton of the QML engine that runs the banner. It has to be
        // fetched from that engine, since another engine would have an instance of its own.
        auto *quickLook = qmlEngine(window.chrome())->singletonInstance<QuickLook *>(qmlTypeId("Quimo.Banner", 1, 0, "QuickLook"));
        QVERIFY(quickLook);
        quickLook->setPreviewerServiceForTesting(QString());
        QVERIFY(grabs.isEmpty());
        QQuickItem *rowItem = shown(window.chrome(), "queueRow").value(0);
        QVERIFY(rowItem);
        QTest::mouseMove(window.panel(), rowItem->mapToScene(QPointF(40, rowItem->height() / 2)).toPoint());
        QTRY_COMPARE(grabs, QList<bool>{true});
        window.spacePressed(); // what the grab delivers
        QTRY_VERIFY(quickLook->shown());
        QCOMPARE(quickLook->shownPath(), path);
        window.spacePressed(); // again: closed
        QTRY_VERIFY(!quickLook->shown());
        QTest::mouseMove(window.panel(), QPoint(2, 2));
        QTRY_COMPARE(grabs, (QList<bool>{true, false}));
        // While the user types, Space is the text's.
        BannerUpdate typing = updateFor(S::listening{"scan.pdf", "pdf", false});
        typing.isTypeMode = true;
        window.updateBanner(typing);
        QTest::mouseMove(window.panel(), rowItem->mapToScene(QPointF(40, rowItem->height() / 2)).toPoint());
        // Waits until the tray has noticed the pointer on the row. The unchanged list of grabs
        // then means that the key was left to the text, and not that the hover had yet to arrive.
        QTRY_VERIFY(!window.tray()->hoveredPath().isEmpty());
        QCOMPARE(grabs, (QList<bool>{true, false}));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void escapeAndHover()
    {
        NotificationWindow window;
        QStringList events;
        QList<bool> grabs;
        window.escapeGrab = [&](bool on) { grabs << on; };
        window.updateBanner(updateFor(S::done{"a.pdf", "pdf", "/d", ""}));
        window.setEvents({[&] { events << "hoverStart"; }, [&] { events << "hoverEnd"; }, {}, {}, [&] { events << "escape"; }});
        QVERIFY(QTest::qWaitForWindowExposed(window.panel()));
        QCOMPARE(grabs, (QList<bool>{true})); // Escape is the banner's while it is up, wherever the pointer is
        // Called directly, where the platform would report the pointer. The test is about the
        // events passed on and their order, with Escape pressed between the two.
        window.hoverChanged(true);
        QTest::keyClick(window.panel(), Qt::Key_Escape);
        window.hoverChanged(false);
        QCOMPARE(events, (QStringList{"hoverStart", "escape", "hoverEnd"}));
        window.updateBanner(updateFor(S::hotkeyListening{}));
        QCOMPARE(grabs, (QList<bool>{true})); // held across states, not taken again
        // An empty completion is accepted. The key is given back at the start of the slide and not
        // at its end, because the next line checks without waiting.
        window.dismiss({});
        QCOMPARE(grabs, (QList<bool>{true, false})); // given back as it goes
    }
};

// Provides main, which makes the application object before the test object. The include after it
// brings in the code that moc generates for the classes with Q_OBJECT in this source file; without
// it the program would not link.
QTEST_MAIN(TestBannerViews)
#include "tst_bannerviews.moc"
