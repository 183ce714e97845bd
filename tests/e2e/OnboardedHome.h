#pragma once

// A home as onboarding leaves it: ~/Documents approved with its stored
// reference, ~/Downloads the inbox (and approved, as a first run does), and
// onboarding done, written by the same completion code the first-run flow
// uses; then the arrival mode chosen. Written through the standard defaults of
// the current $HOME and $XDG_CONFIG_HOME, so the program started there
// afterwards reads it.

#include "../files/FilesFixture.h"

#include "core/UserDefaults.h"
#include "files/BookmarkManager.h"
#include "files/OnboardingSetup.h"
#include "store/SettingsManager.h"

namespace quimo::test {

inline void prepareOnboardedHome(const QString &home, const QString &arrivalMode)
{
    mkdirs(home + QStringLiteral("/Downloads"));
    mkdirs(home + QStringLiteral("/Documents/Invoices"));
    UserDefaults &defaults = UserDefaults::standard();
    // The folder step stores the reference of a folder the moment it is picked.
    BookmarkManager::saveBookmark(QStringLiteral("~/Documents"));
    SettingsManager settings(defaults);
    OnboardingSetup setup;
    setup.approvedFolderPaths = {QStringLiteral("~/Documents")};
    setup.approvedInboxPaths = {QStringLiteral("~/Downloads")};
    setup.stashLifeDays = 7;
    OnboardingCompletion(settings, defaults).complete(setup);
    defaults.setValue(OnboardingCompletion::kArrivalModeKey, arrivalMode);
    // No sound effects on a machine without audio.
    defaults.setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
}

} // namespace quimo::test
