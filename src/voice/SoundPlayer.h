#pragma once

#include <QString>

#include <memory>

namespace quimo {

// One short sound, played once.
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void setVolume(double volume) = 0;
    virtual void play() = 0;
    virtual bool isPlaying() const = 0;

    // A player of the WAV file at `path` (a resource path such as
    // ":/sounds/cue.wav"), or null when the audio system cannot be used.
    static std::unique_ptr<SoundPlayer> forFile(const QString &path);
};

} // namespace quimo
