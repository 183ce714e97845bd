#pragma once

#include "service/JSONValue.h"

#include <QList>
#include <span>
#include <QString>
#include <QStringList>

namespace quimo::builderui {

// What a folder of a designed plan is, read from the placeholder segments of
// its path: a segment such as "{client}" marks a folder made anew for each
// use of the template named "client"; a placeholder below another marks a
// sub-template; folders outside every placeholder are always present.
struct ProjectBuilderTemplateRole {
    enum class Kind { templateRoot, templateMember, subTemplateRoot, subTemplateMember, staticFolder };
    Kind kind = Kind::staticFolder;
    QString name; // empty for staticFolder

    bool isRoot() const { return kind == Kind::templateRoot || kind == Kind::subTemplateRoot; }
    bool isSubTemplate() const { return kind == Kind::subTemplateRoot || kind == Kind::subTemplateMember; }
    // The chip's text: "TEMPLATE: client", "client", "SUB-TEMPLATE: project",
    // "project"; empty for a static folder (no chip at all).
    QString pillText() const;
    // The role's raw name ("templateRoot", ..., "staticFolder") for the views.
    QString kindName() const;
    bool operator==(const ProjectBuilderTemplateRole &) const = default;
};

namespace ProjectBuilderTemplateClassifier {

// The non-empty "/"-separated pieces of a path; nothing else is trimmed.
QStringList segments(const QString &path);
// The name inside a whole-segment placeholder ("{x}" gives "x"), or an empty
// text when the segment is none (fewer than three characters, or not opened
// by "{" and closed by "}").
QString tokenName(const QString &segment);
ProjectBuilderTemplateRole classify(const QString &folderPath);
// Names of the first placeholder of each folder's "path", each once, sorted
// by plain text order.
QStringList templateNames(std::span<const JSONValue> folders);
// Names of every later placeholder of each folder's "path", each once, sorted.
QStringList subTemplateNames(std::span<const JSONValue> folders);
// The last segment as written, braces kept; the path itself when it has none.
QString displayLeaf(const QString &path);
// Plain text order: Unicode scalar values of the composed text, no case
// folding, no locale.
bool plainLess(const QString &a, const QString &b);

} // namespace ProjectBuilderTemplateClassifier

// One line of the drawn folder tree.
struct ProjectBuilderTreeRow {
    QString path;
    int depth = 0;
    QList<bool> verticalAtDepth; // per column 0 .. depth-1: a line continues there
    bool isLastSibling = false;
    bool operator==(const ProjectBuilderTreeRow &) const = default;
};

namespace ProjectBuilderTreeLayout {

// The order the tree draws `paths` in, as indexes into it: level by level
// in plain text order, so that every folder comes right below its parent
// and that parent's earlier children, wherever the list put it (a folder a
// revision added at the end among them). Sorting whole paths as text would
// put "a b" between "a" and "a/c", and draw "a/c" under "a b".
QList<qsizetype> drawingOrder(const QStringList &paths);
// One row per path, in drawing order; ancestors missing from the list get
// no row of their own and show a continuing line. A path is the same folder
// however its slashes are written ("Clients/" is "Clients").
QList<ProjectBuilderTreeRow> build(const QStringList &paths);
// The box-drawing prefix: four characters per column plus one connector;
// empty at depth 0.
QString prefix(const ProjectBuilderTreeRow &row);

} // namespace ProjectBuilderTreeLayout
} // namespace quimo::builderui
