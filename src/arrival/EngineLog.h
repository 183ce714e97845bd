#pragma once

#include <QString>

namespace quimo {

// The component the arrival engine's files write their log lines under.
inline const QString kEngineLog = QStringLiteral("NotificationEngine");

} // namespace quimo
