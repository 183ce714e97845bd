#include "HistoryListModel.h"

#include "HistoryRowText.h"
#include "HistoryUndo.h"

#include "arrival/DetectedFile.h"
#include "arrival/EngineDoors.h"
#include "core/Async.h"
#include "core/FileOps.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "files/FileAccessPolicy.h"
#include "files/FileRevealer.h"
#include "files/HistoryFileResolver.h"
#include "core/NotificationCenter.h"
#include "tools/ToolExecutor.h"
#include "model/HistoryEntry.h"
#include "model/FetchDescriptor.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/ObjectStoreNotifier.h"
#include "model/Project.h"

#include <QDir>
#include <QSet>
#include <QThreadPool>
#include <algorithm>
#include <utility>
#include <QFileInfo>
#include <QUrl>

namespace quimo {

namespace {

const QString kSortDefault = QStringLiteral("quimo.history.sortKey");

// An unknown stored text reads "recent".
StoredListModel::SortMenu historySortMenu()
{
    return StoredListModel::SortMenu::of<HistoryListing::sortKeyFromRaw, HistoryListing::rawValue, HistoryListing::icon, HistoryListing::menuTitle>(
        kSortDefault, QStringLiteral("recent"),
        {QStringLiteral("recent"), QStringLiteral("oldest"), QStringLiteral("name"), QStringLiteral("size")});
}

QString actionName(const std::optional<HistoryAction> &action)
{
    switch (action.value_or(HistoryAction::move)) {
    case HistoryAction::move:
        return QStringLiteral("move");
    case HistoryAction::rename:
        return QStringLiteral("rename");
    case HistoryAction::makeFolder:
        return QStringLiteral("makeFolder");
    case HistoryAction::trash:
        return QStringLiteral("trash");
    }
    return QStringLiteral("move");
}

} // namespace

HistoryListModel::HistoryListModel(QObject *parent)
    : StoredListModel(historySortMenu(), {HistoryEntry::entityName(), Project::entityName()}, parent),
      m_home(QDir::homePath())
{
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, this, [this](const QString &name) {
        if (name == QLatin1String("QuimoFileChange")) {
            emit filesChanged();
            rejudgeRefusals();
        }
    });
    // An approved folder added or taken away can end a refusal.
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this] { rejudgeRefusals(); });
}

HistoryListModel::~HistoryListModel()
{
    // With 50,000 records the read and the arranged rows take 6-10 ms to
    // free; the screen shown in this one's place waits for its own read to
    // come back to this thread, so they are let go on a worker. Only this
    // thread and the workers that hold the read share them, and they are no
    // longer touched here; what the base class still asks for while it goes
    // finds an empty list.
    if (QThreadPool *pool = QThreadPool::globalInstance())
        pool->start([snapshot = std::exchange(m_snapshot, std::make_shared<const Snapshot>()),
                     arranged = std::exchange(m_arranged, {}), rows = std::exchange(m_rows, {}),
                     held = std::exchange(m_held, std::nullopt)] {});
}

void HistoryListModel::setServices(HistoryScreenServices *services)
{
    if (!adoptServices(m_services, services))
        return;
    emit servicesChanged();
    rebuild(true);
}

void HistoryListModel::storeSaved()
{
    // Until the read arrives, a new search reads the store too rather than
    // arranging records older than the save.
    m_snapshotStale = true;
    scheduleRead();
    rejudgeRefusals();
}

void HistoryListModel::rejudgeRefusals()
{
    if (m_rejudgeQueued)
        return;
    m_rejudgeQueued = true;
    // On the next turn, so that the save, the file change and the settings
    // of one undo are looked at once; after the look on its way, if any.
    QMetaObject::invokeMethod(this, [self = QPointer<HistoryListModel>(this)] {
        if (!self || self->m_rejudging)
            return;
        self->m_rejudgeQueued = false;
        QList<HistoryUndo::ShownRefusal> shown;
        for (auto it = self->m_rowStates.cbegin(); it != self->m_rowStates.cend(); ++it) {
            if (!it->refusal.isEmpty() && !it->isUndoing)
                shown.append({it.key(), it->refusal});
        }
        if (shown.isEmpty() || !self->m_services || !self->m_services->container)
            return;
        self->m_rejudging = true;
        runRejudge(self, self->m_services->container, std::move(shown), self->m_undoSerial);
    }, Qt::QueuedConnection);
}

QCoro::Task<void> HistoryListModel::runRejudge(QPointer<HistoryListModel> self, std::shared_ptr<ModelContainer> container,
                                               QList<HistoryUndo::ShownRefusal> shown, quint64 undoSerial)
{
    auto judging = runOnWorker([container, shown] { return HistoryUndo::refusalsGone(*container, shown); });
    const QList<QUuid> gone = co_await judging;
    if (!self)
        co_return;
    self->m_rejudging = false;
    if (self->m_undoSerial == undoSerial) {
        for (const HistoryUndo::ShownRefusal &one : shown) {
            if (!gone.contains(one.id))
                continue;
            self->changeRowState(one.id, [&](RowState &s) {
                if (s.refusal == one.refusal && !s.isUndoing)
                    s.refusal.clear();
            });
        }
    } else {
        self->m_rejudgeQueued = false;
        self->rejudgeRefusals(); // an undo ended meanwhile: look again
        co_return;
    }
    // Asked while this look was out.
    if (self->m_rejudgeQueued) {
        self->m_rejudgeQueued = false;
        self->rejudgeRefusals();
    }
}

void HistoryListModel::setProjectsOnly(bool on)
{
    if (m_projectsOnly == on)
        return;
    m_projectsOnly = on;
    emit projectsOnlyChanged();
    rebuild();
}

void HistoryListModel::setLimit(int limit)
{
    limit = std::max(0, limit);
    if (m_limit == limit)
        return;
    m_limit = limit;
    m_held.reset();
    emit limitChanged();
    rebuild(true); // the records read so far were cut to the old limit
}

