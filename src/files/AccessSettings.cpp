#include "AccessSettings.h"

#include "core/UserDefaults.h"
#include "store/SettingsManager.h"

namespace quimo::AccessSettings {

QStringList pathList(const UserDefaults &defaults, const QString &key, bool acceptSingleString)
{
    const QVariant value = defaults.value(key);
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        if (auto list = InboxList::jsonStrings(value.toByteArray()))
            return *list;
        return {};
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        if (auto list = defaults.stringListValue(key))
            return *list;
        return {};
    case QMetaType::QString:
        if (acceptSingleString)
            return {value.toString()};
        return {};
    default:
        return {};
    }
}

QStringList folderList(const UserDefaults &defaults, const QString &key, bool acceptSingleString)
{
    return SettingsManager::onDisk(pathList(defaults, key, acceptSingleString));
}

bool storedBool(const UserDefaults &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

} // namespace quimo::AccessSettings
