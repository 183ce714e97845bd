/*
 * Turns an hour, a name, a date or a record count into the text and figures the dashboard shows,
 * keeping nothing between calls. The month's record count becomes minutes in minutesReclaimed(),
 * and both reclaimedComponents() and reclaimedCaption() take those minutes, so a change to the
 * rate shifts the amount and the caption together.
 */
#include "DashboardText.h"

#include <QTimeZone>

#include <algorithm>

namespace quimo::DashboardText {

QString timeOfDayGreeting(int hour)
{
    if (hour >= 5 && hour <= 11)
        return QStringLiteral("Good morning");
    if (hour >= 12 && hour <= 16)
        return QStringLiteral("Good afternoon");
    if (hour >= 17 && hour <= 21)
        return QStringLiteral("Good evening");
    // Also the answer for an hour outside 0–23, such as the -1 an invalid QTime gives.
    return QStringLiteral("Hello");
}

QString trimmedName(const QString &name)
{
    qsizetype begin = 0;
    qsizetype end = name.size();
    auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    // The bound on each loop stops a name of nothing but blanks: begin reaches end and the result
    // is empty. Line breaks are not blanks here and stay.
    while (begin < end && blank(name.at(begin)))
        ++begin;
    while (end > begin && blank(name.at(end - 1)))
        --end;
    return name.mid(begin, end - begin);
}

Instant startOfMonth(const QDateTime &now)
{
    const QDate today = now.date();
    const QDate first(today.year(), today.month(), 1);
    // The day's first moment: midnight, or where a gap at midnight ends.
    const QDateTime start = first.startOfDay(now.timeZone());
    return start.isValid() ? Instant::fromDateTime(start) : Instant::fromDateTime(now);
}

int minutesReclaimed(qint64 recordsThisMonth)
{
    // Multiplied before dividing, since 30 / 60 alone is 0 in whole numbers: 3 records give 90 /
    // 60 = 1 minute.
    return int(std::max<qint64>(0, recordsThisMonth) * 30 / 60);
}

std::vector<Amount> reclaimedComponents(int minutes)
{
    const int m = std::max(0, minutes);
    const int withinDay = m % 1440;
    const int hours = withinDay / 60;
    auto plural = [](int n, const char *one, const char *many) { return QString::fromLatin1(n == 1 ? one : many); };
    std::vector<Amount> out;
    // 1500 minutes leave 60 within the day and read "1 day 1 hour"; 1499 leave 59, so only "1 day"
    // is shown.
    if (m >= 1440) {
        const int days = m / 1440;
        out.push_back({days, plural(days, "day", "days")});
        if (withinDay >= 60)
            out.push_back({hours, plural(hours, "hour", "hours")});
        return out;
    }
    const int mm = m % 60;
    const QString unit = plural(mm, "minute", "minutes");
    // Zero minutes still yields one part, "0 minutes", not an empty list.
    if (m < 60) {
        out.push_back({mm, unit});
        return out;
    }
    out.push_back({hours, plural(hours, "hour", "hours")});
    if (mm != 0)
        out.push_back({mm, unit});
    return out;
}

QString reclaimedCaption(qint64 files, int minutes)
{
    // Tested before the minutes, because a single file also makes 0 minutes yet belongs to the
    // quiet month.
    if (files == 0)
        return QStringLiteral("Nothing this month. This is embarrassing for both of us.");
    if (minutes >= 15 && minutes <= 59)
        return QStringLiteral("You're warmed up. Don't let it go to your head.");
    if (minutes <= 14)
        return QStringLiteral("Quiet month. Probably time to actually get to work.");
    // From here on minutes are at least 60, so each test needs only its upper bound; reordering
    // them would change the captions.
    if (minutes <= 119)
        return QStringLiteral("An hour back. Spend it wisely, or at least not on more downloads.");
    if (minutes <= 239)
        return QStringLiteral("That's a week's worth of gym time. If you actually worked out.");
    if (minutes <= 479)
        return QStringLiteral("That's half a workday. I'm starting to know you more than we're both comfortable with.");
    if (minutes <= 959)
        return QStringLiteral("That's a whole workday. We should discuss my overtime rate…");
    return QStringLiteral("Starting to feel underpaid over here.");
}

QString emptyInboxLine(int index)
{
    static const char *const lines[kEmptyInboxLines] = {
        "All sorted. I'll be here when you need me.",
        "Inbox clear. Taking a well-earned break.",
        "Zero files pending. You're welcome.",
        "Nothing to file. Go enjoy your day.",
        "Inbox zero. You love to see it.",
        "Your files are in order. Go touch grass.",
    };
    // The remainder keeps the sign of index, so -1 gives -1, then 5 after adding 6; the second
    // remainder brings 6 to 11 back into range.
    const int i = ((index % kEmptyInboxLines) + kEmptyInboxLines) % kEmptyInboxLines;
    return QString::fromUtf8(lines[i]);
}

} // namespace quimo::DashboardText
