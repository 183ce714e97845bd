#include "HistoryListing.h"

#include "ui/design/NamedKeys.h"

#include <QCollator>
#include <QDateTime>
#include <QHash>
#include <QLocale>

#include <algorithm>
#include <map>

namespace quimo::HistoryListing {

namespace {

constexpr NamedKey<SortKey> kKeys[] = {
    {SortKey::recent, "recent", "Most Recent", "clock"},
    {SortKey::oldest, "oldest", "Oldest First", "clock.arrow.circlepath"},
    {SortKey::name, "name", "Name (A\u2013Z)", "textformat"},
    {SortKey::size, "size", "Size (Largest)", "square.stack.3d.up"},
};

QString expandHome(QString path, const QString &home)
{
    return path.replace(QStringLiteral("~/"), home + u'/');
}

QString folded(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

QCollator nameCollator()
{
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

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

std::optional<Attribution> attribution(const Item &item, const std::vector<ProjectRoot> &projects, const QString &home)
{
    const QString destination = expandHome(item.destinationPath, home);
    for (const ProjectRoot &p : projects) {
        const QString root = expandHome(p.rootPath, home);
        if (destination == root || destination.startsWith(root + u'/'))
            return Attribution{p.name, p.color};
    }
    if (item.projectName && item.projectColor)
        return Attribution{*item.projectName, *item.projectColor};
    return std::nullopt;
}

QString dayLabel(QDate day, QDate today)
{
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    return QLocale().toString(day, QStringLiteral("MMMM d, yyyy"));
}

std::vector<Row> arrange(const std::vector<Item> &items, const std::vector<ProjectRoot> &projects, const Query &query)
{
    // Attribution is asked once per record: the project filter, the search
    // and the project sections all need it.
    std::vector<std::optional<Attribution>> attributed(items.size());
    for (size_t i = 0; i < items.size(); ++i)
        attributed[i] = attribution(items[i], projects, query.home);

    const QString needle = folded(query.searchText);
    std::vector<int> kept;
    kept.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        const Item &item = items[i];
        if (query.projectsOnly && !attributed[i])
            continue;
        if (!needle.isEmpty()) {
            const bool hit = folded(item.filename).contains(needle)
                || (item.projectName && folded(*item.projectName).contains(needle))
                || (attributed[i] && folded(attributed[i]->name).contains(needle))
                || folded(item.destinationPath).contains(needle);
            if (!hit)
                continue;
        }
        kept.push_back(int(i));
    }

    switch (query.sortKey) {
    case SortKey::recent:
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return items[a].timestamp > items[b].timestamp; });
        break;
    case SortKey::oldest:
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return items[a].timestamp < items[b].timestamp; });
        break;
    case SortKey::name: {
        const QCollator collator = nameCollator();
        std::stable_sort(kept.begin(), kept.end(),
                         [&](int a, int b) { return collator.compare(items[a].filename, items[b].filename) < 0; });
        break;
    }
    case SortKey::size:
        std::stable_sort(kept.begin(), kept.end(), [&](int a, int b) { return items[a].fileSize > items[b].fileSize; });
        break;
    }

    std::vector<Row> rows;
    rows.reserve(kept.size());
    if (query.projectsOnly) {
        // Sections by project name; a section keeps the colour of the record
        // that opened it.
        struct Group {
            QString name;
            QString color;
            std::vector<int> members;
        };
        std::vector<Group> groups;
        QHash<QString, size_t> byName;
        for (int i : kept) {
            const auto &a = attributed[size_t(i)];
            if (!a)
                continue;
            auto found = byName.constFind(a->name);
            if (found == byName.cend()) {
                found = byName.insert(a->name, groups.size());
                groups.push_back({a->name, a->color, {}});
            }
            groups[*found].members.push_back(i);
        }
        const QCollator collator = nameCollator();
        std::stable_sort(groups.begin(), groups.end(),
                         [&](const Group &a, const Group &b) { return collator.compare(a.name, b.name) < 0; });
        for (const Group &g : groups)
            for (int i : g.members)
                rows.push_back({i, g.name, g.color});
        return rows;
    }
    if (query.sortKey == SortKey::name || query.sortKey == SortKey::size) {
        for (int i : kept)
            rows.push_back({i, QString(), QString()});
        return rows;
    }
    // Sections by local calendar day, newest day first whatever the order
    // inside each day.
    // Every zone's offset is a whole number of quarter hours, so one
    // conversion to local time serves every record of the same quarter hour.
    constexpr qint64 kQuarterHour = 900'000'000'000LL;
    QHash<qint64, QDate> dayOfQuarter;
    auto localDay = [&](Instant t) {
        const qint64 quarter = t.nanoseconds / kQuarterHour - (t.nanoseconds % kQuarterHour < 0 ? 1 : 0);
        auto found = dayOfQuarter.constFind(quarter);
        if (found == dayOfQuarter.cend())
            found = dayOfQuarter.insert(quarter, t.toDateTime().toLocalTime().date());
        return *found;
    };
    std::map<QDate, std::vector<int>, std::greater<>> days;
    for (int i : kept)
        days[localDay(items[size_t(i)].timestamp)].push_back(i);
    for (const auto &[day, members] : days) {
        const QString label = dayLabel(day, query.today);
        for (int i : members)
            rows.push_back({i, label, QString()});
    }
    return rows;
}

} // namespace quimo::HistoryListing