void HistoryListModel::setOnScreen(bool on)
{
    if (m_onScreen == on)
        return;
    m_onScreen = on;
    emit onScreenChanged();
    if (auto held = std::exchange(m_held, std::nullopt); held && on)
        apply(std::move(*held));
}

void HistoryListModel::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    emit searchTextChanged();
    if (!ready()) {
        // The first arrangement, on its way, shows the search; a first
        // screenful shown meanwhile is not searched.
        if (m_snapshot->partial)
            showSearched(m_arranged);
        return;
    }
    // A longer search keeps only rows the shorter one kept.
    const bool narrows = !m_shownSearch.isEmpty() && text.contains(m_shownSearch);
    showSearched(narrows ? m_rows : m_arranged);
}

HistoryListing::SortKey HistoryListModel::currentKey() const
{
    return HistoryListing::sortKeyFromRaw(storedSortKey());
}

void HistoryListModel::rebuild(bool reread)
{
    // Whatever is still on its way was asked for before this: it stops where
    // it is, and is dropped should it arrive all the same.
    const quint64 generation = nextGeneration();
    // A read kept while hidden lists the records for the filter and order
    // it was asked with, and the limit: another of them asks anew.
    if (!reread)
        m_held.reset();
    m_arranging.cancel();
    m_arranging = CancellationToken();
    if (!m_services || !m_services->container) {
        apply({});
        return;
    }
    // Arranged without the search, which picks from the rows on the spot.
    HistoryListing::Query query{m_projectsOnly, QString(), currentKey(), m_home, QDate::currentDate()};
    const bool read = reread || m_snapshotStale;
    // The screen's first list shows its first screenful at once, where the
    // store can give it in the list's order, while the rest is read: one
    // read ahead is shown on the spot, otherwise it is read first.
    bool firstScreen = read && !ready() && m_limit == 0 && m_searchText.isEmpty();
    if (firstScreen && m_services->firstScreen) {
        if (auto ahead = m_services->firstScreen->firstRowsOf(query)) {
            apply(std::move(*ahead));
            firstScreen = false;
        }
    }
    runArrange(this, generation, m_arranging, m_services->container, read ? nullptr : m_snapshot, std::move(query), m_limit,
               firstScreen, m_services->fetchingOnWorker, m_services->arrangingOnWorker);
}

QCoro::Task<void> HistoryListModel::runArrange(QPointer<HistoryListModel> self, quint64 generation, CancellationToken token,
                                               std::shared_ptr<ModelContainer> container, std::shared_ptr<const Snapshot> cached,
                                               HistoryListing::Query query, int limit, bool firstScreen,
                                               std::function<void()> fetching,
                                               std::function<void(const HistoryListing::Query &, const CancellationToken &)> arriving)
{
    if (firstScreen) {
        auto reading = runOnWorker([container, query] { return readFirstScreen(*container, query); });
        std::optional<Arrangement> first = co_await reading;
        if (!self || !self->isCurrent(generation) || token.isCancelled())
            co_return;
        if (first)
            self->apply(std::move(*first));
    }
    const bool rearranged = cached != nullptr;
    auto arranging = runOnWorker([container = std::move(container), cached = std::move(cached), query = std::move(query),
                                  limit, token, fetching = std::move(fetching), arriving = std::move(arriving)]() mutable {
        if (!cached) {
            if (fetching)
                fetching();
            cached = readStore(*container, limit, token);
        }
        if (arriving)
            arriving(query, token);
        return arrange(std::move(cached), query, token);
    });
    Arrangement arrangement = co_await arranging;
    if (!self || !self->isCurrent(generation) || token.isCancelled())
        co_return;
    arrangement.waitsWhileHidden = !rearranged;
    self->apply(std::move(arrangement));
}

namespace {

// What a read of the records takes of each: the row's identifier and what
// the arrangement needs, in this order.
const QStringList kListedFields = {QStringLiteral("id"),           QStringLiteral("filename"),
                                   QStringLiteral("destinationPath"), QStringLiteral("projectName"),
                                   QStringLiteral("projectColor"), QStringLiteral("timestamp"),
                                   QStringLiteral("fileSize"),     QStringLiteral("isUndone")};

template <typename T>
T valueOr(const Value &value, T otherwise = {})
{
    const T *held = std::get_if<T>(&value);
    return held ? *held : otherwise;
}

} // namespace

void HistoryListModel::Snapshot::take(qint64 key, std::vector<Value> &values, QSet<QString> &texts)
{
    // Most records name one of a few folders and projects: each text is kept
    // once, shared by every item that names it.
    const auto shared = [&texts](Value &value) -> std::optional<QString> {
        if (QString *text = std::get_if<QString>(&value))
            return *texts.insert(std::move(*text));
        return std::nullopt;
    };
    keys.push_back(key);
    const QUuid id = valueOr<QUuid>(values[0]);
    indexOfId.insert(id, int(ids.size()));
    ids.push_back(id);
    items.push_back({valueOr<QString>(values[1]), shared(values[2]).value_or(QString()), shared(values[3]), shared(values[4]),
                     valueOr<Instant>(values[5]), valueOr<qint64>(values[6]), valueOr<bool>(values[7])});
}

