#pragma once

#include <QHash>
#include <QMetaType>
#include <QString>

namespace quimo {

// The store's own identity of a stored record, distinct from the record's `id`
// field: which store, which record type, which row. Valid once the record has
// been saved; hand it (never a record object) from one context to another.
struct PersistentIdentifier {
    QString storeIdentifier;
    QString entityName;
    qint64 primaryKey = 0;

    bool isValid() const { return primaryKey > 0; }
    QString toString() const { return QStringLiteral("%1/%2/p%3").arg(storeIdentifier, entityName).arg(primaryKey); }
    friend bool operator==(const PersistentIdentifier &, const PersistentIdentifier &) = default;
};

inline size_t qHash(const PersistentIdentifier &id, size_t seed = 0)
{
    return qHashMulti(seed, id.storeIdentifier, id.entityName, id.primaryKey);
}

} // namespace quimo

Q_DECLARE_METATYPE(quimo::PersistentIdentifier)
