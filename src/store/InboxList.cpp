/*
 * Reads the inbox setting by the type of its stored value, handing byte data to the strict JSON
 * reader and turning a single path into a one-item list.
 */
#include "InboxList.h"

#include "core/Json.h"
#include "core/UserDefaults.h"

namespace quimo::InboxList {

std::optional<QStringList> jsonStrings(const QByteArray &data)
{
    const json parsed = json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
        return std::nullopt;
    // An empty array gives an empty list, not nullopt, so callers can tell "no folders" from
    // "unreadable".
    QStringList out;
    for (const json &item : parsed) {
        if (!item.is_string())
            return std::nullopt;
        out.append(QString::fromStdString(item.get<std::string>()));
    }
    return out;
}

std::optional<QStringList> stored(const UserDefaults &defaults)
{
    const QVariant value = defaults.value(kKey);
    switch (value.metaType().id()) {
    case QMetaType::QByteArray:
        return jsonStrings(value.toByteArray());
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
        return defaults.stringListValue(kKey);
    case QMetaType::QString:
        if (value.toString().isEmpty())
            return std::nullopt;
        return QStringList{value.toString()};
    default:
        // An absent key ends here too, because an invalid QVariant matches no case.
        return std::nullopt;
    }
}

} // namespace quimo::InboxList
