/*
 * Converts exclusions to and from the JSON kept in the settings. Both directions work item by
 * item, and decoding is all or nothing: one malformed item rejects the whole list, which load then
 * turns into an empty one.
 */
#include "FileAccessExclusion.h"

#include "core/UserDefaults.h"

namespace quimo {

json FileAccessExclusion::toJson() const
{
    json object = {{"path", path.toStdString()}};
    // An unset optional leaves its key out instead of writing null, though fromJson accepts either
    // form.
    if (volumeID)
        object["volumeID"] = volumeID->toStdString();
    if (relativePath)
        object["relativePath"] = relativePath->toStdString();
    return object;
}

std::optional<FileAccessExclusion> FileAccessExclusion::fromJson(const json &object)
{
    // The contains test must come before the lookup, since indexing a const json object with a
    // missing key is undefined behaviour.
    if (!object.is_object() || !object.contains("path") || !object["path"].is_string())
        return std::nullopt;
    FileAccessExclusion exclusion;
    exclusion.path = fromStd(object["path"].get<std::string>());
    for (const auto &[key, field] : {std::pair{"volumeID", &exclusion.volumeID}, std::pair{"relativePath", &exclusion.relativePath}}) {
        if (!object.contains(key) || object[key].is_null())
            continue;
        // A present value of another type fails the whole object: {"path": "/a", "volumeID": 5}
        // gives nullopt, while a null volumeID just stays unset.
        if (!object[key].is_string())
            return std::nullopt;
        *field = fromStd(object[key].get<std::string>());
    }
    return exclusion;
}

std::optional<QByteArray> FileAccessExclusion::encodeList(const std::vector<FileAccessExclusion> &list)
{
    json array = json::array();
    for (const FileAccessExclusion &e : list)
        array.push_back(e.toJson());
    try {
        return QByteArray::fromStdString(array.dump());
    } catch (const json::exception &) {
        return std::nullopt; // text that is not valid UTF-8
    }
}

std::optional<std::vector<FileAccessExclusion>> FileAccessExclusion::decodeList(const QByteArray &bytes)
{
    // With exceptions off, broken or empty input comes back as a discarded value.
    const json array = json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (array.is_discarded() || !array.is_array())
        return std::nullopt;
    std::vector<FileAccessExclusion> list;
    for (const json &item : array) {
        auto exclusion = fromJson(item);
        if (!exclusion)
            return std::nullopt;
        list.push_back(std::move(*exclusion));
    }
    return list;
}

std::vector<FileAccessExclusion> FileAccessExclusion::load(const UserDefaults &defaults)
{
    return decodeList(defaults.dataValue(kDefaultsKey)).value_or(std::vector<FileAccessExclusion>{});
}

} // namespace quimo
