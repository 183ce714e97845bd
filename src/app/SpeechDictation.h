#pragma once

#include "ui/chat/ChatScreenServices.h"

#include <QCoro/QCoroTask>
#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace quimo {

class SpeechManager;

// Speech into the chat composer: one capture of the application's speech
// manager in the listening mode the banner's capture takes (manual while
// "keep listening" is on, else automatic), then the service's clean-up of the
// transcript with the names of the user's folders and the voice vocabulary,
// as the banner's spoken instruction has; the text is handed to the screen
// unless the screen stopped it first. A capture already running elsewhere
// (the banner's) leaves the microphone busy: the composer then gets nothing
// at once. The capture may outlive this object, so what both read lives apart.
class SpeechDictation final : public chatui::ComposerDictation
{
public:
    // The user default that keeps a capture listening through pauses.
    static inline const QString kKeepListeningKey = QStringLiteral("quimo.arrival.waitKeepListening");

    explicit SpeechDictation(SpeechManager &speech);
    ~SpeechDictation() override;

    void start(std::function<void(std::optional<QString>)> done) override;
    void finish() override;
    void stop() override;
    bool isListening() const override { return m_state->listening; }
    float level() const override;
    std::optional<double> countdown() const override;
    void onLiveChange(std::function<void()> changed) override;

private:
    struct State {
        bool listening = false;
        quint64 generation = 0;
    };
    static QCoro::Task<void> listen(QPointer<SpeechManager> speech, std::shared_ptr<State> state, quint64 generation,
                                    std::function<void(std::optional<QString>)> done);

    QPointer<SpeechManager> m_speech;
    std::shared_ptr<State> m_state = std::make_shared<State>();
    QMetaObject::Connection m_levelLink;
    QMetaObject::Connection m_countdownLink;
};

} // namespace quimo
