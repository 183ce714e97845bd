// Settings' voice vocabulary and the developer tab's arrival-queue mock in the
// real program, driven through the accessibility bus as a person at the
// keyboard drives them: a word typed into its row letter by letter is stored
// whole, Return moves on to its variants and adds one; with --developer the
// mock's controls edit its queue of waiting files.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"
#include "support/BuildTree.h"

#include "core/UserDefaults.h"
#include "store/VocabularyEntry.h"
#include "support/TempHome.h"

#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

constexpr uint kReturn = 0xff0d;
constexpr uint kEnd = 0xff57;
constexpr uint kBackSpace = 0xff08;

} // namespace

class TestSettingsDevApp : public QObject
{
    Q_OBJECT

private slots:
    void vocabularyTypedAtTheKeyboard()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        prepareOnboardedHome(home.home(), QStringLiteral("skip"));

        AccessibleProgram quimo(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);

        QVERIFY2(tree.pressWhenReady(*app, QStringLiteral("push button"), QStringLiteral("Settings")), "no Settings in the sidebar");
        // The seeded word's spelling field (its placeholder names it), below
        // the fold of the General tab: a screen reader's user jumps to it.
        const auto target = waitFor([&] { return tree.find(*app, QStringLiteral("text"), QStringLiteral("Quimo"), false, true); });
        QVERIFY2(target, "no vocabulary row on the General tab");
        QVERIFY(tree.focus(*target));
        QVERIFY(tree.pressKey(kEnd));
        for (int i = 0; i < 5; ++i)
            QVERIFY(tree.pressKey(kBackSpace));
        QVERIFY(tree.type(QStringLiteral("Nirra")));
        // Return goes on to the row's variants; Return there adds the one typed.
        QVERIFY(tree.pressKey(kReturn));
        QVERIFY(tree.type(QStringLiteral("near ah")));
        QVERIFY(tree.pressKey(kReturn));
        QVERIFY(tree.type(QStringLiteral("nira")));
        QVERIFY(tree.pressKey(kReturn));

        // What the program stored, read as its next start reads it.
        auto stored = [] {
            UserDefaults onDisk(UserDefaults::standard().filePath());
            const auto list = VocabularyEntry::loadFrom(onDisk);
            return list.empty() ? QString() : list.front().target + u'=' + list.front().variants.join(u',');
        };
        QTRY_VERIFY_WITH_TIMEOUT(stored().endsWith(QStringLiteral(",near ah,nira")), 20000);
        QVERIFY2(stored().startsWith(QStringLiteral("Nirra=")), qPrintable(stored()));
        QVERIFY2(!quimo.said(".qml:"), "a QML warning");
    }

    void developerArrivalQueue()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
        TempHome home;
        prepareOnboardedHome(home.home(), QStringLiteral("skip"));

        AccessibleProgram quimo(test::builtFile("quimo"), {QStringLiteral("--developer")});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);

        QVERIFY2(tree.pressWhenReady(*app, QStringLiteral("push button"), QStringLiteral("Developer")),
                 "no Developer tab with --developer");
        // It opens on the arrival queue: three files wait behind the banner.
        QVERIFY2(tree.waitToFind(*app, QString(), QStringLiteral("3 files waiting")), "the mock's tray is not shown");
        QVERIFY(tree.pressWhenReady(*app, QStringLiteral("push button"), QStringLiteral("File arrives")));
        QVERIFY2(tree.waitToFind(*app, QString(), QStringLiteral("4 files waiting")), "a file arriving joined no queue");
        QVERIFY(tree.pressWhenReady(*app, QStringLiteral("push button"), QStringLiteral("Burst of 3 arrives")));
        QVERIFY(tree.waitToFind(*app, QString(), QStringLiteral("7 files waiting")));
        QVERIFY(tree.pressWhenReady(*app, QStringLiteral("push button"), QStringLiteral("Banner finishes")));
        QVERIFY2(tree.waitToFind(*app, QString(), QStringLiteral("6 files waiting")), "the banner took no file from the queue");
        // A preset puts its own arrangement up.
        QVERIFY(tree.pressWhenReady(*app, QStringLiteral("push button"), QString::fromUtf8("Overflow · 14 waiting")));
        QVERIFY(tree.waitToFind(*app, QString(), QStringLiteral("14 files waiting")));
        QVERIFY2(!quimo.said(".qml:"), "a QML warning");
    }
};

QTEST_GUILESS_MAIN(TestSettingsDevApp)
#include "tst_settingsdevapp.moc"
