#pragma once

// Steps of the Projects screen a person takes through the accessibility bus,
// shared by the tests of the real program: a path chosen through the
// application's chooser, and what the store then holds, read from its file.

#include "AccessibilityBus.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <sqlite3.h>

namespace quimo::test {

// The chooser titled `title`: `path` entered into its name field, then its
// `accept` button pressed.
inline bool chooseInDialog(AccessibleTree &tree, const Node &app, const QString &title, const QString &path, const QString &accept)
{
    const auto dialog = tree.waitToFind(app, QStringLiteral("dialog"), title);
    if (!dialog) {
        qWarning() << "no chooser titled" << title;
        return false;
    }
    const auto field = tree.waitToFind(*dialog, QStringLiteral("text"), QString());
    if (!field || !tree.setText(*field, path)) {
        qWarning() << "the chooser has no field to enter a path into";
        return false;
    }
    if (!QTest::qWaitFor([&] { return tree.text(*field) == path; }, 10000)) {
        qWarning() << "the chooser's field holds" << tree.text(*field);
        return false;
    }
    return tree.pressWhenReady(*dialog, QStringLiteral("push button"), accept);
}

// `text` typed into the field on screen whose name (its placeholder) starts
// with `field`; true once the field holds it.
inline bool typeInto(AccessibleTree &tree, const Node &app, const QString &field, const QString &text)
{
    const auto found = tree.waitToFind(app, QStringLiteral("text"), field);
    if (!found || !tree.focus(*found) || !tree.type(text)) {
        qWarning() << "no field" << field << "to type into";
        return false;
    }
    return QTest::qWaitFor([&] { return tree.text(*found).endsWith(text); }, 10000);
}

// A project named `name` made through the Projects screen's new-project
// sheet, its place chosen through Browse as `folder`, with the screen shown
// and no project there yet; true once Create was pressed.
inline bool createFirstProject(AccessibleTree &tree, const Node &app, const QString &name, const QString &folder)
{
    const QString button = QStringLiteral("push button");
    if (!tree.pressWhenReady(app, button, QStringLiteral("Create Project")) || !typeInto(tree, app, QStringLiteral("Project name"), name)
        || !tree.pressWhenReady(app, button, QStringLiteral("Browse"))
        || !chooseInDialog(tree, app, QStringLiteral("Pick the folder where Quimo will create this project"), folder, QStringLiteral("Pick")))
        return false;
    const auto location = tree.waitToFind(app, QStringLiteral("text"), QStringLiteral("Pick a destination folder"));
    if (!location || !QTest::qWaitFor([&] { return tree.text(*location).endsWith(QFileInfo(folder).fileName()); }, 10000)) {
        qWarning() << "the sheet's location never became" << folder;
        return false;
    }
    const auto create = waitFor([&]() -> std::optional<Node> {
        auto found = tree.find(app, button, QStringLiteral("Create"), true, true);
        return found && tree.enabled(*found) ? found : std::nullopt;
    });
    return create && tree.press(*create);
}

// The rows a query over the store's file answers, each its columns as text.
inline QList<QStringList> storeRows(const char *sql)
{
    QList<QStringList> rows;
    const QByteArray store = QFile::encodeName(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Quimo/quimo.store"));
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(store.constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 2000);
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                QStringList row;
                for (int i = 0; i < sqlite3_column_count(statement); ++i)
                    row << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, i)));
                rows << row;
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return rows;
}

// The stored rules' notes for that folder.
inline QStringList notesOf(const QString &folder)
{
    QStringList out;
    for (const QStringList &row : storeRows("SELECT targetFolder, notes FROM FileRule"))
        if (row.value(0) == folder)
            out << row.value(1);
    out.sort();
    return out;
}

} // namespace quimo::test
