#pragma once

#include <QString>

#include <optional>

namespace quimo {

// The result texts of a sort's plan that both the agent and the tools give.
namespace SortPlan {

// The success answer of a folder creation: compact JSON, keys sorted.
// `createdNow` absent when the caller cannot tell.
QString folderSuccess(const QString &path, std::optional<bool> createdNow);

} // namespace SortPlan
} // namespace quimo
