#pragma once

#include "DurableMove.h"
#include "DurableSortMove.h"
#include "SortRun.h"

#include "core/Json.h"
#include "tools/ToolExecutor.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace quimo::agent {

struct SortRunPhaseTimes;

// The local file tools as the run calls them: a tool's name, its input and
// the call's context in, the answer text out. The file tools themselves by
// default.
using SortToolRunner = std::function<QCoro::Task<QString>(QString name, json input, ToolExecutionContext context)>;

// What a sort run stands on, handed in once.
struct SortAgentServices {
    const DurableMove *mover = nullptr;
    std::shared_ptr<const CommandReader> reader = std::make_shared<ToolCommandReader>();
    SortToolRunner tools {};
    // Told once per finished run (success or error) where its local time went.
    std::function<void(const SortRunPhaseTimes &)> phaseTimes {};
};

// The sort agent: one call files one arriving file, or one group, by letting
// the hosted service decide through rounds of tool calls that run here under
// the access rules, and ends with the service's answer or its plan carried
// out. Status lines and moves reach the caller through `operation` (may be
// null); cancelling `cancel` stops the run at its next check point. Every
// move made is in the result, and in the error when the run fails after it.
class SortAgent
{
public:
    explicit SortAgent(SortAgentServices services);

    QCoro::Task<SortRunOutcome> handleToolChat(SortRunRequest request, SortOperationContext *operation,
                                               CancellationToken cancel) const;

    // The agent as the arrival flow holds it. The agent must outlive it.
    SortAgentCall call() const;

private:
    SortAgentServices m_services;
};

} // namespace quimo::agent
