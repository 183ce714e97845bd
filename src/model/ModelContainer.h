#pragma once

#include "MigrationPlan.h"
#include "ObjectStoreError.h"
#include "Schema.h"
#include "StoreHealth.h"

#include <QString>

#include <expected>
#include <memory>

namespace quimo {

class LogFold;
class ModelContext;
class SqliteConnection;

// Where the store lives and whether it may be written. The store stays on the
// machine: there is no synchronisation of any kind.
struct ModelConfiguration {
    QString path;
    bool allowsSave = true;
    // How long open() waits for the check of every page of an existing file
    // before it hands the container out (-1: until the check ends). By
    // default it waits for the check of a file small enough to be read in a
    // few milliseconds, and not for a larger one (a history grown to its
    // cap), which is then read beside the start: its saves wait for the
    // verdict, and damage found later stops every write.
    static constexpr int kWaitForSmallFiles = -2;
    int checkWaitMs = kWaitForSmallFiles;
};

// The model container: one store file opened for one schema. Contexts made from
// it each get their own connection to the file.
//
// How the file's schema version is marked: PRAGMA user_version holds the major
// version, and the table "quimo_metadata" holds the version identifier
// ("7.0.0") and the store's own identifier (a UUID, part of every
// PersistentIdentifier). open() decides before it writes anything:
//   - a new or empty file: the schema's tables are made and marked;
//   - a file marked with the schema's version and holding exactly its tables:
//     opened as it is;
//   - a file marked with an older version, opened with a plan: every stage from
//     that version on runs, all in one transaction, then the file is marked
//     with the schema's version; any error leaves the file as it was;
//   - a file with no mark whose tables are exactly the schema's, opened without
//     a plan: taken up as the schema's version and marked (so opening with
//     SchemaV1 and no plan adopts an unmarked version-1 store);
//   - anything else (a newer mark, a mark without a way forward, an unmarked
//     file opened with a plan, foreign tables, a file that is no database)
//     fails without writing to the file.
class ModelContainer
{
public:
    static std::expected<std::shared_ptr<ModelContainer>, ObjectStoreError> open(SchemaPtr schema, const MigrationPlan *plan,
                                                                                 const ModelConfiguration &configuration);
    ~ModelContainer();
    ModelContainer(const ModelContainer &) = delete;
    ModelContainer &operator=(const ModelContainer &) = delete;

    const SchemaPtr &schema() const { return m_schema; }
    const QString &path() const { return m_configuration.path; }
    bool allowsSave() const { return m_configuration.allowsSave; }
    const QString &storeIdentifier() const { return m_storeIdentifier; }
    // Whether the file has shown damage since it opened; every context's
    // connection reports there, and a damaged store takes no more saves.
    StoreHealth &health() const { return *m_health; }
    const std::shared_ptr<StoreHealth> &healthPointer() const { return m_health; }

    // Folds the write-ahead log back into the store file and empties it, so
    // that the store file alone holds everything (after a clean quit, for a
    // copy that takes that file only). Waits for writers as a save does.
    std::expected<void, ObjectStoreError> foldLog() const;
    // Whether every record saved to reach the store file itself
    // (ModelContext::Durability::foldedWhenQuiet) is there by now; the
    // container folds the log for them once their writers are quiet (LogFold).
    bool holdsFoldedRecords() const;
    // Where those saves tell that they are owed a fold; none for a store
    // opened without writes.
    const std::shared_ptr<LogFold> &logFold() const { return m_logFold; }

    // The context of the screens, made on first use. Use it on the main thread.
    ModelContext &mainContext();
    // A new context with its own connection, for an actor or a worker.
    std::expected<std::unique_ptr<ModelContext>, ObjectStoreError> makeContext() const;

    // What a store file holds, read without changing it.
    struct Inspection {
        enum class Shape {
            empty,          // no tables at all
            marked,         // carries our version mark; `version` holds its major number
            unmarkedTables, // no mark; `tables` lists what is there
            foreign,        // a mark that is not ours, or a half mark
        };
        Shape shape = Shape::empty;
        int version = 0;
        SchemaVersion versionIdentifier;
        QStringList tables;
        bool tablesMatch = false; // inspectFile: tables are exactly those of the schema given
    };
    static std::expected<Inspection, ObjectStoreError> inspect(SqliteConnection &connection);
    // Inspects a file that this process does not own (e.g. an old store left
    // by an earlier release): opens it read-only without locks when it has no
    // write-ahead log, or inspects a private copy of it and its log otherwise,
    // so the file and its companions are never changed.
    static std::expected<Inspection, ObjectStoreError> inspectFile(const QString &path, const VersionedSchema &compareWith);
    // Whether the file's tables and columns are exactly those of `schema`
    // (the metadata table aside).
    static std::expected<bool, ObjectStoreError> hasExactTables(SqliteConnection &connection, const VersionedSchema &schema);

private:
    ModelContainer(SchemaPtr schema, ModelConfiguration configuration, QString storeIdentifier, std::shared_ptr<StoreHealth> health);

    SchemaPtr m_schema;
    ModelConfiguration m_configuration;
    QString m_storeIdentifier;
    std::shared_ptr<StoreHealth> m_health;
    std::shared_ptr<LogFold> m_logFold;
    std::unique_ptr<ModelContext> m_mainContext;
};

} // namespace quimo
