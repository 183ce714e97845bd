#pragma once

#include "store/FileAccessExclusion.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace quimo {

class SettingsManager;
class UserDefaults;

// The choices a person makes while setting Quimo up, held by the first-run
// flow until it completes. The content-access choice is not here: the flow
// writes it the moment that step is left.
struct OnboardingSetup {
    QString userName;
    QString aboutText;
    QStringList approvedFolderPaths;
    bool macAndDrivesAccess = false;
    std::vector<FileAccessExclusion> accessExclusions;
    QStringList approvedInboxPaths;
    int stashLifeDays = 30;
};

// The one place that turns a finished setup into stored settings and marks
// onboarding as done. The first-run flow and the helper that prepares a
// throwaway home both go through it, so a home set up either way is the same.
class OnboardingCompletion
{
public:
    static inline const QString kSeededDownloadsKey = QStringLiteral("didSeedDefaultApprovedFolders");
    static inline const QString kArrivalModeKey = QStringLiteral("quimo.arrival.mode");
    static inline const QString kWaitKeepListeningKey = QStringLiteral("quimo.arrival.waitKeepListening");
    static inline const QString kFirstChatGuidePendingKey = QStringLiteral("firstChatGuide.pending.v1");

    OnboardingCompletion(SettingsManager &settings, UserDefaults &defaults);

    // Writes the setup and marks onboarding complete; a second call does
    // nothing (a double click on the last screen).
    void complete(const OnboardingSetup &setup);
    // Writes the setup's settings only (names, inboxes, folders with Downloads
    // on the first completion of these defaults, stash life, arrival mode).
    void persistSetup(const OnboardingSetup &setup);

    bool completed() const { return m_didComplete; }

    // "~" for the home folder, "~/..." for a path inside it, else unchanged.
    static QString tildeHome(const QString &path);
    // The list without duplicates and without folders inside another listed
    // folder; the kept entries keep their spelling and order.
    static QStringList dedupeApprovedTreeWise(const QStringList &paths);

private:
    void seedDownloads();

    SettingsManager &m_settings;
    UserDefaults &m_defaults;
    bool m_didComplete = false;
    bool m_seededDownloadsThisRun = false;
};

} // namespace quimo
