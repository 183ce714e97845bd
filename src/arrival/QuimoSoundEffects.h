#pragma once

#include "voice/SoundPlayer.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>

namespace quimo {

class Clock;

// The banner's four short sounds. A namespace of main-thread operations; the
// sounds are our own synthesised WAV cues compiled into the application's
// resources (":/sounds/<name>.wav"), each played once at volume 0.8.
// Sounds play unless "quimo.banner.audioEnabled" holds the Boolean false.
namespace QuimoSoundEffects {

enum class Cue { summon, done, success, error };

inline constexpr int kSummonDelayMs = 120;
inline constexpr double kVolume = 0.8;

// "quimo_summon", "quimo_user_done_speaking", "quimo_file_sorted", "quimo_error_nothingfound".
QString resourceName(Cue cue);
// ":/sounds/<name>.wav".
QString resourcePath(Cue cue);

// The ordinary request: the summon cue waits 120 ms, and summon requests
// within that time sound once, 120 ms after the last; others play at once.
void play(Cue cue);
// Never waits: a summon first cancels a waiting summon.
void playImmediately(Cue cue);

// One started sound.
using Player = SoundPlayer;

// Makes a prepared player for a cue's resource, or fails (missing resource,
// unplayable file).
using PlayerFactory = std::function<std::expected<std::unique_ptr<Player>, QString>(Cue cue)>;

// Tests replace the players and the clock of the summon delay (null and
// empty restore the real ones), and look at the players kept alive.
void setPlayerFactoryForTesting(PlayerFactory factory);
void setClockForTesting(Clock *clock);
int activePlayerCount();

} // namespace QuimoSoundEffects
} // namespace quimo
