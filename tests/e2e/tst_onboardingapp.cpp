// The first run of the real program over a fresh temporary home, answered
// the way an assistive tool answers it: through the desktop's accessibility
// bus, pressing each step's buttons and typing a name where a person would.
// At the end the main screens show, the inbox is watched, and the completed
// setup is on disk for the next start, with no restart in between.

#include "AccessibilityBus.h"

#include "../files/FilesFixture.h"

#include "core/AppPaths.h"
#include "core/UserDefaults.h"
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

        AccessibleProgram quimo(QStringLiteral(QUIMO_BINARY), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows onboarding"));

        QUIMO_ACCESSIBLE_APP(tree, app);

        const auto shown = [&](const QString &role, const QString &name) { return tree.waitToFind(*app, role, name); };
        const auto press = [&](const QString &role, const QString &name) { return tree.pressWhenReady(*app, role, name); };
        const QString button = QStringLiteral("push button");
        const QString heading = QStringLiteral("heading");
        // Each step is recognised by its own heading before its Continue is
        // pressed, so that no press lands on the step before.
        const auto continueOn = [&](const QString &headline) {
            return shown(heading, headline) && press(button, QStringLiteral("Continue"));
        };

        QVERIFY2(press(button, QStringLiteral("Let\u2019s get started")), "no way into the first run");

        QVERIFY2(shown(heading, QStringLiteral("A little about you")), "the profile step did not follow the welcome");
        const auto nameField = shown(QStringLiteral("text"), QStringLiteral("Your name"));
        QVERIFY2(nameField, "the profile step has no name field");
        QVERIFY(tree.focus(*nameField));
        QVERIFY(tree.type(QStringLiteral("Ada")));
        QTRY_COMPARE_WITH_TIMEOUT(tree.text(*nameField), QStringLiteral("Ada"), 10000);
        QVERIFY(press(button, QStringLiteral("Continue")));

        QVERIFY2(press(button, QStringLiteral("Keep content access off")), "the content-access answers are not offered");

        QVERIFY2(shown(heading, QStringLiteral("Where may Quimo work?")), "the folder-access step did not follow");
        QVERIFY(press(button, QStringLiteral("Everything I can open")));
        QVERIFY(press(button, QStringLiteral("Continue")));

        QVERIFY2(shown(heading, QStringLiteral("Which folders are your inboxes?")), "the inbox step did not follow");
        // Downloads is readable, so it may be offered for approval first.
        if (auto allow = tree.find(*app, button, QStringLiteral("Allow ~/Downloads")))
            QVERIFY(tree.press(*allow));
        QVERIFY(press(button, QStringLiteral("Continue")));

        QVERIFY2(continueOn(QStringLiteral("Not every file needs a permanent home.")), "the stash step did not follow");
        QVERIFY2(continueOn(QStringLiteral("Your files.")), "the shortcut step did not follow");
        // The home has no ~/Desktop, one of the inboxes offered by default:
        // the last check marks it, and it is removed there.
        QVERIFY2(shown(heading, QStringLiteral("One last check")), "the last check did not follow");
        QVERIFY(press(button, QStringLiteral("Remove ~/Desktop")));
        QVERIFY(press(button, QStringLiteral("Continue")));
        QVERIFY2(press(button, QStringLiteral("Open Quimo")), "the end of setup is not offered");

        // The main road starts in the same run.
        QTRY_VERIFY_WITH_TIMEOUT(quimo.said("MainWindow: shows main"), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(quimo.said("InboxWatcher: monitoring"), 20000);
        QVERIFY2(shown(button, QStringLiteral("History")), "the main screens' sidebar is not shown");
        QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());

        // What the next start reads, read back by a reader of its own.
        const UserDefaults stored(AppPaths::configDir() + QStringLiteral("/defaults.json"));
        QVERIFY(stored.boolValue(QStringLiteral("onboardingComplete")));
        QCOMPARE(stored.stringValue(QStringLiteral("userName")), QStringLiteral("Ada"));
        QCOMPARE(SettingsManager::loadInboxPaths(stored), QStringList{QStringLiteral("~/Downloads")});
    }
};

QTEST_GUILESS_MAIN(TestOnboardingApp)
#include "tst_onboardingapp.moc"
