#include "FolderTreeRows.h"

namespace quimo::treeui {

int FolderTreeRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant FolderTreeRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    const Line &line = m_lines[index.row()];
    const ScannedFolder &f = *line.folder;
    switch (role) {
    case NameRole:
        return f.name;
    case RelativePathRole:
        return f.relativePath;
    case AbsolutePathRole:
        return f.absolutePath;
    case DepthRole:
        return line.depth;
    case ChildCountRole:
        return int(f.children.size());
    case ExpandedRole:
        return m_expanded.contains(f.relativePath);
    case NoteRole:
        return m_notes.isEmpty() ? QString() : m_notes.value(f.relativePath);
    }
    return {};
}

QHash<int, QByteArray> FolderTreeRows::roleNames() const
{
    return {{NameRole, "name"},           {RelativePathRole, "relativePath"}, {AbsolutePathRole, "absolutePath"},
            {DepthRole, "depth"},         {ChildCountRole, "childCount"},     {ExpandedRole, "expanded"},
            {NoteRole, "note"}};
}

void FolderTreeRows::appendVisible(const QList<ScannedFolder> &folders, int depth, QList<Line> &out) const
{
    for (const ScannedFolder &f : folders) {
        out.append({&f, depth});
        if (!f.children.isEmpty() && m_expanded.contains(f.relativePath))
            appendVisible(f.children, depth + 1, out);
    }
}

void FolderTreeRows::setTree(QList<ScannedFolder> tree)
{
    beginResetModel();
    m_tree = std::move(tree);
    // Expansion stays only where the folder is still there and every folder
    // above it is still expanded (it was on screen).
    QSet<QString> kept;
    QList<Line> lines;
    m_lines.clear();
    appendVisible(m_tree, 1, lines);
    for (const Line &line : lines)
        if (m_expanded.contains(line.folder->relativePath))
            kept.insert(line.folder->relativePath);
    m_expanded = kept;
    m_lines.clear();
    appendVisible(m_tree, 1, m_lines);
    endResetModel();
    emit countChanged();
}

void FolderTreeRows::setNotes(QHash<QString, QString> notesByPath)
{
    m_notes = std::move(notesByPath);
    if (!m_lines.isEmpty())
        emit dataChanged(index(0), index(int(m_lines.size()) - 1), {NoteRole});
}

void FolderTreeRows::toggle(int row)
{
    if (row < 0 || row >= m_lines.size())
        return;
    const Line line = m_lines[row];
    const ScannedFolder &f = *line.folder;
    if (f.children.isEmpty())
        return;
    if (!m_expanded.contains(f.relativePath)) {
        m_expanded.insert(f.relativePath);
        QList<Line> children;
        appendVisible(f.children, line.depth + 1, children);
        beginInsertRows({}, row + 1, row + int(children.size()));
        QList<Line> lines = m_lines.mid(0, row + 1);
        lines += children;
        lines += m_lines.mid(row + 1);
        m_lines = std::move(lines);
        endInsertRows();
    } else {
        int end = row + 1;
        while (end < m_lines.size() && m_lines[end].depth > line.depth)
            m_expanded.remove(m_lines[end++].folder->relativePath);
        m_expanded.remove(f.relativePath);
        if (end > row + 1) {
            beginRemoveRows({}, row + 1, end - 1);
            m_lines.remove(row + 1, end - row - 1);
            endRemoveRows();
        }
    }
    emit dataChanged(index(row), index(row), {ExpandedRole});
    emit countChanged();
}

int FolderTreeRows::rowOf(const QString &relativePath) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i)
        if (m_lines[i].folder->relativePath == relativePath)
            return int(i);
    return -1;
}

QStringList FolderTreeRows::visiblePaths() const
{
    QStringList out;
    for (const Line &line : m_lines)
        out << line.folder->relativePath;
    return out;
}

} // namespace quimo::treeui
