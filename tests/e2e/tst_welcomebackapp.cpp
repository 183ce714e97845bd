// The welcome-back flow of the real program over a home set up before the
// flow existed, answered the way an assistive tool answers it: through the
// desktop's accessibility bus. Its intro, the two questions and its done
// screen lead to the main screens, and the answers and the flow's end are on
// disk for the next start.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"
#include "support/BuildTree.h"

#include "core/AppPaths.h"
#include "core/UserDefaults.h"
#include "files/OnboardingSetup.h"
#include "support/TempHome.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

class TestWelcomeBackApp : public QObject
{
    Q_OBJECT

private slots:
    void welcomeBackEndsOnTheMainScreens()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        prepareOnboardedHome(home.home(), QStringLiteral("skip"));
        UserDefaults::standard().setValue(QStringLiteral("alphaContinuationSeen"), false);

        AccessibleProgram quimo(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows welcomeBack"));

        QUIMO_ACCESSIBLE_APP(tree, app);

        const auto shown = [&](const QString &role, const QString &name) { return tree.waitToFind(*app, role, name); };
        const auto press = [&](const QString &role, const QString &name) { return tree.pressWhenReady(*app, role, name); };
        const QString button = QStringLiteral("push button");
        const QString heading = QStringLiteral("heading");

        QVERIFY2(shown(heading, QStringLiteral("A lot has changed.")), "the welcome-back intro is not shown");
        // The intro offers no way back.
        QVERIFY(!tree.find(*app, button, QStringLiteral("Back")));
        QVERIFY2(press(button, QStringLiteral("Let's go")), "no way into the welcome-back flow");
        QVERIFY2(press(button, QStringLiteral("Keep content access off")), "the content-access answers are not offered");
        QVERIFY2(shown(heading, QStringLiteral("Something drops into Downloads.")), "the arrival step did not follow");
        QVERIFY(press(QStringLiteral("radio button"), QStringLiteral("Wait")));
        QVERIFY(press(button, QStringLiteral("Continue")));
        QVERIFY2(shown(heading, QStringLiteral("You're set.")), "the done screen did not follow");
        QVERIFY2(shown(button, QStringLiteral("Add Sort with Quimo to your file manager")), "the file-manager tip is missing");
        QVERIFY2(press(button, QStringLiteral("Open Quimo")), "the end of the flow is not offered");

        QTRY_VERIFY_WITH_TIMEOUT(quimo.said("MainWindow: shows main"), 20000);
        QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());
        const UserDefaults stored(AppPaths::configDir() + QStringLiteral("/defaults.json"));
        QVERIFY(stored.boolValue(QStringLiteral("alphaContinuationSeen")));
        QCOMPARE(stored.stringValue(OnboardingCompletion::kArrivalModeKey), QStringLiteral("wait"));
    }
};

QTEST_GUILESS_MAIN(TestWelcomeBackApp)
#include "tst_welcomebackapp.moc"
