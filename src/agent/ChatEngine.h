#pragma once

#include "AgentServices.h"
#include "DurableMove.h"
#include "DurableSortMove.h"
#include "ProjectTools.h"
#include "SortAgent.h"

#include <memory>

namespace quimo::agent {

// What both agents stand on, wired once by the start-up: the store
// container and the account source are handed in here, never set later by
// a screen. The parts themselves live in their own files; this only holds
// them together.
class ChatEngine
{
public:
    ChatEngine(std::shared_ptr<ProjectToolContainer> container, std::shared_ptr<const AccountSource> account)
        : m_container(std::move(container))
        , m_mover(m_container, account)
        , m_projectTools(m_container)
        , m_sortAgent(SortAgentServices{&m_mover})
    {
    }
    ChatEngine(const ChatEngine &) = delete;
    ChatEngine &operator=(const ChatEngine &) = delete;

    // The start-up stores the container once the store is open.
    void setProjectToolContainer(std::shared_ptr<ModelContainer> container) { m_container->set(std::move(container)); }

    const DurableMove &durableMove() const { return m_mover; }
    const ProjectTools &projectTools() const { return m_projectTools; }
    // The sort agent over this engine's durable move; the arrival flow holds
    // its call.
    const SortAgent &sortAgent() const { return m_sortAgent; }
    QCoro::Task<SortRunOutcome> handleToolChat(SortRunRequest request, SortOperationContext *operation,
                                               CancellationToken cancel) const
    {
        return m_sortAgent.handleToolChat(std::move(request), operation, std::move(cancel));
    }

private:
    std::shared_ptr<ProjectToolContainer> m_container;
    DurableMove m_mover;
    ProjectTools m_projectTools;
    SortAgent m_sortAgent;
};

} // namespace quimo::agent
