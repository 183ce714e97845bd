#pragma once

#include <QDateTime>
#include <QtGlobal>

#include <compare>

namespace quimo {

// A date-time of the object store: nanoseconds since the Unix epoch, UTC.
// Stored as an INTEGER, so two instants that were equal when written are equal
// when read back (QDateTime would round to milliseconds).
struct Instant {
    qint64 nanoseconds = 0;

    static Instant now();
    static Instant fromNanoseconds(qint64 ns) { return Instant{ns}; }
    static Instant fromSeconds(qint64 seconds) { return Instant{seconds * 1'000'000'000}; }
    static Instant fromDateTime(const QDateTime &dateTime);

    QDateTime toDateTime() const; // millisecond precision, UTC
    Instant addSeconds(qint64 seconds) const { return Instant{nanoseconds + seconds * 1'000'000'000}; }
    Instant addDays(qint64 days) const { return addSeconds(days * 86'400); }

    friend auto operator<=>(const Instant &, const Instant &) = default;
    friend bool operator==(const Instant &, const Instant &) = default;
};

} // namespace quimo
