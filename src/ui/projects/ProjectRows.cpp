/*
 * Serves the project list to QML from a private copy of the snapshots. reset() swaps the whole
 * list, while select() moves the selection and refreshes just the rows concerned.
 */
#include "ProjectRows.h"

#include "ui/design/NameDisplay.h"

namespace quimo::projectsui {

QString ProjectRows::ruleCountText(int count)
{
    return QStringLiteral("%1 rules").arg(count);
}

QVariant ProjectRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_rows.size()))
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case IdRole:
        return row.id.toString(QUuid::WithoutBraces);
    case NameRole:
        return row.name;
    case ColorRole:
        return row.color;
    case RuleCountRole:
        return row.ruleCount;
    case IsSelectedRole:
        // A null selection means no project is selected, so it matches no row.
        return !m_selected.isNull() && row.id == m_selected;
    case AccessibleRole:
        // The name goes through NameDisplay here, while NameRole hands out the raw text.
        return NameDisplay::text(row.name) + QStringLiteral(", ") + ruleCountText(row.ruleCount);
    default:
        return {};
    }
}

QHash<int, QByteArray> ProjectRows::roleNames() const
{
    return {{IdRole, "projectId"},     {NameRole, "name"},         {ColorRole, "projectColor"},
            {RuleCountRole, "ruleCount"}, {IsSelectedRole, "isSelected"}, {AccessibleRole, "accessibleName"}};
}

void ProjectRows::reset(const std::vector<ProjectSnapshot> &projects, const QHash<QUuid, int> &ruleCounts, const QUuid &selected)
{
    const int before = int(m_rows.size());
    beginResetModel();
    m_rows.clear();
    m_rows.reserve(projects.size());
    // A project without an entry in ruleCounts gets 0, QHash's default for an int.
    for (const ProjectSnapshot &p : projects)
        m_rows.push_back({p.id, p.name, p.color, ruleCounts.value(p.id)});
    m_selected = selected;
    endResetModel();
    // Compared with the count from before the reset, so replacing three projects by three others
    // does not signal a new count.
    if (before != int(m_rows.size()))
        emit countChanged();
}

void ProjectRows::select(const QUuid &selected)
{
    if (selected == m_selected)
        return;
    // Kept because two rows change: the one losing the selection and the one gaining it. An id
    // with no row simply matches nothing.
    const QUuid previous = m_selected;
    m_selected = selected;
    for (size_t i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].id == previous || m_rows[i].id == selected)
            emit dataChanged(index(int(i)), index(int(i)), {IsSelectedRole});
}

} // namespace quimo::projectsui
