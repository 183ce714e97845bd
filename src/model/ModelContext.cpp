/*
 * Keeps an in-memory graph of records in step with one SQLite connection. Fetches build SQL from
 * key paths and predicates, turn rows into shared RecordData objects through a per-type map of
 * weak references, and, while there are unsaved changes, correct the SQL result in memory.
 * Inserts, edits and deletes only queue records in three lists; save() writes these in one
 * transaction and then settles the records, and rollback() puts them back. The SQL built by
 * QueryBuilder and the in-memory evaluate() and valueAtKeyPath() must keep the same meaning, since
 * one fetch can use both.
 */
#include "ModelContext.h"

#include "LogFold.h"
#include "ModelContainer.h"
#include "ObjectStoreNotifier.h"
#include "RecordData.h"
#include "SqliteConnection.h"
#include "StoreHealth.h"
#include "core/Json.h"
#include "core/Log.h"

#include <QMutex>
#include <QSet>

#include <QCollator>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>

#include <sqlite3.h>

namespace quimo {

namespace {

using Code = ObjectStoreError::Code;

// The key comes from the object when the link holds one, because a link made to a new record
// carries the key of that moment, while the object's own pk is filled in by insertRow(). With
// l->pk 0 and an object since saved as row 12, the result is 12. Zero stands for no row, and is
// also the answer for a value that is not a link.
qint64 linkKey(const Value &v)
{
    if (const auto *l = std::get_if<ObjectLink>(&v))
        return l->object ? l->object->pk : l->pk;
    return 0;
}

// The list is stored as one JSON array in a text column, so the items a and b become the text
// ["a","b"]. Quotes and commas inside an item are escaped by the JSON writer and cannot split it
// in two.
QString encodeList(const QStringList &list)
{
    json array = json::array();
    for (const auto &s : list)
        array.push_back(s.toStdString());
    return QString::fromStdString(array.dump());
}

// The 16 bytes of an identifier in its standard (big-endian) order.
void uuidToBytes(const QUuid &u, unsigned char *out)
{
    // The shifts write the numeric parts high byte first whatever the machine's own byte order: a
    // data1 of 0x12345678 gives 12 34 56 78. storedIdentifier() reads the same order back with
    // fromRfc4122, so the two must change together. `out` needs room for 16 bytes.
    out[0] = uchar(u.data1 >> 24);
    out[1] = uchar(u.data1 >> 16);
    out[2] = uchar(u.data1 >> 8);
    out[3] = uchar(u.data1);
    out[4] = uchar(u.data2 >> 8);
    out[5] = uchar(u.data2);
    out[6] = uchar(u.data3 >> 8);
    out[7] = uchar(u.data3);
    std::memcpy(out + 8, u.data4, 8);
}

ObjectStoreError mismatch(const FieldSpec &field)
{
    return ObjectStoreError::make(Code::typeMismatch, QStringLiteral("a value of the wrong type for the field %1").arg(field.name));
}

void bindText(sqlite3_stmt *s, int i, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes at once, which is needed because `utf8` is
    // destroyed when this function returns. The length is passed explicitly, so the text does not
    // end at an embedded zero character.
    sqlite3_bind_text(s, i, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// Binds `v` through `bind` when it holds a T; false, binding nothing, when it
// holds another type.
template <typename T, typename Bind> bool bindAs(const Value &v, Bind bind)
{
    const auto *held = std::get_if<T>(&v);
    if (held)
        bind(*held);
    return held != nullptr;
}

// Binds one value for a column (or comparison) of `field`'s kind.
std::expected<void, ObjectStoreError> bindValue(sqlite3_stmt *s, int i, const Value &v, const FieldSpec &field)
{
    // Null is accepted for every kind of field here; whether a column may hold it is left to the
    // table. For other values the type held must match the field's kind exactly, with no
    // conversion: a qint64 given for a Float field is a type mismatch, not a number to be widened.
    if (isNull(v)) {
        sqlite3_bind_null(s, i);
        return {};
    }
    bool bound = false;
    switch (field.kind) {
    case FieldKind::Uuid:
        bound = bindAs<QUuid>(v, [&](const QUuid &u) {
            unsigned char bytes[16];
            uuidToBytes(u, bytes);
            sqlite3_bind_blob(s, i, bytes, 16, SQLITE_TRANSIENT);
        });
        break;
    case FieldKind::Text:
    case FieldKind::Enum:
        bound = bindAs<QString>(v, [&](const QString &t) { bindText(s, i, t); });
        break;
    case FieldKind::Int64:
        bound = bindAs<qint64>(v, [&](qint64 n) { sqlite3_bind_int64(s, i, n); });
        break;
    case FieldKind::Bool:
        bound = bindAs<bool>(v, [&](bool b) { sqlite3_bind_int(s, i, b ? 1 : 0); });
        break;
    case FieldKind::Float:
        bound = bindAs<double>(v, [&](double d) { sqlite3_bind_double(s, i, d); });
        break;
    case FieldKind::Date:
        bound = bindAs<Instant>(v, [&](const Instant &d) { sqlite3_bind_int64(s, i, d.nanoseconds); });
        break;
    case FieldKind::Blob:
        bound = bindAs<QByteArray>(v, [&](const QByteArray &b) {
            // An empty array is bound as a blob of length zero, so that it stays distinct from
            // NULL, which is what SQLite binds when it is handed a null data pointer.
            if (b.isEmpty())
                sqlite3_bind_zeroblob(s, i, 0);
            else
                sqlite3_bind_blob(s, i, b.constData(), int(b.size()), SQLITE_TRANSIENT);
        });
        break;
    case FieldKind::TextList:
        bound = bindAs<QStringList>(v, [&](const QStringList &l) { bindText(s, i, encodeList(l)); });
        break;
    case FieldKind::ToOne:
    case FieldKind::ToMany:
        // An unsaved target has no row yet: bind a key no row has.
        bound = bindAs<ObjectLink>(v, [&](const ObjectLink &) { sqlite3_bind_int64(s, i, linkKey(v)); });
        break;
    }
    // Reached with `bound` false when the value holds another type than the field's kind asks for.
    // Nothing has been bound to this parameter then, so the caller must give up the statement
    // rather than step it.
    if (!bound)
        return std::unexpected(mismatch(field));
    return {};
}

} // namespace

// ---------------------------------------------------------------------------
// Query building

struct ModelContext::ResolvedPath {
    QString expression;
    const FieldSpec *field = nullptr;
};

struct ModelContext::SqlQuery {
    // Each binding belongs to the `?` at the same position in the text: the first pair goes to the
    // first mark. The FieldSpec pointers point into the schema, so a query must not outlive it.
    QString sql;
    std::vector<std::pair<Value, const FieldSpec *>> bindings;
};

namespace {

// Turns key paths and predicates into SQL over the root table, which has the alias t0. One builder
// serves one query, because the joins it collects for the predicate are shared with the sort keys.
// joins() must therefore be read only after every path has been resolved, or a condition could
// name an alias that has no join.
class QueryBuilder
{
public:
    QueryBuilder(const VersionedSchema &schema, const EntitySpec &root) : m_schema(schema), m_root(root) {}

    // Walks the path one field at a time and returns the SQL expression of its end together with
    // that field, which later decides how the compared value is bound. For "a.b", where a is a
    // to-one relationship with its own column, it joins a's target as j1 and returns j1."b". A
    // to-many step is refused, as it has no single value to compare.
    std::expected<std::pair<QString, const FieldSpec *>, ObjectStoreError> resolve(const QString &keyPath)
    {
        const QStringList parts = keyPath.split(QLatin1Char('.'));
        const EntitySpec *entity = &m_root;
        QString alias = QStringLiteral("t0");
        QString prefix;
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const int index = entity->fieldIndex(parts[i]);
            if (index < 0)
                return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 has no field %2").arg(entity->name, parts[i])));
            const FieldSpec &field = entity->field(index);
            const bool last = i == parts.size() - 1;
            // A plain field ends the walk here. A plain field with more path after it falls
            // through to the next test and is reported as not being a to-one relationship.
            if (last && !field.isRelationship())
                return std::make_pair(alias + QLatin1Char('.') + quoteIdentifier(field.name), &field);
            if (field.kind != FieldKind::ToOne)
                return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 is not a to-one relationship").arg(keyPath)));
            // A relationship that is stored in this table needs no join when it ends the path: its
            // column already holds the target's key, which is what links are compared by.
            if (last && field.hasColumn)
                return std::make_pair(alias + QLatin1Char('.') + quoteIdentifier(field.name), &field);
            // Step over the relationship with a join.
            prefix += (prefix.isEmpty() ? QString() : QStringLiteral(".")) + parts[i];
            const EntitySpec *target = m_schema.entity(field.target);
            // Joins are keyed by the path walked so far, so two key paths that begin alike share
            // one join. The lookup adds the empty entry before the name is made, so the size is
            // already 1 for the first join, which becomes j1, and the second becomes j2.
            QString &joinAlias = m_joins[prefix];
            if (joinAlias.isEmpty()) {
                joinAlias = QStringLiteral("j%1").arg(m_joins.size());
                if (field.hasColumn) {
                    // A LEFT JOIN keeps root rows whose relationship is empty; their joined
                    // columns read as NULL. An inner join would drop them, and with them the rows
                    // that an isNull condition or a mere sort key should leave in the result.
                    m_joinClauses << QStringLiteral(" LEFT JOIN %1 AS %2 ON %2.\"pk\" = %3.%4")
                                         .arg(quoteIdentifier(target->name), joinAlias, alias, quoteIdentifier(field.name));
                } else {
                    // Here the link is stored on the other side, so the join matches the partner's
                    // column in the target table with this row's key. When such a relationship
                    // ends the path, its value is the joined row's key, or NULL if nothing points
                    // back.
                    const FieldSpec &partner = target->field(field.partnerField);
                    m_joinClauses << QStringLiteral(" LEFT JOIN %1 AS %2 ON %2.%3 = %4.\"pk\"")
                                         .arg(quoteIdentifier(target->name), joinAlias, quoteIdentifier(partner.name), alias);
                }
            }
            if (last)
                return std::make_pair(joinAlias + QStringLiteral(".\"pk\""), &field);
            alias = joinAlias;
            entity = target;
        }
        return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("empty key path")));
    }

