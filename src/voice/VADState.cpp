/*
 * Each level updates running averages under the lock, then passes through one of three phases:
 * calibration, waiting for an onset, or following speech. The averages give a noise floor, and the
 * threshold for a loud block is built on top of it. Once speech is detected the detector stays in
 * the last phase, where loud blocks move the last voice time forward.
 */
#include "VADState.h"

#include "core/Log.h"

#include <QDateTime>

#include <algorithm>

namespace quimo {

namespace {

void updateEMA(float &average, float level, float weight)
{
    // Zero means not seeded yet, so the first level is taken whole. Later, 0.05 with level 0.15
    // and weight 0.3 gives 0.08.
    average = average == 0.0f ? level : weight * level + (1.0f - weight) * average;
}

} // namespace

double VADState::wallClockNow()
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

void VADState::process(float level)
{
    process(level, wallClockNow());
}

void VADState::process(float level, double now)
{
    std::lock_guard lock(m_lock);
    State &s = m_state;
    s.frameCount += 1;
    const float ambientBefore = s.ambientEMA;
    updateEMA(s.allEMA, level, 0.02f);

    if (s.calibrating) {
        if (s.frameCount <= startupIgnoreFrames)
            return;
        // Loud blocks stay out of the ambient average but still use up calibration: blocks 5 to 23
        // calibrate, and block 24 is the first one judged.
        if (level <= fixedThreshold)
            updateEMA(s.ambientEMA, level, 0.3f);
        s.calibrationFrames += 1;
        if (s.calibrationFrames >= calibrationFrameCount) {
            s.calibrating = false;
            if (s.ambientEMA == 0.0f)
                s.ambientEMA = 0.06f;
        }
        return;
    }

    const float floor = std::max(ambientBefore, s.allEMA);
    if (s.hasDetectedSpeech) {
        // With floor 0.1 and voice average 0.5 the threshold is 0.28; the margin never drops below
        // 0.1.
        const float threshold = floor + std::max(0.45f * (s.voiceEMA - floor), 0.1f);
        if (level > threshold) {
            s.lastVoiceTime = now;
            updateEMA(s.voiceEMA, level, 0.2f);
            return;
        }
    } else {
        const float threshold = std::max(floor + 0.08f, fixedThreshold);
        if (level > threshold) {
            // Quiet blocks in between do not reset the count; a loud block more than 0.6 s after
            // the first opens a new window.
            if (s.onsetWindowStart && now - *s.onsetWindowStart <= 0.6) {
                s.onsetFrames += 1;
                if (s.onsetFrames >= 5) {
                    s.hasDetectedSpeech = true;
                    s.lastVoiceTime = now;
                    s.voiceEMA = level;
                    Log::info(QString(), QStringLiteral("VAD: speech detected at frame %1 (level=%2 floor=%3)")
                                             .arg(s.frameCount)
                                             .arg(double(level), 0, 'f', 3)
                                             .arg(double(floor), 0, 'f', 3));
                }
            } else {
                s.onsetWindowStart = now;
                s.onsetFrames = 1;
            }
            return;
        }
    }
    updateEMA(s.ambientEMA, level, 0.05f);
}

VADState::Snapshot VADState::snapshot() const
{
    std::lock_guard lock(m_lock);
    return Snapshot{m_state.lastVoiceTime, m_state.hasDetectedSpeech};
}

VADState::State VADState::state() const
{
    std::lock_guard lock(m_lock);
    return m_state;
}

} // namespace quimo
