/*
 * Turns sqlite3 result columns into compact rows and decodes them to Values on demand.
 * Reader::read checks the columns and fills a cell array and a byte buffer; take copies both into
 * one allocation, which StoredRow::value later splits again by the entity's field count. Both
 * value methods decode through cellValue, which relies on the checks made in readColumn, so the
 * two switches must agree on how each kind uses its cell.
 */
#include "StoredRow.h"

#include "core/Json.h"

#include <bit>
#include <cstring>
#include <new>

#include <sqlite3.h>

namespace quimo {

namespace {

// Gives nullopt for broken JSON, for anything but an array and for an array with a non-text
// element: ["a","b"] yields two texts, ["a",1] yields none at all, and [] is a valid empty list.
std::optional<QStringList> decodeList(const char *text, qsizetype bytes)
{
    try {
        const json parsed = json::parse(text, text + bytes);
        if (!parsed.is_array())
            return std::nullopt;
        QStringList out;
        out.reserve(qsizetype(parsed.size()));
        for (const auto &e : parsed) {
            if (!e.is_string())
                return std::nullopt;
            out << QString::fromStdString(e.get<std::string>());
        }
        return out;
    } catch (const json::exception &) {
        return std::nullopt;
    }
}

// The 16 bytes of an identifier are stored in its standard (big-endian) order.
QUuid uuidFromBytes(const unsigned char *b)
{
    return QUuid(uint(b[0]) << 24 | uint(b[1]) << 16 | uint(b[2]) << 8 | uint(b[3]), ushort(b[4] << 8 | b[5]),
                 ushort(b[6] << 8 | b[7]), b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
}

Value cellValue(const FieldSpec &field, const StoredCell &cell, const char *bytes)
{
    // Kinds kept in number carry size 0, so a negative size marks absence for them too.
    if (cell.size < 0)
        return Value();
    // The Reader's byte vector may give a null pointer when it is empty; any size is then 0, and
    // "" stands in for it.
    const char *at = bytes ? bytes + cell.offset : "";
    switch (field.kind) {
    case FieldKind::Uuid:
        return uuidFromBytes(reinterpret_cast<const unsigned char *>(at));
    case FieldKind::Text:
        return QUtf8StringView(at, cell.size).toString();
    case FieldKind::Enum:
        // A closed set: share the case's own text rather than make a copy per row.
        return field.enumRawValues.at(qsizetype(cell.number));
    case FieldKind::Int64:
        return cell.number;
    case FieldKind::Date:
        return Instant{cell.number};
    case FieldKind::Bool:
        return cell.number != 0;
    case FieldKind::ToOne:
        // Only the key is known at this point; the link carries no record object.
        return ObjectLink{cell.number, nullptr};
    case FieldKind::Float:
        return std::bit_cast<double>(cell.number);
    case FieldKind::Blob:
        // An empty blob reads back as SQLite hands it out: no data at all.
        return cell.size == 0 ? QByteArray() : QByteArray(at, cell.size);
    case FieldKind::TextList:
        if (auto list = decodeList(at, cell.size))
            return std::move(*list);
        return Value();
    case FieldKind::ToMany:
        break;
    }
    return Value();
}

} // namespace

StoredRow &StoredRow::operator=(StoredRow &&other) noexcept
{
    // Without this test a self-move would free the row and then keep the freed pointer.
    if (this != &other) {
        ::operator delete(m_data);
        m_data = std::exchange(other.m_data, nullptr);
    }
    return *this;
}

StoredRow::~StoredRow()
{
    ::operator delete(m_data);
}

Value StoredRow::value(const EntitySpec &entity, size_t i) const
{
    if (!m_data)
        return Value();
    // The bytes start right after one cell per field, so passing another entity than the one read
    // would misplace them. With 16-byte cells and 3 fields they start at 48.
    const char *bytes = m_data + entity.fields.size() * sizeof(StoredCell);
    StoredCell cell;
    std::memcpy(&cell, m_data + i * sizeof(StoredCell), sizeof cell);
    return cellValue(entity.fields[i], cell, bytes);
}

// On failure the buffers hold a half-read row, so value and take are meaningful only after a true
// result.
bool StoredRow::Reader::read(sqlite3_stmt *stmt, const EntitySpec &entity, ObjectStoreError &error)
{
    // Every cell starts out absent, so nothing of the previous row shows through in a field that
    // is null or has no column.
    m_cells.assign(entity.fields.size(), StoredCell{});
    m_bytes.clear();
    int col = 1;
    for (size_t i = 0; i < entity.fields.size(); ++i) {
        const FieldSpec &f = entity.fields[i];
        // The column number advances only for fields that have a column: if the second of three
        // fields has none, the first and third are read from columns 1 and 2.
        if (f.hasColumn && !readColumn(stmt, col++, entity, f, m_cells[i], error))
            return false;
    }
    return true;
}

Value StoredRow::Reader::value(const EntitySpec &entity, size_t i) const
{
    return cellValue(entity.fields[i], m_cells[i], m_bytes.data());
}

// Copies the buffers and leaves them unchanged, so the Reader can go on to the next row while the
// result owns its own memory.
StoredRow StoredRow::Reader::take() const
{
    const size_t cells = m_cells.size() * sizeof(StoredCell);
    char *data = static_cast<char *>(::operator new(cells + m_bytes.size()));
    std::memcpy(data, m_cells.data(), cells);
    // An empty vector may hand out a null pointer, which memcpy does not accept even for zero
    // bytes.
    if (!m_bytes.empty())
        std::memcpy(data + cells, m_bytes.data(), m_bytes.size());
    return StoredRow(data);
}

bool StoredRow::Reader::readColumn(sqlite3_stmt *s, int col, const EntitySpec &entity, const FieldSpec &field, StoredCell &cell,
                                   ObjectStoreError &error)
{
    // Asked before any value is fetched, since SQLite leaves the reported type undefined after a
    // conversion.
    const int type = sqlite3_column_type(s, col);
    auto corrupted = [&](const char *what) {
        error = ObjectStoreError::make(ObjectStoreError::Code::dataCorrupted,
                                       QStringLiteral("%1.%2 %3").arg(entity.name, field.name, QLatin1String(what)));
        return false;
    };
    // Records an offset instead of a pointer, because the vector may move as it grows. After a
    // 16-byte identifier, a 5-byte text gets offset 16 and size 5. Empty data gets size 0, which
    // keeps it apart from an absent field.
    auto keepBytes = [&](const void *data, int size) {
        cell.offset = quint32(m_bytes.size());
        cell.size = size;
        const char *from = static_cast<const char *>(data);
        m_bytes.insert(m_bytes.end(), from, from + size);
    };
    if (type == SQLITE_NULL) {
        // A link may be null even in a required field; it then decodes to an empty Value.
        if (!field.optional && field.kind != FieldKind::ToOne)
            return corrupted("is absent but required");
        return true;
    }
    switch (field.kind) {
    case FieldKind::Uuid:
        // The length must be exact, because uuidFromBytes reads 16 bytes without looking at the
        // cell's size.
        if (type != SQLITE_BLOB || sqlite3_column_bytes(s, col) != 16)
            return corrupted("is not a 16-byte identifier");
        keepBytes(sqlite3_column_blob(s, col), 16);
        return true;
    case FieldKind::Text:
    case FieldKind::Enum: {
        if (type != SQLITE_TEXT)
            return corrupted("is not a text");
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
        const int size = sqlite3_column_bytes(s, col);
        if (field.kind == FieldKind::Enum) {
            const QUtf8StringView stored(text, size);
            const auto &raws = field.enumRawValues;
            const auto known = std::find_if(raws.cbegin(), raws.cend(), [&](const QString &raw) { return QAnyStringView::equal(stored, raw); });
            if (known == raws.cend())
                return corrupted("holds a text that names no case");
            // Keeps the position instead of the text, so the third raw value becomes 2. cellValue
            // looks it up in the same list, whose order must not change while rows are held.
            cell.number = known - raws.cbegin();
            cell.size = 0;
            return true;
        }
        keepBytes(text, size);
        return true;
    }
    case FieldKind::Int64:
    case FieldKind::Date:
    case FieldKind::Bool:
    case FieldKind::ToOne:
        if (type != SQLITE_INTEGER)
            return corrupted("is not an integer");
        cell.number = sqlite3_column_int64(s, col);
        cell.size = 0;
        return true;
    case FieldKind::Float:
        if (type != SQLITE_FLOAT && type != SQLITE_INTEGER)
            return corrupted("is not a number");
        // Rounds to single precision before the bits are kept as a double: 0.1 comes back as about
        // 0.10000000149.
        cell.number = std::bit_cast<qint64>(double(float(sqlite3_column_double(s, col))));
        cell.size = 0;
        return true;
    case FieldKind::Blob:
        if (type != SQLITE_BLOB)
            return corrupted("is not a blob");
        keepBytes(sqlite3_column_blob(s, col), sqlite3_column_bytes(s, col));
        return true;
    case FieldKind::TextList: {
        if (type != SQLITE_TEXT)
            return corrupted("is not a list");
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(s, col));
        const int size = sqlite3_column_bytes(s, col);
        // The decoded list is thrown away here: the row keeps the JSON text, and cellValue parses
        // it again when the field is looked at.
        if (!decodeList(text, size))
            return corrupted("is not a list of texts");
        keepBytes(text, size);
        return true;
    }
    case FieldKind::ToMany:
        break;
    }
    return true;
}

} // namespace quimo
