#include "FolderTreeRows.h"

#include <algorithm>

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
    // A tree at least as long as the one shown is shown in its lines, and
    // the lines past their end are inserted, never a reset: a view then
    // keeps the delegates it made (or gave back to its pool) instead of
    // making every visible line again, most of what showing another project
    // costs. A shorter tree is a reset: removing the lines past its end can
    // take every line the view shows, when the last tree was scrolled past
    // the new one's length, and the view, left with no line in sight to
    // place the rest by, then draws none of them; a reset places them anew
    // from the top. The old tree stays until no line points into it.
    const QList<ScannedFolder> previous = m_tree;
    QList<Line> lines = takeTree(std::move(tree));
    const qsizetype before = m_lines.size();
    const qsizetype after = lines.size();
    if (after < before) {
        beginResetModel();
        m_lines = std::move(lines);
        endResetModel();
        emit countChanged();
        return;
    }
    if (after > before) {
        beginInsertRows({}, int(before), int(after - 1));
        m_lines.append(lines.mid(before));
        endInsertRows();
    }
    m_lines = std::move(lines);
    if (before > 0)
        emit dataChanged(index(0), index(int(before - 1)));
    if (after != before)
        emit countChanged();
}

void FolderTreeRows::clear()
{
    beginResetModel();
    m_lines.clear();
    m_tree.clear();
    forgetShown();
    endResetModel();
    emit countChanged();
}

void FolderTreeRows::forgetShown()
{
    m_expanded.clear();
    m_notes.clear();
}

QList<FolderTreeRows::Line> FolderTreeRows::takeTree(QList<ScannedFolder> tree)
{
    m_tree = std::move(tree);
    // Expansion stays only where the folder is still there and every folder
    // above it is still expanded (it was on screen).
    QSet<QString> kept;
    QList<Line> lines;
    appendVisible(m_tree, 1, lines);
    for (const Line &line : lines)
        if (m_expanded.contains(line.folder->relativePath))
            kept.insert(line.folder->relativePath);
    m_expanded = kept;
    lines.clear();
    appendVisible(m_tree, 1, lines);
    return lines;
}

bool FolderTreeRows::replaceTree(QList<ScannedFolder> tree)
{
    if (ProjectFolderScanner::sameTrees(m_tree, tree))
        return false;
    // The lines on screen point into the tree they were made from: it stays
    // until every line points into the new one.
    const QList<ScannedFolder> previous = m_tree;
    const QList<Line> lines = takeTree(std::move(tree));
    QHash<QString, qsizetype> wanted;
    wanted.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        wanted.insert(lines[i].folder->relativePath, i);
    // The lines in both come in the same order (the tree's order did not
    // change for them); where they do not, or where the change is large,
    // the list is made anew rather than in many small steps.
    qsizetype last = -1;
    qsizetype runs = 0;
    bool ordered = true;
    bool inRun = false;
    for (const Line &line : std::as_const(m_lines)) {
        const auto at = wanted.constFind(line.folder->relativePath);
        if (at == wanted.cend()) {
            runs += inRun ? 0 : 1;
            inRun = true;
            continue;
        }
        inRun = false;
        if (*at < last) {
            ordered = false;
            break;
        }
        last = *at;
    }
    if (!ordered || runs > kMostSteps) {
        beginResetModel();
        m_lines = lines;
        endResetModel();
        emit countChanged();
        return true;
    }
    // The lines that went, last first, a run at a time.
    for (qsizetype i = m_lines.size() - 1; i >= 0;) {
        if (wanted.contains(m_lines[i].folder->relativePath)) {
            --i;
            continue;
        }
        const qsizetype end = i;
        while (i >= 0 && !wanted.contains(m_lines[i].folder->relativePath))
            --i;
        beginRemoveRows({}, int(i + 1), int(end));
        m_lines.remove(i + 1, end - i);
        endRemoveRows();
    }
    // The lines that came, a run at a time before the next line kept; the
    // kept lines take their folders from the new tree on the way.
    qsizetype k = 0;
    for (qsizetype j = 0; j < lines.size();) {
        if (k < m_lines.size() && m_lines[k].folder->relativePath == lines[j].folder->relativePath) {
            m_lines[k++] = lines[j++];
            continue;
        }
        qsizetype end = j;
        while (end < lines.size() && !(k < m_lines.size() && m_lines[k].folder->relativePath == lines[end].folder->relativePath))
            ++end;
        if (++runs > kMostSteps) {
            beginResetModel();
            m_lines = lines;
            endResetModel();
            emit countChanged();
            return true;
        }
        beginInsertRows({}, int(k), int(k + end - j - 1));
        m_lines.insert(k, end - j, Line{});
        for (qsizetype n = j; n < end; ++n)
            m_lines[k++] = lines[n];
        endInsertRows();
        j = end;
    }
    // A kept line may show other subfolders now.
    if (!m_lines.isEmpty())
        emit dataChanged(index(0), index(int(m_lines.size()) - 1),
                         {NameRole, AbsolutePathRole, DepthRole, ChildCountRole, ExpandedRole});
    emit countChanged();
    return true;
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

int FolderTreeRows::keyStep(int row, int key)
{
    const int last = int(m_lines.size()) - 1;
    if (row < -1 || row > last)
        row = -1;
    const auto folds = [&](int at) { return at >= 0 && !m_lines[at].folder->children.isEmpty(); };
    const auto unfolded = [&](int at) { return folds(at) && m_expanded.contains(m_lines[at].folder->relativePath); };
    switch (key) {
    case Qt::Key_Up:
        return std::max(-1, row - 1);
    case Qt::Key_Down:
        return std::min(last, row + 1);
    case Qt::Key_Home:
        return last >= 0 ? 0 : -1;
    case Qt::Key_End:
        return last;
    case Qt::Key_Right:
        if (row < 0)
            return last >= 0 ? 0 : -1;
        if (folds(row) && !unfolded(row)) {
            toggle(row);
            return row;
        }
        return unfolded(row) ? row + 1 : row;
    case Qt::Key_Left:
        if (unfolded(row)) {
            toggle(row);
            return row;
        }
        for (int above = row - 1; above >= 0; --above)
            if (m_lines[above].depth < m_lines[row].depth)
                return above;
        return -1;
    default:
        return row;
    }
}

QString FolderTreeRows::pathAt(int row) const
{
    return row >= 0 && row < m_lines.size() ? m_lines[row].folder->relativePath : QString();
}

QStringList FolderTreeRows::visiblePaths() const
{
    QStringList out;
    for (const Line &line : m_lines)
        out << line.folder->relativePath;
    return out;
}

} // namespace quimo::treeui
