#include "SettingsScreenModel.h"

#include "ui/design/TextLength.h"

#include <algorithm>

#include "BannerBehaviourSettings.h"
#include "ContentAccessSettings.h"
#include "FolderListsModel.h"
#include "ui/design/HotkeySettings.h"
#include "PermissionsSettings.h"
#include "VaultSettings.h"
#include "VocabularyEditor.h"

#include "core/NotificationCenter.h"
#include "core/UserDefaults.h"
#include "store/SettingsManager.h"

namespace quimo {

SettingsScreenModel::SettingsScreenModel(Services services, QObject *parent)
    : QObject(parent),
      m_settings(services.settings),
      m_defaults(services.defaults),
      m_banner(std::make_unique<BannerBehaviourSettings>(*services.defaults)),
      m_hotkey(std::make_unique<HotkeySettings>(*services.settings)),
      m_folders(std::make_unique<FolderListsModel>(*services.settings, services.estimator)),
      m_content(std::make_unique<ContentAccessSettings>(*services.settings, *services.defaults)),
      m_permissions(std::make_unique<PermissionsSettings>(*services.settings, services.inputDevicePresent)),
      m_vault(std::make_unique<VaultSettings>(*services.settings, services.store)),
      m_vocabulary(std::make_unique<VocabularyEditor>(*services.settings))
{
    m_folders->setWatchStatus(services.watchStatus);
    for (auto signal : {&SettingsManager::userNameChanged, &SettingsManager::aboutTextChanged, &SettingsManager::stashLifeDaysChanged})
        connect(m_settings, signal, this, &SettingsScreenModel::profileChanged);
    // Saves may run on other threads; the screen hears of them on its own.
    connect(m_defaults, &UserDefaults::saveProblemChanged, this, &SettingsScreenModel::saveProblemChanged, Qt::QueuedConnection);
}

SettingsScreenModel::~SettingsScreenModel() = default;

QString SettingsScreenModel::userName() const { return m_settings->userName(); }
void SettingsScreenModel::setUserName(const QString &value) { m_settings->setUserName(value.left(kUserNameLimit)); }
QString SettingsScreenModel::aboutText() const { return m_settings->aboutText(); }
void SettingsScreenModel::setAboutText(const QString &value)
{
    // The field keeps what is typed within the limit; a description kept
    // longer from before is shortened only as the person deletes from it,
    // never cut here to the limit behind their back. Only growth past the
    // limit (or past what is kept) is cut.
    const qsizetype room = std::max<qsizetype>(kAboutTextLimit, TextLength::characterCount(m_settings->aboutText()));
    m_settings->setAboutText(TextLength::firstCharacters(value, room));
}
int SettingsScreenModel::stashLifeDays() const { return m_settings->stashLifeDays(); }
void SettingsScreenModel::setStashLifeDays(int days) { m_settings->setStashLifeDays(SettingsManager::clampedDayCount(days)); }

QString SettingsScreenModel::saveProblem() const { return m_defaults->saveProblem(); }

void SettingsScreenModel::showWhatsNew()
{
    NotificationCenter::instance().post(Notifications::showWhatsNew);
}

void SettingsScreenModel::filesTabShown()
{
    m_folders->refresh();
    m_permissions->refresh();
    m_vault->reload();
}

} // namespace quimo
