// The file and folder choosers of the real program, driven the way an
// assistive tool drives them: through the desktop's accessibility bus, on an
// onboarded temporary home. Each control opens the application's chooser
// (Qt's own dialog here, with no desktop portal on the test's bus), a path is
// entered into it and confirmed, and what the screen does with the choice is
// checked, with the program still running afterwards and no QML warning said.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"
#include "ProjectSteps.h"
#include "support/BuildTree.h"

#include "core/UserDefaults.h"
#include "support/TempHome.h"

#include <QDir>
#include <QImage>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// The projects the store holds: name → root.
QMap<QString, QString> storedProjects()
{
    QMap<QString, QString> projects;
    for (const QStringList &row : storeRows("SELECT name, rootPath FROM Project"))
        projects.insert(row.value(0), row.value(1));
    return projects;
}

} // namespace

class TestPickersApp : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
    }

    void projectIsCreatedThroughBrowse()
    {
        TempHome home;
        const QString h = home.home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
        QVERIFY(QDir().mkpath(h + QStringLiteral("/Documents/Work")));

        AccessibleProgram quimo(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        const QString button = QStringLiteral("push button");

        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Projects")), "no Projects in the sidebar");
        // With no project yet the screen offers to create the first.
        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Create Project")), "the Projects screen offers no Create Project");
        const auto name = tree.waitToFind(*app, QStringLiteral("text"), QStringLiteral("Project name"));
        QVERIFY2(name, "the new-project sheet has no name field");
        QVERIFY(tree.focus(*name));
        QVERIFY(tree.type(QStringLiteral("Taxes")));
        QTRY_COMPARE_WITH_TIMEOUT(tree.text(*name), QStringLiteral("Taxes"), 10000);

        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Browse")), "the sheet offers no Browse");
        QVERIFY(chooseInDialog(tree, *app, QStringLiteral("Pick the folder where Quimo will create this project"),
                       h + QStringLiteral("/Documents/Work"), QStringLiteral("Pick")));
        const auto location = tree.waitToFind(*app, QStringLiteral("text"), QStringLiteral("Pick a destination folder"));
        QVERIFY2(location, "the sheet has no location field");
        QTRY_VERIFY2_WITH_TIMEOUT(tree.text(*location).endsWith(QStringLiteral("Documents/Work")), qPrintable(tree.text(*location)), 10000);
        const auto create = waitFor([&]() -> std::optional<Node> {
            auto found = tree.find(*app, button, QStringLiteral("Create"), true, true);
            return found && tree.enabled(*found) ? found : std::nullopt;
        });
        QVERIFY2(create && tree.press(*create), "Create never became possible");

        const QString root = h + QStringLiteral("/Documents/Work/Taxes");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(root).isDir(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(storedProjects().contains(QStringLiteral("Taxes")), 20000);
        QCOMPARE(QDir::cleanPath(storedProjects().value(QStringLiteral("Taxes")).replace(u'~', h)), root);
        QVERIFY2(tree.waitToFind(*app, QString(), QStringLiteral("Taxes")), "the new project is not on the Projects screen");
        QVERIFY(quimo.running());
        QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());
    }

    void fileIsAttachedThroughPlus()
    {
        TempHome home;
        const QString h = home.home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
        // The guided first chat, owed after onboarding, is taken as seen: the
        // plain chat and its composer are what this is about.
        UserDefaults::standard().remove(QStringLiteral("firstChatGuide.pending.v1"));
        const QString notes = h + QStringLiteral("/Documents/notes.txt");
        {
            QFile file(notes);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("what to ask about\n");
        }

        AccessibleProgram quimo(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        const QString button = QStringLiteral("push button");

        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Quimo")), "no chat in the sidebar");
        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Attach files")), "the composer offers no attach button");
        QVERIFY(chooseInDialog(tree, *app, QStringLiteral("Select files to attach to this message"), notes, QStringLiteral("Attach")));
        QVERIFY2(tree.waitToFind(*app, button, QStringLiteral("Remove ") + notes), "the file is not attached to the message");
        QVERIFY(quimo.running());
        QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());
    }

    // The empty screenshot zone opened Qt's non-native dialog and crashed
    // the program, losing the report: now the chooser opens and what was
    // typed stays.
    void screenshotIsChosenInTheBugReport()
    {
        TempHome home;
        const QString h = home.home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
        const QString picture = h + QStringLiteral("/Documents/broken.png");
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(picture));

        AccessibleProgram quimo(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        const QString button = QStringLiteral("push button");

        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Bug Report")), "no Bug Report in the sidebar");
        const auto description = tree.waitToFind(*app, QStringLiteral("text"), QString());
        QVERIFY2(description, "the report has no description field");
        QVERIFY(tree.focus(*description));
        QVERIFY(tree.type(QStringLiteral("The sheet froze")));
        QTRY_COMPARE_WITH_TIMEOUT(tree.text(*description), QStringLiteral("The sheet froze"), 10000);

        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Choose a screenshot")), "the empty zone offers no chooser");
        QVERIFY(chooseInDialog(tree, *app, QStringLiteral("Choose a screenshot"), picture, QStringLiteral("Attach")));
        QVERIFY2(tree.waitToFind(*app, button, QStringLiteral("Remove screenshot")), "the screenshot is not attached");
        QVERIFY(quimo.running());
        QCOMPARE(tree.text(*description), QStringLiteral("The sheet froze"));
        QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());
    }
};

QTEST_GUILESS_MAIN(TestPickersApp)
#include "tst_pickersapp.moc"