std::shared_ptr<const HistoryListModel::Snapshot> HistoryListModel::readStore(const ModelContainer &container, int limit,
                                                                              const CancellationToken &token)
{
    auto out = std::make_shared<Snapshot>();
    out->limit = limit;
    auto context = container.makeContext();
    if (!context) {
        Log::warning(QStringLiteral("HistoryListModel"), QStringLiteral("History not read: ") + context.error().message);
        return out;
    }
    const auto failed = [&](const ObjectStoreError &error) {
        Log::warning(QStringLiteral("HistoryListModel"), QStringLiteral("History not read: ") + error.message);
        out = std::make_shared<Snapshot>();
        out->limit = limit;
        return out;
    };
    QSet<QString> texts;
    FetchDescriptor records;
    records.entityName = HistoryEntry::entityName();
    if (limit > 0) {
        // The newest few, read as few: the store sorts and cuts.
        records.sortBy.push_back(SortDescriptor::reverse(QStringLiteral("timestamp")));
        records.fetchLimit = limit;
        if (auto read = (**context).scan(records, kListedFields, [&](qint64 key, std::vector<Value> &values) {
                out->take(key, values, texts);
                return true;
            });
            !read)
            return failed(read.error());
        return out;
    }
    FetchDescriptor byName;
    byName.entityName = Project::entityName();
    byName.sortBy.push_back({QStringLiteral("name"), true, SortDescriptor::Comparison::binary});
    auto projectRecords = (**context).fetch(byName);
    if (!projectRecords)
        return failed(projectRecords.error());
    // Only the few fields the list needs are read, in the store's own order
    // (a record saved meanwhile lands after those read, and any save reads
    // the whole history again anyway): making 50,000 whole records would
    // take many times as long, and hold far more than the rows in view ever
    // need.
    qint64 scanned = 0;
    if (auto read = (**context).scan(records, kListedFields, [&](qint64 key, std::vector<Value> &values) {
            out->take(key, values, texts);
            return ++scanned % 4096 != 0 || !token.isCancelled();
        });
        !read)
        return failed(read.error());
    if (token.isCancelled())
        return out; // dropped on arrival
    out->projects.reserve(projectRecords->size());
    for (const auto &record : *projectRecords) {
        const Project p(record.data());
        out->projects.push_back({p.name(), p.color(), p.rootPath()});
    }
    // The projects are looked up by their roots, once for the whole read.
    out->prepared = HistoryListing::prepare(out->items, HistoryListing::ProjectIndex(out->projects, QDir::homePath()));
    return out;
}

std::optional<std::vector<SortDescriptor>> HistoryListModel::storeOrder(const HistoryListing::Query &query)
{
    // Each of these orders is the store's for the same key, ties kept in the
    // store's own order as the arrangement's stable sort keeps them.
    if (query.projectsOnly || !query.searchText.isEmpty())
        return std::nullopt;
    switch (query.sortKey) {
    case HistoryListing::SortKey::recent:
        return std::vector{SortDescriptor::reverse(QStringLiteral("timestamp"))};
    case HistoryListing::SortKey::size:
        return std::vector{SortDescriptor::reverse(QStringLiteral("fileSize"))};
    case HistoryListing::SortKey::oldest:
        break; // newest day first, oldest first inside each
    case HistoryListing::SortKey::name:
        break; // compared as people read names, which the store cannot
    }
    return std::nullopt;
}

std::optional<HistoryListModel::Arrangement> HistoryListModel::readFirstScreen(const ModelContainer &container,
                                                                             const HistoryListing::Query &query)
{
    const auto order = storeOrder(query);
    if (!order)
        return std::nullopt;
    auto context = container.makeContext();
    if (!context)
        return std::nullopt;
    FetchDescriptor records;
    records.entityName = HistoryEntry::entityName();
    const auto total = (**context).fetchCount(records);
    if (!total || *total <= kFirstScreenRows)
        return std::nullopt; // the whole read is as quick
    records.sortBy = *order;
    records.fetchLimit = kFirstScreenRows;
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->partial = true;
    QSet<QString> texts;
    if (!(**context).scan(records, kListedFields, [&](qint64 key, std::vector<Value> &values) {
            snapshot->take(key, values, texts);
            return true;
        }))
        return std::nullopt;
    // Read in the order the list shows them, so arranged alone they take the
    // same places and sections as among all the records.
    Arrangement out;
    out.rows = HistoryListing::arrange(snapshot->items, HistoryListing::prepare(snapshot->items, {}), query);
    out.rows.resize(size_t(*total), HistoryListing::Row{-1, QString(), QString()});
    out.snapshot = std::move(snapshot);
    return out;
}

HistoryListModel::Arrangement HistoryListModel::arrange(std::shared_ptr<const Snapshot> snapshot, const HistoryListing::Query &query,
                                                       const CancellationToken &token)
{
    Arrangement out;
    out.projectsOnly = query.projectsOnly;
    if (snapshot->limit > 0) {
        // The newest first, as read: no sections, search or order of its own.
        for (size_t i = 0; i < snapshot->ids.size(); ++i)
            out.rows.push_back({int(i), QString(), QString()});
    } else if (!token.isCancelled()) {
        out.rows = HistoryListing::arrange(snapshot->items, snapshot->prepared, query, [&token] { return token.isCancelled(); });
    }
    out.snapshot = std::move(snapshot);
    return out;
}

void HistoryListModel::apply(Arrangement arrangement)
{
    if (!m_onScreen && ready() && arrangement.waitsWhileHidden) {
        m_held = std::move(arrangement);
        return;
    }
    const std::shared_ptr<const Snapshot> previous = m_snapshot;
    const bool partial = arrangement.snapshot && arrangement.snapshot->partial;
    // The whole read after the first screenful: when it lists the same
    // records in those first places, and as many, the rows shown stay as
    // they are and only the rest are filled in.
    const bool fillsIn = !partial && m_snapshot->partial && arrangement.snapshot && m_searchText.isEmpty()
        && arrangement.projectsOnly == m_arrangedProjectsOnly && continuesShown(*arrangement.snapshot, arrangement.rows);
    if (arrangement.snapshot) {
        // A snapshot read after the last save is current until the next one;
        // a first screenful never is.
        if (arrangement.snapshot != m_snapshot && !readScheduled() && !partial)
            m_snapshotStale = false;
        if (arrangement.snapshot != m_snapshot)
            renewReader();
        m_snapshot = std::move(arrangement.snapshot);
    } else {
        m_snapshot = std::make_shared<const Snapshot>();
        renewReader();
    }
    m_arranged = std::move(arrangement.rows);
    m_arrangedProjectsOnly = arrangement.projectsOnly;
    // The dashboard's newest records change at the top, a few at a time:
    // remade whole, the list would make every row again after each save.
    const bool moves = ready() && m_snapshot->limit > 0 && previous->limit == m_snapshot->limit;
    if (fillsIn)
        fillIn();
    else if (!moves || !moveRowsTo(*previous))
        showSearched(m_arranged);
    // A first screenful is not the list yet: nothing is said empty, and a
    // search waits for the whole read.
    if (!partial)
        markReady();
}