    // Works down the predicate tree and adds a value to `bindings` at the same moment as it writes
    // the `?` for it. Operands are handled from left to right and joined in that order, so marks
    // and values stay aligned. Values are never put into the text itself.
    std::expected<QString, ObjectStoreError> condition(const Predicate &p, std::vector<std::pair<Value, const FieldSpec *>> &bindings)
    {
        using Op = Predicate::Op;
        switch (p.op) {
        case Op::all:
            return QStringLiteral("1");
        case Op::andAll:
        case Op::orAny: {
            // An empty AND is true and an empty OR is false, which is also what the loops in
            // evaluate() give when they have no operands to visit. Joining an empty list would
            // leave "()", which is not valid SQL.
            if (p.operands.empty())
                return p.op == Op::andAll ? QStringLiteral("1") : QStringLiteral("0");
            QStringList parts;
            for (const auto &o : p.operands) {
                auto c = condition(o, bindings);
                if (!c)
                    return c;
                parts << *c;
            }
            return QLatin1Char('(') + parts.join(p.op == Op::andAll ? QStringLiteral(" AND ") : QStringLiteral(" OR ")) + QLatin1Char(')');
        }
        case Op::negate: {
            if (p.operands.size() != 1)
                return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("a negation takes one operand")));
            auto c = condition(p.operands.front(), bindings);
            if (!c)
                return c;
            // An unknown (NULL) inner result counts as false, as in memory.
            return QStringLiteral("(NOT COALESCE(%1, 0))").arg(*c);
        }
        default:
            break;
        }
        auto resolved = resolve(p.keyPath);
        if (!resolved)
            return std::unexpected(resolved.error());
        const auto &[expr, field] = *resolved;
        switch (p.op) {
        case Op::isNull:
            return expr + QStringLiteral(" IS NULL");
        case Op::isNotNull:
            return expr + QStringLiteral(" IS NOT NULL");
        default:
            break;
        }
        static const std::map<Op, QString> ops{{Op::equal, QStringLiteral("=")},       {Op::notEqual, QStringLiteral("<>")},
                                               {Op::less, QStringLiteral("<")},        {Op::lessOrEqual, QStringLiteral("<=")},
                                               {Op::greater, QStringLiteral(">")},     {Op::greaterOrEqual, QStringLiteral(">=")}};
        // A null value is bound as NULL, and SQL then gives an unknown result even for = and <>,
        // so no row matches. To find absent values a predicate must use isNull or isNotNull.
        bindings.emplace_back(p.value, field);
        return QStringLiteral("%1 %2 ?").arg(expr, ops.at(p.op));
    }

    QString joins() const { return m_joinClauses.join(QString()); }

private:
    const VersionedSchema &m_schema;
    const EntitySpec &m_root;
    std::map<QString, QString> m_joins;
    QStringList m_joinClauses;
};

} // namespace

