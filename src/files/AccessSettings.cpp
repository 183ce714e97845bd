#include "AccessSettings.h"

#include "core/Json.h"
#include "core/UserDefaults.h"
#include "store/SettingsManager.h"

namespace quimo::AccessSettings {

std::optional<QStringList> decodeJsonStrings(const QByteArray &data)
{
    const json parsed = json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
        return std::nullopt;
    QStringList out;
    for (const json &item : parsed) {
        if (!item.is_string())
            return std::nullopt;
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

QStringList pathList(const UserDefaults &defaults, const QString &key, bool acceptSingleString)
{
    const QVariant value = defaults.value(key);
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        if (auto list = decodeJsonStrings(value.toByteArray()))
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
