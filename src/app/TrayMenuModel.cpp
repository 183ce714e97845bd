#include "TrayMenuModel.h"

#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "model/HistoryEntry.h"
#include "model/LiveQuery.h"
#include "model/StashEntry.h"

#include <QDateTime>

namespace quimo {
namespace {

FetchDescriptor todayDescriptor()
{
    // Today in the user's time zone, as the panel is opened.
    const QDate today = QDate::currentDate();
    const Instant start = Instant::fromDateTime(today.startOfDay());
    const Instant end = Instant::fromDateTime(today.addDays(1).startOfDay());
    FetchDescriptor d;
    d.entityName = HistoryEntry::entityName();
    d.predicate = Predicate::greaterOrEqual(QStringLiteral("timestamp"), start) && Predicate::less(QStringLiteral("timestamp"), end);
    return d;
}

} // namespace

TrayMenuModel::TrayMenuModel(UserDefaults &defaults, ModelContext *context, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
        static const QStringList keys{kPausedKey, kArrivalModeKey, kWaitKeepListeningKey, kDefaultInputModeKey,
                                      kDismissDurationKey, kDragCopyEnabledKey, kAudioEnabledKey};
        if (keys.contains(key))
            emit settingsChanged();
    });
    if (context) {
        m_today = std::make_unique<LiveQuery>(*context, todayDescriptor());
        FetchDescriptor stash;
        stash.entityName = StashEntry::entityName();
        m_stash = std::make_unique<LiveQuery>(*context, stash);
        connect(m_today.get(), &LiveQuery::countChanged, this, &TrayMenuModel::countsChanged);
        connect(m_stash.get(), &LiveQuery::countChanged, this, &TrayMenuModel::countsChanged);
    }
}

TrayMenuModel::~TrayMenuModel() = default;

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

int TrayMenuModel::todayCount() const { return m_today ? m_today->count() : 0; }
int TrayMenuModel::stashCount() const { return m_stash ? m_stash->count() : 0; }

QString TrayMenuModel::footerText() const
{
    const int today = todayCount();
    return QStringLiteral("Today: %1 sorted \u00B7 %2 min reclaimed").arg(today).arg(today / 2);
}

void TrayMenuModel::refreshDay()
{
    if (m_today)
        m_today->setDescriptor(todayDescriptor());
}

void TrayMenuModel::speakNow()
{
    if (onSpeakNow)
        onSpeakNow();
}

void TrayMenuModel::openQuimo()
{
    if (onOpenWindow)
        onOpenWindow();
}

void TrayMenuModel::viewStash()
{
    openQuimo();
    NotificationCenter::instance().post(Notifications::menuOpenStash);
}

void TrayMenuModel::quit()
{
    if (onQuit)
        onQuit();
}

} // namespace quimo
