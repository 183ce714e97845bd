#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <expected>

namespace quimo::treeui {

// One template folder row of the tree: a folder the project's templates
// describe that is not made on disk until the user makes an instance of it.
struct TemplateTreeRow {
    QString id;   // the template path the row stands for (the token prefix for a token row)
    QString name; // shown on the row
    int depth = 0;
    QString note;
    bool isToken = false;
    bool operator==(const TemplateTreeRow &) const = default;
};

namespace TemplateRows {

// The rows of every template's structure text, in fetch order. A text that
// is not an object with a "folders" array of objects is skipped whole; an
// entry without a text "path" is skipped, and so is a path that is absolute
// or has an empty, "." or ".." component.
QList<TemplateTreeRow> build(const QStringList &structureJsons);

// What making an instance of a token row creates: the relative folder
// paths, in order, each paired with the template path it comes from.
struct SpawnPlan {
    QString name;             // the instance name as cleaned
    QString instancePath;     // the token folder's instance
    QStringList templatePaths; // the rows' ids below (and including) the token row
    QStringList folders;       // their instance paths, same order
    QStringList refused;       // a sentence for each template folder left out, and why
};

// The instance's name cleaned (spaces and tabs trimmed, "/" made "-") and
// checked, the paths mapped. A template folder whose name may not become a
// folder is left out (with what is below it) and said in `refused`; one above
// the token refuses the whole instance. An error is the sentence for the user; an
// empty error means "nothing to do" (no token at the end of the target).
std::expected<SpawnPlan, QString> plan(const QList<TemplateTreeRow> &rows, const QString &targetId, const QString &spawnName);

inline const QString kPlainNameMessage = QStringLiteral("Give the instance a plain name — no { } tokens.");

} // namespace TemplateRows
} // namespace quimo::treeui
