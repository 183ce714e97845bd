#include "AudioInput.h"
#include "SoundPlayer.h"
#include "media/MediaEntry.h"

#include "core/LoadableModule.h"
#include "core/Log.h"

namespace quimo {

namespace {

// Loaded the first time audio is asked for, which is after the first frame.
// Without it there is no input device and no sound, and the log says why once.
const QuimoMediaApi *media()
{
    static const QuimoMediaApi *const loaded = [] {
        QString failure;
        using Entry = const QuimoMediaApi *(*)();
        auto entry = reinterpret_cast<Entry>(LoadableModule::entry(
            QStringLiteral(QUIMO_MEDIA_FILE), QStringLiteral(QUIMO_MEDIA_BUILD_PATH), "quimo_media_api", &failure));
        const QuimoMediaApi *api = entry ? entry() : nullptr;
        if (api && api->version == kQuimoMediaApiVersion)
            return api;
        if (entry)
            failure = QStringLiteral("not an audio module of this version");
        Log::error(QStringLiteral("Audio"), QStringLiteral("the audio module could not be loaded (%1)").arg(failure));
        return static_cast<const QuimoMediaApi *>(nullptr);
    }();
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
