#include "ApprovedRoots.h"

#include "AccessSettings.h"
#include "FileAccessPolicy.h"

#include "core/UserDefaults.h"
#include "store/InboxList.h"

namespace quimo::ApprovedRoots {

QStringList expandedPaths()
{
    const UserDefaults &defaults = UserDefaults::standard();
    QStringList listed = AccessSettings::pathList(defaults, AccessSettings::kApprovedFolders, true);
    // The default inbox stands in for an empty or unreadable list: it counts
    // only where the user approved it, since roots() keeps anchored folders.
    QStringList inboxes = InboxList::stored(defaults).value_or(QStringList());
    inboxes.removeAll(QString());
    if (inboxes.isEmpty())
        inboxes = {InboxList::kDefault};
    for (const QString &p : inboxes + QStringList{AccessSettings::kStashRoot}) {
        if (!listed.contains(p))
            listed.append(p);
    }
    // roots() expands and resolves each one as it finds its anchor.
    return FileAccessPolicy::roots(listed);
}

} // namespace quimo::ApprovedRoots