// The predicate and the sort keys are resolved before the text is put together, since both may add
// joins. `columnsOf` narrows the selected columns for scan(), while paths are still resolved
// against the full `entity`, so a scan can filter and sort by fields it does not read.
std::expected<ModelContext::SqlQuery, ObjectStoreError> ModelContext::buildQuery(const EntitySpec &entity, const FetchDescriptor &descriptor,
                                                                                 bool withLimit, bool countOnly,
                                                                                 const EntitySpec *columnsOf) const
{
    QueryBuilder builder(*m_schema, entity);
    SqlQuery query;
    auto where = builder.condition(descriptor.predicate, query.bindings);
    if (!where)
        return std::unexpected(where.error());
    QStringList order;
    for (const auto &sort : descriptor.sortBy) {
        auto resolved = builder.resolve(sort.keyPath);
        if (!resolved)
            return std::unexpected(resolved.error());
        order << resolved->first + (sort.ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    }
    // The key is the last sort term, so that rows with equal sort values have a fixed order.
    // Without it, pages cut by limit and offset could repeat or miss rows, and the members of a
    // relationship would come in no defined order.
    order << QStringLiteral("t0.\"pk\" ASC");

    QString select;
    if (countOnly) {
        select = QStringLiteral("COUNT(*)");
    } else {
        QStringList columns;
        for (const auto &c : (columnsOf ? *columnsOf : entity).columnNames())
            columns << QStringLiteral("t0.") + quoteIdentifier(c);
        select = columns.join(QStringLiteral(", "));
    }
    query.sql = QStringLiteral("SELECT %1 FROM %2 AS t0%3 WHERE %4").arg(select, quoteIdentifier(entity.name), builder.joins(), *where);
    if (!countOnly) {
        query.sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
        // SQLite accepts OFFSET only after a LIMIT, and takes a negative limit as none. An offset
        // of 20 without a limit therefore becomes LIMIT -1 OFFSET 20. A caller that still has to
        // merge or sort in memory passes withLimit as false and cuts the page itself.
        if (withLimit && (descriptor.fetchLimit || descriptor.fetchOffset > 0))
            query.sql += QStringLiteral(" LIMIT %1 OFFSET %2").arg(descriptor.fetchLimit.value_or(-1)).arg(std::max(0, descriptor.fetchOffset));
    }
    return query;
}

// ---------------------------------------------------------------------------
// Life

std::expected<std::unique_ptr<ModelContext>, ObjectStoreError> ModelContext::create(const ModelContainer &container)
{
    auto connection = SqliteConnection::open(container.path(), container.allowsSave() ? SqliteConnection::Mode::readWrite
                                                                                     : SqliteConnection::Mode::readOnly);
    if (!connection)
        return std::unexpected(connection.error());
    if (auto r = (*connection)->configure(); !r)
        return std::unexpected(r.error());
    (*connection)->watchHealth(container.healthPointer());
    std::unique_ptr<ModelContext> context(
        new ModelContext(std::move(*connection), container.schema(), container.storeIdentifier(), container.allowsSave()));
    // Contexts made here skip a row that cannot be read instead of failing the whole fetch. The
    // constructor does not set this, nor the health and log fold pointers, so a context built
    // directly has no damage check in save() unless it is given one.
    context->m_leavesOutUnreadableRows = true;
    context->m_health = container.healthPointer();
    context->m_logFold = container.logFold();
    return context;
}

// Decides whether a fetch or scan may go on past the current row: only for corrupted data, and
// only where the context allows it. The statement must still stand on that row with the key in its
// first column, so this has to be called before the next step.
bool ModelContext::leavesOut(const ObjectStoreError &error, const EntitySpec &entity, sqlite3_stmt *stmt)
{
    if (error.code != Code::dataCorrupted || !m_leavesOutUnreadableRows)
        return false;
    const qint64 pk = sqlite3_column_int64(stmt, 0);
    // The set of rows already reported is shared by every context in the process, hence the mutex
    // and the store identifier in the key. A bad row that is met on each fetch is logged once and
    // left out silently after that.
    static QMutex mutex;
    static QSet<QString> told;
    const QString key = m_storeIdentifier + u'/' + entity.name + u'/' + QString::number(pk);
    QMutexLocker lock(&mutex);
    if (!told.contains(key)) {
        told.insert(key);
        // The row's own identifier names it where it still reads.
        QString name = QStringLiteral("key %1").arg(pk);
        if (auto id = storedIdentifier(entity, pk))
            name = id->toString(QUuid::WithoutBraces);
        Log::warning(QStringLiteral("ObjectStore"),
                     QStringLiteral("%1 row %2 cannot be read and is left out (%3)").arg(entity.name, name, error.message));
    }
    return true;
}

// Reads only the id column, on a statement of its own, so the name can still be found when another
// column of the row is damaged. Anything but a blob of exactly 16 bytes gives no identifier, and
// the log falls back to the key.
std::optional<QUuid> ModelContext::storedIdentifier(const EntitySpec &entity, qint64 pk)
{
    auto stmt = m_connection->prepare(QStringLiteral("SELECT \"id\" FROM %1 WHERE \"pk\" = ?").arg(quoteIdentifier(entity.name)));
    if (!stmt)
        return std::nullopt;
    StatementReset reset(*stmt);
    sqlite3_bind_int64(*stmt, 1, pk);
    if (sqlite3_step(*stmt) != SQLITE_ROW || sqlite3_column_type(*stmt, 0) != SQLITE_BLOB || sqlite3_column_bytes(*stmt, 0) != 16)
        return std::nullopt;
    return QUuid::fromRfc4122(QByteArrayView(static_cast<const char *>(sqlite3_column_blob(*stmt, 0)), 16));
}

ModelContext::ModelContext(std::shared_ptr<SqliteConnection> connection, SchemaPtr schema, QString storeIdentifier, bool allowsSave)
    : m_connection(std::move(connection)), m_schema(std::move(schema)), m_storeIdentifier(std::move(storeIdentifier)), m_allowsSave(allowsSave)
{
    // There is one map per record type, in the order of the schema's models. The entity indexes
    // used throughout are positions in that list, so the two sizes must stay equal.
    m_registered.resize(m_schema->models().size());
}

ModelContext::~ModelContext()
{
    detachAll();
}

// Records are shared and can outlive the context, so each one that points here has its pointer
// cleared before the context goes. The registered maps hold weak references; the lists of pending
// work are walked as well. Afterwards the context is empty but still usable, with one empty map
// per type.
void ModelContext::detachAll()
{
    auto detach = [this](const std::shared_ptr<RecordData> &d) {
        if (d && d->context == this)
            d->context = nullptr;
    };
    for (auto &map : m_registered)
        for (auto &[pk, weak] : map)
            detach(weak.lock());
    // New records have no committed row, so they return to the detached state with key 0 and can
    // be inserted into another context. Saved records keep their state and key, as their rows
    // still exist.
    for (auto &d : m_inserted) {
        detach(d);
        d->state = RecordData::State::detached;
        d->pk = 0;
    }
    for (auto &d : m_updated)
        detach(d);
    for (auto &d : m_deleted)
        detach(d);
    m_registered.assign(m_schema->models().size(), {});
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
}

static int entityIndexOf(const VersionedSchema &schema, const EntitySpec *entity)
{
    // Finds the position by address, not by name: the third model gives 2. The pointer must
    // therefore come from this very schema object. A spec of the same name in another schema gives
    // -1, which insert() uses to turn away foreign records.
    const auto &models = schema.models();
    if (models.empty() || entity < &models.front() || entity > &models.back())
        return -1;
    return int(entity - &models.front());
}

// The key now names another row, so the holder's row is gone: it leaves this
// context (and never points at it again), and its pending update or delete
// must not reach the new row. Returns whether it held unsaved changes.
static bool detachStale(const std::shared_ptr<RecordData> &holder, std::vector<std::shared_ptr<RecordData>> &updated,
                        std::vector<std::shared_ptr<RecordData>> &deleted)
{
    // The dirty state is read before it is cleared, since it is the result. `holder` must be a
    // pointer of the caller's own and not a reference into either list, because the erasing below
    // moves their elements. For the same reason no caller may be looping over those lists.
    const bool changed = holder->dirtyMask != 0;
    holder->context = nullptr;
    holder->state = RecordData::State::deleted;
    holder->dirtyMask = 0;
    holder->originals.clear();
    holder->queuedForUpdate = false;
    holder->deletedFromSaved = false;
    std::erase(updated, holder);
    std::erase(deleted, holder);
    return changed;
}

// Frees the key `pk` from another record that is still registered under it, for a row that has
// just been given that key. `keep` is the record the key now belongs to, and is left alone. True
// means that the removed holder had unsaved edits, which insertRow() reports as recordGone.
bool ModelContext::detachHolder(int entityIndex, qint64 pk, const RecordData *keep)
{
    auto &map = m_registered[size_t(entityIndex)];
    const auto it = map.find(pk);
    if (it == map.end())
        return false;
    const auto holder = it->second.lock();
    if (!holder || holder.get() == keep)
        return false;
    map.erase(it);
    return detachStale(holder, m_updated, m_deleted);
}

// Drops the entries of records that are gone once the map has grown past
// the threshold, which then follows the map's size.
static void sweepIfLarge(std::unordered_map<qint64, std::weak_ptr<RecordData>> &map, size_t &threshold)
{
    // The threshold moves with what remains, so the cost of a full sweep is spread over many
    // additions. If 3000 live entries remain, the next sweep comes after 6000; if 100 remain, it
    // comes after 1024. The threshold is shared by the maps of all types in the context.
    if (map.size() > threshold) {
        std::erase_if(map, [](const auto &entry) { return entry.second.expired(); });
        threshold = std::max<size_t>(1024, map.size() * 2);
    }
}

// Puts a newly saved record in the map under the key its row was given, so that later fetches
// return this same object. The record's type must belong to this schema, which insert() has
// checked. Another live record found under the key is a leftover of a deleted row and is detached
// first.
void ModelContext::register_(const std::shared_ptr<RecordData> &data)
{
    auto &map = m_registered[size_t(entityIndexOf(*m_schema, data->entity))];
    const auto [slot, isNew] = map.try_emplace(data->pk, data);
    if (!isNew) {
        if (const auto holder = slot->second.lock(); holder && holder != data)
            detachStale(holder, m_updated, m_deleted);
        slot->second = data;
    }
    sweepIfLarge(map, m_sweepThreshold);
}



// ---------------------------------------------------------------------------
// Insert, delete

void ModelContext::insert(const PersistentRecord &record)
{
    const auto &d = record.data();
    // Only a detached record with no context is taken. Calling this again for a record that is
    // already here does nothing, and that is also what ends the recursion below when records refer
    // to each other: the context is set before any link is followed.
    if (!d || d->context == this || d->state != RecordData::State::detached || d->context)
        return;
    Q_ASSERT_X(entityIndexOf(*m_schema, d->entity) >= 0, "ModelContext::insert", "record of another schema");
    if (entityIndexOf(*m_schema, d->entity) < 0)
        return;
    d->context = this;
    d->state = RecordData::State::inserted;
    d->pk = 0;
    m_inserted.push_back(d);
    // New records that this one refers to, or that refer to it, come along.
    for (size_t i = 0; i < d->entity->fields.size(); ++i) {
        const FieldSpec &f = d->entity->fields[i];
        if (f.kind == FieldKind::ToOne && f.hasColumn)
            if (const auto *link = std::get_if<ObjectLink>(&d->values[i]); link && link->object)
                insert(PersistentRecord(link->object));
    }
    // The list is moved out and cleared before the loop, so nested inserts cannot change it while
    // it is being walked. The references are weak, so a member that was dropped in the meantime is
    // simply passed over.
    const auto loose = std::move(d->looseMembers);
    d->looseMembers.clear();
    for (const auto &weak : loose)
        if (auto member = weak.lock())
            insert(PersistentRecord(member));
}

void ModelContext::remove(const PersistentRecord &record)
{
    const auto &d = record.data();
    if (!d || d->context != this)
        return;
    deleteWithRules(d);
}

// Applies the delete rules in memory only; the row goes at the next save. Records reached through
// a cascade are deleted by the same function, and each of them applies its own rules.
void ModelContext::deleteWithRules(const std::shared_ptr<RecordData> &data)
{
    if (data->state != RecordData::State::inserted && data->state != RecordData::State::saved)
        return;
    const auto previous = data->state;
    // The state changes before any relationship is followed. A cascade that leads back to this
    // record then stops at the test above, and membersOf() no longer returns it, since fetches
    // leave out deleted records.
    data->state = RecordData::State::deleted;

    const EntitySpec &entity = *data->entity;
    for (size_t i = 0; i < entity.fields.size(); ++i) {
        const FieldSpec &f = entity.fields[i];
        if (!f.isRelationship())
            continue;
        const EntitySpec *target = m_schema->entity(f.target);
        const FieldSpec *partner = f.partnerField >= 0 ? &target->field(f.partnerField) : nullptr;
        std::vector<std::shared_ptr<RecordData>> related;
        if (f.kind == FieldKind::ToOne && f.hasColumn) {
            if (auto t = resolveLink(data->values[i], f))
                related.push_back(t);
        } else {
            related = membersOf(data, int(i));
        }
        if (f.deleteRule == DeleteRule::cascade) {
            for (auto &r : related)
                deleteWithRules(r);
            continue;
        }
        // Nullify: the other side no longer names this record.
        for (auto &r : related) {
            if (r->state == RecordData::State::deleted)
                continue;
            if (partner && partner->kind == FieldKind::ToOne && partner->hasColumn) {
                // The order matters: noteChange() stores the present value as the one to go back
                // to, so it must run before the value is cleared. The link of an unsaved record is
                // cleared too, although noteChange() records nothing for it.
                r->registrar.notify(f.partnerField, ObservationPhase::willSet);
                noteChange(*r, f.partnerField);
                r->values[size_t(f.partnerField)] = Value();
                r->registrar.notify(f.partnerField, ObservationPhase::didSet);
            } else if (partner) {
                // A derived side (to-many list, or the non-owning to-one):
                // its content changed.
                r->registrar.notify(f.partnerField, ObservationPhase::willSet);
                r->registrar.notify(f.partnerField, ObservationPhase::didSet);
            }
        }
    }

    // A record that was never saved has no row to delete, so it just leaves the context and may be
    // inserted again. A saved one keeps its context and key until save() deletes the row or
    // rollback() brings it back.
    if (previous == RecordData::State::inserted) {
        std::erase(m_inserted, data);
        data->state = RecordData::State::detached;
        data->context = nullptr;
    } else {
        data->deletedFromSaved = true;
        m_deleted.push_back(data);
    }
}

// Must be called before the new value is written, because it keeps the current one for rollback().
// Only the first change of a field is kept: going from 5 to 7 to 9 leaves 5 in `originals`. New
// records are not tracked, since their whole row is written anyway.
void ModelContext::noteChange(RecordData &data, int field)
{
    if (data.context != this || data.state != RecordData::State::saved)
        return;
    // Each field has one bit, so field 3 is marked by the value 8. The mask has 64 bits, which
    // limits a record type to 64 fields, counting those without a column.
    const quint64 bit = quint64(1) << field;
    if (!(data.dirtyMask & bit)) {
        data.originals.emplace_back(field, data.values[size_t(field)]);
        data.dirtyMask |= bit;
    }
    if (!data.queuedForUpdate) {
        data.queuedForUpdate = true;
        // The list holds a strong reference, while the registered maps hold weak ones. An edited
        // record therefore stays alive until it is saved or rolled back, even if its user drops
        // it.
        m_updated.push_back(data.shared_from_this());
    }
}

bool ModelContext::hasChanges() const
{
    if (!m_inserted.empty() || !m_deleted.empty())
        return true;
    return std::any_of(m_updated.begin(), m_updated.end(), [](const auto &d) { return d->dirtyMask != 0; });
}

// ---------------------------------------------------------------------------
// Reading

std::expected<std::shared_ptr<RecordData>, ObjectStoreError> ModelContext::materialize(int entityIndex, sqlite3_stmt *stmt,
                                                                                     StoredRow::Reader &reader)
{
    const EntitySpec &entity = m_schema->models()[size_t(entityIndex)];
    // The key is expected in the first column of every row query, and the remaining columns in the
    // order of the entity's fields. Queries that end here must take their columns from
    // columnNames().
    const qint64 pk = sqlite3_column_int64(stmt, 0);
    auto &map = m_registered[size_t(entityIndex)];
    // One lookup: the slot is found or made here and filled below. (The
    // observers told of changed values may fetch and so change the map: the
    // slot is not used again on that path.)
    const auto [slot, isNew] = map.try_emplace(pk);
    if (!isNew) {
        if (auto existing = slot->second.lock()) {
            // A record that waits for its deletion is returned as it is, without taking values
            // from the row. fetchData() recognises it by its state and leaves it out.
            if (existing->state == RecordData::State::deleted)
                return existing;
            ObjectStoreError error;
            if (!reader.read(stmt, entity, error))
                return std::unexpected(error);
            // Take the stored values again for every field this context has not changed.
            for (size_t i = 0; i < entity.fields.size(); ++i) {
                // Fields with unsaved changes keep the user's value: if field 2 was edited the
                // mask is 4, and the bit for i = 2 skips it. The others are compared first, so
                // observers hear only of values that another connection has really changed.
                if (!entity.fields[i].hasColumn || (existing->dirtyMask & (quint64(1) << i)))
                    continue;
                Value value = reader.value(entity, i);
                if (!valuesEqual(existing->values[i], value)) {
                    existing->registrar.notify(int(i), ObservationPhase::willSet);
                    existing->values[i] = std::move(value);
                    existing->registrar.notify(int(i), ObservationPhase::didSet);
                }
            }
            return existing;
        }
    }
    ObjectStoreError error;
    // The row is read completely before a record is made, so a row that fails to read leaves no
    // half-filled object behind. A slot left empty is treated as free the next time the key comes
    // up, and a sweep removes it.
    if (!reader.read(stmt, entity, error))
        return std::unexpected(error); // the empty slot counts as expired
    auto data = std::make_shared<RecordData>(m_schema, entity, reader.take());
    data->context = this;
    data->pk = pk;
    data->state = RecordData::State::saved;
    slot->second = data;
    sweepIfLarge(map, m_sweepThreshold);
    return data;
}

// A record that is still alive in this context is returned without touching the file, so its
// values can be older than the stored ones, and it may be waiting for deletion; record() tests for
// that. A null result without an error means that there is no such row, or that the key or type is
// not valid.
std::expected<std::shared_ptr<RecordData>, ObjectStoreError> ModelContext::objectForKey(int entityIndex, qint64 pk)
{
    if (entityIndex < 0 || pk <= 0)
        return nullptr;
    auto &map = m_registered[size_t(entityIndex)];
    if (auto it = map.find(pk); it != map.end())
        if (auto existing = it->second.lock())
            return existing;
    const EntitySpec &entity = m_schema->models()[size_t(entityIndex)];
    QStringList columns;
    for (const auto &c : entity.columnNames())
        columns << quoteIdentifier(c);
    auto stmt = m_connection->prepare(QStringLiteral("SELECT %1 FROM %2 WHERE \"pk\" = ?").arg(columns.join(QStringLiteral(", ")), quoteIdentifier(entity.name)));
    if (!stmt)
        return std::unexpected(stmt.error());
    StatementReset reset(*stmt);
    sqlite3_bind_int64(*stmt, 1, pk);
    const int rc = sqlite3_step(*stmt);
    if (rc == SQLITE_DONE)
        return nullptr;
    if (rc != SQLITE_ROW)
        return std::unexpected(m_connection->lastError(QStringLiteral("cannot read %1").arg(entity.name)));
    StoredRow::Reader reader;
    return materialize(entityIndex, *stmt, reader);
}

// The object in the link wins over its key, as a new target has no key to look up yet. A missing
// row and a failed read both give null, so callers see an empty relationship in either case.
std::shared_ptr<RecordData> ModelContext::resolveLink(const Value &value, const FieldSpec &field)
{
    const auto *link = std::get_if<ObjectLink>(&value);
    if (!link)
        return nullptr;
    if (link->object)
        return link->object;
    auto resolved = objectForKey(m_schema->entityIndex(field.target), link->pk);
    return resolved ? *resolved : nullptr;
}

std::vector<std::shared_ptr<RecordData>> ModelContext::membersOf(const std::shared_ptr<RecordData> &data, int field)
{
    const FieldSpec &f = data->entity->field(field);
    if (f.partnerField < 0)
        return {};
    const EntitySpec *target = m_schema->entity(f.target);
    FetchDescriptor d;
    d.entityName = target->name;
    // The link carries both the key and the object, so it works for saved and unsaved owners. SQL
    // matches stored members by key. For an owner without a row the key is 0, which matches
    // nothing stored, and its members are found by evaluate() among the changed records.
    d.predicate = Predicate::equal(target->field(f.partnerField).name, Value(ObjectLink{data->pk, data}));
    auto members = fetchData(d);
    return members ? std::move(*members) : std::vector<std::shared_ptr<RecordData>>{};
}

// Gives each owner the list membersOf() would give, but with one fetch of the whole target type
// instead of one per owner. All owners must be of the same type, as the relationship is read from
// the first. The fetch is in key order, so each list keeps that order too.
std::vector<std::vector<std::shared_ptr<RecordData>>> ModelContext::membersOfEach(const std::vector<std::shared_ptr<RecordData>> &owners,
                                                                                   int field)
{
    std::vector<std::vector<std::shared_ptr<RecordData>>> out(owners.size());
    if (owners.empty())
        return out;
    const FieldSpec &f = owners.front()->entity->field(field);
    if (f.partnerField < 0)
        return out;
    // Unsaved changes put members that changed owner after the stored ones,
    // an order only the owner's own fetch keeps.
    if (hasChanges()) {
        for (size_t i = 0; i < owners.size(); ++i)
            out[i] = membersOf(owners[i], field);
        return out;
    }
    // A member names its owner by object or by key, as the equality of links has it.
    std::unordered_map<const RecordData *, size_t> byObject;
    // Maps an owner's key to its place in the result. With owners of keys 4 and 9, a member that
    // names 9 goes to out[1]. If an owner is given twice, the first place gets the members and the
    // second stays empty.
    std::unordered_map<qint64, size_t> byKey;
    for (size_t i = 0; i < owners.size(); ++i) {
        byObject.emplace(owners[i].get(), i);
        if (owners[i]->pk != 0)
            byKey.emplace(owners[i]->pk, i);
    }
    FetchDescriptor every;
    every.entityName = f.target;
    auto members = fetchData(every);
    if (!members)
        return out;
    for (auto &member : *members) {
        const auto *link = std::get_if<ObjectLink>(&member->values[size_t(f.partnerField)]);
        if (!link)
            continue;
        std::optional<size_t> owner;
        if (const auto it = byObject.find(link->object.get()); link->object && it != byObject.end())
            owner = it->second;
        else if (const auto key = linkKey(member->values[size_t(f.partnerField)]); key != 0)
            if (const auto at = byKey.find(key); at != byKey.end())
                owner = at->second;
        if (owner)
            out[*owner].push_back(std::move(member));
    }
    return out;
}

// Counts in SQL, without loading any member. Groups come back for every owner in the table, and
// those not asked for are ignored; owners without a group keep their 0. A statement that cannot be
// prepared leaves all counts at 0.
std::vector<qint64> ModelContext::memberCountsOfEach(const std::vector<std::shared_ptr<RecordData>> &owners, int field)
{
    std::vector<qint64> out(owners.size(), 0);
    if (owners.empty())
        return out;
    const FieldSpec &f = owners.front()->entity->field(field);
    const EntitySpec *target = m_schema->entity(f.target);
    if (f.partnerField < 0 || !target)
        return out;
    // The stored links cannot tell where unsaved changes have moved members.
    if (hasChanges()) {
        const auto members = membersOfEach(owners, field);
        for (size_t i = 0; i < owners.size(); ++i)
            out[i] = qint64(members[i].size());
        return out;
    }
    std::unordered_map<qint64, size_t> byKey;
    for (size_t i = 0; i < owners.size(); ++i)
        if (owners[i]->pk != 0)
            byKey.emplace(owners[i]->pk, i);
    const QString link = quoteIdentifier(target->field(f.partnerField).name);
    auto stmt = m_connection->prepare(QStringLiteral("SELECT %1, COUNT(*) FROM %2 WHERE %1 IS NOT NULL GROUP BY %1").arg(link, quoteIdentifier(target->name)));
    if (!stmt)
        return out;
    StatementReset reset(*stmt);
    while (sqlite3_step(*stmt) == SQLITE_ROW)
        if (const auto it = byKey.find(sqlite3_column_int64(*stmt, 0)); it != byKey.end())
            out[it->second] = sqlite3_column_int64(*stmt, 1);
    return out;
}

// The in-memory counterpart of QueryBuilder::resolve(), used for predicates and sort keys. An
// empty relationship on the way gives a null value, as the LEFT JOIN does in SQL, and not an
// error. Errors are kept for paths that do not fit the schema.
std::expected<Value, ObjectStoreError> ModelContext::valueAtKeyPath(const std::shared_ptr<RecordData> &start, QStringView keyPath)
{
    std::shared_ptr<RecordData> data = start;
    const auto parts = keyPath.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (!data)
            return Value();
        const int index = data->entity->fieldIndex(parts[i]);
        if (index < 0)
            return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 has no field %2").arg(data->entity->name, parts[i].toString())));
        const FieldSpec &f = data->entity->field(index);
        const bool last = i == parts.size() - 1;
        if (!f.isRelationship()) {
            if (!last)
                return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 is not a relationship").arg(f.name)));
            return data->values[size_t(index)];
        }
        if (f.kind == FieldKind::ToMany)
            return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 is a to-many relationship").arg(f.name)));
        std::shared_ptr<RecordData> next;
        if (f.hasColumn) {
            if (last)
                return data->values[size_t(index)];
            next = resolveLink(data->values[size_t(index)], f);
        } else {
            // The link is stored on the other side, so the target has to be looked for with a
            // fetch. This can run SQL for every record that is evaluated or sorted, which is why
            // sortInMemory() reads each key only once.
            auto members = membersOf(data, index);
            if (!members.empty())
                next = members.front();
            if (last)
                return next ? Value(ObjectLink{next->pk, next}) : Value();
        }
        data = next;
    }
    return Value();
}

