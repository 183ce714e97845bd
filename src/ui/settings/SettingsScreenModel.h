#pragma once

#include "BannerBehaviourSettings.h"
#include "ContentAccessSettings.h"
#include "FolderListsModel.h"
#include "ui/design/HotkeySettings.h"
#include "PermissionsSettings.h"
#include "VaultSettings.h"
#include "VocabularyEditor.h"
#include "store/SettingsManager.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace quimo {

class BannerBehaviourSettings;
class ContentAccessSettings;
class DataStore;
class FolderListsModel;
class InboxWatchStatus;
class HotkeySettings;
class ContextEstimator;
class PermissionsSettings;
class SettingsManager;
class UserDefaults;
class VaultSettings;
class VocabularyEditor;

// Everything the settings screen shows and changes, one object per block, over
// the application's settings object and user defaults. The screen holds no
// copy of a setting: each control reads its object and writes through at once.
class SettingsScreenModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application")
    Q_PROPERTY(quimo::SettingsManager *settings READ settings CONSTANT)
    Q_PROPERTY(quimo::BannerBehaviourSettings *banner READ banner CONSTANT)
    Q_PROPERTY(quimo::HotkeySettings *hotkey READ hotkey CONSTANT)
    Q_PROPERTY(quimo::FolderListsModel *folders READ folders CONSTANT)
    Q_PROPERTY(quimo::ContentAccessSettings *contentAccess READ contentAccess CONSTANT)
    Q_PROPERTY(quimo::PermissionsSettings *permissions READ permissions CONSTANT)
    Q_PROPERTY(quimo::VaultSettings *vault READ vault CONSTANT)
    Q_PROPERTY(quimo::VocabularyEditor *vocabulary READ vocabulary CONSTANT)
    Q_PROPERTY(QString userName READ userName WRITE setUserName NOTIFY profileChanged)
    Q_PROPERTY(QString aboutText READ aboutText WRITE setAboutText NOTIFY profileChanged)
    Q_PROPERTY(int stashLifeDays READ stashLifeDays WRITE setStashLifeDays NOTIFY profileChanged)
    // Why the settings could not be saved ("the disk is full (12 KB free)"),
    // empty while they are saved: what the person changed holds meanwhile.
    Q_PROPERTY(QString saveProblem READ saveProblem NOTIFY saveProblemChanged)

public:
    static constexpr int kUserNameLimit = 30;
    static constexpr int kAboutTextLimit = 150;

    struct Services {
        SettingsManager *settings = nullptr;
        UserDefaults *defaults = nullptr;
        std::shared_ptr<DataStore> store;        // empties the vault's records; may be null
        std::function<bool()> inputDevicePresent; // may be empty: no device
        InboxWatchStatus *watchStatus = nullptr;  // whether each inbox is watched; may be null
        const ContextEstimator *estimator = nullptr; // the folder rows' subfolder counts; may be null
    };

    explicit SettingsScreenModel(Services services, QObject *parent = nullptr);
    ~SettingsScreenModel() override;

    SettingsManager *settings() const { return m_settings; }
    BannerBehaviourSettings *banner() const { return m_banner.get(); }
    HotkeySettings *hotkey() const { return m_hotkey.get(); }
    FolderListsModel *folders() const { return m_folders.get(); }
    ContentAccessSettings *contentAccess() const { return m_content.get(); }
    PermissionsSettings *permissions() const { return m_permissions.get(); }
    VaultSettings *vault() const { return m_vault.get(); }
    VocabularyEditor *vocabulary() const { return m_vocabulary.get(); }

    QString userName() const;
    void setUserName(const QString &value);
    QString aboutText() const;
    void setAboutText(const QString &value);
    int stashLifeDays() const;
    void setStashLifeDays(int days);
    QString saveProblem() const;

    // Asks the main window for the release notes of this version.
    Q_INVOKABLE void showWhatsNew();
    // The Files & Privacy tab came on screen: read the disk's side again.
    Q_INVOKABLE void filesTabShown();

signals:
    void profileChanged();
    void saveProblemChanged();

private:
    SettingsManager *m_settings;
    UserDefaults *m_defaults;
    std::unique_ptr<BannerBehaviourSettings> m_banner;
    std::unique_ptr<HotkeySettings> m_hotkey;
    std::unique_ptr<FolderListsModel> m_folders;
    std::unique_ptr<ContentAccessSettings> m_content;
    std::unique_ptr<PermissionsSettings> m_permissions;
    std::unique_ptr<VaultSettings> m_vault;
    std::unique_ptr<VocabularyEditor> m_vocabulary;
};

} // namespace quimo
