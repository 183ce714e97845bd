#pragma once

#include "EngineLinks.h"
#include "NotificationEngine.h"

#include "chat/ChatEngine.h"

namespace quimo {

// The hotkey path as the engine's link: each question runs one chat turn in
// hotkey mode through the chat engine, with the given turn services.
class EngineHotkey final : public HotkeyQuestionLink
{
public:
    EngineHotkey(NotificationEngine &engine, chat::ChatEngine::Services services);
    // Tests stand a turn of their own in for the chat engine's.
    EngineHotkey(NotificationEngine &engine, NotificationEngine::HotkeyTurn turn);

    void startHotkey() override;
    void startHotkeyFromVisibleAnswer() override;
    void startHotkeyWithInput(const QString &inputMode) override;

private:
    NotificationEngine &m_engine;
    NotificationEngine::HotkeyTurn m_turn;
};

} // namespace quimo
