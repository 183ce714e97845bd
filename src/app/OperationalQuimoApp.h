#pragma once

#include "StartupLinks.h"

#include <QObject>

#include <memory>

namespace quimo {

class ContextEstimator;
class FileManagerServiceHandler;
class FolderAccessBridge;
class HousekeepingStore;
class HousekeepingVault;
class ModelContainer;
class SettingsManager;

// The application in normal operation: owner of the long-lived services and of
// the store for the life of the process. It decides when the start-up work runs:
// at once when onboarding is complete, otherwise as soon as it becomes complete,
// and never twice.
class OperationalQuimoApp : public QObject
{
    Q_OBJECT
public:
    struct Housekeepers {
        HousekeepingStore *store = nullptr;
        HousekeepingVault *vault = nullptr;
    };

    OperationalQuimoApp(std::shared_ptr<ModelContainer> container, StartupLinks links, Housekeepers housekeepers,
                        QObject *parent = nullptr);
    ~OperationalQuimoApp() override;

    const std::shared_ptr<ModelContainer> &container() const { return m_container; }
    SettingsManager &settings() { return *m_settings; }
    ContextEstimator &contextEstimator() { return *m_contextEstimator; }
    FileManagerServiceHandler &fileManagerServiceHandler() { return *m_fileManagerServiceHandler; }
    bool didStartup() const { return m_didStartup; }

    // Runs each time the main window's content is shown.
    void contentShown();
    // Onboarding recorded complete while approved folders are recorded and none
    // of their references resolves.
    bool hasForgedOnboardingState();
    void performFirstLaunchStartup();
    void registerHotkey();

signals:
    // The main window should come forward.
    void activationRequested();

private:
    QCoro::Task<void> indexTask();
    QCoro::Task<void> updateTask();
    QCoro::Task<void> stashPurgeTask();
    QCoro::Task<void> recoveryWatchingAndHousekeeping();

    std::shared_ptr<ModelContainer> m_container;
    StartupLinks m_links;
    Housekeepers m_housekeepers;
    std::unique_ptr<FolderAccessBridge> m_folderAccess;
    std::unique_ptr<SettingsManager> m_settings;
    std::unique_ptr<ContextEstimator> m_contextEstimator;
    std::unique_ptr<FileManagerServiceHandler> m_fileManagerServiceHandler;
    bool m_didStartup = false;
};

} // namespace quimo
