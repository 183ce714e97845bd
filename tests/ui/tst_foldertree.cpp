// The project folder tree: folder operations over a real temporary project
// (names taken, moves into themselves, links, folders changed behind our
// back), rules following their folders, history rows taken back from the
// History screen, template rows and instances with hostile paths, what a
// drop may move, the visible lines, and the panel drawn offscreen with any
// QML warning failing.

#include "core/AppPaths.h"
#include "core/Log.h"
#include "ProjectsFixture.h"
#include "support/LogCapture.h"
#include "support/QuickItems.h"

#include "core/NotificationCenter.h"
#include "model/FetchDescriptor.h"
#include "model/HistoryEntry.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/history/HistoryUndo.h"
#include "ui/projects/ProjectTrees.h"
#include "ui/projects/ProjectsScreenModel.h"
#include "ui/tree/FolderDrop.h"
#include "ui/tree/FolderOperations.h"
#include "ui/tree/FolderTreePanelModel.h"
#include "ui/tree/TemplateRows.h"

#include <QAbstractItemModelTester>
#include <QElapsedTimer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <functional>
#include <optional>

#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>

// In a static build the linker keeps a QML plugin only if something refers to it. The harness
// strings below import these modules by name at run time, which the linker can't see, so without
// these lines the imports would fail when the first window is made.
Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TreePlugin)
Q_IMPORT_QML_PLUGIN(Quimo_RulesPlugin)

using namespace quimo;
using namespace quimo::test;
using namespace quimo::projectsui;
using namespace quimo::treeui;

namespace {

// What a spawn says of a name it will not make a folder.
QString refused(const QString &name, const QString &why)
{
    // The name goes through NameDisplay::text because the product's message shows the displayed
    // form, not the raw one. Both places are filled by one two-argument arg() call, so a name that
    // itself holds "%2" is not filled a second time.
    return QStringLiteral("\u201C%1\u201D can\u2019t be a folder name. %2").arg(NameDisplay::text(name), why);
}

// Both required properties must be handed over at creation, or the component is not created. The
// alias lets a test reach the FolderTreePanel item, and through its "model" property the model
// that is really drawn. That model is made by the QML and is a different object from
// TreeBed::panel, while the screen is the bed's own.
const char kHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Projects
    import Quimo.Tree
    Window {
        id: w
        required property ProjectsScreenModel screen
        required property var project
        property alias panel: panel
        width: 420; height: 640; visible: true; color: "#161618"
        FolderTreePanel { id: panel; anchors.fill: parent; screen: w.screen; project: w.project }
    })";

// Here the ProjectsScreen makes its own ProjectsScreenModel, reached through the "screen" alias. A
// test using this harness has to read selection and counters from that one, since TreeBed::screen
// is a separate model that the window doesn't know.
const char kScreenHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Projects
    import Quimo.Tree
    Window {
        id: w
        required property ProjectsServices services
        property alias screen: projects.screen
        width: 1100; height: 700; visible: true; color: "#161618"
        ProjectsScreen {
            id: projects
            anchors.fill: parent
            services: w.services
            // As the main window hands it over.
            folderTreePanel: "qrc:/Quimo/Tree/FolderTreePanel.qml"
        }
    })";

// Finds the first item with this object name whose text is either `text` itself or its displayed
// form, so a caller may pass a raw folder name or a fixed dialog title alike. Answers null when
// none matches, which lets the wait macros simply retry it.
QQuickItem *textItem(QQuickWindow *window, const QString &name, const QString &text)
{
    // A name is shown through the name display; other texts as they are.
    for (QQuickItem *item : itemsNamed(window, name))
        if (const QString shown = item->property("text").toString(); shown == text || shown == NameDisplay::text(text))
            return item;
    return nullptr;
}

// The tree's line of the folder shown as `name` (the item that says
// whether the keyboard is there), null when none shows.
QQuickItem *lineNamed(QQuickWindow *window, const QString &name)
{
    // Climbs from the label to the first ancestor that has a keyFocus property at all. property()
    // gives an invalid value for a name the item doesn't declare, so isValid() finds the line even
    // while its keyFocus is false.
    QQuickItem *line = textItem(window, "rowName", name);
    while (line && !line->property("keyFocus").isValid())
        line = line->parentItem();
    return line;
}

// The tree of a shown screen, once its folders show, holding the keyboard.
QQuickItem *treeWithTheKeys(QQuickWindow *window)
{
    // The wait comes first because the keys can only be tested once there are lines to move to.
    // Answers null when "Reports" doesn't show in time or the list is not found, so callers check
    // the result before they send keys.
    if (!QTest::qWaitFor([&] { return textItem(window, "rowName", "Reports"); }))
        return nullptr;
    QQuickItem *list = itemsNamed(window, "folderList").value(0);
    // The Tab reason makes the focus count as one that came from the keyboard, which is what the
    // focus looks under test are about.
    if (list)
        list->forceActiveFocus(Qt::TabFocusReason);
    return list;
}

void click(QQuickWindow *window, QQuickItem *item)
{
    // The mouse event needs a window position, so the item's centre is mapped to the scene. The
    // item is used without a check: a null one from itemsNamed(...).value(0) would crash here, so
    // wait until it shows before you click it.
    QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
}

// A, holding A/x (holding A/x/deep) and A/y, then B.
QList<ScannedFolder> smallTree()
{
    // Sets only the relative path, the name and the children. Absolute path and depth keep their
    // defaults, which is enough for tests that look at visible paths and key steps.
    auto folder = [](const QString &path, QList<ScannedFolder> children = {}) {
        ScannedFolder f;
        f.relativePath = path;
        f.name = FolderOperations::lastComponent(path);
        f.children = std::move(children);
        return f;
    };
    // In display order with all unfolded this is A, A/x, A/x/deep, A/y, B. A/x has a child and A/y
    // has none, so both kinds of line are met one level down, and B is a leaf at the top.
    return {folder("A", {folder("A/x", {folder("A/x/deep")}), folder("A/y")}), folder("B")};
}

// One project "Proj" under ~/Work with a small tree, folder notes on some of
// its folders, and the screen and panel over it.
struct TreeBed {
    // The order of these members matters. `root` is worked out from `f`, and the screen keeps a
    // pointer to f.services while the panel keeps one to the screen. Members are destroyed in
    // reverse order, so each user goes before what it points to.
    ProjectsFixture f;
    QUuid id;
    QString root = f.H("Work/Proj");
    ProjectsScreenModel screen;
    FolderTreePanelModel panel;

    // "Work 2" and "Workshop" begin with the same letters as "Work" on purpose: a change of Work
    // that compared plain text prefixes would drag their rules along, and the expected rule lists
    // would show it. Folders, project and rules are made before the screen appears, so its first
    // load finds them.
    explicit TreeBed(const QStringList &folders = {"Work/2024/Q1", "Work 2", "Workshop", "Reports"},
                     const QStringList &notes = {"Work", "Work/2024", "Work/2024/Q1", "Work 2", "Workshop", "Reports"})
    {
        for (const QString &folder : folders)
            mkdirs(root + '/' + folder);
        id = f.addProjects({"Proj"}).front();
        addRules(notes);
        screen.setServices(&f.services);
        screen.appear();
        screen.selectProject(id.toString(QUuid::WithoutBraces));
    }

    // Writes the rules through a model context of its own, not through the screen or the panel.
    // They therefore reach an open panel only by way of the store, which rulesSavedElsewhereFollow
    // relies on. The note text "note of <folder>" is what that test looks for.
    void addRules(const QStringList &targets, RuleType type = RuleType::folderNote) const
    {
        auto context = ModelContext::create(*f.container);
        FetchDescriptor byId;
        byId.predicate = Predicate::equal(QStringLiteral("id"), Value(id));
        // The project is fetched in the same context the rules are inserted into, and front()
        // below needs it to be there, so call this only after `id` has been set from addProjects.
        auto projects = (*context)->fetch<Project>(byId);
        for (const QString &target : targets) {
            FileRule::Init init;
            init.id = QUuid::createUuid();
            init.type = type;
            init.targetFolder = target;
            init.notes = QStringLiteral("note of ") + target;
            init.project = projects->front();
            (*context)->insert(FileRule(init));
        }
        // A QVERIFY in a helper returns from the helper alone and the test would run on without
        // its rules, so a failed save ends the whole run instead.
        if (!(*context)->save())
            qFatal("rules not saved");
    }

    // Shows the panel and waits for its tree and records.
    bool open()
    {
        // Waits first for the scan and then for the notes, so a bed opened this way needs at least
        // one rule that gives a note. Without one the second wait runs out and the answer is
        // false. It may be called again on the same bed to make the panel appear afresh.
        panel.setScreen(&screen);
        panel.setProject(screen.selectedProject());
        panel.appear();
        return QTest::qWaitFor([&] { return panel.scanned(); }, 5000) && QTest::qWaitFor([&] { return !panel.notesByPath().isEmpty(); }, 5000);
    }

    // Runs one operation and waits for its end; answers whether it was done.
    bool run(const std::function<void()> &operation)
    {
        // The spy is connected before the operation starts, so an operation that ends at once,
        // inside the call, is counted too. With the spy made afterwards such an end would be
        // missed and the wait below would run out.
        QSignalSpy finished(&panel, &FolderTreePanelModel::operationFinished);
        operation();
        if (!QTest::qWaitFor([&] { return finished.count() > 0; }, 10000))
            qFatal("operation did not finish");
        // The signal's second argument says whether the operation was done. The first signal is
        // taken, so `operation` should start exactly one change.
        return finished.front().at(1).toBool();
    }

    // Runs "rename" (a to b), "move" (a into b) or "trash" (a); answers
    // whether it was done.
    bool change(const QString &operation, const QString &a, const QString &b)
    {
        // Any word other than "rename" and "move" trashes `a` and ignores `b`. Keep the words in
        // the data tables exact.
        return run([&] {
            if (operation == "rename")
                panel.renameFolder(a, b);
            else if (operation == "move")
                panel.moveFolder(a, b);
            else
                panel.trashFolder(a);
        });
    }

    // Reads the stored rules of all projects, not what the panel holds in memory. The list is
    // sorted so that it compares without regard to storage order, and duplicates are kept: spawn()
    // counts two rules for one folder.
    QStringList ruleTargets() const
    {
        QStringList out;
        for (const ProjectSnapshot &p : f.stored())
            for (const RuleSnapshot &r : p.rules)
                out << r.targetFolder;
        out.sort();
        return out;
    }

    // A new context is made for each call, so the rows are read from the store as they are now.
    // They come in no promised order, and a failed fetch looks the same as no history.
    std::vector<HistoryEntry> history() const
    {
        auto context = ModelContext::create(*f.container);
        auto rows = (*context)->fetch<HistoryEntry>(FetchDescriptor());
        return rows ? *rows : std::vector<HistoryEntry>();
    }

    // The panel alone in a window of its own, over this project.
    QObject *show(QQmlEngine &engine)
    {
        // The caller owns the returned root object and has to delete it before the engine goes.
        // Callers declare the engine first and hold the root in a unique_ptr, which gives that
        // order. Null means the QML did not load, and the reasons are printed.
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(kHarness, QUrl("qrc:/foldertree.qml"));
        // The values go in while the object is being created, which is the only time a required
        // property accepts its first value. Setting them afterwards would be too late, as creation
        // would already have failed.
        QObject *root = component.createWithInitialProperties(
            {{"screen", QVariant::fromValue(&screen)}, {"project", screen.selectedProject()}});
        if (!root)
            qWarning() << component.errorString();
        return root;
    }

    // The whole Projects screen in a window, as the main window makes it,
    // opening on this project.
    std::unique_ptr<QObject> showScreen(QQmlEngine &engine) const
    {
        // The pending id is static state of the screen model and is picked up by the screen the
        // component makes, so it has to be set before the component is created.
        ProjectsScreenModel::setPendingSelectProjectId(id);
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(kScreenHarness, QUrl("qrc:/screen.qml"));
        std::unique_ptr<QObject> root(component.createWithInitialProperties({{"services", QVariant::fromValue(&f.services)}}));
        if (!root)
            qWarning() << component.errorString();
        return root;
    }
    // The screen in its window once exposed and its tree's first lines drawn.
    struct ShownScreen {
        // `root` owns the window and everything in it, the other two are plain pointers into it.
        // Keep the whole struct, or its three bound names, alive for as long as the window is
        // used. A struct with null pointers means the window did not show.
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
        ProjectsScreenModel *screen = nullptr;
    };
    ShownScreen shownScreen(QQmlEngine &engine) const
    {
        ShownScreen shown{showScreen(engine)};
        shown.window = qobject_cast<QQuickWindow *>(shown.root.get());
        // The cast also answers null when showScreen() gave no object, so this one test covers a
        // failed load, a root that is no window and a window that is never exposed.
        if (!shown.window || !QTest::qWaitForWindowExposed(shown.window))
            return {};
        // Taken from the window and not from the bed: the user's clicks and keys change this
        // model's selection.
        shown.screen = shown.root->property("screen").value<ProjectsScreenModel *>();
        if (!QTest::qWaitFor([&] { return !itemsNamed(shown.window, "rowName").isEmpty(); }))
            return {};
        return shown;
    }

    // The panel shown (see show), once its window is exposed, with the
    // panel's own model.
    struct Shown {
        // As with ShownScreen, `root` owns what the two pointers point to. Callers test `panel`,
        // which stays null when the window failed to show.
        std::unique_ptr<QObject> root;
        QQuickWindow *window = nullptr;
        FolderTreePanelModel *panel = nullptr;
    };
    Shown showExposed(QQmlEngine &engine)
    {
        Shown shown{std::unique_ptr<QObject>(show(engine))};
        shown.window = qobject_cast<QQuickWindow *>(shown.root.get());
        if (!shown.window || !QTest::qWaitForWindowExposed(shown.window))
            return {};
        // Goes from the window's alias to the panel item and from there to its model. bed.panel is
        // not drawn in this window, so asking it for an error or a tree would tell nothing about
        // what is on screen.
        shown.panel = shown.root->property("panel").value<QObject *>()->property("model").value<FolderTreePanelModel *>();
        return shown;
    }

