/*
 * Reads and writes the banner and arrival settings directly in UserDefaults. A setter only stores
 * its value; the changed signal goes out when the store reports the key, so edits made here and
 * elsewhere take the same route. Text settings pass through choice and setChoice with a shared
 * list, so reading and writing accept the same values, while switches are plain booleans with a
 * default.
 */
#include "BannerBehaviourSettings.h"

#include "core/UserDefaults.h"

namespace quimo {
namespace {

// Positions matter in these lists: the getters use the first input and arrival mode as the
// default, and the second duration, "standard". Reordering an entry can change what an unset key
// reads as.
const QStringList kInputModes{QStringLiteral("voice"), QStringLiteral("type")};
const QStringList kArrivalModes{QStringLiteral("speak"), QStringLiteral("wait"), QStringLiteral("type"), QStringLiteral("skip")};
const QStringList kDismissDurations{QStringLiteral("quick"), QStringLiteral("standard"), QStringLiteral("long")};

} // namespace

BannerBehaviourSettings::BannerBehaviourSettings(UserDefaults &defaults, QObject *parent)
    : QObject(parent), m_defaults(defaults)
{
    connect(&defaults, &UserDefaults::changed, this, [this](const QString &key) {
        // Every key behind a notifying property must be listed, or bindings would keep showing the
        // old value after a write. kIsFreeKey backs no property here and is left out.
        static const QStringList keys{kDefaultInputModeKey, kArrivalModeKey, kWaitKeepListeningKey, kDragCopyEnabledKey,
                                      kAutoFocusTextBarKey, kDismissDurationKey, kAudioEnabledKey};
        if (keys.contains(key))
            emit changed();
    });
}

// The match is exact, including case: "Voice" is not "voice" and gives the fallback. The stored
// string is left as it is.
QString BannerBehaviourSettings::choice(const QString &key, const QStringList &choices, const QString &fallback) const
{
    const QString stored = m_defaults.stringValue(key);
    return choices.contains(stored) ? stored : fallback;
}

void BannerBehaviourSettings::setChoice(const QString &key, const QStringList &choices, const QString &value)
{
    // Only a choice the readers know is stored: anything else would read as
    // the default everywhere while looking chosen nowhere.
    if (choices.contains(value))
        m_defaults.setValue(key, value);
}

QString BannerBehaviourSettings::defaultInputMode() const { return choice(kDefaultInputModeKey, kInputModes, kInputModes[0]); }
void BannerBehaviourSettings::setDefaultInputMode(const QString &value) { setChoice(kDefaultInputModeKey, kInputModes, value); }
QString BannerBehaviourSettings::arrivalMode() const { return choice(kArrivalModeKey, kArrivalModes, kArrivalModes[0]); }
void BannerBehaviourSettings::setArrivalMode(const QString &value) { setChoice(kArrivalModeKey, kArrivalModes, value); }
// The one switch that is off until something is stored; the other three default to on.
bool BannerBehaviourSettings::waitKeepListening() const { return m_defaults.boolValue(kWaitKeepListeningKey, false); }
void BannerBehaviourSettings::setWaitKeepListening(bool value) { m_defaults.setValue(kWaitKeepListeningKey, value); }
bool BannerBehaviourSettings::dragCopyEnabled() const { return m_defaults.boolValue(kDragCopyEnabledKey, true); }
void BannerBehaviourSettings::setDragCopyEnabled(bool value) { m_defaults.setValue(kDragCopyEnabledKey, value); }
bool BannerBehaviourSettings::autoFocusTextBar() const { return m_defaults.boolValue(kAutoFocusTextBarKey, true); }
void BannerBehaviourSettings::setAutoFocusTextBar(bool value) { m_defaults.setValue(kAutoFocusTextBarKey, value); }
QString BannerBehaviourSettings::dismissDuration() const
{
    return choice(kDismissDurationKey, kDismissDurations, kDismissDurations[1]);
}
void BannerBehaviourSettings::setDismissDuration(const QString &value) { setChoice(kDismissDurationKey, kDismissDurations, value); }
bool BannerBehaviourSettings::audioEnabled() const { return m_defaults.boolValue(kAudioEnabledKey, true); }
void BannerBehaviourSettings::setAudioEnabled(bool value) { m_defaults.setValue(kAudioEnabledKey, value); }

QStringList BannerBehaviourSettings::inputModes() const { return kInputModes; }
QStringList BannerBehaviourSettings::arrivalModes() const { return kArrivalModes; }
QStringList BannerBehaviourSettings::dismissDurations() const { return kDismissDurations; }

// Raises the first character and keeps the rest, so "speak" becomes "Speak".
QString BannerBehaviourSettings::titleOf(const QString &choice)
{
    return choice.isEmpty() ? choice : choice.left(1).toUpper() + choice.mid(1);
}

void BannerBehaviourSettings::resetBannerPosition() { m_defaults.setValue(kIsFreeKey, false); }

} // namespace quimo
