// Projects and their folder rules in the real program, driven the way an
// assistive tool drives it: through the desktop's accessibility bus, on an
// onboarded temporary home. A project is made through its sheet and chooser,
// two of its folders get rules, the root's rules are applied to every
// subfolder from the project's settings, a folder is renamed in the tree, a
// rename onto a name already taken says on screen why nothing changed, and
// the first rename is taken back from History: the folder is back, and
// every rule still names a folder that exists.

#include "AccessibilityBus.h"
#include "OnboardedHome.h"
#include "ProjectSteps.h"
#include "support/BuildTree.h"

#include "support/TempHome.h"

#include <QDir>
#include <QTest>

using namespace quimo;
using namespace quimo::test;

namespace {

// How many rules the store holds for each folder ("" the root).
QMap<QString, int> rulesByFolder()
{
    QMap<QString, int> out;
    for (const QStringList &row : storeRows("SELECT targetFolder FROM FileRule"))
        ++out[row.value(0)];
    return out;
}

// A name as the screen shows it to an assistive tool (isolated).
QString shown(const QString &name)
{
    return QChar(0x2068) + name;
}

// The button named so, once it takes input, shown or scrolled out of the
// pane (the rule editor's save bar lies below its form); pressed.
bool pressScrolled(AccessibleTree &tree, const Node &app, const QString &name)
{
    const auto found = waitFor([&]() -> std::optional<Node> {
        auto button = tree.find(app, QStringLiteral("push button"), name, false, true);
        return button && tree.enabled(*button) ? button : std::nullopt;
    });
    return found && tree.press(*found);
}

// The folder chosen in the tree and renamed through its dialog; false when
// a step of the way is missing.
bool renameInTree(AccessibleTree &tree, const Node &app, const QString &folder, const QString &newName)
{
    const QString button = QStringLiteral("push button");
    if (!tree.pressWhenReady(app, button, shown(folder)) || !tree.pressWhenReady(app, button, QStringLiteral("Rename folder")))
        return false;
    const auto field = tree.waitToFind(app, QStringLiteral("text"), QStringLiteral("New name"));
    if (!field || !tree.setText(*field, newName))
        return false;
    const auto rename = waitFor([&] { return tree.find(app, button, QStringLiteral("Rename"), true, true); });
    return rename && tree.press(*rename);
}

} // namespace

