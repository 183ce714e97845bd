#include "TrayMenuModel.h"

#include "arrival/InboxWatchStatus.h"

#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "model/HistoryEntry.h"
#include "model/LiveQuery.h"
#include "model/ModelContext.h"
#include "model/ObjectStoreNotifier.h"
#include "model/StashEntry.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <limits>

#include <sys/timerfd.h>
#include <unistd.h>

namespace quimo {
namespace {

FetchDescriptor dayDescriptor(QDate day, const QTimeZone &zone)
{
    const Instant start = Instant::fromDateTime(day.startOfDay(zone));
    const Instant end = Instant::fromDateTime(day.addDays(1).startOfDay(zone));
    FetchDescriptor d;
    d.entityName = HistoryEntry::entityName();
    d.predicate = Predicate::greaterOrEqual(QStringLiteral("timestamp"), start) && Predicate::less(QStringLiteral("timestamp"), end);
    return d;
}

} // namespace

TrayMenuModel::TrayMenuModel(UserDefaults &defaults, ModelContext *context, QObject *parent, TrayDayClock clock)
    : QObject(parent), m_defaults(defaults), m_clock(std::move(clock))
{
    connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
        static const QStringList keys{kPausedKey, kArrivalModeKey, kWaitKeepListeningKey, kDefaultInputModeKey,
                                      kDismissDurationKey, kDragCopyEnabledKey, kAudioEnabledKey};
        if (keys.contains(key))
            emit settingsChanged();
    });
    m_midnight.setSingleShot(true);
    connect(&m_midnight, &QTimer::timeout, this, &TrayMenuModel::followDay);
    // Linux tells a running process nothing when the zone changes, but the
    // zone is named by files that change with it.
    connect(&m_zoneFiles, &QFileSystemWatcher::directoryChanged, this, [this] {
        watchZone();
        followDay();
    });
    connect(&m_zoneFiles, &QFileSystemWatcher::fileChanged, this, [this] {
        watchZone();
        followDay();
    });
    watchZone();
    watchClockSets();
    const QDateTime now = m_clock.now();
    m_day = now.date();
    m_zone = now.timeZone();
    m_context = context;
    followDay(); // arms the midnight timer
}

// The counts are fetched when first asked for, by the tray after the main
// window's first frame: with a long history the day's fetch takes a while.
void TrayMenuModel::ensureCounts() const
{
    if (m_today || !m_context)
        return;
    m_contextAlive = m_context->lifetime();
    auto *self = const_cast<TrayMenuModel *>(this);
    connect(&ObjectStoreNotifier::instance(), &ObjectStoreNotifier::didSave, self,
            [self, store = m_context->storeIdentifier()](const QStringList &entities, const QList<PersistentIdentifier> &ids) {
                if (!ids.isEmpty() && ids.front().storeIdentifier == store)
                    self->onDidSave(entities);
            });
    countToday();
    FetchDescriptor stash;
    stash.entityName = StashEntry::entityName();
    m_stash = std::make_unique<LiveQuery>(*m_context, stash);
    connect(m_stash.get(), &LiveQuery::countChanged, this, &TrayMenuModel::countsChanged);
}

void TrayMenuModel::countToday() const
{
    m_todayQueued = false;
    qint64 count = 0;
    if (!m_contextAlive.expired())
        count = m_context->fetchCount(dayDescriptor(m_day, m_zone)).value_or(0);
    const bool changed = m_today != count;
    m_today = count;
    if (changed)
        emit const_cast<TrayMenuModel *>(this)->countsChanged();
}

void TrayMenuModel::onDidSave(const QStringList &entities)
{
    if (m_todayQueued || !entities.contains(HistoryEntry::entityName()))
        return;
    m_todayQueued = true;
    QMetaObject::invokeMethod(this, [this] { countToday(); }, Qt::QueuedConnection);
}

TrayMenuModel::~TrayMenuModel()
{
    delete m_clockSetNotifier;
    if (m_clockSets >= 0)
        ::close(m_clockSets);
}

// The folder tells of the zone's files made, replaced and removed (a link
// renamed over "localtime", as timedated does it); the files themselves of
// being written in place (a zone file copied over "localtime", new rules for
// the zone it links to). A watch stays with the file it was added for, so
// after any change in the folder the files are watched as they are now.
void TrayMenuModel::watchZone()
{
    const QString folder = m_clock.zoneFolder;
    if (folder.isEmpty())
        return;
    if (const QStringList files = m_zoneFiles.files(); !files.isEmpty())
        m_zoneFiles.removePaths(files);
    QStringList wanted;
    if (!m_zoneFiles.directories().contains(folder))
        wanted << folder;
    for (const QString &name : {QStringLiteral("localtime"), QStringLiteral("timezone")}) {
        const QString path = folder + u'/' + name;
        if (QFileInfo::exists(path))
            wanted << path;
    }
    if (!wanted.isEmpty())
        m_zoneFiles.addPaths(wanted);
}

