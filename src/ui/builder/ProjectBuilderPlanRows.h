#pragma once

#include "service/JSONValue.h"

#include <QAbstractListModel>
#include <QList>
#include <span>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace quimo::builderui {

// The folders of a plan as drawn lines, in the tree's drawing order (each
// below its parent; entries with no path last), each with the tree prefix
// of its own path, its place in the document, its template role and its
// rules. The
// locked plan of the rules step reads "folder_path" and shows every rule
// (missing values as "pending answer"); the review reads "path" and counts
// the rules.
class ProjectBuilderPlanRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the project builder")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum class Source { lockedPlan, review };
    enum Role {
        PrefixRole = Qt::UserRole + 1,
        NameRole,
        KindRole,
        PillRole,
        IsRootRole,
        IsSubTemplateRole,
        RuleCountRole,
        DescriptionRole,
        ChipsRole,
        HasPathRole,
        FolderIndexRole,
    };

    struct Row {
        QString prefix;
        QString name;
        QString kind; // role name
        QString pill;
        bool isRoot = false;
        bool isSubTemplate = false;
        int ruleCount = 0;
        QString description;
        QVariantList chips; // lockedPlan: {type, value, pending}
        bool hasPath = false;
        int folderIndex = 0; // the folder's place in the document's list
    };

    explicit ProjectBuilderPlanRows(Source source, QObject *parent = nullptr);

    void reset(std::span<const JSONValue> folders);
    static QList<Row> rowsOf(Source source, std::span<const JSONValue> folders);
    const QList<Row> &rows() const { return m_rows; }

    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

signals:
    void countChanged();

private:
    Source m_source;
    QList<Row> m_rows;
};

} // namespace quimo::builderui
