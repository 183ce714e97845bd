#include "StashRecords.h"

#include "core/Async.h"
#include "core/Log.h"
#include "core/UserDefaults.h"
#include "model/FetchDescriptor.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/ObjectStoreNotifier.h"
#include "model/StashEntry.h"

namespace quimo {

StashRecords::StashRecords(std::shared_ptr<ModelContainer> container, QObject *parent)
    : QObject(parent), m_container(std::move(container)),
      m_storeIdentifier(m_container ? m_container->storeIdentifier() : QString())
{
    connect(&ObjectStoreNotifier::instance(), &ObjectStoreNotifier::didSave, this, &StashRecords::onDidSave);
    connect(&UserDefaults::standard(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(kSortSetting) && m_started)
            schedule(records);
    });
}

StashRecords::~StashRecords() = default;

StashListing::SortKey StashRecords::storedSortKey()
{
    return StashListing::sortKeyFromRaw(UserDefaults::standard().stringValue(QString::fromLatin1(kSortSetting), QString::fromLatin1(kSortFallback)));
}

void StashRecords::start()
{
    if (m_started)
        return;
    m_started = true;
    m_dirty = records | openTrash;
    read();
}

void StashRecords::onDidSave(const QStringList &entities, const QList<PersistentIdentifier> &ids)
{
    // Nothing is followed before the first read: that read sees every save.
    if (!m_started || m_storeIdentifier.isEmpty() || ids.isEmpty() || ids.front().storeIdentifier != m_storeIdentifier)
        return;
    int parts = 0;
    if (entities.contains(StashEntry::entityName()))
        parts |= records;
    if (entities.contains(HistoryEntry::entityName()))
        parts |= openTrash;
    if (parts)
        schedule(parts);
}

void StashRecords::schedule(int parts)
{
    m_dirty |= parts;
    if (m_scheduled)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_scheduled = false;
        read();
    }, Qt::QueuedConnection);
}

void StashRecords::read()
{
    // Whatever is still on its way was asked for before this and is dropped.
    const quint64 generation = ++m_generation;
    // Without an earlier read there is nothing to keep of it. What changed
    // is taken now, so that a change saved while this read is on its way
    // brings a read of its own; and a read dropped for this one hands on
    // what it was to bring.
    const int parts = (m_current ? m_dirty : int(records | openTrash)) | m_reading;
    m_dirty = 0;
    m_reading = parts;
    if (!m_container) {
        m_current = std::make_shared<const Snapshot>();
        m_reading = 0;
        emit updated();
        return;
    }
    run(this, generation, parts, m_container, m_current, storedSortKey(), readingOnWorker);
}

QCoro::Task<void> StashRecords::run(QPointer<StashRecords> self, quint64 generation, int parts,
                                    std::shared_ptr<ModelContainer> container, std::shared_ptr<const Snapshot> previous,
                                    StashListing::SortKey key, std::function<void()> hook)
{
    // The count looks through the whole history, the records are few: both
    // are asked for at once, each on a worker of its own, so that a read of
    // both waits for the longer of the two rather than for their sum.
    std::optional<QCoro::Task<std::optional<int>>> counting;
    if (parts & openTrash)
        counting.emplace(runOnWorker([container] { return countOpenTrash(*container); }));
    std::optional<QCoro::Task<std::optional<Snapshot>>> reading;
    if (parts & records)
        reading.emplace(runOnWorker([container, key, hook] {
            if (hook)
                hook();
            return readRecords(*container, key);
        }));
    std::optional<int> openTrashRows = previous ? std::optional<int>(previous->openTrashRows) : std::nullopt;
    if (counting)
        openTrashRows = co_await *counting;
    std::optional<Snapshot> read;
    if (reading)
        read = co_await *reading;
    if (!self || self->m_generation != generation)
        co_return;
    // A history save that left the count as it was changes nothing shown.
    self->m_reading = 0;
    if (!reading && previous && openTrashRows && *openTrashRows == previous->openTrashRows)
        co_return;
    if (!reading && previous)
        read = Snapshot{previous->entries, previous->order, 0};
    // Either read failing shows nothing rather than a list said to be in
    // order, and the next read reads both again.
    Snapshot shown;
    const bool failed = !read || !openTrashRows;
    if (!failed) {
        shown = std::move(*read);
        shown.openTrashRows = *openTrashRows;
    }
    self->m_current = std::make_shared<const Snapshot>(std::move(shown));
    if (failed)
        self->m_dirty |= records | openTrash;
    emit self->updated();
}

std::optional<StashRecords::Snapshot> StashRecords::readRecords(const ModelContainer &container, StashListing::SortKey key)
{
    auto context = container.makeContext();
    if (!context) {
        Log::warning(QStringLiteral("StashListModel"), QStringLiteral("Stash not read: ") + context.error().message);
        return std::nullopt;
    }
    auto records = (**context).fetch<StashEntry>();
    if (!records) {
        Log::warning(QStringLiteral("StashListModel"), QStringLiteral("Stash not read: ") + records.error().message);
        return std::nullopt;
    }
    Snapshot out;
    out.entries.reserve(records->size());
    std::vector<StashListing::Item> items;
    items.reserve(records->size());
    for (const StashEntry &e : *records) {
        out.entries.push_back(
            {e.id(), e.filename(), e.fileExtension(), e.fileSize(), e.stashPath(), e.sourceDomain(), e.stashedAt(), e.expiresAt()});
        items.push_back({e.filename(), e.fileSize(), e.stashedAt(), e.expiresAt(), e.sourceDomain()});
    }
    out.order = StashListing::order(items, key);
    return out;
}

std::optional<int> StashRecords::countOpenTrash(const ModelContainer &container)
{
    auto context = container.makeContext();
    if (!context) {
        Log::warning(QStringLiteral("StashListModel"), QStringLiteral("Stash not read: ") + context.error().message);
        return std::nullopt;
    }
    FetchDescriptor open;
    open.entityName = HistoryEntry::entityName();
    open.predicate = Predicate::equal(QStringLiteral("isPending"), Value(true))
        && Predicate::equal(QStringLiteral("ruleType"), Value(QStringLiteral("stash_trash")));
    // Only counted: none of them is shown.
    auto counted = (**context).fetchCount(open);
    if (!counted) {
        Log::warning(QStringLiteral("StashListModel"), QStringLiteral("Stash not read: ") + counted.error().message);
        return std::nullopt;
    }
    return int(*counted);
}

} // namespace quimo
