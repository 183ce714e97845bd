#pragma once

#include <QDate>
#include <QDateTime>
#include <QFileSystemWatcher>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimeZone>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace quimo {

class InboxWatchStatus;
class LiveQuery;
class ModelContext;
class UserDefaults;

// What "today" is for the tray's count: the local time with its zone, and the
// folder whose "localtime" and "timezone" name the system's zone (a change
// there is a change of zone). Injectable so that midnight and zone changes
// can be tested at once.
struct TrayDayClock {
    std::function<QDateTime()> now = [] {
        return QDateTime::currentDateTimeUtc().toTimeZone(QTimeZone::systemTimeZone());
    };
    QString zoneFolder = QStringLiteral("/etc");
};

// What the tray panel shows and changes: six everyday settings bound straight
// to their user-defaults keys, the pause switch, today's count and the stash
// count from the store, and the panel's actions.
class TrayMenuModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool paused READ paused WRITE setPaused NOTIFY settingsChanged)
    Q_PROPERTY(QString arrivalMode READ arrivalMode WRITE setArrivalMode NOTIFY settingsChanged)
    Q_PROPERTY(bool waitKeepListening READ waitKeepListening WRITE setWaitKeepListening NOTIFY settingsChanged)
    Q_PROPERTY(QString defaultInputMode READ defaultInputMode WRITE setDefaultInputMode NOTIFY settingsChanged)
    Q_PROPERTY(QString dismissDuration READ dismissDuration WRITE setDismissDuration NOTIFY settingsChanged)
    Q_PROPERTY(bool dragCopyEnabled READ dragCopyEnabled WRITE setDragCopyEnabled NOTIFY settingsChanged)
    Q_PROPERTY(bool audioEnabled READ audioEnabled WRITE setAudioEnabled NOTIFY settingsChanged)
    Q_PROPERTY(int todayCount READ todayCount NOTIFY countsChanged)
    Q_PROPERTY(int stashCount READ stashCount NOTIFY countsChanged)
    Q_PROPERTY(QString footerText READ footerText NOTIFY countsChanged)
    // "Watching" while every inbox is watched; else which is not, and why.
    Q_PROPERTY(QString watchLine READ watchLine NOTIFY watchChanged)
    Q_PROPERTY(bool allWatched READ allWatched NOTIFY watchChanged)

public:
    static inline const QString kPausedKey = QStringLiteral("watchingPaused");
    static inline const QString kArrivalModeKey = QStringLiteral("quimo.arrival.mode");
    static inline const QString kWaitKeepListeningKey = QStringLiteral("quimo.arrival.waitKeepListening");
    static inline const QString kDefaultInputModeKey = QStringLiteral("quimo.banner.defaultInputMode");
    static inline const QString kDismissDurationKey = QStringLiteral("quimo.banner.dismissDuration");
    static inline const QString kDragCopyEnabledKey = QStringLiteral("quimo.banner.dragCopyEnabled");
    static inline const QString kAudioEnabledKey = QStringLiteral("quimo.banner.audioEnabled");

    // `context` is the screens' main context; null leaves both counts at zero.
    TrayMenuModel(UserDefaults &defaults, ModelContext *context, QObject *parent = nullptr, TrayDayClock clock = {});
    ~TrayMenuModel() override;

    bool paused() const;
    void setPaused(bool value);
    QString arrivalMode() const;
    void setArrivalMode(const QString &value);
    bool waitKeepListening() const;
    void setWaitKeepListening(bool value);
    QString defaultInputMode() const;
    void setDefaultInputMode(const QString &value);
    QString dismissDuration() const;
    void setDismissDuration(const QString &value);
    bool dragCopyEnabled() const;
    void setDragCopyEnabled(bool value);
    bool audioEnabled() const;
    void setAudioEnabled(bool value);

    // Where the inboxes' watch states come from (null: every inbox counts as watched).
    void setWatchStatus(InboxWatchStatus *status);
    QString watchLine() const;
    bool allWatched() const;

    int todayCount() const;
    int stashCount() const;
    // "Today: N sorted · M min reclaimed", half a minute per record of today.
    QString footerText() const;

    // Counts today's records again for the current calendar day. Called when the
    // panel or the menu is about to show, at local midnight, and when the time
    // zone changes.
    Q_INVOKABLE void refreshDay();

    Q_INVOKABLE void speakNow();
    Q_INVOKABLE void openQuimo();
    Q_INVOKABLE void viewStash();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void quit();

    // Installed by the application.
    std::function<void()> onSpeakNow;
    std::function<void()> onOpenWindow;
    std::function<void()> onQuit;

signals:
    // One of the actions above ran: whatever offered it has done its work.
    void actionTaken();
    void settingsChanged();
    void countsChanged();
    void watchChanged();

private:
    // Refreshes when the date or the zone is no longer the one counted for.
    void followDay();
    void watchZone();
    void watchClockSets();
    void ensureCounts() const;
    // Counts today's records again, telling whether the count changed.
    void countToday() const;
    void onDidSave(const QStringList &entities);

    UserDefaults &m_defaults;
    QPointer<InboxWatchStatus> m_watchStatus;
    TrayDayClock m_clock;
    QDate m_day;
    QTimeZone m_zone;
    QTimer m_midnight;
    QFileSystemWatcher m_zoneFiles;
    int m_clockSets = -1;
    QSocketNotifier *m_clockSetNotifier = nullptr;
    ModelContext *m_context = nullptr;
    // Today's records are counted, not read: after a drop of a thousand
    // files the day's every record would be read on the main thread, in the
    // turn that puts the drop on the banner. Counted again once per turn of
    // the event loop after saves of history records.
    mutable std::optional<qint64> m_today;
    mutable bool m_todayQueued = false;
    mutable std::weak_ptr<const void> m_contextAlive;
    mutable std::unique_ptr<LiveQuery> m_stash;
};

} // namespace quimo