// Must agree with QueryBuilder::condition(), since one fetch applies SQL to the stored rows and
// this to the changed records. AND stops at the first false operand and OR at the first true one.
// An error is passed up and not counted as false.
std::expected<bool, ObjectStoreError> ModelContext::evaluate(const Predicate &p, const std::shared_ptr<RecordData> &data)
{
    using Op = Predicate::Op;
    switch (p.op) {
    case Op::all:
        return true;
    case Op::andAll:
        for (const auto &o : p.operands) {
            auto r = evaluate(o, data);
            if (!r || !*r)
                return r;
        }
        return true;
    case Op::orAny:
        for (const auto &o : p.operands) {
            auto r = evaluate(o, data);
            if (!r || *r)
                return r;
        }
        return false;
    case Op::negate: {
        if (p.operands.size() != 1)
            return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("a negation takes one operand")));
        auto r = evaluate(p.operands.front(), data);
        if (!r)
            return r;
        return !*r;
    }
    default:
        break;
    }
    auto value = valueAtKeyPath(data, p.keyPath);
    if (!value)
        return std::unexpected(value.error());
    if (p.op == Op::isNull)
        return isNull(*value);
    if (p.op == Op::isNotNull)
        return !isNull(*value);
    if (isNull(*value) || isNull(p.value))
        return false; // as SQL: a comparison with absent is not true
    Value lhs = *value;
    // Links have no order, so only equality and inequality can hold and the other comparisons give
    // false. valuesEqual() is used instead of the keys alone, as two unsaved records would both
    // have the key 0.
    if (std::holds_alternative<ObjectLink>(lhs) || std::holds_alternative<ObjectLink>(p.value)) {
        const bool equal = std::holds_alternative<ObjectLink>(lhs) && std::holds_alternative<ObjectLink>(p.value) && valuesEqual(lhs, p.value);
        if (p.op == Op::equal)
            return equal;
        if (p.op == Op::notEqual)
            return !equal;
        return false;
    }
    // Types must match here as they must in bindValue(), so a wrongly typed predicate is an error
    // in both paths. Null values have already been answered above, so they do not end up here.
    if (lhs.index() != p.value.index())
        return std::unexpected(ObjectStoreError::make(Code::typeMismatch, QStringLiteral("the value compared with %1 has the wrong type").arg(p.keyPath)));
    // The order is partial: values that cannot be ordered, such as a NaN, satisfy none of the four
    // order comparisons below.
    const auto order = compareValues(lhs, p.value);
    switch (p.op) {
    case Op::equal:
        return valuesEqual(lhs, p.value);
    case Op::notEqual:
        return !valuesEqual(lhs, p.value);
    case Op::less:
        return order == std::partial_ordering::less;
    case Op::lessOrEqual:
        return order == std::partial_ordering::less || order == std::partial_ordering::equivalent;
    case Op::greater:
        return order == std::partial_ordering::greater;
    case Op::greaterOrEqual:
        return order == std::partial_ordering::greater || order == std::partial_ordering::equivalent;
    default:
        return false;
    }
}

