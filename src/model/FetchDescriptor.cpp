/*
 * Builds link values from records and joins predicates for the query types.
 */
#include "FetchDescriptor.h"

#include "RecordData.h"

namespace quimo {

Value linkTo(const PersistentRecord &record)
{
    if (record.isNull())
        return {};
    return ObjectLink{record.data()->pk, record.data()};
}

Predicate Predicate::equal(const QString &keyPath, const PersistentRecord &record)
{
    return compare(Op::equal, keyPath, linkTo(record));
}

Predicate Predicate::combine(Op op, Predicate a, Predicate b)
{
    Predicate p;
    p.op = op;
    for (Predicate *part : {&a, &b}) {
        // A part with the same op is flattened: (a && b) && c gives one andAll with three
        // operands, while an orAny part stays nested.
        if (part->op == op)
            for (auto &inner : part->operands)
                p.operands.push_back(std::move(inner));
        else
            p.operands.push_back(std::move(*part));
    }
    return p;
}

} // namespace quimo
