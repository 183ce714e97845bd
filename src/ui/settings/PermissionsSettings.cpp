/*
 * Joins the file-access mode, its exclusions, the input device and the state of the configured
 * folders for one settings block. Mode and exclusions are read from the settings at each call,
 * while the device answer and the folder looks are kept from the last refresh(). A settings change
 * only emits changed(); the disk is read by refresh() alone, and its result arrives later through
 * the reader's updated().
 */
#include "PermissionsSettings.h"

#include "core/AppPaths.h"
#include "files/FileAccessService.h"
#include "store/SettingsManager.h"

#include <QPointer>
#include <QVariantMap>



namespace quimo {

// The exclusion editor is given a way to read and a way to write the list, both holding the
// settings by reference, so the settings must outlive this object.
PermissionsSettings::PermissionsSettings(SettingsManager &settings, std::function<bool()> inputDevicePresent, QObject *parent)
    : QObject(parent), m_settings(settings), m_inputDevicePresent(std::move(inputDevicePresent)),
      m_exclusions([&settings] { return settings.accessExclusions(); },
                   [&settings](const AccessExclusions::List &list) {
                       settings.setAccessExclusions(list);
                       // The gate reads exclusions from its own registries: have them re-read.
                       FileAccessService::shared().refresh();
                   })
{
    for (auto signal : {&SettingsManager::macAndDrivesAccessChanged, &SettingsManager::accessExclusionsChanged,
                        &SettingsManager::approvedFoldersChanged, &SettingsManager::inboxPathsChanged})
        connect(&settings, signal, this, &PermissionsSettings::changed);
    connect(&m_looks, &FolderLookReader::updated, this, &PermissionsSettings::changed);
}

bool PermissionsSettings::wholeComputer() const { return m_settings.macAndDrivesAccess(); }
void PermissionsSettings::setWholeComputer(bool value) { m_settings.setMacAndDrivesAccess(value); }

QString PermissionsSettings::modeText() const
{
    return wholeComputer() ? QStringLiteral("This computer & connected drives") : QStringLiteral("Selected folders");
}

QStringList PermissionsSettings::exclusions() const
{
    QStringList out;
    // One entry for each stored exclusion, in stored order and without merging, because
    // removeExclusion takes a position in this list.
    for (const FileAccessExclusion &exclusion : m_settings.accessExclusions())
        out.append(AppPaths::abbreviateWithTilde(exclusion.path));
    return out;
}

QStringList PermissionsSettings::configuredFolders() const
{
    QStringList out;
    for (const QString &path : m_settings.inboxPaths() + m_settings.approvedFolders()) {
        // Spellings are compared after expanding and shortening, so "~/Inbox" and the same folder
        // written out in full from the home folder give one row.
        const QString shown = AppPaths::abbreviateWithTilde(SettingsManager::expandedAndStandardized(path));
        if (!out.contains(shown))
            out.append(shown);
    }
    return out;
}

QVariantList PermissionsSettings::folderRows() const
{
    QVariantList out;
    for (const QString &folder : configuredFolders()) {
        QString state = QStringLiteral("granted"); // not read yet
        // The looks are keyed by the display form, as refresh() passes configuredFolders() to the
        // reader; looking up the stored spelling instead could miss.
        if (const auto look = m_looks.looks().find(folder); look != m_looks.looks().end()) {
            if (look->state == FolderLook::State::Missing)
                state = QStringLiteral("missing");
            else if (look->state == FolderLook::State::Unreadable)
                state = QStringLiteral("denied");
        }
        out.append(QVariantMap{{QStringLiteral("name"), folder}, {QStringLiteral("state"), state}});
    }
    return out;
}

void PermissionsSettings::refresh()
{
    // An empty function counts as no device. The answer is stored so that reading the property
    // does not ask again, and changed() goes out before the folders are read so that it shows
    // without waiting for the disk.
    m_inputPresent = m_inputDevicePresent && m_inputDevicePresent();
    emit changed();
    m_looks.read(configuredFolders());
}

QCoro::Task<void> PermissionsSettings::settled()
{
    return m_looks.settled();
}

void PermissionsSettings::addExclusion() { m_exclusions.add(); }

void PermissionsSettings::addExclusionPath(const QString &path) { m_exclusions.addPaths({path}); }

void PermissionsSettings::removeExclusion(int index)
{
    // An index outside the list is ignored. The exclusion is removed by its identity, not by its
    // position.
    const auto list = m_settings.accessExclusions();
    if (index >= 0 && index < int(list.size()))
        m_exclusions.remove(AccessExclusions::identity(list[size_t(index)]));
}

} // namespace quimo