std::expected<void, ObjectStoreError> ModelContext::sortInMemory(std::vector<std::shared_ptr<RecordData>> &records,
                                                                  const std::vector<SortDescriptor> &sortBy)
{
    if (sortBy.empty() || records.size() < 2)
        return {};
    // Read every key once.
    std::vector<std::vector<Value>> keys(records.size());
    // Keys are read before sorting because reading one may run a query and may fail. The
    // comparison function can do neither: it has no way to return an error, and its answers must
    // not change during the sort.
    for (size_t r = 0; r < records.size(); ++r) {
        for (const auto &s : sortBy) {
            auto v = valueAtKeyPath(records[r], s.keyPath);
            if (!v)
                return std::unexpected(v.error());
            keys[r].push_back(std::move(*v));
        }
    }
    // The user's locale; the "C" locale collates without numeric runs, so it
    // falls back to the root order of English.
    QLocale locale = QLocale::system();
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator collator(locale);
    // Numeric mode compares runs of digits as numbers, so "Item 9" comes before "Item 10". SQL
    // would order them as plain text, which is why a localized sort is done here and not in the
    // query.
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::vector<size_t> order(records.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    // Positions are sorted instead of records, so that the key lists need not move along. The sort
    // is stable, so ties keep the order in which the records came in: stored rows in their SQL
    // order, then records added from the unsaved lists. Descending order reverses each comparison
    // but not the ties.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        for (size_t k = 0; k < sortBy.size(); ++k) {
            const Value &x = keys[a][k];
            const Value &y = keys[b][k];
            int c = 0;
            const auto *sx = std::get_if<QString>(&x);
            const auto *sy = std::get_if<QString>(&y);
            if (sortBy[k].comparison == SortDescriptor::Comparison::localizedStandard && sx && sy) {
                c = collator.compare(*sx, *sy);
            } else {
                const auto o = compareValues(x, y);
                c = o == std::partial_ordering::less ? -1 : o == std::partial_ordering::greater ? 1 : 0;
            }
            if (c != 0)
                return sortBy[k].ascending ? c < 0 : c > 0;
        }
        return false;
    });
    std::vector<std::shared_ptr<RecordData>> sorted;
    sorted.reserve(records.size());
    for (size_t i : order)
        sorted.push_back(std::move(records[i]));
    records = std::move(sorted);
    return {};
}

