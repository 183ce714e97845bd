#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace quimo::mainui {

// What the header's version corner knows of updates: the running version, a
// newer published one, the running version's release notes, and the two
// things it may ask for. The update checker fills it in; until one is
// installed it knows the running version only and never offers an update.
class UpdateStatus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(QString currentVersion READ currentVersion NOTIFY changed)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY changed)
    // Empty when there are none: the what's-new sheet says so itself.
    Q_PROPERTY(QString releaseNotes READ releaseNotes NOTIFY changed)

public:
    explicit UpdateStatus(QString currentVersion, QObject *parent = nullptr);

    QString currentVersion() const { return m_current; }
    bool updateAvailable() const { return m_available; }
    QString releaseNotes() const { return m_notes; }
    void setCurrentVersion(const QString &version);
    void setUpdateAvailable(bool available);
    void setReleaseNotes(const QString &notes);

    // Asks the updater to fetch the newer version and offer it.
    std::function<void()> startUpdate;
    // Asks the feed now, on the user's behalf, whether a newer version is out.
    std::function<void()> startCheck;
    // Records a version whose notes the user confirmed.
    std::function<void(const QString &version)> notesSeen;

    Q_INVOKABLE void update();
    Q_INVOKABLE void checkForUpdates();
    // The what's-new sheet's own button: the running version, as it is now,
    // counts as seen.
    Q_INVOKABLE void confirmNotes();

signals:
    void changed();

private:
    QString m_current;
    bool m_available = false;
    QString m_notes;
};

} // namespace quimo::mainui
