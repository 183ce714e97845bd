#pragma once

#include <mutex>
#include <optional>

namespace quimo {

// The energy voice-activity detector of one capture, fed one input level per
// audio block. It learns the room during a short calibration after a few
// ignored start-up blocks, believes that speech began after a burst of loud
// blocks within a short window, and afterwards counts a block as voice when
// it stands clearly above the noise floor. Times are wall-clock seconds; the
// caller passes them so that recorded audio can be replayed at any speed.
class VADState
{
public:
    static constexpr float fixedThreshold = 0.12f;
    static constexpr int calibrationFrameCount = 19;
    static constexpr int startupIgnoreFrames = 4;

    struct Snapshot {
        std::optional<double> lastVoiceTime;
        bool detected = false;
    };

    // Feeds one block; takes the detector's lock for the arithmetic of the block.
    void process(float level, double now);
    // Feeds one block at the current wall-clock time.
    void process(float level);
    Snapshot snapshot() const;

    // The current wall-clock time in seconds, as process(level) reads it.
    static double wallClockNow();

    // For tests and diagnostics.
    struct State {
        std::optional<double> lastVoiceTime;
        bool hasDetectedSpeech = false;
        bool calibrating = true;
        int calibrationFrames = 0;
        float ambientEMA = 0;
        float allEMA = 0;
        float voiceEMA = 0;
        int frameCount = 0;
        std::optional<double> onsetWindowStart;
        int onsetFrames = 0;
    };
    State state() const;

private:
    mutable std::mutex m_lock;
    State m_state;
};

} // namespace quimo
