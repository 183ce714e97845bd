#include "FolderApproval.h"

#include "AccessSettings.h"
#include "ApprovedPath.h"
#include "CanonicalPath.h"
#include "FileAccessPolicy.h"
#include "VaultManager.h"

#include "core/AppPaths.h"
#include "core/Log.h"
#include "platform/Volumes.h"
#include "store/SettingsManager.h"

#include <algorithm>

namespace quimo::FolderApproval {
namespace {

const QString kComponent = QStringLiteral("FileAccess");

using CanonicalPath::Match;

// A path ("~" expanded) and, when it differs, the folder it resolves to: our
// own folders are refused under either name.
QStringList forms(const QString &path)
{
    QStringList out{CanonicalPath::standardize(path)};
    if (auto c = CanonicalPath::canonicalize(path); c && *c != out.first())
        out.append(*c);
    return out;
}

QStringList homeForms()
{
    const QString home = AppPaths::home();
    if (home.isEmpty() || CanonicalPath::standardize(home) == QLatin1String("/"))
        return {}; // a home at the root would make every folder personal
    return forms(home);
}

// The person's own places: the home folder and what lies inside it, and
// whatever is mounted below the drive folders (never those folders alone).
bool isPersonalPlace(const QString &canonical)
{
    for (const QString &home : homeForms()) {
        if (CanonicalPath::isWithin(canonical, home))
            return true;
    }
    QStringList driveFolders{QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
    driveFolders += Volumes::removableMediaRoots();
    for (const QString &folder : driveFolders) {
        if (canonical != folder && CanonicalPath::isWithin(canonical, folder))
            return true;
    }
    return false;
}

// Quimo's own folders: its data (with the Vault inside), its settings and the Stash.
bool isOurs(const QString &canonical)
{
    const QStringList ours = forms(AppPaths::dataDir()) + forms(VaultManager::vaultDirectory())
                             + forms(AppPaths::configDir()) + forms(AccessSettings::kStashRoot);
    return std::any_of(ours.begin(), ours.end(),
                       [&](const QString &own) { return CanonicalPath::isWithin(canonical, own, Match::Equivalent); });
}

} // namespace

std::expected<QString, QString> check(const QString &path)
{
    // Only an absolute path (after "~"), never one with "..".
    const auto form = ApprovedPath::spelling(path);
    if (!form)
        return std::unexpected(kRefusal);
    const auto canonical = CanonicalPath::canonicalize(*form);
    if (!canonical || !isPersonalPlace(*canonical) || isOurs(*canonical))
        return std::unexpected(kRefusal);
    // The whole-computer rules with no exclusions: hidden folders, system
    // places, key files and packages are never approved.
    if (!FileAccessPolicy::permits(*canonical, true, {}, AppPaths::home()))
        return std::unexpected(kRefusal);
    return *canonical;
}

QString storedForm(const QString &canonicalFolder)
{
    for (const QString &home : homeForms()) {
        if (canonicalFolder == home)
            return QStringLiteral("~");
        if (CanonicalPath::isWithin(canonicalFolder, home))
            return QStringLiteral("~") + canonicalFolder.mid(home.size());
    }
    return canonicalFolder;
}

QStringList keepApprovable(const QStringList &paths, const QString &what, QStringList *refused)
{
    QStringList kept;
    for (const QString &path : paths) {
        if (check(path)) {
            kept.append(path);
            continue;
        }
        Log::warning(kComponent, QStringLiteral("dropped %1 \"%2\": not a personal folder").arg(what, path));
        if (refused)
            refused->append(path);
    }
    return kept;
}

void dropRefusedStoredFolders(SettingsManager &settings)
{
    QStringList refusedFolders;
    QStringList refusedInboxes;
    const QStringList folders = keepApprovable(settings.approvedFolders(), QStringLiteral("approved folder"), &refusedFolders);
    const QStringList inboxes = keepApprovable(settings.inboxPaths(), QStringLiteral("inbox"), &refusedInboxes);
    if (!refusedFolders.isEmpty())
        settings.setApprovedFolders(folders);
    if (!refusedInboxes.isEmpty())
        settings.setInboxPaths(inboxes);
    settings.setRefusedFolders(refusedFolders, refusedInboxes);
}

} // namespace quimo::FolderApproval
