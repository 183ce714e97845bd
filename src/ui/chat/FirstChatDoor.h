#pragma once

#include "ChatScreenServices.h"

#include "chat/FirstChatGuide.h"

#include <QPointer>

#include <functional>
#include <memory>

namespace quimo::chatui {

// The guided first chat as the chat screen reaches it: each call goes to
// the one guide with the engine, the user's name and the Reduce Motion
// setting of the moment, and every change of the guide is told to the
// screens through the services.
class FirstChatDoor : public FirstChatGuidance
{
public:
    FirstChatDoor(std::shared_ptr<chat::FirstChatGuide> guide, ChatScreenServices &services,
                  std::function<bool()> reduceMotion = {});

    void attach() override;
    bool active() const override { return m_guide->active(); }
    bool composerVisible() const override { return m_guide->composerVisible(); }
    bool sorting() const override;
    std::optional<QString> preferenceFolder() const override;
    void finish() override { m_guide->finish(); }
    void inspect(const QString &path, const QString &preference) override;
    bool busy() const override { return m_guide->busy(); }
    std::optional<ChatScreenRules::FirstChatStep> step() const override;
    std::optional<QString> threadId() const override;
    void answer(const QString &title) override;
    std::optional<Sort> beginSort() override;
    void sortFinished(const std::optional<QString> &threadId) override;
    bool finishAndStartNewChat() override;

    chat::FirstChatGuide &guide() { return *m_guide; }

private:
    chat::ChatEngine *engine() const;
    QString name() const;
    bool reduced() const { return m_reduceMotion && m_reduceMotion(); }

    std::shared_ptr<chat::FirstChatGuide> m_guide;
    QPointer<ChatScreenServices> m_services;
    std::function<bool()> m_reduceMotion;
};

} // namespace quimo::chatui
