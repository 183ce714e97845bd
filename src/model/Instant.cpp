/*
 * Converts between the real-time clock, QDateTime and a count of nanoseconds.
 */
#include "Instant.h"

#include <ctime>

namespace quimo {

Instant Instant::now()
{
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    return Instant{qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec};
}

Instant Instant::fromDateTime(const QDateTime &dateTime)
{
    return Instant{}.addMilliseconds(dateTime.toMSecsSinceEpoch());
}

QDateTime Instant::toDateTime() const
{
    // Floor division so instants before 1970 round toward the past.
    qint64 ms = nanoseconds / 1'000'000;
    // For -1 ns the division gives 0 with remainder -1, so ms becomes -1; -2'000'000 ns leaves no
    // remainder and stays -2.
    if (nanoseconds % 1'000'000 < 0)
        --ms;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

} // namespace quimo
