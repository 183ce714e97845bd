#pragma once

namespace quimo {
class NotificationEngine;
class SettingsManager;
namespace chat {
class ChatEngine;
}
namespace chatui {
class ChatScreenServices;
}

// Fills what every chat screen is given: the chat engine, the hand-off
// waiting in the arrival engine, and the user's name. Dictation and the
// guided first chat stay absent until their subsystems install them.
void wireChatScreen(chatui::ChatScreenServices &services, chat::ChatEngine &engine, NotificationEngine &arrival,
                    SettingsManager &settings);

} // namespace quimo