class TestProjectsApp : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        if (qEnvironmentVariable("DISPLAY").isEmpty())
            QSKIP("the accessibility bridge needs a display (run under a virtual X server)");
    }

    void rulesKeepTheirFoldersThroughRenameAndUndo()
    {
        TempHome home;
        const QString h = home.home();
        prepareOnboardedHome(h, QStringLiteral("skip"));
        QVERIFY(QDir().mkpath(h + QStringLiteral("/Documents/Work")));

        AccessibleProgram quimo(test::builtFile("quimo"), {});
        QVERIFY(quimo.waitToSay("MainWindow: shows main"));
        QUIMO_ACCESSIBLE_APP(tree, app);
        const QString button = QStringLiteral("push button");

        // The project, made through the screen's sheet and its chooser.
        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Projects")), "no Projects in the sidebar");
        QVERIFY2(createFirstProject(tree, *app, QStringLiteral("Studio"), h + QStringLiteral("/Documents/Work")),
                 "the project could not be made through its sheet");
        const QString root = h + QStringLiteral("/Documents/Work/Studio");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(root).isDir(), 20000);

        // Its folders, made in the file manager meanwhile; the screen shows
        // them when it is opened again.
        for (const char *folder : {"Clients/Acme", "Invoices"})
            QVERIFY(QDir().mkpath(root + u'/' + QLatin1String(folder)));
        QVERIFY(tree.pressWhenReady(*app, button, QStringLiteral("History")));
        QVERIFY(tree.pressWhenReady(*app, button, QStringLiteral("Projects")));

        // Rules for two folders, each saved from its editor.
        for (const auto &[folder, note] : {std::pair{QStringLiteral("Clients"), QStringLiteral("Client work")},
                                            std::pair{QStringLiteral("Invoices"), QStringLiteral("Bills to pay")}}) {
            QVERIFY2(tree.pressWhenReady(*app, button, shown(folder)), qPrintable("no folder " + folder + " in the tree"));
            QVERIFY2(waitFor([&] { return tree.find(*app, button, QStringLiteral("Saved"), false, true); }),
                     "the folder's editor did not load");
            QVERIFY(typeInto(tree, *app, QStringLiteral("What belongs in this folder?"), note));
            QVERIFY2(pressScrolled(tree, *app, QStringLiteral("Save Rules")), "no Save Rules");
            QTRY_COMPARE_WITH_TIMEOUT(notesOf(folder), QStringList{note}, 20000);
        }

        // The root's rules, applied to every subfolder from the settings.
        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Studio")), "no root line above the tree");
        QVERIFY2(tree.waitToFind(*app, QStringLiteral("text"), QStringLiteral("Project name")), "the project's settings did not open");
        QVERIFY(typeInto(tree, *app, QStringLiteral("What belongs in this folder?"), QStringLiteral("Studio work")));
        QVERIFY2(pressScrolled(tree, *app, QStringLiteral("Apply to subfolders")), "no Apply to subfolders");
        QVERIFY2(tree.pressWhenReady(*app, button, QStringLiteral("Yes, apply")), "the apply was not asked to be confirmed");
        const QMap<QString, int> applied{{"", 1}, {"Clients", 1}, {"Clients/Acme", 1}, {"Invoices", 1}};
        QTRY_COMPARE_WITH_TIMEOUT(rulesByFolder(), applied, 20000);
        QCOMPARE(notesOf("Clients/Acme"), QStringList{"Studio work"});

        // "Clients" renamed in the tree: its rules and those inside it follow.
        QVERIFY2(renameInTree(tree, *app, QStringLiteral("Clients"), QStringLiteral("Customers")), "the folder could not be renamed");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(root + QStringLiteral("/Customers/Acme")).isDir(), 20000);
        const QMap<QString, int> renamed{{"", 1}, {"Customers", 1}, {"Customers/Acme", 1}, {"Invoices", 1}};
        QTRY_COMPARE_WITH_TIMEOUT(rulesByFolder(), renamed, 20000);

        // "Invoices" renamed onto "Customers", which is taken: the tree says
        // so, and nothing on disk or in the rules changes.
        QVERIFY2(renameInTree(tree, *app, QStringLiteral("Invoices"), QStringLiteral("Customers")), "the rename could not be asked for");
        QVERIFY2(tree.waitToFind(*app, QStringLiteral("label"), QStringLiteral("Couldn't change the folder")),
                 "a rename onto a taken name says nothing");
        QVERIFY2(tree.waitToFind(*app, QStringLiteral("label"), QStringLiteral("There\u2019s already an item named \u201C") +
                                                                     shown(QStringLiteral("Customers"))),
                 "the refusal does not say why");
        const auto ok = waitFor([&] { return tree.find(*app, button, QStringLiteral("OK"), true, true); });
        QVERIFY2(ok && tree.press(*ok), "the refusal has no OK");
        QTRY_VERIFY_WITH_TIMEOUT(!tree.find(*app, QStringLiteral("label"), QStringLiteral("Couldn't change the folder")), 10000);
        QVERIFY(QFileInfo(root + QStringLiteral("/Invoices")).isDir());
        QVERIFY(QFileInfo(root + QStringLiteral("/Customers/Acme")).isDir());
        QCOMPARE(rulesByFolder(), renamed);

        // Taken back from History: the folder and its rules are back.
        QVERIFY(tree.pressWhenReady(*app, button, QStringLiteral("History")));
        const auto row = waitFor([&] { return tree.find(*app, QStringLiteral("list item"), shown(QStringLiteral("Customers"))); });
        QVERIFY2(row, "the rename's line is not on the History screen");
        QVERIFY(tree.press(*row));
        const auto undo = waitFor([&] { return tree.find(*app, button, QStringLiteral("Undo")); });
        QVERIFY2(undo && tree.press(*undo), "the rename's line offers no Undo");
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(root + QStringLiteral("/Clients/Acme")).isDir(), 20000);
        QVERIFY(!QFileInfo::exists(root + QStringLiteral("/Customers")));
        QTRY_COMPARE_WITH_TIMEOUT(rulesByFolder(), applied, 20000);
        for (const QString &folder : rulesByFolder().keys())
            QVERIFY2(folder.isEmpty() || QFileInfo(root + u'/' + folder).isDir(), qPrintable(folder + " lost its folder"));

        QVERIFY(quimo.running());
        QVERIFY2(!quimo.said(".qml:"), quimo.log().constData());
    }
};

QTEST_GUILESS_MAIN(TestProjectsApp)
#include "tst_projectsapp.moc"
