#pragma once

// Internal to the object store: the compact form in which a fetch keeps the
// rows it reads until their records are looked at.

#include "ObjectStoreError.h"
#include "Schema.h"
#include "Value.h"

#include <vector>

struct sqlite3_stmt;

namespace quimo {

// One field of a stored row.
struct StoredCell {
    qint64 number = 0;  // integer, date, flag, link key, a float's bits, an enumeration's case index
    quint32 offset = 0; // identifier, text, blob, list: where its bytes start
    qint32 size = -1;   // and how many there are; -1: the field is absent
};

// One stored row of a record type: a cell per field and the bytes of its
// identifiers, texts and blobs, in one allocation. Holds no type of its own:
// the record type it was read for decodes it.
class StoredRow
{
public:
    StoredRow() = default;
    StoredRow(StoredRow &&other) noexcept : m_data(std::exchange(other.m_data, nullptr)) {}
    StoredRow &operator=(StoredRow &&other) noexcept;
    ~StoredRow();
    StoredRow(const StoredRow &) = delete;
    StoredRow &operator=(const StoredRow &) = delete;

    bool isEmpty() const { return !m_data; }
    // Field `i` of `entity`, the record type the row was read for.
    Value value(const EntitySpec &entity, size_t i) const;

    // Reads result rows whose column 0 is the row key and whose next columns
    // are `entity`'s column fields in order. Every column is checked as it is
    // read (an unknown enumeration text, a text in a number column, a broken
    // list fail the row), so a row that was read always decodes. The buffers
    // are kept from row to row.
    class Reader
    {
    public:
        bool read(sqlite3_stmt *stmt, const EntitySpec &entity, ObjectStoreError &error);
        // Of the row last read.
        Value value(const EntitySpec &entity, size_t i) const;
        StoredRow take() const;

    private:
        bool readColumn(sqlite3_stmt *stmt, int col, const EntitySpec &entity, const FieldSpec &field, StoredCell &cell,
                        ObjectStoreError &error);

        std::vector<StoredCell> m_cells;
        std::vector<char> m_bytes;
    };

private:
    explicit StoredRow(char *data) : m_data(data) {}
    char *m_data = nullptr; // the cells, then the bytes
};

} // namespace quimo
