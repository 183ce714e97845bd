// The Projects screen as the main window builds it: the window's screen host
// loads the screen by its address and hands it the folder tree and the rule
// editor the same way, so the tests here see what a user sees. The editors
// through changes of pane, "Apply to subfolders" from the project root, rule
// counts after saves, a large project with orphaned rules, and the window at
// its narrowest, each drawn offscreen with any QML warning failing.

#include "ProjectsFixture.h"
#include "support/QuickItems.h"

#include "model/ObjectStoreNotifier.h"
#include "store/DataStore.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/main/MainRouter.h"
#include "ui/projects/ProjectRows.h"
#include "ui/projects/ProjectsScreenModel.h"
#include "ui/rules/OrphanedRulesModel.h"
#include "ui/rules/RuleClipboard.h"
#include "ui/rules/RuleEditorModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_MainPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_RulesPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TreePlugin)

using namespace quimo;
using namespace quimo::test;
using namespace quimo::projectsui;
using namespace quimo::rulesui;

namespace {

// The content area of the main window with only the Projects screen's
// services, as the application fills them in.
const char kHost[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Main
    Window {
        id: w
        required property var services
        required property MainRouter router
        property alias host: host
        visible: true; color: "#161618"
        ScreenHost { id: host; anchors.fill: parent; router: w.router; services: ({ projects: w.services }) }
    })";

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

QQuickItem *firstNamed(QQuickWindow *window, const QString &name, bool visibleOnly = true)
{
    const QList<QQuickItem *> found = itemsNamed(window, name, visibleOnly);
    return found.isEmpty() ? nullptr : found.first();
}

// The editor model a rule editor panel below `item` holds (the panel is the
// first ancestor with an "editor").
RuleEditorModel *editorAbove(QQuickItem *item)
{
    for (QQuickItem *up = item; up; up = up->parentItem())
        if (const QVariant editor = up->property("editor"); editor.isValid())
            return editor.value<RuleEditorModel *>();
    return nullptr;
}

// The one project "Studio" under ~/Work with a few folders, and the window's
// content area showing the Projects tab over it.
struct AppBed {
    ProjectsFixture f;
    QUuid id;
    QString root = f.H("Work/Studio");
    RuleClipboard clipboard;
    mainui::MainRouter router;
    QQmlEngine engine;
    std::unique_ptr<QObject> window;
    QQuickWindow *quick = nullptr;
    ProjectsScreenModel *screen = nullptr;

    explicit AppBed(const QStringList &folders = {"Invoices/2026", "Receipts", "Receipts/Old"})
    {
        for (const QString &folder : folders)
            mkdirs(root + '/' + folder);
        id = f.addProjects({"Studio"}).front();
        f.services.ruleClipboard = &clipboard;
        f.services.approvedRoots = [h = f.h] { return QStringList{h + "/Work"}; };
    }

    // Shows the Projects tab at that size; answers once the project's tree
    // is scanned.
    bool show(int width = 1100, int height = 760)
    {
        ProjectsScreenModel::setPendingSelectProjectId(id);
        if (!router.select("projects"))
            return false;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(kHost, QUrl("qrc:/projectsinapp.qml"));
        window.reset(component.createWithInitialProperties(
            {{"services", QVariant::fromValue<QObject *>(&f.services)}, {"router", QVariant::fromValue(&router)}}));
        quick = qobject_cast<QQuickWindow *>(window.get());
        if (!quick) {
            qWarning() << component.errorString();
            return false;
        }
        quick->resize(width, height);
        if (!QTest::qWaitForWindowExposed(quick))
            return false;
        if (!QTest::qWaitFor([&] { return firstNamed(quick, "projectsScreen") != nullptr; }, 10000))
            return false;
        screen = firstNamed(quick, "projectsScreen")->property("screen").value<ProjectsScreenModel *>();
        return screen && QTest::qWaitFor([&] { return screen->treeKnown(id); }, 10000);
    }

