#pragma once

// The stored data behind one record object: what the Parts call the record's
// backing data. Internal to the object store; record classes reach it only
// through PersistentRecord.

#include "Observation.h"
#include "Schema.h"
#include "Value.h"

#include <memory>
#include <vector>

namespace quimo {

class ModelContext;

struct RecordData : std::enable_shared_from_this<RecordData> {
    enum class State {
        detached, // made by a constructor, in no context yet
        inserted, // inserted into a context, not saved
        saved,    // has a row; registered in its context's identity map
        deleted,  // deleted in its context (pending until save, then gone)
    };

    SchemaPtr schema;               // keeps the entity alive
    const EntitySpec *entity = nullptr;
    ModelContext *context = nullptr;
    qint64 pk = 0;                  // row key once saved
    State state = State::detached;
    std::vector<Value> values;      // one slot per field; to-many slots stay empty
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