// The central read, also used by the relationship functions. Without unsaved changes and localized
// sorting, SQL does all the work. Otherwise SQL only supplies the candidates, and filtering of
// changed records, sorting and paging are finished in memory.
std::expected<std::vector<std::shared_ptr<RecordData>>, ObjectStoreError> ModelContext::fetchData(const FetchDescriptor &descriptor)
{
    const int entityIndex = m_schema->entityIndex(descriptor.entityName);
    if (entityIndex < 0)
        return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("no record type %1 in schema %2").arg(descriptor.entityName, m_schema->versionIdentifier().text())));
    const EntitySpec &entity = m_schema->models()[size_t(entityIndex)];
    const bool localized = std::any_of(descriptor.sortBy.begin(), descriptor.sortBy.end(),
                                       [](const auto &s) { return s.comparison == SortDescriptor::Comparison::localizedStandard; });
    const bool merge = hasChanges();
    // In this case the limit is kept out of the SQL. With a limit of 10, a row that was deleted
    // here but not yet saved would take one of the ten places, and a localized sort would order
    // only the ten rows that SQL happened to choose.
    const bool inMemory = merge || localized;

    auto query = buildQuery(entity, descriptor, !inMemory, false);
    if (!query)
        return std::unexpected(query.error());
    auto stmt = prepareBound(*query);
    if (!stmt)
        return std::unexpected(stmt.error());
    StatementReset reset(*stmt);
    std::vector<std::shared_ptr<RecordData>> rows;
    StoredRow::Reader reader;
    for (;;) {
        const int rc = sqlite3_step(*stmt);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW)
            return std::unexpected(m_connection->lastError(QStringLiteral("fetch of %1 failed").arg(entity.name)));
        auto data = materialize(entityIndex, *stmt, reader);
        if (!data) {
            if (leavesOut(data.error(), entity, *stmt))
                continue;
            return std::unexpected(data.error());
        }
        rows.push_back(std::move(*data));
    }
    if (!inMemory)
        return rows;

    std::vector<std::shared_ptr<RecordData>> result;
    result.reserve(rows.size());
    std::set<RecordData *> seen;
    for (auto &d : rows) {
        // Every row is marked as seen, even one that is dropped below. The later pass over the
        // changed records then neither adds a record twice nor evaluates one again that has
        // already been turned down.
        seen.insert(d.get());
        if (d->state == RecordData::State::deleted)
            continue;
        // SQL tested the stored values, so an edited record is tested again with its current ones.
        // Records without changes need no second test, since materialize() has just given them the
        // values of the row.
        if (d->dirtyMask != 0) {
            auto keep = evaluate(descriptor.predicate, d);
            if (!keep)
                return std::unexpected(keep.error());
            if (!*keep)
                continue;
        }
        result.push_back(d);
    }
    if (merge) {
        // Finds the matches SQL could not see: new records, which have no row, and edited ones
        // whose stored values do not match but whose present values do.
        for (const auto *list : {&m_inserted, &m_updated}) {
            for (const auto &d : *list) {
                if (d->entity != &entity || d->state == RecordData::State::deleted || seen.count(d.get()))
                    continue;
                seen.insert(d.get());
                auto keep = evaluate(descriptor.predicate, d);
                if (!keep)
                    return std::unexpected(keep.error());
                if (*keep)
                    result.push_back(d);
            }
        }
    }
    if (auto r = sortInMemory(result, descriptor.sortBy); !r)
        return std::unexpected(r.error());
    // The offset is cut before the limit, as in SQL. With 5 results, an offset of 2 and a limit of
    // 2 leave the third and the fourth. An offset past the end is held to the size and gives an
    // empty result.
    const size_t offset = size_t(std::max(0, descriptor.fetchOffset));
    if (offset > 0)
        result.erase(result.begin(), result.begin() + qsizetype(std::min(offset, result.size())));
    if (descriptor.fetchLimit && result.size() > size_t(std::max(0, *descriptor.fetchLimit)))
        result.resize(size_t(std::max(0, *descriptor.fetchLimit)));
    return result;
}

std::expected<std::vector<PersistentRecord>, ObjectStoreError> ModelContext::fetch(const FetchDescriptor &descriptor)
{
    auto data = fetchData(descriptor);
    if (!data)
        return std::unexpected(data.error());
    std::vector<PersistentRecord> out;
    out.reserve(data->size());
    for (auto &d : *data)
        out.emplace_back(std::move(d));
    return out;
}

// On success the caller gets a statement ready to step and has to reset it, which callers do with
// a StatementReset. If a value does not fit its field, the reset is done here, since the caller
// then gets no statement.
std::expected<sqlite3_stmt *, ObjectStoreError> ModelContext::prepareBound(const SqlQuery &query)
{
    auto stmt = m_connection->prepare(query.sql);
    if (!stmt)
        return stmt;
    for (size_t i = 0; i < query.bindings.size(); ++i) {
        const auto &[value, field] = query.bindings[i];
        // SQLite numbers its parameters from 1, so the binding at position 0 goes to parameter 1.
        if (auto r = bindValue(*stmt, int(i + 1), value, *field); !r) {
            StatementReset reset(*stmt);
            return std::unexpected(r.error());
        }
    }
    return stmt;
}

