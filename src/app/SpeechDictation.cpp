/*
 * Runs one dictation as a coroutine: capture, trim, clean-up, then the callback. The object and
 * the coroutine share a State whose generation number decides whether a result still counts;
 * start() and stop() both raise it, so an older run ends silently at its next check.
 */
#include "SpeechDictation.h"

#include "core/UserDefaults.h"
#include "store/VocabularyEntry.h"
#include "voice/SpeechManager.h"
#include "voice/VoiceCleanup.h"

namespace quimo {

SpeechDictation::SpeechDictation(SpeechManager &speech)
    : m_speech(&speech)
{
}

SpeechDictation::~SpeechDictation()
{
    // These connections have the speech manager as their context, so they would outlast this
    // object and keep calling the screen's callback.
    QObject::disconnect(m_levelLink);
    QObject::disconnect(m_countdownLink);
    stop();
}

void SpeechDictation::start(std::function<void(std::optional<QString>)> done)
{
    if (!m_speech || m_speech->isListening()) {
        done(std::nullopt);
        return;
    }
    m_state->listening = true;
    listen(m_speech, m_state, ++m_state->generation, std::move(done));
}

void SpeechDictation::finish()
{
    if (m_state->listening && m_speech)
        m_speech->requestFinish();
}

void SpeechDictation::stop()
{
    if (!m_state->listening)
        return;
    // The generation moves on before the capture is stopped, so a coroutine resumed by that stop
    // already sees itself as outdated and never calls done.
    m_state->listening = false;
    ++m_state->generation;
    if (m_speech)
        m_speech->stopListening();
}

float SpeechDictation::level() const
{
    return m_state->listening && m_speech ? m_speech->audioLevel() : 0.0f;
}

std::optional<double> SpeechDictation::countdown() const
{
    return m_state->listening && m_speech ? m_speech->finishCountdown() : std::nullopt;
}

void SpeechDictation::onLiveChange(std::function<void()> changed)
{
    QObject::disconnect(m_levelLink);
    QObject::disconnect(m_countdownLink);
    if (!m_speech || !changed)
        return;
    m_levelLink = QObject::connect(m_speech, &SpeechManager::audioLevelChanged, m_speech, changed);
    m_countdownLink = QObject::connect(m_speech, &SpeechManager::finishCountdownChanged, m_speech, changed);
}

// Static, with everything passed by value, so the suspended coroutine never touches a destroyed
// SpeechDictation.
QCoro::Task<void> SpeechDictation::listen(QPointer<SpeechManager> speech, std::shared_ptr<State> state,
                                          quint64 generation, std::function<void(std::optional<QString>)> done)
{
    // The folder names are gathered while the user speaks; the clean-up
    // never waits for them.
    VoiceCleanup::FolderPreparation preparation;
    const bool keepListening = UserDefaults::standard().value(kKeepListeningKey).toBool();
    auto capture = speech->startListening(keepListening ? CaptureControl::Mode::manual : CaptureControl::Mode::automatic);
    const std::optional<QString> text = co_await capture;
    // For example, start() makes the generation 1 and stop() makes it 2; the run still holding 1
    // leaves here.
    if (state->generation != generation) {
        preparation.cancel();
        co_return; // stopped: the result is dropped
    }
    const QString raw = text.value_or(QString()).trimmed();
    if (raw.isEmpty()) {
        preparation.cancel();
        state->listening = false;
        done(std::nullopt);
        co_return;
    }
    const VoiceCleanup::FolderContext context = preparation.contextOrEmpty();
    preparation.cancel();
    auto cleaning = VoiceCleanup::clean(raw, context.names, QStringList(), VocabularyEntry::loadFromDefaults(), context.epoch);
    const std::optional<QString> cleaned = co_await cleaning;
    if (state->generation != generation)
        co_return; // stopped while the service cleaned it
    // Cleared before the callback, so isListening() is already false inside it. Without a cleaned
    // text, the trimmed transcript is delivered instead.
    state->listening = false;
    done(cleaned.value_or(raw));
}

} // namespace quimo
