#include "ProjectBuilderPlanRows.h"

#include "ProjectBuilderDocuments.h"
#include "ProjectBuilderTemplateClassification.h"

#include <QHash>

namespace quimo::builderui {

ProjectBuilderPlanRows::ProjectBuilderPlanRows(Source source, QObject *parent) : QAbstractListModel(parent), m_source(source) {}

QList<ProjectBuilderPlanRows::Row> ProjectBuilderPlanRows::rowsOf(Source source, std::span<const JSONValue> folders)
{
    const QString pathKey = source == Source::lockedPlan ? QStringLiteral("folder_path") : QStringLiteral("path");
    QStringList paths;
    paths.reserve(folders.size());
    for (const JSONValue &folder : folders)
        if (const QString *path = folder.stringAt(pathKey))
            paths << *path;
    // One tree row per path; a path listed twice takes the last of its rows.
    QHash<QString, ProjectBuilderTreeRow> lookup;
    lookup.reserve(paths.size());
    for (ProjectBuilderTreeRow &row : ProjectBuilderTreeLayout::build(paths))
        lookup.insert(row.path, std::move(row));

    QList<Row> out;
    out.reserve(folders.size());
    for (const JSONValue &folder : folders) {
        Row row;
        const QString *path = folder.stringAt(pathKey);
        row.hasPath = path != nullptr;
        const QString named = path ? *path : QStringLiteral("(unknown)");
        row.name = ProjectBuilderTemplateClassifier::displayLeaf(named);
        const ProjectBuilderTemplateRole role = ProjectBuilderTemplateClassifier::classify(named);
        row.kind = role.kindName();
        row.pill = role.pillText();
        row.isRoot = role.isRoot();
        row.isSubTemplate = role.isSubTemplate();
        if (path)
            if (const auto found = lookup.constFind(*path); found != lookup.cend())
                row.prefix = ProjectBuilderTreeLayout::prefix(*found);
        const JSONValue *rules = folder.find(QStringLiteral("rules"));
        row.ruleCount = rules && rules->isArray() ? int(rules->asArray()->size()) : 0;
        if (source == Source::lockedPlan) {
            if (const QString *description = folder.stringAt(QStringLiteral("description")))
                row.description = *description;
            if (rules && rules->isArray())
                for (const JSONValue &rule : *rules->asArray()) {
                    const QString *type = rule.stringAt(QStringLiteral("rule_type"));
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
    }
    return {};
}

QHash<int, QByteArray> ProjectBuilderPlanRows::roleNames() const
{
    return {{PrefixRole, "prefix"},   {NameRole, "name"},           {KindRole, "kind"},
            {PillRole, "pill"},       {IsRootRole, "isRoot"},       {IsSubTemplateRole, "isSubTemplate"},
            {RuleCountRole, "ruleCount"}, {DescriptionRole, "description"}, {ChipsRole, "chips"},
            {HasPathRole, "hasPath"}};
}

} // namespace quimo::builderui
