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
// waiting in the arrival engine, the user's name, the live projects of a
// send and the history records of its moves. The greeting's inbox count is
// the screen's own (the stored approved folders). Dictation and the guided
// first chat stay absent until their subsystems install them.
void wireChatScreen(chatui::ChatScreenServices &services, chat::ChatEngine &engine, NotificationEngine &arrival,
                    SettingsManager &settings);

} // namespace quimo
