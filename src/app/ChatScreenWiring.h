#pragma once

#include <memory>

namespace quimo {
class ModelContainer;
class NotificationEngine;
class SettingsManager;
class SpeechManager;
namespace agent {
class AccountSource;
}
namespace chat {
class ChatEngine;
}
namespace chatui {
class ChatScreenServices;
}

// Fills what every chat screen is given: the chat engine, the hand-off
// waiting in the arrival engine, the undo of chat moves over the store, the
// user's name and the live projects of a send. A turn's history records are
// the chat engine's own. The greeting's inbox count is the screen's own (the
// stored approved folders). The guided first chat is one guide for the
// application's life, over the account digest the durable moves compare.
// Dictation into the composer runs over the application's one speech
// manager, when there is one and a microphone exists.
void wireChatScreen(chatui::ChatScreenServices &services, chat::ChatEngine &engine, NotificationEngine &arrival,
                    std::shared_ptr<ModelContainer> container, SettingsManager &settings,
                    std::shared_ptr<const agent::AccountSource> account = nullptr, SpeechManager *speech = nullptr);

} // namespace quimo
