// The first run of the real program over a fresh temporary home, answered
// the way an assistive tool answers it: through the desktop's accessibility
// bus, pressing each step's buttons and typing a name where a person would.
// At the end the main screens show, the inbox is watched, and the completed
// setup is on disk for the next start, with no restart in between.

#include "FirstRunSteps.h"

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
};

QTEST_GUILESS_MAIN(TestOnboardingApp)
#include "tst_onboardingapp.moc"
