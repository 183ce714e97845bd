/*
 * Reads and writes the fields of a record object, by field index or by dotted key path. A record
 * is a handle on shared RecordData, so its copies see the same values. Reads report to
 * Observation::recordAccess; write and writeToOne notify observers before and after the change and
 * tell the context, if there is one, before it. A relationship is stored on the side that has a
 * column, and the other side is worked out from it. Methods that take a field index use the data
 * unchecked, so they need a record that is not null.
 */
#include "PersistentRecord.h"

#include "FetchDescriptor.h"
#include "ModelContext.h"
#include "Observation.h"
#include "RecordData.h"

#include <algorithm>

namespace quimo {

namespace {

using Code = ObjectStoreError::Code;

// Whether setValue may store this value in this field. A null fits an optional field, and a to-one
// field whether optional or not. An enum's text must be one of its raw values. A to-many field
// takes no value at all: its membership changes through the members' own links.
bool fits(const FieldSpec &field, const Value &v)
{
    if (quimo::isNull(v))
        return field.optional || field.kind == FieldKind::ToOne;
    switch (field.kind) {
    case FieldKind::Uuid:
        return std::holds_alternative<QUuid>(v);
    case FieldKind::Text:
        return std::holds_alternative<QString>(v);
    case FieldKind::Enum:
        return std::holds_alternative<QString>(v) && field.enumRawValues.contains(std::get<QString>(v));
    case FieldKind::Int64:
        return std::holds_alternative<qint64>(v);
    case FieldKind::Float:
        return std::holds_alternative<double>(v);
    case FieldKind::Bool:
        return std::holds_alternative<bool>(v);
    case FieldKind::Date:
        return std::holds_alternative<Instant>(v);
    case FieldKind::Blob:
        return std::holds_alternative<QByteArray>(v);
    case FieldKind::TextList:
        return std::holds_alternative<QStringList>(v);
    case FieldKind::ToOne:
        return std::holds_alternative<ObjectLink>(v);
    case FieldKind::ToMany:
        return false;
    }
    return false;
}

// The object a link carries. Null for a value that is no link, but also for a link that holds only
// a key, which needs the context's resolveLink to follow.
std::shared_ptr<RecordData> linkedObject(const Value &v)
{
    const auto *l = std::get_if<ObjectLink>(&v);
    return l ? l->object : nullptr;
}

} // namespace

PersistentRecord::PersistentRecord(std::shared_ptr<RecordData> data) : m_data(std::move(data)) {}

const EntitySpec &PersistentRecord::entity() const
{
    return *m_data->entity;
}

QString PersistentRecord::entityName() const
{
    return m_data ? m_data->entity->name : QString();
}

PersistentIdentifier PersistentRecord::persistentModelID() const
{
    if (!m_data)
        return {};
    // A record that is inserted but not yet saved gets key 0, for which isValid() is false. A
    // deleted one keeps its row key, so it can still be named.
    const bool stored = m_data->pk > 0 && (m_data->state == RecordData::State::saved || m_data->state == RecordData::State::deleted);
    return PersistentIdentifier{m_data->context ? m_data->context->storeIdentifier() : QString(), m_data->entity->name,
                                stored ? m_data->pk : 0};
}

ModelContext *PersistentRecord::modelContext() const
{
    return m_data ? m_data->context : nullptr;
}

bool PersistentRecord::isDeleted() const
{
    return m_data && m_data->state == RecordData::State::deleted;
}

bool PersistentRecord::hasChanges() const
{
    return m_data && (m_data->state == RecordData::State::inserted || m_data->dirtyMask != 0 || m_data->deletedFromSaved);
}

// Needs a type that the schema knows. The assertion checks this in debug builds alone, so create()
// looks first and answers a null record. Fields without a default keep what RecordData's
// constructor gave them.
std::shared_ptr<RecordData> PersistentRecord::makeData(const SchemaPtr &schema, QStringView entityName)
{
    const EntitySpec *entity = schema->entity(entityName);
    Q_ASSERT_X(entity, "PersistentRecord::makeData", "unknown record type");
    auto d = std::make_shared<RecordData>(schema, *entity);
    for (size_t i = 0; i < d->entity->fields.size(); ++i)
        if (const auto &def = d->entity->fields[i].defaultValue)
            d->values[i] = *def;
    return d;
}

PersistentRecord PersistentRecord::create(const SchemaPtr &schema, const QString &entityName)
{
    if (!schema || !schema->entity(entityName))
        return PersistentRecord();
    return PersistentRecord(makeData(schema, entityName));
}

// Unlike write(), this tells neither observers nor the context, so a value set here is not noted
// as a change.
void PersistentRecord::initField(int field, Value value)
{
    m_data->values[size_t(field)] = std::move(value);
}

Value PersistentRecord::read(int field) const
{
    Observation::recordAccess(m_data, field);
    return m_data->values[size_t(field)];
}

void PersistentRecord::write(int field, Value value)
{
    RecordData &d = *m_data;
    d.registrar.notify(field, ObservationPhase::willSet);
    // The context is told while the old value is still in place: noteChange gets only the record
    // and the field, so after the assignment it could no longer see what was there.
    if (d.context)
        d.context->noteChange(d, field);
    d.values[size_t(field)] = std::move(value);
    d.registrar.notify(field, ObservationPhase::didSet);
}

// With a column, this record's own link is followed. Without one, the record whose partner field
// points here is looked for, through the context or among looseMembers. A target in the deleted
// state reads as absent.
std::optional<PersistentRecord> PersistentRecord::readToOne(int field) const
{
    Observation::recordAccess(m_data, field);
    const FieldSpec &f = m_data->entity->field(field);
    std::shared_ptr<RecordData> target;
    if (f.hasColumn) {
        if (m_data->context)
            target = m_data->context->resolveLink(m_data->values[size_t(field)], f);
        else
            target = linkedObject(m_data->values[size_t(field)]);
    } else if (m_data->context) {
        auto members = m_data->context->membersOf(m_data, field);
        if (!members.empty())
            target = members.front();
    } else {
        // These are only candidates: writeToOne adds to the list but does not take a record out
        // when its link moves on, so each is asked whether it still points here. If a member's
        // link goes from record 1 to record 2, record 1 still lists the member, but the check
        // skips it.
        for (const auto &weak : m_data->looseMembers)
            if (auto m = weak.lock(); m && m->entity->name == f.target && f.partnerField >= 0
                && linkedObject(m->values[size_t(f.partnerField)]) == m_data) {
                target = m;
                break;
            }
    }
    if (!target || target->state == RecordData::State::deleted)
        return std::nullopt;
    return PersistentRecord(target);
}

bool PersistentRecord::holdsLink(int field) const
{
    Observation::recordAccess(m_data, field);
    // Looks at the link itself, without resolveLink, so the related record need not be loaded for
    // the answer.
    const auto *link = std::get_if<ObjectLink>(&m_data->values[size_t(field)]);
    if (!link)
        return false;
    // A record deleted in this context has its link cleared by the delete
    // rules; one deleted elsewhere cleared it in the store.
    return link->object ? link->object->state != RecordData::State::deleted : link->pk > 0;
}

std::vector<PersistentRecord> PersistentRecord::readToMany(int field) const
{
    Observation::recordAccess(m_data, field);
    const FieldSpec &f = m_data->entity->field(field);
    std::vector<PersistentRecord> out;
    if (m_data->context) {
        for (auto &m : m_data->context->membersOf(m_data, field))
            out.emplace_back(std::move(m));
        return out;
    }
    for (const auto &weak : m_data->looseMembers)
        if (auto m = weak.lock(); m && m->entity->name == f.target && f.partnerField >= 0
            && linkedObject(m->values[size_t(f.partnerField)]) == m_data)
            out.emplace_back(std::move(m));
    return out;
}

// The context all of `records` (of one type) are in, and their data, each
// read observed; no context when they are not all in one.
std::pair<ModelContext *, std::vector<std::shared_ptr<RecordData>>> PersistentRecord::ownersInOneContext(const std::vector<PersistentRecord> &records,
                                                                                                      int field)
{
    ModelContext *context = records.empty() ? nullptr : records.front().modelContext();
    // The context's batch calls take owners of one type. One null record, other context or other
    // type sends the caller to its one-by-one path.
    const bool shared = context && std::all_of(records.begin(), records.end(), [&](const PersistentRecord &r) {
                            return r.m_data && r.m_data->context == context && r.m_data->entity == records.front().m_data->entity;
                        });
    // Nothing is recorded before this return, because the callers' fallback uses readToMany, which
    // records each access itself.
    if (!shared)
        return {nullptr, {}};
    std::vector<std::shared_ptr<RecordData>> owners;
    owners.reserve(records.size());
    for (const PersistentRecord &record : records) {
        Observation::recordAccess(record.m_data, field);
        owners.push_back(record.m_data);
    }
    return {context, std::move(owners)};
}

// The result has one list per record, in the order of `records`, on both paths; a record without
// members gets an empty list.
std::vector<std::vector<PersistentRecord>> PersistentRecord::readToManyOfEach(const std::vector<PersistentRecord> &records, int field)
{
    std::vector<std::vector<PersistentRecord>> out;
    out.reserve(records.size());
    auto [context, owners] = ownersInOneContext(records, field);
    if (!context) {
        for (const PersistentRecord &record : records)
            out.push_back(record.readToMany(field));
        return out;
    }
    for (auto &members : context->membersOfEach(owners, field)) {
        std::vector<PersistentRecord> &each = out.emplace_back();
        each.reserve(members.size());
        for (auto &m : members)
            each.emplace_back(std::move(m));
    }
    return out;
}

std::vector<qint64> PersistentRecord::countToManyOfEach(const std::vector<PersistentRecord> &records, int field)
{
    auto [context, owners] = ownersInOneContext(records, field);
    if (context)
        return context->memberCountsOfEach(owners, field);
    std::vector<qint64> out;
    out.reserve(records.size());
    for (const PersistentRecord &record : records)
        out.push_back(qint64(record.readToMany(field).size()));
    return out;
}

// Points the field at `target`, or clears it, and keeps both sides in step. The order matters: the
// old target is found before the value is overwritten, willSet goes to both sides, the value
// changes, then didSet follows. Only after that may a new target be inserted into this record's
// context.
void PersistentRecord::writeToOne(int field, const std::optional<PersistentRecord> &target)
{
    RecordData &d = *m_data;
    const FieldSpec &f = d.entity->field(field);
    const EntitySpec *targetEntity = d.schema->entity(f.target);
    const FieldSpec *partner = f.partnerField >= 0 ? &targetEntity->field(f.partnerField) : nullptr;
    std::shared_ptr<RecordData> newTarget = target ? target->data() : nullptr;

    if (!f.hasColumn) {
        // The non-owning side of a one-to-one pair: the write goes to the
        // owning side (the other record's column).
        if (!partner)
            return;
        // This pair is sent even when there is neither a current nor a new partner, and so no
        // write below that would notify.
        d.registrar.notify(field, ObservationPhase::willSet);
        // The current partner lets go first, unless it is the one being set. If record 1 is paired
        // with 2 and should be paired with 3, the column of 2 is cleared and then the column of 3
        // is set to 1.
        if (auto current = readToOne(field); current && current->data() != newTarget)
            current->writeToOne(f.partnerField, std::nullopt);
        if (newTarget)
            PersistentRecord(newTarget).writeToOne(f.partnerField, *this);
        d.registrar.notify(field, ObservationPhase::didSet);
        return;
    }

    std::shared_ptr<RecordData> oldTarget;
    if (d.context)
        oldTarget = d.context->resolveLink(d.values[size_t(field)], f);
    else
        oldTarget = linkedObject(d.values[size_t(field)]);

    // A one-to-one pair: whoever else pointed at the new target lets go.
    if (newTarget && partner && partner->kind == FieldKind::ToOne && d.context) {
        // The fetch also sees this context's unsaved links. If record 1 points at 3 and record 2
        // is now set to 3, the fetch finds 1 and clears it before 2 is written. The nested call
        // has no target, so it does not search again.
        FetchDescriptor holders;
        holders.entityName = d.entity->name;
        holders.predicate = Predicate::equal(f.name, PersistentRecord(newTarget));
        if (auto others = d.context->fetchData(holders))
            for (auto &o : *others)
                if (o != m_data)
                    PersistentRecord(o).writeToOne(field, std::nullopt);
    }

    auto notifyPartner = [&](const std::shared_ptr<RecordData> &t, ObservationPhase phase) {
        if (t && partner)
            t->registrar.notify(f.partnerField, phase);
    };
    notifyPartner(oldTarget, ObservationPhase::willSet);
    // Setting the same target again must not notify its partner field twice in one phase.
    if (newTarget != oldTarget)
        notifyPartner(newTarget, ObservationPhase::willSet);

    d.registrar.notify(field, ObservationPhase::willSet);
    if (d.context)
        d.context->noteChange(d, field);
    // The object goes in beside the key, so the link can be followed without a context, where
    // linkedObject is the only way.
    d.values[size_t(field)] = newTarget ? Value(ObjectLink{newTarget->pk, newTarget}) : Value();
    d.registrar.notify(field, ObservationPhase::didSet);

    notifyPartner(oldTarget, ObservationPhase::didSet);
    if (newTarget != oldTarget)
        notifyPartner(newTarget, ObservationPhase::didSet);

    if (newTarget) {
        // A target outside any context cannot ask one who points at it, so it remembers this
        // record for its own relationship reads.
        if (!newTarget->context)
            newTarget->looseMembers.push_back(m_data);
        // A new record joins the context of the record that now refers to it.
        if (d.context && !newTarget->context && newTarget->state == RecordData::State::detached)
            d.context->insert(PersistentRecord(newTarget));
    }
}

// Every part of the path but the last must be a to-one relationship. An unknown name or a to-many
// field is an error, but an absent record on the way ends the walk with a null value, and the
// parts after it are not checked. For `a.b`, `a` is read through readToOne and `b` from the record
// found; both count as observed reads.
std::expected<Value, ObjectStoreError> PersistentRecord::value(const QString &keyPath) const
{
    if (!m_data)
        return Value();
    PersistentRecord current = *this;
    const QStringList parts = keyPath.split(QLatin1Char('.'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const int index = current.entity().fieldIndex(parts[i]);
        if (index < 0)
            return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 has no field %2").arg(current.entityName(), parts[i])));
        const FieldSpec &f = current.entity().field(index);
        const bool last = i == parts.size() - 1;
        if (!f.isRelationship()) {
            if (!last)
                return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 is not a relationship").arg(f.name)));
            return current.read(index);
        }
        if (f.kind == FieldKind::ToMany)
            return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 is a to-many relationship").arg(f.name)));
        auto next = current.readToOne(index);
        if (last)
            return next ? Value(ObjectLink{next->data()->pk, next->data()}) : Value();
        if (!next)
            return Value();
        current = *next;
    }
    return Value();
}

// All checks come before the write, so a refused value changes nothing and notifies nobody.
std::expected<void, ObjectStoreError> PersistentRecord::setValue(const QString &keyPath, const Value &v)
{
    if (!m_data)
        return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("no record")));
    PersistentRecord owner = *this;
    QString last = keyPath;
    if (const qsizetype dot = keyPath.lastIndexOf(QLatin1Char('.')); dot >= 0) {
        // For `a.b.c` the record at `a.b` is looked up and `c` is set on it. Unlike in value(), an
        // absent record there is an error, since there is nothing to write to.
        auto link = value(keyPath.left(dot));
        if (!link)
            return std::unexpected(link.error());
        auto object = linkedObject(*link);
        if (!object)
            return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 is absent").arg(keyPath.left(dot))));
        owner = PersistentRecord(object);
        last = keyPath.mid(dot + 1);
    }
    const int index = owner.entity().fieldIndex(last);
    if (index < 0)
        return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 has no field %2").arg(owner.entityName(), last)));
    const FieldSpec &f = owner.entity().field(index);
    if (!fits(f, v))
        return std::unexpected(ObjectStoreError::make(Code::typeMismatch, QStringLiteral("a value of the wrong type for %1.%2").arg(owner.entityName(), f.name)));
    if (f.kind == FieldKind::ToOne) {
        auto object = linkedObject(v);
        // fits() lets a link with only a key through. It is refused here, because without an
        // object the call below would clear the field.
        if (!quimo::isNull(v) && !object)
            return std::unexpected(ObjectStoreError::make(Code::typeMismatch, QStringLiteral("%1 takes a record").arg(f.name)));
        owner.writeToOne(index, object ? std::optional<PersistentRecord>(PersistentRecord(object)) : std::nullopt);
        return {};
    }
    Value stored = v;
    // Rounded at once, so value() and readFloat agree: 0.1 is kept as about 0.100000001.
    if (const double *d = std::get_if<double>(&stored))
        stored = double(float(*d)); // a 32-bit field
    owner.write(index, std::move(stored));
    return {};
}