bool HistoryListModel::continuesShown(const Snapshot &snapshot, const std::vector<HistoryListing::Row> &rows) const
{
    if (rows.size() != m_rows.size())
        return false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const HistoryListing::Row &shown = m_rows[i];
        if (shown.index < 0)
            return true; // the first screenful ends here
        if (snapshot.keys[size_t(rows[i].index)] != m_snapshot->keys[size_t(shown.index)] || rows[i].section != shown.section
            || rows[i].sectionColor != shown.sectionColor)
            return false;
    }
    return true;
}

void HistoryListModel::fillIn()
{
    const auto firstUnread = std::find_if(m_rows.begin(), m_rows.end(), [](const auto &r) { return r.index < 0; });
    const int from = int(firstUnread - m_rows.begin());
    m_rows = m_arranged;
    setUnshownOnTop(0);
    m_shownSearch.clear();
    indexRows();
    m_views.clear();
    // Rows past the first screenful made meanwhile (the list scrolled there)
    // take their records now.
    if (from < count())
        emit dataChanged(index(from), index(count() - 1));
}

bool HistoryListModel::moveRowsTo(const Snapshot &previous)
{
    const std::vector<HistoryListing::Row> &next = m_arranged;
    // Each shown row's place in the new read, -1 for a record gone; the
    // records kept must keep their order among the new rows.
    std::vector<int> placed;
    std::vector<int> kept;
    for (const HistoryListing::Row &row : m_rows) {
        placed.push_back(row.index < 0 ? -1 : m_snapshot->indexOfId.value(previous.ids.at(size_t(row.index)), -1));
        if (placed.back() >= 0)
            kept.push_back(placed.back());
    }
    std::vector<int> keptInNext;
    const QSet<int> keptSet(kept.begin(), kept.end());
    for (const HistoryListing::Row &row : next)
        if (keptSet.contains(row.index))
            keptInNext.push_back(row.index);
    if (keptInNext != kept)
        return false;
    const int before = count();
    // From here the rows index the new read; a row about to go draws blank.
    for (size_t i = 0; i < placed.size(); ++i)
        m_rows[i].index = placed[i];
    indexRows();
    m_views.clear();
    for (int last = count() - 1; last >= 0;) {
        if (m_rows[size_t(last)].index >= 0) {
            --last;
            continue;
        }
        int first = last;
        while (first > 0 && m_rows[size_t(first - 1)].index < 0)
            --first;
        beginRemoveRows({}, first, last);
        m_rows.erase(m_rows.begin() + first, m_rows.begin() + last + 1);
        indexRows();
        m_views.clear();
        endRemoveRows();
        last = first - 1;
    }
    // The rows kept are now the new read's kept rows, in order: the new ones
    // go in between. Of a long block of newer records on top, only the
    // oldest few come in now, the rest at the steps that follow: each row
    // made costs its frame a few milliseconds.
    size_t unshown = 0;
    for (size_t at = 0; at < next.size();) {
        const size_t shownAt = at - unshown;
        if (shownAt < m_rows.size() && m_rows[shownAt].index == next[at].index) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < next.size() && !keptSet.contains(next[end].index))
            ++end;
        if (at == 0 && m_rowsPerStep > 0 && end > size_t(m_rowsPerStep))
            unshown = end - size_t(m_rowsPerStep);
        insertArranged(int(shownAt), std::max(at, unshown), end);
        at = end;
    }
    setUnshownOnTop(unshown);
    // A record kept may have changed with the save (an undo, a file renamed).
    for (int row = 0; row < count(); ++row) {
        if (!keptSet.contains(m_rows[size_t(row)].index))
            continue;
        int last = row;
        while (last + 1 < count() && keptSet.contains(m_rows[size_t(last + 1)].index))
            ++last;
        emit dataChanged(index(row), index(last));
        row = last;
    }
    m_shownSearch.clear();
    if (count() != before)
        emit countChanged();
    return true;
}

void HistoryListModel::insertArranged(int at, size_t first, size_t end)
{
    beginInsertRows({}, at, at + int(end - first) - 1);
    m_rows.insert(m_rows.begin() + at, m_arranged.begin() + qsizetype(first), m_arranged.begin() + qsizetype(end));
    indexRows();
    m_views.clear();
    endInsertRows();
}

void HistoryListModel::setUnshownOnTop(size_t rows)
{
    const bool was = stepping();
    m_unshownOnTop = rows;
    if (stepping() != was)
        emit steppingChanged();
}

void HistoryListModel::setRowsPerStep(int rows)
{
    rows = std::max(0, rows);
    if (m_rowsPerStep == rows)
        return;
    m_rowsPerStep = rows;
    emit rowsPerStepChanged();
    // Nothing waits for steps that no longer come.
    while (stepping())
        step();
}

void HistoryListModel::step()
{
    if (!stepping())
        return;
    const size_t end = m_unshownOnTop;
    const size_t first = m_rowsPerStep > 0 && end > size_t(m_rowsPerStep) ? end - size_t(m_rowsPerStep) : 0;
    insertArranged(0, first, end);
    setUnshownOnTop(first);
    emit countChanged();
}

