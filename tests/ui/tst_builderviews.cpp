// The Project Builder's four steps drawn offscreen: every view loads without
// a QML warning, and the controls reach the controller.

#include "BuilderFixture.h"

#include "core/AppPaths.h"
#include "support/QuickItems.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/SymbolImageProvider.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

// The harness imports the QML modules by name at run time, so no symbol in this code refers to a
// statically linked plugin. These macros make that reference, without which the linker may drop
// the plugin and the import then fails.
Q_IMPORT_QML_PLUGIN(Quimo_BuilderPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)

using namespace quimo;
using namespace quimo::builderui;
using namespace quimo::test;

namespace {

// The property is required, so the window cannot be created without a controller. The surface's
// binding goes through the id w because a bare "controller" there would resolve to the surface's
// own property and bind it to itself.
const char kHarness[] = R"(
import QtQuick
import Quimo.Builder
Window {
    id: w
    required property ProjectBuilderController controller
    width: 1180; height: 820; visible: true; color: "#1b1b1f"
    ProjectBuilderSurface { anchors.fill: parent; controller: w.controller }
}
)";

// What keeps one drawn window alive. Members are destroyed in reverse order, so root, declared
// after the engine, goes before the engine its objects depend on. The window pointer owns nothing:
// it is root seen as a window, and null means that nothing usable was drawn.
struct Shown {
    QQmlEngine engine;
    std::unique_ptr<QObject> root;
    QQuickWindow *window = nullptr;
};

// Loads the harness around a controller and waits until its window is exposed. The result itself
// is never null; a failure to compile, create or expose shows as a null window, which each test
// checks first. The controller is only borrowed, so it must outlive the result: the tests declare
// their fixture before it, and locals are destroyed in reverse order.
std::unique_ptr<Shown> show(ProjectBuilderController *controller)
{
    auto shown = std::make_unique<Shown>();
    // The engine is prepared before the component is compiled, since the views resolve their
    // imports and images through it as they load.
    installDesignSystem(shown->engine);
    QQmlComponent component(&shown->engine);
    component.setData(kHarness, QUrl(QStringLiteral("qrc:/builderharness.qml")));
    // The source is given inline under a local URL, so its state is read at once without waiting
    // for a download. The errors are printed because the caller sees only a null window.
    if (!component.isReady()) {
        qWarning() << component.errors();
        return shown;
    }
    // The controller is passed with the creation call because a required property must have its
    // value before creation completes; setting it afterwards would be too late.
    shown->root.reset(component.createWithInitialProperties({{"controller", QVariant::fromValue(controller)}}));
    shown->window = qobject_cast<QQuickWindow *>(shown->root.get());
    // A window that exists but was never exposed may have no frame drawn or laid out, so it is
    // reported in the same way as one that failed to load.
    if (shown->window && !QTest::qWaitForWindowExposed(shown->window))
        shown->window = nullptr;
    return shown;
}

// Gives the first match, or null when there is none, so a test can use it both to wait for an item
// and to assert that one is absent. Where a name occurs several times, as customField does, the
// tests that need another match call itemsNamed themselves.
QQuickItem *one(QQuickWindow *window, const char *name)
{
    const auto items = itemsNamed(window, QString::fromLatin1(name));
    return items.isEmpty() ? nullptr : items.first();
}

// Presses and releases the left button at the item's centre, mapped to window coordinates at this
// moment. The item must not be null. The click goes to whatever lies at that point, so the item
// has to be laid out, in view and uncovered.
void click(QQuickWindow *window, QQuickItem *item)
{
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// A row that has just appeared is placed by its column and row at the next
// polish: clicked before that frame, the press lands where the button is
// not yet (the save button, below the page, as often as not).
bool clickOnceDrawn(QQuickWindow *window, QQuickItem *item)
{
    // The spy is attached before the update is requested, so the frame that follows cannot slip by
    // unseen. If no frame arrives within the wait's default five seconds, the function returns
    // false without clicking.
    QSignalSpy drawn(window, &QQuickWindow::frameSwapped);
    window->update();
    if (!drawn.wait())
        return false;
    click(window, item);
    return true;
}

// The studio draft plus one deeper template folder with two rules of different types. The expected
// numbers in reviewShowsTheChosenFolder, five folders and two rules on {project}, depend on this
// addition, so change them together.
json richDocument()
{
    json document = studioDraft(QStringLiteral("~/Work/Studio"));
    document["folders"].push_back({{"path", "Clients/{client}/Projects/{project}"},
                                   {"rules", json::array({{{"rule_type", "keyword"}, {"keyword", "brief"}},
                                                          {{"rule_type", "namingScheme"}, {"scheme", "YYYY-MM-DD_name"}}})}});
    return document;
}

// One draft that can fill any step: the idea for step 1, the folder pass for step 2, the rules
// pass for step 3 and the finished document for step 4. It leaves the questions unanswered, so a
// test that needs an active Continue on step 2 sets the answers itself.
ProjectBuilderDraft richDraft(const BuilderFixture &f)
{
    ProjectBuilderDraft d;
    d.idea = QStringLiteral("A small studio with clients, invoices and raw footage.");
    d.folderPass = jsonValue(studioFolderPass());
    d.rulesPass = jsonValue(studioRulesPass());
    Q_UNUSED(f)
    d.takeDraft(jsonValue(richDocument()));
    return d;
}

// An absent item and an item with empty text both give an empty string. Comparing with a non-empty
// text therefore also proves that the item is there, while comparing with an empty one would not.
QString textOf(QQuickWindow *window, const char *name)
{
    const auto items = itemsNamed(window, QString::fromLatin1(name));
    return items.isEmpty() ? QString() : items.first()->property("text").toString();
}

} // namespace

