#include "OperationalQuimoApp.h"

#include "Appearance.h"
#include "Housekeeping.h"

#include "core/Log.h"
#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "files/FileAccessService.h"
#include "files/FileManagerServiceHandler.h"
#include "files/FolderAccessBridge.h"
#include "files/FolderApproval.h"
#include "ui/design/FilePicker.h"
#include "model/ModelContainer.h"
#include "platform/UpdateChecker.h"
#include "service/ContextEstimator.h"
#include "store/SettingsManager.h"
#include "ui/design/QuimoHelp.h"
#include "voice/HotkeyManager.h"

#include <QCoreApplication>
#include <QPointer>
#include <QCoro/QCoroSignal>
#include <QDBusConnection>

namespace quimo {
namespace {
const QString kComponent = QStringLiteral("QuimoApp");
}

OperationalQuimoApp::OperationalQuimoApp(std::shared_ptr<ModelContainer> container, StartupLinks links,
                                         Housekeepers housekeepers, QObject *parent)
    : QObject(parent),
      m_container(std::move(container)),
      m_links(std::move(links)),
      m_housekeepers(housekeepers),
      m_folderAccess(std::make_unique<FolderAccessBridge>(&FilePicker::chooseFolderToApprove)),
      m_settings(std::make_unique<SettingsManager>(UserDefaults::standard(), m_folderAccess.get())),
      m_contextEstimator(std::make_unique<ContextEstimator>()),
      m_fileManagerServiceHandler(std::make_unique<FileManagerServiceHandler>())
{
    Q_ASSERT(m_container);
    // A hand-edited settings file may list places no approval would give.
    FolderApproval::dropRefusedStoredFolders(*m_settings);
    connect(m_fileManagerServiceHandler.get(), &FileManagerServiceHandler::activationRequested, this,
            &OperationalQuimoApp::activationRequested);
    // Onboarding finished while the application runs: start now, without a relaunch.
    connect(m_settings.get(), &SettingsManager::onboardingCompleteChanged, this, [this] {
        if (m_settings->onboardingComplete())
            performFirstLaunchStartup();
    });
}

OperationalQuimoApp::~OperationalQuimoApp() = default;

void OperationalQuimoApp::contentShown()
{
    applyDarkAppearance();
    QuimoHelp::registerBook();
    if (m_links.content)
        m_links.content->startMonitor();
    BookmarkManager::migrateToHashedKeys();
    if (m_settings->onboardingComplete() && hasForgedOnboardingState()) {
        Log::warning(kComponent, QStringLiteral("detected forged onboarding state — resetting to onboarding flow"));
        // The approved folders stay: a folder on a drive that is not mounted
        // is not a forgery, and the user should not lose the list.
        m_settings->setOnboardingComplete(false);
        return;
    }
    if (m_settings->onboardingComplete()) {
        performFirstLaunchStartup();
    } else if (m_links.content && !m_settings->onContentAccessChanged) {
        // The first run's content-access answer starts the indexer, or stops
        // it and deletes what it read, as soon as it is given.
        m_links.content->installAccessObservers(*m_settings);
    }
}

bool OperationalQuimoApp::hasForgedOnboardingState()
{
    const QStringList folders = m_settings->approvedFolders();
    if (folders.isEmpty())
        return false;
    for (const QString &folder : folders)
        if (BookmarkManager::resolveBookmark(folder))
            return false;
    return true;
}

void OperationalQuimoApp::performFirstLaunchStartup()
{
    if (m_didStartup)
        return;
    m_didStartup = true;

    if (m_links.installQuickLook)
        m_links.installQuickLook();

    if (m_links.arrival)
        m_fileManagerServiceHandler->setEngine(m_links.arrival->servicesRequestHandler());
    m_fileManagerServiceHandler->registerOn(QDBusConnection::sessionBus());

    BookmarkManager::migrateToHashedKeys();
    BookmarkManager::resolveAllBookmarks();

    std::function<void()> contentHandler;
    if (m_links.content)
        contentHandler = m_links.content->installAccessObservers(*m_settings);
    m_settings->onContentAccessChanged = contentHandler;
    FileAccessService::shared().start(contentHandler ? contentHandler : [] {});
    if (m_links.content)
        m_links.content->startMonitor();

    indexTask();

    // The only shutdown step: give back every folder's access.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { BookmarkManager::releaseAllBookmarks(); });

    if (m_links.setProjectToolContainer)
        m_links.setProjectToolContainer(m_container);

    // Interrupted moves are settled before anything can start a new one, so
    // inbox watching and the hand-off listener start only after the recovery;
    // the rest of the housekeeping follows in the same task.
    recoveryWatchingAndHousekeeping();

    if (m_links.requestSpeechPermission)
        m_links.requestSpeechPermission();

    m_settings->onInboxPathsChanged = [this] {
        if (m_links.arrival) {
            m_links.arrival->stopWatching();
            m_links.arrival->startWatching();
        }
    };

    registerHotkey();
    m_settings->onHotkeyChanged = [this] { registerHotkey(); };

    updateTask();

    if (m_links.stash) {
        m_links.stash->ensureStashDirectory();
        m_links.stash->startWatcher();
        stashPurgeTask();
    }
}

void OperationalQuimoApp::registerHotkey()
{
    Log::info(kComponent, QStringLiteral("registerHotkey called (enabled=%1, mods=0x%2, keyCode=%3)")
                              .arg(m_settings->hotkeyEnabled() ? QStringLiteral("true") : QStringLiteral("false"))
                              .arg(m_settings->hotkeyModifiers(), 0, 16)
                              .arg(m_settings->hotkeyKeyCode()));
    if (m_settings->hotkeyEnabled()) {
        if (m_links.hotkey) {
            const bool taken =
                m_links.hotkey->registerHotkey(m_settings->hotkeyModifiers(), m_settings->hotkeyKeyCode(), [this] {
                    Log::info(kComponent, QStringLiteral("hotkey FIRED → handling global hotkey"));
                    if (m_links.arrival)
                        m_links.arrival->startHotkeyFromVisibleAnswer();
                });
            // Only a log line would leave the person wondering why the
            // shortcut does nothing: they are told, with the way round it.
            if (!taken && m_links.tellUser)
                m_links.tellUser(QStringLiteral("Quimo's shortcut isn't active"),
                                 QStringLiteral("Quimo couldn't take %1 on this desktop. In Settings → Keyboard, add a "
                                                "custom shortcut that runs \"quimo --hotkey\".")
                                     .arg(HotkeyManager::shortcutText(m_settings->hotkeyModifiers(),
                                                                      m_settings->hotkeyKeyCode())));
        }
    } else {
        Log::info(kComponent, QStringLiteral("hotkey disabled in settings, unregistering"));
        if (m_links.hotkey)
            m_links.hotkey->unregister();
    }
}

QCoro::Task<void> OperationalQuimoApp::indexTask()
{
    FileAccessService &service = FileAccessService::shared();
    QPointer<OperationalQuimoApp> self(this);
    // Only the newest refresh publishes, so the next published refresh is the
    // one that counts, however many start meanwhile.
    auto published = qCoro(&service, &FileAccessService::refreshed);
    service.refresh();
    co_await published;
    // The application may have gone while the shared service refreshed.
    if (!self)
        co_return;
    if (m_links.content)
        m_links.content->refreshIndexIfNeeded();
}

QCoro::Task<void> OperationalQuimoApp::updateTask()
{
    QString current = m_settings->appVersion();
    if (m_links.updates) {
        co_await m_links.updates->checkForUpdates();
        current = m_links.updates->currentVersion();
    }
    switch (decideWhatsNew(m_settings->lastSeenVersion(), current)) {
    case WhatsNewDecision::showSheet:
        NotificationCenter::instance().post(Notifications::showWhatsNew);
        break;
    case WhatsNewDecision::storeCurrentVersion:
        m_settings->setLastSeenVersion(current);
        break;
    case WhatsNewDecision::nothing:
        break;
    }
}

QCoro::Task<void> OperationalQuimoApp::stashPurgeTask()
{
    co_await m_links.stash->purgeExpired(m_container);
}

QCoro::Task<void> OperationalQuimoApp::recoveryWatchingAndHousekeeping()
{
    if (m_housekeepers.store)
        co_await Housekeeping::recoverPendingMoves(*m_housekeepers.store);
    if (m_links.arrival) {
        m_links.arrival->configure(m_container);
        m_links.arrival->startWatching();
    }
    if (m_housekeepers.store && m_housekeepers.vault)
        co_await Housekeeping::runAfterRecovery(*m_housekeepers.store, *m_housekeepers.vault);
}

} // namespace quimo
