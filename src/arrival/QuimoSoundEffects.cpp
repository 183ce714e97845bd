/*
 * Plays the cues through one process-wide State that holds the living players, the waiting summon
 * and the test overrides. A summon through play waits in a coroutine that a later request can
 * cancel; other cues go straight to playNow, where both routes meet. State has no lock, so the
 * calls must stay on one thread.
 */
#include "QuimoSoundEffects.h"

#include "core/Async.h"
#include "core/Log.h"
#include "core/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>

#include <vector>

namespace quimo::QuimoSoundEffects {

namespace {

std::expected<std::unique_ptr<Player>, QString> makeSoundEffectPlayer(Cue cue)
{
    const QString path = resourcePath(cue);
    if (!QFile::exists(path))
        return std::unexpected(QStringLiteral("no such file"));
    std::unique_ptr<Player> player = SoundPlayer::forFile(path);
    if (!player)
        return std::unexpected(QStringLiteral("no audio"));
    return player;
}

struct State {
    std::vector<std::unique_ptr<Player>> activePlayers;
    // Set while a summon waits; cancelling it also reaches the copy the coroutine holds.
    std::optional<CancellationToken> pendingSummonTask;
    PlayerFactory factory;
    Clock *clock = nullptr;
};

State &state()
{
    static State s;
    // Players are Qt objects: they go with the application object, not
    // after it, at static destruction.
    static const bool cleanup = (qAddPostRoutine([] { s.activePlayers.clear(); }), true);
    Q_UNUSED(cleanup);
    return s;
}

// Only a stored Boolean false silences the cues.
bool enabled()
{
    // A missing value, or the text "false", is not of Boolean type, so the cues still play.
    const QVariant stored = UserDefaults::standard().value(QStringLiteral("quimo.banner.audioEnabled"));
    return !(stored.metaType().id() == QMetaType::Bool && !stored.toBool());
}

void playNow(Cue cue)
{
    if (!enabled())
        return;
    // Which cue a banner gave, whether or not a sound device plays it.
    Log::info(QStringLiteral("Sound"), QStringLiteral("cue ") + resourceName(cue));
    State &s = state();
    // Finished players are dropped only here, when the next cue starts; those still sounding stay,
    // so cues can overlap.
    std::erase_if(s.activePlayers, [](const std::unique_ptr<Player> &p) { return !p->isPlaying(); });
    auto player = s.factory ? s.factory(cue) : makeSoundEffectPlayer(cue);
    if (!player)
        return;
    (*player)->setVolume(kVolume);
    s.activePlayers.push_back(std::move(*player));
    s.activePlayers.back()->play();
}

QCoro::Task<void> delayedSummon(CancellationToken task)
{
    Clock &clock = state().clock ? *state().clock : Clock::system();
    co_await clock.sleep(std::chrono::milliseconds(kSummonDelayMs), task);
    // A cancelled wait must leave pendingSummonTask alone: it may already hold the token of a
    // newer summon.
    if (task.isCancelled())
        co_return;
    // playNow reads the setting again, so turning sounds off during the wait silences this cue
    // too.
    playNow(Cue::summon);
    state().pendingSummonTask.reset();
}

} // namespace

QString resourceName(Cue cue)
{
    switch (cue) {
    case Cue::summon: return QStringLiteral("quimo_summon");
    case Cue::done: return QStringLiteral("quimo_user_done_speaking");
    case Cue::success: return QStringLiteral("quimo_file_sorted");
    case Cue::error: return QStringLiteral("quimo_error_nothingfound");
    }
    return {};
}

QString resourcePath(Cue cue)
{
    return QStringLiteral(":/sounds/") + resourceName(cue) + QStringLiteral(".wav");
}

void play(Cue cue)
{
    if (!enabled())
        return;
    if (cue != Cue::summon) {
        playNow(cue);
        return;
    }
    // With requests at 0 and 50 ms, the second cancels the first and one summon sounds at about
    // 170 ms.
    State &s = state();
    if (s.pendingSummonTask)
        s.pendingSummonTask->cancel();
    CancellationToken task;
    // Stored before the coroutine starts, so its reset at the end clears this token even if the
    // wait ends at once.
    s.pendingSummonTask = task;
    delayedSummon(task);
}

void playImmediately(Cue cue)
{
    State &s = state();
    if (cue == Cue::summon && s.pendingSummonTask) {
        s.pendingSummonTask->cancel();
        s.pendingSummonTask.reset();
    }
    playNow(cue);
}

void setPlayerFactoryForTesting(PlayerFactory factory)
{
    state().factory = std::move(factory);
}

void setClockForTesting(Clock *clock)
{
    state().clock = clock;
}

int activePlayerCount()
{
    // Includes players that have finished since the last cue started.
    return int(state().activePlayers.size());
}

} // namespace quimo::QuimoSoundEffects
