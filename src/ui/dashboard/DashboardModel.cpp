/*
 * Supplies the dashboard's greeting, date and reclaimed time, the last worked out from a count of
 * history entries. New services, or a save that touches history, lead to refresh(), which counts
 * on a worker and brings the result back to the model. Each refresh() takes a new generation
 * number, and a count that returns with an older one is dropped. A count that fails is logged and
 * taken as 0.
 */
#include "DashboardModel.h"

#include "DashboardServices.h"
#include "DashboardText.h"

#include "core/Async.h"
#include "core/Log.h"
#include "model/FetchDescriptor.h"
#include "model/HistoryEntry.h"
#include "model/ModelContainer.h"
#include "model/ModelContext.h"
#include "model/ObjectStoreNotifier.h"
#include "store/SettingsManager.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>

namespace quimo {

QObject *DashboardServices::settingsObject() const
{
    return settings;
}

DashboardModel::DashboardModel(QObject *parent) : QObject(parent)
{
    connect(&ObjectStoreNotifier::instance(), &ObjectStoreNotifier::didSave, this, &DashboardModel::onDidSave);
}

DashboardModel::~DashboardModel() = default;

void DashboardModel::setServices(DashboardServices *services)
{
    if (m_services == services)
        return;
    // Without this, name changes in the former settings would still announce a new greeting here.
    if (m_services && m_services->settings)
        disconnect(m_services->settings, nullptr, this, nullptr);
    m_services = services;
    // Stays empty without a container, which makes onDidSave() ignore saves.
    m_storeIdentifier = services && services->container ? services->container->storeIdentifier() : QString();
    if (services && services->settings)
        connect(services->settings, &SettingsManager::userNameChanged, this, &DashboardModel::greetingChanged);
    emit servicesChanged();
    refresh();
}

QString DashboardModel::greeting() const
{
    return DashboardText::timeOfDayGreeting(QTime::currentTime().hour());
}

QString DashboardModel::userName() const
{
    return m_services && m_services->settings ? DashboardText::trimmedName(m_services->settings->userName()) : QString();
}

QString DashboardModel::dateText() const
{
    // Weekday, month name and day, in the order of the user's language.
    const QLocale locale;
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Takes the separators on both sides along with the year: "dddd, MMMM d, yyyy" becomes "dddd,
    // MMMM d".
    format.remove(QRegularExpression(QStringLiteral("[,./\\s-]*y+[,./\\s-]*"))); // no year
    return locale.toString(QDate::currentDate(), format.trimmed());
}

int DashboardModel::minutesReclaimed() const
{
    return DashboardText::minutesReclaimed(m_count);
}

QVariantList DashboardModel::amount() const
{
    const int minutes = minutesReclaimed();
    QVariantList out;
    // Below one minute the list is empty rather than holding a zero part.
    if (minutes < 1)
        return out;
    for (const auto &part : DashboardText::reclaimedComponents(minutes))
        out.append(QVariantMap{{QStringLiteral("value"), part.value}, {QStringLiteral("unit"), part.unit}});
    return out;
}

QString DashboardModel::caption() const
{
    return DashboardText::reclaimedCaption(m_count, minutesReclaimed());
}

void DashboardModel::refresh()
{
    emit greetingChanged();
    // Whatever count is still on its way was asked for before this.
    const quint64 generation = ++m_generation;
    // The generation was raised before this check, so a count still running for a container since
    // removed is dropped too. m_count then keeps its last value.
    if (!m_services || !m_services->container)
        return;
    // Nothing awaits the returned task: a QCoro task starts at once and runs on after its handle
    // is dropped.
    runCount(this, generation, m_services->container, DashboardText::startOfMonth(QDateTime::currentDateTime()));
}

void DashboardModel::onDidSave(const QStringList &entities, const QList<PersistentIdentifier> &ids)
{
    // The notifier is shared, so saves of other stores arrive here too. The first id stands for
    // the whole save, and a save without ids is ignored.
    if (m_storeIdentifier.isEmpty() || ids.isEmpty() || ids.front().storeIdentifier != m_storeIdentifier)
        return;
    if (entities.contains(HistoryEntry::entityName()))
        scheduleCount();
}

void DashboardModel::scheduleCount()
{
    // However many saves land in one turn of the event loop, one count.
    if (m_countScheduled)
        return;
    m_countScheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        // Cleared before refresh(), so that a save arriving from then on queues a new count. The
        // queued call is bound to this object and is dropped if the object is destroyed first.
        m_countScheduled = false;
        refresh();
    }, Qt::QueuedConnection);
}

qint64 DashboardModel::countSince(const ModelContainer &container, Instant start)
{
    // This runs on a worker thread, so it makes its own context there and, being static, touches
    // no state of the model.
    auto context = container.makeContext();
    if (!context) {
        Log::warning(QStringLiteral("Dashboard"), QStringLiteral("History not counted: ") + context.error().message);
        return 0;
    }
    FetchDescriptor thisMonth;
    thisMonth.entityName = HistoryEntry::entityName();
    // An entry stamped exactly at the start is counted; undone entries are not.
    thisMonth.predicate = Predicate::greaterOrEqual(QStringLiteral("timestamp"), Value(start))
        && Predicate::equal(QStringLiteral("isUndone"), Value(false));
    auto counted = (**context).fetchCount(thisMonth);
    if (!counted) {
        Log::warning(QStringLiteral("Dashboard"), QStringLiteral("History not counted: ") + counted.error().message);
        return 0;
    }
    return *counted;
}

QCoro::Task<void> DashboardModel::runCount(QPointer<DashboardModel> self, quint64 generation, std::shared_ptr<ModelContainer> container,
                                           Instant start)
{
    // The lambda takes over the shared pointer, which keeps the container alive while the worker
    // counts, even if the services let go of it.
    auto counting = runOnWorker([container = std::move(container), start] { return countSince(*container, start); });
    const qint64 count = co_await counting;
    // If refresh 6 starts while count 5 is running, count 5 finds m_generation at 6 and ends here,
    // whichever finishes first. The null check comes first because the model may be gone after the
    // wait.
    if (!self || self->m_generation != generation)
        co_return;
    self->m_count = count;
    self->m_ready = true;
    emit self->countChanged();
}

} // namespace quimo
