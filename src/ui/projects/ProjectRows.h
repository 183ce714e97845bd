#pragma once

#include "store/ProjectSnapshot.h"

#include <QAbstractListModel>
#include <QUuid>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace quimo::projectsui {

// The project list of the Projects screen: one row per project in the
// screen's order, with its colour, its number of rules over all its folders
// and whether it is the selected one.
class ProjectRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the Projects screen")
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, ColorRole, RuleCountRole, IsSelectedRole, AccessibleRole };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : int(m_rows.size()); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // `ruleCounts`: each project's number of rules, by id.
    void reset(const std::vector<ProjectSnapshot> &projects, const QHash<QUuid, int> &ruleCounts, const QUuid &selected);
    void select(const QUuid &selected);

    // "Invoices, 3 rules": the word stays " rules" for one rule too.
    static QString ruleCountText(int count);

signals:
    void countChanged();

private:
    struct Row {
        QUuid id;
        QString name;
        QString color;
        int ruleCount = 0;
    };
    std::vector<Row> m_rows;
    QUuid m_selected;
};

} // namespace quimo::projectsui
