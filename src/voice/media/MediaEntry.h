#pragma once

// The door between the voice library and the audio module it loads on first
// use: Qt Multimedia and the sound-server and codec libraries behind it stay
// off the application's start-up. Both sides are built from this header with
// the same Qt; the objects made behind it are owned by the caller.

#include "voice/AudioInput.h"
#include "voice/SoundPlayer.h"

struct QuimoMediaApi {
    int version;
    // Whether the system has a default input device now.
    bool (*hasDefaultInput)();
    // The default microphone.
    quimo::AudioInput *(*makeDeviceInput)();
    // A player of one sound file (a resource path).
    quimo::SoundPlayer *(*makeSoundPlayer)(const QString *path);
};

inline constexpr int kQuimoMediaApiVersion = 1;

extern "C" const QuimoMediaApi *quimo_media_api();
