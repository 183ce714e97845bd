#pragma once

#include "PersistentRecord.h"
#include "Value.h"

#include <QString>

#include <optional>
#include <vector>

namespace quimo {

// A query predicate over key paths. Key paths are field names or chains
// through to-one relationships ("project.id"). Values are bound as SQL
// parameters, never spliced into SQL text. Comparisons with an absent value on
// either side are false (SQL semantics); use isNull / isNotNull for absence.
struct Predicate {
    enum class Op { all, equal, notEqual, less, lessOrEqual, greater, greaterOrEqual, isNull, isNotNull, andAll, orAny, negate };

    Op op = Op::all;
    QString keyPath;
    Value value;
    std::vector<Predicate> operands;

    static Predicate all() { return {}; }
    static Predicate equal(const QString &keyPath, Value v) { return compare(Op::equal, keyPath, std::move(v)); }
    static Predicate equal(const QString &keyPath, const PersistentRecord &record);
    static Predicate notEqual(const QString &keyPath, Value v) { return compare(Op::notEqual, keyPath, std::move(v)); }
    static Predicate less(const QString &keyPath, Value v) { return compare(Op::less, keyPath, std::move(v)); }
    static Predicate lessOrEqual(const QString &keyPath, Value v) { return compare(Op::lessOrEqual, keyPath, std::move(v)); }
    static Predicate greater(const QString &keyPath, Value v) { return compare(Op::greater, keyPath, std::move(v)); }
    static Predicate greaterOrEqual(const QString &keyPath, Value v) { return compare(Op::greaterOrEqual, keyPath, std::move(v)); }
    static Predicate isNull(const QString &keyPath) { return compare(Op::isNull, keyPath, {}); }
    static Predicate isNotNull(const QString &keyPath) { return compare(Op::isNotNull, keyPath, {}); }

    friend Predicate operator&&(Predicate a, Predicate b) { return combine(Op::andAll, std::move(a), std::move(b)); }
    friend Predicate operator||(Predicate a, Predicate b) { return combine(Op::orAny, std::move(a), std::move(b)); }
    friend Predicate operator!(Predicate a)
    {
        Predicate p;
        p.op = Op::negate;
        p.operands.push_back(std::move(a));
        return p;
    }

private:
    static Predicate compare(Op op, const QString &keyPath, Value v)
    {
        Predicate p;
        p.op = op;
        p.keyPath = keyPath;
        p.value = std::move(v);
        return p;
    }
    static Predicate combine(Op op, Predicate a, Predicate b);
};

struct SortDescriptor {
    // binary: plain comparison (texts by code point, letter case significant).
    // localizedStandard: as a file browser lists names (locale-aware, case
    // ignored, digit runs by value); applied in memory after the query.
    enum class Comparison { binary, localizedStandard };

    QString keyPath;
    bool ascending = true;
    Comparison comparison = Comparison::binary;

    static SortDescriptor forward(const QString &keyPath) { return {keyPath, true, Comparison::binary}; }
    static SortDescriptor reverse(const QString &keyPath) { return {keyPath, false, Comparison::binary}; }
};

struct FetchDescriptor {
    QString entityName; // filled by the typed ModelContext::fetch<T>
    Predicate predicate;
    std::vector<SortDescriptor> sortBy;
    std::optional<int> fetchLimit;
    int fetchOffset = 0;
};

// A to-one value naming `record` (for predicates and setValue).
Value linkTo(const PersistentRecord &record);

} // namespace quimo
