/*
 * Reads access settings from the given user defaults through the settings' own decoding and keeps
 * nothing between calls; folderList is pathList put into its on-disk form.
 */
#include "AccessSettings.h"

#include "core/UserDefaults.h"
#include "store/SettingsManager.h"

namespace quimo::AccessSettings {

QStringList pathList(const UserDefaults &defaults, const QString &key)
{
    return SettingsManager::readPaths(defaults, key).paths;
}

QStringList folderList(const UserDefaults &defaults, const QString &key)
{
    return SettingsManager::onDisk(pathList(defaults, key));
}

bool storedBool(const UserDefaults &defaults, const QString &key)
{
    return defaults.spelledBool(key).value_or(false);
}

} // namespace quimo::AccessSettings
