/*
 * Keeps the rows of a fetch in memory and replaces them as a whole when a relevant save is
 * announced. The descriptor yields the dependencies and the roles; a save that passes the store
 * and dependency checks queues a refetch, which swaps the records inside a model reset.
 */
#include "LiveQuery.h"

#include "ModelContext.h"
#include "ObjectStoreNotifier.h"
#include "RecordData.h"

namespace quimo {

LiveQuery::LiveQuery(ModelContext &context, FetchDescriptor descriptor, QObject *parent)
    : QAbstractListModel(parent), m_context(&context), m_contextAlive(context.lifetime()), m_schema(context.schemaPointer()),
      m_storeIdentifier(context.storeIdentifier()), m_descriptor(std::move(descriptor))
{
    connect(&ObjectStoreNotifier::instance(), &ObjectStoreNotifier::didSave, this, &LiveQuery::onDidSave);
    collectDependencies();
    refetchNow();
}

void LiveQuery::collectDependencies()
{
    m_dependencies.clear();
    m_roles.clear();
    m_roleFields.clear();
    const VersionedSchema &schema = *m_schema;
    const EntitySpec *root = schema.entity(m_descriptor.entityName);
    // For an entity the schema doesn't know, roles and dependencies stay empty, so no save
    // triggers a refetch.
    if (!root)
        return;
    m_dependencies.insert(root->name);
    for (size_t i = 0; i < root->fields.size(); ++i) {
        if (root->fields[i].isRelationship())
            continue;
        // The role keeps the field's own index, so skipped relationships leave gaps: with a
        // relationship at index 1, the roles are Qt::UserRole + 0 and + 2.
        const int role = Qt::UserRole + int(i);
        m_roles.insert(role, root->fields[i].name.toUtf8());
        m_roleFields.insert(role, int(i));
    }
    QStringList paths;
    // Walks the predicate tree with a stack of pointers into m_descriptor, which must not change
    // until the loop ends.
    std::vector<const Predicate *> pending{&m_descriptor.predicate};
    while (!pending.empty()) {
        const Predicate *p = pending.back();
        pending.pop_back();
        if (!p->keyPath.isEmpty())
            paths << p->keyPath;
        for (const auto &o : p->operands)
            pending.push_back(&o);
    }
    for (const auto &s : m_descriptor.sortBy)
        paths << s.keyPath;
    for (const auto &path : paths) {
        const EntitySpec *entity = root;
        for (const auto &part : path.split(QLatin1Char('.'))) {
            const int index = entity ? entity->fieldIndex(part) : -1;
            // Follows a path only through to-one fields and stops at the first part that is
            // anything else. A target missing from the schema leaves entity null, and the next
            // part then stops at index -1.
            if (index < 0 || entity->field(index).kind != FieldKind::ToOne)
                break;
            entity = schema.entity(entity->field(index).target);
            if (entity)
                m_dependencies.insert(entity->name);
        }
    }
}

int LiveQuery::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LiveQuery::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const auto it = m_roleFields.constFind(role);
    if (it == m_roleFields.cend())
        return {};
    const auto &record = m_records[size_t(index.row())];
    auto value = record.value(record.entity().field(*it).name);
    return value ? toVariant(*value) : QVariant();
}

QHash<int, QByteArray> LiveQuery::roleNames() const
{
    return m_roles;
}

void LiveQuery::setDescriptor(FetchDescriptor descriptor)
{
    m_descriptor = std::move(descriptor);
    collectDependencies();
    // The old rows stay visible until the queued refetch runs.
    scheduleRefetch();
}

void LiveQuery::onDidSave(const QStringList &entities, const QList<PersistentIdentifier> &ids)
{
    // The first id decides for the whole save which store it belongs to.
    if (ids.isEmpty() || ids.front().storeIdentifier != m_storeIdentifier)
        return;
    for (const auto &e : entities)
        if (m_dependencies.contains(e)) {
            scheduleRefetch();
            return;
        }
}

void LiveQuery::scheduleRefetch()
{
    if (m_scheduled)
        return;
    m_scheduled = true;
    // Queued, so several saves in one turn find m_scheduled set and share this one call. With this
    // as the context object, Qt drops the call if the list is destroyed first.
    QMetaObject::invokeMethod(this, [this] { refetchNow(); }, Qt::QueuedConnection);
}

void LiveQuery::refetchNow()
{
    // Cleared before the fetch, so that a save announced from here on can queue another one.
    m_scheduled = false;
    ++m_fetches;
    const int before = count();
    beginResetModel();
    std::expected<std::vector<PersistentRecord>, ObjectStoreError> fetched;
    // m_context is a raw pointer, so its lifetime token must be checked before it is used.
    if (m_contextAlive.expired()) {
        disconnect(&ObjectStoreNotifier::instance(), &ObjectStoreNotifier::didSave, this, &LiveQuery::onDidSave);
        fetched = std::unexpected(ObjectStoreError::make(ObjectStoreError::Code::io, QStringLiteral("the context of the list is gone")));
    } else {
        fetched = m_context->fetch(m_descriptor);
    }
    if (fetched) {
        m_records = std::move(*fetched);
        m_lastError.reset();
    } else {
        m_records.clear();
        m_lastError = fetched.error();
    }
    endResetModel();
    // Emitted after the reset, so that listeners read the new rows. Going from 3 rows to 3 other
    // rows emits only refetched.
    if (count() != before)
        emit countChanged();
    emit refetched();
}

} // namespace quimo
