#pragma once

#include <QString>

#include <optional>

namespace quimo::ImageLabels {

// Image labels: there is no on-device classifier here, so images carry no
// labels and every call answers nothing.
inline std::optional<QString> classify(const QString &)
{
    return std::nullopt;
}

} // namespace quimo::ImageLabels
