#pragma once

// A home as onboarding leaves it: ~/Documents approved with its stored
// reference, ~/Downloads the inbox, onboarding done, and the arrival mode
// chosen. Written through the standard defaults of the current $HOME and
// $XDG_CONFIG_HOME, so the program started there afterwards reads it.

#include "../files/FilesFixture.h"

#include "core/UserDefaults.h"
#include "files/AccessSettings.h"
#include "files/BookmarkManager.h"

namespace quimo::test {

inline void prepareOnboardedHome(const QString &home, const QString &arrivalMode)
{
    mkdirs(home + QStringLiteral("/Downloads"));
    mkdirs(home + QStringLiteral("/Documents/Invoices"));
    approve({QStringLiteral("~/Documents")});
    BookmarkManager::saveBookmark(QStringLiteral("~/Documents"));
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(AccessSettings::kInboxPaths, jsonStrings({QStringLiteral("~/Downloads")}));
    defaults.setValue(QStringLiteral("onboardingComplete"), true);
    defaults.setValue(QStringLiteral("alphaContinuationSeen"), true);
    defaults.setValue(QStringLiteral("quimo.arrival.mode"), arrivalMode);
    // No sound effects on a machine without audio.
    defaults.setValue(QStringLiteral("quimo.banner.audioEnabled"), false);
}

} // namespace quimo::test
