/*
 * Turns history items into the rows of a list: filtered to those of projects when asked, ordered,
 * cut into sections, then narrowed by a search. A row holds an index into the items and not a
 * copy, so items, `Prepared` and rows must stem from the same read in the same order. `prepare`
 * does the costly work per record once, and `arrange` and `search` only read its result, so a new
 * order, filter or search over the same items can reuse it. `arrange` searches last, so searching
 * the rows of an arrangement made with an empty search text gives the same rows as arranging with
 * that text.
 */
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

// With home "/home/u", "~/Work" becomes "/home/u/Work"; a path without "~/" comes back as it was.
// Roots and destinations both pass through here, so that the two ways of writing a path compare
// equal.
QString expandHome(QString path, const QString &home)
{
    return path.replace(QStringLiteral("~/"), home + u'/');
}

// Composes before lowering the case, so that an "é" stored as a letter plus an accent matches one
// stored as a single character. The needle and the texts it is looked for in must both go through
// here.
QString folded(const QString &text)
{
    return text.normalized(QString::NormalizationForm_C).toLower();
}

// Names that differ only in case compare equal, so the stable sorts that use this leave them in
// the order they came in.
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
    // Read as UTF-8, unlike the raw value and the icon: the dash in "Name (A–Z)" is not a Latin-1
    // character.
    return QString::fromUtf8(namedKey(kKeys, key).title);
}

QString icon(SortKey key)
{
    return QLatin1String(namedKey(kKeys, key).icon);
}

std::optional<Attribution> attribution(const Item &item, const std::vector<ProjectRoot> &projects, const QString &home)
{
    if (item.isUndone)
        return std::nullopt;
    const QString destination = expandHome(item.destinationPath, home);
    for (const ProjectRoot &p : projects) {
        const QString root = expandHome(p.rootPath, home);
        // The slash keeps a root from claiming its neighbours: "/h/Work" holds "/h/Work/a.pdf" but
        // not "/h/Workshop/a.pdf".
        if (destination == root || destination.startsWith(root + u'/'))
            return Attribution{p.name, p.color};
    }
    // Reached only when no root holds the destination; the project stored with the item counts
    // only with both its name and its colour.
    if (item.projectName && item.projectColor)
        return Attribution{*item.projectName, *item.projectColor};
    return std::nullopt;
}

ProjectIndex::ProjectIndex(const std::vector<ProjectRoot> &projects, const QString &home) : m_home(home)
{
    m_projects.reserve(projects.size());
    for (const ProjectRoot &p : projects) {
        const QString root = expandHome(p.rootPath, home);
        // Of two projects with the same root the first keeps the entry. The later one is still
        // added to `m_projects`, so that positions there go on matching the order of the projects.
        if (!m_firstOfRoot.contains(root))
            m_firstOfRoot.insert(root, int(m_projects.size()));
        m_projects.push_back({p.name, p.color});
    }
}

std::optional<Attribution> ProjectIndex::attribution(const Item &item) const
{
    // A root holds the destination when it is the destination or the part of
    // it before one of its slashes: every such part is looked up, and of the
    // projects found the one first in order wins, as when walking them all.
    if (item.isUndone)
        return std::nullopt;
    const QString destination = expandHome(item.destinationPath, m_home);
    int first = -1;
    const auto consider = [&](QStringView root) {
        const auto found = m_firstOfRoot.constFind(root.toString());
        if (found != m_firstOfRoot.cend() && (first < 0 || *found < first))
            first = *found;
    };
    if (!m_firstOfRoot.isEmpty()) {
        consider(destination);
        // For "/h/Work/A/f.pdf" this looks up "", "/h", "/h/Work" and "/h/Work/A", after the whole
        // path above. If "/h/Work/A" is project 2 and "/h/Work" project 0, project 0 wins: order
        // decides, not the deeper root.
        for (qsizetype slash = destination.indexOf(u'/'); slash >= 0; slash = destination.indexOf(u'/', slash + 1))
            consider(QStringView(destination).left(slash));
    }
    if (first >= 0)
        return m_projects[size_t(first)];
    if (item.projectName && item.projectColor)
        return Attribution{*item.projectName, *item.projectColor};
    return std::nullopt;
}

// Records that agree on destination, undone state and stored project share one context, so the
// attribution and the folding run once for each distinct combination. `contextOf` and
// `foldedNames` get one entry per item, in the order of the items.
Prepared prepare(const std::vector<Item> &items, const ProjectIndex &index)
{
    Prepared out;
    out.contextOf.reserve(items.size());
    out.foldedNames.reserve(items.size());
    QHash<QString, int> contextOfKey;
    for (const Item &item : items) {
        // What decides the attribution and the searched texts other than
        // the name; a zero char cannot stand in a path or a name.
        QString key = item.destinationPath;
        key += QChar(0);
        key += item.isUndone ? u'u' : u'-';
        // The plus sign tells an empty project name from none at all.
        if (item.projectName)
            key += u'+' + *item.projectName;
        key += QChar(0);
        if (item.projectColor)
            key += u'+' + *item.projectColor;
        auto found = contextOfKey.constFind(key);
        if (found == contextOfKey.cend()) {
            Prepared::Context context;
            context.attribution = index.attribution(item);
            // Kept apart from the attribution's name: an undone item has no attribution, yet is
            // still found by the project name stored with it.
            context.foldedProjectName = item.projectName ? folded(*item.projectName) : QString();
            context.foldedAttribution = context.attribution ? folded(context.attribution->name) : QString();
            context.foldedDestination = folded(item.destinationPath);
            // The size before the push is the position the new context takes, so the insert has to
            // come first.
            found = contextOfKey.insert(key, int(out.contexts.size()));
            out.contexts.push_back(std::move(context));
        }
        out.contextOf.push_back(*found);
        out.foldedNames.push_back(folded(item.filename));
    }
    return out;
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
    return arrange(items, prepare(items, ProjectIndex(projects, query.home)), query);
}

