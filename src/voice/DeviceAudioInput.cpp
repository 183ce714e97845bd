#include "AudioInput.h"
#include "SoundPlayer.h"
#include "media/MediaEntry.h"

#include "core/LoadableModule.h"

namespace quimo {

namespace {

// Loaded the first time audio is asked for, which is after the first frame.
// Without it there is no input device and no sound, and the log says why once.
const QuimoMediaApi *media()
{
    static const QuimoMediaApi *const loaded = LoadableModule::api<QuimoMediaApi>(
        QStringLiteral(QUIMO_MEDIA_FILE), QStringLiteral(QUIMO_MEDIA_BUILD_PATH), "quimo_media_api",
        kQuimoMediaApiVersion, QStringLiteral("Audio"), QStringLiteral("the audio module could not be loaded (%1)"));
    return loaded;
}

} // namespace

AudioInputProvider AudioInputProvider::device()
{
    return AudioInputProvider{[] { return media() && media()->hasDefaultInput(); },
                              []() -> std::unique_ptr<AudioInput> {
                                  if (!media())
                                      return nullptr;
                                  return std::unique_ptr<AudioInput>(media()->makeDeviceInput());
                              }};
}

std::unique_ptr<SoundPlayer> SoundPlayer::forFile(const QString &path)
{
    if (!media())
        return nullptr;
    return std::unique_ptr<SoundPlayer>(media()->makeSoundPlayer(&path));
}

} // namespace quimo
