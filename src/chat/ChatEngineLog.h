#pragma once

#include <QString>

namespace quimo::chat {

// The component the chat engine's files write their log lines under.
inline const QString kChatEngineLog = QStringLiteral("ChatEngine");

} // namespace quimo::chat
