/*
 * Turns a plan's folder array into the flat list of rows a view draws as a tree. reset() has
 * rowsOf() build the whole list anew, and data() then serves those stored rows by role without
 * going back to the JSON. The source given at construction decides which key holds a folder's path
 * and whether descriptions and rule chips are filled in.
 */
#include "ProjectBuilderPlanRows.h"

#include "ProjectBuilderDocuments.h"
#include "ProjectBuilderTemplateClassification.h"

#include <QHash>

namespace quimo::builderui {

ProjectBuilderPlanRows::ProjectBuilderPlanRows(Source source, QObject *parent) : QAbstractListModel(parent), m_source(source) {}

QList<ProjectBuilderPlanRows::Row> ProjectBuilderPlanRows::rowsOf(Source source, std::span<const JSONValue> folders)
{
    const QString pathKey = source == Source::lockedPlan ? QStringLiteral("folder_path") : QStringLiteral("path");
    // Folders without a path are left out of `paths`, so positions in it can differ from positions
    // in `folders`; `atFolder` leads back.
    QStringList paths;
    QList<qsizetype> atFolder; // the folder each path is of
    paths.reserve(folders.size());
    for (size_t i = 0; i < folders.size(); ++i)
        if (const QString *path = folders[i].stringAt(pathKey)) {
            paths << *path;
            atFolder << qsizetype(i);
        }
    // The folders in the tree's drawing order, each with its own row's
    // prefix; the folders with no path follow, as listed.
    const QList<qsizetype> order = ProjectBuilderTreeLayout::drawingOrder(paths);
    const QList<ProjectBuilderTreeRow> treeRows = ProjectBuilderTreeLayout::build(paths);
    QList<qsizetype> drawn;
    drawn.reserve(qsizetype(folders.size()));
    // With folders A, one without a path, and B, `atFolder` is [0, 2]. A drawing order of [1, 0]
    // then gives [2, 0], and the loop below appends 1.
    for (const qsizetype i : order)
        drawn << atFolder[i];
    for (size_t i = 0; i < folders.size(); ++i)
        if (!folders[i].stringAt(pathKey))
            drawn << qsizetype(i);

    QList<Row> out;
    out.reserve(folders.size());
    for (qsizetype k = 0; k < drawn.size(); ++k) {
        const JSONValue &folder = folders[size_t(drawn[k])];
        Row row;
        // Rows are reordered, so the folder's position in the document is kept with the row for
        // looking the folder up again.
        row.folderIndex = int(drawn[k]);
        const QString *path = folder.stringAt(pathKey);
        row.hasPath = path != nullptr;
        const QString named = path ? *path : QStringLiteral("(unknown)");
        row.name = ProjectBuilderTemplateClassifier::displayLeaf(named);
        const ProjectBuilderTemplateRole role = ProjectBuilderTemplateClassifier::classify(named);
        row.kind = role.kindName();
        row.pill = role.pillText();
        row.isRoot = role.isRoot();
        row.isSubTemplate = role.isSubTemplate();
        // treeRows[k] belongs to drawn[k] only while the folders with a path come first in
        // `drawn`. Rows without a path keep an empty prefix.
        if (path && k < treeRows.size())
            row.prefix = ProjectBuilderTreeLayout::prefix(treeRows[k]);
        const JSONValue *rules = folder.find(QStringLiteral("rules"));
        row.ruleCount = rules && rules->isArray() ? int(rules->asArray()->size()) : 0;
        if (source == Source::lockedPlan) {
            if (const QString *description = folder.stringAt(QStringLiteral("description")))
                row.description = *description;
            if (rules && rules->isArray())
                for (const JSONValue &rule : *rules->asArray()) {
                    const QString *type = rule.stringAt(QStringLiteral("rule_type"));
                    // A rule without a type gets an empty one, which lockedRuleValue answers with
                    // the dash, so its chip isn't pending.
                    const QString typeText = type ? *type : QString();
                    const QString value = ProjectBuilderDocuments::lockedRuleValue(typeText, rule);
                    row.chips << QVariantMap{{QStringLiteral("type"), typeText},
                                             {QStringLiteral("value"), value},
                                             {QStringLiteral("pending"), value == u"pending answer"}};
                }
        }
        out << row;
    }
    return out;
}

// The rows hold copies of what they need, so `folders` only has to stay valid during this call.
// countChanged comes after the reset has ended, so a listener that reads the model then sees the
// new rows.
void ProjectBuilderPlanRows::reset(std::span<const JSONValue> folders)
{
    const int before = count();
    beginResetModel();
    m_rows = rowsOf(m_source, folders);
    endResetModel();
    if (count() != before)
        emit countChanged();
}

int ProjectBuilderPlanRows::rowCount(const QModelIndex &parent) const
{
    // In a list model only the invisible root has children; the tree look comes from the prefixes
    // alone.
    return parent.isValid() ? 0 : count();
}

QVariant ProjectBuilderPlanRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case PrefixRole: return row.prefix;
    case NameRole: return row.name;
    case KindRole: return row.kind;
    case PillRole: return row.pill;
    case IsRootRole: return row.isRoot;
    case IsSubTemplateRole: return row.isSubTemplate;
    case RuleCountRole: return row.ruleCount;
    case DescriptionRole: return row.description;
    case ChipsRole: return row.chips;
    case HasPathRole: return row.hasPath;
    case FolderIndexRole: return row.folderIndex;
    }
    return {};
}

// Delegates bind to these names, so renaming one here breaks the views that use it. A new role
// needs an entry here and a case in data().
QHash<int, QByteArray> ProjectBuilderPlanRows::roleNames() const
{
    return {{PrefixRole, "prefix"},   {NameRole, "name"},           {KindRole, "kind"},
            {PillRole, "pill"},       {IsRootRole, "isRoot"},       {IsSubTemplateRole, "isSubTemplate"},
            {RuleCountRole, "ruleCount"}, {DescriptionRole, "description"}, {ChipsRole, "chips"},
            {HasPathRole, "hasPath"},  {FolderIndexRole, "folderIndex"}};
}

} // namespace quimo::builderui
