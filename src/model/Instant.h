#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <compare>
#include <limits>

namespace quimo {

// A date-time of the object store: nanoseconds since the Unix epoch, UTC.
// Stored as an INTEGER, so two instants that were equal when written are equal
// when read back (QDateTime would round to milliseconds). The range is that of
// a 64-bit count (years 1677 to 2262): arithmetic that would leave it stops at
// its ends instead of wrapping around into another century.
struct Instant {
    qint64 nanoseconds = 0;

    static constexpr qint64 kEarliest = std::numeric_limits<qint64>::min();
    static constexpr qint64 kLatest = std::numeric_limits<qint64>::max();

    static Instant now();
    static Instant fromNanoseconds(qint64 ns) { return Instant{ns}; }
    static Instant fromSeconds(qint64 seconds) { return Instant{}.addSeconds(seconds); }
    static Instant fromDateTime(const QDateTime &dateTime);

    QDateTime toDateTime() const; // millisecond precision, UTC
    Instant addNanoseconds(qint64 ns) const { return offset(ns, 1); }
    Instant addMilliseconds(qint64 ms) const { return offset(ms, 1'000'000); }
    Instant addSeconds(qint64 seconds) const { return offset(seconds, 1'000'000'000); }
    Instant addDays(qint64 days) const { return offset(days, 86'400'000'000'000); }

    friend auto operator<=>(const Instant &, const Instant &) = default;
    friend bool operator==(const Instant &, const Instant &) = default;

private:
    // this + count × unit, computed exactly and then held to the range.
    Instant offset(qint64 count, qint64 unit) const
    {
        const __int128 exact = __int128(nanoseconds) + __int128(count) * unit;
        return Instant{exact > kLatest ? kLatest : exact < kEarliest ? kEarliest : qint64(exact)};
    }
};

} // namespace quimo
