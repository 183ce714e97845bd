/*
 * Translates between the chat screen's view of the guided first chat and the guide's own record.
 * Calls go down with the engine, name and motion setting looked up at that moment, and queries
 * read the current record, giving false or nothing when there is none. Changes travel the other
 * way, as a signal sent on by the services. The guide is shared and kept alive here, while the
 * services are only watched and may be gone.
 */
#include "FirstChatDoor.h"

#include "chat/ChatEngine.h"

namespace quimo::chatui {

FirstChatDoor::FirstChatDoor(std::shared_ptr<chat::FirstChatGuide> guide, ChatScreenServices &services,
                             std::function<bool()> reduceMotion)
    : m_guide(std::move(guide))
    , m_services(&services)
    , m_reduceMotion(std::move(reduceMotion))
{
    // The services are both the connection's context and the lambda's only capture, so it ends
    // with them and does not depend on this object's lifetime.
    QObject::connect(m_guide.get(), &chat::FirstChatGuide::changed, &services,
                     [s = &services] { emit s->firstChatChanged(); });
}

chat::ChatEngine *FirstChatDoor::engine() const
{
    return m_services ? m_services->engine.data() : nullptr;
}

QString FirstChatDoor::name() const
{
    return m_services && m_services->userName ? m_services->userName() : QString();
}

void FirstChatDoor::attach()
{
    m_guide->attach(engine(), name(), reduced());
}

bool FirstChatDoor::sorting() const
{
    const auto &record = m_guide->record();
    return record && record->step == chat::FirstChatGuide::Step::sorting;
}

std::optional<QString> FirstChatDoor::preferenceFolder() const
{
    const auto &record = m_guide->record();
    // The inventory can be missing even at the preference step, so it is checked before its path
    // is read.
    if (!record || record->step != chat::FirstChatGuide::Step::preference || !record->inventory)
        return std::nullopt;
    return record->inventory->path;
}

void FirstChatDoor::inspect(const QString &path, const QString &preference)
{
    m_guide->inspect(path, preference, engine(), reduced());
}

std::optional<ChatScreenRules::FirstChatStep> FirstChatDoor::step() const
{
    const auto &record = m_guide->record();
    if (!record)
        return std::nullopt;
    // The screen's steps are the guide's, in the same order.
    return static_cast<ChatScreenRules::FirstChatStep>(static_cast<int>(record->step));
}

std::optional<QString> FirstChatDoor::threadId() const
{
    const auto &record = m_guide->record();
    if (!record || !record->thread)
        return std::nullopt;
    return record->thread->toString(QUuid::WithoutBraces);
}

void FirstChatDoor::answer(const QString &title)
{
    m_guide->answer(title, engine(), reduced());
}

std::optional<FirstChatGuidance::Sort> FirstChatDoor::beginSort()
{
    auto sort = m_guide->beginSort(engine());
    if (!sort)
        return std::nullopt;
    return Sort{sort->instruction, sort->scope};
}

void FirstChatDoor::sortFinished(const std::optional<QString> &threadId)
{
    // A missing id stays missing, but text that is not a UUID becomes a null QUuid, which is still
    // a value.
    m_guide->sortFinished(threadId ? std::optional(QUuid::fromString(*threadId)) : std::nullopt);
}

bool FirstChatDoor::finishAndStartNewChat()
{
    return m_guide->finishAndStartNewChat(engine());
}

} // namespace quimo::chatui

// step() converts by number, so both enums must keep the same order. Here complete is 10 and
// inspecting is 3; a step inserted before either in one enum alone stops the build.
static_assert(int(quimo::chatui::ChatScreenRules::FirstChatStep::complete)
              == int(quimo::chat::FirstChatGuide::Step::complete));
static_assert(int(quimo::chatui::ChatScreenRules::FirstChatStep::inspecting)
              == int(quimo::chat::FirstChatGuide::Step::inspecting));
