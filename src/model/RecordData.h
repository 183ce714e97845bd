#pragma once

// The stored data behind one record object (its backing data). Internal to
// the object store; record classes reach it only through PersistentRecord.

#include "Observation.h"
#include "Schema.h"
#include "StoredRow.h"
#include "Value.h"

#include <memory>
#include <vector>

namespace quimo {

class ModelContext;

// A record's field values: one slot per field (to-many slots stay empty).
// A record read from the store starts with its row in compact form (see
// StoredRow) and takes its slots from it on the first access of any field, so
// a fetch of many rows makes one small allocation per row and decodes only
// the records that are looked at. Decoding happens in place, even through a
// const access: like its record, it is used by one thread at a time.
class RecordValues
{
public:
    // From a stored row; with none, every slot is absent.
    RecordValues(const EntitySpec &entity, StoredRow row);
    ~RecordValues();
    RecordValues(const RecordValues &) = delete;
    RecordValues &operator=(const RecordValues &) = delete;

    Value &operator[](size_t i)
    {
        if (!m_slots)
            decode();
        return m_slots[i];
    }
    const Value &operator[](size_t i) const
    {
        if (!m_slots)
            decode();
        return m_slots[i];
    }
    size_t size() const { return m_entity->fields.size(); }

private:
    void decode() const;

    const EntitySpec *m_entity;
    mutable std::unique_ptr<Value[]> m_slots;
    mutable StoredRow m_row;
};

struct RecordData : std::enable_shared_from_this<RecordData> {
    enum class State {
        detached, // made by a constructor, in no context yet
        inserted, // inserted into a context, not saved
        saved,    // has a row; registered in its context's identity map
        deleted,  // deleted in its context (pending until save, then gone)
    };

    // `row`: the record's stored row, as read by a fetch; empty for a new
    // record (every field absent).
    RecordData(SchemaPtr schema, const EntitySpec &entity, StoredRow row = {});

    SchemaPtr schema;               // keeps the entity alive
    const EntitySpec *entity = nullptr;
    ModelContext *context = nullptr;
    qint64 pk = 0;                  // row key once saved
    State state = State::detached;
    RecordValues values;            // one slot per field
    quint64 dirtyMask = 0;          // fields changed since the last save (saved records)
    std::vector<std::pair<int, Value>> originals; // first value of each dirty field, for rollback
    bool queuedForUpdate = false;
    bool deletedFromSaved = false;  // deleted while it had a row
    ObservationRegistrar registrar;
    // Records that pointed their to-one at this one while it was in no context
    // (so its to-many side can answer before the pair is inserted).
    std::vector<std::weak_ptr<RecordData>> looseMembers;
};

} // namespace quimo
