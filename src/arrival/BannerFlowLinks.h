#pragma once

#include "EngineFlowLinks.h"

namespace quimo {

// The engine's flows with the banner presentation: states reach the banner
// window through the engine's show, leave it through its dismissal, and the
// countdown and copy drags are the engine's. The stash routine and the voice
// capture come with their own links and override what they answer here.
class BannerFlowLinks : public EngineFlowLinks
{
public:
    using EngineFlowLinks::EngineFlowLinks;

    void show(const NotificationState &state) override { m_engine.show(state); }
    void dismiss() override { m_engine.dismiss(); }
    void copyDragChanged(bool active) override { m_engine.copyDragChanged(active); }
    void scheduleAutoDismiss(double seconds, bool scaled) override
    {
        if (scaled)
            m_engine.scheduleAutoDismiss(seconds);
        else
            m_engine.scheduleAutoDismissRaw(seconds);
    }
    void stash() override { m_engine.stash(); }
    void stashGroup(const QList<DetectedFile> &files) override { m_engine.stashGroup(files); }
    // Whether a spoken instruction can be captured (an input device exists);
    // without a check installed every instruction is typed.
    void setMicrophoneCheck(std::function<bool()> check) { m_microphone = std::move(check); }
    bool microphonePermissionGranted() override { return m_microphone && m_microphone(); }

private:
    std::function<bool()> m_microphone;
};

} // namespace quimo
