#include "OnboardingAccessCheckpoint.h"

#include "core/Json.h"
#include "core/UserDefaults.h"

namespace quimo {

std::optional<QByteArray> OnboardingAccessCheckpoint::encode() const
{
    ordered_json object;
    object["name"] = name.toStdString();
    object["about"] = about.toStdString();
    object["contentAccess"] = contentAccess;
    object["paths"] = ordered_json::array();
    for (const QString &p : paths)
        object["paths"].push_back(p.toStdString());
    object["exclusions"] = ordered_json::array();
    for (const FileAccessPolicy::Exclusion &e : exclusions) {
        ordered_json item;
        item["path"] = e.path.toStdString();
        if (e.volumeID)
            item["volumeID"] = e.volumeID->toStdString();
        if (e.relativePath)
            item["relativePath"] = e.relativePath->toStdString();
        object["exclusions"].push_back(std::move(item));
    }
    try {
        return QByteArray::fromStdString(object.dump());
    } catch (const json::exception &) {
        return std::nullopt; // text that is not valid UTF-8
    }
}

std::optional<OnboardingAccessCheckpoint> OnboardingAccessCheckpoint::decode(const QByteArray &data)
{
    const json object = json::parse(data.constBegin(), data.constEnd(), nullptr, false);
    if (object.is_discarded() || !object.is_object())
        return std::nullopt;
    for (const char *key : {"name", "about", "contentAccess", "paths", "exclusions"}) {
        if (!object.contains(key))
            return std::nullopt;
    }
    if (!object["name"].is_string() || !object["about"].is_string() || !object["contentAccess"].is_boolean() ||
        !object["paths"].is_array() || !object["exclusions"].is_array())
        return std::nullopt;
    OnboardingAccessCheckpoint c;
    c.name = fromStd(object["name"].get<std::string>());
    c.about = fromStd(object["about"].get<std::string>());
    c.contentAccess = object["contentAccess"].get<bool>();
    for (const json &p : object["paths"]) {
        if (!p.is_string())
            return std::nullopt;
        c.paths.append(fromStd(p.get<std::string>()));
    }
    for (const json &e : object["exclusions"]) {
        auto exclusion = FileAccessPolicy::Exclusion::fromJson(e);
        if (!exclusion)
            return std::nullopt;
        c.exclusions.push_back(std::move(*exclusion));
    }
    return c;
}

void OnboardingAccessCheckpoint::save(UserDefaults &defaults) const
{
    if (const auto data = encode())
        defaults.setValue(kDefaultsKey, *data);
}

std::optional<OnboardingAccessCheckpoint> OnboardingAccessCheckpoint::load(const UserDefaults &defaults, bool completed)
{
    if (completed)
        return std::nullopt;
    const QVariant stored = defaults.value(kDefaultsKey);
    if (stored.metaType().id() != QMetaType::QByteArray)
        return std::nullopt;
    return decode(stored.toByteArray());
}

} // namespace quimo