// A null record, an unknown name or a field of another kind gives none, just like an empty link;
// value() reports a wrong name as an error.
std::optional<PersistentRecord> PersistentRecord::relatedRecord(const QString &field) const
{
    const int index = m_data ? m_data->entity->fieldIndex(field) : -1;
    if (index < 0 || m_data->entity->field(index).kind != FieldKind::ToOne)
        return std::nullopt;
    return readToOne(index);
}

std::vector<PersistentRecord> PersistentRecord::relatedRecords(const QString &field) const
{
    const int index = m_data ? m_data->entity->fieldIndex(field) : -1;
    if (index < 0 || m_data->entity->field(index).kind != FieldKind::ToMany)
        return {};
    return readToMany(index);
}

std::expected<void, ObjectStoreError> PersistentRecord::setRelatedRecord(const QString &field, const std::optional<PersistentRecord> &target)
{
    // setValue makes the checks and also takes a dotted path; no target becomes a null value,
    // which clears the field.
    return setValue(field, target ? linkTo(*target) : Value());
}

std::expected<void, ObjectStoreError> PersistentRecord::addRelatedRecord(const QString &field, const PersistentRecord &member)
{
    const int index = m_data ? m_data->entity->fieldIndex(field) : -1;
    if (index < 0 || m_data->entity->field(index).kind != FieldKind::ToMany)
        return std::unexpected(ObjectStoreError::make(Code::invalidKeyPath, QStringLiteral("%1 is not a to-many relationship").arg(field)));
    const FieldSpec &f = m_data->entity->field(index);
    if (member.isNull() || member.entityName() != f.target || f.partnerField < 0)
        return std::unexpected(ObjectStoreError::make(Code::typeMismatch, QStringLiteral("%1 takes %2 records").arg(field, f.target)));
    // Membership is kept in the member, so adding means pointing it here. A member of another
    // owner thereby leaves that one, and writeToOne notifies both. The copy is needed because
    // `member` is const; it shares the same data.
    PersistentRecord(member).writeToOne(f.partnerField, *this);
    return {};
}