void HistoryListModel::indexRows()
{
    m_rowOfIndex.assign(m_snapshot->ids.size(), -1);
    m_sectionColors.clear();
    const QString *section = nullptr;
    for (size_t i = 0; i < m_rows.size(); ++i) {
        const auto &r = m_rows[i];
        if (r.index >= 0)
            m_rowOfIndex[size_t(r.index)] = int(i);
        // Sections come in runs: each is looked at once.
        if (!r.sectionColor.isEmpty() && (!section || *section != r.section) && !m_sectionColors.contains(r.section))
            m_sectionColors.insert(r.section, r.sectionColor);
        section = &r.section;
    }
}

void HistoryListModel::showSearched(const std::vector<HistoryListing::Row> &rows)
{
    const int before = count();
    // The dashboard's few newest records take no search, and a first
    // screenful none either: until the whole read is in, a search shows
    // nothing rather than rows it was not checked against.
    std::vector<HistoryListing::Row> shown;
    if (m_snapshot->limit > 0 || m_searchText.isEmpty())
        shown = rows;
    else if (!m_snapshot->partial)
        shown = HistoryListing::search(m_snapshot->prepared, rows, m_searchText, m_arrangedProjectsOnly);
    beginResetModel();
    m_rows = std::move(shown);
    m_shownSearch = m_snapshot->limit > 0 || m_snapshot->partial ? QString() : m_searchText;
    indexRows();
    m_views.clear();
    endResetModel();
    setUnshownOnTop(0);
    if (count() != before)
        emit countChanged();
}

int HistoryListModel::rowOfEntry(const QString &entryId) const
{
    return rowOf(QUuid::fromString(entryId)).value_or(-1);
}

std::optional<int> HistoryListModel::rowOf(const QUuid &id) const
{
    const int index = m_snapshot->indexOfId.value(id, -1);
    if (index < 0 || size_t(index) >= m_rowOfIndex.size() || m_rowOfIndex[size_t(index)] < 0)
        return std::nullopt;
    return m_rowOfIndex[size_t(index)];
}

QHash<int, QByteArray> HistoryListModel::roleNames() const
{
    return {{EntryIdRole, "entryId"},           {FilenameRole, "filename"},
            {OriginalFilenameRole, "originalFilename"}, {FileExtensionRole, "fileExtension"},
            {ActionRole, "action"},             {SourceLabelRole, "sourceLabel"},
            {DestinationLabelRole, "destinationLabel"}, {TrashTextRole, "trashText"},
            {ReturnedNameRole, "returnedName"},
            {TriggerLabelRole, "triggerLabel"}, {TimeLabelRole, "timeLabel"},
            {ProjectNameRole, "projectName"},   {ProjectColorRole, "projectColor"},
            {VoiceQuoteRole, "voiceQuote"},     {IsUndoneRole, "isUndone"},
            {InactiveRole, "inactive"},         {SectionRole, "section"},
            {SectionColorRole, "sectionColor"}, {UndoHelpRole, "undoHelp"},
            {UndoEnabledRole, "undoEnabled"},   {UndoDimmedRole, "undoDimmed"},
            {UndoRefusalRole, "undoRefusal"},   {AboutFolderRole, "aboutFolder"}};
}

void HistoryListModel::renewReader()
{
    m_records.clear();
    m_reader.reset();
    // A batch out keeps the one it reads with until it lands.
    m_recheckReader = std::make_shared<RecheckReader>();
    if (!m_services || !m_services->container)
        return;
    auto reader = m_services->container->makeContext();
    if (!reader) {
        Log::warning(QStringLiteral("HistoryListModel"), QStringLiteral("History rows not read: ") + reader.error().message);
        return;
    }
    m_reader = std::move(*reader);
}

std::optional<HistoryEntry> HistoryListModel::entryAt(int row) const
{
    const int index = m_rows[size_t(row)].index;
    if (index < 0)
        return std::nullopt; // past a first screenful: not read yet
    const qint64 key = m_snapshot->keys.at(size_t(index));
    if (const HistoryEntry *kept = m_records.object(key))
        return *kept;
    if (!m_reader)
        return std::nullopt;
    auto read = m_reader->record<HistoryEntry>(PersistentIdentifier{storeIdentifier(), HistoryEntry::entityName(), key});
    if (!read && read.error().code == ObjectStoreError::Code::dataCorrupted) {
        if (!m_unreadable.contains(key)) {
            m_unreadable.insert(key);
            Log::warning(QStringLiteral("HistoryListModel"),
                         QStringLiteral("History row %1 cannot be read whole (%2); drawn from what can be read")
                             .arg(m_snapshot->ids.at(size_t(index)).toString(QUuid::WithoutBraces), read.error().message));
        }
        return std::nullopt;
    }
    if (!read || !*read)
        return std::nullopt;
    m_records.insert(key, new HistoryEntry(**read));
    return **read;
}

