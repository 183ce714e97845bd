/*
 * Holds the version facts shown to QML and passes its requests on to the callbacks. The three
 * setters share one changed signal, emitted only when a value differs.
 */
#include "UpdateStatus.h"

namespace quimo::mainui {

UpdateStatus::UpdateStatus(QString currentVersion, QObject *parent)
    : QObject(parent), m_current(std::move(currentVersion))
{
}

void UpdateStatus::setCurrentVersion(const QString &version)
{
    if (m_current == version)
        return;
    m_current = version;
    emit changed();
}

void UpdateStatus::setUpdateAvailable(bool available)
{
    if (m_available == available)
        return;
    m_available = available;
    emit changed();
}

void UpdateStatus::setReleaseNotes(const QString &notes)
{
    if (m_notes == notes)
        return;
    m_notes = notes;
    emit changed();
}

void UpdateStatus::update()
{
    // Calling an empty std::function throws, so without an updater installed the request does
    // nothing.
    if (startUpdate)
        startUpdate();
}

void UpdateStatus::checkForUpdates()
{
    if (startCheck)
        startCheck();
}

void UpdateStatus::confirmNotes()
{
    if (notesSeen)
        notesSeen(m_current);
}

} // namespace quimo::mainui
