#pragma once

#include "model/ModelContainer.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace quimo::agent {

// The object-store container that the durable moves and the project tools
// open their short-lived stores over. The start-up sets it once the store is
// open; it is handed to the agent's parts at construction, so no screen has
// to set a global before a tool may work. Reads and writes are atomic; a
// reader keeps its own reference for the length of one call.
class ProjectToolContainer
{
public:
    ProjectToolContainer() = default;
    explicit ProjectToolContainer(std::shared_ptr<ModelContainer> container) { set(std::move(container)); }

    void set(std::shared_ptr<ModelContainer> container) { m_container.store(std::move(container)); }
    std::shared_ptr<ModelContainer> get() const { return m_container.load(); }

private:
    std::atomic<std::shared_ptr<ModelContainer>> m_container;
};

// Where the account identifier of the guided first chat comes from. That
// feature lives in a later layer; until it installs its own source, there is
// no account, and a move that expects one is refused.
class AccountSource
{
public:
    virtual ~AccountSource() = default;
    virtual std::optional<QString> accountID() const { return std::nullopt; }
};

} // namespace quimo::agent
