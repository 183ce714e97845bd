#pragma once

#include "store/InboxList.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace quimo {

class UserDefaults;

// The stored forms of the access settings, read straight from the user
// defaults (the settings object writes them; the gate reads them and keeps
// them until the defaults report a change).
namespace AccessSettings {

inline const QString kBroadAccess = QStringLiteral("quimo.fileAccess.macAndDrives");
inline const QString kExclusions = QStringLiteral("quimo.fileAccess.exclusions");
inline const QString kApprovedFolders = QStringLiteral("approvedFolders");
inline const QString kInboxPaths = InboxList::kKey; // read through InboxList::stored
inline const QString kContentAccess = QStringLiteral("fileContentAccessEnabled");
inline const QString kDoNotReadPaths = QStringLiteral("fileContentDoNotReadPaths");
inline const QString kStashRoot = QStringLiteral("~/Stash");

// A path list in whichever form is stored, as the settings read it
// (SettingsManager::readPaths): the same folders for every reader.
QStringList pathList(const UserDefaults &defaults, const QString &key);

// The same list as the disk knows it: each entry with its "~" expanded. The
// stored text keeps the user's spelling; what tests or opens a folder takes
// this form, so the folders of a setting are expanded once, as they are read.
QStringList folderList(const UserDefaults &defaults, const QString &key);

// A stored Boolean, as the settings read it (UserDefaults::spelledBool);
// anything else (or nothing) is false.
bool storedBool(const UserDefaults &defaults, const QString &key);

} // namespace AccessSettings
} // namespace quimo