    // The editor of the chosen folder, once it has loaded.
    RuleEditorModel *folderEditor()
    {
        RuleEditorModel *editor = nullptr;
        const bool loaded = QTest::qWaitFor([&] {
            auto *pane = firstNamed(quick, "rulePane");
            QQuickItem *panel = pane ? pane->property("item").value<QQuickItem *>() : nullptr;
            editor = panel ? editorAbove(panel) : nullptr;
            return editor && !editor->isLoading();
        }, 10000);
        return loaded ? editor : nullptr;
    }

    // The editor of the project root in the settings, once it has loaded.
    RuleEditorModel *rootEditor()
    {
        RuleEditorModel *editor = nullptr;
        const bool loaded = QTest::qWaitFor([&] {
            auto *slot = firstNamed(quick, "rootRuleEditorSlot");
            QQuickItem *panel = slot ? slot->property("item").value<QQuickItem *>() : nullptr;
            editor = panel ? editorAbove(panel) : nullptr;
            return editor && !editor->isLoading();
        }, 10000);
        return loaded ? editor : nullptr;
    }

    // Rules of the project by folder ("" for the root), each a count.
    QMap<QString, int> rulesByFolder() const
    {
        QMap<QString, int> out;
        for (const ProjectSnapshot &p : f.stored())
            for (const RuleSnapshot &r : p.rules)
                ++out[r.targetFolder];
        return out;
    }

    void addNote(const QString &folder) const
    {
        RuleSnapshot note;
        note.notes = "note of " + folder;
        f.addRules(id, folder, {note});
    }
};

} // namespace

class ProjectsInAppTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init() { g_warnings.clear(); }
    void cleanup() { QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n'))); }

    // Every pane that shows a rule editor gets a working one, however often
    // the user goes between folders and the project's settings (and however
    // often the engine collects its garbage meanwhile).
    void editorsSurvivePaneChanges()
    {
        AppBed bed;
        QVERIFY(bed.show());
        const QStringList steps{"Invoices", "__ROOT__", "Invoices", "Receipts", "__ROOT__", "Receipts/Old", "Invoices/2026"};
        for (const QString &step : steps) {
            QVERIFY(bed.screen->chooseFolder(step));
            bed.engine.collectGarbage();
            if (step == "__ROOT__") {
                RuleEditorModel *editor = bed.rootEditor();
                QVERIFY2(editor, qPrintable("no root editor after " + step));
                QCOMPARE(editor->folder().value("relativePath").toString(), QString());
            } else {
                RuleEditorModel *editor = bed.folderEditor();
                QVERIFY2(editor, qPrintable("no editor for " + step));
                QCOMPARE(editor->relativePath(), step);
                QVERIFY(!firstNamed(bed.quick, "ruleEditorPlaceholder"));
            }
        }
        saveScreenshot(bed.quick, "projects in app editor");
    }

    // "Apply to subfolders" from the project's settings writes the root's
    // rules to every folder below it; without the project's tree it refuses
    // and writes nothing, rather than read "Saved".
    void applyFromTheRoot()
    {
        AppBed bed;
        QVERIFY(bed.show());
        QVERIFY(bed.screen->chooseFolder("__ROOT__"));
        RuleEditorModel *editor = bed.rootEditor();
        QVERIFY(editor);
        QVERIFY(!editor->guarded());
        editor->setFolderNotes("Studio work");
        // The root's editor is not guarded: the screen may still change folders.
        QVERIFY(!bed.screen->hasUnsavedRules());
        editor->requestApply();
        QTRY_COMPARE(bed.screen->ruleActionHost()->pending(), QString("apply"));
        QTRY_VERIFY(firstNamed(bed.quick, "ruleActionConfirm"));
        bed.screen->ruleActionHost()->confirm();
        const QMap<QString, int> expected{{"", 1}, {"Invoices", 1}, {"Invoices/2026", 1}, {"Receipts", 1}, {"Receipts/Old", 1}};
        QTRY_COMPARE(bed.rulesByFolder(), expected);
        QTRY_VERIFY(editor->isSaved() && !editor->busy());
        QCOMPARE(editor->errorMessage(), QString());
    }

    void applyRefusedWithoutTheTree_data()
    {
        QTest::addColumn<bool>("withScreen");
        QTest::newRow("no screen") << false;
        QTest::newRow("a screen showing another project") << true;
    }
    void applyRefusedWithoutTheTree()
    {
        QFETCH(bool, withScreen);
        AppBed bed;
        const QUuid other = bed.f.addProjects({"Other"}).front();
        ProjectsScreenModel screen;
        if (withScreen) {
            screen.setServices(&bed.f.services);
            screen.appear();
            QVERIFY(screen.selectProject(idText(other)));
            QTRY_VERIFY(screen.treeKnown(other));
            QVERIFY(!screen.treeKnown(bed.id));
        }
        RuleEditorModel editor;
        editor.setServices(&bed.f.services);
        editor.setGuarded(false);
        editor.setScreen(withScreen ? &screen : nullptr);
        editor.setProject({{"id", idText(bed.id)}, {"name", "Studio"}});
        editor.setFolder({{"name", "Studio"}, {"relativePath", ""}});
        QTRY_VERIFY(!editor.isLoading());
        editor.setFolderNotes("Studio work");
        QVERIFY(!awaited(editor.applyToSubfolders()));
        QCOMPARE(editor.errorMessage(), RuleEditorModel::kSubfoldersUnknown);
        QVERIFY(!editor.isSaved());
        QVERIFY(bed.rulesByFolder().isEmpty());
    }

    // The project's row and the folder's header count the stored rules
    // after every save, whoever saved them, with the screen already shown.
    void ruleCountsFollowSaves_data()
    {
        QTest::addColumn<bool>("throughEditor");
        QTest::newRow("the folder's editor") << true;
        QTest::newRow("a store save elsewhere") << false;
    }
    void ruleCountsFollowSaves()
    {
        QFETCH(bool, throughEditor);
        AppBed bed;
        QVERIFY(bed.show());
        QVERIFY(bed.screen->chooseFolder("Invoices"));
        QTRY_COMPARE(firstNamed(bed.quick, "rightHeaderRules")->property("text").toString(), QString("0 rules"));
        if (throughEditor) {
            RuleEditorModel *editor = bed.folderEditor();
            QVERIFY(editor);
            editor->setFolderNotes("Client invoices");
            editor->setExtensions({".pdf"});
            QVERIFY(awaited(editor->save()));
        } else {
            bed.addNote("Invoices");
            bed.addNote("Invoices");
        }
        QTRY_COMPARE(firstNamed(bed.quick, "rightHeaderRules")->property("text").toString(), QString("2 rules"));
        ProjectRows *rows = bed.screen->projects();
        QTRY_COMPARE(rows->data(rows->index(0), ProjectRows::RuleCountRole).toInt(), 2);
    }

    // A project of thousands of folders with orphaned rules: the banner
    // lists them, the pickers are made only when opened (then sorted), and
    // the tree keeps room below however many orphans there are.
    void largeProjectWithOrphans_data()
    {
        QTest::addColumn<int>("folders");
        QTest::addColumn<int>("orphans");
        QTest::newRow("3 orphans, 5000 folders") << 5000 << 3;
        QTest::newRow("13 orphans") << 40 << 13;
        QTest::newRow("40 orphans") << 40 << 40;
    }
    void largeProjectWithOrphans()
    {
        QFETCH(int, folders);
        QFETCH(int, orphans);
        QStringList made;
        for (int i = 0; i < folders; ++i)
            made << QStringLiteral("Group %1/Folder %2").arg(i / 100, 2, 10, QChar('0')).arg(i % 100, 2, 10, QChar('0'));
        AppBed bed(made);
        for (int i = 0; i < orphans; ++i)
            bed.addNote(QStringLiteral("Gone %1").arg(i, 2, 10, QChar('0')));
        QVERIFY(bed.show(1100, 700));
        QTRY_COMPARE(itemsNamed(bed.quick, "orphanRow", false).size(), orphans);
        QCOMPARE(firstNamed(bed.quick, "orphanCount")->property("text").toString(), OrphanedRulesModel::countSentence(orphans));
        QVERIFY(itemsNamed(bed.quick, "pickerEntry", false).isEmpty());

        QQuickItem *list = firstNamed(bed.quick, "folderList");
        QQuickItem *panel = firstNamed(bed.quick, "folderTreePanel");
        QQuickItem *header = firstNamed(bed.quick, "rootHeader");
        QQuickItem *add = firstNamed(bed.quick, "addFolder");
        QVERIFY(list && panel && header && add);
        // At least half of what lies between the root's line and "Add Folder".
        QTRY_VERIFY(list->height() >= (panel->height() - header->height() - 1 - add->height()) / 2 - 1);
        QTRY_VERIFY(!itemsNamed(bed.quick, "rowName").isEmpty());
        QQuickItem *firstRow = itemsNamed(bed.quick, "rowName").first();
        QVERIFY(firstRow->mapToItem(list, QPointF(0, 0)).y() < list->height());

        QQuickItem *reassign = firstNamed(bed.quick, "reassignRule", false);
        QVERIFY(reassign);
        QMetaObject::invokeMethod(reassign, "clicked");
        QTRY_VERIFY(itemsNamed(bed.quick, "pickerEntry").size() >= 2);
        // The list makes the entries it shows, not one per folder.
        QVERIFY(itemsNamed(bed.quick, "pickerEntry", false).size() < 100);
        OrphanedRulesModel *model = nullptr;
        for (QQuickItem *up = firstNamed(bed.quick, "orphanCount"); up && !model; up = up->parentItem())
            model = up->property("model").value<OrphanedRulesModel *>();
        QVERIFY(model);
        QCOMPARE(model->pickerPaths(), OrphanedRulesModel::sortedForPicker(bed.screen->scannedPaths()));
        QVERIFY(model->pickerPaths().size() >= std::min(folders, 5000));
        saveScreenshot(bed.quick, QStringLiteral("projects in app %1 orphans").arg(orphans));
    }

    // A large project's tree scrolled with the wheel, partway or to its end,
    // then a small project chosen with the pointer: the small one's lines are
    // drawn in the list's view from its top, whatever the last tree's scroll.
    void smallTreeShowsAfterLargeTreeScrolled_data()
    {
        QTest::addColumn<int>("notches"); // 0: to the end
        QTest::newRow("100 notches") << 100;
        QTest::newRow("to the end") << 0;
    }
    void smallTreeShowsAfterLargeTreeScrolled()
    {
        QFETCH(int, notches);
        QStringList made;
        for (int i = 0; i < 5000; ++i)
            made << QStringLiteral("Folder %1").arg(i, 4, 10, QChar('0'));
        AppBed bed(made);
        QStringList small;
        for (int i = 0; i < 10; ++i) {
            small << QStringLiteral("Small %1").arg(i);
            mkdirs(bed.f.H("Work/Little/" + small.last()));
        }
        const QUuid littleId = bed.f.addProjects({"Little"}).front();
        QVERIFY(bed.show(1100, 700));
        QQuickItem *list = firstNamed(bed.quick, "folderList");
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 5000);
        QTRY_VERIFY(!itemsNamed(bed.quick, "rowName").isEmpty());

        const QPoint over = list->mapToScene(QPointF(list->width() / 2, list->height() / 2)).toPoint();
        // One notch of a mouse wheel, each a frame after the last, as a hand turns it.
        ulong time = 1000;
        const auto wheel = [&] {
            QWheelEvent event(over, bed.quick->mapToGlobal(over), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            event.setTimestamp(time += 16);
            QGuiApplication::sendEvent(bed.quick, &event);
        };
        if (notches > 0) {
            for (int i = 0; i < notches; ++i)
                wheel();
            QTRY_VERIFY(list->property("contentY").toReal() > 1000);
        } else {
            // The scroll bar's handle dragged to the bottom of its track.
            QQuickItem *bar = firstNamed(bed.quick, "treeScrollBar");
            QVERIFY(bar);
            const QPointF top = bar->mapToScene(QPointF(bar->width() / 2, 2));
            const QPointF bottom = bar->mapToScene(QPointF(bar->width() / 2, bar->height() - 1));
            QTest::mousePress(bed.quick, Qt::LeftButton, {}, top.toPoint());
            for (int step = 1; step <= 20; ++step)
                QTest::mouseMove(bed.quick, (top + (bottom - top) * step / 20).toPoint());
            QTest::mouseRelease(bed.quick, Qt::LeftButton, {}, bottom.toPoint());
            QTRY_VERIFY(list->property("atYEnd").toBool());
        }
        QTRY_VERIFY(!list->property("moving").toBool());

        QQuickItem *littleRow = nullptr;
        for (QQuickItem *row : itemsNamed(bed.quick, "projectRow"))
            if (row->property("name").toString() == QLatin1String("Little"))
                littleRow = row;
        QVERIFY(littleRow);
        QTest::mouseClick(bed.quick, Qt::LeftButton, {}, littleRow->mapToScene(QPointF(littleRow->width() / 2, littleRow->height() / 2)).toPoint());
        QTRY_COMPARE(bed.screen->effectiveProjectId(), idText(littleId));
        QTRY_COMPARE(list->property("count").toInt(), 10);

        // Every folder of the small project on a line the list draws inside its view.
        const auto drawn = [&] {
            QStringList names;
            for (QQuickItem *name : itemsNamed(bed.quick, "rowName")) {
                const QPointF at = name->mapToItem(list, QPointF(0, name->height() / 2));
                if (at.y() >= 0 && at.y() <= list->height() && name->opacity() > 0)
                    names << name->property("name").toString();
            }
            names.sort();
            return names;
        };
        QTest::qWaitFor([&] { return drawn() == small; });
        saveScreenshot(bed.quick, QStringLiteral("projects small tree after large %1").arg(notches ? "scrolled" : "at its end"));
        QCOMPARE(drawn(), small);
    }

    // A project whose folder is gone, or lies outside the folders Quimo may
    // work in, says so above its tree with what mends it: another folder
    // chosen in the chooser (which approves it) becomes the project's, or
    // "Allow" approves the folder it has. Either way the notice goes and the
    // folder's subfolders show.
    void rootThatCannotReceiveFilesIsMended_data()
    {
        QTest::addColumn<QString>("root");    // the project's folder below the home
        QTest::addColumn<bool>("exists");
        QTest::addColumn<QString>("button");  // what the person presses
        QTest::addColumn<QSize>("size");
        const QSize roomy(1100, 700), smallest(700 - 52 - 1, 520 - 28);
        QTest::newRow("folder gone, another chosen") << "Work/Gone" << false << "chooseRootButton" << roomy;
        QTest::newRow("folder gone, smallest window") << "Work/Gone" << false << "chooseRootButton" << smallest;
        QTest::newRow("folder not approved, allowed") << "Elsewhere/Studio" << true << "allowRootButton" << roomy;
        QTest::newRow("folder not approved, smallest window") << "Elsewhere/Studio" << true << "allowRootButton" << smallest;
        QTest::newRow("folder not approved, another chosen") << "Elsewhere/Studio" << true << "chooseRootButton" << roomy;
    }
    void rootThatCannotReceiveFilesIsMended()
    {
        QFETCH(QString, root);
        QFETCH(bool, exists);
        QFETCH(QString, button);
        QFETCH(QSize, size);
        AppBed bed{QStringList()};
        QStringList approved{bed.f.H("Work")};
        bed.f.services.approvedRoots = [&approved] { return approved; };
        QStringList approvals;
        // As the settings approve a folder: its anchor recorded, and listed.
        bed.f.services.approve = [&](const QString &folder) -> std::expected<QString, QString> {
            approvals << folder;
            approved << folder;
            approve(approved);
            return folder;
        };
        const QString chosen = bed.f.H("Work/Chosen");
        mkdirs(chosen + "/Inside");
        bed.f.services.chooseFolder = [chosen]() -> QCoro::Task<std::optional<QString>> { co_return chosen; };
        const QString folder = bed.f.H(root);
        if (exists)
            mkdirs(folder + "/Inside");
        {
            DataStore store(bed.f.container);
            QVERIFY(QCoro::waitFor(store.reassignProjectFolder(bed.id, folder)));
        }
        QVERIFY(bed.show(size.width(), size.height()));
        QTRY_VERIFY(firstNamed(bed.quick, "rootProblem"));
        // The notice reads in lines of words across the tree's column, its
        // buttons whole inside the window, and the tree keeps its room.
        const auto faults = [&] { return truncatedTexts(bed.quick) + overlappingTexts(bed.quick); };
        QTRY_VERIFY2(faults().isEmpty(), qPrintable(faults().join(" | ")));
        QQuickItem *notice = firstNamed(bed.quick, "rootProblemText");
        QVERIFY2(notice->property("lineCount").toInt() <= 3, qPrintable(QString::number(notice->property("lineCount").toInt())));
        for (const char *name : {"chooseRootButton", "allowRootButton"})
            if (QQuickItem *b = firstNamed(bed.quick, name)) {
                const QRectF at = b->mapRectToScene(QRectF(0, 0, b->width(), b->height()));
                QQuickItem *column = firstNamed(bed.quick, "folderList");
                const QRectF tree = column->mapRectToScene(QRectF(0, 0, column->width(), bed.quick->height()));
                QVERIFY2(at.left() >= tree.left() && at.right() <= tree.right() && at.bottom() <= bed.quick->height(), name);
                QVERIFY2(!at.intersects(notice->mapRectToScene(QRectF(0, 0, notice->width(), notice->height()))), name);
            }
        QVERIFY(firstNamed(bed.quick, "folderList")->height() >= size.height() / 3);
        const QString said = firstNamed(bed.quick, "rootProblemText")->property("text").toString();
        QCOMPARE(said, exists ? QStringLiteral("Quimo may not work in this project’s folder, so files can’t be sorted into it.")
                              : QStringLiteral("This project’s folder isn’t there, so files can’t be sorted into it."));
        QCOMPARE(firstNamed(bed.quick, "allowRootButton") != nullptr, exists);
        saveScreenshot(bed.quick, QStringLiteral("projects root %1").arg(QTest::currentDataTag()));

        QQuickItem *pressed = firstNamed(bed.quick, button);
        QVERIFY(pressed);
        QTest::mouseClick(bed.quick, Qt::LeftButton, {}, pressed->mapToScene(QPointF(pressed->width() / 2, pressed->height() / 2)).toPoint());
        QTRY_VERIFY(!firstNamed(bed.quick, "rootProblem"));
        const bool allowed = button == QLatin1String("allowRootButton");
        QCOMPARE(approvals, QStringList{allowed ? folder : chosen});
        QTRY_COMPARE(bed.f.stored().front().rootPath, allowed ? folder : QStringLiteral("~/Work/Chosen"));
        QTRY_VERIFY(!itemsNamed(bed.quick, "rowName").isEmpty());
        QCOMPARE(itemsNamed(bed.quick, "rowName").first()->property("name").toString(), QStringLiteral("Inside"));
    }

    // At the window's narrowest (700 wide, the sidebar folded) the tree's
    // folder names and its template rows still show whole while no folder
    // is chosen, and the side columns keep their width where there is room.
    void narrowWindowShowsFolderNames_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::newRow("narrowest") << 700 - 52 - 1 << 520 - 28;
        QTest::newRow("wide") << 1100 << 700;
    }
    void narrowWindowShowsFolderNames()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        AppBed bed;
        bed.f.addTemplate(bed.id, R"({"folders":[{"path":"Clients/{client}","note":"Files of Clients"},{"path":"Clients/{client}/Invoices"}]})");
        QVERIFY(bed.show(width, height));
        QTRY_VERIFY(itemsNamed(bed.quick, "rowName").size() >= 2);
        QTRY_VERIFY(!itemsNamed(bed.quick, "templateName").isEmpty());
        const auto faults = [&] { return truncatedTexts(bed.quick) + overlappingTexts(bed.quick); };
        QTRY_VERIFY2(faults().isEmpty(), qPrintable(faults().join(" | ")));
        for (QQuickItem *name : itemsNamed(bed.quick, "rowName"))
            QVERIFY2(name->width() >= 60, qPrintable(QString::number(name->width())));
        QQuickItem *pane = firstNamed(bed.quick, "folderTreePane");
        QVERIFY(pane->width() >= 200);
        if (width >= 1100)
            QCOMPARE(pane->width(), width - 220.0 - 280.0 - 1.0);
        saveScreenshot(bed.quick, QStringLiteral("projects in app %1 wide").arg(width));
    }
};

QTEST_MAIN(ProjectsInAppTest)
#include "tst_projectsinapp.moc"