HistoryListModel::RowView HistoryListModel::viewOf(int row) const
{
    RowView v;
    if (m_rows[size_t(row)].index < 0)
        return v; // drawn blank until the whole read fills it in
    const auto read = entryAt(row);
    const int index = m_rows[size_t(row)].index;
    if (!read && m_unreadable.contains(m_snapshot->keys.at(size_t(index)))) {
        // What the list itself read of it: its name, folder, project and
        // time. With no kind to go by it offers nothing to do.
        const HistoryListing::Item &item = m_snapshot->items.at(size_t(index));
        v.entryId = m_snapshot->ids.at(size_t(index)).toString(QUuid::WithoutBraces);
        v.filename = item.filename;
        v.fileExtension = QFileInfo(item.filename).suffix();
        v.action = actionName(std::nullopt);
        v.destinationLabel = HistoryRowText::compactPathLabel(item.destinationPath, m_home);
        v.timestamp = item.timestamp;
        v.projectName = item.isUndone ? QString() : item.projectName.value_or(QString());
        v.projectColor = item.isUndone ? QString() : item.projectColor.value_or(QString());
        v.isUndone = item.isUndone;
        v.inactive = true;
        return v;
    }
    if (!read) {
        // Gone since the list was read: the next read, on its way after the
        // save that took it, drops the row.
        v.entryId = m_snapshot->ids.at(size_t(m_rows[size_t(row)].index)).toString(QUuid::WithoutBraces);
        v.inactive = true;
        return v;
    }
    const HistoryEntry &entry = *read;
    const RowState state = m_rowStates.value(entry.id());
    const HistoryRowText::UndoFacts facts = HistoryRowText::undoFacts(entry);
    const auto action = entry.action();
    // A trash the vault can take back stays active (its Undo restores the
    // copy); every other trash is only a note.
    const bool restorable = HistoryRowText::restoresFromVault(facts);
    // A file found since it was filed shows its present name and folder.
    const bool found = !state.resolvedPath.isEmpty() && !facts.isUndone;
    const QFileInfo foundFile(state.resolvedPath);
    v.entryId = entry.id().toString(QUuid::WithoutBraces);
    // A rename's line tells that rename, the name it gave after the one it
    // took, whatever the item is called now; any other line names the file
    // as it is now.
    const bool presentName = found && action != HistoryAction::makeFolder && action != HistoryAction::rename;
    v.filename = presentName ? foundFile.fileName() : entry.filename();
    // An undo that found the name taken gave a numbered one: the line names
    // the file by it, and its place says it came back under it. A rename's
    // line still tells that rename.
    v.returnedName = HistoryRowText::numberedReturnName(entry).value_or(QString());
    if (!v.returnedName.isEmpty() && action != HistoryAction::rename && action != HistoryAction::makeFolder)
        v.filename = v.returnedName;
    v.originalFilename = entry.originalFilename().value_or(QString());
    const QString suffix = found ? foundFile.suffix() : QString();
    v.fileExtension = suffix.isEmpty() ? entry.fileExtension() : suffix;
    v.action = actionName(action);
    v.sourceLabel = HistoryRowText::sourceLabel(entry.sourcePath());
    v.destinationLabel = HistoryRowText::locationLabel(entry, found ? foundFile.absolutePath() : QString(), m_home);
    v.trashText = facts.isPending ? QStringLiteral("Trash not confirmed — check Stash")
                                  : QStringLiteral("Moved to Trash — restore it from the Trash in your file manager");
    v.triggerLabel = HistoryRowText::badgeLabel(entry);
    v.aboutFolder = HistoryRowText::aboutFolder(entry);
    v.timestamp = entry.timestamp();
    const auto projectName = entry.projectName();
    const auto projectColor = entry.projectColor();
    // An undone change left the file in no project.
    v.projectName = projectColor && !facts.isUndone ? projectName.value_or(QString()) : QString();
    v.projectColor = projectName && !facts.isUndone ? projectColor.value_or(QString()) : QString();
    v.voiceQuote = facts.isUndone ? QString() : entry.voiceQuote().value_or(QString());
    v.isUndone = facts.isUndone;
    v.inactive = facts.isUndone
        || (!restorable && (action == HistoryAction::trash || (state.fileMissing && !state.mayRecover)));
    v.undo = HistoryRowText::undoButton(HistoryRowText::canUndoRecordedMove(facts), state.undoFailed,
                                        HistoryRowText::lacksNeededBackup(facts, entry.vaultExpired()), state.isUndoing);
    v.undoRefusal = facts.isUndone ? QString() : state.refusal;
    return v;
}

QVariant HistoryListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    const HistoryListing::Row &row = m_rows[size_t(index.row())];
    if (role == SectionRole)
        return row.section;
    if (role == SectionColorRole)
        return row.sectionColor;
    if (role < EntryIdRole || role > AboutFolderRole)
        return {};
    const RowView *view = m_views.object(index.row());
    if (!view) {
        view = new RowView(viewOf(index.row()));
        m_views.insert(index.row(), const_cast<RowView *>(view));
    }
    switch (role) {
    case EntryIdRole:
        return view->entryId;
    case FilenameRole:
        return view->filename;
    case OriginalFilenameRole:
        return view->originalFilename;
    case FileExtensionRole:
        return view->fileExtension;
    case ActionRole:
        return view->action;
    case SourceLabelRole:
        return view->sourceLabel;
    case DestinationLabelRole:
        return view->destinationLabel;
    case TrashTextRole:
        return view->trashText;
    case ReturnedNameRole:
        return view->returnedName;
    case TriggerLabelRole:
        return view->triggerLabel;
    case TimeLabelRole:
        // Worked out as asked: the view may have been kept for minutes.
        return view->entryId.isEmpty() ? QString() : HistoryRowText::relativeTime(view->timestamp, Instant::now());
    case ProjectNameRole:
        return view->projectName;
    case ProjectColorRole:
        return view->projectColor;
    case VoiceQuoteRole:
        return view->voiceQuote;
    case IsUndoneRole:
        return view->isUndone;
    case InactiveRole:
        return view->inactive;
    case UndoHelpRole:
        return view->undo.help;
    case UndoEnabledRole:
        return view->undo.enabled;
    case UndoDimmedRole:
        return view->undo.dimmed;
    case UndoRefusalRole:
        return view->undoRefusal;
    case AboutFolderRole:
        return view->aboutFolder;
    default:
        return {};
    }
}

void HistoryListModel::changeRowState(const QUuid &id, const std::function<void(RowState &)> &change)
{
    RowState &state = m_rowStates[id];
    const RowState before = state;
    change(state);
    if (state == before)
        return;
    const auto row = rowOf(id);
    if (!row)
        return;
    // Only what the row shows differently is bound again: a file found
    // missing whose record still holds clues looks as it did.
    const RowView *was = m_views.object(*row);
    if (!was) {
        emit dataChanged(index(*row), index(*row));
        return;
    }
    const RowView now = viewOf(*row);
    QList<int> roles;
    const auto differs = [&](int role, bool changed) {
        if (changed)
            roles.append(role);
    };
    differs(FilenameRole, now.filename != was->filename);
    differs(FileExtensionRole, now.fileExtension != was->fileExtension);
    differs(DestinationLabelRole, now.destinationLabel != was->destinationLabel);
    differs(InactiveRole, now.inactive != was->inactive);
    differs(UndoHelpRole, now.undo.help != was->undo.help);
    differs(UndoEnabledRole, now.undo.enabled != was->undo.enabled);
    differs(UndoDimmedRole, now.undo.dimmed != was->undo.dimmed);
    differs(UndoRefusalRole, now.undoRefusal != was->undoRefusal);
    m_views.insert(*row, new RowView(now));
    if (!roles.isEmpty())
        emit dataChanged(index(*row), index(*row), roles);
}

