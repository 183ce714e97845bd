/*
 * Turns plain stash values into what a list shows: an order of rows, and short texts and colours
 * for counts, ages and remaining life. Results depend on the arguments alone; the present time
 * comes in as `now`, so no clock is read here. Sort keys are translated to and from their stored
 * text through one table, and the age and expiry functions share one count of whole seconds.
 */
#include "StashListing.h"

#include "ui/design/NamedKeys.h"

#include <QCollator>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace quimo::StashListing {

namespace {
// The second column is the stored text: changing one makes settings saved under the old text read
// as recent. Titles may hold any UTF-8, while the raw and icon columns are read as Latin-1.
constexpr NamedKey<SortKey> kKeys[] = {
    {SortKey::recent, "recent", "Recently Stashed", "clock"},
    {SortKey::expiring, "expiring", "Expiring Soon", "hourglass"},
    {SortKey::name, "name", "Name (A\u2013Z)", "textformat"},
    {SortKey::size, "size", "Size (Largest)", "square.stack.3d.up"},
    {SortKey::source, "source", "Source", "globe"},
};
} // namespace

SortKey sortKeyFromRaw(const QString &raw)
{
    return keyFromRaw(kKeys, raw, SortKey::recent);
}

QString rawValue(SortKey key)
{
    return QLatin1String(namedKey(kKeys, key).raw);
}

QString menuTitle(SortKey key)
{
    return QString::fromUtf8(namedKey(kKeys, key).title);
}

QString icon(SortKey key)
{
    return QLatin1String(namedKey(kKeys, key).icon);
}

std::vector<int> order(const std::vector<Item> &items, SortKey key)
{
    // Positions are sorted, not the items, which stay untouched. Sizes 5, 9, 5 under the size key
    // give 1, 0, 2: the two equal items keep their given order.
    std::vector<int> positions(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        positions[i] = int(i);
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Each comparison has to stay strict (< or >, never <= or >=), since std::stable_sort needs
    // equal items to compare false both ways.
    auto before = [&](int ia, int ib) {
        const Item &a = items[size_t(ia)];
        const Item &b = items[size_t(ib)];
        switch (key) {
        case SortKey::recent:
            return a.stashedAt > b.stashedAt;
        case SortKey::expiring:
            return a.expiresAt < b.expiresAt;
        case SortKey::name:
            return collator.compare(a.filename, b.filename) < 0;
        case SortKey::size:
            return a.fileSize > b.fileSize;
        case SortKey::source: {
            // Every record with a source before every one without.
            const QString sa = a.sourceDomain.value_or(QString());
            const QString sb = b.sourceDomain.value_or(QString());
            if (sa.isEmpty() != sb.isEmpty())
                return !sa.isEmpty();
            return collator.compare(sa, sb) < 0;
        }
        }
        return false;
    };
    std::stable_sort(positions.begin(), positions.end(), before);
    return positions;
}

QString countLine(int count)
{
    return QStringLiteral("%1 file%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

namespace {
// Cuts toward zero, so half a second past gives 0 and not -1. The expiry functions therefore
// compare the instants themselves to tell what is past.
qint64 secondsBetween(Instant from, Instant to)
{
    return (to.nanoseconds - from.nanoseconds) / 1'000'000'000LL;
}
} // namespace

QString stashedAgo(Instant stashedAt, Instant now)
{
    const qint64 age = secondsBetween(stashedAt, now);
    // A stash time after `now` gives a negative age and also lands here.
    if (age < 60)
        return QStringLiteral("just now");
    if (age < 3600)
        return QStringLiteral("%1m ago").arg(age / 60);
    if (age < 86400)
        return QStringLiteral("%1h ago").arg(age / 3600);
    return QStringLiteral("%1d ago").arg(age / 86400);
}

QString expiryLabel(Instant expiresAt, Instant now)
{
    const qint64 left = secondsBetween(now, expiresAt);
    if (expiresAt < now)
        return QStringLiteral("expired");
    if (left < 3600)
        return QStringLiteral("<1h left");
    if (left < 86400)
        return QStringLiteral("%1h left").arg(left / 3600);
    // 187200 seconds are 2 days with 14400 left over, which is 4 hours: "2d 4h left".
    const qint64 days = left / 86400;
    const qint64 hours = (left % 86400) / 3600;
    return hours != 0 ? QStringLiteral("%1d %2h left").arg(days).arg(hours) : QStringLiteral("%1d left").arg(days);
}

QString expiryColor(Instant expiresAt, Instant now)
{
    // An expired file gets -1 and so falls under the first limit with the last day.
    const qint64 left = expiresAt < now ? -1 : secondsBetween(now, expiresAt);
    if (left < 86400)
        return QStringLiteral("#F87171");
    if (left < 259200)
        return QStringLiteral("#FBBF24");
    return QString();
}

std::optional<qint64> extendDays(const QString &text)
{
    // The sign is skipped only for the digit check; the whole text is parsed below. "-7" passes
    // the check and is refused for being under 1, and a number too large for 64 bits clears `ok`.
    QStringView digits(text);
    if (digits.startsWith(u'+') || digits.startsWith(u'-'))
        digits = digits.mid(1);
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 days = QStringView(text).toLongLong(&ok, 10);
    if (!ok || days < 1)
        return std::nullopt;
    return days;
}

int lifeChoice(int storedDays)
{
    return storedDays == 3 || storedDays == 30 ? storedDays : 7;
}

} // namespace quimo::StashListing
