#pragma once

#include "model/Instant.h"

#include <QDateTime>
#include <QString>

#include <vector>

// The dashboard's words and figures, from plain values: the greeting, the
// start of the month the reclaimed time counts from, and how the reclaimed
// minutes read. No state; the screen's models and their tests share them.
namespace quimo::DashboardText {

// "Good morning" (5–11), "Good afternoon" (12–16), "Good evening" (17–21),
// "Hello" (22–4).
QString timeOfDayGreeting(int hour);

// The user's name without the spaces and tabs around it.
QString trimmedName(const QString &name);

// Midnight on the first day of `now`'s month, in `now`'s own time zone. A
// midnight the clocks skip reads as the first moment after the gap; when no
// such moment exists at all, `now` itself.
Instant startOfMonth(const QDateTime &now);

// Half a minute per record, rounded down; never negative.
int minutesReclaimed(qint64 recordsThisMonth);

struct Amount {
    int value = 0;
    QString unit;
    bool operator==(const Amount &) const = default;
};
// "1 day 2 hours", "1 hour 30 minutes", "59 minutes": days and hours from a
// day on (leftover minutes dropped), hours and minutes below it.
std::vector<Amount> reclaimedComponents(int minutes);

// The line under the amount: chosen by the minutes, or by an empty month.
QString reclaimedCaption(qint64 files, int minutes);

// The six lines an empty inbox shows; `index` wraps.
QString emptyInboxLine(int index);
inline constexpr int kEmptyInboxLines = 6;

} // namespace quimo::DashboardText
