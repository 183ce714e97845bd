#pragma once

// JSON for every library: nlohmann::json, and ordered_json where member order is
// part of what we send or store.
#include <nlohmann/json.hpp>

#include <QString>

namespace quimo {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString fromStd(const std::string &s) { return QString::fromStdString(s); }

} // namespace quimo