// Streams chosen columns to a callback without making or registering records, so its memory does
// not grow with the number of rows. It reads only what is stored, and therefore refuses a context
// with unsaved changes and any sort that needs all rows in memory.
std::expected<void, ObjectStoreError> ModelContext::scan(const FetchDescriptor &descriptor, const QStringList &fields,
                                                        const std::function<bool(qint64, std::vector<Value> &)> &each)
{
    const EntitySpec *entity = m_schema->entity(descriptor.entityName);
    if (!entity)
        return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("no record type %1").arg(descriptor.entityName)));
    if (hasChanges())
        return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("a scan of %1 in a context with unsaved changes").arg(entity->name)));
    for (const auto &sort : descriptor.sortBy)
        if (sort.comparison == SortDescriptor::Comparison::localizedStandard)
            return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("a scan of %1 in an order compared in memory").arg(entity->name)));
    // The fields read, as a record type of their own, so that the row reader
    // checks each column as a fetch does.
    EntitySpec read;
    read.name = entity->name;
    // The order of the given names is kept, so values[i] belongs to fields[i] in the callback.
    // Only fields with a column can be read; a derived relationship is refused.
    for (const QString &name : fields) {
        const int i = entity->fieldIndex(name);
        if (i < 0 || !entity->field(i).hasColumn)
            return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 has no stored field %2").arg(entity->name, name)));
        read.fields.push_back(entity->field(i));
    }
    auto query = buildQuery(*entity, descriptor, true, false, &read);
    if (!query)
        return std::unexpected(query.error());
    auto stmt = prepareBound(*query);
    if (!stmt)
        return std::unexpected(stmt.error());
    StatementReset reset(*stmt);
    StoredRow::Reader reader;
    std::vector<Value> values(read.fields.size());
    for (;;) {
        const int rc = sqlite3_step(*stmt);
        if (rc == SQLITE_DONE)
            return {};
        if (rc != SQLITE_ROW)
            return std::unexpected(m_connection->lastError(QStringLiteral("scan of %1 failed").arg(entity->name)));
        ObjectStoreError error;
        if (!reader.read(*stmt, read, error)) {
            if (leavesOut(error, *entity, *stmt))
                continue;
            return std::unexpected(error);
        }
        // Every value is set again for each row, so the callback may move values out of the vector
        // but must not keep a reference to it. Returning false from the callback ends the scan
        // early and still counts as success.
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = reader.value(read, i);
        if (!each(sqlite3_column_int64(*stmt, 0), values))
            return {};
    }
}

std::expected<qint64, ObjectStoreError> ModelContext::fetchCount(const FetchDescriptor &descriptor)
{
    const EntitySpec *entity = m_schema->entity(descriptor.entityName);
    if (!entity)
        return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("no record type %1").arg(descriptor.entityName)));
    // COUNT(*) yields a single row, so a limit or offset would act on that row and not on the
    // matches. These cases, and unsaved changes, are counted by fetching: 50 matches with an
    // offset of 10 and a limit of 20 give 20.
    if (hasChanges() || descriptor.fetchLimit || descriptor.fetchOffset > 0) {
        auto rows = fetchData(descriptor);
        if (!rows)
            return std::unexpected(rows.error());
        return qint64(rows->size());
    }
    auto query = buildQuery(*entity, descriptor, false, true);
    if (!query)
        return std::unexpected(query.error());
    auto stmt = prepareBound(*query);
    if (!stmt)
        return std::unexpected(stmt.error());
    StatementReset reset(*stmt);
    if (sqlite3_step(*stmt) != SQLITE_ROW)
        return std::unexpected(m_connection->lastError(QStringLiteral("count of %1 failed").arg(entity->name)));
    return sqlite3_column_int64(*stmt, 0);
}

std::expected<std::optional<PersistentRecord>, ObjectStoreError> ModelContext::record(const PersistentIdentifier &id)
{
    // An identifier from another store is answered with "no record" and not an error, because its
    // key could belong to an unrelated row in this store.
    if (id.storeIdentifier != m_storeIdentifier)
        return std::optional<PersistentRecord>();
    auto data = objectForKey(m_schema->entityIndex(id.entityName), id.primaryKey);
    if (!data)
        return std::unexpected(data.error());
    if (!*data || (*data)->state == RecordData::State::deleted)
        return std::optional<PersistentRecord>();
    return std::optional<PersistentRecord>(PersistentRecord(*data));
}

// ---------------------------------------------------------------------------
// Saving

std::expected<void, ObjectStoreError> ModelContext::insertRow(const std::shared_ptr<RecordData> &data)
{
    // A key other than 0 means that the row was already written in this save, as the target of
    // another new record's link. writeChanges() still comes to it in its own loop, and this test
    // keeps it from being inserted twice.
    if (data->pk != 0)
        return {};
    const EntitySpec &entity = *data->entity;
    // Rows this one refers to go first.
    for (size_t i = 0; i < entity.fields.size(); ++i) {
        const FieldSpec &f = entity.fields[i];
        if (f.kind != FieldKind::ToOne || !f.hasColumn)
            continue;
        const auto *link = std::get_if<ObjectLink>(&data->values[i]);
        if (!link || !link->object || link->object->pk != 0)
            continue;
        if (link->object->context != this || link->object->state != RecordData::State::inserted)
            return std::unexpected(ObjectStoreError::make(Code::typeMismatch, QStringLiteral("%1.%2 refers to a record that is not in this context").arg(entity.name, f.name)));
        if (auto r = insertRow(link->object); !r)
            return r;
    }
    // One prepared INSERT per record type for the life of the connection.
    const size_t entityIndex = size_t(entityIndexOf(*m_schema, &entity));
    if (m_insertStatements.size() < m_schema->models().size())
        m_insertStatements.resize(m_schema->models().size(), nullptr);
    // The statement is fetched only after the referred rows have been written. A referred record
    // can be of the same type and use this same statement, which would overwrite values already
    // bound here.
    sqlite3_stmt *cached = m_insertStatements[entityIndex];
    if (!cached) {
        QStringList names, marks;
        for (const auto &f : entity.fields)
            if (f.hasColumn) {
                names << quoteIdentifier(f.name);
                marks << QStringLiteral("?");
            }
        auto prepared = m_connection->prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                                  .arg(quoteIdentifier(entity.name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(','))));
        if (!prepared)
            return std::unexpected(prepared.error());
        cached = m_insertStatements[entityIndex] = *prepared;
    } else {
        // A reset does not clear the bound values, so they are cleared separately and none from
        // the previous record can remain.
        sqlite3_reset(cached);
        sqlite3_clear_bindings(cached);
    }
    sqlite3_stmt **stmt = &cached;
    StatementReset reset(*stmt);
    int param = 1;
    for (size_t i = 0; i < entity.fields.size(); ++i) {
        const FieldSpec &f = entity.fields[i];
        if (!f.hasColumn)
            continue;
        // Parameters are filled in the same order, and with the same hasColumn test, as the names
        // and marks were listed when the statement was prepared. Both loops must change together.
        if (auto r = bindValue(*stmt, param++, data->values[i], f); !r)
            return r;
    }
    if (sqlite3_step(*stmt) != SQLITE_DONE)
        return std::unexpected(m_connection->lastError(QStringLiteral("insert into %1 failed").arg(entity.name)));
    // The INSERT names no key, so SQLite chooses the rowid, which is used as the record's key from
    // here on. It may be the key of a row that another context has deleted; a record still
    // registered under it has lost its row and is detached next.
    data->pk = sqlite3_last_insert_rowid(m_connection->handle());
    if (detachHolder(int(entityIndex), data->pk, data.get()))
        return std::unexpected(ObjectStoreError::make(Code::recordGone, QStringLiteral("a changed %1 was deleted by another context").arg(entity.name)));
    return {};
}

