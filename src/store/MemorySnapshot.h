#pragma once

#include <QString>

namespace quimo {

// One active memory as a plain value.
struct MemorySnapshot {
    QString category; // raw value: "rule", "preference" or "identity"
    QString content;
    float confidence = 0;
    bool operator==(const MemorySnapshot &) const = default;
};

} // namespace quimo
