#pragma once

#include <QString>
#include <QStringList>

#include <expected>

namespace quimo {

class SettingsManager;

// The one test every way of approving a folder runs (the first run's folder
// and inbox steps, Settings, a project folder, the stored settings at start).
//
// A folder may be approved when it is one of the person's own places: the
// home folder or a folder inside it, or a drive mounted under /media,
// /run/media or /mnt. Refused: everything else (the root, system folders,
// another user's home), the home's hidden folders (application data and
// keys), and Quimo's own data, Vault and Stash folders. A link is judged, and
// approved, as the folder it resolves to.
namespace FolderApproval {

inline const QString kRefusal = QStringLiteral("Choose a personal folder outside system files and app data.");

// The folder the path stands for ("~" expanded, every link resolved), when it
// may be approved; kRefusal otherwise. The folder need not exist: a drive
// that is not mounted now keeps its place.
std::expected<QString, QString> check(const QString &path);

// The form a folder is stored and shown in: "~" for the home folder and
// "~/..." inside it, the canonical path otherwise.
QString storedForm(const QString &canonicalFolder);

// The entries of `paths` that pass, in order; each refused one is logged.
// `what` names the list in the log line ("approved folder", "inbox").
QStringList keepApprovable(const QStringList &paths, const QString &what, QStringList *refused = nullptr);

// At start: drops every stored approved folder and inbox that a hand-edited
// settings file holds and the test refuses, with a log line each, and hands
// them to the settings to show as refused.
void dropRefusedStoredFolders(SettingsManager &settings);

} // namespace FolderApproval
} // namespace quimo
