// The yardstick of the Projects benchmark: a QApplication showing one Qt
// Quick window with a "Projects" button that shows a plain ListView of
// PROJECT_ROWS project names (named as the seeded home names them), and a
// second ListView of TREE_ROWS folder names once the row of BIG_PROJECT is
// pressed. Each list logs when its rows reach the screen, as the
// application does ("Projects: on screen: N projects", "FolderTree: on
// screen: N rows").
#include "ui/design/ScreenLog.h"

#include "FirstFrameLog.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QStandardItemModel>

// Prepares a sorted project list and a folder list, exposes both to the QML together with the big
// project's name, then runs the event loop. In the window, the button sets `projects`, which gives
// the first list its model; pressing a row stores its name in `chosen`, and the second list has a
// model only while that equals `bigProject`. Choosing another project therefore drops the folder
// rows, and choosing the big one again builds them anew.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("QuimoBare"));
    // Must precede loadData(), which resolves `import Bare`.
    qmlRegisterType<quimo::ScreenLog>("Bare", 1, 0, "ScreenLog");

    constexpr int kNameRole = Qt::UserRole + 1;
    // Must not be empty: `chosen` starts as an empty string, so an empty name would show the
    // folder list before any press.
    const QString big = qEnvironmentVariable("BIG_PROJECT", QStringLiteral("Project 000 Big"));
    QStringList names;
    // One row is kept back for the big project: 201 gives Project 000 to Project 199 plus that
    // one. With 0 or 1 the loop adds nothing and the big project stands alone.
    for (int i = 0; i < rowsFromEnvironment("PROJECT_ROWS", 201) - 1; ++i)
        names << QStringLiteral("Project %1").arg(i, 3, 10, QLatin1Char('0'));
    names << big;
    // Puts the default Project 000 Big second, between Project 000 and Project 001. A ListView
    // creates delegates only around its viewport, so left at the end, after 200 rows of 30 pixels
    // in a 700-pixel window, it would have no row to press until scrolled to.
    names.sort();
    QStandardItemModel projects;
    projects.setItemRoleNames({{kNameRole, "name"}});
    for (const QString &name : names) {
        auto *item = new QStandardItem;
        item->setData(name, kNameRole);
        // The model takes ownership of the item, so nothing here deletes it.
        projects.appendRow(item);
    }
    QStandardItemModel folders;
    folders.setItemRoleNames({{kNameRole, "name"}});
    for (int i = 0; i < rowsFromEnvironment("TREE_ROWS", 5'000); ++i) {
        auto *item = new QStandardItem;
        item->setData(QStringLiteral("Folder %1").arg(i, 4, 10, QLatin1Char('0')), kNameRole);
        folders.appendRow(item);
    }

    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("projectRows"), &projects);
    engine.rootContext()->setContextProperty(QStringLiteral("folderRows"), &folders);
    // Compared in the QML with the plain `name`, not with the row's title, whose added isolation
    // characters would make the two differ.
    engine.rootContext()->setContextProperty(QStringLiteral("bigProject"), big);
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        import Bare
        ApplicationWindow {
            id: w
            width: 1100; height: 700; visible: true; color: "#161618"
            property bool projects: false
            property string chosen
            ScreenLog { id: projectsLog; component: "Projects" }
            ScreenLog { id: treeLog; component: "FolderTree" }
            // Pressed through the accessibility bus as the application's own
            // sidebar and rows are.
            component Pressable: Rectangle {
                id: pressable
                property string title
                signal pressed()
                width: 200; height: 30; color: "#333"
                Accessible.role: Accessible.Button
                Accessible.name: title
                Accessible.onPressAction: pressed()
                Text { anchors.centerIn: parent; text: pressable.title; color: "white" }
                TapHandler { onTapped: pressable.pressed() }
            }
            Pressable {
                id: bar
                title: "Projects"
                onPressed: { w.projects = true; projectsLog.onNextFrame(projectRows.rowCount() + " projects") }
            }
            ListView {
                visible: w.projects
                anchors.top: bar.bottom; anchors.bottom: parent.bottom; width: 220
                clip: true
                model: visible ? projectRows : null
                delegate: Pressable {
                    required property string name
                    // Isolated, as the application shows an outside name.
                    title: "\u2068" + name + "\u2069"
                    onPressed: {
                        w.chosen = name
                        if (name === bigProject)
                            treeLog.onNextFrame(folderRows.rowCount() + " rows")
                    }
                }
            }
            ListView {
                visible: w.chosen === bigProject
                x: 230; anchors.top: bar.bottom; anchors.bottom: parent.bottom; width: 500
                clip: true
                model: visible ? folderRows : null
                delegate: Text { required property string name; text: name; color: "white"; height: 30 }
            }
        }
    )");
    // Empty when the QML failed to load, and first() needs an element.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    logFirstFrame(window);
    return app.exec();
}
