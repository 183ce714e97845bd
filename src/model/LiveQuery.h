#pragma once

#include "FetchDescriptor.h"
#include "ObjectStoreError.h"
#include "PersistentIdentifier.h"
#include "PersistentRecord.h"

#include <QAbstractListModel>
#include <QSet>

#include <optional>
#include <vector>

namespace quimo {

class ModelContext;

// A list model over a fetch in one context (the screens' main context). It
// fetches at once, and again after every did-save of its store that names a
// record type the fetch depends on (its own, and those its key paths pass
// through), at most once per event-loop turn however many saves arrive.
// Roles: one per stored attribute, named after the field (Qt::UserRole + n in
// field order); values as toVariant() gives them. The list may outlive its
// context: from then on it is empty, fails with an error and stops listening.
class LiveQuery : public QAbstractListModel
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    LiveQuery(ModelContext &context, FetchDescriptor descriptor, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(m_records.size()); }
    const std::vector<PersistentRecord> &records() const { return m_records; }
    template <typename R>
    R recordAt(int row) const { return R(m_records.at(size_t(row)).data()); }

    // The error of the last fetch, if it failed (the list is then empty).
    const std::optional<ObjectStoreError> &lastError() const { return m_lastError; }
    // How many fetches ran (for diagnostics and tests).
    int fetchCount() const { return m_fetches; }

    void setDescriptor(FetchDescriptor descriptor);
    void refetchNow();

signals:
    void countChanged();
    void refetched();

private:
    void onDidSave(const QStringList &entities, const QList<quimo::PersistentIdentifier> &ids);
    void scheduleRefetch();
    void collectDependencies();

    ModelContext *m_context;
    std::weak_ptr<const void> m_contextAlive;
    SchemaPtr m_schema;
    QString m_storeIdentifier;
    FetchDescriptor m_descriptor;
    std::vector<PersistentRecord> m_records;
    std::optional<ObjectStoreError> m_lastError;
    QSet<QString> m_dependencies;
    QHash<int, QByteArray> m_roles;
    QHash<int, int> m_roleFields;
    bool m_scheduled = false;
    int m_fetches = 0;
};

} // namespace quimo