void HistoryListModel::undo(int row)
{
    if (row < 0 || row >= count() || !m_services)
        return;
    const auto entry = entryAt(row);
    if (!entry)
        return;
    const auto facts = HistoryRowText::undoFacts(*entry);
    const QUuid id = entry->id();
    if (!HistoryRowText::canUndoRecordedMove(facts) || m_rowStates.value(id).isUndoing)
        return;
    const bool journalled = HistoryRowText::undoesThroughJournal(facts);
    changeRowState(id, [](RowState &s) {
        s.isUndoing = true;
        s.undoFailed = false;
        s.refusal.clear();
    });
    const int retention = m_services->vaultRetentionDays ? m_services->vaultRetentionDays() : 7;
    runUndo(this, m_services->container, id, journalled, retention, m_services->ignoreInWatchers);
}

QCoro::Task<void> HistoryListModel::runUndo(QPointer<HistoryListModel> self, std::shared_ptr<ModelContainer> container, QUuid id,
                                            bool journalled, int retention, std::function<void(const QString &)> ignore)
{
    auto refusal = std::make_shared<QString>();
    auto undoing = HistoryUndo::undo(std::move(container), id, journalled, retention, std::move(ignore),
                                     [refusal](const QString &why) { *refusal = why; });
    const HistoryUndo::Outcome outcome = co_await undoing;
    if (!self)
        co_return;
    ++self->m_undoSerial;
    self->changeRowState(id, [&](RowState &s) {
        s.isUndoing = false;
        // The journal's failure also shows on the button; every refusal
        // says why on the row's own line.
        s.undoFailed = journalled && outcome == HistoryUndo::Outcome::failed;
        s.fileMissing = outcome == HistoryUndo::Outcome::fileMissing;
        // The thorough search found nothing: no Undo is offered again.
        if (s.fileMissing)
            s.mayRecover = false;
        s.refusal = outcome == HistoryUndo::Outcome::undone ? QString() : *refusal;
    });
    emit self->undoFinished(id.toString(QUuid::WithoutBraces), outcome == HistoryUndo::Outcome::undone);
}

} // namespace quimo

namespace quimo {

void HistoryListModel::recheck(int row)
{
    if (row < 0 || row >= count())
        return;
    const int index = m_rows[size_t(row)].index;
    if (index < 0)
        return; // not read yet
    const QUuid id = m_snapshot->ids.at(size_t(index));
    if (!m_rechecksAsked.contains(id))
        m_rechecksAsked.append(id);
    // Sent on the next turn of the event loop: the rows made for one frame
    // ask together, and their looks go out as one batch.
    if (m_recheckSendQueued || m_rechecking)
        return;
    m_recheckSendQueued = true;
    QMetaObject::invokeMethod(this, [self = QPointer<HistoryListModel>(this)] {
        if (!self)
            return;
        self->m_recheckSendQueued = false;
        self->sendRechecks();
    }, Qt::QueuedConnection);
}

HistoryListModel::RecheckReader::RecheckReader() = default;
HistoryListModel::RecheckReader::~RecheckReader() = default;

void HistoryListModel::sendRechecks()
{
    if (m_rechecking || m_rechecksAsked.isEmpty())
        return;
    if (!m_services || !m_services->container) {
        m_rechecksAsked.clear();
        return;
    }
    m_rechecking = true;
    runRechecks(this, m_services->container, m_recheckReader, std::exchange(m_rechecksAsked, {}));
}

QCoro::Task<void> HistoryListModel::runRechecks(QPointer<HistoryListModel> self, std::shared_ptr<ModelContainer> container,
                                                std::shared_ptr<RecheckReader> reader, QList<QUuid> ids)
{
    auto looking = runOnWorker([container, reader, ids] { return HistoryUndo::quickLook(*container, reader->context, ids); });
    const std::vector<HistoryUndo::QuickLook> looks = co_await looking;
    if (!self)
        co_return;
    self->m_rechecking = false;
    for (const HistoryUndo::QuickLook &look : looks) {
        if (look.undone) {
            self->changeRowState(look.id,
                                 [](RowState &s) { s = RowState{s.isUndoing, s.undoFailed, false, false, QString(), QString()}; });
        } else {
            self->changeRowState(look.id, [&](RowState &s) {
                s.resolvedPath = look.path;
                s.fileMissing = look.path.isEmpty();
                s.mayRecover = look.mayRecover;
            });
        }
    }
    for (const QUuid &id : ids)
        emit self->rechecked(id.toString(QUuid::WithoutBraces));
    // Rows made while this batch was out asked meanwhile.
    if (self)
        self->sendRechecks();
}

QString HistoryListModel::filePath(int row) const
{
    if (row < 0 || row >= count())
        return {};
    auto read = entryAt(row);
    if (!read)
        return {};
    HistoryEntry &entry = *read;
    if (entry.isUndone() || entry.action() == HistoryAction::trash || entry.action() == HistoryAction::makeFolder)
        return {};
    const HistoryFileResolution found = HistoryFileResolver::resolve(entry, nullptr, HistoryFileResolveMode::quick);
    if (!found.url)
        return {};
    const QUrl url(*found.url);
    return url.isLocalFile() ? url.toLocalFile() : *found.url;
}

void HistoryListModel::reveal(int row)
{
    locateThen(row, FileAction::reveal);
}

void HistoryListModel::open(int row)
{
    locateThen(row, FileAction::open);
}

void HistoryListModel::ask(int row)
{
    locateThen(row, FileAction::ask);
}

void HistoryListModel::locateThen(int row, FileAction action)
{
    if (row < 0 || row >= count() || !m_services || !m_services->container)
        return;
    const auto entry = entryAt(row);
    if (!entry || entry->isUndone())
        return;
    runLocate(this, m_services->container, entry->id(), action);
}

QCoro::Task<void> HistoryListModel::runLocate(QPointer<HistoryListModel> self, std::shared_ptr<ModelContainer> container, QUuid id,
                                              FileAction action)
{
    auto locating = runOnWorker([container, id] { return HistoryUndo::locate(*container, id); });
    const std::optional<QString> path = co_await locating;
    if (!self)
        co_return;
    const QString name = action == FileAction::reveal ? QStringLiteral("reveal")
        : action == FileAction::open                  ? QStringLiteral("open")
                                                      : QStringLiteral("ask");
    const QString component = QStringLiteral("HistoryRow");
    if (!path) {
        if (action == FileAction::ask)
            Log::info(component, QStringLiteral("Quimo button — file gone"));
        self->changeRowState(id, [](RowState &s) {
            s.fileMissing = true;
            s.mayRecover = false;
            s.resolvedPath.clear();
        });
        emit self->located(name, QString());
        co_return;
    }
    switch (action) {
    case FileAction::reveal:
        FileRevealer::revealInFileManagerAndActivate(*path);
        break;
    case FileAction::open:
        FileRevealer::openAndActivate(*path);
        break;
    case FileAction::ask: {
        if (!FileAccessPolicy::allows(*path, ToolExecutor::loadApprovedExpandedPaths())) {
            Log::info(component, QStringLiteral("Quimo button — file outside approved folders"));
            emit self->located(name, QString());
            co_return;
        }
        // Typed by what is there now (a row may be a folder), not by its name.
        const auto found = FileOps::captureIdentity(*path);
        const DetectedFile file = DetectedFile::at(*path, found ? found->mode : 0);
        Log::info(component, QStringLiteral("Quimo button → handleDetectedFileFromDashboard"));
        if (self->m_services && self->m_services->screenDoor)
            self->m_services->screenDoor->handleDetectedFileFromDashboard(file);
        break;
    }
    }
    self->changeRowState(id, [&](RowState &s) {
        s.fileMissing = false;
        s.mayRecover = false;
        s.resolvedPath = *path;
    });
    emit self->located(name, *path);
}

HistoryFirstScreen::HistoryFirstScreen(std::shared_ptr<ModelContainer> container, QObject *parent)
    : QObject(parent), m_container(std::move(container)),
      m_storeIdentifier(m_container ? m_container->storeIdentifier() : QString()), m_home(QDir::homePath())
{
    connect(&ObjectStoreNotifier::instance(), &ObjectStoreNotifier::didSave, this, &HistoryFirstScreen::onDidSave);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == kSortDefault && m_started)
            schedule();
    });
}

