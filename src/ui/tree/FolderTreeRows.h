#pragma once

#include "tools/ProjectFolderScanner.h"

#include <QAbstractListModel>
#include <QHash>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace quimo::treeui {

// The visible lines of the folder tree, flattened: a top-level folder, then,
// while it is expanded, its subfolders, and so on. A collapsed folder costs
// nothing below it, and expanding one inserts just its children's lines.
// Expansion belongs to a folder's relative path: a rescan keeps it for the
// paths still there; collapsing a folder forgets it for everything beneath,
// and a renamed or moved folder comes back collapsed.
class FolderTreeRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the panel")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        NameRole = Qt::UserRole + 1,
        RelativePathRole,
        AbsolutePathRole,
        DepthRole,      // 1 for the top level
        ChildCountRole, // direct subfolders
        ExpandedRole,
        NoteRole,
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The rows of `tree` in place of those shown: the lines shown show its
    // first folders and the rest are inserted, so that a view keeps the
    // delegates it made; a tree with fewer lines than those shown is a reset.
    void setTree(QList<ScannedFolder> tree);
    // The same where the tree changed: the lines that went are removed and
    // the lines that came inserted, so that a view keeps its place and its
    // rows; false (and nothing signalled) when the tree is the same.
    bool replaceTree(QList<ScannedFolder> tree);
    // No rows, no expansion and no notes: as made (another project shows).
    void clear();
    // No expansion and no notes, the lines staying until the next tree
    // replaces them: another project, whose tree shows in the same turn.
    void forgetShown();
    const QList<ScannedFolder> &tree() const { return m_tree; }
    void setNotes(QHash<QString, QString> notesByPath);
    int count() const { return int(m_lines.size()); }

    Q_INVOKABLE void toggle(int row);
    Q_INVOKABLE int rowOf(const QString &relativePath) const;
    // The line a key of the tree goes to from line `row` (-1: the project's
    // root, above the first line): Up and Down the line above or below,
    // Home and End the first and the last; Right unfolds a folded folder
    // and goes into an unfolded one, Left folds an unfolded one and goes up
    // to the folder holding a folded one (the root from the top level).
    // Folding and unfolding stay on `row`; a key the tree does not take, too.
    Q_INVOKABLE int keyStep(int row, int key);
    // The relative path of a line; empty past the lines.
    Q_INVOKABLE QString pathAt(int row) const;
    // The relative paths of the visible lines, in order.
    QStringList visiblePaths() const;

signals:
    void countChanged();

private:
    struct Line {
        const ScannedFolder *folder;
        int depth;
    };
    // Past this many runs of lines that came or went, a replaced tree is
    // shown anew instead.
    static constexpr qsizetype kMostSteps = 64;
    void appendVisible(const QList<ScannedFolder> &folders, int depth, QList<Line> &out) const;
    // `tree` taken, the expansion kept where it still shows; its lines.
    QList<Line> takeTree(QList<ScannedFolder> tree);

    QList<ScannedFolder> m_tree;
    QList<Line> m_lines;
    QSet<QString> m_expanded;
    QHash<QString, QString> m_notes;
};

} // namespace quimo::treeui