// Keeps the order of `rows`, whose indexes must lie within `prepared`. A row stays when its name
// or its context holds the needle.
std::vector<Row> search(const Prepared &prepared, const std::vector<Row> &rows, const QString &searchText, bool projectsOnly)
{
    if (searchText.isEmpty())
        return rows;
    const QString needle = folded(searchText);
    // The texts shared by many records are searched once each.
    std::vector<char> contextHit(prepared.contexts.size());
    for (size_t c = 0; c < prepared.contexts.size(); ++c) {
        const Prepared::Context &context = prepared.contexts[c];
        contextHit[c] = (!context.foldedProjectName.isEmpty() && context.foldedProjectName.contains(needle))
            || (context.attribution && context.foldedAttribution.contains(needle))
            || context.foldedDestination.contains(needle);
    }
    std::vector<Row> kept;
    kept.reserve(rows.size());
    const QString *section = nullptr;
    QString sectionColor;
    for (const Row &row : rows) {
        const size_t i = size_t(row.index);
        const int context = prepared.contextOf[i];
        if (!contextHit[size_t(context)] && !prepared.foldedNames[i].contains(needle))
            continue;
        // Compared with the last row kept, not the last row seen: if a section's first record is
        // red and dropped, and the next one is blue and kept, the section turns blue. This relies
        // on the rows of a section standing together.
        if (projectsOnly && (!section || *section != row.section)) {
            // A project section is coloured by the first record it lists.
            section = &row.section;
            const auto &a = prepared.contexts[size_t(context)].attribution;
            sectionColor = a ? a->color : row.sectionColor;
        }
        kept.push_back({row.index, row.section, projectsOnly ? sectionColor : row.sectionColor});
    }
    return kept;
}

// Once cancelled it returns no rows, which looks the same as an empty list, so the caller has to
// ask its own cancellation before using the result. Without a `cancelled` function it runs to the
// end.
std::vector<Row> arrange(const std::vector<Item> &items, const Prepared &prepared, const Query &query,
                         const std::function<bool()> &cancelled)
{
    // Asked every few thousand records, and around each sort.
    const auto givenUp = [&](size_t i = 0) { return cancelled && i % 4096 == 0 && cancelled(); };
    const auto attributed = [&](int i) -> const std::optional<Attribution> & {
        return prepared.contexts[size_t(prepared.contextOf[size_t(i)])].attribution;
    };

    std::vector<int> kept;
    kept.reserve(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
        if (givenUp(i))
            return {};
        if (query.projectsOnly && !attributed(int(i)))
            continue;
        kept.push_back(int(i));
    }
    if (givenUp())
        return {};

    // Only indexes are moved, never the items. The sorts are stable, so records with equal keys
    // keep the order of the items, in oldest first as well as in most recent.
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

    if (givenUp())
        return {};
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
            const auto &a = attributed(i);
            if (!a)
                continue;
            auto found = byName.constFind(a->name);
            if (found == byName.cend()) {
                // The map stores positions in `groups`, which hold only until the groups are
                // sorted below; it is not used after that.
                found = byName.insert(a->name, groups.size());
                groups.push_back({a->name, a->color, {}});
            }
            groups[*found].members.push_back(i);
        }
        const QCollator collator = nameCollator();
        // Members keep the chosen sort order inside their group. Groups named "Tax" and "tax" stay
        // two sections, in the order they were first met.
        std::stable_sort(groups.begin(), groups.end(),
                         [&](const Group &a, const Group &b) { return collator.compare(a.name, b.name) < 0; });
        for (const Group &g : groups)
            for (int i : g.members)
                rows.push_back({i, g.name, g.color});
        return search(prepared, rows, query.searchText, true);
    }
    // By name or size, records of one day are scattered, so the list stays flat, with an empty
    // section.
    if (query.sortKey == SortKey::name || query.sortKey == SortKey::size) {
        for (int i : kept)
            rows.push_back({i, QString(), QString()});
        return search(prepared, rows, query.searchText, false);
    }
    // Sections by local calendar day, newest day first whatever the order
    // inside each day.
    // In either order by time the records of a day come together: the day
    // last found, with where it starts and ends, serves them all, and only
    // a record outside it is converted to local time.
    QDate day;
    // Start and end equal make an empty range, so the first record is always converted.
    qint64 dayStart = 0;
    qint64 dayEnd = 0; // milliseconds since the epoch, the end excluded
    auto localDay = [&](Instant t) {
        const qint64 ms = t.toDateTime().toMSecsSinceEpoch();
        if (ms < dayStart || ms >= dayEnd) {
            day = QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime).date();
            dayStart = day.startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
            // The end is the start of the next day, not 24 hours later, since a day on which the
            // clocks change can be shorter or longer.
            dayEnd = day.addDays(1).startOfDay(Qt::LocalTime).toMSecsSinceEpoch();
        }
        return day;
    };
    // With oldest first, records of today at 9:00 and 17:00 and one of yesterday give Today with
    // 9:00 before 17:00, and then Yesterday.
    std::map<QDate, std::vector<int>, std::greater<>> days;
    for (int i : kept)
        days[localDay(items[size_t(i)].timestamp)].push_back(i);
    for (const auto &[day, members] : days) {
        const QString label = dayLabel(day, query.today);
        for (int i : members)
            rows.push_back({i, label, QString()});
    }
    return search(prepared, rows, query.searchText, false);
}

} // namespace quimo::HistoryListing
