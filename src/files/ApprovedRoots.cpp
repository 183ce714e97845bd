#include "ApprovedRoots.h"

#include "AccessSettings.h"
#include "FileAccessPolicy.h"

#include "core/UserDefaults.h"

namespace quimo::ApprovedRoots {

QStringList expandedPaths()
{
    const UserDefaults &defaults = UserDefaults::standard();
    QStringList listed = AccessSettings::pathList(defaults, AccessSettings::kApprovedFolders, true);
    QStringList inboxes = AccessSettings::pathList(defaults, AccessSettings::kInboxPaths, true);
    inboxes.removeAll(QString());
    if (inboxes.isEmpty())
        inboxes = {QStringLiteral("~/Downloads")};
    for (const QString &p : inboxes + QStringList{AccessSettings::kStashRoot}) {
        if (!listed.contains(p))
            listed.append(p);
    }
    // roots() expands and resolves each one as it finds its anchor.
    return FileAccessPolicy::roots(listed);
}

} // namespace quimo::ApprovedRoots
