// A project saved by the Project Builder in the folder tree panel the
// Projects screen loads: the tree lists the template's folders as template
// rows (names shown through the name display, no rule said to have lost its
// folder); the save made the static folders, and the template's folders are
// made by an instance, which takes the rules the design gave them and leaves
// out a folder whose name can be no folder.

#include "BuilderPlans.h"
#include "ProjectsFixture.h"
#include "support/QuickItems.h"

#include "files/ApprovedRoots.h"
#include "model/FetchDescriptor.h"
#include "model/Template.h"
#include "service/ProjectBuilderDraft.h"
#include "ui/builder/ProjectBuilderSave.h"
#include "ui/design/NameDisplay.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/projects/ProjectsScreenModel.h"
#include "ui/tree/FolderTreePanelModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quimo_DesignPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_ProjectsPlugin)
Q_IMPORT_QML_PLUGIN(Quimo_TreePlugin)
Q_IMPORT_QML_PLUGIN(Quimo_RulesPlugin)

using namespace quimo;
using namespace quimo::test;

namespace {

// The folder tree panel the Projects screen loads, over one project.
const char kPanelHarness[] = R"(
    import QtQuick
    import QtQuick.Window
    import Quimo.Projects
    import Quimo.Tree
    Window {
        id: w
        required property ProjectsScreenModel screen
        required property var project
        width: 520; height: 640; visible: true; color: "#161618"
        FolderTreePanel { anchors.fill: parent; screen: w.screen; project: w.project }
    })";

const QString kHostile = QStringLiteral("Report \u202Efdp.exe");

QStringList texts(QQuickWindow *window, const QString &name)
{
    QStringList out;
    for (QQuickItem *item : itemsNamed(window, name))
        out << item->property("text").toString();
    return out;
}

} // namespace

class TestBuilderTree : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(recordWarnings); }
    void init() { g_warnings.clear(); }

    void savedProjectShowsItsTemplate_data()
    {
        QTest::addColumn<QString>("root");    // as the service chose it
        QTest::addColumn<QString>("above");   // the folder above the token
        QTest::addColumn<QString>("made");    // where the instance lands, below the home folder; empty: refused
        QTest::addColumn<QString>("error");   // the refusal's start
        QTest::addColumn<bool>("rootMade");   // the save made the project's folder, as it does where it may
        QTest::newRow("approved folder") << "~/Work/Studio" << "Clients" << "Work/Studio/Clients/Acme" << "" << true;
        // Stored without its folder (the person never allowed it): the
        // tree makes no project folder of its own and says what is wrong.
        QTest::newRow("default folder, not made") << "" << "Clients" << ""
                                                  << QStringLiteral("This project\u2019s folder isn\u2019t there.") << false;
    }
    void savedProjectShowsItsTemplate()
    {
        QFETCH(QString, root);
        QFETCH(QString, above);
        QFETCH(QString, made);
        QFETCH(QString, error);
        QFETCH(bool, rootMade);
        ProjectsFixture f;
        ProjectBuilderDraft draft;
        draft.takeDraft(JSONValue::from(
            studioDraft(root, {above, above + "/{client}", above + "/{client}/Invoices", above + "/{client}/" + kHostile, "Archive"})));
        const auto plan = builderui::ProjectBuilderSave::plan(draft, f.h);
        QVERIFY(plan);
        // As the save does it: the root and the static folders made, the
        // rules stored with the project.
        if (rootMade) {
            QVERIFY(builderui::ProjectBuilderSave::makeRoot(plan->rootPath, ApprovedRoots::expandedPaths(), false));
            QVERIFY(builderui::ProjectBuilderSave::makeFolders(plan->rootPath, plan->folders));
        }
        QVERIFY(QCoro::waitFor(builderui::ProjectBuilderSave::run(*plan, f.container)));
        auto context = ModelContext::create(*f.container);
        const auto projects = (*context)->fetch<Project>();
        QCOMPARE(projects->size(), 1u);
        projectsui::ProjectsScreenModel screen;
        screen.setServices(&f.services);
        screen.appear();
        screen.selectProject(projects->front().id().toString(QUuid::WithoutBraces));
        QTRY_VERIFY(!screen.selectedProject().isEmpty());

        QQmlEngine engine;
        installDesignSystem(engine);
        QQmlComponent component(&engine);
        component.setData(kPanelHarness, QUrl("qrc:/panel.qml"));
        std::unique_ptr<QObject> window(component.createWithInitialProperties(
            {{"screen", QVariant::fromValue(&screen)}, {"project", screen.selectedProject()}}));
        QVERIFY2(window, qPrintable(component.errorString()));
        auto *quick = qobject_cast<QQuickWindow *>(window.get());
        QVERIFY(QTest::qWaitForWindowExposed(quick));
        // The token folder, then its folders in order, each name as the
        // name display shows it.
        QTRY_COMPARE(texts(quick, "templateName"), (QStringList{NameDisplay::text(above + "/{client}"), NameDisplay::text("Invoices"),
                                                                NameDisplay::text(kHostile)}));
        // No rule, a static folder's or a template folder's, is said to have lost its folder.
        if (rootMade)
            QVERIFY(itemsNamed(quick, "missingFolder").isEmpty());
        saveScreenshot(quick, QStringLiteral("builder project in the tree, %1").arg(QTest::currentDataTag()));

        auto *panel = itemsNamed(quick, "folderTreePanel").value(0);
        QVERIFY(panel);
        auto *tree = panel->property("model").value<treeui::FolderTreePanelModel *>();
        QVERIFY(tree);
        const QStringList before = foldersBelow(f.h);
        QSignalSpy finished(tree, &treeui::FolderTreePanelModel::operationFinished);
        tree->spawnInstance(above + "/{client}", QStringLiteral("Acme"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 10000);
        QCOMPARE(finished.front().at(1).toBool(), !made.isEmpty());
        if (made.isEmpty()) {
            QVERIFY2(tree->spawnError().startsWith(error), qPrintable(tree->spawnError()));
            QCOMPARE(foldersBelow(f.h), before);
        } else {
            QVERIFY(QFileInfo(f.H(made + "/Invoices")).isDir());
            QVERIFY(!QFileInfo::exists(f.H(made + '/' + kHostile)));
            QVERIFY(tree->spawnError().contains(NameDisplay::text(kHostile)));
            // The save made the static folders; the instance took the rules
            // the design gave its template folders.
            QVERIFY(QFileInfo(f.H("Work/Studio/Archive")).isDir());
            QStringList extensionTargets;
            for (const ProjectSnapshot &project : f.stored())
                for (const RuleSnapshot &rule : project.rules)
                    if (rule.type == RuleType::extension)
                        extensionTargets << rule.targetFolder;
            QVERIFY2(extensionTargets.contains(above + "/Acme/Invoices"), qPrintable(extensionTargets.join(", ")));
        }
        QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join('\n')));
    }
};

QTEST_MAIN(TestBuilderTree)
#include "tst_buildertree.moc"