HistoryFirstScreen::~HistoryFirstScreen() = default;

void HistoryFirstScreen::start()
{
    if (m_started)
        return;
    m_started = true;
    read();
}

void HistoryFirstScreen::onDidSave(const QStringList &entities, const QList<PersistentIdentifier> &ids)
{
    if (!m_started || m_storeIdentifier.isEmpty() || ids.isEmpty() || ids.front().storeIdentifier != m_storeIdentifier
        || !entities.contains(HistoryEntry::entityName()))
        return;
    schedule();
}

void HistoryFirstScreen::schedule()
{
    // What is held is older than the change from here on.
    m_read.reset();
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_scheduled = false;
        read();
    }, Qt::QueuedConnection);
}

void HistoryFirstScreen::read()
{
    // Whatever is still on its way was asked for before this and is dropped.
    const quint64 generation = ++m_generation;
    m_read.reset();
    if (!m_container)
        return;
    const auto key = HistoryListing::sortKeyFromRaw(UserDefaults::standard().stringValue(kSortDefault, QStringLiteral("recent")));
    run(this, generation, m_container, HistoryListing::Query{false, QString(), key, m_home, QDate::currentDate()});
}

QCoro::Task<void> HistoryFirstScreen::run(QPointer<HistoryFirstScreen> self, quint64 generation, std::shared_ptr<ModelContainer> container,
                                          HistoryListing::Query query)
{
    auto reading = runOnWorker([container, query] { return HistoryListModel::readFirstScreen(*container, query); });
    std::optional<HistoryListModel::Arrangement> first = co_await reading;
    if (!self || self->m_generation != generation)
        co_return;
    // None where the store cannot give the list's order or holds few
    // records: a screen then reads them all at once.
    if (first) {
        Read kept;
        kept.key = query.sortKey;
        kept.day = query.today;
        kept.snapshot = std::move(first->snapshot);
        kept.total = first->rows.size();
        // Only the rows read are kept; those after them are made anew for
        // each screen.
        const auto unread = std::find_if(first->rows.begin(), first->rows.end(), [](const auto &r) { return r.index < 0; });
        first->rows.erase(unread, first->rows.end());
        kept.rows = std::move(first->rows);
        self->m_read = std::move(kept);
    }
    emit self->updated();
}

std::optional<HistoryListModel::Arrangement> HistoryFirstScreen::firstRowsOf(const HistoryListing::Query &query) const
{
    if (!m_read || query.projectsOnly || !query.searchText.isEmpty() || query.sortKey != m_read->key || query.today != m_read->day
        || query.home != m_home)
        return std::nullopt;
    HistoryListModel::Arrangement out;
    out.snapshot = m_read->snapshot;
    out.rows.reserve(m_read->total);
    out.rows.insert(out.rows.end(), m_read->rows.begin(), m_read->rows.end());
    out.rows.resize(m_read->total, HistoryListing::Row{-1, QString(), QString()});
    return out;
}

} // namespace quimo
