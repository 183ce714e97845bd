/*
 * Switches a record's values from compact row to decoded slots; exactly one of the two forms is
 * held at a time.
 */
#include "RecordData.h"

namespace quimo {

RecordValues::RecordValues(const EntitySpec &entity, StoredRow row) : m_entity(&entity), m_row(std::move(row))
{
    if (m_row.isEmpty())
        m_slots = std::make_unique<Value[]>(size());
}

RecordValues::~RecordValues() = default;

void RecordValues::decode() const
{
    auto filled = std::make_unique<Value[]>(size());
    for (size_t i = 0; i < size(); ++i)
        filled[i] = m_row.value(*m_entity, i);
    // Set only after the loop, because non-null slots tell operator[] that decoding is done.
    m_slots = std::move(filled);
    m_row = StoredRow();
}

RecordData::RecordData(SchemaPtr schema_, const EntitySpec &entity_, StoredRow row)
    : schema(std::move(schema_)), entity(&entity_), values(entity_, std::move(row))
{
}

} // namespace quimo
