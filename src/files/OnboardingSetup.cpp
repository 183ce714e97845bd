/*
 * Stores a finished setup in the settings and the defaults, then marks onboarding as done.
 * complete() acts once per object: it calls persistSetup(), sets the flags that follow a first run
 * and removes the checkpoint. persistSetup() can also run alone and repeatedly, and it adds
 * Downloads on the first run for these defaults and on later calls of the same object.
 */
#include "OnboardingSetup.h"

#include "ApprovedPath.h"
#include "BookmarkManager.h"
#include "FolderApproval.h"
#include "OnboardingAccessCheckpoint.h"

#include "core/UserDefaults.h"
#include "store/SettingsManager.h"

#include <QDir>

#include <algorithm>
#include <QFileInfo>

namespace quimo {

namespace {

const QString kDownloads = QStringLiteral("~/Downloads");

// The added slash keeps "/a/bc" from counting as inside "/a/b"; the root already ends in one. A
// folder is not inside itself, so callers test equality separately.
bool inside(const QString &path, const QString &folder)
{
    return path.startsWith(folder == QStringLiteral("/") ? folder : folder + QLatin1Char('/'));
}

} // namespace

OnboardingCompletion::OnboardingCompletion(SettingsManager &settings, UserDefaults &defaults)
    : m_settings(settings), m_defaults(defaults)
{
}

QString OnboardingCompletion::tildeHome(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home)
        return QStringLiteral("~");
    // With the home "/home/u", "/home/u/x" becomes "~/x", while "/home/u2" does not match because
    // of the slash.
    if (path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.mid(home.size());
    return path;
}

QStringList OnboardingCompletion::dedupeApprovedTreeWise(const QStringList &paths)
{
    QStringList kept;
    // Runs parallel to kept: the same index holds the comparable form of the same entry, so both
    // lists must change together.
    QStringList keptForms;
    for (const QString &path : paths) {
        const QString form = SettingsManager::expandedAndStandardized(path);
        const bool covered = std::any_of(keptForms.cbegin(), keptForms.cend(), [&](const QString &k) {
            return k == form || inside(form, k);
        });
        if (covered)
            continue;
        // Goes backwards so that a removal does not shift the entries still to be tested. For
        // "~/A/B", "~/C", "~/A" the last entry removes the first, leaving "~/C", "~/A".
        for (qsizetype i = keptForms.size() - 1; i >= 0; --i) {
            if (inside(keptForms.at(i), form)) {
                keptForms.removeAt(i);
                kept.removeAt(i);
            }
        }
        kept.append(path);
        keptForms.append(form);
    }
    return kept;
}

void OnboardingCompletion::seedDownloads()
{
    const QString expanded = SettingsManager::expandedAndStandardized(kDownloads);
    ApprovedPath::recordGrant(expanded, m_defaults);
    const QString canonical = QFileInfo(expanded).canonicalFilePath();
    // canonicalFilePath() is empty when the folder does not exist, so the expanded path then
    // serves for the bookmark and its key.
    const QString resolved = canonical.isEmpty() ? expanded : canonical;
    if (const auto data = BookmarkManager::makeBookmark(resolved))
        m_defaults.setValue(BookmarkManager::hashedKey(resolved), *data);
}

void OnboardingCompletion::persistSetup(const OnboardingSetup &setup)
{
    // An empty name or text leaves the stored value as it was.
    if (!setup.userName.isEmpty())
        m_settings.setUserName(setup.userName);
    if (!setup.aboutText.isEmpty())
        m_settings.setAboutText(setup.aboutText);

    // What the steps hand over was tested as it was chosen; tested again here,
    // where it becomes the stored settings, so nothing else can slip in.
    QStringList inboxes;
    for (const QString &path : FolderApproval::keepApprovable(setup.approvedInboxPaths, QStringLiteral("inbox")))
        inboxes.append(tildeHome(path.startsWith(QLatin1Char('~')) ? SettingsManager::expandedAndStandardized(path)
                                                                   : path));
    m_settings.setInboxPaths(inboxes);
    if (m_settings.onInboxPathsChanged)
        m_settings.onInboxPathsChanged();

    QStringList folders = FolderApproval::keepApprovable(setup.approvedFolderPaths, QStringLiteral("approved folder"));
    // The stored key alone would make a second call in the same run replace the folder list
    // without Downloads, so the member flag keeps seeding on.
    const bool seed = m_seededDownloadsThisRun || !m_defaults.boolValue(kSeededDownloadsKey);
    if (seed) {
        folders.append(kDownloads);
        seedDownloads();
    }
    m_settings.setAccessExclusions(setup.accessExclusions);
    m_settings.setMacAndDrivesAccess(setup.macAndDrivesAccess);
    m_settings.setApprovedFolders(dedupeApprovedTreeWise(folders));
    if (seed) {
        m_seededDownloadsThisRun = true;
        m_defaults.setValue(kSeededDownloadsKey, true);
    }
    m_settings.setStashLifeDays(setup.stashLifeDays);
    m_defaults.setValue(kArrivalModeKey, QStringLiteral("wait"));
}

void OnboardingCompletion::complete(const OnboardingSetup &setup)
{
    if (m_didComplete)
        return;
    m_didComplete = true;
    persistSetup(setup);
    // Must run before onboarding is marked complete, or the condition could not hold. A value
    // already stored is kept.
    if (!m_settings.onboardingComplete() && !m_defaults.contains(kWaitKeepListeningKey))
        m_defaults.setValue(kWaitKeepListeningKey, true);
    // Seen before complete: the welcome-back flow never follows a first run.
    m_settings.setAlphaContinuationSeen(true);
    m_defaults.setValue(kFirstChatGuidePendingKey, true);
    m_settings.setOnboardingComplete(true);
    // Removed last: if the process stops just before this, load() ignores the leftover once told
    // that onboarding is complete.
    m_defaults.remove(OnboardingAccessCheckpoint::kDefaultsKey);
}

} // namespace quimo