// Typed reads ---------------------------------------------------------------

QString PersistentRecord::readText(int field) const
{
    Observation::recordAccess(m_data, field);
    // get_if gives null for a null value or another type, so the typed reads answer a fallback
    // rather than throw. A null text and an empty one look alike here; readOptionalText keeps them
    // apart.
    const auto *s = std::get_if<QString>(&m_data->values[size_t(field)]);
    return s ? *s : QString();
}

std::optional<QString> PersistentRecord::readOptionalText(int field) const
{
    Observation::recordAccess(m_data, field);
    const auto *s = std::get_if<QString>(&m_data->values[size_t(field)]);
    return s ? std::optional<QString>(*s) : std::nullopt;
}

qint64 PersistentRecord::readInt(int field) const
{
    // The optional read records the access, so it is not recorded again here. A stored 0 and a
    // null both give 0.
    return readOptionalInt(field).value_or(0);
}

std::optional<qint64> PersistentRecord::readOptionalInt(int field) const
{
    Observation::recordAccess(m_data, field);
    const auto *n = std::get_if<qint64>(&m_data->values[size_t(field)]);
    return n ? std::optional<qint64>(*n) : std::nullopt;
}

bool PersistentRecord::readBool(int field) const
{
    Observation::recordAccess(m_data, field);
    const auto *b = std::get_if<bool>(&m_data->values[size_t(field)]);
    return b && *b;
}

