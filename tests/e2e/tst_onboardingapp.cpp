// The first run of the real program over a fresh temporary home, answered
// the way an assistive tool answers it: through the desktop's accessibility
// bus, pressing each step's buttons and typing a name where a person would.
// At the end the main screens show, the inbox is watched, and the completed
// setup is on disk for the next start, with no restart in between.

#include "FirstRunSteps.h"
#include "support/BuildTree.h"

#include "../files/FilesFixture.h"

#include "core/AppPaths.h"
#include "core/UserDefaults.h"
#include "files/OnboardingAccessCheckpoint.h"
#include "store/SettingsManager.h"
#include "support/TempHome.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

class TestOnboardingApp : public QObject
{
    Q_OBJECT

private slots:
    void firstRunEndsOnAWatchedInbox()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        const QString h = home.home();
        mkdirs(h + QStringLiteral("/Downloads"));
        mkdirs(h + QStringLiteral("/Documents"));

        AccessibleProgram quimo(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows onboarding"));

        QUIMO_ACCESSIBLE_APP(tree, app);

        FirstRunSteps steps(tree, *app);
        const QString toFolders = steps.toFolderStep();
        QVERIFY2(toFolders.isEmpty(), qPrintable(toFolders));
        QVERIFY(steps.pressButton(QStringLiteral("Everything I can open")));
        QVERIFY(steps.pressButton(QStringLiteral("Continue")));
        const QString toTheEnd = steps.fromInboxesToTheEnd();
        QVERIFY2(toTheEnd.isEmpty(), qPrintable(toTheEnd));

        // The main road starts in the same run.
        QTRY_VERIFY_WITH_TIMEOUT(quimo.said("MainWindow: shows main"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(quimo.said("InboxWatcher: monitoring"), 20000);
        QVERIFY2(steps.shown(FirstRunSteps::kButton, QStringLiteral("History")), "the main screens' sidebar is not shown");
        QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());

        // What the next start reads, read back by a reader of its own.
        const UserDefaults stored(AppPaths::configDir() + QStringLiteral("/defaults.json"));
        QVERIFY(stored.boolValue(QStringLiteral("onboardingComplete")));
        QCOMPARE(stored.stringValue(QStringLiteral("userName")), QStringLiteral("Ada"));
        QCOMPARE(SettingsManager::loadInboxPaths(stored), QStringList{QStringLiteral("~/Downloads")});
    }

    // The first run typed through with the keyboard, quit at the inbox step
    // and started again: the program opens on the inbox step with the name,
    // the description and the choices made before, and setup finishes from
    // there.
    void quitAtTheInboxesAndGoOn()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        const QString h = home.home();
        mkdirs(h + QStringLiteral("/Downloads"));
        mkdirs(h + QStringLiteral("/Documents"));
        {
            AccessibleProgram quimo(test::builtFile("quimo"), {});
            QVERIFY(quimo.waitToSay("MainWindow: shows onboarding"));
            QUIMO_ACCESSIBLE_APP(tree, app);
            FirstRunSteps steps(tree, *app);
            QVERIFY(steps.pressButton(QStringLiteral("Let\u2019s get started")));
            QVERIFY(steps.shown(FirstRunSteps::kHeading, QStringLiteral("A little about you")));
            const auto nameField = steps.shown(QStringLiteral("text"), QStringLiteral("Your first name"));
            QVERIFY(nameField);
            QVERIFY(tree.focus(*nameField));
            QVERIFY(tree.type(QStringLiteral("Ada")));
            QTRY_COMPARE_WITH_TIMEOUT(tree.text(*nameField), QStringLiteral("Ada"), 10000);
            // Return moves on to the description, and what follows lands there.
            QVERIFY(tree.pressKey(0xff0d));
            QVERIFY(tree.type(QStringLiteral("Invoices by client")));
            const auto aboutField = steps.shown(QStringLiteral("text"), QStringLiteral("About you"));
            QVERIFY(aboutField);
            QTRY_COMPARE_WITH_TIMEOUT(tree.text(*aboutField), QStringLiteral("Invoices by client"), 10000);
            QCOMPARE(tree.text(*nameField), QStringLiteral("Ada"));
            QVERIFY(steps.pressButton(QStringLiteral("Continue")));
            QVERIFY(steps.pressButton(QStringLiteral("Keep content access off")));
            QVERIFY(steps.continueOn(QStringLiteral("Where may Quimo work?")));
            QVERIFY(steps.shown(FirstRunSteps::kHeading, QStringLiteral("Which folders are your inboxes?")));
            // Quit here, as a person quits the program.
        }
        {
            AccessibleProgram quimo(test::builtFile("quimo"), {});
            QVERIFY(quimo.waitToSay("MainWindow: shows onboarding"));
            QVERIFY(quimo.waitToSay("OnboardingShellV2: resuming the first run at Inboxes"));
            QUIMO_ACCESSIBLE_APP(tree, app);
            FirstRunSteps steps(tree, *app);
            const QString toTheEnd = steps.fromInboxesToTheEnd();
            QVERIFY2(toTheEnd.isEmpty(), qPrintable(toTheEnd));
            QTRY_VERIFY_WITH_TIMEOUT(quimo.said("MainWindow: shows main"), 20000);
            QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());
        }
        const UserDefaults stored(AppPaths::configDir() + QStringLiteral("/defaults.json"));
        QVERIFY(stored.boolValue(QStringLiteral("onboardingComplete")));
        QCOMPARE(stored.stringValue(QStringLiteral("userName")), QStringLiteral("Ada"));
        QCOMPARE(stored.stringValue(QStringLiteral("aboutText")), QStringLiteral("Invoices by client"));
        QCOMPARE(SettingsManager::loadInboxPaths(stored), QStringList{QStringLiteral("~/Downloads")});
        QVERIFY(!stored.contains(OnboardingAccessCheckpoint::kDefaultsKey));
    }
};

QTEST_GUILESS_MAIN(TestOnboardingApp)
#include "tst_onboardingapp.moc"