// Expects an open transaction and leaves the pending lists in place for save() to settle. New rows
// go first, so that updates can store their keys; updates come before deletes, so that links to a
// deleted record are cleared before its row goes.
std::expected<void, ObjectStoreError> ModelContext::writeChanges()
{
    for (size_t i = 0; i < m_inserted.size(); ++i)
        if (auto r = insertRow(m_inserted[i]); !r)
            return r;

    for (const auto &d : m_updated) {
        // An edited record that was then deleted is passed over, since its row is removed below.
        if (d->state != RecordData::State::saved || d->dirtyMask == 0)
            continue;
        const EntitySpec &entity = *d->entity;
        QStringList sets;
        std::vector<int> fields;
        for (size_t i = 0; i < entity.fields.size(); ++i)
            if ((d->dirtyMask & (quint64(1) << i)) && entity.fields[i].hasColumn) {
                sets << quoteIdentifier(entity.fields[i].name) + QStringLiteral(" = ?");
                fields.push_back(int(i));
            }
        if (fields.empty())
            continue;
        auto stmt = m_connection->prepare(QStringLiteral("UPDATE %1 SET %2 WHERE \"pk\" = ?").arg(quoteIdentifier(entity.name), sets.join(QStringLiteral(", "))));
        if (!stmt)
            return std::unexpected(stmt.error());
        StatementReset reset(*stmt);
        int param = 1;
        for (int f : fields)
            if (auto r = bindValue(*stmt, param++, d->values[size_t(f)], entity.field(f)); !r)
                return r;
        // The key follows the changed fields: with two of them it is parameter 3, the value
        // `param` has reached by then.
        sqlite3_bind_int64(*stmt, param, d->pk);
        if (sqlite3_step(*stmt) != SQLITE_DONE)
            return std::unexpected(m_connection->lastError(QStringLiteral("update of %1 failed").arg(entity.name)));
        // No row changed means that the key no longer exists, so the edit has nowhere to go and
        // the whole save fails. SQLite counts matched rows, so writing a value equal to the stored
        // one does not look like this. Deletes have no such test, as a row already gone is the
        // result they want.
        if (sqlite3_changes(m_connection->handle()) == 0)
            return std::unexpected(ObjectStoreError::make(Code::recordGone, QStringLiteral("a changed %1 was deleted by another context").arg(entity.name)));
    }

    for (const auto &d : m_deleted) {
        if (!d->deletedFromSaved)
            continue;
        auto stmt = m_connection->prepare(QStringLiteral("DELETE FROM %1 WHERE \"pk\" = ?").arg(quoteIdentifier(d->entity->name)));
        if (!stmt)
            return std::unexpected(stmt.error());
        StatementReset reset(*stmt);
        sqlite3_bind_int64(*stmt, 1, d->pk);
        if (sqlite3_step(*stmt) != SQLITE_DONE)
            return std::unexpected(m_connection->lastError(QStringLiteral("delete from %1 failed").arg(d->entity->name)));
    }
    return {};
}

// Checks, opens a transaction or savepoint, writes, commits, and only then marks the records as
// saved. If writing or committing fails, the pending lists stay, so that the save can be tried
// again or rolled back.
std::expected<void, ObjectStoreError> ModelContext::save(Durability durability)
{
    if (!hasChanges())
        return {};
    if (!m_allowsSave)
        return std::unexpected(ObjectStoreError::make(Code::readOnly, QStringLiteral("the store was opened without writes")));
    // A damaged file takes nothing more: a row written now might never read
    // back, and a file moved on its strength would have no record. Nor does
    // one whose check has not yet spoken.
    if (m_health)
        (void)m_health->waitForCheck(-1);
    if (m_health && m_health->isDamaged())
        return std::unexpected(ObjectStoreError::make(Code::notADatabase, QStringLiteral("the store file is damaged; nothing is written to it")));
    // Inside a transaction that someone else owns (a migration stage), the save
    // is a savepoint of it, and the did-save waits for nobody: nothing is
    // committed until that transaction is.
    const bool nested = m_connection->inTransaction();
    // In WAL mode a commit without a sync is still appended in order: a later
    // synced commit or checkpoint carries it to the disk.
    struct DeferredSync {
        // Set only when the sync level was lowered, and then restores it on every way out,
        // failures included. SQLite does not change this setting inside a transaction, so it is
        // lowered before BEGIN, restored after the commit or rollback, and left alone for a nested
        // save.
        SqliteConnection *connection = nullptr;
        ~DeferredSync()
        {
            if (connection)
                (void)connection->exec(QStringLiteral("PRAGMA synchronous=FULL"));
        }
    } deferred;
    if (durability == Durability::deferred && !nested &&
        m_connection->exec(QStringLiteral("PRAGMA synchronous=NORMAL")).has_value())
        deferred.connection = m_connection.get();
    // BEGIN IMMEDIATE takes the write lock at the start. A plain BEGIN would take it at the first
    // write, where the change from reading to writing can fail because another connection has
    // written in between.
    if (auto r = m_connection->exec(nested ? QStringLiteral("SAVEPOINT quimo_save") : QStringLiteral("BEGIN IMMEDIATE")); !r)
        return r;
    auto undo = [&] {
        // ROLLBACK TO undoes the work but leaves the savepoint open, so it also has to be
        // released. The outer transaction goes on and remains its owner's to commit or undo.
        if (nested)
            (void)m_connection->exec(QStringLiteral("ROLLBACK TO quimo_save; RELEASE quimo_save"));
        else
            (void)m_connection->exec(QStringLiteral("ROLLBACK"));
        // The rows are gone again, so their keys must go as well. With a key left in place,
        // insertRow() would take the record for written and leave it out of the next attempt.
        for (auto &d : m_inserted)
            d->pk = 0;
    };
    if (auto r = writeChanges(); !r) {
        undo();
        return r;
    }
    if (auto r = m_connection->exec(nested ? QStringLiteral("RELEASE quimo_save") : QStringLiteral("COMMIT")); !r) {
        // A failed COMMIT, for instance because the database is busy, can leave the transaction
        // open. Without this rollback the next save would find it, take itself for nested and
        // commit nothing.
        undo();
        return r;
    }

    // Committed: settle the context.
    std::vector<bool> touched(m_schema->models().size(), false);
    QList<PersistentIdentifier> ids;
    ids.reserve(qsizetype(m_inserted.size() + m_updated.size() + m_deleted.size()));
    auto note = [&](const RecordData &d) {
        touched[size_t(entityIndexOf(*m_schema, d.entity))] = true;
        ids.append(PersistentIdentifier{m_storeIdentifier, d.entity->name, d.pk});
    };
    for (auto &d : m_inserted) {
        d->state = RecordData::State::saved;
        register_(d);
        note(*d);
    }
    for (auto &d : m_updated) {
        // Read before the mask is cleared. A record that was edited and then deleted is not noted
        // here, so its identifier is reported once, by the loop over the deletes.
        const bool changed = d->dirtyMask != 0 && d->state == RecordData::State::saved;
        d->dirtyMask = 0;
        d->originals.clear();
        d->queuedForUpdate = false;
        if (changed)
            note(*d);
    }
    for (auto &d : m_deleted) {
        if (!d->deletedFromSaved)
            continue;
        // The identifier is noted while the record is still whole. Removing the map entry then
        // frees the key, so that a later row with the same key gets a record of its own and not
        // this deleted one.
        note(*d);
        m_registered[size_t(entityIndexOf(*m_schema, d->entity))].erase(d->pk);
        d->context = nullptr;
        d->dirtyMask = 0;
        d->originals.clear();
        d->queuedForUpdate = false;
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();

    // The signal is sent after the lists have been cleared, so a receiver that runs at once finds
    // a context without pending changes and can fetch from it or save again.
    if (!nested && !ids.isEmpty()) {
        QStringList entities;
        for (size_t i = 0; i < touched.size(); ++i)
            if (touched[i])
                entities << m_schema->models()[i].name;
        emit ObjectStoreNotifier::instance().didSave(entities, ids);
    }
    if (durability == Durability::foldedWhenQuiet && !nested && m_logFold)
        m_logFold->owe();
    return {};
}

void ModelContext::rollback()
{
    // Deleted records become saved again first. They were not removed from the registered maps, so
    // later fetches return the same objects. No SQL is run here, as nothing pending has reached
    // the file.
    for (auto &d : m_deleted) {
        if (d->deletedFromSaved) {
            d->state = RecordData::State::saved;
            d->deletedFromSaved = false;
        }
    }
    for (auto &d : m_updated) {
        // The first value noted for each field is the one it had before the edits, so one
        // assignment per field is enough. The links that a delete cleared on other records come
        // back in this way too, because deleteWithRules() noted them as changes.
        auto originals = std::move(d->originals);
        d->originals.clear();
        d->dirtyMask = 0;
        d->queuedForUpdate = false;
        for (auto &[field, value] : originals) {
            d->registrar.notify(field, ObservationPhase::willSet);
            d->values[size_t(field)] = std::move(value);
            d->registrar.notify(field, ObservationPhase::didSet);
        }
    }
    // New records return to the state insert() asks for, with no context and key 0. They keep
    // their values and can be inserted again.
    for (auto &d : m_inserted) {
        d->state = RecordData::State::detached;
        d->context = nullptr;
        d->pk = 0;
    }
    m_inserted.clear();
    m_updated.clear();
    m_deleted.clear();
}

} // namespace quimo
