#pragma once

#include "Instant.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariant>

#include <compare>
#include <memory>
#include <variant>

namespace quimo {

struct RecordData;

// A to-one reference held in a record's stored data: the row key of a saved
// target (pk), or the target object itself while it is unsaved or already
// resolved in the record's context.
struct ObjectLink {
    qint64 pk = 0;
    std::shared_ptr<RecordData> object;
};

// One field value of a record. Which alternative a field holds follows its kind
// (see FieldKind): monostate is "absent".
//   bool      Bool
//   qint64    Int64
//   double    Float (a 32-bit float widened exactly)
//   QString   Text, Enum (raw text)
//   QByteArray Blob
//   QStringList TextList
//   QUuid     Uuid
//   Instant   Date
//   ObjectLink ToOne
using Value = std::variant<std::monostate, bool, qint64, double, QString, QByteArray, QStringList, QUuid, Instant, ObjectLink>;

inline bool isNull(const Value &v) { return std::holds_alternative<std::monostate>(v); }

// Equality as the store sees it: links are equal when they name the same
// object or the same saved row.
bool valuesEqual(const Value &a, const Value &b);

// Order for sorting and comparison predicates. Absent sorts before everything;
// values of different alternatives are unordered.
std::partial_ordering compareValues(const Value &a, const Value &b);

// For list models and diagnostics: QUuid, QString, qint64, double, bool,
// QDateTime (ms), QByteArray, QStringList; links become an invalid QVariant.
QVariant toVariant(const Value &v);

} // namespace quimo
