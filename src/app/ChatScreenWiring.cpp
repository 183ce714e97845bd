/*
 * Fills one ChatScreenServices with the pointers and callbacks through which a chat screen reaches
 * the rest of the application. The chat engine goes in as a plain pointer and must outlive its use
 * there. The arrival engine, settings and speech manager are reached through QPointers, so a
 * callback that runs after one of them has gone gives an empty answer. Request changes travel the
 * other way, from the arrival engine's signal to the services' own.
 */
#include "ChatScreenWiring.h"

#include "arrival/NotificationEngine.h"
#include "chat/ChatEngine.h"
#include "chat/FirstChatGuide.h"
#include "store/DataStore.h"
#include "store/SettingsManager.h"
#include "ui/chat/ChatScreenServices.h"
#include "ui/chat/FirstChatDoor.h"
#include "ui/transcript/ChatMoveUndo.h"
#include "SpeechDictation.h"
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
        return m_engine ? m_engine->chatRequest().request() : std::nullopt;
    }
    void clear() override
    {
        if (m_engine)
            m_engine->chatRequestTaken();
    }

private:
    QPointer<NotificationEngine> m_engine;
};

// The live projects, read from the store the arrival engine sorts with (none
// while it is not open yet).
QCoro::Task<std::vector<ProjectSnapshot>> readProjects(QPointer<NotificationEngine> arrival)
{
    // The coroutine's frame owns both its QPointer parameter and this share of the store, so the
    // store lives through the wait below even if the arrival engine goes meanwhile.
    const std::shared_ptr<DataStore> store = arrival ? arrival->services().dataStore() : nullptr;
    if (!store)
        co_return std::vector<ProjectSnapshot>{};
    auto fetching = store->fetchProjectsForSorting();
    auto projects = co_await fetching;
    // A failed fetch reads the same as no projects: the caller gets an empty list and no error.
    co_return projects ? *projects : std::vector<ProjectSnapshot>{};
}

} // namespace

void wireChatScreen(chatui::ChatScreenServices &services, chat::ChatEngine &engine, NotificationEngine &arrival,
                    std::shared_ptr<ModelContainer> container, SettingsManager &settings,
                    std::shared_ptr<const agent::AccountSource> account, SpeechManager *speech)
{
    services.engine = &engine;
    services.requests = std::make_shared<ArrivalChatRequests>(arrival);
    services.moveUndo = std::make_shared<JournalChatMoveUndo>(std::move(container));
    // `services` is the connection's context object, so the connection ends with it and the
    // captured reference can't dangle. Other concerns are not passed on.
    QObject::connect(&arrival, &NotificationEngine::changed, &services, [&services](NotificationEngine::Concern concern) {
        if (concern == NotificationEngine::Concern::chatRequest)
            emit services.pendingRequestChanged();
    });
    QPointer<SettingsManager> named(&settings);
    services.userName = [named] { return named ? named->userName() : QString(); };
    QPointer<NotificationEngine> sorter(&arrival);
    // The closure is no coroutine itself: it copies `sorter` into readProjects(), whose task
    // therefore doesn't depend on the closure staying alive.
    services.projects = [sorter] { return readProjects(sorter); };

    chat::FirstChatGuide::Services guided;
    guided.accounts = std::move(account);
    guided.inboxFolders = [named] { return named ? named->inboxFolderPaths() : QStringList(); };
    auto guide = std::make_shared<chat::FirstChatGuide>(std::move(guided));
    services.firstChat = std::make_shared<chatui::FirstChatDoor>(std::move(guide), services);

    // Without a speech manager `dictation` is left as it was.
    if (speech) {
        QPointer<SpeechManager> voice(speech);
        services.dictation = [voice]() -> std::unique_ptr<chatui::ComposerDictation> {
            // Asked at each call and not once at wiring, so the answer follows the microphone's
            // state at that moment.
            if (!voice || !voice->microphoneAvailable())
                return nullptr; // no input device: no microphone button
            return std::make_unique<SpeechDictation>(*voice);
        };
    }
}

} // namespace quimo
