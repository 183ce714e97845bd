// The spoken side of the banner's instruction: capture through the engine's
// speech manager, the live values for the banner, and the clean-up.

#include "EngineVoiceCapture.h"

#include "NotificationEngine.h"

#include "voice/VoiceCleanup.h"
#include "voice/VoiceTargetResolver.h"

#include "store/VocabularyEntry.h"

#include "core/Async.h"

namespace quimo {

// Both are held by reference, so the engine and the speech manager must outlive this object.
EngineVoiceCapture::EngineVoiceCapture(NotificationEngine &engine, SpeechManager &speech)
    : m_engine(engine), m_speech(speech)
{
}

// Holds only guarded pointers and no EngineVoiceCapture, so the loop can outlast its starter; it
// tests both pointers anew each period.
QCoro::Task<void> EngineVoiceCapture::runWaveformRefresh(QPointer<NotificationEngine> engine, QPointer<SpeechManager> speech,
                                                         std::function<bool()> whileListening, CancellationToken stop)
{
    // captureSpoken() starts this loop before it starts listening, so "not listening" in the first
    // rounds does not mean the capture is over.
    bool seenRunning = false;
    while (true) {
        if (stop.isCancelled() || !engine || !speech)
            co_return;
        if (!engine->banner().currentState() || (whileListening && !whileListening()))
            co_return;
        if (speech->isListening())
            seenRunning = true;
        // The window is looked up again each round, because it may come or go during the capture.
        if (BannerWindowLink *window = engine->bannerWindow()) {
            if (BannerBindingState *state = window->bannerState()) {
                state->setAudioLevel(speech->audioLevel());
                state->setTranscript(speech->partialTranscript());
                state->setFinishCountdown(speech->finishCountdown());
                // The hint needs both a manual capture and the full silence: 9.9 quiet seconds do
                // not show it, 10.0 do.
                state->setManualCapture(engine->manualCapture().active() && speech->quietSeconds() >= kManualHintQuietSeconds);
            }
        }
        // Tested after the copy, so the banner still receives the last values of a capture that
        // has just ended.
        if (seenRunning && !speech->isListening())
            co_return;
        co_await Clock::system().sleep(kRefreshPeriod, stop);
    }
}

// Runs one capture with the folder preparation and the waveform refresh beside it, and ends both
// when listening stops. A cancelled capture gives an empty instruction, even if some text was
// heard.
QCoro::Task<CapturedInstruction> EngineVoiceCapture::captureSpoken(CaptureMode mode, std::function<bool()> whileListening,
                                                                   CancellationToken cancel)
{
    if (cancel.isCancelled())
        co_return CapturedInstruction{};
    const QPointer<NotificationEngine> engine(&m_engine);
    VoiceCleanup::FolderPreparation preparation(m_folderScan);
    CancellationToken refresh;
    // Not awaited: it runs alongside the listening until refresh is cancelled below.
    runWaveformRefresh(engine, QPointer<SpeechManager>(&m_speech), whileListening, refresh);
    m_engine.m_manualCapture.set(mode == CaptureMode::manual);
    // A cancelled flow ends its capture at once.
    const auto hook = cancel.onCancel([speech = QPointer<SpeechManager>(&m_speech)] {
        // Queued, so stopListening() runs in the speech manager's own thread whichever thread
        // cancels. The pointer is tested again on delivery because the manager may be destroyed in
        // between.
        if (speech)
            QMetaObject::invokeMethod(speech.data(), [speech] { if (speech) speech->stopListening(); }, Qt::QueuedConnection);
    });
    const std::optional<QString> text = co_await m_speech.startListening(
        mode == CaptureMode::manual ? CaptureControl::Mode::manual : CaptureControl::Mode::automatic);
    cancel.removeCallback(hook);
    refresh.cancel();
    // Members are out of bounds until this test has passed, as the engine may have gone while the
    // user spoke.
    if (!engine) {
        preparation.cancel();
        co_return CapturedInstruction{};
    }
    m_engine.m_manualCapture.set(false);
    if (BannerWindowLink *window = m_engine.bannerWindow())
        if (BannerBindingState *state = window->bannerState())
            state->setManualCapture(false);
    if (cancel.isCancelled()) {
        preparation.cancel();
        co_return CapturedInstruction{};
    }
    // The folder names are taken before the preparation is cancelled, and are empty if it has none
    // ready.
    const VoiceCleanup::FolderContext context = preparation.contextOrEmpty();
    preparation.cancel();
    co_return CapturedInstruction{text, false, VoiceFolderContext{context.epoch, context.names}};
}

QCoro::Task<std::optional<QString>> EngineVoiceCapture::clean(QString rawTranscript, QStringList folderNames,
                                                              QStringList projectNames, std::optional<quint64> contextEpoch)
{
    // The vocabulary is loaded at each call, so a word added between two captures counts for the
    // second.
    co_return co_await VoiceCleanup::clean(rawTranscript, folderNames, projectNames, VocabularyEntry::loadFromDefaults(),
                                           contextEpoch);
}

std::optional<QString> EngineVoiceCapture::resolveTarget(const QString &instruction, const QStringList &folderLines) const
{
    return VoiceTargetResolver::resolve(instruction, folderLines);
}

void EngineVoiceCapture::stopListening()
{
    m_speech.stopListening();
}

void EngineVoiceCapture::requestFinish()
{
    m_speech.requestFinish();
}

void ManualCapture::set(bool active)
{
    // Setting the same value again announces nothing, so listeners hear only real changes.
    if (m_active == active)
        return;
    m_active = active;
    announce();
}

} // namespace quimo
