#pragma once

#include <QString>

#include <optional>

namespace quimo {

// The symbol drawn while a service tool runs, by the tool's exact name;
// "ellipsis" without a tool or for a tool without a symbol of its own.
QString activitySymbol(const std::optional<QString> &toolName);

} // namespace quimo
