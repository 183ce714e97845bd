#pragma once

#include "AudioBlocks.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace quimo {

// An audio input as the speech capture sees it: opened once at the device's
// own rate and channel count, then delivering float samples (interleaved)
// to one sink until stopped. The application uses the default microphone;
// tests hand in recorded speech.
class AudioInput
{
public:
    using Sink = std::function<void(const float *interleaved, qsizetype frames)>;
    virtual ~AudioInput() = default;

    // The format of the buffers to come; an error when there is no device or
    // it does not open.
    virtual std::expected<AudioInputFormat, QString> open() = 0;
    // Starts delivering; an error when the device does not start.
    virtual std::expected<void, QString> start(Sink sink) = 0;
    virtual void stop() = 0;
};

// Where a speech manager takes its input from. The microphone may be used
// when an input device exists and opens: a missing device is no refusal.
struct AudioInputProvider {
    std::function<bool()> available;
    std::function<std::unique_ptr<AudioInput>()> make;

    // The system's default input device.
    static AudioInputProvider device();
};

} // namespace quimo
