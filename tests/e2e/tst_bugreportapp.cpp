// The bug report's screenshot zone in the real program, by keyboard alone:
// Tab reaches the zone, Space opens the chooser, and a file typed there that
// is no picture is named on screen, not silently dropped.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"
#include "support/BuildTree.h"
#include "XPointer.h"

#include "support/TempHome.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

class TestBugReportApp : public QObject
{
    Q_OBJECT

private slots:
    void screenshotZoneByKeyboard()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the keys and the accessibility bridge need a display (run under a virtual X server)");
        TempHome home;
        prepareOnboardedHome(home.home(), QStringLiteral("skip"));
        const QString notes = home.writeFile(QStringLiteral("Documents/notes.txt"), "not a picture");
        AccessibleProgram quimo(test::builtFile("quimo"), QStringList{});
        QVERIFY(quimo.waitToSay("App: first frame shown"));
        QUIMO_ACCESSIBLE_APP(tree, app);

        const auto bugTab = waitFor([&] { return tree.find(*app, QString(), QStringLiteral("Bug Report"), true, true); });
        QVERIFY2(bugTab && clickWhenReachable(tree, *bugTab),
                 "no Bug Report in the sidebar");
        QVERIFY(quimo.waitToSay("MainWindow: tab bugReport"));
        const auto zone = tree.waitToFind(*app, QString(), QStringLiteral("Choose a screenshot"));
        QVERIFY2(zone, "no screenshot zone on the screen");

        // Tab by Tab from wherever the keyboard is, at most once round the window.
        constexpr uint kTab = 0xff09, kSpace = 0x20, kReturn = 0xff0d;
        std::optional<Node> focus = tree.focusedBelow(*app);
        for (int i = 0; i < 16 && !tree.focused(*zone); ++i) {
            QVERIFY(tree.pressKey(kTab));
            // Each Tab is taken before the next is pressed: the keyboard
            // moves on, to the zone or away from where it was.
            QVERIFY2(QTest::qWaitFor([&] { return tree.focused(*zone) || tree.focusedBelow(*app) != focus; }, 20000),
                     "a Tab did not move the keyboard");
            focus = tree.focusedBelow(*app);
        }
        QVERIFY2(tree.focused(*zone), "Tab never reaches the screenshot zone");
        shootScreen(QStringLiteral("bug-report-zone-focused"));

        QVERIFY(tree.pressKey(kSpace));
        const auto chooser = tree.waitToFind(*app, QStringLiteral("dialog"), QStringLiteral("Choose a screenshot"));
        QVERIFY2(chooser, "Space on the zone opened no chooser");
        // The chooser takes the name typed into its field.
        std::optional<Node> field;
        QVERIFY2(QTest::qWaitFor([&] {
                     field = tree.find(*chooser, QStringLiteral("text"), QString());
                     return field && tree.focused(*field);
                 }, 10000),
                 "the chooser's name field never takes the keyboard");
        QVERIFY(tree.type(notes));
        // Return once the whole name is in the field: pressed while the
        // last keys are still on their way, it chooses a part of it.
        QTRY_COMPARE_WITH_TIMEOUT(tree.text(*field), notes, 10000);
        QVERIFY(tree.pressKey(kReturn));
        const auto notice = tree.waitToFind(*app, QString(), QChar(0x2068) + QStringLiteral("notes.txt"));
        QVERIFY2(notice, "nothing on screen says the file is no picture");
        QVERIFY2(tree.name(*notice).contains(QStringLiteral("isn't a picture")), qPrintable(tree.name(*notice)));
        shootScreen(QStringLiteral("bug-report-not-a-picture"));
        QVERIFY2(!quimo.said(".qml:"), "a QML warning");
    }
};

QTEST_MAIN(TestBugReportApp)
#include "tst_bugreportapp.moc"
