#include "PermissionsSettings.h"

#include "core/AppPaths.h"
#include "files/FileAccessService.h"
#include "store/SettingsManager.h"

#include <QFileDialog>
#include <QPointer>
#include <QVariantMap>



namespace quimo {

PermissionsSettings::PermissionsSettings(SettingsManager &settings, std::function<bool()> inputDevicePresent, QObject *parent)
    : QObject(parent), m_settings(settings), m_inputDevicePresent(std::move(inputDevicePresent))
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
    for (const FileAccessExclusion &exclusion : m_settings.accessExclusions())
        out.append(AppPaths::abbreviateWithTilde(exclusion.path));
    return out;
}

QStringList PermissionsSettings::configuredFolders() const
{
    QStringList out;
    for (const QString &path : m_settings.inboxPaths() + m_settings.approvedFolders()) {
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
    m_inputPresent = m_inputDevicePresent && m_inputDevicePresent();
    emit changed();
    m_looks.read(configuredFolders());
}

QCoro::Task<void> PermissionsSettings::settled()
{
    return m_looks.settled();
}

void PermissionsSettings::addExclusion()
{
    QPointer<QFileDialog> dialog = new QFileDialog;
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOptions(QFileDialog::ShowDirsOnly | QFileDialog::ReadOnly);
    dialog->setWindowTitle(QStringLiteral("Exclude a folder or drive"));
    dialog->setLabelText(QFileDialog::Accept, QStringLiteral("Exclude"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QFileDialog::fileSelected, this, &PermissionsSettings::addExclusionPath);
    dialog->open();
}

void PermissionsSettings::addExclusionPath(const QString &path)
{
    const QString absolute = SettingsManager::expandedAndStandardized(path);
    if (absolute.isEmpty() || !absolute.startsWith(QLatin1Char('/')))
        return;
    auto list = m_settings.accessExclusions();
    for (const FileAccessExclusion &exclusion : list)
        if (SettingsManager::expandedAndStandardized(exclusion.path) == absolute)
            return;
    list.push_back(FileAccessExclusion{absolute, std::nullopt, std::nullopt});
    m_settings.setAccessExclusions(list);
    // The gate reads exclusions from its own registries: have them re-read.
    FileAccessService::shared().refresh();
}

void PermissionsSettings::removeExclusion(int index)
{
    auto list = m_settings.accessExclusions();
    if (index < 0 || index >= int(list.size()))
        return;
    list.erase(list.begin() + index);
    m_settings.setAccessExclusions(list);
    FileAccessService::shared().refresh();
}

} // namespace quimo
