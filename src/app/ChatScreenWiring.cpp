#include "ChatScreenWiring.h"

#include "arrival/NotificationEngine.h"
#include "chat/ChatEngine.h"
#include "chat/FirstChatGuide.h"
#include "store/DataStore.h"
#include "store/SettingsManager.h"
#include "ui/chat/ChatScreenServices.h"
#include "ui/chat/FirstChatDoor.h"
#include "ui/transcript/ChatMoveUndo.h"
#include "voice/SpeechManager.h"

#include <QPointer>

namespace quimo {

namespace {

// The arrival engine's one waiting chat request.
class ArrivalChatRequests : public chatui::ChatRequestSource
{
public:
    explicit ArrivalChatRequests(NotificationEngine &engine) : m_engine(&engine) {}
    std::optional<ChatRequest> pending() const override
    {
        return m_engine ? m_engine->pendingChatRequest() : std::nullopt;
    }
    void clear() override
    {
        if (m_engine)
            m_engine->setPendingChatRequest(std::nullopt);
    }

private:
    QPointer<NotificationEngine> m_engine;
};

// The live projects, read from the store the arrival engine sorts with (none
// while it is not open yet).
QCoro::Task<std::vector<ProjectSnapshot>> readProjects(QPointer<NotificationEngine> arrival)
{
    const std::shared_ptr<DataStore> store = arrival ? arrival->dataStore() : nullptr;
    if (!store)
        co_return std::vector<ProjectSnapshot>{};
    auto fetching = store->fetchProjectsForSorting();
    auto projects = co_await fetching;
    co_return projects ? *projects : std::vector<ProjectSnapshot>{};
}

// Speech into the composer: one capture of the speech manager, its transcript
// handed to the screen unless the screen stopped it first. The capture may
// outlive the screen's dictation object, so what both read lives apart.
class SpeechDictation final : public chatui::ComposerDictation
{
public:
    explicit SpeechDictation(SpeechManager &speech) : m_speech(&speech) {}
    ~SpeechDictation() override { stop(); }

    void start(std::function<void(std::optional<QString>)> done) override
    {
        if (!m_speech || m_speech->isListening()) {
            done(std::nullopt); // the microphone is busy with another capture
            return;
        }
        m_state->listening = true;
        listen(m_speech, m_state, ++m_state->generation, std::move(done));
    }
    void finish() override
    {
        if (m_state->listening && m_speech)
            m_speech->requestFinish();
    }
    void stop() override
    {
        if (!m_state->listening)
            return;
        m_state->listening = false;
        ++m_state->generation;
        if (m_speech)
            m_speech->stopListening();
    }
    bool isListening() const override { return m_state->listening; }

private:
    struct State {
        bool listening = false;
        quint64 generation = 0;
    };
    static QCoro::Task<void> listen(QPointer<SpeechManager> speech, std::shared_ptr<State> state, quint64 generation,
                                    std::function<void(std::optional<QString>)> done)
    {
        auto capture = speech->startListening(CaptureControl::Mode::automatic);
        const std::optional<QString> text = co_await capture;
        if (state->generation != generation)
            co_return; // stopped: the result is dropped
        state->listening = false;
        done(text);
    }

    QPointer<SpeechManager> m_speech;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace

void wireChatScreen(chatui::ChatScreenServices &services, chat::ChatEngine &engine, NotificationEngine &arrival,
                    std::shared_ptr<ModelContainer> container, SettingsManager &settings,
                    std::shared_ptr<const agent::AccountSource> account, SpeechManager *speech)
{
    services.engine = &engine;
    services.requests = std::make_shared<ArrivalChatRequests>(arrival);
    services.moveUndo = std::make_shared<JournalChatMoveUndo>(std::move(container));
    QObject::connect(&arrival, &NotificationEngine::changed, &services, [&services](NotificationEngine::Field field) {
        if (field == NotificationEngine::Field::pendingChatRequest)
            emit services.pendingRequestChanged();
    });
    QPointer<SettingsManager> named(&settings);
    services.userName = [named] { return named ? named->userName() : QString(); };
    QPointer<NotificationEngine> sorter(&arrival);
    services.projects = [sorter] { return readProjects(sorter); };

    chat::FirstChatGuide::Services guided;
    guided.accounts = std::move(account);
    guided.inboxPaths = [named] { return named ? named->inboxPaths() : QStringList(); };
    auto guide = std::make_shared<chat::FirstChatGuide>(std::move(guided));
    services.firstChat = std::make_shared<chatui::FirstChatDoor>(std::move(guide), services);

    if (speech) {
        QPointer<SpeechManager> voice(speech);
        services.dictation = [voice]() -> std::unique_ptr<chatui::ComposerDictation> {
            if (!voice || !voice->microphoneAvailable())
                return nullptr; // no input device: no microphone button
            return std::make_unique<SpeechDictation>(*voice);
        };
    }
}

} // namespace quimo