// Timers run on the monotonic clock, which stands still while the machine
// sleeps and knows nothing of the wall clock being set: midnight could pass
// unseen. A timer on the wall clock for a moment that never comes is
// cancelled by the kernel whenever the wall clock jumps, waking from a sleep
// too.
void TrayMenuModel::watchClockSets()
{
    m_clockSets = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_clockSets < 0)
        return;
    const auto arm = [fd = m_clockSets] {
        itimerspec never{};
        never.it_value.tv_sec = std::numeric_limits<time_t>::max();
        return ::timerfd_settime(fd, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &never, nullptr) == 0;
    };
    if (!arm()) {
        ::close(m_clockSets);
        m_clockSets = -1;
        return;
    }
    m_clockSetNotifier = new QSocketNotifier(m_clockSets, QSocketNotifier::Read, this);
    connect(m_clockSetNotifier, &QSocketNotifier::activated, this, [this, arm] {
        quint64 expirations = 0;
        if (::read(m_clockSets, &expirations, sizeof expirations) < 0 && errno == ECANCELED && !arm())
            m_clockSetNotifier->setEnabled(false); // cancelled for good: it would wake for ever
        followDay();
    });
}

void TrayMenuModel::setWatchStatus(InboxWatchStatus *status)
{
    if (m_watchStatus)
        disconnect(m_watchStatus, nullptr, this, nullptr);
    m_watchStatus = status;
    if (status)
        connect(status, &InboxWatchStatus::changed, this, &TrayMenuModel::watchChanged);
    emit watchChanged();
}

QString TrayMenuModel::watchLine() const
{
    return m_watchStatus ? m_watchStatus->summary() : QStringLiteral("Watching");
}

bool TrayMenuModel::allWatched() const
{
    return !m_watchStatus || m_watchStatus->allWatched();
}

bool TrayMenuModel::paused() const { return m_defaults.boolValue(kPausedKey, false); }
void TrayMenuModel::setPaused(bool value) { m_defaults.setValue(kPausedKey, value); }
QString TrayMenuModel::arrivalMode() const { return m_defaults.stringValue(kArrivalModeKey, QStringLiteral("speak")); }
void TrayMenuModel::setArrivalMode(const QString &value) { m_defaults.setValue(kArrivalModeKey, value); }
bool TrayMenuModel::waitKeepListening() const { return m_defaults.boolValue(kWaitKeepListeningKey, false); }
void TrayMenuModel::setWaitKeepListening(bool value) { m_defaults.setValue(kWaitKeepListeningKey, value); }
QString TrayMenuModel::defaultInputMode() const { return m_defaults.stringValue(kDefaultInputModeKey, QStringLiteral("voice")); }
void TrayMenuModel::setDefaultInputMode(const QString &value) { m_defaults.setValue(kDefaultInputModeKey, value); }
QString TrayMenuModel::dismissDuration() const { return m_defaults.stringValue(kDismissDurationKey, QStringLiteral("standard")); }
void TrayMenuModel::setDismissDuration(const QString &value) { m_defaults.setValue(kDismissDurationKey, value); }
bool TrayMenuModel::dragCopyEnabled() const { return m_defaults.boolValue(kDragCopyEnabledKey, true); }
void TrayMenuModel::setDragCopyEnabled(bool value) { m_defaults.setValue(kDragCopyEnabledKey, value); }
bool TrayMenuModel::audioEnabled() const { return m_defaults.boolValue(kAudioEnabledKey, true); }
void TrayMenuModel::setAudioEnabled(bool value) { m_defaults.setValue(kAudioEnabledKey, value); }

int TrayMenuModel::todayCount() const
{
    ensureCounts();
    return int(m_today.value_or(0));
}

int TrayMenuModel::stashCount() const
{
    ensureCounts();
    return m_stash ? m_stash->count() : 0;
}

QString TrayMenuModel::footerText() const
{
    const int today = todayCount();
    return QStringLiteral("Today: %1 sorted \u00B7 %2 min reclaimed").arg(today).arg(today / 2);
}

void TrayMenuModel::refreshDay()
{
    const QDateTime now = m_clock.now();
    m_day = now.date();
    m_zone = now.timeZone();
    if (m_today)
        countToday();
    followDay();
}

void TrayMenuModel::followDay()
{
    const QDateTime now = m_clock.now();
    if (now.date() != m_day || now.timeZone() != m_zone) {
        refreshDay();
        return;
    }
    // On the monotonic clock: a sleep or a clock set is followed apart.
    const qint64 untilMidnight = now.msecsTo(m_day.addDays(1).startOfDay(m_zone));
    m_midnight.start(int(std::clamp<qint64>(untilMidnight, 0, 24 * 3600 * 1000)));
}

void TrayMenuModel::speakNow()
{
    emit actionTaken();
    if (onSpeakNow)
        onSpeakNow();
}

void TrayMenuModel::openQuimo()
{
    emit actionTaken();
    if (onOpenWindow)
        onOpenWindow();
}

void TrayMenuModel::viewStash()
{
    openQuimo();
    NotificationCenter::instance().post(Notifications::menuOpenStash);
}

void TrayMenuModel::openSettings()
{
    openQuimo();
    NotificationCenter::instance().post(Notifications::menuOpenSettings);
}

void TrayMenuModel::quit()
{
    emit actionTaken();
    if (onQuit)
        onQuit();
}

} // namespace quimo
