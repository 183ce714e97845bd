#pragma once

#include "FetchDescriptor.h"
#include "ObjectStoreError.h"
#include "PersistentIdentifier.h"
#include "PersistentRecord.h"
#include "Schema.h"
#include "StoredRow.h"

#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

struct sqlite3_stmt;

namespace quimo {

class LogFold;
class ModelContainer;
class SqliteConnection;
class StoreHealth;

// A unit of work over the store, with its own SQLite connection.
//
// - Identity map: within one context a stored record is one object; every
//   fetch that meets it again returns that object. Objects that this context
//   has not changed take the stored values again whenever a fetch reads their
//   row (their observers are told of fields that changed).
// - Changes are kept per field: save() writes, for a changed stored record,
//   only the columns that this context changed, so two contexts that edit
//   different fields of one record both keep their edit.
// - save() writes every pending insert, change and delete in one
//   BEGIN IMMEDIATE transaction and then emits one didSave (ObjectStoreNotifier)
//   naming the changed record types and their persistent identifiers.
// - Fetches see this context's own unsaved changes (inserted records that
//   match, changed values, deleted records left out).
// - Deleting a record runs the delete rules at once in this context: cascade
//   deletes the related records, nullify clears the other side's reference.
//
// Threads: a context and its record objects are used by one thread at a time
// (any thread; e.g. an actor's strand). Several contexts over one container may
// run on different threads at once: each has its own connection, the file is in
// WAL mode, and a writer waits for another writer's commit (busy timeout).
class ModelContext
{
public:
    // A new context with its own connection to the container's store.
    static std::expected<std::unique_ptr<ModelContext>, ObjectStoreError> create(const ModelContainer &container);
    ~ModelContext();
    ModelContext(const ModelContext &) = delete;
    ModelContext &operator=(const ModelContext &) = delete;

    const VersionedSchema &schema() const { return *m_schema; }
    const SchemaPtr &schemaPointer() const { return m_schema; }
    const QString &storeIdentifier() const { return m_storeIdentifier; }
    // Expires when this context is destroyed, for what may outlive it.
    std::weak_ptr<const void> lifetime() const { return m_lifetime; }

    // Adds a new record (and the new records it refers to) to this context.
    // Inserting a record that is already in this context changes nothing.
    void insert(const PersistentRecord &record);
    // Deletes a record, running the delete rules. An inserted record that was
    // never saved is simply taken out again.
    void remove(const PersistentRecord &record);

    std::expected<std::vector<PersistentRecord>, ObjectStoreError> fetch(const FetchDescriptor &descriptor);
    template <typename R>
    std::expected<std::vector<R>, ObjectStoreError> fetch(FetchDescriptor descriptor = {})
    {
        descriptor.entityName = R::entityName();
        auto data = fetchData(descriptor);
        if (!data)
            return std::unexpected(data.error());
        std::vector<R> out;
        out.reserve(data->size());
        for (auto &d : *data)
            out.push_back(R(std::move(d)));
        return out;
    }
    std::expected<qint64, ObjectStoreError> fetchCount(const FetchDescriptor &descriptor);
    template <typename R>
    std::expected<qint64, ObjectStoreError> fetchCount(FetchDescriptor descriptor = {})
    {
        descriptor.entityName = R::entityName();
        return fetchCount(descriptor);
    }

    // A few fields of many records, read without making the records: for a
    // list of tens of thousands of records of which only those fields are
    // needed. The rows `descriptor` selects (its predicate, order, limit and
    // offset) are handed to `each` in order, one at a time, as the row's key
    // and the values of `fields` in the order given (checked as a fetch checks
    // them); `each` answers false to stop. Reads the store as saved: a
    // context holding unsaved changes refuses, as does an order compared in
    // memory (localizedStandard).
    std::expected<void, ObjectStoreError> scan(const FetchDescriptor &descriptor, const QStringList &fields,
                                               const std::function<bool(qint64 key, std::vector<Value> &values)> &each);

    // The record with this persistent identifier, or none when it is gone.
    std::expected<std::optional<PersistentRecord>, ObjectStoreError> record(const PersistentIdentifier &id);
    template <typename R>
    std::expected<std::optional<R>, ObjectStoreError> record(const PersistentIdentifier &id)
    {
        if (id.entityName != R::entityName())
            return std::optional<R>();
        auto r = record(id);
        if (!r)
            return std::unexpected(r.error());
        if (!*r)
            return std::optional<R>();
        return std::optional<R>(R((*r)->data()));
    }