// Each test makes its own fixture, brings the controller to a step and then draws the window, so
// that tests share no project data. What they do share is the list g_warnings: the message handler
// fills it, and every test ends by requiring it to be empty, which turns a QML warning at any
// point of the test into a failure.
class TestBuilderViews : public QObject
{
    Q_OBJECT

private slots:
    // The handler is installed once for the whole run, before any window is made, and the one it
    // replaces is kept in g_previous.
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    // Runs before every test function and every data row, so a warning from one row is not counted
    // against the next.
    void init() { g_warnings.clear(); }

    // A null error means that the draft carries none and that no error row may be drawn. The test
    // asks isNull() and not isEmpty(), so the two kinds of empty string are different cases here.
    void stepsLoadCleanly_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<bool>("filled");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("view");
        QTest::newRow("idea, empty") << 1 << false << QString() << "projectBuilderStep1";
        QTest::newRow("idea, failed") << 1 << true << "Quimo hit a snag. Try again." << "projectBuilderStep1";
        QTest::newRow("folder questions") << 2 << true << QString() << "projectBuilderStep2";
        QTest::newRow("folder questions, none") << 2 << false << QString() << "projectBuilderStep2";
        QTest::newRow("rules") << 3 << true << QString() << "projectBuilderStep3";
        QTest::newRow("rules, nothing decided") << 3 << false << "" << "projectBuilderStep3";
        QTest::newRow("review") << 4 << true << QString() << "projectBuilderStep4";
        QTest::newRow("review, no draft") << 4 << false << "Nothing to save \u2014 back up a step." << "projectBuilderStep4";
    }
    void stepsLoadCleanly()
    {
        QFETCH(int, step);
        QFETCH(bool, filled);
        QFETCH(QString, error);
        QFETCH(QString, view);
        BuilderFixture f;
        {
            // The coroutine is driven to its end here, so the project is already stored when the
            // controller is given its draft and the window is drawn.
            DataStore store(f.container);
            QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Household"), QStringLiteral("#34d399"), f.H("Work/Home"), QString())));
        }
        // An unfilled row uses a default draft, which has no idea, passes or document, so the step
        // has to draw itself from nothing.
        ProjectBuilderDraft d = filled ? richDraft(f) : ProjectBuilderDraft{};
        if (!error.isNull())
            d.lastError = error;
        // Draft and step are both set before the window exists, so the view under test is built
        // directly in its final state and warnings from its first bindings are recorded.
        f.controller->setDraft(d);
        f.controller->showStep(step);
        auto shown = show(f.controller.get());
        QVERIFY(shown->window);
        QTRY_VERIFY(one(shown->window, view.toLatin1().constData()));
        // The check works in both directions: the row must be there when an error was set and must
        // be absent when none was.
        QCOMPARE(bool(one(shown->window, "errorRow")), !error.isNull());
        saveScreenshot(shown->window, QStringLiteral("builder ") + QString::fromLatin1(QTest::currentDataTag()));
        // Checked last, after the view has appeared and been captured, so warnings raised by late
        // layout or drawing count too. The joined list is the failure message.
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // At the main window's smallest, each step is read whole: no text cut or
    // drawn over another, the step's bar with its button in view, the
    // review's three panels each wide enough for its names, and the wheel
    // scrolls what does not fit.
    void stepsFitTheSmallestWindow_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("scroll");
        QTest::addColumn<QString>("button");
        QTest::newRow("idea") << 1 << "ideaScroll" << "continueButton";
        QTest::newRow("review") << 4 << "reviewScroll" << "saveButton";
    }
    void stepsFitTheSmallestWindow()
    {
        QFETCH(int, step);
        QFETCH(QString, scroll);
        QFETCH(QString, button);
        BuilderFixture f;
        {
            DataStore store(f.container);
            QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Household"), QStringLiteral("#34d399"), f.H("Work/Home"), QString())));
        }
        f.controller->setDraft(richDraft(f));
        f.controller->showStep(step);
        auto shown = show(f.controller.get());
        QVERIFY(shown->window);
        // Gives 648 by 492. A resize is a request that the platform answers later, so the height
        // is polled before anything is measured.
        shown->window->resize(700 - 52, 520 - 28);
        QTRY_COMPARE(shown->window->height(), 520 - 28);
        QTRY_VERIFY(one(shown->window, button.toLatin1().constData()));
        // Both lists are computed anew at each call, because the texts move until layout settles.
        // The polling checks below need fresh results, and the failure message then names the
        // texts still at fault at the end.
        const auto faults = [&] { return truncatedTexts(shown->window) + overlappingTexts(shown->window); };
        QTRY_VERIFY2(faults().isEmpty(), qPrintable(faults().join(" | ")));
        QQuickItem *pressed = one(shown->window, button.toLatin1().constData());
        // The button's whole rectangle in window coordinates, taken again at each call. The check
        // below needs the window to contain all of it, so a button cut off by a few pixels at the
        // bottom edge fails.
        const auto at = [&] { return pressed->mapRectToScene(QRectF(0, 0, pressed->width(), pressed->height())); };
        const auto where = [&] { return QStringLiteral("%1 at %2,%3 %4x%5").arg(button).arg(at().x()).arg(at().y()).arg(at().width()).arg(at().height()); };
        QTRY_VERIFY2(QRectF(0, 0, shown->window->width(), shown->window->height()).contains(at()), qPrintable(where()));
        // Only the review has these panels. Each is measured through one named item inside it,
        // which must be at least 200 wide, and the item's name serves as the failure message.
        if (step == 4)
            for (const char *panel : {"planTree", "detailName", "newProjectName"})
                QVERIFY2(one(shown->window, panel)->width() >= 200, panel);
        saveScreenshot(shown->window, QStringLiteral("builder smallest ") + QString::fromLatin1(QTest::currentDataTag()));

        auto *flick = one(shown->window, scroll.toLatin1().constData());
        QVERIFY(flick);
        // Makes the wheel check meaningful: if the content fitted the view there would be nothing
        // to scroll, and contentY would rightly stay at 0.
        QVERIFY(flick->property("contentHeight").toReal() > flick->height());
        // A point halfway across the scrolling view and 30 below its top edge, in window
        // coordinates, so that the wheel event is delivered to something inside this view.
        const QPointF middle = flick->mapToScene(QPointF(flick->width() / 2, 30));
        // Five notches in one event: a notch is 120 units of angle, so the delta is -600, and a
        // negative vertical delta scrolls towards the end of the content. The pixel delta is left
        // empty, as with an ordinary mouse wheel, so the view has to go by the angle.
        QWheelEvent wheel(middle, shown->window->mapToGlobal(middle), QPoint(), QPoint(0, -120 * 5), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(shown->window, &wheel);
        // Scrolling may be animated, so the position is polled and only has to leave 0; the exact
        // distance is not fixed here.
        QTRY_VERIFY(flick->property("contentY").toReal() > 0);
        // The texts are examined again because scrolling brings others into view and moves them
        // relative to the fixed parts of the step.
        QTRY_VERIFY2(faults().isEmpty(), qPrintable(faults().join(" | ")));
        saveScreenshot(shown->window, QStringLiteral("builder smallest scrolled ") + QString::fromLatin1(QTest::currentDataTag()));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Continue waits for a visible character; the idea keeps its spaces.
    void ideaGatesContinue()
    {
        BuilderFixture f;
        f.controller->showStep(1);
        auto shown = show(f.controller.get());
        QVERIFY(shown->window);
        QQuickItem *button = one(shown->window, "continueButton");
        QVERIFY(button);
        // Spaces and a line break alone are not a visible character, so Continue must stay
        // inactive although the idea is not empty.
        f.controller->setIdea(QStringLiteral("  \n "));
        QVERIFY(!button->property("active").toBool());
        // One visible character is enough to activate Continue. The counter then reads 3, one
        // letter and two spaces, which shows that the text was not trimmed on the way.
        f.controller->setIdea(QStringLiteral(" x "));
        QVERIFY(button->property("active").toBool());
        QCOMPARE(one(shown->window, "ideaCounter")->property("text").toString(), QStringLiteral("3 characters"));
        // The counter counts what a reader sees as characters. The letter e with a combining
        // accent is one, and the two regional indicators together form one flag, so the result is
        // 2, although the string holds 4 code points and 6 UTF-16 units.
        f.controller->setIdea(QStringLiteral("e\u0301\U0001F1EB\U0001F1F7"));
        QCOMPARE(one(shown->window, "ideaCounter")->property("text").toString(), QStringLiteral("2 characters"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Every multi-line field of the builder hands Tab and Shift+Tab on, as a
    // form does: typed into, it keeps no tab, and the focus moves on and back.
    void multiLineFieldsPassTabOn_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("field");
        QTest::newRow("the idea") << 1 << "ideaEditor";
        QTest::newRow("a question's own answer") << 2 << "customField";
        QTest::newRow("the rules' addendum") << 3 << "addendumField";
        QTest::newRow("the review's revision") << 4 << "reviseField";
    }
    void multiLineFieldsPassTabOn()
    {
        QFETCH(int, step);
        QFETCH(QString, field);
        BuilderFixture f;
        f.controller->setDraft(richDraft(f));
        f.controller->showStep(step);
        auto shown = show(f.controller.get());
        QVERIFY(shown->window);
        QQuickItem *editor = nullptr;
        // The pointer is assigned inside the polled condition, so it ends up holding the item of
        // the last attempt. Visibility is required as well because the field is about to be
        // clicked.
        QTRY_VERIFY((editor = one(shown->window, field.toLatin1().constData())) && editor->isVisible());
        click(shown->window, editor);
        QTRY_VERIFY(editor->hasActiveFocus());
        // Some fields already hold text from the draft, so the expected value is built from what
        // was there. The typed letters are expected at the end, which means that the click must
        // leave the cursor there.
        const QString before = editor->property("text").toString();
        QTest::keyClick(shown->window, 'a');
        QTest::keyClick(shown->window, 'b');
        QTRY_COMPARE(editor->property("text").toString(), before + QStringLiteral("ab"));
        // The neighbour is asked for before Tab is pressed, so the expectation does not depend on
        // where the focus lands. A chain with the editor alone would return the editor itself and
        // make the check say nothing, hence the second condition.
        QQuickItem *next = editor->nextItemInFocusChain(true);
        QVERIFY(next && next != editor);
        QTest::keyClick(shown->window, Qt::Key_Tab);
        QVERIFY(!editor->hasActiveFocus());
        QCOMPARE(shown->window->activeFocusItem(), next);
        QTest::keyClick(shown->window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_VERIFY(editor->hasActiveFocus());
        // Asked for only after focus has come back, and in the backward direction, so the second
        // Shift+Tab is checked against the editor's own predecessor.
        QQuickItem *previous = editor->nextItemInFocusChain(false);
        QTest::keyClick(shown->window, Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(shown->window->activeFocusItem(), previous);
        // After one Tab and two Shift+Tabs the text still ends in "ab": the keys moved the focus
        // and left no character in the field.
        QCOMPARE(editor->property("text").toString(), before + QStringLiteral("ab"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The wizard by keyboard alone: Tab stops on its hand-drawn controls
    // with the ring drawn, Space chooses a question's chip, and Return
    // presses Continue, which starts the pass.
    void wizardByKeyboard()
    {
        BuilderFixture f;
        // Return on Continue sends a real request at the end of this test, so the service gets its
        // replies before anything is pressed.
        f.scriptStudio(QStringLiteral("~/Work/Studio"));
        f.controller->setDraft(richDraft(f));
        f.controller->showStep(2);
        auto shown = show(f.controller.get());
        QVERIFY(shown->window);
        QQuickWindow *window = shown->window;
        // Focus and its ring depend on the window being active. Activation is only a request, so
        // the test waits for it before sending the first key.
        window->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTRY_VERIFY(one(window, "optionChip"));
        // Presses Tab until the focus lies inside the named control and returns the item that
        // holds it, or null if it never gets there. isAncestorOf does not count an item as its own
        // ancestor, so it is a child of the control that must take the focus. The limit of 40
        // presses ends the loop when the control is not in the chain.
        const auto tabTo = [&](const char *control) {
            QQuickItem *target = one(window, control);
            for (int i = 0; i < 40 && target && !(window->activeFocusItem() && target->isAncestorOf(window->activeFocusItem())); ++i)
                QTest::keyClick(window, Qt::Key_Tab);
            QQuickItem *focused = window->activeFocusItem();
            return target && focused && target->isAncestorOf(focused) ? focused : nullptr;
        };
        QQuickItem *chipKeys = tabTo("optionChip");
        QVERIFY2(chipKeys, "Tab never reaches a question's chip");
        // The ring is looked up beneath the item that has the focus, so a ring shown on some other
        // control does not satisfy the check.
        QTRY_VERIFY(chipKeys->findChild<QQuickItem *>(QStringLiteral("focusRing"))->isVisible());
        saveScreenshot(window, QStringLiteral("builder chip focused"));
        QTest::keyClick(window, Qt::Key_Space);
        QCOMPARE(f.controller->answerFor(2, QStringLiteral("split")), QStringLiteral("Yes, by year"));

        // The same window moves to another step. The chip's pointers are not used after this,
        // since the view they belong to is being replaced.
        f.controller->showStep(1);
        QTRY_VERIFY(one(window, "projectBuilderStep1"));
        QQuickItem *continueKeys = tabTo("continueButton");
        QVERIFY2(continueKeys, "Tab never reaches Continue");
        QTRY_VERIFY(continueKeys->findChild<QQuickItem *>(QStringLiteral("focusRing"))->isVisible());
        QTest::keyClick(window, Qt::Key_Return);
        // The request reaches the test service through the event loop, so its arrival is polled
        // with a generous limit for slow machines.
        QTRY_COMPARE_WITH_TIMEOUT(f.bed.service->requestCount(QStringLiteral("/v2/project-builder/folder_pass")), 1, 15000);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A chip writes its label as the answer, and the card shows it answered.
    void chipAnswersTheQuestion()
    {
        BuilderFixture f;
        f.controller->setDraft(richDraft(f));
        f.controller->showStep(2);
        auto shown = show(f.controller.get());
        QVERIFY(shown->window);
        QTRY_VERIFY(one(shown->window, "optionChip"));
        QQuickItem *continueButton = one(shown->window, "continueButton");
        // Neither question has an answer yet, so Continue is inactive. It becomes active further
        // down, once both "split" and "name" are answered.
        QVERIFY(!continueButton->property("active").toBool());
        // What is typed into another card stays while this one is answered.
        const auto fields = itemsNamed(shown->window, QStringLiteral("customField"));
        // There is one free-text field for each of the two questions. The count is fixed first, so
        // that last() surely means the other card and not the one whose chip is clicked.
        QCOMPARE(fields.size(), 2);
        fields.last()->setProperty("text", QStringLiteral("Stud"));
        click(shown->window, one(shown->window, "optionChip"));
        // The fields are looked up afresh instead of reusing the earlier list: had the answer
        // caused the cards to be rebuilt, the new field would be empty and this comparison would
        // show it.
        QCOMPARE(itemsNamed(shown->window, QStringLiteral("customField")).last()->property("text").toString(), QStringLiteral("Stud"));
        QCOMPARE(f.controller->answerFor(2, QStringLiteral("split")), QStringLiteral("Yes, by year"));
        QTRY_VERIFY(one(shown->window, "answeredLine"));
        QCOMPARE(one(shown->window, "answeredLine")->property("text").toString(), QStringLiteral("Got it: Yes, by year"));
        // The second answer goes in through the controller, without the view, so this also checks
        // that Continue follows the controller's state.
        f.controller->setAnswer(2, QStringLiteral("name"), QStringLiteral("Studio"));
        QVERIFY(continueButton->property("active").toBool());
        saveScreenshot(shown->window, QStringLiteral("builder step two answered"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Each pass pressed once, with an earlier failure on show (a pass
    // clears it as it starts): the button is disabled, spins and names the
    // pass until the pass ends, a second press sends nothing, and the end
    // (an answer, a refusal, or a revision equal to the draft) frees it.
    void busyHoldsUntilThePassEnds_data()
    {
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pass");     // the endpoint held; empty for the save
        QTest::addColumn<QString>("busyText");
        QTest::addColumn<QString>("idleText");
        QTest::addColumn<int>("outcome");      // 0 answered, 1 refused, 2 answered with the draft it had
        QTest::addColumn<QString>("landsOn");  // the view shown after an answer
        // One press on the idea is expected to run on to the review, not to stop at the folder
        // questions. The row still holds folder_pass, the first request of that run, which is
        // enough to keep the whole run busy.
        QTest::newRow("idea") << 1 << "continueButton" << "folder_pass" << "Shaping\u2026" << "Continue" << 0 << "projectBuilderStep4";
        QTest::newRow("idea, refused") << 1 << "continueButton" << "folder_pass" << "Shaping\u2026" << "Continue" << 1 << "projectBuilderStep1";
        QTest::newRow("folder questions") << 2 << "continueButton" << "rules_pass" << "Planning rules\u2026" << "Continue to rules" << 0
                                          << "projectBuilderStep3";
        QTest::newRow("folder questions, refused") << 2 << "continueButton" << "rules_pass" << "Planning rules\u2026"
                                                   << "Continue to rules" << 1 << "projectBuilderStep2";
        QTest::newRow("rules") << 3 << "buildButton" << "apply" << "Drafting\u2026" << "Build draft" << 0 << "projectBuilderStep4";
        QTest::newRow("rules, refused") << 3 << "buildButton" << "apply" << "Drafting\u2026" << "Build draft" << 1 << "projectBuilderStep3";
        QTest::newRow("revise") << 4 << "reviseButton" << "revise" << "Revising\u2026" << "Revise" << 0 << "projectBuilderStep4";
        QTest::newRow("revise, refused") << 4 << "reviseButton" << "revise" << "Revising\u2026" << "Revise" << 1 << "projectBuilderStep4";
        QTest::newRow("revise, same draft") << 4 << "reviseButton" << "revise" << "Revising\u2026" << "Revise" << 2 << "projectBuilderStep4";
        QTest::newRow("save") << 4 << "saveButton" << "" << "Saving\u2026" << "Save project & template" << 0 << "";
        QTest::newRow("save, refused") << 4 << "saveButton" << "" << "Saving\u2026" << "Save project & template" << 1 << "projectBuilderStep4";
    }
    void busyHoldsUntilThePassEnds()
    {
        QFETCH(int, step);
        QFETCH(QString, button);
        QFETCH(QString, pass);
        QFETCH(QString, busyText);
        QFETCH(QString, idleText);
        QFETCH(int, outcome);
        QFETCH(QString, landsOn);
        BuilderFixture f;
        f.scriptStudio(QStringLiteral("~/Work/Studio"));
        // The revision differs from the present draft in its name, except in outcome 2, where the
        // reply equals the draft that richDraft set. That case matters because a button freed only
        // by a change of the draft would then stay busy.
        json revised = richDocument();
        revised["name"] = "Studio Two";
        f.script("revise", {FakeReply::json(200, builderMetrics({{"draft", outcome == 2 ? richDocument() : revised}}))});
        if (outcome == 1 && !pass.isEmpty())
            f.script(pass, {FakeReply::json(500, {{"error", "busy"}})});
        if (outcome == 1 && pass.isEmpty()) {
            // A project already there: the save's only check refuses it.
            DataStore store(f.container);
            QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Work"), QString(), f.H("Work"), QString())));
        }
        const QString endpoint = QStringLiteral("/v2/project-builder/") + pass;
        // The endpoint is held before the press, so the reply cannot arrive until it is released
        // below. That makes the busy state last long enough to be examined without a race.
        if (!pass.isEmpty())
            f.bed.service->hold(endpoint);

        ProjectBuilderDraft d = richDraft(f);
        d.lastError = QStringLiteral("Got nothing back. Try again in a moment.");
        f.controller->setDraft(d);
        // The answers are set after the draft so that they belong to it. Between them they cover
        // the questions of steps 2 and 3, without which the buttons there would be inactive and
        // the press would start nothing.
        f.controller->setAnswer(2, QStringLiteral("split"), QStringLiteral("No"));
        f.controller->setAnswer(2, QStringLiteral("name"), QStringLiteral("Studio"));
        f.controller->setAnswer(3, QStringLiteral("kw"), QStringLiteral("acme"));
        f.controller->showStep(step);
        auto shown = show(f.controller.get());
        QVERIFY(shown->window);
        const QString view = QStringLiteral("projectBuilderStep") + QString::number(step);
        QTRY_VERIFY(one(shown->window, view.toLatin1().constData()));
        // This pointer belongs to the step's view. It is used again only while that view is still
        // up; the branches for a closed wizard or another view leave it alone.
        QQuickItem *pressed = one(shown->window, button.toLatin1().constData());
        QVERIFY(pressed);
        if (button == u"reviseButton") {
            // The review scrolls above the error line and the save: down to its revise row.
            QQuickItem *scroll = one(shown->window, "reviewScroll");
            QVERIFY(scroll);
            // The furthest scroll position is content height less view height, floored at 0.
            // Content of 900 in a view of 600 gives 300, while content of 500 would give -100 and
            // is held at 0.
            scroll->setProperty("contentY", std::max(0.0, scroll->property("contentHeight").toDouble() - scroll->height()));
            QQuickItem *field = one(shown->window, "reviseField");
            QVERIFY(field);
            field->forceActiveFocus();
            // Going over a QByteArray gives just the characters of the text. The bare string
            // literal would also yield its terminating null, which would be sent as one more key.
            for (const char c : QByteArrayLiteral("add a Receipts folder"))
                QTest::keyClick(shown->window, c);
            QTRY_VERIFY(pressed->property("active").toBool());
        }
        QCOMPARE(pressed->property("text").toString(), idleText);
        // Attached before the press, because a save can finish before the click returns and its
        // signal would otherwise be lost.
        QSignalSpy finished(f.controller.get(), &ProjectBuilderController::passFinished);

        click(shown->window, pressed);
        // The checks that hold while a pass runs. A failing QCOMPARE or QVERIFY returns only from
        // this lambda, not from the test, so each caller asks currentTestFailed() afterwards and
        // stops there. The ticker is expected on steps 1 and 2 only.
        auto showsBusy = [&] {
            QCOMPARE(pressed->property("text").toString(), busyText);
            QVERIFY(!pressed->property("active").toBool());
            QVERIFY(!itemsNamed(shown->window, QStringLiteral("spinner")).isEmpty());
            if (step <= 2)
                QVERIFY(one(shown->window, "loadingTicker"));
        };
        // A save is not held: on a busy machine the store's answer can be in
        // before the click returns, and then there is no wait to see.
        const bool over = pass.isEmpty() && !finished.isEmpty();
        if (!over) {
            // The earlier failure is cleared as the pass starts; the wait
            // stays, and a second press sends nothing.
            showsBusy();
            if (QTest::currentTestFailed())
                return;
            QVERIFY(!f.controller->hasError());
            // This press falls on a button that is already busy. Its lack of effect is proved at
            // the end, by the request count and the number of finished signals.
            click(shown->window, pressed);
        }
        if (!pass.isEmpty()) {
            // Once the request has arrived and is being held, the busy state is checked a second
            // time: it must last through the wait itself and not merely follow the press.
            QTRY_COMPARE_WITH_TIMEOUT(f.bed.service->requestCount(endpoint), 1, 15000);
            showsBusy();
            if (QTest::currentTestFailed())
                return;
            f.bed.service->release(endpoint);
        }
        if (landsOn.isEmpty()) {
            // Saved: the wizard closes.
            QTRY_COMPARE_WITH_TIMEOUT(f.holder.mode, QStringLiteral("emptyChat"), 15000);
            QCOMPARE(f.all<Project>().size(), 1u);
        } else if (landsOn != view) {
            QTRY_VERIFY_WITH_TIMEOUT(one(shown->window, landsOn.toLatin1().constData()), 15000);
        } else {
            // The view does not change in these cases, so the button's return to its idle text is
            // the sign that the pass has ended. Only then are the spinner and the error row
            // examined.
            QTRY_COMPARE_WITH_TIMEOUT(pressed->property("text").toString(), idleText, 15000);
            QVERIFY(itemsNamed(shown->window, QStringLiteral("spinner")).isEmpty());
            // A pass that failed says so; a save refused for its root names
            // the project it clashes with and offers another folder.
            QCOMPARE(bool(one(shown->window, "errorRow")), outcome == 1 && !pass.isEmpty());
            if (outcome == 1 && !pass.isEmpty())
                QCOMPARE(f.controller->lastError(), QStringLiteral("Quimo hit a snag. Try again."));
            if (outcome == 1 && pass.isEmpty()) {
                // The draft's root, ~/Work/Studio, lies inside the stored project's folder Work.
                // Approving the folder would not resolve that, so the button to choose another
                // must be there and the one to allow it must not.
                QQuickItem *said = one(shown->window, "rootWaitText");
                QVERIFY(said);
                QCOMPARE(said->property("text").toString(),
                         QStringLiteral("You can't pick this \u2014 it's already inside \u201C") + NameDisplay::text("Work") +
                             QStringLiteral("\u201D. Choose another folder for this project."));
                QVERIFY(one(shown->window, "chooseRootButton"));
                QVERIFY(!one(shown->window, "allowRootButton"));
            }
        }
        // The signal may follow the change of view, so it is waited for here. The count below must
        // then be exactly one, whether the pass was answered, refused or changed nothing.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 15000);
        // One press, one pass: the second press sent nothing.
        if (!pass.isEmpty())
            QCOMPARE(f.bed.service->requestCount(endpoint), 1);
        QCOMPARE(finished.size(), 1);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A click on a folder of the review shows that folder's rules.
    void reviewShowsTheChosenFolder()
    {
        BuilderFixture f;
        f.controller->setDraft(richDraft(f));
        f.controller->showStep(4);
        auto shown = show(f.controller.get());
        QVERIFY(shown->window);
        QTRY_VERIFY(one(shown->window, "detailName"));
        // Before anything is picked, the review already shows the details of one folder, Clients.
        QCOMPARE(one(shown->window, "detailName")->property("text").toString(), NameDisplay::text(QStringLiteral("Clients")));
        QQuickItem *tree = one(shown->window, "planTree");
        QVERIFY(tree);
        // Picks by number through the tree's own "picked", without a mouse position that would
        // depend on layout. Counted from 0, 4 is the last of the five folders, the {project}
        // folder that richDocument appends.
        QMetaObject::invokeMethod(tree, "picked", Q_ARG(int, 4));
        QTRY_COMPARE(one(shown->window, "detailName")->property("text").toString(), NameDisplay::text(QStringLiteral("{project}")));
        QCOMPARE(one(shown->window, "detailRuleCount")->property("text").toString(), QStringLiteral("2 rules"));
        // One value chip for each rule of that folder: the keyword and the naming scheme.
        QCOMPARE(itemsNamed(shown->window, QStringLiteral("ruleValueChip")).size(), 2);
        QCOMPARE(one(shown->window, "folderCount")->property("text").toString(), QStringLiteral("5 folders"));
        saveScreenshot(shown->window, QStringLiteral("builder step four sub-template"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The review shows the project the save stores: its name, its folder
    // and its colour, whether the draft names them or the save's defaults
    // fill them in; the sentence under "ON SAVE" names the same folder.
    void reviewShowsTheProjectTheSaveStores_data()
    {
        // Without a name the project is called "Untitled Project"; without a folder it goes under
        // ~/Projects, in a folder named after the project with underscores for spaces. "Studio
        // Photo" thus becomes ~/Projects/Studio_Photo. The allow column marks the rows where the
        // save has to stop and ask about that folder.
        QTest::addColumn<QString>("name");     // the draft's "name"
        QTest::addColumn<QString>("root");     // the draft's "root_path"
        QTest::addColumn<QString>("shown");    // the name drawn
        QTest::addColumn<QString>("folder");   // the folder drawn, with "~"
        QTest::addColumn<bool>("allow");       // the folder lies outside the approved ones
        QTest::newRow("no name, no folder") << "" << "" << "Untitled Project" << "~/Projects/Untitled_Project" << true;
        QTest::newRow("name of two words, no folder") << "Studio Photo" << "" << "Studio Photo" << "~/Projects/Studio_Photo" << true;
        QTest::newRow("folder chosen") << "Studio" << "~/Work/Studio" << "Studio" << "~/Work/Studio" << false;
    }
    void reviewShowsTheProjectTheSaveStores()
    {
        QFETCH(QString, name);
        QFETCH(QString, root);
        QFETCH(QString, shown);
        QFETCH(QString, folder);
        QFETCH(bool, allow);
        BuilderFixture f;
        json document = studioDraft(root, {"Clients", "Clients/{client}", "Archive"});
        document["name"] = name.toStdString();
        ProjectBuilderDraft draft;
        draft.takeDraft(jsonValue(document));
        f.controller->setDraft(draft);
        f.controller->showStep(4);
        auto shown_ = show(f.controller.get());
        QVERIFY(shown_->window);
        QTRY_VERIFY(one(shown_->window, "newProjectName"));
        // Views draw names in the form NameDisplay gives them, so the expected text is passed
        // through the same function instead of being compared raw.
        QCOMPARE(textOf(shown_->window, "newProjectName"), NameDisplay::text(shown));
        QCOMPARE(textOf(shown_->window, "treeHeaderName"), NameDisplay::text(shown));
        QCOMPARE(textOf(shown_->window, "treeHeaderPath"), NameDisplay::text(folder));
        const QString onSave = textOf(shown_->window, "onSaveText");
        // This sentence carries the name as markup, hence the other NameDisplay form. The next
        // check makes sure that it does not speak of "the project" in general where a name
        // belongs.
        QVERIFY2(onSave.contains(NameDisplay::markup(shown)), qPrintable(onSave));
        QVERIFY2(!onSave.contains(QLatin1String("the project")), qPrintable(onSave));
        // Read before the save, because the wizard closes afterwards and the dot goes with it. It
        // is compared with the stored project's colour at the end.
        const QColor dot = one(shown_->window, "newProjectDot")->property("color").value<QColor>();
        saveScreenshot(shown_->window, QStringLiteral("builder review ") + QTest::currentDataTag());

        QSignalSpy finished(f.controller.get(), &ProjectBuilderController::passFinished);
        click(shown_->window, one(shown_->window, "saveButton"));
        if (allow) {
            // The save pauses here until the folder is allowed. The button must be visible and not
            // merely present, since it is clicked next.
            QTRY_VERIFY_WITH_TIMEOUT(one(shown_->window, "allowRootButton") && one(shown_->window, "allowRootButton")->isVisible(), 15000);
            QCOMPARE(textOf(shown_->window, "rootToAllow"), NameDisplay::text(folder));
            QVERIFY(clickOnceDrawn(shown_->window, one(shown_->window, "allowRootButton")));
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.holder.mode, QStringLiteral("emptyChat"), 15000);
        const auto projects = f.all<Project>();
        QCOMPARE(projects.size(), 1u);
        QCOMPARE(projects.front().name(), shown);
        // Expanding the stored path and then shortening it again brings "~/..." and an absolute
        // path to the same form, so the check does not depend on which of the two the store keeps.
        QCOMPARE(AppPaths::abbreviateWithTilde(AppPaths::expandTilde(projects.front().rootPath())), folder);
        QCOMPARE(QColor(projects.front().color()), dot);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A root inside another project's: the save names that project and
    // offers Choose Folder… alone (nothing is made or stored meanwhile); the
    // folder chosen there becomes the project's, with the design's folders.
    void aClashingRootOffersAnotherFolder()
    {
        BuilderFixture f;
        {
            DataStore store(f.container);
            // The name holds markup characters, so the message below also has to show them as
            // plain text. Its folder, Work, contains the draft's root, which is what makes the
            // save clash.
            QVERIFY(QCoro::waitFor(store.createProject(QStringLiteral("Work <b>"), QString(), f.H("Work"), QString())));
        }
        ProjectBuilderDraft d;
        d.takeDraft(jsonValue(studioDraft(QStringLiteral("~/Work/Studio"))));
        f.controller->setDraft(d);
        f.controller->showStep(4);
        auto shown = show(f.controller.get());
        QVERIFY(shown->window);
        QTRY_VERIFY(one(shown->window, "saveButton"));
        // The folders on disk are listed before the press. The same list after the refusal shows
        // that the save made nothing, not even a folder that it would have to remove again.
        const QStringList onDisk = foldersBelow(f.h);
        click(shown->window, one(shown->window, "saveButton"));
        QTRY_VERIFY_WITH_TIMEOUT(one(shown->window, "rootWaitText"), 15000);
        QCOMPARE(one(shown->window, "rootWaitText")->property("text").toString(),
                 QStringLiteral("You can't pick this \u2014 it's already inside \u201C") + NameDisplay::text("Work <b>") +
                     QStringLiteral("\u201D. Choose another folder for this project."));
        QVERIFY(!one(shown->window, "allowRootButton"));
        QVERIFY(!one(shown->window, "errorRow"));
        QCOMPARE(foldersBelow(f.h), onDisk);
        QCOMPARE(f.all<Project>().size(), 1u);
        saveScreenshot(shown->window, QStringLiteral("builder save, root clashes"));

        // The replacement lies outside Work, so it does not clash with the stored project. It is
        // created and handed to the fixture before the button is pressed, because the choice is
        // asked for during that press.
        const QString picked = mkdirs(f.H("Elsewhere/Picked"));
        f.chosenFolder = picked;
        QTRY_VERIFY(one(shown->window, "chooseRootButton")->property("active").toBool());
        QVERIFY(clickOnceDrawn(shown->window, one(shown->window, "chooseRootButton")));
        QTRY_COMPARE_WITH_TIMEOUT(f.holder.mode, QStringLiteral("emptyChat"), 15000);
        QVERIFY(!f.controller->hasError());
        QCOMPARE(f.all<Project>().size(), 2u);
        QVERIFY(QFileInfo(picked + "/Clients").isDir());
        QVERIFY(QFileInfo(picked + "/Archive").isDir());
        // {client} stands for a folder to be named later, so only the static folders exist after
        // the save. The root given up, Work/Studio, must not have been made either.
        QVERIFY(!QFileInfo::exists(picked + "/Clients/{client}"));
        QVERIFY(!QFileInfo::exists(f.H("Work/Studio")));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Names the hosted service gives the plan, run through the whole
    // builder: the save button stores them in the template as written; the
    // static folders are made, each name checked first, and a static folder
    // whose name no folder could have is refused with nothing stored or
    // made; a template's folder is checked when an instance is made. The
    // project's own folder is checked first of all.
    void serviceNamesAreCheckedBeforeTheyAreMade_data()
    {
        // The refusal column holds the beginning of the expected message. The 300-character row
        // uses this to fix only the part that names the folder and leaves the stated reason open.
        QTest::addColumn<QString>("root");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("refused"); // the error line's start; empty: saved
        // The message gives the whole path first and then the one part at fault:
        // "Clients/Report\nfinal", then "Report\nfinal".
        QTest::newRow("line break") << "~/Work/Studio" << "Clients/Report\nfinal"
                                    << QStringLiteral("The folder \u201C") + NameDisplay::text("Clients/Report\nfinal") +
                                           QStringLiteral("\u201D can\u2019t be made: \u201C") + NameDisplay::text("Report\nfinal") +
                                           QStringLiteral("\u201D can\u2019t be a folder name. The name holds a line break.");
        // U+202E reverses the direction in which the following text is drawn. The folder lies
        // below {client}, so it is not created by the save, which therefore succeeds and keeps the
        // name unchanged.
        QTest::newRow("direction control in a template") << "~/Work/Studio" << QStringLiteral("Clients/{client}/Report \u202Efdp.exe") << "";
        QTest::newRow("300 characters") << "~/Work/Studio" << "Archive/" + QString(300, u'a')
                                        << QStringLiteral("The folder \u201C") + NameDisplay::text("Archive/" + QString(300, u'a'));
        QTest::newRow("project folder with a line break") << "~/Work/Stu\ndio" << "Archive"
                                                          << QStringLiteral("\u201C%1\u201D can\u2019t be a folder name. The name holds a line break. Choose another folder.")
                                                                 .arg(NameDisplay::text(QStringLiteral("Stu\ndio")));
    }
    void serviceNamesAreCheckedBeforeTheyAreMade()
    {
        QFETCH(QString, root);
        QFETCH(QString, folder);
        QFETCH(QString, refused);
        BuilderFixture f;
        // The folder under test stands between two ordinary ones. Since Clients comes before it,
        // an empty Work after a refusal shows that the names were checked before the first folder
        // was made.
        const json document = studioDraft(root, {"Clients", folder, "Archive"});
        f.script("folder_pass", {FakeReply::json(200, builderMetrics({{"payload", studioFolderPass()}}, 10, 0.01))});
        f.script("rules_pass", {FakeReply::json(200, builderMetrics({{"payload", studioRulesPass()}}, 20, std::nullopt))});
        f.script("apply", {FakeReply::json(200, builderMetrics({{"draft", document}}, 30, 0.02))});
        f.controller->open();
        f.controller->setIdea(QStringLiteral("a studio"));
        // The passes are run through the controller before any window exists. This one call goes
        // through all three scripted replies and ends at the review, where the window is first
        // drawn.
        f.controller->continueFromIdea();
        QTRY_COMPARE_WITH_TIMEOUT(f.holder.mode, QStringLiteral("projectBuilderStep4"), 15000);
        auto shown = show(f.controller.get());
        QVERIFY(shown->window);
        QTRY_VERIFY(one(shown->window, "saveButton"));
        click(shown->window, one(shown->window, "saveButton"));
        if (!refused.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(f.controller->hasError(), 15000);
            QVERIFY2(f.controller->lastError().startsWith(refused), qPrintable(f.controller->lastError()));
            QVERIFY(one(shown->window, "errorRow"));
            QVERIFY(f.all<Project>().empty());
            QVERIFY(f.all<FileRule>().empty());
            // Hidden entries are listed as well, so a leftover whose name begins with a dot would
            // also fail the check.
            QCOMPARE(QDir(f.H("Work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
            QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
            // A refused row ends here with its own check for warnings; what follows describes a
            // project that was saved.
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(f.holder.mode, QStringLiteral("emptyChat"), 15000);
        QVERIFY(!f.controller->hasError());
        const auto projects = f.all<Project>();
        QCOMPARE(projects.size(), 1u);
        // The root is stored as the draft wrote it, with its tilde, while the folders are looked
        // for at the real path below.
        QCOMPARE(projects.front().rootPath(), root);
        // Both sides are compared as parsed values, so the spacing of the stored text does not
        // matter, but a name changed by a single character does.
        QCOMPARE(*JSONValue::decode(f.all<Template>().front().structureJson().toUtf8()), jsonValue(document));
        // Each folder's note and file types, the template's folder included.
        QCOMPARE(f.all<FileRule>().size(), 6u);
        // The project's folder with its static folders; the template's folders wait for an instance.
        QCOMPARE(QDir(f.H("Work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList{"Studio"});
        QCOMPARE(QDir(f.H("Work/Studio")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                 (QStringList{"Archive", "Clients"}));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

// Supplies main(), which creates the application object and runs the private slots as tests. The
// class is declared in a source file and not in a header, so its generated meta-object code has to
// be included after it.
QTEST_MAIN(TestBuilderViews)
#include "tst_builderviews.moc"
