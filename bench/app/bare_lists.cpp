// The yardstick of the History and Stash benchmark: a QApplication showing
// one Qt Quick window with plain ListViews of the same rows as the seeded
// home (HISTORY_ROWS history names, STASH_ROWS stash names, a project for
// each), a search field filtering by a fixed string, an All / Projects pair
// of tabs, and buttons and keys that switch between History, Stash and Home. Each
// list logs when its rows reach the screen, as the application does.
#include "ui/design/ScreenLog.h"

#include "FirstFrameLog.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>

// Fills the models in C++, hands them to the QML by name and leaves the rest to the event loop.
// The history rows pass through two chained proxies: the first filters by name, the second sorts
// what is left by project. In the window, `page` and `projects` choose the list and its model; a
// hidden list has a null model, so its delegates are made anew at each visit. A press or key that
// leads to a list changes that state first and then calls shown(), which reads it to log the row
// count.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("QuimoBare"));
    qmlRegisterType<quimo::ScreenLog>("Bare", 1, 0, "ScreenLog");

    constexpr int kNameRole = Qt::UserRole + 1;
    constexpr int kProjectRole = Qt::UserRole + 2;
    QStandardItemModel history;
    // Replaces the model's default role names, so delegates reach the data as `name` and
    // `project`; a delegate's required property must carry one of these names to be filled.
    history.setItemRoleNames({{kNameRole, "name"}, {kProjectRole, "project"}});
    const int historyRows = rowsFromEnvironment("HISTORY_ROWS", 50'000);
    for (int i = 0; i < historyRows; ++i) {
        auto *item = new QStandardItem;
        // The plain number makes a search for 12345 leave one row of 50,000, file-12345.pdf, since
        // no other number below 50,000 contains those five digits.
        item->setData(QStringLiteral("file-%1.pdf").arg(i), kNameRole);
        // Rows cycle through 200 projects: row 7 gets Project 007 and so does row 207, so 50,000
        // rows give 250 to each. Padding to three digits makes text order the same as number
        // order.
        item->setData(QStringLiteral("Project %1").arg(i % 200, 3, 10, QLatin1Char('0')), kProjectRole);
        history.appendRow(item);
    }
    QSortFilterProxyModel searched;
    searched.setSourceModel(&history);
    // The filter reads the display role unless told otherwise, and these items hold no data there,
    // so typed text would match no row.
    searched.setFilterRole(kNameRole);
    searched.setFilterCaseSensitivity(Qt::CaseInsensitive);
    QSortFilterProxyModel byProject;
    // Sits on the filtered proxy, not on `history`, so one search text governs both tabs and they
    // report the same row count.
    byProject.setSourceModel(&searched);
    byProject.setSortRole(kProjectRole);
    // A proxy keeps its source's order until sort() is called. The list starts a section wherever
    // the project differs from the row before, so unsorted rows would get a heading each instead
    // of one per project.
    byProject.sort(0);
    QStandardItemModel stash;
    stash.setItemRoleNames({{kNameRole, "name"}});
    for (int i = 0; i < rowsFromEnvironment("STASH_ROWS", 2'000); ++i) {
        auto *item = new QStandardItem;
        item->setData(QStringLiteral("stashed-%1.txt").arg(i), kNameRole);
        stash.appendRow(item);
    }

    // Declared after the models so that it is destroyed before them: the context properties below
    // only point at these stack objects.
    QQmlApplicationEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("historyRows"), &searched);
    engine.rootContext()->setContextProperty(QStringLiteral("projectRows"), &byProject);
    engine.rootContext()->setContextProperty(QStringLiteral("stashRows"), &stash);
    engine.rootContext()->setContextProperty(QStringLiteral("searcher"), &searched);
    engine.loadData(R"(
        import QtQuick
        import QtQuick.Controls
        import Bare
        ApplicationWindow {
            id: w
            width: 1100; height: 700; visible: true; color: "#161618"
            property string page: "home"
            property bool projects: false
            ScreenLog { id: historyLog; component: "History" }
            ScreenLog { id: stashLog; component: "Stash" }
            function shown() {
                if (page === "history")
                    historyLog.onNextFrame((projects ? projectRows : historyRows).rowCount() + " rows")
                else if (page === "stash")
                    stashLog.onNextFrame(stashRows.rowCount() + " items")
            }
            // Pressed through the accessibility bus as the application's own
            // sidebar and tabs are.
            component Pressable: Rectangle {
                id: pressable
                property string title
                property int role: Accessible.Button
                signal pressed()
                width: 90; height: 30; color: "#333"
                Accessible.role: role
                Accessible.name: title
                Accessible.onPressAction: pressed()
                Text { anchors.centerIn: parent; text: pressable.title; color: "white" }
                TapHandler { onTapped: pressable.pressed() }
            }
            // The application's keys for its sidebar's tabs.
            Shortcut { sequence: "Ctrl+2"; onActivated: w.page = "home" }
            Shortcut { sequence: "Ctrl+3"; onActivated: { w.page = "history"; w.shown() } }
            Shortcut { sequence: "Ctrl+5"; onActivated: { w.page = "stash"; w.shown() } }
            Row {
                id: bar
                spacing: 4
                Pressable { title: "Home"; onPressed: w.page = "home" }
                Pressable { title: "History"; onPressed: { w.page = "history"; w.shown() } }
                Pressable { title: "Stash"; onPressed: { w.page = "stash"; w.shown() } }
                Pressable { title: "All"; role: Accessible.PageTab; onPressed: { w.projects = false; w.shown() } }
                Pressable { title: "Projects"; role: Accessible.PageTab; onPressed: { w.projects = true; w.shown() } }
                TextField {
                    width: 200
                    Accessible.name: "Search files"
                    onTextEdited: { searcher.setFilterFixedString(text); w.shown() }
                }
            }
            ListView {
                id: historyList
                visible: w.page === "history"
                anchors.top: bar.bottom; anchors.bottom: parent.bottom; width: parent.width
                clip: true
                model: visible ? (w.projects ? projectRows : historyRows) : null
                section.property: w.projects ? "project" : ""
                section.delegate: Text { required property string section; text: section; color: "#888" }
                delegate: Text { required property string name; text: name; color: "white"; height: 40 }
            }
            ListView {
                id: stashList
                visible: w.page === "stash"
                anchors.top: bar.bottom; anchors.bottom: parent.bottom; width: parent.width
                clip: true
                model: visible ? stashRows : null
                delegate: Text { required property string name; text: name; color: "white"; height: 44 }
            }
        }
    )");
    // loadData() returns nothing, so a failed load shows only as an empty root list, on which
    // first() below must not be called.
    if (engine.rootObjects().isEmpty())
        return 1;
    auto *window = qobject_cast<QQuickWindow *>(engine.rootObjects().first());
    logFirstFrame(window);
    return app.exec();
}