float PersistentRecord::readFloat(int field) const
{
    Observation::recordAccess(m_data, field);
    const auto *d = std::get_if<double>(&m_data->values[size_t(field)]);
    return d ? float(*d) : 0.0f;
}

QUuid PersistentRecord::readUuid(int field) const
{
    return readOptionalUuid(field).value_or(QUuid());
}

std::optional<QUuid> PersistentRecord::readOptionalUuid(int field) const
{
    Observation::recordAccess(m_data, field);
    const auto *u = std::get_if<QUuid>(&m_data->values[size_t(field)]);
    return u ? std::optional<QUuid>(*u) : std::nullopt;
}

Instant PersistentRecord::readDate(int field) const
{
    // A null date comes out as a default Instant; readOptionalDate tells whether one is set.
    return readOptionalDate(field).value_or(Instant{});
}

std::optional<Instant> PersistentRecord::readOptionalDate(int field) const
{
    Observation::recordAccess(m_data, field);
    const auto *d = std::get_if<Instant>(&m_data->values[size_t(field)]);
    return d ? std::optional<Instant>(*d) : std::nullopt;
}

std::optional<QByteArray> PersistentRecord::readOptionalBlob(int field) const
{
    Observation::recordAccess(m_data, field);
    const auto *b = std::get_if<QByteArray>(&m_data->values[size_t(field)]);
    // An empty blob is still a value and is returned as one, not as none.
    return b ? std::optional<QByteArray>(*b) : std::nullopt;
}

std::optional<QStringList> PersistentRecord::readOptionalTextList(int field) const
{
    Observation::recordAccess(m_data, field);
    const auto *l = std::get_if<QStringList>(&m_data->values[size_t(field)]);
    return l ? std::optional<QStringList>(*l) : std::nullopt;
}

} // namespace quimo
