#pragma once

#include "ArrivalStartup.h"
#include "ContentStartup.h"
#include "ContextRefresh.h"
#include "OperationalQuimoApp.h"
#include "StashStartup.h"
#include "StoreHousekeeping.h"
#include "TrayItem.h"
#include "TrayMenuModel.h"
#include "UpdateStartup.h"

#include "agent/ChatEngine.h"
#include "arrival/BannerFlowLinks.h"
#include "arrival/DragCopyCoordinator.h"
#include "arrival/EngineHotkey.h"
#include "arrival/EngineVoiceCapture.h"
#include "arrival/NotificationEngine.h"
#include "chat/ChatEngine.h"
#include "ui/arrival/FileManagerSortConfirmation.h"
#include "ui/banner/NotificationWindow.h"
#include "ui/chat/ChatScreenServices.h"
#include "ui/settings/SettingsScreenModel.h"
#include "ui/projects/ProjectsServices.h"
#include "ui/builder/ProjectBuilderController.h"
#include "ui/rules/RuleClipboard.h"
#include "ui/history/HistoryListModel.h"
#include "ui/stash/StashListModel.h"
#include "ui/dashboard/DashboardServices.h"
#include "ui/main/DropIntake.h"
#include "ui/main/MainRouter.h"
#include "ui/main/UpdateStatus.h"
#include "ui/main/WindowPlacement.h"
#include "voice/HotkeyManager.h"
#include "voice/SpeechManager.h"

#include <QObject>
#include <QPointer>
#include <QQuickWindow>

#include <memory>

class QQmlApplicationEngine;

namespace quimo {

class SingleInstance;

// The global shortcut as the start-up registers it from the settings.
class GlobalHotkey final : public HotkeyLink
{
public:
    bool registerHotkey(quint32 modifiers, quint16 keyCode, std::function<void()> action) override
    {
        return manager.registerHotkey(modifiers, keyCode, std::move(action));
    }
    void unregister() override { manager.unregister(); }
    HotkeyManager manager;
};

// The application in normal operation, over an open store: every long-lived
// service, the arrival engine with its banner panel, the chat engines, the
// tray and the main window, wired into one another. The process makes one;
// an in-process test makes one over a temporary home. The parts go in the
// reverse of the order they were made, after the engine has let go of every
// link it was handed.
class QuimoApplication : public QObject
{
    Q_OBJECT
public:
    // The main window's engine, begun as soon as the process knows it will
    // show the window: the engine's loader thread reads the window's QML and
    // resolves its imports while the process claims its single instance and
    // opens the store. start() begins one itself when given none.
    static std::unique_ptr<QQmlApplicationEngine> beginLoadingWindow();
    // The window's QML compiled and the interface font loaded: what the
    // engine needs before anything of the window is made. While it waits for
    // the compiling, this thread takes the calls the loader thread hands it
    // (each module's set-up), so it is the thread to wait here while another
    // opens the store.
    static void prepareEngine(QQmlApplicationEngine &engine);

    // `chats`, the chat threads' store, may come opened (the start opens it
    // beside the window's loading); else it is opened here.
    explicit QuimoApplication(std::shared_ptr<ModelContainer> container,
                              std::unique_ptr<QQmlApplicationEngine> engine = {},
                              std::optional<chat::ChatThreadStore> chats = std::nullopt, QObject *parent = nullptr);
    ~QuimoApplication() override;

    // Loads the main window and starts the work that follows it; false (with
    // the reason logged) when the window could not be made.
    bool start();
    // A second launch hands its arguments to this one.
    void followInstance(SingleInstance &instance);
    // Brings the main window forward on its settings screen.
    // The tab the window shows (before start(): the one it opens on).
    void openOn(const QString &tab);
    void openSettings();
    // `quimo --hotkey`: asks now, or once the start-up is done.
    void askOnceStarted();

    // How long the rest of the start-up waits at most for the first frame.
    static constexpr int kFirstFrameWaitMs = 1000;

    QQuickWindow *mainWindow() const { return m_window; }
    NotificationEngine &arrivalEngine() { return m_arrivalEngine; }
    NotificationWindow &bannerWindow() { return m_bannerWindow; }
    SpeechManager &speech() { return m_speech; }
    OperationalQuimoApp &operational() { return m_quimo; }
    TrayMenuModel &trayControls() { return m_controls; }
    SettingsScreenModel &settingsScreen() { return m_settingsScreen; }
    mainui::MainRouter &router() { return m_router; }
    mainui::DropIntake &drops() { return m_drops; }

signals:
    // The start-up work that follows the first frame has run.
    void started();

private slots:
    // The main window's open menu moved, opened or closed: the banner steps
    // out of its way and leaves Escape to it.
    void followOpenMenu();

protected:
    // F6 in the main window hands the keyboard to the banner when one shows.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    chat::ChatEngine::Services chatServices();
    void firstFrameShown(bool drawn);
    void finishStarting();

