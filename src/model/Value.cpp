/*
 * Compares field values and converts them to QVariant. Equality and ordering share valuesEqual for
 * lists and links, while texts and identifiers are ordered as SQLite orders their stored form, so
 * that sorting in memory can agree with sorting in a query.
 */
#include "Value.h"

#include "RecordData.h"

#include <algorithm>

namespace quimo {

namespace {

// A link that holds its record takes the key from there, and its own number counts only without
// one.
qint64 linkKey(const ObjectLink &l)
{
    return l.object ? l.object->pk : l.pk;
}

// Texts in code-point order, as SQLite compares the stored UTF-8. UTF-16 puts
// U+E000..U+FFFF above the surrogates that encode U+10000 and up; at the first
// unit that differs both are moved so that the order is the code points'.
int compareByCodePoint(const QString &a, const QString &b)
{
    // U+FF5E becomes 0xF75E and the lead surrogate 0xD83D of U+1F600 becomes 0xF83D, so U+FF5E
    // sorts first, although its raw unit is the larger one.
    const auto rank = [](char16_t u) -> int { return u < 0xD800 ? u : u >= 0xE000 ? u - 0x800 : u + 0x2000; };
    const qsizetype n = std::min(a.size(), b.size());
    const QChar *x = a.constData();
    const QChar *y = b.constData();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = x[i].unicode(), v = y[i].unicode();
        if (u != v)
            return rank(u) < rank(v) ? -1 : 1;
    }
    // When one text begins with the other, the shorter sorts first.
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

} // namespace

bool valuesEqual(const Value &a, const Value &b)
{
    // Values of different types are never equal, not even an integer 1 and a double 1.0.
    if (a.index() != b.index())
        return false;
    if (const auto *la = std::get_if<ObjectLink>(&a)) {
        const auto &lb = std::get<ObjectLink>(b);
        // The same record object is equal to itself even while its key is 0.
        if (la->object && la->object == lb.object)
            return true;
        const qint64 ka = linkKey(*la), kb = linkKey(lb);
        // Key 0 identifies no record, so two links that both have it are not taken for the same
        // one.
        return ka != 0 && ka == kb;
    }
    return std::visit(
        [&](const auto &x) -> bool {
            using T = std::decay_t<decltype(x)>;
            // Links were settled above, but visit needs a result for every alternative.
            if constexpr (std::is_same_v<T, ObjectLink>)
                return false;
            else
                return x == std::get<T>(b);
        },
        a);
}

std::partial_ordering compareValues(const Value &a, const Value &b)
{
    const bool an = isNull(a), bn = isNull(b);
    // Two nulls are equivalent, and a null sorts before everything else, as in SQLite.
    if (an || bn)
        return an == bn ? std::partial_ordering::equivalent
                        : (an ? std::partial_ordering::less : std::partial_ordering::greater);
    // Unordered makes <, > and == all false, so a sort that may meet mixed types must not rely on
    // this result alone.
    if (a.index() != b.index())
        return std::partial_ordering::unordered;
    return std::visit(
        [&](const auto &x) -> std::partial_ordering {
            using T = std::decay_t<decltype(x)>;
            const auto &y = std::get<T>(b);
            if constexpr (std::is_same_v<T, std::monostate>) {
                return std::partial_ordering::equivalent;
            } else if constexpr (std::is_same_v<T, QString>) {
                const int c = compareByCodePoint(x, y);
                return c < 0 ? std::partial_ordering::less : c > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent;
            } else if constexpr (std::is_same_v<T, QByteArray>) {
                const int c = x.compare(y);
                return c < 0 ? std::partial_ordering::less : c > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent;
            } else if constexpr (std::is_same_v<T, QUuid>) {
                // Byte order of the stored 16-byte form, as SQLite compares BLOBs.
                const int c = x.toRfc4122().compare(y.toRfc4122());
                return c < 0 ? std::partial_ordering::less : c > 0 ? std::partial_ordering::greater : std::partial_ordering::equivalent;
            } else if constexpr (std::is_same_v<T, QStringList>) {
                return valuesEqual(a, b) ? std::partial_ordering::equivalent : std::partial_ordering::unordered;
            } else if constexpr (std::is_same_v<T, ObjectLink>) {
                // Links have no order, only sameness: different records are unordered, neither
                // less nor greater.
                return valuesEqual(a, b) ? std::partial_ordering::equivalent : std::partial_ordering::unordered;
            } else {
                // For doubles this is unordered when either side is NaN, hence the partial
                // ordering.
                return x <=> y;
            }
        },
        a);
}

QVariant toVariant(const Value &v)
{
    return std::visit(
        [](const auto &x) -> QVariant {
            using T = std::decay_t<decltype(x)>;
            // A link comes out as an invalid QVariant, just like an absent value, so the caller
            // cannot tell them apart.
            if constexpr (std::is_same_v<T, std::monostate> || std::is_same_v<T, ObjectLink>)
                return {};
            else if constexpr (std::is_same_v<T, Instant>)
                return x.toDateTime();
            else
                return QVariant::fromValue(x);
        },
        v);
}

} // namespace quimo
