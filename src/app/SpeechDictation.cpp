#include "SpeechDictation.h"

#include "voice/SpeechManager.h"

namespace quimo {

SpeechDictation::SpeechDictation(SpeechManager &speech)
    : m_speech(&speech)
{
}

SpeechDictation::~SpeechDictation()
{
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
    m_state->listening = false;
    ++m_state->generation;
    if (m_speech)
        m_speech->stopListening();
}

QCoro::Task<void> SpeechDictation::listen(QPointer<SpeechManager> speech, std::shared_ptr<State> state,
                                          quint64 generation, std::function<void(std::optional<QString>)> done)
{
    auto capture = speech->startListening(CaptureControl::Mode::automatic);
    const std::optional<QString> text = co_await capture;
    if (state->generation != generation)
        co_return; // stopped: the result is dropped
    state->listening = false;
    done(text);
}

} // namespace quimo
