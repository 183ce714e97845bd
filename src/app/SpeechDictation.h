#pragma once

#include "ui/chat/ChatScreenServices.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace quimo {

class SpeechManager;

// Speech into the chat composer: one capture of the application's speech
// manager, its transcript handed to the screen unless the screen stopped it
// first. A capture already running elsewhere (the banner's) leaves the
// microphone busy: the composer then gets nothing at once. The capture may
// outlive this object, so what both read lives apart.
class SpeechDictation final : public chatui::ComposerDictation
{
public:
    explicit SpeechDictation(SpeechManager &speech);
    ~SpeechDictation() override;

    void start(std::function<void(std::optional<QString>)> done) override;
    void finish() override;
    void stop() override;
    bool isListening() const override { return m_state->listening; }

private:
    struct State {
        bool listening = false;
        quint64 generation = 0;
    };
    static QCoro::Task<void> listen(QPointer<SpeechManager> speech, std::shared_ptr<State> state, quint64 generation,
                                    std::function<void(std::optional<QString>)> done);

    QPointer<SpeechManager> m_speech;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace quimo
