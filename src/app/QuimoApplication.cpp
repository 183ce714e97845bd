#include "QuimoApplication.h"

#include "store/DataStore.h"

#include "Appearance.h"
#include "ChatScreenWiring.h"
#include "SingleInstance.h"

#include "chat/FirstChatInventory.h"
#include "content/ContentIndexer.h"
#include "content/ContentPreparationMonitor.h"
#include "core/AppPaths.h"
#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/ApprovedRoots.h"
#include "files/ContentAccessEpoch.h"
#include "files/StoreFileServices.h"
#include "model/ModelContainer.h"
#include "store/SettingsManager.h"
#include "ui/banner/QueueDrag.h"
#include "ui/banner/X11Panel.h"
#include "ui/design/DesignFonts.h"
#include "ui/design/FilePicker.h"
#include "ui/design/SymbolImageProvider.h"
#include "ui/dragcopy/FileCopyDrag.h"
#include "ui/main/WindowGlass.h"
#include "ui/main/WindowStage.h"
#include "tools/IndexContentSearchSource.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QKeyEvent>
#include <QTimer>

namespace quimo {

namespace {

// The version the settings report, so the header, the what's-new decision and
// the settings screen name one running version.
QString runningVersion()
{
    const QString version = QCoreApplication::applicationVersion();
    return version.isEmpty() ? QStringLiteral("1.0.0") : version;
}

} // namespace

QuimoApplication::Prelude::Prelude()
{
    // The store asks the access gate through these before it hands out paths.
    StoreFileServices::install();
    // Work begun under older content-access settings drops its results.
    ContentAccessEpoch::followSettings(UserDefaults::standard());
    // The file tools read and search the index the indexer keeps.
    setContentSearchSource(std::make_shared<IndexContentSearchSource>());
}

QuimoApplication::QuimoApplication(std::shared_ptr<ModelContainer> container,
                                   std::unique_ptr<QQmlApplicationEngine> engine,
                                   std::optional<chat::ChatThreadStore> chats, QObject *parent)
    : QObject(parent),
      m_container(std::move(container)),
      m_housekeepingStore(m_container),
      m_arrival(m_arrivalEngine),
      m_voice(m_arrivalEngine, m_speech),
      m_dragCopies(DragCopyCache::shared()),
      m_flowLinks(m_arrivalEngine),
      m_content(ContentPreparationMonitor::shared(), ContentIndexer::shared()),
      m_updateStartup(runningVersion()),
      m_account(std::make_shared<chat::KeychainAccount>()),
      m_chatEngine(std::make_shared<agent::ProjectToolContainer>(), m_account),
      m_chat(chatServices(), chats ? std::move(*chats) : chat::ChatThreadStore()),
      m_hotkeyQuestions(m_arrivalEngine, chatServices()),
      m_quimo(m_container,
              [this] {
                  StartupLinks links;
                  links.content = &m_content;
                  links.setProjectToolContainer = [this](std::shared_ptr<ModelContainer> store) {
                      m_chatEngine.setProjectToolContainer(std::move(store));
                  };
                  links.stash = &m_stash;
                  links.arrival = &m_arrival;
                  links.hotkey = &m_hotkey;
                  links.updates = &m_updateStartup;
                  links.tellUser = [this](const QString &title, const QString &text) { tellUser(title, text); };
                  return links;
              }(),
              {&m_housekeepingStore, &m_housekeepingVault}),
      m_controls(UserDefaults::standard(), &m_container->mainContext()),
      m_settingsScreen(SettingsScreenModel::Services{&m_quimo.settings(), &UserDefaults::standard(),
                                                     std::make_shared<DataStore>(m_container),
                                                     AudioInputProvider::device().available,
                                                     &m_arrivalEngine.watchStatus(), &m_quimo.contextEstimator()}),
      m_fileManagerSort(m_arrivalEngine),
      m_engine(std::move(engine))
{
    linkEngine();
    // A run still reading a file ends before the process does.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { ContentIndexer::shared().shutDown(); });
    // The Projects screen reads and writes the same store; a refused switch
    // inside it sounds like one the sidebar refuses.
    m_projectsServices.setContainer(m_container);
    m_projectsServices.refusalSound = [] { QApplication::beep(); };
    m_projectsServices.ruleClipboard = &m_ruleClipboard;
    m_projectsServices.approve = [this](const QString &folder) { return m_quimo.settings().approveFolder(folder); };
    m_projectsServices.chooseFolder = &FilePicker::chooseFolderToApprove;
    m_historyServices.container = m_container;
    m_historyServices.ignoreInWatchers = [this](const QString &name) { m_arrivalEngine.ignoreFileInWatchers(name); };
    m_historyServices.screenDoor = &m_arrivalEngine;
    m_historyServices.vaultRetentionDays = [this] { return m_quimo.settings().vaultRetentionDays(); };
    m_historyServices.firstScreen = &m_historyFirstScreen;
    m_stashServices.container = m_container;
    m_stashServices.stashDoor = &m_arrivalEngine;
    m_stashServices.stashLifeDays = [this] { return m_quimo.settings().stashLifeDays(); };
    m_stashServices.setStashLifeDays = [this](int days) { m_quimo.settings().setStashLifeDays(days); };
    m_stashServices.records = &m_stashRecords;
    m_dashboardServices.container = m_container;
    m_dashboardServices.historyServices = &m_historyServices;
    m_dashboardServices.settings = &m_quimo.settings();
    m_dashboardServices.watchStatus = &m_arrivalEngine.watchStatus();
    m_controls.setWatchStatus(&m_arrivalEngine.watchStatus());
    // The inboxes the start-up dropped for not being personal folders are
    // said where the others that cannot be watched are.
    const auto sayDropped = [this] { m_arrivalEngine.watchStatus().setDropped(m_quimo.settings().refusedInboxPaths()); };
    sayDropped();
    connect(&m_quimo.settings(), &SettingsManager::refusedFoldersChanged, &m_arrivalEngine.watchStatus(), sayDropped);
    m_dashboardServices.screenDoor = &m_arrivalEngine;
    m_dashboardServices.stashDoor = &m_arrivalEngine;
    m_dashboardServices.vaultRetentionDays = [this] { return m_quimo.settings().vaultRetentionDays(); };
    connect(&m_arrivalEngine, &NotificationEngine::inboxChanged, &m_dashboardServices, &DashboardServices::inboxChanged);
    // The router hears of a new chat hand-off before the chat screen does: a
    // chat screen that takes the request clears it at once.
    wireRouter();
    m_projectBuilder = std::make_unique<builderui::ProjectBuilderController>(builderui::ProjectBuilderController::Services{
        m_container, [] { return AppPaths::home(); }, [] { return ApprovedRoots::expandedPaths(); },
        [this](const QString &folder) { return m_quimo.settings().approveFolder(folder); }, &FilePicker::chooseFolderToApprove,
        [this](const QString &folder) { m_quimo.settings().withdrawApproval(folder); }});
    m_projectBuilder->setSurfaceHolder(&m_router);
    m_chatServices.projectBuilder = m_projectBuilder.get();
    wireChatScreen(m_chatServices, m_chat, m_arrivalEngine, m_container, m_quimo.settings(), m_account, &m_speech);
    m_chatServices.dragCopyOriginal = [copies = QPointer<DragCopyCoordinator>(&m_dragCopies)](const QString &path) {
        return copies ? copies->originalOf(path) : std::nullopt;
    };
}

void QuimoApplication::wireRouter()
{
    // A new chat hand-off brings the chat screen up, in front; the screen
    // takes the request itself. Clearing it switches nothing.
    connect(&m_arrivalEngine, &NotificationEngine::changed, &m_router, [this](NotificationEngine::Concern concern) {
        if (concern == NotificationEngine::Concern::chatRequest && m_arrivalEngine.chatRequest().request())
            m_router.chatHandOff();
    });
    connect(&m_router, &mainui::MainRouter::raiseRequested, this, [this] { bringForward(); });
    // The tray's Settings entry and `quimo --settings` ask for the settings
    // screen by notice; the switch goes through the router like any other.
    connect(&NotificationCenter::instance(), &NotificationCenter::posted, &m_router, [this](const QString &name) {
        if (name == Notifications::menuOpenSettings)
            m_router.request(QStringLiteral("settings"));
    });
    connect(&m_router, &mainui::MainRouter::refused, this, [] { QApplication::beep(); });
    m_drops.door = [this](const QList<QUrl> &urls) { m_arrivalEngine.handleDroppedURLs(urls); };
    m_drops.inboxes = [] { return NotificationEngine::inboxFolders(); };
    m_drops.waitingFileType = QString::fromLatin1(QueueDrag::kQueueMimeType);
    m_drops.ownFileType = QString::fromLatin1(kOwnFileMimeType);
    m_drops.waitingName = [this](const QUuid &id) {
        for (const QueuedArrival &waiting : m_arrivalEngine.waitingFiles().arrivalQueue())
            if (waiting.id == id)
                return waiting.file.filename;
        return QString();
    };
    connect(&m_arrivalEngine, &NotificationEngine::handedOverNotTaken, &m_drops, &mainui::DropIntake::tellNotTaken);
    // What the window shows, in the log: the root's choice and each tab.
    SettingsManager &settings = m_quimo.settings();
    auto logStage = [this] {
        const SettingsManager &s = m_quimo.settings();
        const mainui::Stage stage = mainui::chooseStage(s.onboardingComplete(), s.alphaContinuationSeen());
        Log::info(QStringLiteral("MainWindow"), stage == mainui::Stage::main
                                                    ? QStringLiteral("shows main, tab %1").arg(m_router.selectedTab())
                                                    : QStringLiteral("shows %1").arg(mainui::stageName(stage)));
    };
    connect(&settings, &SettingsManager::onboardingCompleteChanged, this, logStage);
    connect(&settings, &SettingsManager::alphaContinuationSeenChanged, this, logStage);
    connect(&settings, &SettingsManager::onboardingCompleteChanged, this, &QuimoApplication::followMainContent);
    connect(&settings, &SettingsManager::alphaContinuationSeenChanged, this, &QuimoApplication::followMainContent);
    connect(&m_router, &mainui::MainRouter::selectedTabChanged, this,
            [this] { Log::info(QStringLiteral("MainWindow"), QStringLiteral("tab %1").arg(m_router.selectedTab())); });
    logStage();
    m_updateStartup.feed(m_updates);
    m_updates.notesSeen = [this](const QString &version) { m_quimo.settings().setLastSeenVersion(version); };
}

chat::ChatEngine::Services QuimoApplication::chatServices()
{
    // The chat and the hotkey's questions move files and make projects
    // through the same tools, under the same account.
    return {&m_chatEngine.durableMove(), &m_chatEngine.projectTools(), m_account};
}

QuimoApplication::~QuimoApplication()
{
    // Its sheets and tooltip leave it first, as any of them may be open.
    if (m_window)
        releasePopups(*m_window, *m_engine);
    // The window goes first, as it is bound to the parts below.
    m_engine.reset();
    unlinkEngine();
}

void QuimoApplication::linkEngine()
{
    m_arrivalEngine.setWindow(&m_bannerWindow);
    m_arrivalEngine.setVoice(&m_voice);
    m_arrivalEngine.setSpeech(&m_voice);
    m_arrivalEngine.setDragCopy(&m_dragCopies);
    m_flowLinks.setMicrophoneCheck([this] { return m_speech.microphoneAvailable(); });
    m_arrivalEngine.setFlowLinks(&m_flowLinks);
    // Every chat turn that moved, renamed or created something enters the
    // history as the model's work.
    m_chat.setHistoryRecorder([this](ToolChatResult result, std::vector<ProjectSnapshot> projects) {
        return m_arrivalEngine.recordChatMoveResult(std::move(result), std::move(projects));
    });
    // Every arrival the banner sorts runs through this one sort agent.
    m_arrivalEngine.setSortAgent(m_chatEngine.sortAgent().call());
    m_arrivalEngine.setHotkeyQuestions(&m_hotkeyQuestions);
    m_bannerWindow.escapeGrab = [this](bool grab) {
        if (grab && HotkeyManager::grabAvailable())
            m_escapeKey.registerHotkey(0, HotkeyManager::kEscapeKeyCode, [this] { m_bannerWindow.escapePressed(); });
        else
            m_escapeKey.unregister();
    };
    m_bannerWindow.spaceGrab = [this](bool grab) {
        if (grab && HotkeyManager::grabAvailable())
            m_spaceKey.registerHotkey(0, HotkeyManager::kSpaceKeyCode, [this] { m_bannerWindow.spacePressed(); });
        else
            m_spaceKey.unregister();
    };
    m_bannerWindow.keepClearOf = [this]() -> std::optional<QRectF> {
        if (!m_window || !m_window->isVisible() || m_window->visibility() == QWindow::Minimized)
            return std::nullopt;
        auto *menuBar = m_window->property("menuBar").value<QQuickItem *>();
        if (!menuBar || !menuBar->isVisible() || menuBar->height() <= 0)
            return std::nullopt;
        const QRectF scene = menuBar->mapRectToScene(QRectF(0, 0, menuBar->width(), menuBar->height()));
        return scene.translated(m_window->position());
    };
}

void QuimoApplication::unlinkEngine()
{
    m_bannerWindow.escapeGrab = nullptr;
    m_bannerWindow.keepClearOf = nullptr;
    m_bannerWindow.spaceGrab = nullptr;
    m_spaceKey.unregister();
    m_escapeKey.unregister();
    m_arrivalEngine.setHotkeyQuestions(nullptr);
    m_arrivalEngine.setFlowLinks(nullptr);
    m_arrivalEngine.setDragCopy(nullptr);
    m_arrivalEngine.setVoice(nullptr);
    m_arrivalEngine.setSpeech(nullptr);
    m_arrivalEngine.setWindow(nullptr);
}

namespace {

const QUrl kMainWindow(QStringLiteral("qrc:/qml/Main.qml"));

} // namespace

void QuimoApplication::prepareEngine(QQmlApplicationEngine &engine)
{
    // The window's QML compiled first: until it is, the loader thread hands
    // this thread the set-up of each module it imports, and waits for it.
    const QQmlComponent window(&engine, kMainWindow);
    // The window's text is laid out as it is made.
    DesignFonts::loadInterfaceFont();
}

std::unique_ptr<QQmlApplicationEngine> QuimoApplication::beginLoadingWindow()
{
    DesignFonts::beginLoadingInterfaceFont();
    auto engine = std::make_unique<QQmlApplicationEngine>();
    addQuimoModules(*engine);
    // The engine keeps what this component asked its loader for; the window's
    // own load takes it from there, done or still loading. It is asked for
    // first: the loader thread's imports are the longest part of the start.
    new QQmlComponent(engine.get(), kMainWindow, QQmlComponent::Asynchronous, engine.get());
    // What follows only needs to be in place before the window is made.
    applyDarkAppearance();
    // Where a compositor runs, the main window is translucent (its colour
    // has alpha), which needs a window with an alpha channel.
    if (X11Panel::hasCompositor())
        QQuickWindow::setDefaultAlphaBuffer(true);
    return engine;
}

bool QuimoApplication::start()
{
    if (!m_engine)
        m_engine = beginLoadingWindow();
    prepareEngine(*m_engine);
    // What each screen is handed, by the name its line in the router's
    // table reads it under.
    const QVariantMap screenServices{{QStringLiteral("chat"), QVariant::fromValue(&m_chatServices)},
                                     {QStringLiteral("settings"), QVariant::fromValue(&m_settingsScreen)},
                                     {QStringLiteral("projects"), QVariant::fromValue(&m_projectsServices)},
                                     {QStringLiteral("history"), QVariant::fromValue(&m_historyServices)},
                                     {QStringLiteral("stash"), QVariant::fromValue(&m_stashServices)},
                                     {QStringLiteral("bugReport"), QVariant::fromValue(&m_quimo.settings())},
                                     {QStringLiteral("dev"), QVariant::fromValue(&m_quimo.settings())},
                                     {QStringLiteral("dashboard"), QVariant::fromValue(&m_dashboardServices)},
                                     // The first run's shortcut step claims the shortcut while it shows.
                                     {QStringLiteral("hotkey"), QVariant::fromValue<QObject *>(&m_hotkey.manager)}};
    // The window opens where and as it was left.
    QVariantMap initial{{QStringLiteral("controls"), QVariant::fromValue(&m_controls)},
                        {QStringLiteral("fileManagerSort"), QVariant::fromValue(&m_fileManagerSort)},
                        {QStringLiteral("router"), QVariant::fromValue(&m_router)},
                        {QStringLiteral("settings"), QVariant::fromValue(&m_quimo.settings())},
                        {QStringLiteral("screenServices"), screenServices},
                        {QStringLiteral("drops"), QVariant::fromValue(&m_drops)},
                        {QStringLiteral("updates"), QVariant::fromValue(&m_updates)},
                        {QStringLiteral("fill"), mainui::windowBackground(X11Panel::hasCompositor())}};
    initial.insert(mainui::WindowPlacement::initialProperties(mainui::WindowPlacement::restored()));
    m_engine->setInitialProperties(initial);
    m_engine->load(kMainWindow);
    if (m_engine->rootObjects().isEmpty()) {
        Log::error(QStringLiteral("App"), QStringLiteral("the main window could not be loaded"));
        return false;
    }
    m_window = qobject_cast<QQuickWindow *>(m_engine->rootObjects().first());
    if (!m_window) {
        Log::error(QStringLiteral("App"), QStringLiteral("the main window could not be loaded"));
        return false;
    }
    m_placement.follow(m_window);
    m_window->installEventFilter(this);
    QQmlProperty(m_window, QStringLiteral("openMenuFrame")).connectNotifySignal(this, SLOT(followOpenMenu()));
    for (const auto changed : {&QWindow::xChanged, &QWindow::yChanged, &QWindow::widthChanged, &QWindow::heightChanged})
        connect(m_window, changed, this, [this] { m_bannerWindow.keepClearMoved(); });
    connect(m_window, &QWindow::visibilityChanged, this, [this] { m_bannerWindow.keepClearMoved(); });
    m_controls.onOpenWindow = [this] { bringForward(); };
    m_controls.onQuit = [] { QApplication::quit(); };
    m_controls.onSpeakNow = [this] { m_arrival.startHotkey(); };
    // A file-manager hand-off waits for the user's answer in the main window.
    connect(&m_arrivalEngine, &NotificationEngine::activationRequested, m_window, [this] { bringForward(); });
    connect(&m_quimo, &OperationalQuimoApp::activationRequested, m_window, [this] { bringForward(); });
    // The first frame comes before the rest of the start-up: the store's
    // recovery, the watchers, the D-Bus doors, the keychain, the tray, the
    // banner panel and the chat screen all follow it. A window that is not
    // drawn soon (hidden, or on a desktop that never exposes it) does not
    // hold them back for long.
    connect(
        m_window, &QQuickWindow::frameSwapped, this, [this] { firstFrameShown(true); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
    QTimer::singleShot(kFirstFrameWaitMs, this, [this] { firstFrameShown(false); });
    return true;
}

bool QuimoApplication::eventFilter(QObject *watched, QEvent *event)
{
    // The desktop's key for moving between a window's parts and its panels.
    // Taken here, before any control of the window sees it, and only while a
    // banner shows; else it is the window's as any other key.
    if (watched == m_window && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_F6 && !(key->modifiers() & ~Qt::KeypadModifier) && m_bannerWindow.takeKeyboard(m_window))
            return true;
    }
    return QObject::eventFilter(watched, event);
}

void QuimoApplication::followOpenMenu()
{
    const QRectF inWindow = m_window ? m_window->property("openMenuFrame").toRectF() : QRectF();
    if (inWindow.isEmpty()) {
        m_bannerWindow.setOpenMenu(std::nullopt);
        return;
    }
    m_bannerWindow.setOpenMenu(QRectF(QPointF(m_window->mapToGlobal(inWindow.topLeft().toPoint())), inWindow.size()));
}

void QuimoApplication::firstFrameShown(bool drawn)
{
    if (m_firstFrameShown)
        return;
    m_firstFrameShown = true;
    Log::info(QStringLiteral("App"), drawn ? QStringLiteral("first frame shown")
                                           : QStringLiteral("no frame drawn yet; starting the rest"));
    // Let the frame reach the screen before the work below takes the thread.
    QTimer::singleShot(0, this, &QuimoApplication::finishStarting);
}

void QuimoApplication::tellUser(const QString &title, const QString &text)
{
    if (!m_tray) {
        m_pendingNotices.append({title, text});
        return;
    }
    if (m_tray->isAvailable())
        m_tray->showMessage(title, text);
}

void QuimoApplication::followMainContent()
{
    if (!m_firstFrameShown || !m_window)
        return;
    const SettingsManager &s = m_quimo.settings();
    const bool shown = m_window->isVisible()
        && mainui::chooseStage(s.onboardingComplete(), s.alphaContinuationSeen()) == mainui::Stage::main;
    if (shown && !m_mainContentShown) {
        m_contextRefresh.contentShown();
        // An owed guided first chat starts, and an active one goes on in its
        // thread, as the main content appears, on whichever tab it opens.
        if (m_chatServices.firstChat)
            m_chatServices.firstChat->attach();
    }
    m_mainContentShown = shown;
}

void QuimoApplication::finishStarting()
{
    // No tooltip shows before the first frame is out, and making the plain
    // one took its share of the start.
    installPlainToolTip(*m_engine);
    // A first launch's seeded settings reach the disk now, not before the
    // first frame.
    m_quimo.settings().saveSeededDefaults();
    connect(m_window, &QWindow::visibleChanged, &m_quimo, [this](bool visible) {
        if (visible)
            m_quimo.contentShown();
    });
    if (m_window->isVisible())
        m_quimo.contentShown();
    connect(m_window, &QWindow::visibleChanged, this, &QuimoApplication::followMainContent);
    followMainContent();
    m_tray = std::make_unique<TrayItem>(m_controls);
    // Without a tray, closing the window is the only way out; with one, Quimo
    // keeps watching from the tray.
    QApplication::setQuitOnLastWindowClosed(!m_tray->isAvailable());
    m_tray->show();
    for (const auto &[title, text] : std::exchange(m_pendingNotices, {}))
        tellUser(title, text);
    // The chat screen and the banner panel are made now, so that neither the
    // first frame nor the first arrival waits for them.
    m_window->setProperty("firstFrameShown", true);
    m_bannerWindow.prepare();
    // Whether a microphone exists is logged once, here rather than before the
    // first frame: the audio system can take a moment to answer.
    SpeechManager::reportMicrophoneAtStartup(AudioInputProvider::device());
    // The Stash's records and History's first rows are read now, on
    // workers, and kept current from here on, so that their screens open on
    // them.
    m_stashRecords.start();
    m_historyFirstScreen.start();
    m_started = true;
    emit started();
}

void QuimoApplication::followInstance(SingleInstance &instance)
{
    // `quimo --hotkey` from the desktop's shortcut settings asks a question
    // without raising the main window.
    connect(&instance, &SingleInstance::activated, m_window, [this](const QStringList &arguments) {
        if (arguments.contains(QStringLiteral("--hotkey")))
            askOnceStarted();
        else if (arguments.contains(QStringLiteral("--settings")))
            openSettings();
        else if (arguments.contains(QStringLiteral("--dashboard"))) {
            openOn(QStringLiteral("home"));
            bringForward();
        } else
            bringForward();
    });
}

void QuimoApplication::askOnceStarted()
{
    // The question of the menu entry's "Ask Quimo" is asked once the start-up
    // has made the banner panel and taken the shortcut, also when that entry
    // is what started Quimo or came while it was starting.
    if (m_started) {
        m_hotkey.manager.trigger();
        return;
    }
    connect(this, &QuimoApplication::started, this, [this] { m_hotkey.manager.trigger(); },
            Qt::SingleShotConnection);
}

void QuimoApplication::openOn(const QString &tab)
{
    m_router.request(tab);
}

void QuimoApplication::openSettings()
{
    Log::info(QStringLiteral("App"), QStringLiteral("settings requested"));
    m_controls.openSettings();
}

void QuimoApplication::bringForward()
{
    if (!m_window)
        return;
    mainui::raiseAsItWas(m_window);
}

} // namespace quimo