    // Counts folders only, and follows links, so a link to a folder counts as existing. The path
    // may climb: "../Outside" is the folder beside the project.
    bool exists(const QString &relative) const { return QFileInfo(root + '/' + relative).isDir(); }
};

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

// Most tests build a TreeBed of their own, so one test's files and records don't reach the next.
// What they do share is the process: the recorded warnings, the notification centre and the
// ProjectTrees instance, which is why the tests clear the first and watch the others only from a
// known point.
class FolderTreeTest : public QObject
{
    Q_OBJECT

private slots:
    // The handler collects warnings for the whole run and keeps the one it replaced, so that
    // cleanupTestCase can put it back. Tests that draw end by checking that nothing was collected.
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    // Runs before each data row too, so a warning from one row is not charged to the next.
    void init() { g_warnings.clear(); }

    // --- Folder operations over a real project --------------------------------

    // Each row: what happens on disk after the tree was read ("" nothing,
    // "remove:X", "link:X" puts a link to a folder outside the project in
    // X's place), the operation, whether it is done, folders there and gone
    // afterwards, the rules' folders afterwards and the log line, if any.
    void operations_data()
    {
        // "mkdir:X" is a fourth form, which makes the folder X after the tree was read. For
        // "create", column a is the parent folder and b the name typed.
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::addColumn<QStringList>("rules");
        QTest::addColumn<QString>("log");

        // Written in the order sort() gives, since ruleTargets() is sorted: a space comes before
        // "/" and "/" before letters, hence "Work", "Work 2", "Work/2024", "Workshop".
        const QStringList all{"Reports", "Work", "Work 2", "Work/2024", "Work/2024/Q1", "Workshop"};
        // Swaps each name of `from` for the one at the same place in `to` and sorts again. With
        // "Reports" changed to "Work/Old reports" the list becomes Work, Work 2, Work/2024,
        // Work/2024/Q1, Work/Old reports, Workshop. Each `from` must be in `all`, because a name
        // not found would index at -1.
        auto with = [&](const QStringList &from, const QStringList &to) {
            QStringList out = all;
            for (qsizetype i = 0; i < from.size(); ++i)
                out[out.indexOf(from[i])] = to[i];
            return sorted(out);
        };

        // Three rules follow: the folder's own and those of the two folders inside it. "Work 2"
        // and "Workshop" keep theirs.
        QTest::newRow("rename") << "" << "rename" << "Work" << "Jobs" << true << QStringList{"Jobs/2024/Q1"}
                                << QStringList{"Work"} << with({"Work", "Work/2024", "Work/2024/Q1"}, {"Jobs", "Jobs/2024", "Jobs/2024/Q1"})
                                << "";
        QTest::newRow("rename onto an existing name")
            << "" << "rename" << "Reports" << "Workshop" << false << QStringList{"Reports", "Workshop"} << QStringList{} << all
            << "[Quimo] FolderTreePanel: rename failed:";
        // After trimming the name is the old one, so there is nothing to do: the operation ends as
        // not done and leaves no history row. An empty last column means that the log is not
        // looked at.
        QTest::newRow("rename to the same name, spaces around") << "" << "rename" << "Reports" << "  Reports " << false
                                                                 << QStringList{"Reports"} << QStringList{} << all << "";
        QTest::newRow("rename climbing out") << "" << "rename" << "Reports" << "../Escaped" << false << QStringList{"Reports"}
                                             << QStringList{"../Escaped"} << all << "[Quimo] FolderTreePanel: rename failed:";
        // A slash in the new name is read as a path, so this rename also moves: Reports goes into
        // the existing Work as "Old reports", and its rule goes with it.
        QTest::newRow("rename with / into an existing folder")
            << "" << "rename" << "Reports" << "Work/Old reports" << true << QStringList{"Work/Old reports"}
            << QStringList{"Reports"} << with({"Reports"}, {"Work/Old reports"}) << "";
        // An empty target is the project's root. Work/2024 becomes 2024, so the rule of
        // Work/2024/Q1 has to become 2024/Q1.
        QTest::newRow("move to the root") << "" << "move" << "Work/2024" << "" << true << QStringList{"2024/Q1", "Work"}
                                          << QStringList{"Work/2024"} << with({"Work/2024", "Work/2024/Q1"}, {"2024", "2024/Q1"})
                                          << "";
        QTest::newRow("move into itself") << "" << "move" << "Work" << "Work" << false << QStringList{"Work/2024"} << QStringList{}
                                          << all << "";
        QTest::newRow("move into its own child") << "" << "move" << "Work" << "Work/2024" << false << QStringList{"Work/2024/Q1"}
                                                 << QStringList{"Work/2024/Work"} << all << "";
        // The folder is already there, so this is no change and counts as not done.
        QTest::newRow("move onto its own parent") << "" << "move" << "Work/2024" << "Work" << false << QStringList{"Work/2024"}
                                                  << QStringList{} << all << "";
        // The taken name appears on disk only after the tree was read, so the refusal has to come
        // from looking at the disk, not at the rows. That Reports/2024/Q1 is absent shows the two
        // folders were not merged.
        QTest::newRow("move onto a taken name") << "mkdir:Reports/2024" << "move" << "Work/2024" << "Reports" << false
                                                << QStringList{"Work/2024/Q1", "Reports/2024"} << QStringList{"Reports/2024/Q1"}
                                                << all << "[Quimo] FolderTreePanel: move failed: target exists:";
        // The test makes ../Outside for every row, so the folder does exist and the move is
        // refused for its path alone.
        QTest::newRow("move a path that climbs out") << "" << "move" << "../Outside" << "Reports" << false
                                                     << QStringList{"../Outside"} << QStringList{"Reports/Outside"} << all << "";
        // The rules of Work and of both folders inside it are dropped. Three of the six are left.
        QTest::newRow("trash") << "" << "trash" << "Work" << "" << true << QStringList{"Work 2", "Workshop"}
                               << QStringList{"Work"} << QStringList{"Reports", "Work 2", "Workshop"} << "";
        // A change that fails leaves the rules as they were, even though the folder they name is
        // gone.
        QTest::newRow("trash a folder removed behind our back")
            << "remove:Reports" << "trash" << "Reports" << "" << false << QStringList{} << QStringList{"Reports"} << all
            << "[Quimo] FolderTreePanel: trash failed:";
        QTest::newRow("rename a folder removed behind our back")
            << "remove:Reports" << "rename" << "Reports" << "Sums" << false << QStringList{} << QStringList{"Sums"} << all
            << "[Quimo] FolderTreePanel: rename failed:";
        QTest::newRow("trash a folder made a link behind our back")
            << "link:Reports" << "trash" << "Reports" << "" << false << QStringList{"../Outside"} << QStringList{} << all
            << "[Quimo] FolderTreePanel: trash failed:";
        // Outside holds a folder 2024, so Work/2024 can still be reached through the link. The
        // move would find its source there and take a folder from outside the project, so it must
        // notice that the parent is now a link.
        QTest::newRow("move through a parent made a link behind our back")
            << "link:Work" << "move" << "Work/2024" << "" << false << QStringList{"../Outside/2024"} << QStringList{"2024"} << all
            << "[Quimo] FolderTreePanel: move failed:";
        QTest::newRow("rename a symlinked folder") << "link:Linked" << "rename" << "Linked" << "Other" << false
                                                   << QStringList{"../Outside"} << QStringList{"Other"} << all
                                                   << "[Quimo] FolderTreePanel: rename failed:";
        QTest::newRow("create nested") << "" << "create" << "Work" << "a/b" << true << QStringList{"Work/a/b"} << QStringList{}
                                       << all << "";
        // Both the place the typed path leads to and the one a level nearer are checked, so a path
        // that was merely shortened would be noticed as well.
        QTest::newRow("create climbing out") << "" << "create" << "" << "../../Escaped" << false << QStringList{}
                                             << QStringList{"../../Escaped", "../Escaped"} << all
                                             << "[Quimo] FolderTreePanel: create failed:";
        // The row holds the raw line break. The test passes the expected text through
        // Log::escapeControls before it searches, since the log never shows it raw.
        QTest::newRow("create a name with a line break")
            << "" << "create" << "Work" << "Re\nports" << false << QStringList{} << QStringList{"Work/Re\nports"} << all
            << "[Quimo] FolderTreePanel: create failed: " + refused("Re\nports", "The name holds a line break.");
        // U+202E turns the text after it around, so this name would be shown as "Sumsexe.pdf"
        // though it ends in ".exe".
        QTest::newRow("rename to a name with a direction control")
            << "" << "rename" << "Reports" << QStringLiteral("Sums\u202Efdp.exe") << false << QStringList{"Reports"}
            << QStringList{QStringLiteral("Sums\u202Efdp.exe")} << all
            << "[Quimo] FolderTreePanel: rename failed: " +
                   refused(QStringLiteral("Sums\u202Efdp.exe"), "The name holds a direction control character.");
        // The parent is a link to Outside, so making the folder would put it outside the project.
        // ../Outside/New must therefore stay absent.
        QTest::newRow("create below a parent made a link") << "link:Work" << "create" << "Work" << "New" << false
                                                           << QStringList{} << QStringList{"../Outside/New"} << all
                                                           << "[Quimo] FolderTreePanel: create failed:";
    }
    void operations()
    {
        QFETCH(QString, meanwhile);
        QFETCH(QString, operation);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, done);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        QFETCH(QStringList, rules);
        QFETCH(QString, log);

        TreeBed bed;
        // A folder beside the project with a 2024 of its own, so that a path through the
        // "link:Work" row finds something. keep.txt is the witness that nothing reached through a
        // link was removed.
        const QString outside = mkdirs(bed.f.H("Work/Outside/2024"));
        touch(bed.f.H("Work/Outside/keep.txt"));
        // The tree is read before the disk is changed below. The other order would give the panel
        // an up-to-date tree, and the "behind our back" rows would test nothing.
        QVERIFY(bed.open());
        const qsizetype rowsBefore = bed.history().size();

        // "remove:Reports" splits into "remove" and the path of Reports below the root. An empty
        // entry gives an empty word, which matches none of the branches.
        const QString what = meanwhile.section(':', 0, 0);
        const QString where = bed.root + '/' + meanwhile.section(':', 1);
        if (what == "remove") {
            QVERIFY(QDir(where).removeRecursively());
        } else if (what == "link") {
            QDir(where).removeRecursively();
            QVERIFY(QFile::link(bed.f.H("Work/Outside"), where));
        } else if (what == "mkdir") {
            mkdirs(where);
        }