    bool hasChanges() const;
    // How a save reaches the disk. `synced` returns once the change is on disk.
    // `deferred` returns once it is written: it reaches the disk with the next
    // synced save or checkpoint, and a crash before that may lose it whole (it
    // never tears it). Only for changes that whatever is on disk lets a later
    // start make again. `foldedWhenQuiet` returns once the change is on disk,
    // as `synced` does, and the container then folds the log into the store
    // file itself once such saves have been quiet a moment (LogFold): for a
    // record that must outlive the loss of the log after a crash (a backup or
    // a hand that keeps the store file alone). Until that fold it is in the
    // log only; a failed fold is the container's to try again, not the save's.
    enum class Durability { synced, deferred, foldedWhenQuiet };
    std::expected<void, ObjectStoreError> save(Durability durability = Durability::synced);
    // Drops every unsaved change: inserted records leave the context, changed
    // fields take their saved values again, deleted records come back.
    void rollback();

private:
    friend class PersistentRecord;
    friend class ModelContainer;

    ModelContext(std::shared_ptr<SqliteConnection> connection, SchemaPtr schema, QString storeIdentifier, bool allowsSave);

    struct ResolvedPath;
    struct SqlQuery;

    std::expected<std::vector<std::shared_ptr<RecordData>>, ObjectStoreError> fetchData(const FetchDescriptor &descriptor);
    // `columnsOf`: the fields read (those of `entity` when none).
    std::expected<SqlQuery, ObjectStoreError> buildQuery(const EntitySpec &entity, const FetchDescriptor &descriptor, bool withLimit, bool countOnly,
                                                         const EntitySpec *columnsOf = nullptr) const;
    // The query's statement with its values bound; reset again when binding fails.
    std::expected<sqlite3_stmt *, ObjectStoreError> prepareBound(const SqlQuery &query);
    std::expected<std::shared_ptr<RecordData>, ObjectStoreError> materialize(int entityIndex, sqlite3_stmt *stmt, StoredRow::Reader &reader);
    std::expected<std::shared_ptr<RecordData>, ObjectStoreError> objectForKey(int entityIndex, qint64 pk);
    std::shared_ptr<RecordData> resolveLink(const Value &value, const FieldSpec &field);
    std::expected<Value, ObjectStoreError> valueAtKeyPath(const std::shared_ptr<RecordData> &data, QStringView keyPath);
    std::expected<bool, ObjectStoreError> evaluate(const Predicate &predicate, const std::shared_ptr<RecordData> &data);
    std::expected<void, ObjectStoreError> sortInMemory(std::vector<std::shared_ptr<RecordData>> &records, const std::vector<SortDescriptor> &sortBy);
    std::vector<std::shared_ptr<RecordData>> membersOf(const std::shared_ptr<RecordData> &data, int field);
    // membersOf for each of `owners` (records of one type): the same members
    // in the same order, read in one fetch rather than one per owner while
    // the context holds no unsaved changes.
    std::vector<std::vector<std::shared_ptr<RecordData>>> membersOfEach(const std::vector<std::shared_ptr<RecordData>> &owners, int field);
    // How many members membersOf would give each of `owners`, counted by the
    // store without reading the members while no changes are unsaved.
    std::vector<qint64> memberCountsOfEach(const std::vector<std::shared_ptr<RecordData>> &owners, int field);

    void noteChange(RecordData &data, int field);
    void deleteWithRules(const std::shared_ptr<RecordData> &data);
    std::expected<void, ObjectStoreError> insertRow(const std::shared_ptr<RecordData> &data);
    std::expected<void, ObjectStoreError> writeChanges();
    void register_(const std::shared_ptr<RecordData> &data);
    bool detachHolder(int entityIndex, qint64 pk, const RecordData *keep);
    void detachAll();

    // A row that cannot be decoded (a value of the wrong type, a text that
    // names no case) is left out of fetches and scans, logged once with its
    // identifier, so one bad row does not hide the rest of its kind. The
    // migration's contexts keep failing on it: a stage must not carry a store
    // forward without rows it never read.
    bool leavesOut(const ObjectStoreError &error, const EntitySpec &entity, sqlite3_stmt *stmt);
    std::optional<QUuid> storedIdentifier(const EntitySpec &entity, qint64 pk);

    std::shared_ptr<SqliteConnection> m_connection;
    SchemaPtr m_schema;
    QString m_storeIdentifier;
    bool m_allowsSave = true;
    bool m_leavesOutUnreadableRows = false;
    std::shared_ptr<StoreHealth> m_health; // none in a migration's contexts
    std::shared_ptr<LogFold> m_logFold;    // none in a migration's contexts, nor without writes
    std::vector<std::unordered_map<qint64, std::weak_ptr<RecordData>>> m_registered; // per entity
    std::vector<std::shared_ptr<RecordData>> m_inserted;
    std::vector<std::shared_ptr<RecordData>> m_updated;
    std::vector<std::shared_ptr<RecordData>> m_deleted;
    size_t m_sweepThreshold = 1024;
    std::vector<sqlite3_stmt *> m_insertStatements; // per record type; owned by the connection
    std::shared_ptr<const void> m_lifetime = std::make_shared<char>();
};

} // namespace quimo
