#pragma once

#include "AgentServices.h"
#include "DurableMove.h"
#include "DurableSortMove.h"
#include "ProjectTools.h"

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
    {
    }

    // The start-up stores the container once the store is open.
    void setProjectToolContainer(std::shared_ptr<ModelContainer> container) { m_container->set(std::move(container)); }

    const DurableMove &durableMove() const { return m_mover; }
    const ProjectTools &projectTools() const { return m_projectTools; }

private:
    std::shared_ptr<ProjectToolContainer> m_container;
    DurableMove m_mover;
    ProjectTools m_projectTools;
};

} // namespace quimo::agent
