#pragma once

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo::agent {

// Members of the service's argument objects (and of our own stored objects):
// a member of another JSON type than the one asked for counts as absent.
inline std::optional<QString> textArg(const json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return fromStd(it->get<std::string>());
}

// An array counts only when every element is a text.
inline std::optional<QStringList> textsArg(const json &object, const char *key)
{
    if (!object.is_object())
        return std::nullopt;
    const auto it = object.find(key);
    if (it == object.end() || !it->is_array())
        return std::nullopt;
    QStringList list;
    for (const json &e : *it) {
        if (!e.is_string())
            return std::nullopt;
        list << fromStd(e.get<std::string>());
    }
    return list;
}

} // namespace quimo::agent
