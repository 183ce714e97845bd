#pragma once

#include "ArrivalOperation.h"
#include "EngineLinks.h"
#include "NotificationEngine.h"

namespace quimo {

// The arrival flows' part of ArrivalFlowLinks, answered by the engine itself:
// the single-file flow, the group's batch sort, their operations and the
// typed instruction. The banner presentation and the voice capture derive
// from this and add their own calls.
class EngineFlowLinks : public ArrivalFlowLinks
{
public:
    explicit EngineFlowLinks(NotificationEngine &engine) : m_engine(engine) {}

    void handleFileAppeared(const DetectedFile &file, bool skipBatchIntercept, bool knownStable, bool forceWaitMode,
                            SortRequestOrigin origin) override
    {
        m_engine.handleFileAppeared(file, skipBatchIntercept, knownStable, forceWaitMode, origin);
    }
    void cancelInFlightSingleSort() override { m_engine.cancelInFlightSingleSort(); }
    void startAllAtOnceBatchTask(const QList<DetectedFile> &files, GroupCapture capture, bool explicitRequest) override
    {
        m_engine.startAllAtOnceBatchTask(files, capture, explicitRequest);
    }
    std::shared_ptr<NotificationOperation> makeOperation(const QList<QUrl> &urls, const QSet<QString> &stablePaths) override
    {
        return m_engine.makeOperation(urls, stablePaths);
    }
    void cancelTypedTextSubmission() override { m_engine.cancelTypedTextSubmission(); }

protected:
    NotificationEngine &m_engine;
};

} // namespace quimo