        // The capture and the spy start after the setup, so they hold only what this one operation
        // logs and posts.
        LogCapture captured;
        QSignalSpy posted(&NotificationCenter::instance(), &NotificationCenter::posted);
        const bool result = bed.run([&] {
            if (operation == "rename")
                bed.panel.renameFolder(a, b);
            else if (operation == "move")
                bed.panel.moveFolder(a, b);
            else if (operation == "trash")
                bed.panel.trashFolder(a);
            else
                bed.panel.createFolder(a, b);
        });
        // The answer, the disk, the rules, the history and the notification are checked for
        // refused rows too: a refusal has to leave each of them as it was.
        QCOMPARE(result, done);
        for (const QString &p : present)
            QVERIFY2(bed.exists(p), qPrintable(p));
        for (const QString &p : absent)
            QVERIFY2(!bed.exists(p), qPrintable(p));
        QVERIFY(QFileInfo(bed.f.H("Work/Outside/keep.txt")).isFile());
        QCOMPARE(bed.ruleTargets(), rules);
        // The log writes what it quotes with its controls made visible.
        if (!log.isEmpty())
            QVERIFY2(captured.contains(Log::escapeControls(log)), qPrintable(captured.lines().join('\n')));
        // A done operation leaves one history row and tells the history rows
        // to look for their files again; nothing else does either.
        QCOMPARE(bed.history().size(), rowsBefore + (done ? 1 : 0));
        // Counts this one notification by its exact argument, so others posted through the same
        // centre don't disturb the number.
        QCOMPARE(posted.count(QList<QVariant>{QString("QuimoFileChange")}), done ? 1 : 0);
        // The tree shown is the disk's again.
        if (done)
            QTRY_VERIFY(ProjectFolderScanner::allPaths(bed.panel.rows()->tree()).contains(operation == "trash" ? "Reports" : present.front()));
    }

    // Rules saved elsewhere after the tree opened (the rule editor) show as
    // notes, and go with their folder to the Trash.
    void rulesSavedElsewhereFollow()
    {
        TreeBed bed;
        QVERIFY(bed.open());
        // There is no folder Reports/Later on disk, only a rule for it. Its note still shows, and
        // trashing Reports has to drop it because its path lies below Reports.
        bed.addRules({"Reports/Later"});
        // Waited for, because the panel hears of the saved rule through the store and not by a
        // call from here.
        QTRY_COMPARE(bed.panel.notesByPath().value("Reports/Later"), QString("note of Reports/Later"));
        QVERIFY(bed.run([&] { bed.panel.trashFolder("Reports"); }));
        QVERIFY(!bed.ruleTargets().contains("Reports/Later"));
        QVERIFY(!bed.ruleTargets().contains("Reports"));
    }

    // The selection follows a folder that moved, and one inside it; a trashed
    // selected folder leaves nothing selected.
    void selectionFollows_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("after");
        QTest::newRow("moved folder") << "Work/2024" << "move" << "Work/2024" << "" << "2024";
        QTest::newRow("inside the moved folder") << "Work/2024/Q1" << "move" << "Work/2024" << "" << "2024/Q1";
        QTest::newRow("renamed folder") << "Work" << "rename" << "Work" << "Jobs" << "Jobs";
        QTest::newRow("trashed folder") << "Reports" << "trash" << "Reports" << "" << "";
        QTest::newRow("elsewhere") << "Workshop" << "move" << "Work/2024" << "" << "Workshop";
    }
    void selectionFollows()
    {
        QFETCH(QString, selected);
        QFETCH(QString, operation);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, after);
        TreeBed bed;
        QVERIFY(bed.open());
        // select() answers whether the screen took the folder. The row starts from that selection,
        // so a refused one would make the final check meaningless.
        QVERIFY(bed.panel.select(selected));
        QVERIFY(bed.change(operation, a, b));
        // Read without any further wait: the selection has to have followed by the time the
        // operation reports its end. For the trashed folder that is the empty path, which means
        // nothing is selected.
        QCOMPARE(bed.screen.selectedFolderPath(), after);
    }

    // A rename and a move made in the tree are taken back from the History
    // screen's row: the folder returns under its old name and place, and its
    // rules (and those of the folders inside it) go back with it, as the
    // tree's own change took them along.
    void undoFromHistory_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("changed");
        QTest::addColumn<QStringList>("changedRules");
        QTest::newRow("rename") << "rename" << "Reports" << "Sums" << "Sums"
                                << QStringList{"Sums", "Work", "Work 2", "Work/2024", "Work/2024/Q1", "Workshop"};
        // Moving Work/2024 into Reports gives Reports/2024 and takes Q1 along, so two rules change
        // while those of Work and Reports themselves stay.
        QTest::newRow("move") << "move" << "Work/2024" << "Reports" << "Reports/2024"
                              << QStringList{"Reports", "Reports/2024", "Reports/2024/Q1", "Work", "Work 2", "Workshop"};
        QTest::newRow("rename of a parent") << "rename" << "Work" << "Jobs" << "Jobs"
                                            << QStringList{"Jobs", "Jobs/2024", "Jobs/2024/Q1", "Reports", "Work 2", "Workshop"};
    }
    void undoFromHistory()
    {
        QFETCH(QString, operation);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, changed);
        QFETCH(QStringList, changedRules);
        TreeBed bed;
        QVERIFY(bed.open());
        const QStringList before = bed.ruleTargets();
        // A file with known content goes in before the change. Finding it again after the undo
        // shows that the folder itself came back, and not an empty one of the same name.
        touch(bed.root + '/' + a + "/inside.txt", "kept");
        QVERIFY(bed.run([&] { operation == "rename" ? bed.panel.renameFolder(a, b) : bed.panel.moveFolder(a, b); }));
        QVERIFY(bed.exists(changed));
        QCOMPARE(bed.ruleTargets(), sorted(changedRules));
        const auto rows = bed.history();
        // The change and its rules make one history row together. undo() is given the id of that
        // row and nothing else that says which folder to restore.
        QCOMPARE(rows.size(), size_t(1));
        const auto undone = awaited(HistoryUndo::undo(bed.f.container, rows.front().id(), false, 7, {}, {}));
        QCOMPARE(int(undone), int(HistoryUndo::Outcome::undone));
        QVERIFY(bed.exists(a));
        QVERIFY(!bed.exists(changed));
        QFile kept(bed.root + '/' + a + "/inside.txt");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
        // Compared with the list taken before the change, so the rules of folders inside the
        // changed one have to be back as well.
        QCOMPARE(bed.ruleTargets(), before);
    }

    // Two changes of one folder, undone from History in either order: the
    // newer first brings the folder back to its first name; the older first
    // is refused with the reason, and nothing moves, until the newer one is
    // undone. Every row's state matches the disk.
    void undoOfAChainInEitherOrder_data()
    {
        QTest::addColumn<QString>("first");  // "rename A B" or "move A B"
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("middle");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("olderFirst");
        // Three chains in two undo orders give six rows. The order is part of the row's name so
        // that each name is unique.
        for (const bool olderFirst : {false, true}) {
            const char *order = olderFirst ? "older first" : "newer first";
            QTest::addRow("rename then rename, %s", order)
                << "rename:Reports:Deals" << "rename:Deals:Agreements" << "Reports" << "Deals" << "Agreements" << olderFirst;
            // The first step puts Reports into Work, and the second renames it there by its new
            // path, so it ends as Work/Sums. The middle state is Work/Reports, not Reports.
            QTest::addRow("move then rename, %s", order)
                << "move:Reports:Work" << "rename:Work/Reports:Sums" << "Reports" << "Work/Reports" << "Work/Sums" << olderFirst;
            QTest::addRow("move then move, %s", order)
                << "move:Reports:Work" << "move:Work/Reports:Workshop" << "Reports" << "Work/Reports" << "Workshop/Reports"
                << olderFirst;
        }
    }
    void undoOfAChainInEitherOrder()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, start);
        QFETCH(QString, middle);
        QFETCH(QString, end);
        QFETCH(bool, olderFirst);
        TreeBed bed;
        QVERIFY(bed.open());
        touch(bed.root + '/' + start + "/inside.txt", "kept");
        // A step such as "rename:Work/Reports:Sums" is cut at the colons into the operation, the
        // folder and the new name. No path in the table may hold a colon.
        for (const QString &step : {first, second})
            QVERIFY2(bed.change(step.section(':', 0, 0), step.section(':', 1, 1), step.section(':', 2, 2)), qPrintable(step));
        QVERIFY(bed.exists(end));
        auto rows = bed.history();
        QCOMPARE(rows.size(), size_t(2));
        // history() promises no order, so the timestamps decide which row is the older one.
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.timestamp() < b.timestamp(); });
        const QUuid older = rows.front().id(), newer = rows.back().id();
        // Runs the undo to its end and answers the outcome. Reasons for a refusal are appended to
        // `refusals` when a list is given; null is allowed and drops them.
        const auto undo = [&](const QUuid &id, QStringList *refusals) {
            return HistoryUndo::Outcome(awaited(HistoryUndo::undo(bed.f.container, id, false, 7, {}, [refusals](const QString &why) {
                if (refusals)
                    refusals->append(why);
            })));
        };
        // Counts the rows marked undone, read from the store on each call, so a state kept only in
        // memory would not pass.
        const auto undoneRows = [&] {
            int n = 0;
            for (const auto &row : bed.history())
                n += row.isUndone();
            return n;
        };
        // The refused attempt is extra. Afterwards both orders go on with newer and then older, so
        // the checks below hold for either. If the refusal had moved or marked anything, the newer
        // undo would no longer start from `end`.
        if (olderFirst) {
            QStringList refusals;
            QCOMPARE(int(undo(older, &refusals)), int(HistoryUndo::Outcome::failed));
            QCOMPARE(refusals, QStringList{"Not undone — it was changed again later: undo the newer change first"});
            QVERIFY(bed.exists(end));
            QCOMPARE(undoneRows(), 0);
        }
        QCOMPARE(int(undo(newer, nullptr)), int(HistoryUndo::Outcome::undone));
        // Undoing the newer change leads back to the middle state, not to the start, and marks
        // exactly one row.
        QVERIFY(bed.exists(middle) && !bed.exists(end));
        QCOMPARE(undoneRows(), 1);
        QCOMPARE(int(undo(older, nullptr)), int(HistoryUndo::Outcome::undone));
        QVERIFY(bed.exists(start) && !bed.exists(middle));
        QCOMPARE(undoneRows(), 2);
        QFile kept(bed.root + '/' + start + "/inside.txt");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("kept"));
    }

    // A folder the undo puts back beside one that took its name meanwhile:
    // the rules follow it to the name it was given.
    void undoBesideATakenName()
    {
        TreeBed bed;
        QVERIFY(bed.open());
        QVERIFY(bed.change("rename", "Reports", "Sums"));
        // A new, empty Reports takes the old name, so the undo can't put the folder back exactly
        // where it was.
        QVERIFY(QDir().mkpath(bed.root + "/Reports"));
        const auto rows = bed.history();
        QCOMPARE(rows.size(), size_t(1));
        const auto undone = awaited(HistoryUndo::undo(bed.f.container, rows.front().id(), false, 7, {}, {}));
        QCOMPARE(int(undone), int(HistoryUndo::Outcome::undone));
        QVERIFY(!bed.exists("Sums"));
        // The test does not fix the name the undo picks, only that it begins with "Reports". With
        // the taken name removed from the list exactly one must be left, and that is the folder
        // the rule has to name.
        QStringList back = QDir(bed.root).entryList({"Reports*"}, QDir::Dirs);
        back.removeAll("Reports");
        QCOMPARE(back.size(), 1);
        QVERIFY(bed.ruleTargets().contains(back.front()));
        QVERIFY(!bed.ruleTargets().contains("Sums"));
    }

    // --- Template rows and instances ---------------------------------------------

    void templateRows_data()
    {
        QTest::addColumn<QStringList>("structures");
        QTest::addColumn<QStringList>("rows"); // id|name|depth|note|token

        // The folder with the token heads the group with its whole path at depth 0, and folders
        // below show their last name only. "Clients" has no token in or above it and gets no row.
        // Contracts is not listed itself, so Signed stands at depth 2 with no row at depth 1 above
        // it. Rows come in path order, so Contracts precedes Invoices although it was listed
        // later.
        QTest::newRow("the worked example")
            << QStringList{R"({"folders":[{"path":"Clients","note":"All clients"},{"path":"Clients/{client}","note":"One folder per client"},
                {"path":"Clients/{client}/Invoices","note":"Invoices"},{"path":"Clients/{client}/Contracts/Signed"}]})"}
            << QStringList{"Clients/{client}|Clients/{client}|0|One folder per client|1",
                           "Clients/{client}/Contracts/Signed|Signed|2||0", "Clients/{client}/Invoices|Invoices|1|Invoices|0"};
        // Where a folder has both "description" and "note", the description wins, so "older name"
        // does not show.
        QTest::newRow("as the wizard saves it")
            << QStringList{R"({"folders":[{"path":"Clients/{client}","description":"One folder per client"},
                {"path":"Clients/{client}/Invoices","description":"Invoices","note":"older name"}]})"}
            << QStringList{"Clients/{client}|Clients/{client}|0|One folder per client|1",
                           "Clients/{client}/Invoices|Invoices|1|Invoices|0"};
        // The row for the token folder is made up from the path below it, with an empty note. A
        // note that is not text, here the number 7, counts as empty.
        QTest::newRow("only a descendant listed")
            << QStringList{R"({"folders":[{"path":"Clients/{client}/Invoices","note":7}]})"}
            << QStringList{"Clients/{client}|Clients/{client}|0||1", "Clients/{client}/Invoices|Invoices|1||0"};
        // The same path in two templates gives one row with the note of the first, and the second
        // still adds its folder B below it.
        QTest::newRow("two templates share a token") << QStringList{R"({"folders":[{"path":"A/{x}","note":"first"}]})",
                                                                    R"({"folders":[{"path":"A/{x}","note":"second"},{"path":"A/{x}/B"}]})"}
                                                     << QStringList{"A/{x}|A/{x}|0|first|1", "A/{x}/B|B|1||0"};
        // A path is dropped as a whole when it starts with a slash or has "." or ".." as a part,
        // even "A/{ok}/..", which would not leave the project.
        QTest::newRow("climbing, absolute and dotted paths skipped")
            << QStringList{R"({"folders":[{"path":"../../{evil}"},{"path":"/etc/{x}"},{"path":"A/./{y}"},{"path":"A/{ok}/.."},{"path":"B/{fine}"}]})"}
            << QStringList{"B/{fine}|B/{fine}|0||1"};
        // One entry of the wrong kind spoils its whole structure: the list that holds a good
        // "A/{x}" and the number 3 gives no row either.
        QTest::newRow("not the expected shape")
            << QStringList{"not json", "[1,2]", R"({"folders":{"path":"A/{x}"}})", R"({"folders":[{"path":"A/{x}"},3]})",
                           R"({"folders":[{"path":5},{"note":"x"}]})"}
            << QStringList{};
    }
    void templateRows()
    {
        QFETCH(QStringList, structures);
        QFETCH(QStringList, rows);
        QStringList got;
        // Each row is flattened to id|name|depth|note|token, so a mismatch shows the whole row in
        // one piece.
        for (const TemplateTreeRow &r : TemplateRows::build(structures))
            got << QStringList{r.id, r.name, QString::number(r.depth), r.note, r.isToken ? "1" : "0"}.join('|');
        QCOMPARE(got, rows);
    }

    void spawnNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("result"); // the folders made, or the message
        const QString plain = TemplateRows::kPlainNameMessage;
        // A good name gives one folder for each of the three template rows, joined by commas. Only
        // the chosen token is replaced: {year}, further down, stays as written.
        QTest::newRow("trimmed") << "  Acme Corp\t" << "Clients/Acme Corp,Clients/Acme Corp/Invoices,Clients/Acme Corp/{year}";
        QTest::newRow("slash made a dash") << "North/South" << "Clients/North-South,Clients/North-South/Invoices,Clients/North-South/{year}";
        // A name that is itself a token is refused with the message about plain names, while a
        // closing brace alone, as in "x}", is an ordinary character.
        QTest::newRow("a token") << "{x}" << plain;
        QTest::newRow("empty") << "   " << refused("", "The name is empty.");
        QTest::newRow("closing brace alone") << "x}" << "Clients/x},Clients/x}/Invoices,Clients/x}/{year}";
        QTest::newRow("two dots") << ".." << refused("..", "“.” and “..” are not names a folder or file can have.");
        QTest::newRow("one dot") << "." << refused(".", "“.” and “..” are not names a folder or file can have.");
        // The slash is replaced before the name is checked, so "../.." turns into "..-..", which
        // is neither "." nor ".." and may be used.
        QTest::newRow("dots after the slash is made a dash") << "../.." << "Clients/..-..,Clients/..-../Invoices,Clients/..-../{year}";
        QTest::newRow("line break") << "Acme\nCorp" << refused("Acme\nCorp", "The name holds a line break.");
        QTest::newRow("direction control") << QStringLiteral("Acme\u202Efdp.exe")
                                           << refused(QStringLiteral("Acme\u202Efdp.exe"), "The name holds a direction control character.");
        QTest::newRow("escape") << "Acme\x1b[2J" << refused("Acme\x1b[2J", "The name holds a control character.");
        // 300 letters of one byte each go over the limit of 255 bytes.
        QTest::newRow("300 characters") << QString(300, u'a') << refused(QString(300, u'a'), "The name is longer than 255 bytes.");
        QTest::newRow("markup is only text") << "<b>Acme" << "Clients/<b>Acme,Clients/<b>Acme/Invoices,Clients/<b>Acme/{year}";
        // The family emoji is several characters held together by invisible joiners. They must not
        // be taken for control characters, or the name would be refused or fall apart.
        QTest::newRow("emoji sequence") << QString::fromUtf8("👨‍👩‍👧 Acme")
                                        << QString::fromUtf8("Clients/👨‍👩‍👧 Acme,Clients/👨‍👩‍👧 Acme/Invoices,Clients/👨‍👩‍👧 Acme/{year}");
    }
    void spawnNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, result);
        // Builds the rows and plans from them with no project given, so this covers names and
        // paths alone. What spawning does on disk is tested by spawn().
        const auto rows = TemplateRows::build({R"({"folders":[{"path":"Clients/{client}"},{"path":"Clients/{client}/Invoices"},
            {"path":"Clients/{client}/{year}"}]})"});
        const auto plan = TemplateRows::plan(rows, "Clients/{client}", name);
        QCOMPARE(plan ? plan->folders.join(',') : plan.error(), result);
    }

    // A template whose folders (written by the hosted service) hold names
    // that may not become folders: each is left out with its reason and
    // what is below it; the rest is made.
    void spawnLeavesOutRefusedTemplateFolders_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("reason");
        QTest::newRow("line break") << "Report\nfinal" << "The name holds a line break.";
        QTest::newRow("direction control") << QStringLiteral("Report \u202Efdp.exe") << "The name holds a direction control character.";
        QTest::newRow("300 characters") << QString(300, u'r') << "The name is longer than 255 bytes.";
        // A template's folder with a space at its edge is left out, whereas a name typed for the
        // instance is trimmed (see "trimmed" in spawnNames).
        QTest::newRow("leading space") << " Report" << "The name starts or ends with a space.";
        QTest::newRow("control") << "Report\x07" << "The name holds a control character.";
    }
    void spawnLeavesOutRefusedTemplateFolders()
    {
        QFETCH(QString, folder);
        QFETCH(QString, reason);
        using json = nlohmann::json;
        // Built with the JSON library and not as a literal, because the names hold line breaks and
        // control characters that have to be escaped in JSON; dump() does that. The bad folder is
        // listed twice, by itself and with "Below" under it.
        json structure = {{"folders", json::array({{{"path", "Clients/{client}"}}, {{"path", "Clients/{client}/Invoices"}},
                                                   {{"path", ("Clients/{client}/" + folder).toStdString()}},
                                                   {{"path", ("Clients/{client}/" + folder + "/Below").toStdString()}}})}};
        const auto rows = TemplateRows::build({QString::fromStdString(structure.dump())});
        const auto plan = TemplateRows::plan(rows, "Clients/{client}", "Acme");
        QVERIFY(plan);
        QCOMPARE(plan->folders, (QStringList{"Clients/Acme", "Clients/Acme/Invoices"}));
        // The two lists run in parallel, one template path for each folder made, so leaving a
        // folder out must take its entry from both.
        QCOMPARE(plan->templatePaths.size(), plan->folders.size());
        // Two paths are left out but one reason is given: "Below" goes with its parent and is not
        // reported by itself.
        QCOMPARE(plan->refused, QStringList{refused(folder, reason)});
    }

    // A spawn through the panel: the folders on disk, the rules copied; and
    // refused outright where the project folder is not a safe place.
    void spawn_data()
    {
        QTest::addColumn<QString>("rootPath"); // as stored; "" the project's own
        QTest::addColumn<QString>("error");    // "" when done
        QTest::newRow("the project's folder") << "" << "";
        QTest::newRow("the file system root") << "/" << "Couldn't create the folders: The project folder is not inside your home folder";
        QTest::newRow("the home folder itself") << "~" << "Couldn't create the folders: The project folder is not inside your home folder";
        QTest::newRow("climbing out of the home folder") << "~/Work/../../.." << "Couldn't create the folders: The project folder cannot be read";
        QTest::newRow("a link out of the home folder") << "~/Work/Away" << "Couldn't create the folders: The project folder is not inside your home folder";
        // The test makes this folder, and it lies inside the home folder, so only the missing
        // approval can refuse it.
        QTest::newRow("not approved") << "~/Elsewhere" << "Couldn't create the folders: The project folder is not in a folder Quimo may use";
        QTest::newRow("relative") << "Work/Proj" << "Couldn't create the folders: The project folder is not an absolute path";
        // Said as the strip above says it, with its remedy.
        QTest::newRow("not there") << "~/Gone"
                                   << "This project’s folder isn’t there. Choose where it is with Choose Folder… above.";
    }
    void spawn()
    {
        QFETCH(QString, rootPath);
        QFETCH(QString, error);
        TreeBed bed;
        mkdirs(bed.f.H("Elsewhere"));
        QTemporaryDir away;
        QFile::link(away.path(), bed.f.H("Work/Away"));
        // The two hostile paths sit in the same template as the good ones. They have to be skipped
        // without costing the template its other folders.
        bed.f.addTemplate(bed.id, R"({"folders":[{"path":"Clients/{client}"},{"path":"Clients/{client}/Invoices"},
            {"path":"../../{escape}"},{"path":"/tmp/{abs}"}]})");
        // Together with the extension rule below, this gives one rule for the token folder and two
        // for Invoices. The spawn copies them with the new name, hence the counts of 1 and 2 at
        // the end.
        bed.addRules({"Clients/{client}", "Clients/{client}/Invoices"});
        bed.addRules({"Clients/{client}/Invoices"}, RuleType::extension);
        QVERIFY(bed.open());
        // Changes only the root path and keeps the project's id, so templates and rules are still
        // found and the root alone decides the result.
        if (!rootPath.isEmpty()) {
            QVariantMap project = bed.panel.project();
            project["rootPath"] = rootPath;
            bed.panel.setProject(project);
        }
        // Two rows and not four: the hostile paths have already been dropped by now.
        QTRY_COMPARE(bed.panel.templates().size(), qsizetype(2));
        const bool done = bed.run([&] { bed.panel.spawnInstance("Clients/{client}", "Acme"); });
        QCOMPARE(done, error.isEmpty());
        QCOMPARE(bed.panel.spawnError(), error);
        QCOMPARE(bed.exists("Clients/Acme/Invoices"), error.isEmpty());
        // These are places where a folder could have landed, had a bad root or a template path
        // been followed: the link's target, the home folder and /tmp.
        QVERIFY(QDir(away.path()).isEmpty());
        QVERIFY(!QFileInfo::exists(bed.f.H("Clients")));
        QVERIFY(!QFileInfo::exists("/tmp/Acme"));
        const QStringList rules = bed.ruleTargets();
        QCOMPARE(rules.count("Clients/Acme"), error.isEmpty() ? 1 : 0);
        QCOMPARE(rules.count("Clients/Acme/Invoices"), error.isEmpty() ? 2 : 0);
        // Again: the instance is there now.
        if (error.isEmpty()) {
            // Clears the error first, so that the message compared below is sure to come from the
            // second spawn.
            bed.panel.setSpawnError({});
            QVERIFY(!bed.run([&] { bed.panel.spawnInstance("Clients/{client}", "Acme"); }));
            QCOMPARE(bed.panel.spawnError(), "“" + NameDisplay::text("Acme") + "” already exists.");
        }
    }

    // The project folder moved away: a spawn is refused with the remedy and
    // makes no folder in its place, so the folder can come back, approved,
    // with its subfolders shown.
    void aSpawnLeavesAMissingRootForItsReturn()
    {
        TreeBed bed;
        bed.f.addTemplate(bed.id, R"({"folders":[{"path":"Clients/{client}"}]})");
        QVERIFY(bed.open());
        QTRY_COMPARE(bed.panel.templates().size(), qsizetype(1));
        // The root goes after the panel has read it, so the panel still holds a tree and templates
        // when it is asked to spawn.
        QVERIFY(QDir().rename(bed.root, bed.f.H("Work/Away")));
        QVERIFY(!bed.run([&] { bed.panel.spawnInstance("Clients/{client}", "Acme"); }));
        QCOMPARE(bed.panel.spawnError(), "This project’s folder isn’t there. Choose where it is with Choose Folder… above.");
        QVERIFY(!QFileInfo::exists(bed.root));
        QVERIFY(QDir().rename(bed.f.H("Work/Away"), bed.root));
        // Opens a second time so the panel looks at the returned folder again. rootProblem must
        // then be empty and the tree must hold the old folders, with no trace of the refused
        // Clients.
        QVERIFY(bed.open());
        QTRY_COMPARE(bed.panel.rootProblem(), QString());
        QVERIFY(ProjectFolderScanner::allPaths(bed.panel.rows()->tree()).contains("Reports"));
        QVERIFY(!QFileInfo::exists(bed.root + "/Clients"));
    }

    // --- Drops -------------------------------------------------------------------

    void dropSources_data()
    {
        QTest::addColumn<QStringList>("formats");
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("path");
        const QString mime = FolderDrop::kMimeType;
        const QString uris = "text/uri-list";
        const int refused = int(FolderDrop::Source::Kind::refused);
        const int internal = int(FolderDrop::Source::Kind::internal);
        const int outside = int(FolderDrop::Source::Kind::outside);
        QTest::newRow("internal") << QStringList{mime} << "Work/2024" << QList<QUrl>{} << internal << "Work/2024";
        QTest::newRow("internal climbing") << QStringList{mime} << "../Outside" << QList<QUrl>{} << refused << "";
        QTest::newRow("internal absolute") << QStringList{mime} << "/etc" << QList<QUrl>{} << refused << "";
        QTest::newRow("internal empty") << QStringList{mime} << "" << QList<QUrl>{} << refused << "";
        // Text that names a real folder still moves nothing. A move inside the tree needs the
        // tree's own drag type or a file URL.
        QTest::newRow("plain text naming a folder") << QStringList{"text/plain"} << "Work" << QList<QUrl>{} << refused << "";
        QTest::newRow("plain text naming a path") << QStringList{"text/plain"} << "/home/x/Work" << QList<QUrl>{} << refused << "";
        QTest::newRow("file URL from outside") << QStringList{uris} << "" << QList<QUrl>{QUrl::fromLocalFile("/home/u/Downloads/a.pdf")}
                                               << outside << "/home/u/Downloads/a.pdf";
        // A file URL that points into the project is turned into a path relative to the root and
        // counts as internal, so dragging the project's own folder in from a file manager is a
        // move within the tree.
        QTest::newRow("file URL inside the project") << QStringList{uris} << "" << QList<QUrl>{QUrl::fromLocalFile("/home/u/Proj/Work/2024")}
                                                     << internal << "Work/2024";
        QTest::newRow("file URL of the root itself") << QStringList{uris} << "" << QList<QUrl>{QUrl::fromLocalFile("/home/u/Proj")}
                                                     << refused << "";
        // The dots are refused as they stand and not resolved first.
        QTest::newRow("file URL with dots") << QStringList{uris} << "" << QList<QUrl>{QUrl("file:///home/u/Proj/../../etc")}
                                            << refused << "";
        QTest::newRow("file URL with a host") << QStringList{uris} << "" << QList<QUrl>{QUrl("file://server/share/a")} << refused << "";
        QTest::newRow("web address") << QStringList{uris} << "" << QList<QUrl>{QUrl("https://example.com/a")} << refused << "";
        // Of several URLs the first decides both kind and path; the second one, outside the
        // project, is not looked at.
        QTest::newRow("first of two counts") << QStringList{uris} << ""
                                             << QList<QUrl>{QUrl::fromLocalFile("/home/u/Proj/A"), QUrl::fromLocalFile("/x/B")}
                                             << internal << "A";
    }
    void dropSources()
    {
        QFETCH(QStringList, formats);
        QFETCH(QString, payload);
        QFETCH(QList<QUrl>, urls);
        QFETCH(int, kind);
        QFETCH(QString, path);
        // The root is a path that need not exist, as the rows expect the answer to follow from the
        // text alone.
        const FolderDrop::Source source = FolderDrop::classify(formats, payload, urls, "/home/u/Proj");
        QCOMPARE(int(source.kind), kind);
        QCOMPARE(source.path, path);
    }

    // A drop goes through the same gate as every move: a file manager's file
    // comes in, plain text moves nothing, a refused place stays where it is.
    void drops_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("target");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QString>("arrived"); // relative to the root; "" none
        QTest::newRow("internal") << "internal" << "Reports" << true << "Reports/2024";
        QTest::newRow("a file from the file manager") << "file" << "Reports" << true << "Reports/a.pdf";
        QTest::newRow("plain text") << "text" << "Reports" << false << "";
        // drop() accepts this one, since it is an ordinary file URL from outside. The refusal
        // comes later, inside the operation, so `taken` is true and yet nothing arrives.
        QTest::newRow("a file from a refused place") << "dotfolder" << "" << true << "";
    }
    void drops()
    {
        QFETCH(QString, kind);
        QFETCH(QString, target);
        QFETCH(bool, taken);
        QFETCH(QString, arrived);
        TreeBed bed;
        const QString file = touch(bed.f.H("Work/In/a.pdf"));
        const QString hidden = touch(bed.f.H(".ssh/id_rsa"));
        QVERIFY(bed.open());
        QSignalSpy finished(&bed.panel, &FolderTreePanelModel::operationFinished);
        bool result = false;
        if (kind == "internal")
            result = bed.panel.drop(target, {FolderDrop::kMimeType}, "Work/2024", {});
        else if (kind == "file")
            result = bed.panel.drop(target, {"text/uri-list"}, "", {QUrl::fromLocalFile(file)});
        else if (kind == "text")
            result = bed.panel.drop(target, {"text/plain"}, "Work/2024", {});
        else
            result = bed.panel.drop(target, {"text/uri-list"}, "", {QUrl::fromLocalFile(hidden)});
        QCOMPARE(result, taken);
        // A drop that was taken has started an operation, whose end has to come before the disk is
        // looked at. One that was not taken starts none, so there is nothing to wait for.
        if (taken)
            QTRY_COMPARE(finished.count(), 1);
        if (!arrived.isEmpty())
            QVERIFY(QFileInfo::exists(bed.root + '/' + arrived));
        // The folder must have left its old place in the internal row and in no other. The next
        // line says the same of the file manager's file.
        QVERIFY(QFileInfo::exists(bed.root + "/Work/2024") != (kind == "internal"));
        QVERIFY(QFileInfo::exists(file) != (kind == "file"));
        QVERIFY(QFileInfo::exists(hidden));
    }

    // --- The visible lines ----------------------------------------------------------

    void rows_data()
    {
        QTest::addColumn<QStringList>("toggles"); // relative paths toggled in turn
        QTest::addColumn<QStringList>("visible");
        QTest::newRow("collapsed at first") << QStringList{} << QStringList{"A", "B"};
        QTest::newRow("expand one") << QStringList{"A"} << QStringList{"A", "A/x", "A/y", "B"};
        QTest::newRow("expand two levels") << QStringList{"A", "A/x"} << QStringList{"A", "A/x", "A/x/deep", "A/y", "B"};
        // Opens A and A/x, closes A and opens it again. Closing A also folds A/x, so A/x/deep does
        // not come back.
        QTest::newRow("collapse forgets below") << QStringList{"A", "A/x", "A", "A"} << QStringList{"A", "A/x", "A/y", "B"};
        QTest::newRow("a leaf does not expand") << QStringList{"B"} << QStringList{"A", "B"};
    }
    void rows()
    {
        QFETCH(QStringList, toggles);
        QFETCH(QStringList, visible);
        FolderTreeRows model;
        model.setTree(smallTree());
        // rowOf() looks the path up among the lines as they are after the previous toggle, so the
        // table names a parent before its child.
        for (const QString &path : toggles)
            model.toggle(model.rowOf(path));
        QCOMPARE(model.visiblePaths(), visible);
        // A rescan keeps what was open where the folders are still there.
        model.setTree(model.tree());
        QCOMPARE(model.visiblePaths(), visible);
    }

    // The tree's keys, from the root's line: where each run of keys ends
    // and what it unfolded.
    void keySteps_data()
    {
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<QString>("chosen"); // "" for the root
        QTest::addColumn<QStringList>("visible");
        const QStringList folded{"A", "B"}, open{"A", "A/x", "A/y", "B"};
        QTest::newRow("down to the first") << QList<int>{Qt::Key_Down} << "A" << folded;
        QTest::newRow("up from the first to the root") << QList<int>{Qt::Key_Down, Qt::Key_Up} << "" << folded;
        QTest::newRow("down past the last stays") << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << "B" << folded;
        // Home goes to the first folder, A, not to the root's line. Only Up or Left leads there.
        QTest::newRow("end and home") << QList<int>{Qt::Key_End, Qt::Key_Home} << "A" << folded;
        QTest::newRow("right unfolds and stays") << QList<int>{Qt::Key_Down, Qt::Key_Right} << "A" << open;
        QTest::newRow("right again goes in") << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Right} << "A/x" << open;
        QTest::newRow("right on a leaf stays") << QList<int>{Qt::Key_End, Qt::Key_Right} << "B" << folded;
        // Down chooses A, Right unfolds it, Right goes to A/x, Down to A/y, and Left from that
        // leaf goes back to A, leaving it unfolded.
        QTest::newRow("left goes up to the holder")
            << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Down, Qt::Key_Left} << "A" << open;
        QTest::newRow("left folds an unfolded one")
            << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Left} << "A" << folded;
        QTest::newRow("left from the top level to the root") << QList<int>{Qt::Key_End, Qt::Key_Left} << "" << folded;
        // After A is unfolded the keys reach A/x, unfold it and go into A/x/deep. The first Left
        // returns to A/x and the second folds it without moving, so A/x/deep is hidden again.
        QTest::newRow("two levels in and back out")
            << QList<int>{Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Left, Qt::Key_Left}
            << "A/x" << QStringList{"A", "A/x", "A/y", "B"};
    }
    void keySteps()
    {
        QFETCH(QList<int>, keys);
        QFETCH(QString, chosen);
        QFETCH(QStringList, visible);
        FolderTreeRows model;
        model.setTree(smallTree());
        // Row -1 is the root's line, and pathAt(-1) is the empty path. keyStep() may fold or
        // unfold and answers the new row, so its result has to be fed into the next step.
        int row = -1;
        for (int key : keys)
            row = model.keyStep(row, key);
        QCOMPARE(model.pathAt(row), chosen);
        QCOMPARE(model.visiblePaths(), visible);
    }

    // The panel with the keyboard alone: the arrows choose folders (the
    // screen's selection) and show where the keyboard is, the menu key
    // opens the line's menu, whose "Add Subfolder" makes a folder there.
    void treeByKeyboard()
    {
        TreeBed bed;
        QQmlEngine engine;
        const auto [root, window, screen] = bed.shownScreen(engine);
        QVERIFY(window && screen);
        QVERIFY(treeWithTheKeys(window));
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(screen->selectedFolderPath(), QString("Reports"));
        // The root's line shows up in the selection as "__ROOT__", unlike the empty path, which
        // means nothing is chosen.
        QTest::keyClick(window, Qt::Key_Up);
        QTRY_COMPARE(screen->selectedFolderPath(), QString("__ROOT__"));
        QTest::keyClick(window, Qt::Key_Down);
        // Two steps from the root: Reports, then Work. Only the last one is waited for.
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(screen->selectedFolderPath(), QString("Work"));
        QQuickItem *line = lineNamed(window, "Work");
        QVERIFY(line && line->property("keyFocus").toBool());
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_VERIFY(textItem(window, "rowName", "2024"));
        QTest::keyClick(window, Qt::Key_Right);
        QTRY_COMPARE(screen->selectedFolderPath(), QString("Work/2024"));
        QTest::keyClick(window, Qt::Key_Menu);
        QTRY_VERIFY(!itemsNamed(window, "menuAddSubfolder").isEmpty());
        // The first Down in the opened menu lands on its first entry, which is Add Subfolder.
        // Putting another entry above it would break this test.
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QQuickItem *field = nullptr;
        // The macro evaluates this again and again, so `field` is looked up anew until the dialog
        // exists. The inner brackets mark the assignment as meant.
        QTRY_VERIFY((field = itemsNamed(window, "dialogField").value(0)));
        // Keys go to whatever has the focus, so typing before the field has it would send "Q2" to
        // the tree.
        QTRY_VERIFY(field->hasActiveFocus());
        for (QChar c : QStringLiteral("Q2"))
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(bed.exists("Work/2024/Q2"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A folder renamed by the keyboard stays chosen under its new name, and
    // the keyboard's one focus look is its line's: the tree's own look, for
    // a tree with no line chosen, is not drawn beside it.
    void renameByKeyboardKeepsOneFocusLook()
    {
        TreeBed bed;
        QQmlEngine engine;
        const auto [root, window, screen] = bed.shownScreen(engine);
        QVERIFY(window && screen);
        QQuickItem *list = treeWithTheKeys(window);
        QQuickItem *treeRing = itemsNamed(window, "treeFocusRing", false).value(0);
        QVERIFY(list && treeRing);
        QTest::keyClick(window, Qt::Key_Down);
        QTRY_COMPARE(screen->selectedFolderPath(), QString("Reports"));
        QTest::keyClick(window, Qt::Key_Menu);
        QTRY_VERIFY(!itemsNamed(window, "menuRename").isEmpty());
        // Two steps down reach Rename, the menu's second entry.
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Down);
        QTest::keyClick(window, Qt::Key_Return);
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = itemsNamed(window, "dialogField").value(0)) && field->hasActiveFocus());
        // The field opens filled with the old name, so it is selected as a whole first; otherwise
        // the typed text would be added to "Reports".
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (QChar c : QStringLiteral("Sums"))
            QTest::keyClick(window, c.toLatin1());
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(bed.exists("Sums"));
        QTRY_COMPARE(screen->selectedFolderPath(), QString("Sums"));
        QTRY_VERIFY(list->hasActiveFocus());
        QQuickItem *line = nullptr;
        // The line is looked up again by its new name, since the item that showed "Reports" need
        // not be the one that shows "Sums".
        QTRY_VERIFY((line = lineNamed(window, "Sums")) && line->property("keyFocus").toBool());
        QVERIFY(!treeRing->isVisible());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // --- The panel in the Projects screen ----------------------------------------------

    // The panel changes the screen's folder only through the screen, which
    // refuses while rule edits are unsaved: then nothing changes but the
    // shake counter.
    void selectionThroughScreen_data()
    {
        QTest::addColumn<QString>("item");   // object name
        QTest::addColumn<QString>("text");   // its text ("" the first)
        QTest::addColumn<bool>("unsaved");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<int>("shakes");
        QTest::newRow("a folder") << "rowName" << "Workshop" << false << "Workshop" << 0;
        QTest::newRow("the root") << "headerName" << "" << false << "__ROOT__" << 0;
        QTest::newRow("a template row") << "templateName" << "Clients/{client}" << false << "Clients/{client}" << 0;
        QTest::newRow("a folder, edits unsaved") << "rowName" << "Workshop" << true << "Reports" << 1;
        QTest::newRow("the root, edits unsaved") << "headerName" << "" << true << "Reports" << 1;
    }
    void selectionThroughScreen()
    {
        QFETCH(QString, item);
        QFETCH(QString, text);
        QFETCH(bool, unsaved);
        QFETCH(QString, selected);
        QFETCH(int, shakes);
        TreeBed bed;
        bed.f.addTemplate(bed.id, R"({"folders":[{"path":"Clients/{client}"}]})");
        QQmlEngine engine;
        const auto [root, window, screen] = bed.shownScreen(engine);
        QVERIFY(window && screen);
        QTRY_VERIFY(textItem(window, "rowName", "Reports"));
        QTRY_VERIFY(!itemsNamed(window, "templateName").isEmpty());
        // Every row starts from Reports, chosen while nothing is unsaved. The flag is set only
        // afterwards, because otherwise this click would be refused as well.
        click(window, textItem(window, "rowName", "Reports"));
        QTRY_COMPARE(screen->selectedFolderPath(), QString("Reports"));
        screen->setHasUnsavedRules(unsaved);
        const int before = screen->blockSignal();
        QQuickItem *target = text.isEmpty() ? itemsNamed(window, item).value(0) : textItem(window, item, text);
        QVERIFY(target);
        click(window, target);
        // A refused click changes nothing that could be waited for, so a wrong change of selection
        // is simply given time to happen.
        QTest::qWait(50);
        QCOMPARE(screen->selectedFolderPath(), selected);
        QCOMPARE(screen->blockSignal() - before, shakes);
        // A refusal shakes every visible line, and each comes back to its place.
        QQuickItem *line = textItem(window, "rowName", "Reports");
        // Finds the whole line from its label: the first ancestor that declares a "shake"
        // property.
        while (line && !line->property("shake").isValid())
            line = line->parentItem();
        QVERIFY(line);
        // The shake is caught while it runs and then awaited back at zero. A line stuck beside its
        // place would fail the second check.
        if (shakes > 0)
            QTRY_VERIFY(line->property("shake").toReal() != 0);
        QTRY_COMPARE(line->property("shake").toReal(), 0.0);
        saveScreenshot(window, QStringLiteral("projects with the tree, %1").arg(QTest::currentDataTag()));
        screen->setHasUnsavedRules(false);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // Rules whose folder is gone show their repair banner above the tree; a
    // folder eight levels down that exists is not taken for gone.
    void orphanedRulesShowAboveTheTree()
    {
        TreeBed bed;
        QDir().mkpath(bed.root + QStringLiteral("/A/B/C/D/E/F/G/H"));
        bed.addRules({QStringLiteral("A/B/C/D/E/F/G/H"), QStringLiteral("Gone")});
        QQmlEngine engine;
        const std::unique_ptr<QObject> root = bed.showScreen(engine);
        QVERIFY(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(!itemsNamed(window, "missingFolder").isEmpty());
        // The wait gives a wrong entry for the eight-level folder time to turn up, so the count of
        // one means more than that Gone was found first.
        QTest::qWait(200);
        const QList<QQuickItem *> missing = itemsNamed(window, "missingFolder");
        QCOMPARE(missing.size(), 1);
        QCOMPARE(missing.first()->property("text").toString(), NameDisplay::text(QStringLiteral("Gone")));
        saveScreenshot(window, QStringLiteral("projects with orphaned rules"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // "Add Folder" adds into the selected folder (or template row), else at
    // the top; the dialog says which, and its field starts empty.
    void addFolderDialog_data()
    {
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("made");
        QTest::newRow("nothing selected") << "" << "Add a folder to Proj" << "New one";
        QTest::newRow("the root") << "__ROOT__" << "Add a folder to Proj" << "New one";
        QTest::newRow("a folder") << "Work" << "Add a subfolder" << "Work/New one";
    }
    void addFolderDialog()
    {
        QFETCH(QString, selected);
        QFETCH(QString, message);
        QFETCH(QString, made);
        TreeBed bed;
        if (!selected.isEmpty())
            QVERIFY(bed.screen.chooseFolder(selected));
        QQmlEngine engine;
        std::unique_ptr<QObject> root(bed.show(engine));
        QVERIFY(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(textItem(window, "rowName", "Reports"));
        // The first round types "  New one ", which is trimmed and made. The second finds the
        // field empty and confirms it empty, and that has to close the dialog as well.
        for (int round = 0; round < 2; ++round) { // the second opening starts empty again
            click(window, itemsNamed(window, "addFolder").value(0));
            QTRY_VERIFY(textItem(window, "dialogMessage", message));
            QQuickItem *field = nullptr;
            QTRY_VERIFY((field = itemsNamed(window, "dialogField").value(0)));
            QCOMPARE(field->property("text").toString(), QString());
            field->setProperty("text", round == 0 ? "  New one " : "");
            QQuickItem *create = nullptr;
            // More than one button can carry this object name, so the label picks the right one.
            for (QQuickItem *button : itemsNamed(window, "dialogAction"))
                if (button->property("label").toString() == "Create")
                    create = button;
            QVERIFY(create);
            click(window, create);
            // The dialog must be gone before the next round, or the lookup would find the old
            // field.
            QTRY_VERIFY(itemsNamed(window, "dialogField").isEmpty());
        }
        QTRY_VERIFY(bed.exists(made));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The questions the rows' buttons and their menu ask, with the row's name.
    void dialogs_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("field"); // "-" no field
        // The name is isolated from the words around it.
        QTest::newRow("rename") << "renameButton" << "Rename Folder" << QStringLiteral("Rename \"\u2068Reports\u2069\"") << "Reports";
        QTest::newRow("trash") << "trashButton" << "Delete Folder"
                               << QStringLiteral("Move \"\u2068Reports\u2069\" to Trash? This affects the real folder on disk.") << "-";
        // An empty last column means a field that starts empty, unlike "-", which means no field
        // at all.
        QTest::newRow("menu: add") << "menuAddSubfolder" << "New Folder" << "Add a subfolder" << "";
        QTest::newRow("menu: rename") << "menuRename" << "Rename Folder" << QStringLiteral("Rename \"\u2068Reports\u2069\"") << "Reports";
        QTest::newRow("menu: trash") << "menuTrash" << "Delete Folder"
                                     << QStringLiteral("Move \"\u2068Reports\u2069\" to Trash? This affects the real folder on disk.") << "-";
        QTest::newRow("spawn") << "spawnButton" << QStringLiteral("New \u2068Clients/{client}\u2069")
                               << QStringLiteral("Creates the folders and rules from the \u2068Clients/{client}\u2069 template under this "
                                                 "name.\nIn \u2068~/Work/Proj\u2069")
                               << "";
    }
    void dialogs()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QString, message);
        QFETCH(QString, field);
        TreeBed bed;
        bed.f.addTemplate(bed.id, R"({"folders":[{"path":"Clients/{client}"}]})");
        QVERIFY(bed.screen.chooseFolder("Reports"));
        QQmlEngine engine;
        std::unique_ptr<QObject> root(bed.show(engine));
        QVERIFY(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(!itemsNamed(window, "spawnButton").isEmpty());
        auto *panel = root->property("panel").value<QObject *>()->property("model").value<FolderTreePanelModel *>();
        // The spawn dialog's message ends with the place, which the panel finds out some time
        // after it is shown. Opening the dialog earlier would give a message without it.
        QTRY_VERIFY(!panel->spawnPlace().isEmpty());
        // Only the selected row shows its buttons.
        QTRY_COMPARE(itemsNamed(window, "renameButton").size(), qsizetype(1));
        if (button.startsWith("menu")) {
            QQuickItem *line = textItem(window, "rowName", "Reports");
            QVERIFY(line);
            QTest::mouseClick(window, Qt::RightButton, {}, line->mapToScene(QPointF(line->width() / 2, line->height() / 2)).toPoint());
            QTRY_VERIFY(!itemsNamed(window, button).isEmpty());
        }
        click(window, itemsNamed(window, button).value(0));
        QTRY_VERIFY(textItem(window, "dialogTitle", title));
        QVERIFY2(textItem(window, "dialogMessage", message), qPrintable(itemsNamed(window, "dialogMessage").value(0)->property("text").toString()));
        const QList<QQuickItem *> fields = itemsNamed(window, "dialogField");
        // The trash question has no field; the others have one, filled with the folder's name for
        // a rename and empty otherwise.
        QCOMPARE(fields.isEmpty(), field == "-");
        if (!fields.isEmpty())
            QCOMPARE(fields.front()->property("text").toString(), field);
        click(window, itemsNamed(window, "dialogCancel").value(0));
        // Cancel closes the dialog, and the check below shows that the folder it asked about is
        // untouched.
        QTRY_VERIFY(itemsNamed(window, "dialogTitle").isEmpty());
        QVERIFY(bed.exists("Reports"));

        // The spawn error shows by itself and closes for good with OK.
        panel->setSpawnError("Give the instance a plain name — no { } tokens.");
        QTRY_VERIFY(textItem(window, "dialogTitle", "Couldn't spawn"));
        click(window, itemsNamed(window, "dialogAction").value(0));
        // Closing the dialog also clears the error in the model. If the error stayed there, the
        // dialog would have a reason to come back.
        QTRY_COMPARE(panel->spawnError(), QString());
        QTRY_VERIFY(itemsNamed(window, "dialogTitle").isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A folder whose name is not UTF-8 is listed, and a rename, move or
    // trash of it (or into it) is refused with a sentence saying so and why;
    // nothing on disk changes and no history row is written.
    void changeOfANameThatIsNotText_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("refused");
        // The byte E9 is not valid UTF-8 by itself. In the scanned tree it stands as the character
        // U+10FFE9, and messages write it as \xE9.
        const QString raw = QString::fromUcs4(U"Caf\U0010FFE9");
        QTest::newRow("rename") << "rename" << raw << "Cafe" << QStringLiteral("Quimo can\u2019t rename this folder: the name "
                                                                               "\u2068Caf\\xE9\u2069 holds bytes that are not text");
        QTest::newRow("move") << "move" << raw << "Reports" << QStringLiteral("Quimo can\u2019t move this folder: the name "
                                                                            "\u2068Caf\\xE9\u2069 holds bytes that are not text");
        QTest::newRow("move into it") << "move" << "Reports" << raw
                                      << QStringLiteral("Quimo can\u2019t move this folder: the name \u2068Caf\\xE9\u2069 holds "
                                                        "bytes that are not text");
        QTest::newRow("trash") << "trash" << raw << "" << QStringLiteral("Quimo can\u2019t move this folder to the Trash: the name "
                                                                       "\u2068Caf\\xE9\u2069 holds bytes that are not text");
    }
    void changeOfANameThatIsNotText()
    {
        QFETCH(QString, operation);
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, refused);
        TreeBed bed;
        // The path is put together as bytes and the folder made with mkdir itself, because a path
        // given as text would be encoded as valid UTF-8 and the odd name would not come about.
        const QByteArray raw = QFile::encodeName(bed.root) + "/Caf\xE9";
        QCOMPARE(::mkdir(raw.constData(), 0755), 0);
        QVERIFY(bed.open());
        QVERIFY(ProjectFolderScanner::allPaths(bed.panel.rows()->tree()).contains(QString::fromUcs4(U"Caf\U0010FFE9")));
        const qsizetype rowsBefore = bed.history().size();
        QSignalSpy told(&bed.panel, &FolderTreePanelModel::changeErrorChanged);
        QVERIFY(!bed.change(operation, a, b));
        // Exactly one change of the error, so the refusal is told once and not cleared or replaced
        // at once.
        QCOMPARE(told.count(), 1);
        QVERIFY2(bed.panel.changeError().startsWith(refused), qPrintable(bed.panel.changeError()));
        QVERIFY(bed.panel.changeError().endsWith(QStringLiteral("Do it in your file manager instead.")));
        // Checked by the raw bytes, and with lstat so that a link in its place would not pass for
        // the folder.
        struct stat st {};
        QCOMPARE(::lstat(raw.constData(), &st), 0);
        QVERIFY(S_ISDIR(st.st_mode));
        QVERIFY(bed.exists("Reports"));
        QVERIFY(!bed.exists("Cafe"));
        QCOMPARE(bed.history().size(), rowsBefore);
        // The lower layer refuses the same way, whoever calls it.
        const auto direct = operation == "trash" ? FolderOperations::trash(bed.root, a)
                            : operation == "move" ? FolderOperations::move(bed.root, a, b)
                                                  : FolderOperations::rename(bed.root, a, b);
        // The first attempt changed nothing, so the same operation can be tried again on the same
        // disk, this time without the panel in between.
        QVERIFY(!direct);
        QVERIFY2(direct.error().message.startsWith(refused), qPrintable(direct.error().message));
    }

    // What a failed change says on screen: the cause a person can act on,
    // and that nothing was changed; a refusal that is already a sentence
    // stays as it is.
    void failureSentences_data()
    {
        using FolderOperations::Change;
        using FolderOperations::Failure;
        QTest::addColumn<int>("change");
        // The code is the errno value of the failed call; 0 goes with the refusal that is already
        // a sentence.
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("said");
        QTest::addColumn<QString>("sentence");
        const QString alpha = "\u201C" + NameDisplay::text("Alpha") + "\u201D";
        QTest::newRow("rename onto a taken name") << int(Change::rename) << EEXIST << false
                                                  << "There\u2019s already an item named " + alpha +
                                                         " there, so nothing was changed. Pick another name or place.";
        // The system may report an occupied target folder as either EEXIST or ENOTEMPTY, so both
        // lead to the same sentence.
        QTest::newRow("move onto a taken name") << int(Change::move) << ENOTEMPTY << false
                                                << "There\u2019s already an item named " + alpha +
                                                       " there, so nothing was changed. Pick another name or place.";
        QTest::newRow("make a folder on a full disk") << int(Change::create) << ENOSPC << false
                                                      << "There isn\u2019t enough space on the disk to make " + alpha + ".";
        QTest::newRow("rename on a full disk") << int(Change::rename) << ENOSPC << false
                                               << QStringLiteral("There isn\u2019t enough space on the disk, so nothing was changed.");
        // Being over one's quota reads like a full disk: the remedy is the same for the person.
        QTest::newRow("over the quota") << int(Change::create) << EDQUOT << false
                                        << "There isn\u2019t enough space on the disk to make " + alpha + ".";
        QTest::newRow("no permission") << int(Change::trash) << EACCES << false
                                       << QStringLiteral("Quimo isn\u2019t allowed to change this folder, so nothing was changed.");
        QTest::newRow("a read-only disk") << int(Change::create) << EROFS << false
                                          << QStringLiteral("Quimo isn\u2019t allowed to change this folder, so nothing was changed.");
        QTest::newRow("gone meanwhile") << int(Change::trash) << ENOENT << false
                                        << alpha + " isn\u2019t there any more, so nothing was changed.";
        // The same code as above means something else here. The folder to be made isn't expected
        // to be there, so what is missing is the one that should hold it.
        QTest::newRow("parent gone meanwhile") << int(Change::create) << ENOENT << false
                                               << "The folder to make " + alpha + " in isn\u2019t there any more.";
        // A code without a sentence of its own falls back to one that names the action, here
        // "move" for an item brought in.
        QTest::newRow("anything else") << int(Change::moveIn) << EIO << false
                                       << "Quimo couldn\u2019t move " + alpha + ", so nothing was changed.";
        // With `said` set, the failure's own text is shown as it is. In the other rows that text
        // is "the log line" too, and must not appear on screen.
        QTest::newRow("already a sentence") << int(Change::rename) << 0 << true << QStringLiteral("the log line");
    }
    void failureSentences()
    {
        QFETCH(int, change);
        QFETCH(int, code);
        QFETCH(bool, said);
        QFETCH(QString, sentence);
        const FolderOperations::Failure failure(QStringLiteral("the log line"), code, said);
        QCOMPARE(FolderOperations::failureSentence(FolderOperations::Change(change), "Alpha", failure), sentence);
    }

    // Renaming a folder to the name of one beside it, typed in the rename
    // dialog and confirmed with Return: the dialog closes, the error dialog
    // says why nothing changed, and Return closes it; both folders stay.
    void renameOntoATakenNameSaysSo()
    {
        TreeBed bed;
        QVERIFY(bed.screen.chooseFolder("Reports"));
        QQmlEngine engine;
        const TreeBed::Shown shown = bed.showExposed(engine);
        QVERIFY(shown.panel);
        QQuickWindow *window = shown.window;
        QTRY_COMPARE(itemsNamed(window, "renameButton").size(), qsizetype(1));
        const qsizetype rowsBefore = bed.history().size();
        click(window, itemsNamed(window, "renameButton").value(0));
        QQuickItem *field = nullptr;
        QTRY_VERIFY((field = itemsNamed(window, "dialogField").value(0)) && field->hasActiveFocus());
        QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier);
        for (const char c : QByteArray("Workshop"))
            QTest::keyClick(window, c);
        // Makes sure the typing replaced the old name. Otherwise a name like "ReportsWorkshop"
        // would be free and the rename would succeed.
        QCOMPARE(field->property("text").toString(), QStringLiteral("Workshop"));
        QTest::keyClick(window, Qt::Key_Return);
        QTRY_VERIFY(textItem(window, "dialogTitle", "Couldn't change the folder"));
        const QString said = "There\u2019s already an item named \u201C" + NameDisplay::text("Workshop") +
                             "\u201D there, so nothing was changed. Pick another name or place.";
        QVERIFY2(textItem(window, "dialogMessage", said), qPrintable(shown.panel->changeError()));
        QTest::keyClick(window, Qt::Key_Escape);
        QTRY_VERIFY(itemsNamed(window, "dialogTitle").isEmpty());
        // Closing the error dialog has to clear the model's error as well, not only hide the
        // window.
        QCOMPARE(shown.panel->changeError(), QString());
        QVERIFY(bed.exists("Reports"));
        QVERIFY(bed.exists("Workshop"));
        QCOMPARE(bed.history().size(), rowsBefore);
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A folder made where the disk is full (a file system with no inode to
    // spare, mounted where the person may; skipped where mounting is not
    // allowed): the panel says the disk is full and nothing is recorded.
    void makeAFolderOnAFullDiskSaysSo()
    {
        TreeBed bed;
        // The small file system is mounted over Reports before the panel opens. With one inode in
        // all, taken by its own top folder, making any folder in it fails with "no space" at once
        // and nothing has to be filled up.
        const QByteArray full = QFile::encodeName(bed.root + "/Reports");
        if (::mount("tmpfs", full.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,nr_inodes=1") != 0)
            QSKIP("mounting a small file system needs the right to mount");
        // Runs on every way out, including a failed check. It is declared after `bed`, so the
        // unmount comes before the temporary folders are removed. MNT_DETACH lets it succeed even
        // while something still has the folder open.
        auto unmount = qScopeGuard([&] { ::umount2(full.constData(), MNT_DETACH); });
        QVERIFY(bed.open());
        const qsizetype rowsBefore = bed.history().size();
        LogCapture captured;
        QSignalSpy told(&bed.panel, &FolderTreePanelModel::changeErrorChanged);
        QVERIFY(!bed.run([&] { bed.panel.createFolder("Reports", "2025"); }));
        QCOMPARE(told.count(), 1);
        QCOMPARE(bed.panel.changeError(),
                 "There isn\u2019t enough space on the disk to make \u201C" + NameDisplay::text("2025") + "\u201D.");
        QVERIFY2(captured.contains("[Quimo] FolderTreePanel: create failed:"), qPrintable(captured.lines().join('\n')));
        QVERIFY(!bed.exists("Reports/2025"));
        QCOMPARE(bed.history().size(), rowsBefore);
    }

    // The refusal shows in a dialog of its own, and closes with OK.
    void changeRefusalShows()
    {
        TreeBed bed;
        QQmlEngine engine;
        const TreeBed::Shown shown = bed.showExposed(engine);
        QVERIFY(shown.panel);
        QQuickWindow *window = shown.window;
        FolderTreePanelModel *panel = shown.panel;
        QTRY_VERIFY(panel->scanned());
        // No such folder is on disk here: the name alone is enough for the refusal, so the test
        // can be about the dialog only.
        panel->trashFolder(QString::fromUcs4(U"Caf\U0010FFE9"));
        QTRY_VERIFY(textItem(window, "dialogTitle", "Couldn't change the folder"));
        QVERIFY(textItem(window, "dialogMessage", panel->changeError()));
        click(window, itemsNamed(window, "dialogAction").value(0));
        QTRY_COMPARE(panel->changeError(), QString());
        QTRY_VERIFY(itemsNamed(window, "dialogTitle").isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A row dragged onto another moves its folder there, through the
    // tree's own drag type.
    void dragInsideTheTree()
    {
        TreeBed bed;
        QQmlEngine engine;
        std::unique_ptr<QObject> root(bed.show(engine));
        QVERIFY(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QTRY_VERIFY(textItem(window, "rowName", "Reports"));
        QQuickItem *from = textItem(window, "rowName", "Workshop");
        QQuickItem *to = textItem(window, "rowName", "Reports");
        const QPoint start = from->mapToScene(QPointF(from->width() / 2, from->height() / 2)).toPoint();
        const QPoint end = to->mapToScene(QPointF(to->width() / 2, to->height() / 2)).toPoint();
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        // The pointer moves in twenty small steps, since a drag begins only once the pointer has
        // moved some way with the button down and the lines notice it through moves. The twentieth
        // step lands exactly on `end`.
        for (int step = 1; step <= 20; ++step) {
            QTest::mouseMove(window, start + (end - start) * step / 20);
            QTest::qWait(10);
        }
        // The line under the pointer shows that the drop lands there.
        QQuickItem *target = to;
        while (target && !target->property("dropTargeted").isValid())
            target = target->parentItem();
        QVERIFY(target);
        // The release waits until the line says it is the target, so the drop can't come before
        // the drag has arrived.
        QTRY_VERIFY(target->property("dropTargeted").toBool());
        QTest::mouseRelease(window, Qt::LeftButton, {}, end);
        QTRY_VERIFY(bed.exists("Reports/Workshop"));
        QVERIFY(!bed.exists("Workshop"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // The list's own drag of lines leaves its scroll bar to scroll it: a
    // drag on the bar moves the list and carries no folder.
    void scrollBarDragScrolls()
    {
        TreeBed bed;
        // Sixty lines are more than the window's 640 pixels can show, so there is something to
        // scroll. The numbers are padded to two digits so that "Bulk 00" is the first by name.
        for (int i = 0; i < 60; ++i)
            QDir().mkpath(bed.root + QStringLiteral("/Bulk %1").arg(i, 2, 10, QChar('0')));
        QQmlEngine engine;
        const TreeBed::Shown shown = bed.showExposed(engine);
        QVERIFY(shown.panel);
        QQuickWindow *window = shown.window;
        QTRY_VERIFY(textItem(window, "rowName", "Bulk 00"));
        QQuickItem *list = itemsNamed(window, "folderList").value(0);
        QQuickItem *bar = itemsNamed(window, "treeScrollBar").value(0);
        QVERIFY(list && bar);
        QTRY_VERIFY(bar->isVisible() && bar->width() > 0);
        // The list is at its top, so the handle is at the top of the bar and a press 8 pixels down
        // takes hold of it.
        const QPoint start = bar->mapToScene(QPointF(bar->width() / 2, 8)).toPoint();
        const QPoint end = start + QPoint(0, int(bar->height() / 2));
        QTest::mousePress(window, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 20; ++step) {
            QTest::mouseMove(window, start + (end - start) * step / 20);
            QTest::qWait(10);
        }
        // Looked at while the button is still down: after the release a chip shown by mistake
        // would already be gone.
        QVERIFY(itemsNamed(window, "dragChip").isEmpty());
        QTest::mouseRelease(window, Qt::LeftButton, {}, end);
        QTRY_VERIFY(list->property("contentY").toReal() > 100);
        QVERIFY(bed.exists("Bulk 00"));
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    // A scan that a later one overtook is dropped: the project's folder
    // changes while the large first tree is still being read.
    void laterScanWins()
    {
        TreeBed bed;
        // Many folders make the first scan slow enough to be still running when the project's
        // folder changes below.
        for (int i = 0; i < 3000; ++i)
            QDir().mkpath(bed.root + QStringLiteral("/Bulk %1").arg(i));
        mkdirs(bed.f.H("Work/Small/Only"));
        bed.panel.setScreen(&bed.screen);
        bed.panel.setProject(bed.screen.selectedProject());
        bed.panel.appear();
        QVariantMap small = bed.panel.project();
        const ProjectsServices &services = *bed.screen.services();
        // Put together from the same id, root, home folder and approved roots the panel's own
        // request is made from, so that remembered() can be asked for that very scan. It must be
        // built before rootPath is changed.
        const projectsui::TreeSource large{bed.id, small.value("rootPath").toString(),
                                           services.home ? services.home() : AppPaths::home(),
                                           services.approvedRoots ? services.approvedRoots() : QStringList()};
        small["rootPath"] = bed.f.H("Work/Small");
        bed.panel.setProject(small);
        QTRY_VERIFY(bed.panel.scanned());
        // The large scan has landed, and the panel was told of it.
        QTRY_VERIFY_WITH_TIMEOUT(projectsui::ProjectTrees::instance().remembered(large), 20000);
        // Checked only after the large scan has landed. Checked earlier, this would pass even if
        // the late result replaced the small tree a moment afterwards.
        QCOMPARE(ProjectFolderScanner::allPaths(bed.panel.rows()->tree()), QStringList{"Only"});
    }

    // A project chosen again shows its remembered folders at once, while the
    // screen and its tree share one fresh walk behind them; once it lands a
    // folder made since shows and one removed since goes, in place: no reset
    // of the rows, the open folders stay open, the selection stays.
    void rememberedTreeRefreshedBehind()
    {
        TreeBed bed;
        QVERIFY(bed.open());
        QVERIFY(bed.panel.select("Workshop"));
        const QStringList before = ProjectFolderScanner::allPaths(bed.panel.rows()->tree());
        QVERIFY(before.contains("Reports"));
        // From here the disk differs from what is remembered in both directions: Later is new and
        // Reports is gone.
        mkdirs(bed.root + "/Later");
        QVERIFY(QDir(bed.root + "/Reports").removeRecursively());

        // A second panel on the same screen stands for the project chosen again: it has shown
        // nothing yet, while the tree is already remembered from the first one.
        FolderTreePanelModel again;
        again.setScreen(&bed.screen);
        again.setProject(bed.screen.selectedProject());
        // What the panel shows first, and whether a walk had landed by then.
        std::optional<std::pair<QStringList, bool>> first;
        // Keeps only the first tree shown, together with whether a walk had landed by then. Later
        // changes must not overwrite it, as they would hide a first view that was empty or already
        // fresh.
        connect(&again, &FolderTreePanelModel::treeChanged, this, [&] {
            if (!first)
                first = {ProjectFolderScanner::allPaths(again.rows()->tree()), again.scanned() || bed.screen.treeKnown(bed.id)};
        });
        again.appear();
        // Asked for in the same turn as appear(), so the panel and the screen get one walk between
        // them.
        bed.screen.rescan();
        // The remembered folders show first; the walk just asked for lands
        // after them.
        QTRY_VERIFY(first.has_value());
        QCOMPARE(first->first, before);
        QVERIFY(!first->second);
        // The tester watches from here to the end that the model's signals fit its contents, which
        // matters as the rows are changed in place.
        QAbstractItemModelTester tester(again.rows(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(again.rows(), &QAbstractItemModel::modelReset);
        // Work is opened on the remembered tree, before the event loop runs again and the fresh
        // walk can land. It has to survive that.
        again.rows()->toggle(again.rows()->rowOf("Work"));
        QVERIFY(again.rows()->visiblePaths().contains("Work/2024"));

        QTRY_VERIFY(again.scanned() && bed.screen.treeKnown(bed.id));
        const QStringList after = ProjectFolderScanner::allPaths(again.rows()->tree());
        QVERIFY(after.contains("Later"));
        QVERIFY(!after.contains("Reports"));
        // The screen and the tree must agree, as both were fed by the same walk.
        QCOMPARE(bed.screen.scannedPaths(), after);
        QCOMPARE(resets.count(), 0);
        // Later came in at the top and Reports went. Work/2024 stands before "Work 2" because a
        // folder's children follow it directly.
        QCOMPARE(again.rows()->visiblePaths(), (QStringList{"Later", "Work", "Work/2024", "Work 2", "Workshop"}));
        QCOMPARE(bed.screen.selectedFolderPath(), QString("Workshop"));
        QCOMPARE(bed.screen.headerKind(), QString("folder"));
    }

    // A panel that holds checks shows another project's remembered folders
    // before their check is walked: the walk starts when the hold ends, or
    // after at most half a second without a frame; a tree not remembered is
    // walked at once.
    void checkWaitsForItsHold_data()
    {
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<bool>("released");
        QTest::newRow("released by its frame") << true << true;
        QTest::newRow("no frame comes") << true << false;
        QTest::newRow("not remembered") << false << false;
    }
    void checkWaitsForItsHold()
    {
        QFETCH(bool, remembered);
        QFETCH(bool, released);
        TreeBed bed;
        if (remembered)
            QVERIFY(bed.open());
        // Made after the tree was remembered, so seeing Later is proof of a fresh walk.
        mkdirs(bed.root + "/Later");
        QSignalSpy walked(&ProjectTrees::instance(), &ProjectTrees::walked);
        FolderTreePanelModel again;
        // Timed from before the hold begins: the limit's timer, a coarse
        // one, may end up to 5 % early.
        QElapsedTimer held;
        held.start();
        // The hold is switched on before the panel appears, as it has to be in force when the
        // remembered tree is shown and its check would start.
        again.setHoldChecks(true);
        again.setScreen(&bed.screen);
        again.setProject(bed.screen.selectedProject());
        again.appear();
        // With a remembered tree the old folders show and, for a tenth of a second, no walk lands.
        // Without one there is nothing to show in the meantime and no reason to hold back.
        if (remembered) {
            QTRY_VERIFY(!again.rows()->tree().isEmpty());
            QTest::qWait(100);
            QCOMPARE(walked.count(), 0);
            QVERIFY(!ProjectFolderScanner::allPaths(again.rows()->tree()).contains("Later"));
        }
        if (released)
            again.setHoldChecks(false);
        QTRY_VERIFY(walked.count() > 0);
        QTRY_VERIFY(ProjectFolderScanner::allPaths(again.rows()->tree()).contains("Later"));
        if (remembered && !released)
            QVERIFY2(held.elapsed() >= FolderTreePanelModel::kMostCheckHoldMs * 95 / 100, qPrintable(QString::number(held.elapsed())));
        // Not remembered, the walk landed with the hold still on.
        QCOMPARE(again.holdChecks(), !remembered);
    }

    // Requests in one turn of the event loop share a walk; a later one gets
    // its own; the listed projects' trees are walked ahead of any request.
    void walksShared()
    {
        TreeBed bed;
        ProjectTrees &trees = ProjectTrees::instance();
        const TreeSource source = bed.screen.treeSource(*bed.screen.selected());
        QSignalSpy walked(&trees, &ProjectTrees::walked);
        // The number names the walk a request belongs to. Two requests with no event loop turn
        // between them get the same one, and a request after that walk has landed gets a higher
        // one.
        const quint64 first = trees.walk(source);
        QCOMPARE(trees.walk(source), first);
        QTRY_VERIFY(trees.remembered(source) && trees.remembered(source)->generation >= first);
        QVERIFY(!walked.isEmpty()); // a walk lands in a later turn than it was asked in
        QVERIFY(trees.walk(source) > first);

        mkdirs(bed.f.H("Work/Ahead/Inside"));
        TreeSource ahead = source;
        // A new id with a folder of its own stands for another listed project, one that no panel
        // or screen has asked for yet.
        ahead.id = QUuid::createUuid();
        ahead.rootPath = bed.f.H("Work/Ahead");
        QVERIFY(!trees.remembered(ahead));
        trees.prefetch({source, ahead});
        QTRY_VERIFY(trees.remembered(ahead).has_value());
        QCOMPARE(ProjectFolderScanner::allPaths(trees.remembered(ahead)->scan.folders), QStringList{"Inside"});
        QCOMPARE(trees.remembered(ahead)->scan.root, bed.f.H("Work/Ahead"));
        // The trees are shared by the whole process, so the made-up project is taken out again.
        // This also shows that forgetting goes by the project's id.
        trees.forget(ahead.id);
        QVERIFY(!trees.remembered(ahead));
    }

    // A replaced tree changes the rows in place: the lines that went are
    // removed and the lines that came inserted, what was open stays open,
    // and an unchanged tree signals nothing.
    void replaceTree_data()
    {
        QTest::addColumn<QStringList>("before");   // every folder, parents first
        QTest::addColumn<QStringList>("expanded"); // opened before the change
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QStringList>("visible");
        QTest::addColumn<bool>("changed");
        QTest::newRow("came") << QStringList{"A", "A/x", "B"} << QStringList{"A"} << QStringList{"A", "A/x", "A/z", "B", "C"}
                              << QStringList{"A", "A/x", "A/z", "B", "C"} << true;
        QTest::newRow("went") << QStringList{"A", "A/x", "A/y", "B"} << QStringList{"A"} << QStringList{"A", "A/y", "B"}
                              << QStringList{"A", "A/y", "B"} << true;
        // The open folder goes together with its visible child, so two lines disappear and B alone
        // stays.
        QTest::newRow("an open folder went") << QStringList{"A", "A/x", "B"} << QStringList{"A"} << QStringList{"B"}
                                             << QStringList{"B"} << true;
        QTest::newRow("renamed") << QStringList{"A", "B", "C"} << QStringList{} << QStringList{"A", "Bee", "C"}
                                 << QStringList{"A", "Bee", "C"} << true;
        // No visible path differs, and still it counts as a change: the closed folder A now has
        // two children, which its line reports.
        QTest::newRow("below a closed folder") << QStringList{"A", "A/x"} << QStringList{} << QStringList{"A", "A/x", "A/y"}
                                               << QStringList{"A"} << true;
        QTest::newRow("first and last") << QStringList{"B", "C"} << QStringList{} << QStringList{"A", "B", "D"}
                                        << QStringList{"A", "B", "D"} << true;
        QTest::newRow("unchanged") << QStringList{"A", "A/x", "B"} << QStringList{"A"} << QStringList{"A", "A/x", "B"}
                                   << QStringList{"A", "A/x", "B"} << false;
    }
    void replaceTree()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, expanded);
        QFETCH(QStringList, after);
        QFETCH(QStringList, visible);
        QFETCH(bool, changed);
        // Turns a flat list of paths into a tree in one pass. `i` is shared by all levels, and
        // each level takes paths for as long as their parent is its own. For A, A/x, B the top
        // takes A, the next level takes A/x, both lower levels stop at B, and the top goes on with
        // it. Paths must come parents first, each folder's descendants right after it.
        const auto treeOf = [](const QStringList &paths) {
            // Each path below the last folder that holds it.
            std::function<QList<ScannedFolder>(const QString &, qsizetype &)> level = [&](const QString &parent, qsizetype &i) {
                QList<ScannedFolder> out;
                while (i < paths.size() && FolderOperations::parentOf(paths[i]) == parent) {
                    ScannedFolder f;
                    f.relativePath = paths[i];
                    f.name = FolderOperations::lastComponent(paths[i]);
                    f.absolutePath = "/p/" + paths[i];
                    f.depth = int(paths[i].count(u'/'));
                    // Steps on before going down, so that the level below starts at the next path
                    // and not at this folder again.
                    ++i;
                    f.children = level(f.relativePath, i);
                    out << f;
                }
                return out;
            };
            qsizetype i = 0;
            return level(QString(), i);
        };
        FolderTreeRows model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setTree(treeOf(before));
        for (const QString &path : expanded)
            model.toggle(model.rowOf(path));
        // The spies start after the first tree and the toggles, so they count only what
        // replaceTree() signals.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy data(&model, &QAbstractItemModel::dataChanged);
        QCOMPARE(model.replaceTree(treeOf(after)), changed);
        QCOMPARE(model.visiblePaths(), visible);
        QCOMPARE(ProjectFolderScanner::allPaths(model.tree()), after);
        QCOMPARE(resets.count(), 0);
        // An unchanged tree must be silent: even a dataChanged would make the view redraw lines
        // for nothing.
        if (!changed)
            QCOMPARE(inserted.count() + removed.count() + data.count(), 0);
        // Lines that stayed are kept in place, so their child count and absolute path could still
        // be the old ones. Each visible line is compared with its folder in the new tree.
        for (int row = 0; row < model.count(); ++row) {
            const QModelIndex index = model.index(row);
            const auto folder = ProjectsScreenModel::findFolder(index.data(FolderTreeRows::RelativePathRole).toString(), model.tree());
            QVERIFY(folder);
            QCOMPARE(index.data(FolderTreeRows::ChildCountRole).toInt(), int(folder->children.size()));
            QCOMPARE(index.data(FolderTreeRows::AbsolutePathRole).toString(), folder->absolutePath);
        }
    }

    // --- The panel drawn ----------------------------------------------------------

    // Another project chosen on the screen shows its own tree as a panel
    // made for it would: nothing the last project left in the tree pane
    // (an expanded folder, the scroll position, an open dialog, a refusal,
    // the notes, the end of an operation still on its way) reaches it.
    void anotherProjectStartsAfresh_data()
    {
        QTest::addColumn<QString>("left");
        QTest::newRow("an expanded folder") << "expanded";
        QTest::newRow("the list scrolled") << "scrolled";
        QTest::newRow("the rename dialog open") << "dialog";
        QTest::newRow("a refusal shown") << "refusal";
        QTest::newRow("a rename on its way") << "rename";
    }
    void anotherProjectStartsAfresh()
    {
        QFETCH(QString, left);
        // The sixty extra folders make the list long enough for the "scrolled" row. Both projects
        // get the same names, so a leftover line can't be told by its name alone.
        QStringList folders{"Work/2024/Q1", "Work 2", "Workshop", "Reports"};
        for (int i = 0; i < 60; ++i)
            folders << QStringLiteral("Zone %1").arg(i, 2, 10, QChar('0'));
        TreeBed bed(folders, {"Work", "Reports"});
        // The other project has folders of the same names, one more before
        // them, and no notes.
        const QUuid other = bed.f.addProjects({"Other"}).front();
        for (const QString &folder : folders)
            mkdirs(bed.f.H("Work/Other/" + folder));
        // Sorts before all the others and exists only in Other, so seeing it proves the tree is
        // the other project's.
        mkdirs(bed.f.H("Work/Other/Aardvark"));
        QQmlEngine engine;
        const std::unique_ptr<QObject> root = bed.showScreen(engine);
        QVERIFY(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *screen = root->property("screen").value<ProjectsScreenModel *>();
        QTRY_VERIFY(!itemsNamed(window, "folderTreePanel").isEmpty());
        auto *panel = itemsNamed(window, "folderTreePanel").front()->property("model").value<FolderTreePanelModel *>();
        QVERIFY(panel);
        QTRY_VERIFY(panel->scanned());
        // The other project's folders are remembered from a visit, as those
        // of a listed project are once walked ahead.
        QVERIFY(screen->selectProject(other.toString(QUuid::WithoutBraces)));
        // Name and scan are waited for together, as `scanned` alone could still be true from the
        // project just left.
        QTRY_VERIFY(panel->project().value("name").toString() == "Other" && panel->scanned());
        QVERIFY(screen->selectProject(bed.id.toString(QUuid::WithoutBraces)));
        QTRY_VERIFY(panel->project().value("name").toString() == "Proj" && panel->scanned());
        // A note has to be on screen before the switch, otherwise its absence afterwards would
        // prove nothing.
        QTRY_VERIFY(!itemsNamed(window, "rowNote").isEmpty());
        auto *list = itemsNamed(window, "folderList").value(0);
        QVERIFY(list);
        // The resting position is read and not assumed to be zero; the switch has to lead back to
        // exactly this value.
        const qreal top = list->property("contentY").toReal();

        if (left == "expanded") {
            panel->rows()->toggle(panel->rows()->rowOf("Work"));
            QTRY_VERIFY(textItem(window, "rowName", "2024"));
        } else if (left == "scrolled") {
            list->setProperty("contentY", top + 800);
            QTRY_VERIFY(!textItem(window, "rowName", "Reports"));
        } else if (left == "dialog") {
            QVERIFY(screen->chooseFolder("Reports"));
            QTRY_COMPARE(itemsNamed(window, "renameButton").size(), qsizetype(1));
            click(window, itemsNamed(window, "renameButton").front());
            QTRY_VERIFY(textItem(window, "dialogTitle", "Rename Folder"));
        } else if (left == "refusal") {
            panel->setChangeError("Quimo can't rename this folder.");
            QTRY_VERIFY(textItem(window, "dialogTitle", "Couldn't change the folder"));
        }
        QSignalSpy finished(panel, &FolderTreePanelModel::operationFinished);
        if (left == "rename") {
            QVERIFY(screen->chooseFolder("Reports"));
            // Started and deliberately not waited for: the other project is chosen while the
            // rename is still under way.
            panel->renameFolder("Reports", "Reports 2");
        }
        // The line items themselves are kept, to see after the switch whether they were used again
        // and not made anew. The "scrolled" row is left out of that check, since it had other
        // lines on screen.
        const QList<QQuickItem *> madeBefore = itemsNamed(window, "rowName");
        QVERIFY(screen->selectProject(other.toString(QUuid::WithoutBraces)));

        // The other project's folders, as a panel shows them when first made,
        // in the lines made for the last one where they are on screen.
        QTRY_COMPARE(panel->project().value("name").toString(), QString("Other"));
        QTRY_VERIFY(panel->scanned());
        QTRY_VERIFY(textItem(window, "rowName", "Aardvark"));
        QVERIFY(textItem(window, "rowName", "Reports"));
        // Other has no rules, so a note seen here could only be Proj's, shown on a folder of the
        // same name.
        QVERIFY(itemsNamed(window, "rowNote").isEmpty());
        QVERIFY(!textItem(window, "rowName", "2024"));
        QCOMPARE(list->property("contentY").toReal(), top);
        if (left != "scrolled")
            for (QQuickItem *line : itemsNamed(window, "rowName"))
                QVERIFY(madeBefore.contains(line));
        QTRY_VERIFY(itemsNamed(window, "dialogTitle").isEmpty());
        QCOMPARE(panel->changeError(), QString());
        if (left == "rename") {
            // Done on disk, and recorded as it was begun: its History row can
            // undo it and the rules follow the folder, but nothing of it
            // reaches the other project's panel.
            QTRY_VERIFY(bed.exists("Reports 2"));
            QTRY_VERIFY(bed.ruleTargets().contains("Reports 2"));
            QVERIFY(!bed.ruleTargets().contains("Reports"));
            const auto rows = bed.history();
            QCOMPARE(rows.size(), size_t(1));
            QCOMPARE(rows.front().filename(), QString("Reports 2"));
            // The row belongs to the project in which the rename was begun, not to the one shown
            // when it ended.
            QCOMPARE(rows.front().projectId(), std::optional(bed.id));
        }
        // Gives a late signal or a late note time to arrive, so that the checks for "nothing"
        // below mean something. No operationFinished may come, even for the rename, as it belongs
        // to a project no longer shown.
        QTest::qWait(100);
        QCOMPARE(finished.count(), 0);
        // Two rows chose Reports in Proj, and Other has a Reports too, yet nothing may be selected
        // there.
        QCOMPARE(screen->selectedFolderPath(), QString());
        QVERIFY(itemsNamed(window, "rowNote").isEmpty());
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }

    void panelDraws_data()
    {
        QTest::addColumn<int>("folders");
        QTest::newRow("small") << 0;
        QTest::newRow("5000 folders") << 5000;
    }
    void panelDraws()
    {
        QFETCH(int, folders);
        TreeBed bed;
        bed.f.addTemplate(bed.id, R"({"folders":[{"path":"Clients/{client}","note":"One per client"},{"path":"Clients/{client}/Invoices"}]})");
        // Spreads the folders over groups of fifty: 5000 give Bulk 000 to Bulk 099 with Part 00 to
        // Part 49 in each, so number 123 is "Bulk 002/Part 23". Zero padding keeps name order and
        // number order the same.
        for (int i = 0; i < folders; ++i)
            QDir().mkpath(bed.root + QStringLiteral("/Bulk %1/Part %2").arg(i / 50, 3, 10, QChar('0')).arg(i % 50, 2, 10, QChar('0')));
        QQmlEngine engine;
        std::unique_ptr<QObject> root(bed.show(engine));
        QVERIFY(root);
        auto *window = qobject_cast<QQuickWindow *>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto *panel = root->property("panel").value<QObject *>()->property("model").value<FolderTreePanelModel *>();
        QTRY_VERIFY(panel->scanned());
        QTRY_VERIFY(!itemsNamed(window, "templateRow").isEmpty());
        if (folders == 0) // the bulk folders come first and fill the view
            QTRY_VERIFY(!itemsNamed(window, "rowNote").isEmpty());
        panel->rows()->toggle(panel->rows()->rowOf("Work"));
        // bed.screen is the screen handed to this window, so choosing here changes the selection
        // the drawn panel shows.
        QVERIFY(bed.screen.chooseFolder("Work/2024"));
        QTRY_VERIFY(itemsNamed(window, "rowName").size() >= 4);
        saveScreenshot(window, folders ? "folder tree 5000" : "folder tree small");
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

// Supplies main() with the application object that windows and the event loop need. The .moc file
// is included at the end because the class with Q_OBJECT is defined in this source file and not in
// a header.
QTEST_MAIN(FolderTreeTest)
#include "tst_foldertree.moc"