    // Runs before every other part is made.
    struct Prelude {
        Prelude();
    };
    // The engine's links, handed over in the constructor and taken back first
    // in the destructor.
    void linkEngine();
    void unlinkEngine();
    void bringForward();
    void wireRouter();

    Prelude m_prelude;
    std::shared_ptr<ModelContainer> m_container;
    StoreHousekeeping m_housekeepingStore;
    VaultHousekeeping m_housekeepingVault;
    StashStartup m_stash;
    NotificationEngine m_arrivalEngine;
    // The banner panel the engine puts its states on, one for the process's life.
    NotificationWindow m_bannerWindow;
    ArrivalStartup m_arrival;
    // The engine's one speech manager: the banner's spoken instructions.
    SpeechManager m_speech;
    EngineVoiceCapture m_voice;
    // The copies of the banner's files that the user can drag out.
    DragCopyCoordinator m_dragCopies;
    // The arrival flows with the banner presentation: what arrives is shown,
    // sorted, stashed and undone through these.
    BannerFlowLinks m_flowLinks;
    GlobalHotkey m_hotkey;
    ContentStartup m_content;
    // The update checker and the updater, linked into the start-up's check.
    UpdateStartup m_updateStartup;
    std::shared_ptr<agent::AccountSource> m_account;
    // The agents' durable moves and project tools open their stores over the
    // container the start-up hands over once the store is open.
    agent::ChatEngine m_chatEngine;
    // The chat assistant's one engine; its turns move files and set up
    // projects through the agents' parts above.
    chat::ChatEngine m_chat;
    // The hotkey question runs its chat turn with the same moves and project
    // tools as the chat window.
    EngineHotkey m_hotkeyQuestions;
    // Escape is taken from every application only while the banner listens
    // or has the pointer; otherwise it reaches whatever is in front.
    HotkeyManager m_escapeKey;
    // Space, while a waiting file on the banner is under the pointer.
    HotkeyManager m_spaceKey;
    OperationalQuimoApp m_quimo;
    // The context estimate, kept current once the main content is shown.
    ContextRefresh m_contextRefresh{m_quimo.contextEstimator(), m_quimo.settings(), m_container};
    TrayMenuModel m_controls;
    // The settings screen's side: the main window shows it as one of its
    // screens; the tray and `quimo --settings` open it.
    SettingsScreenModel m_settingsScreen;
    // Made after the first frame: asking the desktop for its tray is a D-Bus call.
    std::unique_ptr<TrayItem> m_tray;
    // Notices told before the tray existed, shown once it does.
    QList<std::pair<QString, QString>> m_pendingNotices;
    void tellUser(const QString &title, const QString &text);
    // Made before the QML engine, so that it outlives the sheet bound to it.
    FileManagerSortConfirmation m_fileManagerSort;
    // What each chat screen is given when the window makes it.
    chatui::ChatScreenServices m_chatServices;
    projectsui::ProjectsServices m_projectsServices;
    // One per run: rules copied in one project paste in another.
    rulesui::RuleClipboard m_ruleClipboard;
    // The History screen's first rows, read ahead after the start and kept
    // current, so that the screen opens on them.
    HistoryFirstScreen m_historyFirstScreen{m_container};
    HistoryScreenServices m_historyServices;
    // The Stash screen's records, read ahead after the start and kept
    // current, so that the screen opens on them.
    StashRecords m_stashRecords{m_container};
    StashScreenServices m_stashServices;
    DashboardServices m_dashboardServices;
    // The main window's one router: every tab switch, and what outlives one.
    mainui::MainRouter m_router;
    // The Project Builder on the chat surface; it moves that surface through the router.
    std::unique_ptr<builderui::ProjectBuilderController> m_projectBuilder;
    // Files dropped on a screen, checked and handed to the arrival engine.
    mainui::DropIntake m_drops;
    // The header's version corner; the update checker fills it in.
    mainui::UpdateStatus m_updates{QString()};
    std::unique_ptr<QQmlApplicationEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    mainui::WindowPlacement m_placement;
    bool m_started = false;
    bool m_firstFrameShown = false;
    // Whether the main content (not onboarding, not the welcome back) is on
    // screen; each time it comes on, the context estimate is recalculated.
    bool m_mainContentShown = false;
    void followMainContent();
};

} // namespace quimo
